// A device without a window, a resource cache over the engine's data and a renderer made before the window.
#pragma once

#include <Common/GraphicsHarness.h>

#include <Morvek/Foundation/Time.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Scene.h>

#include <gtest/gtest.h>

namespace MorvekTest
{
inline namespace RendererSupport
{

// Base for the renderer tests: it registers the scene library, time, file system, a cache over
// CoreData and a renderer, and leaves each test to open the window itself, so a test can see the
// renderer both before and after the window exists.
class RendererFixture : public MorvekTest::GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // When the device setup failed fatally, no subsystem is registered.
        if (HasFatalFailure())
            return;
        using namespace Morvek;
        RegisterSceneLibrary(context_);
        context_->RegisterSubsystem(new Time(context_));
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
        // Made before any window exists, so IsInitialized starts false.
        renderer_ = new Renderer(context_);
        context_->RegisterSubsystem(renderer_);
    }

    void TearDown() override
    {
        // Guarded by context_, so a teardown without a context touches no subsystem.
        if (context_)
        {
            // Each subsystem is unregistered before the fixture drops its own reference, and the
            // renderer goes before the cache it loaded from.
            context_->RemoveSubsystem<Morvek::Renderer>();
            renderer_.Reset();
            context_->RemoveSubsystem<Morvek::ResourceCache>();
            cache_.Reset();
        }
        GraphicsTest::TearDown();
    }

    Morvek::SharedPtr<Morvek::ResourceCache> cache_;
    Morvek::SharedPtr<Morvek::Renderer> renderer_;
};

}
}
