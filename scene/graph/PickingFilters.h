#pragma once

namespace KelmEngine
{
	class CBaseObject;

	/** Accepts (true) or rejects an object for a pick, selection or collection. */
	typedef bool (*OBJECT_FILTER_CALLBACK)(CBaseObject* pObject);

	/** The class mask that PickingByObjectTypes reads; 0 at start. */
	void SetPickingFilter(unsigned int dwMask);
	/** The physics-group mask that PickingByPhysicsGroup reads; 0 at start. */
	void SetPickingPhysicsFilter(unsigned int dwMask);

	bool PickingFilterMesh(CBaseObject* pObject);
	bool PickingFilterBiped(CBaseObject* pObject);
	/** Meshes, characters and mesh-physics objects other than the root scene's current player. */
	bool PickingFilterNotPlayer(CBaseObject* pObject);
	bool PickingAll(CBaseObject* pObject);
	bool PickingFilterLights(CBaseObject* pObject);
	bool PickingFilterGlobal(CBaseObject* pObject);
	bool PickingFilterAnyObject(CBaseObject* pObject);
	/** Meshes and mesh-physics objects with at least one cross-reference script. */
	bool PickingActionMesh(CBaseObject* pObject);
	bool PickingByObjectTypes(CBaseObject* pObject);
	bool PickingByPhysicsGroup(CBaseObject* pObject);

	extern OBJECT_FILTER_CALLBACK g_fncPickingMesh;
	extern OBJECT_FILTER_CALLBACK g_fncPickingNPCMesh;
	extern OBJECT_FILTER_CALLBACK g_fncPickingBiped;
	extern OBJECT_FILTER_CALLBACK g_fncPickingNotPlayer;
	extern OBJECT_FILTER_CALLBACK g_fncPickingAll;
	extern OBJECT_FILTER_CALLBACK g_fncPickingLight;
	extern OBJECT_FILTER_CALLBACK g_fncPickingGlobal;
	extern OBJECT_FILTER_CALLBACK g_fncPickingAnyObject;
	extern OBJECT_FILTER_CALLBACK g_fncPickingActionMesh;
	extern OBJECT_FILTER_CALLBACK g_fncPickingByObjectTypes;
	extern OBJECT_FILTER_CALLBACK g_fncPickingByPhysicsGroup;
}
