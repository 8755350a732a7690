// QEL.FromJson, QEL.ToJson, QEL.Compress and QEL.Decompress.
#include "KelmScriptBindings/KelmScriptingQEL.h"

#include "KelmScriptBindings/luabind/luabind.hpp"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELJsonReader.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <zlib.h>

#include <memory>
#include <string>

using KelmEngine::CLogger;

namespace KelmScripting
{
namespace
{
// One round of either loop below moves at most this many bytes through a buffer on the stack, so
// an inflated result can pass MaxInflatedSize by no more than one block before it is refused.
constexpr std::size_t BlockSize = 32768;
/** Decompressed results larger than this are refused: the size of inflated
 * data is not known before it is produced. */
constexpr std::size_t MaxInflatedSize = 256u * 1024u * 1024u;

// What Compress and Decompress read from the script's argument table. A field that is absent or of
// another type keeps its default: 15 window bits (a 32 KB window) and level -1, zlib's own default
// level. Inflating does not use level.
struct CompressionArgs
{
	bool ok = false;
	std::string method;
	std::string content;
	int windowBits = 15;
	int level = -1;
};

// t must be an absolute stack index, because each lua_getfield pushes a value and would shift a
// relative one. The four values stay on the stack until the single pop, which leaves it as it was.
CompressionArgs ReadArgs(lua_State* L, int t)
{
	CompressionArgs a;
	lua_getfield(L, t, "method");
	if (lua_type(L, -1) == LUA_TSTRING)
		a.method = lua_tostring(L, -1);
	lua_getfield(L, t, "content");
	if (lua_type(L, -1) == LUA_TSTRING)
	{
		// Read with its length: compressed data can hold zero bytes, which would cut a C string
		// short.
		std::size_t n = 0;
		const char* s = lua_tolstring(L, -1, &n);
		a.content.assign(s, n);
	}
	lua_getfield(L, t, "windowBits");
	if (lua_type(L, -1) == LUA_TNUMBER)
		a.windowBits = luabind::detail::number_cast<int>(lua_tonumber(L, -1));
	lua_getfield(L, t, "level");
	if (lua_type(L, -1) == LUA_TNUMBER)
		a.level = luabind::detail::number_cast<int>(lua_tonumber(L, -1));
	lua_pop(L, 4);
	// zlib selects the gzip wrapper by 16 added to the window bits, so the default 15 becomes 31;
	// method "zlib" passes 15 on unchanged.
	if (a.method == "gzip")
		a.windowBits = a.windowBits > 0 ? a.windowBits + 16 : a.windowBits - 16;
	a.ok = a.method == "zlib" || a.method == "gzip";
	return a;
}

// lua_setfield pops the pushed string, so the stack ends balanced. The table must still lie at t,
// which is why the callers store before they pop it.
void StoreResult(lua_State* L, int t, const std::string& out)
{
	lua_pushlstring(L, out.data(), out.size());
	lua_setfield(L, t, "result");
}
} // namespace

// Fills the script's own table in place. Empty text or an output that is no table gives false
// without a log line; only a failed parse is logged.
bool CQEL::FromJson(luabind::text_or_nil json, const luabind::object& output)
{
	if (json.text.empty() || output.type() != LUA_TTABLE)
		return false;
	lua_State* L = output.interpreter();
	output.push(L);
	std::string error;
	const bool ok = QEL::ReadJsonIntoTable(L, lua_gettop(L), json.text, error);
	lua_pop(L, 1);
	if (!ok)
		CLogger::GetSingleton().WriteFormated("warning: QEL.FromJson cannot parse input string. error message is %s\n", error.c_str());
	return ok;
}

// The returned pointer leads into string buffer 0 of the calling state, so the text lasts only
// until that buffer is used again. A value without a calling state gives "".
const char* CQEL::ToJson2(const luabind::object& value, bool emptyTableAsArray)
{
	std::shared_ptr<QEL::CQELRuntimeState> state = GetCallingState(value);
	if (!state)
		return "";
	std::string& buffer = state->GetStringBuffer(0);
	buffer.clear();
	lua_State* L = value.interpreter();
	value.push(L);
	// A failed run may have written part of the text; clearing it gives the script "" instead of
	// broken JSON.
	if (!QEL::QELHelper::SerializeToJson(L, lua_gettop(L), buffer, 0, nullptr, emptyTableAsArray))
		buffer.clear();
	lua_pop(L, 1);
	return buffer.c_str();
}

const char* CQEL::ToJson(const luabind::object& value) { return ToJson2(value, false); }

// On failure "result" is left untouched, so a value from an earlier call stays there; the script
// has to look at the returned bool.
bool CQEL::Compress(const luabind::object& table)
{
	if (table.type() != LUA_TTABLE)
		return false;
	lua_State* L = table.interpreter();
	table.push(L);
	const int t = lua_gettop(L);
	const CompressionArgs a = ReadArgs(L, t);
	if (!a.ok || a.content.empty())
	{
		lua_pop(L, 1);
		return false;
	}
	z_stream zs{};
	if (deflateInit2(&zs, a.level, Z_DEFLATED, a.windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
	{
		CLogger::GetSingleton().WriteFormated("warning: QEL::Compress deflateInit failed while compressing.\n");
		lua_pop(L, 1);
		return false;
	}
	zs.next_in = (Bytef*)a.content.data();
	zs.avail_in = (uInt)a.content.size();
	std::string out;
	char block[BlockSize];
	int ret = Z_OK;
	// The whole input is supplied up front, hence Z_FINISH from the first call. Z_OK means the
	// block filled up before the stream ended: 70000 compressed bytes take rounds of 32768, 32768
	// and 4464.
	do
	{
		zs.next_out = (Bytef*)block;
		zs.avail_out = (uInt)sizeof(block);
		ret = deflate(&zs, Z_FINISH);
		out.append(block, sizeof(block) - zs.avail_out);
	} while (ret == Z_OK);
	deflateEnd(&zs);
	const bool ok = ret == Z_STREAM_END;
	if (ok)
		StoreResult(L, t, out);
	else
		CLogger::GetSingleton().WriteFormated("warning: QEL::Compress failed an error occurred that was not EOF.\n");
	lua_pop(L, 1);
	return ok;
}

bool CQEL::Decompress(const luabind::object& table)
{
	if (table.type() != LUA_TTABLE)
		return false;
	lua_State* L = table.interpreter();
	table.push(L);
	const int t = lua_gettop(L);
	// Empty content is not refused here as in Compress; inflate then makes no progress, returns an
	// error code and the call ends as a failure.
	const CompressionArgs a = ReadArgs(L, t);
	if (!a.ok)
	{
		lua_pop(L, 1);
		return false;
	}
	z_stream zs{};
	if (inflateInit2(&zs, a.windowBits) != Z_OK)
	{
		CLogger::GetSingleton().WriteFormated("warning: QEL::Decompress inflateInit failed while decompressing.\n");
		lua_pop(L, 1);
		return false;
	}
	zs.next_in = (Bytef*)a.content.data();
	zs.avail_in = (uInt)a.content.size();
	std::string out;
	char block[BlockSize];
	int ret = Z_OK;
	bool tooLarge = false;
	// Only Z_STREAM_END counts as success. Truncated input runs until inflate can make no progress
	// and returns Z_BUF_ERROR, which ends the loop.
	do
	{
		zs.next_out = (Bytef*)block;
		zs.avail_out = (uInt)sizeof(block);
		ret = inflate(&zs, Z_NO_FLUSH);
		if (ret == Z_OK || ret == Z_STREAM_END)
			out.append(block, sizeof(block) - zs.avail_out);
		// Tested in each round, so a small input that expands enormously is stopped early and not
		// after it has filled memory.
		if (out.size() > MaxInflatedSize)
		{
			tooLarge = true;
			break;
		}
	} while (ret == Z_OK);
	inflateEnd(&zs);
	const bool ok = ret == Z_STREAM_END && !tooLarge;
	if (ok)
		StoreResult(L, t, out);
	else if (tooLarge)
		CLogger::GetSingleton().WriteFormated("warning: QEL::Decompress refused: the inflated data exceeds %u bytes\n", (unsigned)MaxInflatedSize);
	else
		CLogger::GetSingleton().WriteFormated("warning: QEL::Decompress inflateInit an error occurred that was not EOF\n");
	lua_pop(L, 1);
	return ok;
}
} // namespace KelmScripting
