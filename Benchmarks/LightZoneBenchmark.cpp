// Zones and lights on the renderer's hot paths: the zone inside test, both light sort values, and the zone
// assignment of 10,000 drawables among 16 overlapping zones as the view's visibility pass does it.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/WorkQueue.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Light.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/Zone.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Morvek;

namespace
{

// A unit box drawable that draws nothing, so zone assignment gets geometry drawables with real
// world bounding boxes to place.
class ZoneBenchBox : public Drawable
{
    MORVEK_OBJECT(ZoneBenchBox, Drawable);

public:
    explicit ZoneBenchBox(Context* context) : Drawable(context, DRAWABLE_GEOMETRY)
    {
        // The local box spans -0.5 to 0.5 on each axis. At position (10, 0, 10) with scale 1, its
        // world box spans 9.5 to 10.5 in x and z.
        boundingBox_ = BoundingBox(-0.5f, 0.5f);
    }

protected:
    void OnWorldBoundingBoxUpdate() override
    {
        // Makes the world box follow the node's transform. AssignZone tests the centre of this
        // box.
        worldBoundingBox_ = boundingBox_.Transformed(GetNode()->GetWorldTransform());
    }
};

// One scene of zones, drawables and sample points, built once by SharedWorld and used by every
// benchmark. Benchmarks that add nodes to it remove them again.
struct LightZoneWorld
{
    LightZoneWorld(unsigned numZones, unsigned numDrawables)
    {
        context_ = new Context();
        queue_ = new WorkQueue(context_);
        context_->RegisterSubsystem(queue_);
        // With three worker threads, AssignZonesThreaded cuts the drawables into four slices.
        queue_->CreateThreads(3);
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        context_->RegisterFactory<ZoneBenchBox>();
        scene_ = new Scene(context_);
        scene_->CreateComponent<Octree>();
        // The fixed seed gives every run the same layout, so results can be compared between runs.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (unsigned i = 0; i < numZones; ++i)
        {
            // Overlapping turned boxes over a 200 x 200 area, four priority levels.
            Node* node = scene_->CreateChild();
            // Zone centres lie within ±60 on x and z, and each zone has a random turn about the up
            // axis.
            node->SetTransform(Vector3(unit(random) * 60.0f, 0.0f, unit(random) * 60.0f),
                Quaternion(unit(random) * 180.0f, Vector3::UP), 1.0f);
            auto* zone = node->CreateComponent<Zone>();
            zone->SetBoundingBox(BoundingBox(Vector3(-50.0f, -20.0f, -40.0f), Vector3(50.0f, 20.0f, 40.0f)));
            // Priorities cycle 0, 1, 2, 3, so among 16 zones each level has four, and
            // highestPriority_ ends at 3.
            zone->SetPriority((int)(i % 4));
            zones_.push_back(zone);
        }
        for (unsigned i = 0; i < numDrawables; ++i)
        {
            Node* node = scene_->CreateChild();
            // Drawables spread to ±100 on x and z, past where the zone boxes reach, so some
            // drawables find no zone. The "assigned" counter shows how many do.
            node->SetPosition(Vector3(unit(random) * 100.0f, unit(random) * 15.0f, unit(random) * 100.0f));
            drawables_.push_back(node->CreateComponent<ZoneBenchBox>());
        }
        // 1024 points, a power of two, so the benchmarks can step through them with index & 1023.
        // Heights reach ±25, beyond the zones' ±20, so some points fail on height alone.
        for (unsigned i = 0; i < 1024; ++i)
            points_.push_back(Vector3(unit(random) * 100.0f, unit(random) * 25.0f, unit(random) * 100.0f));
        // The frustum sits 150 units back on -z. Drawables whose centre falls outside it get their
        // zone marked temporary.
        frustum_.Define(60.0f, 1.0f, 1.0f, 0.1f, 300.0f, Matrix3x4(Vector3(0.0f, 0.0f, -150.0f), Quaternion(), 1.0f));
        // Holds the top priority among all zones, which lets AssignZone keep a current zone
        // without a search.
        for (Zone* zone : zones_)
            highestPriority_ = Max(highestPriority_, zone->GetPriority());
    }

    // The view's choice for one drawable: keep a zone that still holds it, else the highest priority zone that
    // contains its centre, the first of equal priorities; found outside the frustum it is looked up again later.
    void AssignZone(Drawable* drawable)
    {
        const Vector3 center = drawable->GetWorldBoundingBox().Center();
        const bool temporary = frustum_.IsInside(center) == OUTSIDE;
        Zone* current = drawable->GetZone();
        // A zone is kept only when it has the top priority. A lower-priority zone may be
        // overlapped by a higher one that also holds the centre, so that case needs the full
        // search: a current zone of priority 2 is searched again, one of priority 3 is kept.
        if (current && current->GetPriority() >= highestPriority_ &&
            (current->GetZoneMask() & drawable->GetZoneMask()) && current->IsInside(center))
            return;
        Zone* best = nullptr;
        // Starting at the minimum lets any matching zone win. The strict > keeps the first of
        // equal priorities. When no zone holds the centre, best stays null and the drawable's zone
        // is cleared.
        int bestPriority = M_MIN_INT;
        for (Zone* zone : zones_)
        {
            if ((zone->GetZoneMask() & drawable->GetZoneMask()) && zone->GetPriority() > bestPriority &&
                zone->IsInside(center))
            {
                best = zone;
                bestPriority = zone->GetPriority();
            }
        }
        drawable->SetZone(best, temporary);
    }

    // One slice of the drawables per work item, as the view's visibility pass cuts its list.
    static void AssignZonesWork(const WorkItem* item, unsigned /*threadIndex*/)
    {
        // aux_ carries the world, and start_ and end_ carry plain indices cast to pointers.
        auto* world = static_cast<LightZoneWorld*>(item->aux_);
        for (auto i = (size_t)item->start_; i < (size_t)item->end_; ++i)
            world->AssignZone(world->drawables_[i]);
    }

    void AssignZonesThreaded()
    {
        // One item per worker plus one more, matching the main thread and three workers that the
        // benchmark's argument names.
        const unsigned numItems = queue_->GetNumThreads() + 1;
        const size_t count = drawables_.size();
        for (unsigned i = 0; i < numItems; ++i)
        {
            SharedPtr<WorkItem> item = queue_->GetFreeItem();
            item->priority_ = M_MAX_UNSIGNED;
            item->workFunction_ = AssignZonesWork;
            item->aux_ = this;
            // Each slice holds count / numItems drawables, and the last one also takes the
            // remainder: 10000 drawables give four slices of 2500, while 10001 would give a last
            // slice of 2501.
            item->start_ = (void*)(i * (count / numItems));
            item->end_ = (void*)(i + 1 == numItems ? count : (i + 1) * (count / numItems));
            queue_->AddWorkItem(item);
        }
        // Every item above carries priority M_MAX_UNSIGNED, the value passed here.
        queue_->Complete(M_MAX_UNSIGNED);
    }

    SharedPtr<Context> context_;
    WorkQueue* queue_;
    SharedPtr<Scene> scene_;
    std::vector<Zone*> zones_;
    std::vector<Drawable*> drawables_;
    std::vector<Vector3> points_;
    Frustum frustum_;
    // Starts at the minimum so that the first zone's priority always raises it.
    int highestPriority_ = M_MIN_INT;
};

LightZoneWorld& SharedWorld()
{
    // A function-local static, built on the first call and kept until exit. Zones assigned by one
    // benchmark are still set when the next one starts.
    static LightZoneWorld world(16, 10000);
    return world;
}

void BM_ZoneIsInside(benchmark::State& state)
{
    LightZoneWorld& world = SharedWorld();
    Zone* zone = world.zones_[0];
    unsigned index = 0;
    unsigned inside = 0;
    for (auto _ : state)
    {
        // The bool results are summed, so the calls feed a value the benchmark keeps.
        inside += zone->IsInside(world.points_[index]);
        index = (index + 1) & 1023;
    }
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ZoneIsInside);

// Argument: the light type.
void BM_LightSortValueByDistance(benchmark::State& state)
{
    LightZoneWorld& world = SharedWorld();
    // A temporary node, removed after the loop so later benchmarks see the world unchanged.
    Node* node = world.scene_->CreateChild();
    auto* light = node->CreateComponent<Light>();
    light->SetLightType((LightType)state.range(0));
    light->SetColor(Color(0.8f, 0.7f, 0.6f));
    float distance = 0.0f;
    for (auto _ : state)
    {
        light->SetIntensitySortValue(distance);
        benchmark::DoNotOptimize(light->GetSortValue());
        // The distance ramps from 0 past 500 in steps of 0.37, then wraps to 0.
        distance = distance < 500.0f ? distance + 0.37f : 0.0f;
    }
    node->Remove();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LightSortValueByDistance)->Arg(LIGHT_DIRECTIONAL)->Arg(LIGHT_SPOT)->Arg(LIGHT_POINT);

// Argument: the light type. The boxes are those of the world's drawables.
void BM_LightSortValueByBox(benchmark::State& state)
{
    LightZoneWorld& world = SharedWorld();
    Node* node = world.scene_->CreateChild();
    // Placed off the origin and turned, so that the distances and directions to the boxes vary.
    node->SetTransform(Vector3(10.0f, 20.0f, -30.0f), Quaternion(30.0f, 20.0f, 0.0f), 1.0f);
    auto* light = node->CreateComponent<Light>();
    light->SetLightType((LightType)state.range(0));
    light->SetRange(80.0f);
    light->SetFov(60.0f);
    std::vector<BoundingBox> boxes;
    // Reads the first 1024 drawables, which needs the world to hold at least that many; it holds
    // 10000.
    for (unsigned i = 0; i < 1024; ++i)
        boxes.push_back(world.drawables_[i]->GetWorldBoundingBox());
    unsigned index = 0;
    for (auto _ : state)
    {
        light->SetIntensitySortValue(boxes[index]);
        benchmark::DoNotOptimize(light->GetSortValue());
        index = (index + 1) & 1023;
    }
    node->Remove();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LightSortValueByBox)->Arg(LIGHT_DIRECTIONAL)->Arg(LIGHT_SPOT)->Arg(LIGHT_POINT);

// Argument 0: 1 when every drawable's zone is forgotten first (a full search each), 0 for the steady state that
// keeps zones. Argument 1: 1 to spread the drawables over the main thread and three workers.
void BM_ZoneAssignment10k16Zones(benchmark::State& state)
{
    LightZoneWorld& world = SharedWorld();
    const bool forget = state.range(0) != 0;
    const bool threaded = state.range(1) != 0;
    // A first pass before timing, so the steady-state case starts with every zone already
    // assigned.
    for (Drawable* drawable : world.drawables_)
        world.AssignZone(drawable);
    for (auto _ : state)
    {
        if (forget)
        {
            // Clearing every zone forces each drawable into the full search over all 16 zones.
            for (Drawable* drawable : world.drawables_)
                drawable->SetZone(nullptr);
        }
        if (threaded)
            world.AssignZonesThreaded();
        else
        {
            for (Drawable* drawable : world.drawables_)
                world.AssignZone(drawable);
        }
    }
    unsigned assigned = 0;
    for (Drawable* drawable : world.drawables_)
        assigned += drawable->GetZone() != nullptr;
    state.counters["assigned"] = assigned;
    // A rate inverted, so the counter reads as time per drawable rather than drawables per second.
    state.counters["time_per_drawable"] = benchmark::Counter((double)state.iterations() * world.drawables_.size(),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * world.drawables_.size());
}
// Real time, because the threaded case does work on worker threads whose CPU time the main
// thread's clock would miss.
BENCHMARK(BM_ZoneAssignment10k16Zones)
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}
