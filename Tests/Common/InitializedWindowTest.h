// A fixture whose engine window is already initialised when each test starts.
#pragma once

#include "EngineHarness.h"

namespace Morvek
{
class Input;
class ResourceCache;
}

namespace MorvekTest
{

/// An engine initialised with WindowParameters() before each test, its resource cache and input at hand. A
/// subclass's SetUp calls this one first and returns when it left a fatal failure.
class InitializedWindowTest : public EngineWindowTest
{
protected:
    /// Whether the source tree's bin/CoreData joins the resource folders (the widget styles and fonts live there).
    enum class CoreData
    {
        Without,
        With
    };

    explicit InitializedWindowTest(CoreData coreData = CoreData::Without) : coreData_(coreData) {}

    void SetUp() override;

    Morvek::ResourceCache* cache_ = nullptr;
    Morvek::Input* input_ = nullptr;

private:
    CoreData coreData_;
};

}
