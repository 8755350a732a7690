#pragma once

#include "gui/GUIBase.h"
#include "gui/UniBuffer.h"

#include <string>

namespace KelmEngine
{
	/** A line of editable text: caret with blink, a selection between an anchor and the caret,
	 * horizontal scrolling that keeps the caret visible, the editing keys and clipboard
	 * shortcuts, typed text from the platform, a password character and a hint text while
	 * empty. Caret steps and deletions pass a surrogate pair whole. Main thread only. */
	class CGUIEditBox : public CGUIBase
	{
	public:
		enum { AttributeClassID = AttributeClassId::GUIEditBox };

		CGUIEditBox();

		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		CGUIType* GetGUIType() const override;
		int GetAttributeClassID() override { return AttributeClassID; }
		const char* GetAttributeClassName() override { return "CGUIEditBox"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		CAttributeClass* CreateAttributeClass() override;

		bool HasClickEvent() override { return true; }
		void SetTextA(const char* text) override;
		int GetCaretPosition() override { return m_nCaret; }
		void SetCaretPosition(int position) override;
		void SetText(const char16_t* text) override;
		int GetTextA(std::string& out) override;
		std::u16string GetText() override { return m_Buffer.GetUtf16Text(); }
		void Reset() override;
		bool MsgProc(tagMSG* msg) override;
		void UpdateRects() override;
		int Render(GUIState* state, float dt) override;
		bool CanHaveFocus() override { return m_bCanHasFocus && m_bIsEnabled && m_bIsVisible; }
		std::string ToScript(int option = 0) override;
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;
		bool OnFocusIn() override;
		bool OnFocusOut() override;
		void SetModified(bool modified) override;
		bool OnChange(const char* text = nullptr) override;
		int OnHandleWinMsgChars(const std::u16string& text) override;

		virtual bool IsCaretHidden() { return false; }
		virtual void SetTextColor(uint32_t colour);
		virtual void OnSetEditBoxText(const std::u16string& text);

		/** Builds the prototype "default_CGUIEditBox". */
		static void StaticInit();

		void ClearText();
		int GetTextSize() const { return m_Buffer.GetTextSize(); }
		void SetTextFloatArray(const float* values, int count);
		void InsertChar(char16_t ch, int position = -1);
		/** InsertChar of an 8-bit character, widened. */
		void InsertCharA(char ch, int position = -1) { InsertChar(static_cast<char16_t>(static_cast<unsigned char>(ch)), position); }
		/** Copies the UTF-16 text into out. */
		void GetTextCopy(std::u16string& out) const { out = m_Buffer.GetUtf16Text(); }
		/** The colour of font element 1 ("selected_text"), the selected characters' colour. */
		void SetSelectedTextColor(uint32_t colour);
		void DeleteSelectionText();
		void PlaceCaret(int position);
		int GetSelectionStart() const { return m_nSelStart; }
		int GetFirstVisible() const { return m_nFirstVisible; }
		bool IsCaretVisible() const { return m_bCaretOn; }
		void SetCaretVisible(bool on) { m_bCaretOn = on; }
		void ResetCaretBlink();
		const tagRECT& GetCaretRect() const { return m_rcCaret; }
		/** The buffer's item steps: the line defines none, so both give the position back. */
		void GetPriorWordPos(int pos, int* out) const { m_Buffer.GetPriorItemPos(pos, out); }
		void GetNextWordPos(int pos, int* out) const { m_Buffer.GetNextItemPos(pos, out); }
		/** The whole text (not masked) measured with font element 0. */
		void GetTextLineSize(int* width, int* height) { MeasureTextLine(m_Buffer.GetUtf16Text().c_str(), width, height); }
		using CGUIBase::IsModified;
		bool IsModified() const { return m_bIsChanged; }
		int CPtoXY(int pos, bool trail, int* x, int* y, bool align);
		int XYtoCP(int x, int y, int* pos, int* trail, bool align);
		void SetPasswordChar(char c) { m_PasswordChar = c; }
		char GetPasswordChar() const { return m_PasswordChar; }
		void SetEmptyText(const char* utf8);
		const std::string& GetEmptyText();
		void SetReadOnly(bool value) { m_bReadOnly = value; }
		bool IsReadOnly() const { return m_bReadOnly; }
		void SetMultiLine(bool value) { m_bMultiline = value; }
		bool IsMultiLine() const { return m_bMultiline; }
		bool IsInsertMode() const { return m_bInsertMode; }
		CUniBuffer& GetBuffer() { return m_Buffer; }

		/** The clipboard's text through the platform shell. */
		static void CopyToClipboard(const std::string& text);
		/** Deletes the selection and inserts the clipboard's text at the caret. */
		void PasteFromClipboard();

	protected:
		/** The caret from the event state's mouse point; false when no position was found. */
		bool CaretFromMouse();
		/** The key table: true when the key was taken (false: the default path). */
		bool HandleKey(const tagMSG& prepared);
		/** The position one character left or right, a surrogate pair counting as one. */
		int PriorCharPos(int pos) const;
		int NextCharPos(int pos) const;
		/** Overwrites the character at the caret (a surrogate pair whole). */
		bool OverwriteAtCaret(char16_t ch);
		/** Sends the modify message to this control. */
		void Modify();

		CUniBuffer m_Buffer;
		int m_nBorder = 1;
		double m_dfBlink = 0.5;
		double m_dfLastBlink = 0.0;
		bool m_bCaretOn = true;
		int m_nCaret = 0;
		bool m_bInsertMode = true;
		int m_nSelStart = 0;
		int m_nFirstVisible = 0;
		uint32_t m_SelBkColor = 0xff28325c;
		uint32_t m_CaretColor = 0xff000000;
		uint32_t m_EmptyTextColor = 0;
		bool m_bMultiline = false;
		bool m_bIsChanged = false;
		bool m_bMouseDrag = false;
		bool m_bReadOnly = false;
		char m_PasswordChar = 0;
		std::u16string m_sEmptyText;
		std::string m_sEmptyTextUtf8;
		tagRECT m_rcCaret{0, 0, 0, 0};
	};
}
