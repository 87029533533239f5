// Edits of outline font files that make hostile fonts from good ones, for tests and benchmarks alike.
#pragma once

#include <string>

namespace MorvekTest
{

/// An outline font's bytes with the units per em of its "head" table replaced (its glyphs, drawn for the old em, come
/// out old / new times larger); empty when the font has no such table.
inline std::string WithUnitsPerEm(std::string font, unsigned unitsPerEm)
{
    auto u16 = [&](size_t at) { return (unsigned)(unsigned char)font[at] << 8u | (unsigned char)font[at + 1]; };
    auto u32 = [&](size_t at) { return u16(at) << 16u | u16(at + 2); };
    // The table directory: 12 bytes, then per table its tag, checksum, offset and length.
    const unsigned tables = font.size() >= 12 ? u16(4) : 0;
    for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i)
    {
        const size_t entry = 12 + 16 * i;
        const size_t head = u32(entry + 8);
        if (font.compare(entry, 4, "head") == 0 && head + 20 <= font.size())
        {
            font[head + 18] = static_cast<char>(unitsPerEm >> 8u);
            font[head + 19] = static_cast<char>(unitsPerEm);
            return font;
        }
    }
    return std::string();
}

}
