// Feeds arbitrary bytes to the message table readers that outside text goes
// through: into a Lua state (msg form and table form) and into native tables,
// then writes the native table back and reads that text again. The table form
// read in one pass must be what the lexer's reader reads. The msg form
// is also read with a cache of table shapes and text forms kept across
// inputs, and must read what the reader without it reads. The pure-data check
// of a message from a peer, which reads the engine's sender fields apart, must
// answer as the check of the whole text does.
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELLex.h"
#include "qel/runtime/QELMsgFastReader.h"

#include "fuzz/FuzzLuaState.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

/** The value on top written back sorted (popped). */
std::string WrittenSorted(lua_State* L)
{
	std::string out;
	QEL::QELHelper::SerializeToSCode("v", L, -1, out, 0, nullptr, true);
	lua_pop(L, 1);
	return out;
}

/** The table form as the lexer's reader reads it, written back; "<refused>" when not read. */
std::string ReadByLexer(lua_State* L, const char* text, int length)
{
	try
	{
		QEL::QELLex lex;
		QEL::LexState* ls = lex.SetInput(text, length);
		ls->nestlevel = 0;
		QEL::QELParser::next(ls);
		const int top = lua_gettop(L);
		if (ls->token == '{' && QEL::DeserializePureDataBlock(ls, L))
		{
			QEL::QELParser::testnext(ls, ';');
			if (ls->token == QEL::TK_EOS)
				return WrittenSorted(L);
		}
		lua_settop(L, top);
	}
	catch (...)
	{
	}
	return "<refused>";
}

/** Reads text into msg and writes msg back sorted; "<refused>" when not read. */
std::string ReadAndWrite(lua_State* L, const char* text, int length, QEL::CMsgShapeCache* shapes)
{
	lua_pushnil(L);
	lua_setglobal(L, "msg");
	if (!QEL::QELHelper::MsgStringToLuaObject(text, length, L, shapes))
		return "<refused>";
	lua_getglobal(L, "msg");
	std::string out;
	QEL::QELHelper::SerializeToSCode("msg", L, -1, out, 0, nullptr, true);
	lua_pop(L, 1);
	return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// the readers take a length of 0 as "up to the terminating zero": hand
	// them a terminated copy, as the message buffers do
	const std::string input(reinterpret_cast<const char*>(data), size);
	const char* text = input.c_str();
	const int length = (int)size;
	lua_State* L = KelmFuzz::SharedLuaState();
	const int top = lua_gettop(L);
	// twice with the cache: the first read may learn a shape or keep a form
	// that the second then uses
	static QEL::CMsgShapeCache s_shapes;
	const std::string plain = ReadAndWrite(L, text, length, nullptr);
	for (int i = 0; i < 2; ++i)
		if (ReadAndWrite(L, text, length, &s_shapes) != plain)
			std::abort();
	lua_settop(L, top);
	if (QEL::QELHelper::StringToLuaObject(text, length, L))
	{
		std::string out;
		QEL::QELHelper::SerializeToSCode("msg", L, -1, out);
	}
	lua_settop(L, top);
	// the table form read in one pass is what the lexer's reader reads
	if (length > 0 && QEL::ReadTableTextFast(text, (size_t)length, L, true))
	{
		const std::string fast = WrittenSorted(L);
		const int top2 = lua_gettop(L);
		if (ReadByLexer(L, text, length) != fast)
			std::abort();
		lua_settop(L, top2);
	}
	lua_settop(L, top);

	QEL::QELObjectProxy value = QEL::QELHelper::MsgStringToQELTable(text, length);
	std::string written;
	if (QEL::QELHelper::QELTableToString("msg", value, written))
	{
		QEL::QELObjectProxy again = QEL::QELHelper::MsgStringToQELTable(written.data(), (int)written.size());
		std::string rewritten;
		QEL::QELHelper::QELTableToString("msg", again, rewritten);
	}
	QEL::QELHelper::StringToQELTable(text, length);

	// the input as a peer's body with the sender fields after it, and the
	// input itself with its fields starting at a point its first byte picks
	static const std::string s_fields[2] = {"isUDP=nil,tid=\"~1\",nid=nil}", "isUDP=nil,nid=\"peer\",tid=nil}"};
	const std::string& fields = s_fields[size % 2];
	for (const char* separator : {"\n,", ""})
	{
		const std::string head = "msg={" + input + separator;
		const std::string message = head + fields;
		if (QEL::QELParser::IsMsgData(message.c_str(), (int)message.size()) !=
			QEL::QELParser::IsMsgDataEndingWithFields(message.c_str(), (int)message.size(), (int)head.size()))
			std::abort();
	}
	const int fieldsAt = size != 0 ? (int)(data[0] % (size + 1)) : 0;
	if (length > 0 && QEL::QELParser::IsMsgData(text, length) != QEL::QELParser::IsMsgDataEndingWithFields(text, length, fieldsAt))
		std::abort();
	return 0;
}
