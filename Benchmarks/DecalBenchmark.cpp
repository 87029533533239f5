// Decals: one AddDecal on a 5,000-triangle static target with a decal covering 5% of it (collecting, clipping,
// vertex sharing, texture coordinates, tangents), and the tangent generation over 100,000 indices against a raw
// loop doing the same arithmetic on the same data.
#include "GraphicsBenchmarkWindow.h"

#include <Morvek/Drawables/CustomGeometry.h>
#include <Morvek/Drawables/DecalSet.h>
#include <Morvek/Drawables/GraphicsLibrary.h>
#include <Morvek/Drawables/Tangent.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Renderer/Geometry.h>
#include <Morvek/Scene/Scene.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <vector>

using namespace Morvek;

namespace
{

// 50 cells a side: 2,500 cells of two triangles each, 5,000 triangles.
constexpr unsigned GRID_CELLS = 50;
// 100,002 is a multiple of 6, so the index list is made of whole cells: 16,667 cells, 33,334
// triangles.
constexpr unsigned TANGENT_INDICES = 100002;

void BM_DecalAdd(benchmark::State& state)
{
    Graphics* graphics = MorvekBenchmark::BenchmarkGraphics();
    if (!graphics)
    {
        state.SkipWithError("no window (run on a display)");
        return;
    }
    Context* context = graphics->GetContext();
    RegisterSceneLibrary(context);
    RegisterGraphicsLibrary(context);

    // 50 x 50 cells of two triangles facing -Z: 5,000 triangles over 50 x 50 units.
    SharedPtr<Scene> scene(new Scene(context));
    // Each cell defines its own six vertices, unshared: 50 * 50 * 6 = 15,000 vertices in geometry
    // 0.
    auto* target = scene->CreateChild("Target")->CreateComponent<CustomGeometry>();
    target->BeginGeometry(0, TRIANGLE_LIST);
    // Subtracting half = 25 centres the grid on the origin, from -25 to 25 on x and y.
    const float half = 0.5f * (float)GRID_CELLS;
    for (unsigned y = 0; y < GRID_CELLS; ++y)
    {
        for (unsigned x = 0; x < GRID_CELLS; ++x)
        {
            const Vector3 corner((float)x - half, (float)y - half, 0.0f);
            const Vector3 corners[6] = {corner, corner + Vector3(0, 1, 0), corner + Vector3(1, 1, 0), corner,
                corner + Vector3(1, 1, 0), corner + Vector3(1, 0, 0)};
            for (const Vector3& position : corners)
            {
                target->DefineVertex(position);
                target->DefineNormal(Vector3::BACK);
            }
        }
    }
    target->Commit();
    auto* set = scene->CreateChild("Decals")->CreateComponent<DecalSet>();
    set->SetMaxVertices(65536);
    set->SetMaxIndices(262144);

    // 5% of the area: a square of sqrt(125) units, off the cell lines.
    const float size = std::sqrt(0.05f * (float)(GRID_CELLS * GRID_CELLS));
    for (auto _ : state)
    {
        if (!set->AddDecal(target, Vector3(0.3f, 0.4f, 0.0f), Quaternion::IDENTITY, size, 1.0f, 1.0f, Vector2::ZERO,
                Vector2::ONE))
        {
            // A refusal skips the benchmark rather than timing a decal that was not built.
            state.SkipWithError("the decal was refused");
            break;
        }
        // Clearing after each add makes every iteration start from an empty set, so the cost does
        // not grow with the decals already held.
        set->RemoveAllDecals();
    }
    // One more decal, added outside the timed loop, leaves the set holding exactly one decal, and
    // the counters report its size.
    set->AddDecal(target, Vector3(0.3f, 0.4f, 0.0f), Quaternion::IDENTITY, size, 1.0f, 1.0f, Vector2::ZERO,
        Vector2::ONE);
    state.counters["vertices"] = (double)set->GetNumVertices();
    state.counters["triangles"] = (double)set->GetNumIndices() / 3.0;
}
BENCHMARK(BM_DecalAdd)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// Decal vertices of a 2-D grid with texture coordinates running along it, and a triangle list over them.
struct TangentData
{
    std::vector<DecalSetVertex> vertices;
    std::vector<unsigned short> indices;

    TangentData()
    {
        // 139 cells a row give the indices in 120 rows, within the grid.
        constexpr unsigned side = 140;
        // 140 * 140 = 19,600 vertices; the largest index, 19,599, fits in unsigned short.
        vertices.resize(side * side);
        for (unsigned y = 0; y < side; ++y)
        {
            for (unsigned x = 0; x < side; ++x)
            {
                DecalSetVertex& vertex = vertices[y * side + x];
                // z takes one of seven steps of 0.01 from (x * y) % 7, so the surface is not flat.
                vertex.position = Vector3((float)x, (float)y, 0.01f * (float)((x * y) % 7));
                vertex.normal = Vector3::BACK;
                // u grows with x, while v falls as y grows: v = 1 - y / 140.
                vertex.texCoord = Vector2((float)x / side, 1.0f - (float)y / side);
            }
        }
        // A row of 139 cells gives 834 indices. 119 full rows give 99,246, and 126 cells of the
        // 120th row add the last 756, so both loops stop at exactly 100,002.
        for (unsigned y = 0; y + 1 < side && indices.size() < TANGENT_INDICES; ++y)
        {
            for (unsigned x = 0; x + 1 < side && indices.size() < TANGENT_INDICES; ++x)
            {
                const auto corner = (unsigned short)(y * side + x);
                for (unsigned short index :
                    {corner, (unsigned short)(corner + side), (unsigned short)(corner + side + 1), corner,
                        (unsigned short)(corner + side + 1), (unsigned short)(corner + 1)})
                    indices.push_back(index);
            }
        }
        // Holds the count at TANGENT_INDICES whatever the grid yields, padding with index 0 if it
        // yields fewer; with these numbers it changes nothing.
        indices.resize(TANGENT_INDICES);
    }
};

void BM_DecalTangents(benchmark::State& state)
{
    TangentData data;
    for (auto _ : state)
    {
        // The vertex and index strides and the offsets of normal, texCoord and tangent let the
        // routine work inside DecalSetVertex, over indices from 0 to the full count.
        ComputeTangents(data.vertices.data(), sizeof(DecalSetVertex), data.indices.data(), sizeof(unsigned short), 0,
            (unsigned)data.indices.size(), offsetof(DecalSetVertex, normal), offsetof(DecalSetVertex, texCoord),
            offsetof(DecalSetVertex, tangent));
        benchmark::DoNotOptimize(data.vertices.data());
    }
    state.counters["indices"] = (double)data.indices.size();
}
BENCHMARK(BM_DecalTangents)->Unit(benchmark::kMicrosecond)->UseRealTime();

/// The same three passes written out for this one vertex type.
void BM_DecalTangentsRawLoop(benchmark::State& state)
{
    TangentData data;
    std::vector<Vector3> sDirections;
    std::vector<Vector3> tDirections;
    for (auto _ : state)
    {
        // The index range, found first, sizes the per-vertex sums and bounds the final pass.
        unsigned minIndex = 0xffffffff;
        unsigned maxIndex = 0;
        for (unsigned short index : data.indices)
        {
            minIndex = Min(minIndex, (unsigned)index);
            maxIndex = Max(maxIndex, (unsigned)index);
        }
        // assign refills the reused vectors with zeros, so sums from earlier iterations do not
        // carry over.
        sDirections.assign(maxIndex + 1, Vector3::ZERO);
        tDirections.assign(maxIndex + 1, Vector3::ZERO);
        for (size_t i = 0; i + 2 < data.indices.size(); i += 3)
        {
            const unsigned i1 = data.indices[i];
            const unsigned i2 = data.indices[i + 1];
            const unsigned i3 = data.indices[i + 2];
            const DecalSetVertex& v1 = data.vertices[i1];
            const DecalSetVertex& v2 = data.vertices[i2];
            const DecalSetVertex& v3 = data.vertices[i3];
            const Vector3 e1 = v2.position - v1.position;
            const Vector3 e2 = v3.position - v1.position;
            const float s1 = v2.texCoord.x - v1.texCoord.x;
            const float s2 = v3.texCoord.x - v1.texCoord.x;
            const float t1 = v2.texCoord.y - v1.texCoord.y;
            const float t2 = v3.texCoord.y - v1.texCoord.y;
            // r is the inverse of the texture coordinate determinant, and a triangle with
            // degenerate coordinates gives a non-finite r and is skipped. For the grid's first
            // triangle at (x, y): s1 = 0, t1 = -1/140, s2 = 1/140, t2 = -1/140, so the determinant
            // is 1/19,600 and r = 19,600.
            const float r = 1.0f / (s1 * t2 - s2 * t1);
            if (!std::isfinite(r))
                continue;
            // With that r, sDirection = (e2 - e1) * 140, whose x and y parts are (140, 0): it
            // points along +x, the way u grows.
            const Vector3 sDirection = (e1 * t2 - e2 * t1) * r;
            const Vector3 tDirection = (e2 * s1 - e1 * s2) * r;
            // Each triangle adds its directions to all three of its vertices, so a shared vertex
            // sums the directions of every triangle around it.
            sDirections[i1] += sDirection;
            sDirections[i2] += sDirection;
            sDirections[i3] += sDirection;
            tDirections[i1] += tDirection;
            tDirections[i2] += tDirection;
            tDirections[i3] += tDirection;
        }
        for (unsigned i = minIndex; i <= maxIndex; ++i)
        {
            DecalSetVertex& vertex = data.vertices[i];
            const Vector3& n = vertex.normal;
            const Vector3& s = sDirections[i];
            // Removes the normal's part from the summed direction, then normalises, leaving a
            // tangent at right angles to the normal.
            const Vector3 direction = (s - n * n.DotProduct(s)).Normalized();
            // w is -1 when the normal crossed with the s direction points against the summed t
            // direction, and 1 otherwise.
            vertex.tangent = Vector4(direction, n.CrossProduct(s).DotProduct(tDirections[i]) < 0.0f ? -1.0f : 1.0f);
        }
        benchmark::DoNotOptimize(data.vertices.data());
    }
    state.counters["indices"] = (double)data.indices.size();
}
BENCHMARK(BM_DecalTangentsRawLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

}
