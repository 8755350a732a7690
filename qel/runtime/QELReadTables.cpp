#include "qel/runtime/QELReadTables.h"

#include <lua.hpp>

namespace QEL
{
void CTextStrings::Reserve(lua_State* L)
{
	m_kept = 0;
	m_used[0] = m_used[1] = 0;
	// the slots of kept strings only on a stack with room for them and the
	// held fields of a table (a stack nearly full keeps them all in the table)
	m_inSlots = lua_checkstack(L, kKeptInSlots + 1 + SPendingFields::kStackRoom) ? kKeptInSlots : 0;
	m_slot = lua_gettop(L) + 1;
	lua_settop(L, m_slot + m_inSlots);
}

void CTextStrings::Release(lua_State* L)
{
	lua_replace(L, m_slot);
	lua_settop(L, m_slot);
	m_slot = 0;
}

void CTextStrings::PushPlain(lua_State* L, const char* p, std::size_t n) { lua_pushlstring(L, p, n); }

void CTextStrings::PushKept(lua_State* L, int kept)
{
	if (kept <= m_inSlots)
		lua_pushvalue(L, m_slot + kept);
	else
		lua_rawgeti(L, m_slot, kept - m_inSlots);
}

bool CTextStrings::PushKeptFromPair(lua_State* L, std::size_t j, const char* raw, std::size_t rawLength)
{
	if (!Holds(j, raw, rawLength) || m_entries[j].kept == 0)
		return false;
	PushKept(L, m_entries[j].kept);
	return true;
}

int CTextStrings::Keep(lua_State* L)
{
	const int kept = ++m_kept;
	lua_pushvalue(L, -1);
	if (kept <= m_inSlots)
	{
		lua_replace(L, m_slot + kept);
		return kept;
	}
	if (kept == m_inSlots + 1)
	{
		// room for the keys of a record or two; it grows as strings come
		lua_createtable(L, 16, 0);
		lua_replace(L, m_slot);
	}
	lua_rawseti(L, m_slot, kept - m_inSlots);
	return kept;
}

void CTextStrings::PushNew(lua_State* L, std::size_t i, const char* raw, std::size_t rawLength, const char* bytes,
	std::size_t length)
{
	const std::size_t j = i ^ 1;
	const bool inI = Holds(i, raw, rawLength); // seen once, not kept
	const bool inJ = !inI && Holds(j, raw, rawLength);
	if (inJ && m_entries[j].kept != 0)
	{
		PushKept(L, m_entries[j].kept);
		return;
	}
	lua_pushlstring(L, bytes, length);
	if (inI || inJ)
	{
		// the second time of these bytes: kept from now on
		m_entries[inI ? i : j].kept = Keep(L);
		return;
	}
	// the first time of these bytes (or of these since others took their
	// entries): remembered in a free entry of the pair, else in one whose
	// string is not kept, so that a kept string stays where it is found
	const std::size_t at = !Used(i) ? i : !Used(j) ? j : m_entries[i].kept == 0 ? i : m_entries[j].kept == 0 ? j : i;
	m_used[at >> 6] |= 1ull << (at & 63);
	m_entries[at] = {raw, (uint32_t)rawLength, 0};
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
