#pragma once

#include "assets/model/MeshLoader.h"

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CAsyncLoader;
	class CKelmXStaticBase;
	class IRenderDevice;

	/** The asset of one static mesh: levels of detail, each a static model
	* read from its own file (sorted by squared camera distance), the box of
	* the asset, the technique its models are drawn with and optional effect
	* parameters. The world asset manager shares one per file; the mesh work
	* items of the loader fill it and hand their results over on the main
	* thread. Main thread only. */
	class MeshEntity : public IStaticMeshAsset
	{
	public:
		explicit MeshEntity(const std::string& key);
		~MeshEntity() override;

		const char* GetAttributeClassName() override { return "MeshEntity"; }
		void Refresh(const char* sFilename = nullptr, bool bLazyLoad = false) override;
		CParameterBlock* GetParamBlock(bool bCreateIfNotExist = false) override;
		/** Starts the load when needed; true with a valid entity whose level 0 has a model. */
		bool IsLoaded() override;
		/** Starts the load when needed; level 0's model, or null. */
		IAttributeFields* GetAttributeObject() override;
		/** Starts the load once; 0. */
		int InitDeviceObjects() override;
		int RestoreDeviceObjects() override { return 0; }
		int InvalidateDeviceObjects() override { return 0; }
		/** The models' device buffers go; the levels stay and load again at the next use. */
		int DeleteDeviceObjects() override;
		int RendererRecreated() override;
		/** Releases the levels and the parameter block (the box and technique stay). */
		void Cleanup() override;
		bool GetBoundingBox(Vector3* pMin, Vector3* pMax) override;

		std::vector<MeshLOD>& GetLodLevels() override { return m_lodLevels; }
		void SetParamBlock(std::unique_ptr<CParameterBlock> block) override { m_paramBlock = std::move(block); }
		void SetBoundingBox(const Vector3& minimum, const Vector3& maximum) override;
		int GetPrimaryTechniqueHandle() override { return m_nTechniqueHandle; }
		void SetPrimaryTechniqueHandle(int handle) override { m_nTechniqueHandle = handle; }

		/** Sets the local file name unless null. */
		void Init(const char* sFileName);
		/** Starts the load when needed; the model of the level, or null. */
		CKelmXStaticBase* GetMesh(int nLevel = 0);
		/** Level 0's file name, or an empty text without levels. */
		const std::string& GetFileName();
		/** The level for a camera distance: the first whose squared distance is greater, else the last; -1 without levels. */
		int GetLodIndex(float fDistance) const { return GetLodIndexSquaredDepth(fDistance * fDistance); }
		int GetLodIndexSquaredDepth(float fSquaredDistance) const;
		int GetLodCount() const { return (int)m_lodLevels.size(); }
		/** Appends a level with a new (not yet created) model for the file and sorts the levels. */
		void CreateMeshLODLevel(float fDistance, const std::string& sFileName);
		/** Gives an existing level another file (and a new model) when the name differs. */
		void UpdateManualLodLevel(int nLevel, const std::string& sFileName);
		/** Keeps only level 0. */
		void RemoveLodLevels();
		/** A new model of the file with one reference for the caller; not kept here. */
		CKelmXStaticBase* CreateMesh(const std::string& sFileName);
		/** Queues the load on the loader (null: the engine's). The device and file are those of the work items. */
		int CreateMeshFromFile_Async(CAsyncLoader* pLoader, IRenderDevice* pDevice, const char* sFileName);
		/** Loads in the calling thread; the first failing step marks the entity not valid. */
		int CreateMeshFromFile_Serial(IRenderDevice* pDevice, const char* sFileName);

	private:
		/** Initialises and restores the device objects when that has not happened yet. */
		void LoadIfNeeded();

		Vector3 m_vMin;
		Vector3 m_vMax;
		std::vector<MeshLOD> m_lodLevels;
		int m_nTechniqueHandle;
		std::unique_ptr<CParameterBlock> m_paramBlock;
	};

	/** Registers the mesh kind ("MeshEntityManager") with the world asset manager; main calls it at start-up. */
	void RegisterMeshAssetKind();
	void UnregisterMeshAssetKind();
}
