// The script classes of billboard sets, particle effects and particle emitters: their records, frame lists, the
// bounds on counts, the const setters and the emitter's own copies of the billboard-set members.
#include "GraphicsContentAPITestSupport.h"

#include <Morvek/Drawables/BillboardSet.h>
#include <Morvek/Drawables/ParticleEffect.h>

using namespace Morvek;
using MorvekTest::GraphicsContentScriptFixture;
using MorvekTest::RunResult;
using MorvekTest::Split;

namespace
{

using ParticleScriptAPI = GraphicsContentScriptFixture;

}

// Drives a billboard set from script. The list grows from 0 to 3, one record is written through
// its handle and read back through the same handle after Commit, and then the drawable flags and
// the cap on the count are checked.
TEST_F(ParticleScriptAPI, BillboardsAreEditedThroughTheirHandles)
{
    // Each Report call adds one entry to run.reports_ in call order, and the expected Split text
    // below lists them joined by '|'.
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    BillboardSet@ set = scene.CreateChild("Set").CreateComponent("BillboardSet");
    Report(set.numBillboards);
    set.numBillboards = 3;
    Report(set.billboards[3] is null);
    Billboard@ b = set.billboards[1];
    b.position = Vector3(4, 0, 0);
    b.size = Vector2(2, 3);
    b.uv = Rect(0, 0, 0.5f, 0.5f);
    b.color = Color(1, 0, 0);
    b.rotation = 45;
    b.enabled = true;
    set.Commit();
    // Committing leaves the list where it is: the handle still reads the record.
    Report(b.position.x);
    Report(b.size.y);
    Report(b.uv.right);
    Report(b.color.g);
    Report(b.rotation);
    Report(set.billboards[1].enabled);
    // Bounded by the billboard's turning radius around its position.
    Report(set.worldBoundingBox.max.x > 4.0f + 3.5f);

    set.faceCameraMode = FC_LOOKAT_Y;
    Report(set.faceCameraMode == FC_LOOKAT_Y);
    set.relative = false;
    set.sorted = true;
    set.scaled = false;
    set.animationLodBias = 2.5f;
    Report(set.relative);
    Report(set.sorted);
    Report(set.scaled);
    Report(set.animationLodBias);
    Material@ m = Material();
    @set.material = m;
    Report(set.material is m);
    Report(set.zone is null);
    Drawable@ drawable = set;
    Report(cast<BillboardSet>(drawable) is set);

    // One script line cannot ask for gigabytes.
    set.numBillboards = 100000000;
    Report(set.numBillboards);
    set.numBillboards = 0;
    Report(set.numBillboards);
    Report(set.billboards[0] is null);
}
)");
    EXPECT_RUN(run);
    // Asking for 100000000 billboards reads back as MAX_BILLBOARDS, so the expected text is built
    // around that constant. The bounding-box entry only needs the box to reach past 7.5, not an
    // exact value, and the last three entries are the count after shrinking to 0 and the null at
    // index 0.
    EXPECT_EQ(run.reports_,
        Split("0|true|4|3|0.5|0|45|true|true|true|false|true|false|2.5|true|true|true|" +
            std::to_string(MAX_BILLBOARDS) + "|0|true"));
}

// Frame lists stay ordered by time on insert. Red at 1, green at 0 and blue at 1 end up as green,
// red, blue, which the g, r and b reads at indexes 0 to 2 confirm.
TEST_F(ParticleScriptAPI, EffectFrameListsFromScript)
{
    // Trace of the script: SetColorFrame at index 10 grows 3 frames to 11, and AddColorFrame makes
    // 12. Shrinking to 2 and removing index 0 leaves red, whose time then becomes 5. White added
    // at 2 and a sort put red at index 1, which reports time 5. For textures, rects at times 1 and
    // 0.5 sort so left 0.5 comes first. Setting index 3 gives 4 frames, and an add followed by
    // removing index 4 keeps 4.
    const RunResult run = Run(R"(
void main()
{
    ParticleEffect@ effect = ParticleEffect();
    Report(effect.numColorFrames);
    effect.AddColorTime(Color(1, 0, 0), 1.0f);
    effect.AddColorTime(Color(0, 1, 0), 0.0f);
    // Equal times go after the frames already there.
    effect.AddColorTime(Color(0, 0, 1), 1.0f);
    Report(effect.numColorFrames);
    Report(effect.GetColorFrame(0).color.g);
    Report(effect.GetColorFrame(1).color.r);
    Report(effect.GetColorFrame(2).color.b);
    Report(effect.GetColorFrame(3) is null);

    // A handle into the list that grows is copied before it grows; null frames do nothing.
    effect.SetColorFrame(10, effect.GetColorFrame(0));
    Report(effect.numColorFrames);
    Report(effect.GetColorFrame(10).color.g);
    effect.SetColorFrame(0, null);
    effect.AddColorFrame(null);
    Report(effect.numColorFrames);
    effect.AddColorFrame(effect.GetColorFrame(2));
    Report(effect.numColorFrames);
    Report(effect.GetColorFrame(3).color.b);
    effect.numColorFrames = 2;
    Report(effect.numColorFrames);
    effect.RemoveColorFrame(0);
    Report(effect.GetColorFrame(0).color.r);
    ColorFrame@ late = effect.GetColorFrame(0);
    late.time = 5.0f;
    effect.AddColorTime(Color(1, 1, 1), 2.0f);
    effect.SortColorFrames();
    Report(effect.GetColorFrame(1).time);
    // Counts are capped, and an index past the cap is refused.
    effect.numColorFrames = 10000000;
    Report(effect.numColorFrames);
    effect.numColorFrames = 1;
    effect.SetColorFrame(0xffffffff, effect.GetColorFrame(0));
    Report(effect.numColorFrames);

    effect.AddTextureTime(Rect(0, 0, 0.5f, 0.5f), 1.0f);
    effect.AddTextureTime(Rect(0.5f, 0, 1, 0.5f), 0.5f);
    Report(effect.numTextureFrames);
    Report(effect.GetTextureFrame(0).uv.left);
    Report(effect.GetTextureFrame(2) is null);
    effect.SetTextureFrame(3, effect.GetTextureFrame(1));
    Report(effect.GetTextureFrame(3).time);
    effect.SetTextureFrame(1, null);
    effect.AddTextureFrame(null);
    Report(effect.numTextureFrames);
    effect.AddTextureFrame(effect.GetTextureFrame(0));
    effect.RemoveTextureFrame(4);
    effect.SortTextureFrames();
    Report(effect.numTextureFrames);
    effect.numTextureFrames = 100000;
    Report(effect.numTextureFrames);
}
)");
    EXPECT_RUN(run);
    // Both frame lists share the MAX_PARTICLE_FRAMES cap: 10000000 colour frames and 100000
    // texture frames both read back as it. The index 0xffffffff is refused, so the count stays at
    // 1.
    EXPECT_EQ(run.reports_,
        Split("0|3|1|1|1|true|11|1|11|12|1|2|1|5|" + std::to_string(MAX_PARTICLE_FRAMES) + "|1|2|0.5|true|1|4|4|" +
            std::to_string(MAX_PARTICLE_FRAMES)));
}

// Every effect property is set on one object, saved to an XML element and loaded into a fresh
// effect. The reported values come from the copy, so each one shows a field surviving Save and
// Load.
TEST_F(ParticleScriptAPI, EffectPropertiesRoundTripThroughXML)
{
    // The later writes through constEffect replace numParticles 40, activeTime 2 and inactiveTime
    // 1, which is why the copy reports 50, 3 and 0.5.
    const RunResult run = Run(R"(
void main()
{
    ParticleEffect@ effect = ParticleEffect();
    @effect.material = Material();
    effect.numParticles = 40;
    effect.updateInvisible = true;
    effect.relative = false;
    effect.sorted = true;
    effect.scaled = false;
    effect.animationLodBias = 0.5f;
    effect.emitterType = EMITTER_BOX;
    effect.emitterSize = Vector3(1, 2, 3);
    effect.minDirection = Vector3(-1, 0, 0);
    effect.maxDirection = Vector3(1, 1, 0);
    effect.constantForce = Vector3(0, -9, 0);
    effect.dampingForce = 0.25f;
    effect.activeTime = 2;
    effect.inactiveTime = 1;
    effect.minEmissionRate = 5;
    effect.maxEmissionRate = 7;
    effect.minParticleSize = Vector2(0.1f, 0.2f);
    effect.maxParticleSize = Vector2(0.3f, 0.75f);
    effect.minTimeToLive = 1.5f;
    effect.maxTimeToLive = 2.5f;
    effect.minVelocity = 3;
    effect.maxVelocity = 4;
    effect.minRotation = 10;
    effect.maxRotation = 20;
    effect.minRotationSpeed = 30;
    effect.maxRotationSpeed = 40;
    effect.sizeAdd = 0.125f;
    effect.sizeMul = 1.5f;
    effect.AddColorTime(Color(1, 0.5f, 0), 0.0f);
    effect.AddColorTime(Color(0, 0, 1), 1.0f);
    effect.AddTextureTime(Rect(0, 0, 0.25f, 1), 0.5f);

    // Setters declared const work through a const handle.
    const ParticleEffect@ constEffect = effect;
    constEffect.numParticles = 50;
    constEffect.activeTime = 3;
    constEffect.inactiveTime = 0.5f;

    XMLFile@ file = XMLFile();
    XMLElement root = file.CreateRoot("particleeffect");
    Report(effect.Save(root));
    ParticleEffect@ copy = ParticleEffect();
    Report(copy.Load(root));
    Report(copy.numParticles);
    Report(copy.updateInvisible);
    Report(copy.sorted);
    Report(copy.emitterType == EMITTER_BOX);
    Report(copy.emitterSize.z);
    Report(copy.maxDirection.y);
    Report(copy.constantForce.y);
    Report(copy.dampingForce);
    Report(copy.activeTime);
    Report(copy.inactiveTime);
    Report(copy.minEmissionRate);
    Report(copy.maxEmissionRate);
    Report(copy.maxParticleSize.y);
    Report(copy.maxTimeToLive);
    Report(copy.minVelocity);
    Report(copy.maxRotation);
    Report(copy.maxRotationSpeed);
    Report(copy.sizeAdd);
    Report(copy.sizeMul);
    Report(copy.numColorFrames);
    Report(copy.GetColorFrame(0).color.g);
    Report(copy.numTextureFrames);
    Report(copy.GetTextureFrame(0).uv.right);
    Report(copy.animationLodBias);
}
)");
    EXPECT_RUN(run);
    // Values such as 0.25, 0.125, 0.75 and 1.5 are exact in binary floating point, so their
    // reported text matches the expected strings without rounding.
    EXPECT_EQ(run.reports_,
        Split("true|true|50|true|true|true|3|1|-9|0.25|3|0.5|5|7|0.75|2.5|3|20|40|0.125|1.5|2|0.5|1|0.25|0.5"));
}

// Compiles must return false for both the implicit conversion and the explicit cast, so neither
// way of turning an emitter handle into a BillboardSet handle is accepted by the script compiler.
TEST_F(ParticleScriptAPI, EmitterUsesItsOwnBillboardSetMembers)
{
    // The emitter's handle does not convert to a billboard set's.
    EXPECT_FALSE(Compiles("void main() { ParticleEmitter@ e; BillboardSet@ s = e; }"));
    EXPECT_FALSE(Compiles("void main() { ParticleEmitter@ e; BillboardSet@ s = cast<BillboardSet>(e); }"));

    // Assigning the effect sizes the emitter from it. numParticles 20 gives 20 billboards, so
    // indexes 0 to 19 are valid and index 20 is null, and the emitter's material is the effect's.
    const RunResult run = Run(R"(
void main()
{
    Scene@ scene = Scene();
    scene.CreateComponent("Octree");
    ParticleEmitter@ emitter = scene.CreateChild("Emitter").CreateComponent("ParticleEmitter");
    ParticleEffect@ effect = ParticleEffect();
    effect.numParticles = 20;
    effect.minEmissionRate = 1000;
    effect.maxEmissionRate = 1000;
    @effect.material = Material();
    @emitter.effect = effect;
    Report(emitter.effect is effect);
    Report(emitter.numParticles);
    Report(emitter.numBillboards);
    Report(emitter.material is effect.material);
    Report(emitter.billboards[19] !is null);
    Report(emitter.billboards[20] is null);
    emitter.faceCameraMode = FC_NONE;
    Report(emitter.faceCameraMode == FC_NONE);
    Report(emitter.zone is null);

    const ParticleEmitter@ constEmitter = emitter;
    constEmitter.numParticles = 30;
    constEmitter.serializeParticles = false;
    Report(emitter.numParticles);
    Report(emitter.serializeParticles);
    emitter.serializeParticles = true;
    Report(emitter.serializeParticles);
    emitter.numParticles = 100000000;
    Report(emitter.numParticles);

    emitter.emitting = false;
    Report(emitter.emitting);
    emitter.ResetEmissionTimer();
    emitter.Reset();
    Report(emitter.emitting);
    emitter.RemoveAllParticles();
    emitter.ApplyEffect();
    Report(emitter.numParticles);
    Drawable@ drawable = emitter;
    Report(cast<ParticleEmitter>(drawable) is emitter);
}
)");
    EXPECT_RUN(run);
    // The emitter's particle count is capped by MAX_BILLBOARDS, not MAX_PARTICLE_FRAMES. Reset
    // turns emitting back on after it was set false. RemoveAllParticles followed by ApplyEffect
    // gives 20 again, the effect's count, rather than the 100000000 asked for earlier.
    EXPECT_EQ(run.reports_,
        Split("true|20|20|true|true|true|true|true|30|false|true|" + std::to_string(MAX_BILLBOARDS) +
            "|false|true|20|true"));
}
