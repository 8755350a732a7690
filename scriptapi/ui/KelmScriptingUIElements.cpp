// KelmUIFont and KelmUITexture: font and texture elements of a control's resource.
#include "scriptapi/ui/KelmScriptingUIElements.h"

#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/GUIBase.h"
#include "gui/resource/GUIResource.h"
#include "math/Color.h"
#include "painter/GUIElements.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cstdio>

using namespace KelmEngine;

namespace KelmScripting
{
namespace
{
/** The layer of the resource without changing which layer and state are active. */
GUILAYER* LayerOf(CGUIResource* resource, int layer)
{
    // The test comes before any switch, so a null resource or an absent layer leaves the resource
    // untouched.
    if (!resource || !resource->HasLayer(layer))
        return nullptr;
    // SetActiveLayer doubles as the lookup here, since it returns the layer it switches to. The
    // active layer and state are therefore saved first and put back afterwards, the state last.
    // Without this, reading a script property would change which layer and state the control has
    // active.
    const int active = resource->GetActiveLayer();
    const GUIResourceState state = resource->GetCurrentState();
    GUILAYER* found = resource->SetActiveLayer(layer);
    resource->SetActiveLayer(active);
    resource->SetCurrentState(state);
    return found;
}

/** Red, green, blue and alpha read as up to four integers; those not read stay 255. */
int ReadChannels(const char* text, unsigned int out[4])
{
    // Channels that the text leaves out keep 255, so "12 34" gives 12, 34, 255, 255 and the count
    // 2. Null text skips the parse and gives four times 255 with the count 0.
    int v[4] = {255, 255, 255, 255};
    const int n = text ? std::sscanf(text, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]) : 0;
    // Masking keeps the low eight bits and does not clamp: 300 becomes 44 and -1 becomes 255.
    // Packed relies on channels that fit in a byte.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned int>(v[i]) & 0xFFu;
    // sscanf returns a negative EOF for text that ends before the first number, such as an empty
    // string; callers see that as 0 channels read.
    return n < 0 ? 0 : n;
}

// The packed form holds alpha in the top byte, then red, green and blue, so 0xFF102030 gives "16
// 32 48". Alpha is left out of the text; scripts read it through GetTransparency.
std::string RGBText(const LinearColor& colour)
{
    const uint32_t c = static_cast<uint32_t>(colour);
    return std::to_string((c >> 16) & 0xFFu) + " " + std::to_string((c >> 8) & 0xFFu) + " " + std::to_string(c & 0xFFu);
}

// Swaps only the top byte and keeps the three colour bytes. An alpha above 255 wraps: 256 gives 0.
LinearColor WithAlpha(const LinearColor& colour, unsigned int alpha)
{
    const uint32_t c = static_cast<uint32_t>(colour);
    return LinearColor(Color((c & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24)));
}

// Nothing is masked here, so each argument must be 0 to 255; a larger value would spill into the
// channel above it. 1, 2, 3 with alpha 255 packs to 0xFF010203.
LinearColor Packed(unsigned int r, unsigned int g, unsigned int b, unsigned int a)
{
    return LinearColor(Color((a << 24) | (r << 16) | (g << 8) | b));
}
} // namespace

// Layer, state and index are stored unchecked, because the resource can change later; Font and
// Texture check them on each lookup. A null control leaves the weak pointer empty, and both
// lookups then return null.
KelmUIElementRef::KelmUIElementRef(CGUIBase* control, int layer, int state, int index)
    : m_layer(layer), m_state(state), m_index(index)
{
    if (control)
        m_control = control;
}

// Resolves the handle anew: control, then layer, then state 0 to 3, then index. The result points
// into the layer's own element container, so use it at once and do not keep it, as a change to
// that container can invalidate it. The default index of -1 is refused here.
GUIFontElement* KelmUIElementRef::Font() const
{
    CGUIBase* c = m_control.get();
    GUILAYER* layer = c ? LayerOf(c->GetResource(), m_layer) : nullptr;
    if (!layer || m_state < 0 || m_state > 3 || m_index < 0)
        return nullptr;
    // This has to be a reference: with a copy, the returned address would dangle and writes would
    // miss the control.
    auto& elements = layer->states[m_state].fontElements;
    return m_index < static_cast<int>(elements.size()) ? &elements[static_cast<size_t>(m_index)] : nullptr;
}

// Follows the same steps as Font but indexes the state's texture elements, so the same layer,
// state and index name a different element here.
GUITextureElement* KelmUIElementRef::Texture() const
{
    CGUIBase* c = m_control.get();
    GUILAYER* layer = c ? LayerOf(c->GetResource(), m_layer) : nullptr;
    if (!layer || m_state < 0 || m_state > 3 || m_index < 0)
        return nullptr;
    auto& elements = layer->states[m_state].textureElements;
    return m_index < static_cast<int>(elements.size()) ? &elements[static_cast<size_t>(m_index)] : nullptr;
}

// ---- KelmUIFont ----

unsigned int KelmUIFont::GetTransparency() const
{
    // A result of 0 can mean a fully transparent element or no element at all; IsValid tells the
    // two apart.
    const GUIFontElement* e = m_ref.Font();
    return e ? (static_cast<uint32_t>(e->color) >> 24) : 0;
}

void KelmUIFont::SetTransparency(unsigned int alpha)
{
    if (GUIFontElement* e = m_ref.Font())
        e->color = WithAlpha(e->color, alpha);
}

std::string KelmUIFont::GetColor() const
{
    const GUIFontElement* e = m_ref.Font();
    return e ? RGBText(e->color) : "";
}

void KelmUIFont::SetColor(const char* text)
{
    GUIFontElement* e = m_ref.Font();
    if (!e)
        return;
    unsigned int v[4];
    // With an old alpha of 128, "10 20 30" keeps 128, "10 20 30 40" sets 40, and "10 20" gives
    // blue and alpha 255. Null or unreadable text gives opaque white.
    const int n = ReadChannels(text, v);
    // three numbers keep the alpha; any other count replaces the whole colour
    e->color = Packed(v[0], v[1], v[2], n == 3 ? static_cast<uint32_t>(e->color) >> 24 : v[3]);
}

std::string KelmUIFont::GetFont() const
{
    const GUIFontElement* e = m_ref.Font();
    return (e && e->font) ? e->font->GetKey() : "";
}

void KelmUIFont::SetFont(const char* name)
{
    GUIFontElement* e = m_ref.Font();
    if (!e || !name)
        return;
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    // The element's present colour and format are passed back in, so that only the font is meant
    // to change. A failed lookup passes null, and the check below then logs the name.
    e->SetElement(assets ? assets->GetFont(name) : nullptr, static_cast<uint32_t>(e->color), e->format);
    if (!e->font)
        CLogger::GetSingleton().WriteFormated("error: Font %s does not exist\n", name);
}

unsigned int KelmUIFont::GetFormat() const
{
    const GUIFontElement* e = m_ref.Font();
    return e ? e->format : 0;
}

void KelmUIFont::SetFormat(unsigned int format)
{
    if (GUIFontElement* e = m_ref.Font())
        e->format = format;
}

// ---- KelmUITexture ----

unsigned int KelmUITexture::GetTransparency() const
{
    const GUITextureElement* e = m_ref.Texture();
    return e ? (static_cast<uint32_t>(e->color) >> 24) : 0;
}

void KelmUITexture::SetTransparency(unsigned int alpha)
{
    if (GUITextureElement* e = m_ref.Texture())
        e->color = WithAlpha(e->color, alpha);
}

std::string KelmUITexture::GetColor() const
{
    const GUITextureElement* e = m_ref.Texture();
    return e ? RGBText(e->color) : "";
}

void KelmUITexture::SetColor(const char* text)
{
    GUITextureElement* e = m_ref.Texture();
    if (!e)
        return;
    unsigned int v[4];
    // The count is ignored, unlike in KelmUIFont::SetColor: "10 20 30" makes the texture opaque,
    // whatever alpha it had before.
    ReadChannels(text, v);
    e->color = Packed(v[0], v[1], v[2], v[3]);
}

std::string KelmUITexture::GetTexture() const
{
    const GUITextureElement* e = m_ref.Texture();
    return (e && e->texture) ? e->texture->GetKey() : "";
}

void KelmUITexture::SetTexture(const char* text)
{
    GUITextureElement* e = m_ref.Texture();
    if (!e || !text)
        return;
    const std::string t = text;
    const size_t colon = t.find(':');
    // Text whose first colon has something before it is refused with a warning, and the element
    // keeps its texture. A colon in the first position does not trigger this.
    if (colon != std::string::npos && colon > 0)
    {
        CLogger::GetSingleton().WriteFormated("warning: KelmUITexture.SetTexture() with 9 tile \":\" is not supported yet. \n");
        return;
    }
    std::string file;
    RECT rect{0, 0, 0, 0};
    // Splits the text into a file name and an optional rectangle; a non-null result is taken to
    // mean that a rectangle was given.
    const bool hasRect = StringHelper::GetImageAndRect(t, file, &rect) != nullptr;
    CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
    TextureEntity* texture = nullptr;
    const size_t known = file.find("(n)");
    // The marker "(n)" chooses GetTexture instead of LoadTexture. It is cut out before the lookup,
    // so "a(n).png" is looked up, and reported if absent, as "a.png".
    if (known != std::string::npos)
    {
        file.erase(known, 3);
        texture = assets ? assets->GetTexture(file) : nullptr;
    }
    else if (assets)
        texture = assets->LoadTexture(file, file, TextureEntity::StaticTexture);
    // A missing texture is logged but does not end the call: SetElement still runs, with a null
    // texture and the old colour.
    if (!texture)
        CLogger::GetSingleton().WriteFormated("error: texture %s does not exist\n", file.c_str());
    const tagRECT r{rect.left, rect.top, rect.right, rect.bottom};
    e->SetElement(texture, hasRect ? &r : nullptr, static_cast<uint32_t>(e->color));
}

std::string KelmUITexture::GetRect() const
{
    const GUITextureElement* e = m_ref.Texture();
    if (!e)
        return "";
    // The element stores edges while scripts see position and size: edges 10, 20, 110, 70 read as
    // "10 20 100 50", the form that SetRect takes.
    return std::to_string(e->rect.left) + " " + std::to_string(e->rect.top) + " " + std::to_string(e->rect.right - e->rect.left) + " " +
           std::to_string(e->rect.bottom - e->rect.top);
}

void KelmUITexture::SetRect(const char* text)
{
    GUITextureElement* e = m_ref.Texture();
    int x = 0, y = 0, w = 0, h = 0;
    // All four numbers must be read, otherwise the old rectangle stays whole. Width and height are
    // turned back into right and bottom edges.
    if (e && text && std::sscanf(text, "%d %d %d %d", &x, &y, &w, &h) == 4)
        e->rect = tagRECT{x, y, x + w, y + h};
}
} // namespace KelmScripting
