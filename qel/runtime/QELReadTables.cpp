#include "qel/runtime/QELReadTables.h"

#include <lua.hpp>

namespace QEL
{
void CTextStrings::Reserve(lua_State* L)
{
	lua_pushnil(L);
	m_slot = lua_gettop(L);
	m_kept = 0;
	m_used[0] = m_used[1] = 0;
}

void CTextStrings::Release(lua_State* L)
{
	lua_replace(L, m_slot);
	m_slot = 0;
}

void CTextStrings::PushPlain(lua_State* L, const char* p, std::size_t n) { lua_pushlstring(L, p, n); }

void CTextStrings::PushKept(lua_State* L, int index) { lua_rawgeti(L, m_slot, index); }

void CTextStrings::PushNew(lua_State* L, std::size_t i, const char* raw, std::size_t rawLength, const char* bytes,
	std::size_t length)
{
	lua_pushlstring(L, bytes, length);
	uint64_t& used = m_used[i >> 6];
	const uint64_t bit = 1ull << (i & 63);
	SEntry& entry = m_entries[i];
	if ((used & bit) == 0 || entry.length != rawLength || !SameBytes(entry.bytes, raw, rawLength))
	{
		// the first time of these bytes, or of these since others took the entry
		used |= bit;
		entry = {raw, (uint32_t)rawLength, 0};
		return;
	}
	if (m_kept == 0)
	{
		// room for the keys of a record or two; it grows as strings come
		lua_createtable(L, 16, 0);
		lua_replace(L, m_slot);
	}
	lua_pushvalue(L, -1);
	lua_rawseti(L, m_slot, ++m_kept);
	entry.kept = m_kept;
}

int SPendingFields::MakeTable(lua_State* L, CTextStrings& strings)
{
	lua_createtable(L, positional, count - positional);
	if (positional == count && count > 0)
	{
		// a list: each value goes to its own slot of the array part, where
		// the order they are set in makes no difference; set from the top,
		// the values need no copies
		lua_insert(L, first);
		for (int i = count; i > 0; --i)
			lua_rawseti(L, first, i);
		return count + 1;
	}
	const int table = lua_gettop(L);
	int at = first;
	int index = 1;
	for (int i = 0; i < count; ++i)
	{
		switch (kinds[i])
		{
		case Positional:
			lua_pushvalue(L, at++);
			lua_rawseti(L, table, index++);
			break;
		case Keyed:
			lua_pushvalue(L, at);
			lua_pushvalue(L, at + 1);
			at += 2;
			lua_rawset(L, table);
			break;
		case Named:
			strings.Push(L, names.at[i].data(), names.at[i].size());
			lua_pushvalue(L, at++);
			lua_rawset(L, table);
			break;
		}
	}
	if (table != first)
	{
		lua_replace(L, first);
		lua_settop(L, first);
	}
	return index;
}
} // namespace QEL
