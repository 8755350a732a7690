#pragma once

#include "core/IObject.h"
#include "painter/GUIElements.h"
#include "util/WinTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** The visual states of a control. */
	enum GUIResourceState : int
	{
		GUIResourceState_Normal = 0,
		GUIResourceState_Pressed = 1,
		GUIResourceState_Highlight = 2,
		GUIResourceState_Disabled = 3,
	};

	/** The texture and font elements of one state, in order and by name. */
	class GUIStateElement
	{
	public:
		/** Indices above this are refused: a state holds a handful of elements, and padding up
		 * to an index given by a script must not allocate without bound. */
		static constexpr int MaxElementIndex = 4095;

		/** Overwrites the element of that name, or appends it under the name; null for a null
		 * element or an empty name. */
		GUITextureElement* AddElement(const GUITextureElement* element, const char* name);
		GUIFontElement* AddElement(const GUIFontElement* element, const char* name);
		/** Overwrites the element at the index (name maps untouched), padding the list with new
		 * elements up to it; null for a null element or an index outside 0..MaxElementIndex. */
		GUITextureElement* SetElement(const GUITextureElement* element, int index);
		GUIFontElement* SetElement(const GUIFontElement* element, int index);

		GUITextureElement* GetTextureElement(int index);
		GUITextureElement* GetTextureElement(const char* name);
		GUIFontElement* GetFontElement(int index);
		GUIFontElement* GetFontElement(const char* name);

		void Clone(GUIStateElement* target) const;
		/** Empties both lists (releasing their assets) and both maps. */
		void init();

		std::vector<GUIFontElement> fontElements;
		std::vector<GUITextureElement> textureElements;
		std::map<std::string, int> fontNames;
		std::map<std::string, int> textureNames;
	};

	/** One layer: four states (indexed by GUIResourceState), the current one, the control's
	 * drawing rectangles and a layer type the controls give meaning to. */
	class GUILAYER
	{
	public:
		GUITextureElement* AddElement(const GUITextureElement* element, const char* name);
		GUIFontElement* AddElement(const GUIFontElement* element, const char* name);
		GUITextureElement* SetElement(const GUITextureElement* element, int index);
		GUIFontElement* SetElement(const GUIFontElement* element, int index);
		/** Copies the states, drawing rectangles and layer type (only the type onto itself). */
		void Clone(GUILAYER* target) const;
		std::string ToScript() const;

		GUIStateElement states[4];
		GUIStateElement* currentState = nullptr;
		std::vector<tagRECT> drawingRects;
		int layerType = 0;
	};

	/** A control's look: up to three layers (artwork, overlay, background), each with four
	 * states of texture and font elements. Element queries work on the active layer's current
	 * state; nothing falls back to another state or layer. Owns its layers. Main thread only. */
	class CGUIResource : public IObject
	{
	public:
		enum GUI_RESOURCE_LAYER_ENUM : int
		{
			LAYER_ARTWORK = 0,
			LAYER_OVERLAY = 1,
			LAYER_BACKGROUND = 2,
		};

		CGUIResource() = default;
		~CGUIResource() override;
		CGUIResource(const CGUIResource&) = delete;
		CGUIResource& operator=(const CGUIResource&) = delete;

		int Release() override;
		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		bool Equals(const IObject* obj) const override { return obj == this; }

		GUILAYER* SetActiveLayer(int layer = LAYER_ARTWORK);
		GUILAYER* SetActiveLayer(const char* name);
		static GUI_RESOURCE_LAYER_ENUM GetLayerIDByName(const char* name);
		bool HasLayer(int layer) const;
		bool HasLayer(const char* name) const;
		int GetActiveLayer() const;
		GUILAYER* GetActiveLayerObject() const { return activeLayer; }

		GUILAYER* SetCurrentState(const char* name);
		void SetCurrentState(GUIResourceState state)
		{
			currentState = state;
			if (activeLayer && state >= 0 && state < 4)
				activeLayer->currentState = &activeLayer->states[state];
		}
		GUIResourceState GetCurrentState() const { return currentState; }
		/** Copies the named state of the active layer over its current state. */
		void CloneState(const char* name);

		tagRECT GetDrawingRects(int index) const
		{
			if (!activeLayer || index < 0 || index >= static_cast<int>(activeLayer->drawingRects.size()))
				return tagRECT{0, 0, 0, 0};
			return activeLayer->drawingRects[static_cast<size_t>(index)];
		}
		void SetDrawingRects(const tagRECT* rect, int index);
		int GetLayerType() const { return activeLayer ? activeLayer->layerType : 0; }
		void SetLayerType(int type);

		GUITextureElement* GetTextureElement(int index);
		GUITextureElement* GetTextureElement(const char* name);
		GUIFontElement* GetFontElement(int index);
		GUIFontElement* GetFontElement(const char* name);
		GUITextureElement* AddElement(const GUITextureElement* element, const char* name);
		GUIFontElement* AddElement(const GUIFontElement* element, const char* name);
		void SetElement(const GUITextureElement* element, int index);
		void SetElement(const GUIFontElement* element, int index);

		/** Gives the element at the index the loaded texture of that key (whole texture, own colour). */
		void SetTexture(const char* key, int index);
		/** Gives the element at the index the loaded font of that key (format and colour kept). */
		void SetFont(const char* key, int index);
		void SetTextureColor(uint32_t color, int index);
		void SetFontColor(uint32_t color, int index);
		void SetTextureTransparency(uint32_t alpha, int index);
		void SetFontTransparency(uint32_t alpha, int index);
		void SetFontFormat(uint32_t format, int index);

		/** Asks the cache for what drawing the artwork layer touches first (the layer's current
		 * state and drawing rectangles, the normal state's texture elements); a hint only. */
		void PrefetchArtwork() const
		{
			if (const GUILAYER* layer = artwork)
			{
				__builtin_prefetch(&layer->currentState);
				__builtin_prefetch(layer->drawingRects.data());
				__builtin_prefetch(layer->states[0].textureElements.data());
			}
		}
		/** Empties the normal, pressed and highlight states of every layer; artwork, normal after. */
		void Clear();
		/** Script text that rebuilds the layers through the script variable __res1. */
		std::string ToScript(int option = 0) const;

		/** The state index of a name; -1 (after the warning) for an unknown one, normal for null or "". */
		static int StateIDByName(const char* name, bool warn);
		static const char* LayerName(int layer);
		static const char* StateName(int state);

	private:
		GUILAYER*& layerSlot(int layer);
		GUILAYER* layerAt(int layer) const;
		GUIStateElement* current() const { return activeLayer ? activeLayer->currentState : nullptr; }

		GUILAYER* background = nullptr;
		GUILAYER* artwork = nullptr;
		GUILAYER* overlay = nullptr;
		GUILAYER* activeLayer = nullptr;
		GUIResourceState currentState = GUIResourceState_Normal;
	};

	/** Loads the texture of a texture text (file name, optionally "#" or ";" and left, top,
	 * width, height) and sets it, with that rectangle or the whole texture and opaque white,
	 * at the index of the resource's current state. */
	void SetElementHelper(const char* textureText, CGUIResource* resource, int index);
}
