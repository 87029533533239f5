/*
 * Defines the Vector3 constants (zero, all-one and the six unit axis directions) and builds its
 * text form from the three components via FloatsToString.
 */
#include <Morvek/Foundation/Vector3.h>

#include <Morvek/Foundation/String.h>

namespace Morvek
{

const Vector3 Vector3::ZERO;
const Vector3 Vector3::LEFT(-1.0f, 0.0f, 0.0f);
const Vector3 Vector3::RIGHT(1.0f, 0.0f, 0.0f);
const Vector3 Vector3::UP(0.0f, 1.0f, 0.0f);
const Vector3 Vector3::DOWN(0.0f, -1.0f, 0.0f);
const Vector3 Vector3::FORWARD(0.0f, 0.0f, 1.0f);
const Vector3 Vector3::BACK(0.0f, 0.0f, -1.0f);
const Vector3 Vector3::ONE(1.0f, 1.0f, 1.0f);

String Vector3::ToString() const { return FloatsToString(Data(), 3); }

}
