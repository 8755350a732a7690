// KelmUI and KelmUI.KelmUIObject over the GUI root and its controls.
#include "scriptapi/ui/KelmScriptingUI.h"

#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "scene/object/BaseObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "core/ObjectDrag.h"
#include "util/StringHelper.h"
#include "math/QLine.h"
#include "math/Vector2.h"
#include "assets/world/KelmWorldAsset.h"
#include "assets/TextureEntity.h"
#include "assets/SpriteFontEntity.h"
#include "gui/GUIButton.h"
#include "gui/GUIContainer.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIIMEEditBox.h"
#include "gui/GUIListBox.h"
#include "gui/GUIPosition.h"
#include "gui/GUIRoot.h"
#include "gui/GUIScrollBar.h"
#include "gui/GUISlider.h"
#include "gui/GUIText.h"
#include "gui/GUIToolTip.h"
#include "gui/text/SimplifiedToTraditional.h"
#include "gui/GUIVirtualInput.h"
#include "gui/render/GUIHighlight.h"
#include "gui/resource/GUIResource.h"
#include "math/Color.h"
#include "painter/GUIElements.h"
#include "io/KelmFile.h"
#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace KelmEngine;

namespace KelmScripting
{
namespace
{
// The root is returned unchecked and the callers below dereference it directly, so the script
// entries that use it need the GUI root to exist already. Code that may run before the root is
// created can't go through this helper.
CGUIRoot* Root() { return CGUIRoot::GetInstance(); }

/** The script type name of a control's type code ("" outside the known codes). */
const char* ScriptTypeName(int code)
{
    // The results are string literals, so callers may keep the pointer. For the controls
    // CreateUIObject can build, these are the same words it accepts as its type argument, so a
    // script can read "type" from one control and create another of that kind. Both lists have to
    // change together. Codes between the listed ones, such as 12 or 22, give the empty name, which
    // then also shows up in the log messages.
    switch (code)
    {
    case 10: return "root";
    case 11: return "text";
    case 13: return "button";
    case 14: return "editbox";
    case 15: return "imeeditbox";
    case 16: return "scrollbar";
    case 17: return "listbox";
    case 18: return "tooltip";
    case 20: return "slider";
    case 23: return "container";
    case 24: return "webbrowser";
    default: return "";
    }
}

// Several callers cast the control to CGUIContainer with static_cast on the strength of this test
// alone. A code may be added here only if its class derives from CGUIContainer. The list box (17)
// counts as a container too, so code that treats it differently has to test for 17 first, as
// RemoveAll does.
bool IsContainerCode(int code) { return code == 10 || code == 17 || code == 23; }
// EditBoxOrWarn and EditBoxForMethod cast to CGUIEditBox without a runtime check once this returns
// true, so each code listed here must belong to that class or to one derived from it.
bool IsEditCode(int code) { return code == 14 || code == 15; }

/** The element's texture key ('\\' as '/') and rectangle as "key;left top width height"; "" without texture. */
std::string ImageText(const GUITextureElement* e)
{
    // Null is an expected argument: callers pass null when the control has no resource or no such
    // element, and the script then reads an empty string.
    if (!e || !e->texture)
        return "";
    std::string key = e->texture->GetKey();
    for (char& ch : key)
        if (ch == '\\')
            ch = '/';
    // The rectangle is stored by its edges but written as a size. Edges 10, 20, 40, 60 give
    // "key;10 20 30 40", the same form SetBtnImage1 reads, so a value read from the "button"
    // property can be assigned back.
    return key + ";" + std::to_string(e->rect.left) + " " + std::to_string(e->rect.top) + " " + std::to_string(e->rect.right - e->rect.left) +
           " " + std::to_string(e->rect.bottom - e->rect.top);
}

/** The texture of that key, loaded as a plain texture when it is not loaded yet. */
TextureEntity* TextureOfFile(const std::string& file)
{
    // Lookup comes first and loading second, with the file name serving as the cache key. Asking
    // twice for one file therefore finds the texture registered under that name. Null comes back
    // when there is no asset manager or the load yields nothing, and SetBGImage_ and SetBtnImage1
    // then leave the control as it was.
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    TextureEntity* texture = assets ? assets->GetTexture(file) : nullptr;
    if (!texture && assets)
        texture = assets->LoadTexture(file, file, TextureEntity::StaticTexture);
    return texture;
}

/** The control as an edit box (either kind); otherwise the property warning and null. */
CGUIEditBox* EditBoxOrWarn(CGUIBase* c, const char* property)
{
    // An empty handle returns null without a log line. The warning is meant for a live control of
    // the wrong kind, so scripts may use a handle whose control is gone without flooding the log.
    if (!c)
        return nullptr;
    if (IsEditCode(c->GetTypeCode()))
        return static_cast<CGUIEditBox*>(c);
    CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property %s.\n", c->GetName().c_str(),
                                          ScriptTypeName(c->GetTypeCode()), property);
    return nullptr;
}

/** The control as an edit box (either kind); otherwise the method warning and null. */
CGUIEditBox* EditBoxForMethod(CGUIBase* c, const char* method)
{
    // Differs from EditBoxOrWarn only in the message, which names the method and not the control.
    // Callers turn the null into their own neutral value, for example -1 for a caret position or
    // the caller's default for a word position.
    if (!c)
        return nullptr;
    if (IsEditCode(c->GetTypeCode()))
        return static_cast<CGUIEditBox*>(c);
    CLogger::GetSingleton().WriteFormated("warning: method %s() is only valid on edit box control.\r\n", method);
    return nullptr;
}

/** The control if its type code is the one asked for, else null. */
template <class T>
T* OfCode(CGUIBase* c, int code)
{
    // The cast is unchecked, so T and code must belong together: 11 with CGUIText, 13 with
    // CGUIButton, 16 with CGUIScrollBar, 17 with CGUIListBox, 20 with CGUISlider, 23 with
    // CGUIContainer. A wrong pair compiles and then reads foreign memory. Callers use the null
    // result to ignore a property the control's kind doesn't have.
    return (c && c->GetTypeCode() == code) ? static_cast<T*>(c) : nullptr;
}

/** The value's text when it is a string; false (text untouched) otherwise. */
bool ObjectText(const luabind::object& value, std::string& text)
{
    // The type is compared strictly, so a Lua number is refused although Lua itself would convert
    // it to a string. Callers rely on false to mean "no text given", which they treat as no
    // colour, no cursor or no change.
    if (!value.is_valid() || value.type() != LUA_TSTRING)
        return false;
    // The value has to be on the Lua stack for the conversion to read it at index -1. The pop that
    // follows keeps the stack balanced; without it each property assignment would leave one slot
    // behind.
    value.push(value.interpreter());
    QEL::QELHelper::LuaObjectToString(value.interpreter(), -1, text);
    lua_pop(value.interpreter(), 1);
    return true;
}

/** Sets the text of a text, button, edit or web control; with a colour text "r g b" (0..1,
 * missing numbers 0) also font element 0's colour: the current state's, and on a button the
 * pressed, highlight and normal states' (leaving the state normal). Other kinds log. */
void SetControlText(CGUIBase* c, const char* text, const char* colour)
{
    // The control must not be null here, since its type is read at once. SetText1, SetText2 and
    // SetTextAutoTranslate check the handle before calling.
    const int code = c->GetTypeCode();
    if (!(code == 11 || code == 13 || code == 14 || code == 15 || code == 24))
    {
        CLogger::GetSingleton().WriteFormated("warning: %s does not support property text\r\n", ScriptTypeName(code));
        return;
    }
    c->SetTextA(text ? text : "");
    // The text is already set at this point, so a missing colour, a web control (24) or a control
    // without a resource still gets its new text and only the colour step is dropped.
    if (!colour || code == 24 || !c->GetResource())
        return;
    float rgb[3] = {0.f, 0.f, 0.f};
    // A short colour text is logged but still applied. With "1 0.5" two numbers are read, the
    // third stays 0, and the text becomes that colour instead of keeping its old one.
    if (std::sscanf(colour, "%f %f %f", &rgb[0], &rgb[1], &rgb[2]) < 3)
        CLogger::GetSingleton().WriteFormated("warning: invalid SetText3 color field\r\n");
    uint32_t packed = 0;
    // Each component is clamped to 0..1, scaled to 0..255, rounded and shifted in, red first. "1
    // 0.5 0" gives 255, 128 and 0, packed as 0xFF8000. Without the clamp a value such as 2 would
    // spill into the neighbouring component.
    for (float v : rgb)
        packed = (packed << 8) | static_cast<uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f));
    CGUIResource* res = c->GetResource();
    if (code == 13)
    {
        // Normal has to stay last in this list. The loop changes the resource's current state as
        // it goes, and whatever it visits last is the state later calls will read and edit. The
        // disabled state keeps its own font colour.
        for (GUIResourceState state : {GUIResourceState_Pressed, GUIResourceState_Highlight, GUIResourceState_Normal})
        {
            res->SetCurrentState(state);
            res->SetFontColor(packed, 0);
        }
    }
    else
        res->SetFontColor(packed, 0);
    c->SetDirty(true);
}

/** Event names that ActivateScript fires, with their ids; "onchar", "onevent" and "onload" are
 * accepted and have no control event. */
int EventIdByName(const std::string& name)
{
    static const struct { const char* name; int id; } s_events[] = {
        {"ondragbegin", 269}, {"ondragend", 271}, {"onchange", 40}, {"onchar", 0}, {"onclick", 279},
        {"ondoubleclick", 280}, {"ondragover", 270}, {"onevent", 0}, {"onfocusin", 46}, {"onfocusout", 47},
        {"onkeydown", 42}, {"onkeyup", 43}, {"onload", 0}, {"onmousedown", 277}, {"onmouseenter", 275},
        {"onmousehover", 273}, {"onmouseleave", 276}, {"onmousemove", 272}, {"onmouseup", 278},
        {"onmousewheel", 274}, {"onstring", 39},
    };
    // Names must match exactly, lower case included. The result has three meanings that
    // ActivateScript tells apart: a positive id is fired, 0 is a known name with nothing to fire,
    // and -1 is an unknown name that gets a warning.
    for (const auto& e : s_events)
        if (name == e.name)
            return e.id;
    return -1;
}
} // namespace

// ---- KelmUIObject: identity, tree and layout ----

KelmUIObject::KelmUIObject(CGUIBase* control)
{
    // A null control leaves the member in its default, empty state. Lookups below rely on this:
    // they wrap whatever pointer they found, null or not, and the script gets a handle that it can
    // test with IsValid.
    if (control)
        m_pObj = control;
}

// The accessors from here on share one pattern: each asks Control() again instead of keeping the
// pointer, and an empty handle reads as a neutral value and ignores writes. Scripts can therefore
// hold a handle without testing it before each access.
std::string KelmUIObject::GetName() const { return Control() ? Control()->GetName() : std::string(); }

void KelmUIObject::SetName(const char* name)
{
    if (Control() && name)
        Control()->SetName(name);
}

// The neutral id is -1 and not 0, because 0 is the id of the root and a script has to be able to
// tell the two apart.
int KelmUIObject::GetID() const { return Control() ? Control()->GetID() : -1; }

void KelmUIObject::SetID(int id)
{
    if (Control())
        Control()->SetID(id);
}

std::string KelmUIObject::GetType() const { return Control() ? ScriptTypeName(Control()->GetTypeCode()) : ""; }

KelmUIObject KelmUIObject::GetParent() const { return KelmUIObject(Control() ? Control()->GetParent() : nullptr); }

void KelmUIObject::SetParent(const KelmUIObject& parent)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    // The control leaves its old parent before it is attached to the new one. An empty parent
    // handle passes null to the attach call, which is the same call AttachToRoot makes, so
    // assigning an empty object as parent moves the control to the root.
    Root()->DetachGUIElement(c);
    Root()->AttachGUIElement(parent.Control(), c);
}

std::string KelmUIObject::GetPosition() const
{
    CGUIBase* c = Control();
    if (!c)
        return "";
    // Written as "x y width height", the form SetPosition parses, so the text can be stored and
    // assigned back unchanged.
    return std::to_string(c->GetX()) + " " + std::to_string(c->GetY()) + " " + std::to_string(c->GetWidth()) + " " +
           std::to_string(c->GetHeight());
}

void KelmUIObject::SetPosition(const char* text)
{
    int x = 0, y = 0, w = 0, h = 0;
    // All four numbers must be readable or nothing changes. "10 20 100" yields three values and is
    // ignored, which avoids moving a control with a height of 0 by accident. Text after the fourth
    // number isn't looked at.
    if (Control() && text && std::sscanf(text, "%d %d %d %d", &x, &y, &w, &h) == 4)
        Control()->SetPosition(x, y, w, h);
}

int KelmUIObject::GetX() const { return Control() ? Control()->GetX() : 0; }
void KelmUIObject::SetX(int x)
{
    // Location is set as a pair, so the other coordinate is read back and passed along. SetY does
    // the same with x.
    if (Control())
        Control()->SetLocation(x, Control()->GetY());
}
int KelmUIObject::GetY() const { return Control() ? Control()->GetY() : 0; }
void KelmUIObject::SetY(int y)
{
    if (Control())
        Control()->SetLocation(Control()->GetX(), y);
}
int KelmUIObject::Width() const { return Control() ? Control()->GetWidth() : 0; }
void KelmUIObject::SetWidth(int width)
{
    if (Control())
        Control()->SetWidth(width);
}
int KelmUIObject::Height() const { return Control() ? Control()->GetHeight() : 0; }
void KelmUIObject::SetHeight(int height)
{
    if (Control())
        Control()->SetHeight(height);
}
bool KelmUIObject::GetVisible() const { return Control() && Control()->GetVisible(); }
void KelmUIObject::SetVisible(bool visible)
{
    if (Control())
        Control()->SetVisible(visible);
}
bool KelmUIObject::GetEnabled() const { return Control() && Control()->IsEnabled(); }
void KelmUIObject::SetEnabled(bool enabled)
{
    if (Control())
        Control()->SetEnabled(enabled);
}
bool KelmUIObject::GetCanDrag() const { return Control() && Control()->GetCandrag(); }
void KelmUIObject::SetCanDrag(bool value)
{
    if (Control())
        Control()->SetCandrag(value);
}

int KelmUIObject::GetLifeTime() const
{
    if (!Control())
        return -1;
    // Only positive times are converted, and whole seconds are cut off, not rounded: 1500 ms reads
    // as 1, and 999 ms as 0. Zero and negative values pass through as they are, so the -1 that
    // SetLifeTime stores for a negative argument reads back as -1.
    const int ms = Control()->GetLifeTime();
    return ms > 0 ? ms / 1000 : ms;
}

void KelmUIObject::SetLifeTime(int seconds)
{
    // milliseconds in an int: a long life saturates instead of wrapping to "never"
    if (Control())
        Control()->SetLifeTime(seconds >= 0 ? CGUIBase::SaturatedInt(static_cast<int64_t>(seconds) * 1000) : -1);
}

int KelmUIObject::GetZOrder() const { return Control() ? Control()->GetZOrder() : 0; }

void KelmUIObject::SetZOrder(int zorder)
{
    if (Control())
        Control()->SetZOrder(zorder);
}

float KelmUIObject::GetDepth() const { return Control() ? Control()->GetPositionRead().GetDepth() : 0.f; }

void KelmUIObject::SetDepth(float depth)
{
    if (Control())
        Control()->CGUIBase::SetDepth(depth); // the control's own position only
}

float KelmUIObject::GetZDepth() const { return Control() ? Control()->GetZDepth() : 0.f; }

void KelmUIObject::SetZDepth(float depth)
{
    if (Control())
        Control()->SetZDepth(depth);
}

bool KelmUIObject::GetReceiveDrag() const { return Control() && Control()->IsReceiveDrag(); }

void KelmUIObject::SetReceiveDrag(bool value)
{
    if (Control())
        Control()->SetReceiveDrag(value);
}

int KelmUIObject::GetPopUp() const
{
    // Pop-up mode exists for the plain container (23) alone. The root and the list box count as
    // containers elsewhere in this code, but here they read as 0 and ignore the setter.
    CGUIContainer* c = OfCode<CGUIContainer>(Control(), 23);
    return c ? c->GetPopUp() : 0;
}

void KelmUIObject::SetPopUp(int mode)
{
    if (CGUIContainer* c = OfCode<CGUIContainer>(Control(), 23))
        c->SetPopUp(mode);
}

std::string KelmUIObject::ToScript() const { return Control() ? Control()->ToScript(0) : ""; }

void KelmUIObject::AddChild(const KelmUIObject& child)
{
    // the root refuses to make a control its own or its descendant's child
    if (Control() && child.Control())
        Root()->AttachGUIElement(Control(), child.Control());
}

void KelmUIObject::AttachToRoot()
{
    if (Control())
        Root()->AttachGUIElement(nullptr, Control());
}

void KelmUIObject::AttachTo3D1(const KelmObject& object)
{
    CGUIBase* c = Control();
    if (!c || !object.IsValid())
        return;
    // The link to the scene object is made first, then a control without a parent is put under the
    // root. A control that already sits in some container stays there, so attaching never moves it
    // within the tree.
    c->AttachTo3D(object.get());
    if (!c->GetParent())
        Root()->AttachGUIElement(nullptr, c);
}

void KelmUIObject::AttachTo3D2(const char* objectName)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    // Same sequence as AttachTo3D1, but the scene object is given by name and the name is passed
    // on without a check here.
    c->AttachTo3D(objectName);
    if (!c->GetParent())
        Root()->AttachGUIElement(nullptr, c);
}

KelmUIObject KelmUIObject::GetChild(const char* name) const
{
    // Only direct children are searched, unlike GetChildByName, which leaves the search to the
    // control itself and isn't limited to the container codes.
    CGUIBase* c = Control();
    if (!c || !name || !IsContainerCode(c->GetTypeCode()))
        return KelmUIObject();
    // The first child with the name wins when several share it. The children are tried before the
    // scroll bars, so a child that happens to carry a scroll bar's name hides that bar.
    if (const std::vector<CGUIBase*>* children = c->GetChildrenRead())
        for (CGUIBase* child : *children)
            if (child->GetName() == name)
                return KelmUIObject(child);
    // The container's scroll bars are fetched by index 0 and 1 and are searched separately from
    // the child list. Either may be absent, which is why each pointer is tested before its name is
    // read.
    if (auto* container = dynamic_cast<CGUIContainer*>(c))
        for (int bar = 0; bar < 2; ++bar)
            if (CGUIScrollBar* b = container->GetScrollBar(bar))
                if (b->GetName() == name)
                    return KelmUIObject(b);
    return KelmUIObject();
}

KelmUIObject KelmUIObject::GetChildAt(int index) const
{
    CGUIBase* c = Control();
    // The type test sits inside the initialiser so that a control of another kind ends up with a
    // null list and falls into the same refusal as a bad index.
    const std::vector<CGUIBase*>* children = (c && IsContainerCode(c->GetTypeCode())) ? c->GetChildrenRead() : nullptr;
    // Indexes start at 0. With three children, 0 to 2 are valid, and -1 or 3 gives an empty
    // handle. The negative test has to come before the cast to size_t, which would turn -1 into a
    // huge index.
    if (!children || index < 0 || index >= static_cast<int>(children->size()))
        return KelmUIObject();
    return KelmUIObject((*children)[static_cast<size_t>(index)]);
}

int KelmUIObject::GetChildCount() const
{
    CGUIBase* c = Control();
    return (c && IsContainerCode(c->GetTypeCode())) ? c->GetChildCount() : 0;
}

KelmUIObject KelmUIObject::GetChildByID(int id) const { return KelmUIObject(Control() ? Control()->GetChildByID(id) : nullptr); }

KelmUIObject KelmUIObject::GetChildByName(const char* name) const
{
    return KelmUIObject((Control() && name) ? Control()->GetChildByName(name) : nullptr);
}

void KelmUIObject::RemoveAll()
{
    CGUIBase* c = Control();
    if (!c)
        return;
    // The list box must be tested first because its code also passes IsContainerCode. In the other
    // order its child controls would be destroyed instead of its items being removed.
    if (CGUIListBox* list = OfCode<CGUIListBox>(c, 17))
        list->RemoveAll();
    else if (IsContainerCode(c->GetTypeCode()))
        static_cast<CGUIContainer*>(c)->DestroyChildren();
}

void KelmUIObject::InvalidateRect()
{
    if (Control())
        Control()->InvalidateRect(nullptr);
}

void KelmUIObject::UpdateRect()
{
    if (Control())
        Control()->UpdateRects();
}

void KelmUIObject::BringToFront()
{
    if (Control())
        Control()->BringToFront();
}

void KelmUIObject::BringToBack()
{
    if (Control())
        Control()->SendToBack();
}

void KelmUIObject::SetTopLevel(bool value)
{
    // Limited to code 23 because the cast needs a real container; on other controls, the root and
    // the list box included, the call does nothing.
    if (Control() && Control()->GetTypeCode() == 23)
        static_cast<CGUIContainer*>(Control())->SetTopLevel(value);
}

void KelmUIObject::Reposition(const char* alignment, int x, int y, int width, int height)
{
    if (!Control() || !alignment)
        return;
    // The new layout is applied first, since both refreshes work from the position it sets. The
    // control's own rectangles are brought up to date next and the parent's last, so that the
    // parent sees the final values.
    Control()->Reposition(alignment, x, y, width, height);
    Control()->UpdateRects();
    Control()->UpdateParentRect();
}

void KelmUIObject::SetSize(int width, int height)
{
    if (Control())
        Control()->SetSize(width, height);
}

void KelmUIObject::GetAbsPosition(float* x, float* y, float* width, float* height, float* z) const
{
    *x = *y = *width = *height = *z = 0.f;
    CGUIBase* c = Control();
    if (!c)
        return;
    // The absolute rectangle is computed from the control's own stored position into a local, so
    // nothing on the control changes. Edges 100, 50, 300, 90 come out as x 100, y 50, width 200
    // and height 40. The z value is taken from the control's own position and not from the
    // computed one. On an empty handle all five outputs stay 0.
    CGUIPosition abs;
    c->GetAbsolutePosition(&abs, &c->GetPositionRead());
    *x = static_cast<float>(abs.rect.left);
    *y = static_cast<float>(abs.rect.top);
    *width = static_cast<float>(abs.rect.right - abs.rect.left);
    *height = static_cast<float>(abs.rect.bottom - abs.rect.top);
    *z = c->GetPositionRead().GetDepth();
}

void KelmUIObject::Focus()
{
    if (Control())
        Control()->Focus();
}

void KelmUIObject::LostFocus()
{
    if (Control())
        Control()->LostFocus();
}

// The attribute object is built anew for each call from the current control pointer, which is null
// on an empty handle.
KelmAttributeObject KelmUIObject::GetAttributeObject() const { return KelmAttributeObject(Control()); }

luabind::object KelmUIObject::GetField(const char* name, const luabind::object& defaultValue) const
{
    // The handle isn't tested here, unlike in SetField and CallField: even an empty handle goes on
    // to the attribute object, together with the default that the script supplied.
    return GetAttributeObject().GetField(name, defaultValue);
}

void KelmUIObject::SetField(const char* name, const luabind::object& value)
{
    if (Control())
        GetAttributeObject().SetField(name, value);
}

void KelmUIObject::CallField(const char* name)
{
    if (Control())
        GetAttributeObject().CallField(name);
}

// ---- appearance ----

namespace
{
/** A handle's reference to an element of the resource's active layer and current state. */
template <class E>
KelmUIElementRef RefTo(CGUIBase* c, E* element, const std::vector<E>& elements)
{
    // The element must lie inside the given vector, otherwise the pointer difference below would
    // be a meaningless index. The caller has to pass the vector of the active layer's current
    // state, because that layer and state are what get recorded. The empty test comes first since
    // front() and back() need at least one entry.
    if (!c || !element || elements.empty() || element < &elements.front() || element > &elements.back())
        return KelmUIElementRef();
    CGUIResource* r = c->GetResource();
    // The reference is given a position, not the element's address: control, layer, state and
    // index. For the third entry of the vector the index is 2. Changing the layer or state
    // afterwards doesn't alter what was recorded.
    return KelmUIElementRef(c, r->GetActiveLayer(), r->GetCurrentState(), static_cast<int>(element - &elements.front()));
}

// Gives null when the control, its resource, its active layer or that layer's current state is
// missing. A non-null result therefore also proves that GetResource() is not null, and the callers
// below use the resource without testing it again.
GUIStateElement* CurrentState(CGUIBase* c)
{
    CGUIResource* r = c ? c->GetResource() : nullptr;
    GUILAYER* layer = r ? r->GetActiveLayerObject() : nullptr;
    return layer ? layer->currentState : nullptr;
}
} // namespace

KelmUIFont KelmUIObject::GetFontByName(const char* name) const
{
    CGUIBase* c = Control();
    GUIStateElement* state = CurrentState(c);
    if (!state || !name)
        return KelmUIFont();
    // The lookup by name and the vector must refer to the same state. An element that isn't found
    // comes back as null, and RefTo turns that into an empty font handle.
    return KelmUIFont(RefTo(c, c->GetResource()->GetFontElement(name), state->fontElements));
}

KelmUIFont KelmUIObject::GetFontByIndex(int index) const
{
    CGUIBase* c = Control();
    GUIStateElement* state = CurrentState(c);
    if (!state)
        return KelmUIFont();
    return KelmUIFont(RefTo(c, c->GetResource()->GetFontElement(index), state->fontElements));
}

KelmUITexture KelmUIObject::GetTexture(const luabind::object& nameOrAny) const
{
    CGUIBase* c = Control();
    GUIStateElement* state = CurrentState(c);
    if (!state)
        return KelmUITexture();
    GUITextureElement* element = nullptr;
    // Only a string selects an element by name. Any other value, nil and numbers included, gives
    // element 0, so GetTexture(3) and GetTexture(nil) return the same thing.
    if (nameOrAny.is_valid() && nameOrAny.type() == LUA_TSTRING)
    {
        std::string name;
        // Push, read and pop have to stay together, as the conversion reads the top of the stack
        // and the stack must be left as it was found.
        nameOrAny.push(nameOrAny.interpreter());
        QEL::QELHelper::LuaObjectToString(nameOrAny.interpreter(), -1, name);
        lua_pop(nameOrAny.interpreter(), 1);
        element = c->GetResource()->GetTextureElement(name.c_str());
    }
    else
        element = c->GetResource()->GetTextureElement(0);
    return KelmUITexture(RefTo(c, element, state->textureElements));
}

std::string KelmUIObject::GetColor() const
{
    CGUIBase* c = Control();
    // Reads texture element 0 only, whereas SetColor writes all texture elements of the current
    // state. After a SetColor the two agree; before it, the other elements may hold different
    // colours.
    GUITextureElement* e = (c && c->GetResource()) ? c->GetResource()->GetTextureElement(0) : nullptr;
    return e ? Color(static_cast<uint32_t>(e->color)).ToRGBString() : "";
}

void KelmUIObject::SetColor(const char* text)
{
    // every texture element of the current state takes the colour
    CGUIBase* c = Control();
    GUIStateElement* state = CurrentState(c);
    if (!state)
        return;
    // A null text isn't ignored here: it stands for the colour value 0. The colour is converted
    // once, before the loop, because the elements store it in linear form.
    const LinearColor colour(text ? Color::FromString(text) : Color(0u));
    for (GUITextureElement& e : state->textureElements)
        e.color = colour;
    c->SetDirty(true);
}

std::string KelmUIObject::GetColorMask() const
{
    // The mask is written with its alpha component, unlike the "color" property, which gives red,
    // green and blue only.
    return Control() ? Color(Control()->GetColorMask()).ToRGBAString() : "";
}

void KelmUIObject::SetColorMask(const char* text)
{
    if (Control() && text)
        Control()->SetColorMask(static_cast<uint32_t>(Color::FromString(text)));
}

float KelmUIObject::GetRotation() const { return Control() ? Control()->GetRotation() : 0.f; }

void KelmUIObject::SetRotation(float rotation)
{
    if (Control())
        Control()->SetRotation(rotation);
}

namespace
{
// One axis (0: x, 1: y) of a control's two-component scaling or translation.
using Vector2Getter = void (CGUIBase::*)(Vector2*);
using Vector2Setter = void (CGUIBase::*)(const Vector2&);

// The pointers to members let one function serve scaling and translation. Without a control the
// vector stays at its start value, so a scaling read through an empty handle is 0 and not 1.
float GetAxis(CGUIBase* c, Vector2Getter get, int axis)
{
    Vector2 v(0.f, 0.f);
    if (c)
        (c->*get)(&v);
    return axis == 0 ? v.x : v.y;
}

void SetAxis(CGUIBase* c, Vector2Getter get, Vector2Setter set, int axis, float value)
{
    if (!c)
        return;
    // Both components are read before one is replaced, because the setter takes the pair. Writing
    // scalingx = 2 on a control scaled 1, 3 therefore stores 2, 3 and leaves the other axis alone.
    Vector2 v;
    (c->*get)(&v);
    (axis == 0 ? v.x : v.y) = value;
    (c->*set)(v);
}
} // namespace

float KelmUIObject::GetScalingX() const { return GetAxis(Control(), &CGUIBase::GetScaling, 0); }
void KelmUIObject::SetScalingX(float value) { SetAxis(Control(), &CGUIBase::GetScaling, &CGUIBase::SetScaling, 0, value); }
float KelmUIObject::GetScalingY() const { return GetAxis(Control(), &CGUIBase::GetScaling, 1); }
void KelmUIObject::SetScalingY(float value) { SetAxis(Control(), &CGUIBase::GetScaling, &CGUIBase::SetScaling, 1, value); }
float KelmUIObject::GetTranslationX() const { return GetAxis(Control(), &CGUIBase::GetTranslation, 0); }
void KelmUIObject::SetTranslationX(float value) { SetAxis(Control(), &CGUIBase::GetTranslation, &CGUIBase::SetTranslation, 0, value); }
float KelmUIObject::GetTranslationY() const { return GetAxis(Control(), &CGUIBase::GetTranslation, 1); }
void KelmUIObject::SetTranslationY(float value) { SetAxis(Control(), &CGUIBase::GetTranslation, &CGUIBase::SetTranslation, 1, value); }

int KelmUIObject::GetSpacing() const { return Control() ? Control()->GetSpacing() : 0; }
void KelmUIObject::SetSpacing(int spacing)
{
    if (Control())
        Control()->SetSpacing(spacing);
}
// The neutral value is 1, an unscaled text, so a script that multiplies by it gets a usable number
// even from an empty handle.
float KelmUIObject::GetTextScale() const { return Control() ? Control()->GetTextScale() : 1.f; }
void KelmUIObject::SetTextScale(float scale)
{
    if (Control())
        Control()->SetTextScale(scale);
}
int KelmUIObject::GetAnimationStyle() const { return Control() ? Control()->GetAnimationStyle() : 0; }
void KelmUIObject::SetAnimationStyle(int style)
{
    if (Control())
        Control()->SetAnimationStyle(style);
}
bool KelmUIObject::GetUseTextShadow() const { return Control() && Control()->GetUseTextShadow(); }
void KelmUIObject::SetUseTextShadow(bool value)
{
    if (Control())
        Control()->SetUseTextShadow(value);
}

bool KelmUIObject::GetFastRender() const
{
    CGUIBase* c = Control();
    // The cast relies on IsContainerCode, so the property works on the root, containers and list
    // boxes. Other kinds read false and ignore the setter without a log line.
    return c && IsContainerCode(c->GetTypeCode()) && static_cast<CGUIContainer*>(c)->GetFastRender();
}

void KelmUIObject::SetFastRender(bool value)
{
    if (CGUIBase* c = Control(); c && IsContainerCode(c->GetTypeCode()))
        static_cast<CGUIContainer*>(c)->SetFastRender(value);
}

std::string KelmUIObject::GetFontString() const
{
    CGUIBase* c = Control();
    if (!c)
        return "";
    const int code = c->GetTypeCode();
    // Kinds that carry font elements: text, button, the two edit boxes, list box and tooltip.
    // Others log and read as empty, so a script that lists properties of mixed controls will leave
    // messages in the log.
    if (!(code == 11 || code == 13 || code == 14 || code == 15 || code == 17 || code == 18))
    {
        CLogger::GetSingleton().WriteFormated("error: %s of type %s does not support property font.\n", c->GetName().c_str(), ScriptTypeName(code));
        return "";
    }
    // Only font element 0 of the current layer and state is reported. The result is the font's
    // key, which for fonts loaded by SetFontString has the form "face;size;weight".
    GUIFontElement* e = c->GetResource() ? c->GetResource()->GetFontElement(0) : nullptr;
    return (e && e->font) ? e->font->GetKey() : "";
}

void KelmUIObject::SetFontString(const char* text)
{
    CGUIBase* c = Control();
    if (!c || !text || !c->GetResource())
        return;
    // "face;size;weight": size 11 when not read, bold when the weight says so
    const std::string t = text;
    // The text is cut at the first two semicolons and the parts may be missing. Without any
    // semicolon find gives npos, and substr(0, npos) takes the whole text as the face.
    const size_t first = t.find(';');
    const std::string face = t.substr(0, first);
    std::string size, weight;
    if (first != std::string::npos)
    {
        const size_t second = t.find(';', first + 1);
        size = t.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (second != std::string::npos)
            weight = t.substr(second + 1);
    }
    int pixels = 11;
    // The second assignment isn't redundant with the initial value by accident only: it states the
    // default for empty or non-numeric sizes in one place. "Face;abc;bold" ends up as size 11,
    // bold.
    if (std::sscanf(size.c_str(), "%d", &pixels) != 1)
        pixels = 11;
    // The word may stand anywhere in the third part and must be lower case, so "semibold" counts
    // as bold and "Bold" does not.
    const bool bold = weight.find("bold") != std::string::npos;
    // The key is rebuilt from the parsed parts so that different spellings share one font: "Face",
    // "Face;11" and "Face;11;normal" all become "Face;11;norm" and find the same cached entry.
    const std::string key = face + ";" + std::to_string(pixels) + ";" + (bold ? "bold" : "norm");
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    SpriteFontEntity* font = assets ? assets->GetFont(key) : nullptr;
    // A size of 0 or less must not reach the loader, since the cast to unsigned would turn -1 into
    // an enormous size. Such a text can still match a font that is already registered under its
    // key.
    if (!font && assets && pixels > 0)
        font = assets->LoadGDIFont(key, face, static_cast<unsigned int>(pixels), bold);
    if (!font)
        return;
    CGUIResource* r = c->GetResource();
    // The layer is selected before any state, because states belong to the active layer. All edits
    // below therefore go to the artwork layer, whatever layer the script had selected before.
    r->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
    // Puts the font into the first count font elements of one state and keeps each element's
    // colour and format. Elements that don't exist are skipped, not created. The resource is left
    // in the state that was passed in.
    auto setIn = [&](GUIResourceState state, int count) {
        r->SetCurrentState(state);
        for (int i = 0; i < count; ++i)
            if (GUIFontElement* e = r->GetFontElement(i))
                e->SetElement(font, static_cast<uint32_t>(e->color), e->format);
    };
    // The number of states and elements depends on the kind. A button has its font in four states,
    // one element each; edit and list boxes use elements 0 and 1 of the normal state; text and
    // tooltip use one. A container is accepted silently with nothing to change.
    switch (c->GetTypeCode())
    {
    case 11:
    case 18: setIn(GUIResourceState_Normal, 1); break;
    case 13:
        for (GUIResourceState s : {GUIResourceState_Normal, GUIResourceState_Highlight, GUIResourceState_Pressed, GUIResourceState_Disabled})
            setIn(s, 1);
        break;
    case 14:
    case 15:
    case 17: setIn(GUIResourceState_Normal, 2); break;
    case 23: break;
    default:
        CLogger::GetSingleton().WriteFormated("error: %s of type %s does not support property font.\n", c->GetName().c_str(),
                                              ScriptTypeName(c->GetTypeCode()));
        break;
    }
    // The loops above have moved the current state, so it is put back to normal on the artwork
    // layer. A script that had chosen another layer or state has to select it again after setting
    // a font.
    r->SetCurrentState(GUIResourceState_Normal);
    r->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
}

std::string KelmUIObject::GetBGImage() const
{
    CGUIBase* c = Control();
    if (!c)
        return "";
    const int code = c->GetTypeCode();
    if (!(code == 11 || code == 13 || code == 14 || code == 15 || code == 17 || code == 18 || code == 20 || code == 23))
    {
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property background image.\n", c->GetName().c_str(),
                                              ScriptTypeName(code));
        return "";
    }
    // Reports texture element 0 of the current layer and state as "key;left top width height", or
    // an empty string when the control has no resource or the element has no texture.
    return ImageText(c->GetResource() ? c->GetResource()->GetTextureElement(0) : nullptr);
}

void KelmUIObject::SetBGImage1(const luabind::object& value)
{
    // A value that isn't a string leaves the background as it is, in contrast to SetText1, where
    // such a value empties the text.
    if (!value.is_valid() || value.type() != LUA_TSTRING)
        return;
    std::string text;
    value.push(value.interpreter());
    QEL::QELHelper::LuaObjectToString(value.interpreter(), -1, text);
    lua_pop(value.interpreter(), 1);
    SetBGImageStr(text.c_str());
}

void KelmUIObject::SetBGImageStr(const char* text)
{
    CGUIBase* c = Control();
    if (!c || !text || !c->GetResource())
        return;
    const std::string t = text;
    // a colon at index 3 or later followed by four numbers is the nine-tile form (drive letters are not)
    const size_t colon = t.size() > 3 ? t.find(':', 3) : std::string::npos;
    int l = 0, tp = 0, r = 0, b = 0;
    // Searching from index 3 skips the colon of "c:/bg.png", which stands at index 1. In "bg.png:8
    // 8 8 8" the colon at 6 is found, the file is "bg.png" and the margins are 8 each. If fewer
    // than four numbers follow the colon, the text is handled as a plain image.
    if (colon != std::string::npos && std::sscanf(t.c_str() + colon + 1, "%d %d %d %d", &l, &tp, &r, &b) == 4)
    {
        if (c->GetResource()->GetActiveLayer() != CGUIResource::LAYER_ARTWORK)
            SetBGImageStr("");
        // The part before the colon holds no further colon from index 3 on, so when all margins
        // are 0 and SetNineElementBG calls back into this method, the plain branch is taken and
        // the two can't call each other forever.
        SetNineElementBG(t.substr(0, colon).c_str(), l, tp, r, b);
        return;
    }
    std::string file;
    RECT rect{0, 0, 0, 0};
    const bool hasRect = !t.empty() && StringHelper::GetImageAndRect(t, file, &rect) != nullptr;
    SetBGFile(t.empty() ? std::string() : file, hasRect ? &rect : nullptr);
}

void KelmUIObject::SetBGImage2(const char* file, int x, int y, int width, int height)
{
    if (!Control() || !file)
        return;
    // The caller gives a size, but the element takes edges. Position 10, 20 with size 30, 40
    // becomes the rectangle 10, 20, 40, 60.
    const tagRECT rect{x, y, x + width, y + height};
    SetBGFile(file, &rect);
}

void KelmUIObject::SetBGFile(const std::string& file, const tagRECT* rect)
{
    // The file name is turned into a texture, loading it if need be, and from there files and
    // assets share one path. A null rect means that no part was chosen.
    SetBGImage_(TextureOfFile(file), rect);
}

namespace
{
/** The texture behind an asset handle of kind 1, else null. */
TextureEntity* TextureOfAsset(const KelmAssetObject& asset)
{
    // The order of the tests matters: type and entity are asked only of a valid asset. Assets of
    // any other kind give null, and SetBGImage_ then returns without touching the control.
    return asset.IsValid() && asset.GetType() == 1 ? AssetScriptServices().AsTexture(asset.GetAssetEntity()) : nullptr;
}
} // namespace

void KelmUIObject::SetBGImageAsset(const KelmAssetObject& asset)
{
    if (Control())
        SetBGImage_(TextureOfAsset(asset), nullptr);
}

void KelmUIObject::SetBGImageAndRect(const KelmAssetObject& asset, int x, int y, int width, int height)
{
    const tagRECT rect{x, y, x + width, y + height};
    if (Control())
        SetBGImage_(TextureOfAsset(asset), &rect);
}

std::string KelmUIObject::GetBtnImage() const
{
    CGUIBase* c = Control();
    if (!c)
        return "";
    const int code = c->GetTypeCode();
    if (code != 13 && code != 20)
    {
        CLogger::GetSingleton().WriteFormated("error: %s of type %s does not support button image.\n", c->GetName().c_str(), ScriptTypeName(code));
        return "";
    }
    // The image sits in a different slot per kind: element 0 on a button, element 1 on a slider.
    // SetBtnImage1 uses the same mapping, and the two must agree for a value to read back.
    return ImageText(c->GetResource() ? c->GetResource()->GetTextureElement(code == 13 ? 0 : 1) : nullptr);
}

void KelmUIObject::SetBtnImage1(const luabind::object& value)
{
    CGUIBase* c = Control();
    std::string text;
    if (!c || !c->GetResource() || !ObjectText(value, text))
        return;
    const size_t semi = text.find(';');
    int x = 0, y = 0, w = 0, h = 0;
    // The rectangle counts only if all four numbers after the semicolon can be read. "b.png;10 20
    // 30 40" gives the edges 10, 20, 40, 60, while "b.png;10 20" is used without a rectangle.
    const bool hasRect = semi != std::string::npos && std::sscanf(text.c_str() + semi + 1, "%d %d %d %d", &x, &y, &w, &h) == 4;
    const tagRECT rect{x, y, x + w, y + h};
    TextureEntity* texture = TextureOfFile(text.substr(0, semi));
    // A texture that can't be found or loaded ends the call before the resource is touched, so the
    // old image stays and the active layer and state aren't changed.
    if (!texture)
        return;
    CGUIResource* r = c->GetResource();
    r->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
    const int code = c->GetTypeCode();
    if (code == 13 || code == 20)
    {
        const int index = code == 13 ? 0 : 1;
        // The image is put into all four states because each state holds its own elements; setting
        // one alone would bring back the old image as soon as the pointer entered or pressed the
        // control.
        for (GUIResourceState state : {GUIResourceState_Normal, GUIResourceState_Highlight, GUIResourceState_Pressed, GUIResourceState_Disabled})
        {
            r->SetCurrentState(state);
            GUITextureElement e;
            // An existing element is copied first, so that its colour and other settings survive
            // and only texture and rectangle change. Where the slot is still empty, a default
            // element is used and SetElement fills the slot.
            if (const GUITextureElement* old = r->GetTextureElement(index))
                e = *old;
            e.SetElement(texture, hasRect ? &rect : nullptr, static_cast<uint32_t>(e.color));
            r->SetElement(&e, index);
        }
        c->SetDirty(true);
    }
    else
        CLogger::GetSingleton().WriteFormated("error: %s of type %s does not support button image.\n", c->GetName().c_str(), ScriptTypeName(code));
    // Runs for unsupported kinds as well, since the artwork layer was already selected above.
    // Afterwards the resource is on the artwork layer in its normal state.
    r->SetCurrentState(GUIResourceState_Normal);
    r->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
}

std::string KelmUIObject::GetHighlightStyle() const
{
    CGUIBase* c = Control();
    if (!c)
        return "none";
    // The control stores a style number and the manager maps it to a highlight. A number without a
    // highlight reads as "none", the word that SetHighlightStyle turns into style 0.
    const CGUIHighlight* h = CGUIHighlightManager::GetInstance().GetHighlight(c->GetHighlightStyle());
    return h ? h->GetHighlightName() : "none";
}

void KelmUIObject::SetHighlightStyle(const char* name)
{
    CGUIBase* c = Control();
    if (!c || !name)
        return;
    if (std::string(name) == "none")
    {
        c->SetHighlightStyle(0);
        return;
    }
    CGUIHighlightManager& manager = CGUIHighlightManager::GetInstance();
    if (const CGUIHighlight* h = manager.GetHighlight(name))
    {
        // The name is resolved to a highlight and then to its style number. An unknown name, or a
        // highlight that has no style number, leaves the current style in place; only "none"
        // removes it.
        const int style = manager.GetStyleOf(h);
        if (style >= 0)
            c->SetHighlightStyle(style);
    }
}

std::string KelmUIObject::GetCursor() const { return Control() ? Control()->GetCursor() : std::string(); }

void KelmUIObject::SetCursor1(const luabind::object& file)
{
    std::string text;
    // A value that isn't a string, such as nil, passes a null cursor instead of being ignored. The
    // hot spot is given as -1, -1 here, while SetCursor3 lets the script choose it.
    if (CGUIBase* c = Control())
        c->SetCursor(ObjectText(file, text) ? text.c_str() : nullptr, -1, -1);
}

void KelmUIObject::SetCursor3(const char* file, int hotX, int hotY)
{
    if (CGUIBase* c = Control())
        c->SetCursor(file, hotX, hotY);
}

void KelmUIObject::ApplyAnim()
{
    if (CGUIBase* c = Control())
        c->ApplyAnim(nullptr, nullptr, nullptr, nullptr, nullptr);
}

void KelmUIObject::SetRotOriginOffset(float x, float y)
{
    if (CGUIBase* c = Control())
        c->SetRotOriginOffset(Vector2(x, y));
}

void KelmUIObject::GetRotOriginOffset(float* x, float* y) const
{
    // The locals start at 0, so both outputs are written in every case and an empty handle yields
    // 0, 0.
    Vector2 v(0.f, 0.f);
    if (CGUIBase* c = Control())
        c->GetRotOriginOffset(&v);
    *x = v.x;
    *y = v.y;
}

void KelmUIObject::CloneState(const char* state)
{
    // These string versions act on the resource itself and leave it in the chosen layer or state.
    // Later reads such as GetColor or GetFontByName then refer to that layer and state until
    // something selects another one.
    if (CGUIBase* c = Control(); c && c->GetResource())
        c->GetResource()->CloneState(state);
}

void KelmUIObject::SetActiveLayer(const char* layer)
{
    if (CGUIBase* c = Control(); c && c->GetResource())
        c->GetResource()->SetActiveLayer(layer);
}

bool KelmUIObject::HasLayer(const char* layer) const
{
    CGUIBase* c = Control();
    return c && c->GetResource() && c->GetResource()->HasLayer(layer);
}

void KelmUIObject::SetCurrentState(const char* state)
{
    if (CGUIBase* c = Control(); c && c->GetResource())
        c->GetResource()->SetCurrentState(state);
}

// The common end of the plain background setters. It gives texture element 0 the image in each
// state the control's kind uses, keeps the element's colour, and finishes in the normal state. It
// works on the layer that is active at the time.
void KelmUIObject::SetBGImage_(TextureEntity* texture, const tagRECT* rect)
{
    CGUIBase* c = Control();
    // A missing texture keeps the old background, so a failed load doesn't blank the control.
    // There is no path through here that removes an image.
    if (!c || !texture)
        return;
    CGUIResource* r = c->GetResource();
    // Layer type 0 goes with a single image and type 1 with the nine pieces of SetNineElementBG.
    // It must be reset here, or a control that had a nine-piece background would keep that type
    // with a plain image.
    r->SetLayerType(0);
    c->SetDirty(true);
    const int code = c->GetTypeCode();
    std::vector<GUIResourceState> states;
    if (code == 11 || code == 14 || code == 15 || code == 22)
        states = {GUIResourceState_Normal};
    else if (code == 13 || code == 17 || code == 20 || code == 23)
        states = {GUIResourceState_Normal, GUIResourceState_Highlight, GUIResourceState_Pressed, GUIResourceState_Disabled};
    else
    {
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support background image\n", c->GetName().c_str(),
                                              ScriptTypeName(code));
        return;
    }
    // The colour carries over from state to state. It starts as 0xffffffff and is replaced by the
    // colour of each element found, so if normal has a red element and highlight has none, the new
    // highlight element is created red as well.
    uint32_t colour = 0xffffffffu;
    for (GUIResourceState state : states)
    {
        r->SetCurrentState(state);
        if (GUITextureElement* e = r->GetTextureElement(0))
        {
            colour = static_cast<uint32_t>(e->color);
            e->SetElement(texture, rect, colour);
        }
        else
        {
            // SetElement is given the address of a local, which is gone after this iteration, so
            // the resource has to take its own copy. The same holds for the other setters here
            // that build an element on the stack.
            GUITextureElement element;
            element.SetElement(texture, rect, colour);
            r->SetElement(&element, 0);
        }
    }
    r->SetCurrentState(GUIResourceState_Normal);
}

void KelmUIObject::SetNineElementBG(const char* image, int left, int top, int toRight, int toBottom)
{
    CGUIBase* c = Control();
    if (!c || !image || !c->GetResource())
        return;
    CGUIResource* r = c->GetResource();
    // Without margins there is nothing to divide, so the image goes through the plain path. Layer
    // type 0 is set first, because that path can return early when the texture is missing.
    if (left == 0 && top == 0 && toRight == 0 && toBottom == 0)
    {
        r->SetLayerType(0);
        SetBGImageStr(image);
        return;
    }
    std::string file;
    RECT R{0, 0, 0, 0};
    StringHelper::GetImageAndRect(image, file, &R);
    if (file.empty())
        return;
    // Only the normal state receives the nine pieces, unlike SetBGImage_, which fills four states
    // on several kinds of control.
    r->SetCurrentState(GUIResourceState_Normal);
    c->SetDirty(true);
    const int code = c->GetTypeCode();
    if (!(code == 11 || code == 13 || code == 14 || code == 15 || code == 16 || code == 17 || code == 18 || code == 20 || code == 22 || code == 23))
    {
        CLogger::GetSingleton().WriteFormated("warning: SetNineElementBG currently not supported for this type of UI control.\n");
        return;
    }
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    TextureEntity* texture = assets ? assets->LoadTexture("", file, TextureEntity::StaticTexture) : nullptr;
    // A right edge of 0 means that the image text named no rectangle, so the whole texture is
    // used. The size must be known before the inner edges are computed, since these count back
    // from the right and bottom.
    if (R.right == 0 && texture)
        if (const TextureEntity::TextureInfo* info = texture->GetTextureInfo())
        {
            R.right = info->width;
            R.bottom = info->height;
        }
    // Left and top are distances from the near edges, toRight and toBottom from the far ones. For
    // a 64 by 64 image and margins of 8, the inner edges are 8, 8, 56 and 56, so the centre piece
    // is 48 by 48 and each corner 8 by 8.
    const int x1 = R.left + left, y1 = R.top + top, x2 = R.right - toRight, y2 = R.bottom - toBottom;
    r->SetLayerType(1);
    // The colour is read before the loop overwrites the elements, so all nine pieces share the
    // tint element 0 had.
    const GUITextureElement* first = r->GetTextureElement(0);
    const uint32_t colour = first ? static_cast<uint32_t>(first->color) : 0xffffffffu;
    // The pieces occupy nine consecutive elements from this index on: 4 to 12 on a scroll bar, 2
    // to 10 on a list box or slider, 0 to 8 on the rest. The elements below the start belong to
    // the control's other parts and must stay as they are.
    const int g = code == 16 ? 4 : (code == 17 || code == 20) ? 2 : 0;
    // The order is fixed: centre, then top left, top, top right, left, right, bottom left, bottom,
    // bottom right. The position in this table decides the element index, so reordering the rows
    // would put pieces in the wrong places.
    const tagRECT pieces[9] = {
        {x1, y1, x2, y2}, {R.left, R.top, x1, y1}, {x1, R.top, x2, y1}, {x2, R.top, R.right, y1}, {R.left, y1, x1, y2},
        {x2, y1, R.right, y2}, {R.left, y2, x1, R.bottom}, {x1, y2, x2, R.bottom}, {x2, y2, R.right, R.bottom},
    };
    for (int i = 0; i < 9; ++i)
    {
        GUITextureElement element;
        element.SetElement(texture, &pieces[i], colour);
        r->SetElement(&element, g + i);
    }
    c->SetNeedUpdate(true);
}

KelmUIFont KelmUIObject::CreateFont(const char* name, const char* fontKey)
{
    CGUIBase* c = Control();
    if (!c || !c->GetResource() || !name)
        return KelmUIFont();
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    GUIFontElement element;
    // The font is only looked up, never loaded, so the key has to name a font that exists already.
    // Otherwise the element is created without a font, and the script can set one through the
    // returned handle.
    element.SetElement((assets && fontKey) ? assets->GetFont(fontKey) : nullptr, 0xff000000u, 0);
    c->GetResource()->AddElement(&element, name);
    GUIStateElement* state = CurrentState(c);
    if (!state || state->fontElements.empty())
        return KelmUIFont();
    // The new element is taken to be the last of the current state's list, which is why the handle
    // points at back(). The state must not be switched between adding and this lookup.
    return KelmUIFont(RefTo(c, &state->fontElements.back(), state->fontElements));
}

KelmUITexture KelmUIObject::CreateTexture(const char* name, const char* textureText)
{
    CGUIBase* c = Control();
    if (!c || !c->GetResource() || !name || !textureText)
        return KelmUITexture();
    std::string file;
    RECT rect{0, 0, 0, 0};
    // The text may carry a rectangle; without one, null is passed to the element. Texture lookup
    // and loading follow the same order as in TextureOfFile.
    const bool hasRect = StringHelper::GetImageAndRect(textureText, file, &rect) != nullptr;
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    TextureEntity* texture = assets ? assets->GetTexture(file) : nullptr;
    if (!texture && assets)
        texture = assets->LoadTexture(file, file, TextureEntity::StaticTexture);
    GUITextureElement element;
    element.SetElement(texture, hasRect ? &rect : nullptr, 0xffffffffu);
    GUITextureElement* added = c->GetResource()->AddElement(&element, name);
    GUIStateElement* state = CurrentState(c);
    // Here the added element's own pointer is used, and RefTo confirms that it lies in the current
    // state's list. If it doesn't, the script receives an empty texture handle.
    return state ? KelmUITexture(RefTo(c, added, state->textureElements)) : KelmUITexture();
}

// ---- event scripts ----

void KelmUIObject::SetEventScript(unsigned int eventId, const luabind::object& value)
{
    // Stores the script for one event as a file part and a code part. An empty string or a value
    // that isn't a string removes the script, so assigning nil to an event property clears it.
    CGUIBase* c = Control();
    if (!c)
        return;
    std::string text;
    if (value.is_valid() && value.type() == LUA_TSTRING)
    {
        value.push(value.interpreter());
        QEL::QELHelper::LuaObjectToString(value.interpreter(), -1, text);
        lua_pop(value.interpreter(), 1);
    }
    if (text.empty())
    {
        c->SetEventScript(static_cast<int>(eventId), nullptr);
        return;
    }
    // The split is at the first semicolon only, so code may contain more of them. "a.lua;f();g()"
    // gives the file "a.lua" and the code "f();g()", and ";f()" has an empty file and only code.
    // Without a semicolon the whole text is the file.
    const size_t split = text.find(';');
    SimpleScript script;
    script.sFile = text.substr(0, split);
    script.sCode = split == std::string::npos ? std::string() : text.substr(split + 1);
    c->SetEventScript(static_cast<int>(eventId), &script);
}

std::string KelmUIObject::GetEventScript(unsigned int eventId) const
{
    CGUIBase* c = Control();
    const SimpleScript* script = c ? c->GetEventScript(static_cast<int>(eventId)) : nullptr;
    if (!script)
        return "";
    // Puts the parts together again for reading. With empty code the semicolon is left out, so
    // "a.lua;" reads back as "a.lua".
    return script->sCode.empty() ? script->sFile : script->sFile + ";" + script->sCode;
}

void KelmUIObject::ActivateScript(const char* eventName)
{
    CGUIBase* c = Control();
    if (!c || !eventName)
        return;
    const int id = EventIdByName(eventName);
    if (id < 0)
    {
        CLogger::GetSingleton().WriteFormated("warning: %s of %s of type %s is not a valid event type.\n", eventName,
                                              c->GetName().c_str(), ScriptTypeName(c->GetTypeCode()));
        return;
    }
    // An id of 0 is passed over silently: the name is valid, but there is no control event to
    // fire. The empty string means that no script text is given along with the id.
    if (id > 0)
        c->ActivateScript(std::string(), id);
}

// ---- text and control-specific entries ----

std::string KelmUIObject::GetText() const
{
    CGUIBase* c = Control();
    if (!c)
        return "";
    const int code = c->GetTypeCode();
    // This list is wider than the one for writing: a list box (17) can be read as text but
    // SetControlText refuses to write it.
    if (!(code == 11 || code == 13 || code == 14 || code == 15 || code == 17 || code == 24))
    {
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property text.\n", c->GetName().c_str(),
                                              ScriptTypeName(code));
        return "";
    }
    std::string out;
    c->GetTextA(out);
    return out;
}

void KelmUIObject::SetText1(const luabind::object& value)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    std::string text;
    // The result is ignored on purpose of the flow: text stays empty when the value isn't a
    // string, so nil clears the control's text, and a number does the same. Scripts have to
    // convert numbers with tostring first.
    ObjectText(value, text);
    SetControlText(c, text.c_str(), nullptr);
}

bool KelmUIObject::GetReadOnly() const
{
    CGUIEditBox* box = EditBoxOrWarn(Control(), "readonly");
    return box && box->IsReadOnly();
}

void KelmUIObject::SetReadOnly(bool value)
{
    if (CGUIEditBox* box = EditBoxOrWarn(Control(), "readonly"))
        box->SetReadOnly(value);
}

int KelmUIObject::GetCaretPosition() const
{
    CGUIEditBox* box = EditBoxForMethod(Control(), "GetCaretPosition");
    // -1 marks a missing or unsuitable control, as 0 is a real position at the start of the text.
    return box ? box->GetCaretPosition() : -1;
}

void KelmUIObject::SetCaretPosition(int position)
{
    if (CGUIEditBox* box = EditBoxForMethod(Control(), "SetCaretPosition"))
        box->SetCaretPosition(position);
}

int KelmUIObject::GetTextSize() const
{
    CGUIEditBox* box = EditBoxForMethod(Control(), "GetTextSize");
    return box ? box->GetTextSize() : -1;
}

void KelmUIObject::AddTextItem(const char* text)
{
    if (CGUIBase* c = Control(); c && text && c->GetTypeCode() == 17)
        static_cast<CGUIListBox*>(c)->AddTextItemA(text);
}

int KelmUIObject::GetValue() const
{
    CGUIBase* c = Control();
    if (!c)
        return 0;
    // Only sliders and scroll bars have a readable value. A list box reads as 0 although SetValue
    // accepts one, so the selected item can't be found out through this property.
    if (c->GetTypeCode() == 20)
        return static_cast<CGUISlider*>(c)->GetValue();
    if (c->GetTypeCode() == 16)
        return static_cast<CGUIScrollBar*>(c)->m_nPosition;
    return 0;
}

void KelmUIObject::SetValue(int value)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    switch (c->GetTypeCode())
    {
    case 20: static_cast<CGUISlider*>(c)->SetValue(value); break;
    case 16:
    {
        auto* bar = static_cast<CGUIScrollBar*>(c);
        // The position is stored raw, then Cap limits it, then the thumb is laid out. The thumb
        // rectangle has to be computed last, or it would be drawn for a position outside the
        // range.
        bar->m_nPosition = value;
        bar->Cap();
        bar->UpdateThumbRect();
        break;
    }
    // On a list box the value is an item index and writing it selects that item.
    case 17: static_cast<CGUIListBox*>(c)->SelectItem(value); break;
    default: break;
    }
}

bool KelmUIObject::GetScrollable() const
{
    CGUIBase* c = Control();
    if (!c)
        return false;
    if (!IsContainerCode(c->GetTypeCode()))
    {
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property scrollable.\n", c->GetName().c_str(),
                                              ScriptTypeName(c->GetTypeCode()));
        return false;
    }
    return c->IsScrollable();
}

void KelmUIObject::SetScrollable(bool value)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    if (!IsContainerCode(c->GetTypeCode()))
    {
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property scrollable.\n", c->GetName().c_str(),
                                              ScriptTypeName(c->GetTypeCode()));
        return;
    }
    static_cast<CGUIContainer*>(c)->SetScrollable(value);
}

void KelmUIObject::SetText3(const char* text, const luabind::object& colour, const luabind::object&)
{
    // The third argument is accepted and ignored, so scripts that pass three arguments get the
    // same result as with two.
    SetText2(text, colour);
}

void KelmUIObject::SetText2(const char* text, const luabind::object& colour)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    std::string colourText;
    // A colour that isn't a string counts as no colour, so only the text changes. The colour text
    // lives in a local that outlasts the call, which makes passing its c_str() valid.
    SetControlText(c, text, ObjectText(colour, colourText) ? colourText.c_str() : nullptr);
}

void KelmUIObject::SetTextAutoTranslate(const char* text, const char* translator)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    const std::string t = text ? text : "";
    const int code = c->GetTypeCode();
    if (code == 11 || code == 13)
    {
        const std::string kind = translator ? translator : "";
        // On text and button controls the translator's name must begin with "c_", otherwise the
        // call ends without setting any text, a null name included. "c_S2T" converts the text
        // first, other "c_" names set it unchanged. On other kinds the name is not looked at.
        if (kind.compare(0, 2, "c_") != 0)
            return;
        if (kind.compare(0, 5, "c_S2T") == 0)
        {
            SetControlText(c, CSimplifiedToTraditional::GetInstance().Translate(t).c_str(), nullptr);
            return;
        }
    }
    SetControlText(c, t.c_str(), nullptr);
}

void KelmUIObject::DoAutoSize()
{
    if (CGUIBase* c = Control())
        c->DoAutoSize();
}

void KelmUIObject::GetTextLineSize(int* width, int* height)
{
    *width = *height = 0;
    CGUIBase* c = Control();
    if (!c)
        return;
    // Edit box and text each have their own implementation, so the cast follows the type code.
    // Other kinds leave both outputs at 0 and log.
    if (c->GetTypeCode() == 14)
        static_cast<CGUIEditBox*>(c)->GetTextLineSize(width, height);
    else if (c->GetTypeCode() == 11)
        static_cast<CGUIText*>(c)->GetTextLineSize(width, height);
    else
        CLogger::GetSingleton().WriteFormated("warning: method GetTextLineSize() is only valid on text control.\r\n");
}

bool KelmUIObject::GetAutoSize() const
{
    CGUIBase* c = Control();
    if (!c)
        return false;
    if (CGUIText* text = OfCode<CGUIText>(c, 11))
        return text->IsAutoSize();
    CLogger::GetSingleton().WriteFormated("error: %s of type %s does not support property autosize.\n", c->GetName().c_str(),
                                          ScriptTypeName(c->GetTypeCode()));
    return false;
}

void KelmUIObject::SetAutoSize(bool value)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    if (CGUIText* text = OfCode<CGUIText>(c, 11))
        text->SetAutoSize(value);
    else
        CLogger::GetSingleton().WriteFormated("error: %s of type %s does not support property autosize.\n", c->GetName().c_str(),
                                              ScriptTypeName(c->GetTypeCode()));
}

bool KelmUIObject::IsModified() const
{
    CGUIEditBox* box = EditBoxOrWarn(Control(), "Ismodified");
    return box && box->IsModified();
}

namespace
{
/** The plain edit box; the input-method edit box shares its type code and has no password character. */
CGUIEditBox* PlainEditBox(CGUIBase* c)
{
    return (c && c->GetTypeCode() == 14 && !dynamic_cast<CGUIIMEEditBox*>(c)) ? static_cast<CGUIEditBox*>(c) : nullptr;
}
} // namespace

std::string KelmUIObject::GetPasswordChar() const
{
    CGUIEditBox* box = PlainEditBox(Control());
    // A character of 0 stands for "no masking" and must not become a string of length 1 that holds
    // a zero byte, so it is reported as the empty string.
    return (box && box->GetPasswordChar() != 0) ? std::string(1, box->GetPasswordChar()) : std::string();
}

void KelmUIObject::SetPasswordChar(const char* text)
{
    if (CGUIEditBox* box = PlainEditBox(Control()))
        box->SetPasswordChar(text ? text[0] : 0);
}

int KelmUIObject::GetFirstVisibleCharIndex() const
{
    CGUIEditBox* box = EditBoxForMethod(Control(), "GetFirstVisibleCharIndex");
    return box ? box->GetFirstVisible() : -1;
}

int KelmUIObject::GetPriorWordPos(int position, int defaultPosition)
{
    // The default is stored before the query, so the script gets its own value back when the
    // handle is empty or isn't an edit box.
    int out = defaultPosition;
    if (CGUIEditBox* box = EditBoxForMethod(Control(), "GetPriorWordPos"))
        box->GetPriorWordPos(position, &out);
    return out;
}

int KelmUIObject::GetNextWordPos(int position, int defaultPosition)
{
    int out = defaultPosition;
    if (CGUIEditBox* box = EditBoxForMethod(Control(), "GetNextWordPos"))
        box->GetNextWordPos(position, &out);
    return out;
}

void KelmUIObject::CPtoXY(int position, bool trailing, int defaultX, int defaultY, int* x, int* y)
{
    *x = defaultX;
    *y = defaultY;
    // Both outputs already hold the caller's defaults, and the edit box overwrites them only if
    // there is one. XYtoCP works the same way in the other direction.
    if (CGUIEditBox* box = EditBoxForMethod(Control(), "CPtoXY"))
        box->CPtoXY(position, trailing, x, y, false);
}

void KelmUIObject::XYtoCP(int x, int y, int defaultPosition, int defaultTrailing, int* position, int* trailing)
{
    *position = defaultPosition;
    *trailing = defaultTrailing;
    if (CGUIEditBox* box = EditBoxForMethod(Control(), "XYtoCP"))
        box->XYtoCP(x, y, position, trailing, false);
}

bool KelmUIObject::GetMultipleSelect() const
{
    CGUIListBox* list = OfCode<CGUIListBox>(Control(), 17);
    return list && list->m_bMultiSelect;
}

void KelmUIObject::SetMultipleSelect(bool value)
{
    if (CGUIListBox* list = OfCode<CGUIListBox>(Control(), 17))
        list->m_bMultiSelect = value;
}

bool KelmUIObject::GetWordbreak() const
{
    CGUIListBox* list = OfCode<CGUIListBox>(Control(), 17);
    return list && list->m_bWordBreak;
}

void KelmUIObject::SetWordbreak(bool value)
{
    if (CGUIListBox* list = OfCode<CGUIListBox>(Control(), 17))
        list->SetWordBreak(value);
}

int KelmUIObject::GetItemHeight() const
{
    CGUIListBox* list = OfCode<CGUIListBox>(Control(), 17);
    return list ? list->m_nItemHeight : -1;
}

void KelmUIObject::SetItemHeight(int height)
{
    if (CGUIListBox* list = OfCode<CGUIListBox>(Control(), 17))
        list->SetItemHeight(height);
}

void KelmUIObject::RemoveItem(int index)
{
    if (CGUIListBox* list = OfCode<CGUIListBox>(Control(), 17))
        list->DeleteItem(index);
}

int KelmUIObject::GetScrollbarWidth() const
{
    CGUIBase* c = Control();
    if (!c)
        return 0;
    // On a container the width concerns its bars, on a scroll bar the control itself. The
    // container test covers root and list box too; 0 means that the control has neither.
    if (IsContainerCode(c->GetTypeCode()))
        return static_cast<CGUIContainer*>(c)->GetScrollbarWidth();
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(c, 16))
        return bar->GetScrollbarWidth();
    return 0;
}

void KelmUIObject::SetScrollbarWidth(int width)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    // Refused before the kind is looked at, so a width of 0 or less is logged on any live control
    // and the old width stays.
    if (width < 1)
    {
        CLogger::GetSingleton().WriteFormated("Scrollbar Width should >0.\r\n");
        return;
    }
    if (IsContainerCode(c->GetTypeCode()))
        static_cast<CGUIContainer*>(c)->SetScrollbarWidth(width);
    else if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(c, 16))
        bar->SetScrollbarWidth(width);
}

bool KelmUIObject::GetFixedThumb() const
{
    CGUIScrollBar* bar = OfCode<CGUIScrollBar>(Control(), 16);
    return bar && bar->m_bFixedThumb;
}

void KelmUIObject::SetFixedThumb(bool value)
{
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(Control(), 16))
        bar->SetFixedThumb(value);
}

int KelmUIObject::GetThumbSize() const
{
    CGUIScrollBar* bar = OfCode<CGUIScrollBar>(Control(), 16);
    return bar ? bar->m_nFixedThumbSize : 0;
}

void KelmUIObject::SetThumbSize(int size)
{
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(Control(), 16))
    {
        // The smallest thumb is 8: 9 and above are kept, while 8, 3 or a negative size all become
        // 8. The update flag makes the bar redo its layout, since the field is written directly.
        bar->m_nFixedThumbSize = size >= 9 ? size : 8;
        bar->SetNeedUpdate(true);
    }
}

void KelmUIObject::SetTrackRange(int start, int end)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    // Scroll bar and slider share this entry, though each stores its range under its own names.
    // GetTrackRange reads the same two kinds, and anything else logs.
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(c, 16))
        bar->SetTrackRange(start, end);
    else if (CGUISlider* slider = OfCode<CGUISlider>(c, 20))
        slider->SetRange(start, end);
    else
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property SetTrackRange.\n", c->GetName().c_str(),
                                              ScriptTypeName(c->GetTypeCode()));
}

void KelmUIObject::GetTrackRange(int* start, int* end) const
{
    *start = *end = 0;
    CGUIBase* c = Control();
    if (!c)
        return;
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(c, 16))
    {
        *start = bar->m_nTrackStart;
        *end = bar->m_nTrackEnd;
    }
    else if (CGUISlider* slider = OfCode<CGUISlider>(c, 20))
    {
        *start = slider->m_nMin;
        *end = slider->m_nMax;
    }
    else
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property GetTrackRange.\n", c->GetName().c_str(),
                                              ScriptTypeName(c->GetTypeCode()));
}

void KelmUIObject::SetPageSize(int size)
{
    CGUIBase* c = Control();
    if (!c)
        return;
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(c, 16))
    {
        bar->m_nPageSize = size;
        // A new page size can make the current position invalid, so the limit is applied before
        // the thumb is laid out, in the same order as in SetValue.
        bar->Cap();
        bar->UpdateThumbRect();
    }
    else
        CLogger::GetSingleton().WriteFormated("warning: %s of type %s does not support property SetPageSize.\n", c->GetName().c_str(),
                                              ScriptTypeName(c->GetTypeCode()));
}

void KelmUIObject::SetStep(int step)
{
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(Control(), 16))
        bar->m_nStepSize = step;
}

int KelmUIObject::GetStep() const
{
    CGUIScrollBar* bar = OfCode<CGUIScrollBar>(Control(), 16);
    return bar ? bar->m_nStepSize : 0;
}

void KelmUIObject::SetBindingObj(const KelmUIObject& target)
{
    // An empty target handle passes null on as the scroll target.
    if (CGUIScrollBar* bar = OfCode<CGUIScrollBar>(Control(), 16))
        bar->SetScrollTarget(target.Control());
}

void KelmUIObject::SetDefault(bool value)
{
    if (CGUIButton* button = OfCode<CGUIButton>(Control(), 13))
        button->SetDefaultButton(value);
}

std::string KelmUIObject::GetToolTip() const
{
    std::string out;
    // Tooltip texts are kept by the root's tooltip object and looked up by control, not stored by
    // this handle.
    if (CGUIBase* c = Control())
        Root()->GetToolTip()->GetToolTipA(c, out);
    return out;
}

void KelmUIObject::SetToolTip(const luabind::object& value)
{
    std::string text;
    // Only a string changes the tooltip. Assigning nil keeps the old text; an empty string has to
    // be used to blank it.
    if (CGUIBase* c = Control(); c && ObjectText(value, text))
        Root()->GetToolTip()->SetToolTipA(c, text.c_str());
}

// ---- KelmUI ----

void KelmUI::PlaySound(const char*, bool)
{
    CLogger::GetSingleton().WriteFormated("KelmUI::PlaySound has been deprecated! Use KelmAudio::PlayWaveFile() instead\n");
}

void KelmUI::StopSound(const char*)
{
    CLogger::GetSingleton().WriteFormated("KelmUI::StopSound has been deprecated!Use KelmAudio::StopWaveFile() instead\n ");
}

void KelmUI::Destroy(const char* name)
{
    // The test also guards the conversion: building a std::string from a null pointer is undefined
    // behaviour.
    if (name)
        Root()->DestroyGUIElement(std::string(name));
}

void KelmUI::Destroy1(int id)
{
    // the root (id 0) is never destroyed: its virtual devices serve the next input step
    CGUIBase* c = id > 0 ? Root()->GetUIObject(id) : nullptr;
    // The id test above rules out 0 and negative ids; this second test also covers the case where
    // the root can be found under another id, as scripts may change ids.
    if (c && c != Root())
        Root()->DestroyGUIElement(c);
}

void KelmUI::DestroyUIObject(const KelmUIObject& handle)
{
    CGUIBase* c = handle.Control();
    // Handles can refer to the root as well, for example through a control's parent, so the root
    // is excluded here too.
    if (c && c != Root())
        Root()->DestroyGUIElement(c);
}

void KelmUI::AddDragReceiver(const char* name)
{
    // DraggingObject is a static member, so there is one receiver list for the program and not one
    // per control.
    if (name)
        IObjectDrag::DraggingObject.AddReceiver(name);
}

void KelmUI::PostDestroy(const char* name)
{
    // Uses PostDeleteGUIObject where Destroy calls DestroyGUIElement directly. An unknown name
    // finds nothing and the call has no effect.
    if (CGUIBase* c = name ? Root()->GetUIObject(std::string(name)) : nullptr)
        Root()->PostDeleteGUIObject(c);
}

KelmUIObject KelmUI::GetUIObject_any(const luabind::object& nameOrId)
{
    if (!nameOrId.is_valid())
        return KelmUIObject();
    lua_State* L = nameOrId.interpreter();
    // The Lua type decides between id and name. The string "12" is looked up as a name and the
    // number 12 as an id. Values of other types, such as nil or a table, give an empty handle.
    if (nameOrId.type() == LUA_TNUMBER)
    {
        nameOrId.push(L);
        const int id = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return KelmUIObject(Root()->GetUIObject(id));
    }
    if (nameOrId.type() == LUA_TSTRING)
    {
        std::string name;
        nameOrId.push(L);
        QEL::QELHelper::LuaObjectToString(L, -1, name);
        lua_pop(L, 1);
        return KelmUIObject(Root()->GetUIObject(name));
    }
    return KelmUIObject();
}

KelmUIObject KelmUI::GetUIObjectAtPoint(int x, int y) { return KelmUIObject(Root()->GetUIObject(x, y)); }

KelmUIObject KelmUI::GetTopLevelControl()
{
    const std::vector<CGUIBase*>& top = Root()->GetTopLevelControls();
    // The front of the list is returned, and front() on an empty vector is undefined, hence the
    // test first.
    return KelmUIObject(top.empty() ? nullptr : top.front());
}

void KelmUI::GetMousePosition(int* x, int* y)
{
    *x = *y = 0;
    // Without a mouse device the outputs stay 0, 0, which a script can't tell apart from a pointer
    // in the top left corner.
    if (Root()->GetMouse())
    {
        const tagPOINT p = Root()->GetMousePosition();
        *x = p.x;
        *y = p.y;
    }
}

void KelmUI::SetMousePosition(float x, float y) { Root()->SetMousePosition(qTruncate(x), qTruncate(y)); }

// The device is tested first and the query runs only if it exists, so without a keyboard the
// answer is false. The mouse queries below follow the same pattern.
bool KelmUI::IsKeyPressed(int key) { return Root()->GetKeyboard() && Root()->GetKeyboard()->IsKeyPressed(key); }

bool KelmUI::IsMousePressed(int button) { return Root()->GetMouse() && Root()->GetMouse()->IsButtonDown(button); }

void KelmUI::SetCursorText(const char* text)
{
    // No cursor text is shown; the only effect is this message when nil is passed.
    if (!text)
        CLogger::GetSingleton().WriteFormated("\nSetCursorText: Input text is nil.");
}

void KelmUI::SetCursorTexture(const char* texture, const char*, float)
{
    // the cursor is the system's: the texture is only checked
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    if (texture && assets && !assets->GetTexture(texture))
        CLogger::GetSingleton().WriteFormated("warning: KelmUI.SetCursorTexture, texture %s does not exist \n", texture);
}

void KelmUI::SetCursorFont(const char* font, const char*, float)
{
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    if (font && assets && !assets->GetFont(font))
        CLogger::GetSingleton().WriteFormated("warning: Font %s does not exist \n", font);
}

// The call is accepted from scripts and has no effect, and GetCursorFile accordingly gives an
// empty string in all cases.
void KelmUI::SetCursorFromFile(const char*, int, int) {}

void KelmUI::SetCursorFromFile_(const char*) {}

std::string KelmUI::GetCursorFile() { return ""; }

bool KelmUI::GetUseSystemCursor() { return Root()->GetUseSystemCursor(); }

void KelmUI::SetUseSystemCursor(bool use) { Root()->SetUseSystemCursor(use); }

std::string KelmUI::ToScript() { return Root()->ToScript(0); }

bool KelmUI::SaveLayout(const char* path)
{
    CKelmFile file;
    // The order matters: the path is checked before the file is opened, so a refused path never
    // reaches OpenFile. A null path, a refused one and a failed open share one message and return
    // false.
    if (!path || !KelmIO::IsScriptWritablePath(path) || !file.OpenFile(path, false))
    {
        KelmGlobal::WriteToLogFile("Can't open output file for saving layout.\n");
        return false;
    }
    const std::string text = ToScript();
    file.write(text.data(), static_cast<int>(text.size()));
    // the layout replaces the old file only once it is whole on the disk
    if (!file.close())
    {
        KelmGlobal::WriteToLogFile("Writing current layout to file failed.\n");
        return false;
    }
    return true;
}

KelmUIObject KelmUI::CreateUIObject(const char* type, const char* name, const char* alignment, int left, int top, int width, int height)
{
    // A null type becomes the empty string, which matches no name and ends in the warning. Words
    // that ScriptTypeName knows but that aren't listed here, such as "webbrowser" or "tooltip",
    // can't be created through this entry either.
    const std::string t = type ? type : "";
    CGUIBase* control = nullptr;
    if (t == "button")
        control = new CGUIButton();
    else if (t == "editbox")
        control = new CGUIEditBox();
    else if (t == "imeeditbox")
        control = new CGUIIMEEditBox();
    else if (t == "scrollbar")
        control = new CGUIScrollBar();
    else if (t == "container")
        control = new CGUIContainer();
    else if (t == "text")
        control = new CGUIText();
    else if (t == "listbox")
        control = new CGUIListBox();
    else if (t == "slider")
        control = new CGUISlider();
    else
    {
        CLogger::GetSingleton().WriteFormated("warning: type %s is not supported\n", t.c_str());
        return KelmUIObject();
    }
    // Null name and alignment are replaced, by an empty name and "_lt". This function makes no
    // attach call of its own; scripts place the control with AddChild, AttachToRoot or the parent
    // property.
    control->InitObject(name ? name : "", alignment ? alignment : "_lt", left, top, width, height);
    return KelmUIObject(control);
}

KelmUIObject KelmUI::GetDefaultObject(const char* type)
{
    // The default object may be something other than a control. The dynamic_cast then gives null,
    // and the script receives an empty handle.
    return KelmUIObject(dynamic_cast<CGUIBase*>(Root()->GetDefaultObject(type)));
}

void KelmUI::SetDesignTime(bool design) { Root()->SetDesign(design); }

void KelmUI::ShowCursor(bool) {}

void KelmUI::ResetUI() { Root()->Initialize(); }

bool KelmUI::SetHighlightParam(const char* highlight, const char* parameter, const char* value)
{
    CGUIHighlight* h = highlight ? CGUIHighlightManager::GetInstance().GetHighlight(highlight) : nullptr;
    // The chain stops at the first missing part, so true means that the highlight exists, both
    // texts were given and the highlight accepted the parameter.
    return h && parameter && value && h->SetParameter(parameter, value);
}

bool KelmUI::IsMouseLocked() { return Root()->GetMouse() && Root()->GetMouse()->IsLocked(); }

bool KelmUI::GetIMEOpenStatus() { return false; }

void KelmUI::SetIMEOpenStatus(bool) {}

void KelmUI::SetUIScale(float x, float y) { Root()->SetUIScale(x, y, true, true, true); }

void KelmUI::SetMinimumScreenSize(int width, int height, bool refresh) { Root()->SetMinimumScreenSize(width, height, refresh); }

void KelmUI::SetMaximumScreenSize(int width, int height, bool refresh) { Root()->SetMaximumScreenSize(width, height, refresh); }

void KelmUI::LockMouse(bool lock)
{
    if (Root()->GetMouse())
        Root()->GetMouse()->SetLock(lock);
}

void RegisterKelmUI(lua_State* L)
{
    using namespace luabind;
    typedef KelmUIObject T;
    // one property per event id: read and write its script text
    auto eventGet = [](unsigned int id) { return [id](const T& t) { return t.GetEventScript(id); }; };
    // The id is captured by value, as the inner function outlives this call and is used each time
    // a script assigns the property.
    auto eventSet = [](unsigned int id) { return [id](T& t, const luabind::object& v) { t.SetEventScript(id, v); }; };
// Expands to a link in the class_ chain below, so it works only inside such a chain and where
// eventGet and eventSet are visible. It is undefined again after the registration.
#define KELM_UI_EVENT(name, id) .property(name, eventGet(id), eventSet(id))

    // In the pure_out_value policies the placeholders count the bound function's parameters, and
    // for methods the object itself is _1. GetAbsPosition thus returns _2 to _6, and CPtoXY
    // returns _6 and _7 after its four inputs, while the free function GetMousePosition starts at
    // _1. Adding or moving a parameter means renumbering them. Names registered more than once,
    // such as SetText or Destroy, are overloads chosen by the script's arguments.
    module(L)
    [
        namespace_("KelmUI", main_thread_only)
        [
            class_<KelmUIFont>("KelmUIFont")
                .property("transparency", &KelmUIFont::GetTransparency, &KelmUIFont::SetTransparency)
                .property("color", &KelmUIFont::GetColor, &KelmUIFont::SetColor)
                .property("font", &KelmUIFont::GetFont, &KelmUIFont::SetFont)
                .property("format", &KelmUIFont::GetFormat, &KelmUIFont::SetFormat)
                .def("IsValid", &KelmUIFont::IsValid),
            class_<KelmUITexture>("KelmUITexture")
                .property("transparency", &KelmUITexture::GetTransparency, &KelmUITexture::SetTransparency)
                .property("color", &KelmUITexture::GetColor, &KelmUITexture::SetColor)
                .property("texture", &KelmUITexture::GetTexture, &KelmUITexture::SetTexture)
                .property("rect", &KelmUITexture::GetRect, &KelmUITexture::SetRect)
                .def("IsValid", &KelmUITexture::IsValid),
            class_<T>("KelmUIObject")
                .def(constructor<>())
                .property("name", &T::GetName, &T::SetName)
                .property("id", &T::GetID, &T::SetID)
                .property("type", &T::GetType)
                .property("parent", &T::GetParent, &T::SetParent)
                .property("position", &T::GetPosition, &T::SetPosition)
                .property("x", &T::GetX, &T::SetX)
                .property("y", &T::GetY, &T::SetY)
                .property("width", &T::Width, &T::SetWidth)
                .property("height", &T::Height, &T::SetHeight)
                .property("visible", &T::GetVisible, &T::SetVisible)
                .property("enabled", &T::GetEnabled, &T::SetEnabled)
                .property("candrag", &T::GetCanDrag, &T::SetCanDrag)
                .property("depth", &T::GetDepth, &T::SetDepth)
                .property("zdepth", &T::GetZDepth, &T::SetZDepth)
                .property("receivedrag", &T::GetReceiveDrag, &T::SetReceiveDrag)
                .property("lifetime", &T::GetLifeTime, &T::SetLifeTime)
                .property("popup", &T::GetPopUp, &T::SetPopUp)
                .property("zorder", &T::GetZOrder, &T::SetZOrder)
                .property("script", &T::ToScript)
                KELM_UI_EVENT("onframemove", 48)
                KELM_UI_EVENT("ondraw", 297)
                KELM_UI_EVENT("oninputmethod", 298)
                KELM_UI_EVENT("onclick", 279)
                KELM_UI_EVENT("onchange", 39)
                KELM_UI_EVENT("onkeydown", 42)
                KELM_UI_EVENT("onkeyup", 43)
                KELM_UI_EVENT("ondoubleclick", 280)
                KELM_UI_EVENT("ondragbegin", 269)
                KELM_UI_EVENT("ondragend", 271)
                KELM_UI_EVENT("ondragmove", 270)
                KELM_UI_EVENT("onmousedown", 277)
                KELM_UI_EVENT("onmouseup", 278)
                KELM_UI_EVENT("onmousemove", 272)
                KELM_UI_EVENT("onmousewheel", 274)
                KELM_UI_EVENT("onmousehover", 273)
                KELM_UI_EVENT("onmouseenter", 275)
                KELM_UI_EVENT("onmouseleave", 276)
                KELM_UI_EVENT("ontouch", 291)
                KELM_UI_EVENT("onselect", 45)
                KELM_UI_EVENT("onfocusin", 46)
                KELM_UI_EVENT("onfocusout", 47)
                KELM_UI_EVENT("onmodify", 40)
                KELM_UI_EVENT("onactivate", 289)
                KELM_UI_EVENT("ondestroy", 288)
                KELM_UI_EVENT("onsize", 285)
                .property("color", &T::GetColor, &T::SetColor)
                .property("colormask", &T::GetColorMask, &T::SetColorMask)
                .property("rotation", &T::GetRotation, &T::SetRotation)
                .property("scalingx", &T::GetScalingX, &T::SetScalingX)
                .property("scalingy", &T::GetScalingY, &T::SetScalingY)
                .property("translationx", &T::GetTranslationX, &T::SetTranslationX)
                .property("translationy", &T::GetTranslationY, &T::SetTranslationY)
                .property("spacing", &T::GetSpacing, &T::SetSpacing)
                .property("textscale", &T::GetTextScale, &T::SetTextScale)
                .property("animstyle", &T::GetAnimationStyle, &T::SetAnimationStyle)
                .property("shadow", &T::GetUseTextShadow, &T::SetUseTextShadow)
                .property("fastrender", &T::GetFastRender, &T::SetFastRender)
                .property("font", &T::GetFontString, &T::SetFontString)
                .property("background", &T::GetBGImage, &T::SetBGImage1)
                .property("text", &T::GetText, &T::SetText1)
                .property("readonly", &T::GetReadOnly, &T::SetReadOnly)
                .property("value", &T::GetValue, &T::SetValue)
                .property("scrollable", &T::GetScrollable, &T::SetScrollable)
                .property("autosize", &T::GetAutoSize, &T::SetAutoSize)
                .property("ismodified", &T::IsModified)
                .property("PasswordChar", &T::GetPasswordChar, &T::SetPasswordChar)
                .property("multiselect", &T::GetMultipleSelect, &T::SetMultipleSelect)
                .property("wordbreak", &T::GetWordbreak, &T::SetWordbreak)
                .property("itemheight", &T::GetItemHeight, &T::SetItemHeight)
                .property("scrollbarwidth", &T::GetScrollbarWidth, &T::SetScrollbarWidth)
                .property("fixedthumb", &T::GetFixedThumb, &T::SetFixedThumb)
                .property("thumbsize", &T::GetThumbSize, &T::SetThumbSize)
                .property("tooltip", &T::GetToolTip, &T::SetToolTip)
                .property("button", &T::GetBtnImage, &T::SetBtnImage1)
                .property("highlightstyle", &T::GetHighlightStyle, &T::SetHighlightStyle)
                .property("cursor", &T::GetCursor, &T::SetCursor1)
                .def("IsValid", &T::IsValid)
                .def("GetID", &T::GetID)
                .def("AddChild", &T::AddChild)
                .def("AttachToRoot", &T::AttachToRoot)
                .def("AttachTo3D", &T::AttachTo3D1)
                .def("AttachTo3D", &T::AttachTo3D2)
                .def("GetChild", &T::GetChild)
                .def("GetChildAt", &T::GetChildAt)
                .def("GetChildCount", &T::GetChildCount)
                .def("GetChildByID", &T::GetChildByID)
                .def("GetChildByName", &T::GetChildByName)
                .def("RemoveAll", &T::RemoveAll)
                .def("BringToFront", &T::BringToFront)
                .def("BringToBack", &T::BringToBack)
                .def("SetTopLevel", &T::SetTopLevel)
                .def("SetPosition", &T::SetPosition)
                .def("Reposition", &T::Reposition)
                .def("SetSize", &T::SetSize)
                .def("GetAbsPosition", &T::GetAbsPosition,
                     pure_out_value(_2) + pure_out_value(_3) + pure_out_value(_4) + pure_out_value(_5) + pure_out_value(_6))
                .def("GetAttributeObject", &T::GetAttributeObject)
                .def("GetField", &T::GetField)
                .def("SetField", &T::SetField)
                .def("CallField", &T::CallField)
                .def("Focus", &T::Focus)
                .def("LostFocus", &T::LostFocus)
                .def("InvalidateRect", &T::InvalidateRect)
                .def("UpdateRect", &T::UpdateRect)
                .def("ActivateScript", &T::ActivateScript)
                .def("SetText", &T::SetText1)
                .def("SetText", &T::SetText2)
                .def("SetText", &T::SetText3)
                .def("SetTextAutoTranslate", &T::SetTextAutoTranslate)
                .def("DoAutoSize", &T::DoAutoSize)
                .def("GetTextLineSize", &T::GetTextLineSize, pure_out_value(_2) + pure_out_value(_3))
                .def("GetFirstVisibleCharIndex", &T::GetFirstVisibleCharIndex)
                .def("GetPriorWordPos", &T::GetPriorWordPos)
                .def("GetNextWordPos", &T::GetNextWordPos)
                .def("CPtoXY", &T::CPtoXY, pure_out_value(_6) + pure_out_value(_7))
                .def("XYtoCP", &T::XYtoCP, pure_out_value(_6) + pure_out_value(_7))
                .def("RemoveItem", &T::RemoveItem)
                .def("SetTrackRange", &T::SetTrackRange)
                .def("GetTrackRange", &T::GetTrackRange, pure_out_value(_2) + pure_out_value(_3))
                .def("SetPageSize", &T::SetPageSize)
                .def("SetStep", &T::SetStep)
                .def("GetStep", &T::GetStep)
                .def("SetBindingObj", &T::SetBindingObj)
                .def("SetDefault", &T::SetDefault)
                .def("GetText", &T::GetText)
                .def("GetCaretPosition", &T::GetCaretPosition)
                .def("SetCaretPosition", &T::SetCaretPosition)
                .def("GetTextSize", &T::GetTextSize)
                .def("AddTextItem", &T::AddTextItem)
                .def("GetFont", &T::GetFontByName)
                .def("GetFont", &T::GetFontByIndex)
                .def("GetTexture", &T::GetTexture)
                .def("SetBGImage", &T::SetBGImage2)
                .def("SetBGImage", &T::SetBGImageAsset)
                .def("SetBGImageAndRect", &T::SetBGImageAndRect)
                .def("ApplyAnim", &T::ApplyAnim)
                .def("SetRotOriginOffset", &T::SetRotOriginOffset)
                .def("GetRotOriginOffset", &T::GetRotOriginOffset, pure_out_value(_2) + pure_out_value(_3))
                .def("CloneState", &T::CloneState)
                .def("SetActiveLayer", &T::SetActiveLayer)
                .def("HasLayer", &T::HasLayer)
                .def("SetCurrentState", &T::SetCurrentState)
                .def("SetCursor", &T::SetCursor3)
                .def("SetNineElementBG", &T::SetNineElementBG)
                .def("CreateFont", &T::CreateFont)
                .def("CreateTexture", &T::CreateTexture)
                .def("SetUseTextShadow", &T::SetUseTextShadow)
                .def("GetUseTextShadow", &T::GetUseTextShadow)
                .def("SetAnimationStyle", &T::SetAnimationStyle)
                .def("GetAnimationStyle", &T::GetAnimationStyle),
            def("PlaySound", &KelmUI::PlaySound),
            def("StopSound", &KelmUI::StopSound),
            def("Destroy", &KelmUI::Destroy),
            def("Destroy", &KelmUI::Destroy1),
            def("DestroyUIObject", &KelmUI::DestroyUIObject),
            def("AddDragReceiver", &KelmUI::AddDragReceiver),
            def("PostDestroy", &KelmUI::PostDestroy),
            def("GetUIObject", &KelmUI::GetUIObject_any),
            def("GetUIObjectAtPoint", &KelmUI::GetUIObjectAtPoint),
            def("GetTopLevelControl", &KelmUI::GetTopLevelControl),
            def("GetMousePosition", &KelmUI::GetMousePosition, pure_out_value(_1) + pure_out_value(_2)),
            def("SetMousePosition", &KelmUI::SetMousePosition),
            def("IsKeyPressed", &KelmUI::IsKeyPressed),
            def("IsMousePressed", &KelmUI::IsMousePressed),
            def("SetCursorText", &KelmUI::SetCursorText),
            def("SetCursorTexture", &KelmUI::SetCursorTexture),
            def("SetCursorFont", &KelmUI::SetCursorFont),
            def("SetCursorFromFile", &KelmUI::SetCursorFromFile),
            def("SetCursorFromFile", &KelmUI::SetCursorFromFile_),
            def("GetCursorFile", &KelmUI::GetCursorFile),
            def("GetUseSystemCursor", &KelmUI::GetUseSystemCursor),
            def("SetUseSystemCursor", &KelmUI::SetUseSystemCursor),
            def("ToScript", &KelmUI::ToScript),
            def("SaveLayout", &KelmUI::SaveLayout),
            def("CreateUIObject", &KelmUI::CreateUIObject),
            def("GetDefaultObject", &KelmUI::GetDefaultObject),
            def("SetDesignTime", &KelmUI::SetDesignTime),
            def("ShowCursor", &KelmUI::ShowCursor),
            def("ResetUI", &KelmUI::ResetUI),
            def("SetHighlightParam", &KelmUI::SetHighlightParam),
            def("IsMouseLocked", &KelmUI::IsMouseLocked),
            def("GetIMEOpenStatus", &KelmUI::GetIMEOpenStatus),
            def("SetIMEOpenStatus", &KelmUI::SetIMEOpenStatus),
            def("SetUIScale", &KelmUI::SetUIScale),
            def("SetMinimumScreenSize", &KelmUI::SetMinimumScreenSize),
            def("SetMaximumScreenSize", &KelmUI::SetMaximumScreenSize),
            def("LockMouse", &KelmUI::LockMouse)
        ]
    ];
#undef KELM_UI_EVENT
}
} // namespace KelmScripting
