#pragma once

#include "assets/AssetEntity.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/model/ModelRuntime.h"
#include "core/RefCounted.h"

#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CAsyncLoader;
	class IRenderDevice;

	/** One level of detail of a model or static mesh asset: the squared camera
	* distance up to which it is used, its file (empty for levels generated from
	* another level's file), and once loaded its static mesh or its model.
	* Copies share the mesh and the model. */
	struct MeshLOD
	{
		float squaredDistance = 0.f;
		std::string fileName;
		ref_ptr<CKelmXStaticBase> staticMesh;
		KelmXModelPtr model;
	};

	/** Sorts levels by ascending squared distance (equal distances keep no fixed order). */
	void SortMeshLODLevels(std::vector<MeshLOD>& levels);
	/** Appends a level at the (plain) distance, stored squared, and sorts the list. */
	void AddMeshLODLevel(std::vector<MeshLOD>& levels, float distance, const std::string& fileName, CKelmXStaticBase* mesh);
	/** The level for a squared camera distance and an object scale; -1 without levels. */
	int ChooseMeshLODLevel(const std::vector<MeshLOD>& levels, float squaredDistance, float scale);

	/** The asset of an animated or static model drawn from KelmX models: an
	* ordered list of levels of detail, filled by the KelmX work item (loaded off
	* the main thread, handed over on it). Made by the world asset manager per
	* model key. Main thread only. */
	class KelmXEntity : public AssetEntity
	{
	public:
		explicit KelmXEntity(const std::string& key);
		~KelmXEntity() override;

		const char* GetAttributeClassName() override { return "KelmXEntity"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return (int)m_lodLevels.size(); }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		int GetAssetType() override { return kelmx; }
		void Refresh(const char* sFilename = nullptr, bool bLazyLoad = false) override;
		bool IsLoaded() override;
		int InitDeviceObjects() override;
		int DeleteDeviceObjects() override;
		int RendererRecreated() override;
		void Cleanup() override;
		bool GetBoundingBox(Vector3* pMin, Vector3* pMax) override;

		/** Sets the local file name when one is given. */
		void Init(const char* fileName);
		/** The first level's file, else the local file name; never starts loading. */
		const std::string& GetFileName();
		/** The model of the level (starting the load when not begun); null while
		* loading, after a failed load or outside the levels. */
		IKelmXRuntimeModel* GetModel(int level = 0);
		/** As GetModel, without starting the load. */
		IKelmXRuntimeModel* TryGetModel(int level = 0);
		int GetPrimaryTechniqueHandle() const { return m_techniqueHandle; }
		void SetPrimaryTechniqueHandle(int handle) { m_techniqueHandle = handle; }
		void SetMergeCoplanerBlockFace(bool merge) { m_mergeCoplanarFaces = merge; }
		bool GetMergeCoplanerBlockFace() const { return m_mergeCoplanarFaces; }

		/** Adds a level at the (plain) distance and keeps the list sorted. */
		bool CreateMeshLODLevel(float distance, const std::string& fileName);
		/** Renames a level and drops its model so the next load reads the new file. */
		void UpdateManualLodLevel(int level, const std::string& fileName);
		/** Keeps only the first level. */
		void RemoveLodLevels();
		int GetLodIndex(float cameraDistance, float scale = 1.f);
		int GetLodIndexSquaredDepth(float squaredDistance, float scale = 1.f);
		std::vector<MeshLOD>& GetLodLevels() { return m_lodLevels; }

		/** A new animation instance of this model, owned by the caller; null without a runtime. */
		IKelmXAnimInstance* CreateAnimInstance();
		/** Queues the KelmX work item on the loader (null: the engine's). Always 0. */
		int CreateModelFromFile_Async(CAsyncLoader* loader = nullptr, IRenderDevice* device = nullptr, const char* fileName = nullptr);
		/** Runs the KelmX work item on the calling thread. Always 0. */
		int CreateModelFromFile_Serial(IRenderDevice* device = nullptr, const char* fileName = nullptr);
		/** Main thread: when the load has not begun, marks the asset initialised and
		* loads it at once on this thread; a load under way is left to finish. */
		void LoadNow();

		int GetPolyCount();
		int GetPhysicsCount();
		std::string DumpTextureUsage();

		/** Cleared when the asset goes; download callbacks reach the asset through it. */
		std::shared_ptr<KelmXEntity*> GetLivenessToken() { return m_liveness; }

		static int GetFileName_s(KelmXEntity* c, const char** out);
		static int DumpTextureUsage_s(KelmXEntity* c, const char** out);
		static int GetPolyCount_s(KelmXEntity* c, int* out);
		static int GetPhysicsCount_s(KelmXEntity* c, int* out);

		/** The asset itself: its fields; the levels' models are its child objects. */
		IAttributeFields* GetAttributeObject() override;

	private:
		/** Starts the load when it has not begun; true when the first level's model is there. */
		IKelmXRuntimeModel* LoadedFirstModel();

		std::vector<MeshLOD> m_lodLevels;
		int m_techniqueHandle = -1;
		bool m_mergeCoplanarFaces = true;
		std::string m_textureUsage;
		std::shared_ptr<KelmXEntity*> m_liveness;
	};
}
