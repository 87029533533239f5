// Hierarchical frame profiler.
#pragma once

#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Object.h>
#include <Morvek/Foundation/PODVector.h>

#include <memory>

namespace Morvek
{

/// One named block of the profiler's tree with its timings in microseconds: the running frame, the last
/// finished frame, the current reporting interval and the whole run.
class ProfilerBlock
{
public:
    /// A block under the parent (null for the root) with a copy of the name (null for none).
    ProfilerBlock(ProfilerBlock* parent, const char* name);
    /// Deletes the children.
    ~ProfilerBlock();

    ProfilerBlock(const ProfilerBlock&) = delete;
    ProfilerBlock& operator=(const ProfilerBlock&) = delete;

    /// Start a run of the block.
    void Begin()
    {
        timer_.Reset();
        ++count_;
    }

    /// Finish a run: add its time to the frame.
    void End()
    {
        const long long time = timer_.GetUSec(false);
        if (time > maxTime_)
            maxTime_ = time;
        time_ += time;
    }

    /// Move the frame's figures into the last-frame, interval and total figures and clear them, for this
    /// block and the blocks below it.
    void EndFrame();
    /// Clear the interval figures of this block and the blocks below it.
    void BeginInterval();

    /// The child of that exact name, created when there is none.
    ProfilerBlock* GetChild(const char* name);

    /// The name, or null when created without one.
    const char* GetName() const { return name_.get(); }

    std::unique_ptr<char[]> name_;
    HiresTimer timer_;
    long long time_ = 0;
    long long maxTime_ = 0;
    unsigned count_ = 0;
    ProfilerBlock* parent_;
    /// Owned.
    PODVector<ProfilerBlock*> children_;
    long long frameTime_ = 0;
    long long frameMaxTime_ = 0;
    unsigned frameCount_ = 0;
    long long intervalTime_ = 0;
    long long intervalMaxTime_ = 0;
    unsigned intervalCount_ = 0;
    long long totalTime_ = 0;
    long long totalMaxTime_ = 0;
    unsigned totalCount_ = 0;
};

/// Times named, nested blocks per frame, per reporting interval and over the whole run, and prints them
/// as a table. Blocks are opened and closed on the main thread only; calls from other threads are ignored.
class Profiler : public Object
{
    MORVEK_OBJECT(Profiler, Object);

public:
    explicit Profiler(Context* context);
    ~Profiler() override;

    /// Open a child block of the current block.
    void BeginBlock(const char* name);
    /// Close the current block.
    void EndBlock();
    /// Close the running frame and open the next one's "RunFrame" block.
    void BeginFrame();
    /// Close the running frame and accumulate its figures.
    void EndFrame();
    /// Start a new reporting interval.
    void BeginInterval();

    /// The report: one line per block, in tree order.
    String PrintData(bool showUnused = false, bool showTotal = false, unsigned maxDepth = 0xffffffffu) const;

    /// The block open now; the root when none is.
    const ProfilerBlock* GetCurrentBlock() const { return current_; }
    /// The root of the tree, which collects no figures of its own.
    const ProfilerBlock* GetRootBlock() const { return root_; }
    /// Frames since the last BeginInterval.
    unsigned GetIntervalFrames() const { return intervalFrames_; }
    /// Frames since the start (0 is skipped when the count wraps).
    unsigned GetTotalFrames() const { return totalFrames_; }

private:
    void PrintData(const ProfilerBlock* block, String& output, unsigned depth, unsigned maxDepth, bool showUnused,
        bool showTotal) const;

    ProfilerBlock* current_;
    /// Owned.
    ProfilerBlock* root_;
    unsigned intervalFrames_;
    unsigned totalFrames_;
};

}
