/*
 * Gives scripts a 2D painting interface in two forms: Lua entries in the KelmPainter namespace and
 * plain C functions that carry the same prefix. A call first looks for a paint recording on the
 * calling thread, then for that thread's current painter; with neither it does nothing, except
 * that a Lua entry off the main thread raises a script error. Small stack helpers turn script
 * values into numbers, colours, brushes and textures and leave the Lua stack as they found it. A
 * recording gets texture names where a painter gets loaded textures, and state queries during a
 * recording are answered from the state it tracks. What needs a real painter object or a scene
 * object is skipped while recording.
 */
#include "scriptapi/ui/KelmScriptingPainter.h"
#include "scriptapi/ui/KelmScriptingUI.h"

#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/ScriptApiRegistration.h"
#include "KelmScriptBindings/luabind/c_exports.hpp"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "math/NumberCast.h"
#include "scriptapi/scene/KelmScriptingObject.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/render/PaintRecording.h"
#include "gui/resource/TextureParams.h"
#include "math/Color.h"
#include "math/Vector3.h"
#include "painter/Painter.h"
#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using KelmEngine::Color;
using KelmEngine::CPaintCommandList;
using KelmEngine::CPainter;
using KelmEngine::QBrush;
using KelmEngine::QPen;
using KelmEngine::Vector3;

namespace KelmScripting
{
// The entries and their helpers keep to a namespace of their own: other script namespaces of
// this library share its unity batches.
namespace KelmPainterScript
{
CPainter* CurrentPainter() { return KelmEngine::KelmPainter::m_pPainter; }

/** A script number as an int: truncated, saturated at the int range, NaN as 0. */
int ScriptInt(lua_Number v)
{
	// A plain cast of NaN or of a value outside the int range is undefined in C++, so script
	// numbers go through the saturating cast: 2.9 gives 2, -2.9 gives -2 and 1e12 gives
	// 2147483647.
	return KelmEngine::SaturatingCast<int>(v);
}

// A missing or non-numeric argument raises a script error here; a numeric string such as "12"
// passes, as luaL_checknumber allows.
int ArgInt(lua_State* L, int index) { return ScriptInt(luaL_checknumber(L, index)); }
float ArgFloat(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }

/** The value of a table's key on top of the stack (the table at index t). */
void PushField(lua_State* L, int t, const char* key)
{
	// Exactly one value is pushed, nil when the key is absent, so the caller must pop it in either
	// case.
	lua_getfield(L, t, key);
}

// The typed readers share one pattern: push the field, convert it, pop it. The stack ends at the
// height it had, so several reads with the same t can stand in one expression, whatever order the
// compiler evaluates them in; SetTransform relies on this for its six values.
float TableFloat(lua_State* L, int t, const char* key, float def)
{
	PushField(L, t, key);
	const float v = QEL::QELHelper::LuaObjectToFloat(L, -1, def);
	lua_pop(L, 1);
	return v;
}

int TableInt(lua_State* L, int t, const char* key, int def)
{
	PushField(L, t, key);
	const int v = QEL::QELHelper::LuaObjectToInt(L, -1, def);
	lua_pop(L, 1);
	return v;
}

bool TableBool(lua_State* L, int t, const char* key, bool def)
{
	PushField(L, t, key);
	const bool v = QEL::QELHelper::LuaObjectToBool(L, -1, def);
	lua_pop(L, 1);
	return v;
}

/** A number (packed ARGB) or a colour text; anything else is 0. */
uint32_t ValueColor(lua_State* L, int index) { return QEL::QELHelper::LuaObjectToColor(L, index, 0); }

// 0 doubles as "no colour given": a missing key and an explicit colour of 0 look the same to the
// callers.
uint32_t TableColor(lua_State* L, int t, const char* key)
{
	PushField(L, t, key);
	const uint32_t c = ValueColor(L, -1);
	lua_pop(L, 1);
	return c;
}

/** A texture: an asset handle's texture (while the handle is valid and names a texture), or by
 * file name (loaded or found by the world asset manager); none for other values. */
KelmEngine::TextureEntity* ValueTexture(lua_State* L, int index)
{
	if (lua_type(L, index) == LUA_TUSERDATA)
	{
		// A userdata that is no asset handle makes the cast come back empty; it then counts as no
		// texture instead of raising an error.
		const KelmAssetObject* handle =
			luabind::object_cast_nothrow<KelmAssetObject*>(luabind::object(luabind::from_stack(L, index))).value_or(nullptr);
		if (!handle || !handle->IsValid())
			return nullptr;
		KelmEngine::IAttributeFields* asset = handle->GetAssetEntity();
		return asset ? AssetScriptServices().AsTexture(asset) : nullptr;
	}
	// The exact type is compared because lua_isstring would also accept numbers; a number is never
	// taken as a file name here, nor turned into a string in place by lua_tostring.
	if (lua_type(L, index) != LUA_TSTRING)
		return nullptr;
	KelmEngine::CKelmWorldAsset* assets = KelmEngine::CKelmWorldAsset::GetSingleton();
	if (!assets)
		return nullptr;
	const std::string name = lua_tostring(L, index);
	return name.empty() ? nullptr : assets->LoadTexture(name, name, KelmEngine::TextureEntity::StaticTexture);
}

KelmEngine::TextureEntity* TableTexture(lua_State* L, int t, const char* key)
{
	PushField(L, t, key);
	KelmEngine::TextureEntity* texture = ValueTexture(L, -1);
	lua_pop(L, 1);
	return texture;
}

/** A brush from a table's "color" and "texture"; false when neither is given. */
bool TableBrush(lua_State* L, int t, QBrush& out)
{
	// A table with colour 0 and no texture leaves the output untouched, so the caller's brush
	// stays as it was; a texture alone is enough and gives a brush with colour 0.
	const uint32_t c = TableColor(L, t, "color");
	KelmEngine::TextureEntity* texture = TableTexture(L, t, "texture");
	if (c == 0 && !texture)
		return false;
	out = QBrush(Color(c), texture);
	return true;
}

/** A texture named by a script value, for a recording: a string names a texture file, which the
 * painting thread loads when it replays; other values (asset handles of main-thread assets)
 * give no name. */
std::string ValueTextureName(lua_State* L, int index)
{
	return lua_type(L, index) == LUA_TSTRING ? std::string(lua_tostring(L, index)) : std::string();
}

// The name is copied into a std::string before the pop, because Lua may free its own string once
// nothing refers to it any more.
std::string TableTextureName(lua_State* L, int t, const char* key)
{
	PushField(L, t, key);
	std::string name = ValueTextureName(L, -1);
	lua_pop(L, 1);
	return name;
}

// ---- where an entry paints ----
//
// On the thread that draws (the main thread) an entry works on the current painter. A script
// that an owner-drawn control runs in a state on a thread of its own records its painting
// instead (CurrentPaintRecording), which the control replays when it is drawn. Anywhere else an
// entry raises "KelmPainter.<entry>: main thread only" and touches nothing.

CPaintCommandList* Recording() { return KelmEngine::CurrentPaintRecording(); }

/** The calling thread's current painter, or null; raises off the main thread. */
CPainter* PainterOrRaise(lua_State* L, const char* entry)
{
	// The painter is looked up before the thread is tested, so a thread that has a current painter
	// simply uses it.
	if (CPainter* p = CurrentPainter())
		return p;
	// luaL_error does not return. A null result therefore means the main thread outside painting,
	// which the entries treat as a quiet no-op.
	if (!luabind::on_main_thread())
		luaL_error(L, "KelmPainter.%s: main thread only", entry);
	return nullptr;
}

// ---- entries ----

int GetAttributeObject(lua_State* L)
{
	// a recording has no painter object: the painter belongs to the painting thread
	CPainter* p = Recording() ? nullptr : PainterOrRaise(L, "GetAttributeObject");
	// Without a painter the script still receives a handle, an empty one, rather than nil.
	luabind::object(L, p ? KelmAttributeObject(p) : KelmAttributeObject()).push(L);
	return 1;
}

int SetField(lua_State* L)
{
	// The arguments are checked only once a painter is found, so a call made outside painting on
	// the main thread, or during a recording, returns quietly even with a bad name.
	CPainter* p = Recording() ? nullptr : PainterOrRaise(L, "SetField");
	if (!p)
		return 0;
	const char* name = luaL_checkstring(L, 1);
	KelmAttributeObject::SetFieldOf(p, name, luabind::object(luabind::from_stack(L, 2)));
	return 0;
}

int GetField(lua_State* L)
{
	CPainter* p = Recording() ? nullptr : PainterOrRaise(L, "GetField");
	if (!p)
	{
		// Without a painter the script gets its own default, argument 2, straight back; with one,
		// the same argument is handed to the field lookup.
		lua_pushvalue(L, 2);
		return 1;
	}
	const char* name = luaL_checkstring(L, 1);
	KelmAttributeObject::GetFieldOf(p, name, luabind::object(luabind::from_stack(L, 2))).push(L);
	return 1;
}

int CallField(lua_State* L)
{
	CPainter* p = Recording() ? nullptr : PainterOrRaise(L, "CallField");
	if (!p)
		return 0;
	const char* name = luaL_checkstring(L, 1);
	KelmAttributeObject(p).CallField(name);
	return 0;
}

int Begin(lua_State* L)
{
	// Nothing is started here; the call only serves to raise the error on a thread that can
	// neither record nor paint. The result is true even on the main thread with no painter, so it
	// does not tell a script that its drawing will be seen.
	if (!Recording())
		PainterOrRaise(L, "Begin");
	lua_pushboolean(L, 1);
	return 1;
}

int Flush(lua_State* L)
{
	// The recording must be tested first, here and in the other entries: a recording thread
	// normally has no painter of its own, and PainterOrRaise would then raise the main-thread
	// error.
	if (CPaintCommandList* r = Recording())
		r->Flush();
	else if (CPainter* p = PainterOrRaise(L, "Flush"))
		p->Flush();
	return 0;
}

int Save(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->Save();
	else if (CPainter* p = PainterOrRaise(L, "Save"))
		p->save();
	return 0;
}

int Restore(lua_State* L)
{
	// Balance with Save is not checked here; the call is passed on as it comes.
	if (CPaintCommandList* r = Recording())
		r->Restore();
	else if (CPainter* p = PainterOrRaise(L, "Restore"))
		p->restore();
	return 0;
}

int SetCompositionMode(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->SetCompositionMode(ArgInt(L, 1));
	else if (CPainter* p = PainterOrRaise(L, "SetCompositionMode"))
		p->setCompositionMode(ArgInt(L, 1));
	return 0;
}

int GetCompositionMode(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
	{
		// The painting itself comes later, so there is no painter to ask; the answer is the mode
		// the recording has tracked so far.
		lua_pushinteger(L, r->Shadow().compositionMode);
		return 1;
	}
	CPainter* p = PainterOrRaise(L, "GetCompositionMode");
	// 1 is the answer when there is no painter; the exported KelmPainter_GetCompositionMode uses
	// the same fallback.
	lua_pushinteger(L, p ? p->compositionMode() : 1);
	return 1;
}

/** The leading decimal integer of a text (after blanks and a sign), or def when there is none. */
int LeadingInt(const std::string& text, int def)
{
	const char* s = text.c_str();
	char* end = nullptr;
	errno = 0;
	// strtol stops at the first character that is not a digit, so "14px" gives 14. errno is
	// cleared beforehand because strtol sets it on overflow but never resets it.
	const long v = std::strtol(s, &end, 10);
	// The end pointer has not moved when no digits were found, as with an empty text or "bold";
	// this is what tells "no number" from a real 0.
	if (end == s)
		return def;
	// Both tests are needed: where long has 64 bits, 3000000000 parses without ERANGE and only the
	// comparison catches it; where long has 32 bits, only ERANGE reports it. Either way the result
	// is 2147483647.
	if (errno == ERANGE || v > 2147483647L || v < -2147483647L - 1)
		return v > 0 ? 2147483647 : -2147483647 - 1;
	return static_cast<int>(v);
}

// Accepts the font as a text "family;size;weight" or as a table with family, size and bold. Either
// form is reduced to the same three values before the recording or the painter sees them; any
// other argument leaves the font alone.
int SetFont(lua_State* L)
{
	CPaintCommandList* r = Recording();
	CPainter* p = r ? nullptr : PainterOrRaise(L, "SetFont");
	if (!r && !p)
		return 0;
	std::string family;
	int size = -1, weight = 50;
	if (lua_type(L, 1) == LUA_TSTRING)
	{
		const std::string text = lua_tostring(L, 1);
		// "System;14;bold" splits into the family "System", size 14 and weight 75. "System" alone
		// gives an empty size text, which LeadingInt turns into 11, and weight 50.
		const size_t first = text.find(';');
		family = text.substr(0, first);
		// The missing separator has to be handled apart: npos + 1 wraps to 0, and substr would
		// then return the whole text, so the family would be read again as the size.
		const std::string rest = first == std::string::npos ? std::string() : text.substr(first + 1);
		const size_t second = rest.find(';');
		const std::string sizeText = rest.substr(0, second);
		const std::string weightText = second == std::string::npos ? std::string() : rest.substr(second + 1);
		size = LeadingInt(sizeText, 11);
		// This is a case-sensitive search within the text: "bold" and "extrabold" both give 75,
		// while "Bold" gives 50.
		weight = weightText.find("bold") != std::string::npos ? 75 : 50;
	}
	else if (lua_istable(L, 1))
	{
		lua_getfield(L, 1, "family");
		// Only a real string is taken as the family, so a number falls back to "System". A table
		// without a size passes -1 on, unlike the text form, whose fallback is 11.
		family = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "System";
		lua_pop(L, 1);
		size = TableInt(L, 1, "size", -1);
		weight = TableBool(L, 1, "bold", false) ? 75 : 50;
	}
	else
		return 0;
	if (r)
		r->SetFont(family, size, weight);
	else
		p->setFont(KelmEngine::QFont(family, size, weight, false));
	return 0;
}

void ApplyBrushTable(lua_State* L, CPainter* p, int t)
{
	// A table that names neither a colour nor a texture changes nothing, so the painter keeps the
	// brush it has.
	QBrush brush;
	if (TableBrush(L, t, brush))
		p->setBrush(brush);
}

/** A pen given by colour or table, recorded. */
void RecordPen(lua_State* L, CPaintCommandList& r)
{
	// Given directly, a colour is set even when it comes out as 0; inside a table, 0 means "not
	// given" and the pen colour is left alone.
	const int type = lua_type(L, 1);
	if (type == LUA_TNUMBER || type == LUA_TSTRING)
		r.SetPenColor(ValueColor(L, 1));
	else if (type == LUA_TTABLE)
	{
		// Width 0 stands for "not given", so a table cannot ask for a pen of width 0.
		const float width = TableFloat(L, 1, "width", 0.f);
		if (width != 0.f)
			r.SetPenWidth(width);
		const uint32_t c = TableColor(L, 1, "color");
		// The nested table stays on the stack while its fields are read through its absolute
		// index, and is popped afterwards. It sets the brush of the recording, not a property of
		// the pen.
		lua_getfield(L, 1, "brush");
		if (lua_istable(L, -1))
		{
			const int t = lua_gettop(L);
			r.SetBrush(TableColor(L, t, "color"), TableTextureName(L, t, "texture"));
		}
		lua_pop(L, 1);
		if (c != 0)
			r.SetPenColor(c);
	}
}

int SetPen(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
	{
		RecordPen(L, *r);
		return 0;
	}
	CPainter* p = PainterOrRaise(L, "SetPen");
	if (!p)
		return 0;
	const int type = lua_type(L, 1);
	if (type == LUA_TNUMBER || type == LUA_TSTRING)
		p->setPen(Color(ValueColor(L, 1)));
	else if (type == LUA_TTABLE)
	{
		const float width = TableFloat(L, 1, "width", 0.f);
		// The pen is only replaced when the width really differs, so scripts that repeat the same
		// width cause no pen change.
		if (width != 0.f && width != p->pen().widthF())
		{
			// The current pen is copied and only its width altered, which keeps its other
			// properties.
			QPen pen = p->pen();
			pen.setWidthF(width);
			p->setPen(pen);
		}
		const uint32_t c = TableColor(L, 1, "color");
		lua_getfield(L, 1, "brush");
		if (lua_istable(L, -1))
			ApplyBrushTable(L, p, lua_gettop(L));
		lua_pop(L, 1);
		// The colour is applied last, after the width and the nested brush, in the same order as
		// in RecordPen; keep the two in step so that a recorded script paints like a direct one.
		if (c != 0)
			p->setPen(Color(c));
	}
	return 0;
}

int SetBrush(lua_State* L)
{
	const int type = lua_type(L, 1);
	if (CPaintCommandList* r = Recording())
	{
		// The recording takes the texture by name only; a texture handle in the table becomes an
		// empty name, because ValueTextureName accepts nothing but strings.
		if (type == LUA_TTABLE)
			r->SetBrush(TableColor(L, 1, "color"), TableTextureName(L, 1, "texture"));
		else if (type == LUA_TNUMBER || type == LUA_TSTRING)
			r->SetSolidBrush(ValueColor(L, 1));
		return 0;
	}
	CPainter* p = PainterOrRaise(L, "SetBrush");
	if (!p)
		return 0;
	// A table without colour and texture leaves the brush alone, whereas a plain number or text
	// sets a solid brush even when its colour is 0.
	if (type == LUA_TTABLE)
		ApplyBrushTable(L, p, 1);
	else if (type == LUA_TNUMBER || type == LUA_TSTRING)
		p->setBrush(QBrush(Color(ValueColor(L, 1)), KelmEngine::SolidPattern));
	return 0;
}

int SetBrushOrigin(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->SetBrushOrigin(ArgInt(L, 1), ArgInt(L, 2));
	else if (CPainter* p = PainterOrRaise(L, "SetBrushOrigin"))
	{
		// The origin is cut to whole units before it becomes a point, so 3.7 is set as 3; the
		// recording gets the same integers.
		const int x = ArgInt(L, 1), y = ArgInt(L, 2);
		p->setBrushOrigin(KelmEngine::QPointF(static_cast<float>(x), static_cast<float>(y)));
	}
	return 0;
}

int SetBackground(lua_State* L)
{
	// Only a text or a table is accepted: a number, which SetBrush would take as a colour, has no
	// effect here. A text whose colour comes out as 0 is ignored too.
	const int type = lua_type(L, 1);
	if (CPaintCommandList* r = Recording())
	{
		if (type == LUA_TSTRING)
		{
			const uint32_t c = ValueColor(L, 1);
			if (c != 0)
				r->SetSolidBackground(c);
		}
		else if (type == LUA_TTABLE)
			r->SetBackground(TableColor(L, 1, "color"), TableTextureName(L, 1, "texture"));
		return 0;
	}
	CPainter* p = PainterOrRaise(L, "SetBackground");
	if (!p)
		return 0;
	if (type == LUA_TSTRING)
	{
		const uint32_t c = ValueColor(L, 1);
		if (c != 0)
			p->setBackground(QBrush(Color(c), KelmEngine::SolidPattern));
	}
	else if (type == LUA_TTABLE)
	{
		QBrush brush;
		if (TableBrush(L, 1, brush))
			p->setBackground(brush);
	}
	return 0;
}

int SetOpacity(lua_State* L)
{
	// The value is passed on as given; nothing here limits it to a range.
	if (CPaintCommandList* r = Recording())
		r->SetOpacity(ArgFloat(L, 1));
	else if (CPainter* p = PainterOrRaise(L, "SetOpacity"))
		p->setOpacity(ArgFloat(L, 1));
	return 0;
}

/** The clip rectangle's right and bottom edges (included) of x, y, width and height: 64-bit
 * sums, so that a huge width does not wrap the rectangle around. */
void ClipEdges(int x, int y, int w, int h, int& right, int& bottom)
{
	// The first operand is widened before the sum, so no three-int combination can overflow, and
	// the result is then limited to the int range.
	const auto clampInt = [](long long v) { return static_cast<int>(v > 2147483647LL ? 2147483647LL : (v < -2147483648LL ? -2147483648LL : v)); };
	// The edges are inclusive, hence the - 1: x = 10 with w = 100 gives right = 109. A width of 0
	// gives right = 9, one less than the left edge. With x = 2147483647 and w = 2 the sum is
	// 2147483648 and is held at 2147483647.
	right = clampInt(static_cast<long long>(x) + w - 1);
	bottom = clampInt(static_cast<long long>(y) + h - 1);
}

void ClipToRegion(CPainter* p, int x, int y, int w, int h)
{
	int right = 0, bottom = 0;
	ClipEdges(x, y, w, h, right, bottom);
	// QRect is built from edges here, not from a width and height as QRectF is in DrawRect;
	// passing w and h directly would clip to the wrong area. ReplaceClip makes the new region take
	// the place of the earlier one.
	p->setClipRegion(KelmEngine::QRegion(KelmEngine::QRect(x, y, right, bottom)), KelmEngine::ReplaceClip);
}

int SetClipRegion(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
	{
		const int x = ArgInt(L, 1), y = ArgInt(L, 2);
		// The edges are worked out before recording, by the same function the direct path uses, so
		// both clip to the same rectangle.
		int right = 0, bottom = 0;
		ClipEdges(x, y, ArgInt(L, 3), ArgInt(L, 4), right, bottom);
		r->SetClipRegion(x, y, right, bottom);
	}
	else if (CPainter* p = PainterOrRaise(L, "SetClipRegion"))
		ClipToRegion(p, ArgInt(L, 1), ArgInt(L, 2), ArgInt(L, 3), ArgInt(L, 4));
	return 0;
}

int SetClipping(lua_State* L)
{
	// By Lua's rules only false, nil and a missing argument switch clipping off; the number 0
	// switches it on.
	if (CPaintCommandList* r = Recording())
		r->SetClipping(lua_toboolean(L, 1) != 0);
	else if (CPainter* p = PainterOrRaise(L, "SetClipping"))
		p->setClipping(lua_toboolean(L, 1) != 0);
	return 0;
}

int HasClipping(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
	{
		lua_pushboolean(L, r->Shadow().clipping);
		return 1;
	}
	CPainter* p = PainterOrRaise(L, "HasClipping");
	// Without a painter the answer is false.
	lua_pushboolean(L, p && p->hasClipping());
	return 1;
}

int SetTransform(lua_State* L)
{
	CPaintCommandList* r = Recording();
	CPainter* p = r ? nullptr : PainterOrRaise(L, "SetTransform");
	if ((!r && !p) || !lua_istable(L, 1))
		return 0;
	// This has to be read before the field below is pushed: when the script passes a single
	// argument, the pushed value lands at index 2 and would be taken for the flag.
	const bool combine = lua_toboolean(L, 2) != 0;
	// The matrix values may sit in a nested "affine" table or directly in the argument, which is
	// the form GetTransform writes. Without a nested table, t stays at the argument itself.
	int t = 1;
	lua_getfield(L, 1, "affine");
	if (lua_istable(L, -1))
		t = lua_gettop(L);
	// Missing keys fall back to the identity matrix, so { m11 = 2, m22 = 2, dx = 10 } doubles both
	// axes and moves by 10 in x, with m12, m21 and dy at 0.
	const KelmEngine::QMatrix m(TableFloat(L, t, "m11", 1.f), TableFloat(L, t, "m12", 0.f), TableFloat(L, t, "m21", 0.f),
		TableFloat(L, t, "m22", 1.f), TableFloat(L, t, "dx", 0.f), TableFloat(L, t, "dy", 0.f));
	// Drops the pushed "affine" value, whether it was a table or nil.
	lua_settop(L, 2);
	if (r)
		r->SetTransform(KelmEngine::QTransform(m), combine);
	else
		p->setWorldTransform(KelmEngine::QTransform(m), combine);
	return 0;
}

int GetTransform(lua_State* L)
{
	// Leaves exactly one value on the stack, so that the final return hands the script its own
	// table back, or nil when it passed nothing.
	lua_settop(L, 1);
	CPaintCommandList* r = Recording();
	CPainter* p = r ? nullptr : PainterOrRaise(L, "GetTransform");
	if ((r || p) && lua_istable(L, 1))
	{
		// During a recording the matrix comes from the tracked state, so a script can save and
		// reapply a transform as it would when painting directly.
		const KelmEngine::QMatrix& m = r ? r->Shadow().world.toAffine() : p->worldTransform().toAffine();
		const struct { const char* key; float value; } fields[] = {
			{"m11", m.m11()}, {"m12", m.m12()}, {"m21", m.m21()}, {"m22", m.m22()}, {"dx", m.dx()}, {"dy", m.dy()}};
		for (const auto& f : fields)
		{
			lua_pushnumber(L, f.value);
			// lua_setfield pops the number it stores, which keeps the table on top for the return.
			// Fields other than these six are left as they were.
			lua_setfield(L, 1, f.key);
		}
	}
	return 1;
}

int Scale(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->Scale(ArgFloat(L, 1), ArgFloat(L, 2));
	else if (CPainter* p = PainterOrRaise(L, "Scale"))
		p->scale(ArgFloat(L, 1), ArgFloat(L, 2));
	return 0;
}

int Shear(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->Shear(ArgFloat(L, 1), ArgFloat(L, 2));
	else if (CPainter* p = PainterOrRaise(L, "Shear"))
		p->shear(ArgFloat(L, 1), ArgFloat(L, 2));
	return 0;
}

int Rotate(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->Rotate(ArgFloat(L, 1));
	else if (CPainter* p = PainterOrRaise(L, "Rotate"))
		p->rotate(ArgFloat(L, 1));
	return 0;
}

int Translate(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->Translate(ArgFloat(L, 1), ArgFloat(L, 2));
	else if (CPainter* p = PainterOrRaise(L, "Translate"))
		p->translate(KelmEngine::QPointF(ArgFloat(L, 1), ArgFloat(L, 2)));
	return 0;
}

int DrawPoint(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->DrawPoint(ArgFloat(L, 1), ArgFloat(L, 2));
	else if (CPainter* p = PainterOrRaise(L, "DrawPoint"))
	{
		// The painter's draw calls take an array and a count, so a single point is passed as an
		// array of one; lines and rectangles are drawn the same way.
		const KelmEngine::QPointF pt(ArgFloat(L, 1), ArgFloat(L, 2));
		p->drawPoints(&pt, 1);
	}
	return 0;
}

int DrawLine(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->DrawLine(ArgFloat(L, 1), ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
	else if (CPainter* p = PainterOrRaise(L, "DrawLine"))
	{
		const KelmEngine::QLineF line(ArgFloat(L, 1), ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
		p->drawLines(&line, 1);
	}
	return 0;
}

int DrawRect(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
		r->DrawRect(ArgFloat(L, 1), ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
	else if (CPainter* p = PainterOrRaise(L, "DrawRect"))
	{
		const KelmEngine::QRectF rect(ArgFloat(L, 1), ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
		p->drawRects(&rect, 1);
	}
	return 0;
}

/** The vertex arrays of the list entries: one pair per thread, since recording states on
 * threads of their own use them too; kept for the thread's life. */
std::vector<Vector3>& LineListVertices()
{
	// The storage belongs to the thread, not to the call. Where Lua raises errors by longjmp,
	// destructors of locals are skipped, and a local vector would lose its memory if a bad
	// coordinate raised an error halfway.
	static thread_local std::vector<Vector3> s_vertices;
	return s_vertices;
}

std::vector<Vector3>& TriangleListVertices()
{
	static thread_local std::vector<Vector3> s_vertices;
	return s_vertices;
}

/** Reads count x perItem vertices from the table at index 1, from entry offset + 1. False (with
 * the log line) when the table holds too few or an entry is not a table; a coordinate that is
 * not a number raises a script error. */
bool ReadVertexList(lua_State* L, std::vector<Vector3>& out, int perItem, const char* entryName)
{
	// Clearing first means that an early return cannot leave vertices of a former call behind; the
	// capacity is kept for reuse.
	out.clear();
	const long long count = ArgInt(L, 2);
	// The offset is optional and counts vertices, not lines or triangles; nil or nothing means 0.
	const long long offset = lua_isnoneornil(L, 3) ? 0 : ArgInt(L, 3);
	// A count of 0 or less, or a first argument that is no table, ends quietly without the log
	// line.
	if (count <= 0 || !lua_istable(L, 1))
		return false;
	// The product is taken in 64 bits: the largest int count times 3 is 6442450941, which would
	// wrap as an int and slip past the length check below.
	const long long vertexCount = count * perItem;
	// The counts are checked against what the table holds before anything is allocated.
	const long long held = static_cast<long long>(lua_objlen(L, 1));
	// With count = 2, perItem = 3 and offset = 3, entries 4 to 9 are read, so the table must hold
	// at least 9; a shorter one is refused as a whole rather than drawn in part.
	if (offset < 0 || offset + vertexCount > held)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("error input format of %s\n", entryName);
		return false;
	}
	out.resize(static_cast<size_t>(vertexCount));
	for (long long k = 0; k < vertexCount; ++k)
	{
		// Lua tables count from 1, hence offset + 1. The vertex table stays on the stack while its
		// coordinates are read and is popped at the end of each round.
		lua_rawgeti(L, 1, static_cast<int>(offset + 1 + k));
		if (!lua_istable(L, -1))
		{
			// The stack is restored and the vertices read so far are dropped, so the caller draws
			// none of the list.
			lua_pop(L, 1);
			out.clear();
			KelmEngine::CLogger::GetSingleton().WriteFormated("error input format of %s\n", entryName);
			return false;
		}
		float c[3];
		for (int i = 0; i < 3; ++i)
		{
			lua_rawgeti(L, -1, i + 1);
			// The exact type is required, so a numeric string such as "1.5" is refused, as is a
			// vertex with fewer than three entries, whose missing coordinate reads as nil.
			if (lua_type(L, -1) != LUA_TNUMBER)
			{
				// Cleared before the error because luaL_error does not come back here. The vertex
				// in the message counts from 1 after the offset, not from the start of the table.
				out.clear();
				luaL_error(L, "%s: vertex %d coordinate %d is not a number", entryName, static_cast<int>(k + 1), i + 1);
			}
			c[i] = static_cast<float>(lua_tonumber(L, -1));
			lua_pop(L, 1);
		}
		lua_pop(L, 1);
		out[static_cast<size_t>(k)] = Vector3(c[0], c[1], c[2]);
	}
	return true;
}

int DrawLineList(lua_State* L)
{
	CPaintCommandList* r = Recording();
	CPainter* p = r ? nullptr : PainterOrRaise(L, "DrawLineList");
	if (!r && !p)
		return 0;
	std::vector<Vector3>& v = LineListVertices();
	// Two vertices make a line, so a count of 3 reads 6 vertices and draws 3 lines.
	if (ReadVertexList(L, v, 2, "DrawLineList"))
	{
		if (r)
			r->DrawLines(v.data(), static_cast<int>(v.size() / 2));
		else
			p->drawLines(v.data(), static_cast<int>(v.size() / 2));
	}
	// The array is emptied and later refilled, so the pointer passed above holds good only during
	// the call; neither a painter nor a recording may keep it.
	v.clear();
	return 0;
}

int DrawTriangleList(lua_State* L)
{
	CPaintCommandList* r = Recording();
	CPainter* p = r ? nullptr : PainterOrRaise(L, "DrawTriangleList");
	if (!r && !p)
		return 0;
	std::vector<Vector3>& v = TriangleListVertices();
	// Works as DrawLineList does but with three vertices per item: 6 vertices give 2 triangles.
	if (ReadVertexList(L, v, 3, "DrawTriangleList"))
	{
		if (r)
			r->DrawTriangles(v.data(), static_cast<int>(v.size() / 3));
		else
			p->drawTriangles(v.data(), static_cast<int>(v.size() / 3));
	}
	v.clear();
	return 0;
}

int DrawTexture(lua_State* L)
{
	CPaintCommandList* r = Recording();
	// Outside painting nothing is loaded either: the world asset manager belongs to the main
	// thread. A recording keeps texture names, which the painting thread loads on replay.
	CPainter* p = r ? nullptr : PainterOrRaise(L, "DrawTexture");
	if (!r && !p)
		return 0;
	// Position and size are cut to whole numbers, unlike in DrawRect, so a texture drawn at x =
	// 10.8 starts at 10.
	const float x = static_cast<float>(ArgInt(L, 1)), y = static_cast<float>(ArgInt(L, 2));
	const float w = static_cast<float>(ArgInt(L, 3)), h = static_cast<float>(ArgInt(L, 4));
	// Nine arguments or more select the form with a source rectangle in arguments 6 to 9. With 6
	// to 8 arguments the extra ones are ignored and the short form below applies.
	if (lua_gettop(L) >= 9)
	{
		// In this form a text in argument 5 is a plain texture name, not the parameter text that
		// the short form reads.
		const KelmEngine::QRectF source(static_cast<float>(ArgInt(L, 6)), static_cast<float>(ArgInt(L, 7)),
			static_cast<float>(ArgInt(L, 8)), static_cast<float>(ArgInt(L, 9)));
		// A texture handle has no name to record, so the recording receives an empty one here.
		if (r)
			r->DrawTexture(ValueTextureName(L, 5), KelmEngine::QRectF(x, y, w, h), source);
		else if (KelmEngine::TextureEntity* texture = ValueTexture(L, 5))
			p->drawTexture(KelmEngine::QRectF(x, y, w, h), texture, source, 0.f);
		return 0;
	}
	// A text here is texture parameters (file, image rectangle, nine-tile margins); other
	// values are resolved as textures (texture asset handles).
	if (lua_type(L, 5) == LUA_TSTRING)
	{
		// The parameter text is recorded as it stands; on a painter it is parsed again on every
		// call.
		if (r)
			r->DrawTextureParams(lua_tostring(L, 5), x, y, w, h);
		else
		{
			KelmEngine::TextureParams params(lua_tostring(L, 5));
			params.drawTexture(p, x, y, w, h);
		}
	}
	else if (p)
	{
		// This branch needs a painter, so a texture handle drawn in the short form during a
		// recording is left out altogether.
		if (KelmEngine::TextureEntity* texture = ValueTexture(L, 5))
			p->drawTexture(KelmEngine::QRectF(x, y, w, h), texture, KelmEngine::QRectF(0, 0, 0, 0), 0.f);
	}
	return 0;
}

int DrawText(lua_State* L)
{
	CPaintCommandList* r = Recording();
	CPainter* p = r ? nullptr : PainterOrRaise(L, "DrawText");
	if (!r && !p)
		return 0;
	// The argument count picks the form: five or more mean x, y, width, height, text and optional
	// flags, fewer mean x, y and text. A fourth argument after the short form's text is ignored.
	if (lua_gettop(L) >= 5)
	{
		const KelmEngine::QRectF rect(ArgFloat(L, 1), ArgFloat(L, 2), ArgFloat(L, 3), ArgFloat(L, 4));
		size_t length = 0;
		// The length is taken along with the text, so a string with an embedded zero byte is
		// passed on whole. A number is accepted as text too, by the rules of luaL_checklstring.
		const char* text = luaL_checklstring(L, 5, &length);
		const int flags = lua_isnoneornil(L, 6) ? 0 : ArgInt(L, 6);
		if (r)
			r->DrawText(rect, std::string(text, length), static_cast<uint32_t>(flags));
		else
			p->drawText(rect, std::string(text, length), KelmEngine::QTextOption(static_cast<uint32_t>(flags)));
		return 0;
	}
	const float x = ArgFloat(L, 1), y = ArgFloat(L, 2);
	size_t length = 0;
	const char* text = luaL_checklstring(L, 3, &length);
	if (r)
		r->DrawText(x, y, std::string(text, length));
	else
		p->drawText(KelmEngine::QPointF(x, y), std::string(text, length));
	return 0;
}

int DrawSceneObject(lua_State* L)
{
	// scene objects belong to the main thread: a recording draws none
	CPainter* p = Recording() ? nullptr : PainterOrRaise(L, "DrawSceneObject");
	if (!p || lua_type(L, 1) != LUA_TUSERDATA)
		return 0;
	// A userdata of another type yields a null pointer and draws nothing; so does a handle whose
	// object is no longer valid. The optional second argument defaults to 0.
	const KelmObject* handle = luabind::object_cast_nothrow<KelmObject*>(luabind::object(luabind::from_stack(L, 1))).value_or(nullptr);
	if (handle && handle->IsValid())
		p->DrawSceneObject(handle->get(), lua_isnoneornil(L, 2) ? 0 : ArgInt(L, 2));
	return 0;
}

int End(lua_State* L)
{
	if (CPaintCommandList* r = Recording())
	{
		r->End();
		return 0;
	}
	CPainter* p = PainterOrRaise(L, "End");
	// Ending is skipped for a painter that is not active, so a repeated End from a script has no
	// effect.
	if (p && p->isActive())
		p->end();
	return 0;
}

// Plain Lua C functions: each takes its arguments from the stack and returns its number of
// results. The null pair ends the list and must stay last. The names given to PainterOrRaise for
// its error text are written out separately in each entry, so renaming one here means changing it
// there too.
const luaL_Reg kPainterEntries[] = {
	{"GetAttributeObject", &GetAttributeObject},
	{"SetField", &SetField},
	{"GetField", &GetField},
	{"CallField", &CallField},
	{"Begin", &Begin},
	{"Flush", &Flush},
	{"Save", &Save},
	{"Restore", &Restore},
	{"SetCompositionMode", &SetCompositionMode},
	{"GetCompositionMode", &GetCompositionMode},
	{"SetFont", &SetFont},
	{"SetPen", &SetPen},
	{"SetBrush", &SetBrush},
	{"SetBrushOrigin", &SetBrushOrigin},
	{"SetBackground", &SetBackground},
	{"SetOpacity", &SetOpacity},
	{"SetClipRegion", &SetClipRegion},
	{"SetClipping", &SetClipping},
	{"HasClipping", &HasClipping},
	{"SetTransform", &SetTransform},
	{"GetTransform", &GetTransform},
	{"Scale", &Scale},
	{"Shear", &Shear},
	{"Rotate", &Rotate},
	{"Translate", &Translate},
	{"DrawPoint", &DrawPoint},
	{"DrawLine", &DrawLine},
	{"DrawRect", &DrawRect},
	{"DrawTriangleList", &DrawTriangleList},
	{"DrawLineList", &DrawLineList},
	{"DrawTexture", &DrawTexture},
	{"DrawText", &DrawText},
	{"DrawSceneObject", &DrawSceneObject},
	{"End", &End},
	{nullptr, nullptr},
};
} // namespace KelmPainterScript

// Exposes the whole entry table under one namespace of the given state. The any_thread mark is
// essential: with a main-thread test at this level, an "ondraw" script on its own thread could not
// reach the recording branch.
void RegisterKelmPainter(lua_State* L)
{
	// Any thread: the painter belongs to the thread that paints, and each entry decides where it
	// is (PainterOrRaise): an "ondraw" script in a state on its own thread records, any other
	// call off the main thread raises "main thread only".
	luabind::module(L)[luabind::namespace_("KelmPainter", luabind::any_thread)[
		luabind::functions(KelmPainterScript::kPainterEntries)]];
}

void RegisterUiScriptApi()
{
    // Only the two registration functions are handed over, by slot; they need a script state, and
    // none exists at this point in the call.
    SetUiScriptApi(UiScriptApi::KelmPainter, &RegisterKelmPainter);
    SetUiScriptApi(UiScriptApi::KelmUI, &RegisterKelmUI);
}
} // namespace KelmScripting

// ---- exported plain functions ----
// Each behaves as the script entry: inside an "ondraw" recording it records, else it works on
// the calling thread's current painter, and does nothing without one.

extern "C"
{
using KelmEngine::KelmPainter;
using KelmEngine::CurrentPaintRecording;

// The attributes keep the unmangled symbol visible in a library built with hidden symbols and stop
// the compiler from dropping it as unreferenced. Unlike the Lua entries, these functions have no
// script state to raise an error in, so a call from a thread with neither recording nor painter
// simply returns.
__attribute__((visibility("default"), used)) void KelmPainter_Flush()
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->Flush();
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->Flush();
}
__attribute__((visibility("default"), used)) void KelmPainter_Save()
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->Save();
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->save();
}
__attribute__((visibility("default"), used)) void KelmPainter_Restore()
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->Restore();
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->restore();
}
__attribute__((visibility("default"), used)) void KelmPainter_CallField(const char* name)
{
	// a recording reaches no painter object
	if (!CurrentPaintRecording() && KelmPainter::m_pPainter && name)
		KelmScripting::KelmAttributeObject(KelmPainter::m_pPainter).CallField(name);
}
__attribute__((visibility("default"), used)) void KelmPainter_SetCompositionMode(int mode)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->SetCompositionMode(mode);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->setCompositionMode(mode);
}
__attribute__((visibility("default"), used)) int KelmPainter_GetCompositionMode()
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		return r->Shadow().compositionMode;
	// Same fallback of 1 as the Lua entry when there is no painter.
	return KelmPainter::m_pPainter ? KelmPainter::m_pPainter->compositionMode() : 1;
}
__attribute__((visibility("default"), used)) void KelmPainter_SetOpacity(float opacity)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->SetOpacity(opacity);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->setOpacity(opacity);
}
__attribute__((visibility("default"), used)) void KelmPainter_Rotate(float degrees)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->Rotate(degrees);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->rotate(degrees);
}
__attribute__((visibility("default"), used)) void KelmPainter_SetClipRegion(int x, int y, int w, int h)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
	{
		int right = 0, bottom = 0;
		// Shares the edge computation with the Lua entry, so x = 10 and w = 100 end at 109 here
		// too.
		KelmScripting::KelmPainterScript::ClipEdges(x, y, w, h, right, bottom);
		r->SetClipRegion(x, y, right, bottom);
	}
	else if (KelmPainter::m_pPainter)
		KelmScripting::KelmPainterScript::ClipToRegion(KelmPainter::m_pPainter, x, y, w, h);
}
__attribute__((visibility("default"), used)) void KelmPainter_SetClipping(bool on)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->SetClipping(on);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->setClipping(on);
}
__attribute__((visibility("default"), used)) bool KelmPainter_HasClipping()
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		return r->Shadow().clipping;
	// The null test comes first, so a missing painter gives false.
	return KelmPainter::m_pPainter && KelmPainter::m_pPainter->hasClipping();
}
__attribute__((visibility("default"), used)) void KelmPainter_Scale(float sx, float sy)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->Scale(sx, sy);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->scale(sx, sy);
}
__attribute__((visibility("default"), used)) void KelmPainter_Shear(float sh, float sv)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->Shear(sh, sv);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->shear(sh, sv);
}
__attribute__((visibility("default"), used)) void KelmPainter_Translate(float dx, float dy)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->Translate(dx, dy);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->translate(KelmEngine::QPointF(dx, dy));
}
__attribute__((visibility("default"), used)) void KelmPainter_DrawPoint(float x, float y)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->DrawPoint(x, y);
	else if (KelmPainter::m_pPainter)
	{
		const KelmEngine::QPointF p(x, y);
		KelmPainter::m_pPainter->drawPoints(&p, 1);
	}
}
__attribute__((visibility("default"), used)) void KelmPainter_DrawLine(float x1, float y1, float x2, float y2)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->DrawLine(x1, y1, x2, y2);
	else if (KelmPainter::m_pPainter)
	{
		const KelmEngine::QLineF line(x1, y1, x2, y2);
		KelmPainter::m_pPainter->drawLines(&line, 1);
	}
}
__attribute__((visibility("default"), used)) void KelmPainter_DrawRect(float x, float y, float w, float h)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->DrawRect(x, y, w, h);
	else if (KelmPainter::m_pPainter)
	{
		const KelmEngine::QRectF rect(x, y, w, h);
		KelmPainter::m_pPainter->drawRects(&rect, 1);
	}
}
// The text is a zero-terminated string, so it ends at the first zero byte; the Lua entry passes an
// explicit length instead. A null text draws nothing.
__attribute__((visibility("default"), used)) void KelmPainter_DrawText(float x, float y, const char* text)
{
	if (!text)
		return;
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->DrawText(x, y, text);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->drawText(KelmEngine::QPointF(x, y), text);
}
// The rectangle form of DrawText under a name of its own, since C functions cannot be overloaded
// or count their arguments. The flags are always required here and are reinterpreted as unsigned
// bits.
__attribute__((visibility("default"), used)) void KelmPainter_DrawText2(float x, float y, float w, float h, const char* text, int flags)
{
	if (!text)
		return;
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->DrawText(KelmEngine::QRectF(x, y, w, h), text, static_cast<uint32_t>(flags));
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->drawText(KelmEngine::QRectF(x, y, w, h), text, KelmEngine::QTextOption(static_cast<uint32_t>(flags)));
}
// The colour is parsed from its text on each call, and the result is applied whatever it is; only
// a null pointer is ignored.
__attribute__((visibility("default"), used)) void KelmPainter_SetPenStr(const char* color)
{
	if (!color)
		return;
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->SetPenColor(static_cast<uint32_t>(KelmEngine::Color::FromString(color)));
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->setPen(KelmEngine::Color::FromString(color));
}
// Takes the packed colour directly. A colour of 0 is applied, as it is when the Lua SetPen gets a
// plain number.
__attribute__((visibility("default"), used)) void KelmPainter_SetPenInt(uint32_t color)
{
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->SetPenColor(color);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->setPen(KelmEngine::Color(color));
}
// The array carries no length, so the caller must supply at least vertexOffset + 3 * triangleCount
// vertices. The offset counts vertices: an offset of 3 with 2 triangles reads vertices[3] to
// vertices[8].
__attribute__((visibility("default"), used)) void KelmPainter_DrawTriangleList(const Vector3* vertices, int triangleCount, int vertexOffset)
{
	if (!vertices || triangleCount <= 0 || vertexOffset < 0)
		return;
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->DrawTriangles(vertices + vertexOffset, triangleCount);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->drawTriangles(vertices + vertexOffset, triangleCount);
}
// The caller must supply at least vertexOffset + 2 * lineCount vertices; an offset of 4 with 2
// lines reads vertices[4] to vertices[7].
__attribute__((visibility("default"), used)) void KelmPainter_DrawLineList(const Vector3* vertices, int lineCount, int vertexOffset)
{
	if (!vertices || lineCount <= 0 || vertexOffset < 0)
		return;
	if (CPaintCommandList* r = CurrentPaintRecording())
		r->DrawLines(vertices + vertexOffset, lineCount);
	else if (KelmPainter::m_pPainter)
		KelmPainter::m_pPainter->drawLines(vertices + vertexOffset, lineCount);
}
}

// Each records on a thread that records, else paints on the calling thread's painter.
namespace
{
// Pairs each exported function with its name; the text is not derived from the function, so both
// must be changed together, and a new export needs a line here. any_thread fits because the
// functions choose between recording and painter themselves and must stay callable on recording
// threads.
const luabind::c_export_list kPainterExports{
	luabind::c_export<&KelmPainter_Flush>("KelmPainter_Flush", luabind::any_thread),
	luabind::c_export<&KelmPainter_Save>("KelmPainter_Save", luabind::any_thread),
	luabind::c_export<&KelmPainter_Restore>("KelmPainter_Restore", luabind::any_thread),
	luabind::c_export<&KelmPainter_CallField>("KelmPainter_CallField", luabind::any_thread),
	luabind::c_export<&KelmPainter_SetCompositionMode>("KelmPainter_SetCompositionMode", luabind::any_thread),
	luabind::c_export<&KelmPainter_GetCompositionMode>("KelmPainter_GetCompositionMode", luabind::any_thread),
	luabind::c_export<&KelmPainter_SetOpacity>("KelmPainter_SetOpacity", luabind::any_thread),
	luabind::c_export<&KelmPainter_Rotate>("KelmPainter_Rotate", luabind::any_thread),
	luabind::c_export<&KelmPainter_SetClipRegion>("KelmPainter_SetClipRegion", luabind::any_thread),
	luabind::c_export<&KelmPainter_SetClipping>("KelmPainter_SetClipping", luabind::any_thread),
	luabind::c_export<&KelmPainter_HasClipping>("KelmPainter_HasClipping", luabind::any_thread),
	luabind::c_export<&KelmPainter_Scale>("KelmPainter_Scale", luabind::any_thread),
	luabind::c_export<&KelmPainter_Shear>("KelmPainter_Shear", luabind::any_thread),
	luabind::c_export<&KelmPainter_Translate>("KelmPainter_Translate", luabind::any_thread),
	luabind::c_export<&KelmPainter_DrawPoint>("KelmPainter_DrawPoint", luabind::any_thread),
	luabind::c_export<&KelmPainter_DrawLine>("KelmPainter_DrawLine", luabind::any_thread),
	luabind::c_export<&KelmPainter_DrawRect>("KelmPainter_DrawRect", luabind::any_thread),
	luabind::c_export<&KelmPainter_DrawText>("KelmPainter_DrawText", luabind::any_thread),
	luabind::c_export<&KelmPainter_DrawText2>("KelmPainter_DrawText2", luabind::any_thread),
	luabind::c_export<&KelmPainter_SetPenStr>("KelmPainter_SetPenStr", luabind::any_thread),
	luabind::c_export<&KelmPainter_SetPenInt>("KelmPainter_SetPenInt", luabind::any_thread),
	luabind::c_export<&KelmPainter_DrawTriangleList>("KelmPainter_DrawTriangleList", luabind::any_thread),
	luabind::c_export<&KelmPainter_DrawLineList>("KelmPainter_DrawLineList", luabind::any_thread)};
} // namespace
