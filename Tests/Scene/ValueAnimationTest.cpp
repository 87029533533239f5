/*
 * Checks ValueAnimation, which keeps key frames of one value type sorted by time, keeps event
 * frames in time order, samples the key frames with GetAnimationValue and reads and writes itself
 * as XML. Each test builds fresh animations through the fixture's Make, fills them with
 * SetKeyFrame and SetEventFrame, and checks the getters, interpolated values and refused inputs.
 * The loading tests compare an animation read from XML with one built by adding the same frames
 * one by one. The saving tests round-trip through files in the fixture's temporary directory and
 * through a resource cache registered on the shared context.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Resources/File.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/VectorBuffer.h>
#include <Morvek/Resources/XMLFile.h>
#include <Morvek/Scene/ValueAnimation.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace Morvek;

namespace
{

class ValueAnimationTest : public ::testing::Test
{
protected:
    // Each call gives a new, empty animation bound to the fixture's context, held by reference
    // count, so a test can build several independent animations.
    SharedPtr<ValueAnimation> Make() { return SharedPtr<ValueAnimation>(new ValueAnimation(context_)); }

    // Every object a test creates (animations, XML files, files, the cache and its subsystems) is
    // constructed with this one context.
    SharedPtr<Context> context_{new Context()};
    // Destination for the files written by the saving and resource cache tests; paths are built
    // with operator/ and converted to String through c_str.
    MorvekTest::TempDirectory dir_;
};

TEST_F(ValueAnimationTest, FirstKeyFrameFixesTheValueType)
{
    SharedPtr<ValueAnimation> animation = Make();
    EXPECT_EQ(animation->GetValueType(), VAR_NONE);
    // An empty animation reports an inverted range, begin at plus infinity and end at minus
    // infinity, which the first key frame's time then replaces.
    EXPECT_EQ(animation->GetBeginTime(), M_INFINITY);
    EXPECT_EQ(animation->GetEndTime(), -M_INFINITY);
    EXPECT_TRUE(animation->SetKeyFrame(1.0f, Variant(2.0f)));
    EXPECT_EQ(animation->GetValueType(), VAR_FLOAT);
    EXPECT_TRUE(animation->IsInterpolatable());
    // Refused at a new time, so the refusal comes from the type and not from the time.
    EXPECT_FALSE(animation->SetKeyFrame(2.0f, Variant(Vector3::ONE)));
    // Variant(3) holds an int, and it is not converted to the float type already fixed.
    EXPECT_FALSE(animation->SetKeyFrame(2.0f, Variant(3)));
    EXPECT_EQ(animation->GetKeyFrames().Size(), 1u);
}

TEST_F(ValueAnimationTest, KeyFramesStaySortedAndRepeatedTimesAreRefused)
{
    SharedPtr<ValueAnimation> animation = Make();
    const float times[] = {2.0f, 0.5f, 4.0f, 1.0f, 3.0f};
    // Inserted out of order, each value is ten times its time, so the checks below can tell which
    // frame ended up at which index.
    for (float time : times)
        EXPECT_TRUE(animation->SetKeyFrame(time, Variant(time * 10.0f)));
    // At an inner time and at the last time.
    EXPECT_FALSE(animation->SetKeyFrame(1.0f, Variant(0.0f)));
    EXPECT_FALSE(animation->SetKeyFrame(4.0f, Variant(0.0f)));

    // A reference to the live vector, so the size checks after the refused NaN insertion below see
    // the current state.
    const Vector<VAnimKeyFrame>& frames = animation->GetKeyFrames();
    ASSERT_EQ(frames.Size(), 5u);
    const float sorted[] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
    for (unsigned i = 0; i < 5; ++i)
    {
        EXPECT_EQ(frames[i].time_, sorted[i]);
        EXPECT_EQ(frames[i].value_, Variant(sorted[i] * 10.0f));
    }
    EXPECT_EQ(animation->GetBeginTime(), 0.5f);
    EXPECT_EQ(animation->GetEndTime(), 4.0f);

    // A time that is not a number is refused and changes nothing, also as the first key frame.
    EXPECT_FALSE(animation->SetKeyFrame(std::nanf(""), Variant(1.0f)));
    EXPECT_EQ(frames.Size(), 5u);
    EXPECT_EQ(animation->GetBeginTime(), 0.5f);
    SharedPtr<ValueAnimation> fresh = Make();
    // The refused NaN frame carries an int, and the type stays VAR_NONE afterwards, so a refused
    // frame does not fix the value type.
    EXPECT_FALSE(fresh->SetKeyFrame(std::nanf(""), Variant(1)));
    EXPECT_EQ(fresh->GetValueType(), VAR_NONE);
    EXPECT_TRUE(fresh->SetKeyFrame(0.0f, Variant(1.0f)));
    EXPECT_TRUE(fresh->SetKeyFrame(1.0f, Variant(2.0f)));
    EXPECT_EQ(fresh->GetKeyFrames().Size(), 2u);
}

TEST_F(ValueAnimationTest, ChangingTheValueTypeDiscardsAllFrames)
{
    SharedPtr<ValueAnimation> animation = Make();
    animation->SetKeyFrame(0.0f, Variant(1.0f));
    animation->SetKeyFrame(1.0f, Variant(2.0f));
    animation->SetEventFrame(0.5f, StringHash("Ping"));
    // Setting the type the animation already has keeps its frames.
    animation->SetValueType(VAR_FLOAT);
    EXPECT_EQ(animation->GetKeyFrames().Size(), 2u);
    // A different type clears the key frames and the event frames, and resets both ends of the
    // time range.
    animation->SetValueType(VAR_VECTOR2);
    EXPECT_TRUE(animation->GetKeyFrames().Empty());
    EXPECT_FALSE(animation->HasEventFrames());
    EXPECT_EQ(animation->GetBeginTime(), M_INFINITY);
    EXPECT_EQ(animation->GetEndTime(), -M_INFINITY);
}

TEST_F(ValueAnimationTest, ValidityDependsOnTheMethod)
{
    SharedPtr<ValueAnimation> animation = Make();
    EXPECT_FALSE(animation->IsValid());
    // Linear interpolation needs at least two key frames to be valid.
    animation->SetKeyFrame(0.0f, Variant(0.0f));
    EXPECT_FALSE(animation->IsValid());
    animation->SetKeyFrame(1.0f, Variant(1.0f));
    EXPECT_TRUE(animation->IsValid());
    // Spline interpolation needs a third key frame, so the same two frames become invalid.
    animation->SetInterpolationMethod(IM_SPLINE);
    EXPECT_FALSE(animation->IsValid());
    // Never valid: nothing to ask of it.
    EXPECT_TRUE(animation->GetAnimationValue(0.5f).IsEmpty());
    animation->SetKeyFrame(2.0f, Variant(0.0f));
    EXPECT_TRUE(animation->IsValid());
    // An InterpMethod value cast from an arbitrary integer makes the animation invalid even with
    // three key frames.
    animation->SetInterpolationMethod(static_cast<InterpMethod>(5));
    EXPECT_FALSE(animation->IsValid());
    // An animation without key frames also answers with an empty Variant.
    EXPECT_TRUE(Make()->GetAnimationValue(0.0f).IsEmpty());
}

// One linear case: name labels the failure through SCOPED_TRACE, and the two ends are placed at
// times 1 and 3.
struct LinearCase
{
    const char* name;
    Variant from;
    Variant to;
    // At a quarter of the way.
    Variant quarter;
};

// Time 1.5 lies a quarter of the way from 1 to 3: for Float, 2 + 0.25 * (6 - 2) = 3. For
// IntVector2, x = 0.75 becomes 0 and y = -3 + 0.25 * 8 = -1. For IntRect, right = 12.5 becomes 12
// and bottom = -12.5 becomes -12, where flooring would give -13.
TEST_F(ValueAnimationTest, LinearInterpolationOfEveryInterpolatableType)
{
    const LinearCase cases[] = {
        {"Float", Variant(2.0f), Variant(6.0f), Variant(3.0f)},
        {"Vector2", Variant(Vector2(0.0f, 4.0f)), Variant(Vector2(4.0f, 0.0f)), Variant(Vector2(1.0f, 3.0f))},
        {"Vector3", Variant(Vector3(1.0f, 2.0f, 3.0f)), Variant(Vector3(5.0f, 6.0f, 7.0f)),
            Variant(Vector3(2.0f, 3.0f, 4.0f))},
        {"Vector4", Variant(Vector4(0.0f, 0.0f, 0.0f, 8.0f)), Variant(Vector4(4.0f, 4.0f, 4.0f, 0.0f)),
            Variant(Vector4(1.0f, 1.0f, 1.0f, 6.0f))},
        {"Color", Variant(Color(0.0f, 0.0f, 0.0f, 0.0f)), Variant(Color(1.0f, 1.0f, 1.0f, 1.0f)),
            Variant(Color(0.25f, 0.25f, 0.25f, 0.25f))},
        // Components blended as floats and truncated toward zero.
        {"IntRect", Variant(IntRect(0, 0, 10, -10)), Variant(IntRect(4, 8, 20, -20)), Variant(IntRect(1, 2, 12, -12))},
        {"IntVector2", Variant(IntVector2(0, -3)), Variant(IntVector2(3, 5)), Variant(IntVector2(0, -1))},
    };
    for (const LinearCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<ValueAnimation> animation = Make();
        ASSERT_TRUE(animation->SetKeyFrame(1.0f, c.from));
        ASSERT_TRUE(animation->SetKeyFrame(3.0f, c.to));
        EXPECT_TRUE(animation->IsInterpolatable());
        EXPECT_EQ(animation->GetAnimationValue(1.5f), c.quarter);
        EXPECT_EQ(animation->GetAnimationValue(1.0f), c.from);
        // At and after the last key frame: the last value.
        EXPECT_EQ(animation->GetAnimationValue(3.0f), c.to);
        // Far past the last key frame the value is held rather than extended.
        EXPECT_EQ(animation->GetAnimationValue(30.0f), c.to);
    }

    // Before the first key frame the first two are extrapolated.
    SharedPtr<ValueAnimation> animation = Make();
    animation->SetKeyFrame(1.0f, Variant(2.0f));
    animation->SetKeyFrame(3.0f, Variant(6.0f));
    // The slope from the first two frames is 2 per unit of time, so one unit before time 1 gives 2
    // - 2 = 0.
    EXPECT_EQ(animation->GetAnimationValue(0.0f), Variant(0.0f));
}

TEST_F(ValueAnimationTest, LinearQuaternionsAreSphericallyInterpolated)
{
    SharedPtr<ValueAnimation> animation = Make();
    animation->SetKeyFrame(0.0f, Variant(Quaternion::IDENTITY));
    animation->SetKeyFrame(1.0f, Variant(Quaternion(90.0f, Vector3::UP)));
    const Quaternion quarter = animation->GetAnimationValue(0.25f).GetQuaternion();
    // Equals allows a small tolerance, so slerp's quarter turn of 22.5 degrees about UP is matched
    // without exact float equality.
    EXPECT_TRUE(quarter.Equals(Quaternion(22.5f, Vector3::UP)));
}

// make scales one fixed base value by a scalar, so the scalar spline result checked for Float also
// gives the expected value of every component of the other types.
struct SplineCase
{
    const char* name;
    // The value at the scalar 1.
    std::function<Variant(float)> make;
};

TEST_F(ValueAnimationTest, SplineInterpolationOfEveryType)
{
    // Values 0, 2, 1 times a unit value at times 0, 1, 2 with tension 0.5: the end tangents are zero (the
    // path is open), the middle one 0.5; half way between the first two: 2 * 0.5 + 0.5 * -0.125.
    const float expected = 0.9375f;
    // With the cubic Hermite weights at t = 0.5 (0.5, 0.125, 0.5, -0.125) only the second value
    // and the middle tangent contribute. For Vector2 the expected value is (1, -2) * 0.9375 =
    // (0.9375, -1.875).
    const SplineCase cases[] = {
        {"Float", [](float s) { return Variant(s); }},
        {"Vector2", [](float s) { return Variant(Vector2(1.0f, -2.0f) * s); }},
        {"Vector3", [](float s) { return Variant(Vector3(1.0f, 2.0f, 4.0f) * s); }},
        {"Vector4", [](float s) { return Variant(Vector4(1.0f, 2.0f, 4.0f, 8.0f) * s); }},
        // Blended per component and left unnormalised.
        {"Quaternion", [](float s) { return Variant(Quaternion(1.0f, 2.0f, 4.0f, 8.0f) * s); }},
        {"Color", [](float s) { return Variant(Color(1.0f, 0.5f, 0.25f, 2.0f) * s); }},
    };
    for (const SplineCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedPtr<ValueAnimation> animation = Make();
        animation->SetInterpolationMethod(IM_SPLINE);
        // The three frames are the minimum a spline needs, so IsValid below also checks that
        // count.
        ASSERT_TRUE(animation->SetKeyFrame(0.0f, c.make(0.0f)));
        ASSERT_TRUE(animation->SetKeyFrame(1.0f, c.make(2.0f)));
        ASSERT_TRUE(animation->SetKeyFrame(2.0f, c.make(1.0f)));
        ASSERT_TRUE(animation->IsValid());
        EXPECT_EQ(animation->GetAnimationValue(0.5f), c.make(expected));
        EXPECT_EQ(animation->GetAnimationValue(1.0f), c.make(2.0f));
        EXPECT_EQ(animation->GetAnimationValue(2.0f), c.make(1.0f));
    }
}

TEST_F(ValueAnimationTest, SplineTangentsFollowTensionAndClosedPaths)
{
    SharedPtr<ValueAnimation> animation = Make();
    animation->SetInterpolationMethod(IM_SPLINE);
    // First value 0 and last 0.5 differ, so the path stays open. The middle tangent is still (1 -
    // 0) * 0.5 and the result matches the three-frame case.
    const float values[] = {0.0f, 2.0f, 1.0f, 0.5f};
    for (unsigned i = 0; i < 4; ++i)
        animation->SetKeyFrame(static_cast<float>(i), Variant(values[i]));
    EXPECT_EQ(animation->GetAnimationValue(0.5f), Variant(0.9375f));

    // Equal first and last values close the path: the end tangents are (value 1 - value n-2) * tension.
    animation->SetValueType(VAR_NONE);
    // With first and last both 0 the end tangent is (2 - 1) * 0.5 = 0.5, and it cancels the middle
    // tangent's term at t = 0.5.
    const float closed[] = {0.0f, 2.0f, 1.0f, 0.0f};
    for (unsigned i = 0; i < 4; ++i)
        animation->SetKeyFrame(static_cast<float>(i), Variant(closed[i]));
    // 2 * 0.5 + 0.5 * 0.125 + 0.5 * -0.125.
    EXPECT_EQ(animation->GetAnimationValue(0.5f), Variant(1.0f));

    // A new tension is used at the next interpolation.
    animation->SetSplineTension(0.0f);
    // With tension 0 every tangent is zero, and only the Hermite weight 0.5 on the value 2
    // remains.
    EXPECT_EQ(animation->GetAnimationValue(0.5f), Variant(1.0f));
    // At t = 0.25 the weight on the second value is -2t^3 + 3t^2 = 0.15625, and times 2 this gives
    // 0.3125. This shows the tangents are recomputed from the new tension.
    EXPECT_EQ(animation->GetAnimationValue(0.25f), Variant(2.0f * (-2.0f * 0.015625f + 3.0f * 0.0625f)));
    // So is a new key frame.
    animation->SetSplineTension(0.5f);
    // The new last value 1 differs from the first value 0, so the path opens again, its end
    // tangent drops to zero, and with tension 0.5 the result returns to 0.9375.
    animation->SetKeyFrame(4.0f, Variant(1.0f));
    EXPECT_EQ(animation->GetAnimationValue(0.5f), Variant(0.9375f));
}

TEST_F(ValueAnimationTest, IntegerRectanglesAndVectorsStayLinear)
{
    SharedPtr<ValueAnimation> animation = Make();
    animation->SetKeyFrame(0.0f, Variant(IntVector2(0, 0)));
    // Once the type is IntVector2, asking for a spline leaves the method linear.
    animation->SetInterpolationMethod(IM_SPLINE);
    EXPECT_EQ(animation->GetInterpolationMethod(), IM_LINEAR);

    SharedPtr<ValueAnimation> spline = Make();
    spline->SetInterpolationMethod(IM_SPLINE);
    // Fixing the type as IntRect after choosing a spline switches the method back to linear.
    spline->SetValueType(VAR_INTRECT);
    EXPECT_EQ(spline->GetInterpolationMethod(), IM_LINEAR);
    spline->SetKeyFrame(0.0f, Variant(IntRect(0, 0, 0, 0)));
    spline->SetKeyFrame(1.0f, Variant(IntRect(2, 2, 2, 2)));
    EXPECT_TRUE(spline->IsValid());
    // Linear with two frames is valid, and the midpoint of 0 and 2 in each component is 1.
    EXPECT_EQ(spline->GetAnimationValue(0.5f), Variant(IntRect(1, 1, 1, 1)));
}

TEST_F(ValueAnimationTest, IntegerKeysNearTheEndsOfTheRangeSaturate)
{
    // In float, INT_MAX rounds up to 2^31, which no int holds: blends saturate instead of overflowing.
    SharedPtr<ValueAnimation> rects = Make();
    // left and top are the same at both ends, right runs from the largest int to the smallest, and
    // bottom runs from 0 to 100.
    rects->SetKeyFrame(0.0f, Variant(IntRect(M_MAX_INT, M_MIN_INT, M_MAX_INT, 0)));
    rects->SetKeyFrame(1.0f, Variant(IntRect(M_MAX_INT, M_MIN_INT, M_MIN_INT, 100)));
    for (float time : {0.0f, 0.25f, 0.5f, 1.0f})
    {
        const IntRect value = rects->GetAnimationValue(time).GetIntRect();
        EXPECT_EQ(value.left, M_MAX_INT) << time;
        EXPECT_EQ(value.top, M_MIN_INT) << time;
        // bottom is plain linear blending: at 0.25 it is 25, with truncation applied to fractional
        // results.
        EXPECT_EQ(value.bottom, static_cast<int>(100 * time)) << time;
    }
    // As floats the ends of right are 2^31 and -2^31, and their midpoint comes out exactly 0.
    EXPECT_EQ(rects->GetAnimationValue(0.5f).GetIntRect().right, 0);

    SharedPtr<ValueAnimation> vectors = Make();
    vectors->SetKeyFrame(0.0f, Variant(IntVector2(M_MAX_INT, M_MIN_INT)));
    vectors->SetKeyFrame(1.0f, Variant(IntVector2(M_MAX_INT - 64, M_MIN_INT + 64)));
    // With ints the midpoint would move 32 inward. Near 2^31 adjacent floats are 128 apart, so the
    // offset of 64 is lost and the blend lands on the limits.
    EXPECT_EQ(vectors->GetAnimationValue(0.5f).GetIntVector2(), IntVector2(M_MAX_INT, M_MIN_INT));
}

TEST_F(ValueAnimationTest, OtherTypesStepFromKeyFrameToKeyFrame)
{
    // int, bool, string and ResourceRef values: each row holds the values for times 0, 1 and 2.
    const Variant values[][3] = {
        {Variant(1), Variant(5), Variant(9)},
        {Variant(false), Variant(true), Variant(false)},
        {Variant("a"), Variant("b"), Variant("c")},
        {Variant(ResourceRef(StringHash("A"), "a")), Variant(ResourceRef(StringHash("A"), "b")),
            Variant(ResourceRef(StringHash("A"), "c"))},
    };
    for (const auto& v : values)
    {
        SCOPED_TRACE(Variant::GetTypeName(v[0].GetType()).CString());
        SharedPtr<ValueAnimation> animation = Make();
        for (unsigned i = 0; i < 3; ++i)
            ASSERT_TRUE(animation->SetKeyFrame(static_cast<float>(i), v[i]));
        // These types are not interpolatable, so sampling holds the most recent key frame's value
        // until the next key frame's time.
        EXPECT_FALSE(animation->IsInterpolatable());
        EXPECT_EQ(animation->GetAnimationValue(0.5f), v[0]);
        EXPECT_EQ(animation->GetAnimationValue(1.0f), v[1]);
        EXPECT_EQ(animation->GetAnimationValue(1.99f), v[1]);
        EXPECT_EQ(animation->GetAnimationValue(2.0f), v[2]);
        // Before the first key frame the first value is returned, with no extrapolation.
        EXPECT_EQ(animation->GetAnimationValue(-1.0f), v[0]);
    }
}

TEST_F(ValueAnimationTest, EventFramesKeepTimeOrderAndInsertionOrderForEqualTimes)
{
    SharedPtr<ValueAnimation> animation = Make();
    const struct
    {
        float time;
        const char* name;
    } frames[] = {{1.0f, "B1"}, {0.5f, "A"}, {1.0f, "B2"}, {2.0f, "C"}, {1.0f, "B3"}, {0.0f, "Z"}};
    for (const auto& f : frames)
        animation->SetEventFrame(f.time, StringHash(f.name));
    const char* const order[] = {"Z", "A", "B1", "B2", "B3", "C"};
    ASSERT_EQ(animation->GetEventFrames().Size(), 6u);
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(animation->GetEventFrames()[i].eventType_, StringHash(order[i]));
    // Begin and end times belong to the key frames alone.
    EXPECT_EQ(animation->GetBeginTime(), M_INFINITY);

    // Both ends inclusive.
    PODVector<const VAnimEventFrame*> passed;
    animation->GetEventFrames(0.5f, 1.0f, passed);
    ASSERT_EQ(passed.Size(), 4u);
    EXPECT_EQ(passed[0]->eventType_, StringHash("A"));
    EXPECT_EQ(passed[3]->eventType_, StringHash("B3"));
    // The output vector is appended to rather than cleared: the frame C at time 2 takes the count
    // from 4 to 5.
    animation->GetEventFrames(2.0f, 2.0f, passed);
    EXPECT_EQ(passed.Size(), 5u);
    // A range after the last event frame adds nothing.
    animation->GetEventFrames(2.5f, 9.0f, passed);
    EXPECT_EQ(passed.Size(), 5u);
}

// Frames that a one-by-one insertion treats specially, written in shuffled order: 240 key frames and 240 event
// frames over 40 times (so that each time repeats, the first of them in file order being the one to keep),
// negative and positive zero, infinities, times that are not numbers, values of another type and frames
// without a type ahead of the first typed one.
std::string ShuffledAnimationText()
{
    // Each key frame and each event frame is kept as its own XML fragment string, so the two lists
    // can be shuffled independently.
    std::vector<std::string> keyFrames;
    std::vector<std::string> eventFrames;
    for (int i = 0; i < 240; ++i)
    {
        // (i % 40) * 0.25 - 2.0 gives 40 times from -2 to 7.75 in steps of 0.25, including 0 at i
        // % 40 == 8, and each time occurs 6 times over 240 frames.
        const std::string time = std::to_string((i % 40) * 0.25 - 2.0);
        const std::string n = std::to_string(i);
        // Every seventeenth key frame, starting with i = 0, has type Vector2, so some frames in
        // the file carry the wrong type.
        const char* type = i % 17 == 0 ? "Vector2" : "Float";
        keyFrames.push_back("<keyframe time=\"" + time + "\" type=\"" + type + "\" value=\"" + n + " 0\"/>");
        // The event type is written as the decimal number n, and the event data holds one Int
        // variant equal to n, so every event frame can be told apart.
        eventFrames.push_back("<eventframe time=\"" + time + "\" eventtype=\"" + n +
            "\"><eventdata><variant hash=\"7\" type=\"Int\" value=\"" + n + "\"/></eventdata></eventframe>");
    }
    for (const char* time : {"-0", "0", "nan", "inf", "-inf", "-nan"})
    {
        // These times collide with the loop's zero, add the two infinities, and add three times
        // that are not numbers.
        keyFrames.push_back(std::string("<keyframe time=\"") + time + "\" type=\"Float\" value=\"-1\"/>");
        eventFrames.push_back(std::string("<eventframe time=\"") + time + "\" eventtype=\"" + time + "\"/>");
    }
    // A fixed seed makes each run produce the same file.
    std::mt19937 random(106);
    std::shuffle(keyFrames.begin(), keyFrames.end(), random);
    std::shuffle(eventFrames.begin(), eventFrames.end(), random);
    // Two frames of an unknown type go first, ahead of any typed frame.
    keyFrames.insert(keyFrames.begin(),
        {"<keyframe time=\"5\" type=\"Unknown\" value=\"1\"/>",
            "<keyframe time=\"-5\" type=\"Unknown\" value=\"1\"/>"});
    // A not-a-number event frame goes first, so a refused frame can also open the list.
    eventFrames.insert(eventFrames.begin(), "<eventframe time=\"nan\" eventtype=\"1\"/>");

    std::string text = "<valueanimation>";
    // The two kinds interleaved: each is read in its own order.
    for (size_t i = 0; i < std::max(keyFrames.size(), eventFrames.size()); ++i)
    {
        if (i < keyFrames.size())
            text += keyFrames[i];
        if (i < eventFrames.size())
            text += eventFrames[i];
    }
    return text + "</valueanimation>";
}

TEST_F(ValueAnimationTest, LoadingAShuffledFileGivesWhatAddingItsFramesOneByOneGives)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    ASSERT_TRUE(xml->FromString(ShuffledAnimationText().c_str()));
    const XMLElement root = xml->GetRoot();
    SharedPtr<ValueAnimation> loaded = Make();
    ASSERT_TRUE(loaded->LoadXML(root));

    SharedPtr<ValueAnimation> added = Make();
    unsigned eventCount = 0;
    // Adds the frames in file order, with the same time and value readers that the load is
    // expected to use.
    for (XMLElement frame = root.GetChild("keyframe"); frame; frame = frame.GetNext("keyframe"))
        added->SetKeyFrame(frame.GetFloat("time"), frame.GetVariant());
    // eventCount counts every event frame in the file: 240 + 6 + 1 = 247.
    for (XMLElement frame = root.GetChild("eventframe"); frame; frame = frame.GetNext("eventframe"), ++eventCount)
    {
        added->SetEventFrame(frame.GetFloat("time"), StringHash(frame.GetUInt("eventtype")),
            frame.GetChild("eventdata").GetVariantMap());
    }

    EXPECT_EQ(loaded->GetValueType(), VAR_FLOAT);
    EXPECT_EQ(loaded->GetBeginTime(), added->GetBeginTime());
    EXPECT_EQ(loaded->GetEndTime(), added->GetEndTime());
    const Vector<VAnimKeyFrame>& keys = loaded->GetKeyFrames();
    // 40 times (zero among them, also written as negative zero) and two infinities.
    ASSERT_EQ(keys.Size(), 42u);
    ASSERT_EQ(keys.Size(), added->GetKeyFrames().Size());
    for (unsigned i = 0; i < keys.Size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].time_, added->GetKeyFrames()[i].time_);
        // Zero and negative zero compare equal, so the sign check shows which of the two spellings
        // the load keeps for the zero frame.
        EXPECT_EQ(std::signbit(keys[i].time_), std::signbit(added->GetKeyFrames()[i].time_));
        EXPECT_EQ(keys[i].value_, added->GetKeyFrames()[i].value_);
        if (i > 0)
        {
            // Key frame times must strictly increase, since repeated times are refused.
            EXPECT_LT(keys[i - 1].time_, keys[i].time_);
        }
    }

    const Vector<VAnimEventFrame>& events = loaded->GetEventFrames();
    // All but the three that are not numbers, also when such a frame comes first.
    ASSERT_EQ(events.Size(), eventCount - 3);
    ASSERT_EQ(events.Size(), added->GetEventFrames().Size());
    for (unsigned i = 0; i < events.Size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].time_, added->GetEventFrames()[i].time_);
        EXPECT_EQ(events[i].eventType_, added->GetEventFrames()[i].eventType_);
        EXPECT_EQ(events[i].eventData_, added->GetEventFrames()[i].eventData_);
        if (i > 0)
        {
            // Event frames may share a time, so only non-decreasing order is required.
            EXPECT_LE(events[i - 1].time_, events[i].time_);
        }
    }

    // And the same file is saved.
    SharedPtr<XMLFile> loadedSave(new XMLFile(context_));
    SharedPtr<XMLFile> addedSave(new XMLFile(context_));
    XMLElement loadedRoot = loadedSave->CreateRoot("valueanimation");
    XMLElement addedRoot = addedSave->CreateRoot("valueanimation");
    ASSERT_TRUE(loaded->SaveXML(loadedRoot));
    ASSERT_TRUE(added->SaveXML(addedRoot));
    // Saving both animations to text and comparing the strings checks every saved field at once.
    EXPECT_EQ(loadedSave->ToString(), addedSave->ToString());
}

// A spline animation of Vector3 values with two event frames, one carrying data.
void FillForSaving(ValueAnimation& animation)
{
    // Spline with tension 0.75 and three Vector3 frames, the fewest that make a spline valid, so
    // both saved attributes have values that differ from those checked for a linear animation.
    animation.SetInterpolationMethod(IM_SPLINE);
    animation.SetSplineTension(0.75f);
    animation.SetKeyFrame(0.0f, Variant(Vector3(1.0f, 2.0f, 3.0f)));
    animation.SetKeyFrame(0.5f, Variant(Vector3(-1.5f, 0.25f, 8.0f)));
    animation.SetKeyFrame(2.0f, Variant(Vector3(0.0f, 0.0f, 1.0f)));
    // Event data holding an int and a string checks that the variant map survives the round trip.
    VariantMap data;
    data[StringHash("Damage")] = 12;
    data[StringHash("Kind")] = "fire";
    animation.SetEventFrame(0.25f, StringHash("Hit"), data);
    animation.SetEventFrame(1.0f, StringHash("Step"));
}

TEST_F(ValueAnimationTest, FileSaveLoadSaveIsByteIdentical)
{
    SharedPtr<ValueAnimation> source = Make();
    FillForSaving(*source);
    const String first((dir_ / "first.xml").c_str());
    const String second((dir_ / "second.xml").c_str());
    {
        File file(context_, first, FILE_WRITE);
        ASSERT_TRUE(source->Save(file));
    }

    SharedPtr<ValueAnimation> loaded = Make();
    {
        File file(context_, first, FILE_READ);
        ASSERT_TRUE(loaded->Load(file));
    }
    EXPECT_EQ(loaded->GetInterpolationMethod(), IM_SPLINE);
    EXPECT_EQ(loaded->GetSplineTension(), 0.75f);
    EXPECT_EQ(loaded->GetValueType(), VAR_VECTOR3);
    ASSERT_EQ(loaded->GetKeyFrames().Size(), 3u);
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(loaded->GetKeyFrames()[i].time_, source->GetKeyFrames()[i].time_);
        EXPECT_EQ(loaded->GetKeyFrames()[i].value_, source->GetKeyFrames()[i].value_);
    }
    ASSERT_EQ(loaded->GetEventFrames().Size(), 2u);
    EXPECT_EQ(loaded->GetEventFrames()[0].eventType_, StringHash("Hit"));
    EXPECT_EQ(loaded->GetEventFrames()[0].eventData_, source->GetEventFrames()[0].eventData_);
    EXPECT_EQ(loaded->GetEventFrames()[1].time_, 1.0f);
    // Sampling between frames matches only if the method, tension and all three frames are
    // restored.
    EXPECT_EQ(loaded->GetAnimationValue(1.25f), source->GetAnimationValue(1.25f));
    {
        File file(context_, second, FILE_WRITE);
        ASSERT_TRUE(loaded->Save(file));
    }
    const std::string firstText = MorvekTest::TempDirectory::ReadFile(first.CString());
    EXPECT_FALSE(firstText.empty());
    // Saving the loaded animation must give the same bytes as the first save.
    EXPECT_EQ(firstText, MorvekTest::TempDirectory::ReadFile(second.CString()));
    EXPECT_NE(firstText.find("<valueanimation interpolationmethod=\"Spline\" splinetension=\"0.75\">"),
        std::string::npos);
}

TEST_F(ValueAnimationTest, XMLFormOfALinearAnimation)
{
    SharedPtr<ValueAnimation> animation = Make();
    // The tension is set but not saved, because the method stays linear.
    animation->SetSplineTension(0.25f);
    animation->SetKeyFrame(0.0f, Variant(1.5f));
    animation->SetKeyFrame(1.0f, Variant(2.5f));
    animation->SetEventFrame(0.5f, StringHash("Ping"));
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    XMLElement root = xml->CreateRoot("valueanimation");
    ASSERT_TRUE(animation->SaveXML(root));
    EXPECT_EQ(root.GetAttribute("interpolationmethod"), "Linear");
    EXPECT_FALSE(root.HasAttribute("splinetension"));
    XMLElement key = root.GetChild("keyframe");
    // A whole number time is written without decimals.
    EXPECT_EQ(key.GetAttribute("time"), "0");
    EXPECT_EQ(key.GetAttribute("type"), "Float");
    EXPECT_EQ(key.GetAttribute("value"), "1.5");
    XMLElement event = root.GetChild("eventframe");
    EXPECT_EQ(event.GetAttribute("time"), "0.5");
    // The event type is written as the decimal form of its hash value.
    EXPECT_EQ(event.GetAttribute("eventtype"), String(StringHash("Ping").Value()));
    // An eventdata child is written even when no data was given.
    EXPECT_TRUE(event.GetChild("eventdata"));
}

TEST_F(ValueAnimationTest, LoadingReadsAnyRootAndDefaultsMissingItems)
{
    SharedPtr<XMLFile> xml(new XMLFile(context_));
    // The root element is named curve rather than valueanimation, and the method is spelled in
    // lowercase.
    ASSERT_TRUE(xml->FromString("<curve interpolationmethod=\"spline\">"
                                "<keyframe time=\"0\" type=\"Float\" value=\"1\"/>"
                                "<keyframe time=\"1\" type=\"Vector2\" value=\"1 1\"/>"
                                "<keyframe time=\"0\" type=\"Float\" value=\"3\"/>"
                                "<keyframe time=\"2\" type=\"Float\" value=\"2\"/>"
                                "<eventframe time=\"1\" eventtype=\"123\"/>"
                                "</curve>"));
    SharedPtr<ValueAnimation> animation = Make();
    EXPECT_TRUE(animation->LoadXML(xml->GetRoot()));
    // Method names compare exactly.
    EXPECT_EQ(animation->GetInterpolationMethod(), IM_LINEAR);
    // Key frames of another type or a repeated time are dropped.
    ASSERT_EQ(animation->GetKeyFrames().Size(), 2u);
    // The Vector2 frame at time 1 and the second frame at time 0 are dropped, leaving times 0 and
    // 2 with values 1 and 2.
    EXPECT_EQ(animation->GetKeyFrames()[1].value_, Variant(2.0f));
    ASSERT_EQ(animation->GetEventFrames().Size(), 1u);
    EXPECT_EQ(animation->GetEventFrames()[0].eventType_, StringHash(123u));
    // An event frame without an eventdata child loads with empty data.
    EXPECT_TRUE(animation->GetEventFrames()[0].eventData_.Empty());

    // A spline without "splinetension" gets 0.
    ASSERT_TRUE(xml->FromString("<valueanimation interpolationmethod=\"Spline\"/>"));
    EXPECT_TRUE(animation->LoadXML(xml->GetRoot()));
    EXPECT_EQ(animation->GetInterpolationMethod(), IM_SPLINE);
    EXPECT_EQ(animation->GetSplineTension(), 0.0f);
}

TEST_F(ValueAnimationTest, LoadingReplacesEverythingAlsoWithoutKeyFrames)
{
    SharedPtr<ValueAnimation> animation = Make();
    animation->SetKeyFrame(0.0f, Variant(1.0f));
    animation->SetKeyFrame(1.0f, Variant(2.0f));
    animation->SetEventFrame(0.5f, StringHash("Ping"));

    SharedPtr<XMLFile> xml(new XMLFile(context_));
    ASSERT_TRUE(xml->FromString("<valueanimation interpolationmethod=\"Linear\"/>"));
    // A file with no frames still loads successfully, and it clears everything held before.
    EXPECT_TRUE(animation->LoadXML(xml->GetRoot()));
    EXPECT_EQ(animation->GetValueType(), VAR_NONE);
    EXPECT_TRUE(animation->GetKeyFrames().Empty());
    EXPECT_FALSE(animation->HasEventFrames());
    EXPECT_FALSE(animation->IsValid());
    EXPECT_EQ(animation->GetBeginTime(), M_INFINITY);

    // A first key frame whose value reads as nothing does not join frames of an earlier load.
    animation->SetKeyFrame(0.0f, Variant(1.0f));
    animation->SetKeyFrame(1.0f, Variant(2.0f));
    ASSERT_TRUE(
        xml->FromString("<valueanimation><keyframe time=\"0.5\" type=\"Unknown\" value=\"1\"/></valueanimation>"));
    // The frame of unknown type must not leave the earlier Float frames mixed with a different
    // value type.
    EXPECT_TRUE(animation->LoadXML(xml->GetRoot()));
    for (const VAnimKeyFrame& frame : animation->GetKeyFrames())
        EXPECT_EQ(frame.value_.GetType(), animation->GetValueType());
}

TEST_F(ValueAnimationTest, UnreadableStreamsFailToLoad)
{
    SharedPtr<ValueAnimation> animation = Make();
    VectorBuffer garbage;
    garbage.WriteString("<valueanimation");
    // Rewinds to the start, so Load reads the text that was just written.
    garbage.Seek(0);
    EXPECT_FALSE(animation->Load(garbage));
    VectorBuffer empty;
    // An empty stream also fails to load.
    EXPECT_FALSE(animation->Load(empty));
}

TEST_F(ValueAnimationTest, LoadsThroughTheResourceCache)
{
    // The cache needs a FileSystem subsystem, and RegisterObject lets the cache create a
    // ValueAnimation by type when GetResource asks for one.
    context_->RegisterSubsystem(new FileSystem(context_));
    SharedPtr<ResourceCache> cache(new ResourceCache(context_));
    context_->RegisterSubsystem(cache);
    ValueAnimation::RegisterObject(context_);

    SharedPtr<ValueAnimation> source = Make();
    FillForSaving(*source);
    VectorBuffer text;
    ASSERT_TRUE(source->Save(text));
    // The saved text goes under Data, and Data is then added as a resource directory, so the
    // resource name is the path relative to it.
    dir_.WriteFile("Data/Anim/Wobble.xml", std::string(reinterpret_cast<const char*>(text.GetData()), text.GetSize()));
    ASSERT_TRUE(cache->AddResourceDir(String((dir_ / "Data").c_str())));

    // The cache returns a raw pointer, and the animation is held by the cache.
    ValueAnimation* loaded = cache->GetResource<ValueAnimation>("Anim/Wobble.xml");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetName(), "Anim/Wobble.xml");
    EXPECT_EQ(loaded->GetKeyFrames().Size(), 3u);
    // The tension 0.75 shows the spline settings from FillForSaving were read back through the
    // cache.
    EXPECT_EQ(loaded->GetSplineTension(), 0.75f);
}

}
