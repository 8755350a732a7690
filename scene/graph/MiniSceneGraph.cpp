// The mini scene graph's objects, camera, environment, picking and fields.
#include "scene/graph/MiniSceneGraph.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IViewportManager.h"
#include "assets/TextureEntity.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/NumberCast.h"
#include "math/ShapeOBB.h"
#include "math/ShapeRay.h"
#include "scene/camera/CanvasCamera.h"
#include "scene/draw/BatchedElementDraw.h"
#include "scene/effects/SkyMesh.h"
#include "assets/AssetEntity.h"
#include "scene/graph/RayCollider.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/ViewportManager.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace KelmEngine
{
	namespace
	{
		// Adds nothing to its base but the inherited constructors; CreateAttributeClass below
		// needs a concrete type to instantiate for the graph.
		class CMiniSceneGraphAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
		};

		// Narrows a world position to float. At a coordinate of 20000 neighbouring floats are
		// about 0.002 apart, so use it where that error is acceptable.
		Vector3 MiniToFloat(const DVector3& v)
		{
			return Vector3((float)v.x, (float)v.y, (float)v.z);
		}
	}

	// The scene state is declared before the drawer and so is constructed first. The drawer
	// therefore can't be passed to the state's constructor and is handed over in the body as a
	// plain pointer that the graph keeps owning.
	CMiniSceneGraph::CMiniSceneGraph() : m_sceneState(this), m_pBatchedDrawer(std::make_unique<CBatchedElementDraw>())
	{
		m_sceneState.SetBatchedElementDrawer(m_pBatchedDrawer.get());
		// A new graph is drawn only once something makes it dirty (or active rendering is on).
		SetDirty(false);
		SetPosition(DVector3(0.0, 0.0, 0.0));
	}

	// The body runs before any member is destroyed, so the state is cleaned up while the batched
	// drawer it points to still exists. The mask texture is a raw counted pointer and needs its
	// explicit release here.
	CMiniSceneGraph::~CMiniSceneGraph()
	{
		m_pCamera.reset();
		SetMaskTexture(nullptr);
		m_sceneState.Cleanup();
	}

	CAttributeClass* CMiniSceneGraph::CreateAttributeClass()
	{
		return new CMiniSceneGraphAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	// ---- objects ----

	bool CMiniSceneGraph::AddChild(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return false;
		const bool bAdded = CRenderTarget::AddChild(pObject);
		// The key is the identifier at this moment; a later rename does not move the entry. Adding
		// a second object with the same identifier redirects the entry to the newer one.
		m_namedObjects[pObject->GetIdentifier()] = pObject;
		return bAdded;
	}

	CBaseObject* CMiniSceneGraph::GetObject(const std::string& sName, bool bGlobal)
	{
		if (!bGlobal)
		{
			auto it = m_namedObjects.find(sName);
			return it != m_namedObjects.end() ? it->second.get() : nullptr;
		}
		// The global search goes by the child tree and not by the name map, so it can find objects
		// attached below other objects.
		if (CBaseObject* pChild = GetChildByName(sName, false))
			return pChild;
		for (int i = 0; i < GetChildCount(); ++i)
		{
			if (CBaseObject* pFound = GetChild(i)->GetChildByName(sName, true))
				return pFound;
		}
		return nullptr;
	}

	CBaseObject* CMiniSceneGraph::GetObject(float x, float y, float z, float fEpsilon)
	{
		for (int i = 0; i < GetChildCount(); ++i)
		{
			CBaseObject* pChild = GetChild(i);
			const Vector3 p = MiniToFloat(pChild->GetPosition());
			// The three axis distances are summed: with an epsilon of 0.5, an offset of 0.2 on
			// each axis gives 0.6 and is rejected. An epsilon of 0 matches nothing, because the
			// comparison is strict.
			if (std::fabs(p.x - x) + std::fabs(p.y - y) + std::fabs(p.z - z) < fEpsilon)
				return pChild;
		}
		return nullptr;
	}

	void CMiniSceneGraph::ForgetObject(const CBaseObject* pObject)
	{
		// Entries are erased by the object they point to, so a renamed object leaves no stale entry.
		for (auto it = m_namedObjects.begin(); it != m_namedObjects.end();)
		{
			// Dead entries are pruned along the way. Erasing yields the next iterator, so the loop
			// steps forward itself only when it keeps an entry.
			CBaseObject* pEntry = it->second.get();
			if (pEntry == nullptr || pEntry == pObject)
				it = m_namedObjects.erase(it);
			else
				++it;
		}
	}

	int CMiniSceneGraph::RemoveObject(CBaseObject* pObject)
	{
		if (pObject == nullptr)
			return 0;
		// This must come before the removal: detaching may drop the last count, and the pointer is
		// still used afterwards. It happens even when the object turns out not to be in this
		// graph.
		pObject->AddToAutoReleasePool();
		if (RemoveChild(pObject, false))
		{
			ForgetObject(pObject);
			return 1;
		}
		int nCount = 0;
		// Not a direct child, so each child's subtree is tried until one reports a removal; the
		// result is at most 1.
		for (int i = 0; i < GetChildCount() && nCount <= 0; ++i)
			nCount = GetChild(i)->RemoveChild(pObject, true) ? 1 : 0;
		return nCount;
	}

	int CMiniSceneGraph::RemoveObject(const std::string& sName, bool bGlobal)
	{
		if (bGlobal)
		{
			// The local reference keeps the object alive through the removal, so its address is
			// still valid when ForgetObject compares entries against it.
			ref_ptr<CBaseObject> pDirect(GetChildByName(sName, false));
			if (pDirect && RemoveChildByName(sName, false))
			{
				m_namedObjects.erase(sName);
				ForgetObject(pDirect.get());
				return 1;
			}
			int nCount = 0;
			for (int i = 0; i < GetChildCount() && nCount <= 0; ++i)
				nCount = GetChild(i)->RemoveChildByName(sName, true) ? 1 : 0;
			return nCount;
		}
		// The local form requires a name-map entry: without one it returns 0, even if a child
		// currently has that name.
		auto it = m_namedObjects.find(sName);
		if (it == m_namedObjects.end())
			return 0;
		// The entry goes before the child is looked up, so an entry whose object has already died
		// disappears although the result is 0.
		m_namedObjects.erase(it);
		ref_ptr<CBaseObject> pChild(GetChildByName(sName, false));
		if (!pChild || !RemoveChildByName(sName, false))
			return 0;
		ForgetObject(pChild.get());
		return 1;
	}

	int CMiniSceneGraph::DestroyObject(const std::string& sName, bool bGlobal)
	{
		// A scene object is destroyed by dropping the holds on it: the same walk as removal.
		return RemoveObject(sName, bGlobal);
	}

	void CMiniSceneGraph::DestroyChildren()
	{
		CRenderTarget::DestroyChildren();
		m_namedObjects.clear();
	}

	void CMiniSceneGraph::Reset()
	{
		// Only the enabled flag is cleared here. The camera object and its orbit survive a Reset,
		// as do the skies and the fog settings; Cleanup goes further and drops the skies and the
		// camera.
		m_bCameraEnabled = false;
		m_pActor = nullptr;
		DestroyChildren();
		m_namedObjects.clear();
		m_sceneState.Cleanup();
	}

	void CMiniSceneGraph::Cleanup()
	{
		Reset();
		m_skies.clear();
		CRenderTarget::Cleanup();
		m_pCamera.reset();
	}

	// ---- sky ----

	bool CMiniSceneGraph::CreateSkyBox(const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight, float fDepth, float fOffset)
	{
		return RaiseOrCreateSkyBox(m_skies, sName, pMesh, fWidth, fHeight, fDepth, fOffset);
	}

	bool CMiniSceneGraph::DeleteSkyBox(const std::string& sName)
	{
		if (sName.empty())
			m_skies.clear();
		return true;
	}

	CSkyMesh* CMiniSceneGraph::GetCurrentSky() { return m_skies.empty() ? nullptr : m_skies.back().get(); }

	// ---- camera ----

	CCanvasCamera* CMiniSceneGraph::GetCamera()
	{
		// Creation on demand means callers never have to test for null. The Camera functions, the
		// getters included, therefore work before EnableCamera and create the camera as a side
		// effect.
		if (!m_pCamera)
			m_pCamera = new CCanvasCamera();
		return m_pCamera.get();
	}

	CBaseCamera* CMiniSceneGraph::GetCurrentCamera()
	{
		return GetCamera();
	}

	void CMiniSceneGraph::EnableCamera(bool bEnable)
	{
		// Switching off changes only the flag; the camera and the texture stay for the next
		// switch-on.
		m_bCameraEnabled = bEnable;
		if (!bEnable)
			return;
		CCanvasCamera* pCamera = GetCamera();
		int width = 0;
		int height = 0;
		GetRenderTargetSize(width, height);
		// At this order the graph is drawn onto the frame, so it takes the root camera's aspect
		// ratio and not that of its own target. Without a root camera the ratio stays as it was.
		// In the other branch a target of 1024 by 512 gives 2.0, and a zero height is skipped to
		// avoid the division.
		if (m_nRenderPipelineOrder == 51)
		{
			CSceneObject* pRoot = CSceneObject::GetInstance();
			CBaseCamera* pRootCamera = pRoot != nullptr ? pRoot->GetCurrentCamera() : nullptr;
			if (pRootCamera != nullptr)
				pCamera->UpdateProjParams(pRootCamera->GetAspectRatio());
		}
		else if (height > 0)
			pCamera->UpdateProjParams((float)width / (float)height);
		// An existing texture is kept, so enabling again does not recreate it.
		// SetRenderPipelineOrder only stores its value, so the order has to be set before this
		// call for the texture and the aspect ratio to follow it.
		if (m_nRenderPipelineOrder < 51 && GetTexture() == nullptr)
			InitWithWidthAndHeight(width, height, 21, 80);
	}

	void CMiniSceneGraph::CameraZoom(float fAmount)
	{
		GetCamera()->Zoom(fAmount);
	}

	void CMiniSceneGraph::CameraZoomSphere(const CShapeSphere& sphere)
	{
		GetCamera()->ZoomSphere(sphere);
	}

	void CMiniSceneGraph::CameraRotate(float x, float y, float z)
	{
		GetCamera()->Rotate(x, y, z);
	}

	void CMiniSceneGraph::CameraPan(float dx, float dy)
	{
		GetCamera()->Pan(dx, dy);
	}

	void CMiniSceneGraph::CameraSetLookAtPos(float x, float y, float z)
	{
		GetCamera()->SetLookAtPos(x, y, z);
	}

	void CMiniSceneGraph::CameraGetLookAtPos(float* x, float* y, float* z)
	{
		// The camera works in doubles and the results are narrowed to float; CameraGetEyePos keeps
		// full precision. All three output pointers must be valid.
		const DVector3& v = GetCamera()->GetLookAtPosition();
		*x = (float)v.x;
		*y = (float)v.y;
		*z = (float)v.z;
	}

	void CMiniSceneGraph::CameraSetEyePosByAngle(float fRotY, float fLiftupAngle, float fCameraObjectDist)
	{
		GetCamera()->SetEyePosByAngle(fRotY, fLiftupAngle, fCameraObjectDist);
	}

	void CMiniSceneGraph::CameraGetEyePosByAngle(float* fRotY, float* fLiftupAngle, float* fCameraObjectDist)
	{
		GetCamera()->GetEyePosByAngle(fRotY, fLiftupAngle, fCameraObjectDist);
	}

	void CMiniSceneGraph::CameraSetEyePos(double x, double y, double z)
	{
		CCanvasCamera* pCamera = GetCamera();
		// Only the eye moves: the current look-at point is passed back in unchanged.
		pCamera->SetViewParams(DVector3(x, y, z), pCamera->GetLookAtPosition(), nullptr);
	}

	void CMiniSceneGraph::CameraGetEyePos(double* x, double* y, double* z)
	{
		const DVector3& v = GetCamera()->GetEyePosition();
		*x = v.x;
		*y = v.y;
		*z = v.z;
	}

	void CMiniSceneGraph::SetMaskTexture(TextureEntity* pTexture)
	{
		if (pTexture == m_pMaskTexture)
			return;
		// The graph owns one count on its mask texture. The new one is taken before the old one is
		// released, and passing null just gives up the current texture.
		if (pTexture != nullptr)
			pTexture->addref();
		if (m_pMaskTexture != nullptr)
			m_pMaskTexture->Release();
		m_pMaskTexture = pTexture;
	}

	// ---- environment and scene answers ----

	void CMiniSceneGraph::SetFogColor(const LinearColor& c)
	{
		// The colour is stored packed in 32 bits and without the density, so fine differences
		// between channel values are lost.
		m_dwFogColor = CSceneObject::PackSceneColor(c);
	}

	LinearColor CMiniSceneGraph::GetFogColor() const
	{
		// The density is applied on each read, so a later density change takes effect without
		// setting the colour again. A stored green of 0.5 with a density of 0.66 reads back as
		// 0.33; set and get agree only at density 1.
		LinearColor c{Color(m_dwFogColor)};
		return LinearColor(c.r * m_fFogDensity, c.g * m_fFogDensity, c.b * m_fFogDensity, 1.f);
	}

	DVector3 CMiniSceneGraph::GetRenderOrigin()
	{
		if (m_bCameraEnabled)
			return m_vRenderOrigin;
		CSceneObject* pRoot = CSceneObject::GetInstance();
		return pRoot != nullptr ? pRoot->GetRenderOrigin() : DVector3(0.0, 0.0, 0.0);
	}

	// The world services (frame number, dead-object pool, script queue) stay the root scene's.
	int CMiniSceneGraph::GetFrameNumber()
	{
		// These services tolerate a missing root scene: the frame number is then 0, an object is
		// not put into a pool, and the script list falls back to the one of IScene.
		CSceneObject* pRoot = CSceneObject::GetInstance();
		return pRoot != nullptr ? pRoot->GetFrameNumber() : 0;
	}

	void CMiniSceneGraph::AddToDeadObjectPool(CBaseObject* pObject)
	{
		if (CSceneObject* pRoot = CSceneObject::GetInstance())
			pRoot->AddToDeadObjectPool(pObject);
	}

	PendingScriptList* CMiniSceneGraph::GetPendingScripts()
	{
		CSceneObject* pRoot = CSceneObject::GetInstance();
		return pRoot != nullptr ? pRoot->GetPendingScripts() : IScene::GetPendingScripts();
	}

	// ---- picking ----

	bool CMiniSceneGraph::PickObject(int x, int y, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter)
	{
		// Incoming coordinates are in GUI units and are scaled to pixels first: at a scale of 1.5,
		// x = 100 becomes 150. The cast saturates, so huge values clamp instead of overflowing.
		if (IGUIRoot* pGUI = CGlobals::GetGUI())
		{
			float sx = 1.f, sy = 1.f;
			pGUI->GetUIScale(&sx, &sy);
			if (sx != 1.f)
				x = KelmEngine::SaturatingCast<int>(x * sx);
			if (sy != 1.f)
				y = KelmEngine::SaturatingCast<int>(y * sy);
		}
		Vector3 vOrig, vDir;
		if (m_bCameraEnabled)
		{
			int width = 0;
			int height = 0;
			GetRenderTargetSize(width, height);
			// With its own camera the graph casts the ray through its own target's size; otherwise
			// the root camera and the viewport are used.
			GetCamera()->GetMouseRay(vOrig, vDir, x, y, (uint32_t)width, (uint32_t)height, &Matrix4::IDENTITY);
		}
		else
		{
			IViewportManager* pManager = CGlobals::GetViewportManager();
			CViewportManager* pViewports = pManager != nullptr ? dynamic_cast<CViewportManager*>(pManager->GetAttributeObject()) : nullptr;
			CSceneObject* pRoot = CSceneObject::GetInstance();
			CBaseCamera* pRootCamera = pRoot != nullptr ? pRoot->GetCurrentCamera() : nullptr;
			// This early exit leaves *ppObject untouched, so callers must check the result before
			// reading it.
			if (pViewports == nullptr || pRootCamera == nullptr)
				return false;
			int nWidth = 0, nHeight = 0;
			pViewports->GetPointOnViewport(x, y, &nWidth, &nHeight);
			// The size is raised to at least 1, so an empty viewport never passes a zero dimension
			// to the ray computation.
			pRootCamera->GetMouseRay(vOrig, vDir, x, y, (uint32_t)std::max(nWidth, 1), (uint32_t)std::max(nHeight, 1), nullptr);
		}
		// The camera's ray is relative to the render origin. Adding the origin gives the
		// world-space ray the other overload expects, which subtracts the same origin again.
		return PickObject(CShapeRay(vOrig + MiniToFloat(GetRenderOrigin()), vDir), ppObject, fMaxDistance, pFilter);
	}

	bool CMiniSceneGraph::PickObject(const CShapeRay& ray, CBaseObject** ppObject, float fMaxDistance, OBJECT_FILTER_CALLBACK pFilter)
	{
		CSceneObject* pRoot = CSceneObject::GetInstance();
		DVector3 vSavedOrigin(0.0, 0.0, 0.0);
		// The swap is needed only with the graph's own camera; otherwise the root's origin is
		// already the one in use. Every path after the swap must reach the restore below, so don't
		// add a return in between.
		const bool bSwapOrigin = m_bCameraEnabled && pRoot != nullptr;
		if (bSwapOrigin)
		{
			// The objects' boxes are computed around the graph's origin while it picks.
			vSavedOrigin = pRoot->GetRenderOrigin();
			pRoot->RegenerateRenderOrigin(m_vRenderOrigin);
		}
		const Vector3 vOrigin = MiniToFloat(GetRenderOrigin());
		CRayCollider collider;
		collider.SetMaxDist(fMaxDistance);
		// The exact box test runs relative to the origin, where float coordinates stay small; the
		// coarse sphere test below uses world space.
		const CShapeRay localRay(ray.mOrig - vOrigin, ray.mDir);
		// The sphere encloses the whole pick segment: for a distance of 100 its centre lies 50
		// along the ray with radius 50, covering 0 to 100. This relies on a ray direction of unit
		// length.
		const float fRadius = fMaxDistance * 0.5f;
		const Vector3 vCenter = ray.mOrig + ray.mDir * fRadius;

		CBaseObject* pBest = nullptr;
		float fBest = 0.f;
		float fBestSize = 0.f;
		std::deque<CBaseObject*> queue;
		// An invisible object is not queued, which excludes its whole subtree as well.
		auto queueChildren = [&queue](CBaseObject* pParent) {
			for (int i = 0; i < pParent->GetChildCount(); ++i)
			{
				CBaseObject* pChild = pParent->GetChild(i);
				if (pChild->IsVisible())
					queue.push_back(pChild);
			}
		};
		queueChildren(this);
		while (!queue.empty())
		{
			CBaseObject* pObject = queue.front();
			queue.pop_front();
			// A filter rejection also skips the object's children, since they are queued only at
			// the end of the loop body. If the graph itself is invisible, nothing is picked.
			if (!IsVisible() || (pFilter != nullptr && !pFilter(pObject)))
				continue;
			IViewClippingObject* pClip = pObject->GetViewClippingObject();
			if (pClip != nullptr && pClip->TestCollisionSphere(&vCenter, fRadius, 1))
			{
				CShapeOBB box;
				pClip->GetOBB(&box);
				// Moves the box into the same origin-relative space as localRay.
				box.mCenter -= vOrigin;
				float t = 0.f;
				if (collider.Intersect(localRay, box, &t) && t <= fMaxDistance)
				{
					const Vector3& e = box.GetExtents();
					// The smallest extent serves as the object's size, so a long thin object
					// counts as small.
					const float s = std::min(e.x, std::min(e.y, e.z));
					// The nearest hit does not simply win; small objects are favoured over large
					// ones. With the best at 10, a nearer hit at 8 of size 2 loses to a best of
					// size 0.5 (4 is not below 2), but at 5 it wins (4 < 5). A farther hit wins if
					// smaller and close behind: best at 5 with size 2, candidate at 8 with size
					// 0.5 passes, since 4 >= 3.
					bool bWins = pBest == nullptr;
					if (!bWins)
					{
						// A character already chosen is hard to displace by a non-character: it
						// stays if its radius exceeds the gap between the hits, or if four radii
						// exceed its distance. With radius 0.5 at distance 1.5, 2 > 1.5 keeps it
						// even against a nearer hit.
						const bool bBestCharacter = pBest->GetMyType() >= _Biped;
						const float rB = pBest->GetRadius();
						if (bBestCharacter && pObject->GetMyType() < _Biped && (rB > std::fabs(fBest - t) || 4.f * rB > fBest))
							bWins = false;
						else if (t < fBest)
							bWins = s <= fBestSize || 2.f * s < fBest - t;
						else if ((pBest->GetType() & 0x200) && pBest->GetStaticActorCount() > 0)
							bWins = false;
						else
							bWins = fBestSize > s && 2.f * fBestSize >= t - fBest;
					}
					if (bWins)
					{
						pBest = pObject;
						// This distance can grow, because a farther object may win. Candidates are
						// compared only with the current best, so the traversal order can
						// influence the result.
						fBest = t;
						fBestSize = s;
					}
				}
			}
			// Children are queued even when the parent has no clipping object or was missed, so a
			// child reaching outside its parent's box can still be picked.
			queueChildren(pObject);
		}
		if (bSwapOrigin)
			pRoot->RegenerateRenderOrigin(vSavedOrigin);
		// Tested only after the origin is restored. A null output pointer gives false even on a
		// hit; otherwise a miss writes null.
		if (ppObject == nullptr)
			return false;
		*ppObject = pBest;
		return pBest != nullptr;
	}

	// ---- fields ----

	int CMiniSceneGraph::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CMiniSceneGraph M;
		// The base class's fields are installed first, with the same override flag.
		CRenderTarget::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("EnableLight", FieldType_Bool, [](M* c, bool v) { c->EnableLight(v); return 0; },
			[](M* c, bool* v) { *v = c->IsLightEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableSunLight", FieldType_Bool, [](M* c, bool v) { c->EnableSunLight(v); return 0; },
			[](M* c, bool* v) { *v = c->IsSunLightEnabled(); return 0; }, nullptr, nullptr, o);
		// The field carries three channels: writing it forces alpha to 1, and reading it drops
		// alpha.
		pClass->AddField("BackgroundColor", FieldType_Vector3, [](M* c, Vector3 v) { c->SetBackGroundColor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
			[](M* c, Vector3* v) { const LinearColor k = c->GetBackGroundColor(); *v = Vector3(k.r, k.g, k.b); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableFog", FieldType_Bool, [](M* c, bool v) { c->EnableFog(v); return 0; },
			[](M* c, bool* v) { *v = c->IsFogEnabled(); return 0; }, nullptr, nullptr, o);
		// This field maps to the fog colour factor, not to the packed colour behind SetFogColor
		// and GetFogColor; writing it leaves that colour unchanged.
		pClass->AddField("FogColor", FieldType_Vector3, [](M* c, Vector3 v) { c->SetFogColorFactor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
			[](M* c, Vector3* v) { const LinearColor k = c->GetFogColorFactor(); *v = Vector3(k.r, k.g, k.b); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FogStart", FieldType_Float, [](M* c, float v) { c->SetFogStart(v); return 0; },
			[](M* c, float* v) { *v = c->GetFogStart(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FogEnd", FieldType_Float, [](M* c, float v) { c->SetFogEnd(v); return 0; },
			[](M* c, float* v) { *v = c->GetFogEnd(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FogDensity", FieldType_Float, [](M* c, float v) { c->SetFogDensity(v); return 0; },
			[](M* c, float* v) { *v = c->GetFogDensity(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ShowSky", FieldType_Bool, [](M* c, bool v) { c->EnableSkyRendering(v); return 0; },
			[](M* c, bool* v) { *v = c->IsRenderSky(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UsePointTexture", FieldType_Bool, [](M* c, bool v) { c->SetUsePointTexture(v); return 0; },
			[](M* c, bool* v) { *v = c->IsUsePointTexture(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ShowHeadOnDisplay", FieldType_Bool, [](M* c, bool v) { c->ShowHeadOnDisplay(v); return 0; },
			[](M* c, bool* v) { *v = c->IsHeadOnDisplayShown(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaxHeadOnDisplayDistance", FieldType_Float, [](M* c, float v) { c->SetMaxHeadOnDisplayDistance(v); return 0; },
			[](M* c, float* v) { *v = c->GetMaxHeadOnDisplayDistance(); return 0; }, nullptr, nullptr, o);
		// Writing this field only stores the order; EnableCamera has to run afterwards for the
		// aspect ratio and the texture to be set up for it.
		pClass->AddField("RenderPipelineOrder", FieldType_Int, [](M* c, int v) { c->SetRenderPipelineOrder(v); return 0; },
			[](M* c, int* v) { *v = c->GetRenderPipelineOrder(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
