#include "MorvekPlayer.h"

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/PackageFile.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

namespace Morvek
{

MorvekPlayer::MorvekPlayer(Context* context) : Application(context) {}

void MorvekPlayer::Setup()
{
    // A game's frames and loads want the process tuned; a library embedding the engine decides for itself.
    Engine::TuneProcess();

    auto* fileSystem = GetSubsystem<FileSystem>();
    const String commandFileName = fileSystem->GetProgramDir() + "Data/CommandLine.txt";
    if (GetArguments().Empty() && fileSystem->FileExists(commandFileName))
    {
        SharedPtr<File> commandFile(new File(context_, commandFileName, FILE_READ));
        const String commandLine = commandFile->ReadLine();
        commandFile->Close();
        // The line replaces the (empty) argument list; it holds no program name.
        ParseArguments(commandLine, false);
        engineParameters_ = Engine::ParseParameters(GetArguments());
    }

    // Only the first argument can name the script.
    scriptFileName_.Clear();
    const Vector<String>& arguments = GetArguments();
    if (!arguments.Empty() && !arguments[0].StartsWith("-"))
        scriptFileName_ = GetInternalPath(arguments[0]);
    if (scriptFileName_.Empty())
        scriptFileName_ = GetInternalPath("demo.asc");

    engineParameters_[EP_LOG_NAME] =
        fileSystem->GetAppPreferencesDir("morvek", "logs") + GetFileNameAndExtension(scriptFileName_) + ".log";
}

void MorvekPlayer::Start()
{
    const String extension = GetExtension(scriptFileName_);
    if (extension == ".lua" || extension == ".luc")
    {
        ErrorExit("Lua is not enabled!");
        return;
    }

    context_->RegisterSubsystem(new Script(context_));

    auto* cache = GetSubsystem<ResourceCache>();
    String loadMessages;
    {
        DiagnosticCapture loading;
        scriptFile_ = cache->GetResource<ScriptFile>(scriptFileName_);
        loadMessages = loading.TakeText();
    }

    if (!scriptFile_)
    {
        if (!cache->Exists(scriptFileName_))
            ExitWithCause("Script file not found: " + scriptFileName_ + "\n" + DescribeResourceLocations());
        else
            ExitWithCause(JoinLines("Script file could not be loaded: " + scriptFileName_, loadMessages));
        return;
    }
    // Warnings of a script that compiled.
    ReportDiagnostic(loadMessages);

    if (!StartScript())
        return;
    SubscribeToEvent(scriptFile_, E_RELOADSTARTED, MORVEK_HANDLER(MorvekPlayer, HandleScriptReloadStarted));
    SubscribeToEvent(scriptFile_, E_RELOADFINISHED, MORVEK_HANDLER(MorvekPlayer, HandleScriptReloadFinished));
    SubscribeToEvent(scriptFile_, E_RELOADFAILED, MORVEK_HANDLER(MorvekPlayer, HandleScriptReloadFailed));
}

void MorvekPlayer::Stop()
{
    if (scriptFile_ && scriptFile_->GetFunction("void Stop()"))
        scriptFile_->Execute("void Stop()");
}

bool MorvekPlayer::StartScript()
{
    if (scriptFile_->Execute("void Start()"))
        return true;

    if (!scriptFile_->GetFunction("void Start()"))
        ExitWithCause("Script file " + scriptFile_->GetName() + " has no function \"void Start()\"");
    else
        ExitWithCause("The function \"void Start()\" of " + scriptFile_->GetName() + " could not be run");
    return false;
}

void MorvekPlayer::ExitWithCause(const String& cause)
{
    ReportDiagnostic(cause);
    ErrorExit();
}

String MorvekPlayer::DescribeResourceLocations() const
{
    auto* cache = GetSubsystem<ResourceCache>();
    String text = "Resource folders searched:";
    for (const String& dir : cache->GetResourceDirs())
        text += " " + dir;
    if (cache->GetResourceDirs().Empty())
        text += " none";
    if (!cache->GetPackageFiles().Empty())
    {
        text += "\nResource packages searched:";
        for (const SharedPtr<PackageFile>& package : cache->GetPackageFiles())
            text += " " + package->GetName();
    }
    return text;
}

String MorvekPlayer::JoinLines(const String& first, const String& rest)
{
    return rest.Empty() ? first : first + "\n" + rest;
}

void MorvekPlayer::HandleScriptReloadStarted(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (scriptFile_ && scriptFile_->GetFunction("void Stop()"))
        scriptFile_->Execute("void Stop()");
    // What the reload reports (compiler messages) explains a failure that ends the program.
    reloadCapture_ = std::make_unique<DiagnosticCapture>();
}

void MorvekPlayer::HandleScriptReloadFinished(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // Warnings of the new script stay in the reload's capture: told after the start, or as part of the
    // reason when it fails.
    if (scriptFile_ && !StartScript())
    {
        // The cache still holds the file: nothing of it may reach this player any more.
        UnsubscribeFromEvents(scriptFile_);
        scriptFile_.Reset();
    }
    reloadCapture_.reset();
}

void MorvekPlayer::HandleScriptReloadFailed(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!scriptFile_)
        return;
    const String messages = reloadCapture_ ? reloadCapture_->TakeText() : String::EMPTY;
    ExitWithCause(JoinLines("Script file could not be reloaded: " + scriptFile_->GetName(), messages));
    UnsubscribeFromEvents(scriptFile_);
    scriptFile_.Reset();
    reloadCapture_.reset();
}

}
