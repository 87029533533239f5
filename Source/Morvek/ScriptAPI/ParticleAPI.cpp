// Script classes of billboard sets, particle effects and particle emitters, with their records.
#include <Morvek/Drawables/BillboardSet.h>
#include <Morvek/Drawables/ParticleEffect.h>
#include <Morvek/Drawables/ParticleEmitter.h>
#include <Morvek/Resources/XMLElement.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>
#include <Morvek/ScriptAPI/GraphicsContentAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Billboards and frames live in the list of the set or effect that owns them: handles neither own nor count, and
// are valid until that list is resized, reordered or destroyed (see RegisterUncountedType).

void BillboardSetSetMaterial(Material* material, BillboardSet* set) { set->SetMaterial(material); }
// Each wrapper takes its object as the last parameter, as asCALL_CDECL_OBJLAST requires, and
// passes the other arguments on unchanged.
Material* BillboardSetGetMaterial(const BillboardSet* set) { return set->GetMaterial(); }
void BillboardSetSetNumBillboards(unsigned num, BillboardSet* set) { set->SetNumBillboards(num); }
unsigned BillboardSetGetNumBillboards(const BillboardSet* set) { return set->GetNumBillboards(); }
// The returned handle reaches the billboard in place, so writes through it change the set's own
// list directly.
Billboard* BillboardSetGetBillboard(unsigned index, BillboardSet* set) { return set->GetBillboard(index); }

/// The members scripts see on billboard sets, and on particle emitters in their own right: an emitter's handle does
/// not convert to a set's, so it receives the same declarations bound through the same engine operations.
void BindBillboardSetMembers(asIScriptEngine* engine, const char* n)
{
    using namespace GraphicsAPI;
    // Engine methods are bound with asMETHOD on BillboardSet under either type name n, so each
    // call receives the script object as a BillboardSet.
    engine->RegisterObjectMethod(n, "void Commit()", asMETHOD(BillboardSet, Commit), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_material(Material@+)", asFUNCTION(BillboardSetSetMaterial),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Material@+ get_material() const", asFUNCTION(BillboardSetGetMaterial),
        asCALL_CDECL_OBJLAST);
    // The set bounds the count, so that one script line cannot allocate gigabytes.
    engine->RegisterObjectMethod(n, "void set_numBillboards(uint)", asFUNCTION(BillboardSetSetNumBillboards),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint get_numBillboards() const", asFUNCTION(BillboardSetGetNumBillboards),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_relative(bool)", asMETHOD(BillboardSet, SetRelative), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_relative() const", asMETHOD(BillboardSet, IsRelative), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_sorted(bool)", asMETHOD(BillboardSet, SetSorted), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_sorted() const", asMETHOD(BillboardSet, IsSorted), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_scaled(bool)", asMETHOD(BillboardSet, SetScaled), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_scaled() const", asMETHOD(BillboardSet, IsScaled), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_faceCameraMode(FaceCameraMode)",
        asMETHOD(BillboardSet, SetFaceCameraMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "FaceCameraMode get_faceCameraMode() const",
        asMETHOD(BillboardSet, GetFaceCameraMode), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_animationLodBias(float)", asMETHOD(BillboardSet, SetAnimationLodBias),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_animationLodBias() const", asMETHOD(BillboardSet, GetAnimationLodBias),
        asCALL_THISCALL);
    // An indexed property accessor: scripts write set.billboards[i], and this getter receives i.
    engine->RegisterObjectMethod(n, "Billboard@+ get_billboards(uint)", asFUNCTION(BillboardSetGetBillboard),
        asCALL_CDECL_OBJLAST);
    // The zone getter comes from the shared drawable template, instantiated for BillboardSet.
    engine->RegisterObjectMethod(n, "Zone@+ get_zone() const", asFUNCTION(DrawableGetZone<BillboardSet>),
        asCALL_CDECL_OBJLAST);
}

// Load and Save take the XML element first and the effect last, and return the engine's success
// flag to the script.
bool ParticleEffectLoadXML(const XMLElement& source, ParticleEffect* effect) { return effect->Load(source); }
bool ParticleEffectSaveXML(XMLElement& dest, const ParticleEffect* effect) { return effect->Save(dest); }
void ParticleEffectSetMaterial(Material* material, ParticleEffect* effect) { effect->SetMaterial(material); }
Material* ParticleEffectGetMaterial(const ParticleEffect* effect) { return effect->GetMaterial(); }

// Declared const for scripts, so that these can be set through a const handle.
void ParticleEffectSetNumParticles(unsigned num, const ParticleEffect* effect)
{
    // Casts away const to reach the engine setter; the three wrappers differ only in which setter
    // they call.
    const_cast<ParticleEffect*>(effect)->SetNumParticles(num);
}
void ParticleEffectSetActiveTime(float time, const ParticleEffect* effect)
{
    const_cast<ParticleEffect*>(effect)->SetActiveTime(time);
}
void ParticleEffectSetInactiveTime(float time, const ParticleEffect* effect)
{
    const_cast<ParticleEffect*>(effect)->SetInactiveTime(time);
}

// A null frame handle adds or sets nothing. The effect copies the frame before its list grows, so a handle into
// the very list being changed gives its values.
template <class F, void (ParticleEffect::*Add)(const F&)> void ParticleEffectAddFrame(F* frame, ParticleEffect* effect)
{
    if (frame)
        (effect->*Add)(*frame);
}
// Same pattern for replacing the frame at an index; the index goes straight to the engine setter.
template <class F, void (ParticleEffect::*Set)(unsigned, const F&)>
void ParticleEffectSetFrame(unsigned index, F* frame, ParticleEffect* effect)
{
    if (frame)
        (effect->*Set)(index, *frame);
}
// Hands the engine's const frame pointer to scripts as a mutable handle, so scripts can write the
// frame's fields in place.
template <class F, const F* (ParticleEffect::*Get)(unsigned) const>
F* ParticleEffectGetFrame(unsigned index, const ParticleEffect* effect)
{
    return const_cast<F*>((effect->*Get)(index));
}

// Emitter wrappers, with the same object-last shape as the ones above.
void ParticleEmitterSetEffect(ParticleEffect* effect, ParticleEmitter* emitter) { emitter->SetEffect(effect); }
ParticleEffect* ParticleEmitterGetEffect(const ParticleEmitter* emitter) { return emitter->GetEffect(); }
void ParticleEmitterSetNumParticles(unsigned num, const ParticleEmitter* emitter)
{
    // Casts away const for a script setter declared const, like the effect's setters.
    const_cast<ParticleEmitter*>(emitter)->SetNumParticles(num);
}
void ParticleEmitterSetSerializeParticles(bool enable, const ParticleEmitter* emitter)
{
    const_cast<ParticleEmitter*>(emitter)->SetSerializeParticles(enable);
}

/// A read/write property pair of the effect: setter then getter, both bound to the engine accessors.
#define MORVEK_EFFECT_PROPERTY(decl, name, setter, getter) \
    engine->RegisterObjectMethod(n, "void set_" name "(" decl ")", asMETHOD(ParticleEffect, setter), asCALL_THISCALL); \
    engine->RegisterObjectMethod(n, decl " get_" name "() const", asMETHOD(ParticleEffect, getter), asCALL_THISCALL)

/// A min/max pair of the effect: both setters, then both getters.
#define MORVEK_EFFECT_RANGE(decl, minName, maxName, what) \
    engine->RegisterObjectMethod(n, "void set_" minName "(" decl ")", asMETHOD(ParticleEffect, SetMin##what), \
        asCALL_THISCALL); \
    engine->RegisterObjectMethod(n, "void set_" maxName "(" decl ")", asMETHOD(ParticleEffect, SetMax##what), \
        asCALL_THISCALL); \
    engine->RegisterObjectMethod(n, decl " get_" minName "() const", asMETHOD(ParticleEffect, GetMin##what), \
        asCALL_THISCALL); \
    engine->RegisterObjectMethod(n, decl " get_" maxName "() const", asMETHOD(ParticleEffect, GetMax##what), \
        asCALL_THISCALL)

}

// FaceCameraMode is registered before the members that use it, and Billboard before get_billboards
// returns it.
void BindBillboardSetScriptApi(asIScriptEngine* engine)
{
    engine->RegisterEnum("FaceCameraMode");
    engine->RegisterEnumValue("FaceCameraMode", "FC_NONE", FC_NONE);
    engine->RegisterEnumValue("FaceCameraMode", "FC_ROTATE_XYZ", FC_ROTATE_XYZ);
    engine->RegisterEnumValue("FaceCameraMode", "FC_ROTATE_Y", FC_ROTATE_Y);
    engine->RegisterEnumValue("FaceCameraMode", "FC_LOOKAT_XYZ", FC_LOOKAT_XYZ);
    engine->RegisterEnumValue("FaceCameraMode", "FC_LOOKAT_Y", FC_LOOKAT_Y);

    // Each property is bound at its field offset, so script reads and writes act on the billboard
    // inside the set.
    RegisterUncountedType(engine, "Billboard");
    engine->RegisterObjectProperty("Billboard", "Vector3 position", asOFFSET(Billboard, position));
    engine->RegisterObjectProperty("Billboard", "Vector2 size", asOFFSET(Billboard, size));
    engine->RegisterObjectProperty("Billboard", "Rect uv", asOFFSET(Billboard, uv));
    engine->RegisterObjectProperty("Billboard", "Color color", asOFFSET(Billboard, color));
    engine->RegisterObjectProperty("Billboard", "float rotation", asOFFSET(Billboard, rotation));
    engine->RegisterObjectProperty("Billboard", "bool enabled", asOFFSET(Billboard, enabled));

    // Drawable members first, then the billboard set's own.
    BindDrawableMembers<BillboardSet>(engine, "BillboardSet");
    BindBillboardSetMembers(engine, "BillboardSet");
}

// EmitterType and both frame types are registered before the effect members whose declarations
// name them.
void BindParticleEffectScriptApi(asIScriptEngine* engine)
{
    engine->RegisterEnum("EmitterType");
    engine->RegisterEnumValue("EmitterType", "EMITTER_SPHERE", EMITTER_SPHERE);
    engine->RegisterEnumValue("EmitterType", "EMITTER_BOX", EMITTER_BOX);

    // Frames are uncounted like billboards, and their fields are bound by offset.
    RegisterUncountedType(engine, "ColorFrame");
    engine->RegisterObjectProperty("ColorFrame", "Color color", asOFFSET(ColorFrame, color));
    engine->RegisterObjectProperty("ColorFrame", "float time", asOFFSET(ColorFrame, time));
    RegisterUncountedType(engine, "TextureFrame");
    engine->RegisterObjectProperty("TextureFrame", "Rect uv", asOFFSET(TextureFrame, uv));
    engine->RegisterObjectProperty("TextureFrame", "float time", asOFFSET(TextureFrame, time));

    // Resource members come first, then the effect's own.
    BindResourceMembers<ParticleEffect>(engine, "ParticleEffect");
    // The macros expand to calls on engine and n, so both names must be in scope from here on.
    const char* n = "ParticleEffect";
    engine->RegisterObjectMethod(n, "bool Load(const XMLElement&in)", asFUNCTION(ParticleEffectLoadXML),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool Save(XMLElement&in) const", asFUNCTION(ParticleEffectSaveXML),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_material(Material@+)", asFUNCTION(ParticleEffectSetMaterial),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "Material@+ get_material() const", asFUNCTION(ParticleEffectGetMaterial),
        asCALL_CDECL_OBJLAST);
    // set_numParticles is declared const, so it goes through the const_cast wrapper, while the
    // getter binds the engine method directly.
    engine->RegisterObjectMethod(n, "void set_numParticles(uint) const", asFUNCTION(ParticleEffectSetNumParticles),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint get_numParticles() const", asMETHOD(ParticleEffect, GetNumParticles),
        asCALL_THISCALL);
    // Each line expands to set_<name>(decl) and decl get_<name>() const. For example,
    // set_updateInvisible(bool) is bound to SetUpdateInvisible and bool get_updateInvisible()
    // const to GetUpdateInvisible.
    MORVEK_EFFECT_PROPERTY("bool", "updateInvisible", SetUpdateInvisible, GetUpdateInvisible);
    MORVEK_EFFECT_PROPERTY("bool", "relative", SetRelative, IsRelative);
    MORVEK_EFFECT_PROPERTY("bool", "sorted", SetSorted, IsSorted);
    MORVEK_EFFECT_PROPERTY("bool", "scaled", SetScaled, IsScaled);
    MORVEK_EFFECT_PROPERTY("float", "animationLodBias", SetAnimationLodBias, GetAnimationLodBias);
    MORVEK_EFFECT_PROPERTY("EmitterType", "emitterType", SetEmitterType, GetEmitterType);
    // Vector3 properties are written out by hand: the setter takes const Vector3&in while the
    // getter returns const Vector3&, and the property macro uses one declaration for both.
    engine->RegisterObjectMethod(n, "void set_emitterSize(const Vector3&in)", asMETHOD(ParticleEffect, SetEmitterSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector3& get_emitterSize() const", asMETHOD(ParticleEffect, GetEmitterSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_minDirection(const Vector3&in)",
        asMETHOD(ParticleEffect, SetMinDirection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector3& get_minDirection() const",
        asMETHOD(ParticleEffect, GetMinDirection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_maxDirection(const Vector3&in)",
        asMETHOD(ParticleEffect, SetMaxDirection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector3& get_maxDirection() const",
        asMETHOD(ParticleEffect, GetMaxDirection), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_constantForce(const Vector3&in)",
        asMETHOD(ParticleEffect, SetConstantForce), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "const Vector3& get_constantForce() const",
        asMETHOD(ParticleEffect, GetConstantForce), asCALL_THISCALL);
    MORVEK_EFFECT_PROPERTY("float", "dampingForce", SetDampingForce, GetDampingForce);
    // The activeTime and inactiveTime setters are declared const and are bound through the
    // wrappers above.
    engine->RegisterObjectMethod(n, "void set_activeTime(float) const", asFUNCTION(ParticleEffectSetActiveTime),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "float get_activeTime() const", asMETHOD(ParticleEffect, GetActiveTime),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_inactiveTime(float) const", asFUNCTION(ParticleEffectSetInactiveTime),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "float get_inactiveTime() const", asMETHOD(ParticleEffect, GetInactiveTime),
        asCALL_THISCALL);
    // Each range expands to four registrations by token pasting. Here set_minEmissionRate and
    // set_maxEmissionRate are bound to SetMinEmissionRate and SetMaxEmissionRate, then both
    // getters follow.
    MORVEK_EFFECT_RANGE("float", "minEmissionRate", "maxEmissionRate", EmissionRate);
    // For sizes, decl is const Vector2&, used both as the setter's parameter and as the getter's
    // return type.
    MORVEK_EFFECT_RANGE("const Vector2&", "minParticleSize", "maxParticleSize", ParticleSize);
    MORVEK_EFFECT_RANGE("float", "minTimeToLive", "maxTimeToLive", TimeToLive);
    MORVEK_EFFECT_RANGE("float", "minVelocity", "maxVelocity", Velocity);
    MORVEK_EFFECT_RANGE("float", "minRotation", "maxRotation", Rotation);
    MORVEK_EFFECT_RANGE("float", "minRotationSpeed", "maxRotationSpeed", RotationSpeed);
    MORVEK_EFFECT_PROPERTY("float", "sizeAdd", SetSizeAdd, GetSizeAdd);
    MORVEK_EFFECT_PROPERTY("float", "sizeMul", SetSizeMul, GetSizeMul);

    // AddColorTime takes a color and a time directly; AddColorFrame below takes a frame handle
    // instead.
    engine->RegisterObjectMethod(n, "void AddColorTime(Color&, float)", asMETHOD(ParticleEffect, AddColorTime),
        asCALL_THISCALL);
    // Bound through the template wrapper, so a null frame handle adds nothing.
    engine->RegisterObjectMethod(n, "void AddColorFrame(ColorFrame@+)",
        asFUNCTION((ParticleEffectAddFrame<ColorFrame, &ParticleEffect::AddColorFrame>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void SortColorFrames()", asMETHOD(ParticleEffect, SortColorFrames),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveColorFrame(uint)", asMETHOD(ParticleEffect, RemoveColorFrame),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetColorFrame(uint, ColorFrame@+)",
        asFUNCTION((ParticleEffectSetFrame<ColorFrame, &ParticleEffect::SetColorFrame>)), asCALL_CDECL_OBJLAST);
    // The numColorFrames setter and getter come from the macro and are bound to the engine methods
    // directly.
    MORVEK_EFFECT_PROPERTY("uint", "numColorFrames", SetNumColorFrames, GetNumColorFrames);
    // Returns a handle into the effect's color frame list.
    engine->RegisterObjectMethod(n, "ColorFrame@+ GetColorFrame(uint) const",
        asFUNCTION((ParticleEffectGetFrame<ColorFrame, &ParticleEffect::GetColorFrame>)), asCALL_CDECL_OBJLAST);

    engine->RegisterObjectMethod(n, "void AddTextureTime(Rect&, float)", asMETHOD(ParticleEffect, AddTextureTime),
        asCALL_THISCALL);
    // The texture frame members mirror the color frame members, each through the same template
    // wrappers.
    engine->RegisterObjectMethod(n, "void AddTextureFrame(TextureFrame@+)",
        asFUNCTION((ParticleEffectAddFrame<TextureFrame, &ParticleEffect::AddTextureFrame>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void SortTextureFrames()", asMETHOD(ParticleEffect, SortTextureFrames),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveTextureFrame(uint)", asMETHOD(ParticleEffect, RemoveTextureFrame),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetTextureFrame(uint, TextureFrame@+)",
        asFUNCTION((ParticleEffectSetFrame<TextureFrame, &ParticleEffect::SetTextureFrame>)), asCALL_CDECL_OBJLAST);
    // The getter comes first here.
    engine->RegisterObjectMethod(n, "uint get_numTextureFrames() const", asMETHOD(ParticleEffect, GetNumTextureFrames),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_numTextureFrames(uint)", asMETHOD(ParticleEffect, SetNumTextureFrames),
        asCALL_THISCALL);
    // Same as GetColorFrame, for texture frames.
    engine->RegisterObjectMethod(n, "TextureFrame@+ GetTextureFrame(uint) const",
        asFUNCTION((ParticleEffectGetFrame<TextureFrame, &ParticleEffect::GetTextureFrame>)), asCALL_CDECL_OBJLAST);
}

// Drawable members, then the full billboard set member list under the emitter's name, then the
// emitter's own members.
void BindParticleEmitterScriptApi(asIScriptEngine* engine)
{
    BindDrawableMembers<ParticleEmitter>(engine, "ParticleEmitter");
    const char* n = "ParticleEmitter";
    BindBillboardSetMembers(engine, n);
    // The effect is set and read by handle; the @+ leaves its reference count to the engine.
    engine->RegisterObjectMethod(n, "void set_effect(ParticleEffect@+)", asFUNCTION(ParticleEmitterSetEffect),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "ParticleEffect@+ get_effect() const", asFUNCTION(ParticleEmitterGetEffect),
        asCALL_CDECL_OBJLAST);
    // The numParticles and serializeParticles setters are declared const and pass through the
    // const_cast wrappers.
    engine->RegisterObjectMethod(n, "void set_numParticles(uint) const", asFUNCTION(ParticleEmitterSetNumParticles),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint get_numParticles() const", asMETHOD(ParticleEmitter, GetNumParticles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_emitting(bool)", asMETHOD(ParticleEmitter, SetEmitting), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_emitting() const", asMETHOD(ParticleEmitter, IsEmitting),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_serializeParticles(bool) const",
        asFUNCTION(ParticleEmitterSetSerializeParticles), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool get_serializeParticles() const",
        asMETHOD(ParticleEmitter, GetSerializeParticles), asCALL_THISCALL);
    // These control calls are bound straight to the engine methods, with no wrapper.
    engine->RegisterObjectMethod(n, "void ResetEmissionTimer()", asMETHOD(ParticleEmitter, ResetEmissionTimer),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveAllParticles()", asMETHOD(ParticleEmitter, RemoveAllParticles),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Reset()", asMETHOD(ParticleEmitter, Reset), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void ApplyEffect()", asMETHOD(ParticleEmitter, ApplyEffect), asCALL_THISCALL);
}

}
