/*
 * Edits the look of a control through two selections: a layer is made active, a state is made
 * current, and element calls then land in that state of that layer. The state keeps its elements
 * in vectors, with maps from names to positions in them. The resource also remembers the selected
 * state itself, so a layer activated later takes it over. Layers are created on first activation;
 * until one is active, element calls return null or do nothing. Cloning gives the target its own
 * layers, and ToScript writes the same selections out as script calls.
 */
#include "gui/resource/GUIResource.h"

#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		// Indexed by the LAYER_ values, so the order must follow that enum. GetLayerIDByName
		// compares against its own literals, which have to stay in step with these.
		const char* const kLayerNames[3] = {"artwork", "overlay", "background"};
		// Indexed by GUIResourceState, where pressed is 1 and highlight is 2. StateIDByName
		// returns the position found here as the state, so reordering the names would change which
		// state a name selects.
		const char* const kStateNames[4] = {"normal", "pressed", "highlight", "disabled"};
		/** The order in which a layer writes its states. */
		const int kScriptStateOrder[4] = {GUIResourceState_Normal, GUIResourceState_Highlight, GUIResourceState_Pressed,
			GUIResourceState_Disabled};

		bool IsEmptyName(const char* name) { return !name || name[0] == '\0'; }

		// Keeps one list slot per name. Adding "a", "b" and then "a" again overwrites slot 0 and
		// leaves two elements. The returned pointer points into the vector, so a later add or
		// padding that grows the list can invalidate it.
		template <class E>
		E* AddNamed(std::vector<E>& list, std::map<std::string, int>& names, const E* element, const char* name)
		{
			if (!element || IsEmptyName(name))
				return nullptr;
			auto it = names.find(name);
			// The lists and maps are public members, so a stored index is checked against the list
			// before use. One that no longer fits is replaced by a fresh append below.
			if (it != names.end() && it->second >= 0 && it->second < static_cast<int>(list.size()))
			{
				list[static_cast<size_t>(it->second)] = *element;
				return &list[static_cast<size_t>(it->second)];
			}
			list.push_back(*element);
			names[name] = static_cast<int>(list.size()) - 1;
			return &list.back();
		}

		// Stores a copy at an exact position and leaves gaps as default elements. The result
		// points into the vector and lasts only until the list grows again.
		template <class E>
		E* SetAt(std::vector<E>& list, const E* element, int index)
		{
			if (!element || index < 0 || index > GUIStateElement::MaxElementIndex)
				return nullptr;
			if (index < static_cast<int>(list.size()))
			{
				list[static_cast<size_t>(index)] = *element;
				return &list[static_cast<size_t>(index)];
			}
			// Resizing to the index itself, not one past it, makes the push land exactly there:
			// with 2 elements and index 5, slots 2 to 4 are filled with defaults and the element
			// becomes slot 5.
			list.resize(static_cast<size_t>(index));
			list.push_back(*element);
			return &list.back();
		}

		template <class E>
		E* ByIndex(std::vector<E>& list, int index)
		{
			return (index >= 0 && index < static_cast<int>(list.size())) ? &list[static_cast<size_t>(index)] : nullptr;
		}

		template <class E>
		E* ByName(std::vector<E>& list, const std::map<std::string, int>& names, const char* name)
		{
			// The map lookup builds a std::string from the name, which must not be done from a
			// null pointer.
			if (!name)
				return nullptr;
			auto it = names.find(name);
			return it == names.end() ? nullptr : ByIndex(list, it->second);
		}
	}

	// ---- GUIStateElement ----

	GUITextureElement* GUIStateElement::AddElement(const GUITextureElement* e, const char* name)
	{
		return AddNamed(textureElements, textureNames, e, name);
	}
	GUIFontElement* GUIStateElement::AddElement(const GUIFontElement* e, const char* name)
	{
		return AddNamed(fontElements, fontNames, e, name);
	}
	GUITextureElement* GUIStateElement::SetElement(const GUITextureElement* e, int index) { return SetAt(textureElements, e, index); }
	GUIFontElement* GUIStateElement::SetElement(const GUIFontElement* e, int index) { return SetAt(fontElements, e, index); }
	GUITextureElement* GUIStateElement::GetTextureElement(int index) { return ByIndex(textureElements, index); }
	GUITextureElement* GUIStateElement::GetTextureElement(const char* name) { return ByName(textureElements, textureNames, name); }
	GUIFontElement* GUIStateElement::GetFontElement(int index) { return ByIndex(fontElements, index); }
	GUIFontElement* GUIStateElement::GetFontElement(const char* name) { return ByName(fontElements, fontNames, name); }

	// Replaces the target's contents rather than merging. Lists and maps go together because the
	// maps hold positions in the lists.
	void GUIStateElement::Clone(GUIStateElement* target) const
	{
		if (!target || target == this)
			return;
		target->fontElements = fontElements;
		target->textureElements = textureElements;
		target->fontNames = fontNames;
		target->textureNames = textureNames;
	}

	// The maps are cleared along with the lists, since a name left behind would refer to a
	// position that is gone or later taken by another element.
	void GUIStateElement::init()
	{
		fontElements.clear();
		textureElements.clear();
		fontNames.clear();
		textureNames.clear();
	}

	// ---- GUILAYER ----

	GUITextureElement* GUILAYER::AddElement(const GUITextureElement* e, const char* name)
	{
		// A new layer has no current state until the resource selects one, so this call and the
		// three after it return null before then.
		return currentState ? currentState->AddElement(e, name) : nullptr;
	}
	GUIFontElement* GUILAYER::AddElement(const GUIFontElement* e, const char* name)
	{
		return currentState ? currentState->AddElement(e, name) : nullptr;
	}
	GUITextureElement* GUILAYER::SetElement(const GUITextureElement* e, int index)
	{
		return currentState ? currentState->SetElement(e, index) : nullptr;
	}
	GUIFontElement* GUILAYER::SetElement(const GUIFontElement* e, int index)
	{
		return currentState ? currentState->SetElement(e, index) : nullptr;
	}

	// Leaves the target's currentState as it is: that pointer refers to an entry of a layer's own
	// states array, and copying it would tie the target to this layer's memory.
	void GUILAYER::Clone(GUILAYER* target) const
	{
		if (!target)
			return;
		if (target != this)
		{
			for (int i = 0; i < 4; ++i)
				states[i].Clone(&target->states[i]);
			target->drawingRects = drawingRects;
		}
		target->layerType = layerType;
	}

	// Writes a state selection for all four states, even empty ones, followed by that state's
	// textures and then its fonts. Each element is given its list position. The text names no
	// layer, so it relies on the layer selection that CGUIResource::ToScript writes before it.
	std::string GUILAYER::ToScript() const
	{
		std::string out;
		for (int state : kScriptStateOrder)
		{
			out += "__res1:SetCurrentState(\"";
			out += kStateNames[state];
			out += "\");\n";
			const GUIStateElement& s = states[state];
			for (size_t i = 0; i < s.textureElements.size(); ++i)
				out += s.textureElements[i].ToScript(static_cast<int>(i));
			for (size_t i = 0; i < s.fontElements.size(); ++i)
				out += s.fontElements[i].ToScript(static_cast<int>(i));
		}
		return out;
	}

	// ---- CGUIResource ----

	CGUIResource::~CGUIResource()
	{
		// activeLayer only refers to one of these three layers, so it is not deleted separately.
		delete artwork;
		delete overlay;
		delete background;
	}

	// There is no reference count here: one call destroys the object. It must have been created
	// with new, and no pointer to it or its layers may be used afterwards.
	int CGUIResource::Release()
	{
		delete this;
		return 0;
	}

	const char* CGUIResource::LayerName(int layer) { return (layer >= 0 && layer < 3) ? kLayerNames[layer] : kLayerNames[0]; }
	const char* CGUIResource::StateName(int state) { return (state >= 0 && state < 4) ? kStateNames[state] : kStateNames[0]; }

	// Returns a reference to the member pointer so that SetActiveLayer and Clone can fill or
	// replace the layer. An id that is neither overlay nor background means artwork, as in
	// layerAt; the two must agree.
	GUILAYER*& CGUIResource::layerSlot(int layer)
	{
		if (layer == LAYER_OVERLAY)
			return overlay;
		if (layer == LAYER_BACKGROUND)
			return background;
		return artwork;
	}

	GUILAYER* CGUIResource::layerAt(int layer) const
	{
		if (layer == LAYER_OVERLAY)
			return overlay;
		if (layer == LAYER_BACKGROUND)
			return background;
		return artwork;
	}

	// Creates the layer if needed and makes it active. Pointers into its states stay valid while
	// the layer lives, because it is allocated once and its states are a plain array inside it.
	GUILAYER* CGUIResource::SetActiveLayer(int layer)
	{
		GUILAYER*& slot = layerSlot(layer);
		if (!slot)
		{
			slot = new GUILAYER();
			slot->currentState = &slot->states[GUIResourceState_Normal];
		}
		activeLayer = slot;
		// Carries the resource's state over to the layer, so switching layers keeps, say,
		// "pressed" selected. SetCurrentState stores its value unchecked, hence the range test;
		// outside it, the layer keeps the state it had.
		if (currentState >= 0 && currentState < 4)
			activeLayer->currentState = &activeLayer->states[currentState];
		return activeLayer;
	}

	// Matching is case-sensitive. A null or empty name means artwork without a warning, while an
	// unknown one is logged first.
	CGUIResource::GUI_RESOURCE_LAYER_ENUM CGUIResource::GetLayerIDByName(const char* name)
	{
		if (IsEmptyName(name) || std::strcmp(name, "artwork") == 0)
			return LAYER_ARTWORK;
		if (std::strcmp(name, "background") == 0)
			return LAYER_BACKGROUND;
		if (std::strcmp(name, "overlay") == 0)
			return LAYER_OVERLAY;
		CLogger::GetSingleton().WriteFormated("warning: unknown layer name %s. LAYER_ARTWORK is used instead \r\n", name);
		return LAYER_ARTWORK;
	}

	GUILAYER* CGUIResource::SetActiveLayer(const char* name) { return SetActiveLayer(GetLayerIDByName(name)); }

	bool CGUIResource::HasLayer(int layer) const { return layerAt(layer) != nullptr; }
	// An unknown name is logged and then answered for the artwork layer, so true does not prove
	// that the name was valid.
	bool CGUIResource::HasLayer(const char* name) const { return HasLayer(GetLayerIDByName(name)); }

	// Also gives LAYER_ARTWORK when no layer is active; GetActiveLayerObject tells the two cases
	// apart.
	int CGUIResource::GetActiveLayer() const
	{
		if (activeLayer && activeLayer == background)
			return LAYER_BACKGROUND;
		if (activeLayer && activeLayer == overlay)
			return LAYER_OVERLAY;
		return LAYER_ARTWORK;
	}

	int CGUIResource::StateIDByName(const char* name, bool warn)
	{
		if (IsEmptyName(name))
			return GUIResourceState_Normal;
		for (int i = 0; i < 4; ++i)
			if (std::strcmp(name, kStateNames[i]) == 0)
				return i;
		if (warn)
			CLogger::GetSingleton().WriteFormated("warning: nState %s, is not a valid state.\n", name);
		return -1;
	}

	// An unknown name selects normal after the warning. The result is null if no layer is active,
	// but the state is still remembered for the next SetActiveLayer.
	GUILAYER* CGUIResource::SetCurrentState(const char* name)
	{
		const int state = StateIDByName(name, true);
		SetCurrentState(static_cast<GUIResourceState>(state < 0 ? GUIResourceState_Normal : state));
		return activeLayer;
	}

	// Unlike SetCurrentState, an empty or unknown name changes nothing here instead of standing
	// for normal. The copy replaces everything in the current state, names included.
	void CGUIResource::CloneState(const char* name)
	{
		if (IsEmptyName(name) || !activeLayer)
			return;
		const int state = StateIDByName(name, true);
		if (state < 0)
			return;
		GUIStateElement* source = &activeLayer->states[state];
		if (source != activeLayer->currentState)
			source->Clone(activeLayer->currentState);
	}

	void CGUIResource::SetDrawingRects(const tagRECT* rect, int index)
	{
		if (!rect || index < 0 || index > GUIStateElement::MaxElementIndex || !activeLayer)
			return;
		// Growing fills the gap with zero rectangles: index 3 on an empty list gives four entries,
		// of which 0 to 2 are zero. GetDrawingRects returns the same zero rectangle for an index
		// beyond the list.
		if (index >= static_cast<int>(activeLayer->drawingRects.size()))
			activeLayer->drawingRects.resize(static_cast<size_t>(index) + 1, tagRECT{0, 0, 0, 0});
		activeLayer->drawingRects[static_cast<size_t>(index)] = *rect;
	}

	void CGUIResource::SetLayerType(int type)
	{
		if (activeLayer)
			activeLayer->layerType = type;
	}

	GUITextureElement* CGUIResource::GetTextureElement(int index) { return current() ? current()->GetTextureElement(index) : nullptr; }
	GUITextureElement* CGUIResource::GetTextureElement(const char* name) { return current() ? current()->GetTextureElement(name) : nullptr; }
	GUIFontElement* CGUIResource::GetFontElement(int index) { return current() ? current()->GetFontElement(index) : nullptr; }
	GUIFontElement* CGUIResource::GetFontElement(const char* name) { return current() ? current()->GetFontElement(name) : nullptr; }

	GUITextureElement* CGUIResource::AddElement(const GUITextureElement* e, const char* name)
	{
		return (e && current()) ? current()->AddElement(e, name) : nullptr;
	}
	GUIFontElement* CGUIResource::AddElement(const GUIFontElement* e, const char* name)
	{
		return (e && current()) ? current()->AddElement(e, name) : nullptr;
	}
	void CGUIResource::SetElement(const GUITextureElement* e, int index)
	{
		if (e && current())
			current()->SetElement(e, index);
	}
	void CGUIResource::SetElement(const GUIFontElement* e, int index)
	{
		if (e && current())
			current()->SetElement(e, index);
	}

	void CGUIResource::SetTexture(const char* key, int index)
	{
		GUITextureElement* e = GetTextureElement(index);
		if (!e || IsEmptyName(key))
			return;
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		TextureEntity* texture = assets ? assets->GetTexture(key) : nullptr;
		// The element's own colour is passed back in because SetElement takes one along with the
		// texture. A failed lookup still gets here, with a null texture.
		e->SetElement(texture, nullptr, static_cast<uint32_t>(e->color));
	}

	void CGUIResource::SetFont(const char* key, int index)
	{
		GUIFontElement* e = GetFontElement(index);
		if (!e || IsEmptyName(key))
			return;
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		SpriteFontEntity* font = assets ? assets->GetFont(key) : nullptr;
		e->SetElement(font, static_cast<uint32_t>(e->color), e->format);
	}

	namespace
	{
		// Packed colours hold alpha in the top byte. WithRGB keeps it, so 0x80112233 with
		// 0xFF445566 gives 0x80445566. WithAlpha replaces it using the low 8 bits of its argument,
		// so an alpha of 0x1FF counts as 0xFF.
		uint32_t WithRGB(uint32_t packed, uint32_t rgb) { return (packed & 0xFF000000u) | (rgb & 0x00FFFFFFu); }
		uint32_t WithAlpha(uint32_t packed, uint32_t alpha) { return (packed & 0x00FFFFFFu) | ((alpha & 0xFFu) << 24); }
	}

	void CGUIResource::SetTextureColor(uint32_t color, int index)
	{
		// The stored colour is packed, changed and converted back. Any alpha in the argument is
		// ignored; SetTextureTransparency is the way to change that.
		if (GUITextureElement* e = GetTextureElement(index))
			e->color = LinearColor(WithRGB(static_cast<uint32_t>(e->color), color));
	}

	void CGUIResource::SetFontColor(uint32_t color, int index)
	{
		if (GUIFontElement* e = GetFontElement(index))
			e->color = LinearColor(WithRGB(static_cast<uint32_t>(e->color), color));
	}

	void CGUIResource::SetTextureTransparency(uint32_t alpha, int index)
	{
		if (GUITextureElement* e = GetTextureElement(index))
			e->color = LinearColor(WithAlpha(static_cast<uint32_t>(e->color), alpha));
	}

	void CGUIResource::SetFontTransparency(uint32_t alpha, int index)
	{
		if (GUIFontElement* e = GetFontElement(index))
			e->color = LinearColor(WithAlpha(static_cast<uint32_t>(e->color), alpha));
	}

	void CGUIResource::SetFontFormat(uint32_t format, int index)
	{
		if (GUIFontElement* e = GetFontElement(index))
			e->format = format;
	}

	// The disabled state, drawing rectangles and layer types survive. Layers are emptied, not
	// deleted, so pointers to them stay valid, but pointers to the cleared elements do not.
	void CGUIResource::Clear()
	{
		for (GUILAYER* layer : {artwork, overlay, background})
		{
			if (!layer)
				continue;
			for (int state : {GUIResourceState_Normal, GUIResourceState_Pressed, GUIResourceState_Highlight})
				layer->states[state].init();
			layer->currentState = &layer->states[GUIResourceState_Normal];
		}
		// Must come before SetActiveLayer, which applies the remembered state to the layer. That
		// call also creates the artwork layer if there was none.
		currentState = GUIResourceState_Normal;
		SetActiveLayer(LAYER_ARTWORK);
		SetCurrentState(GUIResourceState_Normal);
	}

	void CGUIResource::Clone(IObject* target) const
	{
		// Yields null for a null target as well as for an object of another type, and both are
		// ignored.
		CGUIResource* other = dynamic_cast<CGUIResource*>(target);
		if (!other || other == this)
			return;
		other->currentState = currentState;
		// The target's active layer is one of those deleted below, so it is reset first and set
		// again only when the counterpart of this resource's active layer is copied.
		other->activeLayer = nullptr;
		for (int layer : {LAYER_ARTWORK, LAYER_OVERLAY, LAYER_BACKGROUND})
		{
			GUILAYER* mine = layerAt(layer);
			GUILAYER*& theirs = other->layerSlot(layer);
			// Old layers of the target go even where this resource has none, so pointers taken
			// from the target earlier become invalid.
			delete theirs;
			theirs = nullptr;
			if (!mine)
				continue;
			theirs = new GUILAYER();
			mine->Clone(theirs);
			if (mine == activeLayer)
				other->activeLayer = theirs;
		}
	}

	// The caller owns the copy and ends it with Release.
	IObject* CGUIResource::Clone() const
	{
		CGUIResource* copy = new CGUIResource();
		Clone(copy);
		return copy;
	}

	// The option is ignored. Absent layers are skipped, so running the script does not create
	// them.
	std::string CGUIResource::ToScript(int) const
	{
		std::string out;
		for (int layer : {LAYER_ARTWORK, LAYER_OVERLAY, LAYER_BACKGROUND})
		{
			const GUILAYER* l = layerAt(layer);
			if (!l)
				continue;
			out += "__res1:SetActiveLayer(\"";
			out += kLayerNames[layer];
			out += "\");\n";
			out += l->ToScript();
		}
		return out;
	}

	void SetElementHelper(const char* textureText, CGUIResource* resource, int index)
	{
		if (!textureText || !resource)
			return;
		std::string file;
		RECT rect{0, 0, 0, 0};
		const RECT* r = StringHelper::GetImageAndRect(textureText, file, &rect);
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		// The file name serves as both of the first two arguments. If nothing loads, the function
		// returns and the element already at the index stays as it was.
		TextureEntity* texture = (assets && !file.empty()) ? assets->LoadTexture(file, file, TextureEntity::StaticTexture) : nullptr;
		if (!texture)
			return;
		GUITextureElement element;
		element.SetElement(texture, r, 0xFFFFFFFFu);
		resource->SetElement(&element, index);
	}
}
