/*
 * Defines Vector2's zero, unit-axis and all-one constants, and builds its text form by passing
 * both components to FloatsToString.
 */
#include <Morvek/Foundation/Vector2.h>

#include <Morvek/Foundation/String.h>

namespace Morvek
{

const Vector2 Vector2::ZERO;
const Vector2 Vector2::LEFT(-1.0f, 0.0f);
const Vector2 Vector2::RIGHT(1.0f, 0.0f);
const Vector2 Vector2::UP(0.0f, 1.0f);
const Vector2 Vector2::DOWN(0.0f, -1.0f);
const Vector2 Vector2::ONE(1.0f, 1.0f);

String Vector2::ToString() const { return FloatsToString(Data(), 2); }

}
