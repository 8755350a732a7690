/*
 * Draws animated highlights for GUI rectangles through the state's painter and keeps them in one
 * manager. A highlight loads its settings and images on first use into a resource of its own, then
 * advances its animation by the time given to Render and draws sprites from that resource. The
 * manager owns the highlights: some stored by style number, others cloned from existing ones and
 * stored by name. Callers draw at once with a rectangle and style, or queue instances for a later
 * Render. Cleaning up the world assets destroys the manager, and the next GetInstance builds a new
 * one.
 */
#include "gui/render/GUIHighlight.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "math/NumberCast.h"
#include "painter/Painter.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace KelmEngine
{
	namespace
	{
		KelmInfoCenter::IConfigManager* HighlightConfig() { return KelmInfoCenter::IConfigManager::GetInstance(); }

		// Overwrites value only when the configuration exists and has the item, so the value the
		// caller already holds serves as the default.
		void ConfigDouble(const char* item, float& value)
		{
			double v = 0.0;
			if (HighlightConfig() && HighlightConfig()->GetDoubleValue(item, &v, 0) == KelmInfoCenter::CONFIG_OK)
				value = static_cast<float>(v);
		}

		void ConfigInt(const char* item, int& value)
		{
			int v = 0;
			if (HighlightConfig() && HighlightConfig()->GetIntValue(item, &v, 0) == KelmInfoCenter::CONFIG_OK)
				value = v;
		}

		bool ConfigText(const char* item, std::string& value)
		{
			return HighlightConfig() && HighlightConfig()->GetTextValue(item, value, 0) == KelmInfoCenter::CONFIG_OK;
		}

		/** A parameter text as an integer (atoi's reading, saturated at the int range). */
		int ParamInt(const char* text)
		{
			const long long v = std::strtoll(text, nullptr, 10);
			return static_cast<int>(v > 2147483647LL ? 2147483647LL : (v < -2147483648LL ? -2147483648LL : v));
		}

		float ParamFloat(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

		/** An int from a float product, saturated (and 0 for NaN) instead of undefined. */
		int SaturatingInt(double v)
		{
			// NaN is the one value unequal to itself; it has to be caught here because it would
			// pass both range tests below.
			if (!(v == v))
				return 0;
			if (v >= 2147483647.0)
				return 2147483647;
			if (v <= -2147483648.0)
				return -2147483647 - 1;
			return KelmEngine::SaturatingCast<int>(v);
		}

		/** A texture element of the texture text's image (with its rectangle, or whole), opaque white. */
		bool MakeImageElement(const std::string& text, GUITextureElement& element)
		{
			std::string file;
			RECT rect{0, 0, 0, 0};
			const RECT* r = StringHelper::GetImageAndRect(text, file, &rect);
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			// Without an asset manager or a file name nothing is loaded, and the element stays
			// untouched, so a caller can try again with another image.
			TextureEntity* texture = (assets && !file.empty()) ? assets->LoadTexture(file, file, TextureEntity::StaticTexture) : nullptr;
			if (!texture)
				return false;
			element.SetElement(texture, r, 0xFFFFFFFFu);
			return true;
		}

		// The order matters: a side's index here is also its element number in the resource and
		// its place in Render's rectangle array.
		const char* const kArrowSides[4] = {"left", "top", "right", "bottom"};
	}

	// ---- CGUIHighlight ----

	CGUIHighlight::~CGUIHighlight()
	{
		if (resource)
			resource->Release();
	}

	int CGUIHighlight::Release()
	{
		// There is no reference count: the first Release destroys the object, so a highlight must
		// have exactly one owner.
		delete this;
		return 0;
	}

	void CGUIHighlight::makeResource()
	{
		// Releasing the previous resource lets Init run again without leaking it.
		if (resource)
			resource->Release();
		resource = new CGUIResource();
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetLayerType(0);
		resource->SetCurrentState(GUIResourceState_Normal);
	}

	// The target must be newly made, since its resource pointer is overwritten without a Release.
	// Copying the initialized flag along with the images keeps the clone from running Init, which
	// would replace its settings with the configured ones.
	void CGUIHighlight::cloneResourceInto(CGUIHighlight* target) const
	{
		target->initialized = initialized;
		if (!resource)
			return;
		target->resource = static_cast<CGUIResource*>(resource->Clone());
		target->resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		target->resource->SetCurrentState(GUIResourceState_Normal);
	}

	// ---- CGUI4OutsideArrow ----

	IObject* CGUI4OutsideArrow::Clone() const
	{
		// The current offset is not copied, so the clone runs its own animation from its initial
		// offset.
		CGUI4OutsideArrow* copy = new CGUI4OutsideArrow();
		cloneResourceInto(copy);
		copy->speed = speed;
		copy->range = range;
		copy->size = size;
		return copy;
	}

	void CGUI4OutsideArrow::Init()
	{
		makeResource();
		ConfigDouble("GUI_highlight_4outsideArrow_speed", speed);
		ConfigInt("GUI_highlight_4outsideArrow_range", range);
		ConfigInt("GUI_highlight_4outsideArrow_size", size);
		for (const char* side : kArrowSides)
		{
			const std::string item = std::string("GUI_highlight_4outsideArrow_") + side;
			std::string text;
			GUITextureElement element;
			// The standard image for the side is used when the item is missing or its image can't
			// be loaded.
			if (!ConfigText(item.c_str(), text) || !MakeImageElement(text, element))
				MakeImageElement(std::string("Texture/tovui/common/highlight_4out_") + side + ".png", element);
			// Added even if neither image loaded, so that the elements keep the numbering of
			// kArrowSides.
			resource->AddElement(&element, side);
		}
		initialized = true;
	}

	void CGUI4OutsideArrow::Render(GUIState* state, const tagRECT& rect, float time)
	{
		if (!initialized)
			Init();
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		// The distance shrinks by a factor of speed for every 0.1 of time: with speed 0.5, time
		// 0.1 and offset 40 it becomes 20. The power makes the decay depend on elapsed time rather
		// than on the number of frames, apart from rounding. It runs before the painter is looked
		// at, so the animation advances even when nothing can be drawn.
		offset = SaturatingInt(static_cast<double>(powf(speed, time * 10.f)) * offset);
		CPainter* painter = state ? state->painter : nullptr;
		if (painter)
		{
			// Sums are taken in 64 bits because adding two int coordinates could overflow.
			const int64_t s = size, o = offset;
			const auto half = [](int64_t v) { return static_cast<int32_t>(v >> 1); };
			const auto clamp = [](int64_t v) { return static_cast<int32_t>(v > 2147483647LL ? 2147483647LL : (v < -2147483648LL ? -2147483648LL : v)); };
			const int32_t midY = half(static_cast<int64_t>(rect.top) + rect.bottom - s);
			const int32_t midX = half(static_cast<int64_t>(rect.left) + rect.right - s);
			// Each arrow is a square of side size, centred along its edge and offset away from it.
			// For left 100, right 200, size 20 and offset 10, the left arrow spans x 70 to 90 and
			// the top one x 140 to 160.
			const tagRECT places[4] = {
				{clamp(rect.left - o - s), midY, clamp(rect.left - o), clamp(midY + s)},
				{midX, clamp(rect.top - s - o), clamp(midX + s), clamp(rect.top - o)},
				{clamp(rect.right + o), midY, clamp(rect.right + o + s), clamp(midY + s)},
				{midX, clamp(rect.bottom + o), clamp(midX + s), clamp(rect.bottom + o + s)},
			};
			for (int i = 0; i < 4; ++i)
				if (GUITextureElement* e = resource->GetTextureElement(i))
					painter->DrawSprite(e, &places[i], 0.f);
		}
		// Restarting after the draw lets the arrows be seen touching the rectangle for one frame
		// before they jump back out to range.
		if (offset == 0)
			offset = range;
	}

	bool CGUI4OutsideArrow::SetParameter(const char* name, const char* value)
	{
		if (!name || !value)
			return false;
		if (std::strcmp(name, "speed") == 0)
		{
			const float v = ParamFloat(value);
			if (v < 0.f)
				return false;
			speed = v;
			return true;
		}
		if (std::strcmp(name, "range") == 0)
		{
			range = ParamInt(value);
			return true;
		}
		for (int i = 0; i < 4; ++i)
		{
			if (std::strcmp(name, kArrowSides[i]) == 0)
			{
				// the images live in the resource Init makes
				if (!initialized)
					Init();
				SetElementHelper(value, resource, i);
				return true;
			}
		}
		return false;
	}

	// ---- CGUINStageAnimation ----

	IObject* CGUINStageAnimation::Clone() const
	{
		CGUINStageAnimation* copy = new CGUINStageAnimation();
		cloneResourceInto(copy);
		copy->speed = speed;
		copy->stageCount = stageCount;
		return copy;
	}

	void CGUINStageAnimation::Init()
	{
		makeResource();
		ConfigDouble("GUI_highlight_NstageAnimation_speed", speed);
		ConfigInt("GUI_highlight_NstageAnimation_size", stageCount);
		// The cap matches the number of images one state can hold; a negative count passes through
		// and is treated as 0 by the loop and by Render.
		if (stageCount > GUIStateElement::MaxElementIndex + 1)
			stageCount = GUIStateElement::MaxElementIndex + 1;
		for (int i = 0; i < stageCount; ++i)
		{
			char item[64];
			std::snprintf(item, sizeof(item), "GUI_highlight_NstageAnimation_stage%d", i);
			std::string text;
			GUITextureElement element;
			if (!ConfigText(item, text) || !MakeImageElement(text, element))
			{
				CLogger::GetSingleton().WriteFormated("Can't load animation stage %d\r\n", i);
				continue;
			}
			resource->AddElement(&element, std::to_string(i).c_str());
		}
		initialized = true;
	}

	// Cycles through stageCount + 1 phases: phase 0 draws nothing and phase n draws element n - 1.
	// Here speed is the duration of one phase, so a larger value is slower.
	void CGUINStageAnimation::Render(GUIState* state, const tagRECT& rect, float time)
	{
		if (!initialized)
			Init();
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		// A speed of 0 would divide by zero: the animation holds its stage instead.
		if (speed != 0.f && speed == speed)
		{
			// The remainder of the last call is carried over, so short frames add up to whole
			// phases. With speed 0.5, 3 stages, stage 0, elapsed 0.2 and time 1.0, total is 1.2:
			// two phases pass, stage becomes 2 and 0.2 is kept.
			const float total = time + elapsed;
			const int64_t phases = static_cast<int64_t>(stageCount < 0 ? 0 : stageCount) + 1;
			// whole phases passed, reduced modulo the cycle in double so huge quotients stay defined
			const double passed = std::fmod(std::trunc(static_cast<double>(total) / speed), static_cast<double>(phases));
			stage = static_cast<int>((KelmEngine::SaturatingCast<int64_t>(passed) + stage) % phases);
			elapsed = fmodf(total, speed);
		}
		CPainter* painter = state ? state->painter : nullptr;
		if (stage > 0 && painter)
		{
			tagRECT r = rect;
			if (GUITextureElement* e = resource->GetTextureElement(stage - 1))
				painter->DrawSprite(e, &r, 0.f);
		}
	}

	bool CGUINStageAnimation::SetParameter(const char* name, const char* value)
	{
		if (!name || !value)
			return false;
		if (std::strcmp(name, "speed") == 0)
		{
			const float v = ParamFloat(value);
			if (v < 0.f)
				return false;
			speed = v;
			return true;
		}
		if (std::strcmp(name, "size") == 0)
		{
			// a state holds at most MaxElementIndex + 1 images; more stages could never show one
			const int v = ParamInt(value);
			if (v < 0 || v > GUIStateElement::MaxElementIndex + 1)
				return false;
			stageCount = v;
			return true;
		}
		if (std::strncmp(name, "stage", 5) == 0)
		{
			// the images live in the resource Init makes, and Init reads the stage count
			if (!initialized)
				Init();
			// The number follows the word directly, as in "stage3". It is checked after Init
			// because Init may change stageCount.
			const int index = ParamInt(name + 5);
			if (index < 0 || index >= stageCount)
				return false;
			SetElementHelper(value, resource, index);
			return true;
		}
		return false;
	}

	// ---- CGUIHighlightManager ----

	namespace
	{
		CGUIHighlightManager* g_highlightManager = nullptr;
		/** The highlights hold textures: they are released with the world asset manager's clean-up. */
		boost::signals2::scoped_connection g_highlightCleanup;
	}

	CGUIHighlightManager& CGUIHighlightManager::GetInstance()
	{
		if (!g_highlightManager)
		{
			g_highlightManager = new CGUIHighlightManager();
			// Assigning the scoped connection drops the one left by an earlier manager, so only
			// the newest is hooked. Without an asset manager no hook is made, and the manager
			// lives until DestroyInstance is called.
			if (CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton())
				g_highlightCleanup = assets->CleanupSignal.connect([] { CGUIHighlightManager::DestroyInstance(); });
		}
		return *g_highlightManager;
	}

	void CGUIHighlightManager::DestroyInstance()
	{
		CGUIHighlightManager* manager = g_highlightManager;
		// Cleared before the delete, so the global never points at a manager being destroyed; a
		// repeated call deletes null, which does nothing.
		g_highlightManager = nullptr;
		delete manager;
	}

	CGUIHighlightManager::CGUIHighlightManager()
	{
		AddHighlight(CGUIHighlight::Kind4OutsideArrow, new CGUI4OutsideArrow());
		AddHighlight(CGUIHighlight::KindNStageAnimation, new CGUINStageAnimation());
	}

	CGUIHighlightManager::~CGUIHighlightManager() { Finalize(); }

	// Takes ownership of the highlight and releases the one it replaces. Adding the same pointer
	// again under its style keeps it alive, and null just removes the style. Null is never stored,
	// so the name lookup and Finalize can use entries unchecked.
	void CGUIHighlightManager::AddHighlight(int style, CGUIHighlight* highlight)
	{
		auto it = highlights.find(style);
		if (it != highlights.end())
		{
			CGUIHighlight* old = it->second;
			highlights.erase(it);
			if (old && old != highlight)
				old->Release();
		}
		if (highlight)
			highlights[style] = highlight;
	}

	CGUIHighlight* CGUIHighlightManager::GetHighlight(int style) const
	{
		auto it = highlights.find(style);
		return it == highlights.end() ? nullptr : it->second;
	}

	// Custom highlights all report 3, whatever their name, and an unknown pointer gives -1. The
	// number does not lead back to a custom highlight, because lookup by style doesn't search
	// customHighlights.
	int CGUIHighlightManager::GetStyleOf(const CGUIHighlight* highlight) const
	{
		for (const auto& [style, h] : highlights)
			if (h == highlight)
				return style;
		for (const auto& entry : customHighlights)
			if (entry.second == highlight)
				return 3;
		return -1;
	}

	CGUIHighlight* CGUIHighlightManager::GetHighlight(const char* name) const
	{
		if (!name)
			return nullptr;
		// Highlights stored by style come first, so they hide a custom one of the same name.
		for (const auto& entry : highlights)
			if (std::strcmp(entry.second->GetHighlightName(), name) == 0)
				return entry.second;
		auto it = customHighlights.find(name);
		return it == customHighlights.end() ? nullptr : it->second;
	}

	void CGUIHighlightManager::AddNewInstance(GUIState*, const tagRECT& rect, float time, int style)
	{
		instances.push_back(HighlightInstance{rect, time, style});
	}

	// Uses the time stored with each instance and skips styles that have no highlight. Instances
	// of one style share a single object, so each draw advances the same animation. With clear
	// false the queue stays and is drawn again by the next call.
	void CGUIHighlightManager::Render(GUIState* state, float, bool clear)
	{
		for (const HighlightInstance& instance : instances)
			if (CGUIHighlight* highlight = GetHighlight(instance.kind))
				highlight->Render(state, instance.rect, instance.time);
		if (clear)
			instances.clear();
	}

	void CGUIHighlightManager::Render(GUIState* state, const tagRECT& rect, float time, int style)
	{
		if (CGUIHighlight* highlight = GetHighlight(style))
			highlight->Render(state, rect, time);
	}

	CGUIHighlight* CGUIHighlightManager::CreateCustomHighlight(const char* name, const char* baseName)
	{
		if (!name)
			return nullptr;
		CGUIHighlight* base = GetHighlight(baseName);
		if (!base)
			return nullptr;
		// the copy takes the base's images, which exist once the base has initialised
		if (!base->IsInitialized())
			base->Init();
		// Cloning comes before the old entry is released, because the base may be the very custom
		// highlight that this name replaces. The manager owns the copy, and pointers to a replaced
		// highlight become invalid.
		CGUIHighlight* copy = static_cast<CGUIHighlight*>(base->Clone());
		copy->SetKind(CGUIHighlight::KindCustom);
		auto it = customHighlights.find(name);
		if (it != customHighlights.end())
		{
			CGUIHighlight* old = it->second;
			it->second = copy;
			old->Release();
		}
		else
			customHighlights[name] = copy;
		return copy;
	}

	// Emptying the containers makes a second call harmless, as when the destructor runs after an
	// explicit one. The highlights added by the constructor are gone too and are not created again
	// for this manager.
	void CGUIHighlightManager::Finalize()
	{
		instances.clear();
		for (auto& entry : highlights)
			entry.second->Release();
		highlights.clear();
		for (auto& entry : customHighlights)
			entry.second->Release();
		customHighlights.clear();
	}
}
