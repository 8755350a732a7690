#pragma once

#include "gui/GUIBase.h"

#include <string>

namespace KelmEngine
{
	/** The push button: a text label over a background of one texture element or nine tiles,
	 * a colour per drawing state, an optional grow, pulse or spin animation and a default-button
	 * flag that its container uses for Return. Main thread only. */
	class CGUIButton : public CGUIBase
	{
	public:
		enum { AttributeClassID = AttributeClassId::GUIButton };

		CGUIButton() = default;

		void Clone(IObject* target) const override;
		IObject* Clone() const override;
		CGUIType* GetGUIType() const override;
		int GetAttributeClassID() override { return AttributeClassID; }
		const char* GetAttributeClassName() override { return "CGUIButton"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		CAttributeClass* CreateAttributeClass() override;

		bool IsPressed() override { return m_bPressed; }
		void SetTextA(const char* text) override;
		void SetText(const char16_t* text) override;
		int GetTextA(std::string& out) override;
		std::u16string GetText() override { return m_szText; }
		void Reset() override;
		bool MsgProc(tagMSG* msg) override;
		void UpdateRects() override;
		int Render(GUIState* state, float dt) override;
		void SetPadding(int padding) override;
		int GetPadding() override { return m_nPadding; }
		void SetTextScale(float scale) override { m_fTextScale = scale; }
		float GetTextScale() override { return m_fTextScale; }
		std::string ToScript(int option = 0) override;
		void InitObject(const char* name, const char* alignment, int left, int top, int width, int height) override;
		bool OnMouseLeave() override;
		int GetAnimationStyle() override { return m_nAnimationStyle; }
		void SetAnimationStyle(int style) override;
		bool IsDefaultButton() override { return m_bDefault; }

		virtual int OnRenderExternal(GUIState* state, float dt) { return 0; }

		void SetDefaultButton(bool value);
		void SetOnRenderScript(const char* text);
		std::string GetOnRenderScript();

		/** Builds the prototype "default_CGUIButton". */
		static void StaticInit();

		int GetAnimationTimer() const { return m_nAnimationTimer; }

	private:
		/** MsgProc for the messages its short passes do not take: the full interpretation, kept
		 * out of line so that the frame of the usual messages stays small. */
		bool InterpretAndHandle(tagMSG* msg);
		/** Step 7 of drawing: grow, pulse or spin for this frame; true when a scaling was set. */
		bool Animate(float dt);
		/** The nine tiles of the active layer's normal state in rectangles 2 to 10, coloured as the chosen state. */
		void DrawNineTiles(const tagRECT& centre, GUIState* state);
		/** The drawing state of a layer from the button's flags. */
		int ChooseState() const;

		bool m_bPressed = false;
		bool m_bDefault = false;
		std::u16string m_szText;
		int16_t m_nPadding = 0;
		int16_t m_nAnimationStyle = 0;
		int m_nAnimationTimer = 0;
		float m_fTextScale = 1.f;
	};
}
