#pragma once
// Runs generated script text in a fresh LuaJIT state whose script API entries
// (QEL.load, _character handlers, KelmAsset loaders, cpmesh and the handle's
// methods, KelmScene.Attach, sceneLoader:AddChild) are stubs that record each
// call with its arguments, so a test can compare every string byte for byte.
#include <lua.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace KelmTest
{
	/** One recorded call: its name first, then the arguments as text. */
	typedef std::vector<std::string> ScriptCall;

	inline const char* ScriptTextStubPrelude()
	{
		return R"LUA(
rec = {}
local function log(name, ...)
  local r = {name, n = select('#', ...) + 1}
  for i = 1, r.n - 1 do r[i + 1] = (select(i, ...)) end
  rec[#rec + 1] = r
end
QEL = {load = function(p) log("QEL.load", p) end}
_character = setmetatable({}, {__index = function(_, who)
  return setmetatable({}, {__index = function(_, fn) return function(...) log("handler", who, fn, ...) end end})
end})
KelmAsset = {
  LoadStaticMesh = function(a, b) log("LoadStaticMesh", a, b); return "asset" end,
  LoadTexture = function(a, b, c) log("LoadTexture", a, b, c); return "texture" end,
}
local att = setmetatable({}, {__index = function(_, m) return function(self, ...) log("att:" .. m, ...) end end})
local handle = setmetatable({}, {__index = function(_, m) return function(self, ...)
  log("player:" .. m, ...)
  if m == "GetAttributeObject" then return att end
end end})
function cpmesh(...) log("cpmesh", ...); return handle end
KelmScene = {Attach = function(p) log("KelmScene.Attach", p == handle) end}
sceneLoader = {AddChild = function(self, p) log("sceneLoader:AddChild", p == handle) end}
)LUA";
	}

	/** Loads and runs the text after the stubs; false with the error text when it does not load or fails. */
	inline bool RunScriptText(const std::string& text, std::vector<ScriptCall>& calls, std::string* pError = nullptr)
	{
		calls.clear();
		lua_State* L = luaL_newstate();
		luaL_openlibs(L);
		bool ok = luaL_dostring(L, ScriptTextStubPrelude()) == 0;
		ok = ok && luaL_loadbuffer(L, text.data(), text.size(), "=text") == 0 && lua_pcall(L, 0, 0, 0) == 0;
		if (!ok)
		{
			if (pError != nullptr && lua_isstring(L, -1))
				*pError = lua_tostring(L, -1);
			lua_close(L);
			return false;
		}
		lua_getglobal(L, "rec");
		const int nCalls = (int)lua_objlen(L, -1);
		for (int i = 1; i <= nCalls; ++i)
		{
			lua_rawgeti(L, -1, i);
			lua_getfield(L, -1, "n");
			const int n = (int)lua_tointeger(L, -1);
			lua_pop(L, 1);
			ScriptCall call;
			for (int k = 1; k <= n; ++k)
			{
				lua_rawgeti(L, -1, k);
				size_t len = 0;
				switch (lua_type(L, -1))
				{
				case LUA_TSTRING:
				{
					const char* s = lua_tolstring(L, -1, &len);
					call.emplace_back(s, len);
					break;
				}
				case LUA_TNUMBER:
				{
					char buf[40];
					std::snprintf(buf, sizeof(buf), "%.9g", lua_tonumber(L, -1));
					call.emplace_back(buf);
					break;
				}
				case LUA_TBOOLEAN: call.emplace_back(lua_toboolean(L, -1) ? "true" : "false"); break;
				default: call.emplace_back(lua_typename(L, lua_type(L, -1))); break;
				}
				lua_pop(L, 1);
			}
			calls.push_back(std::move(call));
			lua_pop(L, 1);
		}
		lua_close(L);
		return true;
	}
}
