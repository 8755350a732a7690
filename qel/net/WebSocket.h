#pragma once
// WebSocket framing (RFC 6455) for connections in WebSocket mode: a byte
// buffer with read and write positions, one frame, a reader that turns
// received bytes into frames (headers may be split across reads, several
// frames may share one read) and a writer that frames outgoing payloads.
#include "qel/net/QELNetCommon.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QEL
{
namespace WebSocket
{
/** Growable bytes with a read and a write position; reads past the stored
 * bytes yield 0 and never touch memory beyond them. */
class ByteBuffer
{
public:
	explicit ByteBuffer(uint32_t capacity = 4096);
	ByteBuffer(const uint8_t* bytes, uint32_t length);
	virtual ~ByteBuffer() = default;

	void clear();
	/** clear, and gives the memory back. */
	void release();
	uint32_t size() const { return (uint32_t)m_buf.size(); }
	int32_t bytesRemaining() const { return (int32_t)((int64_t)m_buf.size() - (int64_t)m_rpos); }
	uint32_t capacity() const { return (uint32_t)m_buf.capacity(); }
	void reserve(uint32_t n);
	void resize(uint32_t n);

	uint8_t get();
	uint8_t get(uint32_t index) const;
	void getBytes(uint8_t* dest, uint32_t n);
	uint32_t getInt(uint32_t index) const;
	/** The stored bytes from the read position on (null when none). */
	const uint8_t* readPointer() const { return m_rpos < m_buf.size() ? m_buf.data() + m_rpos : nullptr; }
	void skip(uint32_t n) { m_rpos += n; }

	void put(uint8_t b);
	void putChar(char c) { put((uint8_t)c); }
	void put(uint8_t b, uint32_t index);
	void putInt(uint32_t value, uint32_t index);
	void putBytes(const uint8_t* bytes, uint32_t n);
	void put(const ByteBuffer& other);
	/** Exchanges the stored bytes with bytes; both positions go to 0 and the
	 * write position to the end of what the buffer now holds. */
	void swapBytes(std::vector<uint8_t>& bytes);

	bool equals(const ByteBuffer& other) const { return m_buf == other.m_buf; }
	void setName(const std::string& name) { m_name = name; }
	const std::string& getName() const { return m_name; }
	uint32_t getReadPos() const { return m_rpos; }
	uint32_t getWritePos() const { return m_wpos; }
	const std::vector<uint8_t>& bytes() const { return m_buf; }

private:
	uint32_t m_rpos = 0;
	uint32_t m_wpos = 0;
	std::vector<uint8_t> m_buf;
	std::string m_name;
};

enum Opcode
{
	Op_Continuation = 0,
	Op_Text = 1,
	Op_Binary = 2,
	Op_Close = 8,
	Op_Ping = 9,
	Op_Pong = 10,
};

class WebSocketFrame
{
public:
	/** The payload's buffer grows with the frames that come (a connection
	 * that never speaks WebSocket holds none). */
	WebSocketFrame() : m_payload(0) {}
	void reset();
	uint8_t getHeader() const { return m_header; }
	void setHeader(uint8_t header) { m_header = header; }
	int getOpcode() const { return m_header & 0x0F; }
	void setOpcode(int op) { m_header = (uint8_t)((m_header & 0xF0) | (op & 0x0F)); }
	bool isFin() const { return (m_header & 0x80) != 0; }
	bool isMasked() const { return m_masked; }
	void setMask(const uint8_t* bytes, uint32_t n);
	void setMask(const std::vector<uint8_t>& mask) { setMask(mask.data(), (uint32_t)mask.size()); }
	/** Moves min(n, remaining) bytes from the buffer's read position into the payload. */
	void append(ByteBuffer& buffer, uint32_t n);
	/** Appends every unread payload byte, unmasked, to out. */
	void loadData(std::vector<char>& out);
	ByteBuffer& getPayload() { return m_payload; }
	bool assertValid() const { return true; }

private:
	uint8_t m_header = 0x80;
	bool m_masked = false;
	ByteBuffer m_payload;
	std::vector<uint8_t> m_mask;
};

/** Turns received bytes into frames. Keeps its place between reads: a header
 * or a payload may continue in the next read. */
class WebSocketReader
{
public:
	enum Status
	{
		Status_None = 0,      // no frame yet (or a header still incomplete)
		Status_Complete = 1,  // getFrame() holds a whole frame
		Status_Incomplete = 2 // the payload continues in the next read
	};

	/** A buffer holding a copy of the first length bytes. */
	static ByteBuffer load(const char* data, int length);
	/** false when the buffer has no remaining bytes, else parseFrame. */
	bool parse(ByteBuffer& buffer);
	/** Reads header and payload bytes until a frame completes or the buffer is
	 * used up. The frames of a fragmented message (a first frame without FIN,
	 * then continuations) are joined: the last one completes as one frame
	 * of the first frame's opcode holding the whole payload, unmasked;
	 * control frames between them complete on their own.
	 * false for a refused frame; getCloseCode() then tells the close code
	 * the peer should be sent: 1002 for a protocol error (a reserved opcode
	 * or reserved bit, a continuation without a message or a new message
	 * before the last one ended, a control frame fragmented or above 125
	 * bytes, an unmasked frame where masks are required), 1009 for a message
	 * above the limit or payloads of all peers above their memory cap. */
	bool parseFrame(ByteBuffer& buffer);
	/** Continues the payload of the current frame. */
	bool append(ByteBuffer& buffer) { return parseFrame(buffer); }
	WebSocketFrame& getFrame() { return m_frame; }
	int getStatus() const { return m_status; }
	/** Ready for the next frame. */
	void reset();
	/** Largest payload accepted (of a fragmented message: all its frames
	 * together); defaults to the network limit. */
	void setMaxPayloadLength(int64_t n) { m_maxPayload = n; }
	/** On (the default, as a server reads a client's frames): an unmasked
	 * frame is a protocol error. */
	void setRequireMask(bool on) { m_requireMask = on; }
	/** The close code of the last refused frame (0 before any). */
	int getCloseCode() const { return m_closeCode; }
	/** Largest payload of a control frame (close, ping, pong). */
	enum : int { MaxControlPayload = 125 };
	enum : int { Close_ProtocolError = 1002, Close_InvalidText = 1007, Close_TooBig = 1009 };
	/** What the payload holds of its peer's share of the cap. */
	QELNetBufferBudget& getBudget() { return m_budget; }

private:
	enum State
	{
		header_start,
		payload_length,
		extended_length,
		mask_key,
		payload,
	};
	bool HeaderDone();
	bool LengthAllowed() const;
	bool Refuse(int code)
	{
		m_closeCode = code;
		return false;
	}
	/** A frame's last byte arrived: completes it, or keeps a fragment of a
	 * message and waits for the next frame. false when the message would
	 * pass the cap. */
	bool FrameDone();
	/** Holds the frame's payload and the message in progress; with n, as
	 * the payload will be once it takes n more bytes. */
	bool HoldBytes(std::size_t n = 0);

	int64_t m_payloadLength = 0; // payload bytes still to come
	int m_cursor = 0;            // extended-length or mask bytes still to read
	State m_state = header_start;
	uint8_t m_extensionBits = 0;
	uint8_t m_mask[4] = {0, 0, 0, 0};
	bool m_masked = false;
	WebSocketFrame m_frame;
	int m_status = Status_None;
	int64_t m_maxPayload = -1;
	bool m_requireMask = true;
	int m_closeCode = 0;
	/** The opcode of the fragmented message in progress (0: none). */
	int m_messageOpcode = 0;
	/** Its unmasked payload so far. */
	std::vector<uint8_t> m_message;
	/** The payload's bytes and the message's, held against the cap of all peers. */
	QELNetBufferBudget m_budget;
};

/** Whether the bytes are UTF-8 as a text message must be (RFC 3629: no
 * overlong forms, surrogates or code points past U+10FFFF). */
bool IsValidUtf8(const char* data, std::size_t n);
/** Whether a close frame may carry this status code: one defined for the
 * protocol (1000 to 1003, 1007 to 1014) or one of applications (3000 to
 * 4999); 1005 and 1006 are never sent, the rest are reserved. */
bool IsValidCloseCode(int code);

class WebSocketWriter
{
public:
	WebSocketWriter() : m_staging(0), m_output(0) {}
	/** Appends one unmasked frame carrying the bytes to out. */
	void generate(const char* data, int length, std::vector<char>& out, int opcode = Op_Text);
	void generateWholeFrame(WebSocketFrame& frame, ByteBuffer& out);
	void generateHeaderBytes(WebSocketFrame& frame, ByteBuffer& out);
	void reset();
	bool assertFrameValid() const { return true; }

private:
	WebSocketFrame m_frame;
	ByteBuffer m_staging;
	ByteBuffer m_output;
};
} // namespace WebSocket
} // namespace QEL
