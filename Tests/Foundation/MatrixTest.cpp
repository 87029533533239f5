/*
 * Tests the 3x3, 3x4 and 4x4 float matrices against hand-written values and a double-precision
 * reference product. It covers construction, transpose, arithmetic and inverses, scale and
 * rotation queries, decomposition into translation, rotation and scale, conversions between the
 * sizes, setters and text output. Data() is row-major, as m.Data()[5] of a 3x3 being row 1, column
 * 2 shows, and the helpers walk it as a flat float array. Exact == is used where the arithmetic is
 * exact, and NearElements or Near elsewhere. Equals accepts a difference of about 1e-6 that ==
 * rejects.
 */
#include <Morvek/Foundation/Matrix3x4.h>
#include <Morvek/Foundation/String.h>
#include <gtest/gtest.h>

#include <cmath>
#include <type_traits>

using namespace Morvek;

// NearElements reads a matrix as sizeof(T) / sizeof(float) floats through Data(); these checks
// keep each type a plain, trivially copyable, standard-layout struct for that.
static_assert(std::is_trivially_copyable_v<Matrix3> && std::is_standard_layout_v<Matrix3>);
static_assert(std::is_trivially_copyable_v<Matrix3x4> && std::is_standard_layout_v<Matrix3x4>);
static_assert(std::is_trivially_copyable_v<Matrix4> && std::is_standard_layout_v<Matrix4>);

namespace
{

template <class T>::testing::AssertionResult NearElements(const T& actual, const T& expected, float tolerance)
{
    const unsigned count = sizeof(T) / sizeof(float);
    for (unsigned i = 0; i < count; ++i)
    {
        // Written as !(difference <= tolerance) so that a NaN difference fails instead of passing.
        if (!(std::fabs(actual.Data()[i] - expected.Data()[i]) <= tolerance))
            return ::testing::AssertionFailure()
                << "element " << i << ": " << actual.Data()[i] << " vs " << expected.Data()[i];
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, float tolerance)
{
    if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
        std::fabs(actual.z - expected.z) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Reference product of two 4x4 matrices in double precision.
Matrix4 Product(const Matrix4& a, const Matrix4& b)
{
    float result[16];
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 4; ++j)
        {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k)
                sum += static_cast<double>(a.Data()[i * 4 + k]) * b.Data()[k * 4 + j];
            result[i * 4 + j] = static_cast<float>(sum);
        }
    }
    return Matrix4(result);
}

// A general 4x4 with a non-trivial bottom row (0.5, 0.25, -0.5, 2), so products with it use all
// sixteen entries.
const Matrix4 someMatrix(2.0f, -1.0f, 0.5f, 3.0f, 0.25f, 1.5f, -2.0f, 1.0f, 1.0f, 0.0f, 3.0f, -4.0f, 0.5f, 0.25f, -0.5f,
    2.0f);
// Translation, rotation from Euler angles in degrees and a non-uniform scale, reused as a typical
// transform.
const Matrix3x4 someTransform(Vector3(1.0f, -2.0f, 3.0f), Quaternion(30.0f, 50.0f, 70.0f), Vector3(2.0f, 3.0f, 4.0f));

}

TEST(Matrix3, BasicsAndInverse)
{
    EXPECT_EQ(Matrix3(), Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));
    EXPECT_EQ(Matrix3::IDENTITY, Matrix3());
    // Its determinant is 1 * (0 - 24) - 2 * (0 - 20) + 3 * (0 - 5) = 1, and all its entries are
    // small integers.
    Matrix3 m(1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 4.0f, 5.0f, 6.0f, 0.0f);
    EXPECT_EQ(m.Data()[5], 4.0f);
    EXPECT_EQ(Matrix3(m.Data()), m);
    EXPECT_EQ(m.Transpose(), Matrix3(1.0f, 0.0f, 5.0f, 2.0f, 1.0f, 6.0f, 3.0f, 4.0f, 0.0f));
    // Each component is a row sum: 1 + 2 + 3, 0 + 1 + 4, 5 + 6 + 0.
    EXPECT_EQ(m * Vector3(1.0f, 1.0f, 1.0f), Vector3(6.0f, 5.0f, 11.0f));
    EXPECT_EQ(m * 2.0f, Matrix3(2.0f, 4.0f, 6.0f, 0.0f, 2.0f, 8.0f, 10.0f, 12.0f, 0.0f));
    EXPECT_EQ(m + Matrix3::IDENTITY, Matrix3(2.0f, 2.0f, 3.0f, 0.0f, 2.0f, 4.0f, 5.0f, 6.0f, 1.0f));
    EXPECT_EQ(m - m, Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(m * Matrix3::IDENTITY, m);

    // Determinant 1: the inverse is exact.
    EXPECT_EQ(m.Inverse(), Matrix3(-24.0f, 18.0f, 5.0f, 20.0f, -15.0f, -4.0f, -5.0f, 4.0f, 1.0f));
    EXPECT_EQ(m * m.Inverse(), Matrix3::IDENTITY);

    Matrix3 r = Quaternion(20.0f, 30.0f, 40.0f).RotationMatrix();
    // For a pure rotation, the inverse equals the transpose within float rounding.
    EXPECT_TRUE(NearElements(r.Inverse(), r.Transpose(), 1e-6f));
    EXPECT_TRUE(m.Equals(m + Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 5e-7f)));
    EXPECT_FALSE(m.Equals(m + Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 1e-5f)));
    // == is exact, so the 5e-7 difference that Equals accepts makes them unequal.
    EXPECT_NE(m, m + Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 5e-7f));
}

TEST(Matrix3, ScaleQueries)
{
    Matrix3 r = Quaternion(20.0f, 30.0f, 40.0f).RotationMatrix();
    Matrix3 scaled = r.Scaled(Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_TRUE(Near(scaled.Scale(), Vector3(2.0f, 3.0f, 4.0f), 1e-6f));
    // Scaled multiplies column j by component j of the scale: m01 in column 1 gets 3, and m20 in
    // column 0 gets 2.
    EXPECT_EQ(scaled.m01, r.m01 * 3.0f);
    EXPECT_EQ(scaled.m20, r.m20 * 2.0f);

    // SetScale writes the diagonal only.
    Matrix3 s = r;
    s.SetScale(2.0f);
    EXPECT_EQ(s, Matrix3(2.0f, r.m01, r.m02, r.m10, 2.0f, r.m12, r.m20, r.m21, 2.0f));
    s.SetScale(Vector3(5.0f, 6.0f, 7.0f));
    EXPECT_EQ(s, Matrix3(5.0f, r.m01, r.m02, r.m10, 6.0f, r.m12, r.m20, r.m21, 7.0f));
}

TEST(Matrix3x4, TransformFromTranslationRotationScale)
{
    Quaternion rotation(30.0f, 50.0f, 70.0f);
    Matrix3x4 m(Vector3(1.0f, -2.0f, 3.0f), rotation, Vector3(2.0f, 3.0f, 4.0f));
    EXPECT_EQ(m.Translation(), Vector3(1.0f, -2.0f, 3.0f));
    EXPECT_TRUE(Near(m.Scale(), Vector3(2.0f, 3.0f, 4.0f), 1e-6f));
    // The 3x3 part is the rotation matrix with its columns scaled, matching the scale-then-rotate
    // order that a point takes.
    EXPECT_EQ(m.ToMatrix3(), rotation.RotationMatrix().Scaled(Vector3(2.0f, 3.0f, 4.0f)));
    EXPECT_TRUE(NearElements(m.RotationMatrix(), rotation.RotationMatrix(), 1e-6f));
    Quaternion back = m.Rotation();
    EXPECT_TRUE(Near(Vector3(back.x, back.y, back.z), Vector3(rotation.x, rotation.y, rotation.z), 1e-6f));
    EXPECT_NEAR(back.w, rotation.w, 1e-6f);

    // The point is scaled, then rotated, then moved.
    Vector3 p(0.5f, -1.0f, 2.0f);
    EXPECT_TRUE(Near(m * p, rotation * (p * Vector3(2.0f, 3.0f, 4.0f)) + Vector3(1.0f, -2.0f, 3.0f), 1e-5f));
    // w = 0 transforms a direction without the translation.
    EXPECT_TRUE(Near(m * Vector4(p, 0.0f), rotation * (p * Vector3(2.0f, 3.0f, 4.0f)), 1e-5f));
    // With w = 1, the result must match the Vector3 transform exactly, with a tolerance of 0.
    EXPECT_TRUE(Near(m * Vector4(p, 1.0f), m * p, 0.0f));

    Matrix3x4 uniform(Vector3(1.0f, 2.0f, 3.0f), rotation, 2.0f);
    EXPECT_EQ(uniform.ToMatrix3(), rotation.RotationMatrix() * 2.0f);
    EXPECT_EQ(uniform.Translation(), Vector3(1.0f, 2.0f, 3.0f));

    Vector3 translation, scale;
    Quaternion decomposed;
    m.Decompose(translation, decomposed, scale);
    EXPECT_EQ(translation, Vector3(1.0f, -2.0f, 3.0f));
    EXPECT_TRUE(Near(scale, Vector3(2.0f, 3.0f, 4.0f), 1e-6f));
    EXPECT_TRUE(
        Near(Vector3(decomposed.x, decomposed.y, decomposed.z), Vector3(rotation.x, rotation.y, rotation.z), 1e-6f));
    EXPECT_NEAR(decomposed.w, rotation.w, 1e-6f);
}

TEST(Matrix3x4, InverseUndoesTheTransform)
{
    // The last entry has shear and is not built from translation, rotation and scale, so Inverse
    // is also checked on a general affine matrix.
    const Matrix3x4 transforms[] = {
        someTransform,
        Matrix3x4(Vector3(-10.0f, 0.0f, 5.0f), Quaternion(-80.0f, 170.0f, 10.0f), Vector3(0.5f, 0.5f, 8.0f)),
        Matrix3x4(Vector3(1.0f, 2.0f, 3.0f), Quaternion::IDENTITY, 1.0f),
        Matrix3x4(1.0f, 2.0f, 0.0f, 4.0f, 0.0f, 1.0f, 3.0f, -1.0f, 2.0f, 0.0f, 1.0f, 0.5f),
    };
    for (const Matrix3x4& m : transforms)
    {
        Matrix3x4 inverse = m.Inverse();
        EXPECT_TRUE(NearElements(m * inverse, Matrix3x4::IDENTITY, 2e-6f));
        EXPECT_TRUE(NearElements(inverse * m, Matrix3x4::IDENTITY, 2e-6f));
        Vector3 p(3.0f, -7.0f, 0.25f);
        EXPECT_TRUE(Near(inverse * (m * p), p, 1e-5f));
        // The same as the general 4x4 inverse.
        EXPECT_TRUE(NearElements(inverse.ToMatrix4(), m.ToMatrix4().Inverse(), 1e-5f));
    }
    Matrix3x4 translation(Vector3(1.0f, 2.0f, 3.0f), Quaternion::IDENTITY, 1.0f);
    // With identity rotation and unit scale, the inverse only negates the translation.
    EXPECT_EQ(translation.Inverse().Translation(), Vector3(-1.0f, -2.0f, -3.0f));
}

TEST(Matrix3x4, ProductsMatchTheFullMatrix)
{
    Matrix3x4 a = someTransform;
    Matrix3x4 b(Vector3(-4.0f, 0.5f, 2.0f), Quaternion(-20.0f, 10.0f, 95.0f), Vector3(1.0f, 0.5f, 2.0f));

    EXPECT_TRUE(NearElements((a * b).ToMatrix4(), Product(a.ToMatrix4(), b.ToMatrix4()), 1e-5f));
    // Mixed products with a Matrix4 give a Matrix4, since NearElements needs both arguments of one
    // type.
    EXPECT_TRUE(NearElements(a * someMatrix, Product(a.ToMatrix4(), someMatrix), 1e-5f));
    EXPECT_TRUE(NearElements(someMatrix * a, Product(someMatrix, a.ToMatrix4()), 1e-5f));
    EXPECT_TRUE(NearElements(someMatrix * someMatrix, Product(someMatrix, someMatrix), 1e-5f));
    EXPECT_EQ(a * Matrix3x4::IDENTITY, a);
    EXPECT_EQ(Matrix3x4::IDENTITY * a, a);

    EXPECT_TRUE(NearElements(a + b - b, a, 1e-6f));
    // Scaling by 2 and adding the matrix to itself agree exactly, because doubling a float is
    // exact.
    EXPECT_EQ(a * 2.0f, a + a);
    EXPECT_TRUE(a.Equals(a + Matrix3x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5e-7f)));
    EXPECT_FALSE(a.Equals(a + Matrix3x4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-5f)));
}

TEST(Matrix3x4, ConversionsAndSetters)
{
    Matrix3x4 fromFour(someMatrix);
    // Building from a Matrix4 keeps the top three rows and drops the bottom one.
    EXPECT_EQ(fromFour, Matrix3x4(2.0f, -1.0f, 0.5f, 3.0f, 0.25f, 1.5f, -2.0f, 1.0f, 1.0f, 0.0f, 3.0f, -4.0f));
    Matrix3x4 assigned;
    assigned = someMatrix;
    EXPECT_EQ(assigned, fromFour);
    Matrix3 three(1, 2, 3, 4, 5, 6, 7, 8, 9);
    assigned = three;
    // Assigning a Matrix3 zeroes the translation column.
    EXPECT_EQ(assigned, Matrix3x4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0));
    EXPECT_EQ(Matrix3x4(three).ToMatrix3(), three);
    EXPECT_EQ(fromFour.ToMatrix4(),
        Matrix4(2.0f, -1.0f, 0.5f, 3.0f, 0.25f, 1.5f, -2.0f, 1.0f, 1.0f, 0.0f, 3.0f, -4.0f, 0, 0, 0, 1));
    EXPECT_EQ(Matrix3x4(fromFour.Data()), fromFour);

    Matrix3x4 m;
    m.SetTranslation(Vector3(1.0f, 2.0f, 3.0f));
    m.SetRotation(three);
    // SetRotation writes the 3x3 part and keeps the translation column set before.
    EXPECT_EQ(m, Matrix3x4(1, 2, 3, 1, 4, 5, 6, 2, 7, 8, 9, 3));
    m.SetScale(Vector3(-1.0f, -2.0f, -3.0f));
    // SetScale overwrites the diagonal only, so the off-diagonal rotation entries stay.
    EXPECT_EQ(m, Matrix3x4(-1, 2, 3, 1, 4, -2, 6, 2, 7, 8, -3, 3));
    m.SetScale(2.0f);
    EXPECT_EQ(m, Matrix3x4(2, 2, 3, 1, 4, 2, 6, 2, 7, 8, 2, 3));
}

TEST(Matrix4, ProjectionInverseAndConversions)
{
    // The fourth row (0, 0, 1, 0) divides by z.
    Matrix4 projection(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0);
    // w comes out as z = 2, so (2, 4, 2) divided by 2 gives (1, 2, 1).
    EXPECT_EQ(projection * Vector3(2.0f, 4.0f, 2.0f), Vector3(1.0f, 2.0f, 1.0f));
    // A unit x vector with w = 0 picks column 0 of someMatrix: 2, 0.25, 1, 0.5.
    EXPECT_EQ(someMatrix * Vector4(1.0f, 0.0f, 0.0f, 0.0f), Vector4(2.0f, 0.25f, 1.0f, 0.5f));
    EXPECT_EQ(Matrix4::IDENTITY * Vector4(1.0f, 2.0f, 3.0f, 4.0f), Vector4(1.0f, 2.0f, 3.0f, 4.0f));

    Matrix4 inverse = someMatrix.Inverse();
    EXPECT_TRUE(NearElements(someMatrix * inverse, Matrix4::IDENTITY, 1e-5f));
    EXPECT_TRUE(NearElements(inverse * someMatrix, Matrix4::IDENTITY, 1e-5f));

    EXPECT_EQ(someMatrix.Transpose().Transpose(), someMatrix);
    EXPECT_EQ(someMatrix.Transpose().m01, someMatrix.m10);
    EXPECT_EQ(someMatrix.Transpose().m32, someMatrix.m23);
    EXPECT_EQ(someMatrix + someMatrix, someMatrix * 2.0f);
    EXPECT_EQ(someMatrix - someMatrix, Matrix4::ZERO);

    Matrix3 three(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(Matrix4(three), Matrix4(1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 0, 0, 0, 1));
    Matrix4 assigned = someMatrix;
    assigned = three;
    EXPECT_EQ(assigned, Matrix4(three));
    EXPECT_EQ(Matrix4(three).ToMatrix3(), three);
    EXPECT_EQ(Matrix4(someMatrix.Data()), someMatrix);

    // The 4x4 form of a transform must give the same queries and decomposition, bit for bit, as
    // the 3x4 it came from.
    Matrix4 full = someTransform.ToMatrix4();
    EXPECT_EQ(full.Translation(), someTransform.Translation());
    EXPECT_EQ(full.Scale(), someTransform.Scale());
    EXPECT_EQ(full.RotationMatrix(), someTransform.RotationMatrix());
    EXPECT_EQ(full.Rotation(), someTransform.Rotation());
    Vector3 t1, s1, t2, s2;
    Quaternion r1, r2;
    full.Decompose(t1, r1, s1);
    someTransform.Decompose(t2, r2, s2);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(s1, s2);

    Matrix4 m;
    m.SetTranslation(Vector3(1.0f, 2.0f, 3.0f));
    m.SetRotation(three);
    m.SetScale(Vector3(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(m, Matrix4(-1, 2, 3, 1, 4, -2, 6, 2, 7, 8, -3, 3, 0, 0, 0, 1));
    m.SetScale(0.5f);
    // SetScale(0.5) replaces the -1 and -3 on the diagonal and keeps m01 at 2.
    EXPECT_EQ(m.m00, 0.5f);
    EXPECT_EQ(m.m22, 0.5f);
    EXPECT_EQ(m.m01, 2.0f);
    EXPECT_TRUE(m.Equals(m + Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5e-7f)));
    EXPECT_FALSE(m.Equals(m + Matrix4(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1e-5f)));
}

TEST(Matrix3x4, TextForms)
{
    EXPECT_EQ(Matrix3::IDENTITY.ToString(), "1 0 0 0 1 0 0 0 1");
    EXPECT_EQ(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12).ToString(), "1 2 3 4 5 6 7 8 9 10 11 12");
    EXPECT_EQ(Matrix4::IDENTITY.ToString(), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1");

    // The longest numbers still fit: sixteen of them, each with sign, six digits and an exponent.
    const float big = -1.23456789e-30f;
    Matrix4 full(big, big, big, big, big, big, big, big, big, big, big, big, big, big, big, big);
    String expected = "-1.23457e-030";
    // Sixteen copies joined by single spaces, with no trailing space.
    for (int i = 1; i < 16; ++i)
        expected += " -1.23457e-030";
    EXPECT_EQ(full.ToString(), expected);
}
