/*
 * Moves a template's skeleton and animation onto a block model and checks the steps on the way: a
 * welded rig mesh, the cubes found in the index list, the colour comparison, the template skeleton
 * and the final binding. The last test runs the whole chain in order, from rig mesh to distance
 * field, visibility tester, skeleton and joints, and then TransferRig.
 */
#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "blockworld/autorig/DistanceField.h"
#include "blockworld/autorig/VisTester.h"
#include "blockworld/bmax/RigTransfer.h"
#include "character/animation/Bone.h"
#include "util/Logger.h"

using namespace BMaxTest;
typedef Pinocchio::Vector3 PVec;

namespace
{
	class RigTransferTest : public ::testing::Test
	{
	protected:
		/** The block model with one closed cube per block, as the auto-rigger asks for it. */
		std::unique_ptr<CKelmXModel> Blocks(const std::vector<BlockRow>& blocks)
		{
			// Face merging is turned off, so each block keeps its own run of 36 indices, which the
			// index ranges and cube counts in the tests depend on.
			return Checked(Parse(Xml(blocks), false)->ParseKelmXModel());
		}

		TestWorld m_world;
	};

	TEST_F(RigTransferTest, TouchingFacesAreDroppedFromTheRigMesh)
	{
		auto pair = Blocks({{0, 0, 0, kRed, 0}, {1, 0, 0, kRed, 0}});
		auto skin = RigTransfer::BuildRigMesh(*pair, true);
		ASSERT_NE(skin, nullptr);
		// Each of the 10 quads is two triangles of three edges, 10 * 2 * 3 = 60, and the shared
		// corners weld to 8 + 8 - 4 = 12.
		EXPECT_EQ(skin->m_Edges.size(), 3u * 20); // 10 quads
		EXPECT_EQ(skin->m_Vertices.size(), 12u);   // welded corners
		auto target = RigTransfer::BuildRigMesh(*pair, false);
		ASSERT_NE(target, nullptr);
		EXPECT_TRUE(target->m_BoxNormalized);

		CKelmXModel tiny;
		// One vertex and no triangles leave nothing to build from, so the answer is null.
		ModelVertex v = {};
		tiny.initVertices(1, &v);
		EXPECT_EQ(RigTransfer::BuildRigMesh(tiny, false), nullptr);
	}

	TEST_F(RigTransferTest, RunsThatAreNotCubesAreLogged)
	{
		auto model = Blocks({{0, 0, 0, kRed, 0}, {3, 0, 0, kRed, 0}});
		// Indices 36 to 71 belong to the second block; modulo 8 they name at most 8 different
		// vertices, where a cube with separate faces has 24, so only the first block still counts
		// as a cube.
		for (int k = 36; k < 72; ++k)
			model->indices[(size_t)k] = (uint16_t)(model->indices[(size_t)k] % 8);
		std::vector<PVec> positions;
		for (const ModelVertex& vx : model->vertices)
			positions.emplace_back(vx.pos.x, vx.pos.y, vx.pos.z);
		// The log position is taken first so that the search below sees only text written from
		// here on.
		const int before = CLogger::GetSingleton().GetPos();
		const auto cubes = RigTransfer::DetectCubes(*model, positions);
		EXPECT_EQ(cubes.size(), 1u);
		const char* log = CLogger::GetSingleton().GetLog(before, -1);
		EXPECT_NE(std::string(log ? log : "").find("Wrong cube vertex number.\n"), std::string::npos);
	}

	TEST_F(RigTransferTest, ColourFamilies)
	{
		const struct
		{
			uint32_t a, b;
			bool same;
		} rows[] = {
			{0xFF804020, 0xFF402010, true},  // one colour at half the brightness
			{0xFF804020, 0xFF804020, true},
			{0xFF804020, 0xFF208040, false},
			{0xFF000000, 0xFF000000, true},
			{0xFF000000, 0xFF101010, false}, // black beside a dark grey
			{0xFFFF0000, 0xFF800000, true},  // zero channels in both
			{0xFFFF8000, 0xFF80FF00, false},
		};
		for (const auto& row : rows)
			EXPECT_EQ(RigTransfer::SameColourFamily(row.a, row.b), row.same) << std::hex << row.a << " " << row.b;
	}

	/** A template of a root and one child, with a walk animation. */
	CKelmXModel& Template()
	{
		// One shared model, filled on the first call. Callers get a reference, so a test copies
		// what it wants to alter, as twoRoots does with the bones.
		static CKelmXModel model;
		if (model.bones.empty())
		{
			Bone root, child;
			root.SetName("Root");
			root.pivot = Vector3(0, 0, 0);
			child.SetName("Child");
			child.parentIndex = 0;
			child.pivot = Vector3(0, 1, 0);
			child.trans.keyValues.push_back(Vector3(0, 2, 0));
			child.trans.keyTimes.push_back(0);
			model.bones = {root, child};
			ModelAnimation walk;
			walk.animID = 4;
			walk.moveSpeed = 3.f;
			model.anims = {walk};
		}
		return model;
	}

	TEST_F(RigTransferTest, TemplateSkeletonNeedsOneTree)
	{
		auto skeleton = RigTransfer::BuildTemplateSkeleton(Template(), PVec(0.5, 0.5, 0.5), 0.5);
		ASSERT_NE(skeleton, nullptr);
		EXPECT_EQ(skeleton->fullParent.size(), 2u);
		EXPECT_EQ(skeleton->indexToName.at(0), "Root");
		CKelmXModel twoRoots;
		twoRoots.bones = Template().bones;
		twoRoots.bones[1].parentIndex = -1;
		EXPECT_EQ(RigTransfer::BuildTemplateSkeleton(twoRoots, PVec(0, 0, 0), 1), nullptr);
	}

	TEST_F(RigTransferTest, TransferBindsEveryBlockAndCopiesTheTemplate)
	{
		// a column of red blocks, a blue block on top, and a red block apart from the rest
		auto target = Blocks({{0, 0, 0, kRed, 0}, {0, 1, 0, kRed, 0}, {0, 2, 0, kRed, 0}, {0, 3, 0, kBlue, 0}, {6, 0, 0, kRed, 0}});
		// Has to precede TransferRig: the check of the translation key near the end holds only
		// while both radii match.
		target->SetBoundingRadius(Template().GetBoundingRadius());
		auto mesh = RigTransfer::BuildRigMesh(*target, false);
		ASSERT_NE(mesh, nullptr);
		const auto field = Pinocchio::ConstructDistanceField(*mesh, 0.01);
		Pinocchio::VisTester tester(*field);
		auto skeleton = RigTransfer::BuildTemplateSkeleton(Template(), PVec(0, 0, 0), 1);
		ASSERT_NE(skeleton, nullptr);
		// joints near the bottom and the top of the column, in the normalised frame
		std::vector<PVec> positions;
		// The same scale and offset as the rig mesh, so that cube centres, joints and the distance
		// field share one frame.
		for (const ModelVertex& vx : target->vertices)
			positions.push_back(PVec(vx.pos.x, vx.pos.y, vx.pos.z) * mesh->m_Scale + mesh->m_Offset);
		const auto cubes = RigTransfer::DetectCubes(*target, positions);
		ASSERT_EQ(cubes.size(), 5u);
		// The sorted copy runs from the lowest centre to the highest, so index 4 of the five is
		// the blue block at height 3.
		auto cubeAtHeight = [&](int index) {
			std::vector<RigCube> sorted = cubes;
			std::sort(sorted.begin(), sorted.end(), [](const RigCube& a, const RigCube& b) { return a.center[1] < b.center[1]; });
			return sorted[(size_t)index].center;
		};
		std::vector<PVec> joints = {cubeAtHeight(0), cubeAtHeight(4)};
		RigTransfer::TransferRig(*target, Template(), *mesh, *skeleton, joints, tester, "");
		ASSERT_EQ(target->GetBoneCount(), 2);
		EXPECT_EQ(target->bones[1].trans.keyValues[0].y, 2.f); // equal radii: keys unchanged
		ASSERT_EQ(target->GetAnimationCount(), 1);
		EXPECT_EQ(target->anims[0].moveSpeed, 3.f);
		EXPECT_TRUE(target->Validate("rigged"));
		int onChild = 0;
		for (const ModelVertex& vx : target->vertices)
		{
			// The binding is rigid: the first influence takes the full weight of 255, on one of
			// the two bones.
			EXPECT_LT(vx.bones[0], 2);
			EXPECT_EQ(vx.weights[0], 255);
			onChild += vx.bones[0] == 1 ? 1 : 0;
		}
		EXPECT_GT(onChild, 0);
	}
}
