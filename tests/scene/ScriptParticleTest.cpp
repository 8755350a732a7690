/*
 * Drives a CScriptParticle through its named attribute fields, as a script would, and reads the
 * outcome through its C++ getters. Values go into the open particle, so they are written between
 * beginParticle and endParticle, and the closed particle then appears in GetActiveParticles.
 * Geometry is tested by calling GenBillboardAxes and passing its axes on to GenVertices. The tests
 * draw no real frame, and the texture's size is set by hand instead of coming from a loaded image.
 */
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "math/Math.h"
#include "scene/SceneState.h"
#include "scene/effects/ScriptParticle.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace KelmEngine;

namespace
{
	class ScriptParticleTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The world asset is held by a raw pointer, so the reference taken here must be
			// matched by the Release in TearDown.
			m_world = new CKelmWorldAsset();
			m_world->addref();
		}
		void TearDown() override
		{
			// Members are destroyed only after TearDown, so the particle is dropped by hand to let
			// it go before the world asset is released.
			particle = nullptr;
			m_world->Release();
		}
		/** Sets a field of the object as a script does. */
		void Set(const char* name, float v) { Field(name)->Set<float>(particle.get(), v); }
		void Call(const char* name) { Field(name)->Call(particle.get()); }
		void SetText(const char* name, const char* v) { Field(name)->Set<const char*>(particle.get(), v); }
		CAttributeField* Field(const char* name)
		{
			// EXPECT_NE is used because gtest's ASSERT macros need a function that returns void.
			CAttributeField* f = particle->GetAttributeClass()->GetField(name);
			EXPECT_NE(f, nullptr) << name;
			return f;
		}

		CKelmWorldAsset* m_world = nullptr;
		ref_ptr<CScriptParticle> particle{new CScriptParticle()};
	};
}

TEST_F(ScriptParticleTest, ParticlesAreWrittenClosedAndReused)
{
	Set("mParticlePositionX", 5.f); // no open particle: nothing happens
	Call("endParticle");
	EXPECT_TRUE(particle->GetActiveParticles().empty());

	Call("beginParticle");
	Set("mParticlePositionX", 1.f);
	Set("mParticleColourR", 0.25f);
	Call("endParticle");
	Call("beginParticle");
	Set("mParticlePositionX", 2.f);
	Call("endParticle");
	ASSERT_EQ(particle->GetActiveParticles().size(), 2u);
	// Kept to compare addresses later: clear recycles the elements, so the same one can come back.
	CScriptParticle::SParticleElement* last = particle->GetActiveParticles()[1];

	Call("clear");
	EXPECT_TRUE(particle->GetActiveParticles().empty());
	Call("beginParticle");
	EXPECT_EQ(particle->GetCurrentParticle(), last) << "the particle closed last before the clear comes back first";
	EXPECT_EQ(particle->GetCurrentParticle()->m_vPos.x, 2.f) << "with its old values";
	// a second begin puts the open particle back on the free list
	Call("beginParticle");
	EXPECT_EQ(particle->GetCurrentParticle(), last);
	Call("endParticle");
	Call("beginParticle");
	// Closing the last element made it active again, so the free list now yields the first
	// particle, known by its red of 0.25.
	EXPECT_EQ(particle->GetCurrentParticle()->m_color[0], 0.25f);

	// "sphere" follows a name that left 4, so its 0 shows that the type is set back and not merely
	// kept.
	for (const auto& c : std::vector<std::pair<const char*, int>>{{"point", 0}, {"oriented_common", 1}, {"perpendicular_self", 4}, {"sphere", 0}})
	{
		SetText("mBillboardType", c.first);
		EXPECT_EQ(particle->GetBillboardType(), c.second) << c.first;
	}
	SetText("mRotationType", "vertex");
	EXPECT_EQ(particle->GetRotationType(), 0);
	SetText("mRotationType", "uv");
	EXPECT_EQ(particle->GetRotationType(), 1);
}

TEST_F(ScriptParticleTest, TextureRectangleOnceTheSizeIsKnown)
{
	// The part after # is a pixel rectangle and is not part of the texture's key.
	SetText("mTexture", "Texture/particle_test.png#0 0 32 32");
	TextureEntity* texture = particle->GetTextureEntity();
	ASSERT_NE(texture, nullptr);
	EXPECT_EQ(texture->GetKey(), "Texture/particle_test.png");
	Call("beginParticle");
	Set("mParticleUVOffsetX", 0.7f);
	Set("mParticleUVScaleY", 3.f);
	Call("endParticle");

	// not loaded yet: no size, so no rectangle and the particle keeps its own coordinates (no NaN)
	float rect[4];
	particle->GetTextureRect(rect);
	EXPECT_EQ(rect[2], 0.f);
	SceneState state;
	particle->Draw(&state);
	const CScriptParticle::SParticleElement& p = *particle->GetActiveParticles()[0];
	EXPECT_EQ(p.m_uvOffset[0], 0.7f);

	// Stands in for the load. The next Draw overwrites the particle's own values: offset 0.7
	// becomes 0 and scale 3 becomes 32 / 64 = 0.5.
	texture->SetTextureInfo(TextureEntity::TextureInfo(64, 64));
	particle->Draw(&state);
	EXPECT_EQ(p.m_uvOffset[0], 0.f);
	EXPECT_EQ(p.m_uvOffset[1], 0.f);
	EXPECT_EQ(p.m_uvScale[0], 0.5f);
	EXPECT_EQ(p.m_uvScale[1], 0.5f);
}

TEST_F(ScriptParticleTest, QuadCornersAndTextureTurn)
{
	Call("beginParticle");
	Set("mParticleWidth", 2.f);
	Set("mParticleHeight", 4.f);
	Set("mParticleUVScaleX", 1.f);
	Call("endParticle");
	const CScriptParticle::SParticleElement& p = *particle->GetActiveParticles()[0];

	// the identity view: right is x, up is y
	Vector3 X, Y;
	particle->GenBillboardAxes(p, Matrix4::IDENTITY, Vector3(0.f, 0.f, -10.f), X, Y);
	EXPECT_NEAR(X.x, 1.f, 1e-5f);
	EXPECT_NEAR(Y.y, 1.f, 1e-5f);
	Vector3 pos[4];
	float uv[4][2];
	// Around the origin, width 2 and height 4 give half sizes 1 and 2, so corners 0 and 2 are the
	// diagonal (-1, -2) to (1, 2).
	particle->GenVertices(p, Vector3(0.f, 0.f, 0.f), X, Y, pos, uv);
	EXPECT_NEAR(pos[0].x, -1.f, 1e-5f);
	EXPECT_NEAR(pos[0].y, -2.f, 1e-5f);
	EXPECT_NEAR(pos[2].x, 1.f, 1e-5f);
	EXPECT_NEAR(pos[2].y, 2.f, 1e-5f);
	EXPECT_EQ(uv[1][0], 0.f); // B (uL, vT)
	EXPECT_EQ(uv[1][1], 0.f);

	// rotation type 1 turns the texture coordinates a quarter turn: B gets (uR, vT), C gets (uR, vB)
	CScriptParticle::SParticleElement turned = p;
	// The rotation type is not set in this test, so the result also depends on the type a new
	// object starts with.
	turned.m_fRotation = Math::PI / 2;
	particle->GenVertices(turned, Vector3(0.f, 0.f, 0.f), X, Y, pos, uv);
	EXPECT_NEAR(uv[1][0], 1.f, 1e-5f);
	EXPECT_NEAR(uv[1][1], 0.f, 1e-5f);
	EXPECT_NEAR(uv[2][0], 1.f, 1e-5f);
	EXPECT_NEAR(uv[2][1], 1.f, 1e-5f);
	EXPECT_NEAR(pos[0].x, -1.f, 1e-5f) << "the corners stay";

	// unset sizes give a degenerate quad
	Call("beginParticle");
	// The first particle is still active and nothing was cleared, so this element is new; a
	// recycled one would bring its old size along.
	Call("endParticle");
	particle->GenVertices(*particle->GetActiveParticles()[1], Vector3(3.f, 3.f, 3.f), X, Y, pos, uv);
	EXPECT_EQ(pos[0], pos[2]);

	// a red particle writes red vertices, six of them
	SPRITEVERTEX vertices[6];
	SPRITEVERTEX* cursor = vertices;
	CScriptParticle::SParticleElement red = p;
	// Only green and blue are zeroed. The FF for alpha and red in 0xFFFF0000 comes from the values
	// a new particle starts with.
	red.m_color[1] = red.m_color[2] = 0.f;
	// The cursor is passed by address and moves past what was written: two triangles of three
	// vertices for one quad.
	EXPECT_EQ(red.RenderParticle(&cursor, 1, nullptr), 1);
	EXPECT_EQ(cursor, vertices + 6);
	EXPECT_EQ(vertices[0].color, 0xFFFF0000u);
}
