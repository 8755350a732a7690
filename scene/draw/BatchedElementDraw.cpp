/*
 * Queues thin lines, thick lines and particles, then turns them into vertex data for the
 * registered IBatchedDrawTarget. The render offset is added while a line is queued, so changing it
 * later leaves queued lines alone; particles write their own vertices at draw time. Thin lines are
 * stored ready to send, while thick lines and particles are expanded into one shared buffer just
 * before each draw call. Draw calls sit between BeginTechnique and EndTechnique, and the drawing
 * methods can empty their queue when done. Each queued particle holds a reference that
 * ClearParticles gives back.
 */
#include "scene/draw/BatchedElementDraw.h"

#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "scene/draw/IBatchedDrawTarget.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	namespace
	{
		IBatchedDrawTarget* g_pBatchedDrawTarget = nullptr;

		/** The build buffer of thick-line and particle vertices, shared by every drawer. */
		std::vector<uint8_t>& SharedVertexData()
		{
			// Callers only ever enlarge it, so it keeps the size of the largest batch. Each batch
			// is written from the front, so it must be sent before the next one is built.
			static std::vector<uint8_t> s_VertexData;
			return s_VertexData;
		}

		uint32_t PackRGB(const KELMVECTOR3& c) { return (uint32_t)LinearColor(c.x, c.y, c.z, 1.f); }

		/** Normalises when longer than 1e-8. */
		Vector3 NormaliseScreenAxis(const Vector3& v)
		{
			// A vector of almost no length comes back unchanged, which avoids dividing by zero;
			// (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0).
			const double len = std::sqrt((double)v.x * v.x + (double)v.y * v.y + (double)v.z * v.z);
			return len > 1e-8 ? v / (float)len : v;
		}

		// Render states travel as 32-bit integers, so a float is passed by its bit pattern: 1.0
		// becomes 0x3F800000. A plain cast would turn a bias of 0.5 into 0.
		uint32_t FloatBits(float f)
		{
			uint32_t n;
			std::memcpy(&n, &f, sizeof(n));
			return n;
		}

		// Pairs of corner numbers, one pair per edge. The box table joins corners 0-3 in a ring,
		// 4-7 in a second ring, then each corner of the first to the one four higher, so callers
		// must pass corners in that order.
		const uint16_t kQuadIndices[8] = {0, 1, 1, 2, 2, 3, 3, 0};
		const uint16_t kBoxIndices[24] = {0, 1, 1, 2, 2, 3, 3, 0, 4, 5, 5, 6, 6, 7, 7, 4, 0, 4, 1, 5, 2, 6, 3, 7};
	}

	void IBatchedDrawTarget::SetTarget(IBatchedDrawTarget* pTarget) { g_pBatchedDrawTarget = pTarget; }
	IBatchedDrawTarget* IBatchedDrawTarget::GetTarget() { return g_pBatchedDrawTarget; }

	// The packed colour must match m_lastColor from the start, because QueueLines repacks only
	// when the colour differs; a first black line would otherwise get a wrong value. The 1024
	// entries are room, not queued data.
	CBatchedElementDraw::CBatchedElementDraw()
		: m_vOffset{0.f, 0.f, 0.f}, m_nDebugMode(0), m_vDefaultColor{1.f, 0.f, 0.f}, m_nLineVertices(0), m_nLineIndices(0), m_nLineCount(0), m_lastColor{0.f, 0.f, 0.f},
		  m_nLastPackedColor(PackRGB(KELMVECTOR3{0.f, 0.f, 0.f}))
	{
		m_lineVertices.resize(1024);
		m_lineIndices.resize(1024);
	}

	CBatchedElementDraw::~CBatchedElementDraw()
	{
		ClearParticles();
	}

	// At least doubles, so long runs of lines seldom reallocate: with 1022 of 1024 vertices used,
	// a box needs 1030 and the storage becomes 2048. Pointers into the storage are invalid
	// afterwards.
	void CBatchedElementDraw::GrowLineStorage(size_t nVertices, size_t nIndices)
	{
		if (m_nLineVertices + nVertices > m_lineVertices.size())
			m_lineVertices.resize(std::max(m_lineVertices.size() * 2, m_nLineVertices + nVertices));
		if (m_nLineIndices + nIndices > m_lineIndices.size())
			m_lineIndices.resize(std::max(m_lineIndices.size() * 2, m_nLineIndices + nIndices));
	}

	// The counts are compile-time constants (a line, a quad, a box), so the copy loops unroll.
	template <int nPoints, int nIndices>
	void CBatchedElementDraw::QueueLines(const KELMVECTOR3* pPoints, const uint16_t* pIndices, const KELMVECTOR3& color)
	{
		// All points of one shape must lie in one chunk, since their indices share its base. At
		// 65534 used vertices a line still fits and ends at index 65535; at 65532 a box would need
		// 65540, so it opens a new chunk.
		if (m_lineChunks.empty() || m_nLineVertices - m_lineChunks.back().firstVertex + nPoints > MaxChunkVertices)
			m_lineChunks.push_back(LineChunk{m_nLineVertices, m_nLineIndices});
		// Debug lines come in long runs of one colour: pack it once per run.
		if (color.x != m_lastColor.x || color.y != m_lastColor.y || color.z != m_lastColor.z)
		{
			m_lastColor = color;
			m_nLastPackedColor = PackRGB(color);
		}
		if (m_nLineVertices + nPoints > m_lineVertices.size() || m_nLineIndices + nIndices > m_lineIndices.size())
			GrowLineStorage(nPoints, nIndices);
		const uint32_t nColor = m_nLastPackedColor;
		// Fits 16 bits because the chunk test above keeps the base plus the point count within
		// 65536. The storage pointer below is taken only after any growth.
		const uint16_t nBase = (uint16_t)(m_nLineVertices - m_lineChunks.back().firstVertex);
		LINEVERTEX* pVertex = m_lineVertices.data() + m_nLineVertices;
		for (int i = 0; i < nPoints; ++i)
			pVertex[i] = LINEVERTEX{WithOffset(pPoints[i]), nColor};
		// Built in a local array first: the compiler cannot otherwise rule out
		// that the source indices overlap the storage, and would not vectorise.
		uint16_t indices[nIndices];
		for (int i = 0; i < nIndices; ++i)
			indices[i] = (uint16_t)(nBase + pIndices[i]);
		std::memcpy(m_lineIndices.data() + m_nLineIndices, indices, sizeof(indices));
		m_nLineVertices += nPoints;
		m_nLineIndices += nIndices;
		m_nLineCount += nIndices / 2;
	}

	void CBatchedElementDraw::DrawLine(const KELMVECTOR3& from, const KELMVECTOR3& to, const KELMVECTOR3& color)
	{
		const KELMVECTOR3 points[2] = {from, to};
		const uint16_t indices[2] = {0, 1};
		QueueLines<2, 2>(points, indices, color);
	}

	// The count selects the shape and is not the number of points read: 4 reads four points and 12
	// reads eight. Any other count queues nothing.
	void CBatchedElementDraw::DrawPredefinedLines(const KELMVECTOR3* pLines, int nLineCount, const KELMVECTOR3& color)
	{
		if (nLineCount == 4)
			QueueLines<4, 8>(pLines, kQuadIndices, color);
		else if (nLineCount == 12)
			QueueLines<8, 24>(pLines, kBoxIndices, color);
	}

	void CBatchedElementDraw::ReportErrorWarning(const char* warningString)
	{
		// A null string must not reach the %s format, so it is logged as empty text.
		CLogger::GetSingleton().WriteFormated("DebugDrawWarning: %s\n", warningString ? warningString : "");
	}

	void CBatchedElementDraw::AddThickLine(const KELMVECTOR3& from, const KELMVECTOR3& to, const KELMVECTOR4& color, float fLineWidth, float fDepthBias)
	{
		// Zero width means a thin line, which has neither alpha nor depth bias. The raw points are
		// passed on because QueueLines adds the render offset itself; adding it here too would
		// apply it twice.
		if (fLineWidth == 0.f)
		{
			DrawLine(from, to, KELMVECTOR3{color.x, color.y, color.z});
			return;
		}
		if (m_thickLines.size() >= MaxThickLines)
			return;
		m_thickLines.push_back(ThickLineItem{WithOffset(from), WithOffset(to), (uint32_t)LinearColor(color.x, color.y, color.z, color.w), fLineWidth, fDepthBias});
	}

	// Joins neighbouring points, so n points give n - 1 separate lines; with fewer than two points
	// nothing is queued.
	void CBatchedElementDraw::AddThickLines(const KELMVECTOR3* pPoints, int nPointCount, const KELMVECTOR4& color, float fLineWidth, float fDepthBias)
	{
		for (int i = 0; i + 1 < nPointCount; ++i)
			AddThickLine(pPoints[i], pPoints[i + 1], color, fLineWidth, fDepthBias);
	}

	// Keeps a reference until ClearParticles and files the particle under its texture. A group is
	// a range of indices, not a list: textures a, b, a give group a the range 0 to 2 with count 2,
	// and b the range 1 to 1. The drawing loop must therefore check each particle's texture again.
	// Sampling flags come from the group's first particle.
	void CBatchedElementDraw::AddParticle(CParticleElement* pParticle)
	{
		if (pParticle == nullptr)
			return;
		const int i = (int)m_particles.size();
		m_particles.push_back(pParticle);
		pParticle->addref();
		TextureEntity* pTexture = pParticle->GetTexture();
		for (ParticleTextureGroup& g : m_groups)
		{
			if (g.texture == pTexture)
			{
				g.first = std::min(g.first, i);
				g.last = std::max(g.last, i);
				++g.count;
				return;
			}
		}
		m_groups.push_back(ParticleTextureGroup{i, i, 1, pParticle->IsPointSampled(), pParticle->IsAlphaTested(), pTexture});
	}

	bool CBatchedElementDraw::IsEmpty() const
	{
		return m_nLineCount <= 0 && m_thickLines.empty() && m_particles.empty();
	}

	// The vectors keep their size for the next frame. The chunks must go with the counts, as they
	// hold offsets into the queued entries.
	void CBatchedElementDraw::ClearLines()
	{
		m_nLineVertices = 0;
		m_nLineIndices = 0;
		m_lineChunks.clear();
		m_nLineCount = 0;
	}

	// Groups hold indices into the particle list, so both are emptied together.
	void CBatchedElementDraw::ClearParticles()
	{
		for (CParticleElement* p : m_particles)
			p->Release();
		m_particles.clear();
		m_groups.clear();
	}

	void CBatchedElementDraw::ClearAll()
	{
		ClearParticles();
		ClearLines();
	}

	void CBatchedElementDraw::DrawAll(bool bClear)
	{
		DrawBatchedLines(bClear);
		DrawBatchedThickLines(bClear);
		DrawBatchedParticles(bClear);
	}

	void CBatchedElementDraw::DrawBatchedLines(bool bClear)
	{
		IBatchedDrawTarget* pTarget = IBatchedDrawTarget::GetTarget();
		if (m_nLineCount <= 0 || pTarget == nullptr)
			return;
		const bool bEffect = pTarget->BeginTechnique(IBatchedDrawTarget::TECH_SINGLE_COLOR);
		// When the technique cannot begin, a clearing call drops the lines, and the count test
		// below then skips the drawing. A call that keeps the queue still sends it, without the
		// effect's commit.
		if (!bEffect && bClear)
			ClearLines();
		if (m_nLineCount > 0)
		{
			pTarget->SetRenderState(7, 5);
			pTarget->SetRenderState(8, 6);
			pTarget->SetRenderState(9, 0);
			if (bEffect)
				pTarget->CommitChanges();
			pTarget->SetTexture(0, nullptr);
			pTarget->SetWorldIdentity();
			pTarget->SetFVF(LINEVERTEX::FVF);
			for (size_t c = 0; c < m_lineChunks.size(); ++c)
			{
				const LineChunk& chunk = m_lineChunks[c];
				// Chunks lie back to back, so one ends where the next begins and the last ends at
				// the queued count. With chunks at 0 and 65536 and 65540 vertices queued, the
				// calls send 65536 and 4 vertices.
				const size_t nEndVertex = c + 1 < m_lineChunks.size() ? m_lineChunks[c + 1].firstVertex : m_nLineVertices;
				const size_t nEndIndex = c + 1 < m_lineChunks.size() ? m_lineChunks[c + 1].firstIndex : m_nLineIndices;
				pTarget->DrawIndexedPrimitiveUP(IBatchedDrawTarget::PT_LINELIST, 0, (uint32_t)(nEndVertex - chunk.firstVertex),
					(uint32_t)((nEndIndex - chunk.firstIndex) / 2), &m_lineIndices[chunk.firstIndex], &m_lineVertices[chunk.firstVertex],
					sizeof(LINEVERTEX));
			}
			pTarget->SetRenderState(9, 2);
			pTarget->SetRenderState(91, 0);
		}
		if (bEffect)
			pTarget->EndTechnique();
		if (bClear)
			ClearLines();
	}

	void CBatchedElementDraw::DrawBatchedThickLines(bool bClear)
	{
		if (m_thickLines.empty())
			return;
		IBatchedDrawTarget* pTarget = IBatchedDrawTarget::GetTarget();
		const bool bEffect = pTarget != nullptr && pTarget->BeginTechnique(IBatchedDrawTarget::TECH_SINGLE_COLOR);
		if (!bEffect && bClear)
			m_thickLines.clear();
		if (pTarget != nullptr && !m_thickLines.empty())
		{
			const float fViewWidth = pTarget->GetViewportWidth();
			Matrix4 mxView, mxProj;
			pTarget->GetViewProjection(mxView, mxProj);
			const Matrix4 M = mxView * mxProj;
			const Matrix4 N = M.inverse();
			// Carrying the origin and the unit x and y points back through the inverse
			// view-projection gives the world directions of the screen's axes. Line widths are
			// laid out along these, so thick lines face the viewer.
			Vector3 O, X1, Y1;
			const Vector3 v0(0.f, 0.f, 0.f), vx(1.f, 0.f, 0.f), vy(0.f, 1.f, 0.f);
			KelmVec3TransformCoord(&O, &v0, &N);
			KelmVec3TransformCoord(&X1, &vx, &N);
			KelmVec3TransformCoord(&Y1, &vy, &N);
			const Vector3 X = NormaliseScreenAxis(X1 - O);
			const Vector3 Y = NormaliseScreenAxis(Y1 - O);

			pTarget->SetRenderState(14, 1);
			pTarget->SetRenderState(7, 5);
			pTarget->SetRenderState(8, 6);
			pTarget->SetTexture(0, nullptr);
			pTarget->SetWorldIdentity();
			pTarget->SetFVF(LINEVERTEX::FVF);
			pTarget->SetRenderState(9, 0);
			if (bEffect)
				pTarget->CommitChanges();

			float f = mxProj._44 >= 1.f ? 1.f / mxProj._11 : 1.f;
			// The w a point gets from the view-projection matrix. In a perspective view it grows
			// with depth, so scaling by it offsets the shrinking of distant lines.
			auto clipW = [&M](const Vector3& q) { return q.x * M._14 + q.y * M._24 + q.z * M._34 + M._44; };
			std::vector<uint8_t>& buffer = SharedVertexData();
			size_t i = 0;
			while (i < m_thickLines.size())
			{
				// Depth bias is a render state, so one call can hold only neighbouring lines with
				// an equal bias. Biases 0, 0, 1, 0 take three calls, and 600 lines of one bias go
				// out as 512 and 88.
				const float fBias = m_thickLines[i].depthBias;
				size_t n = 1;
				while (i + n < m_thickLines.size() && n < (size_t)MaxBatch && m_thickLines[i + n].depthBias == fBias)
					++n;
				buffer.resize(std::max(buffer.size(), n * 24 * sizeof(LINEVERTEX)));
				LINEVERTEX* v = reinterpret_cast<LINEVERTEX*>(buffer.data());
				for (size_t k = 0; k < n; ++k)
				{
					const ThickLineItem& line = m_thickLines[i + k];
					float wF = line.width, wT = line.width;
					if (line.width < 0.f)
					{
						// A negative width is scaled at each end by that end's w. For width -2, f
						// 1, w 10 and a viewport 1000 wide, this gives 2 * 2 * 10 / 1000 = 0.04
						// world units.
						wF = -line.width * 2.f * f * clipW(line.from) / fViewWidth;
						wT = -line.width * 2.f * f * clipW(line.to) / fViewWidth;
					}
					else
						f = 1.f;
					const Vector3 hXF = X * (0.5f * wF), hYF = Y * (0.5f * wF);
					const Vector3 hXT = X * (0.5f * wT), hYT = Y * (0.5f * wT);
					const Vector3& F = line.from;
					const Vector3& T = line.to;
					// A to D are the corners of a square around the start, A2 to D2 around the
					// end. The eight triangles form both squares and two strips crossing along
					// their diagonals, so the line keeps some width from any side. The two halves
					// of a square wind opposite ways, so culling by winding would drop one.
					const Vector3 A = F + hXF + hYF, B = F + hXF - hYF, C = F - hXF - hYF, D = F - hXF + hYF;
					const Vector3 A2 = T + hXT + hYT, B2 = T + hXT - hYT, C2 = T - hXT - hYT, D2 = T - hXT + hYT;
					const Vector3 tri[24] = {B, A, C, A, C, D, B2, A2, C2, A2, C2, D2, C, A, C2, A, A2, C2, D, B, D2, B, B2, D2};
					for (const Vector3& p : tri)
						*v++ = LINEVERTEX{p, line.color};
				}
				pTarget->SetRenderState(91, FloatBits(fBias));
				pTarget->DrawPrimitiveUP(IBatchedDrawTarget::PT_TRIANGLELIST, (uint32_t)(8 * n), buffer.data(), sizeof(LINEVERTEX));
				i += n;
			}
			pTarget->SetRenderState(9, 2);
			pTarget->SetRenderState(14, 0);
			pTarget->SetRenderState(91, 0);
		}
		if (bEffect)
			pTarget->EndTechnique();
		if (bClear)
			m_thickLines.clear();
	}

	void CBatchedElementDraw::DrawBatchedParticles(bool bClear)
	{
		if (m_particles.empty())
			return;
		IBatchedDrawTarget* pTarget = IBatchedDrawTarget::GetTarget();
		if (pTarget != nullptr && pTarget->BeginTechnique(IBatchedDrawTarget::TECH_PARTICLES))
		{
			const int n = std::min((int)m_particles.size(), (int)MaxBatch);
			// A batch is sent once it reaches n quads, so a particle starts with at most n - 1
			// used and has room for at least 11. This lets one particle write several quads.
			const int nCapacity = n + 10;
			std::vector<uint8_t>& buffer = SharedVertexData();
			buffer.resize(std::max(buffer.size(), (size_t)nCapacity * 6 * sizeof(SPRITEVERTEX)));
			pTarget->SetRenderState(5, 0);
			pTarget->SetRenderState(14, 1);
			pTarget->SetRenderState(7, 5);
			pTarget->SetRenderState(8, 6);
			for (const ParticleTextureGroup& g : m_groups)
			{
				if (g.texture == nullptr || !pTarget->IsTextureLoaded(g.texture))
					continue;
				pTarget->SetParticleSampling(g.pointSampled, g.alphaTested);
				SPRITEVERTEX* pBegin = reinterpret_cast<SPRITEVERTEX*>(buffer.data());
				SPRITEVERTEX* pCursor = pBegin;
				int nQuads = 0;
				for (int k = g.first; k <= g.last; ++k)
				{
					CParticleElement* p = m_particles[k];
					if (p->GetTexture() == g.texture)
					{
						// The particle gets only the room left, so it can never write past the buffer.
						const int nWritten = p->RenderParticle(&pCursor, nCapacity - nQuads, m_pSceneState);
						// The clamped count alone moves the cursor, six vertices per quad, so a
						// wrong count or cursor from a particle cannot shift later ones outside
						// the buffer.
						nQuads += std::clamp(nWritten, 0, nCapacity - nQuads);
						pCursor = pBegin + nQuads * 6;
					}
					// g.last belongs to this group, so the remainder is sent there: 600 one-quad
					// particles go out as 512 and 88. The test for zero avoids an empty draw call.
					if (nQuads > 0 && (nQuads >= n || k == g.last))
					{
						pTarget->SetTexture(0, g.texture);
						pTarget->CommitChanges();
						pTarget->DrawPrimitiveUP(IBatchedDrawTarget::PT_TRIANGLELIST, (uint32_t)(2 * nQuads), pBegin, sizeof(SPRITEVERTEX));
						nQuads = 0;
						pCursor = pBegin;
					}
				}
			}
			pTarget->EndTechnique();
		}
		// Runs even when nothing could be drawn, so references do not pile up without a target.
		if (bClear)
			ClearParticles();
	}
}
