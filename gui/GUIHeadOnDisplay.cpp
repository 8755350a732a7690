// Head-on displays drawn by the GUI: the shared text control, placement at the
// screen projection of an anchor, and drawing on screen or as a world sprite.
#include "gui/GUIHeadOnDisplay.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "core/Type.h"
#include "gui/GUIBase.h"
#include "gui/GUIRoot.h"
#include "gui/GUIText.h"
#include "math/MatrixFunctions.h"
#include "painter/GUIElements.h"
#include "painter/Painter.h"
#include "painter/QFont.h"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"
#include "scene/object/HeadOnDisplayDrawing.h"

#include <algorithm>

namespace KelmEngine
{
	namespace
	{
		constexpr const char* kSharedTextName = "_HeadOnDisplayText_";
		/** Centred on one line, not clipped. */
		constexpr uint32_t kSharedTextFormat = 257;

		CGUIBase* AsControl(IObject* pObject) { return dynamic_cast<CGUIBase*>(pObject); }

		class CGUIHeadOnDisplay : public IHeadOnDisplayUI
		{
		public:
			bool BeginPaint(bool b3DMode) override
			{
				CGUIRoot* root = CGUIRoot::GetInstance();
				CPainter* painter = root->GetPainter();
				painter->SetUse3DTransform(b3DMode);
				if (!painter->isActive() && !painter->begin(root))
					return false;
				// controls draw through the root's state outside the GUI's own frame too
				GUIState& state = root->GetGUIState();
				state.painter = painter;
				state.renderDevice = CGlobals::GetRenderDevice();
				return true;
			}

			void EndPaint() override
			{
				CPainter* painter = CGUIRoot::GetInstance()->GetPainter();
				if (painter->isActive())
					painter->end();
			}

			std::string GetControlType(IObject* pControl) override
			{
				CGUIBase* control = AsControl(pControl);
				CGUIType* type = control ? control->GetGUIType() : nullptr;
				return type ? std::string(type->GetTypeName()) : std::string();
			}

			IObject* GetSharedTextControl() override
			{
				CGUIRoot* root = CGUIRoot::GetInstance();
				if (CGUIBase* found = root->GetUIObject(kSharedTextName))
					return found;
				auto* text = new CGUIText();
				text->InitObject(kSharedTextName, "_lt", -100, -20, 200, 12);
				root->AttachGUIElement(nullptr, text);
				if (root->GetUIObject(kSharedTextName) != text)
				{
					delete text;
					return nullptr;
				}
				text->SetVisible(false);
				text->SetAutoSize(false);
				if (GUIFontElement* font = text->GetFontElement("text"))
				{
					// the "System;12" font
					QFont system("System", 12, 50, false);
					font->SetElement(system.GetSpriteFont(), static_cast<uint32_t>(font->color), kSharedTextFormat);
				}
				return text;
			}

			void SetText(IObject* pControl, const std::string& sText) override
			{
				if (CGUIBase* control = AsControl(pControl))
					control->SetTextA(sText.c_str());
			}

			void SetTextColor(IObject* pControl, uint32_t dwColor) override
			{
				CGUIBase* control = AsControl(pControl);
				if (GUIFontElement* font = control ? control->GetFontElement("text") : nullptr)
					font->color = LinearColor(Color(dwColor));
			}

			void DrawInWorld(IObject* pControl, const Matrix4& mxWorld) override
			{
				CGUIBase* control = AsControl(pControl);
				if (control == nullptr)
					return;
				CGUIRoot* root = CGUIRoot::GetInstance();
				CPainter* painter = root->GetPainter();
				painter->SetSpriteUseWorldMatrix(true);
				painter->PushMatrix();
				painter->LoadMatrix(mxWorld);
				control->Draw(&root->GetGUIState(), 0.f);
				painter->PopMatrix();
				painter->SetSpriteUseWorldMatrix(false);
			}

			void PlaceAt3DPoint(IObject* pControl, const Vector3& vPoint) override
			{
				CGUIBase* control = AsControl(pControl);
				if (control == nullptr)
					return;
				CGUIPosition* position = control->GetPosition();
				if (position->relativeTo != CGUIPosition::RelativeTo3DObject)
				{
					// the stored rectangle keeps its offset from the anchor
					const tagRECT rect = position->rect;
					position->SetRelatveTo3DObject(static_cast<CBaseObject*>(nullptr), 0.f);
					position->rect = rect;
				}
				position->pos3D = CGUIRoot::ProjectToGUI(vPoint);
				control->SetDepth(0.f);
			}

			Vector2 GetScaling(IObject* pControl) override
			{
				Vector2 scaling(1.f, 1.f);
				if (CGUIBase* control = AsControl(pControl))
					control->GetScaling(&scaling);
				return scaling;
			}

			void SetScaling(IObject* pControl, const Vector2& vScaling) override
			{
				if (CGUIBase* control = AsControl(pControl))
					control->SetScaling(vScaling);
			}

			uint32_t GetColorMask(IObject* pControl) override
			{
				CGUIBase* control = AsControl(pControl);
				return control ? control->GetColorMask() : 0xffffffffu;
			}

			void SetColorMask(IObject* pControl, uint32_t dwMask) override
			{
				if (CGUIBase* control = AsControl(pControl))
					control->SetColorMask(dwMask);
			}

			void DrawOnScreen(IObject* pControl) override
			{
				CGUIBase* control = AsControl(pControl);
				if (control == nullptr)
					return;
				GUIState* state = &CGUIRoot::GetInstance()->GetGUIState();
				if (auto* text = dynamic_cast<CGUIText*>(control))
					text->RenderInBatch(state);
				else
					control->Draw(state, 0.f);
			}

			void BeginPass() override
			{
				CGUIRoot* root = CGUIRoot::GetInstance();
				root->GetUIScale(&m_savedScaleX, &m_savedScaleY);

				if (m_savedScaleX != 1.f || m_savedScaleY != 1.f)
					root->SetUIScale(1.f, 1.f);
				m_bSavedPointFiltering = root->GetUsePointTextureFiltering();
				if (!m_bSavedPointFiltering)
					root->SetUsePointTextureFiltering(true);
			}

			void EndPass() override
			{
				CGUIRoot* root = CGUIRoot::GetInstance();

				if (m_savedScaleX != 1.f || m_savedScaleY != 1.f)
					root->SetUIScale(m_savedScaleX, m_savedScaleY);
				if (!m_bSavedPointFiltering)
					root->SetUsePointTextureFiltering(false);
			}

		private:
			float m_savedScaleX = 1.f;
			float m_savedScaleY = 1.f;
			bool m_bSavedPointFiltering = false;
		};

		CGUIHeadOnDisplay& HeadOnDisplay()
		{
			static CGUIHeadOnDisplay s_display;
			return s_display;
		}
	}

	void RegisterGUIHeadOnDisplay() { IHeadOnDisplayUI::SetInstance(&HeadOnDisplay()); }

	void UnregisterGUIHeadOnDisplay()
	{
		if (IHeadOnDisplayUI::GetInstance() == &HeadOnDisplay())
			IHeadOnDisplayUI::SetInstance(nullptr);
	}
}
