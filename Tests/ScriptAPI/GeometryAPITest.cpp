/*
 * Checks the math and geometry script bindings by running short script snippets and comparing what
 * they report with expected strings. Each case pairs one snippet with the values its Report calls
 * must produce, and RunCases runs all the cases of a test against one ScriptAPIFixture.
 */
#include "ScriptAPITestSupport.h"

using namespace MorvekTest;

// RandomInt excludes its upper bound, so RandomInt(1) can only give 0 and RandomInt(5, 6) only 5.
// Angles are in degrees: Asin(1) is 90 and Sin(90) + 0.5 truncates to 1. Out-of-range input to
// Asin and Acos acts as the nearest end of [-1, 1], so Acos(-5) is 180. Mod keeps the dividend's
// sign, so Mod(-7, 3) is -1. SDBMHash folds one byte in as byte + hash * 65599, which gives 65 and
// 65599 for the two calls.
TEST(MathAPI, GlobalFunctions)
{
    ScriptAPIFixture f;
    // The seed-1 case pins exact generator output and the stored seed, so any change to the
    // generator breaks it. The seed-7 case only checks each draw against the bounds written in the
    // script.
    RunCases(f,
        {
            {"Report(RandomInt(1)); Report(RandomInt(1)); Report(RandomInt(5, 6)); Report(RandomInt(5, 6));",
                {"0", "0", "5", "5"}},
            {"SetRandomSeed(1); Report(RandomInt()); Report(GetRandomSeed());", {"41", "2745024"}},
            {"Report(Sign(0)); Report(Sign(-3)); Report(NextPowerOfTwo(0)); Report(NextPowerOfTwo(0x80000001)); "
             "Report(IsPowerOfTwo(0)); Report(IsPowerOfTwo(6)); Report(CountSetBits(0xf0f0));",
                {"0", "-1", "1", "2147483648", "true", "false", "8"}},
            {"Report(Asin(2) == Asin(1)); Report(Asin(1)); Report(Acos(-5)); Report(Atan2(1, 0));",
                {"true", "90", "180", "90"}},
            {"Report(Min(1, 2)); Report(Max(1.5f, -2.0f)); Report(Clamp(5, 0, 3)); Report(Clamp(-0.5, 0, 1)); "
             "Report(SmoothStep(0, 2, 1)); Report(Lerp(2, 4, 0.25)); Report(Mod(-7, 3)); Report(Floor(-1.5)); Report(Ceil(1.25));",
                {"1", "1.5", "3", "0", "0.5", "2.5", "-1", "-2", "2"}},
            {"Report(SDBMHash(0, 65)); Report(SDBMHash(1, 0)); Report(Equals(1, 1.0000005)); Report(IsNaN(Sqrt(-1)));",
                {"65", "65599", "true", "true"}},
            {"Report(Abs(-2)); Report(Sqrt(16)); Report(Pow(2, 10)); Report(int(Sin(90) + 0.5)); Report(Cos(0)); Report(Tan(0));",
                {"2", "4", "1024", "1", "1", "0"}},
            {"SetRandomSeed(7); float a = Random(); float b = Random(10); float c = Random(5, 6); float n = RandomNormal(0, 1); "
             "Report(a >= 0 && a < 1); Report(b >= 0 && b <= 10); Report(c >= 5 && c <= 6); Report(n > -7 && n < 7);",
                {"true", "true", "true", "true"}},
        });
}

TEST(MathAPI, GeometryTypes)
{
    ScriptAPIFixture f;
    // A plane with normal (0, 1, 0) through (0, 2, 0) gets d = -2, so (5, 5, 5) lies 3 above it,
    // and its reflection maps y = 3 to y = 1. Ray directions are normalised, so (0, 0, 2) reads 0
    // 0 1 and equals a ray built with (0, 0, 1). From z = -5 the ray reaches box face z = -1 after
    // 4 units. A ray that starts inside an ortho frustum hits at 0, or at the far plane 5 away
    // when the second argument is false.
    RunCases(f,
        {
            {"BoundingBox b; Report(b.defined); b.Merge(Vector3(1, 2, 3)); Report(b.min.ToString()); Report(b.max.ToString()); "
             "Report(b.defined);",
                {"false", "1 2 3", "1 2 3", "true"}},
            {"Sphere s; Report(s.defined); s.Merge(Vector3(1, 2, 3)); Report(s.center.ToString()); Report(s.radius); "
             "Report(s == Sphere(Vector3(1, 2, 3), 0)); Report(Sphere(Vector3(1, 1, 1), 2) == Sphere(Vector3(1, 1, 1), 2));",
                {"false", "1 2 3", "0", "true", "true"}},
            {"BoundingBox b(Rect(1, 2, 3, 4)); Report(b.ToString()); BoundingBox c(-1, 1); Report(c.size.ToString()); "
             "Report(int(c.IsInside(Vector3(0, 0, 0)))); Report(int(c.IsInside(BoundingBox(0.5, 2)))); "
             "Report(c.Transformed(Matrix3x4(Vector3(1, 0, 0), Quaternion(), 2)).center.ToString());",
                {"1 2 0 - 3 4 0", "2 2 2", "2", "1", "1 0 0"}},
            {"Frustum fr; Report(fr.vertices[8].ToString()); fr.Define(90, 1, 1, 1, 10, Matrix3x4()); "
             "Report(fr.vertices[4].z); Report(int(fr.IsInside(Vector3(0, 0, 5)))); Report(int(fr.IsInside(Vector3(0, 0, 11)))); "
             "Report(Sphere(fr).defined); Report(BoundingBox(fr).max.z);",
                {"0 0 0", "10", "2", "0", "true", "10"}},
            {"Polyhedron p; Report(p.numFaces); Report(p.face[0] !is null); Report(p.face[0].length); "
             "p.AddFace(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0)); Array<Vector3> q = {Vector3(), Vector3(1, 0, 0), "
             "Vector3(1, 1, 0), Vector3(0, 1, 0), Vector3(0, 0.5, 0)}; p.AddFace(q); p.AddFace(null); Report(p.numFaces); "
             "Report(p.face[1].length); Report(p.face[1][4].ToString()); Polyhedron b(BoundingBox(-1, 1)); Report(b.numFaces); "
             "Polyhedron c = b; c.Clear(); Report(b.numFaces); Report(BoundingBox(b).ToString());",
                {"0", "true", "0", "2", "5", "0 0.5 0", "6", "6", "-1 -1 -1 - 1 1 1"}},
            {"Plane p(Vector3(0, 1, 0), Vector3(0, 2, 0)); Report(p.d); Report(p.Distance(Vector3(5, 5, 5))); "
             "Report(p.Project(Vector3(1, 7, 1)).ToString()); Report(p.ToVector4().ToString()); "
             "Report(p.Reflect(Vector3(1, -1, 0)).ToString()); Report((p.reflectionMatrix * Vector3(0, 3, 0)).ToString()); "
             "Plane q(Vector4(0, 0, -1, 4)); Report(q.absNormal.ToString());",
                {"-2", "3", "1 2 1", "0 1 0 -2", "1 1 0", "0 1 0", "0 0 1"}},
            {"Ray r(Vector3(0, 0, -5), Vector3(0, 0, 2)); Report(r.direction.ToString()); "
             "Report(r.HitDistance(BoundingBox(-1, 1))); Report(r.HitDistance(Sphere(Vector3(), 2))); "
             "Report(r.HitDistance(Plane(Vector3(0, 0, -1), Vector3(0, 0, 3)))); "
             "Report(r.HitDistance(Vector3(-1, -1, 0), Vector3(0, 1, 0), Vector3(1, -1, 0))); "
             "Report(r.HitDistance(BoundingBox(5, 6)) == M_INFINITY); Report(r.Distance(Vector3(3, 0, 0))); "
             "Report(r == Ray(Vector3(0, 0, -5), Vector3(0, 0, 1)));",
                {"0 0 1", "4", "3", "8", "5", "true", "3", "true"}},
            {"Frustum fr; fr.DefineOrtho(2, 1, 1, 0, 10, Matrix3x4()); Ray r(Vector3(0, 0, 5), Vector3(0, 0, 1)); "
             "Report(r.HitDistance(fr)); Report(r.HitDistance(fr, false));",
                {"0", "5"}},
        });
}
