#include "MorvekPlayer.h"

#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

namespace Morvek
{

MorvekPlayer::MorvekPlayer(Context* context) : Application(context) {}

void MorvekPlayer::Setup()
{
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

    engineParameters_["LogName"] =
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

    scriptFile_ = GetSubsystem<ResourceCache>()->GetResource<ScriptFile>(scriptFileName_);
    if (scriptFile_ && scriptFile_->Execute("void Start()"))
    {
        SubscribeToEvent(scriptFile_, E_RELOADSTARTED, MORVEK_HANDLER(MorvekPlayer, HandleScriptReloadStarted));
        SubscribeToEvent(scriptFile_, E_RELOADFINISHED, MORVEK_HANDLER(MorvekPlayer, HandleScriptReloadFinished));
        SubscribeToEvent(scriptFile_, E_RELOADFAILED, MORVEK_HANDLER(MorvekPlayer, HandleScriptReloadFailed));
        return;
    }

    ErrorExit();
}

void MorvekPlayer::Stop()
{
    if (scriptFile_ && scriptFile_->GetFunction("void Stop()"))
        scriptFile_->Execute("void Stop()");
}

void MorvekPlayer::HandleScriptReloadStarted(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (scriptFile_ && scriptFile_->GetFunction("void Stop()"))
        scriptFile_->Execute("void Stop()");
}

void MorvekPlayer::HandleScriptReloadFinished(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (scriptFile_ && !scriptFile_->Execute("void Start()"))
    {
        // The cache still holds the file: nothing of it may reach this player any more.
        UnsubscribeFromEvents(scriptFile_);
        scriptFile_.Reset();
        ErrorExit();
    }
}

void MorvekPlayer::HandleScriptReloadFailed(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    if (!scriptFile_)
        return;
    UnsubscribeFromEvents(scriptFile_);
    scriptFile_.Reset();
    ErrorExit();
}

}
