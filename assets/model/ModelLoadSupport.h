#pragma once
// What the KelmX model and static mesh work items share: resolving a file
// through the asset manifest, and the completion of a download that makes the
// asset load again.
#include "assets/AssetEntity.h"
#include "assets/manifest/AssetManifest.h"

#include <memory>
#include <string>

namespace KelmEngine
{
	/** A file the manifest lists becomes its cache path; false, with the entry to
	* download first in pending, when the listed file is not cached yet. */
	bool ResolveManifestFile(std::string& name, std::shared_ptr<AssetFileEntry>& pending);

	/** Runs on the main thread when the download ends. It reaches the asset
	* through its liveness token, so a download that ends after the asset went
	* does nothing; on success the asset loads again from the cached file. */
	template <class Asset>
	struct SAssetReloadCallBack
	{
		std::shared_ptr<Asset*> asset;

		void operator()(int result, IAssetFileEntry*) const
		{
			Asset* entity = asset ? *asset : nullptr;
			if (result != 0 || entity == nullptr)
				return;
			entity->SetState(AssetEntity::ASSET_STATE_NORMAL);
			entity->AssetEntity::DeleteDeviceObjects();
			entity->InitDeviceObjects();
		}
	};

	/** Marks the asset as downloading and starts the entry's download; 0, or 0x80000008 when it cannot start. */
	template <class Asset>
	int32_t StartAssetDownload(Asset& asset, std::shared_ptr<AssetFileEntry> entry)
	{
		asset.SetState(AssetEntity::ASSET_STATE_SYNCING);
		SAssetReloadCallBack<Asset> done{asset.GetLivenessToken()};
		return entry->SyncFile_Async(IAssetFileEntry::SyncCallback(done)) ? 0 : (int32_t)0x80000008;
	}
}
