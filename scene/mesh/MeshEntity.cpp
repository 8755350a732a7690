/*
 * Keeps one static mesh as a list of detail levels and brings it in on demand. The getters that
 * need a model go through LoadIfNeeded, which queues the load once on the async loader and does
 * not wait, so a first request can come back empty. The mesh work items later fill in the levels,
 * box and technique. The initialized flag says only that a load was started, while the valid flag
 * tells whether the entity may be used. The last functions offer these entities to the world asset
 * manager as its mesh kind.
 */
#include "scene/mesh/MeshEntity.h"

#include "assets/AssetManager.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/model/ModelRuntime.h"
#include "assets/world/IAssetKindManager.h"
#include "assets/world/KelmWorldAsset.h"

namespace KelmEngine
{
	MeshEntity::MeshEntity(const std::string& key)
		: IStaticMeshAsset(key), m_vMin(0.f, 0.f, 0.f), m_vMax(0.f, 0.f, 0.f), m_nTechniqueHandle(-1)
	{
	}

	MeshEntity::~MeshEntity()
	{
		m_lodLevels.clear();
	}

	void MeshEntity::Init(const char* sFileName)
	{
		if (sFileName != nullptr)
			SetLocalFileName(sFileName);
	}

	void MeshEntity::LoadIfNeeded()
	{
		if (!IsInitialized())
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	int MeshEntity::InitDeviceObjects()
	{
		if (m_bIsInitialized)
			return 0;
		// Set before the load is queued, so further requests do not queue a second one while the
		// first is still running.
		m_bIsInitialized = true;
		CreateMeshFromFile_Async(nullptr, nullptr, nullptr);
		return 0;
	}

	int MeshEntity::DeleteDeviceObjects()
	{
		// With the flag cleared, the next LoadIfNeeded queues the load again, although the levels
		// stay listed.
		m_bIsInitialized = false;
		for (MeshLOD& level : m_lodLevels)
		{
			if (level.staticMesh)
				level.staticMesh->Destroy();
		}
		return 0;
	}

	int MeshEntity::RendererRecreated()
	{
		if (IsValid() && m_nTechniqueHandle > 0)
		{
			for (MeshLOD& level : m_lodLevels)
			{
				if (level.staticMesh)
					level.staticMesh->RendererRecreated();
			}
		}
		return 0;
	}

	void MeshEntity::Cleanup()
	{
		m_lodLevels.clear();
		m_paramBlock.reset();
	}

	void MeshEntity::Refresh(const char* sFilename, bool bLazyLoad)
	{
		// After a failed load the entity is not valid and its getters return nothing; a refresh
		// lifts that mark so the new load can count.
		SetValid(true);
		if (sFilename != nullptr && sFilename[0] != '\0')
			SetLocalFileName(sFilename);
		if (IsInitialized())
		{
			InvalidateDeviceObjects();
			DeleteDeviceObjects();
		}
		Cleanup();
		// With bLazyLoad the entity stays empty and uninitialized until a getter that needs a
		// model starts the load.
		if (!bLazyLoad && !IsInitialized())
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	bool MeshEntity::IsLoaded()
	{
		LoadIfNeeded();
		return IsValid() && !m_lodLevels.empty() && m_lodLevels[0].staticMesh;
	}

	CKelmXStaticBase* MeshEntity::GetMesh(int nLevel)
	{
		LoadIfNeeded();
		if (IsValid() && nLevel >= 0 && nLevel < (int)m_lodLevels.size())
			return m_lodLevels[nLevel].staticMesh.get();
		return nullptr;
	}

	IAttributeFields* MeshEntity::GetAttributeObject()
	{
		LoadIfNeeded();
		if (IsValid() && !m_lodLevels.empty())
			return m_lodLevels[0].staticMesh.get();
		return nullptr;
	}

	bool MeshEntity::GetBoundingBox(Vector3* pMin, Vector3* pMax)
	{
		*pMin = m_vMin;
		*pMax = m_vMax;
		// True even for a box that was never set and has no size, so
		// CMeshObject::GetViewClippingObject tests the width itself.
		return true;
	}

	void MeshEntity::SetBoundingBox(const Vector3& minimum, const Vector3& maximum)
	{
		m_vMin = minimum;
		m_vMax = maximum;
	}

	CParameterBlock* MeshEntity::GetParamBlock(bool bCreateIfNotExist)
	{
		if (!m_paramBlock && bCreateIfNotExist)
			m_paramBlock = std::make_unique<CParameterBlock>();
		return m_paramBlock.get();
	}

	const std::string& MeshEntity::GetFileName()
	{
		// Static because a reference is returned and has to outlive the call.
		static const std::string s_empty;
		return m_lodLevels.empty() ? s_empty : m_lodLevels[0].fileName;
	}

	int MeshEntity::GetLodIndexSquaredDepth(float fSquaredDistance) const
	{
		const int nCount = (int)m_lodLevels.size();
		if (nCount < 2)
			return nCount - 1;
		for (int i = 0; i < nCount; ++i)
		{
			// The test is strict and relies on the levels being sorted nearest first. With squared
			// distances 100, 400 and 900, a value of 250 gives level 1, exactly 400 gives level 2,
			// and 1000 passes them all and falls back to the last level, 2.
			if (m_lodLevels[i].squaredDistance > fSquaredDistance)
				return i;
		}
		return nCount - 1;
	}

	void MeshEntity::CreateMeshLODLevel(float fDistance, const std::string& sFileName)
	{
		ref_ptr<CKelmXStaticBase> mesh(IKelmXModelRuntime::GetInstance().CreateStaticModel(sFileName));
		AddMeshLODLevel(m_lodLevels, fDistance, sFileName, mesh.get());
	}

	void MeshEntity::UpdateManualLodLevel(int nLevel, const std::string& sFileName)
	{
		if (nLevel < 0 || nLevel >= (int)m_lodLevels.size() || m_lodLevels[nLevel].fileName == sFileName)
			return;
		m_lodLevels[nLevel].fileName = sFileName;
		m_lodLevels[nLevel].staticMesh = ref_ptr<CKelmXStaticBase>(IKelmXModelRuntime::GetInstance().CreateStaticModel(sFileName));
	}

	void MeshEntity::RemoveLodLevels()
	{
		// The guard also keeps resize from adding a blank level to an entity that has none.
		if (m_lodLevels.size() >= 2)
			m_lodLevels.resize(1);
	}

	CKelmXStaticBase* MeshEntity::CreateMesh(const std::string& sFileName)
	{
		CKelmXStaticBase* pMesh = IKelmXModelRuntime::GetInstance().CreateStaticModel(sFileName);
		// This reference belongs to the caller, who has to release it.
		if (pMesh != nullptr)
			pMesh->addref();
		return pMesh;
	}

	int MeshEntity::CreateMeshFromFile_Async(CAsyncLoader* pLoader, IRenderDevice* pDevice, const char* sFileName)
	{
		// Holds a reference on the entity while the work items are made and queued.
		ref_ptr<MeshEntity> hold(this);
		CAsyncLoader& loader = pLoader ? *pLoader : CAsyncLoader::GetSingleton();
		loader.AddWorkItem(new CMeshLoader(this, sFileName), new CMeshProcessor(this, pDevice), nullptr, nullptr, 0);
		return 0;
	}

	int MeshEntity::CreateMeshFromFile_Serial(IRenderDevice* pDevice, const char* sFileName)
	{
		ref_ptr<MeshEntity> hold(this);
		CMeshLoader loader(this, sFileName);
		CMeshProcessor processor(this, pDevice);
		void* pData = nullptr;
		int nSize = 0;
		// A negative result ends the chain, as each step needs the one before it. Both helpers are
		// destroyed on either path, and the return value is 0 even after a failure, so a caller
		// has to ask IsValid.
		bool ok = loader.Load() >= 0 && loader.Decompress(&pData, &nSize) >= 0 && processor.Process(pData, nSize) >= 0 &&
			processor.LockDeviceObject() >= 0 && processor.CopyToResource() >= 0 && processor.UnLockDeviceObject() >= 0;
		if (ok)
			SetValid(true);
		else
			processor.SetResourceError();
		processor.Destroy();
		loader.Destroy();
		return 0;
	}

	namespace
	{
		typedef AssetManager<MeshEntity> MeshAssetManager;

		IAssetKindManager& MeshKind()
		{
			static CAssetKindManagerOf<MeshAssetManager> s_kind(MeshAssetManager::GetInstance());
			return s_kind;
		}
	}

	void RegisterMeshAssetKind()
	{
		MeshAssetManager::GetInstance().SetIdentifier("MeshEntityManager");
		CKelmWorldAsset::SetKindManager(AssetKindSlot::Mesh, &MeshKind());
	}

	void UnregisterMeshAssetKind()
	{
		// The slot is emptied first, so the world asset manager no longer points at this kind
		// while its entities are cleaned up.
		CKelmWorldAsset::SetKindManager(AssetKindSlot::Mesh, nullptr);
		MeshAssetManager::GetInstance().Cleanup();
	}
}
