/*
 * Defines the all-zero and all-one Vector4 constants and its text conversion.
 */
#include <Morvek/Foundation/Vector4.h>

#include <Morvek/Foundation/String.h>

namespace Morvek
{

const Vector4 Vector4::ZERO;
const Vector4 Vector4::ONE(1.0f, 1.0f, 1.0f, 1.0f);

String Vector4::ToString() const { return FloatsToString(Data(), 4); }

}
