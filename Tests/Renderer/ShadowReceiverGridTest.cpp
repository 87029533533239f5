// Which casters the receiver grid lets through: over a receiver and in front of it, within the filter margin
// of one, or anywhere when a receiver's box is broken; not beside every receiver nor behind them all.
#include <Morvek/Renderer/ShadowReceiverGrid.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Morvek;

namespace
{

BoundingBox Box(float x0, float y0, float z0, float x1, float y1, float z1)
{
    return BoundingBox(Vector3(x0, y0, z0), Vector3(x1, y1, z1));
}

}

TEST(ShadowReceiverGridTest, CastersPassOnlyOverAReceiverAndInFrontOfIt)
{
    // Two receivers far apart across the light, 10 and 20 units from it; a margin of 0.5.
    ShadowReceiverGrid grid;
    grid.AddReceiver(Box(0, 0, 9, 1, 1, 10));
    grid.AddReceiver(Box(20, 20, 19, 21, 21, 20));
    grid.Build(0.5f);
    EXPECT_EQ(grid.GetNumReceivers(), 2u);

    struct Case
    {
        const char* name;
        BoundingBox caster;
        bool checkDepth;
        bool expected;
    };
    const Case cases[] = {
        {"over the first, in front", Box(0.2f, 0.2f, 2, 0.8f, 0.8f, 3), true, true},
        {"over the second, in front", Box(20, 20, 5, 21, 21, 6), true, true},
        {"over the first, overlapping it in depth", Box(0, 0, 9.5f, 1, 1, 12), true, true},
        {"over the first, behind it", Box(0, 0, 11, 1, 1, 12), true, false},
        {"over the first, behind it, depth not checked", Box(0, 0, 11, 1, 1, 12), false, true},
        {"over the first, just behind it within the depth margin", Box(0, 0, 10.05f, 1, 1, 12), true, true},
        {"within the margin beside the first", Box(1.3f, 0, 2, 2, 1, 3), true, true},
        {"beyond the margin beside the first", Box(1.9f, 0, 2, 2.5f, 1, 3), true, false},
        {"between the two, over neither", Box(10, 10, 2, 11, 11, 3), true, false},
        {"outside the grid", Box(-30, -30, 2, -29, -29, 3), true, false},
        {"covering both", Box(-1, -1, 2, 22, 22, 3), true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(grid.MayShadow(c.caster, c.checkDepth, 0.1f), c.expected);
    }
}

TEST(ShadowReceiverGridTest, NoReceiversStopEverythingAndABrokenBoxLetsEverythingThrough)
{
    ShadowReceiverGrid grid;
    grid.Build(1.0f);
    EXPECT_FALSE(grid.MayShadow(Box(0, 0, 0, 1, 1, 1), false, 0.0f));

    // A receiver box with NaN or infinity in it could be anywhere.
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const BoundingBox broken[] = {Box(nan, 0, 0, 1, 1, 1), Box(0, 0, 0, inf, 1, 1), Box(0, 0, 0, 1, 1, nan)};
    for (const BoundingBox& receiver : broken)
    {
        grid.Clear();
        grid.AddReceiver(Box(0, 0, 0, 1, 1, 1));
        grid.AddReceiver(receiver);
        grid.Build(0.0f);
        EXPECT_TRUE(grid.MayShadow(Box(50, 50, 0, 51, 51, 1), true, 0.0f));
    }

    // A caster box gone wrong is let through; Clear forgets the receivers.
    grid.Clear();
    grid.AddReceiver(Box(0, 0, 0, 1, 1, 1));
    grid.Build(0.0f);
    EXPECT_TRUE(grid.MayShadow(Box(nan, 0, 0, 1, 1, 1), true, 0.0f));
    grid.Clear();
    grid.Build(0.0f);
    EXPECT_EQ(grid.GetNumReceivers(), 0u);
    EXPECT_FALSE(grid.MayShadow(Box(0, 0, 0, 1, 1, 1), false, 0.0f));
}
