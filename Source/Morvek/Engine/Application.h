// Base of the program: owns the engine and runs set-up, initialisation, the frame loop and shut-down.
#pragma once

#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/SharedPtr.h>

namespace Morvek
{

class Engine;

/// The process's one application. Run calls Setup, initialises the engine with the engine parameters,
/// calls Start, runs frames until the engine exits and calls Stop. A failure anywhere ends the program
/// through ErrorExit with exit code 1 and an error dialog.
class Application : public Object
{
    MORVEK_OBJECT(Application, Object);

public:
    /// Parses the engine parameters from the argument list and creates the engine.
    explicit Application(Context* context);
    ~Application() override;

    /// Before the engine initialises: may change the engine parameters.
    virtual void Setup() {}
    /// After the engine initialised, before the first frame.
    virtual void Start() {}
    /// After the last frame.
    virtual void Stop() {}

    /// Run the whole program; returns the process exit code.
    int Run();
    /// End the program with exit code 1: the engine exits and an error dialog titled with the type name
    /// shows the message, else the collected start-up errors, else a generic text. Below it follow the
    /// causes reported (ReportDiagnostic) since the innermost open DiagnosticCapture began: Run opens one
    /// around Setup, engine initialisation and Start. Returns to the caller.
    void ErrorExit(const String& message = String::EMPTY);

    Engine* GetEngine() const { return engine_; }
    const VariantMap& GetEngineParameters() const { return engineParameters_; }
    int GetExitCode() const { return exitCode_; }
    const String& GetStartupErrors() const { return startupErrors_; }

protected:
    /// Collects error-level "LogMessage" texts for the error dialog.
    void HandleLogMessage(StringHash eventType, VariantMap& eventData);

    /// Parsed before the engine is created.
    VariantMap engineParameters_;
    SharedPtr<Engine> engine_;
    String startupErrors_;
    int exitCode_ = 0;
};

}
