// Test writers of animation files.
#include "AnimationTestSupport.h"

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Scene/Scene.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

namespace MorvekTest
{
inline namespace DrawablesSupport
{

// Appends the four bytes least significant first, whatever the host's byte order: 0x01020304 adds
// 04 03 02 01.
void PutUInt(Bytes& out, unsigned value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((unsigned char)(value >> (8 * i)));
}

void PutFloat(Bytes& out, float value)
{
    unsigned bits;
    // The float's bit pattern is copied into an unsigned so that it goes out in the same
    // little-endian order as integers.
    memcpy(&bits, &value, 4);
    PutUInt(out, bits);
}

void PutString(Bytes& out, const std::string& text)
{
    // The text is ended by a zero byte and has no length prefix, so an empty string writes just
    // the zero byte.
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

void PutVector3(Bytes& out, const Vector3& value)
{
    PutFloat(out, value.x);
    PutFloat(out, value.y);
    PutFloat(out, value.z);
}

void PutQuaternion(Bytes& out, const Quaternion& value)
{
    // The order is w first, then x, y, z.
    PutFloat(out, value.w);
    PutFloat(out, value.x);
    PutFloat(out, value.y);
    PutFloat(out, value.z);
}

Bytes KaniFile(const AnimationDesc& desc)
{
    // The layout is the identifier, name, length and track count, then for each track its name,
    // mask byte and key count, then its keys.
    Bytes out = {'K', 'A', 'N', 'I'};
    PutString(out, desc.name);
    PutFloat(out, desc.length);
    PutUInt(out, (unsigned)desc.tracks.size());
    for (const TrackDesc& track : desc.tracks)
    {
        PutString(out, track.name);
        // The mask bits 1, 2 and 4 pick the position, rotation and scale channels written after
        // each key's time, in that order; other bits add no bytes.
        out.push_back(track.mask);
        PutUInt(out, (unsigned)track.keys.size());
        for (const KeyDesc& key : track.keys)
        {
            PutFloat(out, key.time);
            if (track.mask & 1)
                PutVector3(out, key.position);
            if (track.mask & 2)
                PutQuaternion(out, key.rotation);
            if (track.mask & 4)
                PutVector3(out, key.scale);
        }
    }

    // When the variable is set, a copy is written under the hash of the bytes, so identical files
    // share one name; the stream's result is not checked and the returned bytes are the same
    // either way.
    if (const char* seedDir = getenv("MORVEK_ANIMATION_SEED_DIR"))
    {
        const std::string name = std::string(seedDir) + "/" +
            std::to_string(std::hash<std::string>()(std::string(out.begin(), out.end()))) + ".ani";
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(out.data()), out.size());
    }
    return out;
}

KeyDesc NumberedKey(float time, float number)
{
    // With number 2, this gives position (2, 2.5, -2), a rotation built from 20 about the Y axis,
    // and scale (3, 2, 5).
    return KeyDesc{time, Vector3(number, number + 0.5f, -number), Quaternion(number * 10.0f, Vector3(0, 1, 0)),
        Vector3(1.0f + number, 2.0f, 3.0f + number)};
}

Morvek::PODVector<unsigned char> ToPOD(const Bytes& bytes)
{
    Morvek::PODVector<unsigned char> ret((unsigned)bytes.size());
    // The copy runs only when there are bytes; an empty input gives an empty vector.
    if (!bytes.empty())
        memcpy(ret.Buffer(), bytes.data(), bytes.size());
    return ret;
}

void AnimationFixture::SetUp()
{
    // context_ is a SharedPtr, so the fixture owns the context, and both libraries are registered
    // before any test body runs.
    context_ = new Morvek::Context();
    Morvek::RegisterSceneLibrary(context_);
    Morvek::RegisterGraphicsLibrary(context_);
}

}
}
