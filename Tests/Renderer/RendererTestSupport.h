// Shared set-up of the renderer tests: a headless context with the scene and graphics classes registered.
#pragma once

#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Scene/Scene.h>

#include <gtest/gtest.h>

#include <cmath>

namespace MorvekTest
{
inline namespace RendererSupport
{

using namespace Morvek;

/// A context without a graphics device, as a headless game has it.
class HeadlessFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        context_ = new Context();
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
    }

    SharedPtr<Context> context_;
};

inline bool IsFinite(float value) { return std::isfinite(value); }
inline bool IsFinite(const Vector3& v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
inline bool IsFinite(const Matrix4& m)
{
    const float* data = m.Data();
    for (unsigned i = 0; i < 16; ++i)
    {
        if (!IsFinite(data[i]))
            return false;
    }
    return true;
}

}
}
