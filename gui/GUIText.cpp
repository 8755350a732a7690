/*
 * Draws a string over a background and can fit its stored rectangle to the text. The text setters
 * only store the string and raise m_bTextChanged; measuring waits for the next draw, where
 * DrawContent calls DoAutoSize if m_bAutoSize is set. Render and RenderInBatch share DrawContent
 * and differ in depth testing, dirty marking and frame moves. UpdateRects supplies the drawing
 * rectangles: 0 for the whole control, 1 to 9 for the background tiles.
 */
#include "gui/GUIText.h"

#include "app/EventIds.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/LuaStringLiteral.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"
#include "util/StringHelper.h"

namespace KelmEngine
{
	CGUIText::CGUIText()
	{
		m_bCanHasFocus = false;
		m_bClickThrough = true;
	}

	CGUIType* CGUIText::GetGUIType() const
	{
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUITextType::TypeName));
		return type;
	}

	CAttributeClass* CGUIText::CreateAttributeClass()
	{
		return new CAttributeClassImp<CGUIText>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	void CGUIText::Clone(IObject* target) const
	{
		CGUIText* t = dynamic_cast<CGUIText*>(target);
		if (!t)
			return;
		CGUIBase::Clone(target);
		t->m_bAutoSize = m_bAutoSize;
		// A pending measurement travels with the text, so a copy taken before the first draw is
		// still fitted when it is drawn.
		t->m_bTextChanged = m_bTextChanged;
		t->m_szText = m_szText;
	}

	IObject* CGUIText::Clone() const
	{
		CGUIText* copy = new CGUIText();
		Clone(copy);
		return copy;
	}

	void CGUIText::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		if (!objects.IsExist("default_CGUIBase"))
			CGUIBase::StaticInit();
		CGUIText* text = new CGUIText();
		objects.CloneObject("default_CGUIBase", text);
		text->m_szText.clear();
		text->m_bAutoSize = true;
		text->m_bTextChanged = true;
		text->m_bClickThrough = true;
		// Keyboard and mouse are switched off as a whole first, then the listed mouse events are
		// switched on again; the other order would risk losing them.
		CEventBinding* binding = text->m_event->GetWritableEventBinding();
		binding->DisableKeyboard();
		binding->DisableMouse();
		for (int id : {EM_MOUSE, EM_MOUSE_MOVE, EM_MOUSE_LEFTDOWN, EM_MOUSE_LEFTUP, EM_MOUSE_DRAGBEGIN, EM_MOUSE_DRAGOVER, EM_MOUSE_DRAGEND})
			binding->EnableEvent(id);
		// Covers six consecutive ids, so it depends on how the ids from EM_MOUSE_LEFTDRAGBEGIN
		// onwards are numbered.
		for (int id = EM_MOUSE_LEFTDRAGBEGIN; id <= EM_MOUSE_LEFTDRAGBEGIN + 5; ++id)
			binding->EnableEvent(id);
		ReadPrototypeConfig(text, binding, "GUI_text_control_");
		CGUIResource* resource = text->m_objResource;
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetLayerType(0);
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		tagRECT rect{0, 0, 0, 0};
		bool hasRect = false;
		TextureEntity* texture = LoadSkinTexture("GUI_text_control_background", tagRECT{0, 0, 0, 0}, &rect, &hasRect);
		GUITextureElement background;
		background.SetElement(texture, hasRect ? &rect : nullptr, 0xffffffff);
		resource->AddElement(&background, "background");
		background.Cleanup();
		GUIFontElement font;
		// Without a world asset object the text element is still added, with a null font.
		font.SetElement(assets ? assets->GetFont("sys") : nullptr, 0xff000000, 0x10);
		resource->AddElement(&font, "text");
		font.Cleanup();
		resource->SetCurrentState(GUIResourceState_Normal);
		objects.SetObject("default_CGUIText", text);
		delete text;
	}

	void CGUIText::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		CopyPrototype("default_CGUIText", &CGUIText::StaticInit);
		CGUIBase::InitObject(name, alignment, left, top, width, height);
	}

	void CGUIText::SetText(const char16_t* text)
	{
		// Null counts as empty text. The rectangle keeps its old size until the next draw.
		m_szText = text ? text : u"";
		m_bTextChanged = true;
	}

	void CGUIText::SetTextA(const char* text)
	{
		// Cleared first, so a null argument leaves empty text.
		m_szText.clear();
		if (text)
			StringHelper::UTF8ToUTF16_Safe(text, m_szText);
		m_bTextChanged = true;
	}

	// Returns the length in UTF-8 bytes, not characters: a single é gives 2. A failed conversion
	// yields an empty string and 0, the same as empty text.
	int CGUIText::GetTextA(std::string& out)
	{
		if (!StringHelper::UTF16ToUTF8(m_szText, out))
		{
			out.clear();
			return 0;
		}
		return static_cast<int>(out.size());
	}

	void CGUIText::SetColor(uint32_t colour)
	{
		if (m_objResource)
			m_objResource->SetFontColor(colour, 0);
	}

	void CGUIText::SetTransparency(uint32_t alpha)
	{
		if (m_objResource)
			m_objResource->SetFontTransparency(alpha, 0);
	}

	void CGUIText::SetTextFormat(uint32_t format)
	{
		if (m_objResource)
			m_objResource->SetFontFormat(format, 0);
	}

	void CGUIText::GetTextLineSize(int* width, int* height) { MeasureTextLine(m_szText.c_str(), width, height); }

	// The format flags choose which edges follow the text. For a stored rectangle 0, 0, 100, 20
	// and a measured right of 80 and bottom of 36, flag 0x10 gives 100 and 36, as the width only
	// grows, while 0x20 gives 80 and 36. If both are set, 0x10 decides.
	bool CGUIText::DoAutoSize()
	{
		tagRECT& stored = EditPosition().rect;
		// Starts as a copy, so without a painter the measured size equals the stored one.
		tagRECT measured = stored;
		GUIFontElement* font = GetFontElement(0);
		if (CPainter* painter = GetPainter())
			painter->CalcTextRect(m_szText.c_str(), font, &measured, GetPositionRead().GetDepth(), -1);
		const uint32_t format = font ? font->format : 0;
		if (format & 0x10)
		{
			stored.right = std::max(stored.right, measured.right);
			stored.bottom = measured.bottom;
		}
		else if (format & 0x20)
		{
			stored.right = measured.right;
			stored.bottom = measured.bottom;
		}
		// Makes room for the margin that DrawContent takes off on both sides: a spacing of 5 adds
		// 10 to the width and to the height.
		if (m_nSpacing > 0)
		{
			stored.right += 2 * m_nSpacing;
			stored.bottom += 2 * m_nSpacing;
		}
		// Asks for a new layout, because drawing rectangle 0 still has the old size. Clearing
		// m_bTextChanged keeps later draws from measuring the same text again.
		m_bNeedUpdate = true;
		m_bTextChanged = false;
		SetDirty(true);
		return true;
	}

	void CGUIText::UpdateRects()
	{
		if (!m_objResource)
			return;
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &GetPositionRead());
		if (GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
			SetDepth(abs.GetDepth());
		m_objResource->SetDrawingRects(&abs.rect, 0);
		// The tiles are elements 0 to 8 but use rectangles 1 to 9, as rectangle 0 is the whole
		// control.
		if (m_objResource->GetLayerType() == 1)
			SetNineTileRects(m_objResource, abs.rect, abs.rect, m_objResource->GetTextureElement(1), m_objResource->GetTextureElement(8), 1);
		m_bNeedUpdate = false;
	}

	int CGUIText::DrawContent(GUIState* state, bool batch)
	{
		if (!m_objResource)
			return 0;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		const bool in3D = GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject;
		// A control attached to a 3D object is laid out on every draw, before its rectangles are
		// read, since its place on screen can change without any change to the control. In a batch
		// the depth test is left alone here and at the end.
		if (in3D)
		{
			if (!batch)
				BeginDepthTest(state);
			UpdateRects();
		}
		if (m_bAutoSize && m_bTextChanged)
			DoAutoSize();
		const tagRECT window = m_objResource->GetDrawingRects(0);
		tagRECT textRect = window;
		int background = 0;
		if (m_objResource->GetLayerType() == 0)
			background = DrawElement(m_objResource->GetTextureElement(0), &textRect, &window, nullptr);
		else if (m_objResource->GetLayerType() == 1)
			for (int i = 0; i < 9; ++i)
			{
				const tagRECT r = m_objResource->GetDrawingRects(1 + i);
				DrawElement(m_objResource->GetTextureElement(i), &r, &window, batch ? nullptr : state);
			}
		// Done after the background is drawn, so spacing and offsets affect the text alone; window
		// keeps the full rectangle.
		InflateRect(&textRect, -m_nSpacing, -m_nSpacing);
		OffsetRect(&textRect, m_nTextOffsetX, m_nTextOffsetY);
		const int text = DrawText(m_szText.c_str(), m_objResource->GetFontElement(0), &textRect, &window, m_bUseTextShadow, -1,
			m_nTextShadowQuality, Color(m_dwTextShadowColor), nullptr);
		if (in3D && !batch)
			EndDepthTest(state);
		return text | background;
	}

	int CGUIText::Render(GUIState* state, float dt)
	{
		// Cleared before drawing, because DoAutoSize may set it again and that mark has to survive
		// this call.
		SetDirty(false);
		const int result = DrawContent(state, false);
		OnFrameMove(dt);
		return result;
	}

	// Leaves the dirty mark as it is unless the text is measured, and does not call OnFrameMove.
	int CGUIText::RenderInBatch(GUIState* state) { return DrawContent(state, true); }

	std::string CGUIText::ToScript(int option)
	{
		std::string out = CGUIBase::ToScript(option);
		std::string text;
		GetTextA(text);
		out += "__this.text=";
		// Written as an escaped literal, so quotes or line breaks in the text do not break the
		// generated script.
		AppendLuaStringLiteral(out, text);
		out += ";\n__this.autosize=";
		out += m_bAutoSize ? "true" : "false";
		out += ";\n";
		return out;
	}
}
