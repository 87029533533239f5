/*
 * Drives the engine headless one frame at a time and checks the order and data of the frame
 * events, the frame rate limits, how the time step is measured, capped and smoothed, exit handling
 * and the refusal to run frames before a successful Initialize. FrameRecorder subscribes to the
 * six frame events, copies each event's name and data into records_ and can run an action_ that
 * edits the data in place. TestEngine makes AddFrameTime public so smoothing can be fed exact
 * microsecond values. SetUp builds a fresh context, engine and recorder and is called again by the
 * table-driven tests for each case; Initialize then starts the engine headless, without worker
 * threads, on a temporary resource prefix.
 */
#include <Morvek/Engine/Engine.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/InputEvents.h>
#include <Morvek/Foundation/Time.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace Morvek;
using MorvekTest::TempDirectory;

namespace
{

/// Records the frame events in the order they arrive, with a copy of their data, and runs an optional
/// action on each.
class FrameRecorder : public Object
{
    MORVEK_OBJECT(FrameRecorder, Object);

public:
    struct Record
    {
        std::string name;
        VariantMap data;

        /// The value of a parameter; empty when the event did not carry it.
        Variant Get(StringHash key) const
        {
            // Find is used because data is const here; looking up by key through the map's index
            // operator would need to insert.
            auto i = data.Find(key);
            return i != data.End() ? i->second_ : Variant();
        }
    };

    explicit FrameRecorder(Context* context) : Object(context)
    {
        // One handler serves all six events; HandleEvent turns the type back into a name.
        for (StringHash type : {E_BEGINFRAME, E_UPDATE, E_POSTUPDATE, E_RENDERUPDATE, E_POSTRENDERUPDATE, E_ENDFRAME})
            SubscribeToEvent(type, MORVEK_HANDLER(FrameRecorder, HandleEvent));
    }

    std::vector<Record> records_;
    std::function<void(const std::string&, VariantMap&)> action_;

    std::vector<std::string> Names() const
    {
        std::vector<std::string> ret;
        for (const Record& record : records_)
            ret.push_back(record.name);
        return ret;
    }

    /// The time steps of every "BeginFrame" so far.
    std::vector<float> BeginFrameTimeSteps() const
    {
        std::vector<float> ret;
        for (const Record& record : records_)
        {
            if (record.name == "BeginFrame")
                ret.push_back(record.Get(BeginFrame::P_TIMESTEP).GetFloat());
        }
        return ret;
    }

private:
    void HandleEvent(StringHash eventType, VariantMap& eventData)
    {
        // A linear search over the six types; an unknown type is recorded as "?".
        static const StringHash types[] = {E_BEGINFRAME, E_UPDATE, E_POSTUPDATE, E_RENDERUPDATE, E_POSTRENDERUPDATE,
            E_ENDFRAME};
        static const char* names[] = {"BeginFrame", "Update", "PostUpdate", "RenderUpdate", "PostRenderUpdate",
            "EndFrame"};
        std::string name = "?";
        for (unsigned i = 0; i < 6; ++i)
        {
            if (eventType == types[i])
                name = names[i];
        }
        // The copy is taken before the action runs, so an edit the action makes shows up in the
        // records of later events, not in this one.
        records_.push_back({name, eventData});
        if (action_)
            action_(name, eventData);
    }
};

/// Exposes the frame-time bookkeeping to feed it chosen frame times.
class TestEngine : public Engine
{
public:
    using Engine::AddFrameTime;
    using Engine::Engine;
};

class EngineFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both folders must exist under the prefix for Initialize to succeed; the last test points
        // the prefix at a missing folder to make it fail.
        std::filesystem::create_directories(dir_ / "Data");
        std::filesystem::create_directories(dir_ / "CoreData");
        // Also called again inside a test: the objects go before the context they live in.
        recorder_.Reset();
        engine_.Reset();
        context_ = new Context();
        engine_ = new TestEngine(context_);
        recorder_ = new FrameRecorder(context_);
    }

    void Initialize()
    {
        VariantMap parameters;
        parameters["Headless"] = true;
        parameters["WorkerThreads"] = false;
        parameters["ResourcePrefixPath"] = String(dir_.Path().c_str());
        ASSERT_TRUE(engine_->Initialize(parameters));
    }

    TempDirectory dir_;
    SharedPtr<Context> context_;
    SharedPtr<TestEngine> engine_;
    SharedPtr<FrameRecorder> recorder_;
};

}

TEST_F(EngineFrame, EventsInOrderWithTheirData)
{
    Initialize();
    engine_->SetMaxFps(0);
    engine_->RunFrame();
    engine_->RunFrame();

    const std::vector<std::string> frame{"BeginFrame", "Update", "PostUpdate", "RenderUpdate", "PostRenderUpdate",
        "EndFrame"};
    std::vector<std::string> expected = frame;
    expected.insert(expected.end(), frame.begin(), frame.end());
    ASSERT_EQ(recorder_->Names(), expected);

    const auto& records = recorder_->records_;
    // The first frame's time step is 0, in "BeginFrame" and in the update events.
    EXPECT_EQ(records[0].Get(BeginFrame::P_FRAMENUMBER), Variant(1));
    for (unsigned i = 0; i < 5; ++i)
        EXPECT_EQ(records[i].Get(Update::P_TIMESTEP), Variant(0.0f)) << records[i].name;
    // The sixth event is "EndFrame", which carries no data at all.
    EXPECT_EQ(records[5].data.Size(), 0u);

    // The second frame carries the first frame's measured time everywhere.
    EXPECT_EQ(records[6].Get(BeginFrame::P_FRAMENUMBER), Variant(2));
    // The measured time of the first frame, reused below as the expected step of every update
    // event in the second frame.
    const float second = records[6].Get(BeginFrame::P_TIMESTEP).GetFloat();
    EXPECT_GT(second, 0.0f);
    // Indices 7 to 10 are Update to PostRenderUpdate of the second frame, each carrying only the
    // time step.
    for (unsigned i = 7; i < 11; ++i)
    {
        EXPECT_EQ(records[i].data.Size(), 1u) << records[i].name;
        EXPECT_EQ(records[i].Get(Update::P_TIMESTEP), Variant(second)) << records[i].name;
    }
    EXPECT_EQ(context_->GetSubsystem<Time>()->GetFrameNumber(), 2u);
    EXPECT_EQ(context_->GetSubsystem<Time>()->GetTimeStep(), second);
}

TEST_F(EngineFrame, ReceiverChangesTheTimeStepForTheEventsThatFollow)
{
    Initialize();
    engine_->SetMaxFps(0);
    // The edit lands in a map that RenderUpdate and PostRenderUpdate then receive, so they see
    // 0.5, while the earlier Update still saw 0.
    recorder_->action_ = [](const std::string& name, VariantMap& data) {
        if (name == "PostUpdate")
            data[Update::P_TIMESTEP] = 0.5f;
    };
    engine_->RunFrame();
    const auto& records = recorder_->records_;
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[1].Get(Update::P_TIMESTEP).GetFloat(), 0.0f);
    EXPECT_EQ(records[3].Get(Update::P_TIMESTEP).GetFloat(), 0.5f);
    EXPECT_EQ(records[4].Get(Update::P_TIMESTEP).GetFloat(), 0.5f);
    // The engine's own time step is not touched.
    EXPECT_LT(engine_->GetNextTimeStep(), 0.5f);
}

TEST_F(EngineFrame, LimiterHoldsFramesToTheLimit)
{
    // Headless there is never input focus, so the lower of the two limits applies. Frames never end early,
    // so these are lower bounds only.
    struct Case
    {
        const char* what;
        int maxFps;
        int maxInactiveFps;
        float minTimeStep;
    };
    const std::vector<Case> cases{
        {"defaults: the unfocused limit", 200, 60, 16666e-6f},
        {"the focused limit when lower", 20, 60, 0.05f},
        {"the unfocused limit when lower", 200, 25, 0.04f},
    };
    for (const Case& item : cases)
    {
        // Rebuilding the context and engine resets the frame count and the limits for each case.
        SetUp();
        Initialize();
        engine_->SetMaxFps(item.maxFps);
        engine_->SetMaxInactiveFps(item.maxInactiveFps);
        for (int i = 0; i < 4; ++i)
            engine_->RunFrame();
        const std::vector<float> steps = recorder_->BeginFrameTimeSteps();
        ASSERT_EQ(steps.size(), 4u) << item.what;
        EXPECT_EQ(steps[0], 0.0f) << item.what;
        for (unsigned i = 1; i < steps.size(); ++i)
        {
            EXPECT_GE(steps[i], item.minTimeStep) << item.what << " frame " << i;
            // A loose upper bound so that a slow machine does not fail the case.
            EXPECT_LE(steps[i], 0.1f) << item.what << " frame " << i;
        }
    }
}

TEST_F(EngineFrame, NoLimitWhenTheUnfocusedLimitIsOff)
{
    // Would wait a whole second per frame if the unfocused limit of 0 were taken as a limit.
    Initialize();
    // A limit of 1 frame per second would hold each frame to a whole second, so a step under 0.9 s
    // shows that it was not applied.
    engine_->SetMaxFps(1);
    engine_->SetMaxInactiveFps(0);
    engine_->SetMinFps(0);
    engine_->RunFrame();
    engine_->RunFrame();
    EXPECT_LT(engine_->GetNextTimeStep(), 0.9f);
}

TEST_F(EngineFrame, MeasuredFrameTimeIsCapped)
{
    struct Case
    {
        const char* what;
        int minFps;
        float minTimeStep;
        float maxTimeStep;
    };
    const std::vector<Case> cases{
        {"capped at a tenth of a second", 10, 0.1f, 0.1f},
        {"not capped", 0, 0.15f, 100.0f},
    };
    for (const Case& item : cases)
    {
        SetUp();
        Initialize();
        engine_->SetMinFps(item.minFps);
        // Smoothing of 1 makes the next time step the single measured frame, without averaging.
        engine_->SetTimeStepSmoothing(1);
        recorder_->action_ = [](const std::string& name, VariantMap&) {
            if (name == "Update")
                Time::Sleep(150);
        };
        engine_->RunFrame();
        EXPECT_GE(engine_->GetNextTimeStep(), item.minTimeStep) << item.what;
        EXPECT_LE(engine_->GetNextTimeStep(), item.maxTimeStep) << item.what;
    }
}

TEST_F(EngineFrame, TimeStepIsTheMeanOfTheLastFrames)
{
    Initialize();
    struct Step
    {
        long long elapsedUSec;
        float timeStep;
    };
    // Two known frame times or fewer: the newest; then the mean of the last two.
    const std::vector<Step> steps{{10000, 0.010f}, {30000, 0.030f}, {20000, 0.025f}, {40000, 0.030f}};
    for (const Step& step : steps)
    {
        // Worked: 10000 µs gives 0.010; 30000 gives 0.030; then (30000 + 20000) / 2 = 25000 µs
        // gives 0.025, and (20000 + 40000) / 2 gives 0.030.
        engine_->AddFrameTime(step.elapsedUSec);
        EXPECT_FLOAT_EQ(engine_->GetNextTimeStep(), step.timeStep) << step.elapsedUSec;
    }

    engine_->SetTimeStepSmoothing(3);
    engine_->AddFrameTime(50000);
    EXPECT_EQ(engine_->GetNextTimeStep(), 0.05f); // only two known
    engine_->AddFrameTime(10000);
    // The mean of the last three frames: 40000, 50000 and 10000 µs average about 0.0333 s.
    EXPECT_FLOAT_EQ(engine_->GetNextTimeStep(), (0.04f + 0.05f + 0.01f) / 3.0f);

    engine_->SetTimeStepSmoothing(1);
    // With the minimum frame rate left as Initialize set it, a 250 ms frame is capped to 0.1 s;
    // once the minimum is 0, the same frame gives 0.25 s.
    engine_->AddFrameTime(250000);
    EXPECT_FLOAT_EQ(engine_->GetNextTimeStep(), 0.1f);
    engine_->SetMinFps(0);
    engine_->AddFrameTime(250000);
    EXPECT_FLOAT_EQ(engine_->GetNextTimeStep(), 0.25f);
}

TEST_F(EngineFrame, SettersClamp)
{
    // Smoothing is clamped to the range 1 to 20, and negative frame rate limits become 0.
    engine_->SetTimeStepSmoothing(0);
    EXPECT_EQ(engine_->GetTimeStepSmoothing(), 1);
    engine_->SetTimeStepSmoothing(25);
    EXPECT_EQ(engine_->GetTimeStepSmoothing(), 20);
    engine_->SetTimeStepSmoothing(7);
    EXPECT_EQ(engine_->GetTimeStepSmoothing(), 7);
    engine_->SetMaxFps(-5);
    EXPECT_EQ(engine_->GetMaxFps(), 0);
    engine_->SetMaxInactiveFps(-1);
    EXPECT_EQ(engine_->GetMaxInactiveFps(), 0);
    engine_->SetMinFps(-10);
    EXPECT_EQ(engine_->GetMinFps(), 0);
    engine_->SetMaxFps(144);
    EXPECT_EQ(engine_->GetMaxFps(), 144);
    engine_->SetPauseMinimized(true);
    EXPECT_TRUE(engine_->GetPauseMinimized());
    engine_->SetAutoExit(false);
    EXPECT_FALSE(engine_->GetAutoExit());
}

TEST_F(EngineFrame, UninitializedLimiterKeepsTheTimeStep)
{
    // Called before Initialize, the limiter leaves the time step at 0.
    engine_->ApplyFrameLimit();
    EXPECT_EQ(engine_->GetNextTimeStep(), 0.0f);
}

TEST_F(EngineFrame, ExitRequestedEndsTheLoopAfterTheFrame)
{
    Initialize();
    engine_->SetMaxFps(0);
    // The exit request is sent from inside Update, halfway through the frame.
    recorder_->action_ = [this](const std::string& name, VariantMap&) {
        if (name == "Update")
            recorder_->SendEvent(E_EXITREQUESTED);
    };
    engine_->RunFrame();
    EXPECT_TRUE(engine_->IsExiting());
    // The frame in progress completes.
    EXPECT_EQ(recorder_->Names().size(), 6u);
    EXPECT_EQ(recorder_->Names().back(), "EndFrame");

    // Once exiting, RunFrame sends no events and does not advance the frame number.
    engine_->RunFrame();
    EXPECT_EQ(recorder_->Names().size(), 6u);
    EXPECT_EQ(context_->GetSubsystem<Time>()->GetFrameNumber(), 1u);
}

TEST_F(EngineFrame, WithoutAutoExitOnlyExitEnds)
{
    Initialize();
    engine_->SetMaxFps(0);
    engine_->SetAutoExit(false);
    // With auto exit off, the request is ignored and frames keep running until Exit is called
    // directly.
    recorder_->SendEvent(E_EXITREQUESTED);
    EXPECT_FALSE(engine_->IsExiting());
    engine_->RunFrame();
    EXPECT_EQ(recorder_->Names().size(), 6u);

    engine_->Exit();
    EXPECT_TRUE(engine_->IsExiting());
    engine_->RunFrame();
    EXPECT_EQ(recorder_->Names().size(), 6u);
}

TEST_F(EngineFrame, PauseMinimizedKeepsUpdatingHeadless)
{
    // Headless there is no window to be minimised.
    Initialize();
    engine_->SetMaxFps(0);
    engine_->SetPauseMinimized(true);
    engine_->RunFrame();
    EXPECT_EQ(recorder_->Names().size(), 6u);
}

TEST_F(EngineFrame, NoFrameWithoutAWindow)
{
    // Not initialised and not headless: there is no window, so the engine exits at once.
    engine_->RunFrame();
    EXPECT_TRUE(engine_->IsExiting());
    EXPECT_TRUE(recorder_->records_.empty());
}

TEST_F(EngineFrame, FramesBeforeASuccessfulInitializeAreReportedOnce)
{
    // Never initialised, and initialised headless without its resource folders: neither runs a frame, however
    // often it is asked, and each engine says why once.
    const std::string report =
        "Engine: RunFrame called before a successful Initialize: no frame runs, and the engine is exiting";
    // Runs both cases on a freshly built engine: one never initialised, one whose Initialize
    // failed.
    for (const bool failedInitialize : {false, true})
    {
        SetUp();
        DiagnosticCapture capture;
        if (failedInitialize)
        {
            VariantMap parameters;
            parameters["Headless"] = true;
            parameters["WorkerThreads"] = false;
            parameters["ResourcePrefixPath"] = String((dir_ / "Missing").c_str());
            ASSERT_FALSE(engine_->Initialize(parameters));
            // Discards what the failed Initialize reported, so the capture holds only what
            // RunFrame writes.
            capture.TakeText();
        }
        engine_->RunFrame();
        engine_->RunFrame();
        EXPECT_TRUE(engine_->IsExiting()) << failedInitialize;
        EXPECT_TRUE(recorder_->records_.empty()) << failedInitialize;
        EXPECT_EQ(context_->GetSubsystem<Time>()->GetFrameNumber(), 0u) << failedInitialize;
        // RunFrame was called twice, but the captured text is the report exactly once.
        EXPECT_EQ(std::string(capture.GetText().CString()), report) << failedInitialize;
    }
}
