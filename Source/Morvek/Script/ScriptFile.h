// A compiled script module loaded as a resource.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/HashSet.h>
#include <Morvek/Foundation/SharedArrayPtr.h>
#include <Morvek/Foundation/SharedPtr.h>
#include <Morvek/Foundation/Variant.h>
#include <Morvek/Foundation/Vector.h>
#include <Morvek/Resources/Resource.h>
#include <Morvek/Script/ScriptEventListener.h>

#include <utility>

class asILockableSharedBool;
class asIScriptContext;
class asIScriptEngine;
class asIScriptFunction;
class asIScriptModule;
class asIScriptObject;
class asITypeInfo;

namespace Morvek
{

class Script;
class ScriptFile;

/// A script function call queued to run after a delay.
struct DelayedCall
{
    /// Seconds between runs of a repeating call.
    float period_ = 0.0f;
    /// Seconds left until the next run.
    float delay_ = 0.0f;
    bool repeat_ = false;
    /// Declaration of the function to call, e.g. "void Spawn(int)".
    String declaration_;
    VariantVector parameters_;
};

/// A queue of delayed calls with a count of removals, so that a pass over the queue notices when a call
/// it runs took calls out of it.
struct DelayedCallQueue
{
    /// A new call; the delay (0 when negative or not a number) is also the period.
    void Add(float delay, bool repeat, const String& declaration, const VariantVector& parameters);
    /// Remove the calls of a declaration, or all of them for an empty declaration.
    void Remove(const String& declaration);
    /// Advance every call by the time step and run those due, each at most once, in queue order. A
    /// one-shot call leaves the queue before it runs. The run gets a copy of the call and may queue
    /// calls (reached later in the same pass) or remove any of them.
    template <class Run> void Process(float timeStep, Run run);

    Vector<DelayedCall> calls_;
    unsigned removals_ = 0;
};

template <class Run> void DelayedCallQueue::Process(float timeStep, Run run)
{
    for (unsigned i = 0; i < calls_.Size();)
    {
        DelayedCall& call = calls_[i];
        call.delay_ -= timeStep;
        if (call.delay_ > 0.0f)
        {
            ++i;
            continue;
        }
        if (!call.repeat_)
        {
            const DelayedCall done = std::move(call);
            calls_.Erase(i);
            run(done);
            continue;
        }

        // However many periods the step spans, the call runs once.
        call.delay_ += call.period_;
        const DelayedCall running = call;
        const unsigned removals = removals_;
        run(running);
        // Calls removed by the run may have moved this one down or taken it away: move on only while the
        // call still stands at this index.
        if (removals == removals_ ||
            (i < calls_.Size() && calls_[i].declaration_ == running.declaration_ &&
                calls_[i].repeat_ == running.repeat_ && calls_[i].period_ == running.period_ &&
                calls_[i].parameters_ == running.parameters_))
            ++i;
    }
}

/// Receives engine events for one script object of a script file, or for the file's global functions,
/// and runs the script function each subscription carries.
class ScriptEventInvoker : public Object
{
    MORVEK_OBJECT(ScriptEventInvoker, Object);

public:
    /// Object may be null for global functions.
    ScriptEventInvoker(ScriptFile* file, asIScriptObject* object);
    ~ScriptEventInvoker() override;

    /// Subscribe the script function (a method of the object, or a global function) to the event.
    void AddEventHandler(Object* sender, StringHash eventType, asIScriptFunction* function);
    /// Whether the object has been destroyed; never for global functions.
    bool IsObjectExpired() const;
    asIScriptObject* GetObject() const { return object_; }

private:
    void HandleScriptEvent(StringHash eventType, VariantMap& eventData);

    /// The owning file; it outlives its invokers.
    ScriptFile* file_;
    asIScriptObject* object_;
    /// The object's destruction flag, one reference held.
    asILockableSharedBool* weakRefFlag_ = nullptr;
};

/// One script module built from a source file and the files it includes, or loaded from byte code
/// ("ASBC" followed by the script library's own format). Its global functions run on the execution
/// context of the current nesting level, so script code may start further script code.
class ScriptFile : public Resource, public ScriptEventListener
{
    MORVEK_RESOURCE(ScriptFile, Resource);

public:
    explicit ScriptFile(Context* context);
    ~ScriptFile() override;

    static void RegisterObject(Context* context);

    /// Create a new module under the resource name and add the source with its top-level includes as
    /// sections, or keep the byte code. May run on the background loader thread.
    bool BeginLoad(Deserializer& source) override;
    /// Build the module, or load the kept byte code.
    bool EndLoad() override;

    /// Discard the module with every cache, delayed call and event handler.
    void ReleaseModule();

    /// The global function of that exact declaration, or null. Lookups are cached, misses included.
    asIScriptFunction* GetFunction(const String& declaration);
    /// The method of that exact declaration on the object's class, or null.
    asIScriptFunction* GetMethod(asIScriptObject* object, const String& declaration);
    /// The function that a call of that method on this object runs: the class's own implementation rather
    /// than the virtual entry, so that a call made every frame skips the library's lookup through the object.
    asIScriptFunction* GetMethodImplementation(asIScriptObject* object, const String& declaration);
    /// Run a global function found by declaration. False when it is missing or could not run; a run that
    /// a script exception ended still counts as run.
    bool Execute(const String& declaration, const VariantVector& parameters = Variant::emptyVariantVector);
    /// Run a global function of this module.
    bool Execute(asIScriptFunction* function, const VariantVector& parameters = Variant::emptyVariantVector);
    /// Run a method on a script object.
    bool Execute(asIScriptObject* object, asIScriptFunction* method,
        const VariantVector& parameters = Variant::emptyVariantVector);
    /// Run a method, or a global function without an object, with count values as arguments.
    bool Execute(asIScriptObject* object, asIScriptFunction* function, const Variant* parameters, unsigned count);
    /// Run an event handler ("void f(StringHash, VariantMap&)" or "void f()"), a method on the object or a global
    /// function without one, with the event's type and data as the arguments the general form would give it.
    bool ExecuteEventHandler(asIScriptObject* object, asIScriptFunction* function, StringHash& eventType,
        VariantMap& eventData);
    /// Create an object of a script class implementing "ScriptObject" through its default constructor.
    /// The caller owns one reference. Null when there is no such class or the constructor did not finish.
    asIScriptObject* CreateObject(const String& className);

    /// Queue a call of a global function after a delay in seconds, optionally repeating.
    void DelayedExecute(float delay, bool repeat, const String& declaration,
        const VariantVector& parameters = Variant::emptyVariantVector);
    /// Remove the queued calls of a declaration, or all of them for an empty declaration.
    void ClearDelayedExecute(const String& declaration = String::EMPTY);

    void AddEventHandler(Object* sender, StringHash eventType, const String& handlerName) override;
    void AddEventHandler(StringHash eventType, const String& handlerName) override;
    /// Report (ReportFailure) that a handler named for a subscription is no function of this file, or no
    /// method of the receiver's class when there is a receiver.
    void ReportMissingEventHandler(asIScriptObject* receiver, const String& handlerName) const;
    void RemoveEventHandler(Object* sender, StringHash eventType) override;
    void RemoveEventHandler(StringHash eventType) override;
    void RemoveEventHandlers() override;
    void RemoveEventHandlers(Object* sender) override;
    void RemoveEventHandlersExcept(const PODVector<StringHash>& exceptions) override;

    /// Whether the module was built or its byte code loaded.
    bool IsCompiled() const { return compiled_; }
    asIScriptModule* GetScriptModule() const { return scriptModule_; }
    Script* GetScriptSubsystem() const { return script_; }
    const Vector<DelayedCall>& GetDelayedCalls() const { return delayedCalls_.calls_; }
    /// The invoker of a script object's handlers (null for global functions); null when it has none.
    ScriptEventInvoker* GetEventInvoker(asIScriptObject* object) const;
    unsigned GetNumEventInvokers() const { return eventInvokers_.Size(); }
    /// Drop an invoker with all its subscriptions.
    void RemoveEventInvoker(asIScriptObject* object);

private:
    /// Add a source and, first, the files its top-level "#include" directives name.
    bool AddScriptSection(asIScriptEngine* engine, Deserializer& source);
    /// The name an include directive refers to: as written when the cache knows it, else relative to this
    /// file's directory when the cache knows that, else as written.
    String ResolveIncludeName(const String& name) const;
    void HandleUpdate(StringHash eventType, VariantMap& eventData);
    /// The script function named as a handler: a method of the receiver, or a global function without
    /// one; the form with event parameters first.
    asIScriptFunction* GetEventHandlerFunction(asIScriptObject* receiver, const String& handlerName);
    /// The invoker of the receiver, created when missing; one whose object died is replaced.
    ScriptEventInvoker* GetOrCreateEventInvoker(asIScriptObject* receiver);
    /// Drop the invoker when it is left without subscriptions.
    void RemoveEventInvokerIfUnused(asIScriptObject* receiver);
    /// Prepare the function on the context of the current nesting level, set the object and let setArguments
    /// fill the arguments, then run it with the nesting level raised.
    template <class SetArguments>
    bool RunOnContext(asIScriptObject* object, asIScriptFunction* function, SetArguments&& setArguments);
    /// A method of the object's class through the per-class cache, misses included.
    asIScriptFunction* FindMethod(HashMap<asITypeInfo*, HashMap<String, asIScriptFunction*>>& cache,
        asIScriptObject* object, const String& declaration, bool virtualMethod);

    SharedPtr<Script> script_;
    asIScriptModule* scriptModule_ = nullptr;
    bool compiled_ = false;
    bool subscribed_ = false;
    /// Lower-cased names of the files included since the module was created.
    HashSet<String> includeFiles_;
    /// Whether a class implements "ScriptObject".
    HashMap<asITypeInfo*, bool> validClasses_;
    HashMap<String, asIScriptFunction*> functions_;
    HashMap<asITypeInfo*, HashMap<String, asIScriptFunction*>> methods_;
    HashMap<asITypeInfo*, HashMap<String, asIScriptFunction*>> implementations_;
    DelayedCallQueue delayedCalls_;
    /// One invoker per script object with handlers; the null key for global functions.
    HashMap<asIScriptObject*, SharedPtr<ScriptEventInvoker>> eventInvokers_;
    /// Byte code kept between the two load steps.
    SharedArrayPtr<unsigned char> byteCode_;
    unsigned byteCodeSize_ = 0;
    /// Whether the file is byte code.
    bool hasByteCode_ = false;
};

/// What SetArguments made for parameters that got a zero value: objects and value slots that the call
/// reads through references. Released once the call has returned.
class ScriptArgumentTemporaries
{
public:
    ScriptArgumentTemporaries() = default;
    ScriptArgumentTemporaries(const ScriptArgumentTemporaries&) = delete;
    ScriptArgumentTemporaries& operator=(const ScriptArgumentTemporaries&) = delete;
    ~ScriptArgumentTemporaries();

    /// A default-constructed object of a script-visible value type; null when it has no default.
    void* CreateObject(asIScriptEngine* engine, asITypeInfo* type);
    /// A zeroed slot for a primitive value.
    void* CreateValue();
    /// Release everything made so far.
    void Release();

private:
    asIScriptEngine* engine_ = nullptr;
    PODVector<void*> objects_;
    PODVector<asITypeInfo*> types_;
    PODVector<unsigned long long*> values_;
};

/// Hand a list of values to the parameters of a prepared script function, parameter i taking value i. A
/// parameter receives its value only when the value's type is the parameter's; otherwise it gets its
/// type's zero value: 0, false, a null handle or a default-constructed object; so do parameters beyond the
/// list. 64-bit and script-declared types are left as preparation left them.
void SetArguments(asIScriptContext* context, asIScriptFunction* function, const VariantVector& parameters,
    ScriptArgumentTemporaries& temporaries);
/// The same for count values in an array.
void SetArguments(asIScriptContext* context, asIScriptFunction* function, const Variant* parameters, unsigned count,
    ScriptArgumentTemporaries& temporaries);

}
