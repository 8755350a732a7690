// The script-table side of remote chunk data: results written into the caller's table.
#include "blockworld/core/BlockRegion.h"

#include "KelmScriptBindings/luabind/luabind.hpp"

namespace KelmEngine
{
	namespace
	{
		luabind::object ChunkResultTable(lua_State* L, const std::map<int, uint32_t>& entries)
		{
			luabind::object table = luabind::newtable(L);
			for (const auto& entry : entries)
				table[entry.first] = static_cast<double>(entry.second);
			return table;
		}
	}

	void BlockRegion::ApplyMapChunkData(uint32_t chunkX, uint32_t chunkZ, uint32_t rowMask, const std::string& data, const luabind::object& output)
	{
		MapChunkApplyResult result;
		if (!ApplyMapChunkData(chunkX, chunkZ, rowMask, data, result))
			return;
		lua_State* L = output.interpreter();
		if (!L || luabind::type(output) != LUA_TTABLE)
			return;
		output["remove"] = ChunkResultTable(L, result.remove);
		output["add"] = ChunkResultTable(L, result.add);
		output["addData"] = ChunkResultTable(L, result.addData);
		output["modData"] = ChunkResultTable(L, result.modData);
	}
}
