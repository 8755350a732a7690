#pragma once
// Message table text: the serialisers (Lua values and native tables), the
// non-executing readers, JSON output and the small conversions of script
// arguments. All functions are static and keep no state between calls.
//
// Lua values are addressed as (lua_State*, stack index); readers push the value
// they read onto the given state's stack.
#include "qel/runtime/QELObjectProxy.h"

#include <cstdint>
#include <string>

struct lua_State;

namespace QEL
{
struct LexState;
class CMsgShapeCache;

/** Chain of the tables being written, innermost first; used to skip cycles. */
struct STableStack
{
	const void* m_table;
	const STableStack* m_prev;
	int m_depth;
};

/** Reads one value at the current token and pushes it onto L.
 * Returns false (pushing nothing) when the text is not a value form.
 * exact: accept only text that Lua itself reads to the same value (negative
 * keys keep their value; fields need separators; no dropped keys; no integer
 * keys beside positional values). */
bool DeserializePureDataBlock(LexState* ls, lua_State* L, bool exact = false);
/** Reads one value at the current token into a native value. */
bool DeserializePureQELDataBlock(LexState* ls, QELObjectProxy& value);

class QELHelper
{
public:
	/** Deepest table nesting that the writers write and the readers read. */
	static constexpr int MaxNestLevel = 200;

	// ---- message table text --------------------------------------------
	/** Writes the Lua value at index as table text, after "name=" when a name is
	 * given. Buffer: std::string or KelmEngine::StringBuilder. On false the
	 * buffer holds exactly what it held at pos. */
	template <class Buffer>
	static bool SerializeToSCode(const char* name, lua_State* L, int index, Buffer& buf, int pos = 0,
		const STableStack* chain = nullptr, bool sort = false);
	template <class Buffer>
	static bool SerializeQELTableToString(const char* name, const QELObjectProxy& value, Buffer& buf, int pos = 0);
	static bool QELTableToString(const char* name, const QELObjectProxy& value, std::string& buf, int pos = 0);

	/** Writes the full userdata at index as a message value: 1 when it appended
	 * the value's text to out, 0 when the userdata is not one it knows (written
	 * as ""), -1 when it refuses the value (the field is left out). */
	typedef int (*UserdataMessageWriter)(lua_State* L, int index, std::string& out);
	/** Registers the writer of userdata values (the script API's file objects). */
	static void SetUserdataMessageWriter(UserdataMessageWriter writer);
	/** Appends the double-quoted, escaped string after cutting buf to pos.
	 * length < 0: up to the first NUL. */
	template <class Buffer>
	static void EncodeStringInQuotation(Buffer& buf, int pos, const char* text, int length);
	/** The bytes EncodeStringInQuotation writes for text, worked out without writing them. */
	static std::size_t QuotedStringSize(const char* text, std::size_t length);
	static bool CanEncodeStringInDoubleBrackets(const char* text, int length);
	/** Appends the number text (integers whole, else at most five decimals). */
	template <class Buffer>
	static void AppendNumber(Buffer& buf, double value);

	static bool IsSCodePureData(const char* text, int length);
	/** IsSCodePureData, where the bytes from fieldsAt on are sender fields
	 * the engine wrote to end the message table. */
	static bool IsSCodePureDataWithFields(const char* text, int length, int fieldsAt);
	static bool IsPureData(const char* text, int length);
	static bool IsPureTable(const char* text, int length);

	// ---- readers (never run code) --------------------------------------
	/** Table form; on success pushes the table (also kept in global __tmp).
	 * Tables are made by the constructors of `shapes` when given, a cache of
	 * the same Lua state. */
	static bool StringToLuaObject(const char* text, int length, lua_State* L, CMsgShapeCache* shapes = nullptr);
	/** Value form; on success pushes the value (also kept in global __tmp);
	 * `shapes` as for StringToLuaObject. */
	static bool StringToAnyObject(const char* text, int length, lua_State* L, CMsgShapeCache* shapes = nullptr);
	/** Message form "msg=value[;]": the value becomes the global msg. Tables
	 * are made by the constructors of `shapes` when given, a cache of the
	 * same Lua state. */
	static bool MsgStringToLuaObject(const char* text, int length, lua_State* L, CMsgShapeCache* shapes = nullptr);
	/** Fast path for local message text: when the text is pure message data
	 * that LuaJIT would read to the very same value, sets msg and returns true
	 * without compiling it. Otherwise returns false without logging (msg may
	 * have been set); the caller then runs the text. `shapes` as for
	 * MsgStringToLuaObject. */
	static bool MsgStringToLuaObjectExact(const char* text, int length, lua_State* L, CMsgShapeCache* shapes = nullptr);
	static QELObjectProxy StringToQELTable(const char* text, int length);
	static QELObjectProxy MsgStringToQELTable(const char* text, int length);

	// ---- JSON ------------------------------------------------------------
	template <class Buffer>
	static bool SerializeToJson(lua_State* L, int index, Buffer& buf, int pos = 0,
		const STableStack* chain = nullptr, bool emptyTableAsArray = false);
	template <class Buffer>
	static void EncodeJsonStringInQuotation(Buffer& buf, int pos, const char* text, int length);

	// ---- conversions of Lua values ---------------------------------------
	/** Bytes of a string value (valid while the value lives) or null. */
	static const char* LuaObjectToString(lua_State* L, int index, int* length = nullptr);
	static bool LuaObjectToString(lua_State* L, int index, std::string& out);
	static int LuaObjectToInt(lua_State* L, int index, int defaultValue);
	static float LuaObjectToFloat(lua_State* L, int index, float defaultValue);
	static double LuaObjectToDouble(lua_State* L, int index, double defaultValue);
	static bool LuaObjectToBool(lua_State* L, int index, bool defaultValue);
	static bool LuaObjectIsTable(lua_State* L, int index);
	/** Packed ARGB colour from a number or a colour text ("#rrggbb[aa]" or
	 * "r g b [a]"); the default for other types. */
	static uint32_t LuaObjectToColor(lua_State* L, int index, uint32_t defaultValue);
	static bool LuaObjectToQELObject(lua_State* L, int index, QELObjectProxy& out);

	static void DevideString(const std::string& input, std::string& head, std::string& tail, char separator = ';');
	static bool isControlCharacter(char ch);
	static bool containsControlCharacter(const char* str);
};
} // namespace QEL
