/*
 * Makes the engine's String usable as the script value type "String". RegisterString declares the
 * type, hands the library a literal factory, then binds constructors, operators and text methods,
 * feeding every result to one Checker. Free functions adapt String where a member function does
 * not fit the library's calls: placement construction into memory the library supplies, a
 * bounds-checked index, a space-filling resize, and operator templates per number type. Literals
 * of all engines go through one shared factory. It keeps one heap String per distinct text with a
 * use count under a mutex, so each constant the library obtains must be released once.
 */
#include <Morvek/Script/ScriptString.h>

#include <Morvek/Foundation/Mutex.h>
#include <Morvek/Foundation/String.h>
#include <Morvek/Script/GenericCall.h>

#include <angelscript.h>

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

namespace Morvek
{

namespace
{

// Literals of compiled scripts: one String per distinct text, shared by every use of it.
class StringConstantFactory : public asIStringFactory
{
public:
    // Returns the same String pointer for every request with equal bytes. A map miss
    // default-constructs a Constant with a null string_, which the next check then fills.
    const void* GetStringConstant(const char* data, asUINT length) override
    {
        MutexLock lock(mutex_);
        // Keyed by the exact bytes: literals may hold zero bytes.
        Constant& constant = constants_[std::string(data, length)];
        if (!constant.string_)
            constant.string_ = new String(data, length);
        // Each request adds one use that a ReleaseStringConstant must undo. Two scripts using "hi"
        // share one String with refs_ 2; the first release leaves 1, and the second deletes it.
        ++constant.refs_;
        return constant.string_;
    }

    // Finds the constant again by its text, since the map is keyed by text and not by pointer.
    int ReleaseStringConstant(const void* str) override
    {
        if (!str)
            return asERROR;
        MutexLock lock(mutex_);
        const String& s = *static_cast<const String*>(str);
        auto it = constants_.find(std::string(s.CString(), s.Length()));
        // A String whose text matches a constant but is not the stored one is refused, so it
        // cannot take away another caller's use.
        if (it == constants_.end() || it->second.string_ != str)
            return asERROR;
        // Removing the entry together with the String lets a later request for the same text build
        // a fresh String.
        if (--it->second.refs_ == 0)
        {
            delete it->second.string_;
            constants_.erase(it);
        }
        return asSUCCESS;
    }

    // The caller can pass a null data first to learn the length, then a buffer of that size. No
    // terminating zero is copied. No lock is taken, because only the given String is read, not the
    // map.
    int GetRawStringData(const void* str, char* data, asUINT* length) const override
    {
        if (!str)
            return asERROR;
        const String& s = *static_cast<const String*>(str);
        if (length)
            *length = s.Length();
        if (data)
            memcpy(data, s.CString(), s.Length());
        return asSUCCESS;
    }

private:
    struct Constant
    {
        String* string_ = nullptr;
        unsigned refs_ = 0;
    };

    Mutex mutex_;
    std::unordered_map<std::string, Constant> constants_;
};

// Shared by every engine: the constants are keyed by their text and counted per use.
StringConstantFactory& GetConstantFactory()
{
    // Built on first use and shared by every engine registered here. The mutex is needed because
    // constants from several engines meet in this one map.
    static StringConstantFactory factory;
    return factory;
}

// With asCALL_CDECL_OBJLAST the library passes the uninitialised memory for the value last. These
// adapters construct into it with placement new and never allocate.
void ConstructString(String* ptr) { new (ptr) String(); }
void CopyConstructString(const String& other, String* ptr) { new (ptr) String(other); }
// Ends the lifetime in place; the library owns and frees the memory.
void DestructString(String* ptr) { ptr->~String(); }
void ConstructStringInt(int value, String* ptr) { new (ptr) String(value); }
void ConstructStringUInt(unsigned value, String* ptr) { new (ptr) String(value); }
void ConstructStringFloat(float value, String* ptr) { new (ptr) String(value); }
void ConstructStringBool(bool value, String* ptr) { new (ptr) String(value); }

// The script object arrives last, as lhs, so the result compares the object with the argument. Any
// strcmp value is reduced to -1, 0 or 1: "ab" against "b" gives -1.
int StringCmp(const String& rhs, const String& lhs)
{
    // Unsigned bytes up to the terminating zero.
    const int cmp = strcmp(lhs.CString(), rhs.CString());
    return cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
}

char* StringCharAt(unsigned index, String& str)
{
    // An index equal to the length is already out of range: for "abc", index 3 fails. The script
    // exception is set only when a script is running, and null is returned either way.
    if (index >= str.Length())
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Index out of bounds");
        return nullptr;
    }
    // Returns a pointer into the string's own buffer, so script writes through opIndex change the
    // string in place.
    return &str[index];
}

void StringResize(unsigned newLength, String& str)
{
    const unsigned oldLength = str.Length();
    // Shrinking leaves the loop empty; growing fills only the added bytes. "ab" resized to 4
    // becomes "ab" followed by two spaces.
    str.Resize(newLength);
    for (unsigned i = oldLength; i < newLength; ++i)
        str[i] = ' ';
}

void StringSetUTF8FromLatin1(const String& src, String& str)
{
    // A copy first: the source may be this very string.
    const String latin1(src);
    str.SetUTF8FromLatin1(latin1.CString());
}

// Each value is first turned into a String by its constructor, then combined, so a number's text
// is whatever String(T) produces.
template <class T> String& StringAssign(T value, String& str) { return str = String(value); }
template <class T> String& StringAddAssign(T value, String& str) { return str += String(value); }
template <class T> String StringAdd(T value, const String& str) { return str + String(value); }
// Backs opAdd_r, used when the value stands on the left of a String: the value's text comes first.
template <class T> String StringAddReverse(T value, const String& str) { return String(value) + str; }

// Registration results, counted so that the caller learns of any refusal.
class Checker
{
public:
    // A single negative result is enough to make ok_ false for good, and a later success never
    // restores it.
    void operator()(int result)
    {
        if (result < 0)
            ok_ = false;
    }
    bool ok_ = true;
};

// Builds the declarations by concatenation: typeName "int" yields "String& opAssign(int)" and the
// three matching add operators.
template <class T> void RegisterNumberFamily(asIScriptEngine* engine, Checker& check, const char* typeName)
{
    const String t(typeName);
    check(engine->RegisterObjectMethod("String", ("String& opAssign(" + t + ")").CString(), asFUNCTION(StringAssign<T>),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String", ("String& opAddAssign(" + t + ")").CString(),
        asFUNCTION(StringAddAssign<T>), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String", ("String opAdd(" + t + ") const").CString(), asFUNCTION(StringAdd<T>),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String", ("String opAdd_r(" + t + ") const").CString(),
        asFUNCTION(StringAddReverse<T>), asCALL_CDECL_OBJLAST));
}

}

bool RegisterString(asIScriptEngine* engine)
{
    Checker check;
    // The type must come first, because every later declaration names "String". asGetTypeTraits
    // tells the library which constructors, destructor and assignment the native class has, so
    // that values passed by value follow the native convention.
    check(engine->RegisterObjectType("String", sizeof(String), asOBJ_VALUE | asGetTypeTraits<String>()));
    // Each engine gets the same factory object, and its constants are counted together with those
    // of other engines.
    check(engine->RegisterStringFactory("String", &GetConstantFactory()));
    check(engine->RegisterObjectBehaviour("String", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructString),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectBehaviour("String", asBEHAVE_CONSTRUCT, "void f(const String&in)",
        asFUNCTION(CopyConstructString), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectBehaviour("String", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructString),
        asCALL_CDECL_OBJLAST));

    // asMETHODPR picks one overload of String's operators by its exact signature, and
    // asCALL_THISCALL calls the member directly on the script object.
    check(engine->RegisterObjectMethod("String", "String& opAssign(const String&in)",
        asMETHODPR(String, operator=, (const String&), String&), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String& opAddAssign(const String&in)",
        asMETHODPR(String, operator+=, (const String&), String&), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "bool opEquals(const String&in) const",
        asMETHODPR(String, operator==, (const String&) const, bool), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "int opCmp(const String&in) const", asFUNCTION(StringCmp),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String", "String opAdd(const String&in) const",
        asMETHODPR(String, operator+, (const String&) const, String), asCALL_THISCALL));
    // Both the mutable and the const opIndex map to StringCharAt. Its null return on a bad index
    // comes with the script exception when a script is running.
    check(
        engine->RegisterObjectMethod("String", "uint8 &opIndex(uint)", asFUNCTION(StringCharAt), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String", "const uint8 &opIndex(uint) const", asFUNCTION(StringCharAt),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String", "void Replace(uint8, uint8, bool caseSensitive = true)",
        asMETHODPR(String, Replace, (char, char, bool), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String",
        "void Replace(const String&in, const String&in, bool caseSensitive = true)",
        asMETHODPR(String, Replace, (const String&, const String&, bool), void), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String Replaced(uint8, uint8, bool caseSensitive = true) const",
        asMETHODPR(String, Replaced, (char, char, bool) const, String), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String",
        "String Replaced(const String&in, const String&in, bool caseSensitive = true) const",
        asMETHODPR(String, Replaced, (const String&, const String&, bool) const, String), asCALL_THISCALL));
    // Resize goes through StringResize so that bytes added by growing are spaces.
    check(engine->RegisterObjectMethod("String", "void Resize(uint)", asFUNCTION(StringResize), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String",
        "uint Find(const String&in, uint start = 0, bool caseSensitive = true) const",
        asMETHODPR(String, Find, (const String&, unsigned, bool) const, unsigned), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "uint Find(uint8, uint start = 0, bool caseSensitive = true) const",
        asMETHODPR(String, Find, (char, unsigned, bool) const, unsigned), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String",
        "uint FindLast(const String&in, uint start = 0xffffffff, bool caseSensitive = true) const",
        asMETHODPR(String, FindLast, (const String&, unsigned, bool) const, unsigned), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String",
        "uint FindLast(uint8, uint start = 0xffffffff, bool caseSensitive = true) const",
        asMETHODPR(String, FindLast, (char, unsigned, bool) const, unsigned), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "bool StartsWith(const String&in, bool caseSensitive = true) const",
        asMETHODPR(String, StartsWith, (const String&, bool) const, bool), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "bool EndsWith(const String&in, bool caseSensitive = true) const",
        asMETHODPR(String, EndsWith, (const String&, bool) const, bool), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String Substring(uint) const",
        asMETHODPR(String, Substring, (unsigned) const, String), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String Substring(uint, uint) const",
        asMETHODPR(String, Substring, (unsigned, unsigned) const, String), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String ToUpper() const", asMETHOD(String, ToUpper), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String ToLower() const", asMETHOD(String, ToLower), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String Trimmed() const", asMETHOD(String, Trimmed), asCALL_THISCALL));
    // The adapter is needed because the source may be the object itself, which
    // StringSetUTF8FromLatin1 copies first.
    check(engine->RegisterObjectMethod("String", "void SetUTF8FromLatin1(const String& in)",
        asFUNCTION(StringSetUTF8FromLatin1), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectMethod("String", "uint get_utf8Length() const", asMETHOD(String, LengthUTF8),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "uint ByteOffsetUTF8(uint) const", asMETHOD(String, ByteOffsetUTF8),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "uint NextUTF8Char(uint&) const", asMETHOD(String, NextUTF8Char),
        asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "uint AtUTF8(uint) const", asMETHOD(String, AtUTF8), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "void ReplaceUTF8(uint, uint)", asMETHOD(String, ReplaceUTF8),
        asCALL_THISCALL));
    check(
        engine->RegisterObjectMethod("String", "void AppendUTF8(uint)", asMETHOD(String, AppendUTF8), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String SubstringUTF8(uint) const",
        asMETHODPR(String, SubstringUTF8, (unsigned) const, String), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "String SubstringUTF8(uint, uint) const",
        asMETHODPR(String, SubstringUTF8, (unsigned, unsigned) const, String), asCALL_THISCALL));
    // Read in nearly every string expression: the generic convention (see GenericCall.h).
    check(engine->RegisterObjectMethod("String", "uint get_length() const",
        MORVEK_GENERIC_METHOD(String, String::Length)));
    check(engine->RegisterObjectMethod("String", "bool get_empty() const", asMETHOD(String, Empty), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "int Compare(const String&in, bool caseSensitive = true) const",
        asMETHODPR(String, Compare, (const String&, bool) const, int), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "bool Contains(const String&in, bool caseSensitive = true) const",
        asMETHODPR(String, Contains, (const String&, bool) const, bool), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "bool Contains(uint8, bool caseSensitive = true) const",
        asMETHODPR(String, Contains, (char, bool) const, bool), asCALL_THISCALL));
    check(engine->RegisterObjectMethod("String", "void Clear()", asMETHOD(String, Clear), asCALL_THISCALL));

    // Conversions from numbers and bool are registered as further constructors, after the copy
    // constructor and the destructor.
    check(engine->RegisterObjectBehaviour("String", asBEHAVE_CONSTRUCT, "void f(int)", asFUNCTION(ConstructStringInt),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectBehaviour("String", asBEHAVE_CONSTRUCT, "void f(uint)", asFUNCTION(ConstructStringUInt),
        asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectBehaviour("String", asBEHAVE_CONSTRUCT, "void f(float)",
        asFUNCTION(ConstructStringFloat), asCALL_CDECL_OBJLAST));
    check(engine->RegisterObjectBehaviour("String", asBEHAVE_CONSTRUCT, "void f(bool)", asFUNCTION(ConstructStringBool),
        asCALL_CDECL_OBJLAST));

    // Each call adds four operators, making sixteen for the four types.
    RegisterNumberFamily<int>(engine, check, "int");
    RegisterNumberFamily<unsigned>(engine, check, "uint");
    RegisterNumberFamily<float>(engine, check, "float");
    RegisterNumberFamily<bool>(engine, check, "bool");
    // Every registration is still attempted after a refusal, and the result is false if any of
    // them failed.
    return check.ok_;
}

}
