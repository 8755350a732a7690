#include "KelmXModelTestUtil.h"
#include "assets/model/KelmXEntity.h"
#include "character/animation/BoneAnimProvider.h"
#include "character/animation/KelmXAnimInstance.h"

#include <gtest/gtest.h>

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		struct ProviderCleanup
		{
			~ProviderCleanup() { CBoneAnimProvider::CleanupAllProviders(); }
		};

		/** A model whose bone 0 is the spine (id 3) at pivot (0, 1, 0), turning 90 degrees about z
		* at 1000 ms in animation 0 (id 0). */
		std::unique_ptr<CKelmXModel> MakeSpineModel(bool animated)
		{
			auto m = std::make_unique<CKelmXModel>();
			m->bones.resize(1);
			Bone& b = m->bones[0];
			b.boneID = 3;
			b.pivot = Vector3(0.f, 1.f, 0.f);
			if (animated)
			{
				const float h = std::sqrt(0.5f);
				b.rot.isUsed = true;
				b.rot.keyTimes = {0, 1000};
				b.rot.keyValues = {Quaternion(0.f, 0.f, 0.f, 1.f), Quaternion(0.f, 0.f, h, h)};
				b.rot.animRanges = {AnimRange(0, 1)};
			}
			b.RemoveRedundentKeys();
			m->boneLookup[3] = 0;
			ModelAnimation a;
			a.animID = 0;
			a.timeEnd = 1000;
			a.moveSpeed = 3.f;
			m->anims.push_back(a);
			EXPECT_TRUE(m->Validate("spine.x"));
			return m;
		}
	}

	TEST(BoneAnimProviderTest, RegistryIdsNamesAndReplacement)
	{
		ProviderCleanup cleanup;
		CBoneAnimProvider* a = CBoneAnimProvider::CreateProvider(-1, "a", "a.bvh");
		CBoneAnimProvider* b = CBoneAnimProvider::CreateProvider(-1, "b", "b.bvh");
		EXPECT_EQ(10000, a->GetAnimID());
		EXPECT_EQ(10001, b->GetAnimID());
		EXPECT_EQ(a, CBoneAnimProvider::CreateProvider(5000, "a", "other.bvh"));
		EXPECT_EQ(nullptr, CBoneAnimProvider::GetProviderByID(5000));

		// Replacing an id deletes the old provider; its name goes with it.
		CBoneAnimProvider* c = CBoneAnimProvider::CreateProvider(10000, "c", "c.bvh", true);
		EXPECT_EQ(c, CBoneAnimProvider::GetProviderByID(10000));
		EXPECT_EQ(-1, CBoneAnimProvider::GetProviderIDByName("a"));
		// A replacing provider under a name another provider had takes the name over.
		CBoneAnimProvider* d = CBoneAnimProvider::CreateProvider(2000, "b", "d.bvh", true);
		EXPECT_EQ(2000, CBoneAnimProvider::GetProviderIDByName("b"));
		EXPECT_EQ(b, CBoneAnimProvider::GetProviderByID(10001));
		EXPECT_EQ(d, CBoneAnimProvider::GetProviderByID(2000));

		EXPECT_EQ(0, CBoneAnimProvider::DeleteProvider(12345));
		EXPECT_EQ(-1, CBoneAnimProvider::GetProviderIDByName(nullptr));
		EXPECT_EQ("d.bvh", d->GetAnimFileName());

		// A provider whose file gives nothing hands out the placeholder handle.
		const AnimIndex placeholder = d->GetAnimIndex(0);
		EXPECT_EQ(1, placeholder.isProvider);
		EXPECT_EQ(2, placeholder.loopType);
		EXPECT_EQ(2000, placeholder.animIndex);
		EXPECT_EQ(1000, placeholder.endFrame);
		// Bone ids come from scripts: outside the table they name nothing.
		for (int id : {-1, 48, 1000})
		{
			EXPECT_EQ(nullptr, d->GetBone(id)) << id;
			EXPECT_FALSE(d->HasBone(id)) << id;
		}
	}

	TEST(BoneAnimProviderTest, ModelPlaysAProviderAnimation)
	{
		ProviderCleanup cleanup;
		CBoneAnimProvider* provider = CBoneAnimProvider::CreateProvider(3000, "turn", "turn.bvh");
		provider->LoadFromModel(*MakeSpineModel(true));
		const AnimIndex index = provider->GetAnimIndex(0);
		EXPECT_EQ(1, index.isProvider);
		EXPECT_EQ(3000, index.animIndex);
		EXPECT_EQ(1000, index.endFrame);
		EXPECT_EQ(-1, provider->GetAnimIndex(7).animIndex);
		EXPECT_NE(nullptr, provider->GetBone(3));

		// The playing model has the same spine bone but no animation of its own.
		ref_ptr<KelmXEntity> asset(new KelmXEntity("plain.x"));
		auto model = MakeSpineModel(false);
		model->SetHeader([] {
			KelmXHeaderDef h = KelmXHeaderDef::Default();
			h.AnimationBitwise = 0x05;
			return h;
		}());
		CKelmXModel* raw = model.release();
		PutLoadedModel(*asset, raw);
		ref_ptr<CKelmXAnimInstance> player(new CKelmXAnimInstance(asset.get()));
		float speed = 0.f;
		player->SetSpeedScale(2.f);
		player->LoadAnimation(3000, &speed);
		EXPECT_FLOAT_EQ(6.f, speed);
		EXPECT_TRUE(player->HasAnimation(3000));
		EXPECT_FALSE(player->HasAnimation(3001));
		player->SetAnimFrame(1000);
		ASSERT_TRUE(player->UpdateModel(nullptr));
		// The key turns by -90 degrees about z (keys are conjugated), about the pivot (0, 1, 0).
		const Vector3 p = Vector3(1.f, 1.f, 0.f) * raw->bones[0].finalMatrix;
		EXPECT_NEAR(0.f, p.x, 1e-5);
		EXPECT_NEAR(0.f, p.y, 1e-5);
		EXPECT_NEAR(0.f, p.z, 1e-5);
	}

	TEST(BoneAnimProviderTest, BoneChainsAndHeadTurn)
	{
		std::vector<Bone> bones(3);
		bones[1].parentIndex = 0;
		bones[2].parentIndex = 1;
		CBoneChain four(4);
		four.SetStartBone(bones.data(), 1);
		EXPECT_EQ(-1, four.m_bones[0]);
		EXPECT_EQ(-1, four.m_bones[1]);
		EXPECT_EQ(0, four.m_bones[2]);
		EXPECT_EQ(1, four.m_bones[3]);
		const AnimIndex none;
		four.RotateBoneChain(Vector3(0.f, 1.f, 0.f), bones.data(), 3, (float)M_PI, AnimIndex(0), none, 0.f, none, none, 0.f, nullptr);
		EXPECT_NEAR(-1.f, bones[0].finalMatrix.m[0][0], 1e-5);
		EXPECT_EQ(1.f, bones[1].finalMatrix.m[0][0]);

		CBoneChain outside(2);
		outside.m_bones[0] = 5;
		outside.m_bones[1] = -3;
		outside.RotateBoneChain(Vector3(0.f, 1.f, 0.f), bones.data(), 3, 1.f, AnimIndex(0), none, 0.f, none, none, 0.f, nullptr);
		EXPECT_EQ(1.f, bones[2].finalMatrix.m[0][0]);

		// The model turns its head bone by the pose's yaw; a yaw of 0 or a zero axis leaves it.
		struct Case
		{
			float yaw;
			Vector3 axis;
			bool turned;
		};
		const Case cases[] = {{0.f, Vector3(0.f, 1.f, 0.f), false}, {1.f, Vector3(0.f, 0.f, 0.f), false}, {1.f, Vector3(0.f, 1.f, 0.f), true}};
		for (const Case& c : cases)
		{
			auto m = MakeTwoBoneModel();
			m->boneLookup[18] = 1;
			m->neck_yaw_axis = c.axis;
			ASSERT_TRUE(m->Validate("head.x"));
			CharacterPose pose;
			pose.headYaw = c.yaw;
			AnimIndex cur = m->GetAnimIndexByID(4);
			m->calcBones(&pose, cur, AnimIndex(), 0.f, AnimIndex(), AnimIndex(), 0.f);
			const Matrix4 turned = m->bones[1].finalMatrix;
			m->calcBones(nullptr, cur, AnimIndex(), 0.f, AnimIndex(), AnimIndex(), 0.f);
			EXPECT_EQ(c.turned, turned != m->bones[1].finalMatrix) << c.yaw;
		}
	}
}
