/*
 * Keeps one text record per control and draws the record of the active control as a nine-tile
 * window with text. InitObject builds the font and tile elements from configuration values, and
 * SetToolTip measures each text when it is set. ActivateListedTip picks a record, then Render
 * advances its timer through CheckTipState and draws only in the shown state. UpdateRects turns
 * the measured size and the cursor position into the rectangles Render reads. The active tip is a
 * pointer into the map, so it must be cleared whenever its record goes.
 */
#include "gui/GUIToolTip.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/Type.h"
#include "gui/GUIRoot.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cstdlib>
#include <sstream>

namespace KelmEngine
{
	CGUIToolTip::CGUIToolTip() { m_nSpacing = 8; }

	CGUIType* CGUIToolTip::GetGUIType() const
	{
		// The result of the first lookup is kept for good, so the type must be registered before
		// the first call.
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUIToolTipType::TypeName));
		return type;
	}

	void CGUIToolTip::Initialize()
	{
		m_pActiveTip = nullptr;
		m_nAutoPopDelay = 3000;
		m_nInitialDelay = 0;
		// Puts the spacing back to 8, so a configured padding lasts only if InitObject runs after
		// this.
		m_nSpacing = 8;
		m_tips.clear();
	}

	void CGUIToolTip::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		CGUIBase::InitObject(name, alignment, left, top, width, height);
		KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance();
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		std::string value;
		// Each call may overwrite the shared value, so it must be used before the next key is
		// read. Without a configuration manager it yields false and the defaults stand.
		auto text = [&](const char* key) { return config && config->GetTextValue(key, value, 0) == KelmInfoCenter::CONFIG_OK; };

		SpriteFontEntity* font = nullptr;
		if (text("CGUIToolTip_font") && assets)
		{
			// The value is split as face;size;style. "Sans;12" has no style and gives the name
			// "Sans;12;norm".
			const size_t a = value.find(';');
			const std::string face = value.substr(0, a);
			const std::string rest = a == std::string::npos ? std::string() : value.substr(a + 1);
			const size_t b = rest.find(';');
			const std::string sizeText = rest.substr(0, b);
			const std::string style = b == std::string::npos ? std::string() : rest.substr(b + 1);
			char* end = nullptr;
			long size = std::strtol(sizeText.c_str(), &end, 10);
			// strtol leaves end at the start when it finds no digits, which tells a missing size
			// from a written 0.
			if (end == sizeText.c_str())
				size = 11;
			const bool bold = style.find("bold") != std::string::npos;
			const std::string fontName = face + ";" + std::to_string(size) + ";" + (bold ? "bold" : "norm");
			font = assets->GetFont(fontName);
			if (!font)
				font = assets->LoadGDIFont(fontName, face, static_cast<int>(size), bold);
		}
		if (!font && assets)
			font = assets->GetFont("sys");

		m_objResource->SetLayerType(1);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		int padding = 0;
		if (config && config->GetIntValue("CGUIToolTip_padding", &padding, 0) == KelmInfoCenter::CONFIG_OK)
			m_nSpacing = padding;
		uint32_t colour = 0xff000000;
		if (text("CGUIToolTip_fontcolor"))
		{
			std::istringstream in(value);
			// Read in the order red, green, blue, alpha; numbers missing at the end stay 255. "255
			// 128 0" gives 0xffff8000.
			int channels[4] = {255, 255, 255, 255};
			for (int& c : channels)
				if (!(in >> c))
					break;
			colour = static_cast<uint32_t>(channels[3]) * 0x1000000u + static_cast<uint32_t>(channels[0]) * 0x10000u +
				static_cast<uint32_t>(channels[1]) * 0x100u + static_cast<uint32_t>(channels[2]);
		}
		std::string background = "Texture/UnCheckBox2.png;0 0 32 32:6 6 6 6";
		if (text("CGUIToolTip_background"))
			background = value;
		// The last colon parts the image and its rect from the four inner margins, left, top,
		// right, bottom.
		const size_t colon = background.rfind(':');
		if (colon == std::string::npos || colon == 0)
		{
			CLogger::GetSingleton().WriteFormated(
				"warning: CGUIToolTip_background: it must be a 9 tile image with image rect and inner rect explicitly specified \n");
			return;
		}
		int margins[4];
		std::istringstream in(background.substr(colon + 1));
		for (int& m : margins)
			if (!(in >> m))
				return;
		std::string file;
		tagRECT image{0, 0, 0, 0};
		if (!StringHelper::GetImageAndRect(background.substr(0, colon), file, &image) || image.right == 0)
			image = tagRECT{image.left, image.top, 32, 32};
		TextureEntity* texture = assets ? assets->LoadTexture("", file, 1) : nullptr;
		const int L = image.left, T = image.top, R = image.right, B = image.bottom;
		// The right and bottom margins count inwards from the far edges: a 0 0 32 32 image with
		// margins of 6 has its centre from 6 to 26 on both axes.
		const int x1 = L + margins[0], y1 = T + margins[1], x2 = R - margins[2], y2 = B - margins[3];
		// Centre first, then the other tiles row by row. UpdateRects takes elements 1 and 8 as the
		// top left and bottom right corners, and Render pairs tile i with drawing rect 1 + i, so
		// this order must hold.
		const tagRECT pieces[9] = {{x1, y1, x2, y2}, {L, T, x1, y1}, {x1, T, x2, y1}, {x2, T, R, y1}, {L, y1, x1, y2}, {x2, y1, R, y2},
			{L, y2, x1, B}, {x1, y2, x2, B}, {x2, y2, R, B}};
		for (GUIResourceState state : {GUIResourceState_Normal, GUIResourceState_Highlight})
		{
			m_objResource->SetCurrentState(state);
			for (int i = 0; i < 9; ++i)
			{
				GUITextureElement element;
				element.SetElement(texture, &pieces[i], 0xffffffff);
				m_objResource->SetElement(&element, i);
				element.Cleanup();
			}
			GUIFontElement f;
			f.SetElement(font, colour, 0x15);
			m_objResource->AddElement(&f, "text");
			f.Cleanup();
		}
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
	}

	void CGUIToolTip::SetToolTip(CGUIBase* control, const std::u16string& text)
	{
		if (!control)
			return;
		if (text.empty())
		{
			RemoveTip(control);
			return;
		}
		// Creates or reuses the record. Map nodes do not move on insertion, so the active pointer
		// survives new tips. The delays are copied here, and a shown tip that gets a new text
		// starts its auto-pop time again.
		ToolTipItem& item = m_tips[control];
		item.autoPopDelay = m_nAutoPopDelay;
		item.initialDelay = m_nInitialDelay;
		item.owner = control;
		item.text = text;
		item.elapsed = 0;
		tagRECT r{0, 0, 0, 0};
		GUIFontElement* font = GetFontElement(0);
		// the root state holds the GUI's painter only once a frame has been drawn; tips that
		// scripts set while they build the GUI are measured with that same painter, the root's
		CPainter* painter = control->GetPainter();
		if (!painter)
			painter = CGUIRoot::GetInstance()->GetPainter();
		if (painter)
			painter->CalcTextRect(text.c_str(), font, &r, control->GetPositionRead().GetDepth(), -1);
		// Moved to the origin, so that right and bottom are the width and height the additions
		// below enlarge.
		OffsetRect(&r, -r.left, -r.top);
		const uint32_t format = font ? font->format : 0;
		// Tested first: a format with both bits grows by 8 and 6, not by 6 and 6.
		if (format & 0x10)
		{
			r.right += 8;
			r.bottom += 6;
		}
		else if (format & 0x20)
		{
			r.right += 6;
			r.bottom += 6;
		}
		item.textRect = r;
	}

	void CGUIToolTip::SetToolTipA(CGUIBase* control, const char* text)
	{
		// Stays empty for a null text, which makes SetToolTip remove the tip.
		std::u16string wide;
		if (text)
			StringHelper::UTF8ToUTF16_Safe(text, wide);
		SetToolTip(control, wide);
	}

	// The pointer leads into the stored record and holds only until that tip is changed or
	// removed.
	const char16_t* CGUIToolTip::GetToolTip(CGUIBase* control) const
	{
		auto it = control ? m_tips.find(control) : m_tips.end();
		return it == m_tips.end() ? nullptr : it->second.text.c_str();
	}

	// Returns the length in UTF-8 bytes, or 0 without a tip or when the conversion fails.
	int CGUIToolTip::GetToolTipA(CGUIBase* control, std::string& out) const
	{
		auto it = control ? m_tips.find(control) : m_tips.end();
		if (it == m_tips.end() || !StringHelper::UTF16ToUTF8(it->second.text, out))
			return 0;
		return static_cast<int>(out.size());
	}

	void CGUIToolTip::ActivateListedTip(CGUIBase* control)
	{
		auto it = control ? m_tips.find(control) : m_tips.end();
		if (it == m_tips.end())
			return;
		if (m_pActiveTip)
		{
			// Activating the same control again changes nothing, so an expired tip stays hidden
			// until it has been deactivated.
			if (m_pActiveTip->owner == control)
				return;
			m_pActiveTip->elapsed = 0;
			m_pActiveTip = nullptr;
		}
		m_pActiveTip = &it->second;
		m_pActiveTip->state = 0;
	}

	void CGUIToolTip::RemoveTip(CGUIBase* control)
	{
		auto it = control ? m_tips.find(control) : m_tips.end();
		if (it == m_tips.end())
			return;
		// Must come before the erase, or the active pointer could be left on a destroyed record.
		DeactivateTip(control);
		m_tips.erase(it);
	}

	void CGUIToolTip::RemoveAll()
	{
		m_tips.clear();
		m_pActiveTip = nullptr;
	}

	void CGUIToolTip::CheckTipState(float dt)
	{
		if (dt <= 0.f || !m_pActiveTip)
			return;
		ToolTipItem& tip = *m_pActiveTip;
		// Whole milliseconds only: a frame of 0.0167 s adds 16.
		tip.elapsed += static_cast<int>(dt * 1000);
		if (tip.state == 0 && tip.elapsed > tip.initialDelay)
		{
			tip.state = 1;
			tip.elapsed = 0;
			// Places the window at the cursor as the tip appears; Render repeats this each frame
			// only for owners positioned relative to a 3D object.
			UpdateRects();
		}
		else if (tip.state == 1 && tip.autoPopDelay > 0 && tip.elapsed > tip.autoPopDelay)
			tip.state = 2;
	}

	void CGUIToolTip::UpdateRects()
	{
		if (!m_pActiveTip || !m_objResource)
			return;
		const tagRECT& text = m_pActiveTip->textRect;
		// The spacing counts on both sides: a 100 by 20 text with spacing 8 needs 116 by 36.
		const int W = (text.right - text.left) + 2 * m_nSpacing, H = (text.bottom - text.top) + 2 * m_nSpacing;
		CGUIRoot* root = CGUIRoot::GetInstance();
		const tagPOINT mouse = root->GetMousePosition();
		// Centred on the cursor, or starting at it when that would cross the left edge: for width
		// 116, x 400 gives 342, while x 30 would give -28 and so becomes 30.
		int left = mouse.x - W / 2;
		if (left < 0)
			left = mouse.x;
		int top = mouse.y + 32;
		if (top < 0)
			top = mouse.y;
		const tagRECT screen{0, 0, root->GetGUIState().width, root->GetGUIState().height};
		if (left + W > screen.right)
			left = screen.right - W;
		int bottom = top + H;
		if (top + H > screen.bottom)
		{
			// No room below, so the window goes above the cursor. With y 300, height 36 and a
			// screen 350 high, 332 to 368 becomes 232 to 268.
			top = mouse.y - 32 - H;
			bottom = mouse.y - 32;
		}
		const tagRECT window{left, top, left + W, bottom};
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		tagRECT inner = window;
		// Drawing rect 0 is the window less the spacing; Render widens it by the same amount to
		// get the window back, so both must use one spacing.
		InflateRect(&inner, -m_nSpacing, -m_nSpacing);
		m_objResource->SetDrawingRects(&inner, 0);
		SetNineTileRects(m_objResource, window, window, m_objResource->GetTextureElement(1), m_objResource->GetTextureElement(8), 1);
		m_bNeedUpdate = false;
	}

	int CGUIToolTip::Render(GUIState* state, float dt)
	{
		SetDirty(false);
		if (!m_pActiveTip || !m_objResource)
			return 0;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		CheckTipState(dt);
		// The timer has just run, so a tip is drawn in the very frame it becomes shown and no
		// longer in the one it expires.
		if (!m_pActiveTip || m_pActiveTip->state != 1)
			return 0;
		const bool in3D = m_pActiveTip->owner && m_pActiveTip->owner->GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject;
		if (in3D)
		{
			// Paired with EndDepthTest below; a return added between them would leave the depth
			// test begun.
			BeginDepthTest(state);
			UpdateRects();
		}
		tagRECT window = m_objResource->GetDrawingRects(0);
		InflateRect(&window, m_nSpacing, m_nSpacing);
		for (int i = 0; i < 9; ++i)
		{
			const tagRECT r = m_objResource->GetDrawingRects(1 + i);
			DrawElement(m_objResource->GetTextureElement(i), &r, &window, nullptr);
		}
		const tagRECT textRect = m_objResource->GetDrawingRects(0);
		DrawText(m_pActiveTip->text.c_str(), GetFontElement(0), &textRect, &window, false, -1, 0, Color(0u), nullptr);
		if (in3D)
			EndDepthTest(state);
		return 0;
	}
}
