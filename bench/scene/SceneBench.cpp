// The scene objects' per-frame hot paths against hand-written baselines:
// the camera's culling of tile objects through their bounding vertices, and
// queueing debug lines and boxes into the batched drawer.

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include "app/Globals.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/object/TileObject.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
constexpr int kObjects = 10000;
constexpr int kLines = 30000;

/** A camera above the grid looking across it, its frustums built as the
 * scene builds them each frame: from the engine's matrix stacks. */
std::unique_ptr<CBaseCamera> MakeCamera()
{
	auto camera = std::make_unique<CBaseCamera>();
	camera->SetViewParams(DVector3(0.0, 10.0, 0.0), DVector3(30.0, 0.0, 40.0));
	camera->SetProjParams(1.0f, 16.f / 9.f, 0.5f, 200.f);
	CGlobals::GetViewMatrixStack().push_back(camera->GetViewMatrix());
	CGlobals::GetProjectionMatrixStack().push_back(camera->GetProjMatrix());
	camera->UpdateFrustum();
	CGlobals::GetViewMatrixStack().clear();
	CGlobals::GetProjectionMatrixStack().clear();
	return camera;
}

/** Tile objects on a 100 x 100 grid, 4 units apart, boxes of 2 x 3 x 2. */
std::vector<std::unique_ptr<CTileObject>> MakeObjects()
{
	std::vector<std::unique_ptr<CTileObject>> objects;
	for (int i = 0; i < kObjects; ++i)
	{
		auto t = std::make_unique<CTileObject>();
		t->SetBoundingBox(2.f, 3.f, 2.f, 0.f);
		t->SetPosition(DVector3((i % 100) * 4.0 - 200.0, 0.0, (i / 100) * 4.0 - 200.0));
		objects.push_back(std::move(t));
	}
	return objects;
}

void BM_CameraCanSeeObject(benchmark::State& state)
{
	auto camera = MakeCamera();
	auto objects = MakeObjects();
	for (auto _ : state)
	{
		int visible = 0;
		for (auto& t : objects)
			visible += camera->CanSeeObject(t.get()) ? 1 : 0;
		benchmark::DoNotOptimize(visible);
	}
	state.SetItemsProcessed(state.iterations() * kObjects);
}

/** The same test written by hand over a flat array of each object's base
 * position and box: the eight corners are built and tested against the planes. */
void BM_FlatPlaneLoop(benchmark::State& state)
{
	auto camera = MakeCamera();
	struct FlatBox
	{
		Vector3 base;
		Vector3 half;
	};
	std::vector<FlatBox> boxes;
	for (int i = 0; i < kObjects; ++i)
		boxes.push_back(FlatBox{Vector3((i % 100) * 4.f - 200.f, 0.f, (i / 100) * 4.f - 200.f), Vector3(1.f, 3.f, 1.f)});
	const Plane* planes = camera->GetObjectFrustum()->GetPlanes();
	for (auto _ : state)
	{
		int visible = 0;
		for (const FlatBox& b : boxes)
		{
			Vector3 corners[8];
			for (int k = 0; k < 8; ++k)
				corners[k] = Vector3(b.base.x + ((k & 1) ? b.half.x : -b.half.x), b.base.y + ((k & 2) ? b.half.y * 2.f : 0.f),
					b.base.z + ((k & 4) ? b.half.z : -b.half.z));
			bool seen = true;
			for (int p = 0; p < 6 && seen; ++p)
			{
				bool anyInside = false;
				for (int k = 0; k < 8 && !anyInside; ++k)
					anyInside = planes[p].getDistance(corners[k]) >= 0.f;
				seen = anyInside;
			}
			visible += seen ? 1 : 0;
		}
		benchmark::DoNotOptimize(visible);
	}
	state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_QueueLinesAndBoxes(benchmark::State& state)
{
	CBatchedElementDraw draw;
	KELMVECTOR3 box[12] = {};
	const KELMVECTOR3 colour{1.f, 0.f, 0.f};
	for (auto _ : state)
	{
		for (int i = 0; i < kLines; ++i)
		{
			if (i % 2 == 0)
				draw.DrawLine(KELMVECTOR3{(float)i, 0.f, 0.f}, KELMVECTOR3{(float)i, 1.f, 0.f}, colour);
			else
				draw.DrawPredefinedLines(box, 12, colour);
		}
		benchmark::DoNotOptimize(draw.GetLineCount());
		draw.ClearLines();
	}
	state.SetItemsProcessed(state.iterations() * kLines);
}

/** The same vertices and indices pushed into reserved vectors by hand. */
void BM_PushBackReserved(benchmark::State& state)
{
	std::vector<LINEVERTEX> vertices;
	std::vector<uint16_t> indices;
	vertices.reserve(kLines * 5);
	indices.reserve(kLines * 13);
	static const uint16_t boxIndices[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
	for (auto _ : state)
	{
		for (int i = 0; i < kLines; ++i)
		{
			const uint16_t base = (uint16_t)vertices.size();
			if (i % 2 == 0)
			{
				vertices.push_back(LINEVERTEX{Vector3((float)i, 0.f, 0.f), 0xffff0000u});
				vertices.push_back(LINEVERTEX{Vector3((float)i, 1.f, 0.f), 0xffff0000u});
				indices.push_back(base);
				indices.push_back((uint16_t)(base + 1));
			}
			else
			{
				for (int k = 0; k < 8; ++k)
					vertices.push_back(LINEVERTEX{Vector3(0.f, 0.f, 0.f), 0xffff0000u});
				for (uint16_t k : boxIndices)
					indices.push_back((uint16_t)(base + k));
			}
		}
		benchmark::DoNotOptimize(vertices.data());
		vertices.clear();
		indices.clear();
	}
	state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(BM_CameraCanSeeObject);
BENCHMARK(BM_FlatPlaneLoop);
BENCHMARK(BM_QueueLinesAndBoxes);
BENCHMARK(BM_PushBackReserved);

} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// camera culling of tile objects against a flat plane loop; queueing lines and boxes against reserved push_back
	reporter.printRatio("BM_CameraCanSeeObject", "BM_FlatPlaneLoop", 2.0);
	reporter.printRatio("BM_QueueLinesAndBoxes", "BM_PushBackReserved", 1.2);
	return 0;
}
