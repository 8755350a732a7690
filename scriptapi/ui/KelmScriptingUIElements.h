#pragma once
// The script handles KelmUI.KelmUIFont and KelmUI.KelmUITexture of one font or texture element
// of a control's resource. A handle holds its control weakly and names the element by layer,
// state and index, looked up again on every use: once the control is destroyed, or the element
// is gone, reads give the neutral value and writes do nothing.
#include "core/RefCounted.h"

#include <string>

namespace KelmEngine
{
class CGUIBase;
class GUIFontElement;
class GUITextureElement;
class IObject;
}

namespace KelmScripting
{
/** Where an element lives: a control's layer, state and element index. */
class KelmUIElementRef
{
public:
    KelmUIElementRef() = default;
    KelmUIElementRef(KelmEngine::CGUIBase* control, int layer, int state, int index);
    KelmEngine::GUIFontElement* Font() const;
    KelmEngine::GUITextureElement* Texture() const;

private:
    KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::CGUIBase> m_control;
    int m_layer = 0;
    int m_state = 0;
    int m_index = -1;
};

class KelmUIFont
{
public:
    KelmUIFont() = default;
    explicit KelmUIFont(const KelmUIElementRef& ref) : m_ref(ref) {}
    bool IsValid() const { return m_ref.Font() != nullptr; }
    unsigned int GetTransparency() const;
    void SetTransparency(unsigned int alpha);
    std::string GetColor() const;
    void SetColor(const char* text);
    std::string GetFont() const;
    void SetFont(const char* name);
    unsigned int GetFormat() const;
    void SetFormat(unsigned int format);

private:
    KelmUIElementRef m_ref;
};

class KelmUITexture
{
public:
    KelmUITexture() = default;
    explicit KelmUITexture(const KelmUIElementRef& ref) : m_ref(ref) {}
    bool IsValid() const { return m_ref.Texture() != nullptr; }
    unsigned int GetTransparency() const;
    void SetTransparency(unsigned int alpha);
    std::string GetColor() const;
    void SetColor(const char* text);
    std::string GetTexture() const;
    void SetTexture(const char* text);
    std::string GetRect() const;
    void SetRect(const char* text);

private:
    KelmUIElementRef m_ref;
};
} // namespace KelmScripting
