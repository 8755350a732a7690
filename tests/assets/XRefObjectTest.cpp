/*
 * Checks how references to external models place themselves, start their asset and drive an
 * animation. The fixtures play the owner, the mesh asset and the model runtime, and keep what was
 * called in public members that the tests read back. Animated references get their instance from
 * the runtime registered with IKelmXModelRuntime::SetInstance, so the test registers it before
 * building the reference and clears it after the reference is gone.
 */
#include "assets/model/KelmXEntity.h"
#include "assets/model/MeshLoader.h"
#include "assets/model/XRefObject.h"
#include "tests/assets/ModelTestHelpers.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	class FixtureOwner : public IXRefOwner
	{
	public:
		void GetRenderMatrix(Matrix4& out, int) override { out = renderMatrix; }
		Vector3 GetRenderOffset() override { return offset; }
		void GetWorldTransform(Matrix4& out, int) override { out = Matrix4::IDENTITY; }
		void* GetSceneObject() override { return this; }
		Matrix4 renderMatrix = Matrix4::IDENTITY;
		Vector3 offset{0.f, 0.f, 0.f};
	};

	/** A static mesh asset that counts how often its device objects start. */
	class CountingMeshAsset : public IStaticMeshAsset
	{
	public:
		using IStaticMeshAsset::IStaticMeshAsset;
		std::vector<MeshLOD>& GetLodLevels() override { return levels; }
		void SetParamBlock(std::unique_ptr<CParameterBlock>) override {}
		void SetBoundingBox(const Vector3&, const Vector3&) override {}
		// The mesh reference is expected to pass this -1 through unchanged.
		int GetPrimaryTechniqueHandle() override { return -1; }
		void SetPrimaryTechniqueHandle(int) override {}
		int InitDeviceObjects() override
		{
			// Counted before the base class runs, so an attempt counts whatever its result is.
			++starts;
			return AssetEntity::InitDeviceObjects();
		}
		std::vector<MeshLOD> levels;
		int starts = 0;
	};

	class FixtureAnimInstance : public IKelmXAnimInstance
	{
	public:
		void LoadDefaultStandAnim(float*) override { ++standLoads; }
		void LoadAnimation(int id, float*, bool) override { animation = id; }
		int GetCurrentAnimation() override { return animation; }
		void SetAnimFrame(int f) override { frame = f; }
		int GetAnimFrame() override { return frame; }
		void SetUseGlobalTime(bool) override {}
		bool IsUseGlobalTime() override { return false; }
		void Animate(double, int) override { ++animates; }
		void Draw(SceneState*, const float*, CParameterBlock*) override {}
		float* GetAttachmentMatrix(float*, int, int) override { return nullptr; }
		void* GetCharModelInstance() override { return nullptr; }
		int standLoads = 0, animates = 0, animation = 0, frame = 0;
	};

	class FixtureRuntime : public IKelmXModelRuntime
	{
	public:
		IKelmXAnimInstance* CreateAnimInstance(KelmXEntity*) override
		{
			// The runtime never deletes what it creates; last is only the test's view of the
			// newest instance.
			last = new FixtureAnimInstance();
			return last;
		}
		FixtureAnimInstance* last = nullptr;
	};
}

TEST(XRefObject, RenderMatrixTurnsTheOriginWithTheOwner)
{
	FixtureOwner owner;
	// turns (1, 0, 0) into (0, 0, -1); its translation is the owner's render offset
	owner.renderMatrix = Matrix4(0.f, 0.f, -1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 10.f, 0.f, 0.f, 1.f);
	owner.offset = Vector3(10.f, 0.f, 0.f);
	XRefObject reference(&owner, nullptr, Vector3(1.f, 0.f, 0.f), Matrix4::IDENTITY);
	Matrix4 out;
	// The origin goes through the owner's rotation and then gets the offset: (1, 0, 0) becomes (0,
	// 0, -1), plus (10, 0, 0) gives (10, 0, -1) in the translation row.
	reference.GetRenderMatrix(out, nullptr, 0);
	EXPECT_FLOAT_EQ(10.f, out.m[3][0]);
	EXPECT_FLOAT_EQ(0.f, out.m[3][1]);
	EXPECT_FLOAT_EQ(-1.f, out.m[3][2]);
	// The reference's own transform is the identity, so the rotation part must equal the owner's.
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			EXPECT_FLOAT_EQ(owner.renderMatrix.m[r][c], out.m[r][c]);

	const Matrix4 identity = Matrix4::IDENTITY;
	// With an identity parent only the reference's own placement is left: x is 1, and the owner's
	// render matrix has no part in it.
	reference.GetMatrix(out, &identity);
	EXPECT_FLOAT_EQ(1.f, out.m[3][0]);
	EXPECT_FLOAT_EQ(1.f, out.m[0][0]);
}

TEST(XRefObject, DrawingBeforeTheAssetLoadedStartsItOnce)
{
	FixtureOwner owner;
	ref_ptr<CountingMeshAsset> mesh(new CountingMeshAsset("house.x"));
	XRefMeshObject reference(&owner, mesh.get(), Vector3(0.f, 0.f, 0.f), Matrix4::IDENTITY);
	// One count is held by the local ref_ptr and one by the reference.
	EXPECT_EQ(2, mesh->GetRefCount());
	EXPECT_EQ((int32_t)0x80000008, reference.DrawInner(nullptr, nullptr, 5.f));
	// The second draw fails with the same code but must not start the asset again; the count below
	// proves it.
	EXPECT_EQ((int32_t)0x80000008, reference.DrawInner(nullptr, nullptr, 5.f));
	EXPECT_EQ(1, mesh->starts);
	EXPECT_EQ(-1, reference.GetPrimaryTechniqueHandle());
}

TEST(XRefObject, AnimatedReferencesNeedAModelAsset)
{
	FixtureOwner owner;
	ref_ptr<CountingMeshAsset> mesh(new CountingMeshAsset("house.x"));
	// A static mesh cannot supply an animation instance. Construction goes through, and the error
	// appears when the instance is needed.
	XRefAnimInstance wrongKind(&owner, mesh.get(), Vector3(0.f, 0.f, 0.f), Matrix4::IDENTITY);
	{
		KelmTest::LogWatch log;
		Matrix4 out;
		EXPECT_EQ(nullptr, wrongKind.GetAttachmentMatrix(out, 1, 0));
		EXPECT_NE(std::string::npos, log.Text().find("error: loading XRefAnimInstance"));
	}
	{
		// A fresh watch, so the message logged in the block above cannot be found here.
		KelmTest::LogWatch log;
		wrongKind.Animate(0.0, 0);
		EXPECT_EQ(std::string::npos, log.Text().find("error: loading XRefAnimInstance")) << "a zero step touches nothing";
	}

	FixtureRuntime runtime;
	// Must come before the animated reference is built, or there is no runtime to create its
	// instance.
	IKelmXModelRuntime::SetInstance(&runtime);
	ref_ptr<KelmXEntity> model(new KelmXEntity("walker.x"));
	{
		XRefAnimInstance reference(&owner, model.get(), Vector3(0.f, 0.f, 0.f), Matrix4::IDENTITY);
		ASSERT_NE(nullptr, reference.GetAnimInstance());
		EXPECT_EQ(1, runtime.last->standLoads) << "a new reference plays the standing animation";
		// A step of 0 is not forwarded to the instance, while the 0.1 further down is.
		reference.Animate(0.0, 0);
		EXPECT_EQ(0, runtime.last->animates);
		reference.Animate(0.1, 0);
		EXPECT_EQ(1, runtime.last->animates);
		reference.SetAnimation(4);
		EXPECT_EQ(4, reference.GetAnimation());
	}
	// The runtime is a local variable, so the global pointer must not outlive this test.
	IKelmXModelRuntime::SetInstance(nullptr);
}
