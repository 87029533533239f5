// Positional sound: attenuation and panning from the listener, the cone, clamping, debug geometry and the
// samples a panned source writes to the device.
#include "AudioTestSupport.h"

#include <Morvek/Audio/SoundListener.h>
#include <Morvek/Audio/SoundSource3D.h>
#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Renderer/DebugRenderer.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

class SoundSource3DTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        listenerNode_ = audio_.scene_->CreateChild("Listener");
        listener_ = listenerNode_->CreateComponent<SoundListener>();
        audio_.GetAudio()->SetListener(listener_);
        sourceNode_ = audio_.scene_->CreateChild("Source");
        source_ = sourceNode_->CreateComponent<SoundSource3D>();
    }

    /// Place the source, run one audio update and read the attenuation.
    float AttenuationAt(const Vector3& position)
    {
        sourceNode_->SetWorldPosition(position);
        audio_.GetAudio()->UpdateSources(0.0f);
        return source_->GetAttenuation();
    }

    AudioContext audio_;
    Node* listenerNode_ = nullptr;
    SoundListener* listener_ = nullptr;
    Node* sourceNode_ = nullptr;
    SoundSource3D* source_ = nullptr;
};

}

TEST_F(SoundSource3DTest, SilentUntilItsFirstUpdate)
{
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.0f);
    EXPECT_FLOAT_EQ(AttenuationAt(Vector3::ZERO), 1.0f);
}

TEST_F(SoundSource3DTest, DistanceAttenuationFollowsTheRolloffCurve)
{
    const struct
    {
        float near_;
        float far_;
        float rolloff_;
        float distance_;
        float expected_;
    } cases[] = {
        {0.0f, 100.0f, 2.0f, 50.0f, 0.25f},
        {0.0f, 100.0f, 2.0f, 100.0f, 0.0f},
        {0.0f, 100.0f, 2.0f, 250.0f, 0.0f},
        {0.0f, 100.0f, 2.0f, 0.0f, 1.0f},
        {0.0f, 100.0f, 1.0f, 25.0f, 0.75f},
        {10.0f, 20.0f, 1.0f, 5.0f, 1.0f},
        {10.0f, 20.0f, 1.0f, 15.0f, 0.5f},
        // No interval: all or nothing at the near distance.
        {10.0f, 10.0f, 2.0f, 10.0f, 1.0f},
        {10.0f, 10.0f, 2.0f, 10.01f, 0.0f},
    };
    for (const auto& c : cases)
    {
        source_->SetDistanceAttenuation(c.near_, c.far_, c.rolloff_);
        EXPECT_FLOAT_EQ(AttenuationAt(Vector3(0.0f, 0.0f, c.distance_)), c.expected_)
            << c.near_ << ".." << c.far_ << "^" << c.rolloff_ << " at " << c.distance_;
    }
}

TEST_F(SoundSource3DTest, PanningFollowsThePlaceInTheListenersFrame)
{
    const struct
    {
        Vector3 position_;
        Quaternion listenerRotation_;
        float expected_;
    } cases[] = {
        {Vector3(10.0f, 0.0f, 0.0f), Quaternion::IDENTITY, 1.0f},
        {Vector3(-10.0f, 0.0f, 0.0f), Quaternion::IDENTITY, -1.0f},
        {Vector3(0.0f, 0.0f, 10.0f), Quaternion::IDENTITY, 0.0f},
        {Vector3(0.0f, 0.0f, -10.0f), Quaternion::IDENTITY, 0.0f},
        {Vector3(3.0f, 0.0f, 4.0f), Quaternion::IDENTITY, 0.6f},
        // A listener turned to face +X hears a source at +X straight ahead, and one at -Z on its right.
        {Vector3(10.0f, 0.0f, 0.0f), Quaternion(90.0f, Vector3::UP), 0.0f},
        {Vector3(0.0f, 0.0f, -10.0f), Quaternion(90.0f, Vector3::UP), 1.0f},
        // On the listener itself: the zero vector stays zero.
        {Vector3::ZERO, Quaternion::IDENTITY, 0.0f},
    };
    for (const auto& c : cases)
    {
        listenerNode_->SetWorldRotation(c.listenerRotation_);
        AttenuationAt(c.position_);
        EXPECT_NEAR(source_->GetPanning(), c.expected_, 1e-5f) << c.position_.ToString().CString();
    }
}

TEST_F(SoundSource3DTest, ConeAttenuationFromTheFullAngle)
{
    // Inner 90, outer 180, rolloff 1, and no distance attenuation to speak of.
    source_->SetDistanceAttenuation(0.0f, 1000000.0f, 1.0f);
    source_->SetAngleAttenuation(90.0f, 180.0f);
    const struct
    {
        float offAxis_;
        float expected_;
    } cases[] = {{0.0f, 1.0f}, {45.0f, 1.0f}, {67.5f, 0.5f}, {90.0f, 0.0f}, {135.0f, 0.0f}, {180.0f, 0.0f}};
    for (const auto& c : cases)
    {
        // The listener at 10 units, the given angle off the source's +Z axis.
        listenerNode_->SetWorldPosition(Vector3(10.0f * Sin(c.offAxis_), 0.0f, 10.0f * Cos(c.offAxis_)));
        EXPECT_NEAR(AttenuationAt(Vector3::ZERO), c.expected_, 1e-4f) << c.offAxis_;
    }
}

TEST_F(SoundSource3DTest, ListenersOnTheAxisNeverGiveNotANumber)
{
    // A direction whose length is within rounding of 1 is taken as a unit vector as it is, so its dot product
    // with the axis can exceed 1; the arc cosine of that is not a number, and neither would the attenuation be
    // that the mixer turns into a volume.
    source_->SetDistanceAttenuation(1000.0f, 1000.0f, 1.0f);
    source_->SetAngleAttenuation(10.0f, 20.0f);
    unsigned pastOne = 0;
    float distance = 1.0f;
    for (int i = 0; i < 16; ++i)
    {
        distance = std::nextafter(distance, 2.0f);
        const Vector3 position(0.0f, 0.0f, distance);
        listenerNode_->SetWorldPosition(position);
        pastOne += position.Normalized().DotProduct(Vector3::FORWARD) > 1.0f;
        const float attenuation = AttenuationAt(Vector3::ZERO);
        ASSERT_FALSE(std::isnan(attenuation)) << distance;
        ASSERT_FLOAT_EQ(attenuation, 1.0f) << distance;
    }
    // The case happens among these.
    EXPECT_GT(pastOne, 0u);
}

TEST_F(SoundSource3DTest, TheListenerDecidesWhatIsHeard)
{
    source_->SetDistanceAttenuation(0.0f, 100.0f, 1.0f);
    ASSERT_FLOAT_EQ(AttenuationAt(Vector3(0.0f, 0.0f, 50.0f)), 0.5f);
    source_->SetPanning(0.25f);
    sourceNode_->SetWorldPosition(Vector3(50.0f, 0.0f, 0.0f));

    // In another scene: silent; the panning keeps its last value.
    SharedPtr<Scene> other(new Scene(audio_.context_));
    SoundListener* elsewhere = other->CreateChild()->CreateComponent<SoundListener>();
    audio_.GetAudio()->SetListener(elsewhere);
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.0f);
    EXPECT_FLOAT_EQ(source_->GetPanning(), 0.25f);

    // On a node outside any scene: hears every scene.
    SharedPtr<Node> loose(new Node(audio_.context_));
    audio_.GetAudio()->SetListener(loose->CreateComponent<SoundListener>());
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.5f);
    EXPECT_FLOAT_EQ(source_->GetPanning(), 1.0f);

    // Without a node, disabled, or gone: silent.
    SharedPtr<SoundListener> nodeless(new SoundListener(audio_.context_));
    audio_.GetAudio()->SetListener(nodeless);
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.0f);

    audio_.GetAudio()->SetListener(listener_);
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.5f);
    listener_->SetEnabled(false);
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.0f);
    listener_->SetEnabled(true);
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.5f);
    listenerNode_->Remove();
    EXPECT_EQ(audio_.GetAudio()->GetListener(), nullptr);
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.0f);

    // A disabled source still computes: the mixer skips it instead.
    audio_.GetAudio()->SetListener(loose->GetComponent<SoundListener>());
    source_->SetEnabled(false);
    audio_.GetAudio()->UpdateSources(0.0f);
    EXPECT_FLOAT_EQ(source_->GetAttenuation(), 0.5f);
}

TEST_F(SoundSource3DTest, SettersAndAttributesClamp)
{
    source_->SetRolloffFactor(0.0f);
    EXPECT_FLOAT_EQ(source_->GetRolloffFactor(), 0.1f);
    source_->SetInnerAngle(400.0f);
    EXPECT_FLOAT_EQ(source_->GetInnerAngle(), 360.0f);
    source_->SetOuterAngle(-5.0f);
    EXPECT_FLOAT_EQ(source_->GetOuterAngle(), 0.0f);
    source_->SetDistanceAttenuation(-1.0f, -2.0f, -3.0f);
    EXPECT_FLOAT_EQ(source_->GetNearDistance(), 0.0f);
    EXPECT_FLOAT_EQ(source_->GetFarDistance(), 0.0f);
    EXPECT_FLOAT_EQ(source_->GetRolloffFactor(), 0.1f);

    // Values from a file go through the same setters: a negative rolloff would give attenuations above 1 or
    // infinite ones, and angles that are not numbers would give no number either.
    const float nan = std::nanf("");
    const struct
    {
        const char* name_;
        float value_;
        float stored_;
    } attributes[] = {{"Rolloff Factor", -2.0f, 0.1f}, {"Rolloff Factor", nan, 0.1f}, {"Near Distance", -5.0f, 0.0f},
        {"Far Distance", nan, 0.0f}, {"Inner Angle", nan, 0.0f}, {"Outer Angle", 720.0f, 360.0f},
        {"Inner Angle", -1.0f, 0.0f}};
    for (const auto& a : attributes)
    {
        ASSERT_TRUE(source_->SetAttribute(a.name_, a.value_)) << a.name_;
        EXPECT_FLOAT_EQ(source_->GetAttribute(a.name_).GetFloat(), a.stored_) << a.name_ << " " << a.value_;
    }
    source_->SetAttribute("Near Distance", 0.0f);
    source_->SetAttribute("Far Distance", 100.0f);
    source_->SetAttribute("Rolloff Factor", -2.0f);
    const float attenuation = AttenuationAt(Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_GE(attenuation, 0.0f);
    EXPECT_LE(attenuation, 1.0f);
}

TEST_F(SoundSource3DTest, AttributesReplaceAttenuationAndPanningWithTheirOwn)
{
    const Vector<AttributeInfo>* base = audio_.context_->GetAttributes(SoundSource::GetTypeStatic());
    const Vector<AttributeInfo>* own = audio_.context_->GetAttributes(SoundSource3D::GetTypeStatic());
    ASSERT_TRUE(base && own);
    std::vector<std::string> expected;
    for (const AttributeInfo& info : *base)
    {
        if (info.name_ != "Attenuation" && info.name_ != "Panning")
            expected.push_back(info.name_.CString());
    }
    for (const char* name : {"Near Distance", "Far Distance", "Inner Angle", "Outer Angle", "Rolloff Factor"})
        expected.push_back(name);
    std::vector<std::string> names;
    for (const AttributeInfo& info : *own)
        names.push_back(info.name_.CString());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(source_->GetAttribute("Rolloff Factor").GetFloat(), 2.0f);
    EXPECT_EQ(source_->GetAttribute("Far Distance").GetFloat(), 100.0f);

    const Vector<AttributeInfo>* listener = audio_.context_->GetAttributes(SoundListener::GetTypeStatic());
    ASSERT_TRUE(listener);
    ASSERT_EQ(listener->Size(), 1u);
    EXPECT_EQ(listener->At(0).name_, "Is Enabled");
}

TEST_F(SoundSource3DTest, DebugGeometryShowsSpheresOrCones)
{
    SharedPtr<DebugRenderer> debug(new DebugRenderer(audio_.context_));
    SharedPtr<DebugRenderer> spheres(new DebugRenderer(audio_.context_));
    spheres->AddSphere(Sphere(Vector3::ZERO, 1.0f), Color::WHITE, true);
    const unsigned sphereLines = spheres->GetLines().Size();
    ASSERT_GT(sphereLines, 0u);
    const unsigned inner = Color(1.0f, 0.5f, 1.0f).ToUInt();
    const unsigned outer = Color(1.0f, 0.0f, 1.0f).ToUInt();
    auto count = [&debug](unsigned color) {
        unsigned n = 0;
        for (const QueuedLine& line : debug->GetLines())
            n += line.color_ == color;
        return n;
    };

    // No cone: a sphere of each radius.
    source_->SetDistanceAttenuation(5.0f, 50.0f, 1.0f);
    source_->DrawDebugGeometry(debug, true);
    EXPECT_EQ(debug->GetLines().Size(), 2 * sphereLines);
    EXPECT_EQ(count(inner), sphereLines);
    EXPECT_EQ(count(outer), sphereLines);

    // A cone: near caps of 16 lines, far caps of 16 lines and four edge lines from the source.
    debug = new DebugRenderer(audio_.context_);
    source_->SetAngleAttenuation(60.0f, 120.0f);
    sourceNode_->SetWorldPosition(Vector3(1.0f, 2.0f, 3.0f));
    source_->DrawDebugGeometry(debug, true);
    EXPECT_EQ(debug->GetLines().Size(), 72u);
    EXPECT_EQ(count(inner), 36u);
    EXPECT_EQ(count(outer), 36u);
    unsigned fromSource = 0;
    for (const QueuedLine& line : debug->GetLines())
    {
        if (line.start_.Equals(Vector3(1.0f, 2.0f, 3.0f)))
        {
            ++fromSource;
            // Edge lines reach the far distance.
            EXPECT_NEAR((line.end_ - line.start_).Length(), 50.0f, 1e-3f);
        }
    }
    EXPECT_EQ(fromSource, 8u);

    // Without depth test, and nothing when disabled.
    debug = new DebugRenderer(audio_.context_);
    source_->DrawDebugGeometry(debug, false);
    EXPECT_EQ(debug->GetLines().Size(), 0u);
    source_->SetEnabled(false);
    SharedPtr<DebugRenderer> none(new DebugRenderer(audio_.context_));
    source_->DrawDebugGeometry(none, true);
    source_->DrawDebugGeometry(nullptr, true);
    EXPECT_EQ(none->GetLines().Size(), 0u);
}

TEST_F(SoundSource3DTest, WithoutAListenerItPlaysSilentlyAndStillEnds)
{
    audio_.GetAudio()->SetListener(nullptr);
    SharedPtr<Sound> sound = MakeSound(audio_.context_, std::vector<int16_t>(4410, 1000), 44100, false);
    source_->SetAutoRemove(true);
    source_->Play(sound);
    WeakPtr<SoundSource3D> weak(source_);
    for (int i = 0; i < 10 && weak; ++i)
    {
        audio_.GetAudio()->UpdateSources(0.05f);
        if (weak)
        {
            EXPECT_FLOAT_EQ(weak->GetAttenuation(), 0.0f);
        }
    }
    // 0.1 s of sound, then more than 0.25 s stopped.
    EXPECT_FALSE(weak);
}

TEST_F(SoundSource3DTest, APannedSourceWritesExactSamples)
{
    // Up and to the right of the listener: attenuation and panning neither 0 nor 1.
    source_->SetDistanceAttenuation(0.0f, 40.0f, 1.5f);
    AttenuationAt(Vector3(6.0f, 4.0f, 9.0f));
    const float attenuation = source_->GetAttenuation();
    const float panning = source_->GetPanning();
    ASSERT_GT(attenuation, 0.3f);
    ASSERT_LT(attenuation, 0.9f);
    ASSERT_GT(panning, 0.2f);
    ASSERT_LT(panning, 0.9f);

    const std::vector<int16_t> samples = {12000, -12000, 32767, -32768, 7, -7, 0, 25000};
    source_->Play(MakeSound(audio_.context_, samples, 44100, false));
    // As the mixer computes it: the volume from the total gain, split by the panning.
    const float volume = 1.0f * attenuation * 1.0f * 256.0f + 0.5f;
    const int left = (int)((1.0f - panning) * volume);
    const int right = (int)((1.0f + panning) * volume);
    std::vector<int16_t> expected;
    for (int16_t sample : samples)
    {
        expected.push_back((int16_t)Clamp(sample * left / 256, -32768, 32767));
        expected.push_back((int16_t)Clamp(sample * right / 256, -32768, 32767));
    }
    expected.insert(expected.end(), 16, 0);

    SoundSource3D* source = source_;
    const CapturedOutput output = CaptureOutput(audio_, 44100, true, false, [source] { return !source->IsPlaying(); });
    ASSERT_TRUE(output.opened_);
    EXPECT_TRUE(MatchesAfterSilence(output.samples_, expected));
}
