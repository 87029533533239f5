// The engine front: creates the subsystems, configures them from the engine parameters and runs frames.
#pragma once

#include <Morvek/Engine/EngineParameters.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector.h>

namespace Morvek
{

class Console;
class DebugHud;

/// Creates and registers every other subsystem, configures them once from a map of engine parameters
/// keyed by parameter name (EngineParameters.h), then runs the frame loop: each RunFrame
/// advances the frame clock, sends the update events, renders and waits in the frame limiter.
///
/// The subsystems are owned by the Context; the engine finds them there each time. Main thread only.
class Engine : public Object
{
    MORVEK_OBJECT(Engine, Object);

public:
    /// Registers itself and creates Time, WorkQueue, FileSystem, ResourceCache, Input and Audio, in that order.
    /// The graphics device and the renderer are created by Initialize unless the engine runs headless.
    explicit Engine(Context* context);
    ~Engine() override;

    /// Configure the subsystems from the parameters. True on success and, without doing anything, when
    /// already initialised. False when a resource path is missing, a package cannot be opened or no window
    /// can be opened; what was done before the failure stays. A failure is reported (ReportDiagnostic)
    /// with the step that failed and its cause, and kept as the initialisation error.
    bool Initialize(const VariantMap& parameters);
    /// One frame: "BeginFrame", the update events, rendering, the frame limiter, "EndFrame". Does nothing
    /// once the engine is exiting. Before a successful Initialize no frame runs: the engine turns exiting, so
    /// that a frame loop ends, and says so once (ReportDiagnostic).
    void RunFrame();
    /// Close the window (when there is one) and mark the engine exiting.
    void Exit();
    /// The developer console subsystem, created and registered on the first call; null when headless or not
    /// initialised.
    Console* CreateConsole();
    /// The debug HUD subsystem, created and registered on the first call; null when headless or not initialised.
    DebugHud* CreateDebugHud();

    /// Frame-rate limit; negative values become 0 (no limit).
    void SetMaxFps(int fps);
    /// Frame-rate limit while the window has no input focus; negative values become 0 (none).
    void SetMaxInactiveFps(int fps);
    /// Frame times count at most 1 / fps seconds; negative values become 0 (no cap).
    void SetMinFps(int fps);
    /// Number of frame times averaged into the time step, clamped to 1..20.
    void SetTimeStepSmoothing(int frames);
    /// Skip the update events while the window is minimised.
    void SetPauseMinimized(bool enable);
    /// Exit when "ExitRequested" arrives.
    void SetAutoExit(bool enable);

    /// Nothing to dump: the engine keeps no profiler and no log.
    void DumpProfiler() {}
    void DumpResources(bool dumpFileName = false) { (void)dumpFileName; }
    void DumpMemory() {}

    int GetMaxFps() const { return maxFps_; }
    int GetMaxInactiveFps() const { return maxInactiveFps_; }
    int GetMinFps() const { return minFps_; }
    int GetTimeStepSmoothing() const { return timeStepSmoothing_; }
    bool GetPauseMinimized() const { return pauseMinimized_; }
    bool GetAutoExit() const { return autoExit_; }
    /// Time step in seconds that the next frame will use.
    float GetNextTimeStep() const { return timeStep_; }
    bool IsInitialized() const { return initialized_; }
    bool IsExiting() const { return exiting_; }
    bool IsHeadless() const { return headless_; }
    /// The step at which the last Initialize failed and why, such as "Could not set up the resource
    /// folders: resource folder not found: /games/Data"; empty when none failed.
    const String& GetInitializationError() const { return initializationError_; }

    /// Send "Update", "PostUpdate", "RenderUpdate" and "PostRenderUpdate" with the time step.
    void Update();
    /// Draw the frame through the graphics device; nothing when headless or without a window.
    void Render();
    /// Wait until the frame has lasted as long as the frame-rate limit asks, then measure it and compute
    /// the time step of the next frame.
    void ApplyFrameLimit();

    /// Tune the whole process for a game's frames and loads: glibc keeps freed heap memory and serves blocks
    /// below 32 MB from the heap, 48 MB of heap are reserved and advised for huge pages, and pugixml takes its
    /// document pages from huge-page blocks (XMLFile::UseHugePageMemory). Every part outlives the engine and
    /// concerns every library in the process, so the program asks for it, once, before Initialize (the player
    /// does); an engine never does it on its own.
    static void TuneProcess();
    /// Build an engine parameter map from command-line arguments; unknown switches and other arguments
    /// are ignored.
    static VariantMap ParseParameters(const Vector<String>& arguments);
    /// Whether the map holds the parameter.
    static bool HasParameter(const VariantMap& parameters, const String& parameter);
    /// The stored value of a parameter, or the default when the map does not hold it.
    static const Variant& GetParameter(const VariantMap& parameters, const String& parameter,
        const Variant& defaultValue = Variant::EMPTY);

protected:
    /// Add one measured frame time (microseconds) to the smoothing history and compute the next time step.
    void AddFrameTime(long long elapsedUSec);

private:
    /// Add the resource directories, packages and autoload folders; false when one cannot be added.
    bool InitializeResourceCache(const VariantMap& parameters);
    /// Record and report why initialisation failed at a step; returns false.
    bool FailInitialization(const String& step, const String& reason);
    /// Open the window in the requested screen mode and apply the renderer's settings; false when no
    /// window could be opened.
    bool InitializeGraphics(const VariantMap& parameters);
    /// Whether a graphics device with an open window exists.
    bool HasWindow() const;
    void DoExit();
    void HandleExitRequested(StringHash eventType, VariantMap& eventData);

    /// Time since the last frame-limiter reading.
    HiresTimer frameTimer_;
    /// Recent frame times in seconds, oldest first.
    PODVector<float> lastTimeSteps_;
    float timeStep_;
    int timeStepSmoothing_;
    int minFps_;
    int maxFps_;
    int maxInactiveFps_;
    bool pauseMinimized_;
    bool autoExit_;
    bool initialized_;
    bool exiting_;
    bool headless_;
    /// Audio output was stopped because the window is minimised.
    bool audioPaused_;
    /// RunFrame before a successful Initialize has been reported.
    bool uninitializedFrameReported_;
    /// Why the last Initialize failed.
    String initializationError_;
};

}
