#pragma once

#include "assets/loader/WorkItem.h"
#include "assets/model/KelmXEntity.h"
#include "core/RefCounted.h"

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class AssetFileEntry;
	class IRenderDevice;

	/** The reading half of a KelmX model load; it reads no file itself (the
	* processor does). Made by KelmXEntity, owned by the asynchronous loader. */
	class CKelmXLoader : public IDataLoader
	{
	public:
		CKelmXLoader(KelmXEntity* asset, const char* fileName);
		~CKelmXLoader() override;

		const char* GetFileName() override;
		int32_t Decompress(void** data, int* size) override;
		int32_t Destroy() override;
		int32_t Load() override;
		int32_t CleanUp();

	private:
		ref_ptr<KelmXEntity> m_asset;
		std::string m_fileName;
	};

	/** The building half of a KelmX model load. On the I/O thread it resolves
	* the asset's file (through the asset manifest and level descriptions) and
	* builds one model per level with the reader its file kind needs; on the
	* main thread it hands the levels and models to the asset, after the models
	* looked up the textures their readers could only name. A reload (the
	* asset kept its levels) works on a copy of them taken on the main thread
	* and moves the new models in on the main thread, so the asset's own levels
	* are never written off the main thread. */
	class CKelmXProcessor : public IDataProcessor
	{
	public:
		CKelmXProcessor(KelmXEntity* asset, IRenderDevice* device);
		~CKelmXProcessor() override;

		int32_t LockDeviceObject() override;
		int32_t UnLockDeviceObject() override;
		int32_t Destroy() override;
		int32_t Process(void* data, int size) override;
		int32_t CopyToResource() override;
		void SetResourceError() override;

		bool CreateMeshLODLevel(float distance, const std::string& fileName);
		IRenderDevice* GetRenderDevice();
		int32_t CleanUp();

	private:
		int32_t ResolveLevels();
		int32_t LoadLevels(std::vector<MeshLOD>& levels, const std::string& kind);
		/** Reads a block-max level and generates coarser levels after it. */
		KelmXModelPtr LoadBMaxLevel(std::vector<MeshLOD>& levels, size_t index, const char* bytes, size_t size, size_t* lastTouched);

		ref_ptr<KelmXEntity> m_asset;
		IRenderDevice* m_device = nullptr;
		void* m_data = nullptr;
		int m_dataSize = 0;
		std::vector<MeshLOD> m_lodLevels;
		/** The asset's levels as the main thread saw them at lock time (reloads only). */
		std::vector<MeshLOD> m_reloadLevels;
		std::vector<std::string> m_reloadNames;
		bool m_reload = false;
		bool m_copied = false;
		std::shared_ptr<AssetFileEntry> m_pendingEntry;
		int m_pendingTechnique = 12;
		/** The asset's merge switch, read on the main thread. */
		bool m_mergeCoplanarFaces = true;
		std::string m_localFileName;
	};

	/** Runs a work item on the calling thread in the loader's order; a failing
	* step (including a pending download) calls SetResourceError. */
	void RunWorkItemSerially(IDataLoader& loader, IDataProcessor& processor);
}
