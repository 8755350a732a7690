/*
 * Holds a list of child controls and decides which of them gets focus, clicks and drawing order.
 * The list runs from bottom to top by z-order, so hit tests walk it backwards. Key focus is a
 * chain of m_pKeyFocus pointers leading from an outer container down to the focused control.
 * Recursive hit tests keep the children's rectangles, with bounds over blocks and a grid of cells,
 * and use them only while placement and children are unchanged. Each change to m_children is
 * therefore followed by ChildrenChanged(), and new code that edits the list has to do the same.
 */
#include "gui/GUIContainer.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/EventIds.h"
#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"
#include "gui/event/GUIEvent.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "math/NumberCast.h"
#include "painter/Painter.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KelmEngine
{
	namespace
	{
		bool ByZOrder(const CGUIBase* a, const CGUIBase* b) { return a->GetZOrder() < b->GetZOrder(); }

		bool IsEditBoxType(const CGUIBase* c)
		{
			const int code = c->GetTypeCode();
			return code == 14 || code == 15;
		}
	}

	CGUIContainer::CGUIContainer()
	{
		m_bCanCapture = false;
		m_bContainerClass = true;
	}

	CGUIContainer::~CGUIContainer()
	{
		DeleteScrollBar(m_vscrollbar);
		DeleteScrollBar(m_hscrollbar);
		// the scene frees the render target at its next sweep
		if (CRenderTarget* target = CreateGetRenderTarget(false))
			target->SetLifeTime(0);
		// The root must drop its entry for this container while the object is still whole.
		if (m_bIsTop)
			SetTopLevel(false);
		// children left in the list would keep a parent that no longer exists: they go too
		while (!m_children.empty())
		{
			// The child leaves the list before it is released, so a call back into RemoveChild or
			// ForgetChild finds nothing left to remove. Reading back() afresh each round also
			// allows a child's release to change the list.
			CGUIBase* child = m_children.back();
			m_children.pop_back();
			ChildrenChanged();
			child->SetParent(nullptr);
			child->Release();
		}
	}

	CGUIType* CGUIContainer::GetGUIType() const
	{
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUIContainerType::TypeName));
		return type;
	}

	CAttributeClass* CGUIContainer::CreateAttributeClass()
	{
		return new CAttributeClassImp<CGUIContainer>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	// ---- prototypes and creation ----

	void CGUIContainer::Clone(IObject* target) const
	{
		CGUIContainer* t = dynamic_cast<CGUIContainer*>(target);
		if (!t)
			return;
		CGUIBase::Clone(target);
		t->m_bScrollable = m_bScrollable;
		// Children are not cloned. The target's list is emptied without releasing what is in it,
		// so the target should be an object that has no children yet.
		t->m_children.clear();
		t->ChildrenChanged();
		t->m_nScrollType = m_nScrollType;
		t->m_nBorder = m_nBorder;
		t->m_nMargin = m_nMargin;
		t->m_nSBWidth = m_nSBWidth;
		t->m_bNeedUpdate = m_bNeedUpdate;
		t->m_bFastRender = m_bFastRender;
		t->m_clientRect = tagRECT{0, 0, 0, 0};
		// Unlike children, the scroll bars are cloned in full. A bar the target already has is
		// deleted first, and the new one is linked to the target and not to the source.
		auto cloneBar = [t](const CGUIScrollBar* from, CGUIScrollBar*& to) {
			t->DeleteScrollBar(to);
			if (!from)
				return;
			to = static_cast<CGUIScrollBar*>(from->Clone());
			t->AdoptScrollBar(to);
			to->SetNameOnly(from->GetName());
		};
		cloneBar(m_vscrollbar, t->m_vscrollbar);
		cloneBar(m_hscrollbar, t->m_hscrollbar);
	}

	IObject* CGUIContainer::Clone() const
	{
		CGUIContainer* copy = new CGUIContainer();
		Clone(copy);
		return copy;
	}

	void CGUIContainer::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		// Both the base and the scroll bar prototypes have to exist before they are cloned, so
		// each is built here on demand.
		if (!objects.IsExist("default_CGUIBase"))
			CGUIBase::StaticInit();
		CGUIContainer* prototype = new CGUIContainer();
		objects.CloneObject("default_CGUIBase", prototype);
		prototype->m_bFastRender = true;
		prototype->m_bScrollable = false;
		prototype->m_nSBWidth = 16;
		prototype->m_nBorder = 0;
		prototype->m_nMargin = 0;
		prototype->m_bCanCapture = false;

		CEventBinding* binding = prototype->m_event->GetWritableEventBinding();
		if (!objects.IsExist("default_CGUIScrollbar"))
			CGUIScrollBar::StaticInit();
		prototype->m_vscrollbar = static_cast<CGUIScrollBar*>(objects.CloneObject("default_CGUIScrollbar"));
		prototype->m_vscrollbar->SetNameOnly("vscrollbar");
		prototype->m_hscrollbar = static_cast<CGUIScrollBar*>(objects.CloneObject("default_CGUIScrollbar"));
		prototype->m_hscrollbar->SetNameOnly("hscrollbar");
		binding->EnableKeyboard();
		binding->EnableMouse();
		binding->DisableEvent(EM_MOUSE_DBCLICK);
		binding->DisableEvent(EM_MOUSE_CLICK);
		ReadPrototypeConfig(prototype, binding, "GUI_container_control_");
		if (KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance())
		{
			int value = 0;
			// A key that is missing or can't be read leaves the default set above in place.
			auto read = [&](const char* key) { return config->GetIntValue(key, &value, 0) == KelmInfoCenter::CONFIG_OK; };
			if (read("GUI_container_control_fastrender"))
				prototype->m_bFastRender = value != 0;
			if (read("GUI_container_control_scrollable"))
				prototype->m_bScrollable = value != 0;
			if (read("GUI_container_control_scrollbarwidth"))
				prototype->m_nSBWidth = value;
			if (read("GUI_container_control_margin"))
				prototype->m_nMargin = value;
			if (read("GUI_container_control_borderwidth"))
				prototype->m_nBorder = value;
		}

		CGUIResource* resource = prototype->m_objResource;
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetLayerType(0);
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		GUIFontElement font;
		font.SetElement(assets ? assets->GetFont("sys") : nullptr, 0xff000000, 16);
		resource->AddElement(&font, "text");

		tagRECT rect{0, 0, 0, 0};
		bool hasRect = false;
		TextureEntity* texture = LoadSkinTexture("GUI_container_control_background", tagRECT{13, 124, 241, 265}, &rect, &hasRect);
		GUITextureElement element;
		element.SetElement(texture, hasRect ? &rect : nullptr, 0xffffffff);
		// All four states share one element with the same colour, so it is cleaned up once, after
		// the loop.
		for (GUIResourceState state : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Disabled})
		{
			resource->SetCurrentState(state);
			resource->AddElement(&element, "background");
		}
		element.Cleanup();
		font.Cleanup();
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		// The local prototype stays owned by this function and is deleted after the hand-over.
		objects.SetObject("default_CGUIContainer", prototype);
		delete prototype;
	}

	void CGUIContainer::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		// The copied prototype supplies the border and scroll bar widths read below, so it has to
		// come first.
		CopyPrototype("default_CGUIContainer", &CGUIContainer::StaticInit);
		CGUIBase::InitObject(name, alignment, left, top, width, height);
		const std::string base = name ? name : "";
		const int b = m_nBorder, sb = m_nSBWidth;
		auto initBar = [&](CGUIScrollBar*& bar, const char* suffix, const char* align, int l, int t, int w, int h) {
			// The bar is normally cloned with the prototype; one is created here only if the slot
			// is empty. A container named "list" gets "list.vscrollbar" and "list.hscrollbar", and
			// a null name leaves just the suffixes.
			if (!bar)
				bar = new CGUIScrollBar();
			bar->InitObject((base + suffix).c_str(), align, l, t, w, h);
			AdoptScrollBar(bar);
		};
		initBar(m_vscrollbar, ".vscrollbar", "_mr", b, b, sb, b);
		initBar(m_hscrollbar, ".hscrollbar", "_mb", b, b, b + sb, sb);
		SetSize(width, height);
	}

	void CGUIContainer::AdoptScrollBar(CGUIScrollBar* bar)
	{
		// The three links belong together: DeleteScrollBar compares the parent with this container
		// and clears the owner before the bar goes.
		bar->SetParent(this);
		bar->SetScrollTarget(this);
		bar->SetOwner(this);
	}

	void CGUIContainer::DeleteScrollBar(CGUIScrollBar*& slot)
	{
		// The slot is emptied first, so nothing that runs during the deletion can reach the dying
		// bar through this container.
		CGUIScrollBar* bar = slot;
		slot = nullptr;
		if (!bar)
			return;
		bar->SetOwner(nullptr);
		// A bar that has been moved to another parent is still listed there, so the root takes it
		// out before it is deleted.
		if (bar->GetParent() && bar->GetParent() != this)
			if (CGUIRoot* root = CGUIRoot::GetInstanceIfExists())
				root->DetachGUIElement(bar);
		delete bar;
	}

	void CGUIContainer::ForgetScrollBar(CGUIScrollBar* bar)
	{
		if (!bar)
			return;
		// Only the pointers are dropped, nothing is deleted: this is for a bar whose lifetime ends
		// elsewhere.
		if (m_vscrollbar == bar)
			m_vscrollbar = nullptr;
		if (m_hscrollbar == bar)
			m_hscrollbar = nullptr;
		m_bNeedUpdate = true;
	}

	std::string CGUIContainer::ToScript(int option)
	{
		return CGUIBase::ToScript(option) + "__this.scrollable=" + (m_bScrollable ? "true" : "false") + ";\n";
	}

	// ---- children ----

	void CGUIContainer::AddChild(CGUIBase* child, int index)
	{
		if (!child)
			return;
		// An explicit index places the child in front of the one now at that index, whatever its
		// z-order. The child's parent is not set here in either case.
		if (index >= 0)
		{
			if (index >= static_cast<int>(m_children.size()))
				return;
			SetDirty(true);
			m_children.insert(m_children.begin() + index, child);
			ChildrenChanged();
			return;
		}
		SetDirty(true);
		// after the last child of a lower or equal z-order (the newest of equals last)
		auto at = std::upper_bound(m_children.begin(), m_children.end(), child, ByZOrder);
		m_children.insert(at, child);
		ChildrenChanged();
	}

	bool CGUIContainer::RemoveChild(CGUIBase* child)
	{
		auto it = std::find(m_children.begin(), m_children.end(), child);
		if (it == m_children.end())
			return false;
		m_children.erase(it);
		ChildrenChanged();
		return true;
	}

	void CGUIContainer::ForgetChild(CGUIBase* child)
	{
		RemoveChild(child);
		// The focus pointer is simply cleared, without OnFocusOut, so the child is not called
		// through it.
		if (m_pKeyFocus == child)
			m_pKeyFocus = nullptr;
		if (m_pMouseFocus == child)
			SetMouseFocus(nullptr);
	}

	int CGUIContainer::GetChildIndex(CGUIBase* child) const
	{
		auto it = std::find(m_children.begin(), m_children.end(), child);
		return it == m_children.end() ? -1 : static_cast<int>(it - m_children.begin());
	}

	void CGUIContainer::SortChildrenByZOrder()
	{
		// The sort has to be stable: BringChildToFront and SendChildToBack rely on equal z-orders
		// keeping the order they were given.
		std::stable_sort(m_children.begin(), m_children.end(), ByZOrder);
		ChildrenChanged();
	}

	void CGUIContainer::BringChildToFront(CGUIBase* child)
	{
		if (!RemoveChild(child))
			return;
		// Front means front among equal z-orders. With A and B at 0 and C at 5, bringing A forward
		// gives B, C, A and after the sort B, A, C.
		m_children.push_back(child);
		SortChildrenByZOrder();
		SetDirty(true);
	}

	void CGUIContainer::SendChildToBack(CGUIBase* child)
	{
		if (!RemoveChild(child))
			return;
		m_children.insert(m_children.begin(), child);
		SortChildrenByZOrder();
		SetDirty(true);
	}

	CGUIBase* CGUIContainer::GetChildByID(int id)
	{
		// Searches direct children only; with duplicate ids the lowest in the list wins.
		for (CGUIBase* child : m_children)
			if (child->GetID() == id)
				return child;
		return nullptr;
	}

	CGUIBase* CGUIContainer::GetChildByName(const char* name)
	{
		if (!name)
			return nullptr;
		for (CGUIBase* child : m_children)
			if (child->GetName() == name)
				return child;
		return nullptr;
	}

	// A top-level container sorts 1000 higher, so one of z-order 3 counts as 1003 for as long as
	// m_bIsTop is set.
	int CGUIContainer::GetZOrder() const { return CGUIBase::GetZOrder() + (m_bIsTop ? 1000 : 0); }

	void CGUIContainer::SetDepth(float depth)
	{
		CGUIBase::SetDepth(depth);
		for (CGUIBase* child : m_children)
			child->SetDepth(depth);
	}

	void CGUIContainer::DestroyChildren()
	{
		CGUIRoot* root = CGUIRoot::GetInstance();
		// the list is taken first: deleting a child must not touch it while it is walked
		std::vector<CGUIBase*> children;
		children.swap(m_children);
		ChildrenChanged();
		m_pKeyFocus = nullptr;
		SetMouseFocus(nullptr);
		for (CGUIBase* child : children)
		{
			// Nested containers empty themselves first, so no grandchild is left with a parent
			// that is about to be deleted.
			if (CGUIContainer* c = AsContainer(child))
				c->DestroyChildren();
			child->SetParent(nullptr);
			root->DeleteGUIObject(child);
		}
		// With no children there is nothing to scroll, so the scroll state goes back to its
		// starting values and the client rectangle is marked for a new calculation.
		m_clientRect = tagRECT{0, 0, 0, 0};
		m_nScrollType = 0;
		m_bNeedUpdate = true;
		ResetScrollbar();
		m_bNeedCalClientRect = true;
		SetDirty(true);
	}

	// ---- focus ----

	void CGUIContainer::ClearFocusChain(CGUIContainer* p)
	{
		// The chain is collected before anyone is notified, because OnFocusOut may change the very
		// pointers it follows. A control met twice ends the walk, so a loop of focus pointers
		// can't hang it.
		std::vector<CGUIBase*> chain;
		for (CGUIBase* c = p->m_pKeyFocus; c;)
		{
			chain.push_back(c);
			CGUIContainer* asContainer = AsContainer(c);
			c = asContainer ? asContainer->m_pKeyFocus : nullptr;
			if (c && std::find(chain.begin(), chain.end(), c) != chain.end())
				break;
		}
		// Controls are told from the innermost outwards. Each is still used after its OnFocusOut,
		// so an override must not delete the control there; CGUIContainer::OnFocusOut posts the
		// deletion for that reason.
		for (auto it = chain.rbegin(); it != chain.rend(); ++it)
		{
			CGUIBase* c = *it;
			c->OnFocusOut();
			c->SetHasFocus(false);
			c->ClearEvent(4);
			if (CGUIContainer* asContainer = AsContainer(c))
				asContainer->m_pKeyFocus = nullptr;
		}
		p->m_pKeyFocus = nullptr;
	}

	void CGUIContainer::SetKeyFocus(CGUIBase* target)
	{
		if (!target)
		{
			ClearFocusChain(this);
			return;
		}
		// The target already has this container's focus, but something inside it may hold the real
		// one. The inner chain is cleared and the focus comes back to the target itself.
		if (target == m_pKeyFocus)
		{
			if (CGUIContainer* t = AsContainer(target))
			{
				ClearFocusChain(t);
				t->OnFocusIn();
				t->SetHasFocus(true);
				t->m_pKeyFocus = nullptr;
			}
			return;
		}
		// the new chain, target first; it grows as deep as the tree is
		std::vector<CGUIBase*> chain{target, this};
		// Without a focus of its own this container is not part of the live chain, so the walk
		// goes up to the first ancestor that has one. If R focuses A, and e inside its other child
		// B is wanted, the chain is e, B, R.
		if (!m_pKeyFocus)
		{
			for (CGUIBase* a = m_parent; a; a = a->GetParent())
			{
				CGUIContainer* ac = AsContainer(a);
				if (!ac)
					break;
				chain.push_back(ac);
				if (ac->m_pKeyFocus)
					break;
			}
		}
		// Everything after index 0 is a container, so the cast holds. The old chain has to be
		// cleared before the new links are set, or the clearing would remove them again.
		CGUIContainer* p = static_cast<CGUIContainer*>(chain.back());
		ClearFocusChain(p);
		// Links are set from the outermost down, so when a control gets OnFocusIn, the path
		// leading to it is already in place.
		for (size_t i = chain.size() - 1; i > 0; --i)
		{
			CGUIContainer* upper = static_cast<CGUIContainer*>(chain[i]);
			CGUIBase* lower = chain[i - 1];
			upper->m_pKeyFocus = lower;
			lower->OnFocusIn();
			lower->SetHasFocus(true);
		}
		if (CGUIContainer* t = AsContainer(target))
			t->m_pKeyFocus = nullptr;
	}

	void CGUIContainer::NextKeyFocus()
	{
		if (!m_pKeyFocus || m_children.empty())
			return;
		auto it = std::find(m_children.begin(), m_children.end(), m_pKeyFocus);
		// Looks behind the focused child first and then wraps round to the start of the list. A
		// focused control that is no longer a child goes straight to the second search. If the
		// focused child is the only candidate, it is chosen again.
		if (it != m_children.end())
			for (auto next = it + 1; next != m_children.end(); ++next)
				if ((*next)->CanHaveFocus())
				{
					SetKeyFocus(*next);
					return;
				}
		for (CGUIBase* child : m_children)
			if (child->CanHaveFocus())
			{
				SetKeyFocus(child);
				return;
			}
	}

	CGUIBase* CGUIContainer::GetDefaultButton()
	{
		// The first match in list order wins. SetDefaultButton calls this to find the flag it has
		// to take away.
		for (CGUIBase* child : m_children)
			if (child->GetTypeCode() == 13 && child->IsDefaultButton())
				return child;
		return nullptr;
	}

	bool CGUIContainer::ActivateDefaultButton()
	{
		CGUIBase* button = GetDefaultButton();
		if (!button)
			return false;
		button->OnClick(EM_MOUSE_LEFT, 0, 0);
		return true;
	}

	CGUIBase* CGUIContainer::GetNextEdit(CGUIBase* current)
	{
		if (!current)
		{
			for (CGUIBase* child : m_children)
				if (IsEditBoxType(child))
					return child;
			return nullptr;
		}
		auto it = std::find(m_children.begin(), m_children.end(), current);
		if (it == m_children.end())
			return nullptr;
		// Searches from the control after current to the end, then from the start up to current.
		// Hidden controls are passed over, and current itself is never returned, so a lone edit
		// box gives null.
		for (auto next = it + 1; next != m_children.end(); ++next)
			if ((*next)->GetVisible() && IsEditBoxType(*next))
				return *next;
		for (auto next = m_children.begin(); next != it; ++next)
			if ((*next)->GetVisible() && IsEditBoxType(*next))
				return *next;
		return nullptr;
	}

	bool CGUIContainer::ActivateNextEdit(CGUIBase* current)
	{
		CGUIBase* next = GetNextEdit(current);
		if (!next)
			return false;
		SetKeyFocus(next);
		return true;
	}

	// ---- hit testing ----

	CGUIBase* CGUIContainer::GetObjectAtPoint(int x, int y)
	{
		const tagRECT d = m_objResource ? m_objResource->GetDrawingRects(0) : tagRECT{0, 0, 0, 0};
		// A point beyond the right or bottom edge belongs to the container itself, without asking
		// any child.
		if (x > d.right || y > d.bottom)
			return this;
		const tagRECT self = GetAbsoluteRect();
		// The last child is drawn on top, so the walk goes backwards and the first hit is the one
		// the user sees.
		for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
			if ((*it)->IsEnabled() && (*it)->IsPointInControl(x, y, self) && (*it)->GetVisible())
				return *it;
		return this;
	}

	namespace
	{
		/** Bit k set when child k of a group of four holds (x, y), edges included; the group's
		 * edges are its four lefts, rights, tops and bottoms. */
		unsigned GroupHolds(const int32_t* edges, int x, int y)
		{
#if defined(__SSE2__)
			const __m128i px = _mm_set1_epi32(x), py = _mm_set1_epi32(y);
			const auto load = [edges](int at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(edges + at)); };
			// A lane is all ones when the point lies outside its child. The comparisons are
			// strict, which keeps the edges inside. If children 0 and 2 hold the point, the sign
			// bits give 1010 in binary, and the inversion turns them into 0101.
			const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(load(0), px), _mm_cmpgt_epi32(px, load(4))),
				_mm_or_si128(_mm_cmpgt_epi32(load(8), py), _mm_cmpgt_epi32(py, load(12))));
			return ~static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(outside))) & 15u;
#else
			unsigned holds = 0;
			for (int k = 0; k < 4; ++k)
				holds |= static_cast<unsigned>(edges[k] <= x && x <= edges[4 + k] && edges[8 + k] <= y && y <= edges[12 + k]) << k;
			return holds;
#endif
		}
	}

	CGUIBase* CGUIContainer::GetObjectAtPointRecursive(int x, int y)
	{
		const tagRECT d = m_objResource ? m_objResource->GetDrawingRects(0) : tagRECT{0, 0, 0, 0};
		if (x > d.right || y > d.bottom)
			return this;
		// the children share this container's absolute rectangle: it is worked out once; the
		// cheap point test comes before the virtual visibility question
		const tagRECT self = GetAbsoluteRect();
		// what the point finds in a child that passes the full test: the child or what it holds
		// (a child whose kept rectangle holds the point and is its own, not the one that holds
		// everything, passes the point test: that rectangle is the one the test works out)
		const auto find = [&](CGUIBase* child, bool pointHeld = false) __attribute__((always_inline)) -> CGUIBase* {
			// The inner search may answer null, in which case the child itself is the hit. A hit
			// that is click-through counts as a miss, and the search goes on with the children
			// below.
			if (!child->IsEnabled() || (!pointHeld && !child->IsPointInControl(x, y, self)) || !child->GetVisible())
				return nullptr;
			CGUIBase* found = child;
			if (CGUIContainer* c = AsContainer(child))
				if (CGUIBase* inner = c->GetObjectAtPointRecursive(x, y))
					found = inner;
			return found->IsClickThrough() ? nullptr : found;
		};
		// the children below end, each in full, from the top
		const auto findBelow = [&](size_t end) -> CGUIBase* {
			// The list may have shrunk during an earlier full test, so the start is held to its
			// present size.
			for (size_t i = std::min(end, m_children.size()); i-- > 0;)
				if (CGUIBase* found = find(m_children[i]))
					return found;
			return nullptr;
		};
		// the kept rectangles from the top, the bounds of four blocks of sixteen children at a
		// time and in a block whose bounds hold the point four children at a time (a block whose
		// bounds miss the point has no child that holds it): only a child whose rectangle holds
		// the point (and any not placed in this container) is tested in full
		const auto findKept = [&]() -> CGUIBase* {
			const uint64_t version = GetPlacementVersion();
			const uint64_t builds = m_hitBuilds;
			// a full test calls out to the child: should the placement or the children have
			// changed under it, or the kept rectangles been worked out again, the rest are
			// tested in full
			const uint64_t writes = m_nChildrenWrites;
			const auto changedUnder = [&]() {
				// The list comparison costs most, so it runs only when the write counter has
				// moved. A counter that moved while the list ended up the same is not a change.
				return GetPlacementVersion() != version || m_hitBuilds != builds || (m_nChildrenWrites != writes && m_hitChildren != m_children);
			};
			// whether the kept rectangle at edges is a child's own (one that holds everything
			// stands for a child the full test decides about)
			const auto ownRect = [](const int32_t* edges) {
				return edges[0] != INT32_MIN || edges[4] != INT32_MAX || edges[8] != INT32_MIN || edges[12] != INT32_MAX;
			};
			// a point inside the grid: only the children of its cell, from the top, and of those
			// only the ones whose rectangle holds the point are tested in full
			const int64_t column = (static_cast<int64_t>(x) - m_hitGridLeft) >> m_hitGridShiftX;
			const int64_t row = (static_cast<int64_t>(y) - m_hitGridTop) >> m_hitGridShiftY;
			if (column >= 0 && row >= 0 && column < m_hitGridColumns && row < m_hitGridRows)
			{
				const size_t cell = static_cast<size_t>(row) * m_hitGridColumns + static_cast<size_t>(column);
				for (uint32_t at = m_hitGridStarts[cell + 1]; at-- > m_hitGridStarts[cell];)
				{
					const size_t index = m_hitGridItems[at];
					// Edges are stored by groups of four children, 16 numbers to a group. Child 6
					// is lane 2 of group 1, so its left is at 18, its right at 22, its top at 26
					// and its bottom at 30.
					const int32_t* edges = &m_hitEdges[index / 4 * 16 + index % 4];
					if (x < edges[0] || x > edges[4] || y < edges[8] || y > edges[12])
						continue;
					if (CGUIBase* found = find(m_children[index], ownRect(edges)))
						return found;
					// This check has to come before the loop reads the cell's list again, because
					// a rebuild replaces the grid. The child just tested is left out of the rest.
					if (changedUnder())
						return findBelow(index);
				}
				// Children that hold everything are listed in each cell, so an empty result within
				// the grid is final.
				return nullptr;
			}
			const size_t groups = m_hitEdges.size() / 16;
			for (size_t quad = m_hitBlocks.size() / 16; quad-- > 0;)
				for (unsigned blocks = GroupHolds(&m_hitBlocks[quad * 16], x, y); blocks != 0;)
				{
					// Picks the highest set bit, which is the topmost candidate: 0101 in binary
					// gives 2. The loop condition keeps zero away from __builtin_clz, whose result
					// would be undefined.
					const unsigned b = 31u - static_cast<unsigned>(__builtin_clz(blocks));
					blocks &= ~(1u << b);
					const size_t block = quad * 4 + b;
					// The last block may have fewer than four groups, hence the limit. Unused
					// lanes of the last group hold no point, so index stays below the number of
					// children.
					for (size_t group = std::min(groups, block * 4 + 4); group-- > block * 4;)
						for (unsigned holds = GroupHolds(&m_hitEdges[group * 16], x, y); holds != 0;)
						{
							const unsigned k = 31u - static_cast<unsigned>(__builtin_clz(holds));
							holds &= ~(1u << k);
							const size_t index = group * 4 + k;
							if (CGUIBase* found = find(m_children[index], ownRect(&m_hitEdges[group * 16 + k])))
								return found;
							if (changedUnder())
								return findBelow(index);
						}
				}
			return nullptr;
		};
		CGUIBase* found = HitRectsHold(self) ? findKept() : findBelow(m_children.size());
		// Null tells a calling container to take this one as the hit, while a click-through
		// container returns itself and is then rejected by its caller.
		return found ? found : (IsClickThrough() ? this : nullptr);
	}

	bool CGUIContainer::HitChildrenStillHold()
	{
		// The write counter may have moved although the same children stand in the same order. In
		// that case the new count is recorded, and the kept rectangles stay in use.
		if (m_hitChildren != m_children)
			return false;
		m_hitChildrenWrites = m_nChildrenWrites;
		return true;
	}

	bool CGUIContainer::KeepHitRects(const tagRECT& self)
	{
		const uint64_t version = GetPlacementVersion();
		// a placement that changes from one hit test to the next is not worth keeping
		if (m_hitSeenVersion != version)
		{
			m_hitSeenVersion = version;
			return false;
		}
		const size_t count = m_children.size();
		// Rounded up to whole groups: 6 children make 2 groups or 32 numbers, of which the last
		// two lanes are padding.
		m_hitEdges.assign((count + 3) / 4 * 16, 0);
		for (size_t i = 0; i < m_hitEdges.size() / 4; ++i)
		{
			// past the last child a rectangle that holds nothing; a child not placed in this
			// container one that holds everything
			tagRECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
			if (i < count)
			{
				const CGUIPosition& position = m_children[i]->GetPositionRead();
				if (position.relativeTo == CGUIPosition::RelativeToParent && m_children[i]->GetParent() && position.alignType == 0)
					position.CalculateAbsPosition(&r, &self); // the rectangle AbsContains tests, edges in order
				else
					r = tagRECT{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
			}
			int32_t* edges = &m_hitEdges[i / 4 * 16 + i % 4];
			edges[0] = r.left;
			edges[4] = r.right;
			edges[8] = r.top;
			edges[12] = r.bottom;
		}
		// each block of four groups gets the bounds of its rectangles, laid out as a group's
		// edges are: past the last group the bounds hold nothing
		const size_t groups = m_hitEdges.size() / 16;
		// Rounded up twice: 5 groups make 2 blocks, and their bounds are stored as one full set of
		// four.
		m_hitBlocks.assign(((groups + 3) / 4 + 3) / 4 * 16, 0);
		for (size_t b = 0; b < m_hitBlocks.size() / 4; ++b)
		{
			// The inverted start value is neutral for min and max, so padding lanes do not widen
			// the bounds.
			tagRECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
			for (size_t g = b * 4; g < std::min(groups, b * 4 + 4); ++g)
				for (size_t k = 0; k < 4; ++k)
				{
					const int32_t* edges = &m_hitEdges[g * 16 + k];
					bounds.left = std::min(bounds.left, edges[0]);
					bounds.right = std::max(bounds.right, edges[4]);
					bounds.top = std::min(bounds.top, edges[8]);
					bounds.bottom = std::max(bounds.bottom, edges[12]);
				}
			int32_t* edges = &m_hitBlocks[b / 4 * 16 + b % 4];
			edges[0] = bounds.left;
			edges[4] = bounds.right;
			edges[8] = bounds.top;
			edges[12] = bounds.bottom;
		}
		// The grid is built from the edges just written, so it comes after them. The children,
		// rectangle and version it all belongs to are recorded last.
		BuildHitGrid();
		m_hitChildren = m_children;
		m_hitChildrenWrites = m_nChildrenWrites;
		m_hitRect = self;
		m_hitVersion = version;
		// Lets a search that is still running in findKept notice that its lists were replaced.
		++m_hitBuilds;
		return true;
	}

	void CGUIContainer::BuildHitGrid()
	{
		// Set to 0 first, so each early return below leaves no grid and the search falls back to
		// the blocks.
		m_hitGridColumns = m_hitGridRows = 0;
		m_hitGridStarts.clear();
		m_hitGridItems.clear();
		const size_t count = m_children.size();
		const auto keptRect = [this](size_t i) {
			const int32_t* edges = &m_hitEdges[i / 4 * 16 + i % 4];
			return tagRECT{edges[0], edges[8], edges[4], edges[12]};
		};
		const auto holdsEverything = [](const tagRECT& r) {
			return r.left == INT32_MIN && r.top == INT32_MIN && r.right == INT32_MAX && r.bottom == INT32_MAX;
		};
		// the bounds of the rectangles that hold something, the ones that hold everything aside
		tagRECT bounds{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
		for (size_t i = 0; i < count; ++i)
		{
			const tagRECT r = keptRect(i);
			if (r.left > r.right || r.top > r.bottom || holdsEverything(r))
				continue;
			bounds.left = std::min(bounds.left, r.left);
			bounds.top = std::min(bounds.top, r.top);
			bounds.right = std::max(bounds.right, r.right);
			bounds.bottom = std::max(bounds.bottom, r.bottom);
		}
		if (bounds.left > bounds.right)
			return;
		// cells of a power of two pixels, so that a point finds its cell by two shifts
		const auto shiftFor = [](int64_t span) {
			uint32_t shift = 0;
			// Finds the smallest shift that keeps the cell count within kHitGridSide. If that were
			// 16, a span of 200 would give 199 >> 4 = 12, so a shift of 4 and 13 columns.
			while (((span - 1) >> shift) >= kHitGridSide)
				++shift;
			return shift;
		};
		// The sum is done in 64 bits because the span of two 32-bit edges can exceed 32 bits.
		const uint32_t shiftX = shiftFor(int64_t(bounds.right) - bounds.left + 1);
		const uint32_t shiftY = shiftFor(int64_t(bounds.bottom) - bounds.top + 1);
		const uint32_t columns = static_cast<uint32_t>(((int64_t(bounds.right) - bounds.left) >> shiftX) + 1);
		const uint32_t rows = static_cast<uint32_t>(((int64_t(bounds.bottom) - bounds.top) >> shiftY) + 1);
		const size_t cells = size_t(columns) * rows;
		// the cells a rectangle meets, held within the grid (one that holds everything meets all)
		struct Span
		{
			uint32_t column0, column1, row0, row1;
		};
		const auto spanOf = [&](const tagRECT& r) {
			const auto cellOf = [](int32_t v, int32_t origin, uint32_t shift, uint32_t size) {
				// Edges before the origin are moved to it and those past the end to the last cell,
				// so a rectangle that holds everything covers the whole grid.
				const int64_t at = (std::clamp<int64_t>(v, origin, INT64_MAX) - origin) >> shift;
				return static_cast<uint32_t>(std::min<int64_t>(at, size - 1));
			};
			return Span{cellOf(r.left, bounds.left, shiftX, columns), cellOf(r.right, bounds.left, shiftX, columns),
				cellOf(r.top, bounds.top, shiftY, rows), cellOf(r.bottom, bounds.top, shiftY, rows)};
		};
		// calls visit with each cell child i's kept rectangle meets; the number of them
		const auto forEachCell = [&](size_t i, auto visit) -> size_t {
			const tagRECT r = keptRect(i);
			if (r.left > r.right || r.top > r.bottom)
				return 0;
			const Span span = spanOf(r);
			for (uint32_t row = span.row0; row <= span.row1; ++row)
				for (uint32_t column = span.column0; column <= span.column1; ++column)
					visit(size_t(row) * columns + column);
			return size_t(span.row1 - span.row0 + 1) * (span.column1 - span.column0 + 1);
		};
		std::vector<uint32_t> starts(cells + 1, 0);
		size_t items = 0;
		for (size_t i = 0; i < count; ++i)
		{
			// The first pass only counts, one place ahead, so that the sums below turn counts into
			// start positions: 2, 0 and 3 items become 0, 2, 2, 5.
			items += forEachCell(i, [&](size_t cell) { ++starts[cell + 1]; });
			// a grid whose lists grow long saves nothing over the blocks: none is kept
			if (items > 4 * count + 2 * cells)
				return;
		}
		for (size_t cell = 0; cell < cells; ++cell)
			starts[cell + 1] += starts[cell];
		std::vector<uint32_t> fill(starts.begin(), starts.end() - 1);
		m_hitGridItems.resize(items);
		// The second pass writes the indices in rising order, so each cell lists its children from
		// bottom to top as findKept expects.
		for (size_t i = 0; i < count; ++i)
			forEachCell(i, [&](size_t cell) { m_hitGridItems[fill[cell]++] = static_cast<uint32_t>(i); });
		m_hitGridStarts = std::move(starts);
		m_hitGridLeft = bounds.left;
		m_hitGridTop = bounds.top;
		m_hitGridShiftX = shiftX;
		m_hitGridShiftY = shiftY;
		m_hitGridColumns = columns;
		m_hitGridRows = rows;
	}

	// ---- top level, pop-up, visibility ----

	void CGUIContainer::SetTopLevel(bool topLevel)
	{
		CGUIRoot* root = CGUIRoot::GetInstance();
		if (topLevel)
		{
			// A hidden or draggable container, or one whose parent is not the root, is refused
			// without notice. SetVisible and SetCandrag keep the same rule by leaving the top
			// level first.
			if (!m_bIsVisible || GetCandrag() || (m_parent && m_parent != root) || m_bIsTop)
				return;
			// The flag is set before the root is told, so GetZOrder already includes the raised
			// value while the root adds the container.
			m_bIsTop = true;
			root->PushTopLevelControl(this);
		}
		else if (m_bIsTop)
		{
			m_bIsTop = false;
			root->RemoveTopLevelControl(this);
		}
	}

	void CGUIContainer::SetPopUp(int mode)
	{
		if (!m_parent)
		{
			CLogger::GetSingleton().WriteFormated("Must Attach the object to another object or Root before setting popup property\n");
			return;
		}
		// Only the step from no pop-up style to one takes the focus, which the container must hold
		// for OnFocusOut to close it later. The style is stored after Focus(), so losing focus
		// during that call can't close it yet.
		if (mode != 0 && m_nPopupStyle == 0)
		{
			SetCandrag(false);
			Focus();
		}
		m_nPopupStyle = mode;
	}

	bool CGUIContainer::OnFocusOut()
	{
		// Style 1 hides the container and style 2 has it deleted. The deletion is posted because
		// ClearFocusChain goes on using the control after this call.
		if (m_nPopupStyle == 1)
			m_bIsVisible = false;
		else if (m_nPopupStyle == 2)
			CGUIRoot::GetInstance()->PostDeleteGUIObject(this);
		return CGUIBase::OnFocusOut();
	}

	void CGUIContainer::SetVisible(bool visible)
	{
		// Leaves the top level before hiding. Showing the container again does not put it back
		// there.
		if (!visible && m_bIsTop)
			SetTopLevel(false);
		CGUIBase::SetVisible(visible);
	}

	void CGUIContainer::SetCandrag(bool value)
	{
		if (value && m_bIsTop)
			SetTopLevel(false);
		CGUIBase::SetCandrag(value);
	}

	// ---- input method ----

	void CGUIContainer::SetCompositionPoint(const GUIPoint& point)
	{
		m_compositionPoint = point;
		CGUIBase::SetCompositionPoint(point);
	}

	GUIPoint CGUIContainer::GetCompositionPoint()
	{
		// The point (0, 0) stands for not set and hands the question to the base.
		if (m_compositionPoint.x == 0 && m_compositionPoint.y == 0)
			return CGUIBase::GetCompositionPoint();
		int x = m_compositionPoint.x, y = m_compositionPoint.y;
		// The point is converted in place to client coordinates and scaled afterwards: with a UI
		// scale of 1.5 an x of 100 becomes 150.
		if (CKelmEngineAppBase* app = CGlobals::GetApp())
			app->GameToClient(x, y, true);
		float sx = 1.f, sy = 1.f;
		CGUIRoot::GetInstance()->GetUIScale(&sx, &sy);
		if (sx != 1.f)
			x = KelmEngine::SaturatingCast<int>(x * sx);
		if (sy != 1.f)
			y = KelmEngine::SaturatingCast<int>(y * sy);
		return GUIPoint{x, y};
	}

	CRenderTarget* CGUIContainer::CreateGetRenderTarget(bool create)
	{
		if (auto* target = dynamic_cast<CRenderTarget*>(m_renderTarget.get()))
			return target;
		// With create false the scene is not searched either, so this asks only for a target the
		// container already has.
		if (!create)
			return nullptr;
		CSceneObject* scene = CSceneObject::GetInstance();
		if (!scene)
			return nullptr;
		auto* target = dynamic_cast<CRenderTarget*>(scene->FindObjectByNameAndType(GetName(), "CRenderTarget"));
		// The target is found by the container's name, so one left by an earlier container of that
		// name may be taken over. Its destructor set the life time to 0, and this replaces that
		// value before the target is used again.
		if (target)
			target->SetLifeTime(-1);
		else
		{
			target = new CRenderTarget();
			target->SetIdentifier(GetName());
			target->SetRenderTargetSize(128, 128);
			scene->AttachObject(target);
			target->SetDirty(false);
			target->SetVisibility(false);
		}
		m_renderTarget = target;
		return target;
	}

	bool CGUIContainer::CanPaintOnDevice(CPaintDevice* device)
	{
		if (CGUIBase::CanPaintOnDevice(device))
			return true;
		// Passing false keeps this question from creating a render target as a side effect.
		CRenderTarget* target = CreateGetRenderTarget(false);
		return target && static_cast<CPaintDevice*>(target) == device;
	}
}
