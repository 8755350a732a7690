// Block debris against a fake block world: falling, bouncing and settling on
// a solid block, bouncing off a solid neighbour, slow speeds stopping, its
// lifetime and fade, its light and its texture cell.
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "scene/object/BlockPieceParticle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

using namespace KelmEngine;

namespace
{
/** Solid blocks from a set; one light level for every block. */
class FakeBlockWorld : public ISceneBlockWorld
{
public:
	// The newest world becomes the current one and its destructor sets that to null, so only one
	// should exist at a time. It must be built before a fragment is placed, since the placing asks
	// the current world for the block's centre.
	FakeBlockWorld() { SetInstance(this); }
	~FakeBlockWorld() override { SetInstance(nullptr); }
	bool IsObstructionBlock(uint16_t x, uint16_t y, uint16_t z) override { return solid.count({x, y, z}) > 0; }
	uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return light; }

	std::set<std::tuple<int, int, int>> solid;
	uint8_t light = 15;
};

constexpr float kRadius = 0.1f;
constexpr float kStep = 1.f / 30.f;
constexpr float kHalf = CBlockDynamicObject::kHalfBlock;

/** A fragment whose centre is at the given offset inside block (5, 5, 5). */
ref_ptr<CBlockPieceParticle> FragmentInBlock(const Vector3& offset, const Vector3& speed)
{
	ref_ptr<CBlockPieceParticle> fragment(new CBlockPieceParticle());
	fragment->SetRadius(kRadius);
	const Vector3 centre = ISceneBlockWorld::Current().ConvertToBlockCenter(5, 5, 5);
	// A fragment's position is its lowest point, not its centre. Taking the radius off y puts the
	// centre exactly at the wanted offset.
	fragment->SetPosition(DVector3(centre.x + offset.x, centre.y + offset.y - kRadius, centre.z + offset.z));
	fragment->SetSpeed(speed);
	// Long enough to outlast the longest run here: 600 steps of 1/30 make 20.
	fragment->SetLifetime(100.f);
	return fragment;
}
} // namespace

TEST(BlockPieceParticle, FallsBouncesAndSettlesOnTheBlockBelow)
{
	struct Case
	{
		const char* what;
		bool canBounce;
		int minBounces;
		int maxBounces;
	};
	const std::vector<Case> cases = {
		{"bouncing at half speed a few times", true, 2, 10},
		{"without bouncing the first contact stops it", false, 0, 0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FakeBlockWorld world;
		// Only the block underneath is solid, so the fragment can fall but touches nothing
		// sideways.
		world.solid = {{5, 4, 5}};
		ref_ptr<CBlockPieceParticle> fragment = FragmentInBlock(Vector3(0.f, 0.f, 0.f), Vector3(0.f, 0.f, 0.f));
		fragment->SetCanBounce(c.canBounce);
		// Half a block below the centre of block (5, 5, 5) is the top of the solid one. It is read
		// now, while the fragment is still in its starting block.
		const float floorTop = fragment->GetBlockCenter().y - kHalf;
		int bounces = 0;
		bool grounded = false;
		// The step limit ends the loop even if the fragment never comes to rest; the check after
		// it then fails.
		for (int step = 0; step < 600 && !fragment->IsAtRest(); ++step)
		{
			// A bounce is recognised by the vertical speed turning from down to up within one
			// step. If gravity takes 0.3 off a speed of -3, the bounce leaves 3.3 * 0.5 = 1.65.
			const float before = fragment->GetSpeed().y;
			fragment->Animate(kStep);
			if (before < 0.f && fragment->GetSpeed().y > 0.f)
			{
				++bounces;
				// a bounce keeps half the speed after this step's gravity
				EXPECT_NEAR(fragment->GetSpeed().y, -(before - CBlockDynamicObject::default_gravity * kStep) * 0.5f, 1e-4f);
			}
			if (fragment->IsOnGround() && !grounded)
			{
				grounded = true;
				if (!c.canBounce)
					EXPECT_EQ(fragment->GetSpeed().y, 0.f);
			}
		}
		EXPECT_TRUE(fragment->IsAtRest());
		EXPECT_GE(bounces, c.minBounces);
		EXPECT_LE(bounces, c.maxBounces);
		// The resting height can be compared with the floor directly, because the position is the
		// fragment's underside.
		EXPECT_FLOAT_EQ((float)fragment->GetPosition().y, floorTop);
		EXPECT_EQ(fragment->GetSpeed().x, 0.f);
		EXPECT_EQ(fragment->GetSpeed().y, 0.f);
		EXPECT_EQ(fragment->GetSpeed().z, 0.f);
		// at rest it no longer moves but keeps ageing
		const float lifetime = fragment->GetLifetime();
		fragment->Animate(kStep);
		EXPECT_FLOAT_EQ((float)fragment->GetPosition().y, floorTop);
		EXPECT_FLOAT_EQ(fragment->GetLifetime(), lifetime - kStep);
	}
}

TEST(BlockPieceParticle, HorizontalBounceAndMinimumSpeed)
{
	struct Case
	{
		const char* what;
		Vector3 offset;
		Vector3 speed;
		float speedAfter; // along the moving axis
		bool alongZ;
	};
	// Starts with a gap of 0.01 between the fragment and the block's face, far less than the 0.16
	// or so it moves in one step at speed 5, so contact comes in the first step.
	const float nearHigh = kHalf - kRadius - 0.01f;
	// The drag of one step is taken off before the bounce halves the speed, hence the order in the
	// expected values below.
	const float airDrag = CBlockDynamicObject::default_air_decay * kStep;
	const std::vector<Case> cases = {
		{"+x into a solid neighbour", Vector3(nearHigh, 0.f, 0.f), Vector3(5.f, 0.f, 0.f), -(5.f - airDrag) * 0.5f, false},
		{"-x into a solid neighbour", Vector3(-nearHigh, 0.f, 0.f), Vector3(-5.f, 0.f, 0.f), (5.f - airDrag) * 0.5f, false},
		{"+z into a solid neighbour", Vector3(0.f, 0.f, nearHigh), Vector3(0.f, 0.f, 5.f), -(5.f - airDrag) * 0.5f, true},
		{"0.25 along x is below the minimum speed", Vector3(0.f, 0.f, 0.f), Vector3(0.25f, 0.f, 0.f), 0.f, false},
		{"free flight keeps the speed less air drag", Vector3(0.f, 0.f, 0.f), Vector3(2.f, 0.f, 0.f), 2.f - airDrag, false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FakeBlockWorld world;
		// There are solid neighbours on both x sides and on the high z side, but none underneath.
		// The fragment keeps falling, so it is not at rest even when its sideways speed becomes 0.
		world.solid = {{4, 5, 5}, {6, 5, 5}, {5, 5, 6}};
		ref_ptr<CBlockPieceParticle> fragment = FragmentInBlock(c.offset, c.speed);
		fragment->Animate(kStep);
		const float after = c.alongZ ? fragment->GetSpeed().z : fragment->GetSpeed().x;
		EXPECT_NEAR(after, c.speedAfter, 1e-5f);
		EXPECT_FALSE(fragment->IsAtRest());
	}
	// about -2.5 as the speed reverses
	FakeBlockWorld world;
	world.solid = {{6, 5, 5}};
	ref_ptr<CBlockPieceParticle> fragment = FragmentInBlock(Vector3(nearHigh, 0.f, 0.f), Vector3(5.f, 0.f, 0.f));
	fragment->Animate(kStep);
	EXPECT_NEAR(fragment->GetSpeed().x, -2.5f, 0.001f);
}

TEST(BlockPieceParticle, LeavingTheBlockFindsTheNextOne)
{
	FakeBlockWorld world;
	// At speed 3 a step covers about 0.1, which is more than the 0.01 left to the block's edge. No
	// neighbour is solid, so the fragment passes into block 6.
	ref_ptr<CBlockPieceParticle> fragment = FragmentInBlock(Vector3(kHalf - 0.01f, 0.f, 0.f), Vector3(3.f, 0.f, 0.f));
	fragment->Animate(kStep);
	uint16_t index[3];
	fragment->GetBlockIndex(index);
	EXPECT_EQ(index[0], 6);
	EXPECT_EQ(index[1], 5);
	// The offset is measured from the new block's centre after the crossing, which brings it back
	// within half a block.
	EXPECT_LT(std::fabs(fragment->GetOffset().x), kHalf);
}

TEST(BlockPieceParticle, ColourLightFadeAndLifetime)
{
	struct Case
	{
		const char* what;
		float lifetime;
		float fadeOut;
		uint8_t light;
		uint32_t color;
	};
	// Alpha is the remaining lifetime over the fade time: 0.5 * 255 is 127.5, cut to 127 or 0x7F.
	// Each light level adds 16 to the grey, so 15 gives 0xF0 and 10 gives 0xA0. A fade time of 0
	// means no fade at all.
	const std::vector<Case> cases = {
		{"half way through the fade: alpha 127", 0.5f, 1.f, 15, 0x7FF0F0F0u},
		{"before the fade: opaque", 2.f, 1.f, 10, 0xFFA0A0A0u},
		{"no fade time: opaque", 0.5f, 0.f, 0, 0xFF000000u},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		FakeBlockWorld world;
		world.light = c.light;
		ref_ptr<CBlockPieceParticle> fragment = FragmentInBlock(Vector3(0.f, 0.f, 0.f), Vector3(0.f, 0.f, 0.f));
		fragment->SetLifetime(c.lifetime);
		fragment->SetFadeOutTime(c.fadeOut);
		EXPECT_EQ(fragment->CalculateColor(), c.color);
		SceneState state;
		SPRITEVERTEX vertices[6];
		SPRITEVERTEX* cursor = vertices;
		fragment->RenderParticle(&cursor, &state);
		// One quad is written as six vertices, and the cursor is left just behind them.
		EXPECT_EQ(cursor, vertices + 6);
		EXPECT_EQ(vertices[0].color, c.color);
	}
	// a lifetime set below 0 kills the fragment on its next step
	FakeBlockWorld world;
	ref_ptr<CBlockPieceParticle> fragment = FragmentInBlock(Vector3(0.f, 0.f, 0.f), Vector3(0.f, 0.f, 0.f));
	fragment->SetLifetime(-1.f);
	// Setting the lifetime does not kill the fragment by itself; death is decided in Animate.
	EXPECT_FALSE(fragment->IsDead());
	fragment->Animate(kStep);
	EXPECT_TRUE(fragment->IsDead());
}

TEST(BlockPieceParticle, TextureCellAndQuad)
{
	ref_ptr<CBlockPieceParticle> fragment(new CBlockPieceParticle());
	fragment->SetTextureCell(3, 0);
	// A cell spans a quarter of the texture, so column 3 covers u from 0.75 to 1 and row 0 covers
	// v from 0 to 0.25. The values are u, v pairs for four corners: bottom left, top left, top
	// right, bottom right.
	const float expected[8] = {0.75f, 0.25f, 0.75f, 0.f, 1.f, 0.f, 1.f, 0.25f};
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(fragment->GetTextureCoords()[i], expected[i]) << i;
	SceneState state;
	SPRITEVERTEX vertices[6];
	SPRITEVERTEX* cursor = vertices;
	ASSERT_EQ(fragment->GetParticleElement()->RenderParticle(&cursor, 1, &state), 1);
	// two triangles: corners 0, 1, 2 then 3, 0, 2
	EXPECT_EQ(vertices[0].tu, 0.75f);
	EXPECT_EQ(vertices[0].tv, 0.25f);
	EXPECT_EQ(vertices[2].tu, 1.f);
	EXPECT_EQ(vertices[2].tv, 0.f);
	EXPECT_EQ(vertices[3].tu, 1.f);
	EXPECT_EQ(vertices[3].tv, 0.25f);
	// The second triangle reuses the positions of corners 0 and 2, so the two triangles meet
	// without a gap.
	EXPECT_EQ(vertices[4].p, vertices[0].p);
	EXPECT_EQ(vertices[5].p, vertices[2].p);
}

TEST(BlockPieceParticle, ElementOfADeletedPieceDrawsNothing)
{
	// Declared outside the inner block so that its reference keeps the element alive after the
	// fragment is destroyed. A drawer's queue can hold an element in the same way.
	ref_ptr<CBlockPieceParticleElement> element;
	{
		ref_ptr<CBlockPieceParticle> fragment(new CBlockPieceParticle());
		element = ref_ptr<CBlockPieceParticleElement>(fragment->GetParticleElement());
	}
	SPRITEVERTEX vertices[6];
	SPRITEVERTEX* cursor = vertices;
	// With its fragment gone, the element reports no quads and leaves the cursor in place, so a
	// batch is not disturbed.
	EXPECT_EQ(element->RenderParticle(&cursor, 1, nullptr), 0);
	EXPECT_EQ(cursor, vertices);
	EXPECT_EQ(element->GetTexture(), nullptr);
	EXPECT_TRUE(element->IsPointSampled());
	EXPECT_FALSE(element->IsAlphaTested());
}
