// The sparse solver on the heat matrix of a 10k-triangle figure against
// Eigen's SimplicialLLT (AMD ordering), and the seconds one rigging takes.
// After the runs the program prints the ratios ours / Eigen.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "blockworld/autorig/AutoRig.h"
#include "blockworld/autorig/Embedding.h"
#include "blockworld/autorig/SparseSolver.h"
#include "blockworld/autorig/VisTester.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"
#include "tests/blockworld/autorig/SolverPeer.h"

using namespace Pinocchio;

namespace
{
	// The humanoid at three voxels per unit: 10080 triangles.
	const RigTest::FigureShape kShape = [] {
		RigTest::FigureShape s;
		s.legHeight = 10;
		s.torsoHeight = 10;
		s.armLength = 8;
		s.headHeight = 3;
		return s;
	}();

	// Holds the figure, its skeleton and the heat matrix that the benchmarks share, so both
	// solvers work on identical input. The constructor performs one complete rigging first,
	// because the heat system is built from the joint positions that rigging finds.
	struct Fixture
	{
		Fixture()
		{
			mesh = RigTest::humanoid(kShape, 3).surface();
			RigTest::prepareTopology(mesh);
			// normalizeBoundingBox changes the mesh in place, so it works on a copy: the skeleton
			// is fitted to the normalised extent while the stored mesh keeps its own coordinates.
			Mesh extent = mesh;
			extent.normalizeBoundingBox();
			skeleton = RigTest::templateSkeleton(RigTest::humanoidJoints(kShape), extent);
			const RigResult rig = AutoRig(skeleton, mesh);
			if (rig.jointPositions.empty())
				std::fprintf(stderr, "the figure could not be rigged\n");
			const Mesh prepared = PrepareMesh(mesh);
			const std::unique_ptr<DistanceField> field = ConstructDistanceField(prepared, 0.01);
			const VisTester tester(*field);
			rows = buildHeatSystem(prepared, skeleton, rig.jointPositions, tester, 1.).rows;
			rhs.assign(rows.size(), 0.);
			// Sets entries 0, 7, 14 and so on to one and leaves the rest zero, which gives a
			// solution that is not all zero.
			for (size_t i = 0; i < rhs.size(); i += 7)
				rhs[i] = 1.;
		}

		Mesh mesh;
		Skeleton skeleton;
		std::vector<SparseRow> rows;
		std::vector<double> rhs;
	};

	// Builds the fixture on the first call and keeps it until exit. Since main also prints its
	// size, it is built even when a filter selects no benchmark.
	const Fixture& fixture()
	{
		static const Fixture f;
		return f;
	}

	void BM_FactorOurs(benchmark::State& state)
	{
		const SPDMatrix matrix(fixture().rows);
		size_t nnz = 0;
		for (auto _ : state)
		{
			auto factor = matrix.factor();
			// The cast is unchecked and holds only as long as factor() returns a MyLLTMatrix.
			nnz = static_cast<const MyLLTMatrix&>(*factor).nonZeros();
			benchmark::DoNotOptimize(factor);
		}
		state.counters["nnz"] = static_cast<double>(nnz);
		state.counters["rows"] = static_cast<double>(fixture().rows.size());
	}
	BENCHMARK(BM_FactorOurs)->Unit(benchmark::kMillisecond);

	// Times the permutation alone, to show what the ordering costs by itself; main prints no ratio
	// for it.
	void BM_OrderingOurs(benchmark::State& state)
	{
		const SPDMatrix matrix(fixture().rows);
		for (auto _ : state)
			benchmark::DoNotOptimize(matrix.computePerm());
	}
	BENCHMARK(BM_OrderingOurs)->Unit(benchmark::kMillisecond);

	void BM_FactorEigen(benchmark::State& state)
	{
		const Eigen::SparseMatrix<double> lower = RigTest::toEigen(fixture().rows);
		size_t nnz = 0;
		for (auto _ : state)
		{
			// compute() does the ordering and symbolic analysis as well as the numeric
			// factorisation, so the whole of Eigen's work is timed in each iteration.
			Eigen::SimplicialLLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::AMDOrdering<int>> solver;
			solver.compute(lower);
			// matrixL() gives a triangular view; the nested expression is the stored sparse
			// matrix, which can count its nonzeros.
			nnz = solver.matrixL().nestedExpression().nonZeros();
			benchmark::DoNotOptimize(solver);
		}
		state.counters["nnz"] = static_cast<double>(nnz);
	}
	BENCHMARK(BM_FactorEigen)->Unit(benchmark::kMillisecond);

	void BM_SolveOurs(benchmark::State& state)
	{
		// The temporary matrix is destroyed at the end of this statement, so the factor has to
		// stand on its own.
		const auto factor = SPDMatrix(fixture().rows).factor();
		std::vector<double> b;
		for (auto _ : state)
		{
			// solve() works in place, so the right-hand side is restored each time. The copy is
			// part of the measured time, but reuses the vector's storage after the first
			// iteration.
			b = fixture().rhs;
			factor->solve(b);
			benchmark::DoNotOptimize(b.data());
		}
	}
	BENCHMARK(BM_SolveOurs)->Unit(benchmark::kMicrosecond);

	void BM_SolveEigen(benchmark::State& state)
	{
		RigTest::EigenPeer peer(fixture().rows);
		// A view of the fixture's data without a copy; the solution goes to x, so b needs no
		// refill.
		const Eigen::Map<const Eigen::VectorXd> b(fixture().rhs.data(), fixture().rhs.size());
		Eigen::VectorXd x;
		for (auto _ : state)
		{
			x = peer.solver.solve(b);
			benchmark::DoNotOptimize(x.data());
		}
	}
	BENCHMARK(BM_SolveEigen)->Unit(benchmark::kMicrosecond);

	// The engine's auto-rigger: preparation up to path splitting.
	void BM_StepsToPathSplitting(benchmark::State& state)
	{
		// Each step feeds the next: prepared mesh, distance field, packed spheres, graph,
		// embedding, split paths. The starting mesh is the fixture's, so preparation is timed too.
		const Fixture& f = fixture();
		for (auto _ : state)
		{
			const Mesh prepared = PrepareMesh(f.mesh);
			const std::unique_ptr<DistanceField> field = ConstructDistanceField(prepared, 0.01);
			const std::vector<PSphere> spheres = PackSpheres(SampleMedialSurface(*field, 0.01), 1000);
			const PtGraph graph = ConnectSamples(*field, spheres);
			const std::vector<int> embedding = DiscreteEmbed(graph, spheres, f.skeleton, ComputePossibilities(graph, spheres, f.skeleton));
			benchmark::DoNotOptimize(SplitPaths(embedding, graph, f.skeleton));
		}
	}
	BENCHMARK(BM_StepsToPathSplitting)->Unit(benchmark::kSecond)->Iterations(3);

	void BM_AutoRig(benchmark::State& state)
	{
		for (auto _ : state)
			benchmark::DoNotOptimize(AutoRig(fixture().skeleton, fixture().mesh));
	}
	BENCHMARK(BM_AutoRig)->Unit(benchmark::kSecond)->Iterations(3);

	// Prints as usual and keeps each run's time per iteration and counters.
	class RatioReporter : public benchmark::ConsoleReporter
	{
	public:
		// The base class prints first, then the figures main needs are stored by function name.
		// With repetitions the single runs are stored as well, but the median is reported after
		// them and overwrites their values.
		void ReportRuns(const std::vector<Run>& runs) override
		{
			ConsoleReporter::ReportRuns(runs);
			for (const Run& r : runs)
			{
				// With repetitions only the medians count.
				if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
					continue;
				// The bare function name leaves out suffixes such as the iteration count, so main
				// can look up "BM_AutoRig" although it is registered with Iterations(3).
				const std::string name = r.run_name.function_name;
				// The adjusted time is in the benchmark's own unit and the multiplier is that
				// unit's count per second: 250 ms / 1000 = 0.25 s.
				seconds[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
				auto it = r.counters.find("nnz");
				if (it != r.counters.end())
					nnz[name] = it->second.value;
			}
		}

		std::map<std::string, double> seconds;
		std::map<std::string, double> nnz;
	};

	// Prints nothing if either side did not run; a value below 1 means the engine's solver was
	// faster.
	void printRatio(const RatioReporter& r, const char* what, const std::string& ours, const std::string& eigen, double goal)
	{
		auto a = r.seconds.find(ours), b = r.seconds.find(eigen);
		if (a != r.seconds.end() && b != r.seconds.end())
			std::printf("%-16s ours / Eigen = %.2f (goal <= %.1f)\n", what, a->second / b->second, goal);
	}
} // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// Every triangle owns three entries of m_Edges, so 30,240 entries make 10,080 triangles.
	std::printf("\nheat matrix of %zu rows (%zu triangles)\n", fixture().rows.size(), fixture().mesh.m_Edges.size() / 3);
	printRatio(reporter, "ordering+factor", "BM_FactorOurs", "BM_FactorEigen", 5.);
	printRatio(reporter, "solve", "BM_SolveOurs", "BM_SolveEigen", 1.5);
	auto ours = reporter.nnz.find("BM_FactorOurs"), eigen = reporter.nnz.find("BM_FactorEigen");
	if (ours != reporter.nnz.end() && eigen != reporter.nnz.end())
		std::printf("%-16s ours %.0f, Eigen %.0f nonzeros: %.2f (goal <= 1.5)\n", "fill", ours->second, eigen->second, ours->second / eigen->second);
	for (const char* name : {"BM_StepsToPathSplitting", "BM_AutoRig"})
	{
		auto it = reporter.seconds.find(name);
		if (it != reporter.seconds.end())
			std::printf("%-24s %.3f s per mesh\n", name, it->second);
	}
	benchmark::Shutdown();
	return 0;
}
