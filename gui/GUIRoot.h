#pragma once

#include "app/PendingScripts.h"
#include "gui/GUIContainer.h"
#include "gui/render/GUIState.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** The root of the GUI tree: its top-level children, the name and id maps of every
	 * control, the script callbacks controls queued this frame, the messages no control took,
	 * the key, mouse and input-method focus, the captures, the active window, the UI scale
	 * and the frame's drawing state. One per process, made on first use. Main thread only. */
	class CGUIToolTip;
	class CGUIMouseVirtual;
	class CGUIKeyboardVirtual;
	class IGUIEventDevices;
	class CPainter;
	class CPaintEngine;
	class CTouchGesturePinch;
	class TouchEventSession;
	class TouchEvent;
	class AccelerometerEvent;
	class MouseEvent;

	class CGUIRoot : public CGUIContainer
	{
	public:
		/** Makes the root when there is none (the application does at start-up); the root. */
		static CGUIRoot* CreateInstance();
		/** The root; made on first use, so that code running before start-up (tests, tools)
		 * never meets a missing root. */
		static CGUIRoot* GetInstance() { return s_pInstance ? s_pInstance : CreateInstance(); }
		/** The root when one exists; null otherwise (destructors use it). Both are asked for
		 * every queued script and many messages: inline. */
		static CGUIRoot* GetInstanceIfExists() { return s_pInstance; }
		/** Deletes the root and its whole tree. */
		static void DeleteInstance();

		CGUIType* GetGUIType() const override;
		int GetAttributeClassID() override { return AttributeClassId::GUIRoot; }
		const char* GetAttributeClassName() override { return "CGUIRoot"; }
		CAttributeClass* CreateAttributeClass() override;
		/** The root's fields after those of every control: UI scale, mouse position, surface
		 * size, focus ids, mouse capture by the scene and the key and input-method entries. */
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		void GetAbsolutePosition(CGUIPosition* out, const CGUIPosition* position) override;
		tagRECT GetAbsoluteRect() override { return tagRECT{0, 0, m_stateGUI.width, m_stateGUI.height}; }
		/** The viewport as drawing rectangles 0 to 2, then the children's layout. */
		void UpdateRects() override;

		/** Sets up the event statics, the virtual devices and the tool tip once at start-up. */
		int OneTimeGUIInit();
		/** Empties the tree, the tool tip and the top-level slots; of the waiting scripts only
		 * the destroy scripts stay, so they still run. */
		void Clear();
		/** Clear, then a new tool tip: the scripts' reset of the whole GUI. */
		void Initialize();
		/** Activating and deactivating the root changes nothing. */
		void ActivateRoot() {}
		void InactivateRoot() {}
		/** The text waits for the frame's input step, which hands it, in its place among the
		 * keys and mouse events that came with it, to the control that has the key focus then
		 * (a surrogate pair arrives whole); false when no control has the key focus now. */
		bool SendCharToKeyFocus(char16_t ch);

		// maps
		void AddToNameMap(const std::string& name, CGUIBase* control);
		void AddToIDMap(int id, CGUIBase* control);
		/** Removes the entries under the name and the id when they refer to the control. */
		void RemoveFromMaps(const std::string& name, int id, CGUIBase* control);
		enum { TopLevelSlots = 4 };
		/** The control of that name ("root": the root), or null (also for the empty name). */
		CGUIBase* GetUIObject(const std::string& name);
		/** 0: the root; negative ids: null. */
		CGUIBase* GetUIObject(int id);
		/** The topmost visible control under the point; null on the root itself. While a
		 * top-level (modal) control is set, a point outside it gives that control and a point
		 * inside it is searched in it alone. */
		CGUIBase* GetUIObject(int x, int y);

		/** The prototype control of a script type name (built on first need; "tooltip": the
		 * root's tool tip); null, with a log line, for other names. */
		IObject* GetDefaultObject(const char* type);
		/** Resets the virtual devices, the buffered messages and every control. */
		void Reset() override;
		// device objects of every control (the tool tip too)
		int InitDeviceObjects() override;
		int RestoreDeviceObjects() override;
		int InvalidateDeviceObjects() override;
		int DeleteDeviceObjects() override;
		/** Calls the function for every control below the root, breadth first in child order,
		 * then for the tool tip. */
		void VisitAllObjects(const std::function<void(CGUIBase*)>& visit);

		// tree operations
		/** Attaches the control to the parent (null: the root); nothing unless the parent is a
		 * container, and nothing when the control is the parent or one of its ancestors. */
		void AttachGUIElement(CGUIBase* parent, CGUIBase* control);
		void DetachGUIElement(CGUIBase* control);
		/** Detaches the control and destroys it with its subtree: 0, or -1 for none. */
		int DestroyGUIElement(CGUIBase* control);
		/** The same for the control of that name: -1 when none has it or the name is "root". */
		int DestroyGUIElement(const std::string& name);
		/** Detaches the control and deletes it at once (with its subtree). */
		void DeleteGUIObject(CGUIBase* control);
		/** Deletes the control at the end of the frame (DeletePostedObjects). */
		void PostDeleteGUIObject(CGUIBase* control);
		/** Deletes the controls posted for deletion that still exist. */
		void DeletePostedObjects();

		/** The deepest control reached by following the key focus from the root; null for the root. */
		CGUIBase* GetUIKeyFocus();
		void PushTopLevelControl(CGUIBase* container);
		void RemoveTopLevelControl(CGUIBase* container);
		const std::vector<CGUIBase*>& GetTopLevelControls() const { return m_topLevel; }
		/** Empties every top-level slot. */
		void ClearAllTopLevelControls() { m_topLevel.clear(); }
		void SetActiveWindow(CGUIBase* window, int param);
		CGUIBase* GetActiveWindow() const { return m_pActiveWindow; }

		// devices and captures
		CGUIMouseVirtual* GetMouse() const { return m_pMouse.get(); }
		CGUIKeyboardVirtual* GetKeyboard() const { return m_pKeyboard.get(); }
		/** The mouse capture is the virtual mouse's, the keyboard capture the virtual keyboard's. */
		void SetMouseCapture(CGUIBase* control);
		CGUIBase* GetMouseCapture() const;
		void SetKeyboardCapture(CGUIBase* control);
		/** Releases the keyboard capture only when that control holds it. */
		void ReleaseKeyboardCapture(CGUIBase* control);
		CGUIBase* GetKeyboardCapture() const;
		/** Queues a key event on the virtual keyboard and sets the key's state at once;
		 * keys outside 1 to 240 are dropped. */
		void SendKeyDownEvent(int key);
		void SendKeyUpEvent(int key);
		// per-frame input
		/** Turns the virtual devices' input of this frame into GUI messages for the controls,
		 * in the order it came, leaves what no control took for the scene, then deletes the
		 * posted controls. */
		int HandleUserInput();
		/** The keys and text that came since the last dispatch, in their order, to the control
		 * with the key focus (each run of keys in a key update message); true when that
		 * control took the keys without leaving any for the scene. */
		bool DispatchKeyboardMsg(bool unused = false);
		/** UTF-8 text for the control that has the key focus when its turn comes among the
		 * keys and mouse events of the frame; dropped when no control has it then. */
		void SendInputMethodEvent(const char* utf8);
		/** Takes only drag and key update messages; button downs and the wheel move the focus
		 * and stay untaken, so clicks on empty GUI space reach the scene. */
		bool MsgProc(tagMSG* msg) override;
		/** Leaves a message for the scene; a wheel message adds into the first one left. */
		bool PushEvent(const tagMSG& msg);
		/** The mouse's device position in GUI coordinates becomes its GUI position. */
		void UpdateCursorPosition();
		/** Moves the mouse-focus chain to end at the control (null: nowhere), with leave and
		 * enter events. */
		void SetUIMouseFocus(CGUIBase* control);
		/** The end of the mouse-focus chain; null when it is the root. Asked for every mouse
		 * message: kept inline. */
		CGUIBase* GetUIMouseFocus()
		{
			// the end of the chain depends on the focus links alone: kept until one is written
			if (m_mouseLeafWrites == GetMouseFocusWrites())
				return m_pMouseLeaf;
			CGUIBase* focus = this;
			for (CGUIContainer* c = this; c && c->GetMouseFocus();)
			{
				focus = c->GetMouseFocus();
				c = AsContainer(focus);
			}
			m_pMouseLeaf = focus == this ? nullptr : focus;
			m_mouseLeafWrites = GetMouseFocusWrites();
			return m_pMouseLeaf;
		}
		bool IsActive() const { return m_bActive; }
		void SetActive(bool active) { m_bActive = active; }
		bool IsMouseProcessed() const { return m_bMouseProcessed; }
		bool IsKeyboardProcessed() const { return m_bKeyboardProcessed; }
		bool IsMouseOverScrollableUI() const { return m_bIsMouseOverScrollableUI; }
		/** Keep the mouse with the scene after a mouse-down the scene got, until the button-up. */
		void SetCaptureMouse(bool capture) { m_bCaptureMouse = capture; }
		bool IsCaptureMouse() const { return m_bCaptureMouse; }
		/** Whether the last mouse-down went to the scene (no control took it). */
		bool IsLastMouseDownOnScene() const { return m_lastMouseDown == LastMouseDown::Scene; }
		CGUIBase* GetLastMouseDownControl() const { return m_lastMouseDown == LastMouseDown::Control ? m_pLastMouseDownObject : nullptr; }
		/** Cursor clipping does not exist on this platform. */
		void EnableClipCursor(bool) {}
		bool IsCursorClipped() const { return false; }

		/** The mouse position in GUI coordinates, as the input step last set it. */
		tagPOINT GetMousePosition() const;
		void SetMousePosition(int x, int y);

		// touch
		/** Hands a touch (window pixels) to the control it began on, whose OnTouch may take
		 * it; otherwise it becomes mouse input. Always true. */
		bool handleTouchEvent(const TouchEvent& event);
		/** The touch's position from window pixels to GUI coordinates, in place. */
		void TranslateMousePointInTouchEvent(TouchEvent& event) const;
		/** Turns a touch (window pixels) into presses, moves and wheel steps of the mouse. */
		void TranslateTouchEvent(const TouchEvent& event);
		/** Moves a tap's device point onto a small clickable control near the GUI point; false
		 * when none is near, or when the step size is below 1 (no snapping). */
		bool AutoLocateTouchClick(int gx, int gy, int& px, int& py);
		/** A pinch that changed by more than 20 pixels becomes a wheel step of 6 per pixel. */
		bool handleGesturePinch(CTouchGesturePinch* pinch);
		int handleAccelerometerEvent(const AccelerometerEvent& event);
		/** Sends the messages left for the scene (left button, move, wheel) straight to the
		 * controls under their points, or-ing what the controls answer into handled, then
		 * forgets every left message. */
		void DispatchTouchMouseEvent(bool& handled);
		/** The window's answer whether the pointer is in its client area (the event's message
		 * 1: inside); inside, the control under the mouse (the top-level control when the
		 * mouse is outside it) decides whether the point counts as non-client. Returns the
		 * in-client answer. */
		bool handleNonClientTest(const MouseEvent& event);
		bool GetMouseInClient() const { return m_bMouseInClient; }
		void SetMouseInClient(bool inClient) { m_bMouseInClient = inClient; }
		bool IsNonClient() const { return m_bIsNonClient; }
		void SetIsNonClient(bool nonClient) { m_bIsNonClient = nonClient; }
		int TranslateTouchButton(int button) const { return (m_bSwapTouchButton && (button == 0 || button == 1)) ? 1 - button : button; }
		bool IsTouchButtonSwapped() const { return m_bSwapTouchButton; }
		void SetTouchButtonSwapped(bool swapped) { m_bSwapTouchButton = swapped; }
		int GetFingerSizePixels() const { return m_nFingerSizePixels; }
		void SetFingerSizePixels(int pixels) { m_nFingerSizePixels = pixels; }
		int GetFingerStepSizePixels() const { return m_nFingerStepSizePixels; }
		void SetFingerStepSizePixels(int pixels) { m_nFingerStepSizePixels = pixels; }

		void SetIMEFocus(CGUIBase* control) { m_pIMEFocus = control; }
		CGUIBase* GetIMEFocus() const { return m_pIMEFocus; }
		/** The input-method focus flag (field "HasIMEFocus"), kept under its own lock: the
		 * platform's text input may ask from its own thread. */
		bool HasIMEFocus() const;
		void SetHasIMEFocus(bool focus);
		/** The input method cannot be switched off on this platform: always false. */
		bool GetEnableIME() const { return false; }
		void SetEnableIME(bool) {}
		/** Whether the system's cursor is used instead of a drawn one; only stored. */
		bool GetUseSystemCursor() const { return m_bUseSystemCursor; }
		void SetUseSystemCursor(bool use) { m_bUseSystemCursor = use; }
		void GetUIScale(float* x, float* y) const;
		/** A value above 0 replaces that axis' scale (pixels per GUI unit). With notify, the
		 * minimum and maximum screen sizes are applied again when asked for, else the viewport
		 * is laid out again. */
		void SetUIScale(float x, float y, bool ensureMin = false, bool ensureMax = false, bool notify = false);
		/** Sizes above 0 replace the minimum; with refresh, a viewport smaller than it shrinks
		 * the scale so the GUI keeps that size. */
		void SetMinimumScreenSize(int width, int height, bool refresh);
		/** Sizes above 0 replace the maximum; with refresh, a viewport larger than it enlarges
		 * the scale. */
		void SetMaximumScreenSize(int width, int height, bool refresh);
		/** Places the GUI on the window rectangle (pixels); true when its size in GUI units
		 * changed. Without a change and without force nothing is laid out. */
		bool UpdateViewport(int left, int top, int width, int height, bool force);
		/** Window pixels to GUI coordinates, in place. Inline for a GUI at the window's corner
		 * without scale (asked for every mouse event), else TranslateMousePosScaled. */
		void TranslateMousePos(int& x, int& y) const
		{
			if (m_fViewportLeft != 0.f || m_fViewportTop != 0.f || m_fUIScaleX != 1.f || m_fUIScaleY != 1.f)
				TranslateMousePosScaled(x, y);
		}
		void TranslateMousePosScaled(int& x, int& y) const;
		float GetViewportLeft() const override { return m_fViewportLeft; }
		float GetViewportTop() const override { return m_fViewportTop; }
		float GetViewportWidth() const { return m_fViewportWidth; }
		float GetViewportHeight() const { return m_fViewportHeight; }
		float GetUIScalingX() const override { return m_fUIScaleX; }
		float GetUIScalingY() const override { return m_fUIScaleY; }
		bool IsDesign() const { return m_bDesign; }
		void SetDesign(bool design) { m_bDesign = design; }
		/** The script text of the whole tree, breadth first from the root: each control's own
		 * text, wrapped in an activation function unless in design mode, where controls named
		 * "__..." are left out (their children are not). */
		std::string ToScript(int option = 0) override;

		// drawing
		/** Draws the tree, the highlights, the tool tip and a dragged control through the
		 * root's painter, then the controls that paint themselves. */
		void AdvanceGUI(float dt);
		/** Places each child of the root anchored to a 3D object on the GUI: shown, at the
		 * projection of the object's render position raised by its height, while that point is
		 * in the current camera's frustum; hidden (its frame move still runs) otherwise. */
		void Update3DObject(float dt);
		/** A render-origin point on the GUI surface in pixels (z: its depth) through the current
		 * camera and the device's viewport; far off the surface without either. */
		static Vector3 ProjectToGUI(const Vector3& renderPoint);
		/** The painter whose helper device is the root. */
		CPainter* GetPainter();
		/** The shared GPU engine; a private one while the shared one paints another device. */
		CPaintEngine* paintEngine() const override;
		/** Makes the root paint through the engine (owned) instead of the GPU engine; for
		 * drawing without a GL context, as the input fuzzer does. */
		void SetPaintEngine(std::unique_ptr<CPaintEngine> engine);
		int metric(PaintDeviceMetric metric) const override;

		GUIState& GetGUIState() { return m_stateGUI; }
		const GUIState& GetGUIStateRead() const { return m_stateGUI; }
		PendingScriptList& GetScripts() { return m_scripts; }
		/** Removes the waiting entries queued by the control. */
		void RemovePendingScripts(const CGUIBase* control);
		/** Whether an entry of that event queued by the control waits. */
		bool HasPendingScript(const CGUIBase* control, int eventId) const;
		std::vector<tagMSG>& GetUnhandledMessages() { return m_unhandledMessages; }

		/** The GUI's tool tip, made on first use (not part of the tree). */
		CGUIToolTip* GetToolTip();

		/** Clears every pointer at a control that is going away. */
		void ForgetControl(CGUIBase* control);

	private:
		/** Reads the keyboard's queued keys into its records and the key-state table, and
		 * marks the typed text that came with them as the frame's. */
		void BeginKeyDispatch();
		/** Hands the focus the frame's keys, up to the end-th, and the frame's text that came
		 * before that key and before the input numbered arrival, in their order: each run of
		 * keys between two pieces of text in one key update message. With always, a key update is sent even when no key is left (the
		 * frame's update, for held keys and the root's event record); otherwise runs without
		 * keys send nothing. True when a key update went to a control that took its keys
		 * without leaving any for the scene. */
		bool DispatchKeysBefore(uint32_t end, uint64_t arrival, uint32_t time, bool always);
		/** The key update message for the keyboard's records shown: to the control with the key
		 * focus, else to the root; the result as DispatchKeysBefore's. */
		bool SendKeyUpdate(uint32_t time);
		/** Forgets the frame's text and shows the keyboard's records of the frame whole again. */
		void EndKeyDispatch();
		CGUIRoot();
		void SendKeyEvent(int key, bool pressed);
		~CGUIRoot() override;

		std::vector<CGUIBase*> m_topLevel;
		std::map<std::string, CGUIBase*> m_nameMap;
		std::map<int, CGUIBase*> m_idMap;
		std::vector<int> m_postDeleteIds;
		PendingScriptList m_scripts;
		std::vector<tagMSG> m_unhandledMessages;
		GUIState m_stateGUI;
		CGUIBase* m_pIMEFocus = nullptr;
		CGUIBase* m_pActiveWindow = nullptr;
		std::unique_ptr<CGUIMouseVirtual> m_pMouse;
		std::unique_ptr<CGUIKeyboardVirtual> m_pKeyboard;
		/** The one root (CreateInstance, DeleteInstance). */
		static inline CGUIRoot* s_pInstance = nullptr;
		/** The event devices this root registered, which answer from its own mouse and keyboard
		 * (not owned); null for a root that registered none. */
		IGUIEventDevices* m_pOwnDevices = nullptr;
		/** The key-state table as the root last wrote it from the keyboard, with the keyboard's
		 * state version and the scan-code table then: while none of them changed, writing the
		 * table again would change nothing, so a frame without key changes skips it. Whether
		 * the keyboard held any key at that version is kept too: with none held the pass writes
		 * only zeros, so over a table of zeros it changes nothing whatever the scan codes say. */
		struct KeyStateSync
		{
			bool valid = false;
			bool noKeyHeld = false;
			uint64_t keyboardVersion = 0;
			std::array<uint8_t, 512> states{};
			std::array<int32_t, CEventBinding::SCANCODE_TABLE_SIZE> scancodes{};
		};
		KeyStateSync m_keySync;
		/** Writes the keyboard's key states into the key-state table (pressed 0x80, else 0). */
		void SyncKeyStates();
		/** Writes the key-state table's entry of a key record's key: the state the record
		 * leaves, or with before the state it found (the other one). */
		void SetKeyStateOfRecord(const KeyEventRecord& record, bool before);
		CGUIToolTip* m_pToolTip = nullptr;
		enum class LastMouseDown { None, Control, Scene };
		CGUIBase* FindMouseTarget(int x, int y, CGUIBase* topLevel);
		/** Sends the message to the control and its parents until one takes it. */
		static bool SendUp(CGUIBase* control, tagMSG* msg);
		/** A mouse message to the target found under the mouse: the top-level control alone,
		 * else the target and its parents until one takes it or the top-level control refused;
		 * unless refused, a press activates the target (and brings it to the front among the
		 * root's children). A message already taken (taken true) stops after the first control.
		 * Returns whether it was taken. */
		bool DeliverMouseMessage(CGUIBase* target, CGUIBase* topLevel, tagMSG& msg, bool taken);

		/** The control under the GUI point for touch (the top-level control first); null for the root. */
		CGUIBase* TouchTarget(int x, int y);
		void ScrollByTouch(const TouchEventSession& session, int px, int py, int gy);

		std::map<int, int> m_touchTargets;
		bool m_bSwapTouchButton = false;
		int m_nFingerSizePixels = 60;
		int m_nFingerStepSizePixels = 10;
		/** The GUI y where the last touch began or the last touch scroll step was sent. */
		static int s_nLastTouchScrollY;

		/** Typed text waiting for the input step, each piece with how many of the keyboard's
		 * queued keys came before it and its number from the mouse's NextInputArrival; at most
		 * TypedTextCapacity code units wait, more is dropped. */
		struct TypedText
		{
			int keysBefore = 0;
			uint64_t arrival = 0;
			std::u16string text;
		};
		enum { TypedTextCapacity = 4096 };
		void AddTypedText(const std::u16string& text);
		std::vector<TypedText> m_typedText;
		size_t m_typedTextUnits = 0;
		/** While keys are handed over: the pieces that are the frame's, the next of them and
		 * the keys handed over so far. */
		size_t m_frameTypedText = 0;
		size_t m_nextTypedText = 0;
		uint32_t m_keysHandedOver = 0;
		std::unique_ptr<CPainter> m_pPainter;
		mutable std::unique_ptr<CPaintEngine> m_pPaintEngine;
		CGUIBase* m_pLastMouseDownObject = nullptr;
		/** GetUIMouseFocus as worked out when the count of focus link writes was m_mouseLeafWrites. */
		CGUIBase* m_pMouseLeaf = nullptr;
		uint64_t m_mouseLeafWrites = UINT64_MAX;
		LastMouseDown m_lastMouseDown = LastMouseDown::None;
		bool m_bActive = true;
		bool m_bCaptureMouse = false;
		bool m_bMouseProcessed = false;
		bool m_bKeyboardProcessed = false;
		bool m_bIsMouseOverScrollableUI = false;
		bool m_bMouseInClient = true;
		bool m_bIsNonClient = false;
		float m_fUIScaleX = 1.f;
		float m_fUIScaleY = 1.f;
		float m_fViewportLeft = 0.f;
		float m_fViewportTop = 0.f;
		float m_fViewportWidth = 0.f;
		float m_fViewportHeight = 0.f;
		float m_fMinScreenWidth = 400.f;
		float m_fMinScreenHeight = 300.f;
		float m_fMaxScreenWidth = 4096.f;
		float m_fMaxScreenHeight = 2160.f;
		bool m_bDesign = false;
		bool m_bUseSystemCursor = false;
		mutable std::recursive_mutex m_IMEFocusMutex;
		bool m_bHasIMEFocus = false;
	};
}
