// The GUI root as the application and the window see it: the application's GUI module and
// the window's input receiver over the one CGUIRoot.
#include "gui/GUIRootFace.h"

#include "app/Event.h"
#include "app/IGUIRoot.h"
#include "app/KelmEngineSettings.h"
#include "gui/GUIButton.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIRoot.h"
#include "gui/GUIVirtualInput.h"
#include "platform/InputReceiver.h"
#include "scene/camera/ICameraInput.h"

namespace KelmEngine
{
	namespace
	{
		/** The root's virtual keyboard and mouse and the input events no control took, as the
		 * scene's current camera reads them once per input step, after the root's own step. */
		class CGUICameraInput : public ICameraInput
		{
		public:
			// Keeps the pointer without owning it. The root has to outlive this object's last use,
			// which the face ensures by unregistering it before it deletes the root.
			explicit CGUICameraInput(CGUIRoot* root) : m_root(root) {}

			bool HasKeyboard() override { return m_root->GetKeyboard() != nullptr; }
			bool IsKeyPressed(int key) override { return m_root->GetKeyboard() && m_root->GetKeyboard()->IsKeyPressed(key); }
			bool IsKeyboardProcessed() override { return m_root->IsKeyboardProcessed(); }
			bool HasMouse() override { return m_root->GetMouse() != nullptr; }
			// Without a mouse the deltas read as 0, so a camera that skips HasMouse simply stays
			// still.
			int GetMouseXDeltaSteps() override { return m_root->GetMouse() ? m_root->GetMouse()->GetMouseXDeltaSteps() : 0; }
			int GetMouseYDeltaSteps() override { return m_root->GetMouse() ? m_root->GetMouse()->GetMouseYDeltaSteps() : 0; }
			bool IsButtonDown(int button) override { return m_root->GetMouse() && m_root->GetMouse()->IsButtonDown(button); }
			void SetLock(bool lock) override
			{
				if (m_root->GetMouse())
					m_root->GetMouse()->SetLock(lock);
			}
			// Rebuilt on each call from what the root's last HandleUserInput left over, so it must
			// be read before the next input step empties that list. The returned reference shows
			// new contents after another call.
			const std::vector<CameraInputEvent>& GetEvents() override
			{
				m_events.clear();
				// Only lParam is carried over: for a move that is the horizontal delta, while the
				// vertical one sits in wParam and has to come from GetMouseYDeltaSteps. Wheel
				// messages are already summed by PushEvent, so two of 120 arrive as one of 240.
				// The cast wraps negative values: -120 becomes 4294967176 and must be read back as
				// signed.
				for (const tagMSG& msg : m_root->GetUnhandledMessages())
					m_events.push_back(CameraInputEvent{static_cast<int>(msg.message), static_cast<uint32_t>(msg.lParam)});
				return m_events;
			}

		private:
			CGUIRoot* m_root;
			std::vector<CameraInputEvent> m_events;
		};

		class CGUIRootFace : public IGUIRoot, public IInputReceiver
		{
		public:
			// Both instances are registered in the body, once the root exists and m_cameraInput
			// holds its pointer.
			CGUIRootFace() : m_root(CGUIRoot::CreateInstance()), m_cameraInput(m_root)
			{
				IInputReceiver::SetInstance(this);
				ICameraInput::SetInstance(&m_cameraInput);
			}
			~CGUIRootFace() override
			{
				// Cleared only if still this face's own, so a receiver or camera input registered
				// later by someone else stays in place.
				if (ICameraInput::GetInstance() == &m_cameraInput)
					ICameraInput::SetInstance(nullptr);
				if (IInputReceiver::GetInstance() == this)
					IInputReceiver::SetInstance(nullptr);
				// Last, because the two registered objects reach the root through plain pointers
				// and would dangle if still registered.
				CGUIRoot::DeleteInstance();
			}

			// IGUIRoot
			void OneTimeGUIInit() override { m_root->OneTimeGUIInit(); }
			void HandleUserInput() override { m_root->HandleUserInput(); }
			void ClearGUI() override { m_root->Clear(); }
			void InitDeviceObjects() override { m_root->InitDeviceObjects(); }
			void RestoreDeviceObjects(int, int) override { m_root->RestoreDeviceObjects(); }
			void InvalidateDeviceObjects() override { m_root->InvalidateDeviceObjects(); }
			void DeleteDeviceObjects() override { m_root->DeleteDeviceObjects(); }
			PendingScriptList& GetScripts() override { return m_root->GetScripts(); }
			void SetCaptureMouse(bool capture) override { m_root->SetCaptureMouse(capture); }
			bool IsMouseCaptured() override { return m_root->IsCaptureMouse(); }
			IAttributeFields* GetAttributeObject() override { return m_root; }
			IObject* GetUIObject(const std::string& name) override { return m_root->GetUIObject(name); }
			// The face keeps no pointer to the button and gives it no parent here, so its lifetime
			// is in the caller's hands.
			IAttributeFields* CreateOwnerDrawButton() override
			{
				CGUIButton* button = new CGUIButton();
				button->InitObject("", "_lt", 0, 0, 0, 0);
				button->SetOwnerDraw(true);
				return button;
			}
			CPainter* GetPainter() override { return m_root->GetPainter(); }
			CPaintDevice* GetPaintDevice() override { return m_root; }
			// Uses a buffer separate from the camera's, so both can be read in one frame. The
			// point is the GUI position of the event; summed wheel messages keep the point of the
			// first.
			const std::vector<GUILeftoverMessage>& GetLeftoverMessages() override
			{
				m_leftover.clear();
				for (const tagMSG& msg : m_root->GetUnhandledMessages())
					m_leftover.push_back(GUILeftoverMessage{static_cast<int32_t>(msg.message), msg.lParam, msg.pt.x, msg.pt.y});
				return m_leftover;
			}
			bool HasMouseDevice() override { return m_root->GetMouse() != nullptr; }
			bool IsMouseLocked() override { return m_root->GetMouse() && m_root->GetMouse()->IsLocked(); }
			int GetMouseXDeltaSteps() override { return m_root->GetMouse() ? m_root->GetMouse()->GetMouseXDeltaSteps() : 0; }
			int GetMouseYDeltaSteps() override { return m_root->GetMouse() ? m_root->GetMouse()->GetMouseYDeltaSteps() : 0; }
			void AdvanceGUI(float timeStep) override { m_root->AdvanceGUI(timeStep); }
			bool UpdateViewport(int left, int top, int width, int height, bool force) override
			{
				return m_root->UpdateViewport(left, top, width, height, force);
			}
			float GetUIScalingX() override { return m_root->GetUIScalingX(); }
			float GetUIScalingY() override { return m_root->GetUIScalingY(); }
			void SetUIScale(float x, float y, bool ensureMin, bool ensureMax, bool notify) override
			{
				m_root->SetUIScale(x, y, ensureMin, ensureMax, notify);
			}
			void GetUIScale(float* x, float* y) override { m_root->GetUIScale(x, y); }
			bool IsActive() override { return m_root->IsActive(); }
			bool GetMouseInClient() override { return m_root->GetMouseInClient(); }
			// Returns true even without a mouse, when the point is 0, 0; HasMouseDevice tells the
			// two cases apart.
			bool GetMousePosition(int& x, int& y) override
			{
				const tagPOINT p = m_root->GetMousePosition();
				x = p.x;
				y = p.y;
				return true;
			}

			// IInputReceiver
			void PushMouseEvent(const std::shared_ptr<DeviceMouseEvent>& event) override
			{
				if (m_root->GetMouse())
					m_root->GetMouse()->PushMouseEvent(event);
			}
			void SendKeyDownEvent(int key) override { m_root->SendKeyDownEvent(key); }
			void SendKeyUpEvent(int key) override { m_root->SendKeyUpEvent(key); }
			bool SendCharToKeyFocus(char16_t ch) override { return m_root->SendCharToKeyFocus(ch); }
			// The text is queued and reaches the key focus during a later key dispatch, in order
			// with the keys. It ends at the first zero byte, and a piece that would overflow the
			// queue's capacity is dropped whole.
			void SendInputMethodText(const std::string& utf8) override { m_root->SendInputMethodEvent(utf8.c_str()); }
			bool HandleTouchEvent(const TouchEvent& event) override { return m_root->handleTouchEvent(event); }
			bool IsMouseOverScrollableUI() override { return m_root->IsMouseOverScrollableUI(); }
			void HandleNonClientTest(bool inClient) override
			{
				const tagPOINT pt = m_root->GetMousePosition();
				// The flag travels as the mouse state, where the root takes exactly 1 as inside.
				// It looks up the control under its own mouse position, not under the point passed
				// here.
				m_root->handleNonClientTest(MouseEvent(inClient ? 1u : 0u, pt.x, pt.y, IEvent::EVENT_MOUSE_MOVE));
			}
			// the window's backing scale keeps the minimum and maximum screen sizes
			void SetUIScale(float scaleX, float scaleY) override { m_root->SetUIScale(scaleX, scaleY, true, true, false); }
			bool GetFocusCaretRect(int& left, int& top, int& right, int& bottom) override
			{
				// The cast gives null both for no key focus and for a focused control that is no
				// edit box; either way the four outputs stay untouched.
				CGUIEditBox* box = dynamic_cast<CGUIEditBox*>(m_root->GetUIKeyFocus());
				if (!box)
					return false;
				const tagRECT r = box->GetCaretRect();
				left = r.left;
				top = r.top;
				right = r.right;
				bottom = r.bottom;
				return true;
			}

		private:
			// Must stay declared before m_cameraInput: members are initialized in declaration
			// order, and the camera input copies this pointer.
			CGUIRoot* m_root = nullptr;
			CGUICameraInput m_cameraInput;
			std::vector<GUILeftoverMessage> m_leftover;
		};

		IGUIRoot* CreateGUIRootFace() { return new CGUIRootFace(); }
	}

	void RegisterGUILayer()
	{
		IGUIRoot::SetFactory(&CreateGUIRootFace);
		// the settings object's "Painter" row is the GUI root's painter
		KelmEngineSettings::SetChildAttributeObjectQuery(6, []() -> IAttributeFields* {
			// Asked anew on each query, since the root may not be created yet or may be gone
			// already; the row then has no object.
			CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
			return root ? root->GetPainter() : nullptr;
		});
	}
}
