/*
 * Keeps a scene's objects in a quad tree of square tiles over x and z and finds them by name,
 * position or box. Attaching a local object picks a tile, making missing ones on the way down,
 * adds the object to one of its lists, enters its name in the indexes and stores the tile in the
 * object. Detaching reads that stored tile to find the list again, so both must stay in step. The
 * lists hold a count on their objects, while the name indexes are bare pointers. Two rules choose
 * a child for a point; they differ on a centre line.
 */
#include "scene/graph/TerrainTile.h"

#include "math/Math.h"
#include "math/ShapeAABB.h"
#include "scene/object/GameObject.h"

#include <cmath>

namespace KelmEngine
{
	/** A tile's object list as a child attribute object: row i is the i-th object. */
	class CTileListProxy : public IAttributeFields
	{
	public:
		CTileListProxy(CTerrainTile* pTile, int nList, const char* sName) : m_pTile(pTile), m_nList(nList), m_sName(sName) {}

		const char* GetAttributeClassName() override { return "CTileListProxy"; }
		const std::string& GetIdentifier() override { return m_sName; }
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override
		{
			if (nColumnIndex != 0)
				return 0;
			if (m_nList == 0)
				return (int)m_pTile->m_listSolidObj.size();
			if (m_nList == 1)
				return (int)m_pTile->m_listFreespace.size();
			return (int)m_pTile->GetVisitors().size();
		}
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override { return IAttributeFields::GetChildAttributeObject(sName); }

	private:
		// Not owned. The tile owns its proxies, so the pointer stays valid for the proxy's whole
		// life.
		CTerrainTile* m_pTile;
		int m_nList;
		std::string m_sName;
	};

	IAttributeFields* CTileListProxy::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex != 0 || nRowIndex < 0 || nRowIndex >= GetChildAttributeObjectCount(0))
			return nullptr;
		if (m_nList == 0)
			return m_pTile->m_listSolidObj[nRowIndex];
		if (m_nList == 1)
			return m_pTile->m_listFreespace[nRowIndex];
		// The visitors are a std::list without random access, so reaching row i takes i steps.
		auto it = m_pTile->GetVisitors().begin();
		std::advance(it, nRowIndex);
		return it->get();
	}

	namespace
	{
		constexpr uint32_t kFreeSpaceBit = OBJ_FREESPACE;
		constexpr uint32_t kBoundRectBit = OBJ_SMALLEST_TILE;
		/** Descents by rectangle try the children in this order. */
		constexpr int kTileRectOrder[4] = {0, 1, 3, 2};

		// Attach and detach both choose the list by the attribute's current value. If it changes
		// while the object is attached, detach searches the other list and returns false.
		unordered_ref_array<CBaseObject>& TileListOf(CTerrainTile* pTile, CBaseObject* pObject)
		{
			return pObject->CheckAttribute(kFreeSpaceBit) ? pTile->m_listFreespace : pTile->m_listSolidObj;
		}

		/** Erases the index entry of the name when it names this object. */
		void EraseTileNameEntry(std::map<std::string, CBaseObject*>& index, const std::string& sName, CBaseObject* pObject)
		{
			auto it = index.find(sName);
			// A later object of the same name takes over the entry on attach, so the pointer is
			// compared to keep that newer entry when the older object leaves.
			if (it != index.end() && it->second == pObject)
				index.erase(it);
		}

		// Narrows the object's double position to float, the precision of all tile tests here.
		Vector3 TileObjectPosition(CBaseObject* pObject)
		{
			const DVector3 v = pObject->GetPosition();
			return Vector3((float)v.x, (float)v.y, (float)v.z);
		}
	}

	CTerrainTile::CTerrainTile() = default;

	CTerrainTile::CTerrainTile(float x, float z, float fRadius) : m_fX(x), m_fZ(z), m_fRadius(fRadius)
	{
	}

	CTerrainTile::~CTerrainTile()
	{
		CTerrainTile::Cleanup();
	}

	void CTerrainTile::Cleanup()
	{
		// The name index goes together with the lists because its pointers hold no count. The
		// proxies may stay, as they read the lists afresh on each call.
		m_listFreespace.clear();
		m_listSolidObj.clear();
		m_namemap.clear();
		m_visitors.clear();
		for (auto& sub : m_subtiles)
			sub.reset();
	}

	int CTerrainTile::GetChildAttributeObjectCount(int nColumnIndex)
	{
		// Column 0 reports four rows even when children are missing; those rows then give null.
		return nColumnIndex == 0 ? 4 : nColumnIndex == 1 ? 3 : 0;
	}

	IAttributeFields* CTerrainTile::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex == 0)
			return GetSubTile(nRowIndex);
		if (nColumnIndex != 1 || nRowIndex < 0 || nRowIndex >= 3)
			return nullptr;
		// All three proxies are made together, so testing the first is enough.
		if (!m_proxies[0])
		{
			// The order must match the list numbers the proxy tests: 0 solid, 1 free space, 2
			// visitors.
			static const char* const names[3] = {"listSolidObj", "listFreespace", "listVisitors"};
			for (int i = 0; i < 3; ++i)
				m_proxies[i] = std::make_unique<CTileListProxy>(this, i, names[i]);
		}
		return m_proxies[nRowIndex].get();
	}

	CTerrainTile* CTerrainTile::CreateSubTile(int i)
	{
		if (i < 0 || i >= 4)
			return nullptr;
		if (!m_subtiles[i])
		{
			// A child has half the radius and its centre lies that far from this one on both axes.
			// With centre (8, 8) and radius 8, child 1 gets centre (12, 4) and radius 4.
			const float h = m_fRadius * 0.5f;
			m_subtiles[i] = std::make_unique<CTerrainTile>((i & 1) ? m_fX + h : m_fX - h, (i & 2) ? m_fZ + h : m_fZ - h, h);
		}
		return m_subtiles[i].get();
	}

	int CTerrainTile::GetSubTileIndexByPoint(float x, float z) const
	{
		// A point on a centre line goes to the high side here, while ChildBeyondCentre sends it to
		// the low side. With centre (8, 8), the point (8, 3) gives child 1 here and child 0 there.
		return (x >= m_fX ? 1 : 0) | (z >= m_fZ ? 2 : 0);
	}

	bool CTerrainTile::IsRectInChild(int i, float x0, float z0, float x1, float z1) const
	{
		const float lowX = (i & 1) ? m_fX : m_fX - m_fRadius;
		const float highX = (i & 1) ? m_fX + m_fRadius : m_fX;
		const float lowZ = (i & 2) ? m_fZ : m_fZ - m_fRadius;
		const float highZ = (i & 2) ? m_fZ + m_fRadius : m_fZ;
		// All comparisons are strict, so a rectangle that touches a centre line or an outer edge
		// fits no child.
		return x0 > lowX && x0 < highX && x1 > lowX && x1 < highX && z0 > lowZ && z0 < highZ && z1 > lowZ && z1 < highZ;
	}

	int CTerrainTile::GetChildTileIndexByRect(float x, float z, float fWidth, float fDepth) const
	{
		const float x0 = x - fWidth * 0.5f, x1 = x + fWidth * 0.5f;
		const float z0 = z - fDepth * 0.5f, z1 = z + fDepth * 0.5f;
		for (int i : kTileRectOrder)
		{
			// The child squares do not overlap, so at most one can match and the order affects
			// just the number of tests. A bit is returned so that 0 can mean no child: with centre
			// (8, 8) and radius 8, a 2 by 2 rectangle at (12, 4) lies in child 1 and gives 2.
			if (IsRectInChild(i, x0, z0, x1, z1))
				return 1 << i;
		}
		return 0;
	}

	void CTerrainTile::AddVisitor(CBaseObject* pObject, bool bCheckExisting)
	{
		// Without the check an object can be listed more than once, and RemoveVisitor then takes
		// out one entry per call.
		if (bCheckExisting)
		{
			for (const auto& visitor : m_visitors)
			{
				if (visitor.get() == pObject)
					return;
			}
		}
		m_visitors.emplace_back(pObject);
	}

	bool CTerrainTile::RemoveVisitor(CBaseObject* pObject)
	{
		for (auto it = m_visitors.begin(); it != m_visitors.end(); ++it)
		{
			if (it->get() == pObject)
			{
				m_visitors.erase(it);
				return true;
			}
		}
		return false;
	}

	CBaseObject* CTerrainTile::GetObject(const std::string& sName) const
	{
		auto it = m_namemap.find(sName);
		return it != m_namemap.end() ? it->second : nullptr;
	}

	CBaseObject* CTerrainTile::SearchObject(const char* sName, int nMode, int)
	{
		if (sName == nullptr || nMode != 0)
			return nullptr;
		const std::string name(sName);
		if (CBaseObject* pObject = GetObject(name))
			return pObject;
		// The pattern is tried on the solid list alone; a free-space object is found here just by
		// its exact name, through the index above.
		for (CBaseObject* pObject : m_listSolidObj)
		{
			if (Math::MatchString(name, pObject->GetIdentifier()))
				return pObject;
		}
		return nullptr;
	}

	void CTerrainTile::DestroyObjectByName(const char* sName)
	{
		if (sName == nullptr)
			return;
		// The copy stays usable even if sName points into the identifier of an object that the
		// loop releases.
		const std::string name(sName);
		for (size_t i = 0; i < m_listSolidObj.size();)
		{
			// The index does not advance after an erase, since another entry may now sit in that
			// slot.
			if (m_listSolidObj[i]->GetIdentifier() == name)
				m_listSolidObj.erase(i);
			else
				++i;
		}
		m_namemap.erase(name);
	}

	// Follows the single path of children towards the point, so an object just across a tile
	// border is not seen. The first hit wins, not the nearest, with upper tiles before lower and
	// solid before free-space objects. The limit is a squared distance: 0.25 accepts objects less
	// than half a unit away.
	CBaseObject* CTerrainTile::GetLocalObject(const Vector3& vPos, float fEpsilon)
	{
		for (CTerrainTile* pTile = this; pTile != nullptr;)
		{
			for (const unordered_ref_array<CBaseObject>* list : {&pTile->m_listSolidObj, &pTile->m_listFreespace})
			{
				for (CBaseObject* pObject : *list)
				{
					if (fEpsilon > (TileObjectPosition(pObject) - vPos).squaredLength())
						return pObject;
				}
			}
			pTile = pTile->GetSubTile(pTile->GetSubTileIndexByPoint(vPos.x, vPos.z));
		}
		return nullptr;
	}

	CBaseObject* CTerrainTile::GetLocalObject(const Vector3& vPos, const std::string& sName, float fEpsilon)
	{
		for (CTerrainTile* pTile = this; pTile != nullptr;)
		{
			for (const unordered_ref_array<CBaseObject>* list : {&pTile->m_listSolidObj, &pTile->m_listFreespace})
			{
				for (CBaseObject* pObject : *list)
				{
					if (pObject->GetIdentifier() == sName && fEpsilon > (TileObjectPosition(pObject) - vPos).squaredLength())
						return pObject;
				}
			}
			pTile = pTile->GetSubTile(pTile->GetSubTileIndexByPoint(vPos.x, vPos.z));
		}
		return nullptr;
	}

	// Compares the sphere as a square, so it can pass near a corner without real contact. For a
	// tile at (8, 8) with radius 8, a sphere at (17, 17) with radius 1.2 passes because 9 <= 9.2,
	// though the corner (16, 16) is about 1.41 away.
	bool CTerrainTile::TestCollisionSphere(const Vector3* pCenter, float fRadius) const
	{
		const float r = fRadius + m_fRadius;
		const float dx = pCenter->x - m_fX;
		const float dz = pCenter->z - m_fZ;
		return -r <= dx && dx <= r && -r <= dz && dz <= r;
	}

	bool CTerrainTile::TestCollisionObject(CBaseObject* pObject) const
	{
		const Vector3 v = TileObjectPosition(pObject);
		return TestCollisionSphere(&v, pObject->GetRadius());
	}

	// Takes the smallest of the distances to the four grown sides. For a tile at (8, 8) with
	// radius 8 and a sphere at (14, 8) with radius 1, r is 9 and the result is 9 - 6 = 3. A result
	// of 0 or more goes with a true TestCollisionSphere.
	float CTerrainTile::GetSphereCollisionDepth(const Vector3* pCenter, float fRadius, bool) const
	{
		const float r = fRadius + m_fRadius;
		const float dx = pCenter->x - m_fX;
		const float dz = pCenter->z - m_fZ;
		return std::min(std::min(r - dx, r + dx), std::min(r - dz, r + dz));
	}

	float CTerrainTile::GetObjectCollisionDepth(CBaseObject* pObject) const
	{
		const Vector3 v = TileObjectPosition(pObject);
		return GetSphereCollisionDepth(&v, pObject->GetRadius());
	}

	// ---- root ----

	CTerrainTileRoot::~CTerrainTileRoot()
	{
		CTerrainTileRoot::Cleanup();
	}

	void CTerrainTileRoot::Cleanup()
	{
		CTerrainTile::Cleanup();
		// These pointers hold no count either, so they must not outlast the lists emptied above.
		m_namemapGlobal.clear();
	}

	void CTerrainTileRoot::ResetTerrain(float fRadius, int nDepth)
	{
		Cleanup();
		// Setting the centre to the radius puts the low corner of the world at (0, 0).
		m_fRadius = m_fX = m_fZ = fRadius;
		m_nDepth = nDepth;
		// CreateTileByPoint halves the radius nDepth + 1 times: radius 8 and depth 1 give leaves
		// of radius 2. With a negative depth it makes no children and the root serves as the leaf.
		m_fLeafRadius = nDepth >= 0 ? fRadius / std::pow(2.f, (float)(nDepth + 1)) : fRadius;
	}

	bool CTerrainTileRoot::IsGlobalIndexName(const std::string& sName)
	{
		return sName.size() >= 3 && sName[1] == '_' && (sName[0] == 'g' || sName[0] == 's');
	}

	bool CTerrainTileRoot::IsInWorld(float x, float z) const
	{
		return x > 0.f && z > 0.f && x < m_fX + m_fRadius && z < m_fZ + m_fRadius;
	}

	// Stops at the first missing child, so the result may be the root itself. It does no range
	// check; the callers test IsInWorld first.
	CTerrainTile* CTerrainTileRoot::DeepestTileBeyondCentre(float x, float z)
	{
		CTerrainTile* pTile = this;
		while (CTerrainTile* pChild = pTile->GetSubTile(pTile->ChildBeyondCentre(x, z)))
			pTile = pChild;
		return pTile;
	}

	// The result refers to a member that the next call clears, so finish reading it before
	// starting another walk.
	const std::vector<CTerrainTile*>& CTerrainTileRoot::WalkTiles(const Vector3& vCenter, float fRadius, const Vector3& vAlsoCenter, float fAlsoRadius)
	{
		// The walk list doubles as the queue: tiles are appended and read in order.
		m_walk.clear();
		size_t nNext = 0;
		CTerrainTile* pTile = this;
		for (;;)
		{
			for (int i = 0; i < 4; ++i)
			{
				CTerrainTile* pChild = pTile->m_subtiles[i].get();
				if (pChild != nullptr && (pChild->TestCollisionSphere(&vCenter, fRadius) || (fAlsoRadius > 0.f && pChild->TestCollisionSphere(&vAlsoCenter, fAlsoRadius))))
					m_walk.push_back(pChild);
			}
			// Tested after this tile's children were appended, so the walk ends once no listed
			// tile is left unread.
			if (nNext >= m_walk.size())
				break;
			pTile = m_walk[nNext++];
		}
		return m_walk;
	}

	// Goes down nDepth + 1 levels. With radius 8 and depth 1, the point (3, 12) leads to child 2
	// at (4, 12), then to its child 0 at (2, 10), because 12 is not beyond the centre line. A
	// point outside the world ends in a leaf at the border.
	CTerrainTile* CTerrainTileRoot::CreateTileByPoint(float x, float z)
	{
		CTerrainTile* pTile = this;
		for (int i = 0; i <= m_nDepth; ++i)
			pTile = pTile->CreateSubTile(pTile->ChildBeyondCentre(x, z));
		return pTile;
	}

	CTerrainTile* CTerrainTileRoot::GetTileByPoint(float x, float z)
	{
		return IsInWorld(x, z) ? DeepestTileBeyondCentre(x, z) : nullptr;
	}

	CTerrainTile* CTerrainTileRoot::CreateTileByRect(float x, float z, float fWidth, float fDepth)
	{
		// The first level follows the centre point alone, so a rectangle crossing the root's
		// centre lines still lands in a child and not in the root.
		CTerrainTile* pTile = CreateSubTile(GetSubTileIndexByPoint(x, z));
		for (int level = 0; level < m_nDepth; ++level)
		{
			const int nBit = pTile->GetChildTileIndexByRect(x, z, fWidth, fDepth);
			if (nBit == 0)
				break;
			int i = 0;
			// Turns the bit back into a child number: 4 gives 2.
			while ((1 << i) != nBit)
				++i;
			pTile = pTile->CreateSubTile(i);
		}
		return pTile;
	}

	// Makes no tiles and starts at the root, so it returns the root when the rectangle fits no
	// existing child.
	CTerrainTile* CTerrainTileRoot::GetTileByRect(float x, float z, float fWidth, float fDepth)
	{
		CTerrainTile* pTile = this;
		for (;;)
		{
			const int nBit = pTile->GetChildTileIndexByRect(x, z, fWidth, fDepth);
			if (nBit == 0)
				return pTile;
			int i = 0;
			while ((1 << i) != nBit)
				++i;
			CTerrainTile* pChild = pTile->GetSubTile(i);
			if (pChild == nullptr)
				return pTile;
			pTile = pChild;
		}
	}

	CTerrainTile* CTerrainTileRoot::AttachLocalObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return nullptr;
		const Vector3 vPos = TileObjectPosition(pObject);
		// The leaf at the position is made even when the bound rectangle then files the object in
		// a larger tile.
		CTerrainTile* pTile = CreateTileByPoint(vPos.x, vPos.z);
		if (pObject->CheckAttribute(kBoundRectBit))
		{
			float fWidth = 0.f, fDepth = 0.f, fFacing = 0.f;
			pObject->GetBoundRect(&fWidth, &fDepth, &fFacing);
			// Width and depth do not line up with the axes once the object is turned, so a square
			// of twice the radius, which does not depend on the facing, replaces them.
			if (fFacing != 0.f)
				fWidth = fDepth = 2.f * pObject->GetRadius();
			pTile = CreateTileByRect(vPos.x, vPos.z, fWidth, fDepth);
		}
		TileListOf(pTile, pObject).push_back(pObject);
		const std::string& sName = pObject->GetIdentifier();
		if (!sName.empty())
		{
			// A second object of the same name replaces the first in the index; the first stays in
			// its list.
			pTile->m_namemap[sName] = pObject;
			if (IsGlobalIndexName(sName))
				m_namemapGlobal[sName] = pObject;
		}
		// Set before On_Attached so that the handler can already read the tile. DetachObject
		// relies on it later.
		pObject->SetTileContainer(pTile);
		if (IGameObject* pGameObject = pObject->QueryIGameObject())
			pGameObject->On_Attached();
		return pTile;
	}

	CTerrainTile* CTerrainTileRoot::AttachGlobalObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return nullptr;
		m_listSolidObj.push_back(pObject);
		m_namemap[pObject->GetIdentifier()] = pObject;
		const Vector3 vPos = TileObjectPosition(pObject);
		// Makes the tile at the position exist before the object is asked to update its tile
		// container.
		if (m_nDepth >= 0)
			CreateTileByPoint(vPos.x, vPos.z);
		if (IGameObject* pGameObject = pObject->QueryIGameObject())
		{
			pGameObject->UpdateTileContainer();
			pGameObject->On_Attached();
		}
		return pObject->GetTileContainer();
	}

	bool CTerrainTileRoot::DetachObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return false;
		CTerrainTile* pTile = pObject->GetTileContainer();
		const std::string sName = pObject->GetIdentifier();
		if (pObject->IsGlobal())
		{
			// Asked before anything changes, so a refusal leaves the object fully attached.
			if (m_detachGlobalCheck && !m_detachGlobalCheck(pObject))
				return false;
			const int i = m_listSolidObj.find(pObject);
			if (i >= 0)
			{
				EraseTileNameEntry(m_namemap, sName, pObject);
				// Done before the erase because the list may hold the last count, and the object
				// is still used below.
				pObject->AddToAutoReleasePool();
				m_listSolidObj.erase((size_t)i);
			}
		}
		else
		{
			if (pTile == nullptr)
				return false;
			unordered_ref_array<CBaseObject>& list = TileListOf(pTile, pObject);
			const int i = list.find(pObject);
			if (i < 0)
				return false;
			if (!sName.empty())
			{
				EraseTileNameEntry(pTile->m_namemap, sName, pObject);
				if (IsGlobalIndexName(sName))
					EraseTileNameEntry(m_namemapGlobal, sName, pObject);
			}
			pObject->AddToAutoReleasePool();
			list.erase((size_t)i);
		}
		// Cleared before On_Detached, so the handler sees no tile, and detaching a local object
		// again returns false.
		pObject->SetTileContainer(nullptr);
		if (IGameObject* pGameObject = pObject->QueryIGameObject())
			pGameObject->On_Detached();
		return true;
	}

	CTerrainTile* CTerrainTileRoot::GetAdjacentTile(CTerrainTile* pTile, DIRECTION d)
	{
		if (pTile == nullptr)
			return nullptr;
		// The tile's own radius as step moves the point by one full tile width.
		return GetAdjacentTile(Vector3(pTile->m_fX, 0.f, pTile->m_fZ), d, pTile->m_fRadius);
	}

	CTerrainTile* CTerrainTileRoot::GetAdjacentTile(const Vector3& vPos, DIRECTION d, float fStep)
	{
		const float fStepUsed = fStep > 0.f ? fStep : m_fLeafRadius;
		const int nColumn = (int)d % 3;
		const int nRow = (int)d / 3;
		// DIR_E is 5, so column 2 and row 1: from (2, 2) with step 2 the point becomes (6, 2). The
		// deepest tile there may differ in size from the starting one.
		const float x = vPos.x + 2.f * (float)(nColumn - 1) * fStepUsed;
		const float z = vPos.z + 2.f * (float)(nRow - 1) * fStepUsed;
		return GetTileByPoint(x, z);
	}

	CBaseObject* CTerrainTileRoot::GetGlobalObject(const std::string& sName)
	{
		if (CBaseObject* pObject = GetObject(sName))
			return pObject;
		// Names without the prefix are not filed in this index, so the lookup is skipped for them.
		if (IsGlobalIndexName(sName))
		{
			auto it = m_namemapGlobal.find(sName);
			if (it != m_namemapGlobal.end())
				return it->second;
		}
		return nullptr;
	}

	CBaseObject* CTerrainTileRoot::GetLocalObject(const std::string& sName, const Vector3& vPos, unsigned int)
	{
		if (sName.empty() || !IsInWorld(vPos.x, vPos.z))
			return nullptr;
		// Asks the index of the deepest tile alone, not those of the tiles above it.
		return DeepestTileBeyondCentre(vPos.x, vPos.z)->GetObject(sName);
	}

	CBaseObject* CTerrainTileRoot::GetLocalObject(const Vector3& vPos, float fEpsilon)
	{
		// Starting at a child leaves out the root's own list, where global objects are filed.
		CTerrainTile* pChild = GetSubTile(GetSubTileIndexByPoint(vPos.x, vPos.z));
		return pChild != nullptr ? pChild->GetLocalObject(vPos, fEpsilon) : nullptr;
	}

	CBaseObject* CTerrainTileRoot::GetLocalObject(const Vector3& vPos, const std::string& sName, float fEpsilon)
	{
		CTerrainTile* pChild = GetSubTile(GetSubTileIndexByPoint(vPos.x, vPos.z));
		return pChild != nullptr ? pChild->GetLocalObject(vPos, sName, fEpsilon) : nullptr;
	}

	CBaseObject* CTerrainTileRoot::GetObjectByViewBox(const CShapeAABB& box)
	{
		const Vector3 vCenter = box.GetCenter();
		const Vector3 vExtents = box.GetExtents();
		if (!IsInWorld(vCenter.x, vCenter.z))
			return nullptr;
		CTerrainTile* pTile = DeepestTileBeyondCentre(vCenter.x, vCenter.z);
		// The two start values add up to the limit of 0.1; later candidates must beat the best sum
		// so far, so the earlier one wins a tie.
		float fBestDistance = 0.05f, fBestSize = 0.05f;
		CBaseObject* pResult = nullptr;
		for (const unordered_ref_array<CBaseObject>* list : {&pTile->m_listSolidObj, &pTile->m_listFreespace})
		{
			for (CBaseObject* pObject : *list)
			{
				float w = 0.f, h = 0.f, d = 0.f, fFacing = 0.f;
				pObject->GetBoundingBox(&w, &h, &d, &fFacing);
				const float a = (TileObjectPosition(pObject) - vCenter).squaredLength();
				// The box extents are half sizes, so the object's full sizes are halved. With
				// centres 0.1 apart, extents (1, 1, 1) and an object of 2.2 by 2 by 2, a and b are
				// both 0.01 and the sum 0.02 is accepted.
				const float ex = vExtents.x - w * 0.5f, ey = vExtents.y - h * 0.5f, ez = vExtents.z - d * 0.5f;
				const float b = ex * ex + ey * ey + ez * ez;
				if (a + b < fBestDistance + fBestSize)
				{
					pResult = pObject;
					fBestDistance = a;
					fBestSize = b;
				}
			}
		}
		return pResult;
	}
}
