/*
 * Runs a shell command or a program with arguments on a worker thread and passes its exit code to
 * Complete. Start reports -1 when the thread cannot be run, and each destructor calls Stop while
 * the command data is still alive.
 */
#include <Morvek/Resources/AsyncExecRequest.h>

#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ProcessUtils.h>
#include <Morvek/Resources/FileSystem.h>

#include <string>
#include <vector>

namespace Morvek
{

AsyncExecRequest::AsyncExecRequest(unsigned& requestID) : requestID_(requestID)
{
    // The request keeps the counter's value from before the increment, and the counter skips
    // 0xffffffff by restarting at 1: e.g. 0xfffffffe is handed out and the counter becomes 1.
    ++requestID;
    if (requestID == 0xffffffffu)
        requestID = 1;
}

void AsyncExecRequest::Start()
{
    if (!Run())
        Complete(-1);
}

AsyncSystemCommand::AsyncSystemCommand(unsigned& requestID, const String& commandLine) :
    AsyncExecRequest(requestID),
    commandLine_(commandLine)
{
}

AsyncSystemCommand::~AsyncSystemCommand() { Stop(); }

void AsyncSystemCommand::ThreadFunction()
{
    InitFPU();
    Complete(Platform::RunShellCommand(commandLine_.CString()));
}

AsyncSystemRun::AsyncSystemRun(unsigned& requestID, const String& fileName, const Vector<String>& arguments) :
    AsyncExecRequest(requestID),
    fileName_(fileName),
    arguments_(arguments)
{
}

AsyncSystemRun::~AsyncSystemRun() { Stop(); }

void AsyncSystemRun::ThreadFunction()
{
    InitFPU();
    std::vector<std::string> arguments;
    // Each argument is copied with its explicit length, so every std::string keeps exactly the
    // String's length.
    arguments.reserve(arguments_.Size());
    for (const String& argument : arguments_)
        arguments.emplace_back(argument.CString(), argument.Length());
    Complete(Platform::RunProgram(GetNativePath(fileName_).CString(), arguments));
}

}
