/*
 * Gives scene objects one shared model per KelmXEntity, found through a process-wide map that
 * ForAsset fills and the destructor empties. Geometry and attachment queries fetch the asset's
 * model 0 anew on each call, so they answer empty, zero or false while there is none.
 */
#include "scene/object/KelmXAssetModel.h"

#include "assets/model/KelmXEntity.h"
#include "math/Matrix4.h"

#include <unordered_map>

namespace KelmEngine
{
	namespace
	{
		/** The living models by asset. Never freed: scene objects may release
		* their models while the process ends. */
		std::unordered_map<KelmXEntity*, CKelmXAssetModel*>& AssetModels()
		{
			static auto* s_models = new std::unordered_map<KelmXEntity*, CKelmXAssetModel*>();
			return *s_models;
		}
	}

	CKelmXAssetModel* CKelmXAssetModel::ForAsset(KelmXEntity* pAsset)
	{
		if (pAsset == nullptr)
			return nullptr;
		// The lookup inserts a null entry for a new asset, and the reference lets the new model
		// fill it in place. The map counts no reference, so the caller has to hold the result.
		CKelmXAssetModel*& pModel = AssetModels()[pAsset];
		if (pModel == nullptr)
			pModel = new CKelmXAssetModel(pAsset);
		return pModel;
	}

	CKelmXAssetModel::CKelmXAssetModel(KelmXEntity* pAsset) : m_pAsset(pAsset) {}

	// Without the erase, ForAsset would hand out a deleted model. The key is still valid here
	// because m_pAsset is released only after this body has run.
	CKelmXAssetModel::~CKelmXAssetModel() { AssetModels().erase(m_pAsset.get()); }

	bool CKelmXAssetModel::IsLoaded() { return m_pAsset->IsLoaded(); }

	bool CKelmXAssetModel::IsValid() { return m_pAsset->IsValid(); }

	void CKelmXAssetModel::LoadNow() { m_pAsset->LoadNow(); }

	bool CKelmXAssetModel::GetAttachmentMatrix(Matrix4& out, int nAttachmentID, int nAnimIndex)
	{
		IKelmXRuntimeModel* pModel = m_pAsset->TryGetModel(0);
		return pModel != nullptr && pModel->GetAttachmentMatrix(out, nAttachmentID, nAnimIndex);
	}

	int CKelmXAssetModel::GetRenderPassCount()
	{
		IKelmXRuntimeModel* pModel = m_pAsset->TryGetModel(0);
		return pModel ? pModel->GetRenderPassCount() : 0;
	}

	IKelmXModel::RenderPass CKelmXAssetModel::GetRenderPass(int nIndex)
	{
		RenderPass pass;
		IKelmXRuntimeModel* pModel = m_pAsset->TryGetModel(0);
		// Whatever a failed range query wrote into pass is dropped, and the caller gets a default
		// one.
		if (pModel == nullptr || !pModel->GetRenderPassRange(nIndex, pass.nIndexStart, pass.nIndexCount, pass.nVertexBase))
			return RenderPass();
		return pass;
	}

	const Vector3* CKelmXAssetModel::GetVertexPositions(int* pCount)
	{
		IKelmXRuntimeModel* pModel = m_pAsset->TryGetModel(0);
		if (pModel)
			pModel->GetVertexPositions(m_positions);
		else
			m_positions.clear();
		*pCount = (int)m_positions.size();
		return m_positions.empty() ? nullptr : m_positions.data();
	}

	const uint16_t* CKelmXAssetModel::GetIndices(int* pCount)
	{
		IKelmXRuntimeModel* pModel = m_pAsset->TryGetModel(0);
		if (pModel == nullptr)
		{
			*pCount = 0;
			return nullptr;
		}
		return pModel->GetIndexList(*pCount);
	}

	AssetEntity* CKelmXAssetModel::GetAsset() { return m_pAsset.get(); }
}
