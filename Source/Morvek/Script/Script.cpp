#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/IOEvents.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptArray.h>
#include <Morvek/Script/ScriptContextFunctions.h>
#include <Morvek/Script/ScriptDictionary.h>
#include <Morvek/Script/ScriptFile.h>
#include <Morvek/Script/ScriptInstance.h>
#include <Morvek/Script/ScriptString.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

#include <angelscript.h>

#include <cstdlib>
#include <cstring>

namespace Morvek
{

namespace
{

// Nested application-to-script calls that one context may stack (comparisons calling script methods and
// the like); the engine raises a script exception past it.
constexpr int MAX_NESTED_CALLS = 100;
// Script-to-script calls one context may stack, and the bytes its data stack may take: runaway recursion
// ends in a "Stack overflow" exception instead of running until memory is gone. The call stack is reserved
// whole up front (untouched memory costs nothing): the library grows it ten calls at a time, which makes a
// deep recursion quadratic.
constexpr int MAX_CALL_STACK_SIZE = 100000;
constexpr int MAX_STACK_SIZE = 64 << 20;
// Call-stack levels an exception report lists from the innermost and from the outermost end.
constexpr unsigned REPORTED_INNER_LEVELS = 32;
constexpr unsigned REPORTED_OUTER_LEVELS = 8;

/// Distinct exception reports remembered so that each reaches the user once; past it they start over.
constexpr unsigned MAX_REPORTED_EXCEPTIONS = 256;

const char* GetMessageKind(asEMsgType type)
{
    switch (type)
    {
    case asMSGTYPE_ERROR:
        return "error";
    case asMSGTYPE_WARNING:
        return "warning";
    default:
        return "info";
    }
}

}

bool RegisterScriptAPI(asIScriptEngine* engine)
{
    bool ok = RegisterArray(engine);
    ok &= RegisterString(engine);
    ok &= RegisterDictionary(engine);
    BindScriptObjectInterface(engine);
    ok &= engine->GetTypeInfoByName("ScriptObject") != nullptr;
    BindMathScriptApi(engine);
    BindCoreScriptApi(engine);
    BindIOScriptApi(engine);
    BindResourceScriptApi(engine);
    BindSceneScriptApi(engine);
    BindGraphicsScriptApi(engine);
    BindInputScriptApi(engine);
    BindAudioScriptApi(engine);
    BindUIScriptApi(engine);
    BindScriptHostScriptApi(engine);
    BindEngineScriptApi(engine);
    return ok;
}

bool Script::IsLibraryVersionSupported(const char* libraryVersion)
{
    return libraryVersion && strcmp(libraryVersion, ANGELSCRIPT_VERSION_STRING) == 0;
}

Script::Script(Context* context) : Object(context)
{
    // Only the library we were built against: its interfaces and object layouts are what we compiled.
    if (!IsLibraryVersionSupported(asGetLibraryVersion()))
    {
        ReportDiagnostic(ToString("Scripts cannot run: the script library is version %s, this engine was built "
                                  "against %s",
            asGetLibraryVersion(), ANGELSCRIPT_VERSION_STRING));
        return;
    }
    scriptEngine_ = asCreateScriptEngine(ANGELSCRIPT_VERSION);
    if (!scriptEngine_)
    {
        ReportDiagnostic("Scripts cannot run: the script library created no script engine");
        return;
    }

    scriptEngine_->SetUserData(this);
    scriptEngine_->SetEngineProperty(asEP_USE_CHARACTER_LITERALS, 1);
    scriptEngine_->SetEngineProperty(asEP_ALLOW_UNSAFE_REFERENCES, 1);
    scriptEngine_->SetEngineProperty(asEP_ALLOW_IMPLICIT_HANDLE_TYPES, 1);
    scriptEngine_->SetEngineProperty(asEP_BUILD_WITHOUT_LINE_CUES, 1);
    // Registered get_ and set_ functions are properties.
    scriptEngine_->SetEngineProperty(asEP_PROPERTY_ACCESSOR_MODE, 2);
    scriptEngine_->SetEngineProperty(asEP_MAX_NESTED_CALLS, MAX_NESTED_CALLS);
    scriptEngine_->SetEngineProperty(asEP_MAX_CALL_STACK_SIZE, MAX_CALL_STACK_SIZE);
    scriptEngine_->SetEngineProperty(asEP_INIT_CALL_STACK_SIZE, MAX_CALL_STACK_SIZE);
    scriptEngine_->SetEngineProperty(asEP_MAX_STACK_SIZE, MAX_STACK_SIZE);
    scriptEngine_->SetMessageCallback(asMETHOD(Script, MessageCallback), this, asCALL_THISCALL);

    immediateContext_ = scriptEngine_->CreateContext();
    immediateContext_->SetExceptionCallback(asMETHOD(Script, ExceptionCallback), this, asCALL_THISCALL);
    // Found from a running script without the engine's lock on its own user data.
    immediateContext_->SetUserData(this);
    NoteScriptContextChange();

    ScriptFile::RegisterObject(context);
    ScriptInstance::RegisterObject(context);

    apiValid_ = RegisterScriptAPI(scriptEngine_);

    SetExecuteConsoleCommands(true);
}

Script::~Script()
{
    if (immediateContext_)
        immediateContext_->Release();
    for (asIScriptContext* context : scriptFileContexts_)
        context->Release();
    NoteScriptContextChange();
    if (scriptEngine_)
        scriptEngine_->ShutDownAndRelease();
}

bool Script::Execute(const String& line)
{
    ClearObjectTypeCache();
    if (!scriptEngine_)
        return false;

    const String wrapped = "void f(){\n" + line + ";\n}";
    ScriptFile* defaultFile = defaultScriptFile_.Get();
    asIScriptModule* module = defaultFile ? defaultFile->GetScriptModule() : nullptr;
    if (!module)
    {
        MutexLock lock(moduleMutex_);
        module = scriptEngine_->GetModule("ExecuteImmediate", asGM_CREATE_IF_NOT_EXISTS);
    }
    if (!module)
        return false;

    asIScriptFunction* function = nullptr;
    if (module->CompileFunction("", wrapped.CString(), -1, 0, &function) < 0)
        return false;
    if (immediateContext_->Prepare(function) < 0)
    {
        function->Release();
        return false;
    }
    const bool success = immediateContext_->Execute() >= 0;
    immediateContext_->Unprepare();
    function->Release();
    return success;
}

void Script::SetExecuteConsoleCommands(bool enable)
{
    if (enable == executeConsoleCommands_)
        return;
    executeConsoleCommands_ = enable;
    if (enable)
        SubscribeToEvent(E_CONSOLECOMMAND, MORVEK_HANDLER(Script, HandleConsoleCommand));
    else
        UnsubscribeFromEvent(E_CONSOLECOMMAND);
}

void Script::SetDefaultScriptFile(ScriptFile* file) { defaultScriptFile_ = file; }

ScriptFile* Script::GetDefaultScriptFile() const { return defaultScriptFile_.Get(); }

void Script::SetDefaultScene(Scene* scene) { defaultScene_ = scene; }

Scene* Script::GetDefaultScene() const { return defaultScene_.Get(); }

asIScriptContext* Script::GetExecutionContext()
{
    // Whatever the caller prepares may move the arguments of the next frame call.
    frameCall_.Forget();
    return GetLevelContext();
}

asIScriptContext* Script::GetLevelContext()
{
    if (!scriptEngine_)
        return nullptr;
    if (scriptNestingLevel_ >= MAX_SCRIPT_NESTING_LEVEL)
    {
        // Each level runs on the native stack of the one above it.
        if (asIScriptContext* active = asGetActiveContext())
            active->SetException("Too many nested calls");
        return nullptr;
    }
    while (scriptFileContexts_.Size() <= scriptNestingLevel_)
    {
        asIScriptContext* context = scriptEngine_->CreateContext();
        context->SetExceptionCallback(asMETHOD(Script, ExceptionCallback), this, asCALL_THISCALL);
        context->SetUserData(this);
        NoteScriptContextChange();
        scriptFileContexts_.Push(context);
    }
    return scriptFileContexts_[scriptNestingLevel_];
}

asITypeInfo* Script::GetObjectType(const char* declaration)
{
    auto it = objectTypes_.Find(declaration);
    if (it != objectTypes_.End())
        return it->second_;
    asITypeInfo* type = nullptr;
    if (scriptEngine_)
        type = scriptEngine_->GetTypeInfoById(scriptEngine_->GetTypeIdByDecl(declaration));
    objectTypes_[declaration] = type;
    return type;
}

void Script::ClearObjectTypeCache() { objectTypes_.Clear(); }

void Script::MessageCallback(const asSMessageInfo* msg)
{
    const char* section = msg->section ? msg->section : "";
    const char* text = msg->message ? msg->message : "";
    lastMessage_ = ToString("%s:%d,%d %s", section, msg->row, msg->col, text);
    ReportDiagnostic(ToString("%s:%d,%d: %s: %s", section, msg->row, msg->col, GetMessageKind(msg->type), text));
}

void Script::ExceptionCallback(asIScriptContext* context)
{
    String callStack = "AngelScript callstack:\n";
    const asUINT levels = context->GetCallstackSize();
    for (asUINT level = 0; level < levels; ++level)
    {
        // A stack overflow leaves a stack far too deep to list whole.
        if (level == REPORTED_INNER_LEVELS && levels > REPORTED_INNER_LEVELS + REPORTED_OUTER_LEVELS)
        {
            const asUINT omitted = levels - REPORTED_INNER_LEVELS - REPORTED_OUTER_LEVELS;
            callStack.AppendWithFormat("\t... %u more levels ...\n", omitted);
            level += omitted - 1;
            continue;
        }
        asIScriptFunction* function = context->GetFunction(level);
        const char* section = nullptr;
        int column = 0;
        const int line = context->GetLineNumber(level, &column, &section);
        // Functions compiled from one-line commands and native levels have no section name.
        callStack.AppendWithFormat("\t%s:%s:%d,%d\n", section ? section : "",
            function ? function->GetDeclaration(true, false, false) : "", line, column);
    }

    asIScriptFunction* function = context->GetExceptionFunction();
    const char* exception = context->GetExceptionString();
    const String description = ToString("Exception '%s' in '%s'\n%s", exception ? exception : "",
        function ? function->GetDeclaration(true, false, false) : "", callStack.CString());

    const char* section = nullptr;
    int column = 0;
    const int line = context->GetExceptionLineNumber(&column, &section);
    if (!section)
        section = "";
    lastMessage_ = ToString("%s:%d,%d - %s", section, line, column, description.CString());

    // The game goes on after an exception, and the same one tends to recur every frame: tell it once.
    String report = ToString("%s:%d,%d: error: %s", section, line, column, description.CString());
    report.Resize(report.Length() - 1);
    if (reportedExceptions_.Contains(report))
        return;
    if (reportedExceptions_.Size() >= MAX_REPORTED_EXCEPTIONS)
        reportedExceptions_.Clear();
    reportedExceptions_.Insert(report);
    ReportDiagnostic(report);
}

void Script::HandleConsoleCommand(StringHash /*eventType*/, VariantMap& eventData)
{
    using namespace ConsoleCommand;
    if (eventData[P_ID].GetString() == GetTypeName())
        Execute(eventData[P_COMMAND].GetString());
}

}
