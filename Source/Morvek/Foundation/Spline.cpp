#include <Morvek/Foundation/Spline.h>

namespace Morvek
{

namespace
{

bool IsInterpolable(VariantType type)
{
    return type == VAR_FLOAT || type == VAR_VECTOR2 || type == VAR_VECTOR3 || type == VAR_VECTOR4 || type == VAR_COLOR;
}

/// Blend chosen by the left value's type; a right value of another type stands in as zero (white for colours).
Variant LinearInterpolation(const Variant& lhs, const Variant& rhs, float t)
{
    switch (lhs.GetType())
    {
    case VAR_FLOAT:
        return Variant(lhs.GetFloat() * (1.0f - t) + t * rhs.GetFloat());
    case VAR_VECTOR2:
        return Variant(lhs.GetVector2().Lerp(rhs.GetType() == VAR_VECTOR2 ? rhs.GetVector2() : Vector2::ZERO, t));
    case VAR_VECTOR3:
        return Variant(lhs.GetVector3().Lerp(rhs.GetType() == VAR_VECTOR3 ? rhs.GetVector3() : Vector3::ZERO, t));
    case VAR_VECTOR4:
        return Variant(lhs.GetVector4().Lerp(rhs.GetType() == VAR_VECTOR4 ? rhs.GetVector4() : Vector4::ZERO, t));
    case VAR_COLOR:
        return Variant(lhs.GetColor().Lerp(rhs.GetType() == VAR_COLOR ? rhs.GetColor() : Color::WHITE, t));
    default:
        return Variant();
    }
}

}

Variant Spline::GetPoint(float t) const
{
    if (knots.Size() < 2)
        return knots.Size() == 1 ? knots[0] : Variant();

    if (t > 1.0f)
        t = 1.0f;
    else if (t < 0.0f)
        t = 0.0f;

    if (interpolationMode != BEZIER_CURVE)
        return Variant();

    // De Casteljau's construction, one level at a time in place: entry i - 1 of the next level needs only
    // entries i - 1 and i of this one
    VariantVector work(knots);
    unsigned size = work.Size();
    for (;;)
    {
        if (!IsInterpolable(work[0].GetType()))
            return Variant();
        if (size == 2)
            return LinearInterpolation(work[0], work[1], t);
        for (unsigned i = 1; i < size; ++i)
            work[i - 1] = LinearInterpolation(work[i - 1], work[i], t);
        --size;
    }
}

void Spline::SetKnot(const Variant& knot, unsigned index)
{
    if (index < knots.Size() && knot.GetType() == knots[0].GetType())
        knots[index] = knot;
}

void Spline::AddKnot(const Variant& knot)
{
    if (knots.Empty() || knot.GetType() == knots[0].GetType())
        knots.Push(knot);
}

void Spline::AddKnot(const Variant& knot, unsigned index)
{
    if (knots.Empty())
        knots.Push(knot);
    else if (knot.GetType() == knots[0].GetType())
        knots.Insert(index < knots.Size() ? index : knots.Size(), knot);
}

}
