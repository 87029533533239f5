// The GPU object registry, device loss and restore, and walks that survive objects coming and going.
#include <Morvek/Foundation/GraphicsEvents.h>
#include <Morvek/GraphicsDevice/GPUObject.h>
#include <Morvek/GraphicsDevice/VertexBuffer.h>

#include <Common/GraphicsHarness.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

using Journal = std::vector<std::string>;

/// A GPU object that writes what it is told into a journal and can run an action when it loses the device.
class RecordingObject : public GPUObject
{
public:
    RecordingObject(Graphics* graphics, Journal& journal, const std::string& name) :
        GPUObject(graphics),
        journal_(journal),
        name_(name)
    {
        RegisterWithGraphics();
    }
    ~RecordingObject() override { UnregisterFromGraphics(); }

    void OnDeviceLost() override
    {
        GPUObject::OnDeviceLost();
        journal_.push_back(name_ + " lost");
        if (onLost_)
            onLost_();
    }
    void OnDeviceReset() override { journal_.push_back(name_ + " reset"); }
    void Release() override { journal_.push_back(name_ + " release"); }

    std::function<void()> onLost_;

private:
    Journal& journal_;
    std::string name_;
};

/// Writes "DeviceLost" and "DeviceReset" into the journal and runs an action on "DeviceLost".
class DeviceEventRecorder : public Object
{
    MORVEK_OBJECT(DeviceEventRecorder, Object);

public:
    DeviceEventRecorder(Context* context, Journal& journal) : Object(context), journal_(journal)
    {
        SubscribeToEvent(E_DEVICELOST, MORVEK_HANDLER(DeviceEventRecorder, HandleLost));
        SubscribeToEvent(E_DEVICERESET, MORVEK_HANDLER(DeviceEventRecorder, HandleReset));
    }

    void HandleLost(StringHash, VariantMap&)
    {
        journal_.push_back("DeviceLost");
        if (onLost_)
            onLost_();
    }
    void HandleReset(StringHash, VariantMap&) { journal_.push_back("DeviceReset"); }

    std::function<void()> onLost_;

private:
    Journal& journal_;
};

class GPUObjectTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (!HasFatalFailure())
            recorder_ = new DeviceEventRecorder(context_, journal_);
    }

    std::unique_ptr<RecordingObject> Make(const std::string& name)
    {
        return std::make_unique<RecordingObject>(graphics_, journal_, name);
    }

    Journal journal_;
    SharedPtr<DeviceEventRecorder> recorder_;
};

}

TEST_F(GPUObjectTest, RegistryKeepsOrder)
{
    auto a = Make("A");
    auto b = Make("B");
    auto c = Make("C");
    EXPECT_EQ(graphics_->GetGPUObjects(), (PODVector<GPUObject*>{a.get(), b.get(), c.get()}));
    b.reset();
    EXPECT_EQ(graphics_->GetGPUObjects(), (PODVector<GPUObject*>{a.get(), c.get()}));
    EXPECT_EQ(a->GetGraphics(), graphics_.Get());

    // Objects that outlive the device no longer reach it.
    DestroyGraphics();
    EXPECT_EQ(a->GetGraphics(), nullptr);
}

TEST_F(GPUObjectTest, LossAndResetReachEveryObjectInOrder)
{
    auto a = Make("A");
    auto b = Make("B");
    OpenWindow(200, 100);
    EXPECT_EQ(journal_, (Journal{"A reset", "B reset", "DeviceReset"}));

    journal_.clear();
    ASSERT_TRUE(graphics_->SetMode(220, 100));
    EXPECT_EQ(journal_, (Journal{"A lost", "B lost", "DeviceLost", "A reset", "B reset", "DeviceReset"}));

    journal_.clear();
    graphics_->Close();
    EXPECT_EQ(journal_, (Journal{"A release", "B release"}));
    EXPECT_TRUE(graphics_->GetGPUObjects().Empty());
}

// An object's loss handling destroys an object already told and one still waiting: the walk neither
// touches the destroyed one nor skips or repeats the others.
TEST_F(GPUObjectTest, WalkSurvivesObjectsDestroyedMidWalk)
{
    auto a = Make("A");
    auto b = Make("B");
    auto c = Make("C");
    auto d = Make("D");
    OpenWindow(200, 100);
    c->onLost_ = [&] {
        a.reset();
        d.reset();
    };

    journal_.clear();
    ASSERT_TRUE(graphics_->SetMode(220, 100));
    EXPECT_EQ(journal_, (Journal{"A lost", "B lost", "C lost", "DeviceLost", "B reset", "C reset", "DeviceReset"}));
    EXPECT_EQ(graphics_->GetGPUObjects(), (PODVector<GPUObject*>{b.get(), c.get()}));
}

// Objects made during a walk are not visited by it, but by the next one.
TEST_F(GPUObjectTest, ObjectsMadeDuringWalkWaitForTheNext)
{
    auto a = Make("A");
    std::unique_ptr<RecordingObject> late;
    OpenWindow(200, 100);
    a->onLost_ = [&] {
        if (!late)
            late = Make("Late");
    };

    journal_.clear();
    ASSERT_TRUE(graphics_->SetMode(220, 100));
    EXPECT_EQ(journal_, (Journal{"A lost", "DeviceLost", "A reset", "Late reset", "DeviceReset"}));
}

// A "DeviceLost" handler that creates and drops a buffer while the objects are walked.
TEST_F(GPUObjectTest, DeviceLostHandlerCreatesAndDropsBuffer)
{
    auto a = Make("A");
    SharedPtr<VertexBuffer> kept(new VertexBuffer(context_));
    kept->SetShadowed(true);
    ASSERT_TRUE(kept->SetSize(3, MASK_POSITION));
    const float positions[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(kept->SetData(positions));
    OpenWindow(200, 100);

    bool ran = false;
    recorder_->onLost_ = [&] {
        SharedPtr<VertexBuffer> temporary(new VertexBuffer(context_));
        temporary->SetShadowed(true);
        EXPECT_TRUE(temporary->SetSize(2, MASK_POSITION));
        EXPECT_TRUE(temporary->SetData(positions));
        ran = true;
    };
    ASSERT_TRUE(graphics_->SetMode(220, 100));
    EXPECT_TRUE(ran);
    EXPECT_EQ(graphics_->GetGPUObjects().Size(), 2u);
    EXPECT_NE(kept->GetGPUObjectName(), 0u);
    EXPECT_FALSE(kept->IsDataLost());
}

TEST_F(GPUObjectTest, DataLostFlagUntilCleared)
{
    auto a = Make("A");
    EXPECT_FALSE(a->IsDataLost());
    EXPECT_FALSE(a->HasPendingData());
    a->ClearDataLost();
    EXPECT_FALSE(a->IsDataLost());
    EXPECT_EQ(a->GetGPUObjectName(), 0u);
}
