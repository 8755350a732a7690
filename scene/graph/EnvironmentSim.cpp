/*
 * Advances one scene by a time step: physics, game clock, sentient game objects, missiles and time
 * of day. Animate clamps the step for Simulate, which has physics loaded near the player and the
 * camera, lets UpdateGameObjects decide who stays in the scene's sentient list, and then moves
 * those left in it. The two passes work together through each object's sim tag: the first sets 0
 * on what is to move, the second sets 255 on finished list objects and 1 on referenced objects it
 * moved.
 */
#include "scene/graph/EnvironmentSim.h"

#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "math/ShapeSphere.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "scene/object/GameObject.h"
#include "util/Logger.h"
#include "util/Report.h"

#include <vector>

namespace KelmEngine
{
	namespace
	{
		typedef std::vector<weak_ptr<IObject, CBaseObject>> SentientList;

		/** The game object of entry i, dropping dead entries (the last one moves into the gap) with a warning. */
		IGameObject* LiveSentientEntry(SentientList& list, size_t i)
		{
			// The entry moved into the gap is checked in turn under the same i, so null means that
			// i has reached the end of the list. The order of entries is not kept.
			while (i < list.size())
			{
				if (CBaseObject* pObject = list[i].get())
				{
					if (IGameObject* pGameObject = pObject->QueryIGameObject())
						return pGameObject;
				}
				list[i] = list.back();
				list.pop_back();
				CLogger::GetSingleton().WriteFormated("warn: invalid weak ref found in pScene->GetSentientObjects()\n");
			}
			return nullptr;
		}

		/** The game object behind a tagged reference of tag 0, or null. */
		IGameObject* TagZeroGameObject(const RefListItem& item)
		{
			if (item.m_tag != 0 || item.m_object == nullptr)
				return nullptr;
			CBaseObject* pObject = dynamic_cast<CBaseObject*>(item.m_object);
			return pObject ? pObject->QueryIGameObject() : nullptr;
		}

		/** Counts O when G senses it within G's sentient radius, and perceives it within the perceptive radius. */
		void Sense(IGameObject* pG, IGameObject* pO, float fDistSq)
		{
			if (!pG->IsSentientWith(pO))
				return;
			// Radii are squared to match fDistSq. At distance 5 with radii 10 and 4, 25 is within
			// 100 but not within 16: the object is counted but not perceived.
			const float r = pG->GetSentientRadius();
			if (fDistSq > r * r)
				return;
			pG->SetSentientObjCount(pG->GetSentientObjCount() + 1);
			const float p = pG->GetPerceptiveRadius();
			if (fDistSq <= p * p)
				pG->GetPerceivedObjects().push_back(pO->GetIdentifier());
		}

		// Height is left out, so an object straight above counts as being at distance 0.
		float DistanceSq2D(IGameObject* pO, float x, float z)
		{
			const DVector3 v = pO->GetPosition();
			const float dx = (float)v.x - x;
			const float dz = (float)v.z - z;
			return dx * dx + dz * dz;
		}
	}

	void CEnvironmentSim::Animate(double dTimeDelta)
	{
		Simulate(ClampStep(dTimeDelta));
	}

	void CEnvironmentSim::Simulate(double dTimeDelta)
	{
		// The scene's physics world starts with its first step, even while the
		// scene itself is not yet enabled.
		if (dTimeDelta > 0)
			StartPhysics();
		if (dTimeDelta <= 0 || m_pScene == nullptr || m_pScene->IsScenePaused() || !m_pScene->IsSceneEnabled())
			return;
		CFrameRateController* pGameTime = CFrameRateController::GetGlobal(CFrameRateController::FRC_GAME);
		if (pGameTime != nullptr && pGameTime->IsPaused())
			dTimeDelta = pGameTime->GetLastStep();
		StepPhysics(dTimeDelta);
		const float fDelta = (float)dTimeDelta;
		StepGameClock(fDelta);

		CShapeSphere spheres[2];
		int nSpheres = 0;
		if (CBaseObject* pPlayer = m_pScene->GetCurrentPlayer())
		{
			const DVector3 v = pPlayer->GetPosition();
			spheres[nSpheres++] = CShapeSphere(Vector3((float)v.x, (float)v.y, (float)v.z), 2.f * pPlayer->GetPhysicsRadius());
		}
		if (CBaseCamera* pCamera = m_pScene->GetCurrentCamera())
		{
			const DVector3& v = pCamera->GetEyePosition();
			spheres[nSpheres++] = CShapeSphere(Vector3((float)v.x, (float)v.y, (float)v.z), 2.f * pCamera->GetNearPlane());
		}
		CheckLoadPhysics(spheres, nSpheres);

		// Has to run before the loop below, which relies on the fresh tags and perceived lists.
		UpdateGameObjects();

		SentientList& list = m_pScene->GetSentientObjects();
		CTerrainTileRoot* pRoot = m_pScene->GetTileRoot();
		for (size_t i = 0; i < list.size(); ++i)
		{
			IGameObject* pG = LiveSentientEntry(list, i);
			if (pG == nullptr)
				break;
			// An object met again in the same pass, for example through a second list entry,
			// already carries 255 and is skipped.
			if (pG->GetSimTag() == 255)
				continue;
			m_pScene->SetCurrentActor(pG);
			// Tag 1 comes from the reference loop below: such an object has already walked, so it
			// gets its AI and frame events but does not walk twice.
			if (pG->GetSimTag() == 0)
			{
				pG->PathFinding(dTimeDelta);
				pG->AnimateBiped(dTimeDelta, false);
			}
			if (IGameObject::IAIModule* pAI = pG->GetAIModule())
				pAI->FrameMove(fDelta);
			if (pG->GetNumOfPerceivedObject() > 0)
				pG->On_Perception();
			pG->On_FrameMove();
			pG->SetSimTag(255);
			for (int k = 0; k < pG->GetRefObjNum(); ++k)
			{
				IGameObject* pR = TagZeroGameObject(*pG->GetRefObject(k));
				// A global object that is not sentient is moved here by an object that refers to
				// it; tag 1 then keeps a second referrer from moving it again.
				if (pR == nullptr || pR->IsSentient() || !pR->IsGlobal() || pR->GetSimTag() != 0)
					continue;
				const DVector3 v = pR->GetPosition();
				if (pRoot != nullptr)
				{
					if (CTerrainTile* pTile = pRoot->GetTileByPoint((float)v.x, (float)v.z))
						pR->SetTileContainer(pTile);
				}
				m_pScene->SetCurrentActor(pR);
				pR->PathFinding(dTimeDelta);
				pR->AnimateBiped(dTimeDelta, false);
				pR->SetSimTag(1);
			}
		}

		if (CGlobals::WillGenReport())
		{
			if (CReport* pReport = CGlobals::GetReport())
				pReport->SetValue("sentient objects", (double)list.size());
		}

		// the unfinished missiles fly, then the sun's clock moves on
		for (const ref_ptr<CMissileObject>& pMissile : m_pScene->GetMissiles())
			if (!pMissile->IsExploded())
				pMissile->Animate(dTimeDelta, 0);
		m_pScene->GetSunLight()->AdvanceTimeOfDay(fDelta);
	}

	// Walks the tile tree level by level from the root's children, following tiles near a sphere,
	// and loads physics for objects there that touch one. Tiles are tested with a fixed radius of
	// 50, objects with the sphere's own. The static queue is shared by all calls, so two must not
	// overlap.
	void CEnvironmentSim::CheckLoadPhysics(CShapeSphere* pSpheres, int nCount)
	{
		if (nCount <= 0 || m_pScene == nullptr || m_pScene->GetTileRoot() == nullptr)
			return;
		auto touchesSphere = [&](CBaseObject* pObject) {
			if (pObject == nullptr || !pObject->CanHasPhysics())
				return false;
			IViewClippingObject* pShape = pObject->GetViewClippingObject();
			for (int s = 0; s < nCount; ++s)
			{
				if (pShape->TestCollisionSphere(&pSpheres[s].mCenter, pSpheres[s].mRadius, 2))
					return true;
			}
			return false;
		};
		// breadth first through a queue kept between frames, so a frame allocates nothing
		static std::vector<CTerrainTile*> s_queue;
		std::vector<CTerrainTile*>& queue = s_queue;
		queue.clear();
		size_t head = 0;
		CTerrainTile* pTile = m_pScene->GetTileRoot();
		for (;;)
		{
			for (int c = 0; c < 4; ++c)
			{
				CTerrainTile* pChild = pTile->GetSubTile(c);
				if (pChild == nullptr)
					continue;
				for (int s = 0; s < nCount; ++s)
				{
					if (pChild->TestCollisionSphere(&pSpheres[s].mCenter, 50.f))
					{
						queue.push_back(pChild);
						// One touching sphere is enough; without the break a tile near both would
						// be queued twice.
						break;
					}
				}
			}
			if (head == queue.size())
				break;
			pTile = queue[head++];
			for (size_t k = 0; k < pTile->m_listFreespace.size(); ++k)
			{
				CBaseObject* pObject = pTile->m_listFreespace[k];
				if (touchesSphere(pObject))
					pObject->LoadPhysics();
			}
			for (auto& visitor : pTile->GetVisitors())
			{
				CBaseObject* pObject = visitor.get();
				if (touchesSphere(pObject))
					pObject->LoadPhysics();
			}
		}
	}

	// Rebuilds the count and perceived list of each sentient object from the tiles around it,
	// wakes visitors that sense it, and drops objects that sense nobody and are not always
	// sentient.
	void CEnvironmentSim::UpdateGameObjects()
	{
		if (m_pScene == nullptr)
			return;
		SentientList& list = m_pScene->GetSentientObjects();
		CTerrainTileRoot* pRoot = m_pScene->GetTileRoot();
		size_t i = 0;
		for (;;)
		{
			IGameObject* pG = LiveSentientEntry(list, i);
			if (pG == nullptr)
				break;
			pG->SetSentientObjCount(0);
			pG->GetPerceivedObjects().clear();
			const DVector3 vPos = pG->GetPosition();
			const float x = (float)vPos.x;
			const float z = (float)vPos.z;
			CTerrainTile* pContainer = pRoot ? pRoot->GetTileByPoint(x, z) : nullptr;
			// An object on no tile keeps a count of 0, so it leaves the list below unless it is
			// always sentient.
			if (pContainer != nullptr)
			{
				pG->SetTileContainer(pContainer);
				// At most nine tiles are visited; those of the container's size other
				// than the container itself cannot repeat and are not compared.
				CTerrainTile* visited[9];
				int nVisited = 0;
				const Vector3 vCenter(x, (float)vPos.y, z);
				for (int d = 0; d < 9; ++d)
				{
					CTerrainTile* pA = pRoot->GetAdjacentTile(vCenter, (CTerrainTileRoot::DIRECTION)d, 0.f);
					if (pA == nullptr)
						continue;
					// A tile larger than the container can be the neighbour in several directions;
					// visiting it twice would count its objects twice.
					if (pA == pContainer || pA->GetRadius() != pContainer->GetRadius())
					{
						bool bSeen = false;
						for (int k = 0; k < nVisited && !bSeen; ++k)
							bSeen = visited[k] == pA;
						if (bSeen)
							continue;
					}
					auto& visitors = pA->GetVisitors();
					for (auto it = visitors.begin(); it != visitors.end();)
					{
						CBaseObject* pVisitor = it->get();
						if (pVisitor == nullptr)
						{
							it = visitors.erase(it);
							continue;
						}
						// Advanced before the tests, so that each continue below goes on with the
						// next visitor.
						++it;
						IGameObject* pO = pVisitor->QueryIGameObject();
						if (pO == nullptr || pO == pG)
							continue;
						const float fDistSq = DistanceSq2D(pO, x, z);
						// Waking looks from the other side: pO has to sense pG within its own
						// radius, whatever the radius of pG is.
						if (!pO->IsSentient() && pO->IsSentientWith(pG))
						{
							const float r = pO->GetSentientRadius();
							if (fDistSq <= r * r)
								m_pScene->AddSentientObject(pO, false);
						}
						Sense(pG, pO, fDistSq);
					}
					if (pA != pRoot)
					{
						// Solid objects are sensed but, unlike visitors, not added to the sentient
						// list here.
						for (size_t k = 0; k < pA->m_listSolidObj.size(); ++k)
						{
							CBaseObject* pSolid = pA->m_listSolidObj[k];
							IGameObject* pO = pSolid ? pSolid->QueryIGameObject() : nullptr;
							if (pO == nullptr || pO == pG)
								continue;
							Sense(pG, pO, DistanceSq2D(pO, x, z));
						}
					}
					if (nVisited < 9)
						visited[nVisited++] = pA;
				}
			}
			if (pG->GetSentientObjCount() > 0 || pG->IsAlwaysSentient())
			{
				pG->SetSimTag(0);
				// References get 0 as well, which lets Simulate move the global ones that are not
				// sentient themselves.
				for (int k = 0; k < pG->GetRefObjNum(); ++k)
				{
					if (IGameObject* pR = TagZeroGameObject(*pG->GetRefObject(k)))
						pR->SetSimTag(0);
				}
				++i;
			}
			else
			{
				pG->On_LeaveSentientArea();
				// The last entry takes this place and i is not raised, so that entry is examined
				// next.
				list[i] = list.back();
				list.pop_back();
			}
		}
	}
}
