#include <gtest/gtest.h>

#include <iostream>

#include "blockworld/autorig/AutoRig.h"
#include "blockworld/autorig/Embedding.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;

TEST(AutoRigTest, Explore)
{
	Debugging::outStream = &std::cerr;
	RigTest::VoxelFigure fig = RigTest::humanoid();
	Mesh m = fig.surface();
	ASSERT_TRUE(RigTest::prepareTopology(m));
	Mesh tmpl = m;
	tmpl.normalizeBoundingBox();
	Skeleton skel = RigTest::templateSkeleton(RigTest::humanoidJoints(), tmpl);
	RigResult r = AutoRig(skel, m);
	for (auto& p : r.jointPositions)
		std::cerr << p[0] << " " << p[1] << " " << p[2] << "\n";
}
