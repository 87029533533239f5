// Test writers of animation files and skeleton blocks, byte by byte, independent of the engine's savers.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Vector3.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace MorvekTest
{
inline namespace DrawablesSupport
{

using Morvek::Quaternion;
using Morvek::Vector3;

/// Bytes in file order.
using Bytes = std::vector<unsigned char>;

struct KeyDesc
{
    float time;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
};

struct TrackDesc
{
    std::string name;
    unsigned char mask;
    std::vector<KeyDesc> keys;
};

struct AnimationDesc
{
    std::string name;
    float length;
    std::vector<TrackDesc> tracks;
};

void PutUInt(Bytes& out, unsigned value);
void PutFloat(Bytes& out, float value);
void PutString(Bytes& out, const std::string& text);
void PutVector3(Bytes& out, const Vector3& value);
void PutQuaternion(Bytes& out, const Quaternion& value);

/// A "KANI" file: identifier, name, length, tracks with the channels of their masks. Also written as a fuzzing
/// seed when MORVEK_ANIMATION_SEED_DIR names a directory.
Bytes KaniFile(const AnimationDesc& desc);

/// A key frame with distinct values derived from a number.
KeyDesc NumberedKey(float time, float number);

Morvek::PODVector<unsigned char> ToPOD(const Bytes& bytes);

/// A context with the scene and graphics libraries registered.
class AnimationFixture : public ::testing::Test
{
protected:
    void SetUp() override;

    Morvek::SharedPtr<Morvek::Context> context_;
};

}
}
