/*
 * Times the box tests behind culling and picking: a view volume's inside test and a ray's hit
 * distance. Both benchmarks cycle through the same 256 scattered boxes and test one box per
 * iteration.
 */
#include <Morvek/Foundation/BoundingBox.h>
#include <Morvek/Foundation/Frustum.h>
#include <Morvek/Foundation/Quaternion.h>
#include <Morvek/Foundation/Ray.h>

#include <benchmark/benchmark.h>

#include <vector>

using namespace Morvek;

namespace
{

/// Boxes scattered around a view volume: some inside, some crossing its planes, most outside.
std::vector<BoundingBox> ScatteredBoxes()
{
    std::vector<BoundingBox> boxes;
    for (int x = -8; x < 8; ++x)
    {
        for (int z = -4; z < 12; ++z)
        {
            // x runs from -8 to 7 and z from -4 to 11, giving 16 by 16 = 256 boxes spaced 4 units
            // apart. C++ % keeps the sign of its left operand, so the height (x + z) % 3 * 2 is
            // one of -4, -2, 0, 2 or 4. For example, x = -8 and z = -3 give -11 % 3 = -2, so a
            // height of -4.
            const Vector3 center(x * 4.0f, (x + z) % 3 * 2.0f, z * 4.0f);
            boxes.emplace_back(center - Vector3(1.0f, 1.5f, 1.0f), center + Vector3(1.0f, 1.5f, 1.0f));
        }
    }
    return boxes;
}

void FrustumIsInsideBox(benchmark::State& state)
{
    Frustum frustum;
    frustum.Define(60.0f, 16.0f / 9.0f, 1.0f, 0.1f, 40.0f,
        Matrix3x4(Vector3(0.0f, 1.0f, -2.0f), Quaternion(10.0f, 20.0f, 0.0f), Vector3(1.0f, 1.0f, 1.0f)));
    const std::vector<BoundingBox> boxes = ScatteredBoxes();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(frustum.IsInside(boxes[i]));
        // Stepping through the boxes and wrapping at the end gives each iteration a different box,
        // so each item counted is one box test.
        if (++i == boxes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(FrustumIsInsideBox);

void RayHitDistanceBox(benchmark::State& state)
{
    const Ray ray(Vector3(0.5f, 1.0f, -20.0f), Vector3(0.1f, 0.02f, 1.0f));
    const std::vector<BoundingBox> boxes = ScatteredBoxes();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ray.HitDistance(boxes[i]));
        // Same cycle as the frustum test, so both benchmarks see the same mix of boxes.
        if (++i == boxes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RayHitDistanceBox);

}
