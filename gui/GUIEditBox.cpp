/*
 * Implements a text box whose text lives in m_Buffer as UTF-16, with m_nCaret and m_nSelStart as
 * unit positions; the selection is whatever lies between the two. Messages enter through MsgProc,
 * which handles mouse selection and hands keys to HandleKey, while typed text arrives through
 * OnHandleWinMsgChars. User edits set m_bIsChanged and call Modify, and OnChange later reports and
 * clears that flag. UpdateRects has to set drawing rectangle 9, the text area, before the caret
 * can be placed, because PlaceCaret, the mouse code and Render all measure against it. New boxes
 * take their look and defaults from a prototype that StaticInit registers.
 */
#include "gui/GUIEditBox.h"

#include "KelmScriptBindings/IConfigManager.h"
#include "app/EventIds.h"
#include "app/Portability.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/render/GUIState.h"
#include "gui/resource/GUIResource.h"
#include "painter/Painter.h"
#include "platform/Clipboard.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace KelmEngine
{
	namespace
	{
		/** Seconds on the coarse monotonic clock: the caret blink needs no finer steps, and every
		 * edit box reads it each frame, where the precise clock costs several times more. */
		double Now()
		{
			timespec ts{};
			clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
			return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
		}
		/** One time shared by all edit boxes: the last mouse-selection update. */
		uint32_t s_lastSelectionUpdate = 0;


		// The high bit of a key's state byte marks it as held; the other bits are ignored.
		bool Pressed(int key) { return (CGUIEvent::KeyStates[key] & 0x80) != 0; }
		bool CtrlHeld() { return Pressed(EM_KEY_LCONTROL) || Pressed(EM_KEY_RCONTROL) || Pressed(EM_KEY_CONTROL); }
		bool ShiftHeld() { return Pressed(EM_KEY_LSHIFT) || Pressed(EM_KEY_RSHIFT) || Pressed(EM_KEY_SHIFT); }

		// One piece of the frame: the element name in the resource, the configuration key it is
		// loaded by, and the default area in the skin texture.
		struct SkinPart
		{
			const char* name;
			const char* key;
			tagRECT rect;
		};
		// The order matters: UpdateRects and Render address these pieces by index, 0 for the
		// background and 1 to 8 for the border. Neighbouring rectangles share their edges, at
		// columns 8, 14, 241, 246 and rows 82, 90, 113, 121, so moving one edge means changing
		// each piece that touches it.
		const SkinPart kSkin[9] = {
			{"background", "GUI_editbox_control_background", {14, 90, 241, 113}},
			{"top_left_border", "GUI_editbox_control_topleft", {8, 82, 14, 90}},
			{"top_border", "GUI_editbox_control_top", {14, 82, 241, 90}},
			{"top_right_border", "GUI_editbox_control_topright", {241, 82, 246, 90}},
			{"left_border", "GUI_editbox_control_left", {8, 90, 14, 113}},
			{"right_border", "GUI_editbox_control_right", {241, 90, 246, 113}},
			{"bottom_left_border", "GUI_editbox_control_bottomleft", {8, 113, 14, 121}},
			{"bottom_border", "GUI_editbox_control_bottom", {14, 113, 241, 121}},
			{"bottom_right_border", "GUI_editbox_control_bottomright", {241, 113, 246, 121}},
		};
	}

	CGUIEditBox::CGUIEditBox()
	{
		// Counting from now gives the caret a full blink interval before its first toggle.
		m_dfLastBlink = Now();
		m_nSpacing = 4;
		m_bCanHasFocus = true;
		m_bInputMethodEnabled = false;
	}

	CGUIType* CGUIEditBox::GetGUIType() const
	{
		// The lookup runs once and its result is kept for good, so the type has to be registered
		// before the first call.
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUIEditBoxType::TypeName));
		return type;
	}

	CAttributeClass* CGUIEditBox::CreateAttributeClass()
	{
		return new CAttributeClassImp<CGUIEditBox>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	int CGUIEditBox::InstallFields(CAttributeClass* pClass, bool o)
	{
		CGUIBase::InstallFields(pClass, o);
		using E = CGUIEditBox;
		pClass->AddField("CaretColor", FieldType_DWORD, [](E* c, uint32_t v) { c->m_CaretColor = v; return 0; },
			[](E* c, uint32_t* v) { *v = c->m_CaretColor; return 0; }, nullptr, nullptr, o);
		pClass->AddField("SelectedBackColor", FieldType_DWORD, [](E* c, uint32_t v) { c->m_SelBkColor = v; return 0; },
			[](E* c, uint32_t* v) { *v = c->m_SelBkColor; return 0; }, nullptr, nullptr, o);
		// The getter hands out a pointer into m_sEmptyTextUtf8, which stays valid only until
		// GetEmptyText runs again or the box is destroyed.
		pClass->AddField("EmptyText", FieldType_String, [](E* c, const char* v) { c->SetEmptyText(v); return 0; },
			[](E* c, const char** v) { *v = c->GetEmptyText().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EmptyTextColor", FieldType_DWORD, [](E* c, uint32_t v) { c->m_EmptyTextColor = v; return 0; },
			[](E* c, uint32_t* v) { *v = c->m_EmptyTextColor; return 0; }, nullptr, nullptr, o);
		return 0;
	}

	// ---- prototype and clones ----

	void CGUIEditBox::Clone(IObject* target) const
	{
		// A target of another type is left untouched.
		CGUIEditBox* t = dynamic_cast<CGUIEditBox*>(target);
		if (!t)
			return;
		CGUIBase::Clone(target);
		t->m_nBorder = m_nBorder;
		t->m_nSpacing = m_nSpacing;
		t->m_dfBlink = m_dfBlink;
		t->m_bCaretOn = m_bCaretOn;
		t->m_bInsertMode = m_bInsertMode;
		t->m_SelBkColor = m_SelBkColor;
		t->m_CaretColor = m_CaretColor;
		t->m_EmptyTextColor = m_EmptyTextColor;
		t->m_bMultiline = m_bMultiline;
		t->m_bReadOnly = m_bReadOnly;
		t->m_PasswordChar = m_PasswordChar;
		t->m_Buffer.SetText(m_Buffer.GetUtf16Text().c_str());
		// The buffer must point at the target's own font element; a pointer into the source's
		// resource would dangle once the source is deleted, as StaticInit does with its box.
		t->m_Buffer.m_pFontNode = t->m_objResource ? t->m_objResource->GetFontElement(0) : nullptr;
		// A copy starts with the caret at the beginning, nothing selected and no scrolling,
		// wherever the source stood.
		t->m_nCaret = t->m_nSelStart = t->m_nFirstVisible = 0;
	}

	// The caller owns the returned object.
	IObject* CGUIEditBox::Clone() const
	{
		CGUIEditBox* copy = new CGUIEditBox();
		Clone(copy);
		return copy;
	}

	void CGUIEditBox::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		if (!objects.IsExist("default_CGUIBase"))
			CGUIBase::StaticInit();
		CGUIEditBox* box = new CGUIEditBox();
		// The base defaults go in first, so the assignments below override them and not the other
		// way round.
		objects.CloneObject("default_CGUIBase", box);
		box->m_nBorder = 1;
		box->m_nSpacing = 4;
		box->m_bCanHasFocus = true;
		CEventBinding* binding = box->m_event->GetWritableEventBinding();
		binding->EnableKeyboard();
		binding->EnableMouse();
		binding->DisableEvent(EM_MOUSE_WHEEL);
		// The loop relies on the key identifiers from EM_KEY_TILDE to EM_KEY_UPA being contiguous;
		// keys outside that range need an entry in the list below.
		for (int key = EM_KEY_TILDE; key <= EM_KEY_UPA; ++key)
			binding->MapEvent(key, EM_CTRL_HOLDKEY);
		for (int key : {EM_KEY_DELETE, EM_KEY_INSERT, EM_KEY_HOME, EM_KEY_END, EM_KEY_PAGE_DOWN, EM_KEY_PAGE_UP, EM_KEY_LEFT, EM_KEY_RIGHT,
				 EM_KEY_DOWN, EM_KEY_UP, EM_KEY_BACKSPACE, EM_KEY_TAB, EM_KEY_SPACE, EM_KEY_RETURN})
			binding->MapEvent(key, EM_CTRL_HOLDKEY);
		ReadPrototypeConfig(box, binding, "GUI_editbox_control_");
		CGUIResource* resource = box->m_objResource;
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetCurrentState(GUIResourceState_Normal);
		if (KelmInfoCenter::IConfigManager* config = KelmInfoCenter::IConfigManager::GetInstance())
		{
			int value = 0;
			// Reports success only when the key was read, so a setting that is absent keeps the
			// default given above.
			auto read = [&](const char* key) { return config->GetIntValue(key, &value, 0) == KelmInfoCenter::CONFIG_OK; };
			if (read("GUI_editbox_control_9element"))
				resource->SetLayerType(value != 0 ? 1 : 0);
			if (read("GUI_editbox_control_careton"))
				box->m_bCaretOn = value != 0;
			if (read("GUI_editbox_control_readonly"))
				box->m_bReadOnly = value != 0;
			if (read("GUI_editbox_control_multipleline"))
				box->m_bMultiline = value != 0;
			if (read("GUI_editbox_control_borderwidth"))
				box->m_nBorder = value;
			if (read("GUI_editbox_control_spacing"))
				box->m_nSpacing = value;
		}
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		SpriteFontEntity* sys = assets ? assets->GetFont("sys") : nullptr;
		GUIFontElement text, selected;
		text.SetElement(sys, 0xff101010, 0);
		selected.SetElement(sys, 0xffffffff, 0);
		// The normal font is added before the selected one, since the rest of the class fetches
		// them by index: 0 for normal text, 1 for selected text.
		resource->AddElement(&text, "text");
		resource->AddElement(&selected, "selected_text");
		text.Cleanup();
		selected.Cleanup();
		for (const SkinPart& part : kSkin)
		{
			tagRECT rect{0, 0, 0, 0};
			bool hasRect = false;
			TextureEntity* texture = LoadSkinTexture(part.key, part.rect, &rect, &hasRect);
			GUITextureElement element;
			element.SetElement(texture, hasRect ? &rect : nullptr, 0xffffffff);
			resource->AddElement(&element, part.name);
			element.Cleanup();
		}
		resource->SetCurrentState(GUIResourceState_Normal);
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		box->m_Buffer.m_pFontNode = resource->GetFontElement(0);
		objects.SetObject("default_CGUIEditBox", box);
		delete box;
	}

	void CGUIEditBox::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		CopyPrototype("default_CGUIEditBox", &CGUIEditBox::StaticInit);
		CGUIBase::InitObject(name, alignment, left, top, width, height);
		// Taken again after the prototype copy and the base initialisation, so that the buffer
		// measures with the font of the resource this box holds now.
		m_Buffer.m_pFontNode = m_objResource ? m_objResource->GetFontElement(0) : nullptr;
	}

	std::string CGUIEditBox::ToScript(int option)
	{
		// The text is written as a Lua literal instead of being pasted in raw, because a quote or
		// line break typed by the user would otherwise end the string early.
		std::string out = CGUIBase::ToScript(option) + "__this.text=";
		AppendLuaStringLiteral(out, m_Buffer.GetUtf8Text());
		out += ";\n";
		return out;
	}

	// ---- text ----

	void CGUIEditBox::SetText(const char16_t* text)
	{
		// The buffer is filled before the caret is placed, as PlaceCaret checks positions against
		// the new length. Setting text this way leaves m_bIsChanged as it was, so it does not by
		// itself make OnChange report; ClearText does set the flag.
		m_Buffer.SetText(text);
		m_nFirstVisible = 0;
		PlaceCaret(0);
		m_nSelStart = m_nCaret;
		SetDirty(true);
	}

	void CGUIEditBox::SetTextA(const char* text)
	{
		m_Buffer.SetTextA(text ? text : "");
		m_nFirstVisible = 0;
		PlaceCaret(0);
		m_nSelStart = m_nCaret;
		SetDirty(true);
	}

	int CGUIEditBox::GetTextA(std::string& out) { return m_Buffer.GetBufferA(out); }

	void CGUIEditBox::ClearText()
	{
		m_Buffer.Clear();
		m_nFirstVisible = m_nCaret = m_nSelStart = 0;
		m_bIsChanged = true;
		SetDirty(true);
	}

	void CGUIEditBox::SetTextFloatArray(const float* values, int count)
	{
		// A null array leaves the current text alone, while a count of zero or less empties it.
		if (!values)
			return;
		std::string text;
		char number[64];
		for (int i = 0; i < count; ++i)
		{
			// Each number ends in a space, the last one too: 1 and 2.5 give "1.0000 2.5000 ". The
			// longest finite float has 39 digits before the point, which with sign, point, four
			// decimals and space still fits in the 64 bytes.
			std::snprintf(number, sizeof(number), "%.4f ", values[i]);
			text += number;
		}
		SetTextA(text.c_str());
	}

	// Announces an edit by sending EM_CTRL_MODIFY through the box's own MsgProc, which drops it
	// when the box is disabled or has no event object.
	void CGUIEditBox::Modify()
	{
		tagMSG msg{};
		msg.message = EM_CTRL_MODIFY;
		msg.time = m_event ? m_event->m_nTime : 0;
		MsgProc(&msg);
	}

	void CGUIEditBox::SetModified(bool)
	{
		m_bIsChanged = true;
		Modify();
	}

	bool CGUIEditBox::OnChange(const char*)
	{
		// Repeated calls without an edit in between report nothing, so losing focus after Return
		// has already reported the change does not report it twice.
		if (!m_bIsChanged)
			return false;
		// Cleared before the base call, so an edit made while that call runs sets the flag again
		// and is reported next time.
		m_bIsChanged = false;
		const std::string params = "virtual_key=" + std::to_string(m_event ? static_cast<int>(m_event->m_nVirtualKey) : 0) + ";";
		return CGUIBase::OnChange(params.c_str());
	}

	void CGUIEditBox::SetTextColor(uint32_t colour)
	{
		if (GUIFontElement* f = GetFontElement(0))
			f->color = LinearColor(Color(colour));
	}

	void CGUIEditBox::SetSelectedTextColor(uint32_t colour)
	{
		if (GUIFontElement* f = GetFontElement(1))
			f->color = LinearColor(Color(colour));
	}

	void CGUIEditBox::SetEmptyText(const char* utf8)
	{
		// Clearing first makes a null argument mean no hint text.
		m_sEmptyText.clear();
		if (utf8)
			StringHelper::UTF8ToUTF16_Safe(utf8, m_sEmptyText);
	}

	const std::string& CGUIEditBox::GetEmptyText()
	{
		// The conversion goes into a member so that the returned reference outlives the call; the
		// next call overwrites it.
		StringHelper::UTF16ToUTF8(m_sEmptyText, m_sEmptyTextUtf8);
		return m_sEmptyTextUtf8;
	}

	// Steps back one character, counted in UTF-16 units, without landing inside a surrogate pair.
	// With one plain letter followed by a pair, the units are 0, 1 and 2: position 3 gives 1, and
	// 1 gives 0.
	int CGUIEditBox::PriorCharPos(int pos) const
	{
		const std::u16string& t = m_Buffer.GetUtf16Text();
		if (pos <= 0)
			return 0;
		if (pos >= 2 && pos <= static_cast<int>(t.size()) && IsLowSurrogate(t[static_cast<size_t>(pos) - 1]) && IsHighSurrogate(t[static_cast<size_t>(pos) - 2]))
			return pos - 2;
		return pos - 1;
	}

	// The forward counterpart of PriorCharPos: with the same letter and pair, position 0 gives 1,
	// and 1 gives 3. At or past the end it returns the text length.
	int CGUIEditBox::NextCharPos(int pos) const
	{
		const std::u16string& t = m_Buffer.GetUtf16Text();
		const int n = static_cast<int>(t.size());
		if (pos >= n)
			return n;
		if (pos + 1 < n && IsHighSurrogate(t[static_cast<size_t>(pos)]) && IsLowSurrogate(t[static_cast<size_t>(pos) + 1]))
			return pos + 2;
		return pos + 1;
	}

	void CGUIEditBox::ResetCaretBlink()
	{
		// The caret is switched on at once and a new interval starts, so it stays visible while
		// the user types or moves it.
		m_bCaretOn = true;
		m_dfLastBlink = Now();
	}

	void CGUIEditBox::DeleteSelectionText()
	{
		// The caret may lie on either side of the anchor, so the range is put in order first. With
		// caret 5, anchor 2 and ten units of text, lo is 2 and hi is 5, and units are removed at
		// position 2 until seven are left.
		const int lo = std::min(m_nCaret, m_nSelStart), hi = std::max(m_nCaret, m_nSelStart);
		PlaceCaret(lo);
		m_nSelStart = m_nCaret;
		// a surrogate pair goes in one removal: remove until the selection's units are gone,
		// never past them
		const int keep = m_Buffer.GetTextSize() - (hi - lo);
		while (m_Buffer.GetTextSize() > keep && lo < m_Buffer.GetTextSize())
			m_Buffer.RemoveChar(lo);
		m_bIsChanged = true;
		SetDirty(true);
	}

	// Replaces the character under the caret without moving it; the callers check that the caret
	// is before the end of the text and advance it themselves.
	bool CGUIEditBox::OverwriteAtCaret(char16_t ch)
	{
		const std::u16string& text = m_Buffer.GetUtf16Text();
		const size_t at = static_cast<size_t>(m_nCaret);
		// a pair under the caret is overwritten whole
		if (at + 1 < text.size() && IsHighSurrogate(text[at]) && IsLowSurrogate(text[at + 1]))
			return m_Buffer.RemoveChar(m_nCaret) && m_Buffer.InsertChar(m_nCaret, ch);
		return m_Buffer.ReplaceChar(m_nCaret, ch);
	}

	void CGUIEditBox::InsertChar(char16_t ch, int position)
	{
		// Position -1 acts like typing: it replaces the selection, honours insert or overwrite
		// mode and advances the caret. An explicit position overwrites the unit there, or inserts
		// when it is at or past the end, and leaves caret and selection alone.
		if (position == -1)
		{
			if (m_nSelStart != m_nCaret)
				DeleteSelectionText();
			if (!m_bInsertMode && m_nCaret < m_Buffer.GetTextSize())
			{
				OverwriteAtCaret(ch);
				PlaceCaret(m_nCaret + 1);
				m_nSelStart = m_nCaret;
			}
			else if (m_Buffer.InsertChar(m_nCaret, ch))
			{
				PlaceCaret(m_nCaret + 1);
				m_nSelStart = m_nCaret;
			}
			ResetCaretBlink();
		}
		else if (position < m_Buffer.GetTextSize())
			m_Buffer.ReplaceChar(position, ch);
		else
			m_Buffer.InsertChar(position, ch);
		m_bIsChanged = true;
		Modify();
	}

	int CGUIEditBox::OnHandleWinMsgChars(const std::u16string& text)
	{
		if (text.empty())
			return 0;
		CGUIBase::OnHandleWinMsgChars(text);
		// A read-only box still passes the text to the base class but does not edit its own
		// buffer.
		if (m_bReadOnly)
			return 0;
		for (char16_t ch : text)
		{
			// A tab becomes a space in a multiline box and is dropped in a single-line one. Other
			// control characters are skipped, line breaks included; a new line is made by the
			// Return branch of HandleKey.
			if (ch == 9)
			{
				if (!m_bMultiline)
					continue;
				ch = 32;
			}
			else if (ch < 32)
				continue;
			// Only the first accepted character can find a selection, since m_nSelStart is pulled
			// to the caret after each one; the rest of the text is then added behind it.
			if (m_nSelStart != m_nCaret)
				DeleteSelectionText();
			if (m_bInsertMode || m_nCaret >= m_Buffer.GetTextSize())
			{
				if (m_Buffer.InsertChar(m_nCaret, ch))
					PlaceCaret(m_nCaret + 1);
			}
			else
			{
				OverwriteAtCaret(ch);
				PlaceCaret(m_nCaret + 1);
			}
			m_nSelStart = m_nCaret;
			ResetCaretBlink();
		}
		m_bIsChanged = true;
		Modify();
		return 0;
	}

	void CGUIEditBox::OnSetEditBoxText(const std::u16string& text)
	{
		m_Buffer.Clear();
		int i = 0;
		for (char16_t ch : text)
		{
			// The same filter as for typed characters: letter a, tab, letter b and a line break
			// become "a b" in a multiline box and "ab" in a single-line one.
			if (ch == 9)
			{
				if (!m_bMultiline)
					continue;
				ch = 32;
			}
			else if (ch <= 31)
				continue;
			m_Buffer.InsertChar(i++, ch);
		}
		m_bIsChanged = true;
		Modify();
	}

	void CGUIEditBox::CopyToClipboard(const std::string& text) { CPlatformClipboard::CopyTextToClipboard(text); }

	void CGUIEditBox::PasteFromClipboard()
	{
		// The selection goes first, so the pasted text lands where it stood and the caret then
		// moves on by the pasted length in UTF-16 units.
		if (m_nSelStart != m_nCaret)
			DeleteSelectionText();
		std::u16string text;
		StringHelper::UTF8ToUTF16_Safe(CPlatformClipboard::GetTextFromClipboard(), text);
		if (!text.empty() && m_Buffer.InsertString(m_nCaret, text.c_str()))
			PlaceCaret(m_nCaret + static_cast<int>(text.size()));
		m_nSelStart = m_nCaret;
		m_bIsChanged = true;
	}

	// ---- caret ----

	void CGUIEditBox::SetCaretPosition(int position)
	{
		const int n = m_Buffer.GetTextSize();
		// Position -1 stands for the end of the text; other negative values end up at 0.
		if (position == -1)
			position = n;
		else if (position > n)
			position = n - 1;
		if (position < 1)
			position = 0;
		PlaceCaret(position);
		m_nSelStart = m_nCaret;
	}

	// Moves the caret and scrolls so that it stays visible. The anchor m_nSelStart is not touched:
	// callers that want no selection must set it to m_nCaret afterwards, and extending a selection
	// relies on leaving it where it is.
	void CGUIEditBox::PlaceCaret(int p)
	{
		if (p < 0 || p > m_Buffer.GetTextSize())
		{
			CLogger::GetSingleton().WriteFormated("warn: place caret out of range: nCP: %d\n", p);
			return;
		}
		// a position between the two halves of a surrogate pair moves past the pair
		const std::u16string& text = m_Buffer.GetUtf16Text();
		if (p > 0 && p < static_cast<int>(text.size()) && IsLowSurrogate(text[static_cast<size_t>(p)]) &&
			IsHighSurrogate(text[static_cast<size_t>(p) - 1]))
			++p;
		m_nCaret = p;
		const tagRECT T = m_objResource ? m_objResource->GetDrawingRects(9) : tagRECT{0, 0, 0, 0};
		const int w = T.right - T.left;
		// Without a parent or a text area of positive width there is nothing to scroll against, so
		// the caret and the scroll position go back to the start.
		if (!m_parent || w <= 0)
		{
			m_nCaret = 0;
			m_nFirstVisible = 0;
			return;
		}
		int x1 = 0, x = 0, x2 = 0, y = 0;
		CPtoXY(m_nFirstVisible, false, &x1, &y, false);
		CPtoXY(p, false, &x, &y, false);
		// At the end of the text no character lies under the caret, so its trailing edge equals
		// its leading one.
		if (p == m_Buffer.GetTextSize())
			x2 = x;
		else
			CPtoXY(p, true, &x2, &y, false);
		if (x < x1)
			m_nFirstVisible = p;
		else if (x2 > x1 + w)
		{
			// The character under the caret must fit as well, so L is the leftmost x that may
			// still be shown. With characters 8 wide, an area of 100 and caret 13, x2 is 112 and L
			// is 12; character 1 starts at 8 and would be cut, so scrolling starts at character 2.
			const int L = x2 - w;
			int c = 0, trail = 0, xl = 0;
			XYtoCP(L, 0, &c, &trail, false);
			CPtoXY(c, false, &xl, &y, false);
			m_nFirstVisible = c + (xl < L ? 1 : 0);
		}
	}

	// Gives the place of a character within the text, not on the screen: callers subtract the x of
	// m_nFirstVisible and add the left edge of the text area. With trail set it is the character's
	// far edge.
	int CGUIEditBox::CPtoXY(int pos, bool trail, int* x, int* y, bool align)
	{
		int px = 0, py = 0;
		int result;
		if (m_PasswordChar)
		{
			// In password mode the mask is measured instead of the text. The buffer briefly holds
			// one mask character for each UTF-16 unit, so positions stay the same, and a full copy
			// is needed to restore the text afterwards.
			const std::u16string saved = m_Buffer.GetUtf16Text();
			m_Buffer.SetText(std::u16string(saved.size(), static_cast<char16_t>(static_cast<unsigned char>(m_PasswordChar))).c_str());
			result = m_Buffer.CPtoXY(pos, trail, &px, &py);
			m_Buffer.SetText(saved.c_str());
		}
		else
			result = m_Buffer.CPtoXY(pos, trail, &px, &py);
		GUIFontElement* font = GetFontElement(0);
		CPainter* painter = GetPainter();
		// measuring is needed only when the font element aligns its text
		if (align && font && (font->format & 0xf) != 0 && painter && m_objResource)
		{
			tagRECT r{0, 0, 0, 0};
			painter->CalcTextRect(m_Buffer.GetUtf16Text().c_str(), font, &r, 0.f, -1);
			const int tw = r.right - r.left, th = r.bottom - r.top;
			const tagRECT T = m_objResource->GetDrawingRects(9);
			// Bits 1 and 2 centre or right-align the text, bits 4 and 8 do the same vertically
			// with the middle and the bottom. In an area 200 wide, text 80 wide moves right by 60
			// when centred and by 120 when right-aligned.
			if (font->format & 1)
				px += (T.right - T.left - tw) / 2;
			else if (font->format & 2)
				px += T.right - T.left - tw;
			if (font->format & 4)
				py += (T.bottom - T.top - th) / 2;
			else if (font->format & 8)
				py += T.bottom - T.top - th;
		}
		if (x)
			*x = px;
		if (y)
			*y = py;
		return result;
	}

	// The inverse of CPtoXY: the alignment offset is taken off before the buffer is asked, where
	// CPtoXY adds it after.
	int CGUIEditBox::XYtoCP(int x, int y, int* pos, int* trail, bool align)
	{
		GUIFontElement* font = GetFontElement(0);
		CPainter* painter = GetPainter();
		// measuring is needed only when the font element aligns its text
		if (align && font && (font->format & 0xf) != 0 && painter && m_objResource)
		{
			tagRECT r{0, 0, 0, 0};
			painter->CalcTextRect(m_Buffer.GetUtf16Text().c_str(), font, &r, 0.f, -1);
			const int tw = r.right - r.left, th = r.bottom - r.top;
			const tagRECT T = m_objResource->GetDrawingRects(9);
			if (font->format & 1)
				x -= (T.right - T.left - tw) / 2;
			else if (font->format & 2)
				x -= T.right - T.left - tw;
			if (font->format & 4)
				y -= (T.bottom - T.top - th) / 2;
			else if (font->format & 8)
				y -= T.bottom - T.top - th;
		}
		if (m_PasswordChar)
		{
			const std::u16string saved = m_Buffer.GetUtf16Text();
			m_Buffer.SetText(std::u16string(saved.size(), static_cast<char16_t>(static_cast<unsigned char>(m_PasswordChar))).c_str());
			const int result = m_Buffer.XYtoCP(x, y, pos, trail);
			m_Buffer.SetText(saved.c_str());
			return result;
		}
		return m_Buffer.XYtoCP(x, y, pos, trail);
	}

	bool CGUIEditBox::CaretFromMouse()
	{
		if (!m_event || !m_objResource)
			return false;
		const tagRECT T = m_objResource->GetDrawingRects(9);
		int x0 = 0, y0 = 0;
		CPtoXY(m_nFirstVisible, false, &x0, &y0, false);
		int c = 0, trail = 0;
		// The mouse position is made relative to the text area, then the scrolled-off width is
		// added back: mouse 65, left edge 20 and x0 30 give x 75 in the text.
		const int result = XYtoCP(m_event->m_mousePos.x - T.left + x0, m_event->m_mousePos.y - T.top + y0, &c, &trail, true);
		if (result < 0)
			return false;
		// A hit on the trailing half puts the caret behind the character; PlaceCaret corrects the
		// position if that falls inside a surrogate pair.
		PlaceCaret(trail && c < m_Buffer.GetTextSize() ? c + 1 : c);
		return true;
	}

	// ---- focus ----

	void CGUIEditBox::Reset()
	{
		CGUIBase::Reset();
		m_bMouseDrag = false;
		// Pulling the anchor to the caret drops any selection.
		m_nSelStart = m_nCaret;
	}

	bool CGUIEditBox::OnFocusIn()
	{
		const bool queued = CGUIBase::OnFocusIn();
		// Placing the caret where it already is scrolls it into view for the current text area.
		PlaceCaret(m_nCaret);
		ResetCaretBlink();
		return queued;
	}

	bool CGUIEditBox::OnFocusOut()
	{
		CGUIRoot::GetInstance()->SetIMEFocus(nullptr);
		const bool queued = CGUIBase::OnFocusOut();
		// Leaving a single-line box commits its edits; a multiline box reports nothing from here.
		if (!m_bMultiline)
			OnChange(nullptr);
		return queued;
	}

	// ---- messages ----

	bool CGUIEditBox::MsgProc(tagMSG* msg)
	{
		if (!m_bIsEnabled || !msg || !m_event)
			return false;
		if (!m_event->InterpretMessage(msg, 0))
			return false;
		const int e = static_cast<int>(m_event->m_nEvent);
		tagPOINT point{m_event->m_mousePos.x, m_event->m_mousePos.y};
		tagMSG prepared{};
		CEventBinding::InitMsg(&prepared, msg->time, static_cast<unsigned>(e), point);
		auto defaultPath = [&]() {
			tagMSG generated = m_event->GenerateMessage();
			// The message is rebuilt from the interpreted event but keeps the incoming lParam,
			// which HandleKey's caller also tests for its key bit.
			generated.lParam = msg->lParam;
			return CGUIBase::MsgProc(&generated);
		};
		// A hidden box, or one that can be dragged, takes no editing input and leaves the message
		// to the base class.
		if (!m_bIsVisible || GetCandrag())
			return defaultPath();
		auto maps = [&](int target) { return m_event->IsMapTo(e, target); };
		bool handled = false;
		// Selection during a drag follows the mouse only when more than 33 units of message time
		// have passed since the last update. The anchor stays put, so each update stretches or
		// shrinks the selection.
		if (m_bMouseDrag && (maps(EM_MOUSE_MOVE) || maps(EM_CTRL_FRAMEMOVE)) && msg->time - s_lastSelectionUpdate > 33u)
		{
			CaretFromMouse();
			s_lastSelectionUpdate = msg->time;
			handled = true;
		}
		// Everything below changes the text or starts a selection, so a read-only box stops here.
		if (m_bReadOnly)
			return handled ? true : defaultPath();
		if (maps(EM_EB_SELECTSTART))
		{
			// The mouse is captured before the drag begins and released by the EM_EB_SELECTEND
			// branch; the two must stay paired.
			tagMSG capture = prepared;
			capture.message = EM_CTRL_CAPTUREMOUSE;
			CGUIBase::MsgProc(&capture);
			m_bMouseDrag = true;
			if (CaretFromMouse())
			{
				// The press sets both ends of the selection to the same spot; later drag updates
				// move only the caret.
				m_nSelStart = m_nCaret;
				ResetCaretBlink();
			}
			s_lastSelectionUpdate = msg->time;
			handled = true;
		}
		else if (maps(EM_EB_SELECTEND))
		{
			m_bMouseDrag = false;
			tagMSG release = prepared;
			release.message = EM_CTRL_RELEASEMOUSE;
			CGUIBase::MsgProc(&release);
			handled = true;
		}
		else if (maps(EM_EB_SELECTALL))
		{
			m_nSelStart = 0;
			PlaceCaret(m_Buffer.GetTextSize());
			ResetCaretBlink();
			OnSelect();
			handled = true;
		}
		// Only key messages with the 0x80 bit set in lParam are treated as editing keys; when
		// HandleKey declines one, the base class gets it.
		if (maps(EM_KEY) && (msg->lParam & 0x80))
			return HandleKey(prepared) ? true : defaultPath();
		return handled ? true : defaultPath();
	}

	// Runs in two passes: Ctrl shortcuts first, then the editing keys. Returns false for a key
	// that neither pass takes, so that MsgProc can send it on.
	bool CGUIEditBox::HandleKey(const tagMSG& prepared)
	{
		const int e = static_cast<int>(m_event->m_nEvent);
		auto maps = [&](int key) { return m_event->IsMapTo(e, key); };
		const bool ctrl = CtrlHeld(), shift = ShiftHeld();
		bool shortcut = false;
		if (ctrl)
		{
			std::string text;
			if (maps(EM_KEY_X))
			{
				shortcut = true;
				// Password boxes swallow the shortcut without putting anything on the clipboard.
				if (!m_PasswordChar)
				{
					CopyToClipboard(m_Buffer.GetUtf8Text());
					DeleteSelectionText();
					Modify();
				}
			}
			else if (maps(EM_KEY_C))
			{
				shortcut = true;
				if (!m_PasswordChar)
					CopyToClipboard(m_Buffer.GetUtf8Text());
			}
			else if (maps(EM_KEY_V))
			{
				shortcut = true;
				PasteFromClipboard();
				Modify();
			}
			else if (maps(EM_KEY_A))
			{
				shortcut = true;
				if (m_nSelStart == m_nCaret)
				{
					m_nSelStart = 0;
					PlaceCaret(m_Buffer.GetTextSize());
				}
			}
			else if (maps(EM_KEY_Z) || maps(EM_KEY_Y))
				shortcut = true;
		}
		// Read after the shortcuts, as cutting or pasting may have changed the length.
		const int n = m_Buffer.GetTextSize();
		// Says what happens once the key is done: the Anchor endings pull the selection start to
		// the caret unless Shift is held, and the Blink endings restart the caret's blink.
		// Shift+Right from 3 moves the caret to 4 and leaves the anchor at 3, which selects one
		// character.
		enum Ending { Plain, Anchor, Blink, AnchorBlink };
		Ending ending = Plain;
		bool taken = true;
		if (maps(EM_KEY_HOME))
		{
			PlaceCaret(0);
			ending = AnchorBlink;
		}
		else if (maps(EM_KEY_END))
		{
			PlaceCaret(n);
			ending = AnchorBlink;
		}
		else if (maps(EM_KEY_INSERT))
		{
			if (ctrl)
			{
				if (!m_PasswordChar)
					CopyToClipboard(m_Buffer.GetUtf8Text());
			}
			else if (shift)
				PasteFromClipboard();
			else
				m_bInsertMode = !m_bInsertMode;
		}
		else if (maps(EM_KEY_DELETE))
		{
			if (m_nSelStart != m_nCaret)
			{
				DeleteSelectionText();
				Modify();
			}
			// at the end there is nothing after the caret to remove (the buffer would take the
			// character before it), yet the text counts as changed, as a removal would
			else if (m_nCaret >= n || m_Buffer.RemoveChar(m_nCaret))
				Modify();
			m_bIsChanged = true;
			ending = Blink;
		}
		else if (maps(EM_KEY_LEFT))
		{
			int to = m_nCaret;
			if (ctrl)
				m_Buffer.GetPriorItemPos(m_nCaret, &to);
			else if (m_nCaret > 0)
				to = PriorCharPos(m_nCaret);
			PlaceCaret(to);
			ending = AnchorBlink;
		}
		else if (maps(EM_KEY_RIGHT))
		{
			int to = m_nCaret;
			if (ctrl)
				m_Buffer.GetNextItemPos(m_nCaret, &to);
			else if (m_nCaret < n)
				to = NextCharPos(m_nCaret);
			PlaceCaret(to);
			ending = AnchorBlink;
		}
		else if (maps(EM_KEY_UP) || maps(EM_KEY_DOWN))
		{
		}
		else if (maps(EM_KEY_TAB) && !m_bMultiline)
		{
			if (CGUIContainer* parent = AsContainer(m_parent))
				parent->ActivateNextEdit(this);
		}
		else if (maps(EM_KEY_RETURN) && m_bMultiline)
		{
			if (m_nSelStart != m_nCaret)
				DeleteSelectionText();
			bool moved = false;
			if (!m_bInsertMode && m_nCaret < m_Buffer.GetTextSize())
				moved = OverwriteAtCaret(u'\n');
			else
				moved = m_Buffer.InsertChar(m_nCaret, u'\n');
			if (moved)
			{
				PlaceCaret(m_nCaret + 1);
				m_nSelStart = m_nCaret;
			}
			ResetCaretBlink();
			m_bIsChanged = true;
			Modify();
		}
		else if (maps(EM_KEY_RETURN))
		{
			// Return in a single-line box commits the text before the parent's default button is
			// activated, so the button's action comes after the change has been sent.
			tagMSG change = prepared;
			change.message = EM_CTRL_CHANGE;
			MsgProc(&change);
			if (CGUIContainer* parent = AsContainer(m_parent))
				parent->ActivateDefaultButton();
		}
		else if (maps(EM_KEY_BACKSPACE))
		{
			if (m_nSelStart != m_nCaret)
			{
				DeleteSelectionText();
				Modify();
			}
			else if (m_nCaret > 0)
			{
				// a surrogate pair goes whole: the caret steps over both units
				PlaceCaret(PriorCharPos(m_nCaret));
				m_nSelStart = m_nCaret;
				m_Buffer.RemoveChar(m_nCaret);
				m_bIsChanged = true;
				Modify();
			}
			ending = Blink;
		}
		else if (maps(EM_KEY_SHIFT))
		{
		}
		else
			taken = shortcut || CGUIEvent::GetChar(static_cast<uint32_t>(e)) != 0;
		if (!taken)
			return false;
		if ((ending == Anchor || ending == AnchorBlink) && !shift)
			m_nSelStart = m_nCaret;
		if (ending == Blink || ending == AnchorBlink)
			ResetCaretBlink();
		CGUIBase::OnKeyUp();
		return true;
	}

	// ---- layout and drawing ----

	void CGUIEditBox::UpdateRects()
	{
		if (!m_objResource)
			return;
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &GetPositionRead());
		if (GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
			SetDepth(abs.GetDepth());
		const tagRECT A = abs.rect;
		tagRECT F = A;
		// Negative amounts shrink the rectangle. A box from (0,0) to (200,30) with border 1 and
		// spacing 4 gives F from (1,1) to (199,29) and T from (5,5) to (195,25).
		InflateRect(&F, -m_nBorder, -m_nBorder);
		tagRECT T = F;
		InflateRect(&T, -m_nSpacing, -m_nSpacing);
		if (m_objResource->GetLayerType() == 1)
		{
			// rectangles 0 (inner) to 8 (the border pieces); the text rectangle is 9
			SetNineTileRects(m_objResource, A, A, m_objResource->GetTextureElement(1), m_objResource->GetTextureElement(8), 0);
		}
		else
			m_objResource->SetDrawingRects(&F, 0);
		m_objResource->SetDrawingRects(&T, 9);
		// The buffer gets the same rectangle as drawing slot 9, so text layout and drawing agree.
		m_Buffer.m_rcText = T;
		m_bNeedUpdate = false;
	}

	int CGUIEditBox::Render(GUIState* state, float dt)
	{
		if (!m_bIsVisible || !m_objResource)
			return 0;
		SetDirty(false);
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		const tagRECT T = m_objResource->GetDrawingRects(9);
		if (m_objResource->GetLayerType() == 0)
		{
			const tagRECT r = m_objResource->GetDrawingRects(0);
			DrawElement(m_objResource->GetTextureElement(0), &r, &T, state);
		}
		else if (m_objResource->GetLayerType() == 1)
			for (int i = 0; i < 9; ++i)
			{
				const tagRECT r = m_objResource->GetDrawingRects(i);
				DrawElement(m_objResource->GetTextureElement(i), &r, &T, state);
			}
		const bool hasSelection = m_nSelStart != m_nCaret;
		// the caret's place is measured only when a selection or the caret is drawn
		const bool caretShown = m_bHasFocus && !IsCaretHidden() && !m_bReadOnly;
		int x0 = 0, xc = 0, y = 0;
		if (hasSelection || caretShown)
		{
			CPtoXY(m_nFirstVisible, false, &x0, &y, false);
			CPtoXY(m_nCaret, false, &xc, &y, true);
		}
		CPainter* painter = GetPainter(state);
		const float depth = GetPositionRead().GetDepth();
		tagRECT selection = T;
		if (hasSelection)
		{
			int xs = 0;
			CPtoXY(m_nSelStart, false, &xs, &y, true);
			tagRECT r{std::min(xc, xs), T.top, std::max(xc, xs), T.bottom};
			// Text positions become screen positions: with left edge 5, x0 20 and a selection from
			// 30 to 60 in the text, the bar runs from 15 to 45 before it is clipped to the text
			// area.
			OffsetRect(&r, T.left - x0, 0);
			if (!IntersectRect(&selection, r, T))
				selection = T;
			if (painter)
				painter->DrawRect(&selection, Color(m_SelBkColor), depth);
		}
		GUIFontElement* font = m_objResource->GetFontElement(0);
		std::u16string shown;
		bool hint = false;
		if (m_Buffer.IsEmpty() && !m_bHasFocus && !m_sEmptyText.empty())
		{
			shown = m_sEmptyText;
			hint = true;
		}
		else if (m_PasswordChar)
			shown.assign(static_cast<size_t>(m_Buffer.GetTextSize()), static_cast<char16_t>(static_cast<unsigned char>(m_PasswordChar)));
		else
			shown = m_Buffer.GetUtf16Text();
		if (font)
		{
			// The hint borrows the normal text's font element, so its colour is saved here and put
			// back after drawing; otherwise the tint would stick to the real text.
			const LinearColor saved = font->color;
			if (hint)
			{
				// A hint colour with zero alpha means none was chosen, and the normal text colour
				// is used at a quarter of its opacity.
				if ((m_EmptyTextColor >> 24) != 0)
					font->color = LinearColor(Color(m_EmptyTextColor));
				else
					font->color.a *= 0.25f;
			}
			// The hint is always drawn from its start, and the clamp keeps the pointer inside the
			// string.
			const int from = hint ? 0 : std::min(m_nFirstVisible, static_cast<int>(shown.size()));
			DrawText(shown.c_str() + from, font, &T, &T, m_bUseTextShadow, -1, m_nTextShadowQuality, Color(m_dwTextShadowColor), state);
			font->color = saved;
		}
		if (hasSelection && !hint)
		{
			const int lo = std::min(m_nCaret, m_nSelStart), hi = std::max(m_nCaret, m_nSelStart);
			// Selected text is drawn a second time over the bar, starting no earlier than the
			// first visible unit: caret 8, anchor 2 and first visible 5 draw three units from
			// position 5.
			const int s = std::max(lo, m_nFirstVisible);
			if (hi > s && s < static_cast<int>(shown.size()))
				DrawText(shown.c_str() + s, m_objResource->GetFontElement(1), &selection, &selection, m_bUseTextShadow, hi - s, 0, Color(0u), state);
		}
		const double now = Now();
		// After a long gap between frames the caret toggles just once, because the new interval
		// starts at the present time.
		if (now - m_dfLastBlink >= m_dfBlink)
		{
			m_bCaretOn = !m_bCaretOn;
			m_dfLastBlink = now;
		}
		if (caretShown && m_bCaretOn)
		{
			// In insert mode the caret is a bar two units wide centred on its position: left edge
			// 5, x0 0 and xc 40 give 44 to 46. In overwrite mode the right side moves to the far
			// edge of the character, so the caret covers what the next key replaces.
			m_rcCaret = tagRECT{T.left - x0 + xc - 1, T.top, T.left - x0 + xc + 1, T.bottom};
			if (!m_bInsertMode)
			{
				int xt = 0;
				CPtoXY(m_nCaret, true, &xt, &y, true);
				m_rcCaret.right = T.left - x0 + xt;
			}
			if (painter)
				painter->DrawRect(&m_rcCaret, Color(m_CaretColor), depth);
		}
		OnFrameMove(dt);
		return 0;
	}
}
