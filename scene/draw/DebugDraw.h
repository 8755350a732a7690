#pragma once

#include "core/RefCounted.h"
#include "math/Vector3.h"

#include <cstdint>

namespace KelmEngine
{
	class SceneState;
	class TextureEntity;

	struct KELMVECTOR3
	{
		float x, y, z;
	};

	struct KELMVECTOR4
	{
		float x, y, z, w;
	};

	/** One thin-line vertex: position and 32-bit ARGB colour. */
	struct LINEVERTEX
	{
		Vector3 p;
		uint32_t color;
		static constexpr uint32_t FVF = 0x42;
	};

	/** One particle vertex: position, 32-bit ARGB colour, texture coordinates. */
	struct SPRITEVERTEX
	{
		Vector3 p;
		uint32_t color;
		float tu, tv;
		static constexpr uint32_t FVF = 0x142;
	};

	/** The debug drawing the physics plug-in and scene objects draw through. Colours are r, g, b in 0..1. */
	class IKelmDebugDraw
	{
	public:
		virtual void DrawLine(const KELMVECTOR3& from, const KELMVECTOR3& to, const KELMVECTOR3& color) = 0;
		/** The closed outline of a quad (4 points) or the 12 edges of a box (12: its 8 corners). */
		virtual void DrawPredefinedLines(const KELMVECTOR3* pLines, int nLineCount, const KELMVECTOR3& color) = 0;
		virtual void DrawContactPoint(const KELMVECTOR3& PointOnB, const KELMVECTOR3& normalOnB, float distance, int lifeTime, const KELMVECTOR3& color) = 0;
		virtual void ReportErrorWarning(const char* warningString) = 0;
		virtual void Draw3dText(const KELMVECTOR3& location, const char* textString) = 0;
		virtual void SetRenderOffset(const KELMVECTOR3& vOffset) = 0;
		virtual KELMVECTOR3 GetRenderOffset() = 0;
		virtual void SetDebugDrawMode(int debugMode) = 0;
		virtual int GetDebugDrawMode() = 0;
		virtual void SetDefaultColor(const KELMVECTOR3& color) = 0;
		virtual KELMVECTOR3 GetDefaultColor() = 0;

	protected:
		~IKelmDebugDraw() = default;
	};

	/** A particle the batched drawer draws with its texture group. */
	class CParticleElement : public CRefCounted
	{
	public:
		/** Writes at most nMaxQuads quads (six vertices each) at the cursor,
		* advances it past them and returns how many were written. */
		virtual int RenderParticle(SPRITEVERTEX** ppCursor, int nMaxQuads, SceneState* pSceneState) = 0;
		virtual TextureEntity* GetTexture() = 0;
		virtual bool IsPointSampled() { return false; }
		virtual bool IsAlphaTested() { return false; }
	};

	/** The batched drawer adds thick lines (width in world units, or in pixels when negative) and particles. */
	class IBatchedElementDraw : public IKelmDebugDraw
	{
	public:
		virtual void AddThickLine(const KELMVECTOR3& from, const KELMVECTOR3& to, const KELMVECTOR4& color, float fLineWidth = 0.f, float fDepthBias = 0.f) = 0;
		virtual void AddThickLines(const KELMVECTOR3* pPoints, int nPointCount, const KELMVECTOR4& color, float fLineWidth = 0.f, float fDepthBias = 0.f) = 0;
		virtual void AddParticle(CParticleElement* pParticle) = 0;

	protected:
		~IBatchedElementDraw() = default;
	};
}
