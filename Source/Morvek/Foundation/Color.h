// RGBA colour of floats.
#pragma once

#include <Morvek/Foundation/Vector4.h>

namespace Morvek
{

/// Colour of four float channels, nominally 0..1 but not limited to it. Default opaque white.
class Color
{
public:
    constexpr Color() noexcept : r(1.0f), g(1.0f), b(1.0f), a(1.0f) {}
    /// Opaque colour.
    constexpr Color(float r_, float g_, float b_) noexcept : r(r_), g(g_), b(b_), a(1.0f) {}
    constexpr Color(float r_, float g_, float b_, float a_) noexcept : r(r_), g(g_), b(b_), a(a_) {}
    /// Construct from the first four values of an array (r, g, b, a).
    explicit Color(const float* data) noexcept : r(data[0]), g(data[1]), b(data[2]), a(data[3]) {}

    bool operator==(const Color& rhs) const { return r == rhs.r && g == rhs.g && b == rhs.b && a == rhs.a; }
    bool operator!=(const Color& rhs) const { return r != rhs.r || g != rhs.g || b != rhs.b || a != rhs.a; }

    /// Every channel, alpha included, times the scalar.
    Color operator*(float rhs) const { return Color(r * rhs, g * rhs, b * rhs, a * rhs); }
    Color operator+(const Color& rhs) const { return Color(r + rhs.r, g + rhs.g, b + rhs.b, a + rhs.a); }
    Color& operator+=(const Color& rhs)
    {
        r += rhs.r;
        g += rhs.g;
        b += rhs.b;
        a += rhs.a;
        return *this;
    }

    /// Channels as an array (r, g, b, a).
    const float* Data() const { return &r; }

    /// Packed 32-bit form with red in the lowest byte and alpha in the highest.
    unsigned ToUInt() const;
    /// (hue, HSL saturation, lightness), each in 0..1.
    Vector3 ToHSL() const;
    /// (hue, HSV saturation, value clamped to 0..1).
    Vector3 ToHSV() const;
    /// Set r, g, b from hue, saturation and lightness, and alpha to a.
    void FromHSL(float h, float s, float l, float a_ = 1.0f);
    /// Set r, g, b from hue, saturation and value, and alpha to a.
    void FromHSV(float h, float s, float v, float a_ = 1.0f);

    Vector3 ToVector3() const { return Vector3(r, g, b); }
    Vector4 ToVector4() const { return Vector4(r, g, b, a); }

    float SumRGB() const { return r + g + b; }
    float Average() const { return (r + g + b) / 3.0f; }
    float Luma() const { return r * 0.299f + g * 0.587f + b * 0.114f; }
    /// Max - min of r, g, b after clamping both to 0..1.
    float Chroma() const;
    float Hue() const;
    float SaturationHSL() const;
    float SaturationHSV() const;
    /// Largest of r, g, b, not clamped.
    float Value() const { return MaxRGB(); }
    float Lightness() const;
    /// Smallest and largest of r, g, b, each clamped to 0..1 when clipped.
    void MinMaxRGB(float& min, float& max, bool clipped) const;
    float MaxRGB() const;
    float MinRGB() const;
    /// MaxRGB - MinRGB, not clamped.
    float Range() const;

    /// Clamp r, g, b (and a when clipAlpha) to 0..1.
    void Clip(bool clipAlpha = false);
    /// Each of r, g, b (and a when invertAlpha) becomes 1 - channel.
    void Invert(bool invertAlpha = false);
    /// Linear interpolation of all four channels; t is not clamped.
    Color Lerp(const Color& rhs, float t) const;
    Color Abs() const { return Color(Morvek::Abs(r), Morvek::Abs(g), Morvek::Abs(b), Morvek::Abs(a)); }
    bool Equals(const Color& rhs) const
    {
        return Morvek::Equals(r, rhs.r) && Morvek::Equals(g, rhs.g) && Morvek::Equals(b, rhs.b) &&
            Morvek::Equals(a, rhs.a);
    }

    /// Text form "r g b a".
    String ToString() const;

    float r;
    float g;
    float b;
    float a;

    static const Color WHITE;
    static const Color GRAY;
    static const Color BLACK;
    static const Color RED;
    static const Color GREEN;
    static const Color BLUE;
    static const Color CYAN;
    static const Color MAGENTA;
    static const Color YELLOW;
    static const Color TRANSPARENT;

protected:
    float Hue(float min, float max) const;
    float SaturationHSV(float min, float max) const;
    float SaturationHSL(float min, float max) const;
    void FromHueChromaMin(float h, float c, float m);
};

static_assert(std::is_trivially_copyable_v<Color> && std::is_standard_layout_v<Color>);
static_assert(sizeof(Color) == 4 * sizeof(float));

}
