// The attribute fields every GUI control shows to scripts and tools.
#include "gui/GUIBase.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "gui/GUIRoot.h"
#include "math/NumberCast.h"

namespace KelmEngine
{
	namespace
	{
		/** The one text buffer the "text" field reads into, shared by all controls. */
		std::string& SharedTextBuffer()
		{
			// Built on first use and kept until the program ends. The text handed out from it
			// lasts only until the next read.
			static std::string buffer;
			return buffer;
		}
	}

	// Each field is a pair of lambdas that capture nothing and get the control as their first
	// argument. The inherited fields are added first.
	int CGUIBase::InstallFields(CAttributeClass* pClass, bool o)
	{
		IAttributeFields::InstallFields(pClass, o);
		using C = CGUIBase;
// SET and GET are pasted into lambda bodies in which c is the control and v the value. A comma in
// an argument must stand inside parentheses, as in the SetLocation calls, or the preprocessor
// splits the argument there.
#define KELM_GUI_FIELD(NAME, TYPE, CT, SET, GET) \
		pClass->AddField(NAME, TYPE, [](C* c, CT v) { SET; return 0; }, [](C* c, CT* v) { *v = (GET); return 0; }, nullptr, nullptr, o)
// A null in the setter's place makes the field read-only.
#define KELM_GUI_FIELD_RO(NAME, TYPE, CT, GET) \
		pClass->AddField(NAME, TYPE, nullptr, [](C* c, CT* v) { *v = (GET); return 0; }, nullptr, nullptr, o)
#define KELM_GUI_BOOL(NAME, SET, GET) KELM_GUI_FIELD(NAME, FieldType_Bool, bool, SET, GET)
#define KELM_GUI_INT(NAME, SET, GET) KELM_GUI_FIELD(NAME, FieldType_Int, int, SET, GET)
		// The getter hands out a bare pointer and copies nothing, so a caller who wants to keep
		// the name must copy it.
		pClass->AddField("name", FieldType_String, [](C* c, const char* v) { c->SetName(v); return 0; },
			[](C* c, const char** v) { *v = c->GetName().c_str(); return 0; }, nullptr, nullptr, o);
		KELM_GUI_INT("ID", c->SetID(v), c->GetID());
		KELM_GUI_FIELD_RO("index", FieldType_Int, int, c->GetIndex());
		KELM_GUI_BOOL("Visible", c->SetVisible(v), c->GetVisible());
		// Writing does the same as "Visible" and calls SetVisible on this control, while reading
		// asks GetVisibleRecursive. The value read can therefore differ from the one just written.
		KELM_GUI_BOOL("VisibleRecursive", c->SetVisible(v), c->GetVisibleRecursive());
		// SetLocation takes both coordinates, so the other one is read and passed back unchanged.
		KELM_GUI_INT("x", c->SetLocation(v, c->GetY()), c->GetX());
		KELM_GUI_INT("y", c->SetLocation(c->GetX(), v), c->GetY());
		KELM_GUI_INT("Width", c->SetWidth(v), c->GetWidth());
		KELM_GUI_INT("Height", c->SetHeight(v), c->GetHeight());
		// A field without a value: using it runs the animation call with none of its five
		// arguments given.
		pClass->AddField("ApplyAnim", FieldType_void, [](C* c) { c->ApplyAnim(nullptr, nullptr, nullptr, nullptr, nullptr); return 0; },
			nullptr, nullptr, nullptr, o);
		// The getter writes straight into the caller's vector, which the macros cannot express as
		// they assign a returned value.
		pClass->AddField("Scaling", FieldType_Vector2, [](C* c, Vector2 v) { c->SetScaling(v); return 0; }, [](C* c, Vector2* v) { c->GetScaling(v); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Translation", FieldType_Vector2, [](C* c, Vector2 v) { c->SetTranslation(v); return 0; }, [](C* c, Vector2* v) { c->GetTranslation(v); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Rotation", FieldType_Float, [](C* c, float v) { c->SetRotation(v); return 0; },
			[](C* c, float* v) { *v = c->GetRotation(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RotOriginOffset", FieldType_Vector2, [](C* c, Vector2 v) { c->SetRotOriginOffset(v); return 0; }, [](C* c, Vector2* v) { c->GetRotOriginOffset(v); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ColorMask", FieldType_DWORD, [](C* c, uint32_t v) { c->SetColorMask(v); return 0; },
			[](C* c, uint32_t* v) { *v = c->GetColorMask(); return 0; }, nullptr, nullptr, o);
		// A null text is set as an empty one.
		pClass->AddField("text", FieldType_String, [](C* c, const char* v) { c->SetTextA(v ? v : ""); return 0; },
			[](C* c, const char** v) {
				// All controls share this buffer. Reading control A and then control B replaces
				// A's text, so the caller must copy the first result before the second read.
				c->GetTextA(SharedTextBuffer());
				*v = SharedTextBuffer().c_str();
				return 0;
			},
			nullptr, nullptr, o);
		pClass->AddField("TextScale", FieldType_Float, [](C* c, float v) { c->SetTextScale(v); return 0; },
			[](C* c, float* v) { *v = c->GetTextScale(); return 0; }, nullptr, nullptr, o);
		// Written straight to the member, like the text offsets and other plain flags below. No
		// setter runs, so nothing else learns of the change.
		KELM_GUI_BOOL("UseTextShadow", c->m_bUseTextShadow = v, c->m_bUseTextShadow);
		// Kept in one byte, so only the low eight bits survive: 300 reads back as 44 and -1 as
		// 255.
		KELM_GUI_INT("TextShadowQuality", c->m_nTextShadowQuality = static_cast<uint8_t>(v), static_cast<int>(c->m_nTextShadowQuality));
		pClass->AddField("TextShadowColor", FieldType_DWORD, [](C* c, uint32_t v) { c->m_dwTextShadowColor = v; return 0; },
			[](C* c, uint32_t* v) { *v = c->m_dwTextShadowColor; return 0; }, nullptr, nullptr, o);
		KELM_GUI_INT("TextOffsetX", c->m_nTextOffsetX = v, c->m_nTextOffsetX);
		KELM_GUI_INT("TextOffsetY", c->m_nTextOffsetY = v, c->m_nTextOffsetY);
		KELM_GUI_BOOL("AlwaysMouseOver", c->m_bAlwaysMouseOver = v, c->m_bAlwaysMouseOver);
		// Changes this control's own flag only. Code that cares about the parents, such as
		// OnMouseEnter, walks up to them itself.
		KELM_GUI_BOOL("Enable", c->m_bIsEnabled = v, c->m_bIsEnabled);
		pClass->AddField("Depth", FieldType_Float, [](C* c, float v) { c->SetDepth(v); return 0; },
			[](C* c, float* v) { *v = c->GetDepth(); return 0; }, nullptr, nullptr, o);
		// OnFrameMove counts this down in thousandths of its dt. A negative value means no limit,
		// and 0 has the control deleted at its next frame step.
		KELM_GUI_INT("LifeTime", c->SetLifeTime(v), c->GetLifeTime());
		KELM_GUI_INT("Spacing", c->SetSpacing(v), c->GetSpacing());
		KELM_GUI_INT("Padding", c->SetPadding(v), c->GetPadding());
		KELM_GUI_INT("ZOrder", c->SetZOrder(v), c->GetZOrder());
		pClass->AddField("Cursor", FieldType_String, [](C* c, const char* v) { c->SetCursor(v, -1, -1); return 0; },
			[](C* c, const char** v) { *v = c->GetCursor().c_str(); return 0; }, nullptr, nullptr, o);
		KELM_GUI_BOOL("UsePointTextureFiltering", c->m_bUsePointTextureFiltering = v, c->m_bUsePointTextureFiltering);
		KELM_GUI_FIELD_RO("IsPressed", FieldType_Bool, bool, c->IsPressed());
		KELM_GUI_INT("HighlightStyle", c->SetHighlightStyle(v), c->GetHighlightStyle());
		KELM_GUI_INT("AnimationStyle", c->SetAnimationStyle(v), c->GetAnimationStyle());
		KELM_GUI_BOOL("ClickThrough", c->SetClickThrough(v), c->IsClickThrough());
		KELM_GUI_BOOL("UVWrappingEnabled", c->EnableUVWrapping(v), c->IsUVWrappingEnabled());
		KELM_GUI_BOOL("OwnerDraw", c->m_bOwnerDraw = v, c->m_bOwnerDraw);
		KELM_GUI_BOOL("IsDirty", c->SetDirty(v), c->IsDirty());
		// Switching this on sets a paint device for the control, after which DoRender shows it
		// from its own render target instead of drawing it with the caller's painter.
		KELM_GUI_BOOL("SelfPaint", c->EnableSelfPaint(v), c->IsSelfPaintEnabled());
		KELM_GUI_FIELD_RO("HasKeyFocus", FieldType_Bool, bool, c->HasKeyFocus());
		// When this is false, a focus-in message clears the focus above the control instead of
		// giving it to it.
		KELM_GUI_BOOL("CanHaveFocus", c->SetCanHaveFocus(v), c->CanHaveFocus());
		pClass->AddField("ApplyColorMask", FieldType_void, [](C* c) { c->ApplyColorMask(); return 0; }, nullptr, nullptr, nullptr, o);
		// Writing false releases the capture only if this control holds it.
		KELM_GUI_BOOL("MouseCaptured", (v ? c->CaptureMouse() : c->ReleaseMouseCapture()), c->IsMouseCaptured());
		KELM_GUI_BOOL("AutoClearBackground", c->m_bAutoClearBackground = v, c->m_bAutoClearBackground);
		// On a control that has the focus this moves the input-method focus at once.
		KELM_GUI_BOOL("InputMethodEnabled", c->SetInputMethodEnabled(v), c->IsInputMethodEnabled());
		// The saturating cast ends at the limits of int for values beyond them, where a plain cast
		// would be undefined.
		pClass->AddField("CompositionPoint", FieldType_Vector2,
			[](C* c, Vector2 v) { c->SetCompositionPoint(GUIPoint{KelmEngine::SaturatingCast<int>(v.x), KelmEngine::SaturatingCast<int>(v.y)}); return 0; },
			[](C* c, Vector2* v) {
				// The point is worked out anew from the control's rectangle at each read.
				const GUIPoint p = c->GetCompositionPoint();
				*v = Vector2(static_cast<float>(p.x), static_cast<float>(p.y));
				return 0;
			},
			nullptr, nullptr, o);
		// The script name says client test, but the methods behind it switch and report the
		// non-client test.
		KELM_GUI_BOOL("EnableClientTest", c->EnableNonClientTest(v), c->IsNonClientTestEnabled());
		KELM_GUI_INT("TouchTranslationAtt", c->m_nTouchTranslationAtt = v, c->m_nTouchTranslationAtt);
#undef KELM_GUI_BOOL
#undef KELM_GUI_INT
#undef KELM_GUI_FIELD_RO
#undef KELM_GUI_FIELD
		return 0;
	}
}
