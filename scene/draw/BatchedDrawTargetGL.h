#pragma once

#include "scene/draw/IBatchedDrawTarget.h"

namespace KelmEngine
{
	class CEffectFile;

	/** The batched drawer's target over the live render device and effect
	* manager (both read from CGlobals at each call, so it follows device
	* recreation). Without a device or an effect manager BeginTechnique
	* answers false and the drawing calls send nothing. Main thread only. */
	class CBatchedDrawTargetGL : public IBatchedDrawTarget
	{
	public:
		bool BeginTechnique(int nTechnique) override;
		void EndTechnique() override;
		void CommitChanges() override;
		void SetRenderState(int nState, uint32_t nValue) override;
		void SetTexture(int nStage, TextureEntity* pTexture) override;
		void SetWorldIdentity() override;
		void SetFVF(uint32_t nFVF) override;
		void SetParticleSampling(bool bPointSampled, bool bAlphaTested) override;
		bool IsTextureLoaded(TextureEntity* pTexture) override;
		void DrawIndexedPrimitiveUP(int nPrimitive, uint32_t nMinIndex, uint32_t nNumVertices, uint32_t nPrimitiveCount,
			const uint16_t* pIndices, const void* pVertices, uint32_t nStride) override;
		void DrawPrimitiveUP(int nPrimitive, uint32_t nPrimitiveCount, const void* pVertices, uint32_t nStride) override;
		float GetViewportWidth() override;
		void GetViewProjection(Matrix4& mxView, Matrix4& mxProj) override;

	private:
		CEffectFile* m_pEffect = nullptr;
	};
}
