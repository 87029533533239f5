/*
 * Runs the engine window fixture's setup, initialises the engine, then caches its resource cache
 * and input subsystems and optionally adds CoreData as a resource folder.
 */
#include "InitializedWindowTest.h"

#include <Morvek/Input/Input.h>
#include <Morvek/Resources/ResourceCache.h>

#include <gtest/gtest.h>

namespace MorvekTest
{

using namespace Morvek;

void InitializedWindowTest::SetUp()
{
    EngineWindowTest::SetUp();
    if (HasFatalFailure())
        return;
    Initialize();
    if (HasFatalFailure())
        return;
    cache_ = context_->GetSubsystem<ResourceCache>();
    input_ = context_->GetSubsystem<Input>();
    if (coreData_ == CoreData::With)
    {
        ASSERT_TRUE(cache_->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData"));
    }
}

}
