#include "gui/GUIRoot.h"
#include "app/Globals.h"
#include "core/ObjectManager.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/GUISlider.h"
#include "gui/GUIListBox.h"
#include "gui/GUIText.h"
#include "gui/GUIScrollBar.h"
#include "gui/GUIIMEEditBox.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIButton.h"
#include "gui/TouchSessions.h"

#include "app/EventIds.h"
#include "app/Portability.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/QLine.h"
#include "math/Vector2.h"
#include "core/Singleton.h"
#include "core/Type.h"
#include "gui/GUIToolTip.h"
#include "gui/GUIVirtualInput.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "util/Logger.h"

#include <algorithm>

namespace KelmEngine
{
	namespace
	{
		/** Puts a cancelled drag's control back under its source. */
		class RootDragDropHost : public IDragDropHost
		{
		public:
			void AttachGUIElement(IObjectDrag* parent, IObjectDrag* child) override
			{
				CGUIBase* control = dynamic_cast<CGUIBase*>(child);
				CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
				if (root && control)
					root->AttachGUIElement(dynamic_cast<CGUIBase*>(parent), control);
			}
		};
		RootDragDropHost s_dragHost;

		/** The event interpreter's view of the root's virtual devices. */
		class RootEventDevices : public IGUIEventDevices
		{
		public:
			bool IsKeyPressed(int key) override
			{
				CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
				return root && root->GetKeyboard() && root->GetKeyboard()->IsKeyPressed(key);
			}
			bool IsButtonDown(int button) override
			{
				CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
				return root && root->GetMouse() && root->GetMouse()->IsButtonDown(button);
			}
			int GetBufferedKeys(const KeyEventRecord** records) override
			{
				CGUIRoot* root = CGUIRoot::GetInstanceIfExists();
				if (!root || !root->GetKeyboard())
					return IGUIEventDevices::GetBufferedKeys(records);
				*records = root->GetKeyboard()->GetReadKeys();
				return static_cast<int>(root->GetKeyboard()->GetElementsCount());
			}
		};
		RootEventDevices s_eventDevices;
	}

	CGUIRoot* CGUIRoot::CreateInstance()
	{
		if (!s_pInstance)
		{
			s_pInstance = new CGUIRoot();
			s_pInstance->m_sIdentifer = "__root";
			s_pInstance->m_event = new CGUIEvent();
			s_pInstance->m_event->SetBinding(s_pInstance);
			auto binding = std::make_shared<CEventBinding>(*CEventBinding::GetDefaultBinding());
			// presses and the wheel on the root move the focus; nothing else there takes them
			for (int id : {EM_MOUSE_LEFTDOWN, EM_MOUSE_RIGHTDOWN, EM_MOUSE_MIDDLEDOWN, EM_MOUSE_WHEEL})
				binding->MapEvent(id, EM_CTRL_FOCUSIN);
			s_pInstance->m_event->SetEventBinding(binding);
			s_pInstance->m_objResource = new CGUIResource();
			s_pInstance->m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
			s_pInstance->m_nID = 0;
			s_pInstance->m_pMouse = std::make_unique<CGUIMouseVirtual>();
			s_pInstance->m_pKeyboard = std::make_unique<CGUIKeyboardVirtual>();
			s_pInstance->m_pMouse->SetKeyboard(s_pInstance->m_pKeyboard.get());
			IDragDropHost::SetHost(&s_dragHost);
			IGUIEventDevices::SetInstance(&s_eventDevices);
			s_pInstance->m_pOwnDevices = &s_eventDevices;
		}
		return s_pInstance;
	}

	void CGUIRoot::DeleteInstance() { delete s_pInstance; }

	CGUIRoot::CGUIRoot()
	{
		// the pinch reaches whichever root exists when it fires
		CTouchGesturePinch* pinch = new CTouchGesturePinch();
		pinch->SetCallback([](CTouchGesturePinch* p) {
			CGUIRoot* root = GetInstanceIfExists();
			return root && root->handleGesturePinch(p);
		});
		TouchSessions::GetInstance().RegisterGestureRecognizer(pinch);
	}

	CGUIRoot::~CGUIRoot()
	{
		TouchSessions::GetInstance().ClearTouchSessions();
		TouchSessions::GetInstance().CleanupAllGestures();
		CGUIToolTip* tip = m_pToolTip;
		m_pToolTip = nullptr;
		delete tip;
		// children go first, while their look-ups into this root still work
		while (!m_children.empty())
		{
			CGUIBase* child = m_children.back();
			m_children.pop_back();
			ChildrenChanged();
			child->SetParent(nullptr);
			delete child;
		}
		// controls scripts created but never attached have no parent to delete them:
		// they go with the root (each takes its own children along)
		std::vector<CGUIBase*> orphans;
		for (const auto& entry : m_idMap)
			if (entry.second != nullptr && entry.second != this && entry.second->GetParent() == nullptr)
				orphans.push_back(entry.second);
		for (CGUIBase* control : orphans)
			delete control;
		m_nameMap.clear();
		m_idMap.clear();
		m_scripts.clear();
		if (s_pInstance == this)
		{
			s_pInstance = nullptr;
			if (IDragDropHost::GetHost() == &s_dragHost)
				IDragDropHost::SetHost(nullptr);
			if (IGUIEventDevices::GetInstance() == &s_eventDevices)
				IGUIEventDevices::SetInstance(nullptr);
			CGUIKeyboardVirtual::ReleaseCapture();
		}
	}

	CGUIType* CGUIRoot::GetGUIType() const
	{
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUIRootType::TypeName));
		return type;
	}

	void CGUIRoot::GetAbsolutePosition(CGUIPosition* out, const CGUIPosition* position)
	{
		if (!out)
			return;
		*out = CGUIPosition();
		out->rect = tagRECT{0, 0, m_stateGUI.width, m_stateGUI.height};
		out->depth = 0.f;
	}

	CAttributeClass* CGUIRoot::CreateAttributeClass()
	{
		// not creatable by name: there is one root
		return new CAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	int CGUIRoot::InstallFields(CAttributeClass* pClass, bool o)
	{
		CGUIBase::InstallFields(pClass, o);
		using C = CGUIRoot;
		pClass->AddField("UIScale", FieldType_Vector2,
			[](C* c, Vector2 v) {
				c->SetUIScale(v.x, v.y);
				c->SetMinimumScreenSize(-1, -1, true);
				c->SetMaximumScreenSize(-1, -1, true);
				return 0;
			},
			[](C* c, Vector2* v) {
				*v = Vector2(c->GetUIScalingX(), c->GetUIScalingY());
				return 0;
			},
			nullptr, nullptr, o);
		pClass->AddField("MousePosition", FieldType_Vector2,
			[](C* c, Vector2 v) {
				c->SetMousePosition(qTruncate(v.x), qTruncate(v.y));
				return 0;
			},
			[](C* c, Vector2* v) {
				const tagPOINT p = c->GetMousePosition();
				*v = Vector2(static_cast<float>(p.x), static_cast<float>(p.y));
				return 0;
			},
			nullptr, nullptr, o);
		pClass->AddField("BackBufferSize", FieldType_Vector2, nullptr,
			[](C* c, Vector2* v) {
				*v = Vector2(static_cast<float>(c->GetGUIState().width), static_cast<float>(c->GetGUIState().height));
				return 0;
			},
			nullptr, nullptr, o);
		pClass->AddField("CaptureMouse", FieldType_Bool, [](C* c, bool v) { c->SetCaptureMouse(v); return 0; },
			[](C* c, bool* v) { *v = c->IsCaptureMouse(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MouseFocusObjectId", FieldType_Int, nullptr,
			[](C* c, int* v) {
				CGUIBase* focus = c->GetUIMouseFocus();
				*v = focus ? focus->GetID() : -1;
				return 0;
			},
			nullptr, nullptr, o);
		pClass->AddField("KeyFocusObjectId", FieldType_Int, nullptr,
			[](C* c, int* v) {
				CGUIBase* focus = c->GetUIKeyFocus();
				*v = focus ? focus->GetID() : -1;
				return 0;
			},
			nullptr, nullptr, o);
		pClass->AddField("SendKeyDownEvent", FieldType_Int, [](C* c, int v) { c->SendKeyDownEvent(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SendKeyUpEvent", FieldType_Int, [](C* c, int v) { c->SendKeyUpEvent(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SendInputMethodEvent", FieldType_String, [](C* c, const char* v) { c->SendInputMethodEvent(v); return 0; },
			nullptr, nullptr, nullptr, o);
		pClass->AddField("TouchButtonSwapped", FieldType_Bool, [](C* c, bool v) { c->SetTouchButtonSwapped(v); return 0; },
			[](C* c, bool* v) { *v = c->IsTouchButtonSwapped(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsNonClient", FieldType_Bool, [](C* c, bool v) { c->SetIsNonClient(v); return 0; },
			[](C* c, bool* v) { *v = c->IsNonClient(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FingerSizePixels", FieldType_Int, [](C* c, int v) { c->SetFingerSizePixels(v); return 0; },
			[](C* c, int* v) { *v = c->GetFingerSizePixels(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FingerStepSizePixels", FieldType_Int, [](C* c, int v) { c->SetFingerStepSizePixels(v); return 0; },
			[](C* c, int* v) { *v = c->GetFingerStepSizePixels(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HasIMEFocus", FieldType_Bool, [](C* c, bool v) { c->SetHasIMEFocus(v); return 0; },
			[](C* c, bool* v) { *v = c->HasIMEFocus(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableIME", FieldType_Bool, [](C* c, bool v) { c->SetEnableIME(v); return 0; },
			[](C* c, bool* v) { *v = c->GetEnableIME(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseSystemCursor", FieldType_Bool, [](C* c, bool v) { c->SetUseSystemCursor(v); return 0; },
			[](C* c, bool* v) { *v = c->GetUseSystemCursor(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MinimumScreenSize", FieldType_Vector2,
			[](C* c, Vector2 v) {
				c->SetMinimumScreenSize(qTruncate(v.x), qTruncate(v.y), true);
				return 0;
			},
			nullptr, nullptr, nullptr, o);
		return 0;
	}

	void CGUIRoot::UpdateRects()
	{
		const tagRECT viewport{0, 0, m_stateGUI.width, m_stateGUI.height};
		for (int i = 0; i < 3; ++i)
			m_objResource->SetDrawingRects(&viewport, i);
		for (CGUIBase* child : m_children)
			if (child->GetVisible())
				child->UpdateRects();
		m_bNeedUpdate = false;
	}

	// ---- maps ----

	void CGUIRoot::AddToNameMap(const std::string& name, CGUIBase* control) { m_nameMap[name] = control; }
	void CGUIRoot::AddToIDMap(int id, CGUIBase* control) { m_idMap[id] = control; }

	void CGUIRoot::RemoveFromMaps(const std::string& name, int id, CGUIBase* control)
	{
		auto byName = m_nameMap.find(name);
		if (byName != m_nameMap.end() && byName->second == control)
			m_nameMap.erase(byName);
		auto byId = m_idMap.find(id);
		if (byId != m_idMap.end() && byId->second == control)
			m_idMap.erase(byId);
	}

	CGUIBase* CGUIRoot::GetUIObject(const std::string& name)
	{
		if (name.empty())
			return nullptr;
		if (name == "root")
			return this;
		auto it = m_nameMap.find(name);
		return it == m_nameMap.end() ? nullptr : it->second;
	}

	CGUIBase* CGUIRoot::GetUIObject(int id)
	{
		if (id == 0)
			return this;
		if (id < 0)
			return nullptr;
		auto it = m_idMap.find(id);
		return it == m_idMap.end() ? nullptr : it->second;
	}

	CGUIBase* CGUIRoot::GetUIObject(int x, int y)
	{
		const tagRECT viewport{0, 0, m_stateGUI.width, m_stateGUI.height};
		m_objResource->SetDrawingRects(&viewport, 0);
		// the point finds what a mouse press there would reach
		return FindMouseTarget(x, y, m_topLevel.empty() ? nullptr : m_topLevel.front());
	}

	bool CGUIRoot::HasIMEFocus() const
	{
		std::lock_guard<std::recursive_mutex> lock(m_IMEFocusMutex);
		return m_bHasIMEFocus;
	}

	void CGUIRoot::SetHasIMEFocus(bool focus)
	{
		std::lock_guard<std::recursive_mutex> lock(m_IMEFocusMutex);
		m_bHasIMEFocus = focus;
	}

	// ---- tree ----

	void CGUIRoot::AttachGUIElement(CGUIBase* parent, CGUIBase* control)
	{
		CGUIContainer* container = parent ? AsContainer(parent) : this;
		// a control never becomes its own descendant: the tree would loop
		if (!container || !control || control == this || control == container || control->IsAncestorOf(container))
			return;
		DetachGUIElement(control);
		if (container != this)
			if (CGUIContainer* c = AsContainer(control))
				c->SetTopLevel(false);
		container->AddChild(control, -1);
		container->UpdateClientRect(control->GetPositionRead(), false);
		control->SetParent(container);
		control->SetNeedUpdate(true);
		control->UpdateRects();
	}

	void CGUIRoot::DetachGUIElement(CGUIBase* control)
	{
		if (!control || !control->GetParent())
			return;
		CGUIBase* parent = control->GetParent();
		if (CGUIContainer* container = AsContainer(parent))
		{
			if (container->GetMouseFocus() == control)
				container->SetMouseFocus(nullptr);
			if (container->GetKeyFocus() == control)
				container->SetKeyFocus(nullptr);
			container->UpdateClientRect(control->GetPositionRead(), true);
			container->RemoveChild(control);
		}
		parent->SetNeedUpdate(true);
		control->SetNeedUpdate(true);
		control->SetParent(nullptr);
	}

	int CGUIRoot::DestroyGUIElement(CGUIBase* control)
	{
		if (!control)
			return -1;
		// destroying a container destroys the children still in it
		DeleteGUIObject(control);
		return 0;
	}

	int CGUIRoot::DestroyGUIElement(const std::string& name)
	{
		CGUIBase* control = name == "root" ? nullptr : GetUIObject(name);
		return control ? DestroyGUIElement(control) : -1;
	}

	void CGUIRoot::DeleteGUIObject(CGUIBase* control)
	{
		if (!control || control == this)
			return;
		if (m_pMouse)
			m_pMouse->ReleaseCapture(control);
		control->InvalidateDeviceObjects();
		control->DeleteDeviceObjects();
		DetachGUIElement(control);
		if (m_pActiveWindow == control)
			m_pActiveWindow = nullptr;
		control->Release();
	}

	void CGUIRoot::PostDeleteGUIObject(CGUIBase* control)
	{
		if (control && control != this)
			m_postDeleteIds.push_back(control->GetID());
	}

	void CGUIRoot::DeletePostedObjects()
	{
		// asked every frame: most frames post nothing
		if (m_postDeleteIds.empty())
			return;
		std::vector<int> ids;
		ids.swap(m_postDeleteIds);
		// the root (id 0) and negative ids are never deleted this way
		for (int id : ids)
			if (CGUIBase* control = id > 0 ? GetUIObject(id) : nullptr)
				DeleteGUIObject(control);
	}

	int CGUIRoot::OneTimeGUIInit()
	{
		CGUIEvent::StaticInit();
		if (!m_pKeyboard)
			m_pKeyboard = std::make_unique<CGUIKeyboardVirtual>();
		if (!m_pMouse)
			m_pMouse = std::make_unique<CGUIMouseVirtual>();
		m_pMouse->SetKeyboard(m_pKeyboard.get());
		// the GUI's system font, which controls without a font of their own fall back to
		if (CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton())
			if (!assets->GetFont("sys"))
				assets->LoadGDIFont("sys", "System", 12, true);
		UpdateCursorPosition();
		Clear();
		GetToolTip();
		return 0;
	}

	IObject* CGUIRoot::GetDefaultObject(const char* type)
	{
		static const struct { const char* type; const char* prototype; void (*build)(); } s_types[] = {
			{"button", "default_CGUIButton", &CGUIButton::StaticInit},
			{"editbox", "default_CGUIEditBox", &CGUIEditBox::StaticInit},
			{"imeeditbox", "default_CGUIIMEEditBox", &CGUIIMEEditBox::StaticInit},
			{"scrollbar", "default_CGUIScrollbar", &CGUIScrollBar::StaticInit},
			{"container", "default_CGUIContainer", &CGUIContainer::StaticInit},
			{"text", "default_CGUIText", &CGUIText::StaticInit},
			{"listbox", "default_CGUIListBox", &CGUIListBox::StaticInit},
			{"slider", "default_CGUISlider", &CGUISlider::StaticInit},
		};
		const std::string name = type ? type : "";
		if (name == "tooltip")
			return GetToolTip();
		for (const auto& t : s_types)
			if (name == t.type)
			{
				CObjectManager& objects = CObjectManager::GetSingleton();
				if (!objects.IsExist(t.prototype))
					t.build();
				return objects.GetObject(t.prototype);
			}
		CLogger::GetSingleton().WriteFormated("error: nType %s of UIObject, is not supported.\n", name.c_str());
		return nullptr;
	}

	void CGUIRoot::VisitAllObjects(const std::function<void(CGUIBase*)>& visit)
	{
		std::vector<CGUIBase*> queue(m_children.begin(), m_children.end());
		for (size_t i = 0; i < queue.size(); ++i)
		{
			CGUIBase* control = queue[i];
			if (const std::vector<CGUIBase*>* children = control->GetChildrenRead())
				queue.insert(queue.end(), children->begin(), children->end());
			visit(control);
		}
		if (m_pToolTip)
			visit(m_pToolTip);
	}

	void CGUIRoot::Reset()
	{
		if (m_pKeyboard)
			m_pKeyboard->Reset();
		if (m_pMouse)
			m_pMouse->Reset();
		m_unhandledMessages.clear();
		VisitAllObjects([](CGUIBase* c) { c->Reset(); });
	}

	int CGUIRoot::InitDeviceObjects()
	{
		m_stateGUI.renderDevice = CGlobals::GetRenderDevice();
		VisitAllObjects([](CGUIBase* c) { c->InitDeviceObjects(); });
		return 0;
	}

	int CGUIRoot::RestoreDeviceObjects()
	{
		VisitAllObjects([](CGUIBase* c) { c->RestoreDeviceObjects(); });
		UpdateRects();
		return 0;
	}

	int CGUIRoot::InvalidateDeviceObjects()
	{
		VisitAllObjects([](CGUIBase* c) { c->InvalidateDeviceObjects(); });
		return 0;
	}

	int CGUIRoot::DeleteDeviceObjects()
	{
		ClearPredefinedTextureElement();
		VisitAllObjects([](CGUIBase* c) { c->DeleteDeviceObjects(); });
		return 0;
	}

	namespace
	{
		/** The event id of the scripts controls queue when they are destroyed. */
		constexpr int DestroyEventId = 288;
	}

	void CGUIRoot::Clear()
	{
		TouchSessions::GetInstance().ClearTouchSessions();
		m_touchTargets.clear();
		DestroyChildren();
		m_nameMap.clear();
		CGUIToolTip* tip = m_pToolTip;
		m_pToolTip = nullptr;
		delete tip;
		m_topLevel.clear();
		if (!m_idMap.empty())
			CLogger::GetSingleton().WriteFormated("%d UI object is not deleted when GUI is reset\n", static_cast<int>(m_idMap.size()));
		m_scripts.erase(std::remove_if(m_scripts.begin(), m_scripts.end(), [](const PendingScript& s) { return s.eventId != DestroyEventId; }),
			m_scripts.end());
	}

	void CGUIRoot::Initialize()
	{
		Clear();
		GetToolTip();
	}

	std::string CGUIRoot::ToScript(int option)
	{
		std::string out;
		if (!m_bDesign)
			out = "local function activate(intensity)\nlocal __this,__parent,__res1,__res2;\n";
		// breadth first: every parent is made before the children that attach to it
		std::vector<CGUIBase*> queue(m_children.begin(), m_children.end());
		for (size_t i = 0; i < queue.size(); ++i)
		{
			CGUIBase* control = queue[i];
			if (const std::vector<CGUIBase*>* children = control->GetChildrenRead())
				queue.insert(queue.end(), children->begin(), children->end());
			if (!(m_bDesign && control->GetName().rfind("__", 0) == 0))
				out += control->ToScript(option);
		}
		if (!m_bDesign)
			out += "end\nQEL.this(activate);\n";
		return out;
	}

	bool CGUIRoot::SendCharToKeyFocus(char16_t ch)
	{
		AddTypedText(std::u16string(1, ch));
		return GetUIKeyFocus() != nullptr;
	}

	CGUIToolTip* CGUIRoot::GetToolTip()
	{
		if (!m_pToolTip)
		{
			m_pToolTip = new CGUIToolTip();
			m_pToolTip->Initialize();
			m_pToolTip->InitObject("__tooltip", "_lt", 0, 0, 0, 0);
		}
		return m_pToolTip;
	}

	void CGUIRoot::ForgetControl(CGUIBase* control)
	{
		if (m_pToolTip && control != m_pToolTip)
			m_pToolTip->RemoveTip(control);
		if (m_pKeyFocus == control)
			m_pKeyFocus = nullptr;
		if (m_pMouseFocus == control)
			SetMouseFocus(nullptr);
		if (m_pIMEFocus == control)
			m_pIMEFocus = nullptr;
		if (m_pActiveWindow == control)
			m_pActiveWindow = nullptr;
		if (m_pLastMouseDownObject == control)
			m_pLastMouseDownObject = nullptr;
		if (m_pMouse)
			m_pMouse->ReleaseCapture(control);
		CGUIKeyboardVirtual::ReleaseCapture(control);
		m_topLevel.erase(std::remove(m_topLevel.begin(), m_topLevel.end(), control), m_topLevel.end());
	}

	CGUIBase* CGUIRoot::GetUIKeyFocus()
	{
		// asked twice a frame, mostly with no key focus at all: the chain ends at the root then,
		// whatever its visibility
		if (!m_pKeyFocus)
			return nullptr;
		CGUIBase* focus = this;
		for (CGUIContainer* c = this; c && c->GetVisible() && c->IsEnabled();)
		{
			CGUIBase* next = c->GetKeyFocus();
			if (!next)
				break;
			focus = next;
			c = AsContainer(next);
		}
		return focus == this ? nullptr : focus;
	}

	void CGUIRoot::PushTopLevelControl(CGUIBase* container)
	{
		if (!container)
			return;
		m_topLevel.erase(std::remove(m_topLevel.begin(), m_topLevel.end(), container), m_topLevel.end());
		m_topLevel.insert(m_topLevel.begin(), container);
		// four slots: the oldest falls off
		if (m_topLevel.size() > TopLevelSlots)
			m_topLevel.resize(TopLevelSlots);
		container->BringToFront();
	}

	void CGUIRoot::RemoveTopLevelControl(CGUIBase* container)
	{
		auto it = std::find(m_topLevel.begin(), m_topLevel.end(), container);
		if (it == m_topLevel.end())
			return;
		const bool wasFirst = it == m_topLevel.begin();
		m_topLevel.erase(it);
		if (wasFirst && !m_topLevel.empty())
			m_topLevel.front()->BringToFront();
	}

	void CGUIRoot::SetActiveWindow(CGUIBase* window, int param)
	{
		if (window == m_pActiveWindow)
			return;
		CGUIBase* old = m_pActiveWindow;
		m_pActiveWindow = window;
		if (old)
			old->OnActivate(0);
		if (window)
			window->OnActivate(param);
	}

	void CGUIRoot::SetMouseCapture(CGUIBase* control)
	{
		if (!m_pMouse)
			return;
		if (control)
			m_pMouse->SetCapture(control);
		else
			m_pMouse->ReleaseCapture();
	}

	CGUIBase* CGUIRoot::GetMouseCapture() const { return m_pMouse ? m_pMouse->GetCapture() : nullptr; }

	void CGUIRoot::SendKeyDownEvent(int key) { SendKeyEvent(key, true); }

	void CGUIRoot::SendKeyUpEvent(int key) { SendKeyEvent(key, false); }

	void CGUIRoot::SendKeyEvent(int key, bool pressed)
	{
		if (!m_pKeyboard)
			return;
		DeviceKeyEvent event;
		event.state = pressed ? 0 : 1;
		event.key = key;
		event.timeStamp = static_cast<int32_t>(GetTickCount());
		m_pKeyboard->PushKeyEvent(event);
		m_pKeyboard->SetKeyPressed(key, pressed);
	}

	void CGUIRoot::SetKeyboardCapture(CGUIBase* control) { CGUIKeyboardVirtual::SetCapture(control); }

	void CGUIRoot::ReleaseKeyboardCapture(CGUIBase* control) { CGUIKeyboardVirtual::ReleaseCapture(control); }

	CGUIBase* CGUIRoot::GetKeyboardCapture() const { return CGUIKeyboardVirtual::GetCapture(); }

	void CGUIRoot::GetUIScale(float* x, float* y) const
	{
		if (x)
			*x = m_fUIScaleX;
		if (y)
			*y = m_fUIScaleY;
	}


	void CGUIRoot::RemovePendingScripts(const CGUIBase* control)
	{
		m_scripts.erase(std::remove_if(m_scripts.begin(), m_scripts.end(), [control](const PendingScript& s) { return s.owner == control; }),
			m_scripts.end());
	}

	bool CGUIRoot::HasPendingScript(const CGUIBase* control, int eventId) const
	{
		return std::any_of(m_scripts.begin(), m_scripts.end(),
			[&](const PendingScript& s) { return s.owner == control && s.eventId == eventId; });
	}
}
