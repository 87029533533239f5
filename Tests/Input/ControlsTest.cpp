// A player's control snapshot: button bits, presses against the previous snapshot, copies and reset.
#include <Morvek/Input/Controls.h>

#include <gtest/gtest.h>

using namespace Morvek;

TEST(Controls, StartsEmpty)
{
    const Controls controls;
    EXPECT_EQ(controls.buttons_, 0u);
    EXPECT_EQ(controls.yaw_, 0.0f);
    EXPECT_EQ(controls.pitch_, 0.0f);
    EXPECT_TRUE(controls.extraData_.Empty());
    EXPECT_FALSE(controls.IsDown(0xffffffffu));
}

TEST(Controls, SetAndClearBits)
{
    Controls controls;
    controls.Set(0x1 | 0x2 | 0x8, true);
    EXPECT_EQ(controls.buttons_, 0xbu);
    // Set with false clears only the given bits: 0xb with 0x3 cleared leaves 0x8.
    controls.Set(0x3, false);
    EXPECT_EQ(controls.buttons_, 0x8u);
    EXPECT_TRUE(controls.IsDown(0x8));
    // IsDown is true when any bit of the mask is held: 0x9 matches the held 0x8 although 0x1 is
    // clear.
    EXPECT_TRUE(controls.IsDown(0x1 | 0x8));
    EXPECT_FALSE(controls.IsDown(0x3));
    // Set without a flag sets the bits on top of the held ones: 0x8 | 0x4 = 0xc.
    controls.Set(0x4);
    EXPECT_EQ(controls.buttons_, 0xcu);
}

TEST(Controls, PressedOnlyWhenNoneOfTheBitsWasHeldBefore)
{
    struct Case
    {
        unsigned now_;
        unsigned before_;
        unsigned mask_;
        bool pressed_;
    };
    // IsPressed is true when some bit of the mask is held now and no bit of the mask was held in
    // the previous snapshot.
    const Case cases[] = {
        {0x1, 0x0, 0x1, true},
        {0x1, 0x1, 0x1, false},
        {0x0, 0x0, 0x1, false},
        {0x0, 0x1, 0x1, false},
        // One bit of the mask held now, the other held before: not a press.
        {0x1, 0x2, 0x3, false},
        {0x3, 0x0, 0x3, true},
        // Other bits held before do not matter.
        {0x1, 0x4, 0x3, true},
    };
    for (const Case& c : cases)
    {
        Controls now;
        Controls before;
        now.buttons_ = c.now_;
        before.buttons_ = c.before_;
        // The streamed values name the failing case.
        EXPECT_EQ(now.IsPressed(c.mask_, before), c.pressed_) << c.now_ << " " << c.before_ << " " << c.mask_;
    }
}

TEST(Controls, CopiesTakeEveryFieldAndOnlyTheSourcesExtraData)
{
    Controls source;
    source.Set(0x5);
    source.yaw_ = 45.0f;
    source.pitch_ = -10.0f;
    source.extraData_["Speed"] = 2.5f;

    Controls copy(source);
    EXPECT_EQ(copy.buttons_, 0x5u);
    EXPECT_EQ(copy.yaw_, 45.0f);
    EXPECT_EQ(copy.pitch_, -10.0f);
    EXPECT_EQ(copy.extraData_["Speed"].GetFloat(), 2.5f);

    Controls target;
    target.extraData_["Stale"] = 1;
    // Assignment replaces the target's extra data as a whole, so the stale key is gone rather than
    // merged in.
    target = source;
    EXPECT_EQ(target.buttons_, 0x5u);
    EXPECT_EQ(target.extraData_.Size(), 1u);
    EXPECT_FALSE(target.extraData_.Contains("Stale"));

    // The copy is independent of its source.
    source.extraData_["Speed"] = 1.0f;
    EXPECT_EQ(target.extraData_["Speed"].GetFloat(), 2.5f);
}

TEST(Controls, ResetClearsEverything)
{
    Controls controls;
    controls.Set(0xffu);
    controls.yaw_ = 10.0f;
    controls.pitch_ = 20.0f;
    controls.extraData_["Jump"] = true;
    controls.Reset();
    // A full mask catches any bit left set.
    EXPECT_FALSE(controls.IsDown(0xffffffffu));
    EXPECT_EQ(controls.yaw_, 0.0f);
    EXPECT_EQ(controls.pitch_, 0.0f);
    EXPECT_TRUE(controls.extraData_.Empty());
}
