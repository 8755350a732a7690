// Script-side costs of the file object handle and the XML reader: reading
// lines, whole texts and Base64 texts through reused buffers, and parsing
// XML into tables.
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "KelmScriptBindings/KelmScriptingXML.h"
#include "KelmScriptBindings/luabind/luabind.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
struct BenchState
{
	BenchState()
	{
		L = luaL_newstate();
		luaL_openlibs(L);
		luabind::open(L);
		KelmScripting::KelmIO::RegisterNamespace(L);
		luaopen_luaxml(L);
		lua_setglobal(L, "KelmXML");
	}
	~BenchState() { lua_close(L); }
	void Run(const std::string& code)
	{
		if (luaL_loadbuffer(L, code.data(), code.size(), "=bench") != 0 || lua_pcall(L, 0, 0, 0) != 0)
		{
			std::string error = lua_tostring(L, -1);
			lua_pop(L, 1);
			throw std::runtime_error(error);
		}
	}
	lua_State* L;
};

// 1,000 lines of 40 characters, read with readline in a script loop.
void BM_FileObjectReadline(benchmark::State& state)
{
	BenchState s;
	s.Run("local t = {} for i = 1, 1000 do t[i] = string.rep('x', 39) end DATA = table.concat(t, '\\n')");
	s.Run("function ReadAll() local f = KelmIO.open(DATA, 'buffer') local n = 0 while f:readline() do n = n + 1 end return n end");
	for (auto _ : state)
		s.Run("ReadAll()");
	state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_FileObjectReadline);

// GetText of a 64 KB file, repeated on one handle.
void BM_FileObjectGetText(benchmark::State& state)
{
	BenchState s;
	s.Run("F = KelmIO.open(string.rep('abcdefgh', 8192), 'buffer')");
	s.Run("function GetText() for i = 1, 10 do local t = F:GetText() end end");
	for (auto _ : state)
		s.Run("GetText()");
	state.SetBytesProcessed(state.iterations() * 10 * 65536);
}
BENCHMARK(BM_FileObjectGetText);

// Base64 text of a 64 KB file, repeated on one handle.
void BM_FileObjectBase64(benchmark::State& state)
{
	BenchState s;
	s.Run("F = KelmIO.open(string.rep('abcdefgh', 8192), 'buffer')");
	s.Run("function Encode() for i = 1, 10 do local t = F:GetBase64String() end end");
	for (auto _ : state)
		s.Run("Encode()");
	state.SetBytesProcessed(state.iterations() * 10 * 65536);
}
BENCHMARK(BM_FileObjectBase64);

// An XML text of 500 elements with attributes, parsed into tables.
void BM_XmlParseString(benchmark::State& state)
{
	BenchState s;
	s.Run("local t = {'<root>'} for i = 1, 500 do t[#t + 1] = '<item id=\"' .. i .. '\" name=\"n\">text ' .. i .. '</item>' end"
		  " t[#t + 1] = '</root>' XML = table.concat(t)");
	s.Run("function Parse() return KelmXML.LuaXML_ParseString(XML) end");
	for (auto _ : state)
		s.Run("Parse()");
	state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_XmlParseString);
} // namespace
