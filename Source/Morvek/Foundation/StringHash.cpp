/*
 * Defines the shared zero hash and formats a hash as eight upper-case hex digits, highest nibble
 * first.
 */
#include <Morvek/Foundation/StringHash.h>

namespace Morvek
{

const StringHash StringHash::ZERO;

String StringHash::ToString() const
{
    static const char hexDigits[] = "0123456789ABCDEF";
    char text[8];
    for (unsigned i = 0; i < 8; ++i)
        text[i] = hexDigits[(value_ >> ((7 - i) * 4)) & 0xf];
    return String(text, 8);
}

}
