#pragma once

#include "gui/GUIBase.h"

#include <string>

namespace KelmEngine
{
	/** Static text over an optional background of one element or nine tiles; it can size
	 * itself to its text, lets clicks through and takes no key focus by default. Head-on
	 * displays draw it through RenderInBatch. Main thread only. */
	class CGUIText : public CGUIBase
	{
	public:
		CGUIText();

		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		CGUIType* GetGUIType() const override;
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		const char* GetAttributeClassName() override { return "CGUIText"; }
		CAttributeClass* CreateAttributeClass() override;
		void SetTextA(const char* text) override;
		void SetText(const char16_t* text) override;
		int GetTextA(std::string& out) override;
		std::u16string GetText() override { return m_szText; }
		void UpdateRects() override;
		bool DoAutoSize() override;
		int Render(GUIState* state, float dt) override;
		void SetTextScale(float scale) override { m_fTextScale = scale; }
		float GetTextScale() override { return m_fTextScale; }
		std::string ToScript(int option = 0) override;
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;

		/** Render without the dirty flag, the depth test and the frame move. */
		virtual int RenderInBatch(GUIState* state);

		/** Builds the prototype "default_CGUIText". */
		static void StaticInit();

		void SetAutoSize(bool value) { m_bAutoSize = value; }
		bool IsAutoSize() const { return m_bAutoSize; }
		void SetColor(uint32_t colour);
		void SetTransparency(uint32_t alpha);
		void SetTextFormat(uint32_t format);
		void GetTextLineSize(int* width, int* height);

	private:
		/** The drawing of Render and RenderInBatch. */
		int DrawContent(GUIState* state, bool batch);

		std::u16string m_szText;
		bool m_bAutoSize = true;
		bool m_bTextChanged = true;
		float m_fTextScale = 1.f;
	};
}
