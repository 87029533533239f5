// Script classes of sounds, sound sources, the listener and the audio subsystem.
#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/Sound.h>
#include <Morvek/Audio/SoundListener.h>
#include <Morvek/Audio/SoundSource3D.h>
#include <Morvek/Foundation/AudioNames.h>
#include <Morvek/ScriptAPI/ResourceAPITemplates.h>
#include <Morvek/ScriptAPI/SceneAPITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

/// The type by value, as scripts declare it.
template <class T> String SoundSourceGetSoundType(const T* source) { return source->GetSoundType(); }

/// The members that "SoundSource" and "SoundSource3D" share: the component members, the casts with
/// "SoundSource" (none for itself) and playback.
template <class T> void BindSoundSourceMembers(asIScriptEngine* engine, const char* className)
{
    // Each call, with T = SoundSource or SoundSource3D, registers the same members under that
    // class name, so the two script classes stay in step.
    BindComponentMembers<T>(engine, className, true, true);
    BindSubclassCasts<SoundSource, T>(engine, "SoundSource", className);

    const char* n = className;
    // Play is overloaded by the number of trailing floats, from none to three. Each binding fixes
    // its C++ signature with asMETHODPR, and the script sees four overloads of one name.
    engine->RegisterObjectMethod(n, "void Play(Sound@+)", asMETHODPR(T, Play, (Sound*), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Play(Sound@+, float)", asMETHODPR(T, Play, (Sound*, float), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Play(Sound@+, float, float)",
        asMETHODPR(T, Play, (Sound*, float, float), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Play(Sound@+, float, float, float)",
        asMETHODPR(T, Play, (Sound*, float, float, float), void), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Stop()", asMETHOD(T, Stop), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_soundType(const String&in)", asMETHOD(T, SetSoundType), asCALL_THISCALL);
    // The getter uses the by-value wrapper, instantiated per T so that the object pointer passed
    // last has the bound class's type.
    engine->RegisterObjectMethod(n, "String get_soundType() const", asFUNCTION(SoundSourceGetSoundType<T>),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "void set_frequency(float)", asMETHOD(T, SetFrequency), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_frequency() const", asMETHOD(T, GetFrequency), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_gain(float)", asMETHOD(T, SetGain), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_gain() const", asMETHOD(T, GetGain), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_panning(float)", asMETHOD(T, SetPanning), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_panning() const", asMETHOD(T, GetPanning), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "Sound@+ get_sound() const", asMETHOD(T, GetSound), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_timePosition() const", asMETHOD(T, GetTimePosition), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_attenuation() const", asMETHOD(T, GetAttenuation), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_autoRemove(bool)", asMETHOD(T, SetAutoRemove), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_autoRemove() const", asMETHOD(T, GetAutoRemove), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_playing() const", asMETHOD(T, IsPlaying), asCALL_THISCALL);
}

void BindSound(asIScriptEngine* engine)
{
    // With both factories: an empty sound, and one with a name.
    BindResourceMembers<Sound>(engine, "Sound");
    // Among these properties only looped has a setter. Length, sample size, frequency and the
    // format flags are read-only to scripts.
    engine->RegisterObjectMethod("Sound", "float get_length() const", asMETHOD(Sound, GetLength), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sound", "uint get_sampleSize() const", asMETHOD(Sound, GetSampleSize),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Sound", "float get_frequency() const", asMETHOD(Sound, GetFrequency),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Sound", "void set_looped(bool)", asMETHOD(Sound, SetLooped), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sound", "bool get_looped() const", asMETHOD(Sound, IsLooped), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sound", "bool get_sixteenBit() const", asMETHOD(Sound, IsSixteenBit),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Sound", "bool get_stereo() const", asMETHOD(Sound, IsStereo), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sound", "bool get_compressed() const", asMETHOD(Sound, IsCompressed),
        asCALL_THISCALL);
}

void BindSoundListener(asIScriptEngine* engine)
{
    // Only the component members are bound; Audio's listener property refers to this type.
    BindComponentMembers<SoundListener>(engine, "SoundListener", true, true);
}

void BindSoundSources(asIScriptEngine* engine)
{
    // RegisterGlobalProperty takes a non-const pointer, hence the const_cast. The declarations are
    // const, so scripts only read these strings, for example source.soundType = SOUND_MUSIC or
    // audio.masterGain[SOUND_MUSIC] = 0.5.
    engine->RegisterGlobalProperty("const String SOUND_MASTER", const_cast<String*>(&SOUND_MASTER));
    engine->RegisterGlobalProperty("const String SOUND_EFFECT", const_cast<String*>(&SOUND_EFFECT));
    engine->RegisterGlobalProperty("const String SOUND_AMBIENT", const_cast<String*>(&SOUND_AMBIENT));
    engine->RegisterGlobalProperty("const String SOUND_VOICE", const_cast<String*>(&SOUND_VOICE));
    engine->RegisterGlobalProperty("const String SOUND_MUSIC", const_cast<String*>(&SOUND_MUSIC));

    // SoundSource is bound before SoundSource3D, because the 3D class's casts name the SoundSource
    // type.
    BindSoundSourceMembers<SoundSource>(engine, "SoundSource");
    BindSoundSourceMembers<SoundSource3D>(engine, "SoundSource3D");
    // Only the plain source: a script gets 3D sources and listeners from nodes.
    BindFactory<SoundSource>(engine, "SoundSource");

    const char* n = "SoundSource3D";
    // Only the 3D attenuation members follow; the shared playback members came from the template.
    engine->RegisterObjectMethod(n, "void SetDistanceAttenuation(float, float, float)",
        asMETHOD(SoundSource3D, SetDistanceAttenuation), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void SetAngleAttenuation(float, float)",
        asMETHOD(SoundSource3D, SetAngleAttenuation), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_nearDistance(float)", asMETHOD(SoundSource3D, SetNearDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_nearDistance() const", asMETHOD(SoundSource3D, GetNearDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_farDistance(float)", asMETHOD(SoundSource3D, SetFarDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_farDistance() const", asMETHOD(SoundSource3D, GetFarDistance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_innerAngle(float)", asMETHOD(SoundSource3D, SetInnerAngle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_innerAngle() const", asMETHOD(SoundSource3D, GetInnerAngle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_outerAngle(float)", asMETHOD(SoundSource3D, SetOuterAngle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_outerAngle() const", asMETHOD(SoundSource3D, GetOuterAngle),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_rolloffFactor(float)", asMETHOD(SoundSource3D, SetRolloffFactor),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_rolloffFactor() const", asMETHOD(SoundSource3D, GetRolloffFactor),
        asCALL_THISCALL);
}

/// The script learns whether the device opened only through "initialized" and "playing".
void AudioSetMode(int bufferLengthMSec, int mixRate, bool stereo, bool interpolation, Audio* audio)
{
    // Forwards the four settings and returns nothing, matching the void script declaration. The
    // Audio pointer comes last, as asCALL_CDECL_OBJLAST passes it.
    audio->SetMode(bufferLengthMSec, mixRate, stereo, interpolation);
}

void BindAudio(asIScriptEngine* engine)
{
    BindObjectMembers<Audio>(engine, "Audio");
    const char* n = "Audio";
    // The engine fills in the default interpolate = true, so SetMode(100, 44100, true) passes true
    // as the fourth argument.
    engine->RegisterObjectMethod(n, "void SetMode(int, int, bool, bool interpolate = true)", asFUNCTION(AudioSetMode),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod(n, "bool Play()", asMETHOD(Audio, Play), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void Stop()", asMETHOD(Audio, Stop), asCALL_THISCALL);
    // masterGain is an indexed property keyed by sound type: audio.masterGain[SOUND_EFFECT] = 0.8
    // calls SetMasterGain with that name and 0.8.
    engine->RegisterObjectMethod(n, "void set_masterGain(const String&in, float)", asMETHOD(Audio, SetMasterGain),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "float get_masterGain(const String&in) const", asMETHOD(Audio, GetMasterGain),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool HasMasterGain(const String&in) const", asMETHOD(Audio, HasMasterGain),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "void set_listener(SoundListener@+)", asMETHOD(Audio, SetListener),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "SoundListener@+ get_listener() const", asMETHOD(Audio, GetListener),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "uint get_sampleSize() const", asMETHOD(Audio, GetSampleSize), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "int get_mixRate() const", asMETHOD(Audio, GetMixRate), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_stereo() const", asMETHOD(Audio, IsStereo), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_interpolation() const", asMETHOD(Audio, GetInterpolation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_playing() const", asMETHOD(Audio, IsPlaying), asCALL_THISCALL);
    engine->RegisterObjectMethod(n, "bool get_initialized() const", asMETHOD(Audio, IsInitialized), asCALL_THISCALL);
    // Registers a global accessor declared as get_audio, which scripts read as the property audio.
    BindSubsystemGetter<Audio>(engine, "Audio@+ get_audio()");
}

}

void BindAudioScriptApi(asIScriptEngine* engine)
{
    // Order matters here. Sound comes before the sources because Play names Sound@+, and
    // SoundListener comes before Audio because set_listener names it.
    BindSound(engine);
    BindSoundListener(engine);
    BindSoundSources(engine);
    BindAudio(engine);
}

}
