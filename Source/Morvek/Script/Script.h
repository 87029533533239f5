// The script subsystem: owns the script engine and registers the script API.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Script/FrameCall.h>

class asIScriptContext;
class asIScriptEngine;
class asIScriptFunction;
class asIScriptObject;
class asITypeInfo;
struct asSMessageInfo;

namespace Morvek
{

/// Deepest nesting of script executions; deeper calls raise a script exception instead of exhausting the
/// native stack.
inline constexpr unsigned MAX_SCRIPT_NESTING_LEVEL = 64;

class Scene;
class ScriptFile;
class ScriptInstance;

/// Form of the script API listing.
enum DumpMode
{
    /// Documentation pages with the event and attribute lists.
    DOXYGEN = 0,
    /// A header that declares the script API for code completion in editors.
    C_HEADER,
};

class Script : public Object
{
    MORVEK_OBJECT(Script, Object);

public:
    explicit Script(Context* context);
    ~Script() override;

    /// Whether the linked library's version is the one the engine was built against.
    static bool IsLibraryVersionSupported(const char* libraryVersion);

    /// Compile and run one line of script code. False when it could not be compiled or run; a script
    /// exception still counts as run.
    bool Execute(const String& line);
    /// Receive "ConsoleCommand" events addressed to "Script".
    void SetExecuteConsoleCommands(bool enable);
    /// The script file whose module one-line commands are compiled in; null for a module of their own.
    void SetDefaultScriptFile(ScriptFile* file);
    ScriptFile* GetDefaultScriptFile() const;
    /// The scene scripts see when they run outside any script object on a node.
    void SetDefaultScene(Scene* scene);
    Scene* GetDefaultScene() const;
    /// List the registered script API through the log's raw write. The documentation form also lists the
    /// events of the event headers under sourceTree and the attributes of every registered type.
    void DumpAPI(DumpMode mode = DOXYGEN, const String& sourceTree = String());

    asIScriptEngine* GetScriptEngine() const { return scriptEngine_; }
    asIScriptContext* GetImmediateContext() const { return immediateContext_; }
    /// The context of the current nesting level, created on demand. Null (with a script exception on the
    /// running context) once the nesting is too deep. The caller prepares it.
    asIScriptContext* GetExecutionContext();
    /// Run a method that takes one float on an object, for calls repeated every frame, on the context of the
    /// current nesting level: the float goes straight to the parameter, and the context stays prepared with
    /// the method, so that calling the same method on the next object prepares little (unless built to use the
    /// library's public calls only: see FrameCall). The context takes no
    /// reference to the object: the caller keeps it alive until the call has returned. False when the call
    /// could not run; a run that a script exception ended still counts as run.
    bool ExecuteFrameCall(asIScriptObject* object, asIScriptFunction* method, float value)
    {
        // A level's context, once made, lives as long as this subsystem.
        asIScriptContext* context = scriptNestingLevel_ < scriptFileContexts_.Size()
            ? scriptFileContexts_[scriptNestingLevel_]
            : GetLevelContext();
        return frameCall_.Execute(context, object, method, value, scriptNestingLevel_);
    }
    /// Keep the reference an instance let go of while a call of the object may still run.
    void DeferRelease(ScriptInstance* owner, asIScriptObject* object) { frameCall_.DeferRelease(owner, object); }
    /// Release the references an instance let go of, in the order it let go of them.
    void ReleaseDeferredObjects(ScriptInstance* owner) { frameCall_.ReleaseDeferredObjects(owner); }
    /// Remember which instance owns a script object (the object's user data), so that "node", "self" and
    /// "scene" are answered for its methods without asking the script engine, which reads user data under a
    /// lock and by a search. The owner forgets the object before it lets it go.
    void SetKnownObjectOwner(asIScriptObject* object, ScriptInstance* owner)
    {
        knownObject_ = object;
        knownOwner_ = owner;
    }
    void ForgetKnownObject(asIScriptObject* object)
    {
        if (knownObject_ == object)
            SetKnownObjectOwner(nullptr, nullptr);
    }
    const void* GetKnownObject() const { return knownObject_; }
    ScriptInstance* GetKnownObjectOwner() const { return knownOwner_; }
    bool GetExecuteConsoleCommands() const { return executeConsoleCommands_; }
    unsigned GetNestingLevel() const { return scriptNestingLevel_; }
    void IncNestingLevel() { ++scriptNestingLevel_; }
    void DecNestingLevel() { --scriptNestingLevel_; }
    /// The object type of a declaration, cached by the address of the text (pass literals).
    asITypeInfo* GetObjectType(const char* declaration);
    void ClearObjectTypeCache();
    Mutex& GetModuleMutex() { return moduleMutex_; }
    /// Whether every registration of the script API was accepted.
    bool IsAPIValid() const { return apiValid_; }

    /// Compiler message sink: kept as the last message and reported (ReportDiagnostic) as
    /// "file:row,col: error|warning|info: text".
    void MessageCallback(const asSMessageInfo* msg);
    /// Exception sink of every context: formats the report with its call stack, keeps it as the last
    /// message and reports it as an error at the exception's position, the first time it occurs.
    void ExceptionCallback(asIScriptContext* context);

    /// The last compiler message or exception report, formatted as the engine formats it.
    const String& GetLastMessage() const { return lastMessage_; }

private:
    void HandleConsoleCommand(StringHash eventType, VariantMap& eventData);
    asIScriptContext* GetLevelContext();

    asIScriptEngine* scriptEngine_ = nullptr;
    asIScriptContext* immediateContext_ = nullptr;
    WeakPtr<ScriptFile> defaultScriptFile_;
    WeakPtr<Scene> defaultScene_;
    PODVector<asIScriptContext*> scriptFileContexts_;
    asIScriptObject* knownObject_ = nullptr;
    ScriptInstance* knownOwner_ = nullptr;
    HashMap<const char*, asITypeInfo*> objectTypes_;
    Mutex moduleMutex_;
    unsigned scriptNestingLevel_ = 0;
    /// The every-frame calls' fast path and the releases that wait for them.
    FrameCall frameCall_;
    bool executeConsoleCommands_ = false;
    bool apiValid_ = false;
    String lastMessage_;
    /// Exception reports already told, each with its call stack.
    HashSet<String> reportedExceptions_;
};

/// Register the script type "Array<T>", "String", "Dictionary", "ScriptObject" and every API area on the
/// engine in the fixed order. Returns false when the engine refused a registration of the script types.
bool RegisterScriptAPI(asIScriptEngine* engine);

}
