// Throughput of the per-frame hot paths: frustum culling of chunk boxes and 4x4 matrix products.

#include <benchmark/benchmark.h>

#include <vector>
#include "math/Math.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/Quaternion.h"
#include "math/ShapeAABB.h"
#include "math/ShapeFrustum.h"

using namespace KelmEngine;

namespace
{
	// Times box culling, chained and independent matrix products, and matrix inversion, each on
	// inputs prepared before its timed loop. The culling benchmark derives its frustum from the
	// inverse of a camera's view-projection matrix and tests it against a fixed grid of boxes. The
	// results go through DoNotOptimize, as the compiler could otherwise drop work that nobody
	// reads.
	CShapeFrustum MakeCameraFrustum()
	{
		Vector3 eye(0, 10, 0), at(30, 0, 40), up(0, 1, 0);
		Matrix4 view, proj;
		KelmMatrixLookAtLH(&view, &eye, &at, &up);
		KelmMatrixPerspectiveFovLH(&proj, 1.0f, 16.f / 9.f, 0.5f, 200.f);
		Matrix4 vp = view * proj;
		Matrix4 inv = vp.inverse();
		CShapeFrustum f;
		f.UpdateFrustum(&inv, true, 0.f, 1.f);
		return f;
	}

	// A grid of block-world-chunk-sized boxes around the camera: some inside, many outside,
	// some across the planes.
	std::vector<CShapeAABB> MakeBoxes()
	{
		std::vector<CShapeAABB> boxes;
		// Gives 64 * 4 * 64 = 16,384 boxes that touch without overlapping: x = -32 has its centre
		// at -252 and spans -256 to -248.
		for (int x = -32; x < 32; ++x)
			for (int y = -2; y < 2; ++y)
				for (int z = -32; z < 32; ++z)
					boxes.emplace_back(Vector3(x * 8.f + 4.f, y * 8.f + 4.f, z * 8.f + 4.f), Vector3(4.f, 4.f, 4.f));
		return boxes;
	}
}

static void BM_FrustumTestBox(benchmark::State& state)
{
	CShapeFrustum frustum = MakeCameraFrustum();
	std::vector<CShapeAABB> boxes = MakeBoxes();
	// Indexed directly by TestBox's result, which therefore has to stay within 0 to 2; slot 0 is
	// reported as outside.
	int counts[3] = {0, 0, 0};
	for (auto _ : state)
	{
		for (const CShapeAABB& b : boxes)
			++counts[frustum.TestBox(&b)];
		benchmark::DoNotOptimize(counts);
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)boxes.size());
	// The counts add up over all iterations, but each pass adds the same amounts, so the
	// percentage doesn't depend on the iteration count.
	state.counters["outside%"] = 100.0 * counts[0] / (counts[0] + counts[1] + counts[2]);
}
BENCHMARK(BM_FrustumTestBox);

static void BM_Matrix4Multiply(benchmark::State& state)
{
	std::vector<Matrix4> mats(256);
	for (size_t i = 0; i < mats.size(); ++i)
		mats[i].makeTransform(Vector3((float)i, 1.f, 2.f), Vector3(1.f, 2.f, 1.f), Quaternion(Radian(0.01f * i), Vector3::UNIT_Y));
	Matrix4 acc = Matrix4::IDENTITY;
	for (auto _ : state)
	{
		// Each product needs the one before it, so the 256 multiplications can't overlap. acc is
		// both input and output, which KelmMatrixMultiply has to cope with.
		for (const Matrix4& m : mats)
			KelmMatrixMultiply(&acc, &acc, &m);
		benchmark::DoNotOptimize(acc);
		acc = Matrix4::IDENTITY;
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)mats.size());
}
BENCHMARK(BM_Matrix4Multiply);

static void BM_Matrix4MultiplyIndependent(benchmark::State& state)
{
	std::vector<Matrix4> a(256), b(256), out(256);
	for (size_t i = 0; i < a.size(); ++i)
	{
		a[i].makeTransform(Vector3((float)i, 1.f, 2.f), Vector3(1.f), Quaternion(Radian(0.01f * i), Vector3::UNIT_Y));
		b[i].makeTransform(Vector3(1.f, (float)i, 2.f), Vector3(2.f), Quaternion(Radian(0.02f * i), Vector3::UNIT_X));
	}
	for (auto _ : state)
	{
		// No product depends on another here, so the processor may overlap them, unlike in the
		// chained benchmark.
		for (size_t i = 0; i < a.size(); ++i)
			out[i] = a[i] * b[i];
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * (int64_t)a.size());
}
BENCHMARK(BM_Matrix4MultiplyIndependent);

static void BM_Matrix4Inverse(benchmark::State& state)
{
	Matrix4 m;
	m.makeTransform(Vector3(1, 2, 3), Vector3(2, 2, 2), Quaternion(Radian(0.3f), Vector3::UNIT_Z));
	for (auto _ : state)
	{
		// Makes the compiler assume m may have changed; otherwise it could compute the inverse
		// once and move it out of the loop.
		benchmark::DoNotOptimize(m);
		Matrix4 inv = m.inverse();
		benchmark::DoNotOptimize(inv);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Matrix4Inverse);
