// Integer vectors and rectangles, and float rectangles.
#pragma once

#include <Morvek/Foundation/Vector4.h>

namespace Morvek
{

/// Two-dimensional vector of 32-bit integers: pixel sizes and positions.
class IntVector2
{
public:
    constexpr IntVector2() noexcept : x(0), y(0) {}
    constexpr IntVector2(int x_, int y_) noexcept : x(x_), y(y_) {}
    /// Construct from the first two values of an array.
    explicit IntVector2(const int* data) noexcept : x(data[0]), y(data[1]) {}

    bool operator==(const IntVector2& rhs) const { return x == rhs.x && y == rhs.y; }
    bool operator!=(const IntVector2& rhs) const { return x != rhs.x || y != rhs.y; }

    IntVector2 operator+(const IntVector2& rhs) const { return IntVector2(x + rhs.x, y + rhs.y); }
    IntVector2 operator-() const { return IntVector2(-x, -y); }
    IntVector2 operator-(const IntVector2& rhs) const { return IntVector2(x - rhs.x, y - rhs.y); }
    IntVector2 operator*(int rhs) const { return IntVector2(x * rhs, y * rhs); }
    /// Truncating division. A zero divisor, or -1 with a component at the minimum int, has no
    /// representable result and gives the zero vector.
    IntVector2 operator/(int rhs) const
    {
        if (!CanDivideBy(rhs))
            return IntVector2();
        return IntVector2(x / rhs, y / rhs);
    }

    IntVector2& operator+=(const IntVector2& rhs)
    {
        x += rhs.x;
        y += rhs.y;
        return *this;
    }
    IntVector2& operator-=(const IntVector2& rhs)
    {
        x -= rhs.x;
        y -= rhs.y;
        return *this;
    }
    IntVector2& operator*=(int rhs)
    {
        x *= rhs;
        y *= rhs;
        return *this;
    }
    /// Truncating division; see operator/ for the divisors without a result.
    IntVector2& operator/=(int rhs)
    {
        *this = *this / rhs;
        return *this;
    }

    /// Components as an array.
    const int* Data() const { return &x; }
    /// Text form "x y".
    String ToString() const;

    int x;
    int y;

    static const IntVector2 ZERO;

private:
    bool CanDivideBy(int rhs) const { return rhs != 0 && !(rhs == -1 && (x == M_MIN_INT || y == M_MIN_INT)); }
};

/// Rectangle of 32-bit integers; right and bottom lie just outside the area.
class IntRect
{
public:
    constexpr IntRect() noexcept : left(0), top(0), right(0), bottom(0) {}
    constexpr IntRect(int left_, int top_, int right_, int bottom_) noexcept :
        left(left_),
        top(top_),
        right(right_),
        bottom(bottom_)
    {
    }
    /// Construct from the first four values of an array.
    explicit IntRect(const int* data) noexcept : left(data[0]), top(data[1]), right(data[2]), bottom(data[3]) {}

    bool operator==(const IntRect& rhs) const
    {
        return left == rhs.left && top == rhs.top && right == rhs.right && bottom == rhs.bottom;
    }
    bool operator!=(const IntRect& rhs) const { return !(*this == rhs); }

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    IntVector2 Size() const { return IntVector2(Width(), Height()); }

    Intersection IsInside(const IntVector2& point) const
    {
        if (point.x < left || point.y < top || point.x >= right || point.y >= bottom)
            return OUTSIDE;
        return INSIDE;
    }

    /// Sides as an array (left, top, right, bottom).
    const int* Data() const { return &left; }
    /// Text form "left top right bottom".
    String ToString() const;

    int left;
    int top;
    int right;
    int bottom;

    static const IntRect ZERO;
};

/// Rectangle of floats with a flag telling whether it holds anything yet.
class Rect
{
public:
    /// An undefined rectangle at the origin.
    constexpr Rect() noexcept : min(0.0f, 0.0f), max(0.0f, 0.0f), defined(false) {}
    constexpr Rect(const Vector2& min_, const Vector2& max_) noexcept : min(min_), max(max_), defined(true) {}
    constexpr Rect(float left, float top, float right, float bottom) noexcept :
        min(left, top),
        max(right, bottom),
        defined(true)
    {
    }
    /// Construct from (min.x, min.y, max.x, max.y).
    explicit constexpr Rect(const Vector4& vector) noexcept :
        min(vector.x, vector.y),
        max(vector.z, vector.w),
        defined(true)
    {
    }

    /// Exact comparison of the corners; the defined flag is not compared.
    bool operator==(const Rect& rhs) const { return min == rhs.min && max == rhs.max; }
    bool operator!=(const Rect& rhs) const { return min != rhs.min || max != rhs.max; }

    void Define(const Vector2& min_, const Vector2& max_)
    {
        min = min_;
        max = max_;
        defined = true;
    }
    void Define(const Vector2& point)
    {
        min = max = point;
        defined = true;
    }

    void Merge(const Vector2& point)
    {
        if (!defined)
        {
            min = max = point;
            defined = true;
        }
        min.x = Morvek::Min(min.x, point.x);
        min.y = Morvek::Min(min.y, point.y);
        max.x = Morvek::Max(max.x, point.x);
        max.y = Morvek::Max(max.y, point.y);
    }

    /// Grow to include another rectangle; its own defined flag is not looked at.
    void Merge(const Rect& rect)
    {
        if (!defined)
        {
            min = rect.min;
            max = rect.max;
            defined = true;
        }
        min.x = Morvek::Min(min.x, rect.min.x);
        min.y = Morvek::Min(min.y, rect.min.y);
        max.x = Morvek::Max(max.x, rect.max.x);
        max.y = Morvek::Max(max.y, rect.max.y);
    }

    /// Intersect with another rectangle; an empty result has its corners swapped per axis.
    void Clip(const Rect& rect);

    void Clear()
    {
        min = max = Vector2(0.0f, 0.0f);
        defined = false;
    }

    /// Edges count as inside; the defined flag is not looked at.
    Intersection IsInside(const Vector2& point) const
    {
        if (point.x < min.x || point.y < min.y || point.x > max.x || point.y > max.y)
            return OUTSIDE;
        return INSIDE;
    }

    Vector2 Center() const { return (min + max) * 0.5f; }
    Vector2 Size() const { return max - min; }
    Vector2 HalfSize() const { return (max - min) * 0.5f; }
    bool Equals(const Rect& rhs) const { return min.Equals(rhs.min) && max.Equals(rhs.max); }
    /// (min.x, min.y, max.x, max.y).
    Vector4 ToVector4() const { return Vector4(min.x, min.y, max.x, max.y); }

    float Left() const { return min.x; }
    float Top() const { return min.y; }
    float Right() const { return max.x; }
    float Bottom() const { return max.y; }

    /// Corners as an array (min.x, min.y, max.x, max.y).
    const float* Data() const { return &min.x; }

    Vector2 min;
    Vector2 max;
    bool defined;

    static const Rect FULL;
    static const Rect POSITIVE;
    static const Rect ZERO;
};

static_assert(std::is_trivially_copyable_v<IntVector2> && std::is_standard_layout_v<IntVector2>);
static_assert(std::is_trivially_copyable_v<IntRect> && std::is_standard_layout_v<IntRect>);
static_assert(std::is_trivially_copyable_v<Rect> && std::is_standard_layout_v<Rect>);

}
