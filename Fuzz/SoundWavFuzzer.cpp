// WAV files of any content: loading must end without a crash or a sanitizer report, and a loaded sound must
// play within its data. Seed with a few small PCM files of each format. The first byte picks how it plays.
#include "SoundFuzzSupport.h"

#include <Morvek/Resources/MemoryBuffer.h>

#include <cstddef>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SoundFuzz::Engine engine;
    if (!size)
        return 0;
    SharedPtr<Sound> sound(new Sound(engine.context_));
    MemoryBuffer source(data + 1, (unsigned)(size - 1));
    if (sound->LoadWav(source))
        engine.Mix(sound, data[0]);
    engine.DropReports();
    return 0;
}
