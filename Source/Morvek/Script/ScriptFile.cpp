#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Resources/CallerReportsResourceFailures.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/MemoryBuffer.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Script/Script.h>
#include <Morvek/Script/ScriptFile.h>

#include <angelscript.h>

#include <cstring>
#include <utility>

namespace Morvek
{

namespace
{

/// Reads byte code for the script library from memory. A read past the end fails and zero-fills, so
/// truncated byte code fails the load instead of feeding the reader stale bytes.
class ByteCodeDeserializer : public asIBinaryStream
{
public:
    explicit ByteCodeDeserializer(MemoryBuffer& buffer) : buffer_(buffer) {}

    int Read(void* ptr, asUINT size) override
    {
        const unsigned read = buffer_.Read(ptr, size);
        if (read < size)
        {
            memset(static_cast<unsigned char*>(ptr) + read, 0, size - read);
            return -1;
        }
        return static_cast<int>(size);
    }

    int Write(const void* /*ptr*/, asUINT /*size*/) override { return -1; }

private:
    MemoryBuffer& buffer_;
};

/// Whether a script-visible value type is the one named.
bool IsValueType(asITypeInfo* type, const char* name)
{
    return (type->GetFlags() & asOBJ_VALUE) && !strcmp(type->GetName(), name);
}

/// The object a Variant holds for a parameter of an application-declared type, or null when its type is
/// not the parameter's.
void* GetObjectArgument(const Variant& value, asITypeInfo* type, bool isHandle)
{
    switch (value.GetType())
    {
    case VAR_VECTOR2:
        return IsValueType(type, "Vector2") ? const_cast<Vector2*>(&value.GetVector2()) : nullptr;
    case VAR_VECTOR3:
        return IsValueType(type, "Vector3") ? const_cast<Vector3*>(&value.GetVector3()) : nullptr;
    case VAR_VECTOR4:
        return IsValueType(type, "Vector4") ? const_cast<Vector4*>(&value.GetVector4()) : nullptr;
    case VAR_QUATERNION:
        return IsValueType(type, "Quaternion") ? const_cast<Quaternion*>(&value.GetQuaternion()) : nullptr;
    case VAR_STRING:
        return IsValueType(type, "String") ? const_cast<String*>(&value.GetString()) : nullptr;
    case VAR_VOIDPTR:
        // A raw address carries no type: the engine builds these for its own value parameters (the event
        // type and data of event handlers). A handle or a reference type never takes one.
        return !isHandle && (type->GetFlags() & asOBJ_VALUE) ? value.GetVoidPtr() : nullptr;
    case VAR_PTR:
    {
        if (!(type->GetFlags() & asOBJ_REF))
            return nullptr;
        // Only an engine object of the parameter's class or a class derived from it.
        auto* object = dynamic_cast<Object*>(value.GetPtr());
        return object && object->GetTypeInfo()->IsTypeOf(StringHash(type->GetName())) ? object : nullptr;
    }
    default:
        return nullptr;
    }
}

}

ScriptArgumentTemporaries::~ScriptArgumentTemporaries() { Release(); }

void* ScriptArgumentTemporaries::CreateObject(asIScriptEngine* engine, asITypeInfo* type)
{
    void* object = engine->CreateScriptObject(type);
    if (object)
    {
        engine_ = engine;
        objects_.Push(object);
        types_.Push(type);
    }
    return object;
}

void* ScriptArgumentTemporaries::CreateValue()
{
    auto* value = new unsigned long long(0);
    values_.Push(value);
    return value;
}

void ScriptArgumentTemporaries::Release()
{
    for (unsigned i = 0; i < objects_.Size(); ++i)
        engine_->ReleaseScriptObject(objects_[i], types_[i]);
    for (unsigned long long* value : values_)
        delete value;
    objects_.Clear();
    types_.Clear();
    values_.Clear();
}

void SetArguments(asIScriptContext* context, asIScriptFunction* function, const VariantVector& parameters,
    ScriptArgumentTemporaries& temporaries)
{
    SetArguments(context, function, parameters.Buffer(), parameters.Size(), temporaries);
}

void SetArguments(asIScriptContext* context, asIScriptFunction* function, const Variant* parameters, unsigned count,
    ScriptArgumentTemporaries& temporaries)
{
    asIScriptEngine* engine = context->GetEngine();
    // Parameters without a value get their zero value too: a reference left null would crash the call.
    const unsigned numParams = function->GetParamCount();
    for (unsigned i = 0; i < numParams; ++i)
    {
        int typeId = 0;
        asDWORD flags = 0;
        function->GetParam(i, &typeId, &flags);
        const Variant& value = i < count ? parameters[i] : Variant::EMPTY;
        const bool isReference = (flags & asTM_INOUTREF) != 0;

        if (!(typeId & asTYPEID_MASK_OBJECT))
        {
            // Primitives and enums. References get a slot of their own, so the function never reads or
            // writes through a null address.
            if (isReference)
            {
                void* slot = temporaries.CreateValue();
                switch (typeId)
                {
                case asTYPEID_BOOL:
                    *static_cast<bool*>(slot) = value.GetBool();
                    break;
                case asTYPEID_INT8:
                case asTYPEID_UINT8:
                    *static_cast<unsigned char*>(slot) = static_cast<unsigned char>(value.GetInt());
                    break;
                case asTYPEID_INT16:
                case asTYPEID_UINT16:
                    *static_cast<unsigned short*>(slot) = static_cast<unsigned short>(value.GetInt());
                    break;
                case asTYPEID_INT32:
                case asTYPEID_UINT32:
                    *static_cast<int*>(slot) = value.GetInt();
                    break;
                case asTYPEID_FLOAT:
                    *static_cast<float*>(slot) = value.GetFloat();
                    break;
                default:
                    break;
                }
                context->SetArgAddress(i, slot);
                continue;
            }
            switch (typeId)
            {
            case asTYPEID_BOOL:
                context->SetArgByte(i, value.GetBool() ? 1 : 0);
                break;
            case asTYPEID_INT8:
            case asTYPEID_UINT8:
                context->SetArgByte(i, static_cast<asBYTE>(value.GetInt()));
                break;
            case asTYPEID_INT16:
            case asTYPEID_UINT16:
                context->SetArgWord(i, static_cast<asWORD>(value.GetInt()));
                break;
            case asTYPEID_INT32:
            case asTYPEID_UINT32:
                context->SetArgDWord(i, static_cast<asDWORD>(value.GetInt()));
                break;
            case asTYPEID_FLOAT:
                context->SetArgFloat(i, value.GetFloat());
                break;
            default:
                // 64-bit values, doubles and enums keep the zero preparation gave them.
                break;
            }
            continue;
        }

        // Script classes, interfaces and the like are left null.
        if (!(typeId & asTYPEID_APPOBJECT))
            continue;
        asITypeInfo* type = engine->GetTypeInfoById(typeId);
        if (!type)
            continue;
        const bool isHandle = (typeId & asTYPEID_OBJHANDLE) != 0;
        void* object = GetObjectArgument(value, type, isHandle);

        if (isHandle)
            context->SetArgObject(i, object);
        else if (type->GetFlags() & asOBJ_VALUE)
        {
            // A value type always gets an object, a default-constructed one when the value does not fit.
            if (!object)
                object = temporaries.CreateObject(engine, type);
            if (!object)
                continue;
            if (isReference)
                context->SetArgAddress(i, object);
            else
                context->SetArgObject(i, object);
        }
        else if (object)
            context->SetArgAddress(i, object);
    }
}

ScriptFile::ScriptFile(Context* context) : Resource(context), script_(GetSubsystem<Script>()) {}

ScriptFile::~ScriptFile() { ReleaseModule(); }

void ScriptFile::RegisterObject(Context* context) { context->RegisterFactory<ScriptFile>(); }

bool ScriptFile::BeginLoad(Deserializer& source)
{
    ReleaseModule();
    byteCode_.Reset();
    hasByteCode_ = false;

    asIScriptEngine* engine = script_ ? script_->GetScriptEngine() : nullptr;
    if (!engine)
        return false;
    {
        MutexLock lock(script_->GetModuleMutex());
        scriptModule_ = engine->GetModule(GetName().CString(), asGM_ALWAYS_CREATE);
    }
    if (!scriptModule_)
        return false;

    if (source.ReadFileID() == "ASBC")
    {
        const unsigned size = source.GetSize() - source.GetPosition();
        byteCode_ = source.ReadBytes(size);
        if (!byteCode_)
            return false;
        // Byte code goes on with the library's flag byte, 0 or 1 (whether debug information was stripped).
        // Script text that merely begins with the four letters has a character there instead: it is
        // compiled rather than handed to the byte-code reader, which trusts what it reads.
        if (size && byteCode_.Get()[0] <= 1)
        {
            byteCodeSize_ = size;
            hasByteCode_ = true;
            return true;
        }
        byteCode_.Reset();
    }

    source.Seek(0);
    return AddScriptSection(engine, source);
}

bool ScriptFile::EndLoad()
{
    if (!scriptModule_)
        return false;

    bool success;
    if (hasByteCode_)
    {
        MemoryBuffer buffer(byteCode_.Get(), byteCodeSize_);
        ByteCodeDeserializer stream(buffer);
        success = scriptModule_->LoadByteCode(&stream) >= 0;
        if (!success)
            ReportFailure("Script file", GetName(), "the script byte code could not be loaded");
    }
    else
        success = scriptModule_->Build() >= 0;

    if (success)
    {
        compiled_ = true;
        scriptModule_->SetUserData(this);
    }
    byteCode_.Reset();
    hasByteCode_ = false;
    return success;
}

namespace
{

// Reports an include that is nowhere to be found, with the file and row that name it and where it was looked for.
void ReportMissingInclude(const ResourceCache& cache, const String& scriptName, const String& sectionName,
    const char* text, unsigned directiveStart, const String& includeName)
{
    unsigned row = 1;
    for (unsigned i = 0; i < directiveStart; ++i)
    {
        if (text[i] == '\n')
            ++row;
    }
    // The name is looked for as it is and as a path relative to the script file (ResolveIncludeName).
    String reason = ToString("row %u includes '%s', which was not found ", row, includeName.CString());
    const String relativeName = GetPath(scriptName) + includeName;
    if (relativeName != includeName)
        reason += "(nor as '" + relativeName + "') ";
    ReportFailure("Script file", sectionName, reason + cache.DescribeSearchedPlaces());
}

}

bool ScriptFile::AddScriptSection(asIScriptEngine* engine, Deserializer& source)
{
    auto* cache = GetSubsystem<ResourceCache>();

    const unsigned size = source.GetSize();
    const SharedArrayPtr<unsigned char> buffer = source.ReadBytes(size);
    if (!buffer)
        return false;
    char* text = reinterpret_cast<char*>(buffer.Get());

    Vector<String> includes;
    // Where each include's directive starts, to name its row should the file be missing.
    PODVector<unsigned> includeStarts;
    unsigned pos = 0;
    // The length of the token at pos, never 0 so that the scan always advances, and never past the end of
    // the text: the library's tokeniser reports an unterminated heredoc as longer than what is left.
    auto parseToken = [&](unsigned at, asETokenClass& tokenClass) {
        asUINT length = 0;
        tokenClass = engine->ParseToken(text + at, size - at, &length);
        return length ? static_cast<unsigned>(Min<asUINT>(length, size - at)) : 1u;
    };

    while (pos < size)
    {
        asETokenClass tokenClass;
        unsigned length = parseToken(pos, tokenClass);
        if (tokenClass == asTC_COMMENT || tokenClass == asTC_WHITESPACE)
        {
            pos += length;
            continue;
        }

        if (text[pos] == '#')
        {
            const unsigned start = pos;
            ++pos;
            if (pos >= size)
                break;
            length = parseToken(pos, tokenClass);
            if (tokenClass != asTC_IDENTIFIER || length != 7 || strncmp(text + pos, "include", 7) != 0)
                continue;
            pos += length;
            if (pos < size)
            {
                length = parseToken(pos, tokenClass);
                if (tokenClass == asTC_WHITESPACE)
                    pos += length;
            }
            if (pos >= size)
                continue;
            length = parseToken(pos, tokenClass);
            if (tokenClass != asTC_VALUE || length <= 2 || text[pos] != '"')
                continue;

            const String includeName = ResolveIncludeName(String(text + pos + 1, length - 2));
            pos += length;
            const String lowerName = includeName.ToLower();
            if (!includeFiles_.Contains(lowerName))
            {
                includeFiles_.Insert(lowerName);
                includes.Push(includeName);
                includeStarts.Push(start);
            }
            // Blank the directive but keep its line breaks, so that compiler positions do not move.
            for (unsigned i = start; i < pos; ++i)
            {
                if (text[i] != '\n' && text[i] != '\r')
                    text[i] = ' ';
            }
            continue;
        }

        // A statement or declaration: skip it, and a block it opens, whole.
        while (pos < size && text[pos] != ';' && text[pos] != '{')
            pos += parseToken(pos, tokenClass);
        if (pos >= size)
            break;
        if (text[pos] == ';')
        {
            ++pos;
            continue;
        }
        ++pos;
        unsigned depth = 1;
        while (pos < size && depth > 0)
        {
            length = parseToken(pos, tokenClass);
            if (tokenClass == asTC_KEYWORD)
            {
                if (text[pos] == '{')
                    ++depth;
                else if (text[pos] == '}')
                    --depth;
            }
            pos += length;
        }
    }

    // Included files go in first, depth first, each once.
    for (unsigned k = 0; k < includes.Size(); ++k)
    {
        const String& includeName = includes[k];
        if (!cache)
            return false;
        cache->StoreResourceDependency(this, includeName);
        SharedPtr<File> file;
        {
            // A missing include is told below, with the file and row that include it.
            CallerReportsResourceFailures reportedHere;
            file = cache->GetFile(includeName);
        }
        if (!file)
        {
            ReportMissingInclude(*cache, GetName(), source.GetName(), text, includeStarts[k], includeName);
            return false;
        }
        if (!AddScriptSection(engine, *file))
            return false;
    }

    // The library measures a section of length 0 up to a terminating zero, which the text lacks: an empty
    // text goes as no text at all, which the library refuses.
    if (scriptModule_->AddScriptSection(source.GetName().CString(), size ? text : nullptr, size, 0) < 0)
        return false;
    SetMemoryUse(GetMemoryUse() + size);
    return true;
}

String ScriptFile::ResolveIncludeName(const String& name) const
{
    auto* cache = GetSubsystem<ResourceCache>();
    if (!cache || cache->Exists(name))
        return name;
    const String relativeName = GetPath(GetName()) + name;
    return cache->Exists(relativeName) ? relativeName : name;
}

void ScriptFile::ReleaseModule()
{
    if (!scriptModule_)
        return;

    includeFiles_.Clear();
    validClasses_.Clear();
    functions_.Clear();
    methods_.Clear();
    implementations_.Clear();
    delayedCalls_.Remove(String::EMPTY);
    // Their subscriptions go with them.
    while (!eventInvokers_.Empty())
        RemoveEventInvoker(eventInvokers_.Begin()->first_);
    scriptModule_->SetUserData(nullptr);

    {
        MutexLock lock(script_->GetModuleMutex());
        script_->ClearObjectTypeCache();
        // By the module's own name: a resource renamed since the load must not discard a stranger's module.
        script_->GetScriptEngine()->DiscardModule(scriptModule_->GetName());
    }

    scriptModule_ = nullptr;
    compiled_ = false;
    SetMemoryUse(0);
    if (auto* cache = GetSubsystem<ResourceCache>())
        cache->ResetDependencies(this);
}

asIScriptFunction* ScriptFile::GetFunction(const String& declaration)
{
    if (!compiled_)
        return nullptr;
    auto it = functions_.Find(declaration);
    if (it != functions_.End())
        return it->second_;
    asIScriptFunction* function = scriptModule_->GetFunctionByDecl(declaration.CString());
    functions_[declaration] = function;
    return function;
}

asIScriptFunction* ScriptFile::GetMethod(asIScriptObject* object, const String& declaration)
{
    return FindMethod(methods_, object, declaration, true);
}

asIScriptFunction* ScriptFile::GetMethodImplementation(asIScriptObject* object, const String& declaration)
{
    return FindMethod(implementations_, object, declaration, false);
}

asIScriptFunction* ScriptFile::FindMethod(HashMap<asITypeInfo*, HashMap<String, asIScriptFunction*>>& cache,
    asIScriptObject* object, const String& declaration, bool virtualMethod)
{
    if (!compiled_ || !object)
        return nullptr;
    asITypeInfo* type = object->GetObjectType();
    if (!type)
        return nullptr;
    HashMap<String, asIScriptFunction*>& methods = cache[type];
    auto it = methods.Find(declaration);
    if (it != methods.End())
        return it->second_;
    asIScriptFunction* method = type->GetMethodByDecl(declaration.CString(), virtualMethod);
    methods[declaration] = method;
    return method;
}

bool ScriptFile::Execute(const String& declaration, const VariantVector& parameters)
{
    asIScriptFunction* function = GetFunction(declaration);
    return function && Execute(function, parameters);
}

bool ScriptFile::Execute(asIScriptFunction* function, const VariantVector& parameters)
{
    return Execute(nullptr, function, parameters.Buffer(), parameters.Size());
}

bool ScriptFile::Execute(asIScriptObject* object, asIScriptFunction* method, const VariantVector& parameters)
{
    return object && Execute(object, method, parameters.Buffer(), parameters.Size());
}

template <class SetArgumentsFunction>
bool ScriptFile::RunOnContext(asIScriptObject* object, asIScriptFunction* function, SetArgumentsFunction&& setArguments)
{
    if (!compiled_ || !function)
        return false;
    asIScriptContext* context = script_->GetExecutionContext();
    if (!context || context->Prepare(function) < 0)
        return false;

    if (object)
        context->SetObject(object);
    setArguments(context);
    script_->IncNestingLevel();
    const bool success = context->Execute() >= 0;
    context->Unprepare();
    script_->DecNestingLevel();
    return success;
}

bool ScriptFile::Execute(asIScriptObject* object, asIScriptFunction* function, const Variant* parameters,
    unsigned count)
{
    // Released after the call has returned.
    ScriptArgumentTemporaries temporaries;
    return RunOnContext(object, function,
        [&](asIScriptContext* context) { SetArguments(context, function, parameters, count, temporaries); });
}

bool ScriptFile::ExecuteEventHandler(asIScriptObject* object, asIScriptFunction* function, StringHash& eventType,
    VariantMap& eventData)
{
    // Handlers are found by their two declarations only, so the arguments are known without asking the library
    // for the parameters' types on every event: the type as a value, the data by reference.
    return RunOnContext(object, function, [&](asIScriptContext* context) {
        if (function->GetParamCount() > 0)
        {
            context->SetArgObject(0, &eventType);
            context->SetArgAddress(1, &eventData);
        }
    });
}

asIScriptObject* ScriptFile::CreateObject(const String& className)
{
    if (!compiled_)
        return nullptr;
    asIScriptContext* context = script_->GetExecutionContext();
    if (!context)
        return nullptr;
    asITypeInfo* type = scriptModule_->GetTypeInfoByDecl(className.CString());
    if (!type)
        return nullptr;

    auto valid = validClasses_.Find(type);
    if (valid == validClasses_.End())
    {
        asITypeInfo* interface = script_->GetScriptEngine()->GetTypeInfoByName("ScriptObject");
        valid = validClasses_.Insert(MakePair(type, interface && type->Implements(interface)));
    }
    if (!valid->second_)
        return nullptr;

    asIScriptFunction* factory = type->GetFactoryByDecl((className + "@ " + className + "()").CString());
    if (!factory || context->Prepare(factory) < 0 || context->Execute() != asEXECUTION_FINISHED)
        return nullptr;
    auto* object = *static_cast<asIScriptObject**>(context->GetAddressOfReturnValue());
    if (object)
        object->AddRef();
    return object;
}

void DelayedCallQueue::Add(float delay, bool repeat, const String& declaration, const VariantVector& parameters)
{
    // Not-a-number fails the comparison and becomes 0 as well.
    if (!(delay > 0.0f))
        delay = 0.0f;
    DelayedCall call;
    call.period_ = delay;
    call.delay_ = delay;
    call.repeat_ = repeat;
    call.declaration_ = declaration;
    call.parameters_ = parameters;
    calls_.Push(std::move(call));
}

void DelayedCallQueue::Remove(const String& declaration)
{
    if (declaration.Empty())
    {
        if (!calls_.Empty())
            ++removals_;
        calls_.Clear();
        return;
    }
    for (auto it = calls_.Begin(); it != calls_.End();)
    {
        if (it->declaration_ == declaration)
        {
            it = calls_.Erase(it);
            ++removals_;
        }
        else
            ++it;
    }
}

void ScriptFile::DelayedExecute(float delay, bool repeat, const String& declaration, const VariantVector& parameters)
{
    delayedCalls_.Add(delay, repeat, declaration, parameters);
    if (!subscribed_)
    {
        SubscribeToEvent(E_UPDATE, MORVEK_HANDLER(ScriptFile, HandleUpdate));
        subscribed_ = true;
    }
}

void ScriptFile::ClearDelayedExecute(const String& declaration) { delayedCalls_.Remove(declaration); }

void ScriptFile::HandleUpdate(StringHash /*eventType*/, VariantMap& eventData)
{
    if (!compiled_)
        return;
    auto timeStep = eventData.Find(Update::P_TIMESTEP);
    // A call may release the last reference to this file.
    SharedPtr<ScriptFile> self(Refs() > 0 ? this : nullptr);
    delayedCalls_.Process(timeStep != eventData.End() ? timeStep->second_.GetFloat() : 0.0f,
        [this](const DelayedCall& call) { Execute(call.declaration_, call.parameters_); });
}

asIScriptFunction* ScriptFile::GetEventHandlerFunction(asIScriptObject* receiver, const String& handlerName)
{
    const String withParameters = "void " + handlerName + "(StringHash, VariantMap&)";
    const String withoutParameters = "void " + handlerName + "()";
    if (receiver)
    {
        asIScriptFunction* method = GetMethod(receiver, withParameters);
        return method ? method : GetMethod(receiver, withoutParameters);
    }
    asIScriptFunction* function = GetFunction(withParameters);
    return function ? function : GetFunction(withoutParameters);
}

namespace
{

/// The script object whose method runs at the top of the active context; null in a global function.
asIScriptObject* GetRunningScriptObject()
{
    asIScriptContext* context = asGetActiveContext();
    if (!context || !context->GetFunction(0))
        return nullptr;
    if (!(context->GetThisTypeId(0) & asTYPEID_SCRIPTOBJECT))
        return nullptr;
    return static_cast<asIScriptObject*>(context->GetThisPointer(0));
}

}

ScriptEventInvoker* ScriptFile::GetEventInvoker(asIScriptObject* object) const
{
    auto it = eventInvokers_.Find(object);
    return it != eventInvokers_.End() ? it->second_.Get() : nullptr;
}

ScriptEventInvoker* ScriptFile::GetOrCreateEventInvoker(asIScriptObject* receiver)
{
    auto it = eventInvokers_.Find(receiver);
    // A dead object's address may have been taken by a new one.
    if (it != eventInvokers_.End() && it->second_->IsObjectExpired())
    {
        RemoveEventInvoker(receiver);
        it = eventInvokers_.End();
    }
    if (it == eventInvokers_.End())
        it = eventInvokers_.Insert(
            MakePair(receiver, SharedPtr<ScriptEventInvoker>(new ScriptEventInvoker(this, receiver))));
    return it->second_.Get();
}

void ScriptFile::RemoveEventInvoker(asIScriptObject* object)
{
    auto it = eventInvokers_.Find(object);
    if (it == eventInvokers_.End())
        return;
    // Unsubscribed before it goes, as it may be the receiver of the event being sent.
    SharedPtr<ScriptEventInvoker> invoker = it->second_;
    eventInvokers_.Erase(it);
    invoker->UnsubscribeFromAllEvents();
}

void ScriptFile::RemoveEventInvokerIfUnused(asIScriptObject* receiver)
{
    ScriptEventInvoker* invoker = GetEventInvoker(receiver);
    if (invoker && !invoker->HasEventHandlers())
        RemoveEventInvoker(receiver);
}

void ScriptFile::AddEventHandler(Object* sender, StringHash eventType, const String& handlerName)
{
    if (!compiled_ || !sender)
        return;
    asIScriptObject* receiver = GetRunningScriptObject();
    if (asIScriptFunction* function = GetEventHandlerFunction(receiver, handlerName))
        GetOrCreateEventInvoker(receiver)->AddEventHandler(sender, eventType, function);
    else
        ReportMissingEventHandler(receiver, handlerName);
}

void ScriptFile::AddEventHandler(StringHash eventType, const String& handlerName)
{
    if (!compiled_)
        return;
    asIScriptObject* receiver = GetRunningScriptObject();
    if (asIScriptFunction* function = GetEventHandlerFunction(receiver, handlerName))
        GetOrCreateEventInvoker(receiver)->AddEventHandler(nullptr, eventType, function);
    else
        ReportMissingEventHandler(receiver, handlerName);
}

void ScriptFile::ReportMissingEventHandler(asIScriptObject* receiver, const String& handlerName) const
{
    String owner;
    if (receiver)
        owner = "class " + String(receiver->GetObjectType()->GetName()) + " of " + GetName() + " has no method";
    else
        owner = GetName() + " has no function";
    ReportFailure("Event handler", handlerName,
        owner + " \"void " + handlerName + "(StringHash, VariantMap&)\" or \"void " + handlerName + "()\"");
}

void ScriptFile::RemoveEventHandler(Object* sender, StringHash eventType)
{
    asIScriptObject* receiver = GetRunningScriptObject();
    if (ScriptEventInvoker* invoker = GetEventInvoker(receiver))
    {
        invoker->UnsubscribeFromEvent(sender, eventType);
        RemoveEventInvokerIfUnused(receiver);
    }
}

void ScriptFile::RemoveEventHandler(StringHash eventType)
{
    asIScriptObject* receiver = GetRunningScriptObject();
    if (ScriptEventInvoker* invoker = GetEventInvoker(receiver))
    {
        invoker->UnsubscribeFromEvent(eventType);
        RemoveEventInvokerIfUnused(receiver);
    }
}

void ScriptFile::RemoveEventHandlers() { RemoveEventInvoker(GetRunningScriptObject()); }

void ScriptFile::RemoveEventHandlers(Object* sender)
{
    asIScriptObject* receiver = GetRunningScriptObject();
    if (ScriptEventInvoker* invoker = GetEventInvoker(receiver))
    {
        invoker->UnsubscribeFromEvents(sender);
        RemoveEventInvokerIfUnused(receiver);
    }
}

void ScriptFile::RemoveEventHandlersExcept(const PODVector<StringHash>& exceptions)
{
    asIScriptObject* receiver = GetRunningScriptObject();
    if (ScriptEventInvoker* invoker = GetEventInvoker(receiver))
    {
        invoker->UnsubscribeFromAllEventsExcept(exceptions, true);
        RemoveEventInvokerIfUnused(receiver);
    }
}

ScriptEventInvoker::ScriptEventInvoker(ScriptFile* file, asIScriptObject* object) :
    Object(file->GetContext()),
    file_(file),
    object_(object)
{
    if (object_)
    {
        weakRefFlag_ = object_->GetWeakRefFlag();
        if (weakRefFlag_)
            weakRefFlag_->AddRef();
    }
}

ScriptEventInvoker::~ScriptEventInvoker()
{
    if (weakRefFlag_)
        weakRefFlag_->Release();
}

void ScriptEventInvoker::AddEventHandler(Object* sender, StringHash eventType, asIScriptFunction* function)
{
    auto* handler = new EventHandlerImpl<ScriptEventInvoker>(this, &ScriptEventInvoker::HandleScriptEvent, function);
    if (sender)
        SubscribeToEvent(sender, eventType, handler);
    else
        SubscribeToEvent(eventType, handler);
}

bool ScriptEventInvoker::IsObjectExpired() const { return object_ && (!weakRefFlag_ || weakRefFlag_->Get()); }

void ScriptEventInvoker::HandleScriptEvent(StringHash eventType, VariantMap& eventData)
{
    if (!file_->IsCompiled())
        return;
    EventHandler* handler = GetEventHandler();
    auto* function = handler ? static_cast<asIScriptFunction*>(handler->GetUserData()) : nullptr;
    if (!function)
        return;
    if (IsObjectExpired())
    {
        // Destroys this invoker: nothing of it may be used afterwards.
        file_->RemoveEventInvoker(object_);
        return;
    }

    // The handler may release the file, the object or this invoker: hold what the call uses, and touch
    // nothing of this invoker afterwards.
    ScriptFile* file = file_;
    SharedPtr<ScriptFile> holdFile(file->Refs() > 0 ? file : nullptr);
    asIScriptObject* object = object_;
    if (object)
    {
        object->AddRef();
        file->ExecuteEventHandler(object, function, eventType, eventData);
        object->Release();
    }
    else
        file->ExecuteEventHandler(nullptr, function, eventType, eventData);
}

}
