// Sound type names and the key of the overall master gain.
#pragma once

#include <Morvek/Foundation/EventMacros.h>
#include <Morvek/Foundation/String.h>

namespace Morvek
{

// Key of the overall gain among the per-type master gains. The hash ignores case, so the sound
// type "Master" addresses the same entry.
MORVEK_NAME(SOUND_MASTER_HASH, "MASTER");

inline const String SOUND_MASTER("Master");
inline const String SOUND_EFFECT("Effect");
inline const String SOUND_AMBIENT("Ambient");
inline const String SOUND_VOICE("Voice");
inline const String SOUND_MUSIC("Music");

}
