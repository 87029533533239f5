/*
 * Times named, nested blocks of main-thread work and prints them as a table. Blocks form a tree
 * owned from root_: BeginBlock finds or creates the named child of the current block and makes it
 * current, and EndBlock climbs back to its parent. BeginFrame opens a "RunFrame" block under the
 * root. EndFrame closes it and has every block fold that frame's time and count into its frame,
 * interval and whole-run figures, while BeginInterval zeros the interval figures. PrintData walks
 * the tree depth first, printing either interval figures or last-frame and whole-run figures.
 */
#include <Morvek/Foundation/Profiler.h>

#include <Morvek/Foundation/Thread.h>

#include <cstdio>
#include <cstring>

namespace Morvek
{

namespace
{

/// Counts are printed in five columns.
const unsigned MAX_PRINTED_COUNT = 99999;
/// Deeper levels are never printed, whatever depth is asked for.
const unsigned MAX_PRINTED_DEPTH = 256;
/// Width of the name column.
const unsigned NAME_WIDTH = 30;

// Times are divided by 1000 for printing, so 1250 becomes 1.250.
float ToMilliseconds(long long microseconds) { return (float)microseconds / 1000.0f; }

} // namespace

ProfilerBlock::ProfilerBlock(ProfilerBlock* parent, const char* name) : parent_(parent)
{
    // A null name stays null; name_ holds its own copy, so the caller's string need not outlive
    // the block.
    if (name)
    {
        const size_t length = strlen(name);
        name_.reset(new char[length + 1]);
        memcpy(name_.get(), name, length + 1);
    }
}

ProfilerBlock::~ProfilerBlock()
{
    // Each block owns its children, so deleting root_ frees the whole tree.
    for (ProfilerBlock* child : children_)
        delete child;
}

void ProfilerBlock::EndFrame()
{
    // The finished frame's figures are kept for printing and added into the interval and whole-run
    // sums, keeping the larger maximum; then they are zeroed for the next frame.
    frameTime_ = time_;
    frameMaxTime_ = maxTime_;
    frameCount_ = count_;
    intervalTime_ += time_;
    if (maxTime_ > intervalMaxTime_)
        intervalMaxTime_ = maxTime_;
    intervalCount_ += count_;
    totalTime_ += time_;
    if (maxTime_ > totalMaxTime_)
        totalMaxTime_ = maxTime_;
    totalCount_ += count_;
    time_ = 0;
    maxTime_ = 0;
    count_ = 0;

    for (ProfilerBlock* child : children_)
        child->EndFrame();
}

void ProfilerBlock::BeginInterval()
{
    intervalTime_ = 0;
    intervalMaxTime_ = 0;
    intervalCount_ = 0;

    for (ProfilerBlock* child : children_)
        child->BeginInterval();
}

ProfilerBlock* ProfilerBlock::GetChild(const char* name)
{
    for (ProfilerBlock* child : children_)
    {
        const char* childName = child->GetName();
        // Names match by pointer or by content, and a null name matches only another null name. An
        // unknown name gets a new child, so a block created once is found again on later frames.
        if (childName == name || (childName && name && !strcmp(childName, name)))
            return child;
    }

    ProfilerBlock* child = new ProfilerBlock(this, name);
    children_.Push(child);
    return child;
}

Profiler::Profiler(Context* context) :
    Object(context),
    current_(nullptr),
    root_(nullptr),
    intervalFrames_(0),
    totalFrames_(0)
{
    root_ = new ProfilerBlock(nullptr, "Root");
    current_ = root_;
}

Profiler::~Profiler() { delete root_; }

void Profiler::BeginBlock(const char* name)
{
    // Calls from other threads are ignored, so only the main thread ever changes the tree.
    if (!Thread::IsMainThread())
        return;

    current_ = current_->GetChild(name);
    current_->Begin();
}

void Profiler::EndBlock()
{
    if (!Thread::IsMainThread())
        return;

    // An extra EndBlock at the root does nothing, so unbalanced calls never climb past it.
    if (current_ != root_)
    {
        current_->End();
        current_ = current_->parent_;
    }
}

void Profiler::BeginFrame()
{
    // A frame still open (no EndFrame since the last BeginFrame) is closed first.
    EndFrame();
    BeginBlock("RunFrame");
}

void Profiler::EndFrame()
{
    // With no frame open, nothing is folded and the frame counters stay as they are.
    if (current_ == root_)
        return;

    // Closes only the current block; root_->EndFrame then folds every block, and resetting
    // current_ to the root abandons any block still left open.
    EndBlock();
    ++intervalFrames_;
    ++totalFrames_;
    // If totalFrames_ wraps to zero it is set to 1, so it stays nonzero after the first frame.
    if (!totalFrames_)
        ++totalFrames_;
    root_->EndFrame();
    current_ = root_;
}

void Profiler::BeginInterval()
{
    root_->BeginInterval();
    intervalFrames_ = 0;
}

String Profiler::PrintData(bool showUnused, bool showTotal, unsigned maxDepth) const
{
    String output;

    if (!showTotal)
        output += "Block                            Cnt     Avg      Max     Frame     Total\n\n";
    else
    {
        output +=
            "Block                                       Last frame                       Whole execution time\n\n";
        output +=
            "                                 Cnt     Avg      Max      Total      Cnt      Avg       Max        Total\n\n";
    }

    // Depth counts from 0 below the root, so a maxDepth of 1 prints only the root's children. A
    // maxDepth of 0 is raised to 1, and anything above MAX_PRINTED_DEPTH is lowered to it.
    if (!maxDepth)
        maxDepth = 1;
    if (maxDepth > MAX_PRINTED_DEPTH)
        maxDepth = MAX_PRINTED_DEPTH;

    PrintData(root_, output, 0, maxDepth, showUnused, showTotal);
    return output;
}

void Profiler::PrintData(const ProfilerBlock* block, String& output, unsigned depth, unsigned maxDepth, bool showUnused,
    bool showTotal) const
{
    if (depth >= maxDepth)
        return;

    // The root prints nothing and does not count as a level.
    if (block != root_)
    {
        // A block with no calls in this interval, or for totals none ever, is skipped unless
        // showUnused is set; its children are still visited.
        if (showUnused || block->intervalCount_ || (showTotal && block->totalCount_))
        {
            char name[NAME_WIDTH + 1];
            memset(name, ' ', NAME_WIDTH);
            name[NAME_WIDTH] = 0;
            // Names are indented by depth and cut to the remaining width. At depth 2, "Render"
            // fills columns 2 to 7 and spaces pad the rest to 30; from depth 30 on, the name is
            // all spaces.
            if (depth < NAME_WIDTH)
            {
                const char* blockName = block->GetName() ? block->GetName() : "";
                const size_t length = strlen(blockName);
                const size_t room = NAME_WIDTH - depth;
                memcpy(name + depth, blockName, length < room ? length : room);
            }

            char line[512];
            if (!showTotal)
            {
                const unsigned count = block->intervalCount_;
                // Integer division: 5000 over 4 calls gives 1250, printed as 1.250. Frame spreads
                // the interval time over the interval's frames, with 0 frames treated as 1.
                const long long average = count ? block->intervalTime_ / count : 0;
                const long long frame = block->intervalTime_ / (intervalFrames_ ? intervalFrames_ : 1);
                snprintf(line, sizeof line, "%s %5u %8.3f %8.3f %8.3f %9.3f\n", name,
                    count < MAX_PRINTED_COUNT ? count : MAX_PRINTED_COUNT, ToMilliseconds(average),
                    ToMilliseconds(block->intervalMaxTime_), ToMilliseconds(frame),
                    ToMilliseconds(block->intervalTime_));
            }
            else
            {
                const unsigned frameCount = block->frameCount_;
                const unsigned totalCount = block->totalCount_;
                const long long frameAverage = frameCount ? block->frameTime_ / frameCount : 0;
                const long long totalAverage = totalCount ? block->totalTime_ / totalCount : 0;
                snprintf(line, sizeof line, "%s %5u %8.3f %8.3f %9.3f  %7u %9.3f %9.3f %11.3f\n", name,
                    frameCount < MAX_PRINTED_COUNT ? frameCount : MAX_PRINTED_COUNT, ToMilliseconds(frameAverage),
                    ToMilliseconds(block->frameMaxTime_), ToMilliseconds(block->frameTime_),
                    totalCount < MAX_PRINTED_COUNT ? totalCount : MAX_PRINTED_COUNT, ToMilliseconds(totalAverage),
                    ToMilliseconds(block->totalMaxTime_), ToMilliseconds(block->totalTime_));
            }
            output += line;
        }
        // Depth grows for every non-root block, printed or not, so the children's indent and the
        // maxDepth cut do not depend on whether this line was shown.
        ++depth;
    }

    for (const ProfilerBlock* child : block->children_)
        PrintData(child, output, depth, maxDepth, showUnused, showTotal);
}

}
