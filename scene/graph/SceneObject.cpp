/*
 * Runs the root scene: it files objects, routes input and turns the world into sorted draw lists
 * each time a frame is prepared. Tile objects go to the tile root and other objects to a container
 * named after their class, and detaching follows the same split. Animate first empties the dead
 * object pool, then moves the camera and the class containers. PrepareRender resets the
 * SceneState, walks tiles, missiles and children, and sorts the lists that PrepareRenderObject
 * fills. The current player, the current camera and that one SceneState are shared by nearly all
 * of these steps. RestoreDeviceObjects must have run and the scene must be enabled before Animate
 * does more than remove the dead.
 */
#include "scene/graph/SceneObject.h"
#include "scene/object/ManagedLoader.h"
#include "util/Report.h"
#include "scene/ISceneBlockWorld.h"
#include "app/IScenePhysics.h"
#include "renderer/EffectManager.h"
#include "renderer/ShadowMap.h"
#include "scene/IBipedCharacter.h"
#include "scene/effects/OceanManager.h"
#include "scene/effects/SceneEffectScene.h"

#include "app/Event.h"
#include "app/EventBinding.h"
#include "app/EventIds.h"
#include "app/EventsCenter.h"
#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/ShapeAABB.h"
#include "math/Vector4.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/SceneState.h"
#include "scene/camera/AutoCamera.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/draw/SceneDebugDrawing.h"
#include "scene/graph/MiniSceneGraph.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/RenderListOrder.h"
#include "scene/graph/SelectionManager.h"
#include "scene/graph/TerrainTile.h"
#include "scene/graph/ZoneNode.h"
#include "scene/light/LightManager.h"
#include "scene/object/ContainerObject.h"
#include "scene/object/GameObject.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>

namespace KelmEngine
{
	// Shared by all scenes: the "ForceExportPhysics" field reads and writes this variable and
	// ignores the scene it is called on.
	bool g_bForceExportMeshPhysics = false;

	namespace
	{
		// The scene constructed last. A destructor clears it only when it still points at the
		// dying scene, so an older scene going away doesn't unhook a newer one.
		CSceneObject* g_pRootSceneInstance = nullptr;

		/** The last mouse-down seen by any scene, kept across input steps so that a click
		* may complete in a later step; and whether the mouse was locked since then. */
		struct SceneMouseDownRecord
		{
			int32_t message = 0;
			int32_t x = 0;
			int32_t y = 0;
			// Sticky: each mouse message ORs the lock state in and only the next mouse-down starts
			// it afresh, so a lock that came and went between down and up still cancels the click.
			bool lockedSinceDown = false;
		};
		SceneMouseDownRecord g_sceneLastMouseDown;

		/** Wheel steps of a wheel delta: whole notches of 120, at least one step either way. */
		int SceneWheelSteps(int32_t nDelta)
		{
			// Integer division drops the remainder towards zero: 250 gives 2 and -250 gives -2.
			// Small deltas from a fine wheel would all become 0 this way, so 60 is reported as 1
			// and -60 as -1.
			if (nDelta > 119 || nDelta < -119)
				return nDelta / 120;
			return nDelta > 0 ? 1 : -1;
		}

		// A bit of GetType(), tested with &. It is not comparable with the values of GetMyType(),
		// which are ordered and tested with >= _Biped.
		constexpr uint32_t kSceneClassManagedLoader = 0x20000;
		/** Rows of the scene's second attribute column. */
		constexpr int SceneModelRowCount = 14;
		constexpr uint32_t kSceneClassZone = 0x40000;
		constexpr uint32_t kSceneClassPortal = 0x80000;

		float SceneClamp01(float v)
		{
			return v < 0.f ? 0.f : (v > 1.f ? 1.f : v);
		}

		/** Distance between the object's centre and the eye. */
		float SceneEyeDistance(IViewClippingObject* pObject, const DVector3& vEye)
		{
			// The subtraction is done in doubles and only the final length is narrowed, so two
			// points far from the world origin but close together still give an exact enough
			// distance.
			const DVector3 c = pObject->GetObjectCenter();
			const double dx = c.x - vEye.x, dy = c.y - vEye.y, dz = c.z - vEye.z;
			return (float)std::sqrt(dx * dx + dy * dy + dz * dz);
		}
	}

	CSceneObject::CSceneObject()
	{
		m_pSceneState = new SceneState(this);
		// The default reach of the tile walk. PrepareTileObjects uses it unless culling flag 16 or
		// 8 selects another radius.
		m_pSceneState->m_fViewRadius = 40.f;
		m_pBatchedDrawer = std::make_unique<CBatchedElementDraw>();
		m_pSceneState->SetBatchedElementDrawer(m_pBatchedDrawer.get());
		// Each proxy is given the address of a member container, so those containers have to live
		// as long as the proxies and are emptied in place by Cleanup rather than replaced.
		m_pCamerasProxy = new CArrayAttributeProxy<CAutoCamera>(&m_cameras, "cameras");
		m_pSkyMeshesProxy = new CRefVectorAttributeProxy<CSkyMesh>(&m_skies, "skymeshes");
		m_pMiniSceneGraphProxy = new CArrayAttributeProxy<CMiniSceneGraph>(&m_miniSceneGraphs, "miniSceneGraphs");
		m_pSentientObjectsProxy = new CWeakArrayAttributeProxy<IObject, CBaseObject>(&m_sentientObjects, "sentientGameObjects");
		m_pZonesProxy = new CMapAttributeProxy<CZoneNode>(&m_zones, "zones");
		m_pPortalsProxy = new CMapAttributeProxy<CPortalNode>(&m_portals, "portals");
		m_pManagedLoadersProxy = new CMapAttributeProxy<CManagedLoader>(&m_managedLoaders, "managedloader");
		m_pMissilesProxy = new CRefVectorAttributeProxy<CMissileObject>(&m_missiles, "missiles");
		m_pTileRoot = new CTerrainTileRoot();
		// The callback captures this scene by raw pointer, which is why the destructor takes it
		// back.
		m_pTileRoot->SetDetachGlobalCheck([this](CBaseObject* pObject) { return CanDetachGlobal(pObject); });
		m_pGlobalTerrain = ISceneTerrain::Create();
		ISceneTerrain::SetInstance(m_pGlobalTerrain.get());
		SetMyType(_Scene);
		g_pRootSceneInstance = this;
		CEventBinding::GetDefaultBinding(); // builds the event name tables on first use
		m_pEventBinding = std::make_unique<CEventBinding>();
		m_pEventBinding->InitEventMappingTable(false);
		m_pEventBinding->EnableKeyboard();
		m_pEventBinding->EnableMouse();
		m_pEventBinding->DefaultMap_Mouse();
		m_pEventBinding->DefaultMap_Text();
		LoadDefaultEventBinding();
		// Has to come last: it runs Cleanup, which uses the batched drawer, the scene state, the
		// terrain and the tile root without testing them for null.
		ResetScene();
	}

	CSceneObject::~CSceneObject()
	{
		// Runs while the terrain and the tile root still exist, as it cleans both of them.
		Cleanup();
		// Another scene may have installed its own terrain since; only this scene's terrain is
		// withdrawn, and before it is freed, so the instance doesn't dangle.
		if (&ISceneTerrain::GetInstance() == m_pGlobalTerrain.get())
			ISceneTerrain::SetInstance(nullptr);
		m_pGlobalTerrain.reset();
		// Should anyone else still hold the tile root, it must not call back into a scene that is
		// gone.
		m_pTileRoot->SetDetachGlobalCheck(nullptr);
		if (g_pRootSceneInstance == this)
			g_pRootSceneInstance = nullptr;
	}

	CSceneObject* CSceneObject::GetInstance()
	{
		return g_pRootSceneInstance;
	}

	// ---- life cycle ----

	void CSceneObject::ResetScene()
	{
		// Leaves the scene disabled. Nothing below enables it again, so after a reset Animate does
		// no more than remove dead objects until EnableScene is called.
		Cleanup();
		// the next world starts with no physics of the last one: no block or mesh shapes, no bodies
		if (m_pScenePhysics != nullptr)
			m_pScenePhysics->ResetPhysics();
		// Cleanup keeps its hold on the player, so the old world's character is let go here.
		m_pPlayer = nullptr;
		// The player's camera: an auto camera that scripts point at objects and switch between modes.
		ref_ptr<CAutoCamera> camera(new CAutoCamera());
		SetCurrentCamera(camera.get());
		// The camera is held twice: as the current camera, and in the list that the "cameras"
		// proxy shows.
		m_cameras.push_back(camera.get());
		m_pTileRoot->ResetTerrain(1280.f, 7);
		m_vRenderOrigin = DVector3(0.0, 0.0, 0.0);
		m_sConsoleString.clear();
		m_bShowMainPlayer = true;
	}

	// Empties the scene but leaves the scene object itself usable. The order matters: dead objects
	// go while the registries they are looked up in still exist, and the camera goes before the
	// tile root.
	void CSceneObject::Cleanup()
	{
		m_pBatchedDrawer->ClearAll();
		ISceneBlockWorld::Current().Cleanup();
		SetPersistent(true);
		m_bEnableScene = false;
		// DeleteObject searches the zones, portals, loaders and containers, so the pool is worked
		// off before any of these is cleared.
		RemoveDeadObjects();
		m_portals.clear();
		m_zones.clear();
		CSelectionManager::GetSingleton()->ClearGroup(-1);
		m_scripts.clear();
		m_pGlobalTerrain->Cleanup();
		m_pSceneState->Cleanup();
		m_missiles.clear();
		m_managedLoaders.clear();
		m_sentientObjects.clear();
		m_cameras.clear();
		// Without a current camera CanDetachGlobal agrees to everything, so by the time the tile
		// root is cleaned even the player may be removed. With the camera still set, the last
		// character would be refused.
		m_pCurrentCamera.reset();
		// Someone outside may still hold a graph after the list is cleared, so each one is reset
		// explicitly instead of counting on its release.
		for (CMiniSceneGraph* pGraph : m_miniSceneGraphs)
			pGraph->Reset();
		m_miniSceneGraphs.clear();
		m_skies.clear();
		DestroyChildren();
		m_pTileRoot->Cleanup();
		if (m_pScenePhysics != nullptr)
			m_pScenePhysics->ExitPhysics();
	}

	// ---- mini scene graphs ----

	CMiniSceneGraph* CSceneObject::GetMiniSceneGraph(const std::string& sName)
	{
		// A linear search that returns the first match. An unknown name is not an error: the graph
		// is created below, so the result is never null and a mistyped name leaves a new empty
		// graph behind.
		for (CMiniSceneGraph* pGraph : m_miniSceneGraphs)
		{
			if (pGraph->GetIdentifier() == sName)
				return pGraph;
		}
		ref_ptr<CMiniSceneGraph> pGraph(new CMiniSceneGraph());
		pGraph->SetIdentifier(sName);
		// This graph starts hidden, and PrepareMiniSceneGraphObjects passes over it until
		// something makes it visible.
		if (sName == "_ps")
			pGraph->SetVisibility(false);
		m_miniSceneGraphs.push_back(pGraph.get());
		return pGraph.get();
	}

	// Removes all graphs of that name and returns how many went. An empty name or "*" matches
	// every graph. With graphs a, b, a the name "a" returns 2 and leaves b.
	int CSceneObject::DeleteMiniSceneGraph(const std::string& sName)
	{
		const bool bAll = sName.empty() || sName == "*";
		int nCount = 0;
		for (size_t i = 0; i < m_miniSceneGraphs.size();)
		{
			if (bAll || m_miniSceneGraphs[i]->GetIdentifier() == sName)
			{
				// The index stays put after an erase, because another graph now stands at this
				// position and would otherwise be missed.
				m_miniSceneGraphs.erase(i);
				++nCount;
			}
			else
				++i;
		}
		return nCount;
	}

	// Joins the names with a comma after each one, so graphs a and b give "a,b,". The pointer
	// refers to a member string and holds only until the next call, or until the scene dies.
	const char* CSceneObject::GetAllMiniSceneGraphNames()
	{
		m_sMiniSceneGraphNames.clear();
		for (CMiniSceneGraph* pGraph : m_miniSceneGraphs)
		{
			m_sMiniSceneGraphNames += pGraph->GetIdentifier();
			m_sMiniSceneGraphNames += ',';
		}
		return m_sMiniSceneGraphNames.c_str();
	}

	CMiniSceneGraph* CSceneObject::GetMiniSceneGraphAt(int nIndex) const
	{
		// An index outside the list, negative ones included, gives null rather than an error.
		return nIndex >= 0 && nIndex < (int)m_miniSceneGraphs.size() ? m_miniSceneGraphs[(size_t)nIndex] : nullptr;
	}

	void CSceneObject::InitDeviceObjects()
	{
		CBaseObject::InitDeviceObjects();
		// effects read this scene from now on
		CSceneEffectScene::Attach();
		GetGlobalTerrain().InitDeviceObjects();
		COceanManager::GetInstance()->InitDeviceObjects();
		ISceneBlockWorld::Current().InitDeviceObjects();
		for (const ref_ptr<CSkyMesh>& pSky : m_skies)
			pSky->InitDeviceObjects();
	}

	void CSceneObject::RestoreDeviceObjects()
	{
		CBaseObject::RestoreDeviceObjects();
		GetGlobalTerrain().RestoreDeviceObjects();
		COceanManager::GetInstance()->RestoreDeviceObjects();
		ISceneBlockWorld::Current().RestoreDeviceObjects();
		// The gate for HandleUserInput and Animate. It is set here and not in InitDeviceObjects,
		// and cleared in DeleteDeviceObjects; InvalidateDeviceObjects leaves it standing.
		m_bInitialized = true;
	}

	void CSceneObject::InvalidateDeviceObjects()
	{
		CBaseObject::InvalidateDeviceObjects();
		GetGlobalTerrain().InvalidateDeviceObjects();
		COceanManager::GetInstance()->InvalidateDeviceObjects();
		ISceneBlockWorld::Current().InvalidateDeviceObjects();
		for (CMiniSceneGraph* pGraph : m_miniSceneGraphs)
			pGraph->InvalidateDeviceObjects();
	}

	void CSceneObject::DeleteDeviceObjects()
	{
		CBaseObject::DeleteDeviceObjects();
		GetGlobalTerrain().DeleteDeviceObjects();
		ISceneBlockWorld::Current().DeleteDeviceObjects();
		for (const ref_ptr<CSkyMesh>& pSky : m_skies)
			pSky->DeleteDeviceObjects();
		for (CMiniSceneGraph* pGraph : m_miniSceneGraphs)
			pGraph->DeleteDeviceObjects();
		m_bInitialized = false;
	}

	void CSceneObject::RendererRecreated()
	{
		// the mini scene graphs first, the scene's own objects after them, the terrain last
		for (CMiniSceneGraph* pGraph : m_miniSceneGraphs)
			pGraph->RendererRecreated();
		CBaseObject::RendererRecreated();
		ISceneBlockWorld::Current().RendererRecreated();
		for (const ref_ptr<CSkyMesh>& pSky : m_skies)
			pSky->RendererRecreated();
		GetGlobalTerrain().RendererRecreated();
	}

	void CSceneObject::PrepareMiniSceneGraphObjects(CBaseCamera* pCamera, SceneState* pState)
	{
		if (!m_bEnableMiniSceneGraph)
			return;
		// PrepareRenderObject stamps this value on most entries it files, so everything prepared
		// under a mini scene graph carries -1 instead of 0. It must go back to 0 at the end, or
		// the tile objects prepared afterwards would carry -1 too.
		pState->m_nDefaultOcclusion = -1;
		// Preparing may create or delete graphs: read by index against the live count.
		for (size_t i = 0; i < m_miniSceneGraphs.size(); ++i)
		{
			// Holds the graph during its own walk, since an object being prepared may delete it
			// from the list.
			ref_ptr<CMiniSceneGraph> pGraph(m_miniSceneGraphs[i]);
			// A graph with its own camera enabled is left out of this pass, as are hidden graphs.
			if (pGraph->IsVisible() && !pGraph->IsCameraEnabled())
				PrepareChildren(pGraph.get(), pCamera, pState);
		}
		pState->m_nDefaultOcclusion = 0;
	}

	// ---- membership ----

	CManagedLoader* CSceneObject::CreateManagedLoader(const std::string& sName)
	{
		// The lookup inserts an empty entry for a new name, which is filled straight away. The
		// loader is named after its key because attaching, detaching and deleting all find it
		// again by its identifier.
		ref_ptr<CManagedLoader>& pLoader = m_managedLoaders[sName];
		if (!pLoader)
		{
			pLoader = new CManagedLoader();
			pLoader->SetIdentifier(sName);
		}
		return pLoader.get();
	}

	CManagedLoader* CSceneObject::GetManagedLoader(const std::string& sName)
	{
		auto it = m_managedLoaders.find(sName);
		return it != m_managedLoaders.end() ? it->second.get() : nullptr;
	}

	bool CSceneObject::DeleteManagedLoader(const std::string& sName)
	{
		auto it = m_managedLoaders.find(sName);
		if (it == m_managedLoaders.end())
			return false;
		// the entry goes first: releasing the loader may reach back into the scene
		ref_ptr<CManagedLoader> pLoader = std::move(it->second);
		m_managedLoaders.erase(it);
		return true;
	}

	// Returns the place where the object was filed, or null for a null object or a loader whose
	// name is not registered. The class bits are tested before the tile test, so a loader is never
	// filed itself.
	IAttributeFields* CSceneObject::AttachObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return nullptr;
		if ((uint32_t)pObject->GetType() & kSceneClassManagedLoader)
		{
			// a registered loader puts its members into the scene; the loader itself stays out
			CManagedLoader* pLoader = GetManagedLoader(pObject->GetIdentifier());
			// The registered loader is looked up by name, and it is that one, not the object
			// passed in, whose members are attached.
			if (pLoader == nullptr)
				return nullptr;
			pLoader->AttachObjectsToScene();
			return m_pTileRoot.get();
		}
		if (pObject->IsTileObject())
		{
			return pObject->IsGlobal() ? m_pTileRoot->AttachGlobalObject(pObject) : m_pTileRoot->AttachLocalObject(pObject);
		}
		// The class name is the container's key. DetachObject and FindObjectByNameAndType build
		// the same key, so an object whose class name changed while attached would no longer be
		// found.
		const std::string sClass = pObject->GetAttributeClassName();
		CBaseObject* pContainer = GetChildByName(sClass);
		if (pContainer == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("info: Object container automatically created for class: %s \n", sClass.c_str());
			ref_ptr<CContainerObject> container(new CContainerObject());
			container->SetIdentifier(sClass);
			AddChild(container.get());
			pContainer = container.get();
		}
		pContainer->AddChild(pObject);
		return pContainer;
	}

	// True means that the object itself was taken out of a list. A loader gives false even when
	// its members were detached, and so does an object that was not filed where its type says it
	// should be.
	bool CSceneObject::DetachObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return false;
		if ((uint32_t)pObject->GetType() & kSceneClassManagedLoader)
		{
			if (CManagedLoader* pLoader = GetManagedLoader(pObject->GetIdentifier()))
				pLoader->DetachObjectsFromScene();
			return false;
		}
		pObject->CompressObject(CompressOption_All);
		if (pObject->IsTileObject())
			return m_pTileRoot->DetachObject(pObject);
		CBaseObject* pContainer = GetChildByName(pObject->GetAttributeClassName());
		return pContainer != nullptr && pContainer->RemoveChild(pObject);
	}

	// Always returns true, for null as well, so the result doesn't tell whether anything was
	// removed.
	bool CSceneObject::DeleteObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return true;
		const uint32_t dwClass = (uint32_t)pObject->GetType();
		if (dwClass & kSceneClassManagedLoader)
		{
			DeleteManagedLoader(pObject->GetIdentifier());
			return true;
		}
		if (dwClass & kSceneClassZone)
		{
			// Compares pointers instead of looking up the name, so the zone is found even if its
			// identifier no longer equals its key, and under each key it is registered with.
			for (auto it = m_zones.begin(); it != m_zones.end();)
			{
				if (it->second.get() == pObject)
				{
					// Goes to the pool before the map lets go of its reference, because pObject is
					// still used by the detach further down.
					pObject->AddToAutoReleasePool();
					it = m_zones.erase(it);
				}
				else
					++it;
			}
		}
		if (dwClass & kSceneClassPortal)
		{
			for (auto it = m_portals.begin(); it != m_portals.end();)
			{
				if (it->second.get() == pObject)
				{
					pObject->AddToAutoReleasePool();
					it = m_portals.erase(it);
				}
				else
					++it;
			}
		}
		// Zones and portals reach this point too, since one may be filed in the tile root or a
		// container besides its registry.
		DetachObject(pObject);
		// Drops pending scripts of the removed owner. The detach may have released the last
		// reference, so from here on the pointer is only compared and not followed.
		m_scripts.erase(std::remove_if(m_scripts.begin(), m_scripts.end(), [pObject](const PendingScript& s) { return s.owner == pObject; }), m_scripts.end());
		return true;
	}

	void CSceneObject::AddToDeadObjectPool(CBaseObject* pObject)
	{
		// An object that is filed nowhere has nothing to be removed from, so it is ignored here,
		// as is null.
		if (pObject != nullptr && (pObject->GetParent() != nullptr || pObject->GetTileContainer() != nullptr))
			m_deadObjects.push_back(pObject);
	}

	// Works off the pool at the start of Animate and inside Cleanup, points where no list of
	// objects is being walked by this class.
	void CSceneObject::RemoveDeadObjects()
	{
		// Deleting may add to the pool again: work on a snapshot.
		std::vector<ref_ptr<CBaseObject>> pool;
		pool.reserve(m_deadObjects.size());
		for (CBaseObject* pObject : m_deadObjects)
			pool.emplace_back(pObject);
		// Emptied before the first removal, so objects added during the loop stay in the pool for
		// the next call instead of being wiped with the old ones.
		m_deadObjects.clear();
		for (const ref_ptr<CBaseObject>& pObject : pool)
		{
			// An object may have been revived after it was put into the pool; it is then left
			// where it is.
			if (!pObject->IsDead())
				continue;
			// An object with a parent is taken straight from that parent. The others go through
			// DeleteObject, which finds the right list from their type.
			if (CBaseObject* pParent = pObject->GetParent())
			{
				pParent->RemoveChild(pObject.get(), false);
				pObject->SetParent(nullptr);
			}
			else
				DeleteObject(pObject.get());
		}
	}

	CBaseObject* CSceneObject::GetGlobalObject(const std::string& sName)
	{
		return m_pTileRoot->GetGlobalObject(sName);
	}

	CBaseObject* CSceneObject::GetLocalObject(const std::string& sName, const Vector3& vPos)
	{
		return m_pTileRoot->GetLocalObject(sName, vPos);
	}

	CBaseObject* CSceneObject::GetLocalObject(const Vector3& vPos, float fEpsilon)
	{
		return m_pTileRoot->GetLocalObject(vPos, fEpsilon);
	}

	CBaseObject* CSceneObject::GetObject(const std::string& sName, const Vector3& vPos, bool bGlobal)
	{
		return bGlobal ? GetGlobalObject(sName) : GetLocalObject(sName, vPos);
	}

	CBaseObject* CSceneObject::GetObjectByViewBox(const CShapeAABB& box)
	{
		return m_pTileRoot->GetObjectByViewBox(box);
	}

	CBaseObject* CSceneObject::FindObjectByNameAndType(const std::string& sName, const std::string& sClassName)
	{
		// Looks in the container of that class, then for the name within it. AttachObject files
		// tile objects elsewhere, so they are not to be found this way.
		CBaseObject* pContainer = GetChildByName(sClassName);
		return pContainer != nullptr ? pContainer->GetChildByName(sName) : nullptr;
	}

	// Lets global characters near a terrain change react. Local tile objects are not visited.
	void CSceneObject::OnTerrainChanged(const Vector3& vCenter, float fRadius)
	{
		// Moving a character may refile it in the global list: walk a held copy.
		std::vector<ref_ptr<CBaseObject>> globals;
		for (CBaseObject* pObject : m_pTileRoot->m_listSolidObj)
			globals.emplace_back(pObject);
		for (const ref_ptr<CBaseObject>& pObject : globals)
		{
			// The type test relies on the order of the enum, with _Biped and everything after it
			// counting as characters, and it runs first because it is cheaper than the sphere
			// test.
			if (pObject->GetMyType() < _Biped || !pObject->TestCollisionSphere(&vCenter, fRadius, 1))
				continue;
			const DVector3 p = pObject->GetPosition();
			// With ground at 8, a character at height 10 starts to fall, while one at 8 or below
			// is lifted to the surface instead of being left inside it.
			if (p.y > (double)m_pGlobalTerrain->GetElevation((float)p.x, (float)p.z))
			{
				if (IBipedCharacter* pCharacter = pObject->QueryBipedCharacter())
					pCharacter->FallDown();
			}
			else
				pObject->SnapToTerrainSurface(false);
		}
	}

	void CSceneObject::DestroyObjectByName(const char* sName)
	{
		// The literal is a single backslash, and it empties the entire scene. Any other name, and
		// null, is passed to the tile root.
		if (sName != nullptr && std::string(sName) == "\\")
			Cleanup();
		else
			m_pTileRoot->DestroyObjectByName(sName);
	}

	// Asked by the tile root through the callback set in the constructor. Any object other than
	// the player may go. The player may go only when another global character can take over, and
	// then the role and the camera move to it at once; a sole character is refused.
	bool CSceneObject::CanDetachGlobal(CBaseObject* pObject)
	{
		if (pObject != m_pPlayer.get() || !m_pCurrentCamera)
			return true;
		CBaseObject* pNext = GetNextPlayer(pObject);
		if (pNext == nullptr)
			return false;
		m_pPlayer = pNext;
		m_pCurrentCamera->SetFollowTarget(pNext);
		return true;
	}

	// ---- input ----

	void CSceneObject::ClearParticles()
	{
		// Missiles go together with the particles. Each system is told to drop its instances
		// before the list forgets it, as the system itself may outlive the list.
		m_missiles.clear();
		for (ParticleSystemRef& system : m_pSceneState->m_ParticleSystemList)
			system->ClearAllInstances();
		m_pSceneState->m_ParticleSystemList.clear();
	}

	void CSceneObject::LoadDefaultEventBinding()
	{
		if (m_pEventBinding)
			m_pEventBinding->MapEvent(218, 16);
	}

	// Turns the messages left over by the GUI into scene events. Key events fire while the list is
	// read; mouse events are collected, the first of each kind per call, and fired afterwards in
	// the order down, move, up, click, wheel. Returns false when nothing was looked at because the
	// scene is not initialised or input is blocked.
	bool CSceneObject::HandleUserInput(IGUIRoot* pGUI)
	{
		if (!m_bInitialized || m_bBlockInput)
			return false;
		const CEventBinding& binding = *m_pEventBinding;
		std::unique_ptr<MouseEvent> pDown, pUp, pMove, pClick, pWheel;
		CEventsCenter* pEvents = CEventsCenter::GetInstance();
		const bool bMouse = pGUI != nullptr && pGUI->HasMouseDevice();
		if (bMouse)
		{
			for (const GUILeftoverMessage& msg : pGUI->GetLeftoverMessages())
			{
				// Ids outside the binding's table are no mouse or key message.
				if (msg.message < 0 || msg.message >= CEventBinding::MAX_EVENT_ID)
					continue;
				// While the scene is paused no mouse event is built, and the mouse-down record
				// isn't touched either.
				if (!m_bPauseScene && binding.IsMapTo(msg.message, EM_MOUSE))
				{
					SceneMouseDownRecord& last = g_sceneLastMouseDown;
					// Updated for every mouse message, not just for button messages, so that a
					// lock during a drag is noticed.
					last.lockedSinceDown = last.lockedSinceDown || pGUI->IsMouseLocked();
					if (!pDown && binding.IsMapTo(msg.message, EM_MOUSE_DOWN))
					{
						last.message = msg.message;
						last.x = msg.x;
						last.y = msg.y;
						// Overwrites what was just ORed in: a new press starts from the present
						// lock state.
						last.lockedSinceDown = pGUI->IsMouseLocked();
						pDown = std::make_unique<MouseEvent>(msg.message, msg.x, msg.y, IEvent::EVENT_MOUSE_DOWN);
					}
					else if (!pMove && binding.IsMapTo(msg.message, EM_MOUSE_MOVE))
					{
						// The coordinates of a move event are steps since the last reading, unlike
						// those of down and up events, which are positions.
						pMove = std::make_unique<MouseEvent>(msg.message, pGUI->GetMouseXDeltaSteps(), pGUI->GetMouseYDeltaSteps(), IEvent::EVENT_MOUSE_MOVE);
					}
					else if (!pUp && binding.IsMapTo(msg.message, EM_MOUSE_UP))
					{
						pUp = std::make_unique<MouseEvent>(msg.message, msg.x, msg.y, IEvent::EVENT_MOUSE_UP);
						// Widened to 64 bits before subtracting, so that extreme coordinates can't
						// overflow. Pressing at (100, 50) and releasing at (101, 50) gives 1 and
						// thus no click; a single unit of movement is enough to make it a drag.
						const int64_t nMoved = std::llabs((int64_t)msg.x - last.x) + std::llabs((int64_t)msg.y - last.y);
						if (!pClick && !last.lockedSinceDown && nMoved == 0)
							pClick = std::make_unique<MouseEvent>(msg.message, msg.x, msg.y, IEvent::EVENT_MOUSE);
					}
					else if (!pWheel && binding.IsMapTo(msg.message, EM_MOUSE_WHEEL))
					{
						// A wheel event has no position: the x slot carries the number of steps
						// and y is 0.
						pWheel = std::make_unique<MouseEvent>(msg.message, SceneWheelSteps(msg.param), 0, IEvent::EVENT_MOUSE_WHEEL);
					}
				}
				else if (binding.IsMapTo(msg.message, EM_KEY))
				{
					// Key messages reach scripts also while the scene is paused.
					pEvents->FireEvent(KeyEvent(msg.param, msg.message, (msg.param & 0x80) ? IEvent::EVENT_KEY : IEvent::EVENT_KEY_UP));
				}
			}
		}
		// Picking needs the full mask; with any other value the click is still fired below, but no
		// character gets On_Click. The character hears of the click before any listener does.
		if (m_dwMouseEventMask == 0xFFFF && pClick)
		{
			CBaseObject* pPicked = nullptr;
			PickObject(pClick->m_x, pClick->m_y, &pPicked, m_fOnClickDistance, &PickingFilterBiped);
			if (pPicked != nullptr && pPicked->GetMyType() >= _Biped && pPicked->QueryIGameObject() != nullptr)
				pPicked->QueryIGameObject()->On_Click(pClick->m_MouseState, pClick->m_x, pClick->m_y);
		}
		if (pDown)
			pEvents->FireEvent(*pDown);
		if (pMove)
			pEvents->FireEvent(*pMove);
		else if (bMouse && pGUI->IsMouseLocked() && pGUI->IsActive())
		{
			// A locked mouse may move without a move message arriving, so the deltas are polled
			// and sent as an event with message id 0. This happens only when no move message was
			// found, otherwise the same motion would be reported twice, and a mouse at rest fires
			// nothing.
			const int dx = pGUI->GetMouseXDeltaSteps(), dy = pGUI->GetMouseYDeltaSteps();
			if (dx != 0 || dy != 0)
				pEvents->FireEvent(MouseEvent(0, dx, dy, IEvent::EVENT_MOUSE_MOVE));
		}
		if (pUp)
			pEvents->FireEvent(*pUp);
		if (pClick)
			pEvents->FireEvent(*pClick);
		if (pWheel)
			pEvents->FireEvent(*pWheel);
		return true;
	}

	// Null asks for the current player. Otherwise it gives the character after pFrom, or null when
	// the search comes back to pFrom itself, which is how CanDetachGlobal learns that there is no
	// successor.
	CBaseObject* CSceneObject::GetNextPlayer(CBaseObject* pFrom)
	{
		if (pFrom == nullptr)
			return GetCurrentPlayer();
		CBaseObject* pNext = FindNextCharacter(pFrom);
		return pNext != pFrom ? pNext : nullptr;
	}

	// Searches the global list in a circle, beginning behind pFrom. Returns null when pFrom is not
	// in that list.
	CBaseObject* CSceneObject::FindNextCharacter(CBaseObject* pFrom)
	{
		const unordered_ref_array<CBaseObject>& globals = m_pTileRoot->m_listSolidObj;
		const int nCount = (int)globals.size();
		const int nStart = globals.find(pFrom);
		if (nStart < 0)
			return nullptr;
		// The count runs up to nCount inclusive, so pFrom is tried last and can be the result.
		// With 3 entries and a start at 2, the indices tried are 0, 1, 2.
		for (int k = 1; k <= nCount; ++k)
		{
			CBaseObject* pCandidate = globals[(size_t)((nStart + k) % nCount)];
			if (pCandidate->GetMyType() >= _Biped)
				return pCandidate;
		}
		return nullptr;
	}

	// Null is ignored, so the role can be handed over here but not cleared. The camera is not
	// touched; TogglePlayer and CanDetachGlobal redirect it themselves.
	void CSceneObject::SetCurrentPlayer(CBaseObject* pPlayer)
	{
		CBaseObject* pOld = m_pPlayer.get();
		if (pPlayer == nullptr || pPlayer == pOld)
			return;
		if (pOld != nullptr)
		{
			m_bCanShowMainPlayer = true;
			// Gives the former player its full opacity back, but leaves alone an object that has
			// no effect parameter block.
			if (pOld->GetEffectParamBlock(false) != nullptr)
				pOld->SetOpacity(1.f);
		}
		m_pPlayer = pPlayer;
		pPlayer->SetAlwaysSentient(true);
		pPlayer->MakeSentient(true);
	}

	// Switches control to the object referenced under tag 0 if that is a global character, and
	// otherwise to the next character in the global list. With no candidate the present player
	// stays and is returned; null means there was no player to begin with.
	CBaseObject* CSceneObject::TogglePlayer()
	{
		CBaseObject* pPlayer = GetCurrentPlayer();
		if (pPlayer == nullptr)
			return nullptr;
		CBaseObject* pCandidate = nullptr;
		if (RefListItem* pRef = pPlayer->GetRefObjectByTag(0))
		{
			// The reference may point at something that is not a scene object; the cast then gives
			// null and the list search takes over.
			CBaseObject* pRefObject = dynamic_cast<CBaseObject*>(pRef->m_object);
			if (pRefObject != nullptr && pRefObject->IsGlobal() && pRefObject->GetMyType() >= _Biped)
				pCandidate = pRefObject;
		}
		if (pCandidate == nullptr)
			pCandidate = FindNextCharacter(pPlayer);
		if (pCandidate == nullptr)
			return pPlayer;
		SetCurrentPlayer(pCandidate);
		if (m_pCurrentCamera)
			m_pCurrentCamera->SetFollowTarget(pCandidate);
		return GetCurrentPlayer();
	}

	// ---- registries ----

	CBaseObject* CSceneObject::CreateGetZoneNode(const std::string& sName)
	{
		// Creates the zone when it is asked for by a new name, so the result is never null. Use
		// GetZoneNode to test for a zone without making one.
		ref_ptr<CZoneNode>& zone = m_zones[sName];
		if (!zone)
		{
			// Named after its key, so that what the scene writes names it again.
			zone = new CZoneNode();
			zone->SetIdentifier(sName);
		}
		return zone.get();
	}

	CPortalNode* CSceneObject::CreateGetPortalNode(const std::string& sName)
	{
		ref_ptr<CPortalNode>& portal = m_portals[sName];
		if (!portal)
		{
			portal = new CPortalNode();
			portal->SetIdentifier(sName);
		}
		return portal.get();
	}

	CZoneNode* CSceneObject::GetZoneNode(const std::string& sName)
	{
		auto it = m_zones.find(sName);
		return it != m_zones.end() ? it->second.get() : nullptr;
	}

	CPortalNode* CSceneObject::GetPortalNode(const std::string& sName)
	{
		auto it = m_portals.find(sName);
		return it != m_portals.end() ? it->second.get() : nullptr;
	}

	void CSceneObject::SetCurrentCamera(CBaseCamera* pCamera)
	{
		if (m_pCurrentCamera.get() != pCamera)
			m_pCurrentCamera = pCamera;
	}

	void CSceneObject::RegenerateRenderOrigin(const DVector3& vPos)
	{
		// Cuts towards zero on each axis, so 12.7 becomes 12 and -12.7 becomes -12. The origin
		// therefore lies on whole units and stays the same for small moves within one unit.
		m_vRenderOrigin = DVector3(std::trunc(vPos.x), std::trunc(vPos.y), std::trunc(vPos.z));
	}

	int CSceneObject::GetFrameNumber()
	{
		return m_pSceneState->m_nFrameNumber;
	}

	// ---- environment ----

	uint32_t CSceneObject::PackSceneColor(const LinearColor& c)
	{
		// Clamped before packing, since a channel such as 1.5 doesn't fit the range that the
		// packed colour can hold.
		return (uint32_t)LinearColor(SceneClamp01(c.r), SceneClamp01(c.g), SceneClamp01(c.b), SceneClamp01(c.a));
	}

	LinearColor CSceneObject::GetBackGroundColor() const
	{
		LinearColor c(m_dwBackgroundColor);
		c.a = 1.f;
		return c;
	}

	LinearColor CSceneObject::GetFogColor() const
	{
		LinearColor c(m_dwFogColor);
		// The density darkens the colour on the way out and the stored value stays unscaled: a
		// channel of 0.8 at density 0.5 reads 0.4.
		return LinearColor(c.r * m_fFogDensity, c.g * m_fFogDensity, c.b * m_fFogDensity, 1.f);
	}

	LinearColor CSceneObject::GetClearColor() const
	{
		// An enabled scene clears to the scaled fog colour and a disabled one to the background
		// colour. Both come with alpha 1, which is then replaced by 0.
		LinearColor c = m_bEnableScene ? GetFogColor() : GetBackGroundColor();
		c.a = 0.f;
		return c;
	}

	void CSceneObject::SetAndRestoreFog(bool bEnable, uint32_t dwColor, float fStart, float fEnd, float fDensity)
	{
		m_bFogEnabled = bEnable;
		m_dwFogColor = dwColor;
		m_fFogStart = fStart;
		m_fFogEnd = fEnd;
		m_fFogDensity = fDensity;
	}

	// A request, not a command: asking for shadows with effect mapping 10 leaves them off. With no
	// effect manager the request is taken as it is.
	void CSceneObject::SetShadow(bool bOn)
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		// effect mappings of 19 and below have no shadow techniques
		m_bShadowsOn = bOn && (pManager == nullptr || pManager->GetDefaultEffectMapping() > 19);
		// The manager gets the outcome computed above, not the caller's wish, so both sides agree.
		if (pManager != nullptr)
			pManager->EnableUsingShadowMap(m_bShadowsOn);
		// Turning shadows on puts the texel size level back to 0, so a different level has to be
		// set after this call.
		if (m_bShadowsOn)
			SetShadowMapTexelSizeLevel(0);
	}

	bool CSceneObject::IsShadowMapEnabled()
	{
		// Can be false while the switch is on, once the sun's angle reaches 1.5 either way.
		// PrepareRenderObject tests the switch itself and goes on collecting casters and
		// receivers.
		return m_bShadowsOn && std::fabs(m_sunLight.GetSunAngle()) < 1.5f;
	}

	void CSceneObject::SetShadowMapTexelSizeLevel(int nLevel)
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		// Without a device or a manager there is no map to change, so the level is stored in the
		// static variable instead.
		if (CGlobals::GetRenderDevice() != nullptr && pManager != nullptr)
		{
			if (CShadowMap* pMap = pManager->GetShadowMap())
				pMap->SetShadowMapTexelSizeLevel(nLevel);
		}
		else
			CShadowMap::g_nShadowMapTexelSizeLevel = nLevel;
	}

	void CSceneObject::SetShadowMapTexelSize(int nWidth, int nHeight)
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (CShadowMap* pMap = pManager != nullptr ? pManager->GetShadowMap() : nullptr)
			pMap->SetShadowMapTexelSize(nWidth, nHeight);
	}

	void CSceneObject::SetCursor(const char* sFile, int16_t nHotX, int16_t nHotY)
	{
		m_sCursorFile = sFile != nullptr ? sFile : "";
		m_nCursorHotX = nHotX;
		m_nCursorHotY = nHotY;
	}

	const std::string& CSceneObject::GetCursor(int* pHotX, int* pHotY) const
	{
		if (pHotX != nullptr)
			*pHotX = m_nCursorHotX;
		if (pHotY != nullptr)
			*pHotY = m_nCursorHotY;
		return m_sCursorFile;
	}

	void CSceneObject::AddConsoleStr(const char* sText)
	{
		// The text is an argument and not the format string, so a percent sign in it is printed as
		// it is.
		CLogger::GetSingleton().WriteFormated("%s\n", sText != nullptr ? sText : "");
	}

	void CSceneObject::SetMaximumNumShadowCasters(int n)
	{
		// Zero or less also switches shadows off. A later positive number sets the limit again but
		// doesn't switch them back on.
		if (n <= 0)
		{
			m_nMaxNumShadowCasters = 0;
			SetShadow(false);
		}
		else
			m_nMaxNumShadowCasters = n;
	}

	void CSceneObject::SetMaxRenderCount(int nGroup, int nCount)
	{
		if (nGroup < 0)
			return;
		// Groups skipped on the way are filled with 0xFFFF. A first call for group 3 with 50 makes
		// four entries: 65535 for groups 0 to 2, and 50 for group 3. Only group 3 is passed on to
		// the scene state.
		if ((int)m_maxRenderCounts.size() < nGroup + 1)
			m_maxRenderCounts.resize(nGroup + 1, 0xFFFF);
		m_maxRenderCounts[nGroup] = nCount;
		m_pSceneState->SetMaxRenderCount(nGroup, nCount);
	}

	int CSceneObject::GetMaxRenderCount(int nGroup) const
	{
		// A group beyond the table reads 0, unlike a skipped group inside it, which reads 65535.
		return nGroup >= 0 && nGroup < (int)m_maxRenderCounts.size() ? m_maxRenderCounts[nGroup] : 0;
	}

	// ---- attribute children ----

	int CSceneObject::GetChildAttributeObjectCount(int nColumnIndex)
	{
		if (nColumnIndex == 0)
			return GetChildCount();
		// This count must match the cases of the switch in GetChildAttributeObject, rows 0 to 13;
		// a row added there stays unseen until the constant grows with it.
		return nColumnIndex == 1 ? SceneModelRowCount : 0;
	}

	IAttributeFields* CSceneObject::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex == 0)
			return GetChild(nRowIndex);
		if (nColumnIndex != 1)
			return nullptr;
		// The scene's models by row: the tile root, the client block world, the physics world,
		// the sun, the global terrain, the scene state, then its lists and registries.
		switch (nRowIndex)
		{
		case 0: return m_pTileRoot.get();
		case 1: return ISceneBlockWorld::Current().GetAttributeObject();
		// the physics world and the terrain are attribute objects behind their seams
		case 2: return dynamic_cast<IAttributeFields*>(&IPhysicsWorldSeam::GetInstance());
		case 3: return &m_sunLight;
		case 4: return dynamic_cast<IAttributeFields*>(m_pGlobalTerrain.get());
		case 5: return m_pSceneState.get();
		case 6: return m_pCamerasProxy.get();
		case 7: return m_pSkyMeshesProxy.get();
		case 8: return m_pMiniSceneGraphProxy.get();
		case 9: return m_pSentientObjectsProxy.get();
		case 10: return m_pZonesProxy.get();
		case 11: return m_pPortalsProxy.get();
		case 12: return m_pManagedLoadersProxy.get();
		case 13: return m_pMissilesProxy.get();
		default: return nullptr;
		}
	}

	IAttributeFields* CSceneObject::GetChildAttributeObject(const char* sName)
	{
		// These names belong to models in column 1, not to children of the scene, so they are
		// resolved before the base class is asked.
		if (sName != nullptr && std::string(sName) == "SceneState")
			return m_pSceneState.get();
		if (sName != nullptr && std::string(sName) == "CTerrainTileRoot")
			return m_pTileRoot.get();
		if (sName != nullptr && std::string(sName) == "BlockWorld")
			return ISceneBlockWorld::Current().GetAttributeObject();
		return CBaseObject::GetChildAttributeObject(sName);
	}

	// ---- animation and preparation ----

	void CSceneObject::Animate(double dTimeDelta, int nRenderNumber)
	{
		// Done before the tests below, so the pool is emptied even while the scene is disabled or
		// has no device objects.
		RemoveDeadObjects();
		if (!m_bEnableScene || !m_bInitialized)
			return;
		// The camera gets the real time step and moves before the pause test, so it can still be
		// steered while the scene is paused.
		if (m_pCurrentCamera)
			m_pCurrentCamera->FrameMove((float)dTimeDelta);
		// while the game clock is paused the objects move by the clock's last step
		CFrameRateController* pGameClock = CGlobals::GetFrameRateController(CFrameRateController::FRC_GAME);
		if (dTimeDelta > 0.0 && pGameClock != nullptr && pGameClock->IsPaused())
			dTimeDelta = pGameClock->GetLastStep();
		if (m_bPauseScene)
			return;
		AutoGenPlayerRipple(dTimeDelta);
		CBaseObject* pPlayer = GetCurrentPlayer();
		if (pPlayer != nullptr && m_bGenerateReport)
		{
			const DVector3 p = pPlayer->GetPosition();
			char sText[255];
			std::snprintf(sText, sizeof(sText), " time: %2.f pos<%2.1f,%2.1f, %2.1f> %2.1f", CGlobals::GetGameTime(), p.x, p.y, p.z, pPlayer->GetYaw());
			if (CReport* pReport = CGlobals::GetReport())
				pReport->SetString("PInfo", sText);
		}
		// The count is read again on each turn because animating a child may add or remove others.
		// Tile characters are not among these children; PrepareRenderObject animates those it
		// draws or that cast a shadow.
		for (int i = 0; i < GetChildCount(); ++i)
			GetChild(i)->Animate(dTimeDelta, nRenderNumber);
	}

	void CSceneObject::PrepareCameraState(CBaseCamera* pCamera, SceneState* pState)
	{
		pCamera->UpdateFrustum();
		const DVector3& vEye = pCamera->GetEyePosition();
		// An exact comparison is enough, as it only has to recognise a camera that was not touched
		// at all. The terrain then keeps its camera position, and IsCameraMoved answers false.
		if (pState->m_matView == pCamera->GetViewMatrix() && pState->m_matProjection == pCamera->GetProjMatrix() && m_vLastEye.x == vEye.x &&
			m_vLastEye.y == vEye.y && m_vLastEye.z == vEye.z)
		{
			pState->m_bCameraMoved = false;
			return;
		}
		pState->m_matView = pCamera->GetViewMatrix();
		pState->m_matProjection = pCamera->GetProjMatrix();
		m_vLastEye = vEye;
		pState->m_bCameraMoved = true;
		m_pGlobalTerrain->SetCameraPosition((float)vEye.x, (float)vEye.z);
	}

	void CSceneObject::DrawBatchedElements()
	{
		DrawSceneBatchedElements(*m_pBatchedDrawer, m_pCurrentCamera.get(), m_vRenderOrigin);
	}

	// Builds the lists for one camera and draws nothing itself. A null camera or state leaves
	// everything as it was.
	int CSceneObject::PrepareRender(CBaseCamera* pCamera, SceneState* pState)
	{
		if (pCamera == nullptr || pState == nullptr)
			return 0;
		pState->CleanupSceneState();
		pState->EnableGlobalLOD(IsLODEnabled());
		// The eye must be stored before the walks below, which centre their search and measure
		// distances from pState->vEye.
		pState->vEye = pCamera->GetEyePosition();
		pState->vLookAt = pCamera->GetLookAtPosition();
		pState->BillBoardInfo().UpdateBillBoardInfo(pState);
		// objects are lit by the sun of this frame
		_KelmMaterial& material = pState->GetGlobalMaterial();
		material.Ambient = m_sunLight.GetSunAmbientHue();
		material.Diffuse = m_sunLight.GetSunColor();

		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		std::vector<Matrix4>& view = CGlobals::GetViewMatrixStack();
		std::vector<Matrix4>& proj = CGlobals::GetProjectionMatrixStack();
		// Each stack is cut back to a single matrix, so that anything pushed earlier and not
		// popped can't leak into this frame.
		world.assign(1, Matrix4::IDENTITY);
		view.assign(1, pCamera->GetViewMatrix());
		proj.assign(1, pCamera->GetProjMatrix());
		PrepareCameraState(pCamera, pState);
		CLightManager::GetSingleton().CleanupLights();

		// Must run before the missiles and the children: it sets the fog range and the pop-up
		// factor that PrepareRenderObject reads for each object.
		PrepareTileObjects(pCamera, pState);
		PrepareMissileObjects(pCamera, pState);
		for (int i = 0; i < GetChildCount(); ++i)
		{
			CBaseObject* pChild = GetChild(i);
			if (pChild->IsVisible())
			{
				pChild->ViewTouch();
				pChild->PrepareRender(pCamera, pState);
			}
		}
		// Needs the finished lists, and hence stands after all three walks. The limit on shadow
		// casters is applied from here, not while the objects are filed.
		RenderListOrder::SortRootSceneLists(*pState, m_nMaxNumShadowCasters);
		if (m_bGenerateReport && m_bShadowsOn)
		{
			char sText[50];
			std::snprintf(sText, sizeof(sText), "casters:%d receivers:%d", (int)pState->m_ShadowCasterList.size(),
				(int)pState->m_ShadowReceiverList.size());
			if (CReport* pReport = CGlobals::GetReport())
				pReport->SetString("shadow:", sText);
		}
		// head-on displays project with this frame's camera
		if (IGUIRoot* pGUI = CGlobals::GetGUI())
			pGUI->SetViewProjMatrix(pCamera->GetViewMatrix() * pCamera->GetProjMatrix());
		return 0;
	}

	void CSceneObject::PrepareWalkedObject(CBaseObject* pObject, uint32_t dwSkipBits, CBaseCamera* pCamera, SceneState* pState)
	{
		// An object held back by its skip bits isn't prepared, but if it is visible it still gets
		// its ViewTouch.
		if (!pObject->CheckAttribute(dwSkipBits))
			pObject->PrepareRender(pCamera, pState);
		else if (pObject->IsVisible())
			pObject->ViewTouch();
	}

	void CSceneObject::PrepareTileObjects(CBaseCamera* pCamera, SceneState* pState)
	{
		m_fCurFogEnd = m_fFogEnd;
		m_fCurFogStart = m_fFogStart;
		const float fAspect = pCamera->GetAspectRatio() != 0.f ? pCamera->GetAspectRatio() : 1.f;
		// The factor turns a radius into the distance at which the object is still worth drawing.
		// If the field of view over the aspect is 0.7 and the pop-up size is 8, the angle is 0.7 *
		// 8 / 560 = 0.01 and the factor about 100, so an object of radius 1 would show up to about
		// 100 units away.
		const float fTan = std::tan(pCamera->GetFieldOfView() / fAspect * m_fPopUpScreenSize / 560.f);
		m_fPopUpFactor = fTan != 0.f ? 1.f / fTan : 1.f;

		const CCameraFrustum* pCulling = pCamera->GetObjectFrustum();
		Vector3 vCenter((float)pState->vEye.x, (float)pState->vEye.y, (float)pState->vEye.z);
		bool bEyeCentred = true;
		// Flag 2 wins over flag 4. It moves the centre to the followed object in camera modes up
		// to 9; in other modes the centre remains at the eye, yet the walk still counts as not
		// eye-centred.
		if (m_dwCullingFlags & 2)
		{
			CBaseObject* pTarget = pCamera->GetFollowTarget();
			if (pTarget != nullptr && pCamera->GetCameraMode() <= 9)
			{
				const DVector3 p = pTarget->GetPosition();
				vCenter = Vector3((float)p.x, (float)p.y, (float)p.z);
			}
			bEyeCentred = false;
		}
		else if (m_dwCullingFlags & 4)
		{
			// Takes the frustum's centre on the ground plane but keeps the eye's height.
			vCenter = Vector3(pCulling->GetViewCenterX(), vCenter.y, pCulling->GetViewCenterZ());
			bEyeCentred = false;
		}
		float fRadius = pState->m_fViewRadius;
		// Flag 16 wins over flag 8. With neither, the view radius of the scene state applies,
		// which the constructor sets to 40.
		if (m_dwCullingFlags & 16)
			fRadius = pCulling->GetViewRadius();
		else if (m_dwCullingFlags & 8)
			fRadius = m_fFogEnd;

		CTerrainTileRoot* pRoot = m_pTileRoot.get();
		auto& rootVisitors = pRoot->GetVisitors();
		for (auto it = rootVisitors.begin(); it != rootVisitors.end();)
		{
			// Visitors can vanish while listed; their empty entries are swept out during the walk
			// itself.
			if (CBaseObject* pObject = it->get())
			{
				pObject->PrepareRender(pCamera, pState);
				++it;
			}
			else
				it = rootVisitors.erase(it);
		}
		PrepareMiniSceneGraphObjects(pCamera, pState);

		const Vector3 vEye((float)pState->vEye.x, (float)pState->vEye.y, (float)pState->vEye.z);
		// Once the walk is centred away from the eye, casters close to the eye could be missed, so
		// a second radius of 100 around the eye is requested. A walk around the eye, or one
		// without shadows, passes 0.
		const float fShadowWalkRadius = m_bShadowsOn && !bEyeCentred ? 100.f : 0.f;
		// Preparing may attach or detach: copy the walk and read lists by index against their live size.
		const std::vector<CTerrainTile*> tiles = pRoot->WalkTiles(vCenter, fRadius, vEye, fShadowWalkRadius);
		for (CTerrainTile* pTile : tiles)
		{
			// Solid objects marked as visitors are passed over here because the visitor lists
			// already bring them up; without OBJ_VISITOR in this mask they could be filed twice.
			for (size_t i = 0; i < pTile->m_listSolidObj.size(); ++i)
				PrepareWalkedObject(pTile->m_listSolidObj[i], OBJ_VISITOR | OBJ_HIDDEN | OBJ_SKIP_RENDER, pCamera, pState);
			auto& visitors = pTile->GetVisitors();
			for (auto it = visitors.begin(); it != visitors.end();)
			{
				if (CBaseObject* pObject = it->get())
				{
					PrepareWalkedObject(pObject, OBJ_HIDDEN | OBJ_SKIP_RENDER, pCamera, pState);
					++it;
				}
				else
					it = visitors.erase(it);
			}
			for (size_t i = 0; i < pTile->m_listFreespace.size(); ++i)
				PrepareWalkedObject(pTile->m_listFreespace[i], OBJ_HIDDEN | OBJ_SKIP_RENDER, pCamera, pState);
		}
	}

	// Visits visible children and re-reads the count on each turn, since preparing a child may
	// change the list.
	void CSceneObject::PrepareChildren(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState)
	{
		for (int i = 0; i < pObject->GetChildCount(); ++i)
		{
			CBaseObject* pChild = pObject->GetChild(i);
			if (pChild->IsVisible())
			{
				pChild->ViewTouch();
				pChild->PrepareRender(pCamera, pState);
			}
		}
	}

	// Decides whether one object is drawn, casts a shadow or both, and files it in the matching
	// lists. Returns 1 when the object itself is visible and was filed to be drawn, and 0 when it
	// is culled or merely casts a shadow.
	int CSceneObject::PrepareRenderObject(CBaseObject* pObject, CBaseCamera* pCamera, SceneState* pState)
	{
		if (pObject == nullptr || pCamera == nullptr || pState == nullptr)
			return 0;
		IViewClippingObject* pClip = pObject->GetViewClippingObject();
		float fRadius = pClip->GetRadius();
		// An object flagged this way whose clipping object has no size is tested with its own
		// radius and shape instead.
		if (fRadius == 0.f && pObject->CheckAttribute(OBJ_SMALLEST_TILE))
		{
			fRadius = pObject->GetRadius();
			pClip = pObject;
		}
		float fRenderDistance = pObject->GetRenderDistance();
		// A positive distance set on the object wins. Otherwise size decides: with factor 100 and
		// a minimum of 50, radius 2 gives 200, which a fog end of 120 cuts to 120. Radii up to 0.2
		// ignore the factor and use the larger of the minimum and the fog start.
		if (fRenderDistance <= 0.f)
			fRenderDistance = fRadius > 0.2f ? std::max(m_fMinPopUpDistance, fRadius * m_fPopUpFactor) : std::max(m_fMinPopUpDistance, m_fCurFogStart);
		fRenderDistance = std::min(fRenderDistance, m_fCurFogEnd);

		// The distance test comes first and spares the second test for objects that are too far
		// away.
		const bool bVisible = pClip->TestCollisionSphere(pCamera, fRenderDistance) && pClip->TestCollision(pCamera);
		const ObjectType type = pObject->GetMyType();
		// Visible zones and portals go to lists of their own and return at once, so neither
		// shadows nor their children are handled here.
		if (bVisible && (type == _ZoneNode || type == _PortalNode))
		{
			(type == _ZoneNode ? pState->m_ZoneList : pState->m_PortalList).push_back(PostRenderObject(pObject, 0.f, 0));
			return 1;
		}
		const Vector3 vEye((float)pState->vEye.x, (float)pState->vEye.y, (float)pState->vEye.z);
		bool bCaster = false;
		// Tested apart from visibility, because an object outside the view may throw its shadow
		// into it. Objects that belong to a zone cast none, nor do those beyond the shadow radius
		// around the eye.
		if (m_bShadowsOn && !pObject->CheckAttribute(OBJ_NO_SHADOW_CASTER) && pObject->GetHomeZone() == nullptr &&
			pClip->TestCollisionSphere(&vEye, m_fShadowRadius, 1))
		{
			// the caster's shadow sweeps along the sun's light into the shadow frustum
			const Vector3 vSunDir = m_sunLight.GetSunDirection();
			bCaster = pClip->TestShadowSweptSphere(pCamera, &vSunDir);
		}
		int nResult = 0;
		if (bVisible || bCaster)
		{
			// A distance of zero or less counts as not given and is measured from the centre of
			// the clipping object.
			float fDistance = pObject->GetObjectToCameraDistance();
			if (fDistance <= 0.f)
				fDistance = SceneEyeDistance(pClip, pState->vEye);
			const int nOcclusion = pState->m_nDefaultOcclusion;
			const bool bRenderOrder = pObject->GetRenderOrder() >= m_fPostRenderQueueOrder;
			if (bVisible)
			{
				if (pObject->CheckAttribute(OBJ_SHOW_BOUNDINGBOX))
					pClip->DrawBoundingBox(pState, 0xFFFF0000);
				if (pObject->GetSelectGroupIndex() >= 0)
					pState->m_SelectionGroupList.push_back(PostRenderObject(pObject, fDistance, 0));
			}
			const PostRenderObject entry(pObject, fDistance, nOcclusion);
			// Characters go to the explicit render order list first, then to the blended or the
			// plain character list.
			if (type >= _Biped)
			{
				if (bVisible)
				{
					if (bRenderOrder)
						pState->m_RenderOrderList.push_back(entry);
					else if (pObject->HasAlphaBlendedObjects())
						pState->m_BlendedCharacterList.push_back(entry);
					else
						pState->m_CharacterList.push_back(entry);
				}
				// Not tied to bVisible, so a character off screen is filed as a caster alone and
				// the result stays 0.
				if (bCaster && pObject->GetOpacity() > 0.f)
					pState->m_ShadowCasterList.push_back(PostRenderObject(pObject, fDistance, 0));
				// Animation is driven from here, which means that a character neither seen nor
				// casting a shadow isn't animated in this pass.
				pObject->Animate(pState->m_dTimeDelta, pState->m_nFrameNumber);
				nResult = bVisible ? 1 : 0;
			}
			else if (pObject->IsTransparent())
			{
				// Transparent objects skip the render order queue and are filed neither as caster
				// nor as receiver.
				if (bVisible)
				{
					pObject->AutoSelectTechnique();
					pState->m_BlendedMeshList.emplace_back(pObject, fDistance, nOcclusion, 1.f);
					nResult = 1;
				}
			}
			else if (fDistance <= 15.f || fRadius / fDistance > 0.1f)
			{
				// Reached by meshes that are near or look large: radius 3 at distance 20 gives
				// 0.15 and qualifies, radius 1 gives 0.05 and goes to the faded branch. The test
				// for 15 comes first, so the division never sees a distance of zero.
				pObject->AutoSelectTechnique();
				if (bVisible)
				{
					if (bRenderOrder)
						pState->m_RenderOrderList.push_back(entry);
					else if (pObject->HasAlphaBlendedObjects())
						pState->m_BlendedMeshList.emplace_back(pObject, fDistance, nOcclusion, 1.f);
					else
						pState->m_OpaqueMeshList.push_back(entry);
				}
				// A mesh is filed as caster or as receiver, not as both. A caster with opacity 0
				// falls through to the receiver test.
				if (pObject->IsVisible())
				{
					if (bCaster && pObject->GetOpacity() > 0.f)
						pState->m_ShadowCasterList.push_back(PostRenderObject(pObject, fDistance, 0));
					else if (pObject->CheckAttribute(OBJ_SHADOW_RECEIVER))
						pState->m_ShadowReceiverList.push_back(PostRenderObject(pObject, fDistance, 0));
				}
				nResult = bVisible ? 1 : 0;
			}
			else if (bVisible)
			{
				// Small distant meshes take no part in shadows. Up to the fog start they are filed
				// with 1, and beyond it with 0.5.
				pObject->AutoSelectTechnique();
				if (bRenderOrder)
					pState->m_RenderOrderList.push_back(entry);
				else
					pState->m_FadedMeshList.emplace_back(pObject, fDistance, nOcclusion, fDistance <= m_fCurFogStart ? 1.f : 0.5f);
				nResult = 1;
			}
		}
		// Runs even if the parent was culled, since a child may be in view when its parent is not.
		// What the children return doesn't change the result.
		PrepareChildren(pObject, pCamera, pState);
		return nResult;
	}
}

namespace KelmEngine
{
	// Publishes the scene's settings by name. The accessors are lambdas without captures, so that
	// they convert to plain function pointers; they get the scene as their first argument.
	int CSceneObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CSceneObject S;
		CBaseObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		const char* sRGB = CAttributeField::GetSimpleSchema(SCHEMA_RGB);
		auto addBool = [&](const char* sName, int (*set)(S*, bool), int (*get)(S*, bool*)) {
			pClass->AddField(sName, FieldType_Bool, set, get, nullptr, nullptr, o);
		};
		auto addFloat = [&](const char* sName, int (*set)(S*, float), int (*get)(S*, float*)) {
			pClass->AddField(sName, FieldType_Float, set, get, nullptr, nullptr, o);
		};
		addBool("IsModified", [](S* c, bool v) { c->SetModified(v); return 0; }, [](S* c, bool* v) { *v = c->IsModified(); return 0; });
		// Accepted for callers that still set it: the setter drops the value and the getter
		// reports false. Glowness, MaxLightsNum and UseScreenWaveEffect work the same way, with
		// constant readings.
		addBool("FullScreenGlow", [](S*, bool) { return 0; }, [](S*, bool* v) { *v = false; return 0; });
		addFloat("GlowIntensity", [](S* c, float v) { c->SetFullscreenGlowIntensity(v); return 0; }, [](S* c, float* v) { *v = c->GetFullscreenGlowIntensity(); return 0; });
		addFloat("GlowFactor", [](S* c, float v) { c->SetFullscreenGlowBlendingFactor(v); return 0; },
			[](S* c, float* v) { *v = c->GetFullscreenGlowBlendingFactor(); return 0; });
		pClass->AddField("Glowness", FieldType_Vector4, [](S*, Vector4) { return 0; }, [](S*, Vector4* v) { *v = Vector4(0.f, 0.f, 0.f, 0.f); return 0; }, nullptr, nullptr, o);
		addBool("EnableSunLight", [](S* c, bool v) { c->EnableSunLight(v); return 0; }, [](S* c, bool* v) { *v = c->IsSunLightEnabled(); return 0; });
		addBool("EnableLight", [](S* c, bool v) { c->EnableLight(v); return 0; }, [](S* c, bool* v) { *v = c->IsLightEnabled(); return 0; });
		addBool("ShowLights", [](S* c, bool v) { c->ShowLocalLightMesh(v); return 0; }, [](S* c, bool* v) { *v = c->IsShowLocalLightMesh(); return 0; });
		pClass->AddField("MaxLightsNum", FieldType_Int, [](S*, int) { return 0; }, [](S*, int* v) { *v = 0; return 0; },
			CAttributeField::GetSimpleSchemaOfInt(0, 4), nullptr, o);
		// The two halves differ: the setter asks for shadows, while the getter also weighs the
		// sun's angle, so a value of true may read back as false.
		addBool("SetShadow", [](S* c, bool v) { c->SetShadow(v); return 0; }, [](S* c, bool* v) { *v = c->IsShadowMapEnabled(); return 0; });
		pClass->AddField("MaxNumShadowCaster", FieldType_Int, [](S* c, int v) { c->SetMaximumNumShadowCasters(v); return 0; },
			[](S* c, int* v) { *v = c->GetMaximumNumShadowCasters(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxNumShadowReceiver", FieldType_Int, [](S* c, int v) { c->SetMaximumNumShadowReceivers(v); return 0; },
			[](S* c, int* v) { *v = c->GetMaximumNumShadowReceivers(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxCharTriangles", FieldType_Int, [](S* c, int v) { c->SetMaxCharTriangles(v); return 0; },
			[](S* c, int* v) { *v = c->GetMaxCharTriangles(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("BackgroundColor", FieldType_Vector3, [](S* c, Vector3 v) { c->SetBackGroundColor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
			[](S* c, Vector3* v) { const LinearColor k = c->GetBackGroundColor(); *v = Vector3(k.r, k.g, k.b); return 0; }, sRGB, nullptr, o);
		addBool("EnableFog", [](S* c, bool v) { c->EnableFog(v); return 0; }, [](S* c, bool* v) { *v = c->IsFogEnabled(); return 0; });
		pClass->AddField("FogColor", FieldType_Vector3, [](S* c, Vector3 v) { c->SetFogColorFactor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
			[](S* c, Vector3* v) { const LinearColor k = c->GetFogColorFactor(); *v = Vector3(k.r, k.g, k.b); return 0; }, sRGB, nullptr, o);
		addFloat("FogStart", [](S* c, float v) { c->SetFogStart(v); return 0; }, [](S* c, float* v) { *v = c->GetFogStart(); return 0; });
		addFloat("FogEnd", [](S* c, float v) { c->SetFogEnd(v); return 0; }, [](S* c, float* v) { *v = c->GetFogEnd(); return 0; });
		addFloat("FogDensity", [](S* c, float v) { c->SetFogDensity(v); return 0; }, [](S* c, float* v) { *v = c->GetFogDensity(); return 0; });
		addFloat("MinPopUpDistance", [](S* c, float v) { c->SetMinPopUpDistance(v); return 0; }, [](S* c, float* v) { *v = c->GetMinPopUpDistance(); return 0; });
		addFloat("OnClickDistance", [](S* c, float v) { c->SetOnClickDistance(v); return 0; }, [](S* c, float* v) { *v = c->GetOnClickDistance(); return 0; });
		addBool("ShowSky", [](S* c, bool v) { c->EnableSkyRendering(v); return 0; }, [](S* c, bool* v) { *v = c->IsRenderSky(); return 0; });
		// Both spellings drive the same switch, so existing content may use either.
		for (const char* sName : {"PasueScene", "PauseScene"})
			addBool(sName, [](S* c, bool v) { c->PauseScene(v); return 0; }, [](S* c, bool* v) { *v = c->IsScenePaused(); return 0; });
		addBool("EnableScene", [](S* c, bool v) { c->EnableScene(v); return 0; }, [](S* c, bool* v) { *v = c->IsSceneEnabled(); return 0; });
		addBool("ShowBoundingBox", [](S* c, bool v) { c->ShowBoundingBox(v); return 0; }, [](S* c, bool* v) { *v = c->IsShowBoundingBox(); return 0; });
		addBool("ShowPortalSystem", [](S* c, bool v) { c->ShowPortalSystem(v); return 0; }, [](S* c, bool* v) { *v = c->IsPortalSystemShown(); return 0; });
		addBool("ShowMainPlayer", [](S* c, bool v) { c->ShowMainPlayer(v); return 0; }, [](S* c, bool* v) { *v = c->IsShowMainPlayer(); return 0; });
		addBool("EnablePortalZone", [](S* c, bool v) { c->EnablePortalZone(v); return 0; }, [](S* c, bool* v) { *v = c->IsPortalZoneEnabled(); return 0; });
		addBool("GenerateReport", [](S* c, bool v) { c->SetGenerateReport(v); return 0; }, [](S* c, bool* v) { *v = c->IsGenerateReport(); return 0; });
		addBool("AutoPlayerRipple", [](S* c, bool v) { c->EnableAutoPlayerRipple(v); return 0; }, [](S* c, bool* v) { *v = c->IsAutoPlayerRippleEnabled(); return 0; });
		addBool("ShowHeadOnDisplay", [](S* c, bool v) { c->ShowHeadOnDisplay(v); return 0; }, [](S* c, bool* v) { *v = c->IsHeadOnDisplayShown(); return 0; });
		addBool("UseWireFrame", [](S* c, bool v) { c->SetUseWireFrame(v); return 0; }, [](S* c, bool* v) { *v = c->IsUseWireFrame(); return 0; });
		addBool("ForceExportPhysics", [](S*, bool v) { g_bForceExportMeshPhysics = v; return 0; }, [](S*, bool* v) { *v = g_bForceExportMeshPhysics; return 0; });
		addFloat("MaxHeadOnDisplayDistance", [](S* c, float v) { c->SetMaxHeadOnDisplayDistance(v); return 0; },
			[](S* c, float* v) { *v = c->GetMaxHeadOnDisplayDistance(); return 0; });
		addBool("UseInstancing", [](S* c, bool v) { c->EnableInstancing(v); return 0; }, [](S* c, bool* v) { *v = c->IsInstancingEnabled(); return 0; });
		addBool("persistent", [](S* c, bool v) { c->SetPersistent(v); return 0; }, [](S* c, bool* v) { *v = c->IsPersistent(); return 0; });
		pClass->AddField("PhysicsDebugDrawMode", FieldType_Int, [](S*, int v) { IPhysicsWorldSeam::GetInstance().SetDebugDrawMode(v); return 0; },
			[](S*, int* v) { *v = IPhysicsWorldSeam::GetInstance().GetDebugDrawMode(); return 0; }, nullptr, nullptr, o);
		addBool("BlockInput", [](S* c, bool v) { c->BlockInput(v); return 0; }, [](S* c, bool* v) { *v = c->IsInputBlocked(); return 0; });
		// Has no setter and is therefore read-only. The returned pointer is good only until the
		// names are next requested.
		pClass->AddField("AllMiniSceneGraphNames", FieldType_String, nullptr, [](S* c, const char** v) { *v = c->GetAllMiniSceneGraphNames(); return 0; }, nullptr, nullptr, o);
		addFloat("ShadowRadius", [](S* c, float v) { c->SetShadowRadius(v); return 0; }, [](S* c, float* v) { *v = c->GetShadowRadius(); return 0; });
		// A field of type void is an action: its setter slot holds the function to run, and there
		// is nothing to read.
		pClass->AddField("ClearParticles", FieldType_void, [](S* c) { c->ClearParticles(); return 0; }, nullptr, nullptr, nullptr, o);
		addBool("UseDropShadow", [](S* c, bool v) { c->SetDropShadow(v); return 0; }, [](S* c, bool* v) { *v = c->IsDropShadow(); return 0; });
		addBool("UseScreenWaveEffect", [](S*, bool) { return 0; }, [](S*, bool* v) { *v = false; return 0; });
		pClass->AddField("UnLoadFlashTextures", FieldType_void, [](S*) { return 0; }, nullptr, nullptr, nullptr, o);
		// The single value is used as both width and height. It can't be read back.
		pClass->AddField("ShadowMapSize", FieldType_Int, [](S* c, int v) { c->SetShadowMapTexelSize(v, v); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}

	bool CSceneObject::IsCameraMoved()
	{
		// Without a scene state the answer is true, so callers do their update rather than skip
		// it.
		return m_pSceneState == nullptr || m_pSceneState->m_bCameraMoved;
	}

	// ---- game objects ----

	void CSceneObject::AddSentientObject(IGameObject* pObject, bool bCheckDuplicate)
	{
		if (pObject == nullptr)
			return;
		// Counted before the duplicate test on purpose of the count, not of the list: adding the
		// same object twice with the test on leaves one entry, a count raised by 2 and a single
		// On_EnterSentientArea.
		pObject->SetSentientObjCount(pObject->GetSentientObjCount() + 1);
		// A caller that passes false to save the scan must know that the object isn't listed yet,
		// or it gets a second entry and a second enter call.
		if (bCheckDuplicate)
		{
			for (const auto& entry : m_sentientObjects)
			{
				if (entry.get() == pObject)
					return;
			}
		}
		m_sentientObjects.emplace_back(pObject);
		pObject->On_EnterSentientArea();
	}

	void CSceneObject::DeleteSentientObject(IGameObject* pObject)
	{
		for (size_t i = 0; i < m_sentientObjects.size(); ++i)
		{
			if (m_sentientObjects[i].get() == pObject)
			{
				// The last entry fills the gap, so removal is cheap but the order of the list is
				// not kept.
				m_sentientObjects[i] = m_sentientObjects.back();
				m_sentientObjects.pop_back();
				// Called once the list is whole again, so the handler may change it; the loop is
				// left right after. The object's sentient count is not lowered here.
				pObject->On_LeaveSentientArea();
				return;
			}
		}
	}

	// Changes a property that decides where an object is filed. The old value must still stand
	// during the detach, so that the right list is searched, and the new one must be in place
	// before AttachObject chooses the list.
	void CSceneObject::RefileObject(CBaseObject* pObject, void (*change)(CBaseObject*, bool), bool bValue)
	{
		// The scene's holds are taken over first, so the object lives through the
		// move. An object the scene keeps (the current player) stays as it is
		// rather than being filed twice.
		ref_ptr<CBaseObject> hold(pObject);
		if (!DetachObject(pObject))
			return;
		change(pObject, bValue);
		AttachObject(pObject);
	}
}
