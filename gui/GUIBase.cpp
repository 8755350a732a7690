#include "gui/GUIBase.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/EventIds.h"
#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "core/ObjectManager.h"
#include "core/Singleton.h"
#include "core/Type.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "math/NumberCast.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cstdio>

namespace KelmEngine
{
	namespace
	{
		// Starts at 1, which leaves 0 for the prototype built in StaticInit and -1 for a control
		// that has no id yet.
		int s_nextID = 1;

		/** Reads the list key as (first, second) text pairs; stops at the first unreadable pair. */
		template <class F>
		void ReadPairs(KelmInfoCenter::IConfigManager* config, const std::string& key, F&& each)
		{
			unsigned int count = 0;
			const int rc = config->GetSize(key.c_str(), &count);
			// Other results go on to the loop, where count decides: it starts at 0, so a call that
			// leaves it unwritten yields no pairs.
			if (rc == KelmInfoCenter::CONFIG_E_INVALIDARG || rc == KelmInfoCenter::CONFIG_E_LOCKED)
				return;
			// A last value without a partner is dropped: of five values the pairs 0-1 and 2-3 are
			// read and value 4 is ignored. Written as i < count - 1, the unsigned bound would wrap
			// round for an empty list.
			for (unsigned int i = 0; i + 1 < count; i += 2)
			{
				std::string a, b;
				// Pairs handed out before an unreadable one stay applied; nothing is rolled back.
				if (config->GetTextValue(key.c_str(), a, static_cast<int>(i)) != KelmInfoCenter::CONFIG_OK ||
					config->GetTextValue(key.c_str(), b, static_cast<int>(i + 1)) != KelmInfoCenter::CONFIG_OK)
					return;
				each(a, b);
			}
		}
	}

	uint64_t CGUIBase::s_nDestroyed = 0;

	CGUIBase::CGUIBase() = default;

	// The order matters: the destroy script is read while the event object still lives, then the
	// owned resource and event are released, and last the drag record, the parent and the root
	// drop their raw pointers to this control.
	CGUIBase::~CGUIBase()
	{
		++s_nDestroyed;
		// the destroy script runs after the control is gone: it names no control
		CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
		if (root && m_event && m_event->GetEventBinding())
		{
			// Only the script's file and code go into the queue entry: the script pointer comes
			// from the binding, which may die with m_event below.
			if (const SimpleScript* script = m_event->GetEventBinding()->GetEventScript(288))
				root->GetScripts().push_back(PendingScript{script->sFile, script->sCode, 288, nullptr});
		}
		if (m_objResource)
			m_objResource->Release();
		m_objResource = nullptr;
		if (m_event)
			m_event->Release();
		m_event = nullptr;

		STRUCT_DRAG_AND_DROP& drag = IObjectDrag::DraggingObject;
		if (drag.pDragging == static_cast<IObjectDrag*>(this))
		{
			// The cleanup comes before init, so that the callback still finds the record of the
			// drag it ends.
			if (drag.m_pCleanUpFunc)
				drag.m_pCleanUpFunc();
			drag.init();
		}
		// Tested on its own, because the control can be the source of a drag whose dragged object
		// is another one; then only the source is cleared and the drag goes on.
		if (drag.pSource == static_cast<IObjectDrag*>(this))
			drag.pSource = nullptr;

		if (CGUIContainer* parent = AsContainer(m_parent))
			parent->ForgetChild(this);
		// The root skips this for itself: its derived part is already destroyed when this base
		// destructor runs.
		if (root && root != this)
		{
			root->RemoveFromMaps(m_sIdentifer, m_nID, this);
			root->RemovePendingScripts(this);
			root->ForgetControl(this);
		}
	}

	int CGUIBase::Release()
	{
		delete this;
		return 0;
	}

	IType* CGUIBase::GetTypeObject() { return GetGUIType(); }

	int CGUIBase::GetTypeCode() const
	{
		const CGUIType* type = GetGUIType();
		return type ? type->GetTypeCode() : 0;
	}

	CAttributeClass* CGUIBase::CreateAttributeClass()
	{
		return new CAttributeClassImp<CGUIBase>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	CPaintEngine* CGUIBase::paintEngine() const
	{
		CLogger::GetSingleton().WriteFormated("warning: this function should never be called. instead call render() \n");
		return nullptr;
	}

	const std::vector<CGUIBase*>* CGUIBase::GetChildrenRead()
	{
		CGUIContainer* container = AsContainer(this);
		return container ? &container->m_children : nullptr;
	}

	int CGUIBase::GetChildAttributeObjectCount(int)
	{
		const std::vector<CGUIBase*>* children = GetChildrenRead();
		return children ? static_cast<int>(children->size()) : 0;
	}

	IAttributeFields* CGUIBase::GetChildAttributeObject(int row, int)
	{
		const std::vector<CGUIBase*>* children = GetChildrenRead();
		// The column is ignored, as there is just one; a row outside the list gives null, not an
		// error.
		if (!children || row < 0 || row >= static_cast<int>(children->size()))
			return nullptr;
		return (*children)[row];
	}

	IAttributeFields* CGUIBase::GetChildAttributeObject(const char* name) { return GetChildByName(name); }

	// ---- prototypes, clones, creation ----

	void CGUIBase::Clone(IObject* target) const
	{
		// A target that is no GUI control is left untouched. Only the fields below are copied:
		// name, id, cursor, spacing and animation transform stay as the target has them, so a
		// clone still has to be named and registered.
		CGUIBase* t = dynamic_cast<CGUIBase*>(target);
		if (!t)
			return;
		t->m_bIsVisible = m_bIsVisible;
		t->m_bIsEnabled = m_bIsEnabled;
		t->m_bHighlight = m_bHighlight;
		t->m_bHasFocus = m_bHasFocus;
		t->m_bCanHasFocus = m_bCanHasFocus;
		t->m_bReceiveDrag = m_bReceiveDrag;
		t->m_bNeedUpdate = m_bNeedUpdate;
		t->m_bClickThrough = m_bClickThrough;
		t->m_bCandrag = m_bCandrag;
		t->m_nZOrder = m_nZOrder;
		t->m_nLifeTimeCountDown = m_nLifeTimeCountDown;
		t->m_nTouchTranslationAtt = m_nTouchTranslationAtt;
		// Written through EditPosition, so that rectangles kept from the target's former place no
		// longer count as current.
		t->EditPosition() = m_position;
		t->SetParent(nullptr);

		// The event object is new, but its binding is the source's own, shared and not copied.
		// SetEventScript copies a shared binding before it changes it, which keeps a change to one
		// control away from the others.
		CGUIEvent* event = new CGUIEvent();
		if (m_event)
			event->SetEventBinding(m_event->GetEventBinding());
		event->SetBinding(t);
		if (t->m_event)
			t->m_event->Release();
		t->m_event = event;

		// The target's old resource goes even when the source has none, so the clone then ends
		// without one; InitObject makes a fresh resource in that case.
		if (t->m_objResource)
			t->m_objResource->Release();
		t->m_objResource = nullptr;
		if (m_objResource)
		{
			// Each control needs a resource object of its own because its destructor releases it.
			// The state is reset, so that the copy starts out normal whatever state the source was
			// in.
			t->m_objResource = static_cast<CGUIResource*>(m_objResource->Clone());
			t->m_objResource->SetCurrentState(GUIResourceState_Normal);
		}
	}

	IObject* CGUIBase::Clone() const
	{
		// Makes a plain CGUIBase, so a derived class has to override this to be cloned as itself.
		CGUIBase* copy = new CGUIBase();
		Clone(copy);
		return copy;
	}

	// Lays the configuration over what the prototype and binding already hold: a key that cannot
	// be read leaves its value alone, so defaults must be set before this call. Without a
	// configuration manager nothing changes.
	void CGUIBase::ReadPrototypeConfig(CGUIBase* prototype, CEventBinding* binding, const std::string& prefix)
	{
		KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance();
		if (!config)
			return;
		ReadPairs(config, prefix + "mapping", [&](const std::string& from, const std::string& to) {
			const int a = CEventBinding::StringToEventValue(from), b = CEventBinding::StringToEventValue(to);
			// Both ids must lie between 1 and MAX_EVENT_ID - 1; a name that resolves to anything
			// else loses only its own pair, and the next one is still read.
			if (a > 0 && b > 0 && a < CEventBinding::MAX_EVENT_ID && b < CEventBinding::MAX_EVENT_ID)
				binding->MapEvent(a, b);
		});
		ReadPairs(config, prefix + "script", [&](const std::string& event, const std::string& text) {
			const int id = CEventBinding::StringToEventValue(event);
			if (id <= 0 || id >= CEventBinding::MAX_EVENT_ID)
				return;
			SimpleScript script;
			// Only the first semicolon splits, so the code may hold more of them: "a.lua;x=1;y=2"
			// gives the file "a.lua" and the code "x=1;y=2". Without a semicolon the whole text is
			// the file.
			const size_t semi = text.find(';');
			script.sFile = semi == std::string::npos ? text : text.substr(0, semi);
			script.sCode = semi == std::string::npos ? std::string() : text.substr(semi + 1);
			binding->MapEventToScript(id, &script);
		});
		int value = 0;
		auto flag = [&](const char* key, auto apply) {
			if (config->GetIntValue((prefix + key).c_str(), &value, 0) == KelmInfoCenter::CONFIG_OK)
				apply(value);
		};
		flag("visible", [&](int v) { prototype->m_bIsVisible = v != 0; });
		flag("enable", [&](int v) { prototype->m_bIsEnabled = v != 0; });
		flag("canhasfocus", [&](int v) { prototype->m_bCanHasFocus = v != 0; });
		flag("receivedrag", [&](int v) { prototype->m_bReceiveDrag = v != 0; });
		flag("candrag", [&](int v) { prototype->SetCandrag(v != 0); });
		flag("lifetime", [&](int v) { prototype->SetLifeTime(v); });
	}

	TextureEntity* CGUIBase::LoadSkinTexture(const char* configKey, const tagRECT& fallbackRect, tagRECT* rect, bool* hasRect)
	{
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		TextureEntity* texture = nullptr;
		*hasRect = false;
		std::string value;
		KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance();
		if (assets && config && config->GetTextValue(configKey, value, 0) == KelmInfoCenter::CONFIG_OK)
		{
			std::string file;
			*hasRect = StringHelper::GetImageAndRect(value, file, rect) != nullptr;
			texture = assets->LoadTexture(file, file, 1);
		}
		// Reached when the assets, the configuration or the key are missing, and also when the
		// configured file does not load. A rectangle read from the key is then overwritten, since
		// it was meant for the other image. Without assets the result is null, yet rect still
		// holds the fallback.
		if (!texture)
		{
			texture = assets ? assets->LoadTexture("__Default_GUI", "Texture/dxutcontrols.dds", 1) : nullptr;
			*rect = fallbackRect;
			*hasRect = true;
		}
		return texture;
	}

	void CGUIBase::StaticInit()
	{
		CGUIBase* prototype = new CGUIBase();
		prototype->m_bIsVisible = true;
		prototype->m_bIsEnabled = true;
		prototype->m_nLifeTimeCountDown = -1;
		prototype->m_nID = 0;
		prototype->m_bNeedUpdate = true;
		prototype->m_event = new CGUIEvent();
		prototype->m_event->SetBinding(prototype);
		prototype->m_objResource = new CGUIResource();
		prototype->m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);

		// The prototype works on a copy of the default binding; reading its settings into the
		// default itself would change it for every other user.
		auto binding = std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding());
		ReadPrototypeConfig(prototype, binding.get(), "GUI_basic_control_");
		prototype->m_event->SetEventBinding(binding);
		CObjectManager::GetSingleton().SetObject("default_CGUIBase", prototype);
		delete prototype;
	}

	void CGUIBase::CopyPrototype(const char* prototypeName, void (*build)())
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		// build has to register an object under prototypeName, as StaticInit does for
		// "default_CGUIBase", because the clone is looked up by that name right afterwards.
		if (!objects.IsExist(prototypeName))
			build();
		objects.CloneObject(prototypeName, this);
	}

	void CGUIBase::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		// Code 0 means a control without a GUI type. Others skip the base prototype, which would
		// replace the flags, events and resource they already have.
		if (GetTypeCode() == 0)
			CopyPrototype("default_CGUIBase", &CGUIBase::StaticInit);
		// Must follow the prototype copy, which overwrites the whole position.
		Reposition(alignment, left, top, width, height);
		SetName(name);
		if (!m_objResource)
		{
			m_objResource = new CGUIResource();
			m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		}
		SetID(GenerateUIObj_ID());
	}

	int CGUIBase::GenerateUIObj_ID() { return s_nextID++; }

	void CGUIBase::SetName(const char* name)
	{
		if (!name)
			return;
		CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
		// The old entry has to go while m_sIdentifer still holds its key; once the new name is
		// stored, the old key is lost.
		if (root && root != this)
			root->RemoveFromMaps(m_sIdentifer, -1, this);
		m_sIdentifer = name;
		if (root != this)
			CGUIRoot::GetInstance()->AddToNameMap(m_sIdentifer, this);
	}

	// Works like SetName, for the id: the entry under the old id is removed before m_nID is
	// overwritten. The root only stores its id and is not entered in its own map.
	void CGUIBase::SetID(int id)
	{
		CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
		if (root == this)
		{
			m_nID = id;
			return;
		}
		if (root)
			root->RemoveFromMaps(std::string(), m_nID, this);
		m_nID = id;
		CGUIRoot::GetInstance()->AddToIDMap(id, this);
	}

	int CGUIBase::GetIndex()
	{
		CGUIContainer* parent = AsContainer(m_parent);
		return parent ? parent->GetChildIndex(this) : -1;
	}

	// ---- geometry ----

	bool CGUIBase::IsPointInControl(int x, int y)
	{
		// a child placed in its parent: the parent's rectangle is all the test needs (the
		// release of a press asks this of the pressed control)
		if (m_position.relativeTo == CGUIPosition::RelativeToParent && m_parent)
			return m_position.AbsContains(m_parent->GetAbsoluteRect(), x, y);
		const tagRECT r = GetAbsoluteRect();
		// Here the right and bottom edges count as inside, unlike in PtInRect: a rectangle from 10
		// to 20 contains x = 20.
		return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
	}

	namespace
	{
		/** GetAbsoluteRect through the full absolute position; out of line, so that the common
		 * case (a child placed in its parent) takes no room on the stack for a position. */
		__attribute__((noinline)) tagRECT AbsoluteRectInFull(CGUIBase* control)
		{
			CGUIPosition abs;
			control->GetAbsolutePosition(&abs, &control->GetPositionRead());
			return abs.rect;
		}
	}

	tagRECT CGUIBase::GetAbsoluteRect()
	{
		// a child placed in its parent: the parent's rectangle is all GetAbsolutePosition reads
		if (m_position.relativeTo == CGUIPosition::RelativeToParent && m_parent)
		{
			// hit tests and click checks ask it of the same containers frame after frame: the
			// answer is kept while no placement changed and the root has the same size
			const CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
			// A control that has kept nothing yet carries the version UINT64_MAX, which the count
			// does not reach in practice, so it fails this test. Without a root there is no size
			// to compare and the rectangle is worked out anew.
			if (root && keptAbsoluteHolds(root->GetGUIStateRead().width, root->GetGUIStateRead().height))
				return m_keptAbsolute.rect;
			return PlacedRectInFull();
		}
		return AbsoluteRectInFull(this);
	}

	tagRECT CGUIBase::PlacedRectInFull()
	{
		// Asking the parent first also lets it renew its own kept answer, which the test below
		// relies on.
		const tagRECT reference = m_parent->GetAbsoluteRect();
		tagRECT r;
		m_position.CalculateAbsPosition(&r, &reference);
		// kept only when the parent is the root or kept its own answer just now: every link up
		// to the root is then a placement in the parent
		if (const CGUIRoot* root = CGUIRoot::GetInstanceIfExists())
		{
			const GUIState& state = root->GetGUIStateRead();
			// An ancestor placed on the screen or at a 3D object keeps no answer, so nothing below
			// it does either. This is needed because SetProjectedPoint moves a 3D-anchored control
			// without raising the count, and a kept rectangle of its child would go stale
			// unnoticed.
			if (m_parent == root || m_parent->keptAbsoluteHolds(state.width, state.height))
				m_keptAbsolute = KeptAbsoluteRect{s_nPlacementVersion, state.width, state.height, r};
		}
		return r;
	}

	// The given position need not be the control's own, but it is resolved against this control's
	// parent. A null argument, or a relativeTo other than the three handled here, leaves out
	// unwritten.
	void CGUIBase::GetAbsolutePosition(CGUIPosition* out, const CGUIPosition* position)
	{
		if (!out || !position)
			return;
		if (position->relativeTo == CGUIPosition::RelativeToParent)
		{
			CGUIPosition reference;
			if (m_parent)
				m_parent->GetAbsolutePosition(&reference, &m_parent->GetPositionRead());
			else
			{
				// Ends the recursion: a control without a parent is placed in the root's whole
				// area at depth 0.
				const GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
				reference.rect = tagRECT{0, 0, state.width, state.height};
				reference.depth = 0.f;
			}
			tagRECT r;
			CGUIPosition::GetAbsPosition(&r, &reference.rect, position);
			*out = *position;
			// The alignment is already worked into r, so the align type copied from position must
			// not survive: applied a second time it would shift the rectangle.
			out->rect = r;
			out->relativeTo = CGUIPosition::RelativeToParent; // what SetAlignment("_lt") sets, without the look-up
			out->alignType = 0;
			// A child takes its depth from its parent's result, so a whole subtree shares the
			// depth of the ancestor where the recursion ended; the depth in position is ignored.
			out->depth = reference.depth;
		}
		else if (position->relativeTo == CGUIPosition::RelativeToScreen)
		{
			const GUIState& state = CGUIRoot::GetInstance()->GetGUIState();
			const tagRECT reference{0, 0, state.width, state.height};
			tagRECT r;
			CGUIPosition::GetAbsPosition(&r, &reference, position);
			const float depth = position->depth;
			*out = *position;
			out->rect = r;
			out->alignType = 0;
			out->relativeTo = CGUIPosition::RelativeToScreen;
			out->depth = depth;
		}
		else if (position->relativeTo == CGUIPosition::RelativeTo3DObject)
		{
			// the root keeps the projected point of the anchor in pos3D (x, y on the GUI, z the depth)
			float sx = 1.f, sy = 1.f;
			CGUIRoot::GetInstance()->GetUIScale(&sx, &sy);
			// Adds half a unit away from zero before the cast, so negative coordinates mirror
			// positive ones: 2.6 becomes 3.1 and -2.6 becomes -3.1.
			const auto roundAway = [](float v) { return KelmEngine::SaturatingCast<int>(v < 0 ? v - 0.5f : v + 0.5f); };
			*out = *position;
			out->rect = position->rect;
			OffsetRect(&out->rect, roundAway(position->pos3D.x), roundAway(position->pos3D.y));
			if (sx != 1.f)
			{
				// Only the corner is divided by the scale, while the size stays as it was: left
				// 200 and right 300 with a scale of 2 become 100 and 200, still 100 wide.
				const int left = KelmEngine::SaturatingCast<int>(out->rect.left / sx);
				out->rect.right += left - out->rect.left;
				out->rect.left = left;
			}
			if (sy != 1.f)
			{
				const int top = KelmEngine::SaturatingCast<int>(out->rect.top / sy);
				out->rect.bottom += top - out->rect.top;
				out->rect.top = top;
			}
			// A depth of 0 or more set through SetZDepth wins over the projected one; the default
			// of -1 leaves the choice to pos3D.z.
			out->depth = m_fZDepth >= 0.f ? m_fZDepth : position->pos3D.z;
		}
	}

	// the depth is no part of a hit test: not a change of placement
	void CGUIBase::SetDepth(float depth) { m_position.SetDepth(depth); }
	float CGUIBase::GetDepth() { return m_position.GetDepth(); }

	void CGUIBase::SetLocationI(int x, int y)
	{
		EditPosition().SetXY(x, y);
		m_bNeedUpdate = true;
		m_bIsDirty = true;
	}

	void CGUIBase::SetSizeI(int width, int height)
	{
		EditPosition().SetSize(width, height);
		m_bNeedUpdate = true;
		m_bIsDirty = true;
	}

	void CGUIBase::SetWidthI(int width)
	{
		EditPosition().SetWidth(width);
		m_bNeedUpdate = true;
		m_bIsDirty = true;
	}

	void CGUIBase::SetHeightI(int height)
	{
		EditPosition().SetHeight(height);
		m_bNeedUpdate = true;
		m_bIsDirty = true;
	}

	void CGUIBase::SetPositionI(int x, int y, int width, int height)
	{
		// The count is raised once, ahead of both writes. That is enough because no rectangle is
		// asked for in between, so none can be kept from a half-written position.
		CGUIPosition& position = EditPosition();
		position.SetXY(x, y);
		position.SetSize(width, height);
		m_bNeedUpdate = true;
		m_bIsDirty = true;
	}

	// Replaces the whole record, alignment and reference included, and leaves the update flags as
	// they are.
	void CGUIBase::SetPositionI(const CGUIPosition& position) { EditPosition() = position; }

	void CGUIBase::UpdateParentRect()
	{
		// Passes false, as SetVisible does for a control being shown; hiding passes true.
		if (CGUIContainer* parent = AsContainer(m_parent))
			parent->UpdateClientRect(m_position, false);
	}

	void CGUIBase::SetLocation(int x, int y)
	{
		SetLocationI(x, y);
		UpdateParentRect();
	}

	void CGUIBase::SetSize(int width, int height)
	{
		SetSizeI(width, height);
		UpdateParentRect();
	}

	void CGUIBase::SetWidth(int width)
	{
		SetWidthI(width);
		UpdateParentRect();
	}

	void CGUIBase::SetHeight(int height)
	{
		SetHeightI(height);
		UpdateParentRect();
	}

	void CGUIBase::SetPosition(int x, int y, int width, int height)
	{
		SetPositionI(x, y, width, height);
		UpdateParentRect();
	}

	void CGUIBase::Reposition(const char* alignment, int left, int top, int width, int height)
	{
		// A null alignment means "_lt". The parent is not told of the new place.
		EditPosition().Reposition(alignment ? alignment : "_lt", left, top, width, height);
	}

	void CGUIBase::UpdateRects() { OnSize(); }

	bool CGUIBase::InvalidateRect(const tagRECT* rect)
	{
		for (CGUIBase* c = this; c; c = c->m_parent)
		{
			// The nearest self-painted control at or above this one receives the rectangle. When
			// that is this control the walk just ends; calling InvalidateRect on it again would
			// recurse without end.
			if (c->m_pPaintDevice == c)
			{
				if (c != this)
					c->InvalidateRect(rect);
				break;
			}
		}
		return true;
	}

	void CGUIBase::SetVisible(bool visible)
	{
		const bool changed = visible != m_bIsVisible;
		// An update still pending counts like a change, so a call that repeats the current state
		// tells the parent too as long as m_bNeedUpdate is set.
		m_bNeedUpdate = m_bNeedUpdate || changed;
		m_bIsVisible = visible;
		if (m_bNeedUpdate && m_parent)
		{
			m_parent->SetDirty(true);
			if (CGUIContainer* parent = AsContainer(m_parent))
				parent->UpdateClientRect(m_position, !visible);
		}
	}

	bool CGUIBase::GetVisibleRecursive()
	{
		for (CGUIBase* c = this; c; c = c->m_parent)
			if (!c->m_bIsVisible)
				return false;
		return true;
	}

	void CGUIBase::SetZOrder(int z)
	{
		if (!m_parent)
		{
			m_nZOrder = z;
			return;
		}
		// Compared before m_nZOrder is written; afterwards the values would be equal and the
		// parent would not sort again.
		const bool changed = z != GetZOrder();
		m_nZOrder = z;
		if (changed)
			if (CGUIContainer* parent = AsContainer(m_parent))
				parent->SortChildrenByZOrder();
	}

	void CGUIBase::BringToFront()
	{
		if (CGUIContainer* parent = AsContainer(m_parent))
			parent->BringChildToFront(this);
	}

	void CGUIBase::SendToBack()
	{
		if (CGUIContainer* parent = AsContainer(m_parent))
			parent->SendChildToBack(this);
	}

	int CGUIBase::RestoreDeviceObjects()
	{
		m_bNeedUpdate = true;
		return 0;
	}

	void CGUIBase::SetSpacing(int spacing)
	{
		m_nSpacing = spacing;
		m_bNeedUpdate = true;
	}

	// ---- animation transform ----

	void CGUIBase::SetRotation(float rotation)
	{
		m_fRotation = rotation;
		m_bIsDirty = true;
	}

	void CGUIBase::SetScaling(const Vector2& scaling)
	{
		m_vScaling = scaling;
		m_bIsDirty = true;
	}

	void CGUIBase::GetScaling(Vector2* out)
	{
		if (out)
			*out = m_vScaling;
	}

	void CGUIBase::SetTranslation(const Vector2& translation)
	{
		m_vTranslation = translation;
		m_bIsDirty = true;
	}

	void CGUIBase::GetTranslation(Vector2* out)
	{
		if (out)
			*out = m_vTranslation;
	}

	void CGUIBase::SetRotOriginOffset(const Vector2& offset)
	{
		m_vRotOriginOffset = offset;
		m_bIsDirty = true;
	}

	void CGUIBase::GetRotOriginOffset(Vector2* out)
	{
		if (out)
			*out = m_vRotOriginOffset;
	}

	void CGUIBase::SetColorMask(uint32_t mask)
	{
		m_dwColorMask = mask;
		m_bIsDirty = true;
	}

	// Keeps the origin as an offset from the control's centre. When it returns false, originOut is
	// left unwritten and must not be used.
	bool CGUIBase::UpdateRotationOrigin(const Vector2* rotOrigin, Vector2* originOut)
	{
		const bool identity = m_fRotation == 0.f && m_vTranslation.x == 0.f && m_vTranslation.y == 0.f &&
			m_vScaling.x == 1.f && m_vScaling.y == 1.f;
		if (identity)
		{
			// With no transform and no given origin the old offset is dropped, so a later rotation
			// starts from the centre again.
			if (!rotOrigin)
				m_vRotOriginOffset = Vector2(0.f, 0.f);
			return false;
		}
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &m_position);
		const Vector2 centre((abs.rect.left + abs.rect.right) / 2.f, (abs.rect.top + abs.rect.bottom) / 2.f);
		if (rotOrigin)
		{
			// A control from 100 to 200 in x has its centre at 150, so an origin at 180 is stored
			// as 30; a later call without an origin gives 180 again, or follows the control if it
			// has moved.
			m_vRotOriginOffset = Vector2(rotOrigin->x - centre.x, rotOrigin->y - centre.y);
			*originOut = *rotOrigin;
		}
		else
			*originOut = Vector2(centre.x + m_vRotOriginOffset.x, centre.y + m_vRotOriginOffset.y);
		return true;
	}

	void CGUIBase::ApplyAnim(const Vector2* rotOrigin, const float* rotation, const Vector2* scaling,
		const Vector2* translation, const uint32_t* colorMask)
	{
		if (colorMask)
			SetColorMask(*colorMask);
		if (rotation)
			SetRotation(*rotation);
		if (scaling)
			SetScaling(*scaling);
		if (translation)
			SetTranslation(*translation);
		Vector2 origin;
		// Comes after the setters, because it reads the rotation, scaling and translation they
		// have just stored.
		const bool hasOrigin = UpdateRotationOrigin(rotOrigin, &origin);
		// Children receive this control's full stored state and not just the arguments given, so
		// their own values are overwritten even where the caller passed null.
		if (const std::vector<CGUIBase*>* children = GetChildrenRead())
			for (CGUIBase* child : *children)
				child->ApplyAnim(hasOrigin ? &origin : nullptr, &m_fRotation, &m_vScaling, &m_vTranslation, &m_dwColorMask);
	}

	void CGUIBase::ApplyAnimSelective(const Vector2* rotOrigin, const float* rotation, const Vector2* scaling,
		const Vector2* translation, const uint32_t* colorMask)
	{
		if (colorMask)
			SetColorMask(*colorMask);
		if (rotation)
			SetRotation(*rotation);
		if (scaling)
			SetScaling(*scaling);
		if (translation)
			SetTranslation(*translation);
		Vector2 origin;
		const bool hasOrigin = UpdateRotationOrigin(rotOrigin, &origin);
		// In contrast to ApplyAnim, null arguments are handed on as null: when only a colour mask
		// is given, a child keeps its own rotation, scaling and translation.
		if (const std::vector<CGUIBase*>* children = GetChildrenRead())
			for (CGUIBase* child : *children)
				child->ApplyAnimSelective(hasOrigin ? &origin : nullptr, rotation, scaling, translation, colorMask);
	}

	void CGUIBase::ApplyColorMask()
	{
		const uint32_t mask = m_dwColorMask;
		ApplyAnimSelective(nullptr, nullptr, nullptr, nullptr, &mask);
	}

	// ---- resource elements ----

	GUITextureElement* CGUIBase::GetTextureElement(const char* name)
	{
		return m_objResource ? m_objResource->GetTextureElement(name) : nullptr;
	}

	GUIFontElement* CGUIBase::GetFontElement(const char* name)
	{
		return m_objResource ? m_objResource->GetFontElement(name) : nullptr;
	}

	GUIFontElement* CGUIBase::GetFontElement(int index)
	{
		return m_objResource ? m_objResource->GetFontElement(index) : nullptr;
	}

	int CGUIBase::GetTextA(std::string& out)
	{
		out.clear();
		return 0;
	}

	// ---- script text ----

	const char* CGUIBase::AlignmentName(int alignment)
	{
		// The order is the numbering of alignType, so 0 gives "_lt" and 13 gives "_fi". Moving an
		// entry would change the scripts ToScript writes, and the bound of 14 has to follow the
		// table's length.
		static const char* const names[] = {"_lt", "_rb", "_lb", "_rt", "_ctt", "_ctb", "_ctl", "_ctr", "_ct", "_mt", "_mb", "_ml",
			"_mr", "_fi"};
		return alignment >= 0 && alignment < 14 ? names[alignment] : "";
	}

	const char* CGUIBase::ScriptTypeName(int typeCode)
	{
		switch (typeCode)
		{
		case 11: return "text";
		case 13: return "button";
		case 14: return "editbox";
		case 15: return "imeeditbox";
		case 16: return "scrollbar";
		case 17: return "listbox";
		case 20: return "slider";
		case 23: return "container";
		default: return "";
		}
	}

	std::string CGUIBase::ToScript(int)
	{
		// Writes Lua that creates the control again and attaches it. Children are not written
		// here, and the parent is looked up by name, so its own script has to run first.
		std::string out = "__this=KelmUI.CreateUIObject(";
		AppendLuaStringLiteral(out, ScriptTypeName(GetTypeCode()));
		out += ",";
		AppendLuaStringLiteral(out, m_sIdentifer);
		out += ", ";
		const bool normal = m_position.relativeTo != CGUIPosition::RelativeTo3DObject;
		AppendLuaStringLiteral(out, normal ? AlignmentName(m_position.alignType) : "");
		out += "," + std::to_string(m_position.rect.left) + "," + std::to_string(m_position.rect.top) + "," +
			std::to_string(m_position.GetWidth()) + "," + std::to_string(m_position.GetHeight()) + ");\n";
		if (!m_parent)
			return out;
		CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
		// In design mode a parent whose name starts with "__" stands for the root: a child of
		// "__panel" is written with AttachToRoot. Searching backwards from position 0 can match
		// only at the very start of the name.
		if (m_parent == root || (root && root->IsDesign() && m_parent->GetName().rfind("__", 0) == 0))
			out += "__this:AttachToRoot();\n";
		else
		{
			out += "__parent=KelmUI.GetUIObject(";
			AppendLuaStringLiteral(out, m_parent->GetName());
			out += ");__parent:AddChild(__this);\n";
		}
		return out;
	}

	// ---- cursor, relations ----

	void CGUIBase::AttachTo3D(const char* objectName)
	{
		EditPosition().SetRelatveTo3DObject(objectName ? objectName : "", 0.f);
		SetVisible(false);
	}

	void CGUIBase::AttachTo3D(CBaseObject* object)
	{
		EditPosition().SetRelatveTo3DObject(object, 0.f);
		SetVisible(false);
	}

	void CGUIBase::SetCursor(const char* file, int hotX, int hotY)
	{
		// A null file clears the cursor, after which GetCursor looks to the parents again.
		m_sCursorFile = file ? file : "";
		m_nCursorHotSpotX = static_cast<int16_t>(hotX);
		m_nCursorHotSpotY = static_cast<int16_t>(hotY);
	}

	const std::string& CGUIBase::GetCursor(int* hotX, int* hotY)
	{
		CGUIBase* found = this;
		for (CGUIBase* c = this; c; c = c->m_parent)
		{
			// Moves along with the walk, so when no control has a cursor it ends at the topmost
			// one, whose empty file name and hot spot are returned. File and hot spot thus come
			// from the same control.
			found = c;
			if (!c->m_sCursorFile.empty())
				break;
		}
		if (hotX)
			*hotX = found->m_nCursorHotSpotX;
		if (hotY)
			*hotY = found->m_nCursorHotSpotY;
		return found->m_sCursorFile;
	}

	bool CGUIBase::IsAncestorOf(CGUIBase* control)
	{
		if (GetChildCount() <= 0)
			return false;
		// The walk starts at the given control, so a control with children counts as its own
		// ancestor; HasParent starts one step higher and does not count the control itself.
		for (CGUIBase* c = control; c; c = c->m_parent)
			if (c == this)
				return true;
		return false;
	}

	bool CGUIBase::HasParent(CGUIBase* container)
	{
		if (!container || container->GetChildCount() <= 0)
			return false;
		for (CGUIBase* c = m_parent; c; c = c->m_parent)
			if (c == container)
				return true;
		return false;
	}

	bool CGUIBase::IsScrollableOrHasMouseWheelRecursive()
	{
		if (IsScrollable() || HasEvent(EM_MOUSE_WHEEL))
			return true;
		// A draggable control ends the search here, even if a parent would scroll.
		if (GetCandrag())
			return false;
		for (CGUIBase* c = m_parent; c; c = c->m_parent)
			if (c->IsScrollable() || c->HasEvent(EM_MOUSE_WHEEL))
				return true;
		return false;
	}

	// ---- rectangles ----

	void CGUIBase::SetNineTileRects(CGUIResource* resource, const tagRECT& O, const tagRECT& start, GUITextureElement* topLeft,
		GUITextureElement* bottomRight, int firstIndex)
	{
		if (!resource)
			return;
		tagRECT I = start;
		tagRECT r;
		if (topLeft)
		{
			topLeft->GetRect(&r);
			I.left = O.left + (r.right - r.left);
			I.top = O.top + (r.bottom - r.top);
		}
		if (bottomRight)
		{
			bottomRight->GetRect(&r);
			I.right = O.right - (r.right - r.left);
			I.bottom = O.bottom - (r.bottom - r.top);
		}
		// An outer rectangle of 0, 0, 100, 60 with a top-left tile of 10 by 8 and a bottom-right
		// tile of 12 by 6 gives the inner rectangle 10, 8, 88, 54; the right piece is then 88, 8,
		// 100, 54. The order here fixes which drawing index each piece gets.
		const tagRECT pieces[9] = {I, {O.left, O.top, I.left, I.top}, {I.left, O.top, I.right, I.top}, {I.right, O.top, O.right, I.top},
			{O.left, I.top, I.left, I.bottom}, {I.right, I.top, O.right, I.bottom}, {O.left, I.bottom, I.left, O.bottom},
			{I.left, I.bottom, I.right, O.bottom}, {I.right, I.bottom, O.right, O.bottom}};
		for (int i = 0; i < 9; ++i)
			resource->SetDrawingRects(&pieces[i], firstIndex + i);
	}

	bool CGUIBase::SetRect(tagRECT* rect, int left, int top, int right, int bottom)
	{
		if (!rect)
			return false;
		*rect = tagRECT{left, top, right, bottom};
		return true;
	}

	bool CGUIBase::PtInRect(const tagRECT& r, const tagPOINT& p)
	{
		// The right and bottom edges lie outside, so of two rectangles sharing an edge only one
		// contains a point on it, and an empty rectangle contains none.
		return r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom;
	}

	void CGUIBase::InflateRect(tagRECT* rect, int dx, int dy)
	{
		if (!rect)
			return;
		// Negative amounts shrink the rectangle, and the edges may cross: a width of 10 with dx =
		// -6 becomes -2, which IsRectEmpty reports as empty.
		rect->left -= dx;
		rect->top -= dy;
		rect->right += dx;
		rect->bottom += dy;
	}

	void CGUIBase::OffsetRect(tagRECT* rect, int dx, int dy)
	{
		if (!rect)
			return;
		rect->left += dx;
		rect->right += dx;
		rect->top += dy;
		rect->bottom += dy;
	}

	bool CGUIBase::UnionRect(tagRECT* out, const tagRECT& a, const tagRECT& b)
	{
		// Empty rectangles take no part: joining 0, 0, 0, 0 with 50, 50, 60, 60 gives the second
		// one and does not stretch it to the origin.
		const bool ea = IsRectEmpty(a), eb = IsRectEmpty(b);
		if (ea && eb)
		{
			SetRectEmpty(out);
			return false;
		}
		if (ea)
			*out = b;
		else if (eb)
			*out = a;
		else
			*out = tagRECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
		return true;
	}

	void CGUIBase::SetRectEmpty(tagRECT* r)
	{
		if (r)
			*r = tagRECT{0, 0, 0, 0};
	}

	bool CGUIBase::RectIntersect(const tagRECT& a, const tagRECT& b)
	{
		// Rectangles that only touch do not intersect: for 0 to 10 and 10 to 20 the test 10 < 10
		// fails.
		return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
	}

	bool CGUIBase::IntersectRect(tagRECT* out, const tagRECT& a, const tagRECT& b)
	{
		// Without an overlap out is emptied, so no old value is left in it. Otherwise the new
		// rectangle is complete before it is assigned, so out may point at a or b.
		if (!RectIntersect(a, b))
		{
			SetRectEmpty(out);
			return false;
		}
		*out = tagRECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
		return true;
	}
}
