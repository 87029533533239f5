/*
 * Registers the engine's math value types, its numeric constants and its free math functions with
 * an AngelScript engine through BindMathScriptApi, the one function outside the anonymous
 * namespace. Each type becomes a script value type with its C++ size and a flag set, then gets
 * constructors, operator methods named opAssign, opAdd and so on, further methods, and fields
 * exposed at their byte offsets. BindMathScriptApi calls the registrations in an order in which
 * every type a declaration names already exists. ConstructFromArray builds a value from a script
 * array, and GetValueData copies a value's components out into a new one.
 */
#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Matrix3.h>
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/Matrix4.h>
#include <Morvek/Foundation/Plane.h>
#include <Morvek/Foundation/Polyhedron.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Ray.h>
#include <Morvek/Foundation/Rect.h>
#include <Morvek/Foundation/Sphere.h>
#include <Morvek/Script/GenericCall.h>
#include <Morvek/ScriptAPI/APITemplates.h>
#include <Morvek/ScriptAPI/ScriptAPI.h>

namespace Morvek
{

namespace
{

// Plain all-float or all-int values of at most 16 bytes travel in registers on x86-64; the flag tells the
// script engine which kind.
template <class T> asDWORD FloatValueFlags() { return ValueTypeFlags<T>(asOBJ_POD | asOBJ_APP_CLASS_ALLFLOATS); }
// Used by IntVector2 and IntRect, whose registered fields are all int.
template <class T> asDWORD IntValueFlags() { return ValueTypeFlags<T>(asOBJ_POD | asOBJ_APP_CLASS_ALLINTS); }
// POD with no register-class flag, for types whose fields are not all one kind: Rect, BoundingBox
// and Sphere each carry a bool defined beside their float data, so neither all-floats nor all-ints
// describes them.
template <class T> asDWORD PodValueFlags() { return ValueTypeFlags<T>(asOBJ_POD); }

template <class T> void ConstructDefault(T* ptr) { ValueConstructor<T>::Construct(ptr); }
template <class T> void ConstructCopy(const T& other, T* ptr) { ValueConstructor<T, const T&>::Construct(other, ptr); }

/// The first N elements of a script array construct the value; a shorter array raises "Index out of bounds"
/// and leaves the default value, rather than reading past its end.
template <class T, class E, unsigned N> void ConstructFromArray(CScriptArray& array, T* ptr)
{
    // A null storage pointer leaves nothing to build, so the function returns before touching
    // memory.
    if (!ptr)
        return;
    // Constructing the default first means every later path, the short-array one included, leaves
    // a constructed value in the script's storage.
    new (ptr) T();
    // N is the component count: a Vector3 built from a two-element float[] fails here, raises the
    // exception and keeps its default value. SetException only marks the running context, so the
    // script stops once this returns; with no active context the default value is kept and nothing
    // is raised.
    if (array.GetLength() < N)
    {
        if (asIScriptContext* context = asGetActiveContext())
            context->SetException("Index out of bounds");
        return;
    }
    // The elements are copied into a local array because At yields one element at a time. The cast
    // presumes every element is an E, which each registration makes true by pairing int[] with int
    // and float[] with float.
    E values[N];
    for (unsigned i = 0; i < N; ++i)
        values[i] = *static_cast<const E*>(array.At(i));
    // Rebuilds the value over the default with T's constructor from a pointer to N elements. Extra
    // elements are ignored: float[] {1, 2, 3, 4} gives Vector3(1, 2, 3).
    new (ptr) T(values);
}

/// A new array of the components at every call; the script owns it.
template <class T, class E, unsigned N> CScriptArray* GetValueData(const T* ptr)
{
    // Reads the first N components directly from the object's memory, so it presumes T stores them
    // as N consecutive E from offset zero; e.g. Color yields four floats and IntRect four ints.
    return ValuesToArray<E>(reinterpret_cast<const E*>(ptr), N);
}

// Builds the declaration from the type name, "void f(const Rect&in)" for Rect, and binds the
// generic copy constructor. Only Rect uses it, since its default constructor is registered
// separately.
template <class T> void RegisterCopy(asIScriptEngine* engine, const char* name)
{
    const String copy = String("void f(const ") + name + "&in)";
    engine->RegisterObjectBehaviour(name, asBEHAVE_CONSTRUCT, copy.CString(),
        asFUNCTION((GenericConstructor<T, const T&>)), asCALL_GENERIC);
}

// Registers "void f()" and the copy constructor through generic wrappers; every value type in this
// file except Rect gets its first two constructors here.
template <class T> void RegisterDefaultAndCopy(asIScriptEngine* engine, const char* name)
{
    engine->RegisterObjectBehaviour(name, asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(GenericConstructor<T>),
        asCALL_GENERIC);
    const String copy = String("void f(const ") + name + "&in)";
    engine->RegisterObjectBehaviour(name, asBEHAVE_CONSTRUCT, copy.CString(),
        asFUNCTION((GenericConstructor<T, const T&>)), asCALL_GENERIC);
}

// Each script value is the C++ enumerator, so IsInside results reach scripts unconverted. The enum
// has to exist before any IsInside declaration names it, which is why
// BindMathConstantsAndFunctions registers it before anything else.
void RegisterIntersection(asIScriptEngine* engine)
{
    engine->RegisterEnum("Intersection");
    engine->RegisterEnumValue("Intersection", "OUTSIDE", OUTSIDE);
    engine->RegisterEnumValue("Intersection", "INTERSECTS", INTERSECTS);
    engine->RegisterEnumValue("Intersection", "INSIDE", INSIDE);
}

void BindMathConstantsAndFunctions(asIScriptEngine* engine)
{
    RegisterIntersection(engine);

    // Scripts read the engine's own constants.
    engine->RegisterGlobalProperty("const float M_INFINITY", const_cast<float*>(&M_INFINITY));
    // const_cast only satisfies RegisterGlobalProperty's void* parameter; the const in each
    // declaration is what stops scripts from assigning. The engine stores the address, so scripts
    // read the C++ object itself rather than a value copied at registration, and each constant
    // must outlive the engine, which objects of static storage do.
    engine->RegisterGlobalProperty("const float M_EPSILON", const_cast<float*>(&M_EPSILON));
    engine->RegisterGlobalProperty("const float M_LARGE_EPSILON", const_cast<float*>(&M_LARGE_EPSILON));
    engine->RegisterGlobalProperty("const float M_LARGE_VALUE", const_cast<float*>(&M_LARGE_VALUE));
    engine->RegisterGlobalProperty("const float M_DEGTORAD", const_cast<float*>(&M_DEGTORAD));
    engine->RegisterGlobalProperty("const float M_DEGTORAD_2", const_cast<float*>(&M_DEGTORAD_2));
    engine->RegisterGlobalProperty("const float M_RADTODEG", const_cast<float*>(&M_RADTODEG));
    engine->RegisterGlobalProperty("const float M_PI", const_cast<float*>(&M_PI));
    engine->RegisterGlobalProperty("const float M_HALF_PI", const_cast<float*>(&M_HALF_PI));
    // The limits are declared with the matching script types, int for M_MIN_INT and M_MAX_INT and
    // uint for the unsigned pair, so scripts read them with no conversion.
    engine->RegisterGlobalProperty("const int M_MIN_INT", const_cast<int*>(&M_MIN_INT));
    engine->RegisterGlobalProperty("const int M_MAX_INT", const_cast<int*>(&M_MAX_INT));
    engine->RegisterGlobalProperty("const uint M_MIN_UNSIGNED", const_cast<unsigned*>(&M_MIN_UNSIGNED));
    engine->RegisterGlobalProperty("const uint M_MAX_UNSIGNED", const_cast<unsigned*>(&M_MAX_UNSIGNED));

    // asFUNCTIONPR casts to the exact parameter list and return type given, which selects one C++
    // overload; a list that matches no overload stops compilation instead of binding some other
    // function.
    engine->RegisterGlobalFunction("bool Equals(float, float)", asFUNCTIONPR(Equals, (float, float), bool),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsNaN(float)", asFUNCTIONPR(IsNaN, (float), bool), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Sin(float)", asFUNCTIONPR(Sin, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Cos(float)", asFUNCTIONPR(Cos, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Tan(float)", asFUNCTIONPR(Tan, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Asin(float)", asFUNCTIONPR(Asin, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Acos(float)", asFUNCTIONPR(Acos, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Atan(float)", asFUNCTIONPR(Atan, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Atan2(float, float)", asFUNCTIONPR(Atan2, (float, float), float),
        asCALL_CDECL);
    // Abs, Sign, Min, Max and Clamp are templates, so each is instantiated explicitly, Abs<float>
    // and so on, to have an address to register.
    engine->RegisterGlobalFunction("float Abs(float)", asFUNCTIONPR(Abs<float>, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Sign(float)", asFUNCTIONPR(Sign<float>, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Sqrt(float)", asFUNCTIONPR(Sqrt, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Pow(float, float)", asFUNCTIONPR(Pow, (float, float), float), asCALL_CDECL);
    // Min, Max and Clamp each get a float and an int script overload; the script compiler picks by
    // argument types, so Min(2, 3) calls Min<int> and Min(2.0f, 3.0f) calls Min<float>.
    engine->RegisterGlobalFunction("float Min(float, float)", asFUNCTIONPR(Min<float>, (float, float), float),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("int Min(int, int)", asFUNCTIONPR(Min<int>, (int, int), int), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Max(float, float)", asFUNCTIONPR(Max<float>, (float, float), float),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("int Max(int, int)", asFUNCTIONPR(Max<int>, (int, int), int), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Clamp(float, float, float)",
        asFUNCTIONPR(Clamp<float>, (float, float, float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("int Clamp(int, int, int)", asFUNCTIONPR(Clamp<int>, (int, int, int), int),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("float SmoothStep(float, float, float)",
        asFUNCTIONPR(SmoothStep, (float, float, float), float), asCALL_CDECL);
    // The extra parentheses keep the comma inside Lerp<float, float> from splitting the macro's
    // arguments.
    engine->RegisterGlobalFunction("float Lerp(float, float, float)",
        asFUNCTIONPR((Lerp<float, float>), (float, float, float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Mod(float, float)", asFUNCTIONPR(Mod, (float, float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Floor(float)", asFUNCTIONPR(Floor, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Ceil(float)", asFUNCTIONPR(Ceil, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("bool IsPowerOfTwo(uint)", asFUNCTIONPR(IsPowerOfTwo, (unsigned), bool),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("uint NextPowerOfTwo(uint)", asFUNCTIONPR(NextPowerOfTwo, (unsigned), unsigned),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("uint CountSetBits(uint)", asFUNCTIONPR(CountSetBits, (unsigned), unsigned),
        asCALL_CDECL);
    // The script type uint8 matches the C++ unsigned char parameter, so the second argument
    // arrives as one byte.
    engine->RegisterGlobalFunction("uint SDBMHash(uint, uint8)",
        asFUNCTIONPR(SDBMHash, (unsigned, unsigned char), unsigned), asCALL_CDECL);
    // Random is registered three times, with zero, one and two float parameters, each bound to its
    // own overload; scripts choose by argument count. RandomInt below follows the same pattern
    // with ints.
    engine->RegisterGlobalFunction("float Random()", asFUNCTIONPR(Random, (), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Random(float)", asFUNCTIONPR(Random, (float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("float Random(float, float)", asFUNCTIONPR(Random, (float, float), float),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("int RandomInt()", asFUNCTIONPR(RandomInt, (), int), asCALL_CDECL);
    engine->RegisterGlobalFunction("int RandomInt(int)", asFUNCTIONPR(RandomInt, (int), int), asCALL_CDECL);
    engine->RegisterGlobalFunction("int RandomInt(int, int)", asFUNCTIONPR(RandomInt, (int, int), int), asCALL_CDECL);
    engine->RegisterGlobalFunction("float RandomNormal(float, float)",
        asFUNCTIONPR(RandomNormal, (float, float), float), asCALL_CDECL);
    engine->RegisterGlobalFunction("void SetRandomSeed(uint)", asFUNCTIONPR(SetRandomSeed, (unsigned), void),
        asCALL_CDECL);
    engine->RegisterGlobalFunction("uint GetRandomSeed()", asFUNCTIONPR(GetRandomSeed, (), unsigned), asCALL_CDECL);
}

// IntVector2 is registered before IntRect, whose IsInside and get_size name it. Apart from the
// default and copy constructors, which go through generic wrappers, the constructors here use
// ValueConstructor::Construct with the object pointer passed last, matching asCALL_CDECL_OBJLAST.
void RegisterIntVector2(asIScriptEngine* engine)
{
    engine->RegisterObjectType("IntVector2", sizeof(IntVector2), IntValueFlags<IntVector2>());
    RegisterDefaultAndCopy<IntVector2>(engine, "IntVector2");
    engine->RegisterObjectBehaviour("IntVector2", asBEHAVE_CONSTRUCT, "void f(int, int)",
        asFUNCTION((ValueConstructor<IntVector2, int, int>::Construct)), asCALL_CDECL_OBJLAST);
    // Builds the vector from the first two elements of an int[]; an array with fewer than two
    // elements raises "Index out of bounds".
    engine->RegisterObjectBehaviour("IntVector2", asBEHAVE_CONSTRUCT, "void f(int[]&)",
        asFUNCTION((ConstructFromArray<IntVector2, int, 2>)), asCALL_CDECL_OBJLAST);
    // data returns a new int[] holding x and y; writing into that array leaves the vector
    // unchanged.
    engine->RegisterObjectMethod("IntVector2", "int[]@ get_data() const",
        asFUNCTION((GetValueData<IntVector2, int, 2>)), asCALL_CDECL_OBJLAST);
    // Assignment and compound operators return IntVector2&, so script expressions can chain them,
    // e.g. a += b += c.
    engine->RegisterObjectMethod("IntVector2", "IntVector2& opAssign(const IntVector2&in)",
        asMETHODPR(IntVector2, operator=, (const IntVector2&), IntVector2&), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "IntVector2& opAddAssign(const IntVector2&in)",
        asMETHODPR(IntVector2, operator+=, (const IntVector2&), IntVector2&), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "IntVector2& opSubAssign(const IntVector2&in)",
        asMETHODPR(IntVector2, operator-=, (const IntVector2&), IntVector2&), asCALL_THISCALL);
    // Scaling takes int scalars only, matching the C++ operators that asMETHODPR selects.
    engine->RegisterObjectMethod("IntVector2", "IntVector2& opMulAssign(int)",
        asMETHODPR(IntVector2, operator*=, (int), IntVector2&), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "IntVector2& opDivAssign(int)",
        asMETHODPR(IntVector2, operator/=, (int), IntVector2&), asCALL_THISCALL);
    // AngelScript derives != from opEquals, so this one registration serves both comparisons.
    engine->RegisterObjectMethod("IntVector2", "bool opEquals(const IntVector2&in) const",
        asMETHODPR(IntVector2, operator==, (const IntVector2&) const, bool), asCALL_THISCALL);
    // opNeg backs unary minus, -v.
    engine->RegisterObjectMethod("IntVector2", "IntVector2 opNeg() const",
        asMETHODPR(IntVector2, operator-, () const, IntVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "IntVector2 opAdd(const IntVector2&in) const",
        asMETHODPR(IntVector2, operator+, (const IntVector2&) const, IntVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "IntVector2 opSub(const IntVector2&in) const",
        asMETHODPR(IntVector2, operator-, (const IntVector2&) const, IntVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "IntVector2 opMul(int) const",
        asMETHODPR(IntVector2, operator*, (int) const, IntVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "IntVector2 opDiv(int) const",
        asMETHODPR(IntVector2, operator/, (int) const, IntVector2), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntVector2", "String ToString() const", asMETHOD(IntVector2, ToString),
        asCALL_THISCALL);
    // x and y are exposed at their byte offsets, so scripts read and write the fields without any
    // call.
    engine->RegisterObjectProperty("IntVector2", "int x", asOFFSET(IntVector2, x));
    engine->RegisterObjectProperty("IntVector2", "int y", asOFFSET(IntVector2, y));
}

void RegisterIntRect(asIScriptEngine* engine)
{
    // IntRect holds only ints, so it takes the all-ints flag like IntVector2.
    engine->RegisterObjectType("IntRect", sizeof(IntRect), IntValueFlags<IntRect>());
    RegisterDefaultAndCopy<IntRect>(engine, "IntRect");
    engine->RegisterObjectBehaviour("IntRect", asBEHAVE_CONSTRUCT, "void f(int, int, int, int)",
        asFUNCTION((ValueConstructor<IntRect, int, int, int, int>::Construct)), asCALL_CDECL_OBJLAST);
    // The array constructor needs at least four ints; the first four go to IntRect's constructor
    // from a pointer.
    engine->RegisterObjectBehaviour("IntRect", asBEHAVE_CONSTRUCT, "void f(int[]&)",
        asFUNCTION((ConstructFromArray<IntRect, int, 4>)), asCALL_CDECL_OBJLAST);
    // IsInside returns the Intersection enum registered with the constants.
    engine->RegisterObjectMethod("IntRect", "Intersection IsInside(const IntVector2&in) const",
        asMETHOD(IntRect, IsInside), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntRect", "int[]@ get_data() const", asFUNCTION((GetValueData<IntRect, int, 4>)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("IntRect", "IntRect& opAssign(const IntRect&in)",
        asMETHODPR(IntRect, operator=, (const IntRect&), IntRect&), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntRect", "bool opEquals(const IntRect&in) const",
        asMETHODPR(IntRect, operator==, (const IntRect&) const, bool), asCALL_THISCALL);
    // size, width and height have getters only, so they are read-only in scripts; changing the
    // rectangle goes through the left, top, right and bottom fields.
    engine->RegisterObjectMethod("IntRect", "IntVector2 get_size() const", asMETHOD(IntRect, Size), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntRect", "int get_width() const", asMETHOD(IntRect, Width), asCALL_THISCALL);
    engine->RegisterObjectMethod("IntRect", "int get_height() const", asMETHOD(IntRect, Height), asCALL_THISCALL);
    engine->RegisterObjectProperty("IntRect", "int left", asOFFSET(IntRect, left));
    engine->RegisterObjectProperty("IntRect", "int top", asOFFSET(IntRect, top));
    engine->RegisterObjectProperty("IntRect", "int right", asOFFSET(IntRect, right));
    engine->RegisterObjectProperty("IntRect", "int bottom", asOFFSET(IntRect, bottom));
}

/// The arithmetic shared by Vector2, Vector3 and Vector4.
template <class T> void RegisterVectorOperators(asIScriptEngine* engine, const char* name)
{
    // decl swaps each $ for the type name: with name Vector3, "$& opAssign(const $&in)" becomes
    // "Vector3& opAssign(const Vector3&in)". The lambda captures n by reference, and n lives for
    // the whole function.
    const String n(name);
    const auto decl = [&n](const char* format) { return String(format).Replaced("$", n); };
    // Each decl(...) result is a temporary that lives until the end of the full expression, so
    // CString() stays valid for the whole RegisterObjectMethod call. MORVEK_GENERIC_METHODPR fills
    // both the function pointer and the calling convention arguments.
    engine->RegisterObjectMethod(name, decl("$& opAssign(const $&in)").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator=, (const T&), T&));
    engine->RegisterObjectMethod(name, decl("$& opAddAssign(const $&in)").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator+=, (const T&), T&));
    engine->RegisterObjectMethod(name, decl("$& opSubAssign(const $&in)").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator-=, (const T&), T&));
    // Multiply and divide come in two overloads each, one taking the same vector type and one
    // taking a float; the script compiler picks by the right operand.
    engine->RegisterObjectMethod(name, decl("$& opMulAssign(const $&in)").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator*=, (const T&), T&));
    engine->RegisterObjectMethod(name, decl("$& opMulAssign(float)").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator*=, (float), T&));
    engine->RegisterObjectMethod(name, decl("$& opDivAssign(const $&in)").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator/=, (const T&), T&));
    engine->RegisterObjectMethod(name, decl("$& opDivAssign(float)").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator/=, (float), T&));
    engine->RegisterObjectMethod(name, decl("bool opEquals(const $&in) const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator==, (const T&) const, bool));
    engine->RegisterObjectMethod(name, decl("$ opNeg() const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator-, () const, T));
    // opAdd, opSub, opMul and opDiv are const and return new values, leaving both operands
    // unchanged.
    engine->RegisterObjectMethod(name, decl("$ opAdd(const $&in) const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator+, (const T&) const, T));
    engine->RegisterObjectMethod(name, decl("$ opSub(const $&in) const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator-, (const T&) const, T));
    engine->RegisterObjectMethod(name, decl("$ opMul(const $&in) const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator*, (const T&) const, T));
    engine->RegisterObjectMethod(name, decl("$ opMul(float) const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator*, (float) const, T));
    engine->RegisterObjectMethod(name, decl("$ opDiv(const $&in) const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator/, (const T&) const, T));
    engine->RegisterObjectMethod(name, decl("$ opDiv(float) const").CString(),
        MORVEK_GENERIC_METHODPR(T, T, operator/, (float) const, T));
}

// Vector2 comes before Vector3, whose constructors take a Vector2, and before Rect, whose fields
// are Vector2. Its two floats, 8 bytes, take the all-floats flag.
void RegisterVector2(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Vector2", sizeof(Vector2), FloatValueFlags<Vector2>());
    RegisterDefaultAndCopy<Vector2>(engine, "Vector2");
    // The constructors here are generic functions taking an asIScriptGeneric, hence
    // asCALL_GENERIC, while the array constructor is a plain function with the object last.
    engine->RegisterObjectBehaviour("Vector2", asBEHAVE_CONSTRUCT, "void f(float, float)",
        asFUNCTION((GenericConstructor<Vector2, float, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Vector2", asBEHAVE_CONSTRUCT, "void f(float[]&)",
        asFUNCTION((ConstructFromArray<Vector2, float, 2>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Vector2", "float[]@ get_data() const", asFUNCTION((GetValueData<Vector2, float, 2>)),
        asCALL_CDECL_OBJLAST);
    RegisterVectorOperators<Vector2>(engine, "Vector2");
    // Normalize is non-const and changes the vector in place; Normalized is const and returns a
    // new vector, leaving the original as it was.
    engine->RegisterObjectMethod("Vector2", "void Normalize()", MORVEK_GENERIC_METHOD(Vector2, Vector2::Normalize));
    engine->RegisterObjectMethod("Vector2", "float DotProduct(const Vector2&in) const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::DotProduct));
    engine->RegisterObjectMethod("Vector2", "float AbsDotProduct(const Vector2&in) const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::AbsDotProduct));
    engine->RegisterObjectMethod("Vector2", "Vector2 Lerp(const Vector2&in, float) const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::Lerp));
    engine->RegisterObjectMethod("Vector2", "bool Equals(const Vector2&in) const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::Equals));
    engine->RegisterObjectMethod("Vector2", "bool IsNaN() const", MORVEK_GENERIC_METHOD(Vector2, Vector2::IsNaN));
    engine->RegisterObjectMethod("Vector2", "Vector2 Normalized() const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::Normalized));
    engine->RegisterObjectMethod("Vector2", "String ToString() const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::ToString));
    // length and lengthSquared have getters only, so they are read-only properties that call
    // Length and LengthSquared at each read.
    engine->RegisterObjectMethod("Vector2", "float get_length() const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::Length));
    engine->RegisterObjectMethod("Vector2", "float get_lengthSquared() const",
        MORVEK_GENERIC_METHOD(Vector2, Vector2::LengthSquared));
    engine->RegisterObjectProperty("Vector2", "float x", asOFFSET(Vector2, x));
    engine->RegisterObjectProperty("Vector2", "float y", asOFFSET(Vector2, y));
}

// Vector3 follows Vector2, since two constructors take a Vector2, and precedes Vector4 and
// Quaternion, which take Vector3 arguments.
void RegisterVector3(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Vector3", sizeof(Vector3), FloatValueFlags<Vector3>());
    RegisterDefaultAndCopy<Vector3>(engine, "Vector3");
    // Two Vector2-based constructors, with or without a trailing float; when it is omitted, what z
    // gets is up to the one-argument C++ constructor.
    engine->RegisterObjectBehaviour("Vector3", asBEHAVE_CONSTRUCT, "void f(const Vector2&in, float)",
        asFUNCTION((GenericConstructor<Vector3, const Vector2&, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Vector3", asBEHAVE_CONSTRUCT, "void f(const Vector2&in)",
        asFUNCTION((GenericConstructor<Vector3, const Vector2&>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Vector3", asBEHAVE_CONSTRUCT, "void f(float, float, float)",
        asFUNCTION((GenericConstructor<Vector3, float, float, float>)), asCALL_GENERIC);
    // A two-float constructor sits beside the three-float one; scripts choose by argument count.
    engine->RegisterObjectBehaviour("Vector3", asBEHAVE_CONSTRUCT, "void f(float, float)",
        asFUNCTION((GenericConstructor<Vector3, float, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Vector3", asBEHAVE_CONSTRUCT, "void f(float[]&)",
        asFUNCTION((ConstructFromArray<Vector3, float, 3>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Vector3", "float[]@ get_data() const", asFUNCTION((GetValueData<Vector3, float, 3>)),
        asCALL_CDECL_OBJLAST);
    RegisterVectorOperators<Vector3>(engine, "Vector3");
    // Same method set as Vector2, plus CrossProduct and Angle.
    engine->RegisterObjectMethod("Vector3", "void Normalize()", MORVEK_GENERIC_METHOD(Vector3, Vector3::Normalize));
    engine->RegisterObjectMethod("Vector3", "float DotProduct(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::DotProduct));
    engine->RegisterObjectMethod("Vector3", "float AbsDotProduct(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::AbsDotProduct));
    engine->RegisterObjectMethod("Vector3", "Vector3 CrossProduct(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::CrossProduct));
    engine->RegisterObjectMethod("Vector3", "Vector3 Lerp(const Vector3&in, float) const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::Lerp));
    engine->RegisterObjectMethod("Vector3", "bool Equals(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::Equals));
    engine->RegisterObjectMethod("Vector3", "bool IsNaN() const", MORVEK_GENERIC_METHOD(Vector3, Vector3::IsNaN));
    engine->RegisterObjectMethod("Vector3", "float Angle(const Vector3&in) const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::Angle));
    engine->RegisterObjectMethod("Vector3", "Vector3 Normalized() const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::Normalized));
    engine->RegisterObjectMethod("Vector3", "String ToString() const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::ToString));
    engine->RegisterObjectMethod("Vector3", "float get_length() const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::Length));
    engine->RegisterObjectMethod("Vector3", "float get_lengthSquared() const",
        MORVEK_GENERIC_METHOD(Vector3, Vector3::LengthSquared));
    engine->RegisterObjectProperty("Vector3", "float x", asOFFSET(Vector3, x));
    engine->RegisterObjectProperty("Vector3", "float y", asOFFSET(Vector3, y));
    engine->RegisterObjectProperty("Vector3", "float z", asOFFSET(Vector3, z));
}

// Vector4 needs Vector3 registered first for its (const Vector3&in, float) constructor; its four
// floats, 16 bytes, still fit the all-floats flag.
void RegisterVector4(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Vector4", sizeof(Vector4), FloatValueFlags<Vector4>());
    RegisterDefaultAndCopy<Vector4>(engine, "Vector4");
    engine->RegisterObjectBehaviour("Vector4", asBEHAVE_CONSTRUCT, "void f(float, float, float, float)",
        asFUNCTION((GenericConstructor<Vector4, float, float, float, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Vector4", asBEHAVE_CONSTRUCT, "void f(const Vector3&in, float)",
        asFUNCTION((GenericConstructor<Vector4, const Vector3&, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Vector4", asBEHAVE_CONSTRUCT, "void f(float[]&)",
        asFUNCTION((ConstructFromArray<Vector4, float, 4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Vector4", "float[]@ get_data() const", asFUNCTION((GetValueData<Vector4, float, 4>)),
        asCALL_CDECL_OBJLAST);
    RegisterVectorOperators<Vector4>(engine, "Vector4");
    engine->RegisterObjectMethod("Vector4", "float DotProduct(const Vector4&in) const",
        MORVEK_GENERIC_METHOD(Vector4, Vector4::DotProduct));
    engine->RegisterObjectMethod("Vector4", "float AbsDotProduct(const Vector4&in) const",
        MORVEK_GENERIC_METHOD(Vector4, Vector4::AbsDotProduct));
    engine->RegisterObjectMethod("Vector4", "Vector4 Lerp(const Vector4&in, float) const",
        MORVEK_GENERIC_METHOD(Vector4, Vector4::Lerp));
    engine->RegisterObjectMethod("Vector4", "bool Equals(const Vector4&in) const",
        MORVEK_GENERIC_METHOD(Vector4, Vector4::Equals));
    engine->RegisterObjectMethod("Vector4", "bool IsNaN() const", MORVEK_GENERIC_METHOD(Vector4, Vector4::IsNaN));
    engine->RegisterObjectMethod("Vector4", "String ToString() const",
        MORVEK_GENERIC_METHOD(Vector4, Vector4::ToString));
    engine->RegisterObjectProperty("Vector4", "float x", asOFFSET(Vector4, x));
    engine->RegisterObjectProperty("Vector4", "float y", asOFFSET(Vector4, y));
    engine->RegisterObjectProperty("Vector4", "float z", asOFFSET(Vector4, z));
    engine->RegisterObjectProperty("Vector4", "float w", asOFFSET(Vector4, w));
}

// Places a Quaternion built from three axis vectors into the script's storage; a null pointer
// builds nothing. Registered with the object last, unlike the other Quaternion constructors, which
// go through generic wrappers.
void ConstructQuaternionAxes(const Vector3& x, const Vector3& y, const Vector3& z, Quaternion* ptr)
{
    if (ptr)
        new (ptr) Quaternion(x, y, z);
}

// Quaternion follows Vector3, which its constructors and opMul name, and precedes Matrix4 and
// Matrix3x4, whose Rotation methods and constructors name it. It holds four floats, 16 bytes,
// hence the all-floats flag.
void RegisterQuaternion(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Quaternion", sizeof(Quaternion), FloatValueFlags<Quaternion>());
    RegisterDefaultAndCopy<Quaternion>(engine, "Quaternion");
    // Seven constructors are told apart by argument count and types: four floats, a float and a
    // Vector3, one float, three floats, one Vector3, two Vector3s and three Vector3s.
    // Quaternion(1.0f, 2.0f, 3.0f) therefore picks the three-float overload.
    engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT, "void f(float, float, float, float)",
        asFUNCTION((GenericConstructor<Quaternion, float, float, float, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT, "void f(float, const Vector3&in)",
        asFUNCTION((GenericConstructor<Quaternion, float, const Vector3&>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT, "void f(float)",
        asFUNCTION((GenericConstructor<Quaternion, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT, "void f(float, float, float)",
        asFUNCTION((GenericConstructor<Quaternion, float, float, float>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT, "void f(const Vector3&in)",
        asFUNCTION((GenericConstructor<Quaternion, const Vector3&>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT, "void f(const Vector3&in, const Vector3&in)",
        asFUNCTION((GenericConstructor<Quaternion, const Vector3&, const Vector3&>)), asCALL_GENERIC);
    engine->RegisterObjectBehaviour("Quaternion", asBEHAVE_CONSTRUCT,
        "void f(const Vector3&in, const Vector3&in, const Vector3&in)", asFUNCTION(ConstructQuaternionAxes),
        asCALL_CDECL_OBJLAST);
    // Quaternion's operators are listed here rather than taken from RegisterVectorOperators, since
    // its set differs: no division, and multiplication also by a Vector3.
    engine->RegisterObjectMethod("Quaternion", "Quaternion& opAssign(const Quaternion&in)",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator=, (const Quaternion&), Quaternion&));
    engine->RegisterObjectMethod("Quaternion", "Quaternion& opAddAssign(const Quaternion&in)",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator+=, (const Quaternion&), Quaternion&));
    engine->RegisterObjectMethod("Quaternion", "bool opEquals(const Quaternion&in) const",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator==, (const Quaternion&) const, bool));
    // Two multiply overloads with different results: by a float gives a Quaternion, by a Vector3
    // gives a Vector3.
    engine->RegisterObjectMethod("Quaternion", "Quaternion opMul(float) const",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator*, (float) const, Quaternion));
    engine->RegisterObjectMethod("Quaternion", "Vector3 opMul(const Vector3&in) const",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator*, (const Vector3&) const, Vector3));
    engine->RegisterObjectMethod("Quaternion", "Quaternion opNeg() const",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator-, () const, Quaternion));
    engine->RegisterObjectMethod("Quaternion", "Quaternion opAdd(const Quaternion&in) const",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator+, (const Quaternion&) const, Quaternion));
    engine->RegisterObjectMethod("Quaternion", "Quaternion opSub(const Quaternion&in) const",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator-, (const Quaternion&) const, Quaternion));
    engine->RegisterObjectMethod("Quaternion", "Quaternion opMul(const Quaternion&in) const",
        MORVEK_GENERIC_METHODPR(Quaternion, Quaternion, operator*, (const Quaternion&) const, Quaternion));
    // The From... methods are non-const and overwrite this quaternion in place; FromLookRotation
    // also returns a bool that scripts can test.
    engine->RegisterObjectMethod("Quaternion", "void FromAngleAxis(float, const Vector3&in)",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::FromAngleAxis));
    engine->RegisterObjectMethod("Quaternion", "void FromEulerAngles(float, float, float)",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::FromEulerAngles));
    engine->RegisterObjectMethod("Quaternion", "void FromRotationTo(const Vector3&in, const Vector3&in)",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::FromRotationTo));
    engine->RegisterObjectMethod("Quaternion", "void FromAxes(const Vector3&in, const Vector3&in, const Vector3&in)",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::FromAxes));
    engine->RegisterObjectMethod("Quaternion", "bool FromLookRotation(const Vector3&in, const Vector3&in)",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::FromLookRotation));
    // Normalize changes this quaternion in place; Normalized and Inverse are const and return new
    // quaternions.
    engine->RegisterObjectMethod("Quaternion", "void Normalize()",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::Normalize));
    engine->RegisterObjectMethod("Quaternion", "Quaternion Normalized() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::Normalized));
    engine->RegisterObjectMethod("Quaternion", "Quaternion Inverse() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::Inverse));
    engine->RegisterObjectMethod("Quaternion", "float DotProduct(const Quaternion&in) const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::DotProduct));
    engine->RegisterObjectMethod("Quaternion", "Quaternion Slerp(Quaternion, float) const", asMETHOD(Quaternion, Slerp),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Quaternion", "Quaternion Nlerp(Quaternion, float, bool) const",
        asMETHOD(Quaternion, Nlerp), asCALL_THISCALL);
    engine->RegisterObjectMethod("Quaternion", "bool Equals(const Quaternion&in) const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::Equals));
    engine->RegisterObjectMethod("Quaternion", "bool IsNaN() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::IsNaN));
    engine->RegisterObjectMethod("Quaternion", "String ToString() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::ToString));
    // eulerAngles, yaw, pitch and roll have getters only, so scripts read them as properties but
    // cannot assign them.
    engine->RegisterObjectMethod("Quaternion", "Vector3 get_eulerAngles() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::EulerAngles));
    engine->RegisterObjectMethod("Quaternion", "float get_yaw() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::YawAngle));
    engine->RegisterObjectMethod("Quaternion", "float get_pitch() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::PitchAngle));
    engine->RegisterObjectMethod("Quaternion", "float get_roll() const",
        MORVEK_GENERIC_METHOD(Quaternion, Quaternion::RollAngle));
    // asOFFSET gives each field's real offset, so listing w before x, y and z does not depend on
    // the member order.
    engine->RegisterObjectProperty("Quaternion", "float w", asOFFSET(Quaternion, w));
    engine->RegisterObjectProperty("Quaternion", "float x", asOFFSET(Quaternion, x));
    engine->RegisterObjectProperty("Quaternion", "float y", asOFFSET(Quaternion, y));
    engine->RegisterObjectProperty("Quaternion", "float z", asOFFSET(Quaternion, z));
}

/// Properties "float m00" .. row by row over consecutive floats.
void RegisterMatrixElements(asIScriptEngine* engine, const char* name, unsigned rows, unsigned columns)
{
    // Rows outer, columns inner: a 3 by 4 matrix gives m00, m01, m02, m03, m10 and so on up to
    // m23, twelve properties in all.
    for (unsigned row = 0; row < rows; ++row)
    {
        for (unsigned column = 0; column < columns; ++column)
        {
            // %u prints each index in decimal; rows and columns are at most 4 here, so every name
            // has exactly two digits.
            const String declaration = ToString("float m%u%u", row, column);
            // The offset is the row-major index times the float size. With 4-byte floats,
            // Matrix3x4's m12 sits at (1 * 4 + 2) * 4 = 24 bytes and Matrix4's m33 at (3 * 4 + 3)
            // * 4 = 60, its last float. This presumes the matrix stores its floats row by row from
            // offset zero.
            engine->RegisterObjectProperty(name, declaration.CString(),
                static_cast<int>((row * columns + column) * sizeof(float)));
        }
    }
}

// Matrix3 comes after Vector3, which its opMul, Scale and SetScale name. The nine-float
// constructor hands its arguments in order to Matrix3's own nine-float constructor.
void RegisterMatrix3(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Matrix3", sizeof(Matrix3), FloatValueFlags<Matrix3>());
    RegisterDefaultAndCopy<Matrix3>(engine, "Matrix3");
    engine->RegisterObjectBehaviour("Matrix3", asBEHAVE_CONSTRUCT,
        "void f(float, float, float, float, float, float, float, float, float)",
        asFUNCTION(
            (ValueConstructor<Matrix3, float, float, float, float, float, float, float, float, float>::Construct)),
        asCALL_CDECL_OBJLAST);
    // Three multiply overloads, chosen by the right operand: another Matrix3 or a float gives a
    // Matrix3, a Vector3 gives a Vector3.
    engine->RegisterObjectMethod("Matrix3", "Matrix3 opMul(const Matrix3&in) const",
        asMETHODPR(Matrix3, operator*, (const Matrix3&) const, Matrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "Matrix3 opMul(float) const",
        asMETHODPR(Matrix3, operator*, (float) const, Matrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "Vector3 opMul(const Vector3&in) const",
        asMETHODPR(Matrix3, operator*, (const Vector3&) const, Vector3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "Matrix3 opAdd(const Matrix3&in) const",
        asMETHODPR(Matrix3, operator+, (const Matrix3&) const, Matrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "Matrix3 opSub(const Matrix3&in) const",
        asMETHODPR(Matrix3, operator-, (const Matrix3&) const, Matrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "Matrix3& opAssign(const Matrix3&in)",
        asMETHODPR(Matrix3, operator=, (const Matrix3&), Matrix3&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "bool opEquals(const Matrix3&in) const",
        asMETHODPR(Matrix3, operator==, (const Matrix3&) const, bool), asCALL_THISCALL);
    // Scale and Scaled are const and return values; both SetScale overloads, one taking a Vector3
    // and one a float, change the matrix in place.
    engine->RegisterObjectMethod("Matrix3", "Vector3 Scale() const", asMETHOD(Matrix3, Scale), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "Matrix3 Scaled(const Vector3&in) const", asMETHOD(Matrix3, Scaled),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "void SetScale(const Vector3&in)",
        asMETHODPR(Matrix3, SetScale, (const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "void SetScale(float)", asMETHODPR(Matrix3, SetScale, (float), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "Matrix3 Transpose() const", asMETHOD(Matrix3, Transpose), asCALL_THISCALL);
    // Transpose and Inverse return new matrices and leave this one unchanged.
    engine->RegisterObjectMethod("Matrix3", "Matrix3 Inverse() const", asMETHOD(Matrix3, Inverse), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "bool Equals(const Matrix3&in) const", asMETHOD(Matrix3, Equals),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3", "String ToString() const", asMETHOD(Matrix3, ToString), asCALL_THISCALL);
    // Element properties come last: nine of them, m00 to m22.
    RegisterMatrixElements(engine, "Matrix3", 3, 3);
}

// Matrix4 follows Matrix3, named by a constructor and opAssign, and Quaternion, returned by
// Rotation. Its opMul by Matrix3x4 is added in RegisterMatrix3x4, once that type exists.
void RegisterMatrix4(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Matrix4", sizeof(Matrix4), FloatValueFlags<Matrix4>());
    RegisterDefaultAndCopy<Matrix4>(engine, "Matrix4");
    engine->RegisterObjectBehaviour("Matrix4", asBEHAVE_CONSTRUCT, "void f(const Matrix3&in)",
        asFUNCTION((ValueConstructor<Matrix4, const Matrix3&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Matrix4", asBEHAVE_CONSTRUCT,
        "void f(float, float, float, float, float, float, float, float, float, float, float, float, float, float, float, "
        "float)",
        asFUNCTION((ValueConstructor<Matrix4, float, float, float, float, float, float, float, float, float, float,
            float, float, float, float, float, float>::Construct)),
        asCALL_CDECL_OBJLAST);
    // Four multiply overloads by right operand: a Matrix4 or a float gives a Matrix4, a Vector3
    // gives a Vector3, a Vector4 a Vector4.
    engine->RegisterObjectMethod("Matrix4", "Matrix4 opMul(const Matrix4&) const",
        asMETHODPR(Matrix4, operator*, (const Matrix4&) const, Matrix4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix4 opMul(float) const",
        asMETHODPR(Matrix4, operator*, (float) const, Matrix4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Vector3 opMul(const Vector3&) const",
        asMETHODPR(Matrix4, operator*, (const Vector3&) const, Vector3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Vector4 opMul(const Vector4&) const",
        asMETHODPR(Matrix4, operator*, (const Vector4&) const, Vector4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix4 opAdd(const Matrix4&) const",
        asMETHODPR(Matrix4, operator+, (const Matrix4&) const, Matrix4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix4 opSub(const Matrix4&) const",
        asMETHODPR(Matrix4, operator-, (const Matrix4&) const, Matrix4), asCALL_THISCALL);
    // Two opAssign overloads: besides another Matrix4, a Matrix3 can be assigned, which runs
    // Matrix4::operator=(const Matrix3&).
    engine->RegisterObjectMethod("Matrix4", "Matrix4& opAssign(const Matrix3&)",
        asMETHODPR(Matrix4, operator=, (const Matrix3&), Matrix4&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix4& opAssign(const Matrix4&)",
        asMETHODPR(Matrix4, operator=, (const Matrix4&), Matrix4&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "bool opEquals(const Matrix4&in) const",
        asMETHODPR(Matrix4, operator==, (const Matrix4&) const, bool), asCALL_THISCALL);
    // Rotation returns a Quaternion and RotationMatrix a Matrix3; both are const and leave the
    // matrix unchanged.
    engine->RegisterObjectMethod("Matrix4", "Quaternion Rotation() const", asMETHOD(Matrix4, Rotation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix3 RotationMatrix() const", asMETHOD(Matrix4, RotationMatrix),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Vector3 Scale() const", asMETHOD(Matrix4, Scale), asCALL_THISCALL);
    // SetRotation, SetScale and SetTranslation are non-const and change this matrix in place.
    engine->RegisterObjectMethod("Matrix4", "void SetRotation(const Matrix3&in)", asMETHOD(Matrix4, SetRotation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "void SetScale(const Vector3&in)",
        asMETHODPR(Matrix4, SetScale, (const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "void SetScale(float)", asMETHODPR(Matrix4, SetScale, (float), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "void SetTranslation(const Vector3&in)", asMETHOD(Matrix4, SetTranslation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix3 ToMatrix3() const", asMETHOD(Matrix4, ToMatrix3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Vector3 Translation() const", asMETHOD(Matrix4, Translation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix4 Transpose() const", asMETHOD(Matrix4, Transpose), asCALL_THISCALL);
    // Decompose fills its three reference arguments, a Vector3, a Quaternion and a Vector3, and
    // returns nothing.
    engine->RegisterObjectMethod("Matrix4", "void Decompose(Vector3&, Quaternion&, Vector3&) const",
        asMETHOD(Matrix4, Decompose), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "Matrix4 Inverse() const", asMETHOD(Matrix4, Inverse), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "bool Equals(const Matrix4&in) const", asMETHOD(Matrix4, Equals),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix4", "String ToString() const", asMETHOD(Matrix4, ToString), asCALL_THISCALL);
    // Sixteen properties, m00 to m33.
    RegisterMatrixElements(engine, "Matrix4", 4, 4);
}

// Matrix3x4 comes after Matrix3, Matrix4 and Quaternion, which its constructors and operators
// name. Its twelve element properties, m00 to m23, are added at the end.
void RegisterMatrix3x4(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Matrix3x4", sizeof(Matrix3x4), FloatValueFlags<Matrix3x4>());
    RegisterDefaultAndCopy<Matrix3x4>(engine, "Matrix3x4");
    engine->RegisterObjectBehaviour("Matrix3x4", asBEHAVE_CONSTRUCT, "void f(const Matrix3&in)",
        asFUNCTION((ValueConstructor<Matrix3x4, const Matrix3&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Matrix3x4", asBEHAVE_CONSTRUCT, "void f(const Matrix4&in)",
        asFUNCTION((ValueConstructor<Matrix3x4, const Matrix4&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Matrix3x4", asBEHAVE_CONSTRUCT,
        "void f(float, float, float, float, float, float, float, float, float, float, float, float)",
        asFUNCTION((ValueConstructor<Matrix3x4, float, float, float, float, float, float, float, float, float, float,
            float, float>::Construct)),
        asCALL_CDECL_OBJLAST);
    // These two constructors share a leading Vector3 and Quaternion and differ in the last
    // argument, a Vector3 or a float; scripts pick by its type.
    engine->RegisterObjectBehaviour("Matrix3x4", asBEHAVE_CONSTRUCT,
        "void f(const Vector3&in, const Quaternion&in, const Vector3&in)",
        asFUNCTION((ValueConstructor<Matrix3x4, const Vector3&, const Quaternion&, const Vector3&>::Construct)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Matrix3x4", asBEHAVE_CONSTRUCT,
        "void f(const Vector3&in, const Quaternion&in, float)",
        asFUNCTION((ValueConstructor<Matrix3x4, const Vector3&, const Quaternion&, float>::Construct)),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4 opMul(const Matrix3x4&in) const",
        asMETHODPR(Matrix3x4, operator*, (const Matrix3x4&) const, Matrix3x4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4 opMul(float) const",
        asMETHODPR(Matrix3x4, operator*, (float) const, Matrix3x4), asCALL_THISCALL);
    // The result type follows the operand as declared: multiplying by a Matrix4 yields a Matrix4,
    // by a Vector3 or a Vector4 a Vector3.
    engine->RegisterObjectMethod("Matrix3x4", "Matrix4 opMul(const Matrix4&in) const",
        asMETHODPR(Matrix3x4, operator*, (const Matrix4&) const, Matrix4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Vector3 opMul(const Vector3&in) const",
        asMETHODPR(Matrix3x4, operator*, (const Vector3&) const, Vector3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Vector3 opMul(const Vector4&in) const",
        asMETHODPR(Matrix3x4, operator*, (const Vector4&) const, Vector3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4 opAdd(const Matrix3x4&in) const",
        asMETHODPR(Matrix3x4, operator+, (const Matrix3x4&) const, Matrix3x4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4 opSub(const Matrix3x4&in) const",
        asMETHODPR(Matrix3x4, operator-, (const Matrix3x4&) const, Matrix3x4), asCALL_THISCALL);
    // Three opAssign overloads accept a Matrix3, a Matrix3x4 or a Matrix4 on the right, each
    // running the matching C++ operator=.
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4& opAssign(const Matrix3&in)",
        asMETHODPR(Matrix3x4, operator=, (const Matrix3&), Matrix3x4&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4& opAssign(const Matrix3x4&in)",
        asMETHODPR(Matrix3x4, operator=, (const Matrix3x4&), Matrix3x4&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4& opAssign(const Matrix4&in)",
        asMETHODPR(Matrix3x4, operator=, (const Matrix4&), Matrix3x4&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "bool opEquals(const Matrix3x4&in) const",
        asMETHODPR(Matrix3x4, operator==, (const Matrix3x4&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Quaternion Rotation() const", asMETHOD(Matrix3x4, Rotation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3 RotationMatrix() const", asMETHOD(Matrix3x4, RotationMatrix),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Vector3 Scale() const", asMETHOD(Matrix3x4, Scale), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "void SetRotation(const Matrix3&in)", asMETHOD(Matrix3x4, SetRotation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "void SetScale(const Vector3&in)",
        asMETHODPR(Matrix3x4, SetScale, (const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "void SetScale(float)", asMETHODPR(Matrix3x4, SetScale, (float), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "void SetTranslation(const Vector3&in)",
        asMETHOD(Matrix3x4, SetTranslation), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3 ToMatrix3() const", asMETHOD(Matrix3x4, ToMatrix3),
        asCALL_THISCALL);
    // ToMatrix3 and ToMatrix4 are const and return new matrices; the original stays unchanged.
    engine->RegisterObjectMethod("Matrix3x4", "Matrix4 ToMatrix4() const", asMETHOD(Matrix3x4, ToMatrix4),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Vector3 Translation() const", asMETHOD(Matrix3x4, Translation),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "void Decompose(Vector3&, Quaternion&, Vector3&) const",
        asMETHOD(Matrix3x4, Decompose), asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "Matrix3x4 Inverse() const", asMETHOD(Matrix3x4, Inverse),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "bool Equals(const Matrix3x4&in) const", asMETHOD(Matrix3x4, Equals),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Matrix3x4", "String ToString() const", asMETHOD(Matrix3x4, ToString),
        asCALL_THISCALL);
    RegisterMatrixElements(engine, "Matrix3x4", 3, 4);

    // Named Matrix3x4, so registered once that type exists.
    engine->RegisterObjectMethod("Matrix4", "Matrix4 opMul(const Matrix3x4&) const",
        asMETHODPR(Matrix4, operator*, (const Matrix3x4&) const, Matrix4), asCALL_THISCALL);
}

// Registered as Rect's script default constructor; a null storage pointer builds nothing.
void ConstructRectDefault(Rect* ptr)
{
    // Scripts get the defined zero rectangle, not the undefined one of the engine's default.
    if (ptr)
        new (ptr) Rect(Rect::ZERO);
}

// Rect follows Vector2 and Vector4, which its constructors and fields name, and precedes the
// geometry types, since BoundingBox takes a Rect and Projected returns one. Its bool defined
// beside the float data gives it POD flags only.
void RegisterRect(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Rect", sizeof(Rect), PodValueFlags<Rect>());
    engine->RegisterObjectBehaviour("Rect", asBEHAVE_CONSTRUCT, "void f()", asFUNCTION(ConstructRectDefault),
        asCALL_CDECL_OBJLAST);
    // Only the copy constructor comes from the shared helper; RegisterDefaultAndCopy would also
    // bind the generic "void f()", a second default constructor.
    RegisterCopy<Rect>(engine, "Rect");
    engine->RegisterObjectBehaviour("Rect", asBEHAVE_CONSTRUCT, "void f(float, float, float, float)",
        asFUNCTION((ValueConstructor<Rect, float, float, float, float>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Rect", asBEHAVE_CONSTRUCT, "void f(const Vector2&in, const Vector2&in)",
        asFUNCTION((ValueConstructor<Rect, const Vector2&, const Vector2&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Rect", asBEHAVE_CONSTRUCT, "void f(const Vector4&in)",
        asFUNCTION((ValueConstructor<Rect, const Vector4&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Rect", "Rect& opAssign(const Rect&in)",
        asMETHODPR(Rect, operator=, (const Rect&), Rect&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "bool opEquals(const Rect&in) const",
        asMETHODPR(Rect, operator==, (const Rect&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "void Define(const Vector2&in, const Vector2&in)",
        asMETHODPR(Rect, Define, (const Vector2&, const Vector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "void Define(const Vector2&in)",
        asMETHODPR(Rect, Define, (const Vector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "void Merge(const Vector2&in)",
        asMETHODPR(Rect, Merge, (const Vector2&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "void Merge(const Rect&in)", asMETHODPR(Rect, Merge, (const Rect&), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "void Clip(const Rect&in)", asMETHOD(Rect, Clip), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "void Clear()", asMETHOD(Rect, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "bool Equals(const Rect&in) const", asMETHOD(Rect, Equals), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "Intersection IsInside(const Vector2&in) const", asMETHOD(Rect, IsInside),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "Vector4 ToVector4() const", asMETHOD(Rect, ToVector4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "Vector2 get_center() const", asMETHOD(Rect, Center), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "Vector2 get_size() const", asMETHOD(Rect, Size), asCALL_THISCALL);
    engine->RegisterObjectMethod("Rect", "Vector2 get_halfSize() const", asMETHOD(Rect, HalfSize), asCALL_THISCALL);
    // left, top, right and bottom alias the components of min and max at the same offsets, so
    // rect.left = 1.0f also changes rect.min.x. Writing min or max sets a whole Vector2 at once,
    // and no method runs on any of these writes.
    engine->RegisterObjectProperty("Rect", "Vector2 min", asOFFSET(Rect, min));
    engine->RegisterObjectProperty("Rect", "Vector2 max", asOFFSET(Rect, max));
    engine->RegisterObjectProperty("Rect", "float left", asOFFSET(Rect, min.x));
    engine->RegisterObjectProperty("Rect", "float top", asOFFSET(Rect, min.y));
    engine->RegisterObjectProperty("Rect", "float right", asOFFSET(Rect, max.x));
    engine->RegisterObjectProperty("Rect", "float bottom", asOFFSET(Rect, max.y));
    // defined is writable directly too, so a script can mark a rectangle defined or not without
    // calling Define or Clear.
    engine->RegisterObjectProperty("Rect", "bool defined", asOFFSET(Rect, defined));
}

// Geometry types: BoundingBox, Frustum, Polyhedron and Sphere name one another, so all four types come first.
void RegisterGeometryTypes(asIScriptEngine* engine)
{
    // BoundingBox and Sphere pass the POD flag and get no destructor; Frustum and Polyhedron use
    // ValueTypeFlags with no extra flags and get destructor behaviours in their own functions.
    // Declaring all four here lets BoundingBox's Define(const Polyhedron&in) register before
    // RegisterPolyhedron runs.
    engine->RegisterObjectType("BoundingBox", sizeof(BoundingBox), PodValueFlags<BoundingBox>());
    engine->RegisterObjectType("Frustum", sizeof(Frustum), ValueTypeFlags<Frustum>());
    engine->RegisterObjectType("Polyhedron", sizeof(Polyhedron), ValueTypeFlags<Polyhedron>());
    engine->RegisterObjectType("Sphere", sizeof(Sphere), PodValueFlags<Sphere>());
}

// BoundingBox's members also name Rect, Matrix3, Matrix3x4 and Matrix4, all registered earlier by
// BindMathScriptApi. Constructors, Define and Merge each take several geometry types, told apart
// by argument type.
void RegisterBoundingBox(asIScriptEngine* engine)
{
    RegisterDefaultAndCopy<BoundingBox>(engine, "BoundingBox");
    engine->RegisterObjectBehaviour("BoundingBox", asBEHAVE_CONSTRUCT, "void f(const Rect&in)",
        asFUNCTION((ValueConstructor<BoundingBox, const Rect&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("BoundingBox", asBEHAVE_CONSTRUCT, "void f(const Vector3&in, const Vector3&in)",
        asFUNCTION((ValueConstructor<BoundingBox, const Vector3&, const Vector3&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("BoundingBox", asBEHAVE_CONSTRUCT, "void f(float, float)",
        asFUNCTION((ValueConstructor<BoundingBox, float, float>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("BoundingBox", asBEHAVE_CONSTRUCT, "void f(const Frustum&in)",
        asFUNCTION((ValueConstructor<BoundingBox, const Frustum&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("BoundingBox", asBEHAVE_CONSTRUCT, "void f(const Polyhedron&in)",
        asFUNCTION((ValueConstructor<BoundingBox, const Polyhedron&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("BoundingBox", asBEHAVE_CONSTRUCT, "void f(const Sphere&in)",
        asFUNCTION((ValueConstructor<BoundingBox, const Sphere&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("BoundingBox", "BoundingBox& opAssign(const BoundingBox&in)",
        asMETHODPR(BoundingBox, operator=, (const BoundingBox&), BoundingBox&), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "bool opEquals(const BoundingBox&in) const",
        asMETHODPR(BoundingBox, operator==, (const BoundingBox&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Define(const Vector3&in, const Vector3&in)",
        asMETHODPR(BoundingBox, Define, (const Vector3&, const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Define(float, float)",
        asMETHODPR(BoundingBox, Define, (float, float), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Define(const Vector3&in)",
        asMETHODPR(BoundingBox, Define, (const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Define(const BoundingBox&in)",
        asMETHODPR(BoundingBox, Define, (const BoundingBox&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Define(const Frustum&in)",
        asMETHODPR(BoundingBox, Define, (const Frustum&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Define(const Polyhedron&in)",
        asMETHODPR(BoundingBox, Define, (const Polyhedron&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Define(const Sphere&in)",
        asMETHODPR(BoundingBox, Define, (const Sphere&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Merge(const Vector3&in)",
        asMETHODPR(BoundingBox, Merge, (const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Merge(const BoundingBox&in)",
        asMETHODPR(BoundingBox, Merge, (const BoundingBox&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Merge(const Frustum&in)",
        asMETHODPR(BoundingBox, Merge, (const Frustum&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Merge(const Polyhedron&in)",
        asMETHODPR(BoundingBox, Merge, (const Polyhedron&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Merge(const Sphere&in)",
        asMETHODPR(BoundingBox, Merge, (const Sphere&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Clip(const BoundingBox&in)", asMETHOD(BoundingBox, Clip),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Clear()", asMETHOD(BoundingBox, Clear), asCALL_THISCALL);
    // Transform changes the box in place, while the const Transformed overloads return a new box
    // and leave this one unchanged.
    engine->RegisterObjectMethod("BoundingBox", "void Transform(const Matrix3&in)",
        asMETHODPR(BoundingBox, Transform, (const Matrix3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "void Transform(const Matrix3x4&in)",
        asMETHODPR(BoundingBox, Transform, (const Matrix3x4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "Intersection IsInside(const Vector3&in) const",
        asMETHODPR(BoundingBox, IsInside, (const Vector3&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "Intersection IsInside(const Sphere&in) const",
        asMETHODPR(BoundingBox, IsInside, (const Sphere&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "Intersection IsInside(const BoundingBox&in) const",
        asMETHODPR(BoundingBox, IsInside, (const BoundingBox&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "BoundingBox Transformed(const Matrix3&in) const",
        asMETHODPR(BoundingBox, Transformed, (const Matrix3&) const, BoundingBox), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "BoundingBox Transformed(const Matrix3x4&in) const",
        asMETHODPR(BoundingBox, Transformed, (const Matrix3x4&) const, BoundingBox), asCALL_THISCALL);
    // Projected takes a Matrix4 and returns a Rect, which is why Rect is registered before this
    // function runs.
    engine->RegisterObjectMethod("BoundingBox", "Rect Projected(const Matrix4&in) const",
        asMETHOD(BoundingBox, Projected), asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "String ToString() const", asMETHOD(BoundingBox, ToString),
        asCALL_THISCALL);
    // center, size and halfSize are read-only properties, each read calling the matching C++
    // method.
    engine->RegisterObjectMethod("BoundingBox", "Vector3 get_center() const", asMETHOD(BoundingBox, Center),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "Vector3 get_size() const", asMETHOD(BoundingBox, Size),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("BoundingBox", "Vector3 get_halfSize() const", asMETHOD(BoundingBox, HalfSize),
        asCALL_THISCALL);
    // min, max and defined are exposed as fields, so scripts can change them directly without
    // going through Define or Merge.
    engine->RegisterObjectProperty("BoundingBox", "Vector3 min", asOFFSET(BoundingBox, min));
    engine->RegisterObjectProperty("BoundingBox", "Vector3 max", asOFFSET(BoundingBox, max));
    engine->RegisterObjectProperty("BoundingBox", "bool defined", asOFFSET(BoundingBox, defined));
}

// Backs the read-only indexed property frustum.vertices[i]. An index at or past
// NUM_FRUSTUM_VERTICES returns Vector3::ZERO with no script exception, so a loop running one step
// too far reads a zero vector. The vertex comes back by value, so changing it leaves the frustum
// unchanged.
Vector3 FrustumGetVertex(unsigned index, const Frustum* frustum)
{
    return index < NUM_FRUSTUM_VERTICES ? frustum->vertices[index] : Vector3::ZERO;
}

void RegisterFrustum(asIScriptEngine* engine)
{
    RegisterDefaultAndCopy<Frustum>(engine, "Frustum");
    // Registered as Frustum's destructor, which the engine calls when a script Frustum is
    // released; DestructValue is a generic function, hence asCALL_GENERIC.
    engine->RegisterObjectBehaviour("Frustum", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<Frustum>),
        asCALL_GENERIC);
    engine->RegisterObjectMethod("Frustum", "Frustum& opAssign(const Frustum&in)",
        asMETHODPR(Frustum, operator=, (const Frustum&), Frustum&), asCALL_THISCALL);
    // Define and DefineOrtho change the frustum in place; the Define overloads differ by argument
    // types.
    engine->RegisterObjectMethod("Frustum", "void Define(float, float, float, float, float, const Matrix3x4&in)",
        asMETHODPR(Frustum, Define, (float, float, float, float, float, const Matrix3x4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "void Define(const Vector3&in, const Vector3&in, const Matrix3x4&in)",
        asMETHODPR(Frustum, Define, (const Vector3&, const Vector3&, const Matrix3x4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "void Define(const BoundingBox&in, const Matrix3x4&in)",
        asMETHODPR(Frustum, Define, (const BoundingBox&, const Matrix3x4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "void DefineOrtho(float, float, float, float, float, const Matrix3x4&in)",
        asMETHOD(Frustum, DefineOrtho), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "void Transform(const Matrix3&in)",
        asMETHODPR(Frustum, Transform, (const Matrix3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "void Transform(const Matrix3x4&in)",
        asMETHODPR(Frustum, Transform, (const Matrix3x4&), void), asCALL_THISCALL);
    // Three IsInside overloads, by point, box and sphere, each returning the Intersection enum.
    engine->RegisterObjectMethod("Frustum", "Intersection IsInside(const Vector3&in)",
        asMETHODPR(Frustum, IsInside, (const Vector3&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "Intersection IsInside(const BoundingBox&in)",
        asMETHODPR(Frustum, IsInside, (const BoundingBox&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "Intersection IsInside(const Sphere&in)",
        asMETHODPR(Frustum, IsInside, (const Sphere&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "float Distance(const Vector3&in) const", asMETHOD(Frustum, Distance),
        asCALL_THISCALL);
    // Transformed returns a new frustum and leaves this one as it is, unlike Transform above.
    engine->RegisterObjectMethod("Frustum", "Frustum Transformed(const Matrix3&in) const",
        asMETHODPR(Frustum, Transformed, (const Matrix3&) const, Frustum), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "Frustum Transformed(const Matrix3x4&in) const",
        asMETHODPR(Frustum, Transformed, (const Matrix3x4&) const, Frustum), asCALL_THISCALL);
    engine->RegisterObjectMethod("Frustum", "Vector3 get_vertices(uint) const", asFUNCTION(FrustumGetVertex),
        asCALL_CDECL_OBJLAST);
}

// The script array is converted with ArrayToPODVector into a PODVector<Vector3>, which AddFace
// receives as one face. With the @+ parameter the engine handles the array's reference around the
// call.
void PolyhedronAddFace(CScriptArray* face, Polyhedron* polyhedron)
{
    // A null handle adds nothing.
    if (face)
        polyhedron->AddFace(ArrayToPODVector<Vector3>(face));
}

// A wrapper so numFaces is bound with the object passed last.
unsigned PolyhedronGetNumFaces(const Polyhedron* polyhedron) { return polyhedron->GetNumFaces(); }

// Backs polyhedron.face[i]. An index at or past the face count returns a new empty array instead
// of raising; the static empty face gives that case a vector to convert. A new array is built at
// every call.
CScriptArray* PolyhedronGetFace(unsigned index, const Polyhedron* polyhedron)
{
    static const PODVector<Vector3> noFace;
    return VerticesToArray(index < polyhedron->GetNumFaces() ? polyhedron->GetFace(index) : noFace);
}

// Constructors from BoundingBox and Frustum need only those types to exist, which
// RegisterGeometryTypes made so.
void RegisterPolyhedron(asIScriptEngine* engine)
{
    RegisterDefaultAndCopy<Polyhedron>(engine, "Polyhedron");
    engine->RegisterObjectBehaviour("Polyhedron", asBEHAVE_CONSTRUCT, "void f(const BoundingBox&in)",
        asFUNCTION((ValueConstructor<Polyhedron, const BoundingBox&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Polyhedron", asBEHAVE_CONSTRUCT, "void f(const Frustum&in)",
        asFUNCTION((ValueConstructor<Polyhedron, const Frustum&>::Construct)), asCALL_CDECL_OBJLAST);
    // Like Frustum, Polyhedron gets a destructor that the engine calls when a script Polyhedron is
    // released.
    engine->RegisterObjectBehaviour("Polyhedron", asBEHAVE_DESTRUCT, "void f()", asFUNCTION(DestructValue<Polyhedron>),
        asCALL_GENERIC);
    engine->RegisterObjectMethod("Polyhedron", "Polyhedron& opAssign(const Polyhedron&in)",
        asMETHODPR(Polyhedron, operator=, (const Polyhedron&), Polyhedron&), asCALL_THISCALL);
    // AddFace has three overloads: three points, four points or an array of any length, the last
    // through PolyhedronAddFace.
    engine->RegisterObjectMethod("Polyhedron", "void AddFace(const Vector3&in, const Vector3&in, const Vector3&in)",
        asMETHODPR(Polyhedron, AddFace, (const Vector3&, const Vector3&, const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron",
        "void AddFace(const Vector3&in, const Vector3&in, const Vector3&in, const Vector3&in)",
        asMETHODPR(Polyhedron, AddFace, (const Vector3&, const Vector3&, const Vector3&, const Vector3&), void),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "void AddFace(const Array<Vector3>@+)", asFUNCTION(PolyhedronAddFace),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Polyhedron", "void Define(const BoundingBox&in)",
        asMETHODPR(Polyhedron, Define, (const BoundingBox&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "void Define(const Frustum&in)",
        asMETHODPR(Polyhedron, Define, (const Frustum&), void), asCALL_THISCALL);
    // Clip has two overloads, by BoundingBox and by Frustum, each changing the polyhedron in
    // place.
    engine->RegisterObjectMethod("Polyhedron", "void Clip(const BoundingBox&in)",
        asMETHODPR(Polyhedron, Clip, (const BoundingBox&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "void Clip(const Frustum&in)",
        asMETHODPR(Polyhedron, Clip, (const Frustum&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "void Clear()", asMETHOD(Polyhedron, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "void Transform(const Matrix3&in)",
        asMETHODPR(Polyhedron, Transform, (const Matrix3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "void Transform(const Matrix3x4&in)",
        asMETHODPR(Polyhedron, Transform, (const Matrix3x4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "Polyhedron Transformed(const Matrix3&in) const",
        asMETHODPR(Polyhedron, Transformed, (const Matrix3&) const, Polyhedron), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "Polyhedron Transformed(const Matrix3x4&in) const",
        asMETHODPR(Polyhedron, Transformed, (const Matrix3x4&) const, Polyhedron), asCALL_THISCALL);
    engine->RegisterObjectMethod("Polyhedron", "uint get_numFaces() const", asFUNCTION(PolyhedronGetNumFaces),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Polyhedron", "Array<Vector3>@ get_face(uint) const", asFUNCTION(PolyhedronGetFace),
        asCALL_CDECL_OBJLAST);
}

// Sphere's constructors, Define and Merge overloads take Vector3, BoundingBox, Frustum, Polyhedron
// or Sphere, all registered by now. Registered with the POD flag, it gets no destructor.
void RegisterSphere(asIScriptEngine* engine)
{
    RegisterDefaultAndCopy<Sphere>(engine, "Sphere");
    engine->RegisterObjectBehaviour("Sphere", asBEHAVE_CONSTRUCT, "void f(const Vector3&in, float)",
        asFUNCTION((ValueConstructor<Sphere, const Vector3&, float>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Sphere", asBEHAVE_CONSTRUCT, "void f(const BoundingBox&in)",
        asFUNCTION((ValueConstructor<Sphere, const BoundingBox&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Sphere", asBEHAVE_CONSTRUCT, "void f(const Frustum&in)",
        asFUNCTION((ValueConstructor<Sphere, const Frustum&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Sphere", asBEHAVE_CONSTRUCT, "void f(const Polyhedron&in)",
        asFUNCTION((ValueConstructor<Sphere, const Polyhedron&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Sphere", "Sphere& opAssign(const Sphere&in)",
        asMETHODPR(Sphere, operator=, (const Sphere&), Sphere&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "bool opEquals(const Sphere&in) const",
        asMETHODPR(Sphere, operator==, (const Sphere&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Define(const Vector3&in, float)",
        asMETHODPR(Sphere, Define, (const Vector3&, float), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Define(const BoundingBox&in)",
        asMETHODPR(Sphere, Define, (const BoundingBox&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Define(const Frustum&in)",
        asMETHODPR(Sphere, Define, (const Frustum&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Define(const Polyhedron&in)",
        asMETHODPR(Sphere, Define, (const Polyhedron&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Define(const Sphere&in)",
        asMETHODPR(Sphere, Define, (const Sphere&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Merge(const Vector3&in)",
        asMETHODPR(Sphere, Merge, (const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Merge(const BoundingBox&in)",
        asMETHODPR(Sphere, Merge, (const BoundingBox&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Merge(const Frustum&in)",
        asMETHODPR(Sphere, Merge, (const Frustum&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Merge(const Sphere&in)",
        asMETHODPR(Sphere, Merge, (const Sphere&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "void Clear()", asMETHOD(Sphere, Clear), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "Intersection IsInside(const Vector3&in) const",
        asMETHODPR(Sphere, IsInside, (const Vector3&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "Intersection IsInside(const Sphere&in) const",
        asMETHODPR(Sphere, IsInside, (const Sphere&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "Intersection IsInside(const BoundingBox&in) const",
        asMETHODPR(Sphere, IsInside, (const BoundingBox&) const, Intersection), asCALL_THISCALL);
    engine->RegisterObjectMethod("Sphere", "float Distance(const Vector3&in) const", asMETHOD(Sphere, Distance),
        asCALL_THISCALL);
    // center, radius and defined are plain fields; scripts write them directly, with no method
    // run.
    engine->RegisterObjectProperty("Sphere", "Vector3 center", asOFFSET(Sphere, center));
    engine->RegisterObjectProperty("Sphere", "float radius", asOFFSET(Sphere, radius));
    engine->RegisterObjectProperty("Sphere", "bool defined", asOFFSET(Sphere, defined));
}

// Places a Plane defined by three points into the script's storage; a null pointer builds nothing.
void ConstructPlanePoints(const Vector3& v0, const Vector3& v1, const Vector3& v2, Plane* ptr)
{
    if (ptr)
        new (ptr) Plane(v0, v1, v2);
}

void RegisterPlane(asIScriptEngine* engine)
{
    // Plane follows the matrix types, since Transform and Transformed take Matrix3, Matrix3x4 and
    // Matrix4 and reflectionMatrix returns a Matrix3x4.
    engine->RegisterObjectType("Plane", sizeof(Plane), PodValueFlags<Plane>());
    RegisterDefaultAndCopy<Plane>(engine, "Plane");
    engine->RegisterObjectBehaviour("Plane", asBEHAVE_CONSTRUCT,
        "void f(const Vector3&in, const Vector3&in, const Vector3&in)", asFUNCTION(ConstructPlanePoints),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Plane", asBEHAVE_CONSTRUCT, "void f(const Vector3&in, const Vector3&in)",
        asFUNCTION((ValueConstructor<Plane, const Vector3&, const Vector3&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Plane", asBEHAVE_CONSTRUCT, "void f(const Vector4&in)",
        asFUNCTION((ValueConstructor<Plane, const Vector4&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Plane", "void Define(const Vector3&in, const Vector3&in, const Vector3&in)",
        asMETHODPR(Plane, Define, (const Vector3&, const Vector3&, const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "void Define(const Vector3&in, const Vector3&in)",
        asMETHODPR(Plane, Define, (const Vector3&, const Vector3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "void Define(const Vector4&in)",
        asMETHODPR(Plane, Define, (const Vector4&), void), asCALL_THISCALL);
    // Transform changes the plane in place; the Transformed overloads below return a new plane.
    engine->RegisterObjectMethod("Plane", "void Transform(const Matrix3&in)",
        asMETHODPR(Plane, Transform, (const Matrix3&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "void Transform(const Matrix3x4&in)",
        asMETHODPR(Plane, Transform, (const Matrix3x4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "void Transform(const Matrix4&in)",
        asMETHODPR(Plane, Transform, (const Matrix4&), void), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "Vector3 Project(const Vector3&in) const", asMETHOD(Plane, Project),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "float Distance(const Vector3&in) const", asMETHOD(Plane, Distance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "Vector3 Reflect(const Vector3&in) const", asMETHOD(Plane, Reflect),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "Plane Transformed(const Matrix3&in) const",
        asMETHODPR(Plane, Transformed, (const Matrix3&) const, Plane), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "Plane Transformed(const Matrix3x4&in) const",
        asMETHODPR(Plane, Transformed, (const Matrix3x4&) const, Plane), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "Plane Transformed(const Matrix4&in) const",
        asMETHODPR(Plane, Transformed, (const Matrix4&) const, Plane), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "Vector4 ToVector4() const", asMETHOD(Plane, ToVector4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Plane", "Matrix3x4 get_reflectionMatrix() const", asMETHOD(Plane, ReflectionMatrix),
        asCALL_THISCALL);
    // normal, absNormal and d are each written straight into memory by scripts; a write to one
    // runs no method and leaves the other two as they were.
    engine->RegisterObjectProperty("Plane", "Vector3 normal", asOFFSET(Plane, normal));
    engine->RegisterObjectProperty("Plane", "Vector3 absNormal", asOFFSET(Plane, absNormal));
    engine->RegisterObjectProperty("Plane", "float d", asOFFSET(Plane, d));
}

// Exposed as the fifth HitDistance overload on Ray, the one taking three vertices; the ray arrives
// last because of asCALL_CDECL_OBJLAST.
float RayHitTriangle(const Vector3& v0, const Vector3& v1, const Vector3& v2, const Ray* ray)
{
    return ray->HitDistance(v0, v1, v2);
}

// Ray comes after Plane, Sphere, BoundingBox and Frustum, which its HitDistance overloads take,
// and after Matrix3x4 for Transformed.
void RegisterRay(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Ray", sizeof(Ray), PodValueFlags<Ray>());
    RegisterDefaultAndCopy<Ray>(engine, "Ray");
    engine->RegisterObjectBehaviour("Ray", asBEHAVE_CONSTRUCT, "void f(const Vector3&in, const Vector3&in)",
        asFUNCTION((ValueConstructor<Ray, const Vector3&, const Vector3&>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Ray", "Ray& opAssign(const Ray&in)", asMETHODPR(Ray, operator=, (const Ray&), Ray&),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "bool opEquals(const Ray&in) const",
        asMETHODPR(Ray, operator==, (const Ray&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "void Define(const Vector3&in, const Vector3&in)", asMETHOD(Ray, Define),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "Vector3 Project(const Vector3&in) const", asMETHOD(Ray, Project),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "float Distance(const Vector3&in) const", asMETHOD(Ray, Distance),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "Vector3 ClosestPoint(const Ray&in) const", asMETHOD(Ray, ClosestPoint),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "float HitDistance(const Plane&in) const",
        asMETHODPR(Ray, HitDistance, (const Plane&) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "float HitDistance(const Sphere&in) const",
        asMETHODPR(Ray, HitDistance, (const Sphere&) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "float HitDistance(const BoundingBox&in) const",
        asMETHODPR(Ray, HitDistance, (const BoundingBox&) const, float), asCALL_THISCALL);
    // solidInside defaults to true in the script declaration, so HitDistance(frustum) passes true
    // to the C++ method.
    engine->RegisterObjectMethod("Ray", "float HitDistance(const Frustum&in, bool solidInside = true) const",
        asMETHODPR(Ray, HitDistance, (const Frustum&, bool) const, float), asCALL_THISCALL);
    engine->RegisterObjectMethod("Ray", "float HitDistance(const Vector3&in, const Vector3&in, const Vector3&in) const",
        asFUNCTION(RayHitTriangle), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Ray", "Ray Transformed(const Matrix3x4&in) const", asMETHOD(Ray, Transformed),
        asCALL_THISCALL);
    // origin and direction are plain fields at their byte offsets.
    engine->RegisterObjectProperty("Ray", "Vector3 origin", asOFFSET(Ray, origin));
    engine->RegisterObjectProperty("Ray", "Vector3 direction", asOFFSET(Ray, direction));
}

// Hue, SaturationHSL and SaturationHSV go through these wrappers with the color passed last; the
// other Color methods bind directly.
float ColorHue(const Color* color) { return color->Hue(); }
float ColorSaturationHSL(const Color* color) { return color->SaturationHSL(); }
float ColorSaturationHSV(const Color* color) { return color->SaturationHSV(); }

// Color holds four floats, r, g, b and a, so it takes the all-floats flag. It is registered last
// because get_rgb and get_rgba return Vector3 and Vector4.
void RegisterColor(asIScriptEngine* engine)
{
    engine->RegisterObjectType("Color", sizeof(Color), FloatValueFlags<Color>());
    RegisterDefaultAndCopy<Color>(engine, "Color");
    engine->RegisterObjectBehaviour("Color", asBEHAVE_CONSTRUCT, "void f(float, float, float, float)",
        asFUNCTION((ValueConstructor<Color, float, float, float, float>::Construct)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectBehaviour("Color", asBEHAVE_CONSTRUCT, "void f(float, float, float)",
        asFUNCTION((ValueConstructor<Color, float, float, float>::Construct)), asCALL_CDECL_OBJLAST);
    // The array constructor needs four elements: a three-element float[] raises "Index out of
    // bounds" even though a three-float constructor exists, and the color stays
    // default-constructed.
    engine->RegisterObjectBehaviour("Color", asBEHAVE_CONSTRUCT, "void f(float[]&)",
        asFUNCTION((ConstructFromArray<Color, float, 4>)), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Color", "Color& opAssign(const Color&in)",
        asMETHODPR(Color, operator=, (const Color&), Color&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Color& opAddAssign(const Color&in)",
        asMETHODPR(Color, operator+=, (const Color&), Color&), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "bool opEquals(const Color&in) const",
        asMETHODPR(Color, operator==, (const Color&) const, bool), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Color opMul(float) const",
        asMETHODPR(Color, operator*, (float) const, Color), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Color opAdd(const Color&in) const",
        asMETHODPR(Color, operator+, (const Color&) const, Color), asCALL_THISCALL);
    // data returns a new float[] of four elements read from the color's memory.
    engine->RegisterObjectMethod("Color", "float[]@ get_data() const", asFUNCTION((GetValueData<Color, float, 4>)),
        asCALL_CDECL_OBJLAST);
    // ToUInt, ToHSL and ToHSV are const conversions returning new values; the color itself is not
    // changed.
    engine->RegisterObjectMethod("Color", "uint ToUInt() const", asMETHOD(Color, ToUInt), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Vector3 ToHSL() const", asMETHOD(Color, ToHSL), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Vector3 ToHSV() const", asMETHOD(Color, ToHSV), asCALL_THISCALL);
    // FromHSL and FromHSV overwrite the color in place from four floats.
    engine->RegisterObjectMethod("Color", "void FromHSL(float, float, float, float)", asMETHOD(Color, FromHSL),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "void FromHSV(float, float, float, float)", asMETHOD(Color, FromHSV),
        asCALL_THISCALL);
    // rgb and rgba are read-only properties returning the Vector3 and Vector4 built by ToVector3
    // and ToVector4.
    engine->RegisterObjectMethod("Color", "Vector3 get_rgb() const", asMETHOD(Color, ToVector3), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Vector4 get_rgba() const", asMETHOD(Color, ToVector4), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float SumRGB() const", asMETHOD(Color, SumRGB), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float Average() const", asMETHOD(Color, Average), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float Luma() const", asMETHOD(Color, Luma), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float Chroma() const", asMETHOD(Color, Chroma), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float Hue() const", asFUNCTION(ColorHue), asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Color", "float SaturationHSL() const", asFUNCTION(ColorSaturationHSL),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Color", "float SaturationHSV() const", asFUNCTION(ColorSaturationHSV),
        asCALL_CDECL_OBJLAST);
    engine->RegisterObjectMethod("Color", "float Value(void) const", asMETHOD(Color, Value), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float Lightness() const", asMETHOD(Color, Lightness), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float MaxRGB() const", asMETHOD(Color, MaxRGB), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float MinRGB() const", asMETHOD(Color, MinRGB), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "float Range() const", asMETHOD(Color, Range), asCALL_THISCALL);
    // Clip and Invert each take a bool and change the color in place.
    engine->RegisterObjectMethod("Color", "void Clip(bool)", asMETHOD(Color, Clip), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "void Invert(bool)", asMETHOD(Color, Invert), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Color Lerp(const Color&in, float) const", asMETHOD(Color, Lerp),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "Color Abs() const", asMETHOD(Color, Abs), asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "bool Equals(const Color&in) const", asMETHOD(Color, Equals),
        asCALL_THISCALL);
    engine->RegisterObjectMethod("Color", "String ToString() const", asMETHOD(Color, ToString), asCALL_THISCALL);
    // r, g, b and a are plain fields at their byte offsets.
    engine->RegisterObjectProperty("Color", "float r", asOFFSET(Color, r));
    engine->RegisterObjectProperty("Color", "float g", asOFFSET(Color, g));
    engine->RegisterObjectProperty("Color", "float b", asOFFSET(Color, b));
    engine->RegisterObjectProperty("Color", "float a", asOFFSET(Color, a));

    // Each named color is registered by address as a const global, so scripts read the static
    // Color member itself and cannot assign it; const_cast only satisfies the void* parameter.
    engine->RegisterGlobalProperty("const Color WHITE", const_cast<Color*>(&Color::WHITE));
    engine->RegisterGlobalProperty("const Color GRAY", const_cast<Color*>(&Color::GRAY));
    engine->RegisterGlobalProperty("const Color BLACK", const_cast<Color*>(&Color::BLACK));
    engine->RegisterGlobalProperty("const Color RED", const_cast<Color*>(&Color::RED));
    engine->RegisterGlobalProperty("const Color GREEN", const_cast<Color*>(&Color::GREEN));
    engine->RegisterGlobalProperty("const Color BLUE", const_cast<Color*>(&Color::BLUE));
    engine->RegisterGlobalProperty("const Color CYAN", const_cast<Color*>(&Color::CYAN));
    engine->RegisterGlobalProperty("const Color MAGENTA", const_cast<Color*>(&Color::MAGENTA));
    engine->RegisterGlobalProperty("const Color YELLOW", const_cast<Color*>(&Color::YELLOW));
    engine->RegisterGlobalProperty("const Color TRANSPARENT", const_cast<Color*>(&Color::TRANSPARENT));
}

}

// The order follows the type dependencies: Intersection first, IntVector2 before IntRect, the
// vectors before Quaternion, and Vector3 and Quaternion before the matrices. Rect follows Vector4;
// the four geometry types are declared before any of their members, since they name one another,
// and follow the matrices and Rect that their methods take or return. Plane needs the matrices,
// Ray needs Plane and the geometry types, and Color needs Vector3 and Vector4. A registration
// moved ahead of a type it names fails, because AngelScript rejects declarations with unknown
// types.
void BindMathScriptApi(asIScriptEngine* engine)
{
    BindMathConstantsAndFunctions(engine);
    RegisterIntVector2(engine);
    RegisterIntRect(engine);
    RegisterVector2(engine);
    RegisterVector3(engine);
    RegisterVector4(engine);
    RegisterQuaternion(engine);
    RegisterMatrix3(engine);
    RegisterMatrix4(engine);
    RegisterMatrix3x4(engine);
    RegisterRect(engine);
    RegisterGeometryTypes(engine);
    RegisterBoundingBox(engine);
    RegisterFrustum(engine);
    RegisterPolyhedron(engine);
    RegisterSphere(engine);
    RegisterPlane(engine);
    RegisterRay(engine);
    RegisterColor(engine);
}

}
