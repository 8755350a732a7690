#include "KelmXModelTestUtil.h"
#include "assets/StreamWholeTriangles.h"
#include "core/ParameterBlock.h"
#include "core/ScriptCallback.h"
#include "scene/SceneState.h"
#include "scene/effects/SortedFaceGroups.h"
#include "tests/renderer/ModelDrawGLSupport.h"

#include "tests/support/LeakCheckAtExit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

using namespace KelmEngine;

namespace
{
	using KelmTest::ClipPixelX;
	using KelmTest::ClipPixelY;

	/** Appends a square of half size 0.1 around (cx, cy) in the z = 0 plane, all its weight on one bone,
	* its triangles clockwise as seen on the screen (front faces). */
	void AddSquare(std::vector<ModelVertex>& v, std::vector<uint16_t>& idx, float cx, float cy, uint8_t bone, uint32_t color = 0xFFFFFFFF)
	{
		const uint16_t first = (uint16_t)v.size();
		const float corners[4][2] = {{-0.1f, -0.1f}, {0.1f, -0.1f}, {0.1f, 0.1f}, {-0.1f, 0.1f}};
		for (const auto& c : corners)
		{
			ModelVertex mv = {};
			mv.pos = Vector3(cx + c[0], cy + c[1], 0.f);
			mv.normal = Vector3(0.f, 0.f, -1.f);
			mv.weights[0] = 255;
			mv.bones[0] = bone;
			mv.color0 = color;
			v.push_back(mv);
		}
		for (uint16_t k : {0, 2, 1, 0, 3, 2})
			idx.push_back((uint16_t)(first + k));
	}

	/** Two bones: the root turns -90 degrees about z (its keys are used conjugated) between 0 and
	* 1000 ms; its child moves 0.4 along x. Square A (bone 0) sits at (0.5, 0), square B (bone 1)
	* at (0, 0.5); each square is one pass. AnimationBitwise 0 makes a static model. */
	std::unique_ptr<CKelmXModel> MakeSquaresModel(uint32_t animationBits, TextureEntity* texture)
	{
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.AnimationBitwise = animationBits;
		auto model = std::make_unique<CKelmXModel>(header);
		AddTwoBones(*model, Vector3(0.f, 0.f, 0.f), Vector3(0.4f, 0.f, 0.f));
		ModelAnimation anim;
		anim.animID = 0;
		anim.timeEnd = 1000;
		model->anims.push_back(anim);

		std::vector<ModelVertex> v;
		std::vector<uint16_t> idx;
		AddSquare(v, idx, 0.5f, 0.f, 0, 0xFF0000FF);
		AddSquare(v, idx, 0.f, 0.5f, 1, 0xFF0000FF);
		model->initVertices((int)v.size(), v.data());
		model->initIndices((int)idx.size(), idx.data());
		ModelGeoset g;
		model->geosets.push_back(g);
		for (uint32_t k = 0; k < 2; ++k)
		{
			ModelRenderPass pass;
			pass.SetStartIndex(6 * k);
			pass.indexCount = 6;
			pass.texanim = pass.color = pass.opacity = -1;
			model->passes.push_back(pass);
		}
		model->AddTexture(texture);
		return model;
	}

	/** Keeps the texts of the per-pass script hook instead of running them. */
	class PassScriptRecorder : public IScriptActivator
	{
	public:
		int ActivateAsync(const std::string&, const char*, int) override { return 0; }
		int ActivateLocalNow(const std::string&, const char* code, int length) override
		{
			texts.emplace_back(code ? std::string(code, (size_t)length) : std::string());
			return 0;
		}
		std::vector<std::string> texts;
	};

	class KelmXModelDrawGLTest : public KelmTest::ModelDrawGLTest
	{
	protected:
		void SetUp() override
		{
			ModelDrawGLTest::SetUp();
			// A bright local material so that every drawn pixel is far from the black background.
			m_state.EnableLocalMaterial(true);
			m_state.GetLocalMaterial().Diffuse = LinearColor(1.f, 1.f, 1.f, 1.f);
			m_state.GetLocalMaterial().Ambient = LinearColor(1.f, 1.f, 1.f, 1.f);
			m_scene.lighting = false;
			CKelmXModel::m_uUsedVB = 0;
		}
		void TearDown() override
		{
			m_state.Cleanup();
			ModelDrawGLTest::TearDown();
			// Under CTest the sanitizer runtime's tracer has crashed at this program's exit,
			// while the GL driver's threads end: each test checks for leaks once it is done.
			EXPECT_TRUE(KelmTest::CheckLeaksNowInsteadOfAtExit());
		}

		void BeginTechnique(int handle)
		{
			CEffectFile* effect = nullptr;
			ASSERT_TRUE(m_manager->BeginEffect(handle, &effect));
			ASSERT_NE(effect, nullptr);
		}

		bool Lit(float x, float y) { return Brightness(x, y) > 120; }

		/** Poses the model at the frame of its one animation. */
		static void Pose(CKelmXModel& m, int frame)
		{
			m.CurrentAnim = m.GetAnimIndexByID(0);
			m.CurrentAnim.currentFrame = frame;
			m.animate(nullptr, nullptr);
		}

		SceneState m_state{nullptr};
	};
}

TEST_F(KelmXModelDrawGLTest, SkinnedModelDrawsWhereTheCpuPosesIt)
{
	auto m = MakeSquaresModel(0x05, m_texture);
	ASSERT_TRUE(m->Validate("squares.x"));
	ASSERT_EQ(CKelmXModel::SOFT_ANIM, m->GetRenderMethod());
	Pose(*m, 1000);

	// The bone matrices at 1000 ms, by hand: the root maps (x, y) to (y, -x); the child adds its
	// move (0.4, 0, 0) before the turn, so its translation row is (0, -0.4, 0).
	const Matrix4& r = m->bones[0].finalMatrix;
	const float root[4][3] = {{0.f, -1.f, 0.f}, {1.f, 0.f, 0.f}, {0.f, 0.f, 1.f}, {0.f, 0.f, 0.f}};
	const Matrix4& c = m->bones[1].finalMatrix;
	for (int i = 0; i < 4; ++i)
		for (int j = 0; j < 3; ++j)
		{
			EXPECT_NEAR(root[i][j], r.m[i][j], 1e-5) << i << "," << j;
			EXPECT_NEAR(i == 3 ? (j == 1 ? -0.4f : 0.f) : root[i][j], c.m[i][j], 1e-5) << i << "," << j;
		}

	BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
	ClearBlack();
	m->draw(&m_state, nullptr, -1);
	EXPECT_EQ(CKelmXModel::STATIC_NONE, m->GetStaticBufferState());
	// Square A: (0.5, 0) -> (0, -0.5); square B: (0, 0.5) + (0.4, 0) -> (0.5, -0.4).
	EXPECT_TRUE(Lit(0.f, -0.5f));
	EXPECT_TRUE(Lit(0.5f, -0.4f));
	EXPECT_FALSE(Lit(0.5f, 0.f));
	EXPECT_FALSE(Lit(0.f, 0.5f));

	// Half way, the root has turned -45 degrees: A's centre lands at (0.5 cos 45, -0.5 sin 45).
	Pose(*m, 500);
	ClearBlack();
	m->draw(&m_state, nullptr, -1);
	const float d = 0.5f * std::sqrt(0.5f);
	EXPECT_TRUE(Lit(d, -d));
	EXPECT_FALSE(Lit(0.f, -0.5f));

	// Drawn as NO_ANIM a fresh skinned model streams its bind pose: the static buffer is due
	// (state 1), but a skinned model builds none.
	auto fresh = MakeSquaresModel(0x05, m_texture);
	ASSERT_TRUE(fresh->Validate("squares.x"));
	Pose(*fresh, 1000);
	ClearBlack();
	fresh->draw(&m_state, nullptr, CKelmXModel::NO_ANIM);
	EXPECT_EQ(CKelmXModel::STATIC_PENDING, fresh->GetStaticBufferState());
	EXPECT_EQ(0u, CKelmXModel::m_uUsedVB);
	EXPECT_TRUE(Lit(0.5f, 0.f));
	EXPECT_TRUE(Lit(0.f, 0.5f));
	EXPECT_FALSE(Lit(0.f, -0.5f));
}

TEST_F(KelmXModelDrawGLTest, StaticBufferStatesAndBudget)
{
	auto m = MakeSquaresModel(0, m_texture);
	ASSERT_TRUE(m->Validate("static.x"));
	ASSERT_EQ(CKelmXModel::NO_ANIM, m->GetRenderMethod());
	BeginTechnique(TECH_SIMPLE_MESH_NORMAL);

	// Past the budget nothing is built: the state stays "not tried", the model streams and retries.
	CKelmXModel::m_uUsedVB = CKelmXModel::kStaticBufferBudget + 1;
	ClearBlack();
	m->draw(&m_state, nullptr, -1);
	EXPECT_EQ(CKelmXModel::STATIC_NOT_TRIED, m->GetStaticBufferState());
	EXPECT_TRUE(Lit(0.5f, 0.f));
	EXPECT_TRUE(Lit(0.f, 0.5f));

	CKelmXModel::m_uUsedVB = 0;
	ClearBlack();
	m->draw(&m_state, nullptr, -1);
	EXPECT_EQ(CKelmXModel::STATIC_BUILT, m->GetStaticBufferState());
	EXPECT_EQ(12u * 32u, CKelmXModel::m_uUsedVB);
	EXPECT_TRUE(Lit(0.5f, 0.f));
	EXPECT_TRUE(Lit(0.f, 0.5f));

	// A hidden geoset draws nothing; released buffers are built again on the next draw.
	m->SetVertexBufferDirty();
	EXPECT_EQ(CKelmXModel::STATIC_PENDING, m->GetStaticBufferState());
	EXPECT_EQ(0u, CKelmXModel::m_uUsedVB);
	m->RendererRecreated();
	EXPECT_EQ(CKelmXModel::STATIC_PENDING, m->GetStaticBufferState());
	m->draw(&m_state, nullptr, -1);
	EXPECT_EQ(CKelmXModel::STATIC_BUILT, m->GetStaticBufferState());
	m->RendererRecreated();
	EXPECT_EQ(CKelmXModel::STATIC_PENDING, m->GetStaticBufferState());
	EXPECT_EQ(0u, CKelmXModel::m_uUsedVB);
	m->draw(&m_state, nullptr, -1);
	EXPECT_EQ(12u * 32u, CKelmXModel::m_uUsedVB);
	m.reset();
	EXPECT_EQ(0u, CKelmXModel::m_uUsedVB);

	// A model without passes draws nothing and builds nothing.
	auto empty = MakeSquaresModel(0, m_texture);
	empty->passes.clear();
	ASSERT_TRUE(empty->Validate("empty.x"));
	empty->draw(&m_state, nullptr, -1);
	EXPECT_EQ(CKelmXModel::STATIC_NOT_TRIED, empty->GetStaticBufferState());
}

TEST_F(KelmXModelDrawGLTest, PassesOfSevenIndicesDrawTwoTrianglesAndKeepTheLayout)
{
	// The first pass has a stray seventh index: both streaming and the static buffer draw its two
	// triangles, and the second pass still lands where it belongs (the static offset grows by 7).
	for (const bool staticBuffer : {false, true})
	{
		SCOPED_TRACE(staticBuffer ? "static buffer" : "streamed");
		auto m = MakeSquaresModel(0, m_texture);
		m->indices.insert(m->indices.begin() + 6, (uint16_t)0);
		m->passes[0].indexCount = 7;
		m->passes[1].SetStartIndex(7);
		ASSERT_TRUE(m->Validate("seven.x"));
		EXPECT_EQ(4, m->GetPolyCount());
		CKelmXModel::m_uUsedVB = staticBuffer ? 0 : CKelmXModel::kStaticBufferBudget + 1;
		BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
		ClearBlack();
		m->draw(&m_state, nullptr, -1);
		EXPECT_EQ(staticBuffer ? CKelmXModel::STATIC_BUILT : CKelmXModel::STATIC_NOT_TRIED, m->GetStaticBufferState());
		EXPECT_TRUE(Lit(0.5f, 0.f));
		EXPECT_TRUE(Lit(0.f, 0.5f));
		if (staticBuffer)
			EXPECT_EQ(13u * 32u, CKelmXModel::m_uUsedVB);
		m.reset();
		CKelmXModel::m_uUsedVB = 0;
	}
}

TEST_F(KelmXModelDrawGLTest, BlockMaxModelsDrawFromTheStaticBufferOrSkinned)
{
	struct Case
	{
		const char* name;
		uint32_t animationBits;
		int state;
	};
	const Case cases[] = {
		{"static block-max model", 0, CKelmXModel::STATIC_BUILT},
		{"animated block-max model is skinned every draw", 0x05, CKelmXModel::STATIC_NONE},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto m = MakeSquaresModel(c.animationBits, m_texture);
		m->SetBmaxModel();
		ASSERT_TRUE(m->Validate("bmax.x"));
		Pose(*m, 1000);
		BeginTechnique(TECH_BMAX_MODEL);
		// A grey background; the colour pass lights the blue vertex colour with the scene's full
		// white ambient light, so covered pixels are the vertex colour itself.
		m_device->SetClearColor(Color4f(0.5f, 0.5f, 0.5f, 1.f));
		m_device->Clear(true, true, false);
		const auto grey = Pixel(0, 0);
		m->draw(&m_state, nullptr, -1);
		EXPECT_EQ(c.state, m->GetStaticBufferState());
		if (c.state == CKelmXModel::STATIC_BUILT)
			EXPECT_EQ(12u * 28u, CKelmXModel::m_uUsedVB);
		// Skinned squares moved as in the skinned model: A from (0.5, 0) to (0, -0.5).
		const bool skinned = c.animationBits != 0;
		const auto square = Pixel(ClipPixelX(skinned ? 0.f : 0.5f), ClipPixelY(skinned ? -0.5f : 0.f));
		EXPECT_NE(grey, square);
		EXPECT_LT(square[0] + square[1], 20);
		EXPECT_GT(square[2], 230);
		EXPECT_EQ(grey, Pixel(ClipPixelX(skinned ? 0.5f : 0.f), ClipPixelY(skinned ? 0.f : -0.5f)));
		m.reset();
		EXPECT_EQ(0u, CKelmXModel::m_uUsedVB);
	}
	// under CTest the sanitizer runtime's tracer crashed at this process's exit
	EXPECT_TRUE(KelmTest::CheckLeaksNowInsteadOfAtExit());
}

TEST_F(KelmXModelDrawGLTest, ParticlesAreHandedToTheSceneAndDrawnByIt)
{
	auto m = MakeSquaresModel(0x05, m_texture);
	auto ps = std::make_unique<ParticleSystem>(m.get());
	ps->CreateEmitter(1);
	for (AnimatedFloat* t : {&ps->lifeTime, &ps->rate})
	{
		t->keyTimes = {0};
		t->keyValues = {t == &ps->lifeTime ? 10.f : 1.f};
		t->animRanges = {AnimRange(0, 0)};
	}
	ps->pos = Vector3(0.f, 0.f, -0.5f);
	ps->sizes[0] = ps->sizes[1] = ps->sizes[2] = 0.2f;
	for (LinearColor& col : ps->colors)
		col = LinearColor(1.f, 1.f, 1.f, 1.f);
	ParticleSystem* system = ps.get();
	m->particleSystems.push_back(std::move(ps));
	// Hide the squares: only the particle is drawn.
	ASSERT_TRUE(m->Validate("particles.x"));
	m->showGeosets[0] = false;
	Pose(*m, 0);

	BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
	m_state.m_dTimeDelta = 0.05;
	m->draw(&m_state, nullptr, -1);
	ASSERT_EQ(1u, m_state.m_ParticleSystemList.size());
	ParticleList* list = system->GetCurrentInstance(SceneState::GetCurrentSceneObject(), false);
	ASSERT_NE(nullptr, list);
	EXPECT_EQ(1u, list->particles.size());
	EXPECT_EQ((uint32_t)(ParticleList::UPDATED | ParticleList::DRAWN), list->flags);

	// The scene's particle group draws the instance its owner drew, with the particle technique.
	ClearBlack();
	EXPECT_EQ(1, m_state.m_ParticleSystemList[0]->DrawParticles(&m_state));
	EXPECT_EQ(0u, list->flags);
	EXPECT_TRUE(Lit(0.f, 0.f));
	EXPECT_FALSE(Lit(0.5f, 0.5f));

	// Not drawn by its owner the next frame, the particle lives on and is still drawn.
	ClearBlack();
	EXPECT_EQ(1, m_state.m_ParticleSystemList[0]->DrawParticles(&m_state));
	EXPECT_TRUE(Lit(0.f, 0.f));

	// With transparent objects ignored the model neither updates nor draws its particles.
	m_state.SetIgnoreTransparent(true);
	m->draw(&m_state, nullptr, -1);
	EXPECT_EQ(0u, list->flags);
	m_state.SetIgnoreTransparent(false);

	// Once the model is gone its systems leave the scene's list without being touched.
	ParticleSystemRef listed = m_state.m_ParticleSystemList[0];
	m.reset();
	EXPECT_FALSE(listed->HasLiveInstance());
	EXPECT_EQ(0, listed->DrawParticles(&m_state));
}

TEST_F(KelmXModelDrawGLTest, StreamingTakesWholeTrianglesAndStopsWhenNoneFits)
{
	struct Case
	{
		const char* name;
		uint32_t capacity;
		uint32_t total;
		uint32_t drawn;
		int runs;
	};
	const Case cases[] = {
		{"room for two vertices never fits a triangle", 2, 6, 0, 0},
		{"four vertices of room: one triangle a run", 4, 6, 6, 2},
		{"a stray seventh vertex is not asked for", 30, 7, 6, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		DynamicVertexBufferEntityOpenGL buffer(DVB_XYZ_TEX1_NORM, 32, c.capacity);
		buffer.addref();
		int runs = 0;
		uint32_t written = 0;
		const uint32_t drawn = StreamWholeTriangles(buffer, *m_device, c.total, [&](uint8_t* out, uint32_t first, uint32_t count) {
			++runs;
			EXPECT_EQ(written, first);
			EXPECT_EQ(0u, count % 3);
			std::memset(out, 0, (size_t)count * 32);
			written += count;
		});
		EXPECT_EQ(c.drawn, drawn);
		EXPECT_EQ(c.runs, runs);
	}
}

TEST_F(KelmXModelDrawGLTest, SkinnedPassesRunTheEffectsPassScriptWithTheirIndex)
{
	auto m = MakeSquaresModel(0x05, m_texture);
	ASSERT_TRUE(m->Validate("squares.x"));
	Pose(*m, 0);
	BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
	CEffectFile* effect = m_manager->GetCurrentEffectFile();
	effect->AddScriptCallback(0, "script/pass.lua;on_pass()");
	PassScriptRecorder recorder;
	IScriptActivator::SetActivator(&recorder);
	CParameterBlock block;
	block.SetParamInt("CallbackKey", 7);
	// Both passes draw: before each the hook runs with the block's key and the pass's index.
	m->draw(&m_state, &block, -1);
	IScriptActivator::SetActivator(nullptr);
	effect->AddScriptCallback(0, "");
	const std::vector<std::string> expected = {"callback_key=7;pass_index=0;on_pass()", "callback_key=7;pass_index=1;on_pass()"};
	EXPECT_EQ(expected, recorder.texts);
}

TEST_F(KelmXModelDrawGLTest, RenderNoAnimDrawsTheBindPoseFromIndexedDeviceBuffers)
{
	auto m = MakeSquaresModel(0x05, m_texture);
	ASSERT_TRUE(m->Validate("squares.x"));
	Pose(*m, 1000);
	BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
	for (int frame = 0; frame < 2; ++frame)
	{
		SCOPED_TRACE(frame == 0 ? "buffers made" : "buffers reused");
		ClearBlack();
		m->RenderNoAnim(&m_state);
		// The bind pose, whatever the bones say; no static buffer is involved.
		EXPECT_TRUE(Lit(0.5f, 0.f));
		EXPECT_TRUE(Lit(0.f, 0.5f));
		EXPECT_FALSE(Lit(0.f, -0.5f));
		EXPECT_EQ(CKelmXModel::STATIC_NOT_TRIED, m->GetStaticBufferState());
	}
}

TEST_F(KelmXModelDrawGLTest, DeviceSkinnedModelsKeepTheirArraysInDeviceBuffersAndDrawNothing)
{
	std::vector<ModelVertex> v;
	std::vector<uint16_t> idx;
	AddSquare(v, idx, 0.f, 0.f, 0);
	KelmXHeaderDef header = KelmXHeaderDef::Default();
	header.AnimationBitwise = 0x05;
	CKelmXModel m(header);
	m.SetRenderMethod(CKelmXModel::SHADER_ANIM);
	m.bones.resize(1);
	m.initVertices((int)v.size(), v.data());
	m.initIndices((int)idx.size(), idx.data());
	// whole 48-byte records and 16-bit indices, with no copy kept in the model
	EXPECT_TRUE(m.GetShaderVertexBuffer().IsValid());
	EXPECT_EQ(4u * 48u, m.GetShaderVertexBuffer().GetBufferSize());
	EXPECT_TRUE(m.GetShaderIndexBuffer().IsValid());
	EXPECT_EQ(6u * 2u, m.GetShaderIndexBuffer().GetBufferSize());
	EXPECT_EQ(0, m.GetVertexCount());
	EXPECT_EQ(0, m.GetIndexCount());
	EXPECT_EQ(4, m.GetObjectNum()[3]);
	EXPECT_EQ(6, m.GetObjectNum()[4]);
	ModelRenderPass pass;
	pass.indexCount = 6;
	pass.texanim = pass.color = pass.opacity = -1;
	m.passes = {pass};
	m.geosets.resize(1);
	BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
	ClearBlack();
	m.draw(&m_state, nullptr, -1);
	EXPECT_FALSE(Lit(0.f, 0.f));
}

TEST_F(KelmXModelDrawGLTest, TranslucentPassesGoToTheScenesSortedFaceGroups)
{
	struct Case
	{
		const char* name;
		uint32_t animationBits;
		bool ignoreTransparent;
		float litX, litY; // where square B's faces land once the face groups draw
	};
	// Square B (bone 1) is the translucent pass; posed at 1000 ms a skinned model moves it from
	// (0, 0.5) to (0.5, -0.4), rigidly with its first vertex's bone.
	const Case cases[] = {
		{"static model", 0, false, 0.f, 0.5f},
		{"skinned model", 0x05, false, 0.5f, -0.4f},
		{"transparent objects ignored", 0x05, true, 0.f, 0.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto m = MakeSquaresModel(c.animationBits, m_texture);
		m->passes[1].blendmode = 2;
		m->passes[1].renderstateBitWise = ModelRenderPass::RS_ZWRITE_OFF;
		ASSERT_TRUE(m->Validate("faces.x"));
		m->initTranslucentFaceGroups();
		ASSERT_EQ(-1, m->GetPassFaceGroup(0));
		ASSERT_EQ(0, m->GetPassFaceGroup(1));
		ASSERT_EQ(2, m->GetFaceGroup(0)->m_nNumTriangles);
		Pose(*m, 1000);

		m_state.m_bSortTranslucentFaces = true;
		m_state.SetIgnoreTransparent(c.ignoreTransparent);
		BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
		ClearBlack();
		m->draw(&m_state, nullptr, -1);
		m_state.m_bSortTranslucentFaces = false;
		m_state.SetIgnoreTransparent(false);
		CSortedFaceGroups& faces = *m_state.GetFaceGroups();
		// The translucent pass is not drawn with the model.
		EXPECT_FALSE(Lit(0.f, 0.5f));
		EXPECT_FALSE(Lit(0.5f, -0.4f));
		if (c.ignoreTransparent)
		{
			EXPECT_TRUE(faces.IsEmpty());
			continue;
		}
		ASSERT_EQ(1u, faces.GetCount());
		EXPECT_EQ(m->GetFaceGroup(0), faces.GetInstance(0).m_facegroup);

		// The scene draws its face groups after the opaque objects.
		faces.Sort(Vector3(0.f, 0.f, -1.f));
		BeginTechnique(TECH_STATIC_MESH);
		faces.Render();
		faces.Clear();
		EXPECT_TRUE(Lit(c.litX, c.litY));

		// Without sorting the scene's faces, the model draws the pass itself.
		BeginTechnique(TECH_SIMPLE_MESH_NORMAL);
		ClearBlack();
		m->draw(&m_state, nullptr, -1);
		EXPECT_TRUE(faces.IsEmpty());
		EXPECT_TRUE(Lit(c.litX, c.litY));
	}
}

TEST_F(KelmXModelDrawGLTest, VariantFaceGroupsKeepTheSecondValuePairOfTheirVertices)
{
	for (const bool variant : {false, true})
	{
		SCOPED_TRACE(variant ? "variant" : "plain");
		auto m = MakeSquaresModel(0, m_texture);
		m->passes[1].blendmode = 2;
		m->passes[1].renderstateBitWise = ModelRenderPass::RS_ZWRITE_OFF | (variant ? ModelRenderPass::RS_FACE_GROUP_VARIANT : 0u);
		ASSERT_TRUE(m->Validate("variant.x"));
		// the pass's vertices carry two floats in their weight and bone bytes
		const float first = 0.25f, second = -3.5f;
		for (ModelVertex& v : m->vertices)
		{
			std::memcpy(v.weights, &first, sizeof(first));
			std::memcpy(v.bones, &second, sizeof(second));
		}
		m->initTranslucentFaceGroups();
		const CFaceGroup* group = m->GetFaceGroup(m->GetPassFaceGroup(1));
		ASSERT_NE(nullptr, group);
		ASSERT_EQ(6u, group->m_vertices.size());
		if (!variant)
		{
			EXPECT_TRUE(group->m_blendweights.empty());
			EXPECT_TRUE(group->m_blendindices.empty());
			continue;
		}
		ASSERT_EQ(6u, group->m_blendweights.size());
		ASSERT_EQ(6u, group->m_blendindices.size());
		for (size_t k = 0; k < 6; ++k)
		{
			float a, b;
			std::memcpy(&a, &group->m_blendweights[k], sizeof(a));
			std::memcpy(&b, &group->m_blendindices[k], sizeof(b));
			EXPECT_EQ(first, a);
			EXPECT_EQ(second, b);
		}
	}
}

TEST_F(KelmXModelDrawGLTest, LoadTexturesTakesTheManagersTextureOfEachKeyOnce)
{
	// One slot holds the manager's own texture, the other a texture the manager does not know
	// under its key: that slot takes the manager's entity, with the old one's file data.
	TextureEntity* managed = m_world->LoadTexture(std::string(), "model/skin.png", 1);
	ASSERT_NE(nullptr, managed);
	ref_ptr<TextureEntity> stray(new TextureEntity("model/other.png"));
	char* data = new char[4]{1, 2, 3, 4};
	stray->SetRawData(data, 4);
	auto m = MakeSquaresModel(0, managed);
	m->AddTexture(stray.get());
	m->passes[1].tex = 1;
	m->passes[1].blendmode = 2;
	m->passes[1].renderstateBitWise = ModelRenderPass::RS_ZWRITE_OFF;
	ASSERT_TRUE(m->Validate("textures.x"));
	m->InitDeviceObjects();
	EXPECT_EQ(managed, m->GetTexture(0));
	TextureEntity* other = m_world->LoadTexture(std::string(), "model/other.png", 1);
	EXPECT_EQ(other, m->GetTexture(1));
	EXPECT_NE(stray.get(), m->GetTexture(1));
	ASSERT_EQ(4, other->GetRawDataSize());
	EXPECT_EQ(data, other->GetRawData());
	EXPECT_EQ(nullptr, stray->GetRawData());
	// The translucent pass got its face group with the slot's new texture.
	ASSERT_EQ(0, m->GetPassFaceGroup(1));
	EXPECT_EQ(other, m->GetFaceGroup(0)->m_pTexture);
}
