/*
 * Exercises a profiler that keeps a tree of named timing blocks under a root block, opened by
 * BeginFrame and BeginBlock and closed by EndBlock and EndFrame, and checks both the tree and the
 * text report PrintData builds from it. Each block keeps three sets of figures: the last frame,
 * the current interval (cleared by BeginInterval) and the whole run. The report tests cut off the
 * header with BlockLines and read the fixed-width columns after the 30-character name field,
 * either with sscanf or by rebuilding the expected line with the same printf formats. Each fixture
 * test starts from a fresh Context and Profiler.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Profiler.h>
#include <Morvek/Foundation/Time.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Morvek;

namespace
{

// Header for the layout without totals; a report with no block to show is exactly this text, so
// the tests also use it as the empty report.
const char* const HEADER = "Block                            Cnt     Avg      Max     Frame     Total\n\n";
// Header for the totals layout, with last-frame columns followed by whole-run columns; with its
// blank lines it splits into four lines, which is why BlockLines drops 4 in this layout.
const char* const TOTAL_HEADER =
    "Block                                       Last frame                       Whole execution time\n\n"
    "                                 Cnt     Avg      Max      Total      Cnt      Avg       Max        Total\n\n";

// Splits on newlines with getline, so "\n\n" yields an empty element while a final newline adds
// none; HEADER, for example, splits into the column row and one empty string.
std::vector<std::string> Lines(const String& text)
{
    std::vector<std::string> lines;
    std::istringstream stream(text.CString());
    std::string line;
    while (std::getline(stream, line))
        lines.push_back(line);
    return lines;
}

// The lines after the header, which takes 2 lines (4 with totals).
std::vector<std::string> BlockLines(const String& report, bool showTotal)
{
    std::vector<std::string> lines = Lines(report);
    // Assumes the report starts with the full header; only the block rows are left, the first of
    // them being RunFrame.
    lines.erase(lines.begin(), lines.begin() + (showTotal ? 4 : 2));
    return lines;
}

// Linear search of the direct children only, by exact strcmp match, so it is case-sensitive;
// unnamed children are skipped and nullptr means no match, which callers check with ASSERT_NE.
const ProfilerBlock* Child(const ProfilerBlock* block, const char* name)
{
    for (const ProfilerBlock* child : block->children_)
    {
        if (child->GetName() && !strcmp(child->GetName(), name))
            return child;
    }
    return nullptr;
}

long long Microseconds(float milliseconds) { return (long long)(milliseconds * 1000.0f + 0.5f); }

class ProfilerTest : public ::testing::Test
{
protected:
    // context_ is declared before profiler_, so it is constructed first and is ready when the
    // profiler is built from it.
    SharedPtr<Context> context_{new Context()};
    SharedPtr<Profiler> profiler_{new Profiler(context_)};
};

} // namespace

TEST_F(ProfilerTest, EndFrameRightAfterBeginFrame)
{
    // Before any frame the root is the current block; BeginFrame then opens "RunFrame" beneath it.
    EXPECT_EQ(profiler_->GetRootBlock(), profiler_->GetCurrentBlock());

    profiler_->BeginFrame();
    EXPECT_STREQ("RunFrame", profiler_->GetCurrentBlock()->GetName());
    profiler_->EndFrame();

    EXPECT_EQ(profiler_->GetRootBlock(), profiler_->GetCurrentBlock());
    EXPECT_EQ(1u, profiler_->GetTotalFrames());
    EXPECT_EQ(1u, profiler_->GetIntervalFrames());
    const ProfilerBlock* frame = Child(profiler_->GetRootBlock(), "RunFrame");
    ASSERT_NE(nullptr, frame);
    // count_ holds the runs of the open frame; closing the frame moves them into frameCount_ and
    // adds them to the interval and total counts, so count_ reads 0 here.
    EXPECT_EQ(1u, frame->frameCount_);
    EXPECT_EQ(1u, frame->intervalCount_);
    EXPECT_EQ(1u, frame->totalCount_);
    EXPECT_EQ(0u, frame->count_);

    // With the root current there is no frame to close.
    profiler_->EndFrame();
    EXPECT_EQ(1u, profiler_->GetTotalFrames());
}

TEST_F(ProfilerTest, BeginFrameClosesAnOpenFrame)
{
    // A second BeginFrame ends the open frame before starting the next, so one frame is counted
    // and the same RunFrame child is reused rather than nested or duplicated.
    profiler_->BeginFrame();
    profiler_->BeginFrame();
    EXPECT_EQ(1u, profiler_->GetTotalFrames());
    EXPECT_STREQ("RunFrame", profiler_->GetCurrentBlock()->GetName());
    EXPECT_EQ(1u, profiler_->GetRootBlock()->children_.Size());
}

TEST_F(ProfilerTest, SameNameUnderSameParentIsOneBlock)
{
    profiler_->BeginFrame();
    profiler_->BeginBlock("Update");
    // Blocks are found by name among the current block's children, so reopening "Update" returns
    // this same object and raises its count_.
    const ProfilerBlock* first = profiler_->GetCurrentBlock();
    profiler_->EndBlock();
    profiler_->BeginBlock("Update");
    EXPECT_EQ(first, profiler_->GetCurrentBlock());
    EXPECT_EQ(2u, first->count_);
    profiler_->EndBlock();

    // Names compare case-sensitively.
    profiler_->BeginBlock("update");
    EXPECT_NE(first, profiler_->GetCurrentBlock());
    profiler_->EndBlock();

    // The same name under another parent is another block.
    profiler_->BeginBlock("Render");
    profiler_->BeginBlock("Update");
    EXPECT_NE(first, profiler_->GetCurrentBlock());
    EXPECT_STREQ("Render", profiler_->GetCurrentBlock()->parent_->GetName());
    profiler_->EndBlock();
    profiler_->EndBlock();
    profiler_->EndFrame();

    // Update ran twice in the frame; RunFrame has three children: Update, update and Render.
    EXPECT_EQ(2u, first->frameCount_);
    const ProfilerBlock* frame = Child(profiler_->GetRootBlock(), "RunFrame");
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(3u, frame->children_.Size());
}

TEST_F(ProfilerTest, EndBlockAtTheRootDoesNothing)
{
    profiler_->EndBlock();
    EXPECT_EQ(profiler_->GetRootBlock(), profiler_->GetCurrentBlock());
}

TEST_F(ProfilerTest, FiguresAccumulatePerFrameIntervalAndTotal)
{
    // Frame k runs Work k+1 times with 1 ms sleeps: 1 + 2 + 3 = 6 runs over the interval and the
    // run, while the frame figures keep only the last frame's 3 runs, at least 3000 µs. The last
    // frame is closed by the EndFrame after the loop, the earlier ones by the next BeginFrame.
    for (int frame = 0; frame < 3; ++frame)
    {
        profiler_->BeginFrame();
        for (int run = 0; run <= frame; ++run)
        {
            profiler_->BeginBlock("Work");
            Time::Sleep(1);
            profiler_->EndBlock();
        }
    }
    profiler_->EndFrame();

    const ProfilerBlock* work = Child(Child(profiler_->GetRootBlock(), "RunFrame"), "Work");
    ASSERT_NE(nullptr, work);
    EXPECT_EQ(3u, work->frameCount_);
    EXPECT_EQ(6u, work->intervalCount_);
    EXPECT_EQ(6u, work->totalCount_);
    EXPECT_GE(work->frameTime_, 3000);
    EXPECT_GE(work->frameMaxTime_, 1000);
    EXPECT_LE(work->frameMaxTime_, work->frameTime_);
    EXPECT_GE(work->totalTime_, 6000);
    // No interval has been started yet, so the interval and the whole run cover the same time.
    EXPECT_EQ(work->totalTime_, work->intervalTime_);
    EXPECT_GE(work->totalMaxTime_, work->frameMaxTime_);

    // BeginInterval clears the interval frame counter and every interval figure of the block, but
    // leaves the total count and total frames as they were.
    profiler_->BeginInterval();
    EXPECT_EQ(0u, profiler_->GetIntervalFrames());
    EXPECT_EQ(0u, work->intervalCount_);
    EXPECT_EQ(0, work->intervalTime_);
    EXPECT_EQ(0, work->intervalMaxTime_);
    EXPECT_EQ(6u, work->totalCount_);
    EXPECT_EQ(3u, profiler_->GetTotalFrames());
}

TEST_F(ProfilerTest, ReportHeaders)
{
    // With no frame run there is no block row, so each layout prints only its header.
    EXPECT_EQ(String(HEADER), profiler_->PrintData(false, false, 10));
    EXPECT_EQ(String(TOTAL_HEADER), profiler_->PrintData(false, true, 10));
}

TEST_F(ProfilerTest, ReportLinesHoldTheIntervalFigures)
{
    // Two frames of three 1 ms Physics runs each: six runs in the interval, two interval frames.
    for (int frame = 0; frame < 2; ++frame)
    {
        profiler_->BeginFrame();
        for (int run = 0; run < 3; ++run)
        {
            profiler_->BeginBlock("Physics");
            Time::Sleep(1);
            profiler_->EndBlock();
        }
    }
    profiler_->EndFrame();

    const String report = profiler_->PrintData(false, false, 10);
    ASSERT_TRUE(report.StartsWith(HEADER));
    const std::vector<std::string> lines = BlockLines(report, false);
    // Only RunFrame and Physics are listed; the root has no row of its own.
    ASSERT_EQ(2u, lines.size());

    // Name column: depth spaces, the name, filled to 30 characters.
    EXPECT_EQ("RunFrame                      ", lines[0].substr(0, 30));
    EXPECT_EQ(" Physics                      ", lines[1].substr(0, 30));

    unsigned count = 0;
    float average = 0, maximum = 0, perFrame = 0, total = 0;
    // After the name come the count, then average, maximum, per-frame time and total, all in
    // milliseconds.
    ASSERT_EQ(5, sscanf(lines[1].c_str() + 30, " %u %f %f %f %f", &count, &average, &maximum, &perFrame, &total));
    const ProfilerBlock* physics = Child(Child(profiler_->GetRootBlock(), "RunFrame"), "Physics");
    ASSERT_NE(nullptr, physics);
    EXPECT_EQ(6u, count);
    EXPECT_EQ(physics->intervalTime_, Microseconds(total));
    EXPECT_EQ(physics->intervalMaxTime_, Microseconds(maximum));
    // Averages are whole microseconds.
    EXPECT_EQ(physics->intervalTime_ / 6, Microseconds(average));
    // The per-frame column is interval time divided by the 2 interval frames, also rounded down to
    // whole microseconds.
    EXPECT_EQ(physics->intervalTime_ / 2, Microseconds(perFrame));

    char expected[256];
    // Rebuilds the whole row: name field, a space, %5u count, %8.3f average, maximum and per-frame
    // figure, %9.3f total, each time divided by 1000 to turn microseconds into milliseconds.
    snprintf(expected, sizeof expected, "%s %5u %8.3f %8.3f %8.3f %9.3f", " Physics                      ", 6u,
        (float)(physics->intervalTime_ / 6) / 1000.0f, (float)physics->intervalMaxTime_ / 1000.0f,
        (float)(physics->intervalTime_ / 2) / 1000.0f, (float)physics->intervalTime_ / 1000.0f);
    EXPECT_EQ(expected, lines[1]);
}

TEST_F(ProfilerTest, ReportWithTotals)
{
    // Audio runs twice in one frame, and BeginInterval then clears its interval figures, leaving
    // only frame and total figures.
    profiler_->BeginFrame();
    profiler_->BeginBlock("Audio");
    profiler_->EndBlock();
    profiler_->BeginBlock("Audio");
    Time::Sleep(1);
    profiler_->EndBlock();
    profiler_->EndFrame();
    profiler_->BeginInterval();

    // Not run in this interval, but it has totals.
    const std::vector<std::string> lines = BlockLines(profiler_->PrintData(false, true, 10), true);
    ASSERT_EQ(2u, lines.size());
    const ProfilerBlock* audio = Child(Child(profiler_->GetRootBlock(), "RunFrame"), "Audio");
    ASSERT_NE(nullptr, audio);
    char expected[256];
    // Totals row: %5u count, frame average and maximum at %8.3f, frame time at %9.3f, two spaces,
    // %7u total count, total average and maximum at %9.3f, total time at %11.3f; each average is
    // the time over 2 runs in whole microseconds.
    snprintf(expected, sizeof expected, "%s %5u %8.3f %8.3f %9.3f  %7u %9.3f %9.3f %11.3f",
        " Audio                        ", 2u, (float)(audio->frameTime_ / 2) / 1000.0f,
        (float)audio->frameMaxTime_ / 1000.0f, (float)audio->frameTime_ / 1000.0f, 2u,
        (float)(audio->totalTime_ / 2) / 1000.0f, (float)audio->totalMaxTime_ / 1000.0f,
        (float)audio->totalTime_ / 1000.0f);
    EXPECT_EQ(expected, lines[1]);

    // Without totals the interval decides, so nothing is printed.
    EXPECT_EQ(String(HEADER), profiler_->PrintData(false, false, 10));
}

TEST_F(ProfilerTest, UnusedBlocksOnlyOnRequest)
{
    // Old runs only before BeginInterval and New only after it.
    profiler_->BeginFrame();
    profiler_->BeginBlock("Old");
    profiler_->EndBlock();
    profiler_->EndFrame();
    profiler_->BeginInterval();
    profiler_->BeginFrame();
    profiler_->BeginBlock("New");
    profiler_->EndBlock();
    profiler_->EndFrame();

    // By default only blocks that ran in the current interval are listed.
    std::vector<std::string> lines = BlockLines(profiler_->PrintData(false, false, 10), false);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(" New", lines[1].substr(0, 4));

    // With the first argument true, blocks without runs in the interval are listed too; Old,
    // created first, comes before New.
    lines = BlockLines(profiler_->PrintData(true, false, 10), false);
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ(" Old", lines[1].substr(0, 4));
    EXPECT_EQ(" New", lines[2].substr(0, 4));
    // A block without runs averages 0.
    unsigned count = 1;
    float average = 1;
    ASSERT_EQ(2, sscanf(lines[1].c_str() + 30, " %u %f", &count, &average));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0.0f, average);
}

TEST_F(ProfilerTest, DepthLimit)
{
    // Printed depths are RunFrame 0, A 1 and B 2.
    profiler_->BeginFrame();
    profiler_->BeginBlock("A");
    profiler_->BeginBlock("B");
    profiler_->EndBlock();
    profiler_->EndBlock();
    profiler_->EndFrame();

    struct Case
    {
        unsigned maxDepth;
        size_t lines;
    };
    // 0 counts as 1; the root is no level of its own.
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {0xffffffffu, 3}};
    // For example, depth 2 prints RunFrame and A only, while 4 and the largest unsigned value both
    // print all three rows, as there are only three levels.
    for (const Case& c : cases)
        EXPECT_EQ(c.lines, BlockLines(profiler_->PrintData(false, false, c.maxDepth), false).size()) << c.maxDepth;

    const std::vector<std::string> lines = BlockLines(profiler_->PrintData(false, false, 3), false);
    // Each level indents the name by one more space.
    EXPECT_EQ("RunFrame ", lines[0].substr(0, 9));
    EXPECT_EQ(" A ", lines[1].substr(0, 3));
    EXPECT_EQ("  B ", lines[2].substr(0, 4));
}

TEST_F(ProfilerTest, LongNamesAndDeepBlocksAreCut)
{
    profiler_->BeginFrame();
    // The name is longer than the 30-character field, and 40 nested Deep blocks push the indent
    // past it.
    profiler_->BeginBlock("AVeryLongBlockNameThatDoesNotFitTheColumn");
    profiler_->EndBlock();
    for (int depth = 0; depth < 40; ++depth)
        profiler_->BeginBlock("Deep");
    for (int depth = 0; depth < 40; ++depth)
        profiler_->EndBlock();
    profiler_->EndFrame();

    const std::vector<std::string> lines = BlockLines(profiler_->PrintData(false, false, 100), false);
    // RunFrame, the long-named block and 40 Deep blocks.
    ASSERT_EQ(42u, lines.size());
    // At depth 1 the name keeps 29 characters so that indent and name fill exactly 30.
    EXPECT_EQ(" AVeryLongBlockNameThatDoesNot ", lines[1].substr(0, 31));
    // Depth 29 leaves one character for the name; from depth 30 the column is blank.
    EXPECT_EQ(std::string(29, ' ') + "D ", lines[30].substr(0, 31));
    EXPECT_EQ(std::string(31, ' '), lines[31].substr(0, 31));
    // Column 30 is the separating space on every row, however deep or long the name.
    for (const std::string& line : lines)
        EXPECT_EQ(' ', line[30]);
}

TEST_F(ProfilerTest, DepthsBeyond255AreNeverPrinted)
{
    profiler_->BeginFrame();
    // 300 levels under RunFrame, deeper than the report prints even with no depth limit.
    for (int depth = 0; depth < 300; ++depth)
        profiler_->BeginBlock("Nested");
    for (int depth = 0; depth < 300; ++depth)
        profiler_->EndBlock();
    profiler_->EndFrame();

    // RunFrame at depth 0 and "Nested" at depths 1 to 255.
    EXPECT_EQ(256u, BlockLines(profiler_->PrintData(false, false, 0xffffffffu), false).size());
}

TEST_F(ProfilerTest, CountsAreCappedInTheReport)
{
    profiler_->BeginFrame();
    // 100001 runs in one frame, more than the five-digit count column can show.
    for (int run = 0; run < 100001; ++run)
    {
        profiler_->BeginBlock("Busy");
        profiler_->EndBlock();
    }
    profiler_->EndFrame();

    const ProfilerBlock* busy = Child(Child(profiler_->GetRootBlock(), "RunFrame"), "Busy");
    ASSERT_NE(nullptr, busy);
    // The stored count is not capped; only the printed value is.
    EXPECT_EQ(100001u, busy->intervalCount_);

    for (bool showTotal : {false, true})
    {
        const std::vector<std::string> lines = BlockLines(profiler_->PrintData(false, showTotal, 10), showTotal);
        ASSERT_EQ(2u, lines.size());
        unsigned count = 0;
        ASSERT_EQ(1, sscanf(lines[1].c_str() + 30, " %u", &count));
        EXPECT_EQ(99999u, count);
        if (showTotal)
        {
            unsigned totalCount = 0;
            float skip = 0;
            // In the totals layout the fifth number after the name is the total count, capped the
            // same way.
            ASSERT_EQ(5, sscanf(lines[1].c_str() + 30, " %u %f %f %f %u", &count, &skip, &skip, &skip, &totalCount));
            EXPECT_EQ(99999u, totalCount);
        }
    }
}

TEST(ProfilerThreaded, OtherThreadsAreIgnored)
{
    SharedPtr<Context> context(new Context());
    SharedPtr<Profiler> profiler(new Profiler(context));
    // The profiler is made and the frame opened on the test thread.
    profiler->BeginFrame();
    const ProfilerBlock* frame = profiler->GetCurrentBlock();

    // The extra EndBlock would close RunFrame if these calls were applied; instead calls from this
    // second thread add no child and leave the open frame current.
    std::thread worker([&profiler] {
        profiler->BeginBlock("Worker");
        profiler->EndBlock();
        profiler->EndBlock();
    });
    // Joined before checking, so the worker's calls have finished.
    worker.join();

    EXPECT_EQ(frame, profiler->GetCurrentBlock());
    EXPECT_EQ(0u, frame->children_.Size());
    profiler->EndFrame();
    EXPECT_EQ(1u, profiler->GetTotalFrames());
}
