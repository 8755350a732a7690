#pragma once

#include "app/EventBinding.h"
#include "core/IAttributeFields.h"
#include "core/ObjectDrag.h"
#include "gui/GUIPosition.h"
#include "gui/event/GUIEvent.h"
#include "math/Vector2.h"
#include "painter/PaintDevice.h"
#include "scene/graph/SelectionManager.h"
#include "util/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CBaseObject;
	class CGUIContainer;
	class CGUIEvent;
	class CGUIResource;
	class CGUIType;
	class COwnerDrawRecording;
	class CGUIRoot;
	class GUIState;
	class CPainter;
	class CRenderTarget;
	class Color;
	class GUIFontElement;
	class GUITextureElement;
	class TouchEvent;
	class TextureEntity;

	/** The integer point of the input-method composition position. */
	struct GUIPoint
	{
		int x = 0;
		int y = 0;
	};

	/** Base of every GUI control and of the GUI root: identity (name, id), position, parent,
	 * drawing resource, event state with its copy-on-write binding, flags, 2D animation
	 * transform, text options and life time. Controls are not reference counted: Release
	 * deletes at once. Main thread only. */
	class CGUIBase : public IAttributeFields, public IObjectDrag, public CPaintDevice, public ISelectableControl
	{
	public:
		enum { AttributeClassID = AttributeClassId::GUIBase };

		CGUIBase();
		~CGUIBase() override;
		CGUIBase(const CGUIBase&) = delete;
		CGUIBase& operator=(const CGUIBase&) = delete;

		// IObject / IAttributeFields
		int Release() override;
		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		bool Equals(const IObject* obj) const override { return obj == this; }
		IType* GetTypeObject() override;
		int GetAttributeClassID() override { return AttributeClassID; }
		const char* GetAttributeClassName() override { return "CGUIBase"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int column = 0) override;
		IAttributeFields* GetChildAttributeObject(int row, int column = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* name) override;
		const std::string& GetIdentifier() override { return m_sIdentifer; }
		void SetIdentifier(const std::string& name) override { SetName(name.c_str()); }
		IAttributeFields* QueryObject(int objectType) override { return objectType == AttributeClassID ? this : nullptr; }
		CAttributeClass* CreateAttributeClass() override;

		// CPaintDevice: controls are painted through render(), never through an engine of their own
		CPaintEngine* paintEngine() const override;

		/** The GUI type descriptor of the control's class; none for a plain control. */
		virtual CGUIType* GetGUIType() const { return nullptr; }
		/** The type code of GetGUIType, 0 without one. */
		int GetTypeCode() const;

		virtual int GetChildCount() { return 0; }
		virtual bool HasClickEvent();
		/** The child list; none for a control that holds no children. */
		virtual std::vector<CGUIBase*>* GetChildren() { return nullptr; }
		/** The child list for reading only (a container's; null otherwise): unlike GetChildren
		 * it does not count as a change of the list. */
		const std::vector<CGUIBase*>* GetChildrenRead();
		virtual bool IsPressed() { return false; }
		virtual void SetTextA(const char* text) {}
		virtual int GetCaretPosition() { return 0; }
		virtual void SetCaretPosition(int position) {}
		virtual void SetText(const char16_t* text) {}
		/** Writes the UTF-8 text into out; returns its length. */
		virtual int GetTextA(std::string& out);
		virtual std::u16string GetText() { return std::u16string(); }
		/** Re-initialises the event state and binds it to this control again. */
		virtual void Reset();
		virtual void GetAbsolutePosition(CGUIPosition* out, const CGUIPosition* position);
		virtual void SetDepth(float depth);
		virtual float GetDepth();
		virtual bool HasKeyFocus();
		virtual bool MsgProc(tagMSG* msg);
		virtual void SetLifeTime(int ms) { m_nLifeTimeCountDown = ms < 0 ? -1 : ms; }
		virtual int GetLifeTime() { return m_nLifeTimeCountDown; }
		virtual bool ActivateScript(const std::string& params, int eventId);
		virtual bool ActivateScript(const std::string& params, const std::string& suffix, int eventId);
		/** Queues the event's script after the mouse parameters of the message (AppendOnMouseScript),
		 * led by "id=<id>;" when withId is set; false when the event has no script. */
		bool ActivateMouseScript(int eventId, bool withId, int message, int x, int y);
		virtual void UpdateRects();
		virtual bool InvalidateRect(const tagRECT* rect);
		virtual bool DoAutoSize() { return true; }

		// drawing
		virtual void Begin(GUIState* state, float dt);
		virtual void End(GUIState* state, float dt);
		/** The control's own drawing; the base draws nothing. */
		virtual int Render(GUIState* state, float dt) { return 0; }
		/** Begin, Render (or the "ondraw" script) and End; a self-painted control drawn onto
		 * another device draws its cached texture instead and returns 0x80000008. */
		virtual int DoRender(GUIState* state, float dt);
		/** Clears the clipping rectangle to transparent black. */
		virtual void FillClippingRegion(GUIState* state);
		/** Repaints a self-painted control into its render target. */
		virtual int DoSelfPaint(GUIState* state, float dt);
		/** Runs the "ondraw" script with the painter at the control's corner; always true. */
		virtual bool OnOwnerDraw(GUIState* state);
		virtual bool CanPaintOnDevice(CPaintDevice* device);
		/** The control's render target; none in the base. */
		virtual CRenderTarget* CreateGetRenderTarget(bool create) { return nullptr; }

		virtual bool CanHaveFocus() { return m_bCanHasFocus; }
		virtual void SetCanHaveFocus(bool value) { m_bCanHasFocus = value; }
		virtual bool ContainsPoint(const tagRECT& r, const tagPOINT& p) { return PtInRect(r, p); }
		virtual bool ContainsPoint(const tagPOINT& p) { return PtInRect(m_position.rect, p); }
		virtual bool IsPointInControl(int x, int y);
		/** The rectangle of GetAbsolutePosition for the control's own position, without the rest
		 * of the position record (hit tests ask it of every container under the mouse). */
		virtual tagRECT GetAbsoluteRect();
		/** Counts the writes that can move a control within its parent: its position record
		 * (SetLocation, SetSize, GetPosition and the like) and its parent. A container keeps its
		 * children's rectangles for hit tests only while the count stays the same. */
		static uint64_t GetPlacementVersion() { return s_nPlacementVersion; }
		static void PlacementChanged() { ++s_nPlacementVersion; }
		/** IsPointInControl with the parent's absolute position already known (hit tests walk
		 * many children of one parent). */
		bool IsPointInControl(int x, int y, const CGUIPosition& parentAbsolute) { return IsPointInControl(x, y, parentAbsolute.rect); }
		/** The same with the parent's absolute rectangle (GetAbsoluteRect). */
		bool IsPointInControl(int x, int y, const tagRECT& parentRect)
		{
			if (m_position.relativeTo != CGUIPosition::RelativeToParent || !m_parent)
				return IsPointInControl(x, y);
			return m_position.AbsContains(parentRect, x, y);
		}

		virtual void SetLocation(int x, int y);
		virtual void SetSize(int width, int height);
		virtual void SetWidth(int width);
		virtual int GetWidth() { return m_position.GetWidth(); }
		virtual void SetHeight(int height);
		virtual int GetHeight() { return m_position.GetHeight(); }
		/** x, y, width and height, as scripts write and read them. */
		virtual void SetPosition(int x, int y, int width, int height);
		virtual void Reposition(const char* alignment, int left, int top, int width, int height);

		virtual void SetRotation(float rotation);
		virtual float GetRotation() { return m_fRotation; }
		virtual void SetScaling(const Vector2& scaling);
		virtual void GetScaling(Vector2* out);
		virtual void SetTranslation(const Vector2& translation);
		virtual void GetTranslation(Vector2* out);
		virtual void SetRotOriginOffset(const Vector2& offset);
		virtual void GetRotOriginOffset(Vector2* out);
		virtual void SetColorMask(uint32_t mask);
		virtual uint32_t GetColorMask() { return m_dwColorMask; }
		virtual void ApplyColorMask();
		virtual void ApplyAnim(const Vector2* rotOrigin, const float* rotation, const Vector2* scaling,
			const Vector2* translation, const uint32_t* colorMask);
		virtual void ApplyAnimSelective(const Vector2* rotOrigin, const float* rotation, const Vector2* scaling,
			const Vector2* translation, const uint32_t* colorMask);

		virtual void SetSpacing(int spacing);
		virtual int GetSpacing() { return m_nSpacing; }
		virtual void SetPadding(int padding) {}
		virtual int GetPadding() { return 0; }
		virtual void SetTextScale(float scale) {}
		virtual float GetTextScale() { return 1.f; }

		virtual void SetLocationI(int x, int y);
		virtual void SetSizeI(int width, int height);
		virtual void SetWidthI(int width);
		virtual void SetHeightI(int height);
		/** x, y, width and height; the position only, the parent is not told. */
		virtual void SetPositionI(int x, int y, int width, int height);
		void SetPositionI(const CGUIPosition& position) override;
		/** The position for reading and writing: counts as a change of placement (PlacementChanged). */
		virtual CGUIPosition* GetPosition()
		{
			PlacementChanged();
			return &m_position;
		}
		/** The position for reading only. */
		const CGUIPosition& GetPositionRead() const { return m_position; }
		/** Where a control anchored to a 3D object is projected to. No change of placement: a
		 * hit test tests such a control in full. */
		void SetProjectedPoint(const Vector3& point) { m_position.pos3D = point; }
		virtual void BringToFront();
		virtual void SendToBack();
		virtual int GetZOrder() const { return m_nZOrder; }
		virtual CGUIBase* GetChildByID(int id) { return nullptr; }
		virtual CGUIBase* GetChildByName(const char* name) { return nullptr; }
		virtual void SetVisible(bool visible);
		virtual bool GetVisible() { return m_bIsVisible; }
		virtual bool GetVisibleRecursive();
		/** Selection groups hold the control itself (weakly) and set its highlight style. */
		IObject* GetSelectableObject() override { return this; }
		void SetHighlightStyle(int style) override { m_nHighlightStyle = style; }
		virtual int GetHighlightStyle() { return m_nHighlightStyle; }
		virtual GUITextureElement* GetTextureElement(const char* name);
		virtual GUIFontElement* GetFontElement(const char* name);
		virtual GUIFontElement* GetFontElement(int index);
		virtual void UpdateScroll(int dx, int dy) {}
		virtual int InitDeviceObjects() { return 0; }
		virtual int RestoreDeviceObjects();
		virtual int InvalidateDeviceObjects() { return 0; }
		virtual int DeleteDeviceObjects() { return 0; }
		virtual std::string ToScript(int option = 0);
		virtual void InitObject(const char* name, const char* alignment, int left, int top, int width, int height);

		// focus and input handlers; each returns whether a script was queued (or the event taken)
		virtual void Focus();
		virtual void LostFocus();
		virtual bool OnFocusIn();
		virtual bool OnFocusOut();
		virtual bool OnMouseEnter();
		virtual bool OnMouseLeave();
		virtual bool OnMouseWheel(int steps, int x, int y);
		virtual bool OnMouseMove(int eventId, int x, int y);
		virtual bool OnMouseHover(int eventId, int x, int y);
		virtual bool OnMouseDown(int eventId, int x, int y);
		virtual bool OnMouseUp(int eventId, int x, int y);
		virtual bool OnModify();
		virtual bool OnSize();
		virtual bool OnSelect();
		/** Queues the change script unless one of this control still waits. */
		virtual bool OnChange(const char* text = nullptr);
		virtual bool OnKeyDown();
		virtual bool OnKeyUp();
		virtual bool OnFrameMove(float dt);
		virtual bool OnClick(int eventId, int x, int y);
		virtual bool OnDoubleClick(int eventId, int x, int y);
		virtual bool OnActivate(int param);
		/** Queues the "ontouch" script with the touch's own parameter text; true when queued,
		 * which tells the root the control took the touch. */
		virtual bool OnTouch(const TouchEvent& touch);
		virtual void MakeActivate(int param);
		virtual bool OnDestroy();

		// drag and drop
		virtual bool OnDragBegin(int eventId, int x, int y);
		virtual bool OnDragOver(int eventId, int x, int y);
		virtual bool OnDragEnd(int eventId, int x, int y);
		void BeginDrag(int eventId, int x, int y, int z) override;
		void EndDrag(int eventId, int x, int y, int z) override;
		/** Whether the drag record's dragged control is this one. */
		bool IsDragged() const;

		void SetCandrag(bool value) override { m_bCandrag = value; }
		bool GetCandrag() const override { return m_bCandrag; }
		bool IsOnObject(int x, int y, int z) override { return IsPointInControl(x, y); }
		virtual int GetAnimationStyle() { return 0; }
		virtual void SetAnimationStyle(int style) {}
		virtual bool IsUVWrappingEnabled() { return m_bUVWrapping; }
		virtual void EnableUVWrapping(bool value) { m_bUVWrapping = value; }
		virtual int OnHandleWinMsgChars(const std::u16string& text);
		virtual GUIPoint GetCompositionPoint();
		virtual void SetCompositionPoint(const GUIPoint& point);
		virtual bool IsNonClientTestEnabled() { return false; }
		virtual void EnableNonClientTest(bool value) {}
		/** Whether the control is a container that scrolls (only containers set the flag): asked
		 * of the control under the mouse and its parents every frame, read without a call. */
		bool IsScrollable() const { return m_bScrollable; }
		virtual bool IsMouseCaptured();
		virtual void CaptureMouse();
		virtual void ReleaseMouseCapture();

		/** Builds the prototype "default_CGUIBase". */
		static void StaticInit();

		void SetName(const char* name);
		/** Sets the name without registering it (controls owned by another, like scroll bars of prototypes). */
		void SetNameOnly(const std::string& name) { m_sIdentifer = name; }
		/** Whether the control is a default button (Return clicks it); false but for buttons. */
		virtual bool IsDefaultButton() { return false; }
		const std::string& GetName() const { return m_sIdentifer; }
		int GetID() const { return m_nID; }
		/** Sets the id and re-keys the root's id map, so no look-up finds a stale id. */
		void SetID(int id);
		CGUIBase* GetParent() const { return m_parent; }
		void SetParent(CGUIBase* parent)
		{
			m_parent = parent;
			PlacementChanged();
		}
		int GetIndex();
		CGUIResource* GetResource() const { return m_objResource; }
		/** Asks the cache for the base part of the control, which drawing reads first; a hint only. */
		void PrefetchForDrawing() const
		{
			for (size_t line = 0; line < sizeof(CGUIBase); line += 64)
				__builtin_prefetch(reinterpret_cast<const char*>(this) + line);
		}
		CGUIEvent* GetEventObject() const { return m_event; }
		void ClearAllEvent() { Reset(); }
		void ClearEvent(int kind);
		void SetDirty(bool dirty) { m_bIsDirty = dirty; }
		bool IsDirty() const { return m_bIsDirty; }
		void UpdateParentRect();
		/** Whether the control's binding has a script for the event; asked many times for every
		 * mouse message, so kept inline: for the ids in the table it is one bit test. */
		bool HasEvent(int eventId)
		{
			const CEventBinding* binding = m_event ? m_event->GetEventBinding().get() : nullptr;
			return binding && binding->HasEventScript(eventId);
		}
		const SimpleScript* GetEventScript(int eventId);
		/** Sets the script of an event (none removes it); a shared binding is copied first. */
		void SetEventScript(int eventId, const SimpleScript* script);
		CGUIBase* GetWindow();
		void SetCursor(const char* file, int hotX = -1, int hotY = -1);
		/** Anchors the control to the scene object of that name (or that object, by its id)
		 * with no height offset and hides it; the root shows and places it each frame. */
		void AttachTo3D(const char* objectName);
		void AttachTo3D(CBaseObject* object);
		const std::string& GetCursor(int* hotX = nullptr, int* hotY = nullptr);
		bool IsInputMethodEnabled() const { return m_bInputMethodEnabled; }
		void SetInputMethodEnabled(bool value);
		bool HasFocus() const { return m_bHasFocus; }
		void SetHasFocus(bool value) { m_bHasFocus = value; }
		bool SendInputMethodEvent(const std::u16string& text);
		void SetZOrder(int z);
		float GetZDepth() const { return m_fZDepth; }
		void SetZDepth(float depth) { m_fZDepth = depth; }
		void SetCanCaptureMouse(bool value) { m_bCanCapture = value; }
		bool CanCaptureMouse() const { return m_bCanCapture; }
		void SetClickThrough(bool value) { m_bClickThrough = value; }
		bool IsClickThrough() const { return m_bClickThrough; }
		/** Whether the control is a CGUIContainer (set by that class's constructor): the hit test
		 * and the focus chains ask it of every control they pass. */
		bool IsContainerClass() const { return m_bContainerClass; }
		bool IsAncestorOf(CGUIBase* control);
		bool HasParent(CGUIBase* container);
		bool IsScrollableOrHasMouseWheelRecursive();
		/** Bit 0 or 1 set: a touch begin on the control presses no button; bit 1: a drag over
		 * it scrolls when it is scrollable. */
		int GetTouchTranslationAtt() const { return m_nTouchTranslationAtt; }
		bool GetUseTextShadow() const { return m_bUseTextShadow; }
		void SetUseTextShadow(bool value) { m_bUseTextShadow = value; }
		void SetTouchTranslationAtt(int value) { m_nTouchTranslationAtt = value; }
		int GetX() const { return m_position.rect.left; }
		int GetY() const { return m_position.rect.top; }
		void SetX(int x) { SetLocation(x, GetY()); }
		void SetY(int y) { SetLocation(GetX(), y); }
		bool IsEnabled() const { return m_bIsEnabled; }
		void SetEnabled(bool value) { m_bIsEnabled = value; }
		bool IsHighlighted() const { return m_bHighlight; }
		bool GetNeedUpdate() const { return m_bNeedUpdate; }
		void SetNeedUpdate(bool value) { m_bNeedUpdate = value; }
		bool IsReceiveDrag() const { return m_bReceiveDrag; }
		void SetReceiveDrag(bool value) { m_bReceiveDrag = value; }

		enum { PredefinedTextureElementCount = 3 };
		/** Draws without Begin and End (head-on displays). */
		void Draw(GUIState* state, float dt);
		/** The state's painter, the root's without a state. */
		CPainter* GetPainter(GUIState* state = nullptr);
		/** The right and bottom edges of the whole text measured from (0, 0) with font element 0
		 * through the root's painter; each written when given. */
		void MeasureTextLine(const char16_t* text, int* width, int* height);
		void BeginDepthTest(GUIState* state);
		void EndDepthTest(GUIState* state);
		int DrawElement(GUITextureElement* element, const tagRECT* rect, const tagRECT* centreRect, GUIState* state = nullptr);
		int DrawText(const char16_t* text, GUIFontElement* font, const tagRECT* rect, const tagRECT* centreRect, bool shadow, int count,
			int shadowQuality, Color shadowColour, GUIState* state = nullptr);
		int DrawRect(Color colour, const tagRECT* rect, const tagRECT* centreRect, GUIState* state = nullptr);
		bool IsSelfPaintEnabled() const { return m_pPaintDevice == this; }
		void EnableSelfPaint(bool enable);
		CGUIBase* GetPainterWindow();
		bool IsDirtyRecursive();
		bool IsNeedUpdate(bool recursive);
		tagRECT GetClippingRect(GUIState* state = nullptr);
		bool IsAutoClearBackground() const { return m_bAutoClearBackground; }
		void SetAutoClearBackground(bool value) { m_bAutoClearBackground = value; }
		bool GetUsePointTextureFiltering() const { return m_bUsePointTextureFiltering; }
		void SetUsePointTextureFiltering(bool value) { m_bUsePointTextureFiltering = value; }
		bool IsOwnerDraw() const { return m_bOwnerDraw; }
		void SetOwnerDraw(bool value) { m_bOwnerDraw = value; }
		/** One of the three elements shared by all controls, set up on first use (0: the default
		 * texture, 1 and 2: none; white). */
		static GUITextureElement* GetPredefinedTextureElement(int index);
		/** The shared elements lose their textures and become white. */
		static void ClearPredefinedTextureElement();

		/** Nine-tile layout: the inner rectangle starts as start and takes the sizes of the
		 * top-left and bottom-right tiles from outer's corners (a missing tile leaves that edge);
		 * writes the inner rectangle and the eight pieces between outer and it (top-left, top,
		 * top-right, left, right, bottom-left, bottom, bottom-right) as drawing rectangles
		 * firstIndex to firstIndex + 8. */
		static void SetNineTileRects(CGUIResource* resource, const tagRECT& outer, const tagRECT& start, GUITextureElement* topLeft,
			GUITextureElement* bottomRight, int firstIndex);

		static bool SetRect(tagRECT* rect, int left, int top, int right, int bottom);
		static bool PtInRect(const tagRECT& r, const tagPOINT& p);
		/** How many controls have been destroyed so far. Drawing runs "ondraw" scripts, which
		 * may destroy controls: a drawing loop that sees the count change checks what it still
		 * holds before it touches it. */
		static uint64_t GetDestroyedCount() { return s_nDestroyed; }
		/** A 64-bit result kept within the int range: values, ranges and life times scripts give
		 * may be any ints, whose sums and products do not fit. */
		static int SaturatedInt(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int>(v); }
		static void InflateRect(tagRECT* rect, int dx, int dy);
		static void OffsetRect(tagRECT* rect, int dx, int dy);
		static bool UnionRect(tagRECT* out, const tagRECT& a, const tagRECT& b);
		static bool IsRectEmpty(const tagRECT& r) { return r.left >= r.right || r.top >= r.bottom; }
		static void SetRectEmpty(tagRECT* r);
		static bool RectIntersect(const tagRECT& a, const tagRECT& b);
		static bool IntersectRect(tagRECT* out, const tagRECT& a, const tagRECT& b);

		/** A prototype's skin texture from the configuration text key ("file#l t w h" or
		 * "file;l t w h", loaded under the file name), else "Texture/dxutcontrols.dds" under
		 * "__Default_GUI" with the fallback rectangle. rect is the source rectangle, or none for
		 * the whole texture. */
		static TextureEntity* LoadSkinTexture(const char* configKey, const tagRECT& fallbackRect, tagRECT* rect, bool* hasRect);
		/** The next value of the process-wide id counter (first 1). */
		static int GenerateUIObj_ID();
		/** The alignment code's text ("_lt" ... "_fi"); empty outside 0..13. */
		static const char* AlignmentName(int alignment);
		/** The script type name of a GUI type code; empty for codes without one. */
		static const char* ScriptTypeName(int typeCode);

	protected:
		/** Copies the prototype "default_<className>" into this control, building it first with
		 * build when the object manager lacks it. */
		void CopyPrototype(const char* prototypeName, void (*build)());
		/** The binding part of StaticInit for a class: mapping and script lists, then the flag keys. */
		static void ReadPrototypeConfig(CGUIBase* prototype, CEventBinding* binding, const std::string& prefix);
		/** MsgProc after the message (given or none) has been interpreted, given what the
		 * interpreted event counts as (the binding's TargetsOf). */
		bool HandleInterpretedMessage(const tagMSG* msg, const std::bitset<CEventBinding::MAX_EVENT_ID>& targets);
		/** The mouse events that HandleInterpretedMessage hands to a handler of their own. */
		enum class MouseKind { Move, Down, Up, Click };
		/** HandleInterpretedMessage's handling of a visible control's mouse event of that kind
		 * (e the event id, x and y the mouse): the kind's handler, and whether the event counts
		 * as handled anyway. A short pass whose event counts as nothing else that the handling
		 * asks about (capture, focus, drag, keys) calls it alone. */
		bool HandleMouseKind(MouseKind kind, int e, int x, int y);
		/** The drag branch of MsgProc, given what the event counts as (the binding's TargetsOf);
		 * true when the event was a drag event. */
		bool HandleDragMessage(int eventId, int x, int y, const std::bitset<CEventBinding::MAX_EVENT_ID>& targets);
		/** Whether the event and the drag's begin event are of the same mouse button. */
		bool IsDragButton(int eventId) const;
		/** The step of ApplyAnim that sets the origin; returns whether an origin is handed on. */
		bool UpdateRotationOrigin(const Vector2* rotOrigin, Vector2* originOut);

		CGUIResource* m_objResource = nullptr;
		CGUIBase* m_parent = nullptr;
		int m_nID = -1;

		bool m_bCanCapture = true;
		bool m_bCanHasFocus = false;
		bool m_bHasFocus = false;
		bool m_bHighlight = false;
		bool m_bReceiveDrag = false;
		bool m_bClickThrough = false;
		bool m_bContainerClass = false;
		bool m_bScrollable = false; ///< set by containers only (IsScrollable)
		bool m_bIsEnabled = true;
		bool m_bUseTextShadow = false;
		bool m_bNeedUpdate = true;
		bool m_bAlwaysMouseOver = false;
		bool m_bIsVisible = true;
		bool m_bUVWrapping = false;
		bool m_bUsePointTextureFiltering = false;
		bool m_bOwnerDraw = false;
		/** What the "ondraw" script last drew while the main state ran on a thread of its own
		 * (made on first use). */
		std::shared_ptr<COwnerDrawRecording> m_ownerDrawRecording;
		bool m_bIsDirty = true;
		bool m_bAutoClearBackground = true;
		bool m_bInputMethodEnabled = false;

		CPaintDevice* m_pPaintDevice = nullptr;
		uint8_t m_nTextShadowQuality = 0;
		uint32_t m_dwTextShadowColor = 0;
		int m_nTextOffsetX = 0;
		int m_nTextOffsetY = 0;
		CGUIEvent* m_event = nullptr;
		int m_nTouchTranslationAtt = 255;
		std::string m_sIdentifer;
		std::string m_sCursorFile;
		int16_t m_nCursorHotSpotX = -1;
		int16_t m_nCursorHotSpotY = -1;

		/** The position for writing: classes read it through GetPositionRead and write it through
		 * here, so that no write leaves a hit test's rectangles stale. */
		CGUIPosition& EditPosition()
		{
			PlacementChanged();
			return m_position;
		}

	private:
		CGUIPosition m_position;
		static inline uint64_t s_nPlacementVersion = 0;
		/** GetAbsoluteRect's last answer for a control placed in its parent, kept while the
		 * placement count and the root's size are the ones it was worked out with; kept only
		 * when every link up to the root is a placement in the parent (the parent's own kept
		 * answer or the root itself), so that nothing else enters the rectangle. */
		struct KeptAbsoluteRect
		{
			uint64_t version = UINT64_MAX;
			int32_t rootWidth = 0;
			int32_t rootHeight = 0;
			tagRECT rect{0, 0, 0, 0};
		};
		KeptAbsoluteRect m_keptAbsolute;
		/** GetAbsoluteRect of a control placed in its parent, worked out from the parent's, and
		 * kept when it may be; out of line, so that a kept answer is handed out at once. */
		__attribute__((noinline)) tagRECT PlacedRectInFull();
		/** Whether m_keptAbsolute holds for the current placement count and this root size. */
		bool keptAbsoluteHolds(int32_t rootWidth, int32_t rootHeight) const
		{
			return m_keptAbsolute.version == s_nPlacementVersion && m_keptAbsolute.rootWidth == rootWidth && m_keptAbsolute.rootHeight == rootHeight;
		}

	protected:
		int m_nZOrder = 0;
		int m_nLifeTimeCountDown = -1;
		int m_nHighlightStyle = 0;
		float m_fRotation = 0.f;
		Vector2 m_vRotOriginOffset{0.f, 0.f};
		Vector2 m_vScaling{1.f, 1.f};
		Vector2 m_vTranslation{0.f, 0.f};
		uint32_t m_dwColorMask = 0xffffffff;
		int m_nSpacing = 0;
		float m_fZDepth = -1.f;
		static uint64_t s_nDestroyed;
	};
}
