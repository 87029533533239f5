// Script classes of animation: trigger points and animations, animation states and animated models, and the
// animation controller.
#include <Morvek/Drawables/AnimatedModel.h>
#include <Morvek/Drawables/Animation.h>
#include <Morvek/Drawables/AnimationController.h>
#include <Morvek/ScriptAPI/GraphicsAPITemplates.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

/// The most trigger points one script line may ask an animation to hold.
constexpr unsigned MAX_SCRIPT_TRIGGERS = 65536;

// A trigger point handle points into its animation's list: adding, removing or resizing triggers, or reloading
// or destroying the animation, ends its validity (see RegisterUncountedType).

void AnimationSetNumTriggers(unsigned num, Animation* animation)
{
    // Clamps the count before it reaches the animation. For example, set_numTriggers(100000)
    // becomes SetNumTriggers(65536), while 10 passes through unchanged. The animation arrives as
    // the last parameter because the function is bound with asCALL_CDECL_OBJLAST.
    animation->SetNumTriggers(Min(num, MAX_SCRIPT_TRIGGERS));
}

AnimationTriggerPoint* AnimationGetTrigger(unsigned index, Animation* animation)
{
    // Backs the indexed property triggers[i]. The pointer from GetTrigger goes to the script as an
    // AnimationTriggerPoint@+ handle with no reference taken, so its lifetime is the one described
    // above the functions.
    return animation->GetTrigger(index);
}

/// A node state: the script's handle holds its only reference.
AnimationState* CreateNodeAnimationState(Node* node, Animation* animation)
{
    // Registered as the AnimationState factory in RegisterAnimatedModelAPI, so a script's
    // AnimationState(node, anim) reaches this constructor.
    return new AnimationState(node, animation);
}

void AnimationStateSetBoneWeightByName(const String& name, float weight, AnimationState* state)
{
    // Fixes recursive to false, so state.boneWeights["Head"] = 0.5 changes the Head bone alone. A
    // script that also wants the bones below it calls SetBoneWeight("Head", 0.5, true) instead.
    state->SetBoneWeight(name, weight, false);
}

/// Bones are made under the node, as when a static model handle sets it.
void AnimatedModelSetModel(Model* model, AnimatedModel* animated) { animated->SetModel(model, true); }

// Turns the reference the model returns into a pointer, so scripts get a Skeleton@+ handle to that
// object.
Skeleton* AnimatedModelGetSkeleton(AnimatedModel* animated) { return &animated->GetSkeleton(); }

const String& AnimatedModelGetMorphName(unsigned index, const AnimatedModel* animated)
{
    const Vector<ModelMorph>& morphs = animated->GetMorphs();
    // An index past the end yields String::EMPTY instead of reading past the vector: with three
    // morphs, morphNames[3] gives an empty string. Both branches return references that outlive
    // the call, either the morph's stored name or the static empty string, as the const String&
    // return requires.
    return index < morphs.Size() ? morphs[index].name : String::EMPTY;
}

}

// Must run before RegisterAnimatedModelAPI, whose declarations name Animation. The trigger point
// type comes first here because get_triggers names it.
void RegisterAnimationAPI(asIScriptEngine* engine)
{
    RegisterUncountedType(engine, "AnimationTriggerPoint");
    // Both fields are exposed by byte offset. Scripts therefore read and write time and data
    // directly inside the trigger the handle points at, with no getter or setter in between.
    engine->RegisterObjectProperty("AnimationTriggerPoint", "float time", asOFFSET(AnimationTriggerPoint, time));
    engine->RegisterObjectProperty("AnimationTriggerPoint", "Variant data", asOFFSET(AnimationTriggerPoint, data));

    BindResourceMembers<Animation>(engine, "Animation");
    const char* n = "Animation";
    engine->RegisterObjectMethod(n, "const String& get_animationName() const", asMETHOD(Animation, GetAnimationName),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void AddTrigger(float, bool, const Variant&in)", asMETHOD(Animation, AddTrigger),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveTrigger(uint)", asMETHOD(Animation, RemoveTrigger), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void RemoveAllTriggers()", asMETHOD(Animation, RemoveAllTriggers),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_length() const", asMETHOD(Animation, GetLength), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_numTracks() const", asMETHOD(Animation, GetNumTracks), asCALL_THISCALL);
    // Goes through the clamping wrapper rather than SetNumTriggers itself. The OBJLAST convention
    // matches the wrapper's animation-last parameter order.
    engine->RegisterObjectMethod(n, "void set_numTriggers(uint)", asFUNCTION(AnimationSetNumTriggers),
        asCALL_CDECL_OBJLAST);
    // A get_ accessor with one uint parameter makes triggers[i] an indexed read-only property. The
    // handle it yields is not counted.
    engine->RegisterObjectMethod(n, "AnimationTriggerPoint@+ get_triggers(uint) const", asFUNCTION(AnimationGetTrigger),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "uint get_numTriggers() const", asMETHOD(Animation, GetNumTriggers),
        asCALL_THISCALL);
}

// Must follow RegisterAnimationAPI, because the factory and get_animation name Animation. Node,
// Bone, Model and Skeleton must also be registered already, since declarations here name them.
void RegisterAnimatedModelAPI(asIScriptEngine* engine)
{
    BindRefCountedMembers<AnimationState>(engine, "AnimationState");
    // AnimatedModel is registered right after AnimationState and before any AnimationState method.
    // The two types refer to each other: get_model below names AnimatedModel, and AnimatedModel's
    // methods name AnimationState.
    BindStaticModelMembers<AnimatedModel>(engine, "AnimatedModel", false);
    // Uses asCALL_CDECL because a factory has no object yet. The script passes only the node and
    // animation handles, as raw pointers through @+.
    engine->RegisterObjectBehaviour("AnimationState", asBEHAVE_FACTORY, "AnimationState@+ f(Node@+, Animation@+)",
        asFUNCTION(CreateNodeAnimationState), asCALL_CDECL);

    const char* s = "AnimationState";
    engine->RegisterObjectMethod(s, "void AddWeight(float)", asMETHOD(AnimationState, AddWeight), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void AddTime(float)", asMETHOD(AnimationState, AddTime), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void Apply()", asMETHOD(AnimationState, Apply), asCALL_THISCALL);
    // SetBoneWeight is overloaded on the bone's index, name and name hash, so each binding fixes
    // its parameter list with asMETHODPR. The recursive default of false lives in the script text,
    // and the engine supplies it when a script omits it.
    engine->RegisterObjectMethod(s, "void SetBoneWeight(uint, float, bool recursive = false)",
        asMETHODPR(AnimationState, SetBoneWeight, (unsigned, float, bool), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void SetBoneWeight(const String&in, float, bool recursive = false)",
        asMETHODPR(AnimationState, SetBoneWeight, (const String&, float, bool), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void SetBoneWeight(StringHash, float, bool recursive = false)",
        asMETHODPR(AnimationState, SetBoneWeight, (StringHash, float, bool), void), asCALL_THISCALL);
    // Weights are read here by index or hash. Reading by name goes through the boneWeights indexed
    // property further down.
    engine->RegisterObjectMethod(s, "float GetBoneWeight(uint) const",
        asMETHODPR(AnimationState, GetBoneWeight, (unsigned) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "float GetBoneWeight(StringHash) const",
        asMETHODPR(AnimationState, GetBoneWeight, (StringHash) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "uint GetTrackIndex(const String&in) const",
        asMETHODPR(AnimationState, GetTrackIndex, (const String&) const, unsigned), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "uint GetTrackIndex(StringHash) const",
        asMETHODPR(AnimationState, GetTrackIndex, (StringHash) const, unsigned), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void set_startBone(Bone@+)", asMETHOD(AnimationState, SetStartBone),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "Bone@+ get_startBone() const", asMETHOD(AnimationState, GetStartBone),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void set_looped(bool)", asMETHOD(AnimationState, SetLooped), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "bool get_looped() const", asMETHOD(AnimationState, IsLooped), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void set_weight(float)", asMETHOD(AnimationState, SetWeight), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "float get_weight() const", asMETHOD(AnimationState, GetWeight), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void set_time(float)", asMETHOD(AnimationState, SetTime), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "float get_time() const", asMETHOD(AnimationState, GetTime), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "void set_layer(uint8)", asMETHOD(AnimationState, SetLayer), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "uint8 get_layer() const", asMETHOD(AnimationState, GetLayer), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "Animation@+ get_animation() const", asMETHOD(AnimationState, GetAnimation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "AnimatedModel@+ get_model() const", asMETHOD(AnimationState, GetModel),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "Node@+ get_node() const", asMETHOD(AnimationState, GetNode), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "bool get_enabled() const", asMETHOD(AnimationState, IsEnabled), asCALL_THISCALL);
    engine->RegisterObjectMethod(s, "float get_length() const", asMETHOD(AnimationState, GetLength), asCALL_THISCALL);
    // The setter needs the wrapper because an indexed property setter takes exactly the key and
    // the value, which leaves no room for the recursive flag. The getter binds the name overload
    // of GetBoneWeight directly.
    engine->RegisterObjectMethod(s, "void set_boneWeights(const String&in, float)",
        asFUNCTION(AnimationStateSetBoneWeightByName), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(s, "float get_boneWeights(const String&in)",
        asMETHODPR(AnimationState, GetBoneWeight, (const String&) const, float), asCALL_THISCALL);

    const char* m = "AnimatedModel";
    engine->RegisterObjectMethod(m, "AnimationState@+ AddAnimationState(Animation@+)",
        asMETHOD(AnimatedModel, AddAnimationState), asCALL_THISCALL);
    // The four RemoveAnimationState overloads let a script name the state by animation, animation
    // name, state handle or position in the model's list. asMETHODPR picks each one.
    engine->RegisterObjectMethod(m, "void RemoveAnimationState(Animation@+)",
        asMETHODPR(AnimatedModel, RemoveAnimationState, (Animation*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "void RemoveAnimationState(const String&in)",
        asMETHODPR(AnimatedModel, RemoveAnimationState, (const String&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "void RemoveAnimationState(AnimationState@+)",
        asMETHODPR(AnimatedModel, RemoveAnimationState, (AnimationState*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "void RemoveAnimationState(uint)",
        asMETHODPR(AnimatedModel, RemoveAnimationState, (unsigned), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "void RemoveAllAnimationStates()",
        asMETHOD(AnimatedModel, RemoveAllAnimationStates), asCALL_THISCALL);
    // Morph weights are set by index here, and read or written by name through morphWeights[name]
    // at the end. morphNames[i] gives the name for an index.
    engine->RegisterObjectMethod(m, "void SetMorphWeight(uint, float)",
        asMETHODPR(AnimatedModel, SetMorphWeight, (unsigned, float), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "void ResetMorphWeights()", asMETHOD(AnimatedModel, ResetMorphWeights),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "float GetMorphWeight(uint) const",
        asMETHODPR(AnimatedModel, GetMorphWeight, (unsigned) const, float), asCALL_THISCALL);
    // GetAnimationState has three overloads. The one taking a name is exposed separately as the
    // animationStates[name] indexed property.
    engine->RegisterObjectMethod(m, "AnimationState@+ GetAnimationState(Animation@+) const",
        asMETHODPR(AnimatedModel, GetAnimationState, (Animation*) const, AnimationState*), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "AnimationState@+ GetAnimationState(uint) const",
        asMETHODPR(AnimatedModel, GetAnimationState, (unsigned) const, AnimationState*), asCALL_THISCALL);
    // Goes through the wrapper, so assigning the model property always passes true as SetModel's
    // second argument.
    engine->RegisterObjectMethod(m, "void set_model(Model@+)", asFUNCTION(AnimatedModelSetModel), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(m, "void set_animationLodBias(float)", asMETHOD(AnimatedModel, SetAnimationLodBias),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "float get_animationLodBias() const", asMETHOD(AnimatedModel, GetAnimationLodBias),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "void set_updateInvisible(bool)", asMETHOD(AnimatedModel, SetUpdateInvisible),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "bool get_updateInvisible() const", asMETHOD(AnimatedModel, GetUpdateInvisible),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "Skeleton@+ get_skeleton()", asFUNCTION(AnimatedModelGetSkeleton),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(m, "uint get_numAnimationStates() const",
        asMETHOD(AnimatedModel, GetNumAnimationStates), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "AnimationState@+ get_animationStates(const String&in) const",
        asMETHODPR(AnimatedModel, GetAnimationState, (const String&) const, AnimationState*), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "uint get_numMorphs() const", asMETHOD(AnimatedModel, GetNumMorphs),
        asCALL_THISCALL);
    // Uses the bounds-checked wrapper, so an index at or past numMorphs yields an empty name.
    engine->RegisterObjectMethod(m, "const String& get_morphNames(uint) const", asFUNCTION(AnimatedModelGetMorphName),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(m, "float get_morphWeights(const String&in) const",
        asMETHODPR(AnimatedModel, GetMorphWeight, (const String&) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod(m, "void set_morphWeights(const String&in, float)",
        asMETHODPR(AnimatedModel, SetMorphWeight, (const String&, float), void), asCALL_THISCALL);
}

void RegisterAnimationControllerAPI(asIScriptEngine* engine)
{
    // Registers the component type first, so the table's methods attach to an existing type.
    // AnimationState must already be registered, because two entries return it.
    BindComponentMembers<AnimationController>(engine, "AnimationController", true, true);

    // A table rather than a chain: every method binds the controller member of the same name and signature.
    struct Method
    {
        // Script declaration text, including the default argument values the engine fills in.
        const char* declaration;
        // Native pointer from asMETHOD or asMETHODPR. Every entry is registered with
        // asCALL_THISCALL, so each must point at an AnimationController member function.
        asSFuncPtr function;
    };
    using C = AnimationController;
    // Most entries take the animation's name first. The fadeTime defaults are part of the
    // declarations, so a script's Stop(name) passes 0 as the fade time.
    const Method methods[] = {
        {"bool Play(const String&in, uint8, bool, float fadeTime = 0.0f)", asMETHOD(C, Play)},
        {"bool PlayExclusive(const String&in, uint8, bool, float fadeTime = 0.0f)", asMETHOD(C, PlayExclusive)},
        {"void Stop(const String&in, float fadeTime = 0.0f)", asMETHOD(C, Stop)},
        {"void StopLayer(uint8, float fadeTime = 0.0f)", asMETHOD(C, StopLayer)},
        {"void StopAll(float fadeTime = 0.0f)", asMETHOD(C, StopAll)},
        {"bool Fade(const String&in, float, float)", asMETHOD(C, Fade)},
        {"bool FadeOthers(const String&in, float, float)", asMETHOD(C, FadeOthers)},
        {"bool SetLayer(const String&in, uint8)", asMETHOD(C, SetLayer)},
        {"bool SetStartBone(const String&in, const String&in)", asMETHOD(C, SetStartBone)},
        {"bool SetTime(const String&in, float)", asMETHOD(C, SetTime)},
        {"bool SetWeight(const String&in, float)", asMETHOD(C, SetWeight)},
        {"bool SetLooped(const String&in, bool)", asMETHOD(C, SetLooped)},
        {"bool SetSpeed(const String&in, float)", asMETHOD(C, SetSpeed)},
        {"bool SetAutoFade(const String&in, float)", asMETHOD(C, SetAutoFade)},
        {"bool IsPlaying(const String&in) const", asMETHOD(C, IsPlaying)},
        {"bool IsFadingIn(const String&in) const", asMETHOD(C, IsFadingIn)},
        {"bool IsFadingOut(const String&in) const", asMETHOD(C, IsFadingOut)},
        {"uint8 GetLayer(const String&in) const", asMETHOD(C, GetLayer)},
        {"const String& GetStartBone(const String&in) const", asMETHOD(C, GetStartBone)},
        {"float GetTime(const String&in) const", asMETHOD(C, GetTime)},
        {"float GetWeight(const String&in) const", asMETHOD(C, GetWeight)},
        {"bool GetLooped(const String&in) const", asMETHOD(C, IsLooped)},
        {"float GetLength(const String&in) const", asMETHOD(C, GetLength)},
        {"float GetSpeed(const String&in) const", asMETHOD(C, GetSpeed)},
        {"float GetAutoFade(const String&in) const", asMETHOD(C, GetAutoFade)},
        {"float GetFadeTarget(const String&in) const", asMETHOD(C, GetFadeTarget)},
        {"AnimationState@+ GetAnimationState(const String&in) const",
            asMETHODPR(C, GetAnimationState, (const String&) const, AnimationState*)},
        {"AnimationState@+ GetAnimationState(StringHash) const",
            asMETHODPR(C, GetAnimationState, (StringHash) const, AnimationState*)},
    };
    // The engine cannot compare a declaration with the C++ signature behind asMETHOD, so each
    // declaration must match its member's real parameter and return types. asMETHOD alone needs a
    // member that is not overloaded, which is why GetAnimationState uses asMETHODPR.
    for (const Method& method : methods)
        engine->RegisterObjectMethod("AnimationController", method.declaration, method.function, asCALL_THISCALL);
}

}
