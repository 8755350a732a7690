#pragma once

#include "assets/AssetEntity.h"

#include <vector>

namespace KelmEngine
{
	class CKelmXModel;
	class CKelmXAnimInstance;

	/** The KelmX model asset: one model per level of detail, owned by the asset.
	* Models are added in level order by whoever builds them. */
	class KelmXEntity : public AssetEntity
	{
	public:
		explicit KelmXEntity(const std::string& key);
		~KelmXEntity() override;

		ATTRIBUTE_DEFINE_CLASS(KelmXEntity)
		int GetAssetType() override { return kelmx; }

		/** Initialises the device objects first when needed; the model of that level,
		* or null when the asset is not valid or the index is out of range. */
		CKelmXModel* GetModel(int nLOD = 0);
		/** A new animation player over this asset, playing its idle animation; the caller holds
		* the returned reference (Release when done). */
		CKelmXAnimInstance* CreateAnimInstance();
		/** Appends the next level's model; the asset takes ownership. */
		void AddModel(CKelmXModel* pModel);
		/** The box of the level-0 model; false without one. */
		bool GetBoundingBox(Vector3* pMin, Vector3* pMax) override;
		void Cleanup() override;

	private:
		std::vector<CKelmXModel*> m_models;
	};
}
