#include <Morvek/Engine/Application.h>
#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/ProcessUtils.h>

#include <new>

namespace Morvek
{

Application::Application(Context* context) :
    Object(context),
    engineParameters_(Engine::ParseParameters(GetArguments())),
    engine_(new Engine(context))
{
    SubscribeToEvent(E_LOGMESSAGE, MORVEK_HANDLER(Application, HandleLogMessage));
}

Application::~Application() = default;

int Application::Run()
{
    try
    {
        Setup();
        if (exitCode_)
            return exitCode_;

        if (!engine_->Initialize(engineParameters_))
        {
            ErrorExit();
            return exitCode_;
        }

        Start();
        if (exitCode_)
            return exitCode_;

        while (!engine_->IsExiting())
            engine_->RunFrame();

        Stop();
        return exitCode_;
    }
    catch (std::bad_alloc&)
    {
        ErrorDialog(GetTypeName(), "An out-of-memory error occurred. The application will now exit.");
        return 1;
    }
}

void Application::ErrorExit(const String& message)
{
    engine_->Exit();
    exitCode_ = 1;

    if (!message.Empty())
        ErrorDialog(GetTypeName(), message);
    else if (!startupErrors_.Empty())
        ErrorDialog(GetTypeName(), startupErrors_);
    else
        ErrorDialog(GetTypeName(), "Application has been terminated due to unexpected error.");
}

void Application::HandleLogMessage(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace LogMessage;
    const Variant& level = eventData[P_LEVEL];
    if (level.GetType() != VAR_INT || level.GetInt() != 3)
        return;

    String message = eventData[P_MESSAGE].GetString();
    // Drop a "[time] " style prefix.
    const unsigned bracket = message.Find(']');
    if (bracket != NPOS)
        message = message.Substring(Min(bracket + 2, message.Length()));
    startupErrors_ += message + "\n";
}

}
