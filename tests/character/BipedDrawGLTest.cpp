#include "KelmXModelTestUtil.h"
#include "character/KelmXModelRuntime.h"
#include "character/biped/BipedObject.h"
#include "renderer/EffectManager.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "scene/object/BaseObject.h"
#include "tests/renderer/ModelDrawGLSupport.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	using KelmTest::ClipPixelX;
	using KelmTest::ClipPixelY;

	/** A static model of one square of half size 0.1 at (0.5, 0) in the z = 0 plane. */
	CKelmXModel* MakeSquareModel(TextureEntity* texture)
	{
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.AnimationBitwise = 0;
		auto* model = new CKelmXModel(header);
		model->bones.resize(1);
		ModelAnimation anim;
		anim.animID = 0;
		anim.timeEnd = 1000;
		anim.rad = 1.f;
		anim.boxA = Vector3(0.4f, -0.1f, 0.f);
		anim.boxB = Vector3(0.6f, 0.1f, 0.f);
		model->anims.push_back(anim);
		std::vector<ModelVertex> v;
		std::vector<uint16_t> idx;
		const float corners[4][2] = {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}};
		for (const auto& c : corners)
		{
			ModelVertex mv = {};
			mv.pos = Vector3(0.5f + c[0], c[1], 0.f);
			mv.normal = Vector3(0.f, 0.f, -1.f);
			mv.weights[0] = 255;
			mv.color0 = 0xFFFFFFFF;
			v.push_back(mv);
		}
		for (uint16_t k : {0, 2, 1, 0, 3, 2})
			idx.push_back(k);
		model->initVertices((int)v.size(), v.data());
		model->initIndices((int)idx.size(), idx.data());
		model->geosets.push_back(ModelGeoset());
		ModelRenderPass pass;
		pass.SetStartIndex(0);
		pass.indexCount = 6;
		pass.texanim = pass.color = pass.opacity = -1;
		model->passes.push_back(pass);
		model->AddTexture(texture);
		EXPECT_TRUE(model->Validate("square.x"));
		return model;
	}

	/** An entered block world whose every block has the given torch and sun light. */
	class CLitBlockWorld : public ISceneBlockWorld
	{
	public:
		uint8_t torch = 0, sun = 0;
		CLitBlockWorld() { ISceneBlockWorld::SetInstance(this); }
		~CLitBlockWorld() override { ISceneBlockWorld::SetInstance(nullptr); }
		bool IsInBlockWorld() override { return true; }
		bool IsObstructionBlock(uint16_t, uint16_t, uint16_t) override { return false; }
		uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return 15; }
		bool GetBlockMeshBrightness(uint16_t, uint16_t, uint16_t, uint8_t* out, int count) override
		{
			if (count < 2)
				return false;
			out[0] = torch;
			out[1] = sun;
			return true;
		}
	};

	class BipedDrawGLTest : public KelmTest::ModelDrawGLTest
	{
	protected:
		void SetUp() override
		{
			ModelDrawGLTest::SetUp();
			RegisterCharacterLayer();
			m_scene.lighting = false;
			CKelmXModel::m_uUsedVB = 0;
		}
		void TearDown() override
		{
			m_state.Cleanup();
			UnregisterCharacterLayer();
			ModelDrawGLTest::TearDown();
		}
		bool Lit(float x, float y) { return Brightness(x, y) > 120; }
		SceneState m_state{nullptr};
	};
}

TEST_F(BipedDrawGLTest, DrawsOnceReadyAtItsRenderMatrixLitByTheBlockUnderIt)
{
	constexpr int kNothingDrawn = (int)0x80000008u;
	ref_ptr<KelmXEntity> asset(new KelmXEntity("square.x"));
	PutLoadedModel(*asset, MakeSquareModel(m_texture));
	asset->SetPrimaryTechniqueHandle(-1);
	CBipedObject biped;
	biped.InitObject(asset.get());
	biped.SetPosition(DVector3(0.3, 0.0, 0.0));
	ASSERT_TRUE(m_manager->BeginEffect(TECH_SIMPLE_MESH_NORMAL));
	// the model is not ready: nothing drawn, asked again every frame
	ClearBlack();
	EXPECT_EQ(kNothingDrawn, biped.Draw(&m_state));
	EXPECT_FALSE(Lit(0.8f, 0.f));
	asset->SetPrimaryTechniqueHandle(TECH_SIMPLE_MESH_NORMAL);
	EXPECT_EQ(kNothingDrawn, biped.Draw(&m_state));
	EXPECT_EQ(TECH_SIMPLE_MESH_NORMAL, biped.GetPrimaryTechniqueHandle());
	// ready: the square at (0.5, 0) is drawn moved by the biped's position
	ClearBlack();
	EXPECT_EQ(0, biped.Draw(&m_state));
	EXPECT_TRUE(Lit(0.8f, 0.f));
	EXPECT_FALSE(Lit(0.5f, 0.f));

	// under bit 0x80 in an entered block world the light of the block at its feet lights it
	CLitBlockWorld world;
	world.torch = 15;
	world.sun = 0;
	biped.SetAttribute(OBJ_BLOCK_LIGHT);
	biped.SetPosition(DVector3(0.3, 2.0, 0.0)); // the light of block (0, 1, 0)
	EXPECT_EQ(0, biped.Draw(&m_state));
	EXPECT_FLOAT_EQ(1.f, m_state.GetCurrentLightStrength()[1]);
	EXPECT_FLOAT_EQ(0.1f, m_state.GetCurrentLightStrength()[0]);
	EXPECT_FLOAT_EQ(0.4f, m_state.GetLocalMaterial().Diffuse.r);
	EXPECT_FLOAT_EQ(0.7f, m_state.GetLocalMaterial().Ambient.g);
	// another block's light is eased toward at 0.5 per second
	world.torch = 0;
	biped.SetPosition(DVector3(5.3, 2.0, 0.0));
	m_state.m_dTimeDelta = 0.2;
	EXPECT_EQ(0, biped.Draw(&m_state));
	EXPECT_FLOAT_EQ(0.4f * 0.9f, m_state.GetLocalMaterial().Diffuse.r);
	// a zero opacity draws nothing
	biped.SetOpacity(0.f);
	EXPECT_EQ(kNothingDrawn, biped.Draw(&m_state));
}

#include "scene/object/TileObject.h"

namespace
{
	/** A mount whose attachment matrices are the identity; it notes the render number asked for. */
	class CRecordingMount : public CTileObject
	{
	public:
		int renderNumber = -1;
		bool GetAttachmentMatrix(Matrix4& out, int, int nRenderNumber) override
		{
			renderNumber = nRenderNumber;
			out = Matrix4::IDENTITY;
			return true;
		}
		bool HasAttachmentPoint(int) override { return true; }
	};
}

TEST_F(BipedDrawGLTest, ARiderIsDrawnAtItsMountsAttachmentOfThisFrame)
{
	ref_ptr<KelmXEntity> asset(new KelmXEntity("square.x"));
	PutLoadedModel(*asset, MakeSquareModel(m_texture));
	asset->SetPrimaryTechniqueHandle(TECH_SIMPLE_MESH_NORMAL);
	CBipedObject rider;
	rider.InitObject(asset.get());
	CRecordingMount horse;
	rider.MountOn(&horse, 0);
	ASSERT_TRUE(m_manager->BeginEffect(TECH_SIMPLE_MESH_NORMAL));
	int result = -1;
	for (int i = 0; i < 3 && result != 0; ++i)
		result = rider.Draw(&m_state);
	ASSERT_EQ(0, result);
	// the attachment matrix of the frame being drawn, not one kept from an earlier frame
	m_state.m_nFrameNumber = 7;
	EXPECT_EQ(0, rider.Draw(&m_state));
	EXPECT_EQ(7, horse.renderNumber);
}
