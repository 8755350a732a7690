/*
 * Holds an asset's models by level of detail, deletes them in Cleanup and looks them up with
 * device objects initialised on first need. The bounding box goes through the same lookup, so
 * asking for it can trigger that initialisation too.
 */
#include "character/KelmXEntity.h"

#include "character/KelmXModel.h"
#include "character/animation/KelmXAnimInstance.h"

namespace KelmEngine
{
	KelmXEntity::KelmXEntity(const std::string& key) : AssetEntity(key) {}

	KelmXEntity::~KelmXEntity()
	{
		// A virtual call in a destructor runs this class's version, so the models are freed here.
		Cleanup();
	}

	CKelmXModel* KelmXEntity::GetModel(int nLOD)
	{
		if (!IsValid())
			return nullptr;
		if (!IsInitialized())
			InitDeviceObjects();
		return nLOD >= 0 && nLOD < (int)m_models.size() ? m_models[nLOD] : nullptr;
	}

	CKelmXAnimInstance* KelmXEntity::CreateAnimInstance()
	{
		auto* instance = new CKelmXAnimInstance();
		instance->addref();
		instance->Init(this);
		return instance;
	}

	void KelmXEntity::AddModel(CKelmXModel* pModel)
	{
		if (pModel)
			m_models.push_back(pModel);
	}

	bool KelmXEntity::GetBoundingBox(Vector3* pMin, Vector3* pMax)
	{
		CKelmXModel* model = GetModel(0);
		if (model == nullptr)
			return false;
		if (pMin)
			*pMin = model->GetMinExtent();
		if (pMax)
			*pMax = model->GetMaxExtent();
		return true;
	}

	void KelmXEntity::Cleanup()
	{
		for (CKelmXModel* model : m_models)
			delete model;
		m_models.clear();
	}
}
