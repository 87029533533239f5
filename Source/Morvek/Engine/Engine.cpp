#include <Morvek/Engine/Engine.h>

#include <Morvek/Audio/Audio.h>
#include <Morvek/Engine/Input.h>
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
#include <Morvek/Renderer/Renderer.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/Image.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/Scene.h>

namespace Morvek
{

static const int MAX_TIME_STEP_SMOOTHING = 20;

static const char* const WINDOW_STEP = "Could not open a window";

/// Why no window could open: a missing display says so plainly, else the graphics device's own reason (SDL's
/// error, the missing OpenGL features by name).
static String DescribeMissingWindow(const String& deviceReason)
{
    const char* advice = "; run with -headless to play without a window";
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
    audioPaused_(false)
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
    // The user interface is created here once it joins the library.

    RegisterSceneLibrary(context_);

    SubscribeToEvent(E_EXITREQUESTED, MORVEK_HANDLER(Engine, HandleExitRequested));
}

Engine::~Engine() = default;

bool Engine::Initialize(const VariantMap& parameters)
{
    if (initialized_)
        return true;

    headless_ = GetParameter(parameters, "Headless", false).GetBool();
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

    GetSubsystem<Time>()->SetTimerPeriod(1);

    if (HasParameter(parameters, "FrameLimiter"))
    {
        const Variant& frameLimiter = GetParameter(parameters, "FrameLimiter");
        if (frameLimiter.GetType() == VAR_BOOL && !frameLimiter.GetBool())
            maxFps_ = 0;
    }

    const unsigned numThreads =
        GetParameter(parameters, "WorkerThreads", true).GetBool() ? GetNumPhysicalCPUs() - 1 : 0;
    if (numThreads)
        GetSubsystem<WorkQueue>()->CreateThreads(numThreads);

    if (!InitializeResourceCache(parameters))
        return false;

    if (!headless_ && !InitializeGraphics(parameters))
        return false;

    InitFPU();

    if (HasParameter(parameters, "TouchEmulation"))
        GetSubsystem<Input>()->SetTouchEmulation(GetParameter(parameters, "TouchEmulation").GetBool());

    frameTimer_.Reset();
    initialized_ = true;
    return true;
}

bool Engine::InitializeResourceCache(const VariantMap& parameters)
{
    static const char* const RESOURCE_STEP = "Could not set up the resource folders";

    FileSystem* fileSystem = GetSubsystem<FileSystem>();
    ResourceCache* cache = GetSubsystem<ResourceCache>();

    const char* prefixFromEnvironment = Platform::GetEnvironmentVariable("MORVEK_PREFIX_PATH");
    String prefix = AddTrailingSlash(
        GetParameter(parameters, "ResourcePrefixPath", String(prefixFromEnvironment ? prefixFromEnvironment : ""))
            .GetString());
    if (prefix.Empty())
        prefix = fileSystem->GetProgramDir();
    else if (!IsAbsolutePath(prefix))
        prefix = fileSystem->GetProgramDir() + prefix;

    const Vector<String> resourcePaths =
        GetParameter(parameters, "ResourcePaths", String("Data;CoreData")).GetString().Split(';');
    const Vector<String> resourcePackages = GetParameter(parameters, "ResourcePackages").GetString().Split(';');
    const Vector<String> autoloadPaths =
        GetParameter(parameters, "AutoloadPaths", String("Autoload")).GetString().Split(';');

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

    if (HasParameter(parameters, "ExternalWindow"))
        graphics->SetExternalWindow(GetParameter(parameters, "ExternalWindow").GetVoidPtr());
    graphics->SetForceSM2(GetParameter(parameters, "ForceSM2", false).GetBool());
    graphics->SetWindowTitle(GetParameter(parameters, "WindowTitle", String("Morvek")).GetString());
    // A copy: the default passed in is a temporary.
    const String iconName = GetParameter(parameters, "WindowIcon", String::EMPTY).GetString();
    graphics->SetWindowIcon(iconName.Empty() ? nullptr : GetSubsystem<ResourceCache>()->GetResource<Image>(iconName));
    graphics->SetFlushGPU(GetParameter(parameters, "FlushGPU", false).GetBool());
    graphics->SetOrientations(
        GetParameter(parameters, "Orientations", String("LandscapeLeft LandscapeRight")).GetString());
    if (HasParameter(parameters, "WindowPositionX") && HasParameter(parameters, "WindowPositionY"))
    {
        graphics->SetWindowPosition(GetParameter(parameters, "WindowPositionX").GetInt(),
            GetParameter(parameters, "WindowPositionY").GetInt());
    }

    // A successful mode sends "ScreenMode", on which Input starts reading the window.
    if (!graphics->SetMode(GetParameter(parameters, "WindowWidth", 0).GetInt(),
            GetParameter(parameters, "WindowHeight", 0).GetInt(),
            GetParameter(parameters, "FullScreen", true).GetBool(),
            GetParameter(parameters, "Borderless", false).GetBool(),
            GetParameter(parameters, "WindowResizable", false).GetBool(),
            GetParameter(parameters, "VSync", false).GetBool(),
            GetParameter(parameters, "TripleBuffer", false).GetBool(),
            GetParameter(parameters, "MultiSample", 1).GetInt()))
        return FailInitialization(WINDOW_STEP, DescribeMissingWindow(graphics->GetFailureReason()));

    // Recording the shader combinations in use ("DumpShaders") joins once the device has a shader precache.

    if (HasParameter(parameters, "RenderPath"))
    {
        renderer->SetDefaultRenderPath(
            GetSubsystem<ResourceCache>()->GetResource<XMLFile>(GetParameter(parameters, "RenderPath").GetString()));
    }

    renderer->SetDrawShadows(GetParameter(parameters, "Shadows", true).GetBool());
    // The device may have refused shadows.
    if (renderer->GetDrawShadows() && GetParameter(parameters, "LowQualityShadows", false).GetBool())
        renderer->SetShadowQuality(SHADOWQUALITY_LOW_16BIT);
    renderer->SetMaterialQuality(GetParameter(parameters, "MaterialQuality", QUALITY_HIGH).GetInt());
    renderer->SetTextureQuality(GetParameter(parameters, "TextureQuality", QUALITY_HIGH).GetInt());
    renderer->SetTextureFilterMode(
        (TextureFilterMode)GetParameter(parameters, "TextureFilterMode", FILTER_TRILINEAR).GetInt());
    renderer->SetTextureAnisotropy(GetParameter(parameters, "TextureAnisotropy", 4).GetInt());

    // A missing audio device is no failure.
    if (GetParameter(parameters, "Sound", true).GetBool())
    {
        GetSubsystem<Audio>()->SetMode(GetParameter(parameters, "SoundBuffer", 100).GetInt(),
            GetParameter(parameters, "SoundMixRate", 44100).GetInt(),
            GetParameter(parameters, "SoundStereo", true).GetBool(),
            GetParameter(parameters, "SoundInterpolation", true).GetBool());
    }
    return true;
}

void Engine::RunFrame()
{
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

void Engine::Render()
{
    if (headless_)
        return;

    Graphics* graphics = GetSubsystem<Graphics>();
    // Without a window or a context nothing is drawn.
    if (!graphics || !graphics->BeginFrame())
        return;
    GetSubsystem<Renderer>()->Render();
    // The user interface draws here once the engine has one.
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

VariantMap Engine::ParseParameters(const Vector<String>& arguments)
{
    static const char* const logLevels[] = {"DEBUG", "INFO", "WARNING", "ERROR", nullptr};

    VariantMap ret;
    for (unsigned i = 0; i < arguments.Size(); ++i)
    {
        const String& argument = arguments[i];
        if (argument.Length() <= 1 || argument[0] != '-')
            continue;

        const String name = argument.Substring(1).ToLower();
        // Taken whatever it looks like, also when it is a switch itself.
        const String value = i + 1 < arguments.Size() ? arguments[i + 1] : String::EMPTY;
        const bool hasValue = !value.Empty();

        if (name == "headless")
            ret["Headless"] = true;
        else if (name == "nolimit")
            ret["FrameLimiter"] = false;
        else if (name == "flushgpu")
            ret["FlushGPU"] = true;
        else if (name == "landscape")
            ret["Orientations"] = "LandscapeLeft LandscapeRight " + ret["Orientations"].GetString();
        else if (name == "portrait")
            ret["Orientations"] = "Portrait PortraitUpsideDown " + ret["Orientations"].GetString();
        else if (name == "nosound")
            ret["Sound"] = false;
        else if (name == "noip")
            ret["SoundInterpolation"] = false;
        else if (name == "mono")
            ret["SoundStereo"] = false;
        else if (name == "prepass")
            ret["RenderPath"] = "RenderPaths/Prepass.xml";
        else if (name == "deferred")
            ret["RenderPath"] = "RenderPaths/Deferred.xml";
        else if (name == "renderpath" && hasValue)
        {
            ret["RenderPath"] = value;
            ++i;
        }
        else if (name == "noshadows")
            ret["Shadows"] = false;
        else if (name == "lqshadows")
            ret["LowQualityShadows"] = true;
        else if (name == "nothreads")
            ret["WorkerThreads"] = false;
        else if (name == "sm2")
            ret["ForceSM2"] = true;
        else if (name == "v")
            ret["VSync"] = true;
        else if (name == "t")
            ret["TripleBuffer"] = true;
        else if (name == "w")
            ret["FullScreen"] = false;
        else if (name == "s")
            ret["WindowResizable"] = true;
        else if (name == "borderless")
            ret["Borderless"] = true;
        else if (name == "q")
            ret["LogQuiet"] = true;
        else if (name == "log" && hasValue)
        {
            // An unknown level is no value: the next argument is then looked at on its own.
            const unsigned level = GetStringListIndex(value, logLevels, M_MAX_UNSIGNED, false);
            if (level != M_MAX_UNSIGNED)
            {
                ret["LogLevel"] = (int)level;
                ++i;
            }
        }
        else if (name == "x" && hasValue)
        {
            ret["WindowWidth"] = ToInt(value);
            ++i;
        }
        else if (name == "y" && hasValue)
        {
            ret["WindowHeight"] = ToInt(value);
            ++i;
        }
        else if (name == "m" && hasValue)
        {
            ret["MultiSample"] = ToInt(value);
            ++i;
        }
        else if (name == "b" && hasValue)
        {
            ret["SoundBuffer"] = ToInt(value);
            ++i;
        }
        else if (name == "r" && hasValue)
        {
            ret["SoundMixRate"] = ToInt(value);
            ++i;
        }
        else if (name == "pp" && hasValue)
        {
            ret["ResourcePrefixPath"] = value;
            ++i;
        }
        else if (name == "p" && hasValue)
        {
            ret["ResourcePaths"] = value;
            ++i;
        }
        else if (name == "pf" && hasValue)
        {
            ret["ResourcePackages"] = value;
            ++i;
        }
        else if (name == "ap" && hasValue)
        {
            ret["AutoloadPaths"] = value;
            ++i;
        }
        else if (name == "ds" && hasValue)
        {
            ret["DumpShaders"] = value;
            ++i;
        }
        else if (name == "mq" && hasValue)
        {
            ret["MaterialQuality"] = ToInt(value);
            ++i;
        }
        else if (name == "tq" && hasValue)
        {
            ret["TextureQuality"] = ToInt(value);
            ++i;
        }
        else if (name == "tf" && hasValue)
        {
            ret["TextureFilterMode"] = ToInt(value);
            ++i;
        }
        else if (name == "af" && hasValue)
        {
            // Anisotropy implies the anisotropic filter mode.
            ret["TextureFilterMode"] = 3;
            ret["TextureAnisotropy"] = ToInt(value);
            ++i;
        }
        else if (name == "touch")
            ret["TouchEmulation"] = true;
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
