#include "qel/runtime/QELLex.h"

#include "qel/runtime/QELReadTables.h"
#include "util/ByteReaders.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace QEL
{
namespace
{
const char* const s_tokens[] = {
	"and", "break", "do", "else", "elseif", "end", "false", "for", "function", "if", "in",
	"local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while",
	"*name", "..", "...", "==", ">=", "<=", "~=", "*number", "*string", "<eof>"};

constexpr int MaxLines = QELLex::MaxLines;

/** The classes of a byte, one table read each instead of a chain of
 * compares: the scans test several bytes of every name. */
enum : unsigned char { LexName = 1, LexNameStart = 2, LexSpace = 4, LexStringStop = 8 };
struct SLexClasses
{
	unsigned char of[256] = {};
	constexpr SLexClasses()
	{
		for (int c = 0; c < 256; ++c)
		{
			const bool digit = c >= '0' && c <= '9';
			const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
			const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
			of[c] = (unsigned char)((alpha || digit || c == '_' ? LexName : 0) | (alpha || c == '_' ? LexNameStart : 0) |
				(space ? LexSpace : 0) | (c == '"' || c == '\\' || c == '\n' || c == '\r' ? LexStringStop : 0));
		}
	}
};
constexpr SLexClasses s_lexClasses;

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool is_namechar(int c) { return (s_lexClasses.of[(unsigned char)c] & LexName) != 0; }
inline bool is_linebreak(int c) { return c == '\n' || c == '\r'; }

/** n bytes at s are the literal word w: the size first, then a compare of
 * known length (no library call). */
template <std::size_t N>
inline bool IsWordAt(const char* s, std::size_t n, const char (&w)[N])
{
	return n == N - 1 && std::memcmp(s, w, N - 1) == 0;
}

/** Reserved word token for a name, or TK_NAME. Names are ruled out by their
 * length and first letter before any compare. */
int reserved_token(const char* s, std::size_t n)
{
	if (n < 2 || n > 8)
		return TK_NAME;
	switch (s[0])
	{
	case 'a': return IsWordAt(s, n, "and") ? TK_AND : TK_NAME;
	case 'b': return IsWordAt(s, n, "break") ? TK_BREAK : TK_NAME;
	case 'd': return IsWordAt(s, n, "do") ? TK_DO : TK_NAME;
	case 'e':
		if (IsWordAt(s, n, "else"))
			return TK_ELSE;
		if (IsWordAt(s, n, "elseif"))
			return TK_ELSEIF;
		return IsWordAt(s, n, "end") ? TK_END : TK_NAME;
	case 'f':
		if (IsWordAt(s, n, "false"))
			return TK_FALSE;
		if (IsWordAt(s, n, "for"))
			return TK_FOR;
		return IsWordAt(s, n, "function") ? TK_FUNCTION : TK_NAME;
	case 'i':
		if (IsWordAt(s, n, "if"))
			return TK_IF;
		return IsWordAt(s, n, "in") ? TK_IN : TK_NAME;
	case 'l': return IsWordAt(s, n, "local") ? TK_LOCAL : TK_NAME;
	case 'n':
		if (IsWordAt(s, n, "nil"))
			return TK_NIL;
		return IsWordAt(s, n, "not") ? TK_NOT : TK_NAME;
	case 'o': return IsWordAt(s, n, "or") ? TK_OR : TK_NAME;
	case 'r':
		if (IsWordAt(s, n, "repeat"))
			return TK_REPEAT;
		return IsWordAt(s, n, "return") ? TK_RETURN : TK_NAME;
	case 't':
		if (IsWordAt(s, n, "then"))
			return TK_THEN;
		return IsWordAt(s, n, "true") ? TK_TRUE : TK_NAME;
	case 'u': return IsWordAt(s, n, "until") ? TK_UNTIL : TK_NAME;
	case 'w': return IsWordAt(s, n, "while") ? TK_WHILE : TK_NAME;
	default: return TK_NAME;
	}
}

thread_local char t_errorBuffer[1024];
} // namespace

bool IsReservedWord(std::string_view n) { return reserved_token(n.data(), n.size()) != TK_NAME; }

LexState* QELLex::SetInput(const char* text, int length)
{
	LexState& ls = m_state;
	ls.linenumber = 1;
	ls.lastline = 1;
	ls.lookahead = TK_EOS;
	ls.token = TK_EOS;
	ls.buffer.clear();
	ls.nestlevel = 0;
	ls.valid = true;
	ls.notExact = false;
	if (text == nullptr)
	{
		ls.p = "";
		ls.n = 0;
	}
	else
	{
		ls.p = text;
		ls.n = length > 0 ? (std::size_t)length : std::strlen(text);
	}
	ls.next_char();
	if (ls.current == '#')
	{
		while (ls.current != -1 && !is_linebreak(ls.current))
			ls.next_char();
	}
	return &ls;
}

const char* QELLex::FormatString(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	std::vsnprintf(t_errorBuffer, sizeof(t_errorBuffer), fmt, args);
	va_end(args);
	return t_errorBuffer;
}

const char* QELLex::luaX_token2str(LexState*, int token)
{
	if (token < 257)
	{
		thread_local char s[2];
		s[0] = (char)token;
		s[1] = 0;
		return s;
	}
	if (token <= TK_EOS)
		return s_tokens[token - 257];
	return "?";
}

void QELLex::ThrowError(LexState* ls, const char* msg)
{
	if (ls)
		ls->valid = false;
	throw QELLexError(msg);
}

void QELLex::luaX_errorline(LexState* ls, const char* msg, const char* near, int line)
{
	// near may live in the error buffer itself; copy it first.
	std::string nearCopy(near ? near : "");
	std::string msgCopy(msg ? msg : "");
	ThrowError(ls, FormatString("%d: %s near `%s'", line, msgCopy.c_str(), nearCopy.c_str()));
}

void QELLex::luaX_error(LexState* ls, const char* msg, const char* near)
{
	luaX_errorline(ls, msg, near, ls->linenumber);
}

void QELLex::luaX_lexerror(LexState* ls, const char* msg, int token)
{
	if (token == TK_EOS)
		luaX_error(ls, msg, luaX_token2str(ls, token));
	luaX_error(ls, msg, ls->buffer.c_str());
}

void QELLex::luaX_syntaxerror(LexState* ls, const char* msg)
{
	switch (ls->token)
	{
	case TK_NAME: luaX_error(ls, msg, ls->t.ts.c_str());
	case TK_STRING:
	case TK_NUMBER: luaX_error(ls, msg, ls->buffer.c_str());
	default: luaX_error(ls, msg, luaX_token2str(ls, ls->token));
	}
}

void QELLex::luaX_checklimit(LexState* ls, int value, int limit, const char* what)
{
	if (value > limit)
	{
		std::string msg = FormatString("too many %s (limit=%d)", what, limit);
		luaX_syntaxerror(ls, msg.c_str());
	}
}

void QELLex::inclinenumber(LexState* ls)
{
	ls->next_char(); // skip the '\n' or '\r'
	++ls->linenumber;
	luaX_checklimit(ls, ls->linenumber, MaxLines, "lines in a chunk");
}

// Counts '=' after a '[' or ']' at the current position. Returns the count when
// the run is closed by the same bracket, else -count-1.
static int skip_sep(LexState* ls, std::string* save)
{
	int count = 0;
	const int s = ls->current;
	if (save)
		save->push_back((char)s);
	ls->next_char();
	while (ls->current == '=')
	{
		if (save)
			save->push_back('=');
		ls->next_char();
		++count;
	}
	return (ls->current == s) ? count : (-count) - 1;
}

void QELLex::read_long_string(LexState* ls, SemInfo* value, int level)
{
	// current is the second '[' of the opening bracket.
	ls->next_char();
	if (is_linebreak(ls->current))
	{
		if (ls->current == '\r')
			ls->notExact = true;
		inclinenumber(ls);
	}
	if (value)
		value->ts.clear();
	for (;;)
	{
		switch (ls->current)
		{
		case -1:
			ls->buffer = "<eof>";
			luaX_lexerror(ls, value ? "unfinished long string" : "unfinished long comment", TK_EOS);
		case ']':
		{
			std::string tail;
			int sep = skip_sep(ls, value ? &tail : nullptr);
			if (sep == level)
			{
				ls->next_char(); // skip the second ']'
				return;
			}
			if (value)
				value->ts += tail;
			break;
		}
		case '\r':
			ls->notExact = true;
			[[fallthrough]];
		case '\n':
			if (value)
				value->ts.push_back('\n');
			inclinenumber(ls);
			break;
		default:
			if (value)
				value->ts.push_back((char)ls->current);
			ls->next_char();
		}
	}
}

void QELLex::read_string(LexState* ls, int del, SemInfo* value)
{
	std::string& ts = value->ts;
	ts.clear();
	ls->next_char();
	// Fast path: copy runs of ordinary bytes straight from the input.
	for (;;)
	{
		const int c = ls->current;
		if (c == del)
			break;
		switch (c)
		{
		case -1:
			ls->buffer.assign(1, (char)del);
			ls->buffer += ts;
			luaX_lexerror(ls, "unfinished string", TK_EOS);
		case '\n':
		case '\r':
			ls->buffer.assign(1, (char)del);
			ls->buffer += ts;
			luaX_lexerror(ls, "unfinished string", TK_STRING);
		case '\\':
		{
			ls->next_char();
			int e = ls->current;
			switch (e)
			{
			case 'a': ts.push_back('\a'); ls->next_char(); break;
			case 'b': ts.push_back('\b'); ls->next_char(); break;
			case 'f': ts.push_back('\f'); ls->next_char(); break;
			case 'n': ts.push_back('\n'); ls->next_char(); break;
			case 'r': ts.push_back('\r'); ls->next_char(); break;
			case 't': ts.push_back('\t'); ls->next_char(); break;
			case 'v': ts.push_back('\v'); ls->next_char(); break;
			case '\r':
				ls->notExact = true;
				[[fallthrough]];
			case '\n':
				ts.push_back('\n');
				inclinenumber(ls);
				break;
			case -1:
				break; // reported as unfinished string by the loop
			default:
				if (!is_digit(e))
				{
					if (e != '\\' && e != '"' && e != '\'')
						ls->notExact = true; // LuaJIT: \x, \z, \u or an error
					ts.push_back((char)e);
					ls->next_char();
				}
				else
				{
					int v = 0;
					int i = 0;
					do
					{
						v = 10 * v + (ls->current - '0');
						ls->next_char();
					} while (++i < 3 && is_digit(ls->current));
					if (v > 255)
					{
						ls->buffer.assign(1, (char)del);
						ls->buffer += ts;
						luaX_lexerror(ls, "escape sequence too large", TK_STRING);
					}
					ts.push_back((char)v);
				}
			}
			break;
		}
		default:
		{
			// copy a run of plain bytes at once
			const char* start = ls->p - 1;
			const char* q = KelmEngine::FindQuotedStringStop(ls->p, ls->p + ls->n, (char)del);
			const std::size_t skipped = (std::size_t)(q - ls->p);
			ts.append(start, skipped + 1);
			ls->p = q;
			ls->n -= skipped;
			ls->next_char();
		}
		}
	}
	ls->next_char(); // skip the closing delimiter
	ls->buffer.clear();
	ls->buffer.push_back((char)del);
	ls->buffer.push_back((char)del);
}

void QELLex::readname(LexState* ls)
{
	// the name is a run of the input: copy it at once
	const char* start = ls->p - 1;
	std::size_t len = 1;
	while (len - 1 < ls->n && is_namechar((unsigned char)start[len]))
		++len;
	ls->buffer.assign(start, len);
	ls->p = start + len;
	ls->n -= len - 1;
	ls->next_char();
}

void QELLex::read_numeral(LexState* ls, bool comma, SemInfo* value)
{
	std::string& b = ls->buffer;
	b.clear();
	if (comma)
		b.push_back('.');
	while (is_digit(ls->current))
	{
		b.push_back((char)ls->current);
		ls->next_char();
	}
	if (ls->current == '.')
	{
		b.push_back('.');
		ls->next_char();
		if (ls->current == '.')
		{
			b.push_back('.');
			ls->next_char();
			luaX_lexerror(ls, "ambiguous syntax (decimal point x string concatenation)", TK_NUMBER);
		}
	}
	while (is_digit(ls->current))
	{
		b.push_back((char)ls->current);
		ls->next_char();
	}
	if (ls->current == 'e' || ls->current == 'E')
	{
		b.push_back((char)ls->current);
		ls->next_char();
		if (ls->current == '+' || ls->current == '-')
		{
			b.push_back((char)ls->current);
			ls->next_char();
		}
		while (is_digit(ls->current))
		{
			b.push_back((char)ls->current);
			ls->next_char();
		}
	}
	// Like atof: convert the longest prefix that forms a number, 0 when none.
	double r = 0;
	const char* first = b.data();
	const char* last = b.data() + b.size();
	auto res = std::from_chars(first, last, r, std::chars_format::general);
	if (res.ptr != last || res.ec != std::errc())
		ls->notExact = true;
	if (res.ec != std::errc())
	{
		if (res.ec == std::errc::result_out_of_range)
			r = std::strtod(b.c_str(), nullptr);
		else
			r = 0;
	}
	value->r = r;
}

int QELLex::luaX_lex(LexState* ls, SemInfo* value)
{
	for (;;)
	{
		const int c = ls->current;
		switch (c)
		{
		case '\n':
		case '\r':
			inclinenumber(ls);
			continue;
		case ' ':
		case '\t':
		case '\v':
		case '\f':
			ls->next_char();
			continue;
		case '-':
			ls->next_char();
			if (ls->current != '-')
				return '-';
			ls->next_char();
			if (ls->current == '[')
			{
				ls->buffer.clear();
				int sep = skip_sep(ls, nullptr);
				if (sep >= 0)
				{
					read_long_string(ls, nullptr, sep);
					continue;
				}
			}
			while (ls->current != -1 && !is_linebreak(ls->current))
				ls->next_char();
			continue;
		case '[':
		{
			ls->buffer.clear();
			int sep = skip_sep(ls, &ls->buffer);
			if (sep >= 0)
			{
				read_long_string(ls, value, sep);
				ls->buffer = "[[]]";
				return TK_STRING;
			}
			if (sep == -1)
				return '[';
			luaX_lexerror(ls, "invalid long string delimiter", TK_STRING);
		}
		case '=':
			ls->next_char();
			if (ls->current != '=') return '=';
			ls->next_char();
			return TK_EQ;
		case '<':
			ls->next_char();
			if (ls->current != '=') return '<';
			ls->next_char();
			return TK_LE;
		case '>':
			ls->next_char();
			if (ls->current != '=') return '>';
			ls->next_char();
			return TK_GE;
		case '~':
			ls->next_char();
			if (ls->current != '=') return '~';
			ls->next_char();
			return TK_NE;
		case '"':
		case '\'':
			read_string(ls, c, value);
			return TK_STRING;
		case '.':
			ls->next_char();
			if (ls->current == '.')
			{
				ls->next_char();
				if (ls->current == '.')
				{
					ls->next_char();
					return TK_DOTS;
				}
				return TK_CONCAT;
			}
			if (!is_digit(ls->current))
				return '.';
			read_numeral(ls, true, value);
			return TK_NUMBER;
		case -1:
			return TK_EOS;
		default:
			if (is_digit(c))
			{
				read_numeral(ls, false, value);
				return TK_NUMBER;
			}
			if (is_alpha(c) || c == '_')
			{
				// a name is a run of the input: test it in place, copy it once
				const char* start = ls->p - 1;
				std::size_t len = 1;
				while (len - 1 < ls->n && is_namechar((unsigned char)start[len]))
					++len;
				ls->p = start + len;
				ls->n -= len - 1;
				ls->next_char();
				const int tk = reserved_token(start, len);
				if (tk == TK_NAME)
					value->ts.assign(start, len);
				return tk;
			}
			if (c < 32 || c == 127)
			{
				std::string near = FormatString("char(%d)", c);
				luaX_error(ls, "invalid control char", near.c_str());
			}
			ls->next_char();
			return c;
		}
	}
}

// ---------------------------------------------------------------------------
// QELParser

void QELParser::next(LexState* ls)
{
	ls->lastline = ls->linenumber;
	if (ls->lookahead != TK_EOS)
	{
		ls->token = ls->lookahead;
		std::swap(ls->t, ls->lookaheadValue);
		ls->lookahead = TK_EOS;
	}
	else
		ls->token = QELLex::luaX_lex(ls, &ls->t);
}

int QELParser::lookahead(LexState* ls)
{
	ls->lookahead = QELLex::luaX_lex(ls, &ls->lookaheadValue);
	return ls->lookahead;
}

bool QELParser::testnext(LexState* ls, int token)
{
	if (ls->token == token)
	{
		next(ls);
		return true;
	}
	return false;
}

void QELParser::error_expected(LexState* ls, int token)
{
	std::string msg = QELLex::FormatString("`%s' expected", QELLex::luaX_token2str(ls, token));
	QELLex::luaX_syntaxerror(ls, msg.c_str());
}

void QELParser::check(LexState* ls, int token)
{
	if (ls->token != token)
		error_expected(ls, token);
	next(ls);
}

void QELParser::check_match(LexState* ls, int what, int who, int where)
{
	if (ls->token == what)
	{
		next(ls);
		return;
	}
	if (where == ls->linenumber)
		error_expected(ls, what);
	std::string swhat = QELLex::luaX_token2str(ls, what);
	std::string swho = QELLex::luaX_token2str(ls, who);
	std::string msg = QELLex::FormatString("`%s' expected (to close `%s' at line %d)", swhat.c_str(), swho.c_str(), where);
	QELLex::luaX_syntaxerror(ls, msg.c_str());
}

void QELParser::check_condition(LexState* ls, bool condition, const char* msg)
{
	if (!condition)
		QELLex::luaX_syntaxerror(ls, msg);
}

void QELParser::EnterLevel(LexState* ls)
{
	if (ls->nestlevel >= MaxNestLevel)
		QELLex::luaX_syntaxerror(ls, "too many syntax levels");
	++ls->nestlevel;
}

bool QELParser::CheckPureDataBlock(LexState* ls)
{
	switch (ls->token)
	{
	case TK_NIL:
	case TK_TRUE:
	case TK_FALSE:
	case TK_NUMBER:
	case TK_STRING:
		next(ls);
		return true;
	case '-':
		next(ls);
		if (ls->token != TK_NUMBER)
			return false;
		next(ls);
		return true;
	case '{':
	{
		EnterLevel(ls);
		next(ls);
		for (;;)
		{
			switch (ls->token)
			{
			case '}':
				--ls->nestlevel;
				next(ls);
				return true;
			case TK_NAME:
				next(ls);
				if (ls->token != '=')
					return false;
				next(ls);
				if (!CheckPureDataBlock(ls))
					return false;
				break;
			case '[':
			{
				next(ls);
				if (ls->token == '-')
				{
					next(ls);
					if (ls->token != TK_NUMBER)
						return false;
				}
				else if (ls->token == TK_STRING)
				{
					if (ls->t.ts.empty())
						return false;
				}
				else if (ls->token != TK_NUMBER)
					return false;
				next(ls);
				if (ls->token != ']')
					continue; // key dropped; go on with this token
				next(ls);
				if (ls->token != '=')
					return false;
				next(ls);
				if (!CheckPureDataBlock(ls))
					return false;
				break;
			}
			case TK_NIL:
			case TK_TRUE:
			case TK_FALSE:
			case TK_NUMBER:
			case '-':
			case TK_STRING:
			case '{':
				if (!CheckPureDataBlock(ls))
					return false;
				break;
			default:
				return false;
			}
			testnext(ls, ',');
		}
	}
	default:
		return false;
	}
}

namespace
{
enum class CheckKind { Data, Table, Msg };

/**
 * One pass over the bytes for the common shape of message text: names, plain
 * quoted strings with simple escapes, decimal numbers, nested tables. It says
 * only "pure data" (true) or "not sure" (false): comments, long brackets,
 * exponents, unusual escapes, control or non-ASCII bytes outside strings and
 * anything that is not pure data leave the answer to the lexer's check, so the
 * two never disagree. Nesting is counted, not recursed.
 */
class CPureDataScan
{
public:
	CPureDataScan(const char* text, std::size_t length) : m_p(text), m_end(text + length) {}

	bool Run(CheckKind kind)
	{
		SkipSpace();
		if (kind == CheckKind::Msg)
		{
			const char* name = m_p;
			std::size_t n = 0;
			if (!ReadName(name, n) || n != 3 || std::memcmp(name, "msg", 3) != 0 || !ExpectAssign())
				return false;
			SkipSpace();
		}
		else if (kind == CheckKind::Table && (m_p == m_end || *m_p != '{'))
			return false;
		return Values(0, false);
	}
	/** The rest of a table's fields at depth 1, from where a field may start,
	 * then the end of the text: the fields that end a message table. */
	bool RunFields() { return Values(1, true); }

	/** Stop where a field may start in the outermost table at junction,
	 * with the text before it fine: RunFields decides the rest. */
	void StopAt(const char* junction) { m_junction = junction; }
	bool Stopped() const { return m_stopped; }
	int LineBreaks() const { return m_lineBreaks; }

private:
	/** From a value at depth (or, atField, from where a field may start). */
	bool Values(int depth, bool atField)
	{
		bool needValue = !atField;
		for (;;)
		{
			if (atField)
			{
				atField = false;
				needValue = false;
				if (!FieldStart(depth, needValue))
					return false;
				continue;
			}
			if (needValue)
			{
				// a value: scalar, or the start of a table
				if (m_p == m_end)
					return false;
				if (*m_p == '{')
				{
					if (depth >= QELParser::MaxNestLevel)
						return false;
					++depth;
					++m_p;
					if (AtJunction(depth))
						return true;
					atField = true;
					continue;
				}
				if (!Scalar())
					return false;
			}
			// after a value
			SkipSpace();
			if (depth == 0)
			{
				if (m_p != m_end && *m_p == ';')
				{
					++m_p;
					SkipSpace();
				}
				// the lexer limits the lines of a chunk: near it, it decides
				return m_p == m_end && m_lineBreaks < MaxLines / 2;
			}
			if (m_p != m_end && *m_p == ',')
				++m_p;
			if (AtJunction(depth))
				return true;
			atField = true;
		}
	}
	bool AtJunction(int depth)
	{
		if (m_p != m_junction || depth != 1)
			return false;
		m_stopped = true;
		return true;
	}

	static bool IsSpace(char c) { return (s_lexClasses.of[(unsigned char)c] & LexSpace) != 0; }
	void SkipSpace()
	{
		// every space byte is below '!': most bytes are ruled out by one compare
		while (m_p != m_end && (unsigned char)*m_p <= ' ' && IsSpace(*m_p))
		{
			if (*m_p == '\n' || *m_p == '\r')
				++m_lineBreaks;
			++m_p;
		}
	}
	bool ReadName(const char*& start, std::size_t& n)
	{
		if (m_p == m_end || (s_lexClasses.of[(unsigned char)*m_p] & LexNameStart) == 0)
			return false;
		start = m_p;
		while (m_p != m_end && is_namechar((unsigned char)*m_p))
			++m_p;
		n = (std::size_t)(m_p - start);
		return true;
	}
	/** "=" but not "==". */
	bool ExpectAssign()
	{
		SkipSpace();
		if (m_p == m_end || *m_p != '=')
			return false;
		++m_p;
		return m_p == m_end || *m_p != '=';
	}
	/** Digits with an optional fraction; not followed by a name character or a dot. */
	bool Number()
	{
		const char* start = m_p;
		while (m_p != m_end && is_digit((unsigned char)*m_p))
			++m_p;
		if (m_p == start)
			return false;
		if (m_p != m_end && *m_p == '.')
		{
			++m_p;
			while (m_p != m_end && is_digit((unsigned char)*m_p))
				++m_p;
		}
		// long digit runs may leave the range of a double: the lexer decides
		if (m_p - start > 64)
			return false;
		return m_p == m_end || !(is_namechar((unsigned char)*m_p) || *m_p == '.');
	}
	/** A quoted string; empty: whether it holds no byte at all. */
	bool String(bool& empty)
	{
		const char quote = *m_p++;
		const char* start = m_p;
		for (;;)
		{
			m_p = KelmEngine::FindQuotedStringStop(m_p, m_end, quote);
			if (m_p == m_end)
				return false;
			const char c = *m_p;
			if (c == quote)
				break;
			if (c == '\\')
			{
				if (++m_p == m_end)
					return false;
				const char e = *m_p;
				if (is_digit((unsigned char)e))
				{
					int v = 0;
					for (int i = 0; i < 3 && m_p != m_end && is_digit((unsigned char)*m_p); ++i)
						v = v * 10 + (*m_p++ - '0');
					if (v > 255)
						return false;
					continue;
				}
				if (std::strchr("abfnrtv\\\"'", e) == nullptr || e == 0)
					return false;
			}
			else
				return false; // a line break
			++m_p;
		}
		empty = m_p == start;
		++m_p;
		return true;
	}
	/** nil, true, false, a number, a negative number or a string. */
	bool Scalar()
	{
		const char c = *m_p;
		if (c == '"' || c == '\'')
		{
			bool empty;
			return String(empty);
		}
		if (c == '-')
		{
			++m_p;
			SkipSpace();
			return m_p != m_end && *m_p != '-' && Number();
		}
		if (is_digit((unsigned char)c))
			return Number();
		const char* name;
		std::size_t n;
		if (!ReadName(name, n))
			return false;
		const int tk = reserved_token(name, n);
		return tk == TK_NIL || tk == TK_TRUE || tk == TK_FALSE;
	}
	/** Inside a table, before a field or its end: closes tables, reads keys.
	 * needValue: a value follows; otherwise a value (or a table end) was read. */
	bool FieldStart(int& depth, bool& needValue)
	{
		for (;;)
		{
			SkipSpace();
			if (m_p == m_end)
				return false;
			const char c = *m_p;
			if (c == '}')
			{
				++m_p;
				--depth;
				needValue = false;
				return true;
			}
			if (c == '[')
			{
				++m_p;
				if (m_p != m_end && (*m_p == '[' || *m_p == '='))
					return false; // a long bracket
				SkipSpace();
				if (m_p == m_end)
					return false;
				if (*m_p == '"' || *m_p == '\'')
				{
					bool empty;
					if (!String(empty) || empty)
						return false;
				}
				else if (*m_p == '-')
				{
					++m_p;
					SkipSpace();
					if (m_p == m_end || *m_p == '-' || !Number())
						return false;
				}
				else if (!Number())
					return false;
				SkipSpace();
				if (m_p == m_end || *m_p != ']')
					return false;
				++m_p;
				if (!ExpectAssign())
					return false;
				SkipSpace();
				needValue = true;
				return true;
			}
			if (is_alpha((unsigned char)c) || c == '_')
			{
				const char* before = m_p;
				// the byte tested above starts a name: ReadName takes it
				const char* name = m_p;
				std::size_t n = 0;
				ReadName(name, n);
				const int tk = reserved_token(name, n);
				if (tk == TK_NIL || tk == TK_TRUE || tk == TK_FALSE)
				{
					m_p = before; // a value in the list part
					needValue = true;
					return true;
				}
				if (tk != TK_NAME || !ExpectAssign())
					return false;
				SkipSpace();
				needValue = true;
				return true;
			}
			if (c == '"' || c == '\'' || c == '-' || c == '{' || is_digit((unsigned char)c))
			{
				needValue = true;
				return true;
			}
			return false;
		}
	}

	const char* m_p;
	const char* m_end;
	const char* m_junction = nullptr;
	bool m_stopped = false;
	int m_lineBreaks = 0;
};

bool RunCheck(const char* text, int length, CheckKind kind)
{
	if (text == nullptr)
		return false;
	if (CPureDataScan(text, length > 0 ? (std::size_t)length : std::strlen(text)).Run(kind))
		return true;
	try
	{
		QELLex lex;
		LexState* ls = lex.SetInput(text, length);
		ls->nestlevel = 0;
		QELParser::next(ls);
		if (kind == CheckKind::Msg)
		{
			if (ls->token != TK_NAME || ls->t.ts != "msg")
				return false;
			QELParser::next(ls);
			if (ls->token != '=')
				return false;
			QELParser::next(ls);
		}
		else if (kind == CheckKind::Table && ls->token != '{')
			return false;
		if (!QELParser::CheckPureDataBlock(ls))
			return false;
		QELParser::testnext(ls, ';');
		return ls->token == TK_EOS;
	}
	catch (...)
	{
		return false;
	}
}
/** The engine's fields that ended the last message table checked on this
 * thread, and their line breaks: the fields of one sender are the same on
 * every message, so they are read once while they stay the same. */
struct SCheckedFields
{
	std::string text;
	int lineBreaks = 0;
};
thread_local SCheckedFields t_checkedFields;

/** The end of the plain scalar token at p, or null: a short decimal numeral
 * (a sign at most right before it) that no name byte or dot follows, a short
 * double-quoted string of bytes that hold no quote, backslash or line break,
 * or nil, true or false that no name byte follows. Each is a value the scan
 * reads in one step, leaving it in the same state whichever it is. */
const char* PlainScalarEnd(const char* p, const char* end)
{
	if (p == end)
		return nullptr;
	const char* q = p;
	if (*q == '"')
	{
		const char* stop = end - q > 65 ? q + 65 : end;
		for (++q; q < stop; ++q)
			if ((s_lexClasses.of[(unsigned char)*q] & LexStringStop) != 0)
				return *q == '"' ? q + 1 : nullptr;
		return nullptr;
	}
	if (*q == '-')
		++q;
	if (q != end && is_digit((unsigned char)*q))
	{
		const char* digits = q;
		while (q != end && is_digit((unsigned char)*q))
			++q;
		if (q != end && *q == '.')
			for (++q; q != end && is_digit((unsigned char)*q);)
				++q;
		if (q - digits > 32 || (q != end && (is_namechar((unsigned char)*q) || *q == '.')))
			return nullptr;
		return q;
	}
	if (q != p)
		return nullptr;
	const auto word = [&](const char* w, std::size_t n) {
		return (std::size_t)(end - q) >= n && std::memcmp(q, w, n) == 0 &&
			((std::size_t)(end - q) == n || !is_namechar((unsigned char)q[n]));
	};
	if (word("nil", 3))
		return q + 3;
	if (word("true", 4))
		return q + 4;
	if (word("false", 5))
		return q + 5;
	return nullptr;
}

/** The layout of the last message head (the text before the engine's
 * fields) that the scan found pure data on this thread, when its values are
 * plain scalars right after a '=' (and the rest holds no string, bracket,
 * minus or second brace): the bytes around those values. Messages of one
 * sender mostly have one layout. A head of the same bytes around plain
 * scalars of any kind is pure data too, with the same line breaks: the scan
 * takes the same path through the bytes around the values, and each value
 * leaves it in the same state. */
struct SCheckedHead
{
	static constexpr std::size_t kMaxBytes = 512;
	static constexpr int kMaxValues = 16;
	std::string literal;
	uint16_t ends[kMaxValues + 1] = {}; // segment i of literal ends at ends[i]
	int count = -1; // values; -1 while no layout is kept
	int lineBreaks = 0;

	/** Whether [text, junction) is the kept layout around plain scalars. */
	bool Matches(const char* text, const char* junction) const
	{
		if (count < 0 || (std::size_t)(junction - text) < ends[0] || !SameBytes(text, literal.data(), ends[0]))
			return false;
		const char* p = text + ends[0];
		for (int i = 0; i < count; ++i)
		{
			p = PlainScalarEnd(p, junction);
			const std::size_t n = (std::size_t)(ends[i + 1] - ends[i]);
			if (p == nullptr || (std::size_t)(junction - p) < n || !SameBytes(p, literal.data() + ends[i], n))
				return false;
			p += n;
		}
		return p == junction;
	}
	/** Keeps the layout of [text, junction), which the scan found pure data
	 * with `breaks` line breaks, when it has one this can match. */
	void Keep(const char* text, const char* junction, int breaks)
	{
		count = -1;
		if ((std::size_t)(junction - text) > kMaxBytes)
			return;
		literal.clear();
		int n = 0;
		bool brace = false;
		const char* from = text;
		for (const char* q = text; q < junction;)
		{
			const char c = *q;
			if (c == '"' || c == '\'' || c == '[' || c == '-' || (c == '{' && brace))
				return;
			brace = brace || c == '{';
			// the '=' of "msg =" comes before the table
			if (c != '=' || !brace)
			{
				++q;
				continue;
			}
			const char* value = q + 1;
			const char* after = PlainScalarEnd(value, junction);
			if (after == nullptr || n == kMaxValues)
				return;
			literal.append(from, (std::size_t)(value - from));
			ends[n++] = (uint16_t)literal.size();
			from = q = after;
		}
		literal.append(from, (std::size_t)(junction - from));
		ends[n] = (uint16_t)literal.size();
		count = n;
		lineBreaks = breaks;
	}
};
thread_local SCheckedHead t_checkedHead;
} // namespace

bool QELParser::IsMsgDataEndingWithFields(const char* text, int length, int fieldsAt)
{
	if (text == nullptr || length <= 0 || fieldsAt < 0 || fieldsAt > length)
		return false;
	// a head laid out as the last one checked here is read by its layout
	const char* junction = text + fieldsAt;
	SCheckedHead& layout = t_checkedHead;
	bool headFine = layout.Matches(text, junction);
	int headBreaks = layout.lineBreaks;
	if (!headFine)
	{
		CPureDataScan head(text, (std::size_t)length);
		head.StopAt(junction);
		headFine = head.Run(CheckKind::Msg) && head.Stopped();
		headBreaks = head.LineBreaks();
		if (headFine)
			layout.Keep(text, junction, headBreaks);
	}
	if (headFine)
	{
		// What follows is read from where a field may start, whatever came
		// before: fields read once read the same again.
		const std::string_view fields(text + fieldsAt, (std::size_t)(length - fieldsAt));
		SCheckedFields& known = t_checkedFields;
		if (known.text.empty() || fields.size() != known.text.size() || !SameBytes(fields.data(), known.text.data(), fields.size()))
		{
			CPureDataScan tail(fields.data(), fields.size());
			if (tail.RunFields())
			{
				known.text.assign(fields);
				known.lineBreaks = tail.LineBreaks();
			}
			else
				known.text.clear();
		}
		if (!known.text.empty() && headBreaks + known.lineBreaks < MaxLines / 2)
			return true;
	}
	return RunCheck(text, length, CheckKind::Msg);
}

bool QELParser::IsPureData(const char* text, int length) { return RunCheck(text, length, CheckKind::Data); }
bool QELParser::IsPureTable(const char* text, int length) { return RunCheck(text, length, CheckKind::Table); }
bool QELParser::IsMsgData(const char* text, int length) { return RunCheck(text, length, CheckKind::Msg); }

bool QELParser::IsIdentifier(const char* text, int length)
{
	if (text == nullptr || length < 1)
		return false;
	if (is_digit((unsigned char)text[0]))
		return false;
	for (int i = 0; i < length; ++i)
	{
		if (!is_namechar((unsigned char)text[i]))
			return false;
	}
	return true;
}
} // namespace QEL
