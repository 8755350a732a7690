#pragma once

#include "core/RefCounted.h"
#include "scene/IKelmXModel.h"

#include <vector>

namespace KelmEngine
{
	class KelmXEntity;

	/** A KelmX model asset of the world asset manager as scene objects read it:
	* its loading, its attachment points and the geometry of its first level of
	* detail. There is one per asset while any holder keeps it, so asking twice
	* for the same file gives the same model. It keeps the asset alive. Main
	* thread only. */
	class CKelmXAssetModel : public IKelmXModel
	{
	public:
		/** The model of the asset, made on first need (unreferenced until a holder
		* takes it); null for a null asset. */
		static CKelmXAssetModel* ForAsset(KelmXEntity* pAsset);
		~CKelmXAssetModel() override;

		bool IsLoaded() override;
		bool IsValid() override;
		/** Loads the asset on the calling thread when its load has not begun. */
		void LoadNow() override;
		bool GetAttachmentMatrix(Matrix4& out, int nAttachmentID, int nAnimIndex) override;
		int GetRenderPassCount() override;
		RenderPass GetRenderPass(int nIndex) override;
		/** Valid until the next call. */
		const Vector3* GetVertexPositions(int* pCount) override;
		const uint16_t* GetIndices(int* pCount) override;
		AssetEntity* GetAsset() override;

	private:
		explicit CKelmXAssetModel(KelmXEntity* pAsset);

		ref_ptr<KelmXEntity> m_pAsset;
		std::vector<Vector3> m_positions;
	};
}
