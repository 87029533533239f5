/*
 * Times five Matrix3x4 and Quaternion operations, each over 1024 inputs. Two generators build the
 * inputs before timing, and each pass writes one result per input into a preallocated vector.
 * DoNotOptimize and ClobberMemory after each pass make the stored results count as used, so the
 * loops cannot be dropped. Every benchmark reports items as iterations times 1024.
 */
#include <Morvek/Foundation/Matrix3x4.h>
#include <benchmark/benchmark.h>

#include <vector>

using namespace Morvek;

namespace
{

// Transform i has position (i, -i/2, 2), Euler angles of 3i, 7i and 11i degrees, and scale (1 +
// 0.01i, 1, 2). At i = 100 the scale is (2, 1, 2), so scales differ per axis and change with i.
std::vector<Matrix3x4> MakeTransforms(unsigned count)
{
    std::vector<Matrix3x4> transforms;
    transforms.reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        float f = static_cast<float>(i);
        transforms.emplace_back(Vector3(f, -f * 0.5f, 2.0f), Quaternion(f * 3.0f, f * 7.0f, f * 11.0f),
            Vector3(1.0f + f * 0.01f, 1.0f, 2.0f));
    }
    return transforms;
}

// The same angles as the rotations in MakeTransforms, so both input sets turn alike.
std::vector<Quaternion> MakeRotations(unsigned count)
{
    std::vector<Quaternion> rotations;
    rotations.reserve(count);
    for (unsigned i = 0; i < count; ++i)
    {
        float f = static_cast<float>(i);
        rotations.emplace_back(f * 3.0f, f * 7.0f, f * 11.0f);
    }
    return rotations;
}

}

// Parent-times-child world transforms, as a scene hierarchy update does them.
static void BM_Matrix3x4Multiply(benchmark::State& state)
{
    const std::vector<Matrix3x4> transforms = MakeTransforms(1024);
    std::vector<Matrix3x4> results(transforms.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < transforms.size(); ++i)
            results[i] = transforms[i] * transforms[transforms.size() - 1 - i];
        benchmark::DoNotOptimize(results.data());
        // Makes the writes to results count as visible memory effects, so the whole pass stays in
        // the timing.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(transforms.size()));
}
BENCHMARK(BM_Matrix3x4Multiply);

static void BM_Matrix3x4TransformPoint(benchmark::State& state)
{
    const std::vector<Matrix3x4> transforms = MakeTransforms(1024);
    std::vector<Vector3> results(transforms.size());
    const Vector3 point(1.0f, 2.0f, 3.0f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < transforms.size(); ++i)
            results[i] = transforms[i] * point;
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(transforms.size()));
}
BENCHMARK(BM_Matrix3x4TransformPoint);

static void BM_QuaternionRotationMatrix(benchmark::State& state)
{
    const std::vector<Quaternion> rotations = MakeRotations(1024);
    std::vector<Matrix3> results(rotations.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < rotations.size(); ++i)
            results[i] = rotations[i].RotationMatrix();
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rotations.size()));
}
BENCHMARK(BM_QuaternionRotationMatrix);

// The full node transform: translation, rotation and scale into an affine matrix.
static void BM_Matrix3x4FromTransform(benchmark::State& state)
{
    const std::vector<Quaternion> rotations = MakeRotations(1024);
    std::vector<Matrix3x4> results(rotations.size());
    const Vector3 position(1.0f, 2.0f, 3.0f);
    const Vector3 scale(1.0f, 2.0f, 0.5f);
    for (auto _ : state)
    {
        for (size_t i = 0; i < rotations.size(); ++i)
            results[i] = Matrix3x4(position, rotations[i], scale);
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rotations.size()));
}
BENCHMARK(BM_Matrix3x4FromTransform);

static void BM_Matrix3x4Inverse(benchmark::State& state)
{
    const std::vector<Matrix3x4> transforms = MakeTransforms(1024);
    std::vector<Matrix3x4> results(transforms.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < transforms.size(); ++i)
            results[i] = transforms[i].Inverse();
        benchmark::DoNotOptimize(results.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(transforms.size()));
}
BENCHMARK(BM_Matrix3x4Inverse);
