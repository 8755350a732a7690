#pragma once
// Lexer and token-stream parser of message table text. The lexer reads Lua's
// lexical language (reserved words, names, decimal numbers, quoted strings with
// escapes, long brackets and comments) straight from the caller's bytes; long
// brackets follow LuaJIT's rules (levels such as [==[ ]==], no nesting) so that
// whatever the pure-data checks accept is lexed the same way by the VM.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace QEL
{
enum RESERVED
{
	TK_AND = 257, TK_BREAK, TK_DO, TK_ELSE, TK_ELSEIF, TK_END, TK_FALSE, TK_FOR, TK_FUNCTION,
	TK_IF, TK_IN, TK_LOCAL, TK_NIL, TK_NOT, TK_OR, TK_REPEAT, TK_RETURN, TK_THEN, TK_TRUE,
	TK_UNTIL, TK_WHILE,
	TK_NAME, TK_CONCAT, TK_DOTS, TK_EQ, TK_GE, TK_LE, TK_NE, TK_NUMBER, TK_STRING, TK_EOS
};

/** True for the words the lexer reads as reserved tokens, not names. */
bool IsReservedWord(std::string_view name);

/** Value of a number, name or string token. */
struct SemInfo
{
	double r = 0;
	std::string ts;
};

/** Error raised by the lexer and parser; what() is the formatted message
 * "%d: %s near `%s'". */
class QELLexError : public std::runtime_error
{
public:
	explicit QELLexError(const char* msg) : std::runtime_error(msg) {}
};

/** State of one lexer run over a caller-owned text (not copied). */
struct LexState
{
	int current = -1;      // current byte 0..255, or -1 at the end
	int linenumber = 1;
	int lastline = 1;
	int token = TK_EOS;
	SemInfo t;
	int lookahead = TK_EOS;
	SemInfo lookaheadValue;
	std::string buffer;    // raw text of the token being read
	int nestlevel = 0;     // open tables (pure-data checks and readers)
	bool valid = false;
	/** Set when the text used a form that LuaJIT reads differently from this
	 * lexer (other escapes, carriage returns in strings, numbers with trailing
	 * characters); readers that must match the VM exactly give up then. */
	bool notExact = false;
	const char* p = nullptr; // next byte to read
	std::size_t n = 0;       // bytes left after p

	inline void next_char()
	{
		if (n > 0) { --n; current = (unsigned char)*p++; }
		else current = -1;
	}
};

class QELLex
{
public:
	/** The last line number the lexer reads to. */
	static constexpr int MaxLines = 65530;

	/** Resets the lexer on text (length <= 0: up to the terminating zero).
	 * A first line starting with '#' is skipped. */
	LexState* SetInput(const char* text, int length);
	LexState* GetState() { return &m_state; }

	static int luaX_lex(LexState* ls, SemInfo* value);
	static const char* luaX_token2str(LexState* ls, int token);

	[[noreturn]] static void luaX_lexerror(LexState* ls, const char* msg, int token);
	[[noreturn]] static void luaX_syntaxerror(LexState* ls, const char* msg);
	[[noreturn]] static void luaX_error(LexState* ls, const char* msg, const char* near);
	[[noreturn]] static void luaX_errorline(LexState* ls, const char* msg, const char* near, int line);
	static void luaX_checklimit(LexState* ls, int value, int limit, const char* what);
	[[noreturn]] static void ThrowError(LexState* ls, const char* msg);
	/** Formats into the calling thread's 1024-byte error buffer and returns it. */
	static const char* FormatString(const char* fmt, ...);

	static void inclinenumber(LexState* ls);
	static void read_long_string(LexState* ls, SemInfo* value, int level);
	static void read_string(LexState* ls, int del, SemInfo* value);
	static void readname(LexState* ls);
	static void read_numeral(LexState* ls, bool comma, SemInfo* value);

private:
	LexState m_state;
};

/** Token-stream operations over a LexState and the pure-data checks. */
class QELParser
{
public:
	static void next(LexState* ls);
	static int lookahead(LexState* ls);
	static bool testnext(LexState* ls, int token);
	static void check(LexState* ls, int token);
	static void check_match(LexState* ls, int what, int who, int where);
	[[noreturn]] static void error_expected(LexState* ls, int token);
	static void check_condition(LexState* ls, bool condition, const char* msg);

	/** Checks one value starting at the current token; on success the current
	 * token is the one after it. */
	static bool CheckPureDataBlock(LexState* ls);
	/** Enters one table level; raises "too many syntax levels" past 200. */
	static void EnterLevel(LexState* ls);

	static bool IsPureData(const char* text, int length);
	static bool IsPureTable(const char* text, int length);
	static bool IsMsgData(const char* text, int length);
	/** IsMsgData of the whole text, where the bytes from fieldsAt on are
	 * fields the engine wrote to end the table (the same on many texts). */
	static bool IsMsgDataEndingWithFields(const char* text, int length, int fieldsAt);
	static bool IsIdentifier(const char* text, int length);

	static constexpr int MaxNestLevel = 200;
};
} // namespace QEL
