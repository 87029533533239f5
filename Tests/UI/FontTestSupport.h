// A graphics device with a file system and a resource cache over the engine's data and a scratch
// directory, and the font and text classes registered: what fonts and texts need to make faces.
#pragma once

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
