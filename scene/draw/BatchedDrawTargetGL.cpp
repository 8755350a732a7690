/*
 * Carries out the batched drawer's requests on the global render device and effect manager, which
 * are looked up on each call, so the class keeps no pointer to either. Its state is the current
 * effect, which is set between a successful BeginTechnique and EndTechnique. Calls that need the
 * effect do nothing to it outside that span, and device calls are skipped when there is no device.
 * World, view and projection matrices come from the global stacks.
 */
#include "scene/draw/BatchedDrawTargetGL.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "math/Matrix4.h"
#include "renderer/EffectManager.h"
#include "scene/draw/DebugDraw.h"

#include <vector>

namespace KelmEngine
{
	namespace
	{
		// The effect manager's predefined declarations the drawer's vertex formats map to.
		constexpr int kDeclPositionColor = 10;
		constexpr int kDeclPositionColorTex = 3;
		// Texture filters in the device's numbering.
		constexpr uint32_t kFilterPoint = 1;
		constexpr uint32_t kFilterLinear = 2;

		// An unlisted technique becomes TECH_NONE, which BeginTechnique refuses before it touches
		// the effect manager's state.
		int DrawTargetTechniqueHandle(int nTechnique)
		{
			switch (nTechnique)
			{
			case IBatchedDrawTarget::TECH_SINGLE_COLOR: return KelmEngine::TECH_SINGLE_COLOR;
			case IBatchedDrawTarget::TECH_PARTICLES: return KelmEngine::TECH_PARTICLES;
			default: return TECH_NONE;
			}
		}
	}

	bool CBatchedDrawTargetGL::BeginTechnique(int nTechnique)
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		const int nHandle = DrawTargetTechniqueHandle(nTechnique);
		// Cleared first, so that after a failure at any step below EndTechnique and CommitChanges
		// find no effect and do nothing.
		m_pEffect = nullptr;
		if (pManager == nullptr || CGlobals::GetRenderDevice() == nullptr || nHandle == TECH_NONE)
			return false;
		CEffectFile* pEffect = nullptr;
		if (!pManager->BeginEffect(nHandle, &pEffect) || pEffect == nullptr)
			return false;
		if (!pEffect->begin())
			return false;
		if (!pEffect->BeginPass(0))
		{
			// The effect has already begun here, so it must be ended again before failure is
			// reported; EndTechnique would not do it, as m_pEffect is still null.
			pEffect->end();
			return false;
		}
		// Stored only once the pass is open, so a non-null m_pEffect means there is a pass and an
		// effect to end.
		m_pEffect = pEffect;
		return true;
	}

	void CBatchedDrawTargetGL::EndTechnique()
	{
		if (m_pEffect == nullptr)
			return;
		// Closed in the reverse order of BeginTechnique: the pass first, then the effect around
		// it.
		m_pEffect->EndPass();
		m_pEffect->end();
		m_pEffect = nullptr;
	}

	void CBatchedDrawTargetGL::CommitChanges()
	{
		if (m_pEffect != nullptr)
			m_pEffect->CommitChanges();
	}

	void CBatchedDrawTargetGL::SetRenderState(int nState, uint32_t nValue)
	{
		if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
			pDevice->SetRenderState((ERenderState)nState, nValue);
	}

	void CBatchedDrawTargetGL::SetTexture(int nStage, TextureEntity* pTexture)
	{
		// A null entity passes a null texture to the device for that stage instead of leaving the
		// previous one in place.
		if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
			pDevice->SetTexture((uint32_t)nStage, pTexture != nullptr ? pTexture->GetTexture() : nullptr);
	}

	void CBatchedDrawTargetGL::SetWorldIdentity()
	{
		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		// The top matrix is overwritten, not pushed, so a caller that needs the former world
		// matrix has to save it. An empty stack gets its first entry, because back() on an empty
		// vector is undefined.
		if (world.empty())
			world.push_back(Matrix4::IDENTITY);
		else
			world.back() = Matrix4::IDENTITY;
		// Changing the stack does not by itself reach an effect that is already open, so the
		// matrices are applied to it again.
		if (m_pEffect != nullptr)
			m_pEffect->applyWorldMatrices();
	}

	void CBatchedDrawTargetGL::SetFVF(uint32_t nFVF)
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (pManager == nullptr)
			return;
		// A format other than these two leaves the current vertex declaration unchanged.
		if (nFVF == LINEVERTEX::FVF)
			pManager->SetVertexDeclaration(kDeclPositionColor);
		else if (nFVF == SPRITEVERTEX::FVF)
			pManager->SetVertexDeclaration(kDeclPositionColorTex);
	}

	void CBatchedDrawTargetGL::SetParticleSampling(bool bPointSampled, bool bAlphaTested)
	{
		if (EffectManager* pManager = CGlobals::GetEffectManager())
		{
			const uint32_t nFilter = bPointSampled ? kFilterPoint : kFilterLinear;
			// Minification and magnification on sampler 0 get the same filter. This part works
			// without an open technique, whereas alpha testing is set on the current effect and is
			// skipped when there is none.
			pManager->SetSamplerState(0, SAMP_MINFILTER, nFilter);
			pManager->SetSamplerState(0, SAMP_MAGFILTER, nFilter);
		}
		if (m_pEffect != nullptr)
			m_pEffect->EnableAlphaTesting(bAlphaTested);
	}

	bool CBatchedDrawTargetGL::IsTextureLoaded(TextureEntity* pTexture)
	{
		return pTexture != nullptr && pTexture->IsLoaded();
	}

	void CBatchedDrawTargetGL::DrawIndexedPrimitiveUP(int nPrimitive, uint32_t nMinIndex, uint32_t nNumVertices,
		uint32_t nPrimitiveCount, const uint16_t* pIndices, const void* pVertices, uint32_t nStride)
	{
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		// An empty batch is dropped here, so the device does not receive a draw call with zero
		// primitives.
		if (pDevice == nullptr || nPrimitiveCount == 0)
			return;
		// 16-bit indices in the device's format numbering.
		constexpr uint32_t kIndex16 = 101;
		pDevice->DrawIndexedPrimitiveUP((EPrimitiveType)nPrimitive, nMinIndex, nNumVertices, nPrimitiveCount, pIndices, kIndex16,
			pVertices, nStride);
	}

	void CBatchedDrawTargetGL::DrawPrimitiveUP(int nPrimitive, uint32_t nPrimitiveCount, const void* pVertices, uint32_t nStride)
	{
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		if (pDevice != nullptr && nPrimitiveCount != 0)
			pDevice->DrawPrimitiveUP((EPrimitiveType)nPrimitive, nPrimitiveCount, pVertices, nStride);
	}

	float CBatchedDrawTargetGL::GetViewportWidth()
	{
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		// Without a device the width is 0, so a caller that divides by it must check first.
		return pDevice != nullptr ? (float)pDevice->GetViewport().Width : 0.f;
	}

	void CBatchedDrawTargetGL::GetViewProjection(Matrix4& mxView, Matrix4& mxProj)
	{
		const std::vector<Matrix4>& view = CGlobals::GetViewMatrixStack();
		const std::vector<Matrix4>& proj = CGlobals::GetProjectionMatrixStack();
		// The last entry of each stack is the matrix in force; an empty stack yields the identity,
		// so both outputs are set in either case.
		mxView = view.empty() ? Matrix4::IDENTITY : view.back();
		mxProj = proj.empty() ? Matrix4::IDENTITY : proj.back();
	}
}
