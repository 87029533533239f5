#include <Morvek/Engine/Engine.h>

#include <Morvek/Audio/Audio.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Time.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Input/Input.h>
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/UI/Console.h>
#include <Morvek/UI/DebugHud.h>
#include <Morvek/UI/UI.h>

namespace Morvek
{

static const int MAX_TIME_STEP_SMOOTHING = 20;
// Heap advised for huge pages by TuneProcess: room for what loading a 100,000-node scene allocates, and below
// the 64 MB that KeepFreedHeapMemory() lets stay free at the top, so freeing never trims it away.
static const std::size_t HUGE_PAGE_HEAP_RESERVE = 48 * 1024 * 1024;

static const char* const WINDOW_STEP = "Could not open a window";

/// Why no window could open: a missing display says so plainly, else the graphics device's own reason (SDL's
/// error, the missing OpenGL features by name).
static String DescribeMissingWindow(const String& deviceReason)
{
    // The player's switch and, for a program that embeds the engine, the parameter it sets.
    const char* advice =
        "; run with -headless (or set the engine parameter \"Headless\" to true) to play without a window";
    if (!Platform::HasDisplay())
        return String("no display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)") + advice;
    // The device may name the same step; say it once.
    const String stepPrefix = String(WINDOW_STEP) + ": ";
    String reason = deviceReason.StartsWith(stepPrefix) ? deviceReason.Substring(stepPrefix.Length()) : deviceReason;
    if (reason.Empty())
        reason = "the screen mode could not be set";
    return reason + advice;
}

Engine::Engine(Context* context) :
    Object(context),
    timeStep_(0.0f),
    timeStepSmoothing_(2),
    minFps_(10),
    maxFps_(200),
    maxInactiveFps_(60),
    pauseMinimized_(false),
    autoExit_(true),
    initialized_(false),
    exiting_(false),
    headless_(false),
    audioPaused_(false),
    uninitializedFrameReported_(false)
{
    // The history never holds more than the largest smoothing plus the newest entry: no growth per frame.
    lastTimeSteps_.Reserve(MAX_TIME_STEP_SMOOTHING + 1);

    context_->RegisterSubsystem(this);
    context_->RegisterSubsystem(new Time(context_));
    // Time switches the microsecond timers to the high-resolution counter; restart ours on it.
    frameTimer_.Reset();
    context_->RegisterSubsystem(new WorkQueue(context_));
    context_->RegisterSubsystem(new FileSystem(context_));
    context_->RegisterSubsystem(new ResourceCache(context_));
    context_->RegisterSubsystem(new Input(context_));
    context_->RegisterSubsystem(new Audio(context_));
    context_->RegisterSubsystem(new UI(context_));

    RegisterSceneLibrary(context_);

    SubscribeToEvent(E_EXITREQUESTED, MORVEK_HANDLER(Engine, HandleExitRequested));
}

Engine::~Engine() = default;

bool Engine::Initialize(const VariantMap& parameters)
{
    if (initialized_)
        return true;

    headless_ = GetParameter(parameters, EP_HEADLESS, false).GetBool();
    if (headless_ || !Platform::HasDisplay())
    {
        // Materials, models and textures can still be created and loaded without a device. Without a display
        // no device starts (its video start would only print the system's own errors): opening the window fails
        // below, after the resource folders are checked.
        RegisterGraphicsLibrary(context_);
    }
    else
    {
        // No window exists yet: the screen mode opens it once the resources are known.
        context_->RegisterSubsystem(new Graphics(context_));
        context_->RegisterSubsystem(new Renderer(context_));
    }
    context_->SetEngineTypesRegistered();

    GetSubsystem<Time>()->SetTimerPeriod(1);

    if (HasParameter(parameters, EP_FRAME_LIMITER))
    {
        const Variant& frameLimiter = GetParameter(parameters, EP_FRAME_LIMITER);
        if (frameLimiter.GetType() == VAR_BOOL && !frameLimiter.GetBool())
            maxFps_ = 0;
    }

    const unsigned numThreads =
        GetParameter(parameters, EP_WORKER_THREADS, true).GetBool() ? GetNumPhysicalCPUs() - 1 : 0;
    if (numThreads)
        GetSubsystem<WorkQueue>()->CreateThreads(numThreads);

    if (!InitializeResourceCache(parameters))
        return false;

    if (!headless_ && !InitializeGraphics(parameters))
        return false;

    InitFPU();

    if (HasParameter(parameters, EP_TOUCH_EMULATION))
        GetSubsystem<Input>()->SetTouchEmulation(GetParameter(parameters, EP_TOUCH_EMULATION).GetBool());

    frameTimer_.Reset();
    initialized_ = true;
    return true;
}

void Engine::TuneProcess()
{
    KeepFreedHeapMemory();
    ReserveHugePageHeap(HUGE_PAGE_HEAP_RESERVE);
    XMLFile::UseHugePageMemory();
}

bool Engine::InitializeResourceCache(const VariantMap& parameters)
{
    static const char* const RESOURCE_STEP = "Could not set up the resource folders";

    FileSystem* fileSystem = GetSubsystem<FileSystem>();
    ResourceCache* cache = GetSubsystem<ResourceCache>();

    const char* prefixFromEnvironment = Platform::GetEnvironmentVariable("MORVEK_PREFIX_PATH");
    String prefix = AddTrailingSlash(
        GetParameter(parameters, EP_RESOURCE_PREFIX_PATH, String(prefixFromEnvironment ? prefixFromEnvironment : ""))
            .GetString());
    if (prefix.Empty())
        prefix = fileSystem->GetProgramDir();
    else if (!IsAbsolutePath(prefix))
        prefix = fileSystem->GetProgramDir() + prefix;

    const Vector<String> resourcePaths =
        GetParameter(parameters, EP_RESOURCE_PATHS, String("Data;CoreData")).GetString().Split(';');
    const Vector<String> resourcePackages = GetParameter(parameters, EP_RESOURCE_PACKAGES).GetString().Split(';');
    const Vector<String> autoloadPaths =
        GetParameter(parameters, EP_AUTOLOAD_PATHS, String("Autoload")).GetString().Split(';');

    // A relative resource path names a package beside the prefix when one exists, else a directory.
    for (const String& path : resourcePaths)
    {
        if (IsAbsolutePath(path))
        {
            if (!fileSystem->DirExists(path))
                return FailInitialization(RESOURCE_STEP, "resource folder not found: " + path);
            if (!cache->AddResourceDir(path))
                return FailInitialization(RESOURCE_STEP, "resource folder could not be added: " + path);
            continue;
        }

        const String packageName = prefix + path + ".pak";
        const bool packageExists = fileSystem->FileExists(packageName);
        if (packageExists && cache->AddPackageFile(packageName))
            continue;
        const String dirName = prefix + path;
        if (!fileSystem->DirExists(dirName))
        {
            return FailInitialization(RESOURCE_STEP,
                packageExists
                    ? "resource package could not be opened: " + packageName
                    : "resource folder not found: " + dirName + " (nor a resource package " + packageName + ")");
        }
        if (!cache->AddResourceDir(dirName))
            return FailInitialization(RESOURCE_STEP, "resource folder could not be added: " + dirName);
    }

    // Additional packages are optional, but one that exists must open.
    for (const String& package : resourcePackages)
    {
        const String fileName = IsAbsolutePath(package) ? package : prefix + package;
        if (fileSystem->FileExists(fileName) && !cache->AddPackageFile(fileName))
            return FailInitialization(RESOURCE_STEP, "resource package could not be opened: " + fileName);
    }

    // Autoload folders go in front of everything: each addition at priority 0 puts the last one first.
    Vector<String> names;
    for (const String& path : autoloadPaths)
    {
        const String dir = AddTrailingSlash(IsAbsolutePath(path) ? path : prefix + path);
        if (!fileSystem->DirExists(dir))
            continue;

        fileSystem->ScanDir(names, dir, "*", SCAN_DIRS, false);
        for (const String& name : names)
        {
            if (!name.StartsWith(".") && !cache->AddResourceDir(dir + name, 0))
                return FailInitialization(RESOURCE_STEP, "autoload folder could not be added: " + dir + name);
        }

        fileSystem->ScanDir(names, dir, "*.pak", SCAN_FILES, false);
        for (const String& name : names)
        {
            if (!name.StartsWith(".") && !cache->AddPackageFile(dir + name, 0))
                return FailInitialization(RESOURCE_STEP, "autoload package could not be opened: " + dir + name);
        }
    }

    return true;
}

bool Engine::FailInitialization(const String& step, const String& reason)
{
    initializationError_ = reason.Empty() ? step : step + ": " + reason;
    ReportDiagnostic(initializationError_);
    return false;
}

bool Engine::InitializeGraphics(const VariantMap& parameters)
{
    Graphics* graphics = GetSubsystem<Graphics>();
    Renderer* renderer = GetSubsystem<Renderer>();
    if (!graphics)
        return FailInitialization(WINDOW_STEP, DescribeMissingWindow(String::EMPTY));

    if (HasParameter(parameters, EP_EXTERNAL_WINDOW))
        graphics->SetExternalWindow(GetParameter(parameters, EP_EXTERNAL_WINDOW).GetVoidPtr());
    graphics->SetForceSM2(GetParameter(parameters, EP_FORCE_SM2, false).GetBool());
    graphics->SetWindowTitle(GetParameter(parameters, EP_WINDOW_TITLE, String("Morvek")).GetString());
    // A copy: the default passed in is a temporary.
    const String iconName = GetParameter(parameters, EP_WINDOW_ICON, String::EMPTY).GetString();
    graphics->SetWindowIcon(iconName.Empty() ? nullptr : GetSubsystem<ResourceCache>()->GetResource<Image>(iconName));
    graphics->SetFlushGPU(GetParameter(parameters, EP_FLUSH_GPU, false).GetBool());
    graphics->SetOrientations(
        GetParameter(parameters, EP_ORIENTATIONS, String("LandscapeLeft LandscapeRight")).GetString());
    if (HasParameter(parameters, EP_WINDOW_POSITION_X) && HasParameter(parameters, EP_WINDOW_POSITION_Y))
    {
        graphics->SetWindowPosition(GetParameter(parameters, EP_WINDOW_POSITION_X).GetInt(),
            GetParameter(parameters, EP_WINDOW_POSITION_Y).GetInt());
    }

    // A successful mode sends "ScreenMode", on which Input starts reading the window.
    if (!graphics->SetMode(GetParameter(parameters, EP_WINDOW_WIDTH, 0).GetInt(),
            GetParameter(parameters, EP_WINDOW_HEIGHT, 0).GetInt(),
            GetParameter(parameters, EP_FULL_SCREEN, true).GetBool(),
            GetParameter(parameters, EP_BORDERLESS, false).GetBool(),
            GetParameter(parameters, EP_WINDOW_RESIZABLE, false).GetBool(),
            GetParameter(parameters, EP_VSYNC, false).GetBool(),
            GetParameter(parameters, EP_TRIPLE_BUFFER, false).GetBool(),
            GetParameter(parameters, EP_MULTI_SAMPLE, 1).GetInt()))
        return FailInitialization(WINDOW_STEP, DescribeMissingWindow(graphics->GetFailureReason()));

    if (HasParameter(parameters, EP_DUMP_SHADERS))
        graphics->BeginDumpShaders(GetParameter(parameters, EP_DUMP_SHADERS).GetString());

    if (HasParameter(parameters, EP_RENDER_PATH))
    {
        renderer->SetDefaultRenderPath(
            GetSubsystem<ResourceCache>()->GetResource<XMLFile>(GetParameter(parameters, EP_RENDER_PATH).GetString()));
    }

    renderer->SetDrawShadows(GetParameter(parameters, EP_SHADOWS, true).GetBool());
    // The device may have refused shadows.
    if (renderer->GetDrawShadows() && GetParameter(parameters, EP_LOW_QUALITY_SHADOWS, false).GetBool())
        renderer->SetShadowQuality(SHADOWQUALITY_LOW_16BIT);
    renderer->SetMaterialQuality(GetParameter(parameters, EP_MATERIAL_QUALITY, QUALITY_HIGH).GetInt());
    renderer->SetTextureQuality(GetParameter(parameters, EP_TEXTURE_QUALITY, QUALITY_HIGH).GetInt());
    renderer->SetTextureFilterMode(
        (TextureFilterMode)GetParameter(parameters, EP_TEXTURE_FILTER_MODE, FILTER_TRILINEAR).GetInt());
    renderer->SetTextureAnisotropy(GetParameter(parameters, EP_TEXTURE_ANISOTROPY, 4).GetInt());

    // A missing audio device is no failure.
    if (GetParameter(parameters, EP_SOUND, true).GetBool())
    {
        GetSubsystem<Audio>()->SetMode(GetParameter(parameters, EP_SOUND_BUFFER, 100).GetInt(),
            GetParameter(parameters, EP_SOUND_MIX_RATE, 44100).GetInt(),
            GetParameter(parameters, EP_SOUND_STEREO, true).GetBool(),
            GetParameter(parameters, EP_SOUND_INTERPOLATION, true).GetBool());
    }
    return true;
}

void Engine::RunFrame()
{
    if (!initialized_)
    {
        // Nothing is set up to run a frame with. Exiting ends the caller's frame loop rather than leaving it to
        // spin; a loop that calls on regardless is told once.
        if (!uninitializedFrameReported_)
        {
            uninitializedFrameReported_ = true;
            ReportDiagnostic("Engine: RunFrame called before a successful Initialize: no frame runs, and the "
                             "engine is exiting");
        }
        exiting_ = true;
        return;
    }
    if (!headless_ && !HasWindow())
        exiting_ = true;
    if (exiting_)
        return;

    Time* time = GetSubsystem<Time>();
    time->BeginFrame(timeStep_);

    Input* input = GetSubsystem<Input>();
    Audio* audio = GetSubsystem<Audio>();
    if (pauseMinimized_ && input && input->IsMinimized())
    {
        if (audio && audio->IsPlaying())
        {
            audio->Stop();
            audioPaused_ = true;
        }
    }
    else
    {
        if (audioPaused_)
        {
            if (audio)
                audio->Play();
            audioPaused_ = false;
        }
        Update();
    }

    Render();
    ApplyFrameLimit();

    time->EndFrame();
}

void Engine::Exit() { DoExit(); }

void Engine::SetMaxFps(int fps) { maxFps_ = Max(fps, 0); }

void Engine::SetMaxInactiveFps(int fps) { maxInactiveFps_ = Max(fps, 0); }

void Engine::SetMinFps(int fps) { minFps_ = Max(fps, 0); }

void Engine::SetTimeStepSmoothing(int frames) { timeStepSmoothing_ = Clamp(frames, 1, MAX_TIME_STEP_SMOOTHING); }

void Engine::SetPauseMinimized(bool enable) { pauseMinimized_ = enable; }

void Engine::SetAutoExit(bool enable) { autoExit_ = enable; }

void Engine::Update()
{
    // One map for all four events: a receiver that changes the time step changes it for those that follow.
    using namespace Update;
    VariantMap& eventData = GetEventDataMap();
    eventData[P_TIMESTEP] = timeStep_;
    SendEvent(E_UPDATE, eventData);
    SendEvent(E_POSTUPDATE, eventData);
    SendEvent(E_RENDERUPDATE, eventData);
    SendEvent(E_POSTRENDERUPDATE, eventData);
}

Console* Engine::CreateConsole()
{
    if (headless_ || !initialized_)
        return nullptr;
    if (Console* console = GetSubsystem<Console>())
        return console;
    Console* console = new Console(context_);
    context_->RegisterSubsystem(console);
    return console;
}

DebugHud* Engine::CreateDebugHud()
{
    if (headless_ || !initialized_)
        return nullptr;
    if (DebugHud* debugHud = GetSubsystem<DebugHud>())
        return debugHud;
    DebugHud* debugHud = new DebugHud(context_);
    context_->RegisterSubsystem(debugHud);
    return debugHud;
}

void Engine::Render()
{
    if (headless_)
        return;

    Graphics* graphics = GetSubsystem<Graphics>();
    // Without a window or a context nothing is drawn.
    if (!graphics || !graphics->BeginFrame())
        return;
    GetSubsystem<Renderer>()->Render();
    // Over the views, unless a render path drew it already in this frame.
    GetSubsystem<UI>()->Render(true);
    graphics->EndFrame();
}

void Engine::ApplyFrameLimit()
{
    if (!initialized_)
        return;

    int maxFps = maxFps_;
    Input* input = GetSubsystem<Input>();
    if (input && !input->HasFocus() && maxInactiveFps_ < maxFps)
        maxFps = maxInactiveFps_;

    if (maxFps > 0)
    {
        // Sleep whole milliseconds while at least one remains, then spin out the rest.
        const long long targetUSec = 1000000LL / maxFps;
        for (;;)
        {
            const long long elapsed = frameTimer_.GetUSec(false);
            if (elapsed >= targetUSec)
                break;
            const long long remaining = targetUSec - elapsed;
            if (remaining >= 1000)
                Time::Sleep((unsigned)(remaining / 1000));
        }
    }

    AddFrameTime(frameTimer_.GetUSec(true));
}

void Engine::AddFrameTime(long long elapsedUSec)
{
    if (minFps_ > 0)
        elapsedUSec = Min(elapsedUSec, 1000000LL / minFps_);

    lastTimeSteps_.Push((float)elapsedUSec / 1000000.0f);
    if (lastTimeSteps_.Size() > (unsigned)timeStepSmoothing_)
    {
        lastTimeSteps_.Erase(0, lastTimeSteps_.Size() - timeStepSmoothing_);
        float sum = 0.0f;
        for (float step : lastTimeSteps_)
            sum += step;
        timeStep_ = sum / (float)lastTimeSteps_.Size();
    }
    else
        timeStep_ = lastTimeSteps_.Back();
}

bool Engine::HasWindow() const
{
    Graphics* graphics = GetSubsystem<Graphics>();
    return graphics && graphics->IsInitialized();
}

void Engine::DoExit()
{
    if (Graphics* graphics = GetSubsystem<Graphics>())
        graphics->Close();
    exiting_ = true;
}

void Engine::HandleExitRequested(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (autoExit_)
        DoExit();
}

namespace
{

/// What a command-line switch stores in its parameter.
enum class SwitchAction
{
    SetTrue,
    SetFalse,
    // The fixed text, before the parameter's current text.
    Prepend,
    // The fixed text.
    SetText,
    // The next argument as a string; only with a next argument, which is then skipped.
    TakeString,
    // The next argument as an int.
    TakeInt,
    // The next argument as a log level name; an unknown name is no value and is looked at on its own.
    TakeLogLevel,
    // The next argument as the anisotropy, which implies the anisotropic filter mode.
    TakeAnisotropy,
};

struct CommandLineSwitch
{
    const char* name_; // lower case, without the "-"
    SwitchAction action_;
    const String* parameter_;
    const char* text_;
};

// Looked up in order: the first switch of the name whose condition holds applies.
// clang-format off
const CommandLineSwitch COMMAND_LINE_SWITCHES[] = {
    {"headless", SwitchAction::SetTrue, &EP_HEADLESS, nullptr},
    {"nolimit", SwitchAction::SetFalse, &EP_FRAME_LIMITER, nullptr},
    {"flushgpu", SwitchAction::SetTrue, &EP_FLUSH_GPU, nullptr},
    {"landscape", SwitchAction::Prepend, &EP_ORIENTATIONS, "LandscapeLeft LandscapeRight "},
    {"portrait", SwitchAction::Prepend, &EP_ORIENTATIONS, "Portrait PortraitUpsideDown "},
    {"nosound", SwitchAction::SetFalse, &EP_SOUND, nullptr},
    {"noip", SwitchAction::SetFalse, &EP_SOUND_INTERPOLATION, nullptr},
    {"mono", SwitchAction::SetFalse, &EP_SOUND_STEREO, nullptr},
    {"prepass", SwitchAction::SetText, &EP_RENDER_PATH, "RenderPaths/Prepass.xml"},
    {"deferred", SwitchAction::SetText, &EP_RENDER_PATH, "RenderPaths/Deferred.xml"},
    {"renderpath", SwitchAction::TakeString, &EP_RENDER_PATH, nullptr},
    {"noshadows", SwitchAction::SetFalse, &EP_SHADOWS, nullptr},
    {"lqshadows", SwitchAction::SetTrue, &EP_LOW_QUALITY_SHADOWS, nullptr},
    {"nothreads", SwitchAction::SetFalse, &EP_WORKER_THREADS, nullptr},
    {"sm2", SwitchAction::SetTrue, &EP_FORCE_SM2, nullptr},
    {"v", SwitchAction::SetTrue, &EP_VSYNC, nullptr},
    {"t", SwitchAction::SetTrue, &EP_TRIPLE_BUFFER, nullptr},
    {"w", SwitchAction::SetFalse, &EP_FULL_SCREEN, nullptr},
    {"s", SwitchAction::SetTrue, &EP_WINDOW_RESIZABLE, nullptr},
    {"borderless", SwitchAction::SetTrue, &EP_BORDERLESS, nullptr},
    {"q", SwitchAction::SetTrue, &EP_LOG_QUIET, nullptr},
    {"log", SwitchAction::TakeLogLevel, &EP_LOG_LEVEL, nullptr},
    {"x", SwitchAction::TakeInt, &EP_WINDOW_WIDTH, nullptr},
    {"y", SwitchAction::TakeInt, &EP_WINDOW_HEIGHT, nullptr},
    {"m", SwitchAction::TakeInt, &EP_MULTI_SAMPLE, nullptr},
    {"b", SwitchAction::TakeInt, &EP_SOUND_BUFFER, nullptr},
    {"r", SwitchAction::TakeInt, &EP_SOUND_MIX_RATE, nullptr},
    {"pp", SwitchAction::TakeString, &EP_RESOURCE_PREFIX_PATH, nullptr},
    {"p", SwitchAction::TakeString, &EP_RESOURCE_PATHS, nullptr},
    {"pf", SwitchAction::TakeString, &EP_RESOURCE_PACKAGES, nullptr},
    {"ap", SwitchAction::TakeString, &EP_AUTOLOAD_PATHS, nullptr},
    {"ds", SwitchAction::TakeString, &EP_DUMP_SHADERS, nullptr},
    {"mq", SwitchAction::TakeInt, &EP_MATERIAL_QUALITY, nullptr},
    {"tq", SwitchAction::TakeInt, &EP_TEXTURE_QUALITY, nullptr},
    {"tf", SwitchAction::TakeInt, &EP_TEXTURE_FILTER_MODE, nullptr},
    {"af", SwitchAction::TakeAnisotropy, &EP_TEXTURE_ANISOTROPY, nullptr},
    {"touch", SwitchAction::SetTrue, &EP_TOUCH_EMULATION, nullptr},
};
// clang-format on

/// Applies the switch to the map; false when it does not apply (it needs a value and has none, or an unknown
/// one). Sets valueTaken when the next argument was used.
bool ApplySwitch(const CommandLineSwitch& entry, const String& value, VariantMap& parameters, bool& valueTaken)
{
    static const char* const logLevels[] = {"DEBUG", "INFO", "WARNING", "ERROR", nullptr};
    const StringHash key(*entry.parameter_);
    valueTaken = false;
    switch (entry.action_)
    {
    case SwitchAction::SetTrue:
    case SwitchAction::SetFalse:
        parameters[key] = entry.action_ == SwitchAction::SetTrue;
        return true;
    case SwitchAction::Prepend:
        parameters[key] = entry.text_ + parameters[key].GetString();
        return true;
    case SwitchAction::SetText:
        parameters[key] = entry.text_;
        return true;
    default:
        break;
    }

    if (value.Empty())
        return false;
    switch (entry.action_)
    {
    case SwitchAction::TakeString:
        parameters[key] = value;
        break;
    case SwitchAction::TakeInt:
        parameters[key] = ToInt(value);
        break;
    case SwitchAction::TakeLogLevel:
    {
        const unsigned level = GetStringListIndex(value, logLevels, M_MAX_UNSIGNED, false);
        if (level == M_MAX_UNSIGNED)
            return false;
        parameters[key] = (int)level;
        break;
    }
    case SwitchAction::TakeAnisotropy:
        parameters[StringHash(EP_TEXTURE_FILTER_MODE)] = 3;
        parameters[key] = ToInt(value);
        break;
    default:
        return false;
    }
    valueTaken = true;
    return true;
}

}

VariantMap Engine::ParseParameters(const Vector<String>& arguments)
{
    VariantMap ret;
    for (unsigned i = 0; i < arguments.Size(); ++i)
    {
        const String& argument = arguments[i];
        if (argument.Length() <= 1 || argument[0] != '-')
            continue;

        const String name = argument.Substring(1).ToLower();
        // Taken whatever it looks like, also when it is a switch itself.
        const String value = i + 1 < arguments.Size() ? arguments[i + 1] : String::EMPTY;
        for (const CommandLineSwitch& entry : COMMAND_LINE_SWITCHES)
        {
            bool valueTaken = false;
            if (name == entry.name_ && ApplySwitch(entry, value, ret, valueTaken))
            {
                if (valueTaken)
                    ++i;
                break;
            }
        }
    }

    return ret;
}

bool Engine::HasParameter(const VariantMap& parameters, const String& parameter)
{
    return parameters.Contains(StringHash(parameter));
}

const Variant& Engine::GetParameter(const VariantMap& parameters, const String& parameter, const Variant& defaultValue)
{
    auto i = parameters.Find(StringHash(parameter));
    return i != parameters.End() ? i->second_ : defaultValue;
}

}
