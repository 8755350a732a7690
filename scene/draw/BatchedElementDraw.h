#pragma once

#include "scene/draw/DebugDraw.h"

#include <span>
#include <vector>

namespace KelmEngine
{
	/** Collects the frame's debug and light-weight geometry (thin lines, thick
	* lines, textured particles) and draws it in a few batched calls through the
	* registered IBatchedDrawTarget. Thin lines are drawn in chunks of at most
	* 65,536 vertices, so their 16-bit indices never wrap; thick lines in runs of
	* up to 512 with one depth bias; particles per texture group, 512 at a time.
	* Main thread only; the vertex build buffer is shared by all drawers. */
	class CBatchedElementDraw final : public IBatchedElementDraw
	{
	public:
		/** Thick lines held at most; more are dropped. */
		static constexpr size_t MaxThickLines = 1001;
		/** Lines or particles drawn in one call. */
		static constexpr int MaxBatch = 512;
		/** Vertices of one indexed thin-line call. */
		static constexpr size_t MaxChunkVertices = 65536;

		CBatchedElementDraw();
		~CBatchedElementDraw();
		CBatchedElementDraw(const CBatchedElementDraw&) = delete;
		CBatchedElementDraw& operator=(const CBatchedElementDraw&) = delete;

		void DrawLine(const KELMVECTOR3& from, const KELMVECTOR3& to, const KELMVECTOR3& color) override;
		void DrawPredefinedLines(const KELMVECTOR3* pLines, int nLineCount, const KELMVECTOR3& color) override;
		void DrawContactPoint(const KELMVECTOR3& PointOnB, const KELMVECTOR3& normalOnB, float distance, int lifeTime, const KELMVECTOR3& color) override {}
		void ReportErrorWarning(const char* warningString) override;
		void Draw3dText(const KELMVECTOR3& location, const char* textString) override {}
		void SetRenderOffset(const KELMVECTOR3& vOffset) override { m_vOffset = vOffset; }
		KELMVECTOR3 GetRenderOffset() override { return m_vOffset; }
		void SetDebugDrawMode(int debugMode) override { m_nDebugMode = debugMode; }
		int GetDebugDrawMode() override { return m_nDebugMode; }
		void SetDefaultColor(const KELMVECTOR3& color) override { m_vDefaultColor = color; }
		KELMVECTOR3 GetDefaultColor() override { return m_vDefaultColor; }
		void AddThickLine(const KELMVECTOR3& from, const KELMVECTOR3& to, const KELMVECTOR4& color, float fLineWidth = 0.f, float fDepthBias = 0.f) override;
		void AddThickLines(const KELMVECTOR3* pPoints, int nPointCount, const KELMVECTOR4& color, float fLineWidth = 0.f, float fDepthBias = 0.f) override;
		void AddParticle(CParticleElement* pParticle) override;

		IKelmDebugDraw* GetDebugDrawInterface() { return this; }
		/** The frame state particles are written for: its view and eye turn the billboards
		* toward the camera. Set by the state that owns the drawer; null draws without one. */
		void SetSceneState(SceneState* pState) { m_pSceneState = pState; }
		SceneState* GetSceneState() const { return m_pSceneState; }
		void DrawAll(bool bClear = true);
		void DrawBatchedLines(bool bClear = true);
		void DrawBatchedThickLines(bool bClear = true);
		void DrawBatchedParticles(bool bClear = true);
		bool IsEmpty() const;
		int GetLineCount() const { return m_nLineCount; }
		int GetThickLineCount() const { return (int)m_thickLines.size(); }
		int GetParticleCount() const { return (int)m_particles.size(); }
		int GetParticleGroupCount() const { return (int)m_groups.size(); }
		std::span<const LINEVERTEX> GetLineVertices() const { return {m_lineVertices.data(), m_nLineVertices}; }
		/** Indices relative to the first vertex of their chunk. */
		std::span<const uint16_t> GetLineIndices() const { return {m_lineIndices.data(), m_nLineIndices}; }
		void ClearLines();
		void ClearParticles();
		void ClearAll();
		void SortParticles() {}

	private:
		struct ThickLineItem
		{
			Vector3 from, to;
			uint32_t color;
			float width;
			float depthBias;
		};
		struct ParticleTextureGroup
		{
			int first, last, count;
			bool pointSampled, alphaTested;
			TextureEntity* texture;
		};
		/** A run of thin lines whose vertices one 16-bit indexed call reaches. */
		struct LineChunk
		{
			size_t firstVertex, firstIndex;
		};

		/** Appends the points (plus the offset) with the colour and the indices relative to their chunk. */
		template <int nPoints, int nIndices>
		void QueueLines(const KELMVECTOR3* pPoints, const uint16_t* pIndices, const KELMVECTOR3& color);
		/** Makes room for that many more line vertices and indices. */
		void GrowLineStorage(size_t nVertices, size_t nIndices);
		Vector3 WithOffset(const KELMVECTOR3& v) const { return Vector3(v.x + m_vOffset.x, v.y + m_vOffset.y, v.z + m_vOffset.z); }

		KELMVECTOR3 m_vOffset;
		int m_nDebugMode;
		KELMVECTOR3 m_vDefaultColor;
		// Line storage only grows; the first m_nLineVertices and m_nLineIndices
		// entries are queued. Appending then writes each entry once, without
		// per-element size checks or zero-filling.
		std::vector<LINEVERTEX> m_lineVertices;
		std::vector<uint16_t> m_lineIndices;
		size_t m_nLineVertices;
		size_t m_nLineIndices;
		std::vector<LineChunk> m_lineChunks;
		int m_nLineCount;
		KELMVECTOR3 m_lastColor;
		uint32_t m_nLastPackedColor;
		std::vector<ThickLineItem> m_thickLines;
		std::vector<CParticleElement*> m_particles;
		std::vector<ParticleTextureGroup> m_groups;
		SceneState* m_pSceneState = nullptr;
	};
}
