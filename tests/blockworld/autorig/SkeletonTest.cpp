/*
 * Checks how a skeleton is assembled joint by joint and what is derived from it. MakeJoint() looks
 * up the parent by name among the joints made so far, so the order of calls decides the tree. The
 * symmetry, label and compressed lists are then filled by separate calls and are indexed by joint
 * number.
 */
#include <gtest/gtest.h>

#include <functional>

#include "blockworld/autorig/Skeleton.h"

using namespace Pinocchio;

TEST(SkeletonTest, WellConnected)
{
	struct Case
	{
		const char* name;
		std::function<void(Skeleton&)> build;
		bool connected;
	};
	const Case cases[] = {
		{"no joints", [](Skeleton&) {}, false},
		{"single root", [](Skeleton& s) { s.MakeJoint("Root", Vector3()); }, true},
		{"chain",
			[](Skeleton& s) {
				s.MakeJoint("Root", Vector3());
				s.MakeJoint("A", Vector3(1, 0, 0), "Root");
				s.MakeJoint("B", Vector3(2, 0, 0), "A");
			},
			true},
		{"two roots",
			[](Skeleton& s) {
				s.MakeJoint("A", Vector3());
				s.MakeJoint("B", Vector3());
			},
			false},
		{"first joint names a missing parent",
			[](Skeleton& s) {
				// An unknown parent falls back to joint 0, here the joint itself, so there is no
				// root with parent -1.
				s.MakeJoint("A", Vector3(), "Nowhere");
				s.MakeJoint("B", Vector3(), "A");
			},
			false},
		{"cycle beside the root",
			[](Skeleton& s) {
				s.MakeJoint("Root", Vector3());
				// B is unknown at this point, so A hangs from the root. Overwriting fullParent[1]
				// afterwards closes the loop, giving parents {-1, 2, 1}. The graph still ties A to
				// the root, so the answer has to come from the parent links.
				s.MakeJoint("A", Vector3(), "B");
				s.MakeJoint("B", Vector3(), "A");
				s.fullParent[1] = 2;
			},
			false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Skeleton s;
		c.build(s);
		EXPECT_EQ(s.IsWellConnected(), c.connected);
	}

	Skeleton self;
	self.MakeJoint("A", Vector3(), "Nowhere");
	EXPECT_EQ(self.fullParent, std::vector<int>{0});
	// The edge is entered at both of its ends, and both are joint 0.
	EXPECT_EQ(self.fullGraph.edges[0], (std::vector<int>{0, 0}));
}

TEST(SkeletonTest, ChildMadeBeforeItsParentHangsFromTheRoot)
{
	Skeleton s;
	s.MakeJoint("Root", Vector3());
	s.MakeJoint("Hand", Vector3(), "Arm");
	s.MakeJoint("Arm", Vector3(), "Root");
	// Making Arm later does not move Hand, so parents have to be made before their children.
	EXPECT_EQ(s.fullParent, (std::vector<int>{-1, 0, 0}));
	EXPECT_EQ(s.nameToIndex.at("Arm"), 2);
}

TEST(SkeletonTest, SymmetryAndLabels)
{
	Skeleton s;
	s.MakeJoint("Hips", Vector3(0, 1, 0));
	s.MakeJoint("LeftHand", Vector3(-1, 1, 0), "Hips");
	s.MakeJoint("RightHand", Vector3(1, 1, 0), "Hips");
	s.MakeJoint("LEFT", Vector3(0, 2, 0), "Hips");
	s.MakeJoint("RIGHT", Vector3(0, 3, 0), "Hips");
	s.MakeJoint("Arm_LEFT", Vector3(0, 4, 0), "Hips");
	s.MakeJoint("Arm_RIGHT", Vector3(0, 5, 0), "Hips");
	s.MakeJoint("LHand", Vector3(0, 6, 0), "Hips");
	s.MakeJoint("RHand", Vector3(0, 7, 0), "Hips");
	s.MakeJoint("left_foot", Vector3(0, 8, 0), "Hips");
	s.MakeJoint("Fatigue", Vector3(0, 9, 0), "Hips");
	s.MakeJoint("FatFoot", Vector3(0, 10, 0), "Hips");
	ASSERT_TRUE(s.IsWellConnected());
	s.MakeSymmetric();
	s.InitCompressed();
	s.MarkLabels();
	// The right joint stores the index of its left partner, while the left one keeps -1: RightHand
	// at 2 holds 1. LHand and RHand are not paired.
	EXPECT_EQ(s.fullSymmetry, (std::vector<int>{-1, -1, 1, -1, 3, -1, 5, -1, -1, -1, -1, -1}));
	EXPECT_EQ(s.compressedSymmetry, s.fullSymmetry);
	// The match ignores case and position in the name, so left_foot at 9 and FatFoot at 11 both
	// count.
	EXPECT_EQ(s.compressedFeet, (std::vector<bool>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1}));
	// Part of a word is enough, so Fatigue is marked too, and FatFoot carries both labels.
	EXPECT_EQ(s.compressedFat, (std::vector<bool>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}));
}

TEST(SkeletonTest, CompressedViewAndScale)
{
	Skeleton s;
	s.MakeJoint("Root", Vector3(0, 0, 0));
	s.MakeJoint("A", Vector3(0, 3, 4), "Root");
	s.MakeJoint("B", Vector3(0, 3, 6), "A");
	s.MakeJoint("C", Vector3(1, 0, 0), "Root");
	s.InitCompressed();
	EXPECT_EQ(s.compressedParent, s.fullParent);
	EXPECT_EQ(s.compressedToFull, (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(s.fullToCompressed, (std::vector<int>{0, 1, 2, 3}));
	EXPECT_EQ(s.compressedGraph.edges, (std::vector<std::vector<int>>{{1, 3}, {0, 2}, {1}, {0}}));
	// Lengths are stored at the child: A lies sqrt(9 + 16) = 5 from the root, and the root itself
	// has 0.
	EXPECT_EQ(s.compressedLength, (std::vector<double>{0, 5, 2, 1}));
	EXPECT_EQ(s.fullFraction, (std::vector<double>{-1, 1, 1, 1}));

	s.Scale(2.);
	EXPECT_EQ(s.compressedLength, (std::vector<double>{0, 10, 4, 2}));
	EXPECT_EQ(s.fullGraph.verts[2], Vector3(0, 6, 12));
	EXPECT_EQ(s.compressedGraph.verts[2], Vector3(0, 6, 12));
	// Fractions are ratios of lengths, so scaling leaves them as they were.
	EXPECT_EQ(s.fullFraction, (std::vector<double>{-1, 1, 1, 1}));

	Skeleton one;
	one.MakeJoint("Root", Vector3(1, 2, 3));
	one.InitCompressed();
	EXPECT_EQ(one.compressedParent, std::vector<int>{-1});
	EXPECT_EQ(one.compressedLength, std::vector<double>{0});
	EXPECT_TRUE(one.compressedGraph.edges[0].empty());
}
