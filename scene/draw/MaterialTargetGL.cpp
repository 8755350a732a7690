/*
 * Applies material parameters and textures through the effect manager, render device and world
 * asset manager, looked up afresh at each call. Where one of these is absent, setters do nothing
 * and queries answer false or null.
 */
#include "scene/draw/IMaterialTarget.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "renderer/EffectManager.h"

namespace KelmEngine
{
	namespace
	{
		// Held without ownership, so its owner must clear it before destroying the target.
		IMaterialTarget* g_pMaterialTarget = nullptr;

		CEffectFile* CurrentMaterialEffect()
		{
			EffectManager* pManager = CGlobals::GetEffectManager();
			return pManager != nullptr ? pManager->GetCurrentEffectFile() : nullptr;
		}
	}

	void IMaterialTarget::SetTarget(IMaterialTarget* pTarget) { g_pMaterialTarget = pTarget; }
	IMaterialTarget* IMaterialTarget::GetTarget() { return g_pMaterialTarget; }

	bool CMaterialTargetGL::HasCurrentEffect()
	{
		return CurrentMaterialEffect() != nullptr;
	}

	void CMaterialTargetGL::SetEffectParameter(int nHandle, const void* pData, uint32_t nSize)
	{
		if (CEffectFile* pEffect = CurrentMaterialEffect())
			pEffect->setParameter(nHandle, pData, (int32_t)nSize);
	}

	TextureEntity* CMaterialTargetGL::FindOrLoadTexture(const std::string& sKey)
	{
		CKelmWorldAsset* pAssets = CKelmWorldAsset::GetSingleton();
		if (pAssets == nullptr)
			return nullptr;
		// Loading is tried only after the lookup misses, with the key as both name and file.
		TextureEntity* pTexture = pAssets->GetTexture(sKey);
		if (pTexture == nullptr)
			pTexture = pAssets->LoadTexture(sKey, sKey);
		// A texture that exists but is not valid counts as not found, so callers need only test
		// for null.
		return (pTexture != nullptr && pTexture->IsValid()) ? pTexture : nullptr;
	}

	TextureEntity* CMaterialTargetGL::GetDefaultTexture()
	{
		CKelmWorldAsset* pAssets = CKelmWorldAsset::GetSingleton();
		return pAssets != nullptr ? pAssets->GetDefaultTexture(0) : nullptr;
	}

	void CMaterialTargetGL::SetTexture(int nStage, TextureEntity* pTexture)
	{
		// A null texture is passed on as null rather than skipped.
		if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
			pDevice->SetTexture((uint32_t)nStage, pTexture != nullptr ? pTexture->GetTexture() : nullptr);
	}
}
