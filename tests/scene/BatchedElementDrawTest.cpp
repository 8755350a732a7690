/*
 * Checks how the batched drawer queues thin lines, thick lines and particles and splits them into
 * draw calls, without a graphics device. The fixture installs a recording target as the global
 * draw target; a flush reaches it as indexed calls for thin lines and plain calls for thick lines
 * and particles, and the tests compare those records with what was queued. Textures are made-up
 * addresses that the target compares but does not follow. The last test works from the other end
 * and lets a tile object draw its bounds into a drawer.
 */
#include "scene/SceneState.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/draw/IBatchedDrawTarget.h"
#include "scene/object/TileObject.h"

#include "math/Matrix4.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
/** The queued thin-line indices, as a vector to compare. */
std::vector<uint16_t> IndicesOf(const CBatchedElementDraw& d)
{
	const auto indices = d.GetLineIndices();
	return std::vector<uint16_t>(indices.begin(), indices.end());
}

/** Records the draw calls of the batched drawer. */
class RecordingTarget : public IBatchedDrawTarget
{
public:
	// One recorded draw call. The vertex count is filled in by indexed calls only, and the depth
	// bias and texture by plain calls only; elsewhere they stay 0 or null.
	struct Call
	{
		std::string kind;
		uint32_t primitives = 0;
		uint32_t vertices = 0;
		uint32_t depthBias = 0;
		TextureEntity* texture = nullptr;
	};

	// An attempt is counted even when it is refused, so begun and ended match only if every
	// technique started was also closed.
	bool BeginTechnique(int) override { ++begun; return effectWorks; }
	void EndTechnique() override { ++ended; }
	void CommitChanges() override {}
	void SetRenderState(int state, uint32_t value) override { states[state] = value; }
	void SetTexture(int, TextureEntity* t) override { texture = t; }
	void SetWorldIdentity() override {}
	void SetFVF(uint32_t) override {}
	void SetParticleSampling(bool, bool) override {}
	bool IsTextureLoaded(TextureEntity* t) override { return t != unloaded; }
	// Reads two indices per primitive, so it suits line lists only. It counts indices beyond the
	// vertices passed in, then notes the x of each line's first end, which lets a test check which
	// lines arrived and in what order.
	void DrawIndexedPrimitiveUP(int, uint32_t, uint32_t nVertices, uint32_t nPrimitives, const uint16_t* indices, const void* vertices, uint32_t) override
	{
		calls.push_back(Call{"indexed", nPrimitives, nVertices, 0, nullptr});
		const LINEVERTEX* v = static_cast<const LINEVERTEX*>(vertices);
		for (uint32_t i = 0; i < nPrimitives * 2; ++i)
		{
			if (indices[i] >= nVertices)
				++outOfRange;
		}
		for (uint32_t i = 0; i < nPrimitives; ++i)
			lineStarts.push_back(v[indices[2 * i]].p.x);
	}
	void DrawPrimitiveUP(int, uint32_t nPrimitives, const void*, uint32_t) override
	{
		// Takes the value that state 91 has at the moment of the call, or 0 if it was never set,
		// since later calls may change it.
		calls.push_back(Call{"plain", nPrimitives, 0, states[91], texture});
	}
	float GetViewportWidth() override { return 100.f; }
	void GetViewProjection(Matrix4& v, Matrix4& p) override { v = Matrix4::IDENTITY; p = Matrix4::IDENTITY; }

	bool effectWorks = true;
	int begun = 0, ended = 0, outOfRange = 0;
	std::map<int, uint32_t> states;
	TextureEntity* texture = nullptr;
	TextureEntity* unloaded = nullptr;
	std::vector<Call> calls;
	std::vector<float> lineStarts;
};

class BatchedDrawTest : public ::testing::Test
{
protected:
	// The global holds a pointer to a member of this fixture, so it has to be unset before the
	// fixture goes away.
	void SetUp() override { IBatchedDrawTarget::SetTarget(&target); }
	void TearDown() override { IBatchedDrawTarget::SetTarget(nullptr); }
	RecordingTarget target;
	CBatchedElementDraw draw;
};

const KELMVECTOR3 kRed{1.f, 0.f, 0.f};
const KELMVECTOR4 kBlue{0.f, 0.f, 1.f, 1.f};

/** A particle that asks for a fixed number of quads and writes no more than it is allowed. */
class QuadParticle : public CParticleElement
{
public:
	QuadParticle(TextureEntity* t, int want) : texture(t), wanted(want) {}
	int RenderParticle(SPRITEVERTEX** cursor, int maxQuads, SceneState*) override
	{
		// The largest allowance ever offered is kept, so a test can check the drawer's limit and
		// not just what was written.
		largestRoom = std::max(largestRoom, maxQuads);
		// The number of quads is cut to the room on offer, and the cursor then moves by six
		// vertices per quad.
		const int n = std::min(wanted, maxQuads);
		for (int i = 0; i < n * 6; ++i)
			*(*cursor)++ = SPRITEVERTEX{Vector3(0.f, 0.f, 0.f), 0xffffffffu, 0.f, 0.f};
		return n;
	}
	TextureEntity* GetTexture() override { return texture; }
	TextureEntity* texture;
	int wanted;
	int largestRoom = 0;
};

// Gives distinct non-null addresses for n from 1 up, such as 0x2000 for 2. They may be compared
// but must not be dereferenced.
TextureEntity* FakeTexture(int n) { return reinterpret_cast<TextureEntity*>(static_cast<uintptr_t>(0x1000 * n)); }
} // namespace

TEST_F(BatchedDrawTest, LinesTakeTheRenderOffset)
{
	EXPECT_TRUE(draw.IsEmpty());
	const KELMVECTOR3 c = draw.GetDefaultColor();
	EXPECT_EQ(c.x, 1.f);
	EXPECT_EQ(draw.GetRenderOffset().x, 0.f);
	// The offset is added while a line is queued, so it has to be set first: the ends at 0 and 1
	// are stored as 10 and 11.
	draw.SetRenderOffset(KELMVECTOR3{10.f, 0.f, 0.f});
	draw.DrawLine(KELMVECTOR3{0.f, 0.f, 0.f}, KELMVECTOR3{1.f, 0.f, 0.f}, kRed);
	draw.DrawLine(KELMVECTOR3{0.f, 0.f, 0.f}, KELMVECTOR3{1.f, 0.f, 0.f}, kRed);
	ASSERT_EQ(draw.GetLineVertices().size(), 4u);
	EXPECT_EQ(draw.GetLineVertices()[0].p, Vector3(10.f, 0.f, 0.f));
	EXPECT_EQ(draw.GetLineVertices()[1].p, Vector3(11.f, 0.f, 0.f));
	EXPECT_EQ(draw.GetLineVertices()[0].color, 0xffff0000u);
	// Two identical lines still take four vertices, as separate lines do not share any.
	EXPECT_EQ(IndicesOf(draw), (std::vector<uint16_t>{0, 1, 2, 3}));
	EXPECT_EQ(draw.GetLineCount(), 2);
}

TEST_F(BatchedDrawTest, PredefinedOutlines)
{
	KELMVECTOR3 p[12] = {};
	struct Case { int count; int lines; size_t vertices; };
	// Four points make a closed loop and 12 selects a box of eight corners; another count, such as
	// 8, queues nothing.
	for (const Case& c : {Case{4, 4, 4}, Case{12, 12, 8}, Case{8, 0, 0}})
	{
		CBatchedElementDraw d;
		d.DrawPredefinedLines(p, c.count, kRed);
		EXPECT_EQ(d.GetLineCount(), c.lines) << c.count;
		EXPECT_EQ(d.GetLineVertices().size(), c.vertices) << c.count;
	}
	draw.DrawPredefinedLines(p, 4, kRed);
	// Each corner is stored once and used by two lines, and the last line returns to corner 0.
	EXPECT_EQ(IndicesOf(draw), (std::vector<uint16_t>{0, 1, 1, 2, 2, 3, 3, 0}));
}

TEST_F(BatchedDrawTest, ThickLineQueue)
{
	const KELMVECTOR3 a{0.f, 0.f, 0.f}, b{1.f, 0.f, 0.f};
	// A thick line of width 0 goes into the thin-line queue instead.
	draw.AddThickLine(a, b, kBlue, 0.f, 0.f);
	EXPECT_EQ(draw.GetLineCount(), 1);
	EXPECT_EQ(draw.GetThickLineCount(), 0);
	for (int i = 0; i < 1100; ++i)
		draw.AddThickLine(a, b, kBlue, 1.f, 0.f);
	// The queue still takes a line when it holds 1,000, so the count stops at 1,001 and the
	// remaining 99 are dropped.
	EXPECT_EQ(draw.GetThickLineCount(), 1001);

	CBatchedElementDraw d;
	KELMVECTOR3 pts[5] = {};
	// A single point has no segment to draw, while five points make four.
	d.AddThickLines(pts, 1, kBlue, 1.f, 0.f);
	EXPECT_EQ(d.GetThickLineCount(), 0);
	d.AddThickLines(pts, 5, kBlue, 1.f, 0.f);
	EXPECT_EQ(d.GetThickLineCount(), 4);
	d.ClearAll();
	// Thick lines survive ClearAll, so the drawer still counts as holding something.
	EXPECT_FALSE(d.IsEmpty());
}

TEST_F(BatchedDrawTest, ThickLinesBatchByDepthBiasAndSize)
{
	struct Case { std::vector<float> biases; std::vector<uint32_t> triangles; };
	const Case cases[] = {
		{{0.f, 0.f, 1.f, 0.f}, {16, 8, 8}},
		{std::vector<float>(600, 0.f), {512 * 8, 88 * 8}},
	};
	for (const Case& c : cases)
	{
		// The target serves both cases, so the calls of the one before have to go first.
		target.calls.clear();
		for (float bias : c.biases)
			draw.AddThickLine(KELMVECTOR3{0.f, 0.f, 0.f}, KELMVECTOR3{0.f, 0.f, 1.f}, kBlue, 0.5f, bias);
		draw.DrawBatchedThickLines(true);
		ASSERT_EQ(target.calls.size(), c.triangles.size());
		for (size_t i = 0; i < c.triangles.size(); ++i)
			EXPECT_EQ(target.calls[i].primitives, c.triangles[i]);
		EXPECT_EQ(draw.GetThickLineCount(), 0);
	}
	EXPECT_EQ(target.states[91], 0u);
	EXPECT_EQ(target.begun, target.ended);
}

// The 70,000 lines have 140,000 vertices, and 16-bit indices reach 65,536 of them, or 32,768 lines
// per call. Three calls are therefore the fewest possible.
TEST_F(BatchedDrawTest, SeventyThousandLinesDrawInChunksThatFitSixteenBitIndices)
{
	// The line's number is stored as its x, which a float holds exactly at this size, so a lost or
	// reordered line shows up.
	for (int i = 0; i < 70000; ++i)
		draw.DrawLine(KELMVECTOR3{(float)i, 0.f, 0.f}, KELMVECTOR3{(float)i, 1.f, 0.f}, kRed);
	draw.DrawBatchedLines(true);
	ASSERT_EQ(target.calls.size(), 3u);
	uint32_t total = 0;
	for (const RecordingTarget::Call& call : target.calls)
	{
		EXPECT_LE(call.vertices, 65536u);
		total += call.primitives;
	}
	EXPECT_EQ(total, 70000u);
	EXPECT_EQ(target.outOfRange, 0);
	ASSERT_EQ(target.lineStarts.size(), 70000u);
	// The assertion stops at the first wrong line, where an expectation could report thousands.
	for (int i = 0; i < 70000; ++i)
		ASSERT_EQ(target.lineStarts[i], (float)i);
	EXPECT_TRUE(draw.IsEmpty());
}

TEST_F(BatchedDrawTest, WithoutTargetOrEffect)
{
	IBatchedDrawTarget::SetTarget(nullptr);
	draw.DrawLine(KELMVECTOR3{0.f, 0.f, 0.f}, KELMVECTOR3{1.f, 0.f, 0.f}, kRed);
	draw.AddThickLine(KELMVECTOR3{0.f, 0.f, 0.f}, KELMVECTOR3{1.f, 0.f, 0.f}, kBlue, 2.f, 0.f);
	draw.DrawAll(true);
	// With no target, the thin line stays queued for a later draw but the thick line is dropped.
	EXPECT_EQ(draw.GetLineCount(), 1);
	EXPECT_EQ(draw.GetThickLineCount(), 0);

	IBatchedDrawTarget::SetTarget(&target);
	target.effectWorks = false;
	draw.DrawBatchedLines(true);
	// Once a target exists, a refused technique still clears the thin lines, although no call was
	// made.
	EXPECT_EQ(draw.GetLineCount(), 0);
	EXPECT_TRUE(target.calls.empty());
}

TEST_F(BatchedDrawTest, ParticlesByTextureGroup)
{
	QuadParticle* a = new QuadParticle(FakeTexture(1), 1);
	QuadParticle* b = new QuadParticle(FakeTexture(2), 1);
	QuadParticle* c = new QuadParticle(FakeTexture(1), 1);
	target.unloaded = FakeTexture(2);
	for (QuadParticle* p : {a, b, c})
	{
		// The test takes a reference of its own, so it can still read the counts after the drawer
		// lets go. The 2 checked below is one for the test and one for the drawer.
		p->addref();
		draw.AddParticle(p);
	}
	// A null particle is ignored and opens no group.
	draw.AddParticle(nullptr);
	EXPECT_EQ(draw.GetParticleGroupCount(), 2);
	EXPECT_EQ(a->GetRefCount(), 2);
	draw.DrawBatchedParticles(true);
	ASSERT_EQ(target.calls.size(), 1u);
	// Particles a and c go out in one call of two quads, which is four triangles.
	EXPECT_EQ(target.calls[0].primitives, 4u);
	EXPECT_EQ(target.calls[0].texture, FakeTexture(1));
	EXPECT_EQ(a->GetRefCount(), 1);
	// The particle whose texture was not loaded is released as well, though it was never drawn.
	EXPECT_EQ(b->GetRefCount(), 1);
	EXPECT_TRUE(draw.IsEmpty());
	for (QuadParticle* p : {a, b, c})
		p->Release();
}

TEST_F(BatchedDrawTest, GreedyParticlesNeverOverrunTheBuffer)
{
	std::vector<QuadParticle*> particles;
	for (int i = 0; i < 3; ++i)
	{
		// Asking for 600 quads makes each particle use up whatever room it is offered.
		particles.push_back(new QuadParticle(FakeTexture(1), 600));
		particles.back()->addref();
		draw.AddParticle(particles.back());
	}
	draw.DrawBatchedParticles(true);
	// Three particles leave room for 3 + 10 quads: each one fills it and is drawn at once.
	ASSERT_EQ(target.calls.size(), 3u);
	for (const RecordingTarget::Call& call : target.calls)
		EXPECT_EQ(call.primitives, 2u * 13u);
	for (QuadParticle* p : particles)
	{
		EXPECT_LE(p->largestRoom, 13);
		p->Release();
	}
}

TEST_F(BatchedDrawTest, BoundingShapesDrawTheirOutline)
{
	struct Case { float radius; bool box; int lines; };
	for (const Case& c : {Case{0.f, true, 4}, Case{1.f, true, 12}})
	{
		CTileObject t;
		if (c.radius > 0.f)
			t.SetBoundingBox(1.f, 1.f, 1.f, 0.f);
		CBatchedElementDraw d;
		t.DebugDraw(&d);
		EXPECT_EQ(d.GetLineCount(), c.lines) << c.radius;
		SceneState state;
		// No drawer is attached to the state yet, so this call adds nothing. Only the next one
		// does, which is why the count below is doubled and not tripled.
		t.DrawBoundingBox(&state, 0xff00ff00u);
		state.SetBatchedElementDrawer(&d);
		t.DrawBoundingBox(&state, 0xff00ff00u);
		EXPECT_EQ(d.GetLineCount(), 2 * c.lines) << c.radius;
		EXPECT_EQ(d.GetLineVertices().back().color, 0xff00ff00u);
	}
}
