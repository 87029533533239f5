// Sound parameter files of any content beside a raw sound: loading must end without a crash or a sanitizer
// report, and the format and loop range they set must keep playback within the data. Seed with small XML
// files holding "format" and "loop" elements. The first byte picks the raw data's length and how it plays.
#include "SoundFuzzSupport.h"

#include <Morvek/Resources/File.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace Morvek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static SoundFuzz::Engine engine;
    static const std::string dir = [] {
        char name[] = "/tmp/morvek-sound-fuzz-XXXXXX";
        const char* made = mkdtemp(name);
        engine.context_->GetSubsystem<ResourceCache>()->AddResourceDir(made ? made : "/tmp");
        return std::string(made ? made : "/tmp");
    }();
    if (!size)
        return 0;

    // The raw file: 1 to 256 bytes of a ramp, so that any format fits some whole frames or none.
    const unsigned rawSize = data[0] + 1u;
    std::string raw(rawSize, '\0');
    for (unsigned i = 0; i < rawSize; ++i)
        raw[i] = (char)(i * 7);
    FILE* rawFile = fopen((dir + "/f.raw").c_str(), "wb");
    FILE* xmlFile = fopen((dir + "/f.xml").c_str(), "wb");
    if (!rawFile || !xmlFile)
    {
        if (rawFile)
            fclose(rawFile);
        if (xmlFile)
            fclose(xmlFile);
        return 0;
    }
    fwrite(raw.data(), 1, raw.size(), rawFile);
    fwrite(data + 1, 1, size - 1, xmlFile);
    fclose(rawFile);
    fclose(xmlFile);

    ResourceCache* cache = engine.context_->GetSubsystem<ResourceCache>();
    SharedPtr<Sound> sound = cache->GetTempResource<Sound>("f.raw", false);
    if (sound)
        engine.Mix(sound, data[0] >> 3);
    engine.DropReports();
    return 0;
}
