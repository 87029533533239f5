// Checks that the zone inside test, both light sort values and light limiting allocate nothing once warm.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include "AllocationTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Morvek;
using namespace MorvekTest;

namespace
{

// A geometry drawable whose local bounds are fixed at -1 to 1 on each axis, so it gives lights and
// zones something to be tested against.
class LitBox : public Drawable
{
    MORVEK_OBJECT(LitBox, Drawable);

public:
    explicit LitBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
    {
        boundingBox_ = BoundingBox(-1.0f, 1.0f);
    }

protected:
    // Recomputes the world box from the local box and the node's current world transform, so the
    // box follows its node.
    void OnWorldBoundingBoxUpdate() override
    {
        worldBoundingBox_ = boundingBox_.Transformed(GetNode()->GetWorldTransform());
    }
};

}

TEST(LightZoneAllocation, InsideTestsSortValuesAndLimitingAllocateNothingWhenWarm)
{
    SharedPtr<Context> context(new Context());
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);
    context->RegisterFactory<LitBox>();
    SharedPtr<Scene> scene(new Scene(context));
    scene->CreateComponent<Octree>();

    std::vector<Zone*> zones;
    // Sixteen zones on a 4 by 4 grid 20 units apart, each a box from -15 to 15, so neighbours
    // overlap by 10 units. Each is turned i*20 about the up axis, and priorities cycle 0, 1, 2.
    // For example, i=5 sits at (20, 0, 20) with priority 2.
    for (int i = 0; i < 16; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetTransform(Vector3((float)(i % 4) * 20.0f, 0.0f, (float)(i / 4) * 20.0f),
            Quaternion((float)i * 20.0f, Vector3::UP), 1.0f);
        auto* zone = node->CreateComponent<Zone>();
        zone->SetBoundingBox(BoundingBox(-15.0f, 15.0f));
        zone->SetPriority(i % 3);
        zones.push_back(zone);
    }
    std::vector<Light*> lights;
    // Nine lights along x at 0, 3, ... 24, with types cycling through the first three LightType
    // values by i % 3.
    for (int i = 0; i < 9; ++i)
    {
        Node* node = scene->CreateChild();
        node->SetPosition(Vector3((float)i * 3.0f, 2.0f, 1.0f));
        auto* light = node->CreateComponent<Light>();
        light->SetLightType((LightType)(i % 3));
        lights.push_back(light);
    }
    auto* box = scene->CreateChild()->CreateComponent<LitBox>();
    box->SetMaxLights(2);

    // Counts hits over the warm-up frame and all ten measured frames together.
    unsigned inside = 0;
    auto frame = [&] {
        // There are 200 sample points on a 20 by 10 grid, with x from -10 to 66 in steps of 4 and
        // z from -10 to 62 in steps of 8. For example, p=25 gives (10, 0, -2).
        for (int p = 0; p < 200; ++p)
        {
            const Vector3 point((float)(p % 20) * 4.0f - 10.0f, 0.0f, (float)(p / 20) * 8.0f - 10.0f);
            for (Zone* zone : zones)
                inside += zone->IsInside(point);
        }
        for (Light* light : lights)
            light->SetIntensitySortValue(light->GetNode()->GetPosition().Length());
        // Clearing first makes every frame add the same nine lights, so limiting sees identical
        // input each time.
        box->ClearLights();
        for (Light* light : lights)
            box->AddLight(light);
        box->LimitLights();
        box->LimitVertexLights();
    };
    // The first frame lets the arrays grow; only the ten after it are counted.
    frame();
    const unsigned long before = AllocationCount();
    for (int i = 0; i < 10; ++i)
        frame();
    EXPECT_EQ(AllocationCount() - before, 0u);
    EXPECT_GT(inside, 0u);
    EXPECT_EQ(box->GetLights().Size(), 2u);
    EXPECT_EQ(box->GetVertexLights().Size(), 4u);
}
