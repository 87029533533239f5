// Names of the engine parameters: the keys of the map that Engine::Initialize reads once. Use these constants
// rather than the texts, so that a misspelt name fails to compile instead of being silently ignored.
#pragma once

#include <Morvek/Foundation/String.h>

namespace Morvek
{

// clang-format off
// Read by the engine's initialisation, in this order.
inline const String EP_HEADLESS("Headless");                        // bool, false
inline const String EP_FRAME_LIMITER("FrameLimiter");               // bool, true
inline const String EP_WORKER_THREADS("WorkerThreads");             // bool, true
inline const String EP_RESOURCE_PREFIX_PATH("ResourcePrefixPath");  // String, MORVEK_PREFIX_PATH or empty
inline const String EP_RESOURCE_PATHS("ResourcePaths");             // String, "Data;CoreData"
inline const String EP_RESOURCE_PACKAGES("ResourcePackages");       // String, empty
inline const String EP_AUTOLOAD_PATHS("AutoloadPaths");             // String, "Autoload"
inline const String EP_EXTERNAL_WINDOW("ExternalWindow");           // void*, used when present
inline const String EP_FORCE_SM2("ForceSM2");                       // bool, false
inline const String EP_WINDOW_TITLE("WindowTitle");                 // String, "Morvek"
inline const String EP_WINDOW_ICON("WindowIcon");                   // String, empty
inline const String EP_FLUSH_GPU("FlushGPU");                       // bool, false
inline const String EP_ORIENTATIONS("Orientations");                // String, "LandscapeLeft LandscapeRight"
inline const String EP_WINDOW_POSITION_X("WindowPositionX");        // int, used when both are present
inline const String EP_WINDOW_POSITION_Y("WindowPositionY");        // int
inline const String EP_WINDOW_WIDTH("WindowWidth");                 // int, 0
inline const String EP_WINDOW_HEIGHT("WindowHeight");               // int, 0
inline const String EP_FULL_SCREEN("FullScreen");                   // bool, true
inline const String EP_BORDERLESS("Borderless");                    // bool, false
inline const String EP_WINDOW_RESIZABLE("WindowResizable");         // bool, false
inline const String EP_VSYNC("VSync");                              // bool, false
inline const String EP_TRIPLE_BUFFER("TripleBuffer");               // bool, false
inline const String EP_MULTI_SAMPLE("MultiSample");                 // int, 1
inline const String EP_DUMP_SHADERS("DumpShaders");                 // String, used when present
inline const String EP_RENDER_PATH("RenderPath");                   // String, used when present
inline const String EP_SHADOWS("Shadows");                          // bool, true
inline const String EP_LOW_QUALITY_SHADOWS("LowQualityShadows");    // bool, false
inline const String EP_MATERIAL_QUALITY("MaterialQuality");         // int, 2
inline const String EP_TEXTURE_QUALITY("TextureQuality");           // int, 2
inline const String EP_TEXTURE_FILTER_MODE("TextureFilterMode");    // int, 2
inline const String EP_TEXTURE_ANISOTROPY("TextureAnisotropy");     // int, 4
inline const String EP_SOUND("Sound");                              // bool, true
inline const String EP_SOUND_BUFFER("SoundBuffer");                 // int, 100 (milliseconds)
inline const String EP_SOUND_MIX_RATE("SoundMixRate");              // int, 44100
inline const String EP_SOUND_STEREO("SoundStereo");                 // bool, true
inline const String EP_SOUND_INTERPOLATION("SoundInterpolation");   // bool, true
inline const String EP_TOUCH_EMULATION("TouchEmulation");           // bool, used when present
// Set by switches or the player; nothing reads them (the engine keeps no log).
inline const String EP_LOG_LEVEL("LogLevel");                       // int
inline const String EP_LOG_QUIET("LogQuiet");                       // bool
inline const String EP_LOG_NAME("LogName");                         // String
// clang-format on

}
