#include "KelmXModelTestUtil.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "assets/TextureEntity.h"
#include "core/ParameterBlock.h"
#include "scene/SceneState.h"
#include "scene/object/BaseObject.h"
#include "tests/renderer/ModelDrawGLSupport.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	using PassTextureEntity = KelmTest::DeviceTextureEntity;

	/** A drawing object that notes when a pass lets it lay its material over the pass. */
	class MaterialObject : public CBaseObject
	{
	public:
		void ApplyMaterial() override { applied = true; }
		bool applied = false;
	};

	class ModelRenderPassGLTest : public KelmTest::EffectSceneGLTest
	{
	protected:
		void SetUp() override
		{
			EffectSceneGLTest::SetUp();
			m_gl = KelmTest::MakeWhiteTexture();
			m_ready = new PassTextureEntity(m_gl);
			m_loading = new PassTextureEntity(nullptr);
			m_ready->addref();
			m_loading->addref();
			CEffectFile* effect = nullptr;
			ASSERT_TRUE(m_manager->BeginEffect(TECH_STATIC_MESH, &effect));
		}
		void TearDown() override
		{
			m_model.reset();
			m_ready->Release();
			m_loading->Release();
			m_gl->Release();
			EffectSceneGLTest::TearDown();
		}

		/** The two-bone model with its one pass on a ready texture. */
		ModelRenderPass& Pass()
		{
			if (!m_model)
			{
				m_model = MakeTwoBoneModel();
				m_model->AddTexture(m_ready);
				m_model->Validate("two.x");
			}
			return m_model->passes[0];
		}

		GLTexture2D* m_gl = nullptr;
		PassTextureEntity* m_ready = nullptr;
		PassTextureEntity* m_loading = nullptr;
		std::unique_ptr<CKelmXModel> m_model;
		SceneState m_state{nullptr};
	};
}

TEST_F(ModelRenderPassGLTest, WhetherAPassDrawsThisFrame)
{
	struct Case
	{
		const char* name;
		int16_t blendmode;
		float modelOpacity;
		float blockOpacity; // < 0: no block
		bool shadowPass;
		bool ignoreTransparent;
		bool hideGeoset;
		bool textureLoading;
		bool draws;
	};
	const Case cases[] = {
		{"opaque", 0, 1.f, -1.f, false, false, false, false, true},
		{"hidden geoset", 0, 1.f, -1.f, false, false, true, false, false},
		{"texture still loading", 0, 1.f, -1.f, false, false, false, true, false},
		{"no alpha left", 0, 1.f, 0.f, false, false, false, false, false},
		{"invisible model", 0, 0.f, -1.f, false, false, false, false, false},
		{"ignored transparency skips a faded opaque pass", 0, 1.f, 0.9f, false, true, false, false, false},
		{"ignored transparency skips blended passes", 2, 1.f, -1.f, false, true, false, false, false},
		{"ignored transparency keeps opaque passes", 1, 1.f, 1.f, false, true, false, false, true},
		{"shadow pass skips blending", 3, 1.f, -1.f, true, false, false, false, false},
		{"shadow pass draws alpha testing", 1, 1.f, -1.f, true, false, false, false, true},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		m_model.reset();
		ModelRenderPass& pass = Pass();
		pass.blendmode = c.blendmode;
		m_model->opacity = c.modelOpacity;
		m_model->showGeosets[0] = !c.hideGeoset;
		if (c.textureLoading)
		{
			m_model->passes[0].tex = 1;
			m_model->AddTexture(m_loading);
		}
		m_state.SetShadowPass(c.shadowPass);
		m_state.SetIgnoreTransparent(c.ignoreTransparent);
		CParameterBlock block;
		if (c.blockOpacity >= 0.f)
			block.SetParamFloat("g_opacity", c.blockOpacity);
		CParameterBlock* b = c.blockOpacity >= 0.f ? &block : nullptr;
		// The object being drawn lays its material over every pass that draws, and only those.
		MaterialObject object;
		SceneState::SetCurrentSceneObject(&object);
		const bool draws = pass.init_FX(m_model.get(), &m_state, b);
		SceneState::SetCurrentSceneObject(nullptr);
		EXPECT_EQ(draws, c.draws);
		EXPECT_EQ(object.applied, c.draws);
		if (draws)
			pass.deinit_FX(&m_state, b);
		EXPECT_EQ(pass.blendmode, c.blendmode);

		// Block-max passes: the same, with only the block's opacity deciding.
		if (!c.hideGeoset && !c.shadowPass && !c.ignoreTransparent)
		{
			MaterialObject bmaxObject;
			SceneState::SetCurrentSceneObject(&bmaxObject);
			const bool bmaxDraws = pass.init_bmax_FX(m_model.get(), &m_state, b);
			SceneState::SetCurrentSceneObject(nullptr);
			EXPECT_EQ(bmaxDraws, c.blockOpacity != 0.f);
			EXPECT_EQ(bmaxObject.applied, bmaxDraws);
			if (bmaxDraws)
				pass.deinit_bmax_FX(&m_state, b);
		}
	}
	m_state.SetShadowPass(false);
	m_state.SetIgnoreTransparent(false);
}

TEST_F(ModelRenderPassGLTest, FadedOpaquePassBlendsOnlyWhileDrawn)
{
	ModelRenderPass& pass = Pass();
	m_model->opacity = 0.5f;
	ASSERT_TRUE(pass.init_FX(m_model.get(), &m_state));
	EXPECT_TRUE(pass.blendmode & 0x8000);
	pass.deinit_FX(&m_state);
	EXPECT_EQ(pass.blendmode, 0);
}

TEST_F(ModelRenderPassGLTest, RigidPassDrawsWithItsBoneMatrix)
{
	ModelRenderPass& pass = Pass();
	pass.renderstateBitWise |= ModelRenderPass::RS_RIGID;
	pass.SetStartIndex(3); // indices 1, 3, 2: vertex 1 hangs on bone 0
	pass.indexCount = 3;
	m_model->bones[0].finalMatrix.setTrans(Vector3(5.f, 0.f, 0.f));
	std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
	const size_t depth = stack.size();
	ASSERT_TRUE(pass.init_FX(m_model.get(), &m_state));
	ASSERT_EQ(stack.size(), depth + 1);
	EXPECT_FLOAT_EQ(stack.back()._41, 5.f);
	pass.deinit_FX(&m_state);
	EXPECT_EQ(stack.size(), depth);
}
