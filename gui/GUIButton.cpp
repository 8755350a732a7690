/*
 * Implements the push button: its prototype, its text and option setters, its message handling and
 * its layout and drawing. MsgProc tries the cheap passes of the event object first and leaves the
 * rest to InterpretAndHandle, which turns mapped events into mouse capture, OnClick and the
 * m_bPressed flag. Render reads that flag through ChooseState to pick the resource state to draw.
 * UpdateRects fills the drawing rectangles that Render and DrawNineTiles read, so it has to follow
 * a change of position or padding. The resource's active layer and current state are shared by
 * these methods, hence the saving and restoring.
 */
#include "gui/GUIButton.h"

#include "app/EventIds.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "core/ObjectManager.h"
#include "core/Type.h"
#include "gui/GUIContainer.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/resource/GUIResource.h"
#include "math/NumberCast.h"
#include "util/StringHelper.h"

#include <algorithm>

namespace KelmEngine
{
	CGUIType* CGUIButton::GetGUIType() const
	{
		// The look-up runs once and its result is kept for good, so the type has to be registered
		// before the first call.
		static CGUIType* type = static_cast<CGUIType*>(IType::GetType(CGUIButtonType::TypeName));
		return type;
	}

	CAttributeClass* CGUIButton::CreateAttributeClass()
	{
		return new CAttributeClassImp<CGUIButton>(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	int CGUIButton::InstallFields(CAttributeClass* pClass, bool o)
	{
		CGUIBase::InstallFields(pClass, o);
		pClass->AddField("OnRenderScript", FieldType_String,
			[](CGUIButton* c, const char* v) {
				c->SetOnRenderScript(v);
				return 0;
			},
			[](CGUIButton* c, const char** v) {
				// one buffer, valid until the next read
				static std::string text;
				text = c->GetOnRenderScript();
				*v = text.c_str();
				return 0;
			},
			nullptr, nullptr, o);
		return 0;
	}

	void CGUIButton::Clone(IObject* target) const
	{
		// A null target or one that is not a CGUIButton ends here with nothing changed.
		CGUIButton* t = dynamic_cast<CGUIButton*>(target);
		if (!t)
			return;
		CGUIBase::Clone(target);
		t->m_bPressed = m_bPressed;
		t->m_nPadding = m_nPadding;
		t->m_nAnimationStyle = m_nAnimationStyle;
		t->m_szText = m_szText;
	}

	IObject* CGUIButton::Clone() const
	{
		// The copy is allocated here and belongs to the caller.
		CGUIButton* copy = new CGUIButton();
		Clone(copy);
		return copy;
	}

	void CGUIButton::StaticInit()
	{
		CObjectManager& objects = CObjectManager::GetSingleton();
		// The base prototype has to exist before it is cloned into the button below, whichever
		// class is initialised first.
		if (!objects.IsExist("default_CGUIBase"))
			CGUIBase::StaticInit();
		CGUIButton* button = new CGUIButton();
		objects.CloneObject("default_CGUIBase", button);
		button->m_szText.clear();
		button->m_bPressed = false;
		CEventBinding* binding = button->m_event->GetWritableEventBinding();
		binding->DisableKeyboard();
		binding->EnableMouse();
		binding->DisableEvent(EM_MOUSE_DBCLICK);
		ReadPrototypeConfig(button, binding, "GUI_button_control_");

		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		GUIFontElement font;
		font.SetElement(assets ? assets->GetFont("sys") : nullptr, 0xff000000, 5);
		tagRECT rect{0, 0, 0, 0};
		bool hasRect = false;
		TextureEntity* texture = LoadSkinTexture("GUI_button_control_background", tagRECT{136, 0, 272, 54}, &rect, &hasRect);

		CGUIResource* resource = button->m_objResource;
		resource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		resource->SetLayerType(0);
		const std::pair<GUIResourceState, uint32_t> states[] = {{GUIResourceState_Normal, 0xffe6e6e6}, {GUIResourceState_Pressed, 0xffa0a0a0},
			{GUIResourceState_Highlight, 0xffffffff}, {GUIResourceState_Disabled, 0x80ffffff}};
		// Each state ChooseState can return gets its own background and text element, because
		// Render asks for element 0 of the chosen state. The states differ only in the background
		// colour.
		for (const auto& [state, colour] : states)
		{
			GUITextureElement element;
			element.SetElement(texture, hasRect ? &rect : nullptr, colour);
			resource->SetCurrentState(state);
			resource->AddElement(&element, "background");
			resource->AddElement(&font, "text");
			element.Cleanup();
		}
		font.Cleanup();
		resource->SetCurrentState(GUIResourceState_Normal);
		// This function still owns button after handing it over, and deletes it on the next line.
		objects.SetObject("default_CGUIButton", button);
		delete button;
	}

	void CGUIButton::InitObject(const char* name, const char* alignment, int left, int top, int width, int height)
	{
		// The prototype is copied first, so that the name and position given by the caller are set
		// on top of its defaults.
		CopyPrototype("default_CGUIButton", &CGUIButton::StaticInit);
		CGUIBase::InitObject(name, alignment, left, top, width, height);
	}

	// ---- text and options ----

	void CGUIButton::SetTextA(const char* text)
	{
		// Cleared before the conversion, so a null pointer leaves an empty label and not the old
		// one.
		m_szText.clear();
		if (text)
			StringHelper::UTF8ToUTF16_Safe(text, m_szText);
		SetDirty(true);
	}

	void CGUIButton::SetText(const char16_t* text)
	{
		m_szText = text ? text : u"";
		SetDirty(true);
	}

	int CGUIButton::GetTextA(std::string& out)
	{
		// The result is the length in UTF-8 bytes, not in characters. A failed conversion gives 0
		// and an empty string, which a caller can't tell from an empty label.
		if (!StringHelper::UTF16ToUTF8(m_szText, out))
		{
			out.clear();
			return 0;
		}
		return static_cast<int>(out.size());
	}

	void CGUIButton::Reset()
	{
		CGUIBase::Reset();
		m_bPressed = false;
	}

	void CGUIButton::SetPadding(int padding)
	{
		// The padding is kept in 16 bits, so the argument has to fit that range. The nine tile
		// rectangles are inset by it, which is why m_bNeedUpdate is set as well as the dirty flag.
		m_nPadding = static_cast<int16_t>(padding);
		m_bNeedUpdate = true;
		SetDirty(true);
	}

	void CGUIButton::SetAnimationStyle(int style)
	{
		if (style == m_nAnimationStyle)
			return;
		m_nAnimationStyle = static_cast<int16_t>(style);
		// The timer means different things to different styles (a size step or an angle), so a new
		// style starts from 0. Setting the same style again returns above and leaves a running
		// animation alone.
		m_nAnimationTimer = 0;
		// For styles 11 to 15 and 21 to 25 the normal background is turned white. This writes into
		// the button's resource, and going back to another style does not bring the old colour
		// back.
		if (m_objResource && ((style >= 11 && style <= 15) || (style >= 21 && style <= 25)))
		{
			m_objResource->SetCurrentState(GUIResourceState_Normal);
			if (GUITextureElement* background = m_objResource->GetTextureElement("background"))
				background->color = LinearColor(1.f, 1.f, 1.f, 1.f);
		}
	}

	void CGUIButton::SetDefaultButton(bool value)
	{
		// Among the children of one container at most one button should carry the flag, so the
		// present holder loses it first. The cast relies on GetDefaultButton returning only
		// children of type code 13. With false only this button's own flag changes.
		if (value)
			if (CGUIContainer* parent = AsContainer(m_parent))
				if (CGUIBase* other = parent->GetDefaultButton(); other && other != this)
					static_cast<CGUIButton*>(other)->m_bDefault = false;
		m_bDefault = value;
	}

	void CGUIButton::SetOnRenderScript(const char* text)
	{
		// Null or empty text passes a null script for event 290.
		if (!text || !*text)
		{
			SetEventScript(290, nullptr);
			return;
		}
		const std::string all = text;
		// Only the first semicolon separates file from code: "a.lua;f();g()" gives the file
		// "a.lua" and the code "f();g()".
		const size_t semi = all.find(';');
		SimpleScript script;
		script.sFile = semi == std::string::npos ? all : all.substr(0, semi);
		script.sCode = semi == std::string::npos ? std::string() : all.substr(semi + 1);
		SetEventScript(290, &script);
	}

	std::string CGUIButton::GetOnRenderScript()
	{
		const SimpleScript* script = GetEventScript(290);
		return script ? script->sCode : std::string();
	}

	std::string CGUIButton::ToScript(int option)
	{
		std::string out = CGUIBase::ToScript(option);
		std::string text;
		// Empty text, and text that can't be converted, writes no line at all.
		if (GetTextA(text) > 0)
		{
			out += "__this.text=";
			AppendLuaStringLiteral(out, text);
			out += ";\n";
		}
		return out;
	}

	// ---- messages ----

	bool CGUIButton::MsgProc(tagMSG* msg)
	{
		// A disabled button takes no messages, and everything below needs the event object.
		if (!m_bIsEnabled || !m_event)
			return false;
		// the frame move the control under the mouse gets every frame, bound to nothing else,
		// is taken as the full pass would take it
		if (msg && m_event->PassPlainFrameMove(*msg))
			return true;
		// a move that counts as nothing but the move, and a left press or release that counts
		// as the default mouse mapping has it (the usual cases): their events name no button
		// message, the base's second interpretation would change nothing, and of the base's
		// handling only the branch of the event's kind applies (no capture, focus or drag id is
		// among the targets)
		if (msg && m_bIsVisible)
		{
			const uint32_t id = msg->message;
			if (id == EM_MOUSE_MOVE && m_event->PassPlainMouseMove(*msg))
				return HandleMouseKind(MouseKind::Move, EM_MOUSE_MOVE, m_event->m_mousePos.x, m_event->m_mousePos.y);
			if ((id == EM_MOUSE_LEFTDOWN || id == EM_MOUSE_LEFTUP) && m_event->PassPlainLeftButton(*msg))
			{
				// The kind comes from the interpreted event and not from the message id, since a
				// release can have become a click. Whatever is neither down nor up is taken as
				// Click.
				const int e = static_cast<int>(m_event->m_nEvent);
				const MouseKind kind = e == EM_MOUSE_LEFTDOWN ? MouseKind::Down : (e == EM_MOUSE_LEFTUP ? MouseKind::Up : MouseKind::Click);
				return HandleMouseKind(kind, e, m_event->m_mousePos.x, m_event->m_mousePos.y);
			}
		}
		return InterpretAndHandle(msg);
	}

	__attribute__((noinline)) bool CGUIButton::InterpretAndHandle(tagMSG* msg)
	{
		CGUIEvent::EventTargets targets;
		// With a message the event object interprets it and fills targets. With null the event it
		// already holds is used, and its targets are looked up below.
		if (msg && !m_event->InterpretMessage(msg, targets))
			return false;
		const int e = static_cast<int>(m_event->m_nEvent);
		if (!msg)
			m_event->TargetsInto(e, targets);
		const int x = m_event->m_mousePos.x, y = m_event->m_mousePos.y;
		tagMSG m{};
		m.message = static_cast<uint32_t>(e);
		m.time = msg ? msg->time : m_event->m_nTime;
		m.pt = tagPOINT{x, y};
		// An invisible button skips all button handling and goes straight to the base with the
		// generated message.
		if (m_bIsVisible)
		{
			if (e == 0)
				return false;
			auto maps = [&](int target) { return targets[static_cast<size_t>(target)]; };
			// The targets are tried in the order down, up, click, and the first that is mapped
			// ends the call. An event mapped to both down and click therefore only presses the
			// button.
			if (maps(EM_BTN_DOWN))
			{
				m.message = EM_CTRL_CAPTUREMOUSE;
				CGUIBase::MsgProc(&m);
				m_bPressed = true;
				return true;
			}
			if (maps(EM_BTN_UP))
			{
				m.message = EM_CTRL_RELEASEMOUSE;
				CGUIBase::MsgProc(&m);
				m_bPressed = false;
				return true;
			}
			if (maps(EM_BTN_CLICK))
			{
				// The capture is released before OnClick runs, so a handler does not start with
				// the mouse still captured. The pressed flag is cleared only after the handler
				// returns.
				m.message = EM_CTRL_RELEASEMOUSE;
				CGUIBase::MsgProc(&m);
				OnClick(e, x, y);
				if (m_nHighlightStyle > 0)
					m_nHighlightStyle = 0;
				m_bPressed = false;
				return true;
			}
			// There is no return here: a drag ends the pressed look, and the base still has to
			// handle the event.
			if (maps(EM_MOUSE_DRAGBEGIN))
				m_bPressed = false;
		}
		tagMSG generated = m_event->GenerateMessage();
		if (msg)
			generated.lParam = msg->lParam;
		// the base interprets the generated message again; when that pass would change nothing
		// (the usual case) its handling follows at once
		if (m_event->ReinterpretationChangesNothing(targets))
			return HandleInterpretedMessage(&generated, targets);
		return CGUIBase::MsgProc(&generated);
	}

	bool CGUIButton::OnMouseLeave()
	{
		// A button left while held down would otherwise go on being drawn as pressed.
		m_bPressed = false;
		return CGUIBase::OnMouseLeave();
	}

	// ---- layout and drawing ----

	void CGUIButton::UpdateRects()
	{
		if (!m_objResource)
			return;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &GetPositionRead());
		if (GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject)
			SetDepth(abs.GetDepth());
		const tagRECT A = abs.rect;
		// Rectangles 0 and 1 both take the whole control. The nine tiles start at index 2, which
		// is where DrawNineTiles looks for them.
		m_objResource->SetDrawingRects(&A, 0);
		m_objResource->SetDrawingRects(&A, 1);
		auto layoutNine = [&](bool artwork) {
			if (m_objResource->GetLayerType() != 1)
				return;
			tagRECT r = A;
			// A negative inflation shrinks the rectangle. Only the artwork layer is inset by the
			// padding; the background layer keeps the full size.
			if (artwork && m_nPadding > 0)
				InflateRect(&r, -m_nPadding, -m_nPadding);
			const GUIResourceState remembered = m_objResource->GetCurrentState();
			m_objResource->SetCurrentState(GUIResourceState_Normal);
			SetNineTileRects(m_objResource, r, r, m_objResource->GetTextureElement(1), m_objResource->GetTextureElement(8), 2);
			m_objResource->SetCurrentState(remembered);
		};
		layoutNine(true);
		if (m_objResource->HasLayer(CGUIResource::LAYER_BACKGROUND))
		{
			m_objResource->SetActiveLayer(CGUIResource::LAYER_BACKGROUND);
			layoutNine(false);
			m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		}
		m_bNeedUpdate = false;
	}

	int CGUIButton::ChooseState() const
	{
		// The order sets the priority: disabled beats pressed, and pressed beats highlighted, so a
		// pressed button under the mouse shows as pressed.
		if (!m_bIsEnabled)
			return GUIResourceState_Disabled;
		if (m_bPressed)
			return GUIResourceState_Pressed;
		return m_bHighlight ? GUIResourceState_Highlight : GUIResourceState_Normal;
	}

	void CGUIButton::DrawNineTiles(const tagRECT& centre, GUIState* state)
	{
		// The colour is read from the current state before the switch to the normal state, which
		// supplies the tiles themselves. Each tile borrows that colour for one draw and gets its
		// own back, so the normal state's elements end up unchanged.
		GUITextureElement* chosen = m_objResource->GetTextureElement(0);
		const LinearColor colour = chosen ? chosen->color : LinearColor(1.f, 1.f, 1.f, 1.f);
		const GUIResourceState remembered = m_objResource->GetCurrentState();
		m_objResource->SetCurrentState(GUIResourceState_Normal);
		for (int i = 0; i < 9; ++i)
		{
			GUITextureElement* tile = m_objResource->GetTextureElement(i);
			if (!tile)
				continue;
			const LinearColor own = tile->color;
			tile->color = colour;
			const tagRECT r = m_objResource->GetDrawingRects(2 + i);
			DrawElement(tile, &r, &centre, state);
			tile->color = own;
		}
		m_objResource->SetCurrentState(remembered);
	}

	bool CGUIButton::Animate(float dt)
	{
		const int s = m_nAnimationStyle;
		// The tens digit picks the kind of animation and the units digit its strength or speed.
		// Style 12 gives k = 1 and u = 2.
		const int u = s % 10, k = s / 10;
		int& t = m_nAnimationTimer;
		if (s >= 1 && s <= 29 && u >= 1)
		{
			const bool pulse = s >= 20;
			float v = 0.f;
			if (m_bHighlight && !pulse)
			{
				// Growing takes 200 ms under the highlight. With style 12, t = 100 and dt = 0.05,
				// v becomes 150 and the scale 1 + 2 * 0.05 * 150 / 200 = 1.075; the end value is
				// 1.1.
				const float g = t + 1000.f * dt;
				t = std::min(KelmEngine::SaturatingCast<int>(g), 200);
				v = g;
			}
			else if (m_bHighlight)
			{
				t = KelmEngine::SaturatingCast<int>(t + 600.f * dt);
				if (t >= 401)
					t -= 200;
				// Past 200 the timer folds into a wave between 200 and about 100: 250 gives 150,
				// 300 gives 100 and 400 gives 200. From 401 on it steps back by 200, so the pulse
				// repeats without passing through the resting size.
				v = t <= 200 ? static_cast<float>(t) : (t <= 299 ? 400.f - t : t - 200.f);
			}
			else
			{
				int b = t;
				// The timer of a pulse is unfolded to the size now showing, so the button shrinks
				// from there without a jump: t = 250 starts from 150.
				if (pulse && t > 200)
					b = t < 300 ? 400 - t : t - 200;
				v = b - 1000.f * dt;
				t = KelmEngine::SaturatingCast<int>(v);
				if (t < 1)
					t = 0;
			}
			v = std::clamp(v, 0.f, 200.f);
			const float scale = 1.f + u * 0.05f * v / 200.f;
			SetScaling(Vector2(scale, scale));
			return true;
		}
		if (s >= 30 && s <= 49)
		{
			// The timer counts thousandths of a radian here, and 6283 of them make about one turn.
			// Tens digit 3 gives the factor 1 and tens digit 4 the factor -1, so styles 30 to 39
			// and 40 to 49 turn in opposite directions.
			if (t >= 6284)
				t -= 6283;
			t = KelmEngine::SaturatingCast<int>(t + u * 0.5f * 1000.f * dt);
			SetRotation(t * ((3.5f - k) * 2.f) / 1000.f);
		}
		return false;
	}

	int CGUIButton::Render(GUIState* state, float dt)
	{
		// Cleared before anything is drawn, so that a change marked during the draw is not wiped
		// out.
		SetDirty(false);
		if (!m_objResource)
			return 0;
		m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
		const GUIResourceState look = static_cast<GUIResourceState>(ChooseState());
		m_objResource->SetCurrentState(look);
		const bool in3D = GetPositionRead().relativeTo == CGUIPosition::RelativeTo3DObject;
		if (in3D)
		{
			BeginDepthTest(state);
			UpdateRects();
			// UpdateRects leaves the normal state behind, so the chosen state has to be set again.
			m_objResource->SetCurrentState(look);
		}
		tagRECT R = m_objResource->GetDrawingRects(0);
		if (m_objResource->HasLayer(CGUIResource::LAYER_BACKGROUND))
		{
			m_objResource->SetActiveLayer(CGUIResource::LAYER_BACKGROUND);
			m_objResource->SetCurrentState(look);
			if (m_objResource->GetLayerType() == 0)
				DrawElement(m_objResource->GetTextureElement(0), &R, &R, state);
			else if (m_objResource->GetLayerType() == 1)
				DrawNineTiles(R, state);
			m_objResource->SetActiveLayer(CGUIResource::LAYER_ARTWORK);
			m_objResource->SetCurrentState(look);
		}
		GUITextureElement* E = m_objResource->GetTextureElement(0);
		GUIFontElement* F = m_objResource->GetFontElement(0);
		if (GetPadding() > 0)
			InflateRect(&R, -GetPadding(), -GetPadding());
		// The animation starts after the background layer is drawn, so its scaling touches only
		// the artwork and the text. A disabled button does not animate and its timer stands still.
		const bool scaled = m_nAnimationStyle != 0 && m_bIsEnabled && Animate(dt);
		if (m_objResource->GetLayerType() == 0)
			DrawElement(E, &R, &R, state);
		else if (m_objResource->GetLayerType() == 1)
			DrawNineTiles(R, state);
		// The label sits inside the padded rectangle: a control from 0 to 100 with padding 4 and
		// spacing 2 has R from 4 to 96 and T from 6 to 94, before the text offset moves T.
		tagRECT T = R;
		InflateRect(&T, -GetSpacing(), -GetSpacing());
		OffsetRect(&T, m_nTextOffsetX, m_nTextOffsetY);
		DrawText(m_szText.c_str(), F, &T, &R, m_bUseTextShadow, -1, m_nTextShadowQuality, Color(m_dwTextShadowColor), state);
		// Animate returns true only when it set a scaling; it is undone here so that it does not
		// reach the next frame's background.
		if (scaled)
			SetScaling(Vector2(1.f, 1.f));
		if (in3D)
			EndDepthTest(state);
		OnFrameMove(dt);
		return 0;
	}
}
