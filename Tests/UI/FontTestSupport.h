// A graphics device with a file system and a resource cache over the engine's data and a scratch
// directory, and the font and text classes registered: what fonts and texts need to make faces.
#pragma once

#include <Common/FontFileEdit.h>
#include <Common/GraphicsHarness.h>
#include <Common/TempDirectory.h>

#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/UI/Font.h>
#include <Morvek/UI/Text.h>

#include <gtest/gtest.h>

#include <string>

namespace MorvekTest
{
inline namespace UISupport
{

using namespace Morvek;

class FontFixture : public MorvekTest::GraphicsTest
{
protected:
    void SetUp() override
    {
        MorvekTest::GraphicsTest::SetUp();
        if (HasFatalFailure())
            return;
        OpenWindow(64, 64);
        context_->RegisterSubsystem(new FileSystem(context_));
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        cache_->AddResourceDir(temp_.Path().c_str());
        Font::RegisterObject(context_);
        UIElement::RegisterObject(context_);
        Text::RegisterObject(context_);
    }

    void TearDown() override
    {
        // Page textures go before the device does.
        if (cache_)
            cache_->ReleaseAllResources(true);
        cache_.Reset();
        context_->RemoveSubsystem<ResourceCache>();
        MorvekTest::GraphicsTest::TearDown();
    }

    Font* Sans() { return cache_->GetResource<Font>("Fonts/DejaVuSans.ttf"); }
    Font* Mono() { return cache_->GetResource<Font>("Fonts/DejaVuSansMono.ttf"); }

    // Copies a file of the engine's data into the scratch directory under another name.
    void CopyData(const char* from, const std::string& to)
    {
        std::string bytes = MorvekTest::TempDirectory::ReadFile(std::string(MORVEK_SOURCE_DIR "/bin/CoreData/") + from);
        temp_.WriteFile(to, bytes);
    }

    // The bytes of a file of the engine's data.
    static std::string ReadData(const char* name)
    {
        return MorvekTest::TempDirectory::ReadFile(std::string(MORVEK_SOURCE_DIR "/bin/CoreData/") + name);
    }

    MorvekTest::TempDirectory temp_;
    SharedPtr<ResourceCache> cache_;
};

}
}
