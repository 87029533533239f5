#include <Morvek/Foundation/Vector4.h>


namespace Morvek
{

const Vector4 Vector4::ZERO;
const Vector4 Vector4::ONE(1.0f, 1.0f, 1.0f, 1.0f);


}
