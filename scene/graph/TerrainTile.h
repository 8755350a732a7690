#pragma once

#include "core/IAttributeFields.h"
#include "core/RefCounted.h"
#include "math/Vector3.h"
#include "scene/graph/UnorderedRefArray.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CBaseObject;
	class CShapeAABB;
	class CTileListProxy;

	/** One square tile of the scene's quad tree over x and z: up to four child
	* tiles (0 low x low z, 1 high x low z, 2 low x high z, 3 high x high z),
	* the solid and free-space objects that live in it (one count each), the
	* game objects visiting it (weak) and a name index (no count). Tiles own
	* their children. Main thread only. */
	class CTerrainTile : public IAttributeFields
	{
	public:
		CTerrainTile();
		CTerrainTile(float x, float z, float fRadius);
		~CTerrainTile() override;
		CTerrainTile(const CTerrainTile&) = delete;
		CTerrainTile& operator=(const CTerrainTile&) = delete;

		const char* GetAttributeClassName() override { return "CTerrainTile"; }
		/** Column 0: the four child tiles; column 1: "listSolidObj", "listFreespace", "listVisitors". */
		int GetChildAttributeColumnCount() override { return 2; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override { return IAttributeFields::GetChildAttributeObject(sName); }

		/** Releases the objects and visitors and deletes the children. */
		virtual void Cleanup();

		/** Child i (0 to 3), made when missing; null for another index. */
		CTerrainTile* CreateSubTile(int i);
		CTerrainTile* GetSubTile(int i) const { return i >= 0 && i < 4 ? m_subtiles[i].get() : nullptr; }
		/** The child of the point: bit 0 when x >= centre x, bit 1 when z >= centre z. */
		int GetSubTileIndexByPoint(float x, float z) const;
		/** 1 << the child that strictly holds the rectangle (centre, full width and depth), or 0. */
		int GetChildTileIndexByRect(float x, float z, float fWidth, float fDepth) const;
		void GetPosition(Vector3* pOut) const { *pOut = Vector3(m_fX, 0.f, m_fZ); }

		/** Lists the object as a visitor; with bCheckExisting, not twice. */
		void AddVisitor(CBaseObject* pObject, bool bCheckExisting);
		/** Removes the first visitor entry of the object (a dead entry counts as null). */
		bool RemoveVisitor(CBaseObject* pObject);
		/** The visitors' objects, null where one died. */
		std::list<weak_ptr<IObject, CBaseObject>>& GetVisitors() { return m_visitors; }

		/** By name in this tile's index. */
		CBaseObject* GetObject(const std::string& sName) const;
		/** Mode 0: the name index, then the first solid object whose name matches the "*" pattern. */
		CBaseObject* SearchObject(const char* sName, int nMode = 0, int nReserved = 0);
		/** Releases every solid object of that name and drops the name from the index. */
		void DestroyObjectByName(const char* sName);
		/** The first object here or below whose squared distance to pos is under fEpsilon. */
		CBaseObject* GetLocalObject(const Vector3& vPos, float fEpsilon);
		/** The same with an exact name. */
		CBaseObject* GetLocalObject(const Vector3& vPos, const std::string& sName, float fEpsilon);

		/** The sphere touches the tile's square (y ignored, edges included). */
		bool TestCollisionSphere(const Vector3* pCenter, float fRadius) const;
		bool TestCollisionObject(CBaseObject* pObject) const;
		/** The smallest distance of the sphere's centre inside the square grown by its radius (negative outside). */
		float GetSphereCollisionDepth(const Vector3* pCenter, float fRadius, bool bReserved = false) const;
		float GetObjectCollisionDepth(CBaseObject* pObject) const;

		float GetCenterX() const { return m_fX; }
		float GetCenterZ() const { return m_fZ; }
		float GetRadius() const { return m_fRadius; }

		unordered_ref_array<CBaseObject> m_listSolidObj;
		unordered_ref_array<CBaseObject> m_listFreespace;
		std::map<std::string, CBaseObject*> m_namemap;

	protected:
		/** Whether the rectangle lies strictly inside child i's square. */
		bool IsRectInChild(int i, float x0, float z0, float x1, float z1) const;
		/** The child number by the beyond-centre rule (x > centre, z > centre). */
		int ChildBeyondCentre(float x, float z) const { return (x > m_fX ? 1 : 0) | (z > m_fZ ? 2 : 0); }

		std::unique_ptr<CTerrainTile> m_subtiles[4];
		std::list<weak_ptr<IObject, CBaseObject>> m_visitors;
		std::unique_ptr<CTileListProxy> m_proxies[3];
		float m_fX = 0.f;
		float m_fZ = 0.f;
		float m_fRadius = 0.f;

		friend class CTerrainTileRoot;
	};

	/** The root of the tile tree: the world square from 0 to 2R on x and z,
	* its depth, and a second name index of objects named "g_*" or "s_*"
	* that can be found from anywhere. Attaches, detaches and finds objects. */
	class CTerrainTileRoot : public CTerrainTile
	{
	public:
		/** Neighbour directions: column d % 3 and row d / 3 step -1, 0 or +1 along x and z. */
		enum DIRECTION
		{
			DIR_NW = 0, DIR_N, DIR_NE, DIR_W, DIR_SELF, DIR_E, DIR_SW, DIR_S, DIR_SE,
		};

		CTerrainTileRoot() = default;
		~CTerrainTileRoot() override;

		int GetAttributeClassID() override { return AttributeClassId::TerrainTileRoot; }
		const char* GetAttributeClassName() override { return "CTerrainTileRoot"; }
		void Cleanup() override;

		/** Empties the tree and makes it cover 0..2R with leaves at level depth + 1. */
		void ResetTerrain(float fRadius, int nDepth);
		int GetDepth() const { return m_nDepth; }
		float GetLeafRadius() const { return m_fLeafRadius; }

		/** Files a local object in the tile of its position (or of its bound rectangle); null for null. */
		CTerrainTile* AttachLocalObject(CBaseObject* pObject);
		/** Files a global object in the root; returns its tile container afterwards. */
		CTerrainTile* AttachGlobalObject(CBaseObject* pObject);
		/** Takes an object out of its list; false when it was not there or may not leave. */
		bool DetachObject(CBaseObject* pObject);

		CTerrainTile* CreateTileByPoint(float x, float z);
		/** The deepest existing tile at the point; null outside the world. */
		CTerrainTile* GetTileByPoint(float x, float z);
		CTerrainTile* CreateTileByRect(float x, float z, float fWidth, float fDepth);
		CTerrainTile* GetTileByRect(float x, float z, float fWidth, float fDepth);
		CTerrainTile* GetAdjacentTile(CTerrainTile* pTile, DIRECTION d);
		/** The tile beside a point; a step of 0 or less means one leaf radius. */
		CTerrainTile* GetAdjacentTile(const Vector3& vPos, DIRECTION d, float fStep);

		CBaseObject* GetGlobalObject(const std::string& sName);
		CBaseObject* GetLocalObject(const std::string& sName, const Vector3& vPos, unsigned int nReserved = 0);
		CBaseObject* GetLocalObject(const Vector3& vPos, float fEpsilon);
		CBaseObject* GetLocalObject(const Vector3& vPos, const std::string& sName, float fEpsilon);
		/** The object of the deepest tile at the box centre that best matches the box (total below 0.1). */
		CBaseObject* GetObjectByViewBox(const CShapeAABB& box);

		/** The tiles below the root whose squares touch the sphere (or, when
		* fAlsoRadius is above 0, the second sphere), breadth first; a child is
		* visited only when its parent was. The scratch storage is reused. */
		const std::vector<CTerrainTile*>& WalkTiles(const Vector3& vCenter, float fRadius, const Vector3& vAlsoCenter = Vector3(0.f, 0.f, 0.f), float fAlsoRadius = 0.f);

		/** Whether the name also goes into the global index: three characters or more, "g_" or "s_" first. */
		static bool IsGlobalIndexName(const std::string& sName);

		/** Asked before a global object leaves; false keeps it (the scene hands the
		* current player over here). None lets every object leave. */
		void SetDetachGlobalCheck(std::function<bool(CBaseObject*)> check) { m_detachGlobalCheck = std::move(check); }

		std::map<std::string, CBaseObject*> m_namemapGlobal;

	private:
		/** Whether the point lies strictly inside the world square. */
		bool IsInWorld(float x, float z) const;
		/** Descends by the beyond-centre rule while children exist. */
		CTerrainTile* DeepestTileBeyondCentre(float x, float z);

		std::function<bool(CBaseObject*)> m_detachGlobalCheck;
		std::vector<CTerrainTile*> m_walk;
		int m_nDepth = 0;
		float m_fLeafRadius = 0.f;
	};
}
