/*
 * Binds one object of a script class to a scene node and drives it from the scene. SetScriptFile
 * and SetClassName release any current object and then create a new one. Creation looks up the
 * fixed lifecycle methods, adds the object's public properties as attributes, subscribes to the
 * scene and node events those methods need, and runs "void Start()". Each scene update goes either
 * through a fast path that only runs the update, or through a slower pass that first runs delayed
 * calls and "void DelayedStart()". The frameCalls_ count and the releasesDeferred_ flag put off
 * releasing the object while a frame call is still running.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Foundation/SceneEvents.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptInstance.h>

#include <angelscript.h>

namespace Morvek
{

namespace
{

// Indexed by the METHOD_* constants. GetScriptMethods looks each one up by this exact declaration,
// and GetScriptMethods also reads methodDeclarations[METHOD_UPDATE] directly, so each entry must
// sit at the index of its constant.
const char* methodDeclarations[MAX_SCRIPT_METHODS] = {
    "void Start()",
    "void Stop()",
    "void DelayedStart()",
    "void Update(float)",
    "void PostUpdate(float)",
    "void FixedUpdate(float)",
    "void FixedPostUpdate(float)",
    "void Load(Deserializer&)",
    "void Save(Serializer&)",
    "void ReadNetworkUpdate(Deserializer&)",
    "void WriteNetworkUpdate(Serializer&)",
    "void ApplyAttributes()",
    "void TransformChanged()",
};

/// Smallest encoding of one delayed call: two floats, a bool, an empty string and an empty parameter list.
constexpr unsigned MIN_DELAYED_CALL_SIZE = 4 + 4 + 1 + 1 + 1;

// A missing P_TIMESTEP gives a step of 0, so delayed calls do not advance and Update receives 0.
float GetTimeStep(const VariantMap& eventData)
{
    auto it = eventData.Find(SceneUpdate::P_TIMESTEP);
    return it != eventData.End() ? it->second_.GetFloat() : 0.0f;
}

/// Holds a script object for the length of a call that may release it elsewhere.
class ScriptObjectHold
{
public:
    // Adds one reference when it is built and removes it when it is destroyed, so the object
    // outlives the call even if the call drops the component's own reference; a null object is
    // ignored.
    explicit ScriptObjectHold(asIScriptObject* object) : object_(object)
    {
        if (object_)
            object_->AddRef();
    }
    ~ScriptObjectHold()
    {
        if (object_)
            object_->Release();
    }
    // Copying is disabled so that each AddRef is paired with exactly one Release.
    ScriptObjectHold(const ScriptObjectHold&) = delete;
    ScriptObjectHold& operator=(const ScriptObjectHold&) = delete;

private:
    asIScriptObject* object_;
};

}

// Starts with all methods null and with only the class's registered attributes;
// GetScriptAttributes later appends the script properties to the same list.
ScriptInstance::ScriptInstance(Context* context) : Component(context), script_(GetSubsystem<Script>())
{
    ClearScriptMethods();
    ResetAttributes();
}

ScriptInstance::~ScriptInstance()
{
    // "void Stop()" may run: nothing it does may take references to this dying component.
    destroying_ = true;
    ReleaseObject();
    // Every frame call holds this component, so none runs now.
    if (releasesDeferred_)
        ReleaseDeferredObjects();
}

// "Script Data" and "Script Network Data" act only when an object exists, which the file and class
// name attributes create. "Delayed Method Calls" can be set earlier, because ReleaseObject clears
// the queue only when there is an object.
void ScriptInstance::RegisterObject(Context* context)
{
    context->RegisterFactory<ScriptInstance>("Logic");

    MORVEK_ACCESSOR_ATTRIBUTE("Is Enabled", IsEnabled, SetEnabled, bool, true, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Delayed Method Calls", GetDelayedCallsAttr, SetDelayedCallsAttr,
        PODVector<unsigned char>, Variant::emptyBuffer, AM_FILE | AM_NOEDIT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Script File", GetScriptFileAttr, SetScriptFileAttr, ResourceRef,
        ResourceRef(ScriptFile::GetTypeStatic()), AM_DEFAULT);
    MORVEK_ACCESSOR_ATTRIBUTE("Class Name", GetClassName, SetClassName, String, String::EMPTY, AM_DEFAULT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Script Data", GetScriptDataAttr, SetScriptDataAttr, PODVector<unsigned char>,
        Variant::emptyBuffer, AM_FILE | AM_NOEDIT);
    MORVEK_MIXED_ACCESSOR_ATTRIBUTE("Script Network Data", GetScriptNetworkDataAttr, SetScriptNetworkDataAttr,
        PODVector<unsigned char>, Variant::emptyBuffer, AM_NET | AM_NOEDIT);
}

// Handles the script-property attributes that GetScriptAttributes adds, plus the registered ones.
void ScriptInstance::OnSetAttribute(const AttributeInfo& attr, const Variant& value)
{
    if (attr.mode_ & (AM_NODEID | AM_COMPONENTID))
    {
        // Resolved once the whole scene is there.
        pendingIDs_[attr.ptr_] = value.GetType() == VAR_INT ? static_cast<unsigned>(value.GetInt()) : 0u;
        return;
    }

    if (attr.type_ == VAR_RESOURCEREF && attr.ptr_)
    {
        // The field holds one reference. It is released first, and the new resource gets one
        // added, so a missing cache or resource leaves the field null.
        auto& field = *static_cast<Resource**>(attr.ptr_);
        if (field)
            field->ReleaseRef();
        field = nullptr;
        const ResourceRef& ref = value.GetResourceRef();
        auto* cache = GetSubsystem<ResourceCache>();
        Resource* resource = cache ? cache->GetResource(ref.type, ref.name) : nullptr;
        if (resource)
        {
            resource->AddRef();
            field = resource;
        }
        return;
    }

    // Other types go to the base class, which writes through the attribute's pointer or accessor.
    Serializable::OnSetAttribute(attr, value);
}

void ScriptInstance::OnGetAttribute(const AttributeInfo& attr, Variant& dest) const
{
    if (attr.mode_ & (AM_NODEID | AM_COMPONENTID))
    {
        // An ID not yet resolved is returned as it was set, so saving before ApplyAttributes
        // writes the same value back.
        auto pending = pendingIDs_.Find(attr.ptr_);
        if (pending != pendingIDs_.End())
        {
            dest = static_cast<int>(pending->second_);
            return;
        }
        unsigned id = 0;
        if (attr.ptr_)
        {
            if (attr.mode_ & AM_NODEID)
            {
                if (Node* node = *static_cast<Node**>(attr.ptr_))
                    id = node->GetID();
            }
            else if (Component* component = *static_cast<Component**>(attr.ptr_))
                id = component->GetID();
        }
        dest = static_cast<int>(id);
        return;
    }

    if (attr.type_ == VAR_RESOURCEREF && attr.ptr_)
    {
        Resource* resource = *static_cast<Resource**>(attr.ptr_);
        // The type of the field's class even without a resource.
        dest = ResourceRef(attr.defaultValue_.GetResourceRef().type, resource ? resource->GetName() : String::EMPTY);
        return;
    }

    Serializable::OnGetAttribute(attr, dest);
}

// Turns the pending node and component IDs into pointers now that the scene is complete, then lets
// the script react through "void ApplyAttributes()".
void ScriptInstance::ApplyAttributes()
{
    Scene* scene = GetScene();
    for (const AttributeInfo& attr : attributeInfos_)
    {
        auto pending = pendingIDs_.Find(attr.ptr_);
        // Only fields with a pending ID are touched; all other attributes have already been
        // written directly.
        if (pending == pendingIDs_.End() || !attr.ptr_)
            continue;
        if (attr.mode_ & AM_NODEID)
        {
            auto& field = *static_cast<Node**>(attr.ptr_);
            Node* node = scene ? scene->GetNode(pending->second_) : nullptr;
            // The new target gets its reference before the old one is released, so resolving to
            // the same node never lets its count reach zero in between. An ID the scene does not
            // know sets the field to null.
            if (node)
                node->AddRef();
            if (field)
                field->ReleaseRef();
            field = node;
        }
        else if (attr.mode_ & AM_COMPONENTID)
        {
            auto& field = *static_cast<Component**>(attr.ptr_);
            Component* component = scene ? scene->GetComponent(pending->second_) : nullptr;
            if (component)
                component->AddRef();
            if (field)
                field->ReleaseRef();
            field = component;
        }
    }
    pendingIDs_.Clear();

    if (scriptObject_ && methods_[METHOD_APPLYATTRIBUTES])
        Execute(methods_[METHOD_APPLYATTRIBUTES]);
}

// Enabling or disabling adds or drops the scene and transform subscriptions.
void ScriptInstance::OnSetEnabled() { UpdateEventSubscriptions(); }

void ScriptInstance::OnMarkedDirty(Node* /*node*/)
{
    // On a worker thread: only the scene may be told, which repeats the call on the main thread.
    Scene* scene = GetScene();
    if (scene && scene->IsThreadedUpdate())
    {
        scene->DelayedMarkedDirty(this);
        return;
    }
    // Runs on the main thread, directly or after the scene repeats the call.
    if (scriptObject_ && methods_[METHOD_TRANSFORMCHANGED])
        Execute(methods_[METHOD_TRANSFORMCHANGED]);
}

// Returns whether an object now exists, so a missing class or a failed constructor gives false.
bool ScriptInstance::CreateObject(ScriptFile* scriptFile, const String& className)
{
    // Without the old name, setting the file creates nothing.
    className_.Clear();
    // With className_ empty, the CreateObject inside SetScriptFile returns at once. Also, because
    // the stored name was cleared, SetClassName cannot take its early exit unless className is
    // empty and an object already exists. So only SetClassName creates the object.
    SetScriptFile(scriptFile);
    SetClassName(className);
    return scriptObject_ != nullptr;
}

void ScriptInstance::SetScriptFile(ScriptFile* scriptFile)
{
    ScriptFile* current = scriptFile_.Get();
    // The same file with no object falls through, so setting it again retries creation.
    if (scriptFile == current && scriptObject_)
        return;

    ReleaseObject();
    if (current)
    {
        // The reload subscriptions follow the file. They survive ReleaseObject, so a reload of the
        // current file can rebuild the object.
        UnsubscribeFromEvent(current, E_RELOADSTARTED);
        UnsubscribeFromEvent(current, E_RELOADFINISHED);
    }
    if (scriptFile)
    {
        SubscribeToEvent(scriptFile, E_RELOADSTARTED, MORVEK_HANDLER(ScriptInstance, HandleScriptFileReload));
        SubscribeToEvent(scriptFile, E_RELOADFINISHED, MORVEK_HANDLER(ScriptInstance, HandleScriptFileReloadFinished));
    }
    scriptFile_ = scriptFile;
    CreateObject();
    MarkNetworkUpdate();
}

void ScriptInstance::SetClassName(const String& className)
{
    // As with the file, an unchanged name with no object retries creation.
    if (className == className_ && scriptObject_)
        return;
    ReleaseObject();
    className_ = className;
    CreateObject();
    MarkNetworkUpdate();
}

bool ScriptInstance::Execute(const String& declaration, const VariantVector& parameters)
{
    ScriptFile* file = scriptFile_.Get();
    if (!scriptObject_ || !file)
        return false;
    // Found through the file's per-class cache. False when there is no object, no file or no such
    // method.
    asIScriptFunction* method = file->GetMethod(scriptObject_, declaration);
    return method && Execute(method, parameters);
}

bool ScriptInstance::Execute(asIScriptFunction* method, const VariantVector& parameters)
{
    return Execute(method, parameters.Buffer(), parameters.Size());
}

// Shared by every method call on the object: it checks the state, holds what the call needs, and
// lets run make the actual call.
template <class Run> bool ScriptInstance::ExecuteHeld(asIScriptFunction* method, Run&& run)
{
    ScriptFile* file = scriptFile_.Get();
    if (!scriptObject_ || !file || !method)
        return false;
    // The method may destroy this component or drop the object and file: hold what the call uses.
    SharedPtr<ScriptFile> holdFile(file->Refs() > 0 ? file : nullptr);
    ScriptObjectHold holdObject(scriptObject_);
    // Records this component as the object's owner before any script code runs.
    script_->SetKnownObjectOwner(scriptObject_, this);
    return run(file, scriptObject_);
}

// Uses the general path: the arguments pass through SetArguments, and ExecuteHeld keeps the file
// and object alive.
bool ScriptInstance::Execute(asIScriptFunction* method, const Variant* parameters, unsigned count)
{
    return ExecuteHeld(method,
        [&](ScriptFile* file, asIScriptObject* object) { return file->Execute(object, method, parameters, count); });
}

bool ScriptInstance::ExecuteEveryFrame(asIScriptFunction* method, float timeStep)
{
    ScriptFile* file = scriptFile_.Get();
    if (!scriptObject_ || !file || !method)
        return false;
    // The caller holds this component; a dying one cannot be held across the call to look at it afterwards.
    if (!Refs())
    {
        // The time step becomes the single argument, and the method runs through the general held
        // path.
        const Variant parameter(timeStep);
        return Execute(method, &parameter, 1);
    }
    return ExecuteHeldFrameCall(file, scriptObject_, method, timeStep);
}

inline bool ScriptInstance::ExecuteHeldFrameCall(ScriptFile* file, asIScriptObject* object, asIScriptFunction* method,
    float timeStep)
{
    // An uncompiled file runs nothing, and the result is false.
    if (!file->IsCompiled())
        return false;
    SharedPtr<ScriptFile> holdFile(file->Refs() > 0 ? file : nullptr);
    // Through this component's own pointer rather than the file's, although both lead to the same subsystem:
    // with the file's, frames of scripts that move their node measured about a fifth slower.
    script_->SetKnownObjectOwner(object, this);
    // The context takes no reference to the object: this component's keeps it, and while a call runs a
    // release of it waits until the call has returned.
    ++frameCalls_;
    // frameCalls_ counts nested frame calls. For example, an Update that changes the class name
    // runs ReleaseObject while the count is 1, which defers the release; when the count drops back
    // to 0, the release happens here.
    const bool success = script_->ExecuteFrameCall(object, method, timeStep);
    if (--frameCalls_ == 0 && releasesDeferred_)
        ReleaseDeferredObjects();
    return success;
}

// Clears the flag, then has the subsystem release every object deferred for this component.
void ScriptInstance::ReleaseDeferredObjects()
{
    releasesDeferred_ = false;
    script_->ReleaseDeferredObjects(this);
}

void ScriptInstance::DelayedExecute(float delay, bool repeat, const String& declaration,
    const VariantVector& parameters)
{
    // Without an object the call is dropped, not queued.
    if (!scriptObject_)
        return;
    delayedCalls_.Add(delay, repeat, declaration, parameters);
    // Takes UpdateFromScene off its fast path so that the next update processes the queue.
    pendingCalls_ = true;
    // The scene update may not be subscribed yet if the class has no Update or DelayedStart.
    // UpdateEventSubscriptions subscribes only with a scene and while the component is effectively
    // enabled.
    if (!subscribed_)
        UpdateEventSubscriptions();
}

// An empty declaration removes every call. Each removal is counted, so a Process pass that is
// running can tell whether its current index still holds the same call.
void ScriptInstance::ClearDelayedExecute(const String& declaration) { delayedCalls_.Remove(declaration); }

void ScriptInstance::AddScriptEventHandler(Object* sender, StringHash eventType, const String& handlerName)
{
    ScriptFile* file = scriptFile_.Get();
    if (!scriptObject_ || !file)
        return;
    // The form with event parameters is tried first; the parameterless form is the fallback. The
    // method found travels as the handler's user data, and HandleScriptEvent reads it back from
    // there.
    asIScriptFunction* method = file->GetMethod(scriptObject_, "void " + handlerName + "(StringHash, VariantMap&)");
    if (!method)
        method = file->GetMethod(scriptObject_, "void " + handlerName + "()");
    if (!method)
    {
        file->ReportMissingEventHandler(scriptObject_, handlerName);
        return;
    }
    EventHandler* handler = MORVEK_HANDLER_USERDATA(ScriptInstance, HandleScriptEvent, method);
    // A null sender subscribes to the event from any sender.
    if (sender)
        SubscribeToEvent(sender, eventType, handler);
    else
        SubscribeToEvent(eventType, handler);
}

void ScriptInstance::AddEventHandler(Object* sender, StringHash eventType, const String& handlerName)
{
    // With a null sender nothing is subscribed; only the other overload subscribes without a
    // sender.
    if (sender)
        AddScriptEventHandler(sender, eventType, handlerName);
}

void ScriptInstance::AddEventHandler(StringHash eventType, const String& handlerName)
{
    AddScriptEventHandler(nullptr, eventType, handlerName);
}

void ScriptInstance::RemoveEventHandler(Object* sender, StringHash eventType)
{
    UnsubscribeFromEvent(sender, eventType);
}

void ScriptInstance::RemoveEventHandler(StringHash eventType) { UnsubscribeFromEvent(eventType); }

void ScriptInstance::RemoveEventHandlers()
{
    // Only the handlers that carry a script method: the scene update and reload subscriptions stay.
    UnsubscribeFromAllEventsExcept(PODVector<StringHash>(), true);
}

void ScriptInstance::RemoveEventHandlers(Object* sender) { UnsubscribeFromEvents(sender); }

void ScriptInstance::RemoveEventHandlersExcept(const PODVector<StringHash>& exceptions)
{
    // As in RemoveEventHandlers, only handlers that carry a script method are removed, apart from
    // the exceptions.
    UnsubscribeFromAllEventsExcept(exceptions, true);
}

void ScriptInstance::SetScriptFileAttr(const ResourceRef& value)
{
    auto* cache = GetSubsystem<ResourceCache>();
    // The file is found by name only. With no cache the file becomes null, which releases the
    // object.
    SetScriptFile(cache ? cache->GetResource<ScriptFile>(value.name) : nullptr);
}

ResourceRef ScriptInstance::GetScriptFileAttr() const
{
    ScriptFile* file = scriptFile_.Get();
    return ResourceRef(ScriptFile::GetTypeStatic(), file ? file->GetName() : String::EMPTY);
}

void ScriptInstance::SetDelayedCallsAttr(const PODVector<unsigned char>& value)
{
    MemoryBuffer buffer(value);
    // A count read from the data can claim no more calls than the bytes left could hold.
    const unsigned count = buffer.ReadVLE();
    // Each call takes at least MIN_DELAYED_CALL_SIZE (11) bytes. For example, a count of 1000 with
    // 22 bytes left reserves room for only 2 calls.
    const unsigned remaining = buffer.GetSize() - buffer.GetPosition();
    const unsigned possible = remaining / MIN_DELAYED_CALL_SIZE;

    Vector<DelayedCall> calls;
    calls.Reserve(count < possible ? count : possible);
    // The loop also stops once fewer than 11 bytes remain, whatever the count says.
    for (unsigned i = 0; i < count && buffer.GetSize() - buffer.GetPosition() >= MIN_DELAYED_CALL_SIZE; ++i)
    {
        DelayedCall call;
        call.period_ = buffer.ReadFloat();
        call.delay_ = buffer.ReadFloat();
        call.repeat_ = buffer.ReadBool();
        call.declaration_ = buffer.ReadString();
        call.parameters_ = buffer.ReadVariantVector();
        // A call cut short by the end of the data is not taken.
        if (buffer.HasReadFailed())
            break;
        calls.Push(std::move(call));
    }

    // The list is replaced, as if cleared first.
    if (!delayedCalls_.calls_.Empty())
        ++delayedCalls_.removals_;
    delayedCalls_.calls_ = std::move(calls);
    // The flag is only ever raised here; the next update's pass lowers it.
    pendingCalls_ = pendingCalls_ || HasPendingCalls();
    if (scriptObject_ && !delayedCalls_.calls_.Empty() && !subscribed_)
        UpdateEventSubscriptions();
}

// Writes the layout SetDelayedCallsAttr reads: a VLE count, then for each call its period,
// remaining delay, repeat flag, declaration and parameters.
PODVector<unsigned char> ScriptInstance::GetDelayedCallsAttr() const
{
    VectorBuffer buffer;
    buffer.WriteVLE(delayedCalls_.calls_.Size());
    for (const DelayedCall& call : delayedCalls_.calls_)
    {
        buffer.WriteFloat(call.period_);
        buffer.WriteFloat(call.delay_);
        buffer.WriteBool(call.repeat_);
        buffer.WriteString(call.declaration_);
        buffer.WriteVariantVector(call.parameters_);
    }
    return buffer.GetBuffer();
}

void ScriptInstance::SetScriptDataAttr(const PODVector<unsigned char>& value)
{
    // The script's Load reads from a stream over the given bytes. Without an object or a Load
    // method the data is ignored.
    if (scriptObject_ && methods_[METHOD_LOAD])
    {
        MemoryBuffer buffer(value);
        ExecuteWithStream(methods_[METHOD_LOAD], static_cast<Deserializer*>(&buffer));
    }
}

PODVector<unsigned char> ScriptInstance::GetScriptDataAttr() const
{
    // Without an object or a Save method, the result is an empty buffer.
    if (!scriptObject_ || !methods_[METHOD_SAVE])
        return PODVector<unsigned char>();
    VectorBuffer buffer;
    ExecuteWithStream(methods_[METHOD_SAVE], static_cast<Serializer*>(&buffer));
    return buffer.GetBuffer();
}

void ScriptInstance::SetScriptNetworkDataAttr(const PODVector<unsigned char>& value)
{
    // Same as Script Data, but uses the network read method.
    if (scriptObject_ && methods_[METHOD_READNETWORKUPDATE])
    {
        MemoryBuffer buffer(value);
        ExecuteWithStream(methods_[METHOD_READNETWORKUPDATE], static_cast<Deserializer*>(&buffer));
    }
}

PODVector<unsigned char> ScriptInstance::GetScriptNetworkDataAttr() const
{
    // Same as Script Data, but uses the network write method, with an empty buffer when it is
    // missing.
    if (!scriptObject_ || !methods_[METHOD_WRITENETWORKUPDATE])
        return PODVector<unsigned char>();
    VectorBuffer buffer;
    ExecuteWithStream(methods_[METHOD_WRITENETWORKUPDATE], static_cast<Serializer*>(&buffer));
    return buffer.GetBuffer();
}

// Const so that the attribute getters can run Save and WriteNetworkUpdate; the object and file are
// still held for the call.
bool ScriptInstance::ExecuteWithStream(asIScriptFunction* method, void* stream) const
{
    ScriptFile* file = scriptFile_.Get();
    if (!scriptObject_ || !file || !method || !script_)
        return false;
    asIScriptContext* context = script_->GetExecutionContext();
    // The context belongs to the current nesting level. Preparing it before the nesting level is
    // raised keeps this call on that level's context.
    if (!context || context->Prepare(method) < 0)
        return false;

    SharedPtr<ScriptFile> holdFile(file->Refs() > 0 ? file : nullptr);
    ScriptObjectHold holdObject(scriptObject_);
    context->SetObject(scriptObject_);
    // The stream types are engine streams handed by address.
    context->SetArgAddress(0, stream);
    // Raising the level makes script code started inside this call use another context. Unprepare
    // comes before the level is lowered, so this level's context is free again for the next call.
    script_->IncNestingLevel();
    // Only negative results count as failure, so a run that a script exception ended still returns
    // true.
    const bool success = context->Execute() >= 0;
    context->Unprepare();
    script_->DecNestingLevel();
    return success;
}

void ScriptInstance::CreateObject()
{
    ScriptFile* file = scriptFile_.Get();
    if (!file || className_.Empty())
        return;

    // The file returns the object with one reference, which this component now owns until
    // ReleaseObject.
    asIScriptObject* object = file->CreateObject(className_);
    if (!object)
        return;
    scriptObject_ = object;
    // How running script code finds its instance.
    scriptObject_->SetUserData(this);

    // Methods come first, because the attributes, the subscriptions and the Start call below all
    // rely on them.
    GetScriptMethods();
    GetScriptAttributes();
    UpdateEventSubscriptions();

    if (methods_[METHOD_START])
        Execute(methods_[METHOD_START]);
}

void ScriptInstance::ReleaseObject()
{
    if (!scriptObject_)
        return;

    // "void Stop()" may touch this component in any way, even release the object through it: it runs
    // once, and a release it made has done the rest.
    asIScriptObject* object = scriptObject_;
    ScriptObjectHold holdObject(object);
    if (asIScriptFunction* stop = methods_[METHOD_STOP])
    {
        // Cleared before the run, so a ReleaseObject reached from inside Stop skips Stop and does
        // the rest of the release itself.
        methods_[METHOD_STOP] = nullptr;
        Execute(stop);
        // A changed pointer means the release already happened inside Stop (or a new object
        // replaced this one), so nothing here is left to do.
        if (scriptObject_ != object)
            return;
    }

    PODVector<StringHash> exceptions;
    exceptions.Push(E_RELOADSTARTED);
    exceptions.Push(E_RELOADFINISHED);
    // Keeps the reload subscriptions, so a reload of the file can create the object again from the
    // stored class name.
    UnsubscribeFromAllEventsExcept(exceptions, false);
    if (Node* node = GetNode())
        node->RemoveListener(this);
    subscribed_ = false;
    subscribedPostFixed_ = false;

    ClearScriptMethods();
    // An empty declaration drops every queued call, and each removal is counted for a Process pass
    // that may be running.
    delayedCalls_.Remove(String::EMPTY);
    ResetAttributes();
    pendingIDs_.Clear();

    scriptObject_->SetUserData(nullptr);
    script_->ForgetKnownObject(scriptObject_);
    // During a frame call the object is handed to the subsystem. It is released once the outermost
    // call returns, or in the destructor.
    if (frameCalls_)
    {
        script_->DeferRelease(this, scriptObject_);
        releasesDeferred_ = true;
    }
    else
        scriptObject_->Release();
    scriptObject_ = nullptr;
}

void ScriptInstance::ResetAttributes()
{
    // Only the class's registered attributes remain; without a registration the list is empty.
    const Vector<AttributeInfo>* registered = context_->GetAttributes(GetTypeStatic());
    if (registered)
        attributeInfos_ = *registered;
    else
        attributeInfos_.Clear();
}

void ScriptInstance::ClearScriptMethods()
{
    for (asIScriptFunction*& method : methods_)
        method = nullptr;
    updateMethod_ = nullptr;
    // No DelayedStart is left to run once the methods are gone.
    delayedStartPending_ = false;
}

void ScriptInstance::GetScriptMethods()
{
    ScriptFile* file = scriptFile_.Get();
    for (unsigned i = 0; i < MAX_SCRIPT_METHODS; ++i)
        methods_[i] = file ? file->GetMethod(scriptObject_, methodDeclarations[i]) : nullptr;
    // Its class is fixed for the object's life: the frame call goes straight to the class's own update.
    updateMethod_ = methods_[METHOD_UPDATE]
        ? file->GetMethodImplementation(scriptObject_, methodDeclarations[METHOD_UPDATE])
        : nullptr;
    delayedStartPending_ = methods_[METHOD_DELAYEDSTART] != nullptr;
    // A pending DelayedStart sends the first update through the slow path, which runs it once.
    pendingCalls_ = pendingCalls_ || delayedStartPending_;
}

// Each public property whose name does not start with "_" becomes a file attribute. Its pointer
// goes straight into the object, so reading and writing the attribute reads and writes the
// property.
void ScriptInstance::GetScriptAttributes()
{
    ResetAttributes();
    if (!scriptObject_)
        return;

    asIScriptEngine* engine = scriptObject_->GetEngine();
    asITypeInfo* type = scriptObject_->GetObjectType();
    const HashMap<StringHash, SharedPtr<ObjectFactory>>& factories = context_->GetObjectFactories();
    const unsigned numProperties = scriptObject_->GetPropertyCount();

    for (unsigned i = 0; i < numProperties; ++i)
    {
        const char* name = nullptr;
        int typeId = 0;
        bool isPrivate = false;
        type->GetProperty(i, &name, &typeId, &isPrivate);
        if (isPrivate || !name || name[0] == '_')
            continue;

        String typeName(engine->GetTypeDeclaration(typeId, false));
        // A handle type's declaration ends in "@"; for example, "Node@" is trimmed to "Node" so
        // the factory lookup can find the type by name.
        const bool isHandle = typeName.EndsWith("@");
        if (isHandle)
            typeName.Resize(typeName.Length() - 1);

        AttributeInfo info;
        info.name_ = name;
        info.mode_ = AM_FILE;
        info.ptr_ = scriptObject_->GetAddressOfProperty(i);

        if (!isHandle)
        {
            // Signed and unsigned 32-bit ints both map to VAR_INT; other value types are matched
            // by their type name.
            if (typeId == asTYPEID_BOOL)
                info.type_ = VAR_BOOL;
            else if (typeId == asTYPEID_INT32 || typeId == asTYPEID_UINT32)
                info.type_ = VAR_INT;
            else if (typeId == asTYPEID_FLOAT)
                info.type_ = VAR_FLOAT;
            else
                info.type_ = Variant::GetTypeFromName(typeName);
            // Values that attribute storage cannot hold.
            if (info.type_ == VAR_VOIDPTR || info.type_ == VAR_PTR || info.type_ == VAR_MATRIX3 ||
                info.type_ == VAR_MATRIX3X4 || info.type_ == VAR_MATRIX4)
                info.type_ = VAR_NONE;
        }
        else
        {
            // A handle to a type with a factory whose base type is Node or Component is stored as
            // an int ID and resolved in ApplyAttributes. A handle to a Resource is stored as a
            // reference whose default carries the resource type.
            auto factory = factories.Find(StringHash(typeName));
            if (factory != factories.End())
            {
                const StringHash baseType = factory->second_->GetBaseType();
                if (baseType == Node::GetTypeStatic())
                {
                    info.type_ = VAR_INT;
                    info.mode_ |= AM_NODEID;
                }
                else if (baseType == Component::GetTypeStatic())
                {
                    info.type_ = VAR_INT;
                    info.mode_ |= AM_COMPONENTID;
                }
                else if (baseType == Resource::GetTypeStatic())
                {
                    info.type_ = VAR_RESOURCEREF;
                    info.defaultValue_ = ResourceRef(factory->second_->GetType());
                }
            }
        }

        // Properties whose type maps to nothing the attributes can hold are left out.
        if (info.type_ != VAR_NONE)
            attributeInfos_.Push(info);
    }
}

void ScriptInstance::UpdateEventSubscriptions()
{
    Scene* scene = GetScene();
    // Without a scene nothing changes, and the flags keep their current values.
    if (!scene)
        return;

    Node* node = GetNode();
    if (scriptObject_ && IsEnabledEffective())
    {
        // The scene update is needed only to run Update or DelayedStart, or to advance delayed
        // calls.
        if (!subscribed_ && (methods_[METHOD_UPDATE] || methods_[METHOD_DELAYEDSTART] || !delayedCalls_.calls_.Empty()))
        {
            SubscribeToEvent(scene, E_SCENEUPDATE, MORVEK_HANDLER(ScriptInstance, HandleSceneUpdate));
            subscribed_ = true;
        }
        if (!subscribedPostFixed_)
        {
            if (methods_[METHOD_POSTUPDATE])
                SubscribeToEvent(scene, E_SCENEPOSTUPDATE, MORVEK_HANDLER(ScriptInstance, HandleScenePostUpdate));
            // Set even when there is no PostUpdate, so the check does not repeat on every call.
            subscribedPostFixed_ = true;
        }
        if (methods_[METHOD_TRANSFORMCHANGED])
            node->AddListener(this);
    }
    else
    {
        if (subscribed_)
            UnsubscribeFromEvent(scene, E_SCENEUPDATE);
        if (subscribedPostFixed_)
            UnsubscribeFromEvent(scene, E_SCENEPOSTUPDATE);
        subscribed_ = false;
        subscribedPostFixed_ = false;
        // Clears only the flags that were set, so calling this twice in a row changes nothing.
        if (methods_[METHOD_TRANSFORMCHANGED])
            node->RemoveListener(this);
    }
}

// Inline in both ways the scene update arrives: it runs once per instance and frame.
__attribute__((always_inline)) inline void ScriptInstance::UpdateFromScene(VariantMap& eventData)
{
    asIScriptObject* object = scriptObject_;
    if (!object)
        return;
    // Most frames of most instances only run the update: one set of checks, and no line of this component
    // beyond the ones the update reads anyway.
    if (!pendingCalls_ && Refs() > 0)
    {
        // The fast path runs only when no delayed calls or DelayedStart wait and the component is
        // not being destroyed; self keeps it alive through the update.
        asIScriptFunction* method = updateMethod_;
        ScriptFile* file = scriptFile_.Get();
        if (!method || !file)
            return;
        SharedPtr<ScriptInstance> self(this);
        ExecuteHeldFrameCall(file, object, method, GetTimeStep(eventData));
        return;
    }
    // Queued calls, DelayedStart, or a component with no references take the slower path.
    UpdateWithPendingCalls(eventData);
}

void ScriptInstance::OnEvent(Object* sender, StringHash eventType, VariantMap& eventData)
{
    // Read before the call: it may destroy this component.
    Context* context = context_;
    // Scene updates from the cached sender skip the general dispatch while the context reports no
    // receiver changes since the handler was cached. Any change sends the event through
    // Component::OnEvent, which reaches HandleSceneUpdate and refreshes the cache.
    if (eventType == E_SCENEUPDATE && sender == sceneUpdateSender_ &&
        sceneUpdateChanges_ == context->GetEventReceiverChanges())
    {
        // Sets the handler as dispatch would have set it, so GetEventHandler and GetEventSender
        // inside the update behave the same on both paths.
        SetInvokedEventHandler(context, sceneUpdateHandler_);
        UpdateFromScene(eventData);
        SetInvokedEventHandler(context, nullptr);
        return;
    }
    Component::OnEvent(sender, eventType, eventData);
}

void ScriptInstance::HandleSceneUpdate(StringHash eventType, VariantMap& eventData)
{
    // Called by the handler the lookup found for this sender: the next sends find it here while no receiver
    // changes.
    if (eventType == E_SCENEUPDATE)
    {
        // Records the sender, handler and change count that the shortcut in OnEvent compares
        // against.
        sceneUpdateSender_ = GetEventSender();
        sceneUpdateHandler_ = GetEventHandler();
        sceneUpdateChanges_ = context_->GetEventReceiverChanges();
    }
    UpdateFromScene(eventData);
}

// Runs, in order, the due delayed calls, then DelayedStart once, then Update. Each step stops the
// pass if it left the component without an object.
void ScriptInstance::UpdateWithPendingCalls(VariantMap& eventData)
{
    // Any call may destroy this component; a dying one runs nothing more.
    SharedPtr<ScriptInstance> self(Refs() > 0 ? this : nullptr);
    // On every way out, while this component is still held (a dying one keeps the flag up, which only sends it
    // here again): calls queued meanwhile have raised the flag themselves.
    struct NotePendingCalls
    {
        ScriptInstance* instance;
        ~NotePendingCalls()
        {
            // Recomputes the flag only for a held component; a dying one keeps the flag up.
            if (instance)
                instance->pendingCalls_ = instance->HasPendingCalls();
        }
    } notePendingCalls{self.Get()};
    const float timeStep = GetTimeStep(eventData);

    if (!delayedCalls_.calls_.Empty())
    {
        // Each call checks for the object again, since an earlier call in the same pass may have
        // released it.
        delayedCalls_.Process(timeStep, [this](const DelayedCall& call) {
            if (scriptObject_)
                Execute(call.declaration_, call.parameters_);
        });
        if (!scriptObject_)
            return;
    }

    if (delayedStartPending_)
    {
        // Forgotten first, so that it runs once.
        asIScriptFunction* delayedStart = methods_[METHOD_DELAYEDSTART];
        // Clearing the method also stops UpdateEventSubscriptions from counting it as a reason to
        // stay subscribed.
        methods_[METHOD_DELAYEDSTART] = nullptr;
        delayedStartPending_ = false;
        Execute(delayedStart);
        if (!scriptObject_)
            return;
    }

    if (updateMethod_)
        ExecuteEveryFrame(updateMethod_, timeStep);
}

void ScriptInstance::HandleScenePostUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    // Post-update runs only while both the object and its PostUpdate method exist.
    if (!scriptObject_ || !methods_[METHOD_POSTUPDATE])
        return;
    SharedPtr<ScriptInstance> self(Refs() > 0 ? this : nullptr);
    // The step as the parameter: a float parameter takes only a Float value, else 0.
    ExecuteEveryFrame(methods_[METHOD_POSTUPDATE], GetTimeStep(eventData));
}

void ScriptInstance::HandleScriptEvent(StringHash eventType, VariantMap& eventData)
{
    // A disabled component stays subscribed but ignores the event.
    if (!IsEnabledEffective() || !scriptObject_ || !scriptFile_.Get())
        return;
    EventHandler* handler = GetEventHandler();
    // The method stored by AddScriptEventHandler when the subscription was made.
    auto* method = handler ? static_cast<asIScriptFunction*>(handler->GetUserData()) : nullptr;
    if (!method)
        return;

    SharedPtr<ScriptInstance> self(Refs() > 0 ? this : nullptr);
    ExecuteHeld(method, [&](ScriptFile* file, asIScriptObject* object) {
        return file->ExecuteEventHandler(object, method, eventType, eventData);
    });
}

// Releasing the object runs its Stop while the old module still exists.
void ScriptInstance::HandleScriptFileReload(StringHash /*eventType*/, VariantMap& /*eventData*/) { ReleaseObject(); }

void ScriptInstance::HandleScriptFileReloadFinished(StringHash /*eventType*/, VariantMap& /*eventData*/)
{
    // The object is rebuilt from the new module with the same class name; an empty name leaves the
    // component without an object.
    if (!className_.Empty())
        CreateObject();
}

}
