// Screenshots of a real engine window for the user-interface tests, and a pixel comparison that allows for the
// driver's rounding.
#pragma once

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/Image.h>

#include <gtest/gtest.h>

#include <cmath>

namespace MorvekTest
{
inline namespace UISupport
{

// Takes a screenshot at the end of every rendered frame, before the buffers swap.
class ScreenCapture : public Morvek::Object
{
    MORVEK_OBJECT(ScreenCapture, Morvek::Object);

public:
    explicit ScreenCapture(Morvek::Context* context) : Morvek::Object(context), image_(new Morvek::Image(context))
    {
        SubscribeToEvent(Morvek::E_ENDRENDERING, MORVEK_HANDLER(ScreenCapture, HandleEndRendering));
    }

    Morvek::SharedPtr<Morvek::Image> image_;
    bool taken_ = false;

private:
    void HandleEndRendering(Morvek::StringHash /*eventType*/, Morvek::VariantMap& /*eventData*/)
    {
        taken_ = GetSubsystem<Morvek::Graphics>()->TakeScreenShot(*image_);
    }
};

// Within a small tolerance per channel: drivers round blending differently.
inline ::testing::AssertionResult Near(const Morvek::Color& actual, const Morvek::Color& expected)
{
    const float tolerance = 3.0f / 255.0f;
    if (std::abs(actual.r - expected.r) <= tolerance && std::abs(actual.g - expected.g) <= tolerance &&
        std::abs(actual.b - expected.b) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "pixel " << actual.ToString().CString() << ", expected "
                                         << expected.ToString().CString();
}

}
}
