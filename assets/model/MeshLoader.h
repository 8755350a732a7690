#pragma once

#include "assets/AssetEntity.h"
#include "assets/loader/WorkItem.h"
#include "assets/model/KelmXEntity.h"
#include "core/ParameterBlock.h"
#include "core/RefCounted.h"
#include "math/Vector3.h"

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class AssetFileEntry;
	class IRenderDevice;

	/** The static mesh asset as its work item fills it: the scene layer's mesh
	* asset implements it. Kind 2. Main thread only. */
	class IStaticMeshAsset : public AssetEntity
	{
	public:
		explicit IStaticMeshAsset(const std::string& key) : AssetEntity(key), m_liveness(std::make_shared<IStaticMeshAsset*>(this)) {}
		~IStaticMeshAsset() override { *m_liveness = nullptr; }

		int GetAssetType() override { return mesh; }
		/** The levels of detail, each with its static mesh. */
		virtual std::vector<MeshLOD>& GetLodLevels() = 0;
		/** The asset takes the block (it has none yet). */
		virtual void SetParamBlock(std::unique_ptr<CParameterBlock> block) = 0;
		virtual void SetBoundingBox(const Vector3& minimum, const Vector3& maximum) = 0;
		virtual int GetPrimaryTechniqueHandle() = 0;
		virtual void SetPrimaryTechniqueHandle(int handle) = 0;

		/** Queues the mesh work item on loader queue 0 (null: the engine's loader). */
		void QueueMeshLoad(CAsyncLoader* loader = nullptr);
		/** Cleared when the asset goes; download callbacks reach the asset through it. */
		std::shared_ptr<IStaticMeshAsset*> GetLivenessToken() { return m_liveness; }

	private:
		std::shared_ptr<IStaticMeshAsset*> m_liveness;
	};

	/** The reading half of a static mesh load; the processor reads the files. */
	class CMeshLoader : public IDataLoader
	{
	public:
		CMeshLoader(IStaticMeshAsset* asset, const char* fileName);
		const char* GetFileName() override;
		int32_t Decompress(void** data, int* size) override { return 0; }
		int32_t Destroy() override { return 0; }
		int32_t Load() override { return m_asset ? 0 : ASYNC_E_FAIL; }
		int32_t CleanUp() { return 0; }

	private:
		ref_ptr<IStaticMeshAsset> m_asset;
		std::string m_fileName;
	};

	/** The building half of a static mesh load: on the I/O thread it resolves
	* the file (through the asset manifest and mesh descriptions), makes one
	* static mesh per level and hands each its file's bytes; on the main thread
	* it creates the meshes and gives the asset its levels, box, technique and
	* shader parameters. */
	class CMeshProcessor : public IDataProcessor
	{
	public:
		CMeshProcessor(IStaticMeshAsset* asset, IRenderDevice* device = nullptr);
		~CMeshProcessor() override;

		int32_t LockDeviceObject() override;
		int32_t UnLockDeviceObject() override;
		int32_t Destroy() override;
		int32_t Process(void* data, int size) override;
		int32_t CopyToResource() override;
		void SetResourceError() override;

		bool CreateMeshLODLevel(float distance, const std::string& fileName);
		CParameterBlock* GetParamBlock(bool create);
		IRenderDevice* GetRenderDevice();
		int32_t CleanUp();
		bool PopulateMesh() { return true; }

	private:
		int32_t Resolve();
		void SetBox(const Vector3& minimum, const Vector3& maximum);

		ref_ptr<IStaticMeshAsset> m_asset;
		IRenderDevice* m_device = nullptr;
		void* m_data = nullptr;
		int m_dataSize = 0;
		std::vector<MeshLOD> m_lodLevels;
		/** The asset's levels as the main thread saw them at lock time (reloads). */
		std::vector<MeshLOD> m_reloadLevels;
		std::unique_ptr<CParameterBlock> m_paramBlock;
		int m_pendingTechnique = -1;
		bool m_hasBox = false;
		Vector3 m_boxMin{0.f, 0.f, 0.f};
		Vector3 m_boxMax{0.f, 0.f, 0.f};
		std::shared_ptr<AssetFileEntry> m_pendingEntry;
		std::string m_localFileName;
	};
}
