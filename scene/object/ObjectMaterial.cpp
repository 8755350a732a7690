/*
 * Applies an object's block material to the current effect and turns its primary KelmX model into
 * a plain triangle list. ApplyMaterial reads the parameters from the registered IBlockMaterials
 * and changes nothing unless an effect is already current. GetMeshTriangleList reaches the
 * geometry through GetPrimaryKelmXModel, which returns the model shared by all holders of that
 * asset.
 */
#include "scene/object/BaseObject.h"

#include "assets/model/KelmXEntity.h"
#include "core/ParameterBlock.h"
#include "math/Vector3.h"
#include "scene/IBlockMaterials.h"
#include "scene/IKelmXModel.h"
#include "scene/draw/IMaterialTarget.h"
#include "scene/object/KelmXAssetModel.h"

namespace KelmEngine
{
	namespace
	{
		IBlockMaterials* g_pBlockMaterials = nullptr;

		/** Material values and the effect semantics (parameter handles) they go to. */
		struct MaterialValueSlot
		{
			const char* sName;
			int nHandle;
		};
		constexpr MaterialValueSlot kMaterialValueSlots[] = {
			{"MaterialUV", 119},
			{"BaseColor", 109},
			{"Metallic", 111},
			{"Specular", 112},
			{"Roughness", 113},
			{"EmissiveColor", 114},
			{"Opacity", 116},
		};

		/** The texture the material names under the parameter; null when the
		* parameter is missing or empty or the texture cannot be had. */
		TextureEntity* MaterialTexture(IMaterialTarget& target, CParameterBlock& params, const char* sName)
		{
			CParameter* pParam = params.GetParameter(sName);
			if (pParam == nullptr)
				return nullptr;
			const std::string& sPath = pParam->GetValueAsConstString();
			return sPath.empty() ? nullptr : target.FindOrLoadTexture(sPath);
		}
	}

	void IBlockMaterials::SetInstance(IBlockMaterials* pMaterials) { g_pBlockMaterials = pMaterials; }
	IBlockMaterials* IBlockMaterials::GetInstance() { return g_pBlockMaterials; }

	void CBaseObject::ApplyMaterial()
	{
		// Material ids count from 1; anything lower means the object has no material.
		if (m_nMaterialId < 1)
			return;
		IBlockMaterials* pMaterials = IBlockMaterials::GetInstance();
		CParameterBlock* pParams = pMaterials != nullptr ? pMaterials->GetMaterialParams(m_nMaterialId) : nullptr;
		IMaterialTarget* pTarget = IMaterialTarget::GetTarget();
		if (pParams == nullptr || pTarget == nullptr || !pTarget->HasCurrentEffect())
			return;
		for (const MaterialValueSlot& slot : kMaterialValueSlots)
		{
			CParameter* pParam = pParams->GetParameter(slot.sName);
			// A value the material lacks is not reset, so the effect keeps what it had under that
			// handle.
			if (pParam != nullptr && pParam->GetRawData() != nullptr)
				pTarget->SetEffectParameter(slot.nHandle, pParam->GetRawData(), pParam->GetRawDataLength());
		}
		TextureEntity* pDiffuse = MaterialTexture(*pTarget, *pParams, "DiffuseFullPath");
		// The diffuse texture is replaced in every case, by the default one if need be, so the
		// previous object's texture cannot show through. The normal and emissive slots are left as
		// they are when the material names none.
		pTarget->SetTexture(0, pDiffuse != nullptr ? pDiffuse : pTarget->GetDefaultTexture());
		if (TextureEntity* pNormal = MaterialTexture(*pTarget, *pParams, "NormalFullPath"))
			pTarget->SetTexture(2, pNormal);
		if (TextureEntity* pEmissive = MaterialTexture(*pTarget, *pParams, "EmissiveFullPath"))
			pTarget->SetTexture(1, pEmissive);
	}

	IKelmXModel* CBaseObject::GetPrimaryKelmXModel()
	{
		auto* pAsset = static_cast<AssetEntity*>(GetPrimaryAsset());
		// The type check is what makes the cast to KelmXEntity below valid.
		if (pAsset == nullptr || pAsset->GetAssetType() != AssetEntity::kelmx)
			return nullptr;
		return CKelmXAssetModel::ForAsset(static_cast<KelmXEntity*>(pAsset));
	}

	int CBaseObject::GetMeshTriangleList(std::vector<Vector3>& output, int nOption)
	{
		(void)nOption;
		output.clear();
		// held for the call: a model made for it goes when the call ends
		ref_ptr<IKelmXModel> pModel(GetPrimaryKelmXModel());
		if (!pModel || !pModel->IsValid())
			return 0;
		// LoadNow does nothing for a load that has already begun, so the model may still be
		// unloaded afterwards. The result is then 0, and a later call can succeed.
		if (!pModel->IsLoaded())
			pModel->LoadNow();
		if (!pModel->IsLoaded())
			return 0;
		int nVertices = 0, nIndices = 0;
		const Vector3* pVertices = pModel->GetVertexPositions(&nVertices);
		const uint16_t* pIndices = pModel->GetIndices(&nIndices);
		if (pVertices == nullptr || pIndices == nullptr)
			return 0;
		const int nPasses = pModel->GetRenderPassCount();
		for (int i = 0; i < nPasses; ++i)
		{
			// The sums below are taken in 64 bits, so a huge start or base cannot wrap round to a
			// small number and pass the range checks.
			const IKelmXModel::RenderPass pass = pModel->GetRenderPass(i);
			// A pass reaching past the index list, or an index past the vertices,
			// comes from a damaged file: its triangles are left out.
			if ((uint64_t)pass.nIndexStart + pass.nIndexCount > (uint64_t)nIndices)
				continue;
			// Leftover indices are ignored: 8 indices make 2 triangles.
			const uint32_t nTriangles = pass.nIndexCount / 3;
			for (uint32_t t = 0; t < nTriangles; ++t)
			{
				const uint16_t* pTri = pIndices + pass.nIndexStart + t * 3;
				// Indices are relative to the pass's vertex base: base 1000 with index 5 means
				// vertex 1005.
				const uint64_t v[3] = {(uint64_t)pass.nVertexBase + pTri[0], (uint64_t)pass.nVertexBase + pTri[1], (uint64_t)pass.nVertexBase + pTri[2]};
				if (v[0] >= (uint64_t)nVertices || v[1] >= (uint64_t)nVertices || v[2] >= (uint64_t)nVertices)
					continue;
				// Corners are copied, not shared, and only after all three are checked, so the
				// output length stays a multiple of three.
				for (int k = 0; k < 3; ++k)
					output.push_back(pVertices[v[k]]);
			}
		}
		// Counts triangles, not positions: 36 positions give 12.
		return (int)(output.size() / 3);
	}
}
