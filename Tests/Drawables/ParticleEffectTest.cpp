// ParticleEffect documents: defaults, every reading rule, save and load back, frame operations, setter floors,
// random draws in their fixed order, and files that are not effects (reported once, nothing changed).
#include <Renderer/RendererTestSupport.h>

#include <Common/TempDirectory.h>

#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Log.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Node.h>

#include <string>
#include <vector>

using namespace MorvekTest;

namespace
{

/// The failure reports a capture holds, one a line.
std::vector<std::string> Reports(const DiagnosticCapture& capture)
{
    // Splits the captured text at each newline. A trailing newline adds no empty line, because the
    // loop ends once start reaches the end: "a\nb\n" gives two lines, and empty text gives none.
    std::vector<std::string> lines;
    const std::string text = capture.GetText().CString();
    for (size_t start = 0; start < text.size();)
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

class ParticleEffectTest : public HeadlessFixture
{
protected:
    void SetUp() override
    {
        Thread::SetMainThread();
        HeadlessFixture::SetUp();
        context_->RegisterSubsystem(new FileSystem(context_));
        log_ = new Log(context_);
        log_->SetQuiet(true);
        context_->RegisterSubsystem(log_);
        cache_ = new ResourceCache(context_);
        context_->RegisterSubsystem(cache_);
        // The temporary directory is a resource root of the cache, so names like
        // "Materials/Smoke.xml", and files the tests write later, resolve inside it.
        ASSERT_TRUE(cache_->AddResourceDir(String(dir_.Path().c_str())));
        // An empty material element is enough for the cache to hand out a Material by this name,
        // which the effect documents then reference.
        dir_.WriteFile("Materials/Smoke.xml", "<material/>");
    }

    /// An effect read from document text.
    SharedPtr<ParticleEffect> Read(const std::string& text, bool* loaded = nullptr)
    {
        // The effect is returned whether or not Load succeeded, so tests can check what a failed
        // load left behind; the result reaches loaded only when a pointer is given.
        SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
        MemoryBuffer buffer(text.data(), (unsigned)text.size());
        const bool ok = effect->Load(buffer);
        if (loaded)
            *loaded = ok;
        return effect;
    }

    SharedPtr<ParticleEffect> Document(const std::string& children)
    {
        return Read("<particleeffect>" + children + "</particleeffect>");
    }

    SharedPtr<ParticleEffect> SaveAndLoad(const ParticleEffect& effect)
    {
        VectorBuffer buffer;
        EXPECT_TRUE(effect.Save(buffer));
        // The saved bytes are read back as document text, exactly like a hand-written document.
        return Read(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()));
    }

    MorvekTest::TempDirectory dir_;
    SharedPtr<Log> log_;
    SharedPtr<ResourceCache> cache_;
};

}

TEST_F(ParticleEffectTest, AnEmptyDocumentGivesTheDefaultsAndOneWhiteFrame)
{
    SharedPtr<ParticleEffect> effect = Document("");
    EXPECT_EQ(effect->GetMaterial(), nullptr);
    EXPECT_EQ(effect->GetNumParticles(), 10u);
    EXPECT_FALSE(effect->GetUpdateInvisible());
    EXPECT_TRUE(effect->IsRelative());
    EXPECT_TRUE(effect->IsScaled());
    EXPECT_FALSE(effect->IsSorted());
    EXPECT_EQ(effect->GetAnimationLodBias(), 0.0f);
    EXPECT_EQ(effect->GetEmitterType(), EMITTER_SPHERE);
    EXPECT_EQ(effect->GetEmitterSize(), Vector3::ZERO);
    EXPECT_EQ(effect->GetMinDirection(), Vector3(-1.0f, -1.0f, -1.0f));
    EXPECT_EQ(effect->GetMaxDirection(), Vector3::ONE);
    EXPECT_EQ(effect->GetMinEmissionRate(), 10.0f);
    EXPECT_EQ(effect->GetMaxEmissionRate(), 10.0f);
    EXPECT_EQ(effect->GetMinParticleSize(), Vector2(0.1f, 0.1f));
    EXPECT_EQ(effect->GetMinTimeToLive(), 1.0f);
    EXPECT_EQ(effect->GetMaxVelocity(), 1.0f);
    EXPECT_EQ(effect->GetSizeMul(), 1.0f);
    // ASSERT rather than EXPECT, since GetColorFrame returns null past the end (as the emptied
    // list below shows) and the next lines dereference it.
    ASSERT_EQ(effect->GetNumColorFrames(), 1u);
    EXPECT_EQ(effect->GetColorFrame(0)->color, Color::WHITE);
    EXPECT_EQ(effect->GetColorFrame(0)->time, 0.0f);
    EXPECT_EQ(effect->GetNumTextureFrames(), 0u);
}

TEST_F(ParticleEffectTest, ElementsAreReadByTheirRules)
{
    SharedPtr<ParticleEffect> effect = Document(
        "<material name=\"Materials/Smoke.xml\"/><numparticles value=\"-3\"/><updateinvisible enable=\"true\"/>"
        "<relative enable=\"false\"/><emittertype value=\"bOX\"/>"
        "<emitterradius value=\"2\"/><emittersize value=\"1 2 3\"/>"
        "<direction min=\"0 1 0\" max=\"0 2 0\" value=\"9 9 9\"/><activetime value=\"-1\"/>"
        "<inactivetime value=\"-0.5\"/><emissionrate value=\"50\"/><interval min=\"0.5\" max=\"0.25\"/>"
        "<timetolive min=\"2\"/><velocity value=\"3\"/><sizedelta mul=\"2\"/>"
        "<color value=\"1 0 0 1\"/><colorfade color=\"0 1 0 1\" time=\"1\"/><colorfade color=\"0 0 1 1\" time=\"0.5\"/>"
        "<texanim uv=\"0 0 0.5 0.5\" time=\"0\"/><texanim uv=\"0.5 0 1 0.5\" time=\"0.25\"/>");
    ASSERT_NE(effect->GetMaterial(), nullptr);
    EXPECT_EQ(effect->GetMaterial()->GetName(), "Materials/Smoke.xml");
    // A negative count reads as 0, not as a huge unsigned value.
    EXPECT_EQ(effect->GetNumParticles(), 0u);
    EXPECT_TRUE(effect->GetUpdateInvisible());
    EXPECT_FALSE(effect->IsRelative());
    // Type names match regardless of case: "bOX" gives the box.
    EXPECT_EQ(effect->GetEmitterType(), EMITTER_BOX);
    // The radius is read after the size, whatever the document order.
    EXPECT_EQ(effect->GetEmitterSize(), Vector3(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(effect->GetMinDirection(), Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(effect->GetMaxDirection(), Vector3(0.0f, 2.0f, 0.0f));
    // Negative active and inactive times both read as infinity.
    EXPECT_EQ(effect->GetActiveTime(), M_INFINITY);
    EXPECT_EQ(effect->GetInactiveTime(), M_INFINITY);
    // Intervals invert into rates and win over "emissionrate".
    EXPECT_EQ(effect->GetMinEmissionRate(), 4.0f);
    // Worked: min rate = 1 / max interval = 1 / 0.25 = 4, and max rate = 1 / min interval = 1 /
    // 0.5 = 2; nothing reorders them, so min exceeds max.
    EXPECT_EQ(effect->GetMaxEmissionRate(), 2.0f);
    // "min" alone is not a pair: "value" is absent, so both ends read 0.
    EXPECT_EQ(effect->GetMinTimeToLive(), 0.0f);
    EXPECT_EQ(effect->GetMaxTimeToLive(), 0.0f);
    EXPECT_EQ(effect->GetMinVelocity(), 3.0f);
    EXPECT_EQ(effect->GetSizeAdd(), 0.0f);
    EXPECT_EQ(effect->GetSizeMul(), 2.0f);
    // Fades replace the colour, in document order.
    ASSERT_EQ(effect->GetNumColorFrames(), 2u);
    // The first fade replaces the red from "color", so frame 0 is green at time 1, and frame 1, at
    // 0.5, stays after it unsorted.
    EXPECT_EQ(effect->GetColorFrame(0)->color, Color::GREEN);
    EXPECT_EQ(effect->GetColorFrame(1)->time, 0.5f);
    ASSERT_EQ(effect->GetNumTextureFrames(), 2u);
    EXPECT_EQ(effect->GetTextureFrame(1)->uv, Rect(0.5f, 0.0f, 1.0f, 0.5f));
    EXPECT_EQ(effect->GetTextureFrame(1)->time, 0.25f);

    // Whatever "point" selects, the size is still read as given.
    EXPECT_EQ(Document("<emittertype value=\"point\"/><emittersize value=\"1 1 1\"/>")->GetEmitterSize(), Vector3::ONE);
    SharedPtr<ParticleEffect> point = Document("<emittertype value=\"Point\"/>");
    // "Point" gives the sphere, as does "cone" below.
    EXPECT_EQ(point->GetEmitterType(), EMITTER_SPHERE);
    EXPECT_EQ(Document("<emittertype value=\"cone\"/>")->GetEmitterType(), EMITTER_SPHERE);
    // Neither "value" nor both ends: infinite rates.
    SharedPtr<ParticleEffect> noInterval = Document("<interval max=\"2\"/>");
    EXPECT_EQ(noInterval->GetMinEmissionRate(), M_INFINITY);
    EXPECT_EQ(noInterval->GetMaxEmissionRate(), M_INFINITY);
    // A rate of 0 is kept as read.
    EXPECT_EQ(Document("<emissionrate value=\"0\"/>")->GetMinEmissionRate(), 0.0f);
}

TEST_F(ParticleEffectTest, SaveThenLoadReproducesEveryField)
{
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    // The material comes from the cache by name, so the loaded effect resolves the same name to
    // the same instance, and the pointer comparison below holds.
    effect->SetMaterial(cache_->GetResource<Material>("Materials/Smoke.xml"));
    effect->SetNumParticles(123);
    effect->SetUpdateInvisible(true);
    effect->SetRelative(false);
    effect->SetScaled(false);
    effect->SetSorted(true);
    effect->SetAnimationLodBias(0.75f);
    effect->SetEmitterType(EMITTER_BOX);
    effect->SetEmitterSize(Vector3(1.5f, 2.5f, 3.5f));
    effect->SetMinDirection(Vector3(-0.1f, 0.2f, -0.3f));
    effect->SetMaxDirection(Vector3(0.4f, 0.5f, 0.6f));
    effect->SetConstantForce(Vector3(0.0f, -9.81f, 0.1f));
    effect->SetDampingForce(0.3f);
    // Infinity survives the round trip; its text form is checked at the end of the test.
    effect->SetActiveTime(M_INFINITY);
    effect->SetInactiveTime(0.375f);
    effect->SetMinEmissionRate(7.0f);
    effect->SetMaxEmissionRate(13.0f);
    effect->SetMinParticleSize(Vector2(0.2f, 0.3f));
    effect->SetMaxParticleSize(Vector2(0.4f, 0.5f));
    effect->SetMinTimeToLive(0.1f);
    effect->SetMaxTimeToLive(9.9f);
    effect->SetMinVelocity(-1.0f);
    effect->SetMaxVelocity(2.0f);
    effect->SetMinRotation(-45.0f);
    effect->SetMaxRotation(45.0f);
    effect->SetMinRotationSpeed(-10.0f);
    effect->SetMaxRotationSpeed(20.0f);
    effect->SetSizeAdd(0.125f);
    effect->SetSizeMul(1.1f);
    effect->SetColorFrames({ColorFrame(Color::RED, 0.0f), ColorFrame(Color(0.1f, 0.2f, 0.3f, 0.4f), 0.7f)});
    effect->AddTextureTime(Rect(0.0f, 0.0f, 0.5f, 0.5f), 0.0f);
    effect->AddTextureTime(Rect(0.5f, 0.5f, 1.0f, 1.0f), 0.3f);

    SharedPtr<ParticleEffect> loaded = SaveAndLoad(*effect);
    EXPECT_EQ(loaded->GetMaterial(), effect->GetMaterial());
    EXPECT_EQ(loaded->GetNumParticles(), 123u);
    EXPECT_TRUE(loaded->GetUpdateInvisible());
    EXPECT_FALSE(loaded->IsRelative());
    EXPECT_FALSE(loaded->IsScaled());
    EXPECT_TRUE(loaded->IsSorted());
    EXPECT_EQ(loaded->GetAnimationLodBias(), 0.75f);
    EXPECT_EQ(loaded->GetEmitterType(), EMITTER_BOX);
    EXPECT_EQ(loaded->GetEmitterSize(), effect->GetEmitterSize());
    EXPECT_EQ(loaded->GetMinDirection(), effect->GetMinDirection());
    EXPECT_EQ(loaded->GetMaxDirection(), effect->GetMaxDirection());
    EXPECT_EQ(loaded->GetConstantForce(), effect->GetConstantForce());
    EXPECT_EQ(loaded->GetDampingForce(), 0.3f);
    EXPECT_EQ(loaded->GetActiveTime(), M_INFINITY);
    EXPECT_EQ(loaded->GetInactiveTime(), 0.375f);
    EXPECT_EQ(loaded->GetMinEmissionRate(), 7.0f);
    EXPECT_EQ(loaded->GetMaxEmissionRate(), 13.0f);
    EXPECT_EQ(loaded->GetMinParticleSize(), effect->GetMinParticleSize());
    EXPECT_EQ(loaded->GetMaxParticleSize(), effect->GetMaxParticleSize());
    EXPECT_EQ(loaded->GetMinTimeToLive(), 0.1f);
    EXPECT_EQ(loaded->GetMaxTimeToLive(), 9.9f);
    EXPECT_EQ(loaded->GetMinVelocity(), -1.0f);
    EXPECT_EQ(loaded->GetMaxVelocity(), 2.0f);
    EXPECT_EQ(loaded->GetMinRotation(), -45.0f);
    EXPECT_EQ(loaded->GetMaxRotation(), 45.0f);
    EXPECT_EQ(loaded->GetMinRotationSpeed(), -10.0f);
    EXPECT_EQ(loaded->GetMaxRotationSpeed(), 20.0f);
    EXPECT_EQ(loaded->GetSizeAdd(), 0.125f);
    EXPECT_EQ(loaded->GetSizeMul(), 1.1f);
    ASSERT_EQ(loaded->GetNumColorFrames(), 2u);
    EXPECT_EQ(loaded->GetColorFrame(1)->color, Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(loaded->GetColorFrame(1)->time, 0.7f);
    ASSERT_EQ(loaded->GetNumTextureFrames(), 2u);
    EXPECT_EQ(loaded->GetTextureFrame(1)->uv, Rect(0.5f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(loaded->GetTextureFrame(1)->time, 0.3f);

    // One colour frame is written without its time: it loads at time 0.
    effect->SetColorFrames({ColorFrame(Color::BLUE, 0.5f)});
    loaded = SaveAndLoad(*effect);
    ASSERT_EQ(loaded->GetNumColorFrames(), 1u);
    EXPECT_EQ(loaded->GetColorFrame(0)->color, Color::BLUE);
    EXPECT_EQ(loaded->GetColorFrame(0)->time, 0.0f);

    // Infinity is written as "inf".
    SharedPtr<XMLFile> file(new XMLFile(context_));
    XMLElement root = file->CreateRoot("particleeffect");
    // The element overload writes into the given root, so its children can be inspected without a
    // text round trip.
    ASSERT_TRUE(effect->Save(root));
    EXPECT_EQ(root.GetChild("activetime").GetAttribute("value"), "inf");
    // A default XMLElement refers to no node; Save and Load both report failure on it.
    XMLElement null;
    EXPECT_FALSE(effect->Save(null));
    EXPECT_FALSE(effect->Load(null));
}

TEST_F(ParticleEffectTest, FramesStayOrderedByTime)
{
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    effect->SetColorFrames(
        {ColorFrame(Color::WHITE, 0.0f), ColorFrame(Color::BLUE, 1.0f), ColorFrame(Color::BLACK, 2.0f)});
    // A frame added at a time already present goes after the existing one: red at 1 lands after
    // blue at 1 and before black at 2.
    effect->AddColorTime(Color::RED, 1.0f);
    const Color expected[] = {Color::WHITE, Color::BLUE, Color::RED, Color::BLACK};
    ASSERT_EQ(effect->GetNumColorFrames(), 4u);
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(effect->GetColorFrame(i)->color, expected[i]) << i;

    // An index past the end removes the last frame: black goes, leaving white, blue and red.
    effect->RemoveColorFrame(7);
    EXPECT_EQ(effect->GetNumColorFrames(), 3u);
    EXPECT_EQ(effect->GetColorFrame(2)->color, Color::RED);
    // Setting index 5 of three frames grows the list to six: indices 3 and 4 become white frames
    // at time 0, and green at -1 takes index 5.
    effect->SetColorFrame(5, ColorFrame(Color::GREEN, -1.0f));
    ASSERT_EQ(effect->GetNumColorFrames(), 6u);
    EXPECT_EQ(effect->GetColorFrame(4)->color, Color::WHITE);
    // After the stable sort: green (-1), then the original white and the two grown whites (all at
    // 0), then blue and red (both at 1).
    effect->SortColorFrames();
    EXPECT_EQ(effect->GetColorFrame(0)->color, Color::GREEN);
    // Equal times keep their order: white at 0, then the grown defaults at 0.
    EXPECT_EQ(effect->GetColorFrame(1)->color, Color::WHITE);
    EXPECT_EQ(effect->GetColorFrame(5)->color, Color::RED);
    effect->SetNumColorFrames(0);
    // Removing from an empty list does nothing, and reads past the end return null.
    effect->RemoveColorFrame(0);
    EXPECT_EQ(effect->GetColorFrame(0), nullptr);

    effect->AddTextureTime(Rect(0.0f, 0.0f, 1.0f, 1.0f), 2.0f);
    // Texture frames are inserted by time, so the frame at 1 goes ahead of the one at 2 that was
    // added before it.
    effect->AddTextureTime(Rect(0.0f, 0.0f, 0.5f, 0.5f), 1.0f);
    EXPECT_EQ(effect->GetTextureFrame(0)->time, 1.0f);
    effect->RemoveTextureFrame(0);
    EXPECT_EQ(effect->GetTextureFrame(0)->time, 2.0f);
    EXPECT_EQ(effect->GetTextureFrame(1), nullptr);

    // Interpolation is not clamped; frames sharing a time give the next colour.
    const ColorFrame a(Color::BLACK, 1.0f);
    const ColorFrame b(Color::WHITE, 2.0f);
    // t = (1.5 - 1) / (2 - 1) = 0.5, halfway from black to white; alpha is 1 at both ends.
    EXPECT_EQ(a.Interpolate(b, 1.5f), Color(0.5f, 0.5f, 0.5f, 1.0f));
    // t = (3 - 1) / 1 = 2, so each colour channel is 0 + 2 × (1 - 0) = 2, past white.
    EXPECT_EQ(a.Interpolate(b, 3.0f), Color(2.0f, 2.0f, 2.0f, 1.0f));
    // With both frames at time 1, the result is the next frame's red, whatever the time.
    EXPECT_EQ(a.Interpolate(ColorFrame(Color::RED, 1.0f), 5.0f), Color::RED);
}

TEST_F(ParticleEffectTest, SettersFloorRatesLivesAndCounts)
{
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    effect->SetMinEmissionRate(0.0f);
    effect->SetMaxEmissionRate(-5.0f);
    // Rates at or below zero both come back as 0.01.
    EXPECT_EQ(effect->GetMinEmissionRate(), 0.01f);
    EXPECT_EQ(effect->GetMaxEmissionRate(), 0.01f);
    effect->SetMinTimeToLive(-1.0f);
    EXPECT_EQ(effect->GetMinTimeToLive(), 0.0f);
    effect->SetNumParticles(0xfffffff0u);
    // A count this large comes back as 0, the same as the document's -3 earlier.
    EXPECT_EQ(effect->GetNumParticles(), 0u);
    // No setter checks min against max.
    effect->SetMinVelocity(5.0f);
    effect->SetMaxVelocity(1.0f);
    EXPECT_EQ(effect->GetMinVelocity(), 5.0f);
}

TEST_F(ParticleEffectTest, RandomDrawsComeInTheirFixedOrder)
{
    SharedPtr<ParticleEffect> effect(new ParticleEffect(context_));
    effect->SetMinDirection(Vector3(0.0f, 10.0f, 100.0f));
    effect->SetMaxDirection(Vector3(1.0f, 11.0f, 101.0f));
    effect->SetMinParticleSize(Vector2(1.0f, 2.0f));
    effect->SetMaxParticleSize(Vector2(3.0f, 6.0f));
    // A fixed seed makes the sequence repeat, so the three draws taken here are the ones the
    // effect takes after reseeding.
    SetRandomSeed(777);
    const float first = Random(1.0f);
    const float second = Random(1.0f);
    const float third = Random(1.0f);
    SetRandomSeed(777);
    // The direction draws z first, then y, then x, each a lerp from min to max by its own draw; z,
    // for example, is 100 + first.
    const Vector3 direction = effect->GetRandomDirection();
    EXPECT_EQ(direction.z, 100.0f * (1.0f - first) + 101.0f * first);
    EXPECT_EQ(direction.y, 10.0f * (1.0f - second) + 11.0f * second);
    // x spans 0 to 1, so it equals the third draw exactly.
    EXPECT_EQ(direction.x, third);
    const Vector2 size = effect->GetRandomSize();
    SetRandomSeed(777);
    // Skips the three draws the direction used; the size takes the fourth.
    Random();
    Random();
    Random();
    const float t = Random(1.0f);
    // One draw, t, scales both components, so the size lies at a single point between (1, 2) and
    // (3, 6) rather than mixing x and y independently.
    EXPECT_EQ(size, Vector2(1.0f, 2.0f) * (1.0f - t) + Vector2(3.0f, 6.0f) * t);
}

TEST_F(ParticleEffectTest, FilesThatAreNotEffectsFailOnceWithTheirReason)
{
    // The capture is in place before any load, so it holds every failure report from here on.
    DiagnosticCapture capture;
    // The text is cut off mid-element, so it is not well-formed XML.
    dir_.WriteFile("Particle/Broken.xml", "<particleeffect><numparticles value=\"3\"");
    dir_.WriteFile("Particle/Text.xml", "no markup here");
    dir_.WriteFile("Particle/Good.xml", "<anything><numparticles value=\"3\"/></anything>");

    EXPECT_EQ(cache_->GetResource<ParticleEffect>("Particle/Broken.xml"), nullptr);
    std::vector<std::string> errors = Reports(capture);
    // Exactly one report for the broken file, naming both the file and the reason.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Particle/Broken.xml"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("not a well-formed XML document"), std::string::npos) << errors[0];
    EXPECT_EQ(cache_->GetResource<ParticleEffect>("Particle/Text.xml"), nullptr);
    // The text file adds one more report, two in all.
    EXPECT_EQ(Reports(capture).size(), 2u);

    // A root of any name is read.
    ParticleEffect* good = cache_->GetResource<ParticleEffect>("Particle/Good.xml");
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->GetNumParticles(), 3u);
    // A successful load adds nothing to the capture.
    EXPECT_EQ(Reports(capture).size(), 2u);

    // A failed load leaves the effect as it was.
    bool loaded = true;
    SharedPtr<ParticleEffect> effect = Document("<numparticles value=\"42\"/>");
    // Ten bytes of mismatched tags, so the load fails and the count from the earlier document
    // stays.
    MemoryBuffer broken("<a><b></a>", 10);
    EXPECT_FALSE(effect->Load(broken));
    EXPECT_EQ(effect->GetNumParticles(), 42u);
    // Empty text is not a document, so Load reports failure.
    Read("", &loaded);
    EXPECT_FALSE(loaded);
}

TEST_F(ParticleEffectTest, EmittersResetAndApplyTheEffectAgainWhenItIsReloaded)
{
    dir_.WriteFile("Particle/Sparks.xml", "<particleeffect><numparticles value=\"8\"/></particleeffect>");
    ParticleEffect* effect = cache_->GetResource<ParticleEffect>("Particle/Sparks.xml");
    ASSERT_NE(effect, nullptr);
    SharedPtr<Scene> scene(new Scene(context_));
    scene->CreateComponent<Octree>();
    auto* emitter = scene->CreateChild()->CreateComponent<ParticleEmitter>();
    // The attribute names the effect by type and path, so the emitter gets the cached instance
    // loaded above.
    ASSERT_TRUE(emitter->SetAttribute("Effect", ResourceRef(ParticleEffect::GetTypeStatic(), "Particle/Sparks.xml")));
    EXPECT_EQ(emitter->GetEffect(), effect);
    EXPECT_EQ(emitter->GetNumParticles(), 8u);
    // The emitter is put into a state the effect did not give it (a live billboard, emission off),
    // so the reload's reset shows.
    emitter->GetBillboard(0)->enabled = true;
    emitter->SetEmitting(false);

    dir_.WriteFile("Particle/Sparks.xml",
        "<particleeffect><numparticles value=\"3\"/><material name=\"Materials/Smoke.xml\"/>"
        "<sorted enable=\"true\"/></particleeffect>");
    // The same instance is reloaded in place. The emitter then takes the new count, sizes its
    // billboards to it and clears them, resumes emitting, and picks up sorting and the material.
    ASSERT_TRUE(cache_->ReloadResource(effect));
    EXPECT_EQ(emitter->GetNumParticles(), 3u);
    EXPECT_EQ(emitter->GetNumBillboards(), 3u);
    EXPECT_FALSE(emitter->GetBillboard(0)->enabled);
    EXPECT_TRUE(emitter->IsEmitting());
    EXPECT_TRUE(emitter->IsSorted());
    ASSERT_NE(emitter->GetMaterial(), nullptr);
    EXPECT_EQ(emitter->GetMaterial()->GetName(), "Materials/Smoke.xml");
    // After the reload, the emitter still names the same effect file.
    EXPECT_EQ(emitter->GetAttribute("Effect").GetResourceRef().name, "Particle/Sparks.xml");
}
