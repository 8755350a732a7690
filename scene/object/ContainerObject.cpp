/*
 * Runs child objects through each frame and defines an object placed by a sphere's centre.
 * Animation and render preparation walk the same child list, and both retire dead children during
 * the walk through one helper. The sphere keeps only its centre and radius and works out its
 * position from them.
 */
#include "scene/object/ContainerObject.h"

#include "core/AttributeClass.h"

namespace KelmEngine
{
	namespace
	{
		/** Makes containers by name, handing each new one to the auto-release pool. */
		class CContainerAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CContainerObject::CreateInstance(); }
		};
	}

	IAttributeFields* CContainerObject::CreateInstance()
	{
		CContainerObject* pObj = new CContainerObject();
		pObj->AddToAutoReleasePool();
		return pObj;
	}

	CAttributeClass* CContainerObject::CreateAttributeClass()
	{
		return new CContainerAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	bool CContainerObject::RetireIfDead(size_t nIndex)
	{
		// The pointer is taken first because the slot no longer names this child after the
		// removal.
		CBaseObject* pChild = m_children[nIndex];
		if (!pChild->IsDead())
			return false;
		pChild->AddToDeadObjectPool();
		RemoveChildAt(nIndex);
		return true;
	}

	void CContainerObject::Animate(double dTimeDelta, int nRenderNumber)
	{
		size_t i = 0;
		while (i < m_children.size())
		{
			m_children[i]->Animate(dTimeDelta, nRenderNumber);
			// The index stays put after a removal, since the next child has moved into it: with A,
			// B, C and B dead, C is handled at index 1.
			if (!RetireIfDead(i))
				++i;
		}
	}

	int CContainerObject::PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState)
	{
		if (!IsVisible())
			return 0;
		size_t i = 0;
		while (i < m_children.size())
		{
			CBaseObject* pChild = m_children[i];
			if (pChild->IsVisible())
				pChild->PrepareRender(pCamera, pSceneState);
			if (!RetireIfDead(i))
				++i;
		}
		return 0;
	}

	DVector3 CSphereObject::GetPosition()
	{
		DVector3 v = m_vCenter;
		// A centre at y 2.5 with radius 0.5 gives a position at y 2.
		v.y -= m_fRadius;
		return v;
	}

	void CSphereObject::SetPosition(const DVector3& v)
	{
		m_vCenter = v;
		m_vCenter.y += m_fRadius;
	}

	int CSphereObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		CBaseObject::InstallFields(pClass, bOverride);
		pClass->AddField("position", FieldType_DVector3,
			[](CSphereObject* c, DVector3 v) { c->SetObjectCenter(Vector3(v)); return 0; },
			[](CSphereObject* c, DVector3* v) { *v = c->GetObjectCenter(); return 0; },
			nullptr, "global position of the character", true);
		return 0;
	}
}
