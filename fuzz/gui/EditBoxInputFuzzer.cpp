// Bytes become, for an edit box or an input-method edit box, typed UTF-8 commits, replaced text, caret moves and editing keys with Shift and
// Ctrl for an edit box measured with a fixed-advance font; after each step the caret and the
// anchor lie in 0..length, no surrogate pair is split, and the UTF-8 text converts back to the
// same UTF-16 text.
#include "fuzz/FuzzBytes.h"

#include "app/EventIds.h"
#include "assets/SpriteFontEntity.h"
#include "core/ObjectManager.h"
#include "gui/GUIEditBox.h"
#include "gui/GUIIMEEditBox.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "util/StringHelper.h"

#include <cstdlib>

using namespace KelmEngine;

namespace
{
	bool TenPixels(SpriteFontEntity*, const std::u16string& text, TextMetrics& out)
	{
		out.advances.assign(text.size(), 10);
		out.kerning.assign(text.size(), 0);
		out.lineHeight = 16;
		return true;
	}

	const int kKeys[] = {EM_KEY_HOME, EM_KEY_END, EM_KEY_INSERT, EM_KEY_DELETE, EM_KEY_LEFT, EM_KEY_RIGHT, EM_KEY_UP, EM_KEY_DOWN,
		EM_KEY_TAB, EM_KEY_RETURN, EM_KEY_BACKSPACE, EM_KEY_A, EM_KEY_X, EM_KEY_Z, EM_KEY_Y};

	void Check(CGUIEditBox* box)
	{
		const std::u16string& text = box->GetBuffer().GetUtf16Text();
		const int n = static_cast<int>(text.size());
		for (int p : {box->GetCaretPosition(), box->GetSelectionStart()})
		{
			if (p < 0 || p > n)
				std::abort();
			if (p > 0 && p < n && IsLowSurrogate(text[static_cast<size_t>(p)]) && IsHighSurrogate(text[static_cast<size_t>(p) - 1]))
				std::abort();
		}
		for (size_t i = 0; i < text.size(); ++i)
		{
			const bool high = IsHighSurrogate(text[i]), low = IsLowSurrogate(text[i]);
			if (high && (i + 1 >= text.size() || !IsLowSurrogate(text[i + 1])))
				std::abort();
			if (low && (i == 0 || !IsHighSurrogate(text[i - 1])))
				std::abort();
		}
		std::string utf8;
		box->GetTextA(utf8);
		std::u16string back;
		if (!StringHelper::UTF8ToUTF16(utf8, back) || back != text)
			std::abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static SpriteFontEntityOpenGL font("fixed");
	CUniBuffer::SetMeasurer(&TenPixels);
	CGUIRoot* root = CGUIRoot::GetInstance();
	root->GetGUIState().width = 800;
	root->GetGUIState().height = 600;
	// the first byte chooses a plain or an input-method edit box
	CGUIEditBox* box = (size > 0 && (data[0] & 1)) ? new CGUIIMEEditBox() : new CGUIEditBox();
	box->InitObject("fuzz", "_lt", 0, 0, 100, 30);
	root->AttachGUIElement(nullptr, box);
	box->GetResource()->SetCurrentState(GUIResourceState_Normal);
	if (GUIFontElement* f = box->GetFontElement(0))
		f->font = &font;
	box->UpdateRects();

	KelmFuzz::FuzzBytes bytes(data, size);
	for (int step = 0; step < 64 && !bytes.Empty(); ++step)
	{
		const uint8_t op = bytes.Get<uint8_t>();
		switch (op % 6)
		{
		case 0:
		case 1:
		{
			std::u16string typed;
			StringHelper::UTF8ToUTF16_Safe(bytes.Text(), typed);
			box->OnHandleWinMsgChars(typed);
			break;
		}
		case 2:
		{
			std::u16string text;
			StringHelper::UTF8ToUTF16_Safe(bytes.Text(), text);
			box->OnSetEditBoxText(text);
			box->SetCaretPosition(static_cast<int8_t>(bytes.Get<uint8_t>()));
			break;
		}
		case 3:
			box->SetMultiLine((op & 8) != 0);
			break;
		default:
		{
			const uint8_t k = bytes.Get<uint8_t>();
			CGUIEvent::KeyStates[EM_KEY_LSHIFT] = (k & 0x40) ? 0x80 : 0;
			CGUIEvent::KeyStates[EM_KEY_LCONTROL] = (k & 0x80) ? 0x80 : 0;
			tagMSG msg{};
			msg.message = static_cast<uint32_t>(kKeys[(k & 0x3f) % (sizeof(kKeys) / sizeof(kKeys[0]))]);
			msg.lParam = 0x80;
			msg.time = static_cast<uint32_t>(step) * 40;
			// Ctrl+X would reach the system clipboard: not without a window
			if (msg.message == EM_KEY_X)
				CGUIEvent::KeyStates[EM_KEY_LCONTROL] = 0;
			box->MsgProc(&msg);
			break;
		}
		}
		Check(box);
	}
	CGUIEvent::KeyStates[EM_KEY_LSHIFT] = 0;
	CGUIEvent::KeyStates[EM_KEY_LCONTROL] = 0;
	if (GUIFontElement* f = box->GetFontElement(0))
		f->font = nullptr;
	box->Release();
	root->GetScripts().clear();
	return 0;
}
