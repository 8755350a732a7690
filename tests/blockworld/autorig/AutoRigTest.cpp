/*
 * Runs the whole auto-rigger on voxel figures, by the single AutoRig call and by its separate
 * steps, and checks joints and bone weights by properties instead of stored numbers. A mesh goes
 * through preparation, distance field, medial spheres, graph and discrete embedding to joint
 * positions, each step feeding the next. The template skeleton comes from the default figure and
 * is shared by the tests, including those that rig another shape. Further tests cover the search
 * limits, a round trip through an OBJ file and meshes that must yield an empty rig.
 */
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "blockworld/autorig/AutoRig.h"
#include "blockworld/autorig/Embedding.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;
using RigTest::CaptureLog;

namespace
{
	// Topology is built here because PrepareMesh and AutoRig are given the result directly. The
	// check is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a
	// value.
	Mesh figureMesh(const RigTest::FigureShape& shape = RigTest::FigureShape())
	{
		Mesh m = RigTest::humanoid(shape).surface();
		EXPECT_TRUE(RigTest::prepareTopology(m));
		return m;
	}

	// The template: joints at the default figure's joint spots, mapped into
	// the frame of its normalised mesh.
	const Skeleton& templateSkeleton()
	{
		// Built on first use and then shared. The bounding box is normalised before the joints are
		// mapped, since the mapping takes its frame from this mesh.
		static const Skeleton skel = [] {
			Mesh extent = RigTest::humanoid().surface();
			extent.normalizeBoundingBox();
			return RigTest::templateSkeleton(RigTest::humanoidJoints(), extent);
		}();
		return skel;
	}

	// The engine's auto-rigger calls the steps one by one, up to path splitting.
	std::vector<Vector3> rigBySteps(const Skeleton& skel, const Mesh& mesh)
	{
		const Mesh prepared = PrepareMesh(mesh);
		// An empty prepared mesh means it was rejected, so the field is not built. An empty
		// embedding further down ends the run the same way, and callers see both as an empty joint
		// list.
		if (prepared.m_Vertices.empty())
			return {};
		const std::unique_ptr<DistanceField> field = ConstructDistanceField(prepared, 0.01);
		const std::vector<PSphere> spheres = PackSpheres(SampleMedialSurface(*field, 0.01), 1000);
		const PtGraph graph = ConnectSamples(*field, spheres);
		const std::vector<int> embedding = DiscreteEmbed(graph, spheres, skel, ComputePossibilities(graph, spheres, skel));
		if (embedding.empty())
			return {};
		return SplitPaths(embedding, graph, skel);
	}

	// One position per joint, inside the mesh, Left/Right mirrored about the
	// figure's plane x = 0.5, feet below every other joint. The medial samples
	// are not themselves mirrored, so a pair may differ by about a voxel
	// (0.05) after refinement and by two before it, when the joints still sit
	// on sphere centres.
	void expectPlausibleJoints(const std::vector<Vector3>& joints, const Mesh& prepared, double mirrorTolerance)
	{
		const Skeleton& skel = templateSkeleton();
		// The loops below index the skeleton's arrays by joint number, so a size mismatch has to
		// end this helper first. ASSERT returns from the helper only; the calling test goes on.
		ASSERT_EQ(joints.size(), skel.fullParent.size());
		// The winding number is about 1 inside a closed surface and about 0 outside, so 0.5
		// separates the two even with rounding.
		for (size_t j = 0; j < joints.size(); ++j)
			EXPECT_GT(RigTest::windingNumber(prepared, joints[j]), 0.5) << skel.indexToName.at(static_cast<int>(j)) << " lies outside";
		for (size_t j = 0; j < joints.size(); ++j)
		{
			const int partner = skel.fullSymmetry[j];
			// A negative partner marks a joint with no mirror image, which has nothing to be
			// compared with.
			if (partner < 0)
				continue;
			// Mirroring about x = 0.5 makes the two x values sum to 1: a joint at 0.3 has its
			// partner at 0.7. Height and depth must agree directly.
			EXPECT_NEAR(joints[j][0] + joints[partner][0], 1., mirrorTolerance) << skel.indexToName.at(static_cast<int>(j));
			EXPECT_NEAR(joints[j][1], joints[partner][1], mirrorTolerance) << skel.indexToName.at(static_cast<int>(j));
			EXPECT_NEAR(joints[j][2], joints[partner][2], mirrorTolerance) << skel.indexToName.at(static_cast<int>(j));
		}
		for (size_t j = 0; j < joints.size(); ++j)
		{
			if (!skel.compressedFeet[j])
				continue;
			for (size_t k = 0; k < joints.size(); ++k)
			{
				if (!skel.compressedFeet[k])
				{
					EXPECT_LT(joints[j][1], joints[k][1]);
				}
			}
		}
	}

	void expectSoundWeights(const Attachment& a, const Mesh& prepared)
	{
		// Weights belong to bones, and every joint but the root has one bone to its parent, hence
		// one fewer than the joints.
		const int bones = static_cast<int>(templateSkeleton().fullParent.size()) - 1;
		for (size_t i = 0; i < prepared.m_Vertices.size(); ++i)
		{
			const std::vector<double> w = a.getWeights(static_cast<int>(i));
			ASSERT_EQ(static_cast<int>(w.size()), bones);
			double sum = 0.;
			for (double x : w)
			{
				EXPECT_GE(x, 0.);
				sum += x;
			}
			EXPECT_NEAR(sum, 1., 1e-9);
		}
		// With default transforms for all bones the mesh must come back where it was. This also
		// depends on the weights summing to 1, as a sum of 0.9 would pull the vertices towards the
		// origin.
		const Mesh same = a.deform(prepared, std::vector<Transform<>>(bones));
		for (size_t i = 0; i < prepared.m_Vertices.size(); ++i)
			EXPECT_NEAR(length(same.m_Vertices[i].pos - prepared.m_Vertices[i].pos), 0., 1e-12);
	}

	// Compares with exact equality, not a tolerance, so it holds only if both runs do the same
	// arithmetic in the same order. Both attachments are dereferenced and must not be null when
	// there are vertices.
	void expectSameRig(const RigResult& a, const RigResult& b, int vertices)
	{
		EXPECT_EQ(a.jointPositions, b.jointPositions);
		for (int i = 0; i < vertices; ++i)
			ASSERT_EQ(a.attachment->getWeights(i), b.attachment->getWeights(i));
	}

	// Integer coordinates, vertices in first-use order, one triangle a face.
	void writeObj(const Mesh& m, const std::string& path)
	{
		// The stream's default precision is six significant digits. Small integer coordinates
		// survive that exactly, while normalised ones would be rounded and fail the exact
		// comparison after reading.
		std::ofstream out(path);
		for (const MeshVertex& v : m.m_Vertices)
			out << "v " << v.pos[0] << " " << v.pos[1] << " " << v.pos[2] << "\n";
		// Three consecutive edges form a triangle, and each edge names one corner. OBJ counts
		// vertices from 1, hence the + 1.
		for (size_t f = 0; f < m.m_Edges.size(); f += 3)
			out << "f " << m.m_Edges[f].vertex + 1 << " " << m.m_Edges[f + 1].vertex + 1 << " " << m.m_Edges[f + 2].vertex + 1 << "\n";
	}

	Mesh readWithAssimp(const std::string& path)
	{
		Assimp::Importer importer;
		// Joining identical vertices restores corners shared between faces; without it the
		// importer may give each face its own copies, and the triangles would not be connected.
		// The importer owns the scene, so the data is copied out before it goes out of scope.
		const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_JoinIdenticalVertices);
		Mesh m;
		// A failed read gives an empty mesh, which the caller notices when it compares vertex
		// counts.
		if (!scene || scene->mNumMeshes != 1)
			return m;
		const aiMesh* am = scene->mMeshes[0];
		for (unsigned i = 0; i < am->mNumVertices; ++i)
			RigTest::addVertex(m, Vector3(am->mVertices[i].x, am->mVertices[i].y, am->mVertices[i].z));
		for (unsigned f = 0; f < am->mNumFaces; ++f)
			if (am->mFaces[f].mNumIndices == 3)
				RigTest::addTriangle(m, am->mFaces[f].mIndices[0], am->mFaces[f].mIndices[1], am->mFaces[f].mIndices[2]);
		return m;
	}
} // namespace

TEST(AutoRigTest, HumanoidFigure)
{
	const Mesh mesh = figureMesh();
	const Mesh prepared = PrepareMesh(mesh);
	const RigResult rig = AutoRig(templateSkeleton(), mesh);
	ASSERT_NE(rig.attachment, nullptr);
	expectPlausibleJoints(rig.jointPositions, prepared, 0.05);
	expectSoundWeights(*rig.attachment, prepared);

	const RigResult again = AutoRig(templateSkeleton(), mesh);
	ASSERT_NE(again.attachment, nullptr);
	expectSameRig(rig, again, static_cast<int>(prepared.m_Vertices.size()));

	// The auto-rigger's own sequence of steps places the joints on the
	// medial graph before any refinement.
	const std::vector<Vector3> steps = rigBySteps(templateSkeleton(), mesh);
	// The looser tolerance of 0.1 is for joints that have not been refined; the result of AutoRig
	// above is held to 0.05.
	expectPlausibleJoints(steps, prepared, 0.1);
	EXPECT_EQ(rigBySteps(templateSkeleton(), mesh), steps);
}

TEST(AutoRigTest, TheSkeletonSearchStopsAtItsBounds)
{
	// The steps up to the candidate lists run once, so the cases differ only in the limits passed
	// to the search.
	const Mesh prepared = PrepareMesh(figureMesh());
	const std::unique_ptr<DistanceField> field = ConstructDistanceField(prepared, 0.01);
	const std::vector<PSphere> spheres = PackSpheres(SampleMedialSurface(*field, 0.01), 1000);
	const PtGraph graph = ConnectSamples(*field, spheres);
	const Skeleton& skel = templateSkeleton();
	const std::vector<std::vector<int>> candidates = ComputePossibilities(graph, spheres, skel);
	std::atomic<bool> cancel{false};
	struct Case
	{
		const char* what;
		size_t maxQueued;
		std::chrono::steady_clock::duration maxTime;
		bool cancelled;
		EmbedEnd end;
	};
	// The negative duration lies below any elapsed time, so that case does not depend on how fast
	// the clock advances.
	const Case cases[] = {
		{"unbounded enough", 100000, std::chrono::seconds(60), false, EmbedEnd::Found},
		{"one waiting match at most", 1, std::chrono::seconds(60), false, EmbedEnd::TooManyMatches},
		{"no time", 100000, std::chrono::steady_clock::duration(-1), false, EmbedEnd::OutOfTime},
		{"cancelled", 100000, std::chrono::seconds(60), true, EmbedEnd::Cancelled},
	};
	for (const Case& c : cases)
	{
		EmbedLimits limits;
		limits.maxQueued = c.maxQueued;
		limits.maxTime = c.maxTime;
		cancel = c.cancelled;
		limits.cancel = &cancel;
		// None of the cases expects NoMatch, so a search that failed to write its outcome would be
		// noticed.
		EmbedEnd end = EmbedEnd::NoMatch;
		CaptureLog log;
		const std::vector<int> embedding = DiscreteEmbed(graph, spheres, skel, candidates, limits, &end);
		EXPECT_EQ(end, c.end) << c.what;
		EXPECT_EQ(embedding.empty(), c.end != EmbedEnd::Found) << c.what;
	}
}

TEST(AutoRigTest, FigureReadBackFromObj)
{
	const Mesh mesh = figureMesh();
	// The process id keeps test processes running side by side from overwriting each other's file.
	const std::string path = (std::filesystem::temp_directory_path() / ("kelm_autorig_" + std::to_string(::getpid()) + ".obj")).string();
	Mesh unbuilt = RigTest::humanoid().surface();
	writeObj(unbuilt, path);
	Mesh read = readWithAssimp(path);
	// Removed before the first ASSERT, which would otherwise leave the file behind when it returns
	// early.
	std::filesystem::remove(path);

	// Vertex order and triangle order must match as well as the shape, because the rigs are later
	// compared vertex by vertex with exact equality.
	ASSERT_EQ(read.m_Vertices.size(), mesh.m_Vertices.size());
	ASSERT_EQ(read.m_Edges.size(), mesh.m_Edges.size());
	for (size_t i = 0; i < read.m_Vertices.size(); ++i)
		ASSERT_EQ(read.m_Vertices[i].pos, mesh.m_Vertices[i].pos);
	for (size_t i = 0; i < read.m_Edges.size(); ++i)
		ASSERT_EQ(read.m_Edges[i].vertex, mesh.m_Edges[i].vertex);
	ASSERT_TRUE(RigTest::prepareTopology(read));

	const RigResult fromObj = AutoRig(templateSkeleton(), read);
	const RigResult direct = AutoRig(templateSkeleton(), mesh);
	ASSERT_NE(fromObj.attachment, nullptr);
	expectSameRig(fromObj, direct, static_cast<int>(mesh.m_Vertices.size()));
}

TEST(AutoRigTest, FigureOfOtherProportions)
{
	// Only the mesh changes. The template keeps the default proportions, so the embedding has to
	// cope with bones whose relative lengths differ from the figure's.
	RigTest::FigureShape shape;
	shape.legHeight = 10;
	shape.torsoHeight = 7;
	shape.armLength = 5;
	shape.headHeight = 2;
	const Mesh mesh = figureMesh(shape);
	const Mesh prepared = PrepareMesh(mesh);
	const RigResult rig = AutoRig(templateSkeleton(), mesh);
	ASSERT_NE(rig.attachment, nullptr);
	expectPlausibleJoints(rig.jointPositions, prepared, 0.05);
	expectSoundWeights(*rig.attachment, prepared);
	expectPlausibleJoints(rigBySteps(templateSkeleton(), mesh), prepared, 0.1);
}

TEST(AutoRigTest, MeshesThatCannotBeRigged)
{
	// The boxes are separated by the gap from x = 3 to x = 5 and fail in PrepareMesh. The bar is
	// one piece and gets as far as the embedding, so the two cases take different early exits of
	// rigBySteps.
	RigTest::VoxelFigure boxes;
	boxes.box(0, 0, 0, 3, 3, 3);
	boxes.box(5, 0, 0, 8, 3, 3);
	RigTest::VoxelFigure bar;
	bar.box(0, 0, 0, 40, 2, 2);
	struct Case
	{
		const char* name;
		const RigTest::VoxelFigure& figure;
		const char* line;
	};
	const Case cases[] = {
		{"two disjoint boxes", boxes, "Bad mesh: should be a single connected component\n"},
		// Head and feet have no graph vertex within reach.
		{"long thin bar", bar, "No Match\n"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Mesh m = c.figure.surface();
		ASSERT_TRUE(RigTest::prepareTopology(m));
		CaptureLog log;
		const RigResult rig = AutoRig(templateSkeleton(), m);
		EXPECT_TRUE(rig.jointPositions.empty());
		EXPECT_EQ(rig.attachment, nullptr);
		EXPECT_TRUE(rigBySteps(templateSkeleton(), m).empty());
		// Searches for the line within the log because other steps write to it too.
		EXPECT_NE(log.str().find(c.line), std::string::npos) << log.str();
	}
}
