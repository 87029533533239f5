/*
 * Colour conversions: packing to a 32-bit integer, going to and from hue with saturation and
 * lightness or value, and the channel statistics those conversions rest on. The public hue,
 * saturation and lightness queries find the smallest and largest channel through MinMaxRGB,
 * clamped to 0..1, and pass them to protected helpers that do the arithmetic. FromHSL and FromHSV
 * each turn their inputs into a chroma and a minimum and hand the hue to FromHueChromaMin, which
 * sets r, g and b; they set alpha afterwards.
 */
#include <Morvek/Foundation/Color.h>

#include <Morvek/Foundation/String.h>

namespace Morvek
{

// WHITE comes from the default constructor and is opaque white; TRANSPARENT is the only one here
// with alpha 0.
const Color Color::WHITE;
const Color Color::GRAY(0.5f, 0.5f, 0.5f);
const Color Color::BLACK(0.0f, 0.0f, 0.0f);
const Color Color::RED(1.0f, 0.0f, 0.0f);
const Color Color::GREEN(0.0f, 1.0f, 0.0f);
const Color Color::BLUE(0.0f, 0.0f, 1.0f);
const Color Color::CYAN(0.0f, 1.0f, 1.0f);
const Color Color::MAGENTA(1.0f, 0.0f, 1.0f);
const Color Color::YELLOW(1.0f, 1.0f, 0.0f);
const Color Color::TRANSPARENT(0.0f, 0.0f, 0.0f, 0.0f);

// Channel times 255 truncated and clamped to 0..255. Clamping in float first gives the same byte for
// every finite value and keeps huge values and NaN (which becomes 0) away from an undefined conversion.
static unsigned ChannelToByte(float channel)
{
    float value = channel * 255.0f;
    if (!(value > 0.0f))
        return 0;
    if (value >= 255.0f)
        return 255;
    // Truncation, not rounding: a channel of 0.5 gives 127.5 and so byte 127.
    return static_cast<unsigned>(value);
}

unsigned Color::ToUInt() const
{
    unsigned red = ChannelToByte(r);
    unsigned green = ChannelToByte(g);
    unsigned blue = ChannelToByte(b);
    unsigned alpha = ChannelToByte(a);
    // Opaque red (1, 0, 0, 1) packs to 0xFF0000FF.
    return (alpha << 24) | (blue << 16) | (green << 8) | red;
}

Vector3 Color::ToHSL() const
{
    float min, max;
    // min and max are clamped, so saturation and lightness treat channels outside 0..1 as their
    // nearest bound.
    MinMaxRGB(min, max, true);

    float h = Hue(min, max);
    float s = SaturationHSL(min, max);
    float l = (max + min) * 0.5f;

    return Vector3(h, s, l);
}

Vector3 Color::ToHSV() const
{
    float min, max;
    MinMaxRGB(min, max, true);

    float h = Hue(min, max);
    float s = SaturationHSV(min, max);
    float v = max;

    return Vector3(h, s, v);
}

void Color::FromHSL(float h, float s, float l, float a_)
{
    // Chroma is s * (1 - |2l - 1|), written in two halves, and m is the smallest channel. Hue 0, s
    // 1 and l 0.5 give c 1 and m 0, which is pure red.
    float c;
    if (l < 0.5f)
        c = s * (2.0f * l);
    else
        c = s * (2.0f - 2.0f * l);

    float m = l - 0.5f * c;

    FromHueChromaMin(h, c, m);

    a = a_;
}

void Color::FromHSV(float h, float s, float v, float a_)
{
    // v 1 and s 0.5 give c 0.5 and m 0.5, so hue 0 yields (1, 0.5, 0.5).
    float c = v * s;
    float m = v - c;

    FromHueChromaMin(h, c, m);

    a = a_;
}

float Color::Chroma() const
{
    float min, max;
    MinMaxRGB(min, max, true);

    return max - min;
}

float Color::Hue() const
{
    float min, max;
    MinMaxRGB(min, max, true);

    return Hue(min, max);
}

float Color::SaturationHSL() const
{
    float min, max;
    MinMaxRGB(min, max, true);

    return SaturationHSL(min, max);
}

float Color::SaturationHSV() const
{
    float min, max;
    MinMaxRGB(min, max, true);

    return SaturationHSV(min, max);
}

float Color::Lightness() const
{
    float min, max;
    MinMaxRGB(min, max, true);

    return (max + min) * 0.5f;
}

void Color::MinMaxRGB(float& min, float& max, bool clipped) const
{
    // Two or three comparisons pick the extremes. Equal channels fall to the else paths, which
    // still return the right max and min.
    if (r > g)
    {
        if (g > b)
        {
            max = r;
            min = b;
        }
        else
        {
            max = r > b ? r : b;
            min = g;
        }
    }
    else
    {
        if (b > g)
        {
            max = b;
            min = r;
        }
        else
        {
            max = g;
            min = r < b ? r : b;
        }
    }

    // Clamping comes after the choice, so it changes the values reported but never which channel
    // they came from.
    if (clipped)
    {
        max = max > 1.0f ? 1.0f : (max < 0.0f ? 0.0f : max);
        min = min > 1.0f ? 1.0f : (min < 0.0f ? 0.0f : min);
    }
}

float Color::MaxRGB() const
{
    if (r > g)
        return (r > b) ? r : b;
    else
        return (g > b) ? g : b;
}

float Color::MinRGB() const
{
    if (r < g)
        return (r < b) ? r : b;
    else
        return (g < b) ? g : b;
}

// Unlike Chroma, nothing is clamped: (1.5, 0, 0) has a range of 1.5 but a chroma of 1.
float Color::Range() const
{
    float min, max;
    MinMaxRGB(min, max, false);
    return max - min;
}

void Color::Clip(bool clipAlpha)
{
    r = (r > 1.0f) ? 1.0f : ((r < 0.0f) ? 0.0f : r);
    g = (g > 1.0f) ? 1.0f : ((g < 0.0f) ? 0.0f : g);
    b = (b > 1.0f) ? 1.0f : ((b < 0.0f) ? 0.0f : b);

    if (clipAlpha)
        a = (a > 1.0f) ? 1.0f : ((a < 0.0f) ? 0.0f : a);
}

void Color::Invert(bool invertAlpha)
{
    r = 1.0f - r;
    g = 1.0f - g;
    b = 1.0f - b;

    if (invertAlpha)
        a = 1.0f - a;
}

Color Color::Lerp(const Color& rhs, float t) const
{
    // A t outside 0..1 extrapolates. With t 0.25 from black to white, r, g and b become 0.25 and
    // alpha stays 1.
    float invT = 1.0f - t;
    return Color(r * invT + rhs.r * t, g * invT + rhs.g * t, b * invT + rhs.b * t, a * invT + rhs.a * t);
}

String Color::ToString() const { return FloatsToString(Data(), 4); }

float Color::Hue(float min, float max) const
{
    // Each branch places the hue, as a fraction of a turn, in the sextant of the largest channel:
    // pure green (0, 1, 0) gives (0 + 2 - 0) / 6 = 1/3.
    float chroma = max - min;

    // Achromatic: the hue is undefined, call it 0.
    if (chroma <= M_EPSILON)
        return 0.0f;

    // Green is tested before blue, so a green-blue tie takes the green sextant.
    if (Morvek::Equals(g, max))
        return (b + 2.0f * chroma - r) / (6.0f * chroma);
    else if (Morvek::Equals(b, max))
        return (4.0f * chroma - g + r) / (6.0f * chroma);
    else
    {
        float h = (g - b) / (6.0f * chroma);
        // The red sextant can fall below 0 and is wrapped: (1, 0, 0.5) gives -1/12, which is
        // returned as 11/12.
        return (h < 0.0f) ? 1.0f + h : ((h >= 1.0f) ? h - 1.0f : h);
    }
}

float Color::SaturationHSV(float min, float max) const
{
    // Near-black colours would divide by almost zero, so they report no saturation. (0.5, 0.25,
    // 0.25) gives 1 - 0.5 = 0.5.
    if (max <= M_EPSILON)
        return 0.0f;

    return 1.0f - (min / max);
}

float Color::SaturationHSL(float min, float max) const
{
    // Black and white report no saturation, because sum or sum - 2 would be zero below. (0.75,
    // 0.25, 0.25) has sum 1 and gives 0.5 / 1 = 0.5.
    if (max <= M_EPSILON || min >= 1.0f - M_EPSILON)
        return 0.0f;

    float sum = max + min;
    if (sum <= 1.0f)
        return (max - min) / sum;
    else
        return (min - max) / (sum - 2.0f);
}

void Color::FromHueChromaMin(float h, float c, float m)
{
    // The hue wraps into 0..1 by dropping its whole part: 1.25 becomes 0.25 and -0.25 becomes
    // 0.75.
    if (h < 0.0f || h >= 1.0f)
        h -= Floor(h);

    float hs = h * 6.0f;
    // x is the middle channel before the lift by m, rising and falling linearly across each
    // sextant. Hue 0.25 gives hs 1.5, x = c * 0.5 and the green-led branch (x, c, 0).
    float x = c * (1.0f - Morvek::Abs(Mod(hs, 2.0f) - 1.0f));

    if (hs < 1.0f)
    {
        r = c;
        g = x;
        b = 0.0f;
    }
    else if (hs < 2.0f)
    {
        r = x;
        g = c;
        b = 0.0f;
    }
    else if (hs < 3.0f)
    {
        r = 0.0f;
        g = c;
        b = x;
    }
    else if (hs < 4.0f)
    {
        r = 0.0f;
        g = x;
        b = c;
    }
    else if (hs < 5.0f)
    {
        r = x;
        g = 0.0f;
        b = c;
    }
    else
    {
        r = c;
        g = 0.0f;
        b = x;
    }

    // Adding m lifts all three channels, so the smallest equals m and the largest c + m.
    r += m;
    g += m;
    b += m;
}

}
