#pragma once
// The QEL wire format: the incoming message record and its byte-wise parser
// (QEL messages and HTTP requests on the same port), and the outgoing message
// with its generator. Every size read from the peer is bounded by
// QELNetLimits before anything is reserved.
#include "qel/net/QELNetCommon.h"
#include "qel/runtime/QELMessage.h"
#include "util/IntrusivePtr.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace QEL
{
class QELFileName;

/** One message as read from the network; reused for every message of a
 * connection or route. */
class QELMsgIn
{
public:
	/** A body buffer of up to this capacity is kept for the next message by
	 * default: a stream of large bodies then costs no allocation per message. */
	enum : std::size_t { RetainedBodyCapacity = 2 * 65536 };
	/** Ready for the next message; keeps a body buffer of up to
	 * m_retainedCapacity and small buffers of the first line and headers. */
	void reset();

	std::string m_method;
	std::string m_stateName;
	std::string m_fileName;
	int m_fileId = 0;
	int m_versionMajor = 1;
	int m_versionMinor = 0;
	std::vector<std::pair<std::string, std::string> > m_headers;
	int m_length = 0;
	std::string m_code;
	/** An HTTP request whose connection closes once it is answered: HTTP/1.0
	 * without "Connection: keep-alive", or "Connection: close". */
	bool m_httpClose = false;
	/** The message text "msg={" and the body of a QEL activation, written
	 * while the body arrives by a parser that is asked to (see
	 * QELMsgIn_parser::SetBodyIntoText): delivery appends the sender fields
	 * and queues it without copying the body. m_code is empty then. */
	QELMessage_ptr m_text;
	void* m_source = nullptr;  // the connection or route reading into this record
	/** What the reader of this record holds of its peer's share (its parser's). */
	QELNetBufferBudget* m_budget = nullptr;
	/** The body buffer reset keeps for the next message, at most. */
	std::size_t m_retainedCapacity = RetainedBodyCapacity;
	bool m_fromTcp = false;
	/** The message is whole but its compressed body was refused: inflated,
	 * it would pass what its host or all peers may hold. It is not
	 * delivered (the dispatchers answer QEL_MemoryCapReached) and its reader
	 * reads on. */
	bool m_bodyRefused = false;

	/** True for the methods of a QEL activation ("A" or a first byte above
	 * 0x7F): a length and a byte, not a string compare, as every message asks. */
	static bool IsActivation(const std::string& method)
	{
		return !method.empty() && ((unsigned char)method[0] >= 0x80 || (method[0] == 'A' && method.size() == 1));
	}
	/** True for the methods a dispatcher delivers as an HTTP request: neither
	 * an activation nor the network command "qel". */
	static bool IsHttpRequest(const std::string& method) { return !IsActivation(method) && method != "qel"; }
};

/** Feeds bytes into a QELMsgIn. One parser per connection or route. */
class QELMsgIn_parser
{
public:
	enum result_type
	{
		needs_more = 0,
		expects_body = 1,
		complete = 2,
		bad = 3,
	};

	/** Most bytes a reader receives into a message text at once. */
	enum : std::size_t { BodyReserveLimit = 1 << 20 };
	/** A message text holds "msg={" before the body and keeps TextTailRoom
	 * bytes free after it for the fields delivery appends. Bodies shorter
	 * than TextMinBody stay in m_code: their copy costs less than the
	 * text's own bookkeeping. */
	enum : std::size_t { TextPrefixLength = 5, TextTailRoom = 256, TextMinBody = 8192 };

	QELMsgIn_parser() = default;
	/** Ready for a new message; the bytes held so far are released (the
	 * owner resets the record too). */
	void reset()
	{
		m_state = method_start;
		m_http = false;
		m_headBytes = 0;
		m_budget.Hold(0);
	}

	/** On: the plain (not compressed) body of at least TextMinBody bytes of
	 * a QEL activation goes into a message text (QELMsgIn::m_text) instead of
	 * m_code. Off by default. */
	void SetBodyIntoText(bool on) { m_bodyIntoText = on; }
	/** What this parser holds of its host's share of the cap: every byte
	 * of the message being read (first line, headers and body) from the
	 * first one on, as the record's buffers hold them. A buffer grows only
	 * as bytes arrive, however long a body is declared to be. */
	QELNetBufferBudget& GetBudget() { return m_budget; }
	/** A message has begun and is not complete yet. */
	bool InMessage() const { return m_state != method_start; }
	/** The bytes the record's buffers of the message's first line and
	 * headers take, as counted against the cap. */
	int64_t HeadBytes() const { return m_headBytes; }
	/** The bytes the buffers of msg's first line and headers take. */
	static int64_t HeadBytesOf(const QELMsgIn& msg);
	/** The bytes the buffers of msg's body take (m_code and the message text). */
	static int64_t BodyBytesOf(const QELMsgIn& msg);

	result_type consume(QELMsgIn& msg, unsigned char c);
	/** Parses [begin, end). On complete, *next is the byte after the message. */
	result_type parse(QELMsgIn& msg, const char* begin, const char* end, const char** next);
	/** Inflates a compressed body in place (bounded); false (body emptied) on failure. */
	static bool Decompress(QELMsgIn& msg);
	static bool Decompress(QELMsgIn& msg, std::size_t maxLength);

	/** While the body of an activation is read into its message text: the
	 * bytes it still lacks, else 0. */
	std::size_t TextBodyMissing(const QELMsgIn& msg) const;
	/** The most body bytes a reader should receive into the text at once
	 * now: no more than the body holds already (the text then at most
	 * doubles, as a buffer growing with what arrives does) nor than it lacks. */
	std::size_t TextBodyRoomLimit(const QELMsgIn& msg) const;
	/** Room at the end of the message text for the next n body bytes (n at
	 * most TextBodyMissing), within the cap; null when the cap refuses it.
	 * A reader that receives the bytes there itself then calls
	 * TextBodyWritten: the body is not copied once more. */
	char* TextBodyRoom(QELMsgIn& msg, std::size_t n);
	/** n bytes were written at TextBodyRoom: complete when the body is whole
	 * (the parser then waits for the next message), else needs_more. */
	result_type TextBodyWritten(QELMsgIn& msg, std::size_t n);

	/** Why the last bad result was given (for the log). */
	const char* GetError() const { return m_error; }
	/** True when the last bad result was a size bound or a body that does not
	 * inflate, rather than bytes that are not a message at all. */
	bool IsOverLimit() const { return m_overLimit; }
	/** When the last bad result was an HTTP request the reader refuses (its
	 * framing is invalid or ambiguous, its version is not 1.x, or it uses what
	 * the reader does not implement): the status to answer it with (400, 505
	 * or 501) before the connection closes, else 0. */
	int HttpRefusal() const { return m_httpRefusal; }

	static bool is_char(int c) { return c >= 0 && c <= 127; }
	static bool is_ctl(int c) { return (c >= 0 && c <= 31) || c == 127; }
	static bool is_digit(int c) { return c >= '0' && c <= '9'; }
	static bool is_tspecial(int c);

private:
	enum state
	{
		method_start,
		method,
		file_name,
		state_name,
		after_file_name,
		version_major,
		version_minor,
		header_line_start,
		header_lws,
		header_name,
		header_value,
		body_length,
		body,
		request_url,
		// HTTP requests only: the "HTTP/" of the version, and the LF that
		// must follow a CR (ending a line, or the empty line of the headers)
		http_version,
		http_line_lf,
		http_end_lf,
	};
	/** Bytes that are not a message. In an HTTP request they are answered
	 * with 400 (what passes a bound is not: the connection only closes). */
	result_type Bad(const char* why, bool overLimit = false)
	{
		m_error = why;
		m_overLimit = overLimit;
		m_httpRefusal = m_http && !overLimit ? 400 : 0;
		return bad;
	}
	/** An HTTP request refused with its status (400, or 501 for what the reader does not
	 * implement): answered, then the connection closes. */
	result_type BadRequest(const char* why, int status = 400)
	{
		Bad(why, true);
		m_httpRefusal = status;
		return bad;
	}
	/** At the start of a message: a whole short activation in [p, end) of
	 * the common form (a one-byte method, a target without a state name, no
	 * headers, a plain body kept in m_code) is taken in one step, with the
	 * same effects as taking it byte by byte. False, and nothing changed,
	 * when the bytes are of any other form or the message is not all there. */
	bool ParseShortActivation(QELMsgIn& msg, const char* p, const char* end, const char** next, result_type& r);
	result_type EndOfHeaders(QELMsgIn& msg);
	/** An HTTP request's headers are whole: one Host (none only in HTTP/1.0),
	 * and whether its connection closes after the answer. */
	result_type CheckHttpHeaders(QELMsgIn& msg);
	/** A CR or LF ends an HTTP request line: the version is 1.x (a bare CR is
	 * refused by the state that follows). */
	result_type EndOfRequestLine(QELMsgIn& msg, unsigned char c);
	result_type StartBody(QELMsgIn& msg);
	/** The compressed body of a complete message is inflated: an activation's
	 * into its message text when bodies go there (see SetBodyIntoText), else
	 * into m_code. The inflated bytes are held against the cap as they come
	 * out, and inflating stops once more than maxInflatedLength came out (a
	 * chunk at most past it), which also refuses the host's compressed
	 * bodies for a while (QELPeerHost::InflatedPastLimit). complete (with
	 * QELMsgIn::m_bodyRefused when the cap has no room for it) or bad. */
	result_type InflateBody(QELMsgIn& msg);
	/** Appends n bytes to s, a name, the URL or a header of the record: bad
	 * past the line bound (tooLong) or when its memory would pass the cap,
	 * which is held before the buffer grows. */
	result_type AppendLine(QELMsgIn& msg, std::string& s, const char* p, std::size_t n, const char* tooLong)
	{
		const std::size_t need = s.size() + n;
		if (need <= s.capacity() && (int64_t)need <= QELNetLimits::Get().maxLineLength)
		{
			// a method is one byte: no copy of a run for it
			if (n == 1)
				s.push_back(*p);
			else
				s.append(p, n);
			return needs_more;
		}
		return GrowLine(msg, s, p, n, tooLong);
	}
	/** AppendLine when s must grow (or passes the bound). */
	result_type GrowLine(QELMsgIn& msg, std::string& s, const char* p, std::size_t n, const char* tooLong);
	/** Room for one more header, held against the cap before it grows. */
	result_type AddHeader(QELMsgIn& msg, unsigned char c);
	/** Body bytes read so far, in m_code or in the message text. */
	std::size_t BodySize(const QELMsgIn& msg) const;
	int64_t BodyBytes(const QELMsgIn& msg) const { return BodyBytesOf(msg); }
	/** Holds the record as it will be once m_code takes n more bytes. */
	bool HoldCodeGrowth(const QELMsgIn& msg, std::size_t n);
	/** Holds the head and body buffers as they are now; false when the cap refuses it. */
	bool HoldRecord(const QELMsgIn& msg) { return m_budget.Hold(m_headBytes + BodyBytes(msg)); }
	/** Appends n body bytes to the message text. False when the cap refuses the room. */
	bool AppendToText(QELMsgIn& msg, const char* p, std::size_t n);
	/** Makes room in the message text for n more body bytes, as AppendToText. */
	bool ReserveText(QELMsgIn& msg, std::size_t n);

	state m_state = method_start;
	/** The message is an HTTP request (its request line is read): its lines
	 * are read as RFC 9112 has them, and what is not refused answered. */
	bool m_http = false;
	/** Bytes of "HTTP/" read in http_version. */
	int m_versionChars = 0;
	bool m_compressed = false;
	bool m_lengthDigits = false;
	bool m_bodyIntoText = false;
	/** The body being read goes into the message text. */
	bool m_toText = false;
	const char* m_error = "";
	bool m_overLimit = false;
	int m_httpRefusal = 0;
	/** HeadBytesOf the record, kept as its buffers grow. */
	int64_t m_headBytes = 0;
	QELNetBufferBudget m_budget;
};

/** Counts the HTTP responses in what a connection's scripts send it as raw
 * bytes (to the file "http"), in the order sent: a connection whose request
 * asked to be closed closes once its answer is whole, not in the middle of
 * it. A response is its status line and headers, then a body of its
 * Content-Length, in as many sends as the scripts make of it; a status of
 * 1xx (but 101) is not the final one. A response without a length (or with
 * a transfer coding) is taken to end with the send that holds its head, and
 * bytes that are not a response count as one. Not thread-safe. */
class QELHttpReplyCounter
{
public:
	/** The most bytes of a head kept while it arrives in pieces. */
	enum : std::size_t { MaxHeadBytes = 65536 };
	/** The bytes of one send: the final responses they complete. */
	int Add(const char* data, std::size_t n);
	/** A 101 was sent: what follows is another protocol, not counted. */
	bool Switched() const { return m_switched; }

private:
	/** A response's head is whole in m_head, n bytes of the send follow it:
	 * the final responses it completes (0 or 1), with the bytes of those n
	 * its body takes in used. */
	int EndOfHead(std::size_t n, std::size_t& used);

	std::string m_head;
	int64_t m_bodyLeft = 0;
	bool m_inHead = false;
	bool m_switched = false;
};

/** The finished wire bytes of one outgoing message. */
class QELMsgOut : public KelmEngine::intrusive_ptr_thread_safe_base
{
public:
	QELMsgOut() = default;
	~QELMsgOut() override = default;
	QELMsgOut(const QELMsgOut&) = delete;
	QELMsgOut& operator=(const QELMsgOut&) = delete;
	static void* operator new(std::size_t size);
	static void operator delete(void* p);

	std::string m_data;
	/** Messages whose bytes m_data holds: a connection appends later small
	 * messages to a batch it made itself while that batch waits for the socket. */
	uint32_t m_messages = 1;
	bool m_batch = false;
	/** Bytes of this buffer its connection counts against its peer's host
	 * (see QELConnectionLedger); under the connection's send lock. */
	int64_t m_counted = 0;
};
typedef boost::intrusive_ptr<QELMsgOut> QELMsgOut_ptr;

/** Writes one message into a QELMsgOut. */
class CQELMsgOut_gen
{
public:
	explicit CQELMsgOut_gen(QELMsgOut& out) : m_out(out.m_data) {}
	/** Appends to out (a connection's outgoing buffer). */
	explicit CQELMsgOut_gen(std::string& out) : m_out(out) {}

	/** method: exactly two bytes, or null for the default ("A " or 0xFF 0x20). */
	void AddFirstLine(const QELFileName& file, int fileId, const char* method = nullptr);
	void AddFirstLine(const char* first, const char* second);
	void AddHeaderPair(const char* name, const char* value);
	/** length < 0: zero-terminated. level != 0 deflates the body. */
	void AddBody(const char* data, int length, int level);
	/** What AddBody writes before an uncompressed body of length bytes. */
	void AddBodyLength(int length);
	/** text must be "msg={...}"; the part between the braces becomes the body. */
	void AddMsgBody(const char* text, int length, int level);
	/** The part of "msg={...}" between the braces; false for any other text.
	 * length < 1: zero-terminated. */
	static bool MsgBodyOf(const char* text, int length, const char*& body, int& bodyLength);
	/** Room for ShortHead. */
	enum : std::size_t { ShortHeadBytes = 256 };
	/** What AddFirstLine(file, fileId) and then AddBodyLength(bodyLength)
	 * append, written to head (ShortHeadBytes of room); its size, or 0 when
	 * it does not fit (nothing of it is then of use). */
	static std::size_t ShortHead(char* head, const QELFileName& file, int fileId, int bodyLength);

	static std::atomic<bool> g_enable_ansi_mode; // set by scripts of any thread

private:
	/** The decimal length and the colon of an uncompressed body. */
	void AppendLength(int length);

	std::string& m_out;
};

} // namespace QEL
