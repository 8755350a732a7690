// The effect manager: handles, the state each handle sets (read back from GL),
// skipped setups between sister handles, and the switches.
#include "EffectTestSupport.h"
#include "GLCallLog.h"
#include "renderer/VertexDeclaration.h"

using namespace KelmEngine;

namespace
{
	using EffectManagerTest = KelmTest::EffectSceneGLTest;

	/** GL state after BeginEffect; -1: the handle leaves it alone. */
	struct HandleState
	{
		// Depth test, blend and the blend factors are skipped when they are -1. Depth write and
		// culling are compared for every row, so they need a real value.
		int handle;
		int depthTest;
		int depthWrite;
		int blend;
		int cull;
		// the device sends blend factors to GL at its next draw
		GLint srcBlend;
		GLint dstBlend;
	};
}

TEST_F(EffectManagerTest, EachHandleSetsItsStateOnGL)
{
	const HandleState states[] = {
		{TECH_STATIC_MESH, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{TECH_PARTICLES, -1, GL_FALSE, GL_TRUE, GL_FALSE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{TECH_SKY_MESH, GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{TECH_SKY_DOME, GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{TECH_TERRAIN, GL_TRUE, GL_TRUE, -1, GL_TRUE, GL_ONE, GL_ONE},
		{TECH_GUI, GL_FALSE, GL_TRUE, GL_TRUE, GL_FALSE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{TECH_BLOCK, GL_TRUE, GL_TRUE, -1, GL_TRUE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{TECH_SINGLE_COLOR, GL_TRUE, GL_TRUE, -1, GL_TRUE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
		{TECH_BMAX_MODEL, -1, GL_TRUE, GL_FALSE, GL_TRUE, -1, -1},
	};
	for (const HandleState& s : states)
	{
		SCOPED_TRACE(s.handle);
		// start from the opposite states, through a handle without an effect
		m_manager->BeginEffect(TECH_OCEAN);
		// Each state is set to the reverse of what the row expects, so a handle that forgets to
		// set it fails. Without the reversal, a value left by the previous row could pass by
		// chance.
		m_device->SetRenderState(RS_ZENABLE, s.depthTest == GL_TRUE ? 0 : 1);
		m_device->SetRenderState(RS_ZWRITEENABLE, s.depthWrite == GL_TRUE ? 0 : 1);
		m_device->SetRenderState(RS_ALPHABLENDENABLE, s.blend == GL_TRUE ? 0 : 1);
		m_device->SetRenderState(RS_CULLMODE, s.cull == GL_TRUE ? 0 : 2);
		CEffectFile* effect = nullptr;
		ASSERT_TRUE(m_manager->BeginEffect(s.handle, &effect));
		ASSERT_NE(effect, nullptr);
		EXPECT_EQ(m_manager->GetCurrentTechHandle(), s.handle);
		EXPECT_EQ(m_manager->GetCurrentEffectFile(), effect);
		if (s.depthTest != -1)
		{
			EXPECT_EQ((int)glIsEnabled(GL_DEPTH_TEST), s.depthTest);
		}
		GLboolean mask = 0;
		glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
		EXPECT_EQ((int)mask, s.depthWrite);
		if (s.blend != -1)
		{
			EXPECT_EQ((int)glIsEnabled(GL_BLEND), s.blend);
		}
		EXPECT_EQ((int)glIsEnabled(GL_CULL_FACE), s.cull);
		if (s.srcBlend != -1)
		{
			// A triangle with all corners at zero covers no pixels but still makes the device send
			// its blend factors. Three vertices of 64 bytes need 192, which is 48 floats.
			const float nothing[48] = {};
			m_device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, nothing, 64);
			GLint src = 0, dst = 0;
			glGetIntegerv(GL_BLEND_SRC_RGB, &src);
			glGetIntegerv(GL_BLEND_DST_RGB, &dst);
			EXPECT_EQ(src, s.srcBlend);
			EXPECT_EQ(dst, s.dstBlend);
		}
	}
	// leaving the terrain restores blending, the blend factors and wrap addressing
	m_manager->BeginEffect(TECH_TERRAIN);
	// Blending is switched off while the terrain is current. The single colour handle does not
	// touch that switch, as its -1 in the table says, so finding it on afterwards proves that
	// leaving the terrain restored it.
	m_device->SetRenderState(RS_ALPHABLENDENABLE, 0);
	m_manager->BeginEffect(TECH_SINGLE_COLOR);
	EXPECT_TRUE(glIsEnabled(GL_BLEND));
	const float nothing[48] = {};
	m_device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, nothing, 16);
	GLint src = 0;
	glGetIntegerv(GL_BLEND_SRC_RGB, &src);
	EXPECT_EQ(src, GL_SRC_ALPHA);
}

// Handles that need the same render state are switched between while a log records GL calls. The
// new handle must become current without a single call.
TEST_F(EffectManagerTest, SisterHandlesSkipTheirSetup)
{
	ASSERT_TRUE(m_manager->BeginEffect(TECH_GUI_TEXT));
	{
		// The log is created after the first BeginEffect, so that handle's own setup is not
		// counted. The inner scope ends it before the second pair starts.
		KelmTest::GLCallLog calls;
		CEffectFile* effect = nullptr;
		ASSERT_TRUE(m_manager->BeginEffect(TECH_GUI, &effect));
		EXPECT_EQ(m_manager->GetCurrentTechHandle(), TECH_GUI);
		EXPECT_NE(effect, nullptr);
		// gtest evaluates the message only when the check fails, so front() is never called on an
		// empty list.
		EXPECT_TRUE(calls.Calls().empty()) << calls.Calls().front();
	}
	ASSERT_TRUE(m_manager->BeginEffect(TECH_STATIC_MESH));
	KelmTest::GLCallLog calls;
	ASSERT_TRUE(m_manager->BeginEffect(TECH_SIMPLE_MESH_NORMAL));
	EXPECT_TRUE(calls.Calls().empty());
}

TEST_F(EffectManagerTest, HandleTable)
{
	CEffectFile* block = m_manager->GetEffectByName("block");
	ASSERT_NE(block, nullptr);
	EXPECT_EQ(m_manager->GetEffectByName("block"), block);
	EXPECT_EQ(m_manager->GetEffectByName("nothing"), nullptr);
	EXPECT_EQ(block->GetFileName(), ":IDR_FX_BLOCK");
	EXPECT_FALSE(block->IsInitialized()); // registered, loaded at its first BeginEffect

	const struct
	{
		int handle;
		// A null key means that the handle is expected to have no effect.
		const char* key;
	} mapping[] = {{TECH_BLOCK, "block"}, {TECH_BMAX_MODEL, "BMaxModel"}, {TECH_SINGLE_COLOR, "singleColor"},
		{TECH_STATIC_MESH, "simple_mesh_normal"}, {TECH_SIMPLE_MESH_NORMAL, "simple_mesh_normal"},
		{TECH_PARTICLES, "simple_particle"}, {TECH_GUI, "guiEffect"}, {TECH_GUI_ALT, "guiEffect"},
		{TECH_GUI_TEXT, "guiTextEffect"}, {TECH_SKY_MESH, "sky"}, {TECH_SKY_DOME, "skydome"},
		{TECH_TERRAIN, "terrain_normal"}, {TECH_OCEAN, nullptr}, {TECH_LIGHT_POINT, nullptr}};
	for (const auto& m : mapping)
		EXPECT_EQ(m_manager->GetEffectByHandle(m.handle), m.key ? m_manager->GetEffectByName(m.key) : nullptr) << m.handle;
	EXPECT_EQ(m_manager->GetDefaultEffectMapping(), 20);
	// Two handles share this effect, and the reverse lookup answers with TECH_STATIC_MESH.
	EXPECT_EQ(m_manager->GetEffectHandle(m_manager->GetEffectByName("simple_mesh_normal")), (uint32_t)TECH_STATIC_MESH);

	// handles 0 and below are ignored; null removes
	m_manager->MapHandleToEffect(0, block);
	m_manager->MapHandleToEffect(-5, block);
	EXPECT_EQ(m_manager->GetEffectByHandle(0), nullptr);
	EXPECT_EQ(m_manager->GetEffectByHandle(-5), nullptr);
	m_manager->MapHandleToEffect(TECH_OCEAN, block);
	EXPECT_EQ(m_manager->GetEffectByHandle(TECH_OCEAN), block);
	m_manager->MapHandleToEffect(TECH_OCEAN, nullptr);
	EXPECT_EQ(m_manager->GetEffectByHandle(TECH_OCEAN), nullptr);

	// no effect mapped: true with a null effect and no GL call; negative: false
	{
		KelmTest::GLCallLog calls;
		// Starts out non-null to show that BeginEffect overwrites it with null when the handle has
		// no effect.
		CEffectFile* out = block;
		EXPECT_TRUE(m_manager->BeginEffect(TECH_OCEAN, &out));
		EXPECT_EQ(out, nullptr);
		EXPECT_TRUE(calls.Calls().empty());
		EXPECT_FALSE(m_manager->BeginEffect(-1));
		// 3 is the answer while no effect is current. A normal technique gives 0 and a shadow
		// technique gives 1, as checked further down.
		EXPECT_EQ(m_manager->GetCurrentEffectTechniqueType(), 3);
	}

	// deleting the current effect forgets it and its handles
	ASSERT_TRUE(m_manager->BeginEffect(TECH_SINGLE_COLOR));
	CEffectFile* single = m_manager->GetCurrentEffectFile();
	ASSERT_NE(single, nullptr);
	EXPECT_EQ(m_manager->GetCurrentEffectTechniqueType(), 0);
	// single must not be used after this call, so the checks below ask the manager instead.
	m_manager->DeleteEntity(single);
	EXPECT_EQ(m_manager->GetCurrentEffectFile(), nullptr);
	EXPECT_EQ(m_manager->GetEffectByHandle(TECH_SINGLE_COLOR), nullptr);
}

TEST_F(EffectManagerTest, SwitchesAndTransforms)
{
	// A request above the limit is cut to 4, and the return value is the number now in force.
	EXPECT_EQ(m_manager->SetMaxLocalLightsNum(8), 4);
	EXPECT_EQ(m_manager->SetMaxLocalLightsNum(2), 2);

	Matrix4 out = Matrix4::IDENTITY;
	// 1 is not a transform type the manager accepts, so it answers with an error code instead of
	// success, which is 0.
	EXPECT_EQ(m_manager->GetTransform(1, &out), (int)0x80000008);
	Matrix4 view = Matrix4::IDENTITY;
	view[3][2] = 5.f;
	EXPECT_EQ(m_manager->SetTransform(TS_VIEW, &view), 0);
	EXPECT_EQ(m_manager->GetTransform(TS_VIEW, &out), 0);
	EXPECT_FLOAT_EQ(out[3][2], 5.f);
	// Taking the last element of an empty stack would be undefined, so the manager has to notice
	// that case itself.
	CGlobals::GetProjectionMatrixStack().clear();
	EXPECT_FLOAT_EQ(m_manager->GetProjTransform()[0][0], 1.f); // empty stack: identity

	// depth test through the cache unless forced
	m_manager->EnableZTest(false, true);
	EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
	// Goes to the device directly, behind the manager's back. The manager still remembers "off",
	// so the unforced call is dropped and depth testing stays on until the forced call.
	m_device->SetRenderState(RS_ZENABLE, 1);
	m_manager->EnableZTest(false, false); // cached: no change
	EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
	m_manager->EnableZTest(false, true);
	EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

	// While this is set, the request to switch depth writes off is ignored and the mask stays on.
	// It is lifted again below so that later calls work as usual.
	m_manager->DisableZWrite(true);
	m_manager->EnableZWrite(false);
	GLboolean mask = 0;
	glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
	EXPECT_EQ(mask, GL_TRUE);
	m_manager->DisableZWrite(false);

	// sampler states reach the device once per value unless forced
	{
		KelmTest::GLCallLog calls;
		m_manager->SetSamplerState(0, SAMP_MAGFILTER, 7, true);
		// Only the growth of the log matters: the same value sent again without force must add
		// nothing.
		const int first = (int)calls.Calls().size();
		m_manager->SetSamplerState(0, SAMP_MAGFILTER, 7, false);
		EXPECT_EQ((int)calls.Calls().size(), first);
	}
	// Starts at 9 so that the 0 read afterwards shows the call wrote to it.
	uint32_t value = 9;
	m_manager->GetSamplerState(0, SAMP_MAGFILTER, &value);
	EXPECT_EQ(value, 0u);
	EXPECT_EQ(m_manager->GetDefaultSamplerState(1, SAMP_MINFILTER), 2u);
	EXPECT_EQ(m_manager->GetDefaultSamplerState(2, SAMP_MINFILTER), 0u);

	const float plane[4] = {1.f, 2.f, 3.f, 4.f};
	// Planes are kept separately for the two values of the flag, so setting one leaves the other
	// at zero.
	m_manager->SetClipPlane(1, plane, true);
	EXPECT_FLOAT_EQ(m_manager->GetClipPlane(1, true).d, 4.f);
	EXPECT_FLOAT_EQ(m_manager->GetClipPlane(1, false).d, 0.f);

	// vertex declarations: 0..14 made once, others none
	EXPECT_NE(m_manager->GetVertexDeclaration(3), nullptr);
	EXPECT_EQ(m_manager->GetVertexDeclaration(3), m_manager->GetVertexDeclaration(3));
	EXPECT_EQ(m_manager->GetVertexDeclaration(15), nullptr);
	EXPECT_EQ(m_manager->SetVertexDeclaration(15), (int)0x80000008);
}

TEST_F(EffectManagerTest, ShadowTechniqueCategoryAndDeviceObjects)
{
	CEffectFile* bmax = nullptr;
	ASSERT_TRUE(m_manager->BeginEffect(TECH_BMAX_MODEL, &bmax));
	ASSERT_NE(bmax, nullptr);
	// Changing the technique of all effects also resets the current handle to 0, so the next
	// BeginEffect cannot be skipped as already current.
	m_manager->SetAllEffectsTechnique(EFFECT_GEN_SHADOWMAP);
	EXPECT_EQ(m_manager->GetCurrentTechHandle(), 0);
	EXPECT_EQ(bmax->GetCurrentTechniqueIndex(), 1); // "GenShadowMap", the shadow category
	ASSERT_TRUE(m_manager->BeginEffect(TECH_BMAX_MODEL));
	EXPECT_EQ(m_manager->GetCurrentEffectTechniqueType(), 1);
	m_manager->SetAllEffectsTechnique(EFFECT_DEFAULT);
	EXPECT_EQ(bmax->GetCurrentTechniqueIndex(), 0);

	// delete and recreate: programs go, the next BeginEffect loads again and draws
	m_manager->DeleteDeviceObjects();
	EXPECT_FALSE(bmax->IsInitialized());
	m_manager->RendererRecreated();
	EXPECT_EQ(bmax->totalPasses(), 0);
	CEffectFile* again = nullptr;
	ASSERT_TRUE(m_manager->BeginEffect(TECH_BMAX_MODEL, &again));
	EXPECT_EQ(again, bmax);
	EXPECT_EQ(bmax->totalPasses(), 2);
	EXPECT_TRUE(bmax->begin(false));
	bmax->end();
}
