/*
 * Exercises the in-memory model directly: how header bits become flags, how animations and
 * attachments are looked up, which indices validation refuses, and what skinning and the physics
 * mesh produce. Tests of bones, passes and fields start from the two-bone model of the shared test
 * header and change what they need. Poses are checked by setting an animation handle and frame,
 * running animate or calcBones, and then reading the bone matrices or the vertices from
 * ClonePhysicsMesh. Validation comes before this, since a refused model neither animates nor gives
 * a mesh.
 */
#include "KelmXModelTestUtil.h"
#include "core/AttributeClass.h"

#include <gtest/gtest.h>

#include <functional>

namespace KelmEngine
{
	TEST(KelmXModelTest, HeaderSetsFlagsAndRenderMethod)
	{
		struct Case
		{
			uint32_t type;
			uint32_t bits;
			uint8_t flags;
			CKelmXModel::RENDER_METHOD method;
		};
		// The flags are not a plain copy of the header bits: 0x05 becomes 0x0B and 0x12 becomes
		// 0x15, while 0x20 passes through and leaves the model without animation. The last row
		// also has another header type and expects BMAX_MODEL.
		const Case cases[] = {
			{0, 0x20, 0x20, CKelmXModel::NO_ANIM},
			{0, 0, 0, CKelmXModel::NO_ANIM},
			{0, 0x05, 0x0B, CKelmXModel::SOFT_ANIM},
			{0, 0x12, 0x15, CKelmXModel::SOFT_ANIM},
			{4, 0x04, 0x09, CKelmXModel::BMAX_MODEL},
		};
		for (const Case& c : cases)
		{
			KelmXHeaderDef h = KelmXHeaderDef::Default();
			h.type = c.type;
			h.AnimationBitwise = c.bits;
			CKelmXModel m(h);
			EXPECT_EQ(c.flags, m.flags) << c.bits;
			EXPECT_EQ(c.method, m.GetRenderMethod()) << c.bits;
			// Bit 0x20 is taken out of the stored header and the rest stays: 0x20 reads back as 0,
			// and 0x05 as 0x05.
			EXPECT_EQ(c.bits & ~0x20u, m.GetHeader().AnimationBitwise);
		}
		KelmXHeaderDef h = KelmXHeaderDef::Default();
		h.version[0] = 1;
		h.version[1] = 2;
		h.version[3] = 0;
		CKelmXModel m(h);
		// A higher second part does not make up for a lower last one: 1.2 with a last part of 0
		// fails a minimum of 1.0.0.1.
		EXPECT_FALSE(m.CheckMinVersion(1, 0, 0, 1));
		EXPECT_TRUE(m.CheckMinVersion(1, 2, 0, 0));
	}

	TEST(KelmXModelTest, AnimationsAndAttachments)
	{
		CKelmXModel m;
		EXPECT_EQ("", m.GetStrAnimIds());
		for (uint32_t id : {0u, 4u, 5u, 4u})
		{
			ModelAnimation a;
			a.animID = id;
			// The position is added to the start time, so the two records with id 4 begin at 401
			// and 403. The lookup below must give 401, the first match.
			a.timeStart = id * 100 + (uint32_t)m.anims.size();
			a.timeEnd = a.timeStart + 50;
			a.loopType = 0x101;
			m.anims.push_back(a);
		}
		EXPECT_EQ("0;4;5;4;", m.GetStrAnimIds());
		const AnimIndex a = m.GetAnimIndexByID(4);
		EXPECT_EQ(1, a.animIndex);
		EXPECT_EQ(401, a.startFrame);
		EXPECT_EQ(401, a.currentFrame);
		EXPECT_EQ(451, a.endFrame);
		// The records hold 0x101, but the handle carries 1, so bit 0x100 does not reach it.
		EXPECT_EQ(1, a.loopType);
		EXPECT_EQ(-1, m.GetAnimIndexByID(7).animIndex);
		// An index past the end answers 0, which is also the id of a real animation, so the result
		// alone does not tell the two apart.
		EXPECT_EQ(0, m.GetAnimIDByIndex(9));

		m.bones.resize(4);
		ModelAttachment* first = m.NewAttachment(false, 7, 3, Vector3(1.f, 2.f, 3.f));
		ASSERT_NE(nullptr, first);
		// Without the overwrite flag a second request for id 7 returns the existing attachment,
		// with its bone and position unchanged. The later call with the flag set changes that same
		// entry, so the count stays at 1.
		EXPECT_EQ(first, m.NewAttachment(false, 7, 1, Vector3(0.f, 0.f, 0.f)));
		EXPECT_EQ(3, first->bone);
		EXPECT_EQ(1.f, first->pos.x);
		m.NewAttachment(true, 7, 1, Vector3(0.f, 0.f, 0.f));
		EXPECT_EQ(1, m.attachments[0].bone);
		EXPECT_TRUE(m.canAttach(7));
		EXPECT_FALSE(m.canAttach(6));
		// The table is indexed by attachment id, so id 7 needs entries 0 to 7. Id 6 has an entry
		// but no attachment behind it.
		EXPECT_EQ(8u, m.attLookup.size());
		// "mount25" names attachment 44: past the lookup table, so nothing is made.
		EXPECT_EQ(nullptr, m.NewAttachment(false, 44, 0, Vector3(0.f, 0.f, 0.f)));
		EXPECT_EQ(nullptr, m.NewAttachment(false, -1, 0, Vector3(0.f, 0.f, 0.f)));
		EXPECT_EQ(1u, m.attachments.size());
		Matrix4 out = Matrix4::IDENTITY;
		// A marker value that shows the output matrix is left untouched when the attachment does
		// not exist.
		out.m[3][0] = 9.f;
		EXPECT_FALSE(m.GetAttachmentMatrix(&out, 5, AnimIndex(0), AnimIndex(), 0.f, AnimIndex(), AnimIndex(), 0.f));
		EXPECT_EQ(9.f, out.m[3][0]);
	}

	TEST(KelmXModelTest, ValidationRefusesBadIndices)
	{
		struct Case
		{
			const char* what;
			std::function<void(CKelmXModel&)> damage;
		};
		// Each entry damages one thing in a model with two bones, four vertices, six indices, one
		// geoset and one pass. Bone 2 is therefore one past the end, 9 indices overrun the buffer,
		// and a vertex base of 1 turns index 3 into vertex 4, which does not exist.
		const Case cases[] = {
			{"parent out of range", [](CKelmXModel& m) { m.bones[1].parentIndex = 2; }},
			{"parent cycle", [](CKelmXModel& m) { m.bones[0].parentIndex = 1; }},
			{"vertex bone", [](CKelmXModel& m) { m.vertices[3].bones[0] = 2; }},
			{"pass past the indices", [](CKelmXModel& m) { m.passes[0].indexCount = 9; }},
			{"vertex base", [](CKelmXModel& m) { m.geosets[0].vertexBase = 1; }},
			{"geoset", [](CKelmXModel& m) { m.passes[0].geoset = 1; }},
			{"colour", [](CKelmXModel& m) { m.passes[0].color = 0; }},
			{"attachment bone", [](CKelmXModel& m) { m.NewAttachment(false, 1, 5, Vector3(0.f, 0.f, 0.f)); }},
			{"attachment lookup", [](CKelmXModel& m) { m.attLookup = {3}; }},
			{"bone lookup", [](CKelmXModel& m) { m.boneLookup[1] = 2; }},
			{"global sequence", [](CKelmXModel& m) { m.bones[0].rot.globalSequence = 0; }},
			{"key range", [](CKelmXModel& m) { m.bones[1].trans.animRanges[0].second = 2; }},
			{"ribbon bone", [](CKelmXModel& m) { m.ribbons.emplace_back().parent = 2; }},
			{"ribbon track", [](CKelmXModel& m) {
				 // The range ends at key 1, but the track has only key 0.
				 RibbonEmitter& r = m.ribbons.emplace_back();
				 r.above.keyTimes = {0};
				 r.above.keyValues = {1.f};
				 r.above.animRanges = {AnimRange(0, 1)};
			 }},
		};
		auto good = MakeTwoBoneModel();
		// A sound model with a ribbon has to pass first, so that the ribbon cases below fail for
		// their damage and not for having a ribbon.
		good->ribbons.emplace_back().parent = 1;
		EXPECT_TRUE(good->Validate("good.x"));
		for (const Case& c : cases)
		{
			auto m = MakeTwoBoneModel();
			c.damage(*m);
			EXPECT_FALSE(m->Validate("bad.x")) << c.what;
			EXPECT_FALSE(m->IsValid()) << c.what;
			// A model that is not valid neither animates nor gives a physics mesh.
			m->CurrentAnim = AnimIndex(0);
			m->CurrentAnim.currentFrame = 500;
			m->animate(nullptr, nullptr);
			uint32_t nv = 0, nt = 0;
			// ClonePhysicsMesh returns 0 on success, so any other value is a refusal.
			EXPECT_NE(0, m->ClonePhysicsMesh(&nv, nullptr, &nt, nullptr)) << c.what;
		}
	}

	TEST(KelmXModelTest, AnimateSkinsTheTwoBoneModel)
	{
		auto m = MakeTwoBoneModel();
		ASSERT_TRUE(m->Validate("two.x"));
		m->CurrentAnim = m->GetAnimIndexByID(4);
		m->CurrentAnim.currentFrame = 1000;
		m->animate(nullptr, nullptr);

		// At 1000 ms the root has turned -90 degrees about z (keys are conjugated) and the child
		// has moved (0, 0, 4) before the turn.
		uint32_t nv = 0, nt = 0;
		Vector3* verts = nullptr;
		uint32_t* idx = nullptr;
		ASSERT_EQ(0, m->ClonePhysicsMesh(&nv, &verts, &nt, &idx));
		ASSERT_EQ(4u, nv);
		ASSERT_EQ(2u, nt);
		// Vertex 2 starts at (1, 0, 0) on the child, moves to (1, 0, 4), and the root's turn,
		// which maps (x, y) to (y, -x), puts it at (0, -1, 4). Vertex 1 is on the root and only
		// turns, from (0.5, 0, 0) to (0, -0.5, 0).
		const Vector3 expected[4] = {Vector3(0.f, 0.f, 0.f), Vector3(0.f, -0.5f, 0.f), Vector3(0.f, -1.f, 4.f), Vector3(0.f, -2.f, 4.f)};
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_NEAR(expected[i].x, verts[i].x, 1e-5) << i;
			EXPECT_NEAR(expected[i].y, verts[i].y, 1e-5) << i;
			EXPECT_NEAR(expected[i].z, verts[i].z, 1e-5) << i;
		}
		EXPECT_EQ(3u, idx[3 + 1]);
		// The arrays are allocated for the caller, who has to free them with delete[].
		delete[] verts;
		delete[] idx;

		// A current handle of -1 leaves the pose alone.
		const Matrix4 before = m->bones[1].finalMatrix;
		m->CurrentAnim = AnimIndex();
		m->animate(nullptr, nullptr);
		EXPECT_EQ(before, m->bones[1].finalMatrix);
	}

	TEST(KelmXModelTest, UpperBodyBonesFollowTheUpperAnimation)
	{
		auto m = MakeTwoBoneModel();
		// A second animation range where the root does not turn and the child stays.
		m->bones[0].rot.animRanges.push_back(AnimRange(0, 0));
		// Key ranges are matched to animations by position, so both tracks get a second range
		// along with the second animation. AnimRange(0, 0) stays on key 0: no turn and no
		// movement.
		m->bones[1].trans.animRanges.push_back(AnimRange(0, 0));
		ModelAnimation still;
		still.animID = 0;
		m->anims.push_back(still);
		ASSERT_TRUE(m->Validate("upper.x"));
		AnimIndex walk = m->GetAnimIndexByID(4);
		walk.currentFrame = 1000;
		const AnimIndex stand = m->GetAnimIndexByID(0);

		// With an undefined upper animation both bones follow the walk, which gives the matrices
		// to compare with.
		m->calcBones(nullptr, walk, AnimIndex(), 0.f, AnimIndex(), AnimIndex(), 0.f);
		const Matrix4 lower0 = m->bones[0].finalMatrix, lower1 = m->bones[1].finalMatrix;
		m->bones[1].isUpperBodyBone = true;
		m->calcBones(nullptr, walk, AnimIndex(), 0.f, stand, AnimIndex(), 0.f);
		EXPECT_EQ(lower0, m->bones[0].finalMatrix);
		EXPECT_NE(lower1, m->bones[1].finalMatrix);
		// The root is turned at this frame, yet its child is the identity, so the lower body's
		// turn does not carry over into an upper-body bone.
		EXPECT_EQ(Matrix4::IDENTITY, m->bones[1].finalMatrix);
	}

	TEST(KelmXModelTest, ForcedPhysicsPassesAreTheOnlyOnes)
	{
		auto m = MakeTwoBoneModel();
		ModelRenderPass second = m->passes[0];
		second.indexCount = 3;
		// Starts at the fourth of the indices 0, 1, 2, 1, 3, 2, so this pass holds only the
		// triangle (1, 3, 2).
		second.SetStartIndex(3);
		second.renderstateBitWise |= ModelRenderPass::RS_FORCE_PHYSICS;
		m->passes.push_back(second);
		ASSERT_TRUE(m->Validate("forced.x"));
		int groups = -1;
		uint32_t nv = 0, nt = 0;
		uint32_t* idx = nullptr;
		ASSERT_EQ(0, m->ClonePhysicsMesh(&nv, nullptr, &nt, &idx, nullptr, &groups));
		EXPECT_EQ(1, groups);
		// No vertex array was asked for, so the vertex count stays 0 while the indices are still
		// delivered.
		EXPECT_EQ(0u, nv);
		ASSERT_EQ(1u, nt);
		EXPECT_EQ(1u, idx[0]);
		EXPECT_EQ(3u, idx[1]);
		delete[] idx;
		// The test never sets this bit. One pass with forced physics is enough to have the
		// unforced pass excluded.
		EXPECT_NE(0u, m->passes[0].renderstateBitWise & ModelRenderPass::RS_NO_PHYSICS);

		ModelRenderPass p;
		p.SetStartIndex(70000);
		// 70000 does not fit into 16 bits, so the field holds 0xFFFF and the real start is
		// available only through GetStartIndex.
		EXPECT_EQ(0xFFFF, p.indexStart);
		EXPECT_EQ(70000u, p.GetStartIndex());
		p.SetCategoryId(5);
		EXPECT_EQ(5, p.GetCategoryId());
		p.SetCategoryId(0);
		EXPECT_EQ(0, p.GetCategoryId());
	}

	TEST(KelmXModelTest, PolyCountAndTextureUsageFields)
	{
		auto m = MakeTwoBoneModel();
		m->passes[0].indexCount = 7; // a stray index adds no triangle
		m->passes.push_back(m->passes[0]);
		CAttributeClass* pClass = m->GetAttributeClass();
		int polys = 0;
		pClass->GetField("PolyCount")->Get(m.get(), &polys);
		// Each pass rounds 7 / 3 down to 2 triangles, and the two passes give 4.
		EXPECT_EQ(4, polys);
		const char* usage = nullptr;
		pClass->GetField("TextureUsage")->Get(m.get(), &usage);
		ASSERT_NE(nullptr, usage);
		EXPECT_STREQ("cnt:0;", usage);
	}
}
