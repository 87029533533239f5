// Every math declaration that passes or returns values is called from a generated script with varied inputs,
// and its result is compared bit for bit with the same call made in C++. A wrong value-type flag or calling
// convention shows up as a mismatch here.
#include "ScriptAPITestSupport.h"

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

#include <cstdio>
#include <cstring>
#include <utility>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// Inputs are exact in binary so that the script's literals and the C++ values are the same numbers.
const float FLOATS[] = {1.5f, -2.25f, 0.375f, 3.0f, -0.5f, 7.75f, 0.125f, -4.0f, 2.5f, -1.125f, 5.25f, 0.75f, -3.5f,
    6.0f, 0.0625f, -0.875f, 1.0f, 9.5f, -6.25f, 0.25f, 4.5f, -7.0f, 1.25f, 0.0f};
// Includes zero and negatives. Divisors come from the second and third arguments: for the
// IntVector2 / int case Seed(seed, 1) = 3 * seed + 5 picks indices 5, 8, 11, 14, 2, 5 over seeds 0
// to 5, and none of these holds 0, so reordering this table can change which values divide.
const int INTS[] = {3, -7, 12, 0, -1, 25, 4, -16, 9, 2, -3, 100, 1, -45, 6};
// 32-bit patterns for the bit, power-of-two and random-seed functions, written into the script as
// eight-digit hex literals.
const unsigned UINTS[] = {0x00000000u, 0x00000001u, 0x80000000u, 0xdeadbeefu, 0x00001000u, 0xffffffffu, 0x7fffffffu,
    0x00000003u, 0x12345678u, 0x80000001u};

// Cycles through FLOATS by index; seed must not be negative, since % of a negative seed would give
// a negative index. Seed() below only yields non-negative values for non-negative seeds.
float F(int seed) { return FLOATS[seed % (sizeof(FLOATS) / sizeof(FLOATS[0]))]; }

// %.9g prints enough significant digits for any float to read back as the same float. Output
// without a point or exponent gets ".0" so the script reads a float literal: 3.0f prints "3" and
// becomes "3.0f", -4.0f becomes "-4.0f".
std::string FloatLiteral(float value)
{
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%.9g", static_cast<double>(value));
    std::string text = buffer;
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text + "f";
}

// Each argument type needs a specialization whose Make (the native value) and Lit (script source
// for it) produce the same value for the same seed.
template <class T> struct Sample;

template <> struct Sample<float>
{
    static float Make(int s) { return F(s); }
    static std::string Lit(int s) { return FloatLiteral(F(s)); }
};
template <> struct Sample<int>
{
    // Parentheses keep a negative literal a single operand, so "$0 - $1" becomes "a - (-7)"
    // instead of "a - -7".
    static int Make(int s) { return INTS[s % (sizeof(INTS) / sizeof(INTS[0]))]; }
    static std::string Lit(int s) { return "(" + std::to_string(Make(s)) + ")"; }
};
template <> struct Sample<unsigned>
{
    static unsigned Make(int s) { return UINTS[s % (sizeof(UINTS) / sizeof(UINTS[0]))]; }
    static std::string Lit(int s)
    {
        char buffer[16];
        snprintf(buffer, sizeof(buffer), "0x%08x", Make(s));
        return buffer;
    }
};
template <> struct Sample<unsigned char>
{
    // Derived from the UINTS value and truncated to 8 bits: seed 0 gives 0 * 7 + 65 = 65, seed 1
    // gives 1 * 7 + 65 = 72, written as uint8(72).
    static unsigned char Make(int s) { return static_cast<unsigned char>(Sample<unsigned>::Make(s) * 7u + 65u); }
    static std::string Lit(int s) { return "uint8(" + std::to_string(Make(s)) + ")"; }
};
template <> struct Sample<bool>
{
    // Odd seeds give true, even seeds false.
    static bool Make(int s) { return s % 2 != 0; }
    static std::string Lit(int s) { return Make(s) ? "true" : "false"; }
};

/// Values built from consecutive float samples by a constructor of N floats.
template <class T, unsigned N> struct FloatsSample
{
    static std::string Lit(const char* name, int s)
    {
        std::string text = std::string(name) + "(";
        for (unsigned i = 0; i < N; ++i)
            text += (i ? ", " : "") + FloatLiteral(F(s + i));
        return text + ")";
    }
    static T Make(int s)
    {
        float values[N];
        for (unsigned i = 0; i < N; ++i)
            values[i] = F(s + i);
        return T(values);
    }
};

// #Type turns the C++ type name into the script constructor name, so the two names must be
// identical.
#define FLOAT_SAMPLE(Type, count) \
    template <> struct Sample<Type> \
    { \
        static Type Make(int s) { return FloatsSample<Type, count>::Make(s); } \
        static std::string Lit(int s) { return FloatsSample<Type, count>::Lit(#Type, s); } \
    }

FLOAT_SAMPLE(Vector2, 2);
FLOAT_SAMPLE(Vector3, 3);
FLOAT_SAMPLE(Vector4, 4);
FLOAT_SAMPLE(Quaternion, 4);
FLOAT_SAMPLE(Color, 4);
FLOAT_SAMPLE(Matrix3, 9);
FLOAT_SAMPLE(Matrix4, 16);
FLOAT_SAMPLE(Matrix3x4, 12);

template <> struct Sample<IntVector2>
{
    // The two components use consecutive int samples, so they differ.
    static IntVector2 Make(int s) { return IntVector2(Sample<int>::Make(s), Sample<int>::Make(s + 1)); }
    static std::string Lit(int s) { return "IntVector2(" + Sample<int>::Lit(s) + ", " + Sample<int>::Lit(s + 1) + ")"; }
};
template <> struct Sample<IntRect>
{
    static IntRect Make(int s)
    {
        return IntRect(Sample<int>::Make(s), Sample<int>::Make(s + 1), Sample<int>::Make(s + 2),
            Sample<int>::Make(s + 3));
    }
    static std::string Lit(int s)
    {
        return "IntRect(" + Sample<int>::Lit(s) + ", " + Sample<int>::Lit(s + 1) + ", " + Sample<int>::Lit(s + 2) +
            ", " + Sample<int>::Lit(s + 3) + ")";
    }
};
template <> struct Sample<Rect>
{
    static Rect Make(int s) { return Rect(F(s), F(s + 1), F(s + 2), F(s + 3)); }
    static std::string Lit(int s)
    {
        return "Rect(" + FloatLiteral(F(s)) + ", " + FloatLiteral(F(s + 1)) + ", " + FloatLiteral(F(s + 2)) + ", " +
            FloatLiteral(F(s + 3)) + ")";
    }
};
template <> struct Sample<BoundingBox>
{
    // Orders each component so that min never exceeds max. For seed 0, a = (1.5, -2.25, 0.375) and
    // b = (7.75, 0.125, -4) give min (1.5, -2.25, -4) and max (7.75, 0.125, 0.375).
    static BoundingBox Make(int s)
    {
        const Vector3 a = Sample<Vector3>::Make(s);
        const Vector3 b = Sample<Vector3>::Make(s + 5);
        return BoundingBox(Vector3(Min(a.x, b.x), Min(a.y, b.y), Min(a.z, b.z)),
            Vector3(Max(a.x, b.x), Max(a.y, b.y), Max(a.z, b.z)));
    }
    static std::string Lit(int s)
    {
        // The literal is built from Make's ordered result, so the script and native boxes are the
        // same numbers.
        const BoundingBox box = Make(s);
        return "BoundingBox(Vector3(" + FloatLiteral(box.min.x) + ", " + FloatLiteral(box.min.y) + ", " +
            FloatLiteral(box.min.z) + "), Vector3(" + FloatLiteral(box.max.x) + ", " + FloatLiteral(box.max.y) + ", " +
            FloatLiteral(box.max.z) + "))";
    }
};
template <> struct Sample<Sphere>
{
    // The radius is always at least 0.5, and exact in binary: seed 0 takes F(3) = 3.0 for a radius
    // of 3.5.
    static Sphere Make(int s) { return Sphere(Sample<Vector3>::Make(s), Abs(F(s + 3)) + 0.5f); }
    static std::string Lit(int s)
    {
        return "Sphere(" + Sample<Vector3>::Lit(s) + ", " + FloatLiteral(Abs(F(s + 3)) + 0.5f) + ")";
    }
};
template <> struct Sample<Plane>
{
    static Plane Make(int s) { return Plane(Sample<Vector4>::Make(s)); }
    static std::string Lit(int s) { return "Plane(" + Sample<Vector4>::Lit(s) + ")"; }
};
template <> struct Sample<Ray>
{
    // Origin and direction samples lie 7 apart, so the two vectors differ.
    static Ray Make(int s) { return Ray(Sample<Vector3>::Make(s), Sample<Vector3>::Make(s + 7)); }
    static std::string Lit(int s)
    {
        return "Ray(" + Sample<Vector3>::Lit(s) + ", " + Sample<Vector3>::Lit(s + 7) + ")";
    }
};
template <> struct Sample<Frustum>
{
    // Field of view runs 40 to 70 in steps of 5 and far distance 10 to 14, both from the seed
    // alone.
    static float Fov(int s) { return 40.0f + 5.0f * static_cast<float>(s % 7); }
    static float Far(int s) { return 10.0f + static_cast<float>(s % 5); }
    static Matrix3x4 Transform(int s)
    {
        // A translation from the seed's vector and a rotation about the Y axis by ten times F(s +
        // 3), with unit scale.
        return Matrix3x4(Sample<Vector3>::Make(s), Quaternion(F(s + 3) * 10.0f, Vector3(0.0f, 1.0f, 0.0f)), 1.0f);
    }
    static Frustum Make(int s)
    {
        Frustum frustum;
        frustum.Define(Fov(s), 1.25f, 1.0f, 0.5f, Far(s), Transform(s));
        return frustum;
    }
    static std::string Lit(int s)
    {
        // Calls Fr, the helper the test puts at the top of the script, which runs the same Define
        // with the same arguments as Make.
        return "Fr(" + FloatLiteral(Fov(s)) + ", 1.25f, 1.0f, 0.5f, " + FloatLiteral(Far(s)) + ", Matrix3x4(" +
            Sample<Vector3>::Lit(s) + ", Quaternion(" + FloatLiteral(F(s + 3) * 10.0f) +
            ", Vector3(0.0f, 1.0f, 0.0f)), 1.0f))";
    }
};
template <> struct Sample<Polyhedron>
{
    static Polyhedron Make(int s) { return Polyhedron(Sample<BoundingBox>::Make(s)); }
    static std::string Lit(int s) { return "Polyhedron(" + Sample<BoundingBox>::Lit(s) + ")"; }
};

// Serialized results: the meaningful bytes of each value, never padding.
template <class T> std::string RawBytes(const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    return std::string(reinterpret_cast<const char*>(&value), sizeof(T));
}

std::string Bytes(float v) { return RawBytes(v); }
std::string Bytes(int v) { return RawBytes(v); }
std::string Bytes(unsigned v) { return RawBytes(v); }
// One byte, 0 or 1, whatever the in-memory form of bool.
std::string Bytes(bool v) { return std::string(1, v ? '\1' : '\0'); }
// Only the characters, without a terminator.
std::string Bytes(const String& v) { return std::string(v.CString(), v.Length()); }
// Passes through the byte strings that Stmt lambdas build themselves.
std::string Bytes(const std::string& v) { return v; }
std::string Bytes(const IntVector2& v) { return RawBytes(v); }
std::string Bytes(const IntRect& v) { return RawBytes(v); }
std::string Bytes(const Vector2& v) { return RawBytes(v); }
std::string Bytes(const Vector3& v) { return RawBytes(v); }
std::string Bytes(const Vector4& v) { return RawBytes(v); }
std::string Bytes(const Quaternion& v) { return RawBytes(v); }
std::string Bytes(const Color& v) { return RawBytes(v); }
std::string Bytes(const Matrix3& v) { return RawBytes(v); }
std::string Bytes(const Matrix4& v) { return RawBytes(v); }
std::string Bytes(const Matrix3x4& v) { return RawBytes(v); }
// Fields one by one in a fixed order, so any padding in the struct never enters the comparison.
std::string Bytes(const Plane& v) { return RawBytes(v.normal) + RawBytes(v.absNormal) + RawBytes(v.d); }
std::string Bytes(const Ray& v) { return RawBytes(v.origin) + RawBytes(v.direction); }
// The defined flag is part of the compared bytes, so an undefined and a defined rect with equal
// corners differ.
std::string Bytes(const Rect& v) { return RawBytes(v.min) + RawBytes(v.max) + Bytes(v.defined); }
std::string Bytes(const BoundingBox& v) { return RawBytes(v.min) + RawBytes(v.max) + Bytes(v.defined); }
std::string Bytes(const Sphere& v) { return RawBytes(v.center) + RawBytes(v.radius) + Bytes(v.defined); }
// All planes, then all vertices.
std::string Bytes(const Frustum& v)
{
    std::string result;
    for (const Plane& plane : v.planes)
        result += Bytes(plane);
    for (const Vector3& vertex : v.vertices)
        result += Bytes(vertex);
    return result;
}
// Face count, then each face's vertex count and vertices, so moving a vertex from one face to the
// next changes the bytes.
std::string Bytes(const Polyhedron& v)
{
    std::string result = Bytes(v.GetNumFaces());
    for (unsigned i = 0; i < v.GetNumFaces(); ++i)
    {
        result += Bytes(v.GetFace(i).Size());
        for (const Vector3& vertex : v.GetFace(i))
            result += Bytes(vertex);
    }
    return result;
}
// Concatenates left to right: Bytes(ok, q) is one flag byte then the quaternion, the same order as
// Out(ok); Out(q) in the script.
template <class A, class B, class... Rest> std::string Bytes(const A& a, const B& b, const Rest&... rest)
{
    return Bytes(a) + Bytes(b, rest...);
}

// Collects the bytes from Out calls until the next Mark; null outside the test's run, so Out calls
// then are dropped.
std::string* currentRecord = nullptr;
// Finished records, one per Mark call, in call order.
std::vector<std::string>* records = nullptr;

// Registered for each script value type through RegisterOut; appends the same serialization the
// native side uses.
template <class T> void Out(const T& value)
{
    if (currentRecord)
        *currentRecord += Bytes(value);
}
void OutFloat(float value) { Out(value); }
void OutInt(int value) { Out(value); }
void OutUInt(unsigned value) { Out(value); }
void OutBool(bool value) { Out(value); }
// Dereferences both pointers without a check, so it must only run while the test has them set.
void Mark()
{
    records->push_back(*currentRecord);
    currentRecord->clear();
}

// One row of the sweep: the script text with "$i" argument slots, and the native call behind plain function
// pointers (no per-case closures to compile), both instantiated per argument and result types only.
struct SweepCase
{
    // Script text in which "$0", "$1", … stand for the arguments.
    std::string format_;
    // Points to Call<A...>::Script of the case's argument types.
    std::string (*script_)(const std::string& format, int seed);
    // Points to Call<A...>::Native<R>, which casts function_ back to its real type before calling
    // it.
    std::string (*native_)(void (*function)(), int seed);
    // The case's lambda converted to a plain function pointer and stored under a common type; it
    // may only be called after the cast back to R (*)(A...).
    void (*function_)();

    std::string Script(int seed) const { return script_(format_, seed); }
    std::string Native(int seed) const { return native_(function_, seed); }
};

// Replaces the highest slot first so that, with ten or more arguments, "$10" is replaced before
// "$1" could match its first two characters. The search resumes after the inserted text, so a slot
// used twice, as in "Equals($0, $0 + …)", is filled each time.
std::string Substitute(std::string text, const std::vector<std::string>& arguments)
{
    for (size_t i = arguments.size(); i-- > 0;)
    {
        const std::string key = "$" + std::to_string(i);
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + arguments[i].size()))
            text.replace(at, key.size(), arguments[i]);
    }
    return text;
}

/// Inputs of argument i for a seed: far apart in the sample tables so that arguments differ.
constexpr int Seed(int seed, size_t i) { return seed * 3 + static_cast<int>(i) * 5; }

/// The script text and the native result of a case whose arguments are of the types A.
template <class... A> struct Call
{
    static std::string Script(const std::string& format, int seed)
    {
        // index_sequence_for pairs each argument type with its slot number.
        return ScriptWith(format, seed, std::index_sequence_for<A...>());
    }
    template <class R> static std::string Native(void (*function)(), int seed)
    {
        // The target type is exactly the one Add converted the lambda to, so the cast back
        // restores the original pointer.
        return NativeWith<R>(reinterpret_cast<R (*)(A...)>(function), seed, std::index_sequence_for<A...>());
    }

private:
    template <size_t... I> static std::string ScriptWith(const std::string& format, int seed, std::index_sequence<I...>)
    {
        // The vector index is the slot number, so Sample<A_i>::Lit fills "$i".
        return Substitute(format, {Sample<A>::Lit(Seed(seed, I))...});
    }
    template <class R, size_t... I>
    static std::string NativeWith(R (*function)(A...), int seed, std::index_sequence<I...>)
    {
        // R is either a value type or a std::string a Stmt lambda assembled; both go through the
        // Bytes overloads.
        return Bytes(function(Sample<A>::Make(Seed(seed, I))...));
    }
};

class Sweep
{
public:
    /// A value expression: the script hands its result to Out.
    template <class... A, class Fn> void Expr(const char* format, Fn native)
    {
        // The script hands the expression to Out, so the overload the script picks must serialize
        // like Bytes of the C++ return type.
        Add<A...>(std::string("Out(") + format + ");", native);
    }
    /// Statements that call Out themselves.
    template <class... A, class Fn> void Stmt(const char* format, Fn native)
    {
        // The braces scope locals such as v, q and m, so the same names can appear in many cases
        // inside one main.
        Add<A...>(std::string("{ ") + format + " }", native);
    }

    std::vector<SweepCase> cases_;

private:
    // R comes from calling the lambda with the declared argument types; the conversion below only
    // compiles for a lambda without captures.
    template <class... A, class Fn> void Add(const std::string& format, Fn native)
    {
        using R = decltype(native(std::declval<A>()...));
        R (*function)(A...) = native;
        cases_.push_back(
            {format, &Call<A...>::Script, &Call<A...>::template Native<R>, reinterpret_cast<void (*)()>(function)});
    }
};

void AddGlobalFunctions(Sweep& s)
{
    s.Expr<float, float>("Equals($0, $1)", [](float a, float b) { return Equals(a, b); });
    // Offsets the second value by a tiny multiple of another sample, so Equals is tried on nearly
    // equal values as well.
    s.Expr<float, float>("Equals($0, $0 + $1 * 0.0000001f)",
        [](float a, float b) { return Equals(a, a + b * 0.0000001f); });
    s.Expr<float>("IsNaN($0)", [](float a) { return IsNaN(a); });
    s.Expr<float>("Sin($0 * 17.0f)", [](float a) { return Sin(a * 17.0f); });
    s.Expr<float>("Cos($0 * 17.0f)", [](float a) { return Cos(a * 17.0f); });
    s.Expr<float>("Tan($0 * 17.0f)", [](float a) { return Tan(a * 17.0f); });
    s.Expr<float>("Asin($0 * 0.25f)", [](float a) { return Asin(a * 0.25f); });
    s.Expr<float>("Acos($0 * 0.25f)", [](float a) { return Acos(a * 0.25f); });
    s.Expr<float>("Atan($0)", [](float a) { return Atan(a); });
    s.Expr<float, float>("Atan2($0, $1)", [](float a, float b) { return Atan2(a, b); });
    s.Expr<float>("Abs($0)", [](float a) { return Abs(a); });
    s.Expr<float>("Sign($0)", [](float a) { return Sign(a); });
    s.Expr<float>("Sqrt($0)", [](float a) { return Sqrt(a); });
    s.Expr<float, float>("Pow($0, $1)", [](float a, float b) { return Pow(a, b); });
    s.Expr<float, float>("Min($0, $1)", [](float a, float b) { return Min(a, b); });
    s.Expr<int, int>("Min($0, $1)", [](int a, int b) { return Min(a, b); });
    s.Expr<float, float>("Max($0, $1)", [](float a, float b) { return Max(a, b); });
    s.Expr<int, int>("Max($0, $1)", [](int a, int b) { return Max(a, b); });
    s.Expr<float, float, float>("Clamp($0, $1, $2)", [](float a, float b, float c) { return Clamp(a, b, c); });
    s.Expr<int, int, int>("Clamp($0, $1, $2)", [](int a, int b, int c) { return Clamp(a, b, c); });
    s.Expr<float, float, float>("SmoothStep($0, $1, $2)",
        [](float a, float b, float c) { return SmoothStep(a, b, c); });
    s.Expr<float, float, float>("Lerp($0, $1, $2)", [](float a, float b, float c) { return Lerp(a, b, c); });
    s.Expr<float, float>("Mod($0, $1)", [](float a, float b) { return Mod(a, b); });
    s.Expr<float>("Floor($0)", [](float a) { return Floor(a); });
    s.Expr<float>("Ceil($0)", [](float a) { return Ceil(a); });
    s.Expr<unsigned>("IsPowerOfTwo($0)", [](unsigned a) { return IsPowerOfTwo(a); });
    s.Expr<unsigned>("NextPowerOfTwo($0)", [](unsigned a) { return NextPowerOfTwo(a); });
    s.Expr<unsigned>("CountSetBits($0)", [](unsigned a) { return CountSetBits(a); });
    s.Expr<unsigned, unsigned char>("SDBMHash($0, $1)", [](unsigned a, unsigned char b) { return SDBMHash(a, b); });
    // Each random case sets the seed first, so its result does not depend on cases run before it.
    // Writing GetRandomSeed after Random also compares the generator state each side leaves
    // behind.
    s.Stmt<unsigned>("SetRandomSeed($0); Out(Random()); Out(GetRandomSeed());", [](unsigned a) {
        SetRandomSeed(a);
        const float r = Random();
        return Bytes(r, GetRandomSeed());
    });
    s.Stmt<unsigned, float>("SetRandomSeed($0); Out(Random($1));", [](unsigned a, float b) {
        SetRandomSeed(a);
        return Random(b);
    });
    s.Stmt<unsigned, float, float>("SetRandomSeed($0); Out(Random($1, $2));", [](unsigned a, float b, float c) {
        SetRandomSeed(a);
        return Random(b, c);
    });
    s.Stmt<unsigned>("SetRandomSeed($0); Out(RandomInt());", [](unsigned a) {
        SetRandomSeed(a);
        return RandomInt();
    });
    // Abs plus 1 keeps the bound at 1 or more.
    s.Stmt<unsigned, int>("SetRandomSeed($0); Out(RandomInt(Abs($1) + 1));", [](unsigned a, int b) {
        SetRandomSeed(a);
        return RandomInt(Abs(b) + 1);
    });
    // The upper bound is always above the lower one by at least 1.
    s.Stmt<unsigned, int, int>("SetRandomSeed($0); Out(RandomInt($1, $1 + Abs($2) + 1));",
        [](unsigned a, int b, int c) {
            SetRandomSeed(a);
            return RandomInt(b, b + Abs(c) + 1);
        });
    // Abs keeps the second argument of RandomNormal non-negative.
    s.Stmt<unsigned, float, float>("SetRandomSeed($0); Out(RandomNormal($1, Abs($2)));",
        [](unsigned a, float b, float c) {
            SetRandomSeed(a);
            return RandomNormal(b, Abs(c));
        });
}

void AddIntTypes(Sweep& s)
{
    s.Expr<int, int>("IntVector2($0, $1)", [](int a, int b) { return IntVector2(a, b); });
    s.Expr<IntVector2>("-$0", [](IntVector2 a) { return -a; });
    s.Expr<IntVector2, IntVector2>("$0 + $1", [](IntVector2 a, IntVector2 b) { return a + b; });
    s.Expr<IntVector2, IntVector2>("$0 - $1", [](IntVector2 a, IntVector2 b) { return a - b; });
    s.Expr<IntVector2, int>("$0 * $1", [](IntVector2 a, int b) { return a * b; });
    s.Expr<IntVector2, int>("$0 / $1", [](IntVector2 a, int b) { return a / b; });
    s.Expr<IntVector2, IntVector2>("$0 == $1", [](IntVector2 a, IntVector2 b) { return a == b; });
    // Comparing a value with itself gives a true result, which the comparison of two different
    // samples rarely does.
    s.Expr<IntVector2>("$0 == $0", [](IntVector2 a) { return a == a; });
    s.Expr<IntVector2>("$0.ToString()", [](IntVector2 a) { return a.ToString(); });
    // Each Out after a compound operator matches one Bytes append in the lambda, in the same
    // order.
    s.Stmt<IntVector2, IntVector2, int>(
        "IntVector2 v = $0; v += $1; Out(v); v -= $0; Out(v); v *= $2; Out(v); v /= $2; Out(v);",
        [](IntVector2 a, IntVector2 b, int c) {
            IntVector2 v = a;
            v += b;
            std::string r = Bytes(v);
            v -= a;
            r += Bytes(v);
            v *= c;
            r += Bytes(v);
            v /= c;
            return r + Bytes(v);
        });
    s.Expr<int, int, int, int>("IntRect($0, $1, $2, $3)",
        [](int a, int b, int c, int d) { return IntRect(a, b, c, d); });
    // Cast to int on both sides, so the result goes through Out(int) and Bytes(int) alike.
    s.Expr<IntRect, IntVector2>("int($0.IsInside($1))",
        [](IntRect a, IntVector2 b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<IntRect, IntRect>("$0 == $1", [](IntRect a, IntRect b) { return a == b; });
    s.Expr<IntRect>("$0.size", [](IntRect a) { return a.Size(); });
    s.Expr<IntRect>("$0.width", [](IntRect a) { return a.Width(); });
    s.Expr<IntRect>("$0.height", [](IntRect a) { return a.Height(); });
}

// Shared by Vector2, Vector3 and Vector4, so each operator is checked for all three types.
template <class V> void AddVectorOperators(Sweep& s)
{
    s.Expr<V>("-$0", [](V a) { return -a; });
    s.Expr<V, V>("$0 + $1", [](V a, V b) { return a + b; });
    s.Expr<V, V>("$0 - $1", [](V a, V b) { return a - b; });
    s.Expr<V, V>("$0 * $1", [](V a, V b) { return a * b; });
    s.Expr<V, float>("$0 * $1", [](V a, float b) { return a * b; });
    s.Expr<V, V>("$0 / $1", [](V a, V b) { return a / b; });
    s.Expr<V, float>("$0 / $1", [](V a, float b) { return a / b; });
    s.Expr<V, V>("$0 == $1", [](V a, V b) { return a == b; });
    s.Expr<V>("$0 == $0", [](V a) { return a == a; });
    // "auto" lets one script text serve every V.
    s.Stmt<V, V, float>(
        "auto v = $0; v += $1; Out(v); v -= $0; Out(v); v *= $1; Out(v); v *= $2; Out(v); v /= $1; Out(v); "
        "v /= $2; Out(v);",
        [](V a, V b, float c) {
            V v = a;
            v += b;
            std::string r = Bytes(v);
            v -= a;
            r += Bytes(v);
            v *= b;
            r += Bytes(v);
            v *= c;
            r += Bytes(v);
            v /= b;
            r += Bytes(v);
            v /= c;
            return r + Bytes(v);
        });
    s.Expr<V, V>("$0.DotProduct($1)", [](V a, V b) { return a.DotProduct(b); });
    s.Expr<V, V>("$0.AbsDotProduct($1)", [](V a, V b) { return a.AbsDotProduct(b); });
    s.Expr<V, V, float>("$0.Lerp($1, $2)", [](V a, V b, float c) { return a.Lerp(b, c); });
    s.Expr<V, V>("$0.Equals($1)", [](V a, V b) { return a.Equals(b); });
    s.Expr<V>("$0.Equals($0)", [](V a) { return a.Equals(a); });
    s.Expr<V>("$0.IsNaN()", [](V a) { return a.IsNaN(); });
    s.Expr<V>("$0.ToString()", [](V a) { return a.ToString(); });
}

// AddVectors applies these only to Vector2 and Vector3.
template <class V> void AddNormalizing(Sweep& s)
{
    s.Stmt<V>("auto v = $0; v.Normalize(); Out(v);", [](V a) {
        a.Normalize();
        return a;
    });
    s.Expr<V>("$0.Normalized()", [](V a) { return a.Normalized(); });
    s.Expr<V>("$0.length", [](V a) { return a.Length(); });
    s.Expr<V>("$0.lengthSquared", [](V a) { return a.LengthSquared(); });
}

void AddVectors(Sweep& s)
{
    s.Expr<float, float>("Vector2($0, $1)", [](float a, float b) { return Vector2(a, b); });
    AddVectorOperators<Vector2>(s);
    AddNormalizing<Vector2>(s);

    s.Expr<Vector2, float>("Vector3($0, $1)", [](Vector2 a, float b) { return Vector3(a, b); });
    s.Expr<Vector2>("Vector3($0)", [](Vector2 a) { return Vector3(a); });
    s.Expr<float, float, float>("Vector3($0, $1, $2)", [](float a, float b, float c) { return Vector3(a, b, c); });
    s.Expr<float, float>("Vector3($0, $1)", [](float a, float b) { return Vector3(a, b); });
    AddVectorOperators<Vector3>(s);
    AddNormalizing<Vector3>(s);
    s.Expr<Vector3, Vector3>("$0.CrossProduct($1)", [](Vector3 a, Vector3 b) { return a.CrossProduct(b); });
    s.Expr<Vector3, Vector3>("$0.Angle($1)", [](Vector3 a, Vector3 b) { return a.Angle(b); });

    s.Expr<float, float, float, float>("Vector4($0, $1, $2, $3)",
        [](float a, float b, float c, float d) { return Vector4(a, b, c, d); });
    s.Expr<Vector3, float>("Vector4($0, $1)", [](Vector3 a, float b) { return Vector4(a, b); });
    AddVectorOperators<Vector4>(s);
}

void AddQuaternion(Sweep& s)
{
    using Q = Quaternion;
    // Float samples are scaled by 10 so that angles span a wider range.
    s.Expr<float, Vector3>("Quaternion($0 * 10.0f, $1)", [](float a, Vector3 b) { return Q(a * 10.0f, b); });
    s.Expr<float>("Quaternion($0 * 10.0f)", [](float a) { return Q(a * 10.0f); });
    s.Expr<float, float, float>("Quaternion($0 * 10.0f, $1 * 10.0f, $2 * 10.0f)",
        [](float a, float b, float c) { return Q(a * 10.0f, b * 10.0f, c * 10.0f); });
    s.Expr<Vector3>("Quaternion($0 * 10.0f)", [](Vector3 a) { return Q(a * 10.0f); });
    s.Expr<Vector3, Vector3>("Quaternion($0, $1)", [](Vector3 a, Vector3 b) { return Q(a, b); });
    s.Expr<Vector3, Vector3, Vector3>("Quaternion($0, $1, $2)",
        [](Vector3 a, Vector3 b, Vector3 c) { return Q(a, b, c); });
    s.Expr<Q, float>("$0 * $1", [](Q a, float b) { return a * b; });
    s.Expr<Q, Vector3>("$0 * $1", [](Q a, Vector3 b) { return a * b; });
    s.Expr<Q>("-$0", [](Q a) { return -a; });
    s.Expr<Q, Q>("$0 + $1", [](Q a, Q b) { return a + b; });
    s.Expr<Q, Q>("$0 - $1", [](Q a, Q b) { return a - b; });
    s.Expr<Q, Q>("$0 * $1", [](Q a, Q b) { return a * b; });
    s.Expr<Q, Q>("$0 == $1", [](Q a, Q b) { return a == b; });
    s.Stmt<Q, Q>("Quaternion q = $0; q += $1; Out(q);", [](Q a, Q b) {
        a += b;
        return a;
    });
    s.Stmt<float, Vector3>("Quaternion q; q.FromAngleAxis($0 * 10.0f, $1); Out(q);", [](float a, Vector3 b) {
        Q q;
        q.FromAngleAxis(a * 10.0f, b);
        return q;
    });
    s.Stmt<float, float, float>("Quaternion q; q.FromEulerAngles($0, $1, $2); Out(q);", [](float a, float b, float c) {
        Q q;
        q.FromEulerAngles(a, b, c);
        return q;
    });
    s.Stmt<Vector3, Vector3>("Quaternion q; q.FromRotationTo($0, $1); Out(q);", [](Vector3 a, Vector3 b) {
        Q q;
        q.FromRotationTo(a, b);
        return q;
    });
    s.Stmt<Vector3, Vector3, Vector3>("Quaternion q; q.FromAxes($0, $1, $2); Out(q);",
        [](Vector3 a, Vector3 b, Vector3 c) {
            Q q;
            q.FromAxes(a, b, c);
            return q;
        });
    // The bool result of FromLookRotation and the quaternion it leaves are both compared.
    s.Stmt<Vector3, Vector3>("Quaternion q; Out(q.FromLookRotation($0, $1)); Out(q);", [](Vector3 a, Vector3 b) {
        Q q;
        const bool ok = q.FromLookRotation(a, b);
        return Bytes(ok, q);
    });
    s.Stmt<Q>("Quaternion q = $0; q.Normalize(); Out(q);", [](Q a) {
        a.Normalize();
        return a;
    });
    s.Expr<Q>("$0.Normalized()", [](Q a) { return a.Normalized(); });
    s.Expr<Q>("$0.Inverse()", [](Q a) { return a.Inverse(); });
    s.Expr<Q, Q>("$0.DotProduct($1)", [](Q a, Q b) { return a.DotProduct(b); });
    // Normalized inputs and a t scaled to a tenth of the sample keep this case apart from the raw
    // Slerp below.
    s.Expr<Q, Q, float>("$0.Normalized().Slerp($1.Normalized(), $2 * 0.1f)",
        [](Q a, Q b, float c) { return a.Normalized().Slerp(b.Normalized(), c * 0.1f); });
    s.Expr<Q, Q, float>("$0.Slerp($1, $2)", [](Q a, Q b, float c) { return a.Slerp(b, c); });
    s.Expr<Q, Q, float, bool>("$0.Nlerp($1, $2, $3)", [](Q a, Q b, float c, bool d) { return a.Nlerp(b, c, d); });
    s.Expr<Q, Q, float>("$0.Nlerp($1, $2, true)", [](Q a, Q b, float c) { return a.Nlerp(b, c, true); });
    s.Expr<Q, Q>("$0.Equals($1)", [](Q a, Q b) { return a.Equals(b); });
    s.Expr<Q>("$0.IsNaN()", [](Q a) { return a.IsNaN(); });
    s.Expr<Q>("$0.ToString()", [](Q a) { return a.ToString(); });
    s.Expr<Q>("$0.Normalized().eulerAngles", [](Q a) { return a.Normalized().EulerAngles(); });
    s.Expr<Q>("$0.Normalized().yaw", [](Q a) { return a.Normalized().YawAngle(); });
    s.Expr<Q>("$0.Normalized().pitch", [](Q a) { return a.Normalized().PitchAngle(); });
    s.Expr<Q>("$0.Normalized().roll", [](Q a) { return a.Normalized().RollAngle(); });
}

void AddMatrices(Sweep& s)
{
    s.Expr<Matrix3, Matrix3>("$0 * $1", [](Matrix3 a, Matrix3 b) { return a * b; });
    s.Expr<Matrix3, float>("$0 * $1", [](Matrix3 a, float b) { return a * b; });
    s.Expr<Matrix3, Vector3>("$0 * $1", [](Matrix3 a, Vector3 b) { return a * b; });
    s.Expr<Matrix3, Matrix3>("$0 + $1", [](Matrix3 a, Matrix3 b) { return a + b; });
    s.Expr<Matrix3, Matrix3>("$0 - $1", [](Matrix3 a, Matrix3 b) { return a - b; });
    s.Expr<Matrix3, Matrix3>("$0 == $1", [](Matrix3 a, Matrix3 b) { return a == b; });
    s.Expr<Matrix3>("$0 == $0", [](Matrix3 a) { return a == a; });
    s.Expr<Matrix3>("$0.Scale()", [](Matrix3 a) { return a.Scale(); });
    s.Expr<Matrix3, Vector3>("$0.Scaled($1)", [](Matrix3 a, Vector3 b) { return a.Scaled(b); });
    // Tries the vector and the scalar SetScale overloads on the same matrix.
    s.Stmt<Matrix3, Vector3, float>("Matrix3 m = $0; m.SetScale($1); Out(m); m.SetScale($2); Out(m);",
        [](Matrix3 a, Vector3 b, float c) {
            a.SetScale(b);
            std::string r = Bytes(a);
            a.SetScale(c);
            return r + Bytes(a);
        });
    s.Expr<Matrix3>("$0.Transpose()", [](Matrix3 a) { return a.Transpose(); });
    s.Expr<Matrix3>("$0.Inverse()", [](Matrix3 a) { return a.Inverse(); });
    s.Expr<Matrix3, Matrix3>("$0.Equals($1)", [](Matrix3 a, Matrix3 b) { return a.Equals(b); });
    s.Expr<Matrix3>("$0.ToString()", [](Matrix3 a) { return a.ToString(); });

    s.Expr<Matrix3>("Matrix4($0)", [](Matrix3 a) { return Matrix4(a); });
    s.Expr<Matrix4, Matrix4>("$0 * $1", [](Matrix4 a, Matrix4 b) { return a * b; });
    s.Expr<Matrix4, float>("$0 * $1", [](Matrix4 a, float b) { return a * b; });
    s.Expr<Matrix4, Vector3>("$0 * $1", [](Matrix4 a, Vector3 b) { return a * b; });
    s.Expr<Matrix4, Vector4>("$0 * $1", [](Matrix4 a, Vector4 b) { return a * b; });
    s.Expr<Matrix4, Matrix3x4>("$0 * $1", [](Matrix4 a, Matrix3x4 b) { return a * b; });
    s.Expr<Matrix4, Matrix4>("$0 + $1", [](Matrix4 a, Matrix4 b) { return a + b; });
    s.Expr<Matrix4, Matrix4>("$0 - $1", [](Matrix4 a, Matrix4 b) { return a - b; });
    // Assigns a Matrix3 to a Matrix4, so the script's conversion must give the same bytes as the
    // C++ one.
    s.Stmt<Matrix4, Matrix3>("Matrix4 m = $0; m = $1; Out(m);", [](Matrix4 a, Matrix3 b) {
        a = b;
        return a;
    });
    s.Expr<Matrix4, Matrix4>("$0 == $1", [](Matrix4 a, Matrix4 b) { return a == b; });
    s.Expr<Matrix4>("$0.Rotation()", [](Matrix4 a) { return a.Rotation(); });
    s.Expr<Matrix4>("$0.RotationMatrix()", [](Matrix4 a) { return a.RotationMatrix(); });
    s.Expr<Matrix4>("$0.Scale()", [](Matrix4 a) { return a.Scale(); });
    s.Stmt<Matrix4, Matrix3, Vector3, float>("Matrix4 m = $0; m.SetRotation($1); Out(m); m.SetScale($2); Out(m); "
                                             "m.SetScale($3); Out(m); m.SetTranslation($2); Out(m);",
        [](Matrix4 a, Matrix3 b, Vector3 c, float d) {
            a.SetRotation(b);
            std::string r = Bytes(a);
            a.SetScale(c);
            r += Bytes(a);
            a.SetScale(d);
            r += Bytes(a);
            a.SetTranslation(c);
            return r + Bytes(a);
        });
    s.Expr<Matrix4>("$0.ToMatrix3()", [](Matrix4 a) { return a.ToMatrix3(); });
    s.Expr<Matrix4>("$0.Translation()", [](Matrix4 a) { return a.Translation(); });
    s.Expr<Matrix4>("$0.Transpose()", [](Matrix4 a) { return a.Transpose(); });
    // t, r and sc are filled through Decompose's reference parameters and then compared in that
    // order.
    s.Stmt<Matrix4>("Vector3 t; Quaternion r; Vector3 sc; $0.Decompose(t, r, sc); Out(t); Out(r); Out(sc);",
        [](Matrix4 a) {
            Vector3 t;
            Quaternion r;
            Vector3 sc;
            a.Decompose(t, r, sc);
            return Bytes(t, r, sc);
        });
    s.Expr<Matrix4>("$0.Inverse()", [](Matrix4 a) { return a.Inverse(); });
    s.Expr<Matrix4, Matrix4>("$0.Equals($1)", [](Matrix4 a, Matrix4 b) { return a.Equals(b); });
    s.Expr<Matrix4>("$0.ToString()", [](Matrix4 a) { return a.ToString(); });

    using M = Matrix3x4;
    // Tries the Matrix3x4 constructors from Matrix3 and Matrix4 and the two translation, rotation
    // and scale forms.
    s.Expr<Matrix3>("Matrix3x4($0)", [](Matrix3 a) { return M(a); });
    s.Expr<Matrix4>("Matrix3x4($0)", [](Matrix4 a) { return M(a); });
    s.Expr<Vector3, Quaternion, Vector3>("Matrix3x4($0, $1, $2)",
        [](Vector3 a, Quaternion b, Vector3 c) { return M(a, b, c); });
    s.Expr<Vector3, Quaternion, float>("Matrix3x4($0, $1, $2)",
        [](Vector3 a, Quaternion b, float c) { return M(a, b, c); });
    s.Expr<M, M>("$0 * $1", [](M a, M b) { return a * b; });
    s.Expr<M, float>("$0 * $1", [](M a, float b) { return a * b; });
    s.Expr<M, Matrix4>("$0 * $1", [](M a, Matrix4 b) { return a * b; });
    s.Expr<M, Vector3>("$0 * $1", [](M a, Vector3 b) { return a * b; });
    s.Expr<M, Vector4>("$0 * $1", [](M a, Vector4 b) { return a * b; });
    s.Expr<M, M>("$0 + $1", [](M a, M b) { return a + b; });
    s.Expr<M, M>("$0 - $1", [](M a, M b) { return a - b; });
    // Assigns a Matrix3 and then a Matrix4 to the same Matrix3x4.
    s.Stmt<M, Matrix3, Matrix4>("Matrix3x4 m = $0; m = $1; Out(m); m = $2; Out(m);", [](M a, Matrix3 b, Matrix4 c) {
        a = b;
        std::string r = Bytes(a);
        a = c;
        return r + Bytes(a);
    });
    s.Expr<M, M>("$0 == $1", [](M a, M b) { return a == b; });
    s.Expr<M>("$0.Rotation()", [](M a) { return a.Rotation(); });
    s.Expr<M>("$0.RotationMatrix()", [](M a) { return a.RotationMatrix(); });
    s.Expr<M>("$0.Scale()", [](M a) { return a.Scale(); });
    s.Stmt<M, Matrix3, Vector3, float>("Matrix3x4 m = $0; m.SetRotation($1); Out(m); m.SetScale($2); Out(m); "
                                       "m.SetScale($3); Out(m); m.SetTranslation($2); Out(m);",
        [](M a, Matrix3 b, Vector3 c, float d) {
            a.SetRotation(b);
            std::string r = Bytes(a);
            a.SetScale(c);
            r += Bytes(a);
            a.SetScale(d);
            r += Bytes(a);
            a.SetTranslation(c);
            return r + Bytes(a);
        });
    s.Expr<M>("$0.ToMatrix3()", [](M a) { return a.ToMatrix3(); });
    s.Expr<M>("$0.ToMatrix4()", [](M a) { return a.ToMatrix4(); });
    s.Expr<M>("$0.Translation()", [](M a) { return a.Translation(); });
    s.Stmt<M>("Vector3 t; Quaternion r; Vector3 sc; $0.Decompose(t, r, sc); Out(t); Out(r); Out(sc);", [](M a) {
        Vector3 t;
        Quaternion r;
        Vector3 sc;
        a.Decompose(t, r, sc);
        return Bytes(t, r, sc);
    });
    s.Expr<M>("$0.Inverse()", [](M a) { return a.Inverse(); });
    s.Expr<M, M>("$0.Equals($1)", [](M a, M b) { return a.Equals(b); });
    s.Expr<M>("$0.ToString()", [](M a) { return a.ToString(); });
}

void AddRect(Sweep& s)
{
    s.Expr<float, float, float, float>("Rect($0, $1, $2, $3)",
        [](float a, float b, float c, float d) { return Rect(a, b, c, d); });
    s.Expr<Vector2, Vector2>("Rect($0, $1)", [](Vector2 a, Vector2 b) { return Rect(a, b); });
    s.Expr<Vector4>("Rect($0)", [](Vector4 a) { return Rect(a); });
    s.Expr<Rect, Rect>("$0 == $1", [](Rect a, Rect b) { return a == b; });
    // Tries the two-point Define and then the one-point Define on the same rect.
    s.Stmt<Rect, Vector2, Vector2>("Rect r = $0; r.Define($1, $2); Out(r); r.Define($2); Out(r);",
        [](Rect a, Vector2 b, Vector2 c) {
            a.Define(b, c);
            std::string r = Bytes(a);
            a.Define(c);
            return r + Bytes(a);
        });
    // The final Merge follows Clear, so it checks merging a point into a cleared rect.
    s.Stmt<Rect, Vector2, Rect>(
        "Rect r = $0; r.Merge($1); Out(r); r.Merge($2); Out(r); r.Clear(); Out(r); r.Merge($1); Out(r);",
        [](Rect a, Vector2 b, Rect c) {
            a.Merge(b);
            std::string r = Bytes(a);
            a.Merge(c);
            r += Bytes(a);
            a.Clear();
            r += Bytes(a);
            a.Merge(b);
            return r + Bytes(a);
        });
    s.Stmt<Rect, Rect>("Rect r = $0; r.Clip($1); Out(r);", [](Rect a, Rect b) {
        a.Clip(b);
        return a;
    });
    s.Expr<Rect, Rect>("$0.Equals($1)", [](Rect a, Rect b) { return a.Equals(b); });
    s.Expr<Rect, Vector2>("int($0.IsInside($1))", [](Rect a, Vector2 b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<Rect>("$0.ToVector4()", [](Rect a) { return a.ToVector4(); });
    s.Expr<Rect>("$0.center", [](Rect a) { return a.Center(); });
    s.Expr<Rect>("$0.size", [](Rect a) { return a.Size(); });
    s.Expr<Rect>("$0.halfSize", [](Rect a) { return a.HalfSize(); });
}

void AddBoundingBox(Sweep& s)
{
    using B = BoundingBox;
    s.Expr<Rect>("BoundingBox($0)", [](Rect a) { return B(a); });
    s.Expr<Vector3, Vector3>("BoundingBox($0, $1)", [](Vector3 a, Vector3 b) { return B(a, b); });
    s.Expr<float, float>("BoundingBox($0, $1)", [](float a, float b) { return B(a, b); });
    s.Expr<Frustum>("BoundingBox($0)", [](Frustum a) { return B(a); });
    s.Expr<Polyhedron>("BoundingBox($0)", [](Polyhedron a) { return B(a); });
    s.Expr<Sphere>("BoundingBox($0)", [](Sphere a) { return B(a); });
    s.Expr<B, B>("$0 == $1", [](B a, B b) { return a == b; });
    // Defines the same box from two vectors, from two floats, then from one vector.
    s.Stmt<Vector3, Vector3, float, float>(
        "BoundingBox b; b.Define($0, $1); Out(b); b.Define($2, $3); Out(b); b.Define($0); Out(b);",
        [](Vector3 a, Vector3 b, float c, float d) {
            B box;
            box.Define(a, b);
            std::string r = Bytes(box);
            box.Define(c, d);
            r += Bytes(box);
            box.Define(a);
            return r + Bytes(box);
        });
    // Starts from a default box and redefines it from a box, a frustum, a polyhedron and a sphere
    // in turn.
    s.Stmt<B, Frustum, Polyhedron, Sphere>(
        "BoundingBox b; b.Define($0); Out(b); b.Define($1); Out(b); b.Define($2); Out(b); "
        "b.Define($3); Out(b);",
        [](B a, Frustum f, Polyhedron p, Sphere sp) {
            B box;
            box.Define(a);
            std::string r = Bytes(box);
            box.Define(f);
            r += Bytes(box);
            box.Define(p);
            r += Bytes(box);
            box.Define(sp);
            return r + Bytes(box);
        });
    // Merges five kinds of input into one box, writing it after each step.
    s.Stmt<B, Vector3, B, Frustum, Polyhedron, Sphere>("BoundingBox b = $0; b.Merge($1); Out(b); b.Merge($2); Out(b); "
                                                       "b.Merge($3); Out(b); b.Merge($4); Out(b); b.Merge($5); Out(b);",
        [](B box, Vector3 v, B b, Frustum f, Polyhedron p, Sphere sp) {
            box.Merge(v);
            std::string r = Bytes(box);
            box.Merge(b);
            r += Bytes(box);
            box.Merge(f);
            r += Bytes(box);
            box.Merge(p);
            r += Bytes(box);
            box.Merge(sp);
            return r + Bytes(box);
        });
    // Clear follows Clip, so the cleared state is compared too.
    s.Stmt<B, B>("BoundingBox b = $0; b.Clip($1); Out(b); b.Clear(); Out(b);", [](B a, B b) {
        a.Clip(b);
        std::string r = Bytes(a);
        a.Clear();
        return r + Bytes(a);
    });
    // Applies a Matrix3 and then a Matrix3x4 to the same box.
    s.Stmt<B, Matrix3, Matrix3x4>("BoundingBox b = $0; b.Transform($1); Out(b); b.Transform($2); Out(b);",
        [](B a, Matrix3 b, Matrix3x4 c) {
            a.Transform(b);
            std::string r = Bytes(a);
            a.Transform(c);
            return r + Bytes(a);
        });
    s.Expr<B, Vector3>("int($0.IsInside($1))", [](B a, Vector3 b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<B, Sphere>("int($0.IsInside($1))", [](B a, Sphere b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<B, B>("int($0.IsInside($1))", [](B a, B b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<B, Matrix3>("$0.Transformed($1)", [](B a, Matrix3 b) { return a.Transformed(b); });
    s.Expr<B, Matrix3x4>("$0.Transformed($1)", [](B a, Matrix3x4 b) { return a.Transformed(b); });
    s.Expr<B, Matrix4>("$0.Projected($1)", [](B a, Matrix4 b) { return a.Projected(b); });
    s.Expr<B>("$0.ToString()", [](B a) { return a.ToString(); });
    s.Expr<B>("$0.center", [](B a) { return a.Center(); });
    s.Expr<B>("$0.size", [](B a) { return a.Size(); });
    s.Expr<B>("$0.halfSize", [](B a) { return a.HalfSize(); });
}

void AddFrustumAndPolyhedron(Sweep& s)
{
    // Passes a frustum from Fr through unchanged, which compares Fr's Define with the native Make.
    s.Expr<Frustum>("$0", [](Frustum a) { return a; });
    // Abs plus offsets keep the perspective field of view at 20 or more and far at 5 or more, past
    // near 0.25; the ortho size stays at 1 or more and far at 2 or more.
    s.Stmt<float, float, Matrix3x4>(
        "Frustum f; f.Define(Abs($0) + 20.0f, 1.5f, 2.0f, 0.25f, Abs($1) + 5.0f, $2); Out(f); "
        "f.DefineOrtho(Abs($0) + 1.0f, 0.75f, 1.0f, 0.0f, Abs($1) + 2.0f, $2); Out(f);",
        [](float a, float b, Matrix3x4 m) {
            Frustum f;
            f.Define(Abs(a) + 20.0f, 1.5f, 2.0f, 0.25f, Abs(b) + 5.0f, m);
            std::string r = Bytes(f);
            f.DefineOrtho(Abs(a) + 1.0f, 0.75f, 1.0f, 0.0f, Abs(b) + 2.0f, m);
            return r + Bytes(f);
        });
    // Defines the same frustum from two vectors and then from a box, with the same transform.
    s.Stmt<Vector3, Vector3, BoundingBox, Matrix3x4>(
        "Frustum f; f.Define($0, $1, $3); Out(f); f.Define($2, $3); Out(f);",
        [](Vector3 a, Vector3 b, BoundingBox c, Matrix3x4 m) {
            Frustum f;
            f.Define(a, b, m);
            std::string r = Bytes(f);
            f.Define(c, m);
            return r + Bytes(f);
        });
    // Applies a Matrix3 and then a Matrix3x4 to the same frustum.
    s.Stmt<Frustum, Matrix3, Matrix3x4>("Frustum f = $0; f.Transform($1); Out(f); f.Transform($2); Out(f);",
        [](Frustum f, Matrix3 a, Matrix3x4 b) {
            f.Transform(a);
            std::string r = Bytes(f);
            f.Transform(b);
            return r + Bytes(f);
        });
    s.Expr<Frustum, Vector3>("int($0.IsInside($1))",
        [](Frustum a, Vector3 b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<Frustum, BoundingBox>("int($0.IsInside($1))",
        [](Frustum a, BoundingBox b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<Frustum, Sphere>("int($0.IsInside($1))",
        [](Frustum a, Sphere b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<Frustum, Vector3>("$0.Distance($1)", [](Frustum a, Vector3 b) { return a.Distance(b); });
    s.Expr<Frustum, Matrix3>("$0.Transformed($1)", [](Frustum a, Matrix3 b) { return a.Transformed(b); });
    s.Expr<Frustum, Matrix3x4>("$0.Transformed($1)", [](Frustum a, Matrix3x4 b) { return a.Transformed(b); });
    // $1 % 10 can exceed the last vertex. The native side expects Vector3::ZERO there, and the run
    // must still raise no exception, so the script index must return zero rather than raise.
    s.Expr<Frustum, unsigned>("$0.vertices[$1 % 10]",
        [](Frustum a, unsigned b) { return b % 10 < NUM_FRUSTUM_VERTICES ? a.vertices[b % 10] : Vector3::ZERO; });

    using P = Polyhedron;
    s.Expr<BoundingBox>("Polyhedron($0)", [](BoundingBox a) { return P(a); });
    s.Expr<Frustum>("Polyhedron($0)", [](Frustum a) { return P(a); });
    // The three AddFace forms: three points, four points with the fourth taken from the Vector4's
    // xyz, and an array of four points that repeats the first.
    s.Stmt<Vector3, Vector3, Vector3, Vector4>(
        "Polyhedron p; p.AddFace($0, $1, $2); p.AddFace($2, $1, $0, Vector3($3.x, $3.y, $3.z)); "
        "Array<Vector3> face = {$0, $2, $1, $0}; p.AddFace(face); Out(p);",
        [](Vector3 a, Vector3 b, Vector3 c, Vector4 d) {
            P p;
            p.AddFace(a, b, c);
            p.AddFace(c, b, a, Vector3(d.x, d.y, d.z));
            PODVector<Vector3> face;
            face.Push(a);
            face.Push(c);
            face.Push(b);
            face.Push(a);
            p.AddFace(face);
            return p;
        });
    // Starts from a sample polyhedron and redefines it, then clears it.
    s.Stmt<BoundingBox, Frustum, P>("Polyhedron p = $2; p.Define($0); Out(p); p.Define($1); Out(p); p.Clear(); Out(p);",
        [](BoundingBox a, Frustum b, P p) {
            p.Define(a);
            std::string r = Bytes(p);
            p.Define(b);
            r += Bytes(p);
            p.Clear();
            return r + Bytes(p);
        });
    // Clips by a box and then by a frustum, and compares the final face count as well.
    s.Stmt<P, BoundingBox, Frustum>("Polyhedron p = $0; p.Clip($1); Out(p); p.Clip($2); Out(p); Out(p.numFaces);",
        [](P p, BoundingBox a, Frustum b) {
            p.Clip(a);
            std::string r = Bytes(p);
            p.Clip(b);
            return r + Bytes(p, p.GetNumFaces());
        });
    // Applies a Matrix3 and then a Matrix3x4 to the same polyhedron.
    s.Stmt<P, Matrix3, Matrix3x4>("Polyhedron p = $0; p.Transform($1); Out(p); p.Transform($2); Out(p);",
        [](P p, Matrix3 a, Matrix3x4 b) {
            p.Transform(a);
            std::string r = Bytes(p);
            p.Transform(b);
            return r + Bytes(p);
        });
    s.Expr<P, Matrix3>("$0.Transformed($1)", [](P a, Matrix3 b) { return a.Transformed(b); });
    s.Expr<P, Matrix3x4>("$0.Transformed($1)", [](P a, Matrix3x4 b) { return a.Transformed(b); });
    // A face index past the last face gives an empty array in the script; the native side writes
    // only a zero count to match.
    s.Stmt<P, unsigned>(
        "Array<Vector3>@ f = $0.face[$1 % 8]; Out(f.length); for (uint i = 0; i < f.length; ++i) Out(f[i]);",
        [](P a, unsigned b) {
            std::string r;
            const unsigned index = b % 8;
            if (index >= a.GetNumFaces())
                return Bytes(0u);
            r = Bytes(a.GetFace(index).Size());
            for (const Vector3& v : a.GetFace(index))
                r += Bytes(v);
            return r;
        });
}

void AddSphere(Sweep& s)
{
    using S = Sphere;
    s.Expr<Vector3, float>("Sphere($0, $1)", [](Vector3 a, float b) { return S(a, b); });
    s.Expr<BoundingBox>("Sphere($0)", [](BoundingBox a) { return S(a); });
    s.Expr<Frustum>("Sphere($0)", [](Frustum a) { return S(a); });
    s.Expr<Polyhedron>("Sphere($0)", [](Polyhedron a) { return S(a); });
    s.Expr<S, S>("$0 == $1", [](S a, S b) { return a == b; });
    // Defines one sphere from a centre and radius, a box, a frustum, a polyhedron and a sphere,
    // writing it after each.
    s.Stmt<Vector3, float, BoundingBox, Frustum, Polyhedron, S>(
        "Sphere s; s.Define($0, $1); Out(s); s.Define($2); Out(s); s.Define($3); Out(s); s.Define($4); Out(s); "
        "s.Define($5); Out(s);",
        [](Vector3 a, float b, BoundingBox c, Frustum d, Polyhedron e, S f) {
            S sp;
            sp.Define(a, b);
            std::string r = Bytes(sp);
            sp.Define(c);
            r += Bytes(sp);
            sp.Define(d);
            r += Bytes(sp);
            sp.Define(e);
            r += Bytes(sp);
            sp.Define(f);
            return r + Bytes(sp);
        });
    // Merges four kinds of input and then clears the sphere, writing it after each step.
    s.Stmt<S, Vector3, BoundingBox, Frustum, S>(
        "Sphere s = $0; s.Merge($1); Out(s); s.Merge($2); Out(s); s.Merge($3); Out(s); "
        "s.Merge($4); Out(s); s.Clear(); Out(s);",
        [](S sp, Vector3 a, BoundingBox b, Frustum c, S d) {
            sp.Merge(a);
            std::string r = Bytes(sp);
            sp.Merge(b);
            r += Bytes(sp);
            sp.Merge(c);
            r += Bytes(sp);
            sp.Merge(d);
            r += Bytes(sp);
            sp.Clear();
            return r + Bytes(sp);
        });
    s.Expr<S, Vector3>("int($0.IsInside($1))", [](S a, Vector3 b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<S, S>("int($0.IsInside($1))", [](S a, S b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<S, BoundingBox>("int($0.IsInside($1))", [](S a, BoundingBox b) { return static_cast<int>(a.IsInside(b)); });
    s.Expr<S, Vector3>("$0.Distance($1)", [](S a, Vector3 b) { return a.Distance(b); });
}

void AddPlaneAndRay(Sweep& s)
{
    s.Expr<Vector3, Vector3, Vector3>("Plane($0, $1, $2)",
        [](Vector3 a, Vector3 b, Vector3 c) { return Plane(a, b, c); });
    s.Expr<Vector3, Vector3>("Plane($0, $1)", [](Vector3 a, Vector3 b) { return Plane(a, b); });
    s.Expr<Vector4>("Plane($0)", [](Vector4 a) { return Plane(a); });
    // Defines one plane from three points, from a normal and point, then from a Vector4.
    s.Stmt<Vector3, Vector3, Vector3, Vector4>(
        "Plane p; p.Define($0, $1, $2); Out(p); p.Define($0, $1); Out(p); p.Define($3); Out(p);",
        [](Vector3 a, Vector3 b, Vector3 c, Vector4 d) {
            Plane p;
            p.Define(a, b, c);
            std::string r = Bytes(p);
            p.Define(a, b);
            r += Bytes(p);
            p.Define(d);
            return r + Bytes(p);
        });
    // Applies a Matrix3, a Matrix3x4 and a Matrix4 in turn to the same plane.
    s.Stmt<Plane, Matrix3, Matrix3x4, Matrix4>(
        "Plane p = $0; p.Transform($1); Out(p); p.Transform($2); Out(p); p.Transform($3); Out(p);",
        [](Plane p, Matrix3 a, Matrix3x4 b, Matrix4 c) {
            p.Transform(a);
            std::string r = Bytes(p);
            p.Transform(b);
            r += Bytes(p);
            p.Transform(c);
            return r + Bytes(p);
        });
    s.Expr<Plane, Vector3>("$0.Project($1)", [](Plane a, Vector3 b) { return a.Project(b); });
    s.Expr<Plane, Vector3>("$0.Distance($1)", [](Plane a, Vector3 b) { return a.Distance(b); });
    s.Expr<Plane, Vector3>("$0.Reflect($1)", [](Plane a, Vector3 b) { return a.Reflect(b); });
    s.Expr<Plane, Matrix3>("$0.Transformed($1)", [](Plane a, Matrix3 b) { return a.Transformed(b); });
    s.Expr<Plane, Matrix3x4>("$0.Transformed($1)", [](Plane a, Matrix3x4 b) { return a.Transformed(b); });
    s.Expr<Plane, Matrix4>("$0.Transformed($1)", [](Plane a, Matrix4 b) { return a.Transformed(b); });
    s.Expr<Plane>("$0.ToVector4()", [](Plane a) { return a.ToVector4(); });
    s.Expr<Plane>("$0.reflectionMatrix", [](Plane a) { return a.ReflectionMatrix(); });

    s.Expr<Vector3, Vector3>("Ray($0, $1)", [](Vector3 a, Vector3 b) { return Ray(a, b); });
    s.Expr<Ray, Ray>("$0 == $1", [](Ray a, Ray b) { return a == b; });
    // Compares Define with the two-vector constructor above.
    s.Stmt<Vector3, Vector3>("Ray r; r.Define($0, $1); Out(r);", [](Vector3 a, Vector3 b) {
        Ray r;
        r.Define(a, b);
        return r;
    });
    s.Expr<Ray, Vector3>("$0.Project($1)", [](Ray a, Vector3 b) { return a.Project(b); });
    s.Expr<Ray, Vector3>("$0.Distance($1)", [](Ray a, Vector3 b) { return a.Distance(b); });
    s.Expr<Ray, Ray>("$0.ClosestPoint($1)", [](Ray a, Ray b) { return a.ClosestPoint(b); });
    s.Expr<Ray, Plane>("$0.HitDistance($1)", [](Ray a, Plane b) { return a.HitDistance(b); });
    s.Expr<Ray, Sphere>("$0.HitDistance($1)", [](Ray a, Sphere b) { return a.HitDistance(b); });
    s.Expr<Ray, BoundingBox>("$0.HitDistance($1)", [](Ray a, BoundingBox b) { return a.HitDistance(b); });
    s.Expr<Ray, Frustum>("$0.HitDistance($1)", [](Ray a, Frustum b) { return a.HitDistance(b); });
    // The bool argument comes from Sample<bool>, so odd seeds pass true and even seeds false.
    s.Expr<Ray, Frustum, bool>("$0.HitDistance($1, $2)", [](Ray a, Frustum b, bool c) { return a.HitDistance(b, c); });
    s.Expr<Ray, Vector3, Vector3, Vector3>("$0.HitDistance($1, $2, $3)",
        [](Ray a, Vector3 b, Vector3 c, Vector3 d) { return a.HitDistance(b, c, d); });
    // Builds a triangle around the point three units along the ray from the ray's own fields;
    // script and C++ compute the vertices the same way.
    s.Expr<Ray, Vector3>(
        "$0.HitDistance($0.origin + $0.direction * 3.0f + $1 * 0.125f, $0.origin + $0.direction * 3.0f - $1, "
        "$0.origin + $0.direction * 3.0f + $1.CrossProduct($0.direction))",
        [](Ray a, Vector3 b) {
            const Vector3 at = a.origin + a.direction * 3.0f;
            return a.HitDistance(at + b * 0.125f, at - b, at + b.CrossProduct(a.direction));
        });
    s.Expr<Ray, Matrix3x4>("$0.Transformed($1)", [](Ray a, Matrix3x4 b) { return a.Transformed(b); });
}

void AddColor(Sweep& s)
{
    using C = Color;
    // Tries the four- and three-component constructors.
    s.Expr<float, float, float, float>("Color($0, $1, $2, $3)",
        [](float a, float b, float c, float d) { return C(a, b, c, d); });
    s.Expr<float, float, float>("Color($0, $1, $2)", [](float a, float b, float c) { return C(a, b, c); });
    s.Stmt<C, C>("Color c = $0; c += $1; Out(c);", [](C a, C b) {
        a += b;
        return a;
    });
    s.Expr<C, C>("$0 == $1", [](C a, C b) { return a == b; });
    s.Expr<C>("$0 == $0", [](C a) { return a == a; });
    s.Expr<C, float>("$0 * $1", [](C a, float b) { return a * b; });
    s.Expr<C, C>("$0 + $1", [](C a, C b) { return a + b; });
    s.Expr<C>("$0.ToUInt()", [](C a) { return a.ToUInt(); });
    s.Expr<C>("$0.ToHSL()", [](C a) { return a.ToHSL(); });
    s.Expr<C>("$0.ToHSV()", [](C a) { return a.ToHSV(); });
    // FromHSV gets the same four samples in reverse order, so its inputs differ from FromHSL's.
    s.Stmt<float, float, float, float>("Color c; c.FromHSL($0, $1, $2, $3); Out(c); c.FromHSV($3, $2, $1, $0); Out(c);",
        [](float a, float b, float c, float d) {
            C col;
            col.FromHSL(a, b, c, d);
            std::string r = Bytes(col);
            col.FromHSV(d, c, b, a);
            return r + Bytes(col);
        });
    s.Expr<C>("$0.rgb", [](C a) { return a.ToVector3(); });
    s.Expr<C>("$0.rgba", [](C a) { return a.ToVector4(); });
    s.Expr<C>("$0.SumRGB()", [](C a) { return a.SumRGB(); });
    s.Expr<C>("$0.Average()", [](C a) { return a.Average(); });
    s.Expr<C>("$0.Luma()", [](C a) { return a.Luma(); });
    s.Expr<C>("$0.Chroma()", [](C a) { return a.Chroma(); });
    s.Expr<C>("$0.Hue()", [](C a) { return a.Hue(); });
    s.Expr<C>("$0.SaturationHSL()", [](C a) { return a.SaturationHSL(); });
    s.Expr<C>("$0.SaturationHSV()", [](C a) { return a.SaturationHSV(); });
    s.Expr<C>("$0.Value()", [](C a) { return a.Value(); });
    s.Expr<C>("$0.Lightness()", [](C a) { return a.Lightness(); });
    s.Expr<C>("$0.MaxRGB()", [](C a) { return a.MaxRGB(); });
    s.Expr<C>("$0.MinRGB()", [](C a) { return a.MinRGB(); });
    s.Expr<C>("$0.Range()", [](C a) { return a.Range(); });
    // c is reset to $0 before Invert, so Clip and Invert each start from the same colour.
    s.Stmt<C, bool>("Color c = $0; c.Clip($1); Out(c); c = $0; c.Invert($1); Out(c);", [](C a, bool b) {
        C c = a;
        c.Clip(b);
        std::string r = Bytes(c);
        c = a;
        c.Invert(b);
        return r + Bytes(c);
    });
    s.Expr<C, C, float>("$0.Lerp($1, $2)", [](C a, C b, float c) { return a.Lerp(b, c); });
    s.Expr<C>("$0.Abs()", [](C a) { return a.Abs(); });
    s.Expr<C, C>("$0.Equals($1)", [](C a, C b) { return a.Equals(b); });
    s.Expr<C>("$0.ToString()", [](C a) { return a.ToString(); });
}

// The order of these calls sets each case's index; the script records and the native results are
// matched by that index.
std::vector<SweepCase> AllCases()
{
    Sweep s;
    AddGlobalFunctions(s);
    AddIntTypes(s);
    AddVectors(s);
    AddQuaternion(s);
    AddMatrices(s);
    AddRect(s);
    AddBoundingBox(s);
    AddFrustumAndPolyhedron(s);
    AddSphere(s);
    AddPlaneAndRay(s);
    AddColor(s);
    return s.cases_;
}

// Registers Out<T> for a script value type as a global taking const T&in. A failed ASSERT here
// returns only from this helper, and the test goes on with the failure recorded.
template <class T> void RegisterOut(asIScriptEngine* engine, const char* type)
{
    const std::string declaration = std::string("void Out(const ") + type + "&in)";
    ASSERT_GE(engine->RegisterGlobalFunction(declaration.c_str(), asFUNCTION(Out<T>), asCALL_CDECL), 0) << type;
}

}

// Generates one script of every case for each seed, runs it once, collects one record per case
// from Out and Mark, and then compares each record with the native result of the same case and
// seed.
TEST(MathAPI, ABISweep)
{
    ScriptAPIFixture f;
    asIScriptEngine* engine = f.script_->GetScriptEngine();
    // Scalars are registered by value, with no &in.
    ASSERT_GE(engine->RegisterGlobalFunction("void Out(float)", asFUNCTION(OutFloat), asCALL_CDECL), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("void Out(int)", asFUNCTION(OutInt), asCALL_CDECL), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("void Out(uint)", asFUNCTION(OutUInt), asCALL_CDECL), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("void Out(bool)", asFUNCTION(OutBool), asCALL_CDECL), 0);
    ASSERT_GE(engine->RegisterGlobalFunction("void Mark()", asFUNCTION(Mark), asCALL_CDECL), 0);
    RegisterOut<String>(engine, "String");
    RegisterOut<IntVector2>(engine, "IntVector2");
    RegisterOut<IntRect>(engine, "IntRect");
    RegisterOut<Vector2>(engine, "Vector2");
    RegisterOut<Vector3>(engine, "Vector3");
    RegisterOut<Vector4>(engine, "Vector4");
    RegisterOut<Quaternion>(engine, "Quaternion");
    RegisterOut<Matrix3>(engine, "Matrix3");
    RegisterOut<Matrix4>(engine, "Matrix4");
    RegisterOut<Matrix3x4>(engine, "Matrix3x4");
    RegisterOut<Rect>(engine, "Rect");
    RegisterOut<BoundingBox>(engine, "BoundingBox");
    RegisterOut<Frustum>(engine, "Frustum");
    RegisterOut<Polyhedron>(engine, "Polyhedron");
    RegisterOut<Sphere>(engine, "Sphere");
    RegisterOut<Plane>(engine, "Plane");
    RegisterOut<Ray>(engine, "Ray");
    RegisterOut<Color>(engine, "Color");

    const std::vector<SweepCase> cases = AllCases();
    // Each case runs with six seeds, so its arguments take six different sample combinations.
    const int seeds = 6;
    // Fr is defined before main so that every frustum literal produced by Sample<Frustum>::Lit can
    // call it.
    std::string script =
        "Frustum Fr(float fov, float aspect, float zoom, float nearZ, float farZ, const Matrix3x4&in transform)\n"
        "{\n    Frustum f;\n    f.Define(fov, aspect, zoom, nearZ, farZ, transform);\n    return f;\n}\n"
        "void main()\n{\n";
    // Seeds form the outer loop, so record seed * cases.size() + i belongs to case i.
    for (int seed = 0; seed < seeds; ++seed)
    {
        // Mark after each case closes one record, even for a case whose Out calls wrote nothing.
        for (const SweepCase& c : cases)
            script += "    " + c.Script(seed) + " Mark();\n";
    }
    script += "}\n";

    std::string record;
    std::vector<std::string> scriptRecords;
    // The pointers are set only for the run and reset right after it, so Out and Mark after that
    // point do nothing or are never reached.
    currentRecord = &record;
    records = &scriptRecords;
    const ScriptRun run = f.harness_.Run(script);
    currentRecord = nullptr;
    records = nullptr;
    ASSERT_TRUE(run.compiled_) << f.script_->GetLastMessage().CString();
    ASSERT_EQ(run.exception_, "");
    // A record count other than cases times seeds would misalign every later comparison, so this
    // stops the test first.
    ASSERT_EQ(scriptRecords.size(), cases.size() * seeds);

    unsigned mismatches = 0;
    for (int seed = 0; seed < seeds; ++seed)
    {
        for (size_t i = 0; i < cases.size(); ++i)
        {
            // Computed after the script run; the random cases reset the seed themselves, so the
            // generator state left by the script does not matter.
            const std::string expected = cases[i].Native(seed);
            const std::string& actual = scriptRecords[seed * cases.size() + i];
            // ++mismatches only runs for a differing record, so all mismatches are counted while
            // only the first 20 are printed.
            if (actual != expected && ++mismatches <= 20)
                ADD_FAILURE() << "differs from C++: " << cases[i].Script(seed);
        }
    }
    EXPECT_EQ(mismatches, 0u);
    // Requires more than 250 cases, so an emptied or truncated sweep cannot pass with zero
    // mismatches.
    EXPECT_GT(cases.size(), 250u);
}
