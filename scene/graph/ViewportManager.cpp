/*
 * Builds the fixed viewport layouts, keeps the viewports sized to the window and draws them stage
 * by stage in z-order. SetLayout fills the slots of m_viewports from the window size that
 * UpdateViewport stored earlier, then forgets that size so that the next UpdateViewport reaches
 * the new viewports. Render sorts a copy of the slots into m_renderList and walks it by index.
 * Entries of both lists may be null, and DeleteAt keeps the two in step, so a render script can
 * delete viewports in the middle of a walk. The host class at the end adapts the manager to the
 * application's interface.
 */
#include "scene/graph/ViewportManager.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IViewportManager.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/NumberCast.h"
#include "scene/camera/AutoCamera.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/Viewport.h"
#include "util/Logger.h"

#include <algorithm>
#include <string>

namespace KelmEngine
{
	namespace
	{
		const float kViewportPi = 3.1415927f;

		// A null entry counts as 1000, which sorts it behind the z-orders the layouts here assign
		// (103 at most).
		int ViewportSortKey(const CViewport* v) { return v ? v->GetZOrder() : 1000; }
	}

	CViewportManager::~CViewportManager()
	{
		// The list holds raw pointers, so the viewports have to be deleted here; the vector itself
		// would release only its own storage.
		Cleanup();
	}

	// The cube map needs the larger limit as well: with its user view the composite sits at index
	// 10, which a limit of 10 would refuse.
	int CViewportManager::IndexLimit() const
	{
		const bool bMany = m_nLayout == VIEWPORT_LAYOUT_STEREO_OMNI || m_nLayout == VIEWPORT_LAYOUT_STEREO_OMNI_SINGLE_EYE ||
			m_nLayout == VIEWPORT_LAYOUT_CUBE_MAP;
		return bMany ? 10000 : 10;
	}

	CViewport* CViewportManager::CreateGetViewPort(int nIndex)
	{
		if (nIndex < 0)
			return nullptr;
		if (nIndex >= (int)m_viewports.size())
		{
			// The limit is tested only when the list has to grow. Slots left over from a larger
			// layout stay usable: after a panorama of 721 entries, index 500 still works in the
			// plain layout.
			if (nIndex >= IndexLimit())
			{
				CLogger::GetSingleton().WriteFormated("error: view port index is too big\n");
				return nullptr;
			}
			// Slots skipped by the growth stay null. Asking an empty list for index 3 creates one
			// viewport, and GetViewportCount still returns 0.
			m_viewports.resize((size_t)nIndex + 1, nullptr);
		}
		CViewport*& pEntry = m_viewports[(size_t)nIndex];
		if (pEntry == nullptr)
			pEntry = new CViewport(this);
		return pEntry;
	}

	void CViewportManager::SetActiveViewPort(CViewport* pViewport)
	{
		auto it = std::find(m_viewports.begin(), m_viewports.end(), pViewport);
		// Without the null test a null argument would match an empty slot. A viewport that is not
		// in the list leaves the active index as it was.
		if (pViewport != nullptr && it != m_viewports.end())
			m_nActiveViewPortIndex = (int)(it - m_viewports.begin());
	}

	void CViewportManager::DeleteAt(size_t i)
	{
		CViewport* p = m_viewports[i];
		if (p == nullptr)
			return;
		// The main viewport is only a record of one entry: it goes with the entry.
		if (p == m_pMainViewport)
			m_pMainViewport = nullptr;
		// Both lists drop the pointer before the delete, so code reached from the destructor
		// cannot find it here any more. The render list entry is overwritten and not erased,
		// because Render may be walking that list by index at this moment.
		m_viewports[i] = nullptr;
		std::replace(m_renderList.begin(), m_renderList.end(), p, (CViewport*)nullptr);
		delete p;
	}

	void CViewportManager::DeleteViewPort(int nIndex)
	{
		if (nIndex >= 0 && nIndex < (int)m_viewports.size())
			DeleteAt((size_t)nIndex);
	}

	// Unlike deletion by index, this removes the slot too, so later viewports move down by one:
	// deleting index 1 of 4 makes the old index 2 the new index 1. The first match alone is
	// deleted.
	void CViewportManager::DeleteViewPort(const std::string& sName)
	{
		for (size_t i = 0; i < m_viewports.size(); ++i)
		{
			if (m_viewports[i] != nullptr && m_viewports[i]->GetIdentifier() == sName)
			{
				DeleteAt(i);
				m_viewports.erase(m_viewports.begin() + (std::ptrdiff_t)i);
				return;
			}
		}
	}

	// Counts the viewports before the first empty slot, not the viewports that exist: slots A, B,
	// null, C give 2.
	int CViewportManager::GetViewportCount() const
	{
		auto it = std::find(m_viewports.begin(), m_viewports.end(), nullptr);
		return (int)(it - m_viewports.begin());
	}

	// Can only shrink. A negative count or one above the number of slots is ignored, and the
	// emptied slots stay in the list as nulls.
	void CViewportManager::SetViewportCount(int nCount)
	{
		if (nCount < 0 || (int)m_viewports.size() < nCount)
			return;
		for (size_t i = (size_t)nCount; i < m_viewports.size(); ++i)
			DeleteAt(i);
	}

	void CViewportManager::Cleanup()
	{
		for (size_t i = 0; i < m_viewports.size(); ++i)
			DeleteAt(i);
		m_viewports.clear();
		// Render may be running when a script gets here; it checks its index against the list size
		// after each viewport and so stops on the emptied list.
		m_renderList.clear();
	}

	void CViewportManager::SetWidthPerDegree(int nWidth)
	{
		if (nWidth < 1)
		{
			CLogger::GetSingleton().WriteFormated("warning: widthPerDegree %d refused: it must be 1 or more\n", nWidth);
			return;
		}
		// Takes effect the next time a panorama is built, since only BuildOmni uses the value to
		// cut slices. Viewports already built keep their width.
		m_nWidthPerDegree = nWidth;
	}

	CViewport* CViewportManager::MakeSceneViewport(int nIndex, const char* sName, CSceneObject* pScene)
	{
		CViewport* v = CreateGetViewPort(nIndex);
		if (v != nullptr)
		{
			v->SetIdentifier(sName);
			v->SetScene(pScene);
		}
		return v;
	}

	// Sets the GUI root and leaves the scene alone, just as MakeSceneViewport leaves the GUI root
	// alone. SetLayout empties the slots first, so the other kind of content does not carry over
	// from an earlier layout.
	CViewport* CViewportManager::MakeGUIViewport(int nIndex, const char* sName, IGUIRoot* pGUIRoot)
	{
		CViewport* v = CreateGetViewPort(nIndex);
		if (v != nullptr)
		{
			v->SetIdentifier(sName);
			v->SetGUIRoot(pGUIRoot);
		}
		return v;
	}

	// Cuts the full circle into narrow vertical slices, each a viewport with its own yaw, in one
	// upper and one lower row per eye. Returns the number of slots used, with the GUI at index 0.
	int CViewportManager::BuildOmni(CSceneObject* pScene, IGUIRoot* pGUIRoot, bool bTwoEyes)
	{
		CViewport* pGUI = MakeGUIViewport(0, "GUI", pGUIRoot);
		pGUI->SetPosition("_fi", 0, 0, 0, 0);
		pGUI->SetZOrder(100);
		pGUI->SetRenderTargetName("ODS_UI");
		// Replaces a value set earlier through the ods_fov field; the other layouts leave that
		// value alone.
		m_fODSFov = kViewportPi / 2;
		const int d = m_nWidthPerDegree;
		// A width of 1440 at 4 pixels gives 360 slices per row, each covering one degree. A window
		// narrower than one slice gives 0, and the layout then consists of the GUI viewport alone.
		const int n = m_nWidth / d;
		if (n < 1)
			return 1;
		const float step = 2 * kViewportPi / (float)n;
		const int rows = bTwoEyes ? 4 : 2;
		const int h = m_nHeight / rows;
		static const char* const kTwoEyeRows[] = {"left_scene_ods_up_", "left_scene_ods_down_", "right_scene_ods_up_", "right_scene_ods_down_"};
		static const char* const kOneEyeRows[] = {"singleEye_scene_ods_up_", "singleEye_scene_ods_down_"};
		for (int row = 0; row < rows; ++row)
		{
			for (int k = 0; k < n; ++k)
			{
				// Slice 0 goes just left of the middle, and rising yaw runs to the left, wrapping
				// round at the edge. With n = 8, slices 0 to 7 land in columns 3, 2, 1, 0, 7, 6,
				// 5, 4.
				int column = n - (n / 2) - 1 - k;
				if (column < 0)
					column += n;
				const std::string sName = std::string(bTwoEyes ? kTwoEyeRows[row] : kOneEyeRows[row]) + std::to_string(k);
				// Index 0 belongs to the GUI, so the slices start at 1. With n = 360, slice 5 of
				// row 1 gets index 366.
				CViewport* v = MakeSceneViewport(row * n + 1 + k, sName.c_str(), pScene);
				v->SetPosition("_lt", column * d, row * h, d, h);
				v->SetEyeMode(1);
				// Only the first slice advances the scene; the others draw the same moment.
				v->DisableDeltaTime(bTwoEyes ? !(row == 0 && k == 0) : false);
				StereoODSparam& p = v->GetStereoODSparam();
				p.m_bOmniEnabled = true;
				p.m_fYaw = (float)k * step;
				// Even rows are pitched by a quarter of pi and odd rows by its negative. With a
				// vertical field of view of half pi, the two rows meet at the horizon and together
				// span from pole to pole.
				p.m_fPitch = (row % 2 == 0) ? kViewportPi / 4 : -kViewportPi / 4;
				p.m_fVerticalFov = kViewportPi / 2;
				p.m_fHorizontalFov = step;
				p.m_bAlwaysUseUpFrontCamera = m_bOmniAlwaysUseUpFrontCamera;
				p.m_nForceLookatDistance = m_nOmniForceLookatDistance;
			}
		}
		return rows * n + 1;
	}

	// Places six square faces of side g in a grid four wide and two high. A 1600 by 1100 window
	// gives g = 400 and s = 300; as that exceeds 200, the strip below the grid takes a user view
	// and the faces start at index 4. Otherwise a GUI over the whole window takes index 0 and the
	// faces start at 1.
	int CViewportManager::BuildCube(CSceneObject* pScene, IGUIRoot* pGUIRoot)
	{
		const int g = m_nWidth / 4;
		const int s = m_nHeight - 2 * g;
		const bool bUserView = s > 200;
		int b = 1;
		if (bUserView)
		{
			// The factor is the square root of three, the aspect ratio that belongs to the 90 by
			// 60 degree view set below: tan 45 divided by tan 30.
			const int u = KelmEngine::SaturatingCast<int>((float)g * 1.7320509f);
			CViewport* v = MakeGUIViewport(0, "GUI_ods_user", pGUIRoot);
			v->SetPosition("_lt", 0, 2 * g, u, g);
			v->SetZOrder(98);
			v->SetPipelineOrder(50);
			v = MakeSceneViewport(1, "scene", pScene);
			v->SetPosition("_lt", 0, 2 * g, u, g);
			v->SetPipelineOrder(1);
			// Render takes the aspect ratio for the restored camera from this viewport, and
			// GetPointOnViewport tries it first. The other layouts leave the main viewport null.
			m_pMainViewport = v;
			v = MakeGUIViewport(2, "GUI_ods", pGUIRoot);
			v->SetPosition("_lt", 2 * g, g, u, g);
			// Has the same z-order as GUI_ods_user on purpose of order: the stable sort then keeps
			// index 0 ahead of index 2, and Render needs the user GUI's height before it can scale
			// this one.
			v->SetZOrder(98);
			v->SetEyeMode(3);
			v->SetPipelineOrder(50);
			v->DisableDeltaTime(true);
			v = MakeSceneViewport(3, "scene_ods_ui", pScene);
			v->SetPosition("_lt", 2 * g, g, u, g);
			v->SetEyeMode(3);
			v->SetPipelineOrder(1);
			v->DisableDeltaTime(true);
			StereoODSparam& p = v->GetStereoODSparam();
			p.m_bOmniEnabled = true;
			p.m_fVerticalFov = kViewportPi / 3;
			p.m_fHorizontalFov = kViewportPi / 2;
			b = 4;
		}
		else
		{
			CViewport* v = MakeGUIViewport(0, "GUI", pGUIRoot);
			v->SetPosition("_fi", 0, 0, 0, 0);
			v->SetZOrder(103);
			v->SetPipelineOrder(50);
		}
		// Each row holds column, row, yaw and pitch, the angles in degrees. With g = 400, face 3
		// goes to x 1200, y 0 and is turned by -270 degrees, which becomes -3/2 pi below.
		static const int kFaces[6][4] = {{0, 0, 0, 0}, {1, 0, -90, 0}, {2, 0, -180, 0}, {3, 0, -270, 0}, {0, 1, 0, 90}, {1, 1, 0, 270}};
		for (int k = 0; k < 6; ++k)
		{
			const std::string sName = "scene_ods_cube_" + std::to_string(k);
			CViewport* v = MakeSceneViewport(b + k, sName.c_str(), pScene);
			v->SetPosition("_lt", kFaces[k][0] * g, kFaces[k][1] * g, g, g);
			v->SetEyeMode(3);
			v->DisableDeltaTime(true);
			v->SetZOrder(50 + k);
			StereoODSparam& p = v->GetStereoODSparam();
			p.m_bOmniEnabled = true;
			p.m_fVerticalFov = p.m_fHorizontalFov = kViewportPi / 2;
			p.m_bAlwaysUseUpFrontCamera = m_bOmniAlwaysUseUpFrontCamera;
			p.m_nForceLookatDistance = m_nOmniForceLookatDistance;
			p.m_nCubeFaceIndex = k;
			p.m_nCubeFaceCount = 6;
			p.m_fYaw = (float)kFaces[k][2] * kViewportPi / 180.f;
			p.m_fPitch = (float)kFaces[k][3] * kViewportPi / 180.f;
		}
		// Has neither a scene nor a GUI root, so its render script does the drawing. Z-order 102
		// places it after the faces (50 to 55) when they are drawn in the same stage.
		CViewport* v = CreateGetViewPort(b + 6);
		v->SetIdentifier("ods_final_composite");
		v->SetPosition("_lt", 0, 0, 4 * g, 2 * g);
		v->DisableDeltaTime(true);
		v->SetZOrder(102);
		v->SetPipelineOrder(bUserView ? 51 : 1);
		return b + 7;
	}

	void CViewportManager::SetLayout(VIEWPORT_LAYOUT nLayout, CSceneObject* pScene, IGUIRoot* pGUIRoot)
	{
		if (pScene == nullptr)
			pScene = GetHostedRootScene(CGlobals::GetScene());
		if (pGUIRoot == nullptr)
			pGUIRoot = CGlobals::GetGUI();
		// Asking again for the current layout keeps the existing viewports, and a different scene
		// or GUI root passed with that call is not applied.
		if (nLayout == m_nLayout && GetViewportCount() != 0)
			return;
		for (size_t i = 0; i < m_viewports.size(); ++i)
			DeleteAt(i);
		m_pMainViewport = nullptr;
		// Must be set before the builders run, because IndexLimit reads it: with the old plain
		// layout still in place, a panorama would be refused its slots from index 10 on.
		m_nLayout = nLayout;
		// The plain layout of the default case fills two slots; the other cases overwrite this
		// number.
		int nBuilt = 2;
		switch (nLayout)
		{
		case VIEWPORT_LAYOUT_STEREO_LEFT_RIGHT:
		{
			const int w = m_nWidth / 2;
			struct Half { const char* name; bool gui; const char* align; int z; int eye; bool still; };
			// The z-orders draw both scenes first (0 and 1) and then both GUIs (100 and 101). The
			// right half gets a time step of 0, so the second eye shows the same moment and the
			// scene does not advance twice.
			static const Half kHalves[] = {{"left_GUI", true, "_ml", 100, 1, false}, {"left_scene", false, "_ml", 0, 1, false},
				{"right_GUI", true, "_mr", 101, 2, true}, {"right_scene", false, "_mr", 1, 2, true}};
			for (int i = 0; i < 4; ++i)
			{
				const Half& h = kHalves[i];
				CViewport* v = h.gui ? MakeGUIViewport(i, h.name, pGUIRoot) : MakeSceneViewport(i, h.name, pScene);
				v->SetPosition(h.align, 0, 0, w, 0);
				v->SetZOrder(h.z);
				v->SetEyeMode(h.eye);
				v->DisableDeltaTime(h.still);
			}
			nBuilt = 4;
			break;
		}
		case VIEWPORT_LAYOUT_STEREO_RENDER_TARGET:
		{
			CViewport* v = MakeGUIViewport(0, "GUI", pGUIRoot);
			v->SetPosition("_fi", 0, 0, 0, 0);
			v->SetZOrder(100);
			v = MakeSceneViewport(1, "left_scene", pScene);
			v->SetPosition("_fi", 0, 0, 0, 0);
			v->SetEyeMode(1);
			// The left eye goes to a texture while the right eye draws into the window. The
			// composite at z-order 99 comes after both and before the GUI at 100.
			v->SetRenderTargetName("_LeftViewRT");
			v = MakeSceneViewport(2, "right_scene", pScene);
			v->SetPosition("_fi", 0, 0, 0, 0);
			v->SetZOrder(1);
			v->SetEyeMode(2);
			v->DisableDeltaTime(true);
			v = CreateGetViewPort(3);
			v->SetIdentifier("final_composite");
			v->SetPosition("_fi", 0, 0, 0, 0);
			v->SetZOrder(99);
			v->SetPipelineOrder(1);
			v->DisableDeltaTime(true);
			nBuilt = 4;
			break;
		}
		case VIEWPORT_LAYOUT_STEREO_OMNI:
			nBuilt = BuildOmni(pScene, pGUIRoot, true);
			break;
		case VIEWPORT_LAYOUT_STEREO_OMNI_SINGLE_EYE:
			nBuilt = BuildOmni(pScene, pGUIRoot, false);
			break;
		case VIEWPORT_LAYOUT_CUBE_MAP:
			nBuilt = BuildCube(pScene, pGUIRoot);
			break;
		default:
		{
			CViewport* v = MakeGUIViewport(0, "GUI", pGUIRoot);
			v->SetPosition("_fi", 0, 0, 0, 0);
			v->SetZOrder(100);
			v = MakeSceneViewport(1, "scene", pScene);
			v->SetPosition("_fi", 0, 0, 0, 0);
			break;
		}
		}
		for (size_t i = (size_t)nBuilt; i < m_viewports.size(); ++i)
			DeleteAt(i);
		// The builders above still needed the real size. Resetting it now makes the next
		// UpdateViewport see a change even when the window kept its size, so the new viewports are
		// told about it.
		m_nWidth = -1;
		m_nHeight = -1;
	}

	void CViewportManager::UpdateLayout()
	{
		// Only the side-by-side layout has a width that is recomputed here. The pixel rectangles
		// of the panorama and cube layouts are worked out once, when SetLayout builds them.
		if (m_nLayout != VIEWPORT_LAYOUT_STEREO_LEFT_RIGHT)
			return;
		const int w = m_nWidth / 2;
		for (int i = 0; i < 4; ++i)
			CreateGetViewPort(i)->SetPosition(i < 2 ? "_ml" : "_mr", 0, 0, w, 0);
	}

	void CViewportManager::UpdateViewport(int nWidth, int nHeight)
	{
		if (nWidth == m_nWidth && nHeight == m_nHeight)
			return;
		// The size is stored first because UpdateLayout derives the half width from it, and the
		// viewports are notified last, when their positions are final.
		m_nWidth = nWidth;
		m_nHeight = nHeight;
		UpdateLayout();
		for (CViewport* v : m_viewports)
		{
			if (v != nullptr)
				v->OnParentSizeChanged(nWidth, nHeight);
		}
	}

	void CViewportManager::SortViewport()
	{
		m_renderList = m_viewports;
		// Stability is relied on: viewports of equal z-order draw in index order.
		std::stable_sort(m_renderList.begin(), m_renderList.end(),
			[](const CViewport* a, const CViewport* b) { return ViewportSortKey(a) < ViewportSortKey(b); });
	}

	namespace
	{
		/** The scene camera as it was at the start of a frame, for the omni-directional
		* viewports to turn from and for the manager to put back afterwards. */
		struct ViewportCameraSnapshot
		{
			DVector3 vEye = DVector3(0.0, 0.0, 0.0);
			DVector3 vLookAt = DVector3(0.0, 0.0, 0.0);
			float fRotX = 0.f;
			float fFieldOfView = 0.f;
			float fAspectRatio = 1.f;
			float fDistance = 0.f;
			float fLiftupAngle = 0.f;
		};
	}

	std::vector<CViewport*> CViewportManager::Render(double dTimeStep, int nStage)
	{
		SortViewport();
		ViewportCameraSnapshot snapshot;
		CSceneObject* pScene = GetHostedRootScene(CGlobals::GetScene());
		// Holds a reference for the whole walk, so the camera is still there to be restored if a
		// script drops it from the scene.
		ref_ptr<CAutoCamera> pCamera(pScene != nullptr ? dynamic_cast<CAutoCamera*>(pScene->GetCurrentCamera()) : nullptr);
		if (pCamera)
		{
			snapshot.vEye = pCamera->GetEyePosition();
			snapshot.vLookAt = pCamera->GetLookAtPosition();
			snapshot.fRotX = (float)pCamera->GetCameraRotX();
			snapshot.fFieldOfView = pCamera->GetFieldOfView();
			snapshot.fAspectRatio = pCamera->GetAspectRatio();
			snapshot.fDistance = (float)pCamera->GetCameraObjectDistance();
			snapshot.fLiftupAngle = (float)pCamera->GetCameraLiftupAngle();
		}
		std::vector<CViewport*> drawn;
		bool bCameraModified = false;
		// The panorama's GUI keeps the size the user's GUI shows, scaled by the ratio of their heights.
		int nUserGUIHeight = 0;
		// A viewport's render script may delete viewports or set another layout: the list is read
		// by index, and an entry deleted meanwhile reads null.
		for (size_t i = 0; i < m_renderList.size(); ++i)
		{
			CViewport* v = m_renderList[i];
			if (v == nullptr)
				continue;
			StereoODSparam& stereo = v->GetStereoODSparam();
			// Filled in before drawing, so that every omni-directional viewport turns from the
			// frame's original view and not from where the previous one left the camera.
			stereo.m_vEyePos = snapshot.vEye;
			stereo.m_vLookAtPos = snapshot.vLookAt;
			IGUIRoot* pGUI = v->GetGUIRoot();
			const std::string sName = v->GetIdentifier();
			v->UpdateRect();
			if (sName == "GUI_ods_user")
				nUserGUIHeight = v->GetHeight();
			// Before any user GUI has been seen there is no height to scale by: the scale stays.
			const bool bScaleODS = sName == "GUI_ods" && pGUI != nullptr && nUserGUIHeight > 0;
			float sx = 1.f, sy = 1.f;
			if (bScaleODS)
			{
				// The GUI root may be shared with other viewports, so its scale is changed for
				// this one draw and put back right after. A height of 200 against a user GUI of
				// 400 halves both factors.
				sx = pGUI->GetUIScalingX();
				sy = pGUI->GetUIScalingY();
				const float fRatio = (float)v->GetHeight() / (float)nUserGUIHeight;
				pGUI->SetUIScale(sx * fRatio, sy * fRatio, false, false, false);
			}
			const bool bTakesPart = v->TakesPartIn(nStage);
			if (bTakesPart)
				v->Render(dTimeStep, nStage);
			if (bScaleODS)
				pGUI->SetUIScale(sx, sy, false, false, false);
			// Has to come before v is used again. A deleted viewport reads null here, and after
			// Cleanup the list is shorter than the index.
			if (i >= m_renderList.size() || m_renderList[i] != v)
				continue;
			if (bTakesPart)
				drawn.push_back(v);
			if (v->GetStereoODSparam().m_bCameraModified)
				bCameraModified = true;
		}
		if (pCamera && bCameraModified)
		{
			// The cube layout's user view, where there is one, decides the aspect ratio; otherwise
			// the camera gets back the one it had.
			pCamera->SetAspectRatio(m_pMainViewport != nullptr ? m_pMainViewport->GetAspectRatio() : snapshot.fAspectRatio);
			pCamera->SetFieldOfView(snapshot.fFieldOfView);
			pCamera->SetLookAtPosition(snapshot.vLookAt);
			pCamera->SetCameraRotX(snapshot.fRotX);
			pCamera->SetForceOmniCameraPitch(CAutoCamera::kNotForced);
			pCamera->SetForceOmniCameraObjectDistance(CAutoCamera::kNotForced);
			pCamera->SetCameraObjectDistance(snapshot.fDistance);
			pCamera->SetViewParams(snapshot.vEye, snapshot.vLookAt);
			pCamera->SetCameraLiftupAngle(snapshot.fLiftupAngle);
		}
		// Creates slot 1 if it is missing, so a layout cut down to one viewport has two again
		// after a frame.
		CViewport* pActive = CreateGetViewPort(1);
		if (pActive != nullptr)
			pActive->SetActive();
		return drawn;
	}

	void CViewportManager::GetPointOnViewport(int& x, int& y, int* pWidth, int* pHeight)
	{
		CViewport* m = m_pMainViewport;
		if (m != nullptr && 0 < x && x < m->GetWidth() && 0 < y && y < m->GetHeight())
		{
			if (pWidth)
				*pWidth = m->GetWidth();
			if (pHeight)
				*pHeight = m->GetHeight();
			return;
		}
		// Reached when there is no main viewport or the point fails its size test. Getting the
		// active viewport may create it.
		if (CViewport* a = GetActiveViewPort())
			a->GetPointOnViewport(x, y, pWidth, pHeight);
	}

	CViewport* CViewportManager::GetViewportByPoint(int x, int y)
	{
		// Searches by index, not by z-order. In the plain layout the GUI at index 0 and the scene
		// at index 1 cover the same rectangle, so the GUI is returned.
		for (CViewport* v : m_viewports)
		{
			if (v != nullptr && v->IsPointOnViewport(x, y))
				return v;
		}
		return nullptr;
	}

	int CViewportManager::GetChildAttributeObjectCount(int nColumnIndex)
	{
		// Counts empty slots as rows too, unlike GetViewportCount, so a row within this count can
		// still give a null object.
		return nColumnIndex == 0 ? (int)m_viewports.size() : 0;
	}

	IAttributeFields* CViewportManager::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex != 0 || nRowIndex < 0 || nRowIndex >= (int)m_viewports.size())
			return nullptr;
		return m_viewports[(size_t)nRowIndex];
	}

	IAttributeFields* CViewportManager::GetChildAttributeObject(const char* sName)
	{
		if (sName == nullptr)
			return nullptr;
		for (CViewport* v : m_viewports)
		{
			if (v != nullptr && v->GetIdentifier() == sName)
				return v;
		}
		return nullptr;
	}

	int CViewportManager::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CViewportManager M;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// The count and the layout have no setter and are read-only as fields; a layout is changed
		// through SetLayout.
		pClass->AddField("viewPortCount", FieldType_Int, nullptr, [](M* c, int* v) { *v = c->GetViewportCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ods_fov", FieldType_Float, [](M* c, float v) { c->SetODSFov(v); return 0; }, [](M* c, float* v) { *v = c->GetODSFov(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("layout", FieldType_Int, nullptr, [](M* c, int* v) { *v = (int)c->GetLayout(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("widthPerDegree", FieldType_Int, [](M* c, int v) { c->SetWidthPerDegree(v); return 0; },
			[](M* c, int* v) { *v = c->GetWidthPerDegree(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("OmniAlwaysUseUpFrontCamera", FieldType_Bool, [](M* c, bool v) { c->SetOmniAlwaysUseUpFrontCamera(v); return 0; },
			[](M* c, bool* v) { *v = c->m_bOmniAlwaysUseUpFrontCamera; return 0; }, nullptr, nullptr, o);
		pClass->AddField("OmniForceLookatDistance", FieldType_Int, [](M* c, int v) { c->SetOmniForceLookatDistance(v); return 0; },
			[](M* c, int* v) { *v = c->m_nOmniForceLookatDistance; return 0; }, nullptr, nullptr, o);
		pClass->AddField("DeleteViewportByName", FieldType_String, [](M* c, const char* v) { c->DeleteViewPort(std::string(v ? v : "")); return 0; },
			nullptr, nullptr, nullptr, o);
		return 0;
	}

	namespace
	{
		/** The application's face of the viewport manager. */
		class CViewportManagerHost : public IViewportManager
		{
		public:
			void SetLayout(int layout, IRootScene* scene, IGUIRoot* gui) override
			{
				m_manager.SetLayout((VIEWPORT_LAYOUT)layout, GetHostedRootScene(scene), gui);
			}
			void UpdateViewport(int width, int height) override { m_manager.UpdateViewport(width, height); }
			void Render(double step, int stage) override { m_manager.Render(step, stage); }
			IAttributeFields* GetAttributeObject() override { return &m_manager; }
			IAttributeFields* CreateGetViewport(int index) override { return m_manager.CreateGetViewPort(index); }
			void DrawQuad() override
			{
				if (CViewport* pViewport = m_manager.GetActiveViewPort())
					pViewport->ApplyViewport();
			}
			bool GetActiveViewportTransform(float* pScale, float* pOffset) override
			{
				CViewport* pViewport = m_manager.GetActiveViewPort();
				if (pViewport == nullptr)
					return false;
				// The position may have changed since the last frame, and the transform is
				// computed from the rectangle. On a false return both outputs are left untouched.
				pViewport->UpdateRect();
				pViewport->GetViewportTransform(pScale, pOffset);
				return true;
			}

		private:
			CViewportManager m_manager;
		};

		IViewportManager* CreateViewportManagerHost() { return new CViewportManagerHost(); }
	}

	void RegisterViewportManagerFactory()
	{
		IViewportManager::SetFactory(&CreateViewportManagerHost);
	}
}
