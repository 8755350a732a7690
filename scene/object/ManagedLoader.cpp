#include "scene/object/ManagedLoader.h"

#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	CManagedLoader::~CManagedLoader()
	{
		// attached or not, the loader gives up its references; attached members stay in the scene
		DestroyChildren();
	}

	bool CManagedLoader::AddChild(CBaseObject* pObject)
	{
		// a member holding the loader below it would make a cycle of references
		if (pObject == nullptr || m_bAttached || pObject->IsSelfOrDescendant(this))
			return false;
		pObject->addref();
		m_children.push_back(pObject);
		return true;
	}

	void CManagedLoader::Cleanup()
	{
		if (!m_bAttached)
			DestroyChildren();
	}

	void CManagedLoader::CompressObject(CompressOption)
	{
		if (!m_bAttached)
			return;
		// by index and held: compressing may run code that changes the scene
		for (size_t i = 0; i < m_children.size(); ++i)
		{
			ref_ptr<CBaseObject> pMember(m_children[i]);
			pMember->CompressObject(CompressOption_All);
		}
	}

	void CManagedLoader::AttachObjectsToScene()
	{
		if (m_bAttached)
			return;
		CSceneObject* pScene = CSceneObject::GetInstance();
		for (size_t i = 0; i < m_children.size(); ++i)
		{
			ref_ptr<CBaseObject> pMember(m_children[i]);
			pMember->SetCtorPercentage(1.f);
			if (pScene != nullptr)
				pScene->AttachObject(pMember.get());
		}
		m_bAttached = true;
	}

	void CManagedLoader::DetachObjectsFromScene()
	{
		if (!m_bAttached)
			return;
		CSceneObject* pScene = CSceneObject::GetInstance();
		for (size_t i = 0; i < m_children.size(); ++i)
		{
			ref_ptr<CBaseObject> pMember(m_children[i]);
			if (pScene != nullptr)
				pScene->DetachObject(pMember.get());
		}
		m_bAttached = false;
	}
}
