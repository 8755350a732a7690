// Feeds arbitrary bytes to the JSON reader that scripts' downloads and web
// answers go through (QEL.FromJson): read into a table, then the same text
// again into the table it filled, which must not change what a refused text
// leaves behind.
#include "qel/runtime/QELJsonReader.h"

#include "fuzz/FuzzLuaState.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	lua_State* L = KelmFuzz::SharedLuaState();
	const int top = lua_gettop(L);
	const std::string_view text(reinterpret_cast<const char*>(data), size);
	lua_createtable(L, 0, 0);
	std::string error;
	const bool read = QEL::ReadJsonIntoTable(L, -1, text, error);
	if (lua_gettop(L) != top + 1 || read != error.empty())
		std::abort();
	// a text read once reads again; one refused leaves the table empty
	if (QEL::ReadJsonIntoTable(L, -1, text, error) != read)
		std::abort();
	lua_pushnil(L);
	if (!read && lua_next(L, -2) != 0)
		std::abort();
	lua_settop(L, top);
	return 0;
}
