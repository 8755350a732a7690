// The root's drawing: the tree, the highlights, the tool tip and a dragged control through the
// root's painter each frame, then the controls that paint themselves.
#include "gui/GUIRoot.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IRenderDevice.h"
#include "math/MatrixFunctions.h"
#include "math/NumberCast.h"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"
#include "scene/object/BaseObject.h"
#include "core/ObjectDrag.h"
#include "gui/GUIToolTip.h"
#include "gui/render/GUIHighlight.h"
#include "painter/PaintEngineGPU.h"
#include "painter/Painter.h"
#include "util/Logger.h"

namespace KelmEngine
{
	CPainter* CGUIRoot::GetPainter()
	{
		if (!m_pPainter)
		{
			m_pPainter = std::make_unique<CPainter>();
			m_pPainter->SetHelperDevice(this);
		}
		return m_pPainter.get();
	}

	CPaintEngine* CGUIRoot::paintEngine() const
	{
		if (m_pPaintEngine)
			return m_pPaintEngine.get();
		CPaintEngineGPU* shared = CPaintEngineGPU::GetInstance();
		if (shared->isActive() && shared->paintDevice() != this)
		{
			CLogger::GetSingleton().WriteFormated(
				"warning: multiple active GPU paint engine. normally there should only be one active one\n");
			m_pPaintEngine = std::make_unique<CPaintEngineGPU>();
			return m_pPaintEngine.get();
		}
		return shared;
	}

	void CGUIRoot::SetPaintEngine(std::unique_ptr<CPaintEngine> engine)
	{
		if (m_pPainter && m_pPainter->isActive())
			m_pPainter->end();
		m_pPaintEngine = std::move(engine);
	}

	int CGUIRoot::metric(PaintDeviceMetric metric) const
	{
		if (metric == PdmWidth)
			return KelmEngine::SaturatingCast<int>(m_fViewportWidth);
		if (metric == PdmHeight)
			return KelmEngine::SaturatingCast<int>(m_fViewportHeight);
		return CGUIContainer::metric(metric);
	}

	Vector3 CGUIRoot::ProjectToGUI(const Vector3& renderPoint)
	{
		CBaseCamera* camera = IScene::GetInstance().GetCurrentCamera();
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (camera == nullptr || device == nullptr)
			return Vector3(-1e6f, -1e6f, 1.f);
		// the anchor lands on the viewport the scene is drawn into, in pixels
		KelmViewport viewport = device->GetViewport();
		viewport.MinZ = 0.f;
		viewport.MaxZ = 1.f;
		const Matrix4 world = Matrix4::IDENTITY;
		Vector3 out;
		// the scene stores the view-projection of the camera it draws with (a mini
		// scene graph its own during its head-on pass)
		Matrix4 viewProj;
		IGUIRoot* gui = CGlobals::GetGUI();
		if (gui != nullptr && gui->GetViewProjMatrix(viewProj))
			KelmVec3Project(&out, &renderPoint, &viewport, &viewProj, &world, &world);
		else
			KelmVec3Project(&out, &renderPoint, &viewport, &camera->GetProjMatrix(), &camera->GetViewMatrix(), &world);
		return out;
	}

	void CGUIRoot::Update3DObject(float dt)
	{
		IScene& scene = IScene::GetInstance();
		CBaseCamera* camera = scene.GetCurrentCamera();
		// a copy: a frame move may end a control's life time
		const std::vector<CGUIBase*> children(m_children.begin(), m_children.end());
		for (CGUIBase* child : children)
		{
			const CGUIPosition* position = &child->GetPositionRead();
			if (position->relativeTo != CGUIPosition::RelativeTo3DObject)
				continue;
			CBaseObject* object = position->GetRelative3DObject(&scene);
			bool inside = false;
			if (object && object->IsVisible() && camera)
			{
				Vector3 point = object->GetRenderOffset();
				point.y += object->GetHeight();
				if (camera->GetFrustum()->CullPointsWithFrustum(&point, 1))
				{
					child->SetProjectedPoint(ProjectToGUI(point));
					inside = true;
				}
			}
			child->SetVisible(inside);
			if (!inside)
				child->OnFrameMove(dt);
		}
	}

	void CGUIRoot::AdvanceGUI(float dt)
	{
		if (!GetVisible())
			return;
		CPainter* painter = GetPainter();
		const int width = m_stateGUI.width;
		const int height = m_stateGUI.height;
		m_stateGUI.CleanupGUIState();
		m_stateGUI.width = width;
		m_stateGUI.height = height;
		m_stateGUI.renderDevice = CGlobals::GetRenderDevice();
		m_stateGUI.painter = painter;
		if (painter->isActive())
			painter->end();
		painter->begin(this);
		Update3DObject(dt);
		if (painter->isActive())
		{
			// a copy: a control may leave the tree while it draws, and an "ondraw" script may
			// destroy controls the copy still holds
			std::vector<CGUIBase*> children(m_children.begin(), m_children.end());
			uint64_t destroyed = GetDestroyedCount();
			for (size_t i = 0; i < children.size(); ++i)
			{
				if (children[i]->GetVisible())
					children[i]->DoRender(&m_stateGUI, dt);
				if (destroyed != GetDestroyedCount())
				{
					destroyed = GetDestroyedCount();
					KeepLiveChildren(children, i + 1);
				}
			}
			painter->Flush();
			CGUIHighlightManager::GetInstance().Render(&m_stateGUI, dt, true);
			if (m_pToolTip)
				m_pToolTip->Render(&m_stateGUI, dt);
			const STRUCT_DRAG_AND_DROP& drag = IObjectDrag::DraggingObject;
			if (drag.pDragging && !drag.m_bIsCandicate)
				if (CGUIBase* dragged = dynamic_cast<CGUIBase*>(drag.pDragging))
					dragged->DoRender(&m_stateGUI, dt);
			painter->end();
		}
		for (const auto& entry : m_stateGUI.postRenderingList)
			if (CGUIBase* control = dynamic_cast<CGUIBase*>(entry.get()))
				if (control->IsSelfPaintEnabled())
					control->DoSelfPaint(&m_stateGUI, dt);
	}
}
