/*
 * Tests how the engine brings up the Audio subsystem. It checks where Audio sits among the
 * subsystems, and that a headless engine opens no device but still moves playing sources along
 * each frame. It also checks that a failed windowed start leaves audio closed, and that windowed
 * engines open the device from the Sound parameters. The windowed fixture sends SDL's audio
 * through the disk driver into a file in the test's directory. One test reads that file back and
 * compares its nonzero samples with the sound it played.
 */
#include "AudioTestSupport.h"

#include <Morvek/Engine/Engine.h>

#include <Common/EngineHarness.h>
#include <Common/ScopedEnvironment.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace Morvek;
using namespace MorvekTest;
using MorvekTest::ScopedEnvironment;

namespace
{

// Each test gets a new context and engine that are built but not initialised. The first test shows
// that the Audio subsystem already exists after construction alone.
class AudioEngine : public ::testing::Test
{
protected:
    // Returns a new map on each call, so a test can change its own copy, as
    // WindowedInitialisationFailsBeforeAudio does with Headless.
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

    // Declared before context_ and engine_, so it is destroyed after both of them.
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
    // Audio must be the entry straight after Input in the context's subsystem map.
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
    // 44100 mono samples at 44100 Hz last one second. After three frames the position must be past
    // 0 but short of the end, so time moved without the sound running out.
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
    // With Headless off and no virtual display from this plain fixture, Initialize is expected to
    // fail, and the Audio subsystem is still there but closed.
    EXPECT_FALSE(engine_->Initialize(parameters));
    EXPECT_FALSE(context_->GetSubsystem<Audio>()->IsInitialized());
}

namespace
{

/// A windowed engine on the virtual display whose audio device writes through SDL's disk driver.
class AudioWindowedEngine : public MorvekTest::EngineWindowTest
{
protected:
    void SetUp() override
    {
        // After the virtual display's start, which picks the dummy driver for everything else.
        EngineWindowTest::SetUp();
        driver_ = std::make_unique<ScopedEnvironment>("SDL_AUDIODRIVER", "disk");
        file_ = std::make_unique<ScopedEnvironment>("SDL_DISKAUDIOFILE", OutputPath().c_str());
        delay_ = std::make_unique<ScopedEnvironment>("SDL_DISKAUDIODELAY", "0");
    }

    // The engine goes first, while the disk driver variables are still set. Then the variables are
    // undone in the reverse of the order SetUp made them.
    void TearDown() override
    {
        EngineWindowTest::TearDown();
        delay_.reset();
        file_.reset();
        driver_.reset();
    }

    // The file that SDL_DISKAUDIOFILE names, inside the fixture's directory.
    std::string OutputPath() const { return dir_ / "output.raw"; }

    std::unique_ptr<ScopedEnvironment> driver_;
    std::unique_ptr<ScopedEnvironment> file_;
    std::unique_ptr<ScopedEnvironment> delay_;
};

}

TEST_F(AudioWindowedEngine, DeviceOpensFromTheSoundParameters)
{
    // name labels the trace. The other fields are what the opened subsystem must report
    // afterwards.
    struct Case
    {
        const char* name;
        /// Parameters beside the window's; "Sound" is true unless given.
        VariantMap sound;
        bool opened;
        int mixRate;
        bool stereo;
        bool interpolation;
    };
    auto parameters = [](std::initializer_list<std::pair<const char*, Variant>> values) {
        VariantMap map;
        for (const auto& value : values)
            map[value.first] = value.second;
        return map;
    };
    // "rate clamped" asks for 96000 Hz and gets 48000, with a 5 ms buffer that the check below
    // still expects to reach 20 ms. "off" gives a mix rate even though Sound is false, and expects
    // every field left at zero or false.
    const Case cases[] = {
        {"defaults", parameters({}), true, 44100, true, true},
        {"given",
            parameters(
                {{"SoundBuffer", 50}, {"SoundMixRate", 22050}, {"SoundStereo", false}, {"SoundInterpolation", false}}),
            true, 22050, false, false},
        {"rate clamped", parameters({{"SoundMixRate", 96000}, {"SoundBuffer", 5}}), true, 48000, true, true},
        {"off", parameters({{"Sound", false}, {"SoundMixRate", 22050}}), false, 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh engine for each case; the fixture's first one goes before its context.
        engine_.Reset();
        context_ = new Context();
        engine_ = new Engine(context_);
        // Sound is set before the case's own values are copied in, so a case that gives "Sound"
        // overrides it.
        VariantMap all = WindowParameters();
        all["Sound"] = true;
        for (const auto& value : c.sound)
            all[value.first_] = value.second_;
        Initialize(all);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(Window(), nullptr);

        Audio* audio = context_->GetSubsystem<Audio>();
        EXPECT_EQ(audio->IsInitialized(), c.opened);
        EXPECT_EQ(audio->GetMixRate(), c.mixRate);
        EXPECT_EQ(audio->IsStereo(), c.stereo);
        EXPECT_EQ(audio->GetInterpolation(), c.interpolation);
        if (c.opened)
        {
            EXPECT_TRUE(audio->IsPlaying());
            // Samples are 16-bit, so a frame takes 2 bytes per channel: 4 for stereo and 2 for
            // mono.
            EXPECT_EQ(audio->GetSampleSize(), c.stereo ? 4u : 2u);
            // At least 20 ms of buffer whatever was asked for.
            EXPECT_GE(audio->GetDeviceBufferFrames() * 1000u, (unsigned)c.mixRate * 20u);
        }
    }
}

TEST_F(AudioWindowedEngine, WindowedEnginePlaysThroughTheDevice)
{
    VariantMap parameters = WindowParameters();
    parameters["Sound"] = true;
    parameters["SoundMixRate"] = 22050;
    parameters["SoundStereo"] = false;
    parameters["SoundInterpolation"] = false;
    Initialize(parameters);
    ASSERT_FALSE(HasFatalFailure());
    Audio* audio = context_->GetSubsystem<Audio>();
    ASSERT_TRUE(audio->IsInitialized());

    SharedPtr<Scene> scene(new Scene(context_));
    SoundSource* source = scene->CreateChild()->CreateComponent<SoundSource>();
    // Five nonzero samples that include both 16-bit extremes, played mono at the device's own
    // 22050 Hz with interpolation off.
    const std::vector<int16_t> samples{1000, -1000, 32767, -32768, 5};
    {
        // The device thread can mix all five samples the moment the sound is in: hold it off until the start
        // has been seen.
        MutexLock mixerHeld(audio->GetMutex());
        source->Play(MakeSound(context_, samples, 22050, false));
        ASSERT_TRUE(source->IsPlaying());
    }
    // Runs engine frames until the source stops playing, or until WaitFor's default timeout
    // passes.
    EXPECT_TRUE(WaitFor([this, source] {
        engine_->RunFrame();
        return !source->IsPlaying();
    }));
    // Closing the device finishes the file.
    context_->RemoveSubsystem<Audio>();

    const std::string bytes = ReadBytes(OutputPath());
    // Dividing by 2 drops an odd trailing byte. The copy is skipped when the file is empty.
    std::vector<int16_t> output(bytes.size() / 2);
    if (!output.empty())
        memcpy(output.data(), bytes.data(), output.size() * 2);
    // NonZero strips the silence the device wrote around the sound. The check passes only if
    // mixing left the five values unchanged.
    EXPECT_EQ(NonZero(output), samples);
}
