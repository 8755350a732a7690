// Texts that reach the GUI from scripts, configuration and downloaded worlds: texture texts
// (file, image rectangle, nine-tile margins), alignment codes with their rectangles, layer
// and state names, highlight parameters, colour and tool-tip texts and the simplified-to-
// traditional locale table with the text it translates. The first byte picks the reader.
#include "fuzz/FuzzBytes.h"

#include "assets/TextureEntity.h"
#include "gui/GUIPosition.h"
#include "core/ObjectManager.h"
#include "gui/GUIRoot.h"
#include "gui/GUIToolTip.h"
#include "gui/render/GUIHighlight.h"
#include "gui/text/SimplifiedToTraditional.h"
#include "io/KelmFile.h"
#include "math/Color.h"
#include "gui/resource/GUIResource.h"
#include "gui/resource/TextureParams.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace KelmEngine;

namespace
{
	class FuzzTexture : public TextureEntity
	{
	public:
		FuzzTexture(int w, int h) : TextureEntity("fuzz"), m_info(w, h) { addref(); }
		const TextureInfo* GetTextureInfo() override { return &m_info; }
		TextureInfo m_info;
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const uint8_t mode = data[0];
	KelmFuzz::FuzzBytes bytes(data + 1, size - 1);
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	// bytes below 0x80 keep picking the first four readers
	switch ((mode & 0x80) ? 4 + (mode & 1) : mode % 4)
	{
	case 4:
	{
		// a locale table file, then a text translated through it
		const size_t split = bytes.Get<uint16_t>() % (text.size() + 1);
		std::string file = text.substr(0, split);
		CKelmFile reader(file.data(), static_cast<int>(file.size()), true);
		CSimplifiedToTraditional table;
		table.Load(reader);
		table.Translate(text.substr(split));
		break;
	}
	case 5:
	{
		// colour texts, and tool-tip texts that come back as given when they are valid UTF-8
		static CGUIBase* control = [] {
			auto* c = new CGUIBase();
			c->InitObject("tip", "_lt", 0, 0, 10, 10);
			CGUIRoot::GetInstance()->AttachGUIElement(nullptr, c);
			// the tree goes before the type tables its controls use are destroyed
			std::atexit([] {
				CGUIRoot::DeleteInstance();
				CObjectManager::GetSingleton().Finalize();
			});
			return c;
		}();
		while (!bytes.Empty())
		{
			const std::string t = bytes.Text();
			Color::FromString(t.c_str());
			CGUIToolTip* tip = CGUIRoot::GetInstance()->GetToolTip();
			tip->SetToolTipA(control, t.c_str());
			std::string back;
			tip->GetToolTipA(control, back);
			tip->ActivateTip(control);
		}
		break;
	}
	case 0:
	{
		// a texture text measured against a texture of fuzzed size
		FuzzTexture texture(data[0] >> 2, static_cast<int>(size) & 0x3FF);
		TextureParams params;
		params.Parse(text.c_str());
		params.texture = &texture;
		tagRECT rects[9];
		const int n = params.GetImageRects(rects);
		if (n != 0 && n != 1 && n != 9)
			std::abort();
		break;
	}
	case 1:
	{
		// an alignment code and four numbers, placed in a fuzzed parent
		const int32_t v[8] = {bytes.Get<int32_t>(), bytes.Get<int32_t>(), bytes.Get<int32_t>(), bytes.Get<int32_t>(),
			bytes.Get<int32_t>(), bytes.Get<int32_t>(), bytes.Get<int32_t>(), bytes.Get<int32_t>()};
		const std::string code = bytes.Text();
		CGUIPosition pos;
		pos.Reposition(code.c_str(), v[0], v[1], v[2], v[3]);
		const tagRECT parent{v[4], v[5], v[6], v[7]};
		tagRECT out{0, 0, 0, 0};
		pos.CalculateAbsPosition(&out, &parent);
		if (out.left > out.right || out.top > out.bottom)
			std::abort();
		pos.GetWidth();
		pos.GetHeight();
		pos.SetXY(v[4], v[5]);
		pos.SetSize(v[6], v[7]);
		break;
	}
	case 2:
	{
		// layer and state names, element indices and the script text of what was built
		CGUIResource res;
		while (!bytes.Empty())
		{
			const std::string name = bytes.Text();
			const int index = bytes.Get<int16_t>();
			switch (bytes.Get<uint8_t>() % 6)
			{
			case 0: res.SetActiveLayer(name.c_str()); break;
			case 1: res.SetCurrentState(name.c_str()); break;
			case 2: res.CloneState(name.c_str()); break;
			case 3:
			{
				GUITextureElement e;
				e.name = name;
				res.AddElement(&e, name.c_str());
				res.SetElement(&e, index);
				break;
			}
			case 4:
			{
				GUIFontElement f;
				res.SetElement(&f, index);
				res.SetFontColor(bytes.Get<uint32_t>(), index);
				break;
			}
			default:
			{
				const tagRECT r{index, index, index, index};
				res.SetDrawingRects(&r, index);
				res.GetDrawingRects(index);
				break;
			}
			}
		}
		res.ToScript();
		break;
	}
	default:
	{
		// highlight parameters (names and values) and a few frames of drawing without a painter
		CGUI4OutsideArrow arrows;
		CGUINStageAnimation stages;
		while (!bytes.Empty())
		{
			const std::string name = bytes.Text();
			const std::string value = bytes.Text();
			arrows.SetParameter(name.c_str(), value.c_str());
			stages.SetParameter(name.c_str(), value.c_str());
			const float t = static_cast<float>(bytes.Get<uint16_t>()) / 100.f;
			const tagRECT r{bytes.Get<int32_t>(), bytes.Get<int32_t>(), bytes.Get<int32_t>(), bytes.Get<int32_t>()};
			arrows.Render(nullptr, r, t);
			stages.Render(nullptr, r, t);
			if (stages.stage < 0 && stages.speed >= 0.f)
				std::abort();
		}
		break;
	}
	}
	return 0;
}
