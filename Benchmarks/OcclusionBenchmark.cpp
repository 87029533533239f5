// The occlusion buffer: rasterising 5,000 occluder triangles into 256 x 128 (per triangle and per covered
// pixel), building its depth hierarchy, testing boxes against it with and without the hierarchy, and finding
// what a camera sees of 1,000 boxes behind a wall with occlusion and without.
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/StaticModel.h>
#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/GraphicsDevice/Graphics.h>
#include <Morvek/Renderer/Camera.h>
#include <Morvek/Renderer/OcclusionBuffer.h>
#include <Morvek/Renderer/Octree.h>
#include <Morvek/Renderer/OctreeQuery.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Morvek;

namespace
{

// NUM_TRIANGLES / 2 squares of two triangles each give exactly this many triangles.
// SetMaxTriangles is given the same count, so all of them fit.
constexpr unsigned NUM_TRIANGLES = 5000;

/// Camera-facing squares of mixed sizes and depths in front of a camera looking along +Z, as two clockwise
/// triangles each, and a 256 x 128 buffer seen through the camera.
struct OcclusionWorld
{
    OcclusionWorld()
    {
        context_ = new Context();
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        scene_ = new Scene(context_);
        Camera* camera = scene_->CreateChild("Camera")->CreateComponent<Camera>();
        camera->SetNearClip(1.0f);
        camera->SetFarClip(100.0f);
        // An aspect ratio of 2 matches the 256 x 128 buffer.
        camera->SetAspectRatio(2.0f);
        buffer_ = new OcclusionBuffer(context_);
        buffer_->SetSize(256, 128);
        buffer_->SetView(camera);
        buffer_->SetMaxTriangles(NUM_TRIANGLES);

        // The fixed seed rebuilds the same squares and boxes on every run, so results can be
        // compared between runs.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> lateral(-1.0f, 1.0f);
        std::uniform_real_distribution<float> depth(5.0f, 60.0f);
        std::uniform_real_distribution<float> size(0.05f, 0.6f);
        for (unsigned i = 0; i < NUM_TRIANGLES / 2; ++i)
        {
            const float z = depth(random);
            // Spread over the view at that depth (half height tan(45 / 2) * z, half width twice that).
            const Vector3 center(lateral(random) * z * 0.8f, lateral(random) * z * 0.4f, z);
            // Square size grows with depth, so far squares don't shrink to nothing on screen. For
            // example, a size draw of 0.3 at z = 20 gives a half side of 0.6.
            const float half = size(random) * z * 0.1f;
            const unsigned first = vertices_.size();
            vertices_.push_back(center + Vector3(-half, half, 0.0f));
            vertices_.push_back(center + Vector3(half, half, 0.0f));
            vertices_.push_back(center + Vector3(half, -half, 0.0f));
            vertices_.push_back(center + Vector3(-half, -half, 0.0f));
            // The square's corners run top-left, top-right, bottom-right, bottom-left. The two
            // triangles are (0, 1, 2) and (0, 2, 3).
            for (unsigned index : {0u, 1u, 2u, 0u, 2u, 3u})
                indices_.push_back(first + index);
        }

        // Boxes span 3 to 80 in depth, so some lie in front of every square and some behind.
        std::uniform_real_distribution<float> boxDepth(3.0f, 80.0f);
        // 4096 is a power of two, so the per-box benchmark can wrap its index with & 4095.
        for (unsigned i = 0; i < 4096; ++i)
        {
            const float z = boxDepth(random);
            const Vector3 center(lateral(random) * z * 0.8f, lateral(random) * z * 0.4f, z);
            // Box half-size scales with depth like the squares: 0.02 * z, so 0.4 at z = 20.
            const Vector3 half = Vector3::ONE * (0.02f * z);
            boxes_.push_back(BoundingBox(center - half, center + half));
        }
    }

    void Draw()
    {
        // Clearing first makes each draw start from an empty depth buffer, so repeated calls time
        // the same work.
        buffer_->Clear();
        // Draws every index from 0 in one call: 15,000 indices, 5,000 triangles.
        buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, vertices_.data(), sizeof(Vector3), indices_.data(),
            sizeof(unsigned), 0, (unsigned)indices_.size());
    }

    // After a full Draw, this counts pixels covered by at least one triangle. Overlaps are counted
    // once.
    unsigned CoveredPixels() const
    {
        unsigned covered = 0;
        for (int i = 0; i < buffer_->GetWidth() * buffer_->GetHeight(); ++i)
            covered += buffer_->GetBuffer()[i] != OCCLUSION_EMPTY_DEPTH ? 1 : 0;
        return covered;
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    SharedPtr<OcclusionBuffer> buffer_;
    std::vector<Vector3> vertices_;
    std::vector<unsigned> indices_;
    std::vector<BoundingBox> boxes_;
};

/// Pixels written by each triangle alone, summed: the rasteriser's work including overdraw.
unsigned RasterisedPixels(OcclusionWorld& world)
{
    unsigned total = 0;
    for (size_t i = 0; i < world.indices_.size(); i += 3)
    {
        world.buffer_->Clear();
        world.buffer_->AddTrianglesIndexed(Matrix3x4::IDENTITY, world.vertices_.data(), sizeof(Vector3),
            world.indices_.data(), sizeof(unsigned), (unsigned)i, 3);
        total += world.CoveredPixels();
    }
    return total;
}

void BM_OcclusionRasterise5000Triangles(benchmark::State& state)
{
    OcclusionWorld world;
    // Computed before timing. The full Draw that follows replaces the buffer these per-triangle
    // draws left.
    const unsigned rasterised = RasterisedPixels(world);
    world.Draw();
    const unsigned covered = world.CoveredPixels();
    // Taken from the buffer after a full draw rather than assumed from NUM_TRIANGLES.
    const unsigned triangles = world.buffer_->GetNumTriangles();
    for (auto _ : state)
    {
        world.Draw();
        benchmark::DoNotOptimize(world.buffer_->GetBuffer()[0]);
    }
    const double iterations = (double)state.iterations();
    state.counters["triangles"] = triangles;
    state.counters["coveredPixels"] = covered;
    state.counters["rasterisedPixels"] = rasterised;
    // kIsRate divides by elapsed seconds and kInvert flips the result; with the 1e-9 factor this
    // gives nanoseconds per unit. For example, 1,000 iterations of 5,000 triangles in 0.5 s give
    // 0.5e9 / 5e6 = 100 ns per triangle.
    state.counters["ns/triangle"] =
        benchmark::Counter(iterations * triangles * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/coveredPixel"] =
        benchmark::Counter(iterations * covered * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["ns/rasterisedPixel"] =
        benchmark::Counter(iterations * rasterised * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OcclusionRasterise5000Triangles)->Unit(benchmark::kMicrosecond);

void BM_OcclusionBuildHierarchy(benchmark::State& state)
{
    OcclusionWorld world;
    // The buffer is drawn once, and each iteration rebuilds the hierarchy from the same pixels.
    world.Draw();
    for (auto _ : state)
        world.buffer_->BuildHierarchy();
}
BENCHMARK(BM_OcclusionBuildHierarchy)->Unit(benchmark::kMicrosecond);

/// Argument 1 tests with the depth hierarchy, 0 the pixels only.
void BM_OcclusionIsVisiblePerBox(benchmark::State& state)
{
    OcclusionWorld world;
    world.Draw();
    // Without the hierarchy built, IsVisible tests against the pixels only.
    if (state.range(0))
        world.buffer_->BuildHierarchy();
    size_t i = 0;
    unsigned visible = 0;
    for (auto _ : state)
    {
        visible += world.buffer_->IsVisible(world.boxes_[i]) ? 1 : 0;
        // Cycles through all 4,096 boxes in order: after box 4,095 comes box 0.
        i = (i + 1) & 4095;
    }
    // The share of tests that found a box visible, counted over all iterations.
    state.counters["visibleShare"] = (double)visible / (double)state.iterations();
}
BENCHMARK(BM_OcclusionIsVisiblePerBox)->ArgName("hierarchy")->Arg(0)->Arg(1);

/// A wall marked as occluder in front of 1,000 boxes, all static models of CoreData's box, in a scene's octree.
struct WallScene
{
    WallScene()
    {
        context_ = new Context();
        RegisterSceneLibrary(context_);
        RegisterGraphicsLibrary(context_);
        context_->RegisterSubsystem(new FileSystem(context_));
        auto* cache = new ResourceCache(context_);
        context_->RegisterSubsystem(cache);
        // The macro is a string literal, so adjacent-literal concatenation gives the CoreData
        // path.
        cache->AddResourceDir(MORVEK_SOURCE_DIR "/bin/CoreData");
        scene_ = new Scene(context_);
        octree_ = scene_->CreateComponent<Octree>();
        camera_ = scene_->CreateChild("Camera")->CreateComponent<Camera>();
        camera_->SetFarClip(200.0f);
        camera_->SetAspectRatio(2.0f);
        Model* box = cache->GetResource<Model>("Models/Box.mdl");

        Node* wallNode = scene_->CreateChild("Wall");
        wallNode->SetPosition(Vector3(0.0f, 0.0f, 10.0f));
        // The unit box scaled 40 x 40 x 1 at z = 10 stands between the camera and every box behind
        // it.
        wallNode->SetScale(Vector3(40.0f, 40.0f, 1.0f));
        auto* wall = wallNode->CreateComponent<StaticModel>();
        wall->SetModel(box);
        wall->SetOccluder(true);
        for (int i = 0; i < 1000; ++i)
        {
            Node* node = scene_->CreateChild();
            // x = i % 40 - 20 covers -20 to 19. y = (i / 40) % 5 * 2 - 5 takes -5, -3, -1, 1 or 3.
            // z steps from 20 to 60 every 200 boxes. For example, box 437 sits at (17, -5, 40).
            node->SetPosition(
                Vector3((float)(i % 40) - 20.0f, (float)((i / 40) % 5) * 2.0f - 5.0f, 20.0f + (i / 200) * 10.0f));
            node->CreateComponent<StaticModel>()->SetModel(box);
        }
        // Inserts every drawable into the octree before any query runs.
        octree_->Update(FrameInfo());
        buffer_ = new OcclusionBuffer(context_);
        buffer_->SetSize(256, 128);
        buffer_->SetView(camera_);
    }

    /// The visibility steps of a view, with the occlusion buffer or without.
    unsigned FindVisible(bool occlusion)
    {
        const Frustum& frustum = camera_->GetFrustum();
        if (!occlusion)
        {
            FrustumOctreeQuery query(result_, frustum, DRAWABLE_GEOMETRY);
            octree_->GetDrawables(query);
            return result_.Size();
        }
        // Finds the occluders inside the frustum and draws each into the cleared buffer. The
        // hierarchy is then built so the occlusion-aware query can cull against it.
        ZoneOccluderOctreeQuery occluderQuery(occluders_, frustum, DRAWABLE_GEOMETRY);
        octree_->GetDrawables(occluderQuery);
        buffer_->Clear();
        for (Drawable* occluder : occluders_)
            occluder->DrawOcclusion(buffer_);
        buffer_->BuildHierarchy();
        OccludedFrustumOctreeQuery query(result_, frustum, buffer_, DRAWABLE_GEOMETRY);
        octree_->GetDrawables(query);
        unsigned visible = 0;
        // A drawable counts as visible if it is not an occludee, or if its world bounding box
        // passes the buffer test.
        for (Drawable* drawable : result_)
            visible += !drawable->IsOccludee() || buffer_->IsVisible(drawable->GetWorldBoundingBox()) ? 1 : 0;
        return visible;
    }

    SharedPtr<Context> context_;
    SharedPtr<Scene> scene_;
    Octree* octree_ = nullptr;
    Camera* camera_ = nullptr;
    SharedPtr<OcclusionBuffer> buffer_;
    PODVector<Drawable*> occluders_;
    PODVector<Drawable*> result_;
};

/// Argument 1 finds what the camera sees with the occlusion buffer, 0 with the frustum only; "visible" counts
/// the drawables left to draw.
void BM_OcclusionWallHides1000Boxes(benchmark::State& state)
{
    WallScene scene;
    unsigned visible = 0;
    for (auto _ : state)
        visible = scene.FindVisible(state.range(0) != 0);
    state.counters["visible"] = visible;
}
BENCHMARK(BM_OcclusionWallHides1000Boxes)->ArgName("occlusion")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}
