#include "AudioTestSupport.h"

#include <Morvek/Engine/Engine.h>

#include <Common/ScopedEnvironment.h>

#include <gtest/gtest.h>

using namespace Morvek;
using namespace AudioTest;
using MorvekTest::ScopedEnvironment;

namespace
{

class AudioEngine : public ::testing::Test
{
protected:
    VariantMap Parameters() const
    {
        VariantMap parameters;
        parameters["Headless"] = true;
        parameters["WorkerThreads"] = false;
        parameters["FrameLimiter"] = false;
        parameters["ResourcePaths"] = String(dir_.Path().c_str());
        parameters["AutoloadPaths"] = String();
        return parameters;
    }

    MorvekTest::TempDirectory dir_;
    SharedPtr<Context> context_{new Context()};
    SharedPtr<Engine> engine_{new Engine(context_)};
};

}

TEST_F(AudioEngine, AudioComesAfterInput)
{
    Audio* audio = context_->GetSubsystem<Audio>();
    ASSERT_TRUE(audio);
    const auto& subsystems = context_->GetSubsystems();
    auto input = subsystems.Find(StringHash("Input"));
    ASSERT_NE(input, subsystems.End());
    ++input;
    ASSERT_NE(input, subsystems.End());
    EXPECT_EQ(input->second_.Get(), audio);
    // The audio library comes with it.
    EXPECT_TRUE(context_->CreateObject(Sound::GetTypeStatic()));
    EXPECT_TRUE(context_->CreateObject(SoundSource::GetTypeStatic()));
}

TEST_F(AudioEngine, HeadlessEngineOpensNoDeviceButKeepsTime)
{
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(engine_->Initialize(Parameters()));
    Audio* audio = context_->GetSubsystem<Audio>();
    EXPECT_FALSE(audio->IsInitialized());

    SharedPtr<Scene> scene(new Scene(context_));
    SoundSource* source = scene->CreateChild()->CreateComponent<SoundSource>();
    source->Play(MakeSound(context_, std::vector<int16_t>(44100, 1), 44100, false));
    // Frames drive the sources through "RenderUpdate" with each frame's time step.
    for (int i = 0; i < 3; ++i)
        engine_->RunFrame();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GT(source->GetTimePosition(), 0.0f);
    EXPECT_LT(source->GetTimePosition(), 1.0f);

    // Scripts may still open a device on a headless engine.
    EXPECT_TRUE(audio->SetMode(20, 22050, false));
    EXPECT_TRUE(audio->IsInitialized());
}

TEST_F(AudioEngine, WindowedInitialisationFailsBeforeAudio)
{
    ScopedEnvironment driver("SDL_AUDIODRIVER", "dummy");
    VariantMap parameters = Parameters();
    parameters["Headless"] = false;
    EXPECT_FALSE(engine_->Initialize(parameters));
    EXPECT_FALSE(context_->GetSubsystem<Audio>()->IsInitialized());
}
