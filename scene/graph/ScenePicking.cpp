// Picking, ray tests and the object queries of the root scene.
#include "scene/graph/SceneObject.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IViewportManager.h"
#include "math/NumberCast.h"
#include "math/Plane.h"
#include "math/ShapeOBB.h"
#include "math/ShapeRay.h"
#include "math/ShapeSphere.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/ISceneTerrain.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/camera/CameraFrustum.h"
#include "scene/camera/PortalFrustum.h"
#include "scene/graph/RayCollider.h"
#include "scene/graph/SelectionManager.h"
#include "scene/graph/TerrainTile.h"
#include "scene/graph/ViewportManager.h"
#include "util/Report.h"
#include "util/WinTypes.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace KelmEngine
{
	namespace
	{
		/** The physics filter probe: what PickObject shows the filter to decide whether
		* physics meshes take part (a mesh-physics object of class bit 0x200). */
		class CPickPhysicsProbe : public CBaseObject
		{
		public:
			int GetType() override { return 0x200; }
		};

		// The lambda runs on the first call only, so every later call hands out the same object.
		// The probe sits in no tile, so a filter passed to PickObject must cope with an object
		// that isn't part of the scene.
		CBaseObject& ScenePickPhysicsProbe()
		{
			static CPickPhysicsProbe* s_probe = [] {
				auto* probe = new CPickPhysicsProbe();
				probe->addref(); // kept for the rest of the run
				return probe;
			}();
			return *s_probe;
		}

		Vector3 ScenePickToFloat(const DVector3& v)
		{
			return Vector3((float)v.x, (float)v.y, (float)v.z);
		}

		// Relies on the numeric order of the type values: any type at or above _Biped counts as a
		// character, so a new type's position in that order decides how it is picked.
		bool ScenePickIsCharacter(CBaseObject* pObject)
		{
			return pObject->GetMyType() >= _Biped;
		}

		// Serves as the size in the pick tie-break. The smallest extent makes thin things count as
		// small: a pole with extents 0.2, 5, 0.2 has size 0.2, however tall it is.
		float ScenePickSmallestExtent(const CShapeOBB& box)
		{
			const Vector3& e = box.GetExtents();
			return std::min(e.x, std::min(e.y, e.z));
		}

		/** The order in which a tile gives its objects to the walk. */
		enum class TileWalkOrder
		{
			// The order can change a pick, since PickObject compares each newcomer with the best
			// so far and those rules treat the two sides differently. For the list queries it sets
			// the order of the results.
			SolidVisitorsFree,
			FreeSolidVisitors,
		};

		/** Breadth-first walk of the tiles whose squares the sphere touches; every object of
		* a tile reached (the root's visitors first) goes to the visitor in the tile's order. */
		template <class Visit>
		void WalkPickTiles(CTerrainTileRoot& root, const Vector3& vCenter, float fRadius, TileWalkOrder order, Visit visit)
		{
			auto visitVisitors = [&](CTerrainTile& tile) {
				for (auto& visitor : tile.GetVisitors())
				{
					// A visitor entry can hold a null reference, which is skipped here, so the
					// callback needs no null check for it.
					if (CBaseObject* pObject = visitor.get())
						visit(pObject);
				}
			};
			auto visitList = [&](unordered_ref_array<CBaseObject>& list) {
				for (size_t i = 0; i < list.size(); ++i)
					visit(list[i]);
			};
			// Of the root only the visitors are given out; its solid and free lists are not
			// walked. The loop below starts from its children.
			visitVisitors(root);
			std::deque<CTerrainTile*> queue;
			CTerrainTile* pTile = &root;
			for (;;)
			{
				for (int i = 0; i < 4; ++i)
				{
					CTerrainTile* pChild = pTile->GetSubTile(i);
					// A child the sphere misses is never queued, so its whole subtree is skipped.
					// An object is therefore found only if every tile above it, the root excepted,
					// touches the sphere.
					if (pChild != nullptr && pChild->TestCollisionSphere(&vCenter, fRadius))
						queue.push_back(pChild);
				}
				if (queue.empty())
					return;
				pTile = queue.front();
				queue.pop_front();
				if (order == TileWalkOrder::SolidVisitorsFree)
				{
					visitList(pTile->m_listSolidObj);
					visitVisitors(*pTile);
					visitList(pTile->m_listFreespace);
				}
				else
				{
					visitList(pTile->m_listFreespace);
					visitList(pTile->m_listSolidObj);
					visitVisitors(*pTile);
				}
			}
		}

		/** A pick candidate and what the tie-break compares. */
		struct PickCandidate
		{
			// Null means nothing is picked yet. PickCandidateWins tests this first, so the zero
			// distance and size of an empty best are never compared.
			CBaseObject* pObject = nullptr;
			float fDist = 0.f;
			float fSize = 0.f;
		};

		/** The size and distance rules of the tie-break. */
		bool PickSizeRuleWins(const PickCandidate& c, const PickCandidate& best)
		{
			// A nearer candidate wins if it is no larger, or if the gap is more than twice its
			// size. Against a best at 50 of size 4, a candidate at 40 wins with size 4.5 (9 < 10)
			// but loses with size 6 (12 > 10).
			if (c.fDist < best.fDist)
				return c.fSize <= best.fSize || 2.f * c.fSize < best.fDist - c.fDist;
			// Nothing farther away is picked through a physics mesh that has static actors,
			// however small it is.
			if (best.pObject->GetType() & 0x200 && best.pObject->GetStaticActorCount() > 0)
				return false;
			// A farther candidate wins only if it is smaller and lies close behind. With the best
			// at 50 and size 3, one of size 1 wins at 55 (5 <= 6) but loses at 57 (7 > 6).
			return c.fSize < best.fSize && c.fDist - best.fDist <= 2.f * best.fSize;
		}

		/** Whether the candidate takes the pick from the current best: small objects are seen
		* through larger ones and characters hold the pick against what overlaps them. */
		bool PickCandidateWins(const PickCandidate& c, const PickCandidate& best)
		{
			if (best.pObject == nullptr)
				return true;
			// These rules protect only a character that already holds the pick. A character
			// arriving against another kind of object goes straight to the size rule.
			if (ScenePickIsCharacter(best.pObject))
			{
				const float rB = best.pObject->GetRadius();
				const float gap = std::fabs(best.fDist - c.fDist);
				if (!ScenePickIsCharacter(c.pObject))
				{
					// The character keeps the pick if the other object lies within its radius in
					// depth, or if the character is closer to the ray's start than twice its
					// radius. With radius 1 at distance 10, an object at 9.5 can't take the pick;
					// one at 8 goes on to the size rule.
					if (rB > gap || 2.f * rB > best.fDist)
						return false;
				}
				else if (c.pObject->GetRenderImportance() != best.pObject->GetRenderImportance())
				{
					// When the two radii together exceed the gap in depth, the characters overlap
					// and the higher render importance decides, whichever is nearer. Equal
					// importance or a wider gap falls through to the size rule.
					if (rB + c.pObject->GetRadius() > gap)
						return c.pObject->GetRenderImportance() > best.pObject->GetRenderImportance();
				}
			}
			return PickSizeRuleWins(c, best);
		}
	}

	// Stands in wherever a pick is given a maximum distance of zero or less.
	float CSceneObject::GetDefaultPickDistance() const
	{
		return m_pSceneState->m_fViewRadius;
	}

	// Turns a screen point into a world-space ray. On false the ray is left as it was, so callers
	// must check the result before using it.
	bool CSceneObject::GetScreenPickRay(int x, int y, CShapeRay& ray)
	{
		IViewportManager* pManager = CGlobals::GetViewportManager();
		CViewportManager* pViewports = pManager != nullptr ? dynamic_cast<CViewportManager*>(pManager->GetAttributeObject()) : nullptr;
		if (pViewports == nullptr || !m_pCurrentCamera)
			return false;
		// The point is scaled by the interface scale before the viewport lookup: at a scale of
		// 1.5, x = 100 becomes 150.
		if (IGUIRoot* pGUI = CGlobals::GetGUI())
		{
			float sx = 1.f, sy = 1.f;
			pGUI->GetUIScale(&sx, &sy);
			if (sx != 1.f)
				x = KelmEngine::SaturatingCast<int>(x * sx);
			if (sy != 1.f)
				y = KelmEngine::SaturatingCast<int>(y * sy);
		}
		int nWidth = 0, nHeight = 0;
		pViewports->GetPointOnViewport(x, y, &nWidth, &nHeight);
		Vector3 vOrig, vDir;
		// The lower bound of 1 keeps a zero or negative viewport size from reaching the camera,
		// where the cast to unsigned would turn a negative one into a huge number.
		m_pCurrentCamera->GetMouseRay(vOrig, vDir, x, y, (uint32_t)std::max(nWidth, 1), (uint32_t)std::max(nHeight, 1), nullptr);
		// The camera works relative to the render origin, so the origin is added to get world
		// space. PickObject subtracts it again for its box tests.
		ray = CShapeRay(vOrig + ScenePickToFloat(m_vRenderOrigin), vDir);
		return true;
	}

	float CSceneObject::PickClosest(int x, int y, CBaseObject** ppObject, Vector3* pHitPoint, Vector3* pNormal, bool bTestCharacters,
		float fMaxDistance, uint32_t dwGroupMask, bool bTestTerrain)
	{
		CShapeRay ray;
		// On failure none of the output pointers is written, just as when the ray hits nothing.
		if (!GetScreenPickRay(x, y, ray))
			return -1.f;
		return PickClosest(ray.mOrig, ray.mDir, ppObject, pHitPoint, pNormal, bTestCharacters, fMaxDistance, dwGroupMask, bTestTerrain);
	}

	float CSceneObject::PickClosest(const Vector3& vOrigin, const Vector3& vDir, CBaseObject** ppObject, Vector3* pHitPoint, Vector3* pNormal,
		bool bTestCharacters, float fMaxDistance, uint32_t dwGroupMask, bool bTestTerrain)
	{
		if (fMaxDistance <= 0.f)
			fMaxDistance = GetDefaultPickDistance();
		// Every output describes the nearest hit: the terrain, a physics shape or a character.
		float d = -1.f;
		Vector3 vHit(0.f, 0.f, 0.f), vNormal(0.f, 1.f, 0.f);
		CBaseObject* pHitObject = nullptr;
		bool bHit = false;
		if (bTestTerrain)
		{
			d = ISceneTerrain::GetInstance().IntersectRay(vOrigin, vDir, vHit, fMaxDistance);
			if (d >= 0.f)
			{
				bHit = true;
				vNormal = IScene::GetInstance().GetTerrainNormal(vHit.x, vHit.z);
			}
		}
		// A zero mask skips the physics world altogether. Otherwise only the low 16 bits of the
		// mask are passed on.
		if (dwGroupMask != 0)
		{
			float fShape = 0.f;
			Vector3 vShapeHit, vShapeNormal;
			CBaseObject* pOwner = nullptr;
			if (IPhysicsWorldSeam::GetInstance().RaycastClosestShape(vOrigin, vDir, (int16_t)dwGroupMask, fMaxDistance, fShape, vShapeHit, vShapeNormal, pOwner)
				&& (!bHit || fShape < d))
			{
				d = fShape;
				vHit = vShapeHit;
				vNormal = vShapeNormal;
				pHitObject = pOwner;
				bHit = true;
			}
		}
		// A distance of -1 (no hit) or 0 is not a find, and a hit may lie up to 100 units past the
		// maximum. With a maximum of 200, a hit at 290 still counts.
		bool bFound = d > 0.f && d < fMaxDistance + 100.f;
		if (bTestCharacters)
		{
			CBaseObject* pBest = nullptr;
			float fBest = 100000.f;
			for (const PostRenderObject& entry : m_pSceneState->m_CharacterList)
			{
				CBaseObject* pObject = entry.m_pRenderObject;
				if (pObject == nullptr || !pObject->CanPick())
					continue;
				float t = 0.f;
				// Hits within one unit of the ray's start are ignored, so a character standing
				// there doesn't block the others.
				if (pObject->TestCollisionRay(vOrigin, vDir, &t) && t > 1.f && t < fBest)
				{
					fBest = t;
					pBest = pObject;
				}
			}
			if (pBest != nullptr)
			{
				bFound = true;
				if (!bHit || d < 0.f || d > fBest)
				{
					d = fBest;
					// For a character the hit point is its position, not the spot where the ray
					// enters it, and the normal simply points back along the ray. The distance is
					// still the one measured on the ray.
					vHit = ScenePickToFloat(pBest->GetPosition());
					vNormal = -vDir;
					pHitObject = pBest;
					bHit = true;
				}
			}
		}
		// Outputs are written only past this point, so a caller that ignores the return value must
		// set them beforehand, as PickObject does with its null pPhysics. A terrain hit does write
		// the object, as null.
		if (!bFound)
			return -1.f;
		if (pHitPoint != nullptr)
			*pHitPoint = vHit;
		if (pNormal != nullptr)
			*pNormal = vNormal;
		if (ppObject != nullptr)
			*ppObject = pHitObject;
		return d;
	}

	void CSceneObject::PickObject(int x, int y, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter)
	{
		CShapeRay ray;
		if (!GetScreenPickRay(x, y, ray))
		{
			if (ppObject != nullptr)
				*ppObject = nullptr;
			return;
		}
		PickObject(ray, ppObject, fMaxDistance, pFilter);
	}

	void CSceneObject::PickObject(const CShapeRay& ray, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter)
	{
		if (pFilter == nullptr)
			pFilter = &PickingAll;
		if (fMaxDistance <= 0.f)
			fMaxDistance = GetDefaultPickDistance();

		PickCandidate best;
		// The filter is asked once, with the probe, whether physics meshes matter at all. If it
		// refuses, the ray cast is skipped and the best starts empty.
		if (pFilter(&ScenePickPhysicsProbe()))
		{
			CBaseObject* pPhysics = nullptr;
			Vector3 vScratch;
			// Terrain takes part so that a mesh behind a hill isn't taken: a nearer terrain hit
			// leaves pPhysics null. Characters are left out here because the tile walk below finds
			// them.
			const float d = PickClosest(ray.mOrig, ray.mDir, &pPhysics, &vScratch, nullptr, false, fMaxDistance, m_dwPhysicsGroupMask, true);
			if (d > 0.f && pPhysics != nullptr && pFilter(pPhysics) && pPhysics->CanPick())
			{
				CShapeOBB box;
				pPhysics->GetViewClippingObject()->GetOBB(&box);
				best = PickCandidate{pPhysics, d, ScenePickSmallestExtent(box)};
			}
		}

		CRayCollider collider;
		collider.SetMaxDist(fMaxDistance);
		const Vector3 vOrigin = ScenePickToFloat(m_vRenderOrigin);
		const CShapeRay localRay(ray.mOrig - vOrigin, ray.mDir);
		// A sphere of half the range, centred halfway along the ray, just encloses the whole ray,
		// provided the direction has unit length. A range of 200 gives radius 100 around the point
		// 100 units along.
		const float fRadius = fMaxDistance * 0.5f;
		const Vector3 vCenter = ray.mOrig + ray.mDir * fRadius;
		WalkPickTiles(*m_pTileRoot, vCenter, fRadius, TileWalkOrder::SolidVisitorsFree, [&](CBaseObject* pObject) {
			if (!pObject->CanPick() || !pFilter(pObject) || pObject == best.pObject)
				return;
			// Meshes with static actors can be picked only through the ray cast above, which tests
			// their physics shapes. Their boxes would give a coarser hit here.
			if ((pObject->GetType() & 0x200) && pObject->GetStaticActorCount() > 0)
				return;
			IViewClippingObject* pClip = pObject->GetViewClippingObject();
			if (pClip == nullptr || !pClip->TestCollisionSphere(&vCenter, fRadius, 1))
				return;
			CShapeOBB box;
			pClip->GetOBB(&box);
			// The box moves by the same origin as localRay, so the distance along the ray is
			// unchanged. The sphere test before it needs the unshifted centre.
			box.mCenter -= vOrigin;
			float t = 0.f;
			if (!collider.Intersect(localRay, box, &t) || t > fMaxDistance)
				return;
			if (ScenePickIsCharacter(pObject) && t < 1.f)
				return;
			const PickCandidate candidate{pObject, t, ScenePickSmallestExtent(box)};
			if (PickCandidateWins(candidate, best))
				best = candidate;
		});
		if (CReport* pReport = CGlobals::GetReport())
			pReport->SetValue("picking", best.fDist);
		if (ppObject != nullptr)
			*ppObject = best.pObject;
	}

	int CSceneObject::SelectObject(int nGroup, const CShapeOBB& box, OBJECT_FILTER_CALLBACK pFilter)
	{
		// No filter selects nothing here, while PickObject and the GetObjects queries take a null
		// filter to mean every object.
		if (pFilter == nullptr)
			return 0;
		const Vector3 vOrigin = ScenePickToFloat(m_vRenderOrigin);
		CShapeOBB localBox = box;
		localBox.mCenter -= vOrigin;
		const Vector3 vCenter = box.GetCenter();
		const float fRadius = std::sqrt(box.GetExtents().x * box.GetExtents().x + box.GetExtents().z * box.GetExtents().z);
		int nCount = 0;
		WalkPickTiles(*m_pTileRoot, vCenter, fRadius, TileWalkOrder::SolidVisitorsFree, [&](CBaseObject* pObject) {
			if (!pObject->CanPick() || !pFilter(pObject))
				return;
			IViewClippingObject* pClip = pObject->GetViewClippingObject();
			if (pClip == nullptr || !pClip->TestCollisionSphere(&vCenter, fRadius, 1))
				return;
			CShapeOBB objectBox;
			pClip->GetOBB(&objectBox);
			objectBox.mCenter -= vOrigin;
			if (objectBox.IsInside(localBox))
				return;
			CSelectionManager::GetSingleton()->AddObject(pObject, nGroup);
			++nCount;
		});
		return nCount;
	}

	int CSceneObject::SelectObject(int nGroup, const CShapeSphere& sphere, OBJECT_FILTER_CALLBACK pFilter)
	{
		if (pFilter == nullptr)
			return 0;
		int nCount = 0;
		WalkPickTiles(*m_pTileRoot, sphere.mCenter, sphere.mRadius, TileWalkOrder::SolidVisitorsFree, [&](CBaseObject* pObject) {
			if (!pObject->CanPick() || !pFilter(pObject))
				return;
			IViewClippingObject* pClip = pObject->GetViewClippingObject();
			if (pClip == nullptr || !pClip->TestCollisionSphere(&sphere.mCenter, sphere.mRadius, 1))
				return;
			CSelectionManager::GetSingleton()->AddObject(pObject, nGroup);
			++nCount;
		});
		return nCount;
	}

	int CSceneObject::GetObjectsBySphere(std::list<CBaseObject*>& output, const Vector3& vCenter, float fRadius)
	{
		return GetObjectsBySphere(output, CShapeSphere(vCenter, fRadius), g_fncPickingAll);
	}

	// Appends to the output without clearing it and returns only the number added. Unlike
	// SelectObject it doesn't ask CanPick, so objects that can't be picked are listed too. The
	// list holds plain pointers and keeps no reference to the objects.
	int CSceneObject::GetObjectsBySphere(std::list<CBaseObject*>& output, const CShapeSphere& sphere, OBJECT_FILTER_CALLBACK pFilter)
	{
		if (pFilter == nullptr)
			pFilter = &PickingAll;
		int nCount = 0;
		WalkPickTiles(*m_pTileRoot, sphere.mCenter, sphere.mRadius, TileWalkOrder::FreeSolidVisitors, [&](CBaseObject* pObject) {
			IViewClippingObject* pClip = pObject->GetViewClippingObject();
			// The filter comes last, so it is called only for objects that touch the sphere.
			if (pClip == nullptr || !pClip->TestCollisionSphere(&sphere.mCenter, sphere.mRadius, 2) || !pFilter(pObject))
				return;
			output.push_back(pObject);
			++nCount;
		});
		return nCount;
	}

	int CSceneObject::GetObjectsByScreenRect(std::list<CBaseObject*>& output, const tagRECT& rect, OBJECT_FILTER_CALLBACK pFilter, float fMaxDistance)
	{
		if (rect.right <= rect.left || rect.bottom <= rect.top || !m_pCurrentCamera)
			return 0;
		IViewportManager* pManager = CGlobals::GetViewportManager();
		CViewportManager* pViewports = pManager != nullptr ? dynamic_cast<CViewportManager*>(pManager->GetAttributeObject()) : nullptr;
		if (pViewports == nullptr)
			return 0;
		if (pFilter == nullptr)
			pFilter = &PickingAll;
		const int points[5][2] = {{rect.left, rect.top}, {rect.right, rect.top}, {rect.right, rect.bottom}, {rect.left, rect.bottom}, {0, 0}};
		Vector3 vDirs[5];
		Vector3 vEye;
		for (int i = 0; i < 5; ++i)
		{
			int x = points[i][0], y = points[i][1], nWidth = 0, nHeight = 0;
			pViewports->GetPointOnViewport(x, y, &nWidth, &nHeight);
			m_pCurrentCamera->GetMouseRay(vEye, vDirs[i], x, y, (uint32_t)std::max(nWidth, 1), (uint32_t)std::max(nHeight, 1), nullptr);
		}
		// Because the frustum is static, the filter must not call this method again: the inner
		// call would add its planes to this query's and then remove them all. For the same reason
		// two threads can't run it at once.
		static CPortalFrustum frustum; // shared by every query; left without extra planes

		for (int i = 1; i <= 4; ++i)
		{
			// Each side plane contains the eye and two neighbouring corner rays, so their cross
			// product is its normal. The modulo closes the loop: the last pass pairs corner 0 with
			// corner 3.
			Vector3 n = vDirs[i % 4].crossProduct(vDirs[i - 1]);
			const float fLen = n.length();
			// Corner rays that are nearly parallel give a normal of almost no length, and dividing
			// by it would yield infinite or NaN values.
			if (fLen > 1e-8f)
				n /= fLen;
			frustum.AddCullingPlane(Plane(n, vEye), true);
		}
		Vector3 vAxis = vDirs[4];
		if (vAxis.length() > 1e-8f)
			vAxis.normalise();
		const float fFar = fMaxDistance > 0.f ? fMaxDistance : m_pCurrentCamera->GetFrustum()->GetAxisLength();
		frustum.AddCullingPlane(Plane(vAxis, vEye + vAxis * m_pCurrentCamera->GetNearPlane()), false);
		frustum.AddCullingPlane(Plane(-vAxis, vEye + vAxis * fFar), false);

		int nCount = 0;
		auto visit = [&](CBaseObject* pObject) {
			if (pObject == nullptr)
				return;
			IViewClippingObject* pClip = pObject->GetViewClippingObject();
			if (pClip != nullptr && frustum.CanSeeObject_CompleteCull(pClip, 4) && pFilter(pObject))
			{
				output.push_back(pObject);
				++nCount;
			}
		};
		// Searches the scene state's render lists, not the tiles, so only objects entered in these
		// lists can be found. An object present in two of them is reported and counted twice.
		for (const PostRenderObject& entry : m_pSceneState->m_OpaqueMeshList)
			visit(entry.m_pRenderObject);
		for (const AlphaPostRenderObject& entry : m_pSceneState->m_FadedMeshList)
			visit(entry.m_pRenderObject);
		for (const PostRenderObject& entry : m_pSceneState->m_CharacterList)
			visit(entry.m_pRenderObject);
		for (const PostRenderObject& entry : m_pSceneState->m_ZoneList)
			visit(entry.m_pRenderObject);
		for (const PostRenderObject& entry : m_pSceneState->m_PortalList)
			visit(entry.m_pRenderObject);
		// Must run before returning, or these planes would also cut the next query. The early
		// returns above need no cleanup because they come before the first plane is added.
		frustum.RemoveAllExtraCullingPlanes();
		return nCount;
	}
}
