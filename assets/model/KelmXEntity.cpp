#include "assets/model/KelmXEntity.h"

#include "assets/loader/AsyncLoader.h"
#include "assets/model/KelmXLoader.h"
#include "assets/model/KelmXStaticBase.h"
#include "core/AttributeClass.h"

#include <algorithm>

namespace KelmEngine
{
	void SortMeshLODLevels(std::vector<MeshLOD>& levels)
	{
		std::stable_sort(levels.begin(), levels.end(),
			[](const MeshLOD& a, const MeshLOD& b) { return a.squaredDistance < b.squaredDistance; });
	}

	void AddMeshLODLevel(std::vector<MeshLOD>& levels, float distance, const std::string& fileName, CKelmXStaticBase* mesh)
	{
		MeshLOD level;
		level.squaredDistance = distance * distance;
		level.fileName = fileName;
		level.staticMesh = ref_ptr<CKelmXStaticBase>(mesh);
		levels.push_back(std::move(level));
		SortMeshLODLevels(levels);
	}

	int ChooseMeshLODLevel(const std::vector<MeshLOD>& levels, float squaredDistance, float scale)
	{
		const int count = (int)levels.size();
		if (count < 2)
			return count - 1;
		const float factor = scale == 1.f ? 1.f : scale * scale;
		for (int i = 0; i < count; ++i)
		{
			const float limit = scale == 1.f ? levels[i].squaredDistance : levels[i].squaredDistance * factor;
			if (limit > squaredDistance)
				return i;
		}
		return count - 1;
	}

	KelmXEntity::KelmXEntity(const std::string& key)
		: AssetEntity(key), m_liveness(std::make_shared<KelmXEntity*>(this))
	{
	}

	KelmXEntity::~KelmXEntity()
	{
		*m_liveness = nullptr;
		KelmXEntity::Cleanup();
	}

	IAttributeFields* KelmXEntity::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		IKelmXRuntimeModel* model = GetModel(nRowIndex);
		return model ? model->GetAttributeObject() : nullptr;
	}

	IAttributeFields* KelmXEntity::GetAttributeObject()
	{
		return this;
	}

	void KelmXEntity::Refresh(const char* sFilename, bool bLazyLoad)
	{
		SetValid(true);
		if (sFilename && sFilename[0] != '\0')
			SetLocalFileName(sFilename);
		if (IsInitialized())
		{
			InvalidateDeviceObjects();
			DeleteDeviceObjects();
		}
		Cleanup();
		if (!bLazyLoad)
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	bool KelmXEntity::IsLoaded()
	{
		return IsValid() && !m_lodLevels.empty() && m_lodLevels[0].model != nullptr;
	}

	int KelmXEntity::InitDeviceObjects()
	{
		if (IsInitialized())
			return 0;
		m_bIsInitialized = true;
		CreateModelFromFile_Async(nullptr, nullptr, nullptr);
		return 0;
	}

	int KelmXEntity::DeleteDeviceObjects()
	{
		m_bIsInitialized = false;
		for (MeshLOD& level : m_lodLevels)
		{
			if (level.model)
			{
				level.model->DeleteDeviceObjects();
				level.model.reset();
			}
		}
		m_techniqueHandle = -1;
		return 0;
	}

	int KelmXEntity::RendererRecreated()
	{
		for (MeshLOD& level : m_lodLevels)
			if (level.model)
				level.model->RendererRecreated();
		return 0;
	}

	void KelmXEntity::Cleanup()
	{
		m_lodLevels.clear();
	}

	IKelmXRuntimeModel* KelmXEntity::LoadedFirstModel()
	{
		if (!IsInitialized())
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
		return IsValid() && !m_lodLevels.empty() ? m_lodLevels[0].model.get() : nullptr;
	}

	bool KelmXEntity::GetBoundingBox(Vector3* pMin, Vector3* pMax)
	{
		IKelmXRuntimeModel* model = LoadedFirstModel();
		if (model == nullptr)
			return false;
		if (pMin)
			*pMin = model->GetMinExtent();
		if (pMax)
			*pMax = model->GetMaxExtent();
		return true;
	}

	void KelmXEntity::Init(const char* fileName)
	{
		if (fileName)
			SetLocalFileName(fileName);
	}

	const std::string& KelmXEntity::GetFileName()
	{
		return m_lodLevels.empty() ? GetLocalFileName() : m_lodLevels[0].fileName;
	}

	IKelmXRuntimeModel* KelmXEntity::GetModel(int level)
	{
		if (!IsInitialized())
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
		return TryGetModel(level);
	}

	IKelmXRuntimeModel* KelmXEntity::TryGetModel(int level)
	{
		if (!IsValid() || level < 0 || level >= (int)m_lodLevels.size())
			return nullptr;
		return m_lodLevels[level].model.get();
	}

	bool KelmXEntity::CreateMeshLODLevel(float distance, const std::string& fileName)
	{
		AddMeshLODLevel(m_lodLevels, distance, fileName, nullptr);
		return true;
	}

	void KelmXEntity::UpdateManualLodLevel(int level, const std::string& fileName)
	{
		if (level < 0 || level >= (int)m_lodLevels.size() || m_lodLevels[level].fileName == fileName)
			return;
		m_lodLevels[level].fileName = fileName;
		m_lodLevels[level].model.reset();
	}

	void KelmXEntity::RemoveLodLevels()
	{
		if (m_lodLevels.size() >= 2)
			m_lodLevels.resize(1);
	}

	int KelmXEntity::GetLodIndex(float cameraDistance, float scale)
	{
		return ChooseMeshLODLevel(m_lodLevels, cameraDistance * cameraDistance, scale);
	}

	int KelmXEntity::GetLodIndexSquaredDepth(float squaredDistance, float scale)
	{
		return ChooseMeshLODLevel(m_lodLevels, squaredDistance, scale);
	}

	IKelmXAnimInstance* KelmXEntity::CreateAnimInstance()
	{
		return IKelmXModelRuntime::GetInstance().CreateAnimInstance(this);
	}

	int KelmXEntity::CreateModelFromFile_Async(CAsyncLoader* loader, IRenderDevice* device, const char* fileName)
	{
		ref_ptr<KelmXEntity> keep(this);
		CAsyncLoader& target = loader ? *loader : CAsyncLoader::GetSingleton();
		target.AddWorkItem(new CKelmXLoader(this, fileName), new CKelmXProcessor(this, device), nullptr, nullptr, 0);
		return 0;
	}

	void KelmXEntity::LoadNow()
	{
		if (IsInitialized())
			return;
		m_bIsInitialized = true;
		CreateModelFromFile_Serial(nullptr, nullptr);
	}

	int KelmXEntity::CreateModelFromFile_Serial(IRenderDevice* device, const char* fileName)
	{
		ref_ptr<KelmXEntity> keep(this);
		CKelmXLoader loader(this, fileName);
		CKelmXProcessor processor(this, device);
		RunWorkItemSerially(loader, processor);
		return 0;
	}

	int KelmXEntity::GetPolyCount()
	{
		IKelmXRuntimeModel* model = LoadedFirstModel();
		return model ? model->GetPolyCount() : 0;
	}

	int KelmXEntity::GetPhysicsCount()
	{
		IKelmXRuntimeModel* model = LoadedFirstModel();
		return model ? model->GetPhysicsCount() : 0;
	}

	std::string KelmXEntity::DumpTextureUsage()
	{
		IKelmXRuntimeModel* model = LoadedFirstModel();
		return model ? model->DumpTextureUsage() : std::string();
	}

	int KelmXEntity::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		AssetEntity::InstallFields(pClass, bOverride);
		pClass->AddField("FileName", FieldType_String, nullptr, GetFileName_s, nullptr, nullptr, bOverride);
		pClass->AddField("TextureUsage", FieldType_String, nullptr, DumpTextureUsage_s, nullptr, nullptr, bOverride);
		pClass->AddField("PolyCount", FieldType_Int, nullptr, GetPolyCount_s, nullptr, nullptr, bOverride);
		pClass->AddField("PhysicsCount", FieldType_Int, nullptr, GetPhysicsCount_s, nullptr, nullptr, bOverride);
		return 0;
	}

	int KelmXEntity::GetFileName_s(KelmXEntity* c, const char** out) { *out = c->GetFileName().c_str(); return 0; }
	int KelmXEntity::DumpTextureUsage_s(KelmXEntity* c, const char** out)
	{
		c->m_textureUsage = c->DumpTextureUsage();
		*out = c->m_textureUsage.c_str();
		return 0;
	}
	int KelmXEntity::GetPolyCount_s(KelmXEntity* c, int* out) { *out = c->GetPolyCount(); return 0; }
	int KelmXEntity::GetPhysicsCount_s(KelmXEntity* c, int* out) { *out = c->GetPhysicsCount(); return 0; }
}
