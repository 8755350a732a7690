#pragma once
// The script namespace KelmUI: scripts create, find and destroy GUI controls, read and move the
// mouse, query keys and buttons, scale the UI and write the GUI tree out as script; and the
// handle class KelmUI.KelmUIObject over one control. A handle holds its control weakly: once the
// control is destroyed every entry does nothing and gives its neutral value.
#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "scriptapi/ui/KelmScriptingUIElements.h"
#include "core/RefCounted.h"

#include <string>

struct lua_State;

namespace luabind
{
class object;
}

namespace KelmEngine
{
class CGUIBase;
class IObject;
class TextureEntity;
}
struct tagRECT;

namespace KelmScripting
{
class KelmObject;

class KelmUIObject
{
public:
    KelmUIObject() = default;
    explicit KelmUIObject(KelmEngine::CGUIBase* control);

    bool IsValid() const { return Control() != nullptr; }
    /** The control while it lives; null afterwards. */
    KelmEngine::CGUIBase* Control() const { return m_pObj.get(); }

    // identity, tree and layout
    std::string GetName() const;
    void SetName(const char* name);
    int GetID() const;
    void SetID(int id);
    std::string GetType() const;
    KelmUIObject GetParent() const;
    void SetParent(const KelmUIObject& parent);
    std::string GetPosition() const;
    void SetPosition(const char* text);
    int GetX() const;
    void SetX(int x);
    int GetY() const;
    void SetY(int y);
    int Width() const;
    void SetWidth(int width);
    int Height() const;
    void SetHeight(int height);
    bool GetVisible() const;
    void SetVisible(bool visible);
    bool GetEnabled() const;
    void SetEnabled(bool enabled);
    bool GetCanDrag() const;
    void SetCanDrag(bool value);
    int GetLifeTime() const;
    void SetLifeTime(int seconds);
    int GetZOrder() const;
    void SetZOrder(int zorder);
    float GetDepth() const;
    void SetDepth(float depth);
    float GetZDepth() const;
    void SetZDepth(float depth);
    bool GetReceiveDrag() const;
    void SetReceiveDrag(bool value);
    /** A container's pop-up mode (code 23 only); 0 for other controls. */
    int GetPopUp() const;
    void SetPopUp(int mode);
    std::string ToScript() const;

    void AddChild(const KelmUIObject& child);
    void AttachToRoot();
    /** Anchors the control to a live scene object (a dead handle does nothing), then
     * attaches a parentless control to the root. */
    void AttachTo3D1(const KelmObject& object);
    /** Anchors the control to the scene object of that name, then attaches a parentless
     * control to the root. */
    void AttachTo3D2(const char* objectName);
    KelmUIObject GetChild(const char* name) const;
    KelmUIObject GetChildAt(int index) const;
    int GetChildCount() const;
    KelmUIObject GetChildByID(int id) const;
    KelmUIObject GetChildByName(const char* name) const;
    /** A list box's items; the children of other containers. */
    void RemoveAll();
    /** Marks the whole control for drawing again. */
    void InvalidateRect();
    void UpdateRect();
    void BringToFront();
    void BringToBack();
    void SetTopLevel(bool value);
    void Reposition(const char* alignment, int x, int y, int width, int height);
    void SetSize(int width, int height);
    void GetAbsPosition(float* x, float* y, float* width, float* height, float* z) const;
    void Focus();
    void LostFocus();
    /** Reflection over the control's attribute fields. */
    KelmAttributeObject GetAttributeObject() const;
    luabind::object GetField(const char* name, const luabind::object& defaultValue) const;
    void SetField(const char* name, const luabind::object& value);
    void CallField(const char* name);

    // appearance
    KelmUIFont GetFontByName(const char* name) const;
    KelmUIFont GetFontByIndex(int index) const;
    KelmUITexture GetTexture(const luabind::object& nameOrAny) const;
    std::string GetColor() const;
    void SetColor(const char* text);
    std::string GetColorMask() const;
    void SetColorMask(const char* text);
    float GetRotation() const;
    void SetRotation(float rotation);
    float GetScalingX() const;
    void SetScalingX(float value);
    float GetScalingY() const;
    void SetScalingY(float value);
    float GetTranslationX() const;
    void SetTranslationX(float value);
    float GetTranslationY() const;
    void SetTranslationY(float value);
    int GetSpacing() const;
    void SetSpacing(int spacing);
    float GetTextScale() const;
    void SetTextScale(float scale);
    int GetAnimationStyle() const;
    void SetAnimationStyle(int style);
    bool GetUseTextShadow() const;
    void SetUseTextShadow(bool value);
    bool GetFastRender() const;
    void SetFastRender(bool value);
    std::string GetFontString() const;
    /** "face;size;weight": the font of that key, loaded when new, on the control's text fonts. */
    void SetFontString(const char* text);
    std::string GetBGImage() const;
    /** A texture text, or a nine-tile text "file:left top toRight toBottom". */
    void SetBGImageStr(const char* text);
    void SetBGImage1(const luabind::object& value);
    void SetBGImage2(const char* file, int x, int y, int width, int height);
    void SetNineElementBG(const char* image, int left, int top, int toRight, int toBottom);
    KelmUIFont CreateFont(const char* name, const char* fontKey);
    /** Texture element 0 of a button, element 1 of a slider, as an image text. */
    std::string GetBtnImage() const;
    /** "file;left top width height" on those elements in every state, on the artwork layer. */
    void SetBtnImage1(const luabind::object& value);
    /** The background from a texture asset handle (kind 1), optionally with a rectangle. */
    void SetBGImageAsset(const KelmAssetObject& asset);
    void SetBGImageAndRect(const KelmAssetObject& asset, int x, int y, int width, int height);
    std::string GetHighlightStyle() const;
    void SetHighlightStyle(const char* name);
    std::string GetCursor() const;
    void SetCursor1(const luabind::object& file);
    void SetCursor3(const char* file, int hotX, int hotY);
    void ApplyAnim();
    void SetRotOriginOffset(float x, float y);
    void GetRotOriginOffset(float* x, float* y) const;
    void CloneState(const char* state);
    void SetActiveLayer(const char* layer);
    bool HasLayer(const char* layer) const;
    void SetCurrentState(const char* state);
    KelmUITexture CreateTexture(const char* name, const char* textureText);

    // event scripts
    void SetEventScript(unsigned int eventId, const luabind::object& text);
    std::string GetEventScript(unsigned int eventId) const;
    void ActivateScript(const char* eventName);

    // text and control-specific entries
    std::string GetText() const;
    void SetText1(const luabind::object& text);
    bool GetReadOnly() const;
    void SetReadOnly(bool value);
    int GetCaretPosition() const;
    void SetCaretPosition(int position);
    int GetTextSize() const;
    void AddTextItem(const char* text);
    int GetValue() const;
    void SetValue(int value);
    bool GetScrollable() const;
    void SetScrollable(bool value);
    /** The text with a colour text "r g b" (0..1 each) and a font argument that is not used. */
    void SetText3(const char* text, const luabind::object& colour, const luabind::object& font);
    void SetText2(const char* text, const luabind::object& colour);
    /** "c_S2T": simplified to traditional characters; other "c_" translators set the text as
     * given; any other translator sets nothing (text and button controls). */
    void SetTextAutoTranslate(const char* text, const char* translator);
    void DoAutoSize();
    void GetTextLineSize(int* width, int* height);
    bool GetAutoSize() const;
    void SetAutoSize(bool value);
    bool IsModified() const;
    std::string GetPasswordChar() const;
    void SetPasswordChar(const char* text);
    int GetFirstVisibleCharIndex() const;
    int GetPriorWordPos(int position, int defaultPosition);
    int GetNextWordPos(int position, int defaultPosition);
    void CPtoXY(int position, bool trailing, int defaultX, int defaultY, int* x, int* y);
    void XYtoCP(int x, int y, int defaultPosition, int defaultTrailing, int* position, int* trailing);
    bool GetMultipleSelect() const;
    void SetMultipleSelect(bool value);
    bool GetWordbreak() const;
    void SetWordbreak(bool value);
    int GetItemHeight() const;
    void SetItemHeight(int height);
    void RemoveItem(int index);
    int GetScrollbarWidth() const;
    void SetScrollbarWidth(int width);
    bool GetFixedThumb() const;
    void SetFixedThumb(bool value);
    int GetThumbSize() const;
    void SetThumbSize(int size);
    void SetTrackRange(int start, int end);
    void GetTrackRange(int* start, int* end) const;
    void SetPageSize(int size);
    void SetStep(int step);
    int GetStep() const;
    void SetBindingObj(const KelmUIObject& target);
    void SetDefault(bool value);
    std::string GetToolTip() const;
    void SetToolTip(const luabind::object& text);

private:
    void SetBGImage_(KelmEngine::TextureEntity* texture, const tagRECT* rect);
    void SetBGFile(const std::string& file, const tagRECT* rect);

    KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::CGUIBase> m_pObj;
};

/** The static functions behind the namespace. */
class KelmUI
{
public:
    static void PlaySound(const char* name, bool loop);
    static void StopSound(const char* name);
    static void Destroy(const char* name);
    static void Destroy1(int id);
    static void DestroyUIObject(const KelmUIObject& handle);
    static void AddDragReceiver(const char* name);
    static void PostDestroy(const char* name);
    static KelmUIObject GetUIObject_any(const luabind::object& nameOrId);
    static KelmUIObject GetUIObjectAtPoint(int x, int y);
    static KelmUIObject GetTopLevelControl();
    static void GetMousePosition(int* x, int* y);
    static void SetMousePosition(float x, float y);
    static bool IsKeyPressed(int key);
    static bool IsMousePressed(int button);
    static void SetCursorText(const char* text);
    static void SetCursorTexture(const char* texture, const char* colour, float alpha);
    static void SetCursorFont(const char* font, const char* colour, float alpha);
    static void SetCursorFromFile(const char* file, int hotX, int hotY);
    static void SetCursorFromFile_(const char* file);
    static std::string GetCursorFile();
    static bool GetUseSystemCursor();
    static void SetUseSystemCursor(bool use);
    static std::string ToScript();
    /** Writes ToScript to a file the scripts may write (the writable-path test); false with a
     * log line when it cannot be opened or written. */
    static bool SaveLayout(const char* path);
    static KelmUIObject CreateUIObject(const char* type, const char* name, const char* alignment, int left, int top, int width, int height);
    static KelmUIObject GetDefaultObject(const char* type);
    static void SetDesignTime(bool design);
    static void ShowCursor(bool show);
    static void ResetUI();
    static bool SetHighlightParam(const char* highlight, const char* parameter, const char* value);
    static bool IsMouseLocked();
    static bool GetIMEOpenStatus();
    static void SetIMEOpenStatus(bool open);
    static void SetUIScale(float x, float y);
    static void SetMinimumScreenSize(int width, int height, bool refresh);
    static void SetMaximumScreenSize(int width, int height, bool refresh);
    static void LockMouse(bool lock);
};

/** Registers the namespace "KelmUI" with its handle class in a scripting state. */
void RegisterKelmUI(lua_State* L);
} // namespace KelmScripting
