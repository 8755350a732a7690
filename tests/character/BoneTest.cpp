/*
 * Compares bone matrices with values worked out by hand, then covers script overrides, static
 * nodes and the ids, flags and identifiers derived from names. Matrices come from three passes
 * over the whole bone array: mark dirty, calculate, post-calculate. Rotation keys stored in a
 * model are conjugated when read, which is why a 90-degree key about z takes x to -y in these
 * tests.
 */
#include "KelmXModelTestUtil.h"
#include "character/animation/Bone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		const float kHalf = std::sqrt(0.5f);

		void ExpectMatrixNear(const Matrix4& expected, const Matrix4& actual, const char* what)
		{
			for (int r = 0; r < 4; ++r)
				for (int c = 0; c < 4; ++c)
					EXPECT_NEAR(expected.m[r][c], actual.m[r][c], 1e-5) << what << " [" << r << "][" << c << "]";
		}

		// Points are row vectors, so a matrix keeps its translation in the fourth row.
		Vector3 Transform(const Vector3& p, const Matrix4& m) { return p * m; }

		// The bones of the two-bone model: the root turns about z, the child at pivot (1, 0, 0)
		// moves along z.
		std::vector<Bone> MakeTwoBones() { return MakeTwoBoneModel()->bones; }

		// Returns true only if every bone was calculated. The passes stay separate so that no bone
		// can build on a parent result left from an earlier call.
		bool CalcAll(std::vector<Bone>& bones, const AnimIndex& cur, IAttributeFields* overrides = nullptr)
		{
			bool ok = true;
			for (Bone& b : bones)
				b.MakeDirty();
			// The call stands to the left of && so that it still runs for the remaining bones
			// after one has failed.
			for (Bone& b : bones)
				ok = b.calcMatrix(bones.data(), cur, AnimIndex(), 0.f, overrides) && ok;
			for (Bone& b : bones)
				b.PostCalculateBoneMatrix();
			return ok;
		}
	}

	TEST(BoneTest, TwoBoneChainMatchesHandComputedMatrices)
	{
		std::vector<Bone> bones = MakeTwoBones();
		AnimIndex cur(0);
		cur.currentFrame = 500;
		ASSERT_TRUE(CalcAll(bones, cur));

		// Half way: the root turns 45 degrees about z; the stored key is conjugated, so a
		// point on x turns towards -y.
		const float c = std::cos((float)M_PI / 4), s = std::sin((float)M_PI / 4);
		const Matrix4 root(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
		ExpectMatrixNear(root, bones[0].finalMatrix, "root");
		// The child moves by (0, 0, 2) around its pivot, then follows the root.
		const Matrix4 child(c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 2, 1);
		// The pivot (1, 0, 0) leaves no trace here: a pure move shifts to the pivot and back,
		// which cancels out, and the root's turn about z keeps the z offset of 2.
		ExpectMatrixNear(child, bones[1].finalMatrix, "child");
		// Traced by hand: the turn takes (1, 0, 0) to (0.7071, -0.7071, 0), then the fourth row
		// adds 2 to z.
		const Vector3 p = Transform(Vector3(1.f, 0.f, 0.f), bones[1].finalMatrix);
		EXPECT_NEAR(c, p.x, 1e-5);
		EXPECT_NEAR(-s, p.y, 1e-5);
		EXPECT_NEAR(2.f, p.z, 1e-5);
		EXPECT_FALSE(bones[1].usesPivot == false);
		EXPECT_FALSE(bones[0].usesPivot);
		// The child has no turn of its own, so its rotation is the root's.
		ExpectMatrixNear(root, bones[1].finalRotMatrix, "child rotation");
		EXPECT_NEAR(2.f, bones[1].GetFinalTrans().z, 1e-5);

		// Without an animation an animated bone is not ready and keeps its matrices.
		EXPECT_FALSE(CalcAll(bones, AnimIndex()));
		// Neither MakeDirty nor the failed calculation resets the matrix, so the 45-degree result
		// of frame 500 is still there.
		ExpectMatrixNear(root, bones[0].finalMatrix, "kept");
	}

	TEST(BoneTest, ScriptOverrides)
	{
		struct Case
		{
			const char* what;
			bool setTime;
			double time;
			bool overridden;
		};
		const Case cases[] = {
			{"no time field", false, 0, true},
			{"time -5 uses the object's time", true, -5, true},
			{"time -1000 turns the override off", true, -1000, false},
		};
		for (const Case& c : cases)
		{
			std::vector<Bone> bones = MakeTwoBones();
			// Override fields are looked up by bone name plus a suffix, so this name has to match
			// "root_rot" and "root_time" below.
			bones[0].SetName("root");
			IAttributeFields overrides;
			CVariable q(FieldType_Animated_Quaternion);
			q.SetNumKeys(1);
			q.SetValue(0, Quaternion(0.f, 0.f, kHalf, kHalf));
			overrides.SetDynamicField("root_rot", q);
			if (c.setTime)
			{
				CVariable t;
				t = c.time;
				overrides.SetDynamicField("root_time", t);
			}
			AnimIndex cur(0);
			// At frame 1000 the model's own track also turns by 90 degrees, so only the direction
			// tells the two apart: y is 1 with the override and -1 without it.
			cur.currentFrame = 1000;
			ASSERT_TRUE(CalcAll(bones, cur, &overrides)) << c.what;
			// The override is used as given, the key conjugated: x turns to +y or to -y.
			const Vector3 p = Transform(Vector3(1.f, 0.f, 0.f), bones[0].finalMatrix);
			EXPECT_NEAR(c.overridden ? 1.f : -1.f, p.y, 1e-5) << c.what;
		}

		// A bone without animated tracks ignores its overrides.
		Bone still;
		still.SetName("still");
		IAttributeFields overrides;
		CVariable t(FieldType_Animated_Vector3);
		t.SetNumKeys(1);
		t.SetValue(0, Vector3(5.f, 0.f, 0.f));
		overrides.SetDynamicField("still_trans", t);
		// The single bone serves as its own array. An applied override would have put 5 into the x
		// translation.
		EXPECT_TRUE(still.calcMatrix(&still, AnimIndex(0), AnimIndex(), 0.f, &overrides));
		ExpectMatrixNear(Matrix4::IDENTITY, still.finalMatrix, "still");
	}

	TEST(BoneTest, StaticTransformNodeBecomesDummy)
	{
		Bone node;
		Matrix4 m = Matrix4::IDENTITY;
		m.setTrans(Vector3(1.f, 2.f, 3.f));
		node.SetStaticTransform(m);
		node.flags |= Bone::BONE_TRANSFORM_NODE;
		EXPECT_TRUE(node.calcMatrix(&node, AnimIndex(0), AnimIndex(), 0.f));
		EXPECT_TRUE(node.isDummyNode);
		ExpectMatrixNear(m, node.finalMatrix, "static");
		// A static node stays calculated even when marked dirty, since its matrix does not depend
		// on the frame.
		node.MakeDirty();
		EXPECT_TRUE(node.isCalculated);
		EXPECT_FALSE(node.IsAnimated());
	}

	TEST(BoneTest, NamesGiveIdsAndFlags)
	{
		struct Case
		{
			const char* name;
			// Attachment points get negative ids and unrecognised names keep 0. A numbered mount
			// gets -(19 + n): mount3 gives -22 and mount12 gives -31, while a bare "mount" gives
			// -65535.
			int boneID;
			bool upper;
			// A recognised body bone reports its standard name, others their own. Matching
			// respects case and word starts: "my_head" becomes "Head", but "forehead" and
			// "bip01_l_hand" match nothing.
			const char* identifier;
			uint32_t flags;
		};
		const Case cases[] = {
			{"Bip01 L Hand", 13, true, "L_Hand", 0},
			{"bip01_l_hand", 0, false, "bip01_l_hand", 0},
			{"att_lefthand", -2, true, "att_lefthand", 0},
			{"att_", 0, false, "att_", 0},
			{"att_unknown", 0, false, "att_unknown", 0},
			{"mount3", -22, true, "mount3", 0},
			{"mount", -65535, false, "mount", 0},
			{"mount12", -31, false, "mount12", 0},
			{"Sword Head", 18, true, "Head", 0},
			{"forehead", 0, false, "forehead", 0},
			{"my_head", 18, true, "Head", 0},
			{"Bip01 Spine1", 24, true, "Spine1", 0},
			{"leaf_b", 0, false, "leaf_b", Bone::BONE_BILLBOARDED},
			{"arm_u_b", 0, false, "arm_u_b", Bone::BONE_BILLBOARDED | Bone::BONE_UPPER_SUFFIX},
			{"Bip01 upper", 0, true, "Bip01 upper", 0},
		};
		for (const Case& c : cases)
		{
			Bone b;
			b.SetName(c.name);
			b.AutoSetBoneInfoFromName();
			EXPECT_EQ(c.boneID, b.boneID) << c.name;
			EXPECT_EQ(c.upper, b.isUpperBodyBone) << c.name;
			EXPECT_EQ(c.identifier, b.GetIdentifier()) << c.name;
			EXPECT_EQ(c.flags, b.flags) << c.name;
		}

		Bone mount3;
		mount3.boneID = -22;
		// The attachment id is the negated bone id, with -65535 standing for 0. Since 0 is a valid
		// attachment, -1 marks a bone that is none.
		EXPECT_EQ(22, mount3.GetAttachmentId());
		mount3.boneID = -65535;
		EXPECT_EQ(0, mount3.GetAttachmentId());
		mount3.boneID = 4;
		EXPECT_EQ(-1, mount3.GetAttachmentId());

		Bone tagged;
		// The part in braces becomes the tag and the space before it is dropped. Field names such
		// as "Arm_rot" are built from the remaining name, without the tag.
		tagged.SetName("Arm {x=1}");
		EXPECT_EQ("Arm", tagged.GetName());
		EXPECT_EQ("{x=1}", tagged.GetTag());
		EXPECT_EQ("Arm_rot", tagged.GetRotName());

		// Nameless bones fall back in steps: a known id gives its standard name, id 0 gives the
		// bone index, and an id outside the known ones gives "Unknown" plus the index.
		Bone calf;
		calf.boneID = 5;
		EXPECT_EQ("L_Calf", calf.GetIdentifier());
		Bone plain;
		plain.boneIndex = 12;
		EXPECT_EQ("12", plain.GetIdentifier());
		Bone odd;
		odd.boneID = 60;
		odd.boneIndex = 3;
		EXPECT_EQ("Unknown3", odd.GetIdentifier());
	}
}
