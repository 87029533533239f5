// The audio script API on a headless context with an Audio subsystem: registration, casts, sounds, sources,
// positional sound read back by scripts, master gains and the output device opened from a script.
#include "GraphicsAPITestSupport.h"

#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/SoundSource3D.h>

#include <Common/ScopedEnvironment.h>

#include <angelscript.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <sys/stat.h>
#include <utility>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Fixture that gives each test a headless script context with an Audio subsystem, so scripts can
// use the global audio object.
class AudioScriptTest : public HeadlessScriptTest
{
protected:
    void SetUp() override
    {
        HeadlessScriptTest::SetUp();
        // Added only after the base setup has run, because it is registered on the base's
        // context_.
        context_->RegisterSubsystem(new Audio(context_));
    }

    void TearDown() override
    {
        // Removed before the base teardown, in the reverse of the order SetUp used.
        context_->RemoveSubsystem<Audio>();
        HeadlessScriptTest::TearDown();
    }

    // The output device, when a script opens one, writes nowhere.
    MorvekTest::ScopedEnvironment driver_{"SDL_AUDIODRIVER", "dummy"};
};

}

TEST_F(AudioScriptTest, EveryRegistrationOfTheAreaIsAccepted)
{
    // A refused declaration reaches the message callback and invalidates the whole configuration.
    EXPECT_EQ(env_.registrationMessage_, "");
    EXPECT_TRUE(env_.script_->IsAPIValid());
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    // Each of the five types must be known to the engine by name; a missing one names itself in
    // the failure.
    for (const char* name : {"Sound", "SoundListener", "SoundSource", "SoundSource3D", "Audio"})
        EXPECT_NE(engine->GetTypeInfoByName(name), nullptr) << name;
    // Compiling, not running, is enough here: the body uses the string constants, the masterGain
    // index by name and by constant, the Sound factory taking a name and the four-argument Play,
    // so each must resolve.
    EXPECT_TRUE(env_.BodyCompiles(R"(
    Audio@ a = audio;
    String s = SOUND_MASTER + SOUND_EFFECT + SOUND_AMBIENT + SOUND_VOICE + SOUND_MUSIC;
    float g = a.masterGain["Music"];
    a.masterGain[SOUND_VOICE] = 0.5f;
    Sound@ sound = Sound("name");
    SoundSource@ source = SoundSource();
    source.Play(sound, 22050, 0.5, -1);
    )"));
    // Only the plain source has a factory.
    EXPECT_FALSE(env_.BodyCompiles("SoundSource3D@ s = SoundSource3D();"));
    // In these tests listeners and positional sources come only from CreateComponent on a node.
    EXPECT_FALSE(env_.BodyCompiles("SoundListener@ l = SoundListener();"));
}

TEST_F(AudioScriptTest, CastPairsOfTheArea)
{
    // Each row names a type and the complete set of types it casts to implicitly; the whole set is
    // compared, so an extra or a missing cast fails the row.
    const std::vector<std::pair<const char*, std::vector<const char*>>> table = {
        {"Sound", {"RefCounted", "Object", "Resource"}},
        {"SoundListener", {"RefCounted", "Object", "Serializable", "Animatable", "Component"}},
        {"SoundSource", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "SoundSource3D"}},
        {"SoundSource3D", {"RefCounted", "Object", "Serializable", "Animatable", "Component", "SoundSource"}},
        {"Audio", {"RefCounted", "Object"}},
    };
    asIScriptEngine* engine = env_.script_->GetScriptEngine();
    for (const auto& row : table)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(row.first);
        ASSERT_NE(type, nullptr) << row.first;
        const std::set<std::string> expected(row.second.begin(), row.second.end());
        EXPECT_EQ(ImplicitCastTargets(engine, type), expected) << row.first;
        // Every listed target must also cast back to the row's type, so casts come in pairs: for
        // the SoundSource3D row, SoundSource must list SoundSource3D among its targets.
        for (const char* base : row.second)
        {
            // SoundSource3D in the SoundSource row is the downward target; its reverse,
            // SoundSource3D to SoundSource, is already checked by the SoundSource3D row.
            if (!strcmp(base, "SoundSource3D"))
                continue;
            EXPECT_EQ(ImplicitCastTargets(engine, engine->GetTypeInfoByName(base)).count(row.first), 1u)
                << base << " to " << row.first;
        }
    }

    // The script checks that handles keep their identity through up and down casts, and that a
    // cast to a type the object is not yields null rather than an error; each of the six checks
    // reports true.
    const ScriptRun run = env_.RunBody(R"(
    Scene@ scene = Scene();
    Node@ node = scene.CreateChild("Speaker");
    SoundSource3D@ positional = node.CreateComponent("SoundSource3D");
    SoundSource@ plain = positional;
    Report(plain is positional);
    SoundSource3D@ back = cast<SoundSource3D>(plain);
    Report(back is positional);
    SoundSource@ free = SoundSource();
    Report(cast<SoundSource3D>(free) is null);
    SoundListener@ listener = node.CreateComponent("SoundListener");
    Component@ component = listener;
    SoundSource@ notSource = cast<SoundSource>(component);
    Report(notSource is null);
    Resource@ resource = Sound();
    Sound@ sound = resource;
    Report(sound !is null);
    Object@ object = audio;
    Audio@ audioBack = object;
    Report(audioBack is audio);
    )");
    ASSERT_FINISHED(run);
    EXPECT_EQ(Bar(run.reports_), "true|true|true|true|true|true");
}

TEST_F(AudioScriptTest, ScriptsReadAttenuationAndPanning)
{
    // The listener sits at the origin and the speaker 50 units along +x. Before the listener is
    // set and an update sent, attenuation reads 0. The RenderUpdate event with a TimeStep entry
    // drives the update from script.
    const ScriptRun run = env_.RunBody(R"(
    Scene@ scene = Scene();
    SoundListener@ listener = scene.CreateChild("Ears").CreateComponent("SoundListener");
    Node@ speaker = scene.CreateChild("Speaker");
    speaker.position = Vector3(50, 0, 0);
    SoundSource3D@ source = speaker.CreateComponent("SoundSource3D");
    Report(source.attenuation);
    Report(audio.listener is null);
    @audio.listener = listener;
    Report(audio.listener is listener);
    source.SetDistanceAttenuation(0, 100, 2);
    VariantMap data;
    data["TimeStep"] = 0.02f;
    audio.SendEvent("RenderUpdate", data);
    Report(source.attenuation);
    Report(source.panning);
    source.SetAngleAttenuation(90, 180);
    source.rolloffFactor = 1;
    Report(source.innerAngle);
    audio.SendEvent("RenderUpdate", data);
    // The listener lies 90 degrees off the source's axis: outside the outer cone.
    Report(source.attenuation);
    speaker.position = Vector3(0, 0, -50);
    audio.SendEvent("RenderUpdate", data);
    Report(source.attenuation);
    Report(source.panning);
    source.rolloffFactor = 0;
    source.innerAngle = 400;
    source.nearDistance = -1;
    source.farDistance = 20;
    source.outerAngle = -1;
    Report(source.rolloffFactor);
    Report(source.innerAngle);
    Report(source.nearDistance);
    Report(source.farDistance);
    Report(source.outerAngle);
    )");
    ASSERT_FINISHED(run);
    // Worked values: with near 0, far 100 and rolloff 2, distance 50 gives (1 − 50/100)² = 0.25,
    // and the source on the +x side pans 1. Moved to z −50 with rolloff 1 it gives 0.5 and panning
    // 0. Out-of-range writes read back clamped: rolloff 0 as 0.1, printed as the float widened to
    // double, inner angle 400 as 360, near −1 as 0 and outer −1 as 0; far 20 stays.
    EXPECT_EQ(Bar(run.reports_), "0|true|true|0.25|1|90|0|0.5|0|0.10000000149011612|360|0|20|0");
}

TEST_F(AudioScriptTest, SoundsSourcesAndGains)
{
    // A Sound made only by name holds no data: zero length, one-byte samples at 44100 Hz, all
    // format flags false.
    const ScriptRun run = env_.RunBody(R"(
    Sound@ sound = Sound("Beep");
    Report(sound.name);
    Report(sound.length);
    Report(sound.sampleSize);
    Report(sound.frequency);
    Report(sound.sixteenBit);
    Report(sound.stereo);
    Report(sound.compressed);
    // Without data there is no loop range to play.
    sound.looped = true;
    Report(sound.looped);

    SoundSource@ source = SoundSource();
    Report(source.soundType);
    source.soundType = SOUND_MUSIC;
    source.soundType = SOUND_MASTER;
    Report(source.soundType);
    source.gain = -2;
    Report(source.gain);
    source.panning = 3;
    Report(source.panning);
    source.frequency = 1000000;
    Report(source.frequency);
    source.autoRemove = true;
    Report(source.autoRemove);
    // Without data the sound does not play.
    source.Play(sound);
    Report(source.playing);
    Report(source.sound is null);

    Report(audio.masterGain[SOUND_MASTER]);
    Report(audio.HasMasterGain("Music"));
    audio.masterGain["music"] = 2;
    Report(audio.HasMasterGain("Music"));
    Report(audio.masterGain["MUSIC"]);
    Report(audio.initialized);
    Report(audio.playing);
    )");
    ASSERT_FINISHED(run);
    // Worked values: soundType starts as Effect, takes Music and refuses Master, so it stays
    // Music. Gain −2 reads 0, panning 3 reads 1 and frequency 1000000 is capped at 535232.
    // masterGain keys ignore case: writing "music" creates the Music entry, and the 2 written
    // reads back as 1. Without SetMode the subsystem is neither initialized nor playing.
    EXPECT_EQ(Bar(run.reports_),
        "Beep|0|1|44100|false|false|false|false|Effect|Music|0|1|535232|true|false|true|1|false|true|1|false|false");
}

TEST_F(AudioScriptTest, AFreeSourcePlaysButIsNeverMixed)
{
    // The file goes under the fixture's temporary directory; the script then loads it through the
    // resource cache as Sounds/raw.dat.
    mkdir((temp_.Path() + "/Sounds").c_str(), 0755);
    FILE* file = fopen((temp_.Path() + "/Sounds/raw.dat").c_str(), "wb");
    ASSERT_TRUE(file);
    // These 4410 bytes give the sound data, so unlike the empty Sound of the previous test this
    // one starts playing.
    const std::string bytes(4410, '\x10');
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
    const ScriptRun run = env_.RunBody(R"(
    Sound@ sound = cache.GetResource("Sound", "Sounds/raw.dat");
    SoundSource@ source = SoundSource();
    source.Play(sound);
    Report(source.playing);
    Report(source.sound is sound);
    Report(source.timePosition);
    VariantMap data;
    data["TimeStep"] = 0.5f;
    audio.SendEvent("RenderUpdate", data);
    // Not attached to a node: not updated, so its position never moves.
    Report(source.timePosition);
    Report(source.playing);
    source.Stop();
    Report(source.playing);
    )");
    ASSERT_FINISHED(run);
    // Playing right after Play with position 0; after the update still 0 and still playing; only
    // Stop ends playback.
    EXPECT_EQ(Bar(run.reports_), "true|true|0|0|true|false");
}

TEST_F(AudioScriptTest, ScriptsOpenTheOutputDeviceHeadless)
{
    // The fixture's dummy SDL driver lets SetMode open a device with no sound hardware.
    const ScriptRun run = env_.RunBody(R"(
    Report(audio.initialized);
    audio.SetMode(100, 22050, false);
    Report(audio.initialized);
    Report(audio.playing);
    Report(audio.mixRate);
    Report(audio.stereo);
    Report(audio.sampleSize);
    Report(audio.interpolation);
    audio.Stop();
    Report(audio.playing);
    Report(audio.Play());
    audio.SetMode(40, 44100, true, false);
    Report(audio.stereo);
    Report(audio.interpolation);
    )");
    ASSERT_FINISHED(run);
    // Worked values: SetMode(100, 22050, false) gives a mono 22050 Hz mode with two-byte samples
    // and, with the fourth argument left out, interpolation on. Stop ends playing and Play
    // restarts it, returning true. The second call, stereo at 44100 with interpolation false,
    // reads back as both.
    EXPECT_EQ(Bar(run.reports_), "false|true|true|22050|false|2|true|false|true|true|false");
}
