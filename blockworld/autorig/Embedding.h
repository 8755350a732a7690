#pragma once
// The discrete embedding: each compressed joint of the skeleton is placed on
// a vertex of the sample graph by a best-first search over partial matches,
// scored by weighted penalty functions; path splitting then turns the
// placement into one position per full joint.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "blockworld/autorig/Skeleton.h"

namespace Pinocchio
{
	// What the penalty functions read: the graph, the skeleton, the spheres of
	// the graph's vertices and the shortest paths from every vertex.
	struct FP
	{
		FP(const PtGraph& graph, const Skeleton& skel, const std::vector<PSphere>& spheres);

		const PtGraph& sampleGraph;
		const Skeleton& skeleton;
		const std::vector<PSphere>& sphereList;
		std::vector<ShortestPather> pathers;
		double groundHeight;
	};

	struct PartialMatch
	{
		explicit PartialMatch(int graphVertices = 0) : penalty(0.), estimate(0.), takenVertices(graphVertices, false) {}

		std::vector<int> matchedVertices;
		double penalty;
		double estimate;
		std::vector<bool> takenVertices;
	};

	class PenaltyFunction
	{
	public:
		explicit PenaltyFunction(FP* fp) : context(fp), weight(0.01) {}
		virtual ~PenaltyFunction() = default;
		// The cost of placing compressed joint `joint` on graph vertex `candidate`.
		virtual double score(const PartialMatch& match, int candidate, int joint) const = 0;

		FP* context;
		double weight;
	};

	using PenaltyList = std::vector<std::unique_ptr<PenaltyFunction>>;

	// The nine functions with their weights, in scoring order.
	PenaltyList getPenaltyFunctions(FP* fp);
	// Weighted sum; 2 as soon as one weighted term exceeds 1; 0 for joint 0.
	// A joint of -1 means the next joint of the match.
	double computePenalty(const PenaltyList& funcs, const PartialMatch& match, int candidate, int joint = -1);

	// The path from v back to the pather's source, both ends included.
	std::vector<int> traceBack(const ShortestPather& pather, int v);

	std::vector<std::vector<int>> ComputePossibilities(const PtGraph& graph, const std::vector<PSphere>& spheres, const Skeleton& skeleton);

	// Bounds of the search: the partial matches that may wait at once (each holds a flag per
	// graph vertex), the time it may take, and a flag another thread sets to cancel it. The
	// defaults keep a hard model from stalling a worker or using up its memory.
	struct EmbedLimits
	{
		size_t maxQueued = 100000;
		std::chrono::steady_clock::duration maxTime = std::chrono::seconds(60);
		const std::atomic<bool>* cancel = nullptr;
	};

	enum class EmbedEnd
	{
		Found,
		NoMatch,
		TooManyMatches,
		OutOfTime,
		Cancelled,
	};

	// One graph vertex per compressed joint, or empty when nothing fits or a bound stopped the
	// search; end (when given) says which.
	std::vector<int> DiscreteEmbed(const PtGraph& graph, const std::vector<PSphere>& spheres, const Skeleton& skeleton,
		const std::vector<std::vector<int>>& possibilities, const EmbedLimits& limits = EmbedLimits(), EmbedEnd* end = nullptr);

	// Positions of the full joints of joint j's compressed bone, parent end first.
	std::vector<Vector3> splitPath(FP* fp, int j, int c, int pv);
	std::vector<Vector3> computeDirs(FP* fp, const PartialMatch& match, int candidate, int joint);
	std::vector<Vector3> SplitPaths(const std::vector<int>& embedding, const PtGraph& graph, const Skeleton& skeleton);

	// Ordered by estimate, smallest on top; entries of equal estimate leave in
	// a fixed order given by the heap's moves.
	class MatchQueue
	{
	public:
		void push(PartialMatch m);
		PartialMatch pop();
		bool empty() const { return heap.empty(); }
		size_t size() const { return heap.size(); }

	private:
		void siftUp(size_t i);
		std::vector<PartialMatch> heap;
	};
} // namespace Pinocchio
