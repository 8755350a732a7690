// Turns bytes into KelmPainter calls with arbitrary Lua values (huge, negative, NaN and
// infinite numbers, strings, nested tables, asset and attribute handles) on a painter that is
// active over an engine that draws nothing; each call ends in its result or a script error.
#include "KelmScriptBindings/KelmAssetObject.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "scriptapi/ui/KelmScriptingPainter.h"
#include "app/Globals.h"
#include "math/Matrix4.h"
#include "painter/PaintDevice.h"
#include "painter/PaintEngine.h"
#include "painter/Painter.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace
{
using namespace KelmEngine;

class NullEngine : public CPaintEngine
{
public:
	CPainterState* createState(CPainterState* orig) const override { return orig ? new CPainterState(*orig) : new CPainterState(); }
	bool begin(CPaintDevice*) override { return true; }
	bool end() override { return true; }
	void updateState(const CPaintEngineState&) override {}
	void drawPixmap(const QRectF&, TextureEntity*, const QRectF&) override {}
};

class NullDevice : public CPaintDevice
{
public:
	explicit NullDevice(CPaintEngine* engine) : m_engine(engine) {}
	CPaintEngine* paintEngine() const override { return m_engine; }
	int metric(PaintDeviceMetric m) const override { return (m == PdmWidth || m == PdmHeight) ? 256 : 0; }

private:
	CPaintEngine* m_engine;
};

const char* const kEntries[] = {"GetAttributeObject", "SetField", "GetField", "CallField", "Begin", "Flush", "Save",
	"Restore", "SetCompositionMode", "GetCompositionMode", "SetFont", "SetPen", "SetBrush", "SetBrushOrigin", "SetBackground",
	"SetOpacity", "SetClipRegion", "SetClipping", "HasClipping", "SetTransform", "GetTransform", "Scale", "Shear", "Rotate",
	"Translate", "DrawPoint", "DrawLine", "DrawRect", "DrawTriangleList", "DrawLineList", "DrawTexture", "DrawText", "End"};
const char* const kWords[] = {"Opacity", "CompositionMode", "Save", "Restore", "PushMatrix", "PopMatrix", "LoadMatrix",
	"TranslateMatrix", "RotateMatrix", "CurrentMatrix", "Scaling", "m11", "dx", "affine", "width", "color", "brush", "family",
	"size", "bold", "#ff0000", "Arial;14;bold", ";;", "1 2 3 4", "texture"};

/** Reads the input byte by byte; 0 once it is used up. */
struct Bytes
{
	const uint8_t* data;
	size_t size;
	size_t pos = 0;
	uint8_t next() { return pos < size ? data[pos++] : 0; }
	bool done() const { return pos >= size; }
};

void PushValue(lua_State* L, Bytes& in, int depth)
{
	const uint8_t kind = in.next() % 13;
	switch (kind)
	{
	case 0: lua_pushnil(L); break;
	case 1: lua_pushboolean(L, in.next() & 1); break;
	case 2: lua_pushnumber(L, static_cast<int8_t>(in.next())); break;
	case 3: lua_pushnumber(L, (in.next() & 1) ? 1e300 : -1e300); break;
	case 4: lua_pushnumber(L, std::numeric_limits<double>::quiet_NaN()); break;
	case 5: lua_pushnumber(L, (in.next() & 1) ? HUGE_VAL : -HUGE_VAL); break;
	case 6: lua_pushnumber(L, static_cast<double>(static_cast<int32_t>(in.next() << 24 | in.next() << 16 | in.next() << 8 | in.next()))); break;
	case 7: lua_pushstring(L, kWords[in.next() % (sizeof(kWords) / sizeof(kWords[0]))]); break;
	case 8:
	{
		const size_t n = in.next() % 8;
		std::string s;
		for (size_t i = 0; i < n; ++i)
			s.push_back(static_cast<char>(in.next()));
		lua_pushlstring(L, s.data(), s.size());
		break;
	}
	case 9: lua_pushnumber(L, static_cast<double>(in.next()) / 16.0); break;
	case 12:
		// userdata: an empty asset handle or a handle of another class where a texture may go
		if (in.next() & 1)
			luabind::object(L, KelmScripting::KelmAssetObject()).push(L);
		else
			luabind::object(L, KelmScripting::KelmAttributeObject()).push(L);
		break;
	default:
	{
		// a table: list entries (values or nested tables), then a few named keys
		lua_newtable(L);
		if (depth >= 3)
			break;
		const int items = in.next() % 8;
		for (int i = 1; i <= items; ++i)
		{
			PushValue(L, in, depth + 1);
			lua_rawseti(L, -2, i);
		}
		const int keys = in.next() % 4;
		for (int i = 0; i < keys; ++i)
		{
			PushValue(L, in, depth + 1);
			lua_setfield(L, -2, kWords[in.next() % (sizeof(kWords) / sizeof(kWords[0]))]);
		}
		break;
	}
	}
}

/** A fresh state per input, closed after it: the bindings' native objects live
* in Lua memory, which the leak checker cannot scan, so a state kept across
* inputs would read as leaked. */
struct ScriptState
{
	ScriptState() : L(luaL_newstate())
	{
		luaL_openlibs(L);
		KelmScripting::KelmAttributeObject::Register(L);
		luabind::module(L)[luabind::class_<KelmScripting::KelmAssetObject>("KelmAssetObject")];
		KelmScripting::RegisterKelmPainter(L);
	}
	~ScriptState() { lua_close(L); }
	ScriptState(const ScriptState&) = delete;
	ScriptState& operator=(const ScriptState&) = delete;
	lua_State* L;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	ScriptState state;
	lua_State* L = state.L;
	NullEngine engine;
	NullDevice device(&engine);
	CPainter painter;
	Bytes in{data, size};
	for (int call = 0; call < 64 && !in.done(); ++call)
	{
		if (!painter.isActive())
			painter.begin(&device);
		const int top = lua_gettop(L);
		lua_getglobal(L, "KelmPainter");
		lua_getfield(L, -1, kEntries[in.next() % (sizeof(kEntries) / sizeof(kEntries[0]))]);
		const int args = in.next() % 11;
		for (int i = 0; i < args; ++i)
			PushValue(L, in, 0);
		lua_pcall(L, args, LUA_MULTRET, 0);
		lua_settop(L, top);
	}
	if (painter.isActive())
		painter.end();
	// the matrix operations work on the engine-wide stacks: leave them as they were
	for (auto* stack : {&CGlobals::GetWorldMatrixStack(), &CGlobals::GetViewMatrixStack(), &CGlobals::GetProjectionMatrixStack()})
		stack->clear();
	lua_gc(L, LUA_GCSTEP, 0);
	return 0;
}
