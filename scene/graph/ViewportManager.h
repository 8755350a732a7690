#pragma once
#include "core/IAttributeFields.h"

#include <vector>

namespace KelmEngine
{
	class CViewport;
	class CSceneObject;
	class IGUIRoot;

	/** Viewport layouts: 0, 2 and 7 and above plain; 1 side-by-side stereo;
	* 3 stereo through a render target; 4 and 5 omni-directional panoramas; 6 cube map. */
	enum VIEWPORT_LAYOUT : int32_t
	{
		VIEWPORT_LAYOUT_PLAIN = 0,
		VIEWPORT_LAYOUT_STEREO_LEFT_RIGHT = 1,
		VIEWPORT_LAYOUT_STEREO_RED_BLUE = 2,
		VIEWPORT_LAYOUT_STEREO_RENDER_TARGET = 3,
		VIEWPORT_LAYOUT_STEREO_OMNI = 4,
		VIEWPORT_LAYOUT_STEREO_OMNI_SINGLE_EYE = 5,
		VIEWPORT_LAYOUT_CUBE_MAP = 6,
		VIEWPORT_LAYOUT_NONE = 7,
	};

	/** Owns the viewports of the render window, keeps them sized to the window,
	* walks them in z-order once per pipeline stage and builds the fixed layouts. */
	class CViewportManager : public IAttributeFields
	{
	public:
		CViewportManager() = default;
		~CViewportManager() override;
		CViewportManager(const CViewportManager&) = delete;
		CViewportManager& operator=(const CViewportManager&) = delete;

		const char* GetAttributeClassName() override { return "CViewportManager"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;

		/** The viewport at the index, created when missing; null (logged) at or above the limit, null for a negative index. */
		CViewport* CreateGetViewPort(int nIndex);
		CViewport* GetActiveViewPort() { return CreateGetViewPort(m_nActiveViewPortIndex); }
		void SetActiveViewPortIndex(int nIndex) { m_nActiveViewPortIndex = nIndex; }
		void SetActiveViewPort(CViewport* pViewport);
		void DeleteViewPort(int nIndex);
		void DeleteViewPort(const std::string& sName);
		int GetViewportCount() const;
		void SetViewportCount(int nCount);
		CViewport* GetMainViewport() const { return m_pMainViewport; }

		VIEWPORT_LAYOUT GetLayout() const { return m_nLayout; }
		void SetLayout(VIEWPORT_LAYOUT nLayout, CSceneObject* pScene, IGUIRoot* pGUIRoot);
		void UpdateViewport(int nWidth, int nHeight);
		void UpdateLayout();
		int GetWidth() const { return m_nWidth; }
		int GetHeight() const { return m_nHeight; }

		/** Rebuilds the render list: stable by z-order, null entries as z-order 1000. */
		void SortViewport();
		const std::vector<CViewport*>& GetRenderList() const { return m_renderList; }
		/** The viewports that take part in the stage, in drawing order; the active viewport becomes index 1 afterwards. */
		std::vector<CViewport*> Render(double dTimeStep, int nStage);

		void GetPointOnViewport(int& x, int& y, int* pWidth, int* pHeight);
		CViewport* GetViewportByPoint(int x, int y);
		void Cleanup();

		int GetWidthPerDegree() const { return m_nWidthPerDegree; }
		/** Values below 1 would divide the slice count by zero: refused with a warning. */
		void SetWidthPerDegree(int nWidth);
		float GetODSFov() const { return m_fODSFov; }
		void SetODSFov(float f) { m_fODSFov = f; }
		void SetOmniAlwaysUseUpFrontCamera(bool b) { m_bOmniAlwaysUseUpFrontCamera = b; }
		void SetOmniForceLookatDistance(int n) { m_nOmniForceLookatDistance = n; }

	private:
		int IndexLimit() const;
		void DeleteAt(size_t i);
		CViewport* MakeSceneViewport(int nIndex, const char* sName, CSceneObject* pScene);
		CViewport* MakeGUIViewport(int nIndex, const char* sName, IGUIRoot* pGUIRoot);
		int BuildOmni(CSceneObject* pScene, IGUIRoot* pGUIRoot, bool bTwoEyes);
		int BuildCube(CSceneObject* pScene, IGUIRoot* pGUIRoot);

		std::vector<CViewport*> m_viewports;
		std::vector<CViewport*> m_renderList;
		CViewport* m_pMainViewport = nullptr;
		int m_nWidth = 1;
		int m_nHeight = 1;
		int m_nActiveViewPortIndex = 1;
		VIEWPORT_LAYOUT m_nLayout = VIEWPORT_LAYOUT_NONE;
		float m_fODSFov = 1.57f;
		int m_nWidthPerDegree = 4;
		bool m_bOmniAlwaysUseUpFrontCamera = true;
		int m_nOmniForceLookatDistance = 20;
	};

	/** Registers the viewport manager as the application's viewport manager factory. */
	void RegisterViewportManagerFactory();
}
