#include <Morvek/Engine/Application.h>
#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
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
        // Each step that can end the program collects the causes of its failure for the error message;
        // what a step that succeeded collected (script warnings, say) still reaches standard error.
        {
            DiagnosticCapture capture;
            Setup();
            if (exitCode_)
                return exitCode_;
        }

        {
            DiagnosticCapture capture;
            if (!engine_->Initialize(engineParameters_))
            {
                ErrorExit();
                return exitCode_;
            }
        }

        {
            DiagnosticCapture capture;
            Start();
            if (exitCode_)
                return exitCode_;
        }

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

    String text;
    if (!message.Empty())
        text = message;
    else if (!startupErrors_.Empty())
        text = startupErrors_;
    else
        text = "Application has been terminated due to unexpected error.";

    // The causes go below the first line, so that the message still begins as it always does.
    DiagnosticCapture* capture = DiagnosticCapture::GetCurrent();
    const String causes = capture ? capture->TakeText() : String::EMPTY;
    if (!causes.Empty())
    {
        if (!text.EndsWith("\n"))
            text += '\n';
        text += causes;
    }

    ErrorDialog(GetTypeName(), text);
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
