// A scene component that binds one script object to its node.
#pragma once

#include <Morvek/Foundation/HashMap.h>
#include <Morvek/Foundation/WeakPtr.h>
#include <Morvek/Scene/Component.h>
#include <Morvek/Script/ScriptEventListener.h>
#include <Morvek/Script/ScriptFile.h>

#include <cstdint>

class asIScriptFunction;
class asIScriptObject;

namespace Morvek
{

class Script;

/// The script object methods the engine calls, by their index in the method table.
enum ScriptInstanceMethod
{
    METHOD_START = 0,
    METHOD_STOP,
    METHOD_DELAYEDSTART,
    METHOD_UPDATE,
    METHOD_POSTUPDATE,
    METHOD_FIXEDUPDATE,
    METHOD_FIXEDPOSTUPDATE,
    METHOD_LOAD,
    METHOD_SAVE,
    METHOD_READNETWORKUPDATE,
    METHOD_WRITENETWORKUPDATE,
    METHOD_APPLYATTRIBUTES,
    METHOD_TRANSFORMCHANGED,
    MAX_SCRIPT_METHODS
};

/// Creates an object of a script class from a script file, runs its lifecycle methods from the scene's
/// update events and keeps its public fields as attributes, so that scene files store it like any
/// component. Starts on a cache line, so that every frame reads the same three lines of it (see the fields).
class alignas(64) ScriptInstance : public Component, public ScriptEventListener
{
    MORVEK_OBJECT(ScriptInstance, Component);

public:
    explicit ScriptInstance(Context* context);
    /// Releases the object, running its "void Stop()".
    ~ScriptInstance() override;

    static void RegisterObject(Context* context);

    /// Node and component ID fields are kept pending until ApplyAttributes; resource fields take the
    /// resource from the cache.
    void OnSetAttribute(const AttributeInfo& attr, const Variant& value) override;
    void OnGetAttribute(const AttributeInfo& attr, Variant& dest) const override;
    /// The registered attributes followed by the object's public fields.
    const Vector<AttributeInfo>* GetAttributes() const override { return &attributeInfos_; }
    /// Resolves pending node and component IDs, then runs "void ApplyAttributes()".
    void ApplyAttributes() override;
    void OnSetEnabled() override;
    void OnMarkedDirty(Node* node) override;
    /// The scene's update goes straight to the handler the lookup found last time, while no receiver changed.
    void OnEvent(Object* sender, StringHash eventType, VariantMap& eventData) override;

    void AddEventHandler(Object* sender, StringHash eventType, const String& handlerName) override;
    void AddEventHandler(StringHash eventType, const String& handlerName) override;
    void RemoveEventHandler(Object* sender, StringHash eventType) override;
    void RemoveEventHandler(StringHash eventType) override;
    void RemoveEventHandlers() override;
    void RemoveEventHandlers(Object* sender) override;
    void RemoveEventHandlersExcept(const PODVector<StringHash>& exceptions) override;

    /// Set file and class at once; true when an object exists afterwards.
    bool CreateObject(ScriptFile* scriptFile, const String& className);
    void SetScriptFile(ScriptFile* scriptFile);
    void SetClassName(const String& className);
    /// Run a method of the object found by declaration; false without an object or method.
    bool Execute(const String& declaration, const VariantVector& parameters = Variant::emptyVariantVector);
    bool Execute(asIScriptFunction* method, const VariantVector& parameters = Variant::emptyVariantVector);
    bool Execute(asIScriptFunction* method, const Variant* parameters, unsigned count);
    /// Queue a method call after a delay in seconds; ignored without an object.
    void DelayedExecute(float delay, bool repeat, const String& declaration,
        const VariantVector& parameters = Variant::emptyVariantVector);
    /// Remove the queued calls of a declaration, or all of them for an empty declaration.
    void ClearDelayedExecute(const String& declaration = String::EMPTY);

    /// Null once the resource cache released the file.
    ScriptFile* GetScriptFile() const { return scriptFile_.Get(); }
    asIScriptObject* GetScriptObject() const { return scriptObject_; }
    const String& GetClassName() const { return className_; }
    const Vector<DelayedCall>& GetDelayedCalls() const { return delayedCalls_.calls_; }
    /// The method of the table, or null.
    asIScriptFunction* GetMethod(ScriptInstanceMethod method) const { return methods_[method]; }
    /// Whether the component is being destroyed: its object's "void Stop()" may run, but nothing may take
    /// new references to it, its node or its scene.
    bool IsDestroying() const { return destroying_; }

    void SetScriptFileAttr(const ResourceRef& value);
    ResourceRef GetScriptFileAttr() const;
    void SetDelayedCallsAttr(const PODVector<unsigned char>& value);
    PODVector<unsigned char> GetDelayedCallsAttr() const;
    void SetScriptDataAttr(const PODVector<unsigned char>& value);
    PODVector<unsigned char> GetScriptDataAttr() const;
    void SetScriptNetworkDataAttr(const PODVector<unsigned char>& value);
    PODVector<unsigned char> GetScriptNetworkDataAttr() const;

private:
    void CreateObject();
    void ReleaseObject();
    void ClearScriptMethods();
    void GetScriptMethods();
    /// The registered attributes, then one per public field of the object.
    void GetScriptAttributes();
    /// Only the registered attributes.
    void ResetAttributes();
    void UpdateEventSubscriptions();
    /// Run a method declared with one float parameter, as the scene updates do every frame. The caller holds a
    /// reference to this component for the length of the call.
    bool ExecuteEveryFrame(asIScriptFunction* method, float timeStep);
    /// Call run(file, object) with the file and the object held through it, as the method it runs may destroy
    /// this component or drop them; false without an object, file or method.
    template <class Run> bool ExecuteHeld(asIScriptFunction* method, Run&& run);
    /// The every-frame call once checked: the object and method are there and the caller holds this component.
    bool ExecuteHeldFrameCall(ScriptFile* file, asIScriptObject* object, asIScriptFunction* method, float timeStep);
    void ReleaseDeferredObjects();
    /// Run a method that takes one stream argument.
    bool ExecuteWithStream(asIScriptFunction* method, void* stream) const;
    void HandleSceneUpdate(StringHash eventType, VariantMap& eventData);
    /// The scene update's work, however its handler was found.
    void UpdateFromScene(VariantMap& eventData);
    /// The scene update of a frame with delayed calls or the delayed start to run first, apart so that the
    /// common frame does not pay for its registers and stack.
    void UpdateWithPendingCalls(VariantMap& eventData);
    /// Whether delayed calls are queued or the delayed start is pending.
    bool HasPendingCalls() const { return !delayedCalls_.calls_.Empty() || delayedStartPending_; }
    void HandleScenePostUpdate(StringHash eventType, VariantMap& eventData);
    void HandleScriptEvent(StringHash eventType, VariantMap& eventData);
    void HandleScriptFileReload(StringHash eventType, VariantMap& eventData);
    void HandleScriptFileReloadFinished(StringHash eventType, VariantMap& eventData);
    /// Subscribe a named handler method of the object.
    void AddScriptEventHandler(Object* sender, StringHash eventType, const String& handlerName);

    // Everything every frame's update reads comes first and together, in 72 bytes next to the component's node
    // (offsets 104 to 175): with the object's first line, which the event walk reads, a scene of many scripted
    // nodes touches three lines per instance, as the object starts on a line; unaligned, one in four starts
    // made it four.
    asIScriptObject* scriptObject_ = nullptr;
    /// The class's own implementation of "void Update(float)", kept here so that the update needs no other
    /// line.
    asIScriptFunction* updateMethod_ = nullptr;
    SharedPtr<Script> script_;
    /// The scene update's sender and handler as the handler lookup last found them, and the count of receiver
    /// changes then: while it stays the same, the lookup would find the same handler again.
    Object* sceneUpdateSender_ = nullptr;
    EventHandler* sceneUpdateHandler_ = nullptr;
    uint64_t sceneUpdateChanges_ = UINT64_MAX;
    /// Receiving the scene's "SceneUpdate".
    bool subscribed_ = false;
    /// Whether "ScenePostUpdate" was decided.
    bool subscribedPostFixed_ = false;
    bool destroying_ = false;
    /// "void DelayedStart()" exists and has not run yet.
    bool delayedStartPending_ = false;
    /// Delayed calls may be queued or the delayed start may be pending: set by whatever queues them, cleared
    /// once the update found neither, so that the common frame reads no line of the queue.
    bool pendingCalls_ = false;
    /// Objects let go of while a frame call ran wait in the script subsystem until the outermost one returns.
    bool releasesDeferred_ = false;
    /// Frame calls of this component's object running, nested ones included.
    unsigned short frameCalls_ = 0;
    WeakPtr<ScriptFile> scriptFile_;
    DelayedCallQueue delayedCalls_;
    asIScriptFunction* methods_[MAX_SCRIPT_METHODS] = {};
    String className_;
    Vector<AttributeInfo> attributeInfos_;
    /// Node or component IDs read for handle fields, by field address, until they are resolved.
    HashMap<void*, unsigned> pendingIDs_;
};

}
