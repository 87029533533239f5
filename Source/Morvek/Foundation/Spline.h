// Spline through Variant knots, evaluated by its interpolation mode.
#pragma once

#include <Morvek/Foundation/Variant.h>

namespace Morvek
{

/// How a spline runs between its knots. Any int is a valid value: scripts can convert any number to the
/// enum, and a mode without an interpolation gives empty points.
enum InterpolationMode : int
{
    BEZIER_CURVE = 0,
};

/// Curve through a list of knots of one Variant type (float, Vector2, Vector3, Vector4 or Color), evaluated at a
/// parameter in 0..1.
class Spline
{
public:
    Spline() : interpolationMode(BEZIER_CURVE) {}
    explicit Spline(InterpolationMode mode) : interpolationMode(mode) {}
    explicit Spline(const VariantVector& knots, InterpolationMode mode = BEZIER_CURVE) :
        interpolationMode(mode),
        knots(knots)
    {
    }

    bool operator==(const Spline& rhs) const
    {
        return knots == rhs.knots && interpolationMode == rhs.interpolationMode;
    }
    bool operator!=(const Spline& rhs) const { return !(*this == rhs); }

    InterpolationMode GetInterpolationMode() const { return interpolationMode; }
    const VariantVector& GetKnots() const { return knots; }
    /// A copy of a knot; the empty Variant for an index past the end.
    Variant GetKnot(unsigned index) const { return index < knots.Size() ? knots[index] : Variant(); }
    /// The curve value at t, clamped to 0..1; the empty Variant when the knots cannot be interpolated.
    Variant GetPoint(float t) const;

    void SetInterpolationMode(InterpolationMode mode) { interpolationMode = mode; }
    /// Replace all knots; their types are not checked.
    void SetKnots(const VariantVector& knots) { this->knots = knots; }
    /// Replace a knot; ignored past the end or for a knot of another type than the first.
    void SetKnot(const Variant& knot, unsigned index);
    /// Append a knot; ignored for a knot of another type than the first.
    void AddKnot(const Variant& knot);
    /// Insert a knot before index (appended past the end); ignored for a knot of another type than the first.
    void AddKnot(const Variant& knot, unsigned index);
    void RemoveKnot()
    {
        if (!knots.Empty())
            knots.Erase(knots.Size() - 1);
    }
    void RemoveKnot(unsigned index)
    {
        if (index < knots.Size())
            knots.Erase(index);
    }
    void Clear() { knots.Clear(); }

private:
    InterpolationMode interpolationMode;
    VariantVector knots;
};

}
