#pragma once

#include "core/RefCounted.h"
#include "gui/GUIBase.h"

#include <cstring>
#include <vector>

namespace KelmEngine
{
	class CGUIButton;
	class CGUIEditBox;
	class CGUIScrollBar;

	/** A control that holds other controls: a z-ordered child list, the key and mouse focus of
	 * its branch, hit testing, top-level and pop-up modes, its client rectangle with scrolling,
	 * layout of its drawing rectangles and drawing of its children with optional clipping.
	 * Base of the GUI root. Main thread only. */
	class CGUIContainer : public CGUIBase
	{
		// the base's GetChildrenRead hands out the list
		friend class CGUIBase;

	public:
		CGUIContainer();
		~CGUIContainer() override;

		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		CGUIType* GetGUIType() const override;
		const char* GetAttributeClassName() override { return "CGUIContainer"; }
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		CAttributeClass* CreateAttributeClass() override;

		int GetChildCount() override { return static_cast<int>(m_children.size()); }
		/** The child list for reading and writing: counts as a change of the list (as
		 * GetPosition counts as a change of placement), so that a hit test looks again at the
		 * list it kept. Readers take GetChildrenRead. */
		std::vector<CGUIBase*>* GetChildren() override
		{
			ChildrenChanged();
			return &m_children;
		}
		/** The scene's render target named as the container, found or made (128 x 128) when
		 * asked; held weakly, so a target the scene freed is made again. */
		CRenderTarget* CreateGetRenderTarget(bool create) override;
		/** Also the container's own render target, when it exists. */
		bool CanPaintOnDevice(CPaintDevice* device) override;
		void SetDepth(float depth) override;
		bool MsgProc(tagMSG* msg) override;
		void UpdateRects() override;
		bool InvalidateRect(const tagRECT* rect) override;
		void Begin(GUIState* state, float dt) override;
		void End(GUIState* state, float dt) override;
		int Render(GUIState* state, float dt) override;
		int GetZOrder() const override;
		CGUIBase* GetChildByID(int id) override;
		CGUIBase* GetChildByName(const char* name) override;
		void SetVisible(bool visible) override;
		GUITextureElement* GetTextureElement(const char* name) override;
		void UpdateScroll(int dx, int dy) override;
		int RestoreDeviceObjects() override;
		std::string ToScript(int option = 0) override;
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;
		bool OnFocusOut() override;
		void SetCandrag(bool value) override;
		GUIPoint GetCompositionPoint() override;
		void SetCompositionPoint(const GUIPoint& point) override;
		bool IsNonClientTestEnabled() override { return m_bNonClientTest; }
		void EnableNonClientTest(bool value) override { m_bNonClientTest = value; }

		virtual void DestroyChildren();
		/** Drops the entries from `from` on that are no longer children of this container;
		 * the list's new size. */
		size_t KeepLiveChildren(std::vector<CGUIBase*>& list, size_t from) const;
		/** Plain reads (no class answers them otherwise): the root walks both focus chains
		 * several times a frame. */
		CGUIBase* GetKeyFocus() const { return m_pKeyFocus; }
		CGUIBase* GetMouseFocus() const { return m_pMouseFocus; }
		virtual CGUIBase* GetObjectAtPoint(int x, int y);
		virtual CGUIBase* GetObjectAtPointRecursive(int x, int y);
		virtual void UpdateClientRect(const CGUIPosition& position, bool removing);
		virtual void NextKeyFocus();
		virtual bool ActivateDefaultButton();
		virtual CGUIBase* GetDefaultButton();
		virtual bool ActivateNextEdit(CGUIBase* current);
		virtual CGUIBase* GetNextEdit(CGUIBase* current);
		virtual void BringChildToFront(CGUIBase* child);
		virtual void SendChildToBack(CGUIBase* child);
		virtual void SetTopLevel(bool topLevel);
		virtual bool GetTopLevel() const { return m_bIsTop; }
		virtual void SetPopUp(int mode);
		virtual int GetPopUp() const { return m_nPopupStyle; }
		virtual void BeginUpdate() { m_bUpdating = true; }
		virtual void EndUpdate() { m_bUpdating = false; }

		/** Builds the prototype "default_CGUIContainer". */
		static void StaticInit();

		/** Inserts at index (-1: in z-order, after its equals); an index naming no child adds nothing. */
		void AddChild(CGUIBase* child, int index = -1);
		/** Takes the child out of the list without destroying it; false when it is not a child. */
		bool RemoveChild(CGUIBase* child);
		int GetChildIndex(CGUIBase* child) const;
		void SortChildrenByZOrder();
		/** Moves the key focus to a child of this container (null clears it), with focus-out for
		 * the old chain, deepest first, and focus-in down the new one. */
		void SetKeyFocus(CGUIBase* control);
		void SetMouseFocus(CGUIBase* control)
		{
			m_pMouseFocus = control;
			++s_nMouseFocusWrites;
		}
		/** Counts every write of any container's mouse focus link: the root keeps the end of
		 * its mouse focus chain while the count stays the same. */
		static uint64_t GetMouseFocusWrites() { return s_nMouseFocusWrites; }
		/** Forgets a child that is going away (list and focus links). */
		void ForgetChild(CGUIBase* child);

		/** Forgets a scroll bar of this container that is being destroyed: scripts reach the
		 * bars by name and id and can destroy them; the container then goes on without. */
		void ForgetScrollBar(CGUIScrollBar* bar);

		void SetScrollable(bool scrollable);
		uint32_t GetScrollType() const { return m_nScrollType; }
		void SetScrollType(uint32_t type);
		CGUIScrollBar* GetScrollBar(int which) const;
		void ResetScrollbar();
		void SetScrollbarWidth(int width);
		int GetScrollbarWidth() const { return m_nSBWidth; }
		void UpdateScrollSize();
		const tagRECT& GetClientRect() const { return m_clientRect; }
		int GetBorderWidth() const { return m_nBorder; }
		void SetBorderWidth(int width) { m_nBorder = width; m_bNeedUpdate = true; }
		int GetMargin() const { return m_nMargin; }
		void SetMargin(int margin) { m_nMargin = margin; }
		bool GetFastRender() const { return m_bFastRender; }
		void SetFastRender(bool value) { m_bFastRender = value; }
		bool IsUpdating() const { return m_bUpdating; }

	protected:
		/** Makes the bar this container's own: its parent, scroll target and owner. */
		void AdoptScrollBar(CGUIScrollBar* bar);
		/** Deletes the bar in the slot and empties the slot; a bar a script attached to
		 * another parent leaves that parent first. */
		void DeleteScrollBar(CGUIScrollBar*& slot);
		/** Clears the focus chain below P, deepest first. */
		static void ClearFocusChain(CGUIContainer* p);
		/** Whether m_hitEdges hold for the children in the rectangle self; works them out when
		 * the placement has stayed as it was since the last hit test. */
		bool HitRectsHold(const tagRECT& self)
		{
			// asked at every level of every hit test: the look at what is kept stays inline, and
			// the kept list is compared with the children only after a write that may change them
			if (m_hitVersion == GetPlacementVersion() && std::memcmp(&m_hitRect, &self, sizeof(self)) == 0 &&
				(m_hitChildrenWrites == m_nChildrenWrites || HitChildrenStillHold()))
				return true;
			return KeepHitRects(self);
		}
		/** After a write of the child list: whether the kept list is still the children (then
		 * the write is taken as seen). */
		bool HitChildrenStillHold();
		/** Every write of m_children, and every hand-out of it for writing, calls this. */
		void ChildrenChanged() { ++m_nChildrenWrites; }
		/** HitRectsHold when what is kept does not hold: works the rectangles out, or notes the
		 * version seen. */
		bool KeepHitRects(const tagRECT& self);
		/** Works out the grid of the kept rectangles (m_hitEdges of the children as they are). */
		void BuildHitGrid();
		/** The most cells a side of the hit-test grid has. */
		static constexpr int64_t kHitGridSide = 16;

		CGUIScrollBar* m_vscrollbar = nullptr;
		CGUIScrollBar* m_hscrollbar = nullptr;
		/** Lowest z-order first: drawn in order, hit from the back. */
		std::vector<CGUIBase*> m_children;
		/** Scratch for the copy of the children that drawing walks; keeps its capacity. */
		std::vector<CGUIBase*> m_drawList;
		/** The children's rectangles as the hit test keeps them while the placement version is
		 * m_hitVersion, the children are m_hitChildren and this container's rectangle is
		 * m_hitRect: for each group of four children (the last one filled up with rectangles
		 * that hold nothing) the lefts, rights, tops and bottoms, edges in order. A child placed
		 * in this container with left-top alignment has its screen rectangle, any other one a
		 * rectangle that holds everything, so that only the full test decides about it. Worked
		 * out by a hit test that finds the version it saw last time (m_hitSeenVersion). */
		std::vector<int32_t> m_hitEdges;
		/** For each block of four groups (sixteen children) the bounds of their rectangles, four
		 * blocks laid out as the four children of a group are; kept with m_hitEdges. */
		std::vector<int32_t> m_hitBlocks;
		std::vector<CGUIBase*> m_hitChildren;
		/** Counts the writes of m_children (ChildrenChanged); m_hitChildrenWrites is the count
		 * m_hitChildren was last found equal to the children at. */
		uint64_t m_nChildrenWrites = 0;
		uint64_t m_hitChildrenWrites = 0;
		/** A grid over the bounds of the kept rectangles that hold something, kept with them:
		 * cell (column, row) lists in m_hitGridItems, from m_hitGridStarts[cell] on and lowest
		 * first, the children whose kept rectangle meets it, so that a point inside the grid
		 * asks only those. Cells are 1 << m_hitGridShiftX by 1 << m_hitGridShiftY pixels from
		 * m_hitGridLeft, m_hitGridTop, at most 16 by 16 of them; no grid (no columns) when its
		 * lists would grow long (many children that span many cells). */
		std::vector<uint32_t> m_hitGridStarts;
		std::vector<uint32_t> m_hitGridItems;
		int32_t m_hitGridLeft = 0;
		int32_t m_hitGridTop = 0;
		uint32_t m_hitGridColumns = 0;
		uint32_t m_hitGridRows = 0;
		uint32_t m_hitGridShiftX = 0;
		uint32_t m_hitGridShiftY = 0;
		tagRECT m_hitRect{0, 0, 0, 0};
		uint64_t m_hitVersion = 0;
		uint64_t m_hitSeenVersion = 0;
		/** Counts the times the kept rectangles were worked out: a hit test that calls out to a
		 * child sees by it whether they were worked out again under it. */
		uint64_t m_hitBuilds = 0;
		CGUIBase* m_pKeyFocus = nullptr;
		CGUIBase* m_pMouseFocus = nullptr;
		inline static uint64_t s_nMouseFocusWrites = 0;
		uint32_t m_nScrollType = 0;
		weak_ptr<IObject> m_renderTarget;
		int m_nBorder = 0;
		int m_nMargin = 0;
		int m_nSBWidth = 16;
		bool m_bFastRender = true;
		tagRECT m_clientRect{0, 0, 0, 0};
		GUIPoint m_compositionPoint;
		int m_nPopupStyle = 0;
		bool m_bIsTop = false;
		bool m_bUpdating = false;
		bool m_bNeedCalClientRect = false;
		bool m_bNonClientTest = false;
	};

	/** The container when the control is one; null otherwise. Every container class (and only
	 * those) has a container type. */
	inline CGUIContainer* AsContainer(CGUIBase* control)
	{
		return control && control->IsContainerClass() ? static_cast<CGUIContainer*>(control) : nullptr;
	}
}
