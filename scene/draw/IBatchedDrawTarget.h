#pragma once

#include <cstdint>

namespace KelmEngine
{
	class Matrix4;
	class TextureEntity;

	/** What the batched drawer asks of the render device and the effect
	* manager for one draw. The renderer registers it; without one the drawer
	* behaves as with no render device (nothing is drawn). Render states keep
	* the engine's numbering (7 source blend, 8 destination blend, 9 culling,
	* 14 alpha blending, 5 alpha testing, 91 depth bias). */
	class IBatchedDrawTarget
	{
	public:
		enum Technique
		{
			TECH_SINGLE_COLOR = 1,
			TECH_PARTICLES = 2,
		};
		enum Primitive
		{
			PT_LINELIST = 2,
			PT_TRIANGLELIST = 4,
		};

		virtual ~IBatchedDrawTarget() = default;

		/** Selects the technique and begins its effect and pass 0; false when it cannot. */
		virtual bool BeginTechnique(int nTechnique) = 0;
		/** Ends the pass and the effect begun by BeginTechnique. */
		virtual void EndTechnique() = 0;
		virtual void CommitChanges() = 0;
		virtual void SetRenderState(int nState, uint32_t nValue) = 0;
		virtual void SetTexture(int nStage, TextureEntity* pTexture) = 0;
		virtual void SetWorldIdentity() = 0;
		virtual void SetFVF(uint32_t nFVF) = 0;
		virtual void SetParticleSampling(bool bPointSampled, bool bAlphaTested) = 0;
		virtual bool IsTextureLoaded(TextureEntity* pTexture) = 0;
		/** 16-bit indexed primitives from client memory. */
		virtual void DrawIndexedPrimitiveUP(int nPrimitive, uint32_t nMinIndex, uint32_t nNumVertices, uint32_t nPrimitiveCount,
			const uint16_t* pIndices, const void* pVertices, uint32_t nStride) = 0;
		virtual void DrawPrimitiveUP(int nPrimitive, uint32_t nPrimitiveCount, const void* pVertices, uint32_t nStride) = 0;

		/** The active viewport's width in pixels. */
		virtual float GetViewportWidth() = 0;
		/** The tops of the view and projection matrix stacks. */
		virtual void GetViewProjection(Matrix4& mxView, Matrix4& mxProj) = 0;

		/** Registers the target (not owned); null removes it. */
		static void SetTarget(IBatchedDrawTarget* pTarget);
		static IBatchedDrawTarget* GetTarget();
	};
}
