/*
 * Tests the script bindings of the math types and constants. Each test builds a fresh
 * ScriptAPIFixture and reads back what it registered, either through the AngelScript engine
 * interface (type flags, sizes, global property addresses) or by running small scripts through
 * RunCases. RunCases pairs each statement list with the Report outputs it must give and, for
 * failing cases, the error text it must stop with. Nothing is shared between tests, so they can
 * run in any order.
 */
#include "ScriptAPITestSupport.h"

#include <Morvek/Foundation/Color.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/MathDefs.h>
#include <Morvek/Foundation/Polyhedron.h>

using namespace Morvek;
using namespace MorvekTest;

// Passes only if the engine exists, the registered API validates, and no registration call left a
// message behind.
TEST(ScriptAPI, WholeAPIRegistersWithoutMessages)
{
    ScriptAPIFixture f;
    ASSERT_NE(f.script_->GetScriptEngine(), nullptr);
    EXPECT_TRUE(f.script_->IsAPIValid());
    // Every refused registration reaches the message callback.
    EXPECT_STREQ(f.script_->GetLastMessage().CString(), "");
}

// Checks the AngelScript object flags that decide how each value type crosses the native boundary,
// and that the registered sizes match the C++ layouts.
TEST(MathAPI, ValueTypeFlags)
{
    ScriptAPIFixture f;
    asIScriptEngine* engine = f.script_->GetScriptEngine();
    // set_ lists bits that must all be present and clear_ lists bits that must all be absent; bits
    // in neither are not checked.
    struct Expected
    {
        const char* name_;
        asQWORD set_;
        asQWORD clear_;
    };
    // Small plain types travel in registers: the script engine must know their class kind and must not take them
    // for types with a copy constructor or destructor, which travel in memory.
    const asQWORD complex = asOBJ_APP_CLASS_COPY_CONSTRUCTOR | asOBJ_APP_CLASS_DESTRUCTOR;
    // Rect lists ALLFLOATS among the cleared bits because it also carries a bool (the
    // script-visible defined flag). Frustum must not be POD. Polyhedron must declare copy
    // constructor, destructor and assignment, and must not be POD.
    const Expected expected[] = {
        {"IntVector2", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLINTS, complex},
        {"IntRect", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLINTS, complex},
        {"Vector2", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS, complex},
        {"Vector3", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS, complex},
        {"Vector4", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS, complex},
        {"Quaternion", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS, complex},
        {"Color", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS | asOBJ_APP_CLASS_ALLFLOATS, complex},
        {"Matrix3", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex},
        {"Matrix4", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex},
        {"Matrix3x4", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex},
        {"Rect", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex | asOBJ_APP_CLASS_ALLFLOATS},
        {"BoundingBox", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex},
        {"Sphere", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex},
        {"Plane", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex},
        {"Ray", asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS, complex},
        {"Frustum", asOBJ_VALUE | asOBJ_APP_CLASS, asOBJ_POD},
        {"Polyhedron", asOBJ_VALUE | asOBJ_APP_CLASS | complex | asOBJ_APP_CLASS_ASSIGNMENT, asOBJ_POD},
    };
    // ASSERT_NE ends the test at the first unregistered name, so later entries are not checked
    // once one is missing.
    for (const Expected& e : expected)
    {
        asITypeInfo* type = engine->GetTypeInfoByName(e.name_);
        ASSERT_NE(type, nullptr) << e.name_;
        // Masking with set_ and comparing to set_ is true only when every required bit is on. For
        // example, a type lacking asOBJ_POD would compare unequal.
        EXPECT_EQ(type->GetFlags() & e.set_, e.set_) << e.name_;
        EXPECT_EQ(type->GetFlags() & e.clear_, 0u) << e.name_;
    }
    // Exactly three floats means the script type has no padding, so it can travel in float
    // registers as its flags promise.
    EXPECT_EQ(engine->GetTypeInfoByName("Vector3")->GetSize(), sizeof(float) * 3);
    EXPECT_EQ(engine->GetTypeInfoByName("Frustum")->GetSize(), sizeof(Frustum));
    EXPECT_EQ(engine->GetTypeInfoByName("Polyhedron")->GetSize(), sizeof(Polyhedron));
}

// Proves that each script constant is the engine's own C++ global and not a copy, by comparing the
// registered property address with the variable's address.
TEST(MathAPI, ConstantsAreTheEngines)
{
    ScriptAPIFixture f;
    asIScriptEngine* engine = f.script_->GetScriptEngine();
    struct Constant
    {
        const char* name_;
        const void* address_;
    };
    const Constant constants[] = {{"M_INFINITY", &M_INFINITY}, {"M_EPSILON", &M_EPSILON},
        {"M_LARGE_EPSILON", &M_LARGE_EPSILON}, {"M_LARGE_VALUE", &M_LARGE_VALUE}, {"M_DEGTORAD", &M_DEGTORAD},
        {"M_DEGTORAD_2", &M_DEGTORAD_2}, {"M_RADTODEG", &M_RADTODEG}, {"M_PI", &M_PI}, {"M_HALF_PI", &M_HALF_PI},
        {"M_MIN_INT", &M_MIN_INT}, {"M_MAX_INT", &M_MAX_INT}, {"M_MIN_UNSIGNED", &M_MIN_UNSIGNED},
        {"M_MAX_UNSIGNED", &M_MAX_UNSIGNED}, {"WHITE", &Color::WHITE}, {"GRAY", &Color::GRAY}, {"BLACK", &Color::BLACK},
        {"RED", &Color::RED}, {"GREEN", &Color::GREEN}, {"BLUE", &Color::BLUE}, {"CYAN", &Color::CYAN},
        {"MAGENTA", &Color::MAGENTA}, {"YELLOW", &Color::YELLOW}, {"TRANSPARENT", &Color::TRANSPARENT}};
    for (const Constant& c : constants)
    {
        // A negative index means no global property with that name was registered.
        const int index = engine->GetGlobalPropertyIndexByName(c.name_);
        ASSERT_GE(index, 0) << c.name_;
        void* address = nullptr;
        bool isConst = false;
        // Only the const flag and the address are asked for; the null arguments skip the name,
        // namespace, type id and config group outputs.
        engine->GetGlobalPropertyByIndex(static_cast<asUINT>(index), nullptr, nullptr, nullptr, &isConst, nullptr,
            &address);
        EXPECT_EQ(address, c.address_) << c.name_;
        EXPECT_TRUE(isConst) << c.name_;
    }

    // M_PI converted to double prints 3.1415927410125732, which shows it is stored as a float. The
    // Intersection enum maps OUTSIDE, INTERSECTS and INSIDE to 0, 1 and 2.
    RunCases(f,
        {
            {"Report(M_MAX_UNSIGNED); Report(M_MIN_INT); Report(M_INFINITY > M_LARGE_VALUE); Report(double(M_PI));",
                {"4294967295", "-2147483648", "true", "3.1415927410125732"}},
            {"Report(Intersection(OUTSIDE)); Report(int(INTERSECTS)); Report(int(INSIDE));", {"0", "1", "2"}},
            {"Report(GRAY.ToString()); Report(TRANSPARENT.a == 0);", {"0.5 0.5 0.5 1", "true"}},
        });
    // Constants are read-only for scripts.
    EXPECT_FALSE(f.harness_.Compiles("void main() { M_PI = 3; }"));
    // A member write on a const Color global is refused as well, not only a whole assignment.
    EXPECT_FALSE(f.harness_.Compiles("void main() { WHITE.r = 0; }"));
}

TEST(MathAPI, ValueTypeBehaviours)
{
    ScriptAPIFixture f;
    // Some cases depend on easy-to-miss rules. Color.Equals tolerates 0.5 vs 0.5000001 where ==
    // does not. A default Rect is defined and zero, while Clear makes it undefined so the next
    // Merge sets it to that point. data returns a copy, so d[0] = 7 leaves v.x at 1. IntVector2
    // division by zero yields 0 0, and 9 / 2 truncates to 4. IsInside(11, 5) on a rect whose right
    // edge is 11 gives 0, which is OUTSIDE. A failed FromLookRotation returns false and leaves q
    // as identity.
    RunCases(f,
        {
            // Quaternion takes w first; one angle turns about z.
            {"Quaternion q(1, 0, 0, 0); Report(q == Quaternion()); Quaternion z(90); Report((z * Vector3(1, 0, 0)).Equals(Vector3(0, 1, 0)));",
                {"true", "true"}},
            {"Quaternion a(1, 2, 3, 4); Quaternion b(0.5, 1, 1.5, 2); Report((a - b).ToString()); Report((a + b).ToString());",
                {"0.5 1 1.5 2", "1.5 3 4.5 6"}},
            {"Vector4 a(1, 2, 3, 4); Vector4 b(1, 2, 3, 4); Report(a == b); Report(a != b * 2);", {"true", "true"}},
            {"Color a(0.5, 0.5, 0.5); Report(a.a == 1); Report(a.Equals(Color(0.5000001, 0.5, 0.5))); Report(a == Color(0.5000001, 0.5, 0.5));",
                {"true", "true", "false"}},
            {"Color c = Color(0.5, 0.25, 0.125, 0.5) * 2; Report(c.ToString());", {"1 0.5 0.25 1"}},
            // Scripts get the defined zero rectangle.
            {"Rect r; Report(r.defined); Report(r.ToVector4().ToString()); r.Clear(); Report(r.defined); r.Merge(Vector2(2, 3)); "
             "Report(r.ToVector4().ToString()); Report(r.left); Report(r.bottom);",
                {"true", "0 0 0 0", "false", "2 3 2 3", "2", "3"}},
            {"Rect r(1, 2, 3, 4); r.right = 5; Report(r.max.x); r.min = Vector2(-1, -2); Report(r.top); Report(r.size.ToString());",
                {"5", "-2", "6 6"}},
            {"Vector3 v(1, 2, 3); Array<float>@ d = v.data; Report(d.length); d[0] = 7; Report(v.x); Report(v.data[2]);",
                {"3", "1", "3"}},
            {"Matrix4 m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16); Matrix3x4 a(m); "
             "Matrix3x4 b(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12); Report(a == b); Matrix3x4 c; c = m; Report(c == b);",
                {"true", "true"}},
            {"Matrix4 m; m = Matrix3(2, 0, 0, 0, 3, 0, 0, 0, 4); Report(m.m33); Report(m.Scale().ToString()); "
             "Matrix3x4 t(Vector3(1, 2, 3), Quaternion(), 2); Report((m * t).Translation().ToString());",
                {"1", "2 3 4", "2 6 12"}},
            {"Matrix3x4 t(Vector3(1, 2, 3), Quaternion(), Vector3(2, 2, 2)); Vector3 p; Quaternion r; Vector3 s; "
             "t.Decompose(p, r, s); Report(p.ToString()); Report(s.ToString()); Report((t * Vector4(1, 1, 1, 0)).ToString());",
                {"1 2 3", "2 2 2", "2 2 2"}},
            {"IntVector2 a(7, 3); a /= 0; Report(a.ToString()); IntVector2 b(9, -4); Report((b / 2).ToString()); "
             "Report((-b).x); b *= 3; Report(b.y);",
                {"0 0", "4 -2", "-9", "-12"}},
            {"IntRect r(1, 2, 11, 22); Report(r.width); Report(r.height); Report(r.size.ToString()); "
             "Report(int(r.IsInside(IntVector2(11, 5)))); Report(r.data[3]);",
                {"10", "20", "10 20", "0", "22"}},
            {"Quaternion q; Report(q.FromLookRotation(Vector3(M_INFINITY, 0, 0), Vector3(0, 1, 0))); Report(q == Quaternion());",
                {"false", "true"}},
            {"Quaternion q(0, 90, 0); Report(int(q.yaw + 0.5)); Report(q.Slerp(Quaternion(), 1).Equals(Quaternion()));",
                {"90", "true"}},
            {"Color c(1, 0, 0); Report(c.Hue()); Report(c.Value()); Report(c.SaturationHSV()); Report(c.rgba.ToString());",
                {"0", "1", "1", "1 0 0 1"}},
            {"Vector3 a(1, 0, 0); Report(int(a.Angle(Vector3(0, 1, 0)))); Report(a.CrossProduct(Vector3(0, 1, 0)).ToString());",
                {"90", "0 0 1"}},
        });
}

// Array constructors read only as many elements as the type has, so a five-element array fills a
// Vector4 from its first four. An array that is too short raises "Index out of bounds" instead of
// reading past its end.
TEST(MathAPI, ArrayConstructorsCheckTheLengthTheyRead)
{
    ScriptAPIFixture f;
    // IntRect reads left, top, right, bottom in that order, which is why {4, 5, 6, 7} gives right
    // = 6.
    RunCases(f,
        {
            {"float[] a = {1, 2, 3}; Vector3 v(a); Report(v.ToString());", {"1 2 3"}},
            {"float[] a = {1, 2, 3, 4, 5}; Vector4 v(a); Report(v.ToString()); Color c(a); Report(c.ToString());",
                {"1 2 3 4", "1 2 3 4"}},
            {"int[] a = {4, 5}; IntVector2 v(a); Report(v.ToString());", {"4 5"}},
            {"int[] a = {4, 5, 6, 7}; IntRect r(a); Report(r.right);", {"6"}},
            {"float[] a = {1, 2}; Vector3 v(a); Report(v.ToString());", {}, "Index out of bounds"},
            {"float[] a; Vector2 v(a);", {}, "Index out of bounds"},
            {"float[] a = {1, 2, 3}; Vector4 v(a);", {}, "Index out of bounds"},
            {"float[] a = {1, 2, 3}; Color c(a);", {}, "Index out of bounds"},
            {"int[] a = {1}; IntVector2 v(a);", {}, "Index out of bounds"},
            {"int[] a = {1, 2, 3}; IntRect r(a);", {}, "Index out of bounds"},
        });
}

// The sum adds 2 + 4 + 1 + 1 + 3 = 11 per pass, 11000 over 1000 passes; the 1 from c.data[0] shows
// that a default Color has r = 1. The second case shows two reads give two distinct arrays, and a
// write to one reaches neither the vector nor the other array.
TEST(MathAPI, DataGettersHandOverTheirArray)
{
    ScriptAPIFixture f;
    // Each call builds a new array that the script owns; the sanitizer build would report any left behind.
    RunCases(f,
        {
            {"Vector2 v2(1, 2); Vector4 v4(1, 2, 3, 4); Color c; IntVector2 i2(1, 2); IntRect ir(1, 2, 3, 4); float sum = 0; "
             "for (int i = 0; i < 1000; ++i) sum += v2.data[1] + v4.data[3] + c.data[0] + i2.data[0] + ir.data[2]; Report(sum);",
                {"11000"}},
            {"Vector3 v(1, 2, 3); float[]@ a = v.data; float[]@ b = v.data; Report(a is b); a[1] = 5; Report(b[1]);",
                {"false", "2"}},
        });
}
