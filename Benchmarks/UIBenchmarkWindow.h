// A window with the user interface over the engine's data, shared by the benchmarks of UI overlays.
#pragma once

#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/UI/UI.h>

namespace MorvekBenchmark
{

/// A 640 x 480 window, the file system, a resource cache over bin/CoreData and the user interface. Without a
/// display the graphics pointer is null and nothing else is made.
struct UIBenchmarkWindow
{
    UIBenchmarkWindow() : context_(new Morvek::Context())
    {
        using namespace Morvek;
        graphics_ = new Graphics(context_);
        context_->RegisterSubsystem(graphics_);
        if (!graphics_->SetMode(640, 480, false, false, false, false, false, 1))
        {
            graphics_.Reset();
            return;
        }
        context_->RegisterSubsystem(new FileSystem(context_));
        ResourceCache* cache = new ResourceCache(context_);
        context_->RegisterSubsystem(cache);
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        context_->RegisterSubsystem(new UI(context_));
    }

    /// The engine's default UI style.
    Morvek::XMLFile* DefaultStyle() const
    {
        return context_->GetSubsystem<Morvek::ResourceCache>()->GetResource<Morvek::XMLFile>("UI/DefaultStyle.xml");
    }

    Morvek::SharedPtr<Morvek::Context> context_;
    Morvek::SharedPtr<Morvek::Graphics> graphics_;
};

}
