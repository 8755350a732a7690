#include "qel/net/QELWireFormat.h"

#include "qel/net/QELNetCommon.h"
#include "qel/runtime/QELCodec.h"
#include "qel/runtime/QELFileName.h"
#include "util/Logger.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <charconv>
#include <cstring>
#include <mutex>
#include <new>

using KelmEngine::CLogger;

namespace QEL
{
std::atomic<bool> CQELMsgOut_gen::g_enable_ansi_mode{true};

// ---------------------------------------------------------------------------
// outgoing message pool: freed blocks are kept for reuse and never returned

namespace
{
struct MsgOutPool
{
	std::mutex mutex;
	std::vector<void*> free;
};
MsgOutPool& GetMsgOutPool()
{
	static MsgOutPool* s_pool = new MsgOutPool(); // outlives every message
	return *s_pool;
}
} // namespace

void* QELMsgOut::operator new(std::size_t size)
{
	if (size == sizeof(QELMsgOut))
	{
		MsgOutPool& p = GetMsgOutPool();
		std::lock_guard<std::mutex> lock(p.mutex);
		if (!p.free.empty())
		{
			void* block = p.free.back();
			p.free.pop_back();
			return block;
		}
	}
	return ::operator new(size < sizeof(QELMsgOut) ? sizeof(QELMsgOut) : size);
}

void QELMsgOut::operator delete(void* p)
{
	if (p == nullptr)
		return;
	MsgOutPool& pool = GetMsgOutPool();
	std::lock_guard<std::mutex> lock(pool.mutex);
	if (pool.free.size() < 4096)
		pool.free.push_back(p);
	else
		::operator delete(p);
}

// ---------------------------------------------------------------------------
// incoming record

namespace
{
/** A name or header buffer of up to this capacity is kept for the next message. */
constexpr std::size_t kRetainedLineCapacity = 256;
/** Header slots the record keeps for the next message. */
constexpr std::size_t kRetainedHeaders = 16;

template <class T>
void ShrinkTo(T& v, std::size_t kept)
{
	if (v.capacity() > kept)
		T().swap(v);
	else
		v.clear();
}
} // namespace

void QELMsgIn::reset()
{
	ShrinkTo(m_method, kRetainedLineCapacity);
	ShrinkTo(m_stateName, kRetainedLineCapacity);
	ShrinkTo(m_fileName, kRetainedLineCapacity);
	ShrinkTo(m_headers, kRetainedHeaders);
	m_text.reset();
	// a large body's memory goes back; a smaller one's is reused
	ShrinkTo(m_code, m_retainedCapacity);
	m_fileId = 0;
	m_length = 0;
	m_httpClose = false;
	m_bodyRefused = false;
}

bool QELMsgIn_parser::is_tspecial(int c)
{
	switch (c)
	{
	case 0x09: case 0x20: case 0x22: case 0x28: case 0x29: case 0x2C: case 0x2F:
	case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F: case 0x40:
	case 0x5B: case 0x5C: case 0x5D: case 0x7B: case 0x7D:
		return true;
	default:
		return false;
	}
}

namespace
{
// The public-file id of a QEL first line: the target when it is all digits.
int FileIdOf(const std::string& name)
{
	if (name.empty() || name.size() > 9)
		return 0;
	int id = 0;
	for (char ch : name)
	{
		if (ch < '0' || ch > '9')
			return 0;
		id = id * 10 + (ch - '0');
	}
	return id;
}

bool IsHigh(unsigned char c) { return c >= 0x80; }
bool IsCtl(unsigned char c) { return c < 0x20 || c == 0x7F; }

/** The heap bytes of a string buffer of that capacity (none while it fits
 * in the string itself). */
int64_t HeapOfCapacity(std::size_t capacity)
{
	static const std::size_t s_inPlace = std::string().capacity();
	return capacity > s_inPlace ? (int64_t)capacity + 1 : 0;
}

int64_t HeapOf(const std::string& s) { return HeapOfCapacity(s.capacity()); }

/** The bytes that end a run of plain bytes in the head, one bit per state
 * that takes such runs: the file name (a control byte, a space or "("), the
 * state name (a control byte or ")"), a header name (a high, control or
 * delimiter byte), a header value (a control byte) and the URL of a request
 * (a control byte or a space). One look-up per byte of a long line. */
enum : unsigned char { StopFile = 1, StopState = 2, StopHeaderName = 4, StopHeaderValue = 8, StopUrl = 16 };
struct SLineStops
{
	unsigned char stops[256] = {};
	constexpr SLineStops()
	{
		for (int c = 0; c < 256; ++c)
		{
			const bool ctl = c < 0x20 || c == 0x7F;
			bool special = false;
			for (const char d : "\t \"(),/:;<=>?@[\\]{}")
				special = special || (d != 0 && c == (unsigned char)d);
			stops[c] = (unsigned char)((ctl || c == ' ' || c == '(' ? StopFile : 0) | (ctl || c == ')' ? StopState : 0) |
				(ctl || special || c >= 0x80 ? StopHeaderName : 0) | (ctl ? StopHeaderValue : 0) |
				(ctl || c == ' ' ? StopUrl : 0));
		}
	}
};
constexpr SLineStops s_lineStops;

/** The first byte in [p, end) that ends a file name (StopFile): sixteen
 * bytes a step where the processor has SSE2, then eight where words are
 * little-endian, the rest one by one. */
const char* FindFileNameStop(const char* p, const char* end)
{
#if defined(__SSE2__)
	const __m128i zero = _mm_setzero_si128();
	const __m128i space = _mm_set1_epi8(0x21);
	const __m128i paren = _mm_set1_epi8('(');
	const __m128i del = _mm_set1_epi8(0x7F);
	while (end - p >= 16)
	{
		const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
		// the compares are signed: bytes from 0x80 on are below zero, and
		// those below 0x21 that are not are the control bytes and the space
		const __m128i low = _mm_andnot_si128(_mm_cmplt_epi8(v, zero), _mm_cmplt_epi8(v, space));
		const __m128i hits = _mm_or_si128(low, _mm_or_si128(_mm_cmpeq_epi8(v, paren), _mm_cmpeq_epi8(v, del)));
		const unsigned mask = (unsigned)_mm_movemask_epi8(hits);
		if (mask != 0)
			return p + __builtin_ctz(mask);
		p += 16;
	}
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
	constexpr uint64_t ones = 0x0101010101010101ull;
	constexpr uint64_t highs = 0x8080808080808080ull;
	// the high bit of each byte of w that is zero; the lowest bit set is exact
	// (a borrow reaches only the bytes above a zero one)
	const auto zeros = [](uint64_t w) { return (w - ones) & ~w & highs; };
	while (end - p >= 8)
	{
		uint64_t w;
		std::memcpy(&w, p, sizeof(w));
		// control bytes and the space (below 0x21; a byte from 0x80 on is
		// none of them), '(' and DEL
		const uint64_t hits = ((w - 0x21 * ones) & ~w & highs) | zeros(w ^ (0x28 * ones)) | zeros(w ^ (0x7F * ones));
		if (hits != 0)
			return p + (__builtin_ctzll(hits) >> 3);
		p += 8;
	}
#endif
	while (p < end && (s_lineStops.stops[(unsigned char)*p] & StopFile) == 0)
		++p;
	return p;
}
} // namespace

int64_t QELMsgIn_parser::HeadBytesOf(const QELMsgIn& msg)
{
	int64_t n = HeapOf(msg.m_method) + HeapOf(msg.m_stateName) + HeapOf(msg.m_fileName) +
		(int64_t)(msg.m_headers.capacity() * sizeof(msg.m_headers[0]));
	for (const auto& h : msg.m_headers)
		n += HeapOf(h.first) + HeapOf(h.second);
	return n;
}

int64_t QELMsgIn_parser::BodyBytesOf(const QELMsgIn& msg)
{
	int64_t n = HeapOf(msg.m_code);
	if (msg.m_text)
		n += (int64_t)msg.m_text->GetCodeBuffer().capacity();
	return n;
}

QELMsgIn_parser::result_type QELMsgIn_parser::GrowLine(QELMsgIn& msg, std::string& s, const char* p, std::size_t n, const char* tooLong)
{
	const int64_t bound = QELNetLimits::Get().maxLineLength;
	const std::size_t need = s.size() + n;
	if ((int64_t)need > bound)
		return Bad(tooLong, true);
	if (need > s.capacity())
	{
		// the buffer doubles, up to the line bound; its memory is held first
		const std::size_t room = std::min<std::size_t>(std::max(need, 2 * s.capacity()), (std::size_t)bound);
		const int64_t before = HeapOf(s);
		if (!m_budget.Hold(m_headBytes - before + (int64_t)room + 1 + BodyBytes(msg)))
			return Bad("the messages of this host or of all peers pass the memory cap", true);
		// a new buffer of exactly that room (a string's own growth may take more)
		std::string grown;
		grown.reserve(room);
		grown.append(s);
		s.swap(grown);
		m_headBytes += HeapOf(s) - before;
		HoldRecord(msg);
	}
	s.append(p, n);
	return needs_more;
}

QELMsgIn_parser::result_type QELMsgIn_parser::AddHeader(QELMsgIn& msg, unsigned char c)
{
	auto& headers = msg.m_headers;
	const std::size_t bound = (std::size_t)std::max(0, QELNetLimits::Get().maxHeaderCount);
	if (headers.size() >= bound)
		return Bad("too many headers", true);
	if (headers.size() == headers.capacity())
	{
		const std::size_t slots = std::min(std::max<std::size_t>(8, 2 * headers.capacity()), bound);
		const int64_t more = (int64_t)((slots - headers.capacity()) * sizeof(headers[0]));
		if (!m_budget.Hold(m_headBytes + more + BodyBytes(msg)))
			return Bad("the messages of this host or of all peers pass the memory cap", true);
		const int64_t before = (int64_t)(headers.capacity() * sizeof(headers[0]));
		headers.reserve(slots);
		m_headBytes += (int64_t)(headers.capacity() * sizeof(headers[0])) - before;
		HoldRecord(msg);
	}
	headers.emplace_back(std::string(1, (char)c), std::string());
	return needs_more;
}

QELMsgIn_parser::result_type QELMsgIn_parser::StartBody(QELMsgIn& msg)
{
	if (msg.m_length <= 0)
	{
		m_state = method_start;
		return complete;
	}
	// a host whose compressed bodies are refused for now is told so before its body is read
	if (m_compressed && m_budget.Host().InflateRefused())
		return Bad("compressed bodies of this host are refused for a while: one inflated past the limit", true);
	// the body grows as its bytes arrive: a declared length alone takes no memory
	m_toText = m_bodyIntoText && !m_compressed && (std::size_t)msg.m_length >= TextMinBody && QELMsgIn::IsActivation(msg.m_method);
	if (m_toText)
	{
		// the body's bytes are held in the text alone: a body buffer kept
		// from an earlier message is given back
		std::string().swap(msg.m_code);
		msg.m_text = QELMessage::Create();
		QELMessage::CodeBuffer& text = msg.m_text->GetCodeBuffer();
		text.clear();
		text.append("msg={", TextPrefixLength); // the body's room comes with its bytes
		if (!HoldRecord(msg))
			return Bad("the messages of this host or of all peers pass the memory cap", true);
	}
	m_state = body;
	return expects_body;
}

bool QELMsgIn_parser::HoldCodeGrowth(const QELMsgIn& msg, std::size_t n)
{
	// a growing buffer at most doubles
	const std::size_t need = msg.m_code.size() + n;
	const std::size_t capacity = msg.m_code.capacity();
	const std::size_t grown = need <= capacity ? capacity : std::max(need, 2 * capacity);
	return m_budget.Hold(m_headBytes + BodyBytes(msg) - HeapOfCapacity(capacity) + HeapOfCapacity(grown));
}

std::size_t QELMsgIn_parser::BodySize(const QELMsgIn& msg) const
{
	if (m_toText && msg.m_text)
		return (std::size_t)msg.m_text->GetCodeBuffer().size() - TextPrefixLength;
	return msg.m_code.size();
}

bool QELMsgIn_parser::ReserveText(QELMsgIn& msg, std::size_t n)
{
	QELMessage::CodeBuffer& text = msg.m_text->GetCodeBuffer();
	std::size_t room = (std::size_t)text.size() + n + TextTailRoom;
	if (room > text.capacity())
	{
		// Past its room the text at least doubles (up to its whole declared
		// size), as a body in m_code grows: growing to each read's end would
		// copy a long body again at every read.
		const std::size_t whole = TextPrefixLength + (std::size_t)msg.m_length + TextTailRoom;
		room = std::max(room, std::min<std::size_t>(whole, (std::size_t)text.capacity() * 2));
		// the cap is checked before the text grows (to exactly the room asked for)
		if (!m_budget.Hold(m_headBytes + HeapOf(msg.m_code) + (int64_t)room))
			return false;
		text.reserve_exact(room);
	}
	return true;
}

bool QELMsgIn_parser::AppendToText(QELMsgIn& msg, const char* p, std::size_t n)
{
	if (!ReserveText(msg, n))
		return false;
	msg.m_text->GetCodeBuffer().append(p, n);
	HoldRecord(msg);
	return true;
}

std::size_t QELMsgIn_parser::TextBodyMissing(const QELMsgIn& msg) const
{
	if (m_state != body || !m_toText || !msg.m_text)
		return 0;
	return (std::size_t)msg.m_length - BodySize(msg);
}

std::size_t QELMsgIn_parser::TextBodyRoomLimit(const QELMsgIn& msg) const
{
	return std::min(TextBodyMissing(msg), BodySize(msg));
}

char* QELMsgIn_parser::TextBodyRoom(QELMsgIn& msg, std::size_t n)
{
	const std::size_t missing = TextBodyMissing(msg);
	if (n == 0 || n > missing || !ReserveText(msg, n))
		return nullptr;
	QELMessage::CodeBuffer& text = msg.m_text->GetCodeBuffer();
	return text.str() + text.size();
}

QELMsgIn_parser::result_type QELMsgIn_parser::TextBodyWritten(QELMsgIn& msg, std::size_t n)
{
	QELMessage::CodeBuffer& text = msg.m_text->GetCodeBuffer();
	text.resize(text.size() + n);
	HoldRecord(msg);
	if ((int64_t)BodySize(msg) < msg.m_length)
		return needs_more;
	m_state = method_start;
	return complete;
}

namespace
{
/** Whether a header's name is `lower`, in any case. */
template <std::size_t N>
bool IsHeader(const std::string& name, const char (&lower)[N])
{
	if (name.size() != N - 1)
		return false;
	for (std::size_t i = 0; i < name.size(); ++i)
	{
		const char c = name[i];
		if ((c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c) != lower[i])
			return false;
	}
	return true;
}
} // namespace

namespace
{
/** Whether the comma-separated list of tokens holds token (lower case), in any case. */
template <std::size_t N>
bool ListHasToken(const std::string& list, const char (&token)[N])
{
	std::size_t i = 0;
	while (i < list.size())
	{
		while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == ','))
			++i;
		std::size_t end = i;
		while (end < list.size() && list[end] != ',')
			++end;
		std::size_t last = end;
		while (last > i && (list[last - 1] == ' ' || list[last - 1] == '\t'))
			--last;
		if (last - i == N - 1)
		{
			bool same = true;
			for (std::size_t k = 0; k < N - 1 && same; ++k)
			{
				const char c = list[i + k];
				same = (c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c) == token[k];
			}
			if (same)
				return true;
		}
		i = end;
	}
	return false;
}
} // namespace

QELMsgIn_parser::result_type QELMsgIn_parser::CheckHttpHeaders(QELMsgIn& msg)
{
	// A request names its host once: without it (HTTP/1.1) or with two, the
	// request is refused, as any front end before this server would read it
	// otherwise than this server does.
	int hosts = 0;
	bool close = false;
	bool keepAlive = false;
	for (const auto& h : msg.m_headers)
	{
		if (IsHeader(h.first, "host"))
			++hosts;
		else if (IsHeader(h.first, "connection"))
		{
			close = close || ListHasToken(h.second, "close");
			keepAlive = keepAlive || ListHasToken(h.second, "keep-alive");
		}
	}
	if (hosts > 1)
		return BadRequest("more than one Host header");
	if (hosts == 0 && msg.m_versionMinor >= 1)
		return BadRequest("no Host header");
	// HTTP/1.0 closes after the answer unless it asks to keep the connection
	msg.m_httpClose = close || (msg.m_versionMinor == 0 && !keepAlive);
	return needs_more;
}

QELMsgIn_parser::result_type QELMsgIn_parser::EndOfRequestLine(QELMsgIn& msg, unsigned char c)
{
	if (msg.m_versionMajor != 1)
		return BadRequest("an HTTP version other than 1.x", 505);
	m_state = c == '\r' ? http_line_lf : header_line_start;
	return needs_more;
}

QELMsgIn_parser::result_type QELMsgIn_parser::EndOfHeaders(QELMsgIn& msg)
{
	if (msg.m_method.size() >= 3 && msg.m_method != "qel")
	{
		// An HTTP request: the body length comes from Content-Length, a name
		// of any case. Its value is digits (a list of the same digits counts
		// as one); anything else, or two headers that differ, leaves the
		// request's end unknown: the request is refused and the connection
		// closes. A transfer coding (chunked bodies) is not read: such a request
		// is refused with 501 rather than its body taken for the next request.
		m_compressed = false;
		msg.m_length = 0;
		int64_t length = -1;
		for (auto& h : msg.m_headers)
		{
			if (IsHeader(h.first, "transfer-encoding"))
				return BadRequest("a transfer coding is not supported", 501);
			if (!IsHeader(h.first, "content-length"))
				continue;
			const char* s = h.second.c_str();
			for (;;)
			{
				while (*s == ' ' || *s == '\t')
					++s;
				if (*s < '0' || *s > '9')
					return BadRequest("Content-Length is not a number");
				int64_t v = 0;
				while (*s >= '0' && *s <= '9')
				{
					v = v * 10 + (*s++ - '0');
					if (v > QELNetLimits::Get().maxBodyLength)
						return Bad("body length above the limit", true);
				}
				while (*s == ' ' || *s == '\t')
					++s;
				if (length >= 0 && v != length)
					return BadRequest("two different Content-Length values");
				length = v;
				if (*s == 0)
					break;
				if (*s++ != ',')
					return BadRequest("Content-Length is not a number");
			}
		}
		msg.m_length = length > 0 ? (int)length : 0;
		if (m_http)
		{
			const result_type r = CheckHttpHeaders(msg);
			if (r == bad)
				return r;
		}
		return StartBody(msg);
	}
	m_state = body_length;
	msg.m_length = 0;
	m_lengthDigits = false;
	return needs_more;
}

QELMsgIn_parser::result_type QELMsgIn_parser::consume(QELMsgIn& msg, unsigned char c)
{
	const char byte = (char)c;
	switch (m_state)
	{
	case method_start:
		if (c == 0)
			return Bad("NUL where a message begins");
		if (c == '\n' || c == '\r' || c == ' ')
			return needs_more;
		if (c >= 0x80 && c <= 0xFE)
			return Bad("high byte where a message begins");
		msg.reset();
		// The last message is gone; the buffers kept for the next one stay
		// counted against the cap (they only shrink here).
		m_headBytes = HeadBytesOf(msg);
		m_budget.Hold(m_headBytes + BodyBytes(msg));
		m_compressed = false;
		m_http = false;
		m_state = method;
		return AppendLine(msg, msg.m_method, &byte, 1, "method too long");
	case method:
		if (c == ' ')
		{
			if (IsHigh((unsigned char)msg.m_method[0]) || msg.m_method == "A" || msg.m_method == "B")
				m_state = file_name;
			else
			{
				// the methods the end of the headers takes for an HTTP request's
				m_http = msg.m_method.size() >= 3 && msg.m_method != "qel";
				m_state = request_url;
			}
			return needs_more;
		}
		if (IsHigh(c) || IsCtl(c) || is_tspecial(c))
			return Bad("bad byte in the method");
		return AppendLine(msg, msg.m_method, &byte, 1, "method too long");
	case file_name:
		if (IsCtl(c))
		{
			msg.m_fileId = FileIdOf(msg.m_fileName);
			msg.m_versionMajor = 1;
			msg.m_versionMinor = 0;
			m_state = header_line_start;
			return needs_more;
		}
		if (c == '(')
		{
			m_state = state_name;
			return needs_more;
		}
		if (c == ' ')
		{
			msg.m_fileId = FileIdOf(msg.m_fileName);
			m_state = after_file_name;
			return needs_more;
		}
		return AppendLine(msg, msg.m_fileName, &byte, 1, "file name too long");
	case state_name:
		if (c == ')')
		{
			m_state = file_name;
			return needs_more;
		}
		if (IsCtl(c))
			return Bad("control byte in the state name");
		return AppendLine(msg, msg.m_stateName, &byte, 1, "state name too long");
	case after_file_name:
		if (c == '\n')
			m_state = header_line_start;
		else if (c == '/')
		{
			msg.m_versionMajor = 0;
			msg.m_versionMinor = 0;
			m_state = version_major;
		}
		else if (IsHigh(c))
			return Bad("high byte after the target");
		return needs_more;
	case version_major:
		if (is_digit(c))
		{
			if (msg.m_versionMajor > 9999)
				return Bad("version too long", true);
			msg.m_versionMajor = msg.m_versionMajor * 10 + (c - '0');
			m_versionChars = 6;
			return needs_more;
		}
		if (c == '.' && (!m_http || m_versionChars == 6))
		{
			// the minor number is yet to come
			m_versionChars = 5;
			m_state = version_minor;
			return needs_more;
		}
		return Bad("bad version");
	case version_minor:
		if (is_digit(c))
		{
			if (msg.m_versionMinor > 9999)
				return Bad("version too long", true);
			msg.m_versionMinor = msg.m_versionMinor * 10 + (c - '0');
			m_versionChars = 6;
			return needs_more;
		}
		if (m_http)
		{
			// the line ends right after the version, which has both its numbers
			if ((c == '\r' || c == '\n') && m_versionChars == 6)
				return EndOfRequestLine(msg, c);
			return BadRequest(c == ' ' ? "text after the HTTP version" : "not an HTTP version");
		}
		if (c == '\r')
			return needs_more;
		if (c == '\n')
		{
			m_state = header_line_start;
			return needs_more;
		}
		return Bad("bad version");
	case header_line_start:
		if (c == '\r')
		{
			if (m_http)
				m_state = http_end_lf;
			return needs_more;
		}
		if (c == '\n')
			return EndOfHeaders(msg);
		// A line folded onto the last header (obs-fold) would join its value
		// to that header's: an HTTP request with one is refused, as a front
		// end may read the header without it.
		if (m_http && (c == ' ' || c == '\t'))
			return BadRequest("a folded header line");
		if ((c == ' ' || c == '\t') && !msg.m_headers.empty())
		{
			m_state = header_lws;
			return needs_more;
		}
		if (IsHigh(c) || IsCtl(c) || is_tspecial(c))
			return Bad("bad byte at a header start");
		m_state = header_name;
		return AddHeader(msg, c);
	case header_lws:
		if (c == '\t' || c == '\r' || c == ' ')
			return needs_more;
		if (c == '\n')
		{
			m_state = header_line_start;
			return needs_more;
		}
		if (IsCtl(c))
			return Bad("control byte in a header");
		m_state = header_value;
		return AppendLine(msg, msg.m_headers.back().second, &byte, 1, "header too long");
	case header_name:
		if (c == ':')
		{
			m_state = header_value;
			return needs_more;
		}
		if (IsHigh(c) || IsCtl(c) || is_tspecial(c))
			return Bad("bad byte in a header name");
		return AppendLine(msg, msg.m_headers.back().first, &byte, 1, "header too long");
	case header_value:
		if (c == '\r')
		{
			// in an HTTP request a CR ends the line only with the LF after it
			if (m_http)
				m_state = http_line_lf;
			return needs_more;
		}
		if (c == '\n')
		{
			m_state = header_line_start;
			return needs_more;
		}
		if (IsCtl(c))
			return Bad("control byte in a header value");
		if (c == ' ' && msg.m_headers.back().second.empty())
			return needs_more;
		return AppendLine(msg, msg.m_headers.back().second, &byte, 1, "header too long");
	case body_length:
		if (is_digit(c))
		{
			const int64_t v = (int64_t)msg.m_length * 10 + (c - '0');
			if (v > QELNetLimits::Get().maxBodyLength)
				return Bad("body length above the limit", true);
			msg.m_length = (int)v;
			m_lengthDigits = true;
			return needs_more;
		}
		if (c == ':' || c == '>')
		{
			m_compressed = c == '>';
			return StartBody(msg);
		}
		return Bad("bad body length");
	case body:
		if ((int64_t)BodySize(msg) >= msg.m_length)
			return Bad("body longer than declared");
		if (m_toText)
		{
			if (!AppendToText(msg, &byte, 1))
				return Bad("the messages of this host or of all peers pass the memory cap", true);
		}
		else
		{
			if (!HoldCodeGrowth(msg, 1))
				return Bad("the messages of this host or of all peers pass the memory cap", true);
			msg.m_code.push_back(byte);
			HoldRecord(msg);
		}
		if ((int64_t)BodySize(msg) < msg.m_length)
			return expects_body;
		m_state = method_start;
		return complete;
	case request_url:
		if (m_http)
		{
			// method SP target SP "HTTP/" major "." minor, one space each,
			// and a target without control bytes
			if (c == ' ')
			{
				if (msg.m_fileName.empty())
					return BadRequest("more than one space in the request line");
				msg.m_versionMajor = 0;
				msg.m_versionMinor = 0;
				m_versionChars = 0;
				m_state = http_version;
				return needs_more;
			}
			if (c == '\n' || c == '\r')
				return BadRequest("a request line without a version");
			if (IsCtl(c))
				return BadRequest("a control byte in the request target");
			msg.m_fileId = 0;
			return AppendLine(msg, msg.m_fileName, &byte, 1, "URL too long");
		}
		if (c == '\n' || c == '\r')
		{
			m_state = header_line_start;
			return needs_more;
		}
		if (c == ' ')
		{
			m_state = after_file_name;
			return needs_more;
		}
		msg.m_fileId = 0;
		return AppendLine(msg, msg.m_fileName, &byte, 1, "URL too long");
	case http_version:
		// the name of the version, as the standard writes it
		if (c != (unsigned char)"HTTP/"[m_versionChars])
			return BadRequest(c == ' ' && m_versionChars == 0 ? "more than one space in the request line" : "not an HTTP version");
		if (++m_versionChars == 5)
			m_state = version_major;
		return needs_more;
	case http_line_lf:
		if (c != '\n')
			return BadRequest("a CR without a LF after it");
		m_state = header_line_start;
		return needs_more;
	case http_end_lf:
		if (c != '\n')
			return BadRequest("a CR without a LF after it");
		return EndOfHeaders(msg);
	}
	return Bad("bad parser state");
}

bool QELMsgIn_parser::ParseShortActivation(QELMsgIn& msg, const char* p, const char* end, const char** next, result_type& r)
{
	// "\xFF " or "A ", the target, LF, LF, the decimal length, ':' and the
	// body: first checked without a change, so that any other form (or a
	// message cut by the end of the bytes) goes through consume as before
	if (end - p < 7 || !((unsigned char)p[0] == 0xFF || p[0] == 'A') || p[1] != ' ')
		return false;
	const char* name = p + 2;
	const char* q = FindFileNameStop(name, end);
	if (q == name || end - q < 3 || q[0] != '\n' || q[1] != '\n')
		return false;
	const char* digits = q + 2;
	const char* d = digits;
	int64_t length = 0;
	// nine digits at most: a longer length goes the way that bounds it
	while (d < end && d - digits < 9 && is_digit((unsigned char)*d))
		length = length * 10 + (*d++ - '0');
	const QELNetLimits& limits = QELNetLimits::Get();
	if (d == digits || d == end || *d != ':' || length == 0 || length > limits.maxBodyLength)
		return false;
	if (m_bodyIntoText && (std::size_t)length >= TextMinBody)
		return false;
	const char* text = d + 1;
	if ((std::size_t)(end - text) < (std::size_t)length)
		return false;
	// what consume does at the first byte of a message
	msg.reset();
	m_headBytes = HeadBytesOf(msg);
	m_budget.Hold(m_headBytes + BodyBytes(msg));
	m_compressed = false;
	m_http = false;
	m_state = method;
	*next = end;
	const std::size_t nameSize = (std::size_t)(q - name);
	if ((int64_t)nameSize <= limits.maxLineLength && nameSize <= msg.m_fileName.capacity())
	{
		// reset left both lines empty, the name has room and is within the
		// line bound (so is the one-byte method): what the two appends below
		// do, without their checks of each line
		msg.m_method.push_back(p[0]);
		msg.m_fileName.append(name, nameSize);
	}
	else
	{
		if ((r = AppendLine(msg, msg.m_method, p, 1, "method too long")) == bad)
			return true;
		m_state = file_name;
		if ((r = AppendLine(msg, msg.m_fileName, name, nameSize, "file name too long")) == bad)
			return true;
	}
	msg.m_fileId = FileIdOf(msg.m_fileName);
	msg.m_versionMajor = 1;
	msg.m_versionMinor = 0;
	// the end of the (empty) headers, the length and the start of the body
	m_state = body_length;
	msg.m_length = (int)length;
	m_lengthDigits = true;
	m_toText = false;
	m_state = body;
	// A body that fits the buffer kept from the last message changes none of
	// the bytes this reader holds: when the hold of the record stands, both
	// holds below would hold it again.
	if (msg.m_code.capacity() - msg.m_code.size() >= (std::size_t)length && m_budget.Held() == m_headBytes + BodyBytes(msg))
		msg.m_code.append(text, (std::size_t)length);
	else
	{
		// the cap is checked before the body grows, as for a body read in parts
		if (!HoldCodeGrowth(msg, (std::size_t)length))
		{
			r = Bad("the messages of this host or of all peers pass the memory cap", true);
			return true;
		}
		msg.m_code.append(text, (std::size_t)length);
		HoldRecord(msg);
	}
	m_state = method_start;
	*next = text + length;
	r = complete;
	return true;
}

QELMsgIn_parser::result_type QELMsgIn_parser::parse(QELMsgIn& msg, const char* begin, const char* end, const char** next)
{
	const char* p = begin;
	result_type r = needs_more;
	while (p < end)
	{
		if (m_state == method_start)
		{
			const char* after = end;
			if (ParseShortActivation(msg, p, end, &after, r))
			{
				if (next)
					*next = after;
				return r;
			}
		}
		// a run of plain bytes of a name, a header or the URL in one step:
		// the bytes consume would append one by one, up to one it treats on its own
		std::string* line = nullptr;
		unsigned char stop = 0;
		const char* tooLong = nullptr;
		switch (m_state)
		{
		case file_name: line = &msg.m_fileName; stop = StopFile; tooLong = "file name too long"; break;
		case state_name: line = &msg.m_stateName; stop = StopState; tooLong = "state name too long"; break;
		case header_name: line = &msg.m_headers.back().first; stop = StopHeaderName; tooLong = "header too long"; break;
		case header_value:
			// a leading space of a value is skipped byte by byte
			if (!msg.m_headers.back().second.empty())
			{
				line = &msg.m_headers.back().second;
				stop = StopHeaderValue;
				tooLong = "header too long";
			}
			break;
		case request_url: line = &msg.m_fileName; stop = StopUrl; tooLong = "URL too long"; break;
		default: break;
		}
		if (line != nullptr)
		{
			const char* q = p;
			while (q < end && (s_lineStops.stops[(unsigned char)*q] & stop) == 0)
				++q;
			if (q != p)
			{
				if (m_state == request_url)
					msg.m_fileId = 0;
				if (AppendLine(msg, *line, p, (std::size_t)(q - p), tooLong) == bad)
				{
					r = bad;
					break;
				}
				p = q;
				continue;
			}
		}
		r = consume(msg, (unsigned char)*p++);
		if (r == expects_body && m_state == body)
		{
			// move the rest of the body in one copy
			const std::size_t want = (std::size_t)msg.m_length - BodySize(msg);
			const std::size_t have = (std::size_t)(end - p);
			const std::size_t n = want < have ? want : have;
			if (m_toText)
			{
				if (!AppendToText(msg, p, n))
				{
					r = Bad("the messages of this host or of all peers pass the memory cap", true);
					break;
				}
			}
			else
			{
				// the cap is checked before the body grows (it grows with what arrived)
				if (!HoldCodeGrowth(msg, n))
				{
					r = Bad("the messages of this host or of all peers pass the memory cap", true);
					break;
				}
				msg.m_code.append(p, n);
				HoldRecord(msg);
			}
			p += n;
			if (n == want)
			{
				m_state = method_start;
				r = complete;
			}
		}
		if (r == complete || r == bad)
			break;
	}
	if (next)
		*next = p;
	if (r == complete)
	{
		const bool compressed = m_compressed;
		// the body stays held until the next message begins
		m_state = method_start;
		m_compressed = false;
		if (compressed)
			return InflateBody(msg);
		return complete;
	}
	return r == bad ? bad : needs_more;
}

namespace
{
/** Bytes inflate gives out at most between two looks at the bound. */
constexpr std::size_t kInflateChunk = 65536;

enum class EInflated
{
	Whole,
	Damaged,
	PastLimit,
	NoRoom,
};

/** Inflates the zlib stream [in, in + n) to the end of a buffer through
 * room(capacity), which makes the buffer's room at least that (holding it
 * against the cap first; false when refused), data() and size(), and
 * setSize(n). The buffer grows by doubling from a few times the input, and
 * no more than limit and a chunk come out. */
template <class Room, class Data, class Size, class SetSize>
EInflated InflateInto(const char* in, std::size_t n, std::size_t limit, Room room, Data data, Size size, SetSize setSize)
{
	z_stream zs;
	std::memset(&zs, 0, sizeof(zs));
	if (inflateInit(&zs) != Z_OK)
		return EInflated::Damaged;
	zs.next_in = (Bytef*)in;
	zs.avail_in = (uInt)n;
	const std::size_t start = size();
	// the room taken so far (what was there before the stream, at first)
	std::size_t capacity = start;
	EInflated result = EInflated::Whole;
	for (;;)
	{
		const std::size_t out = size() - start;
		if (out > limit)
		{
			result = EInflated::PastLimit;
			break;
		}
		if (capacity - size() < kInflateChunk / 4)
		{
			// a few times what came in, then doubling; never more than the
			// limit and a chunk
			const std::size_t grown = std::max<std::size_t>({2 * (capacity - start), 4 * n, kInflateChunk});
			const std::size_t next = start + std::min(grown, limit + kInflateChunk);
			if (next <= size() || !room(next))
			{
				result = next <= size() ? EInflated::PastLimit : EInflated::NoRoom;
				break;
			}
			capacity = next;
		}
		const std::size_t before = size();
		const std::size_t avail = std::min(capacity - before, kInflateChunk);
		zs.next_out = (Bytef*)(data() + before);
		zs.avail_out = (uInt)avail;
		const int ret = inflate(&zs, Z_NO_FLUSH);
		setSize(before + (avail - zs.avail_out));
		if (ret == Z_STREAM_END)
			break;
		if (ret != Z_OK && !(ret == Z_BUF_ERROR && zs.avail_in != 0))
		{
			result = EInflated::Damaged;
			break;
		}
		if (ret == Z_OK && zs.avail_in == 0 && zs.avail_out != 0)
		{
			// the stream ends before its end marker
			result = EInflated::Damaged;
			break;
		}
	}
	inflateEnd(&zs);
	if (result == EInflated::Whole && size() - start > limit)
		result = EInflated::PastLimit;
	return result;
}
} // namespace

QELMsgIn_parser::result_type QELMsgIn_parser::InflateBody(QELMsgIn& msg)
{
	if (msg.m_code.empty())
		return complete;
	QELPeerHost& host = m_budget.Host();
	if (host.InflateRefused())
		return Bad("compressed bodies of this host are refused for a while: one inflated past the limit", true);
	const std::size_t limit = (std::size_t)std::max(0, QELNetLimits::Get().maxInflatedLength);
	EInflated r;
	if (m_bodyIntoText && QELMsgIn::IsActivation(msg.m_method))
	{
		// an activation's inflated body goes straight into the text that is
		// queued: held once, from its first inflated byte on, while it waits
		msg.m_text = QELMessage::Create();
		QELMessage::CodeBuffer& text = msg.m_text->GetCodeBuffer();
		text.clear();
		text.append("msg={", TextPrefixLength);
		r = InflateInto(msg.m_code.data(), msg.m_code.size(), limit,
			[&](std::size_t capacity) {
				const std::size_t room = capacity + TextTailRoom;
				if (!m_budget.Hold(m_headBytes + HeapOf(msg.m_code) + (int64_t)room))
					return false;
				text.reserve_exact(room);
				return true;
			},
			[&] { return text.str(); }, [&] { return (std::size_t)text.size(); }, [&](std::size_t n) { text.resize(n); });
		if (r == EInflated::Whole)
			std::string().swap(msg.m_code);
		else
			msg.m_text.reset();
	}
	else
	{
		// the string is as long as its room; filled counts the bytes inflated
		std::string out;
		std::size_t filled = 0;
		r = InflateInto(msg.m_code.data(), msg.m_code.size(), limit,
			[&](std::size_t capacity) {
				if (!m_budget.Hold(m_headBytes + HeapOf(msg.m_code) + HeapOfCapacity(capacity)))
					return false;
				out.resize(capacity);
				return true;
			},
			[&] { return &out[0]; }, [&] { return filled; }, [&](std::size_t n) { filled = n; });
		out.resize(filled);
		if (r == EInflated::Whole)
			msg.m_code.swap(out);
	}
	if (r != EInflated::Whole)
		msg.m_code.clear();
	HoldRecord(msg);
	switch (r)
	{
	case EInflated::Whole:
		return complete;
	case EInflated::PastLimit:
		host.InflatedPastLimit();
		return Bad("compressed body inflates past the limit", true);
	case EInflated::NoRoom:
		// refused, as a queued message past the cap is: the peer reads on
		msg.m_bodyRefused = true;
		return complete;
	default:
		return Bad("compressed body does not inflate", true);
	}
}

bool QELMsgIn_parser::Decompress(QELMsgIn& msg) { return Decompress(msg, (std::size_t)QELNetLimits::Get().maxInflatedLength); }

bool QELMsgIn_parser::Decompress(QELMsgIn& msg, std::size_t maxLength)
{
	if (msg.m_code.empty())
		return true;
	std::string out;
	std::size_t filled = 0;
	const EInflated r = InflateInto(msg.m_code.data(), msg.m_code.size(), maxLength,
		[&](std::size_t capacity) {
			out.resize(capacity);
			return true;
		},
		[&] { return &out[0]; }, [&] { return filled; }, [&](std::size_t n) { filled = n; });
	if (r != EInflated::Whole)
	{
		msg.m_code.clear();
		return false;
	}
	out.resize(filled);
	msg.m_code.swap(out);
	return true;
}

// ---------------------------------------------------------------------------
// HTTP responses a connection's scripts send

namespace
{
/** Where the head in [p, p + n) ends (after its empty line), searching from
 * from on; 0 when it does not end there. */
std::size_t HeadEnd(const char* p, std::size_t n, std::size_t from)
{
	for (std::size_t i = from; i < n; ++i)
	{
		if (p[i] != '\n')
			continue;
		if (i + 1 < n && p[i + 1] == '\n')
			return i + 2;
		if (i + 2 < n && p[i + 1] == '\r' && p[i + 2] == '\n')
			return i + 3;
	}
	return 0;
}
} // namespace

int QELHttpReplyCounter::EndOfHead(std::size_t n, std::size_t& used)
{
	// The status after "HTTP/x.y ", then the headers that frame the body.
	int status = 0;
	std::size_t i = m_head.find(' ');
	if (i != std::string::npos)
		for (++i; i < m_head.size() && m_head[i] >= '0' && m_head[i] <= '9' && status < 1000; ++i)
			status = status * 10 + (m_head[i] - '0');
	int64_t length = -1;
	bool coded = false;
	std::size_t line = m_head.find('\n');
	while (line != std::string::npos && line + 1 < m_head.size())
	{
		const std::size_t start = line + 1;
		line = m_head.find('\n', start);
		const std::size_t end = line == std::string::npos ? m_head.size() : line;
		const std::size_t colon = m_head.find(':', start);
		if (colon == std::string::npos || colon >= end)
			continue;
		const std::string name = m_head.substr(start, colon - start);
		if (IsHeader(name, "transfer-encoding"))
			coded = true;
		else if (IsHeader(name, "content-length") && length < 0)
		{
			std::size_t k = colon + 1;
			while (k < end && (m_head[k] == ' ' || m_head[k] == '\t'))
				++k;
			if (k < end && m_head[k] >= '0' && m_head[k] <= '9')
			{
				length = 0;
				for (; k < end && m_head[k] >= '0' && m_head[k] <= '9' && length < ((int64_t)1 << 50); ++k)
					length = length * 10 + (m_head[k] - '0');
			}
		}
	}
	m_head.clear();
	m_inHead = false;
	if (status >= 100 && status < 200 && status != 101)
		return 0; // an interim response: the final one follows
	if (status == 101)
	{
		m_switched = true;
		return 1;
	}
	if (status == 204 || status == 304 || length == 0)
		return 1;
	if (coded || length < 0)
	{
		// ended by the close, or by a coding not read here: this send ends it
		used = n;
		return 1;
	}
	const std::size_t now = (std::size_t)std::min<int64_t>(length, (int64_t)n);
	used = now;
	m_bodyLeft = length - (int64_t)now;
	return m_bodyLeft == 0 ? 1 : 0;
}

int QELHttpReplyCounter::Add(const char* data, std::size_t n)
{
	int done = 0;
	std::size_t pos = 0;
	while (pos < n && !m_switched)
	{
		if (m_bodyLeft > 0)
		{
			const std::size_t take = (std::size_t)std::min<int64_t>(m_bodyLeft, (int64_t)(n - pos));
			m_bodyLeft -= (int64_t)take;
			pos += take;
			if (m_bodyLeft == 0)
				++done;
			continue;
		}
		if (!m_inHead)
		{
			const std::size_t k = std::min<std::size_t>(5, n - pos);
			if (std::memcmp(data + pos, "HTTP/", k) != 0)
			{
				// not a response: the rest of the send counts as one
				++done;
				break;
			}
			m_inHead = true;
		}
		// the head may come in pieces: what arrives is kept until its empty line
		const std::size_t before = m_head.size();
		const std::size_t take = std::min(n - pos, MaxHeadBytes + 1 - std::min(before, MaxHeadBytes + 1));
		m_head.append(data + pos, take);
		const std::size_t end = HeadEnd(m_head.data(), m_head.size(), before >= 2 ? before - 2 : 0);
		if (end == 0)
		{
			if (m_head.size() > MaxHeadBytes)
			{
				// no head ends within the bound: taken as one response
				m_head.clear();
				m_inHead = false;
				++done;
				break;
			}
			pos += take;
			continue;
		}
		// the bytes of this send after the head are the body's
		pos += end - before;
		m_head.resize(end);
		std::size_t used = 0;
		done += EndOfHead(n - pos, used);
		pos += used;
	}
	return done;
}

// ---------------------------------------------------------------------------
// generator

void CQELMsgOut_gen::AddFirstLine(const QELFileName& file, int fileId, const char* method)
{
	if (method)
		m_out.append(method, 2);
	else if (g_enable_ansi_mode)
		m_out.append("A ", 2);
	else
		m_out.append("\xFF ", 2);
	m_out.reserve(m_out.size() + file.stateName.size() + file.relativePath.size() + 4);
	if (!file.stateName.empty())
	{
		m_out.push_back('(');
		m_out.append(file.stateName);
		m_out.push_back(')');
	}
	if (fileId >= 1 && fileId <= 65534)
	{
		char num[8];
		m_out.append(num, (std::size_t)(std::to_chars(num, num + sizeof(num), fileId).ptr - num));
	}
	else
		m_out.append(file.relativePath);
	m_out.push_back('\n');
}

void CQELMsgOut_gen::AddFirstLine(const char* first, const char* second)
{
	m_out.append(first ? first : "");
	if (second)
	{
		m_out.push_back(' ');
		m_out.append(second);
	}
	m_out.push_back('\n');
}

void CQELMsgOut_gen::AddHeaderPair(const char* name, const char* value)
{
	m_out.append(name ? name : "");
	m_out.push_back(':');
	m_out.append(value ? value : "");
	m_out.push_back('\n');
}

void CQELMsgOut_gen::AddBody(const char* data, int length, int level)
{
	m_out.push_back('\n');
	if (data == nullptr)
		length = 0;
	else if (length < 0)
		length = (int)std::strlen(data);
	char num[16];
	if (level != 0 && length > 0)
	{
		std::string packed;
		if (QELCodec::Compress(packed, data, length, level) != 1)
		{
			CLogger::GetSingleton().WriteFormated("warning: AddBody Compress error\n");
			m_out.append("0:");
			return;
		}
		std::snprintf(num, sizeof(num), "%d>", (int)packed.size());
		m_out.append(num);
		m_out.append(packed);
		return;
	}
	m_out.reserve(m_out.size() + 12 + (std::size_t)length);
	AppendLength(length);
	if (length > 0)
		m_out.append(data, (std::size_t)length);
}

void CQELMsgOut_gen::AddBodyLength(int length)
{
	m_out.push_back('\n');
	AppendLength(length);
}

void CQELMsgOut_gen::AppendLength(int length)
{
	char num[16];
	char* end = std::to_chars(num, num + sizeof(num) - 1, length).ptr;
	*end++ = ':';
	m_out.append(num, (std::size_t)(end - num));
}

bool CQELMsgOut_gen::MsgBodyOf(const char* text, int length, const char*& body, int& bodyLength)
{
	if (text != nullptr && length < 1)
		length = (int)std::strlen(text);
	if (text == nullptr || length < 6 || std::strncmp(text, "msg={", 5) != 0 || text[length - 1] != '}')
		return false;
	body = text + 5;
	bodyLength = length - 6;
	return true;
}

std::size_t CQELMsgOut_gen::ShortHead(char* head, const QELFileName& file, int fileId, int bodyLength)
{
	const bool byId = fileId >= 1 && fileId <= 65534;
	const std::size_t state = file.stateName.size();
	// method, parentheses, the two line ends, the colon and up to 11 digits
	// of either number
	const std::size_t fixed = 2 + (state != 0 ? state + 2 : 0) + 2 + 12 + 11;
	if (fixed + (byId ? 0 : file.relativePath.size()) > ShortHeadBytes)
		return 0;
	char* p = head;
	if (g_enable_ansi_mode)
		*p++ = 'A';
	else
		*p++ = '\xFF';
	*p++ = ' ';
	if (state != 0)
	{
		*p++ = '(';
		std::memcpy(p, file.stateName.data(), state);
		p += state;
		*p++ = ')';
	}
	if (byId)
		p = std::to_chars(p, p + 11, fileId).ptr;
	else
	{
		std::memcpy(p, file.relativePath.data(), file.relativePath.size());
		p += file.relativePath.size();
	}
	*p++ = '\n';
	*p++ = '\n';
	p = std::to_chars(p, p + 11, bodyLength).ptr;
	*p++ = ':';
	return (std::size_t)(p - head);
}

void CQELMsgOut_gen::AddMsgBody(const char* text, int length, int level)
{
	const char* body = nullptr;
	int bodyLength = 0;
	if (!MsgBodyOf(text, length, body, bodyLength))
	{
		CLogger::GetSingleton().WriteFormated("warning: AddMsgBody input can only be \"msg={}\"\n");
		m_out.append("\n0:");
		return;
	}
	AddBody(body, bodyLength, level);
}
} // namespace QEL
