/*
 * Decides which objects a pick accepts, in many cases by testing the bits of GetType against a
 * mask. Two masks are shared by the whole file: a caller sets one through its setter before using
 * the matching predicate, and it stays until set again.
 */
#include "scene/graph/PickingFilters.h"

#include "scene/graph/SceneObject.h"

namespace KelmEngine
{
	namespace
	{
		unsigned int g_dwPickingTypeMask = 0;
		unsigned int g_dwPickingPhysicsMask = 0;

		unsigned int PickingClassBits(CBaseObject* pObject)
		{
			return (unsigned int)pObject->GetType();
		}
	}

	void SetPickingFilter(unsigned int dwMask)
	{
		g_dwPickingTypeMask = dwMask;
	}

	void SetPickingPhysicsFilter(unsigned int dwMask)
	{
		g_dwPickingPhysicsMask = dwMask;
	}

	bool PickingFilterMesh(CBaseObject* pObject)
	{
		return (PickingClassBits(pObject) & 0x202) != 0;
	}

	bool PickingFilterBiped(CBaseObject* pObject)
	{
		return (PickingClassBits(pObject) & 0x88) != 0;
	}

	bool PickingFilterNotPlayer(CBaseObject* pObject)
	{
		// 0x2CA joins the mesh bits 0x202, the biped bits 0x88 and the bit 0x40.
		if ((PickingClassBits(pObject) & 0x2CA) == 0)
			return false;
		CSceneObject* pScene = CSceneObject::GetInstance();
		// Without a root scene there is no player to leave out.
		return pScene == nullptr || pScene->GetCurrentPlayer() != pObject;
	}

	bool PickingAll(CBaseObject*)
	{
		return true;
	}

	bool PickingFilterLights(CBaseObject* pObject)
	{
		// Equality, not a bit test: a type with 0x4000 and a further bit is refused.
		return PickingClassBits(pObject) == 0x4000;
	}

	bool PickingFilterGlobal(CBaseObject* pObject)
	{
		return pObject->IsGlobal();
	}

	bool PickingFilterAnyObject(CBaseObject* pObject)
	{
		return (PickingClassBits(pObject) & 0x2CA) != 0;
	}

	bool PickingActionMesh(CBaseObject* pObject)
	{
		// A mesh-physics object answers the script count for its inner mesh.
		const unsigned int bits = PickingClassBits(pObject);
		return (bits & 0x202) != 0 && pObject->GetXRefScriptCount() > 0;
	}

	bool PickingByObjectTypes(CBaseObject* pObject)
	{
		return (PickingClassBits(pObject) & g_dwPickingTypeMask) != 0;
	}

	bool PickingByPhysicsGroup(CBaseObject* pObject)
	{
		// The remainder keeps the shift below 32, so group 33 is tested against bit 1.
		const unsigned int nBit = (unsigned int)pObject->GetPhysicsGroup() % 32u;
		return ((g_dwPickingPhysicsMask >> nBit) & 1u) != 0;
	}

	// These are variables, so pointing one elsewhere changes the filter for each user of it.
	OBJECT_FILTER_CALLBACK g_fncPickingMesh = &PickingFilterMesh;
	OBJECT_FILTER_CALLBACK g_fncPickingNPCMesh = &PickingFilterMesh;
	OBJECT_FILTER_CALLBACK g_fncPickingBiped = &PickingFilterBiped;
	OBJECT_FILTER_CALLBACK g_fncPickingNotPlayer = &PickingFilterNotPlayer;
	OBJECT_FILTER_CALLBACK g_fncPickingAll = &PickingAll;
	OBJECT_FILTER_CALLBACK g_fncPickingLight = &PickingFilterLights;
	OBJECT_FILTER_CALLBACK g_fncPickingGlobal = &PickingFilterGlobal;
	OBJECT_FILTER_CALLBACK g_fncPickingAnyObject = &PickingFilterAnyObject;
	OBJECT_FILTER_CALLBACK g_fncPickingActionMesh = &PickingActionMesh;
	OBJECT_FILTER_CALLBACK g_fncPickingByObjectTypes = &PickingByObjectTypes;
	OBJECT_FILTER_CALLBACK g_fncPickingByPhysicsGroup = &PickingByPhysicsGroup;
}
