// The player application: runs a game's script file.
#pragma once

#include <Morvek/Engine/Application.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/SharedPtr.h>

#include <memory>

namespace Morvek
{

class ScriptFile;

/// Takes the game's script file from the first argument ("demo.asc" without one), starts the script
/// subsystem, runs the script's "void Start()" before the first frame and its "void Stop()" after the last.
/// A reload of the script file stops and starts it again.
class MorvekPlayer : public Application
{
    MORVEK_OBJECT(MorvekPlayer, Application);

public:
    explicit MorvekPlayer(Context* context);

    /// Read the arguments from "Data/CommandLine.txt" beside the program when there are none, and pick
    /// the script file.
    void Setup() override;
    /// Load the script file and run its "void Start()"; exit with an error when either fails.
    void Start() override;
    /// Run the script's "void Stop()" when it has one.
    void Stop() override;

    const String& GetScriptFileName() const { return scriptFileName_; }

private:
    /// Run the script's "void Start()"; exit with the reason when it is missing or cannot be run.
    bool StartScript();
    /// Report the cause and exit: the error message shows it below its first line.
    void ExitWithCause(const String& cause);
    /// The resource folders and packages in which the script file was looked for.
    String DescribeResourceLocations() const;
    static String JoinLines(const String& first, const String& rest);

    void HandleScriptReloadStarted(StringHash eventType, VariantMap& eventData);
    void HandleScriptReloadFinished(StringHash eventType, VariantMap& eventData);
    void HandleScriptReloadFailed(StringHash eventType, VariantMap& eventData);

    String scriptFileName_;
    SharedPtr<ScriptFile> scriptFile_;
    /// Open from the start of a reload of the script file until it finished or failed.
    std::unique_ptr<DiagnosticCapture> reloadCapture_;
};

}
