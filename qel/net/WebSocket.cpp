/*
 * Stores bytes, parses received WebSocket frames and builds outgoing ones. parseFrame is a state
 * machine whose state lives in the reader, so one read may end inside a header or payload and the
 * next carries on there. HeaderDone and FrameDone end those two stages; fragments gather unmasked
 * in m_message until the final one is swapped into m_frame. Payload memory is reported to m_budget
 * along the way. After a complete frame the caller takes its bytes and calls reset before parsing
 * on. The writer stages bytes, wraps them in a frame and appends the result to the caller's
 * vector.
 */
#include "qel/net/WebSocket.h"

#include "qel/net/QELNetCommon.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cstring>

namespace QEL
{
namespace WebSocket
{
// ---------------------------------------------------------------------------
// ByteBuffer

ByteBuffer::ByteBuffer(uint32_t capacity) { m_buf.reserve(capacity); }

ByteBuffer::ByteBuffer(const uint8_t* bytes, uint32_t length)
{
	if (bytes && length)
		m_buf.assign(bytes, bytes + length);
	m_wpos = length;
}

void ByteBuffer::clear()
{
	m_rpos = m_wpos = 0;
	m_buf.clear();
}

void ByteBuffer::release()
{
	m_rpos = m_wpos = 0;
	std::vector<uint8_t>().swap(m_buf);
}

void ByteBuffer::reserve(uint32_t n)
{
	if (n > m_buf.capacity())
		m_buf.reserve(n);
}

void ByteBuffer::resize(uint32_t n)
{
	m_buf.resize(n, 0);
	// The contents stay, but writing starts over: after resize(10), put overwrites byte 0 instead
	// of appending an eleventh.
	m_rpos = m_wpos = 0;
}

uint8_t ByteBuffer::get()
{
	const uint8_t b = m_rpos < m_buf.size() ? m_buf[m_rpos] : 0;
	// The position moves even past the end, so bytesRemaining can turn negative; callers therefore
	// test for <= 0 rather than == 0.
	++m_rpos;
	return b;
}

uint8_t ByteBuffer::get(uint32_t index) const { return index < m_buf.size() ? m_buf[index] : 0; }

void ByteBuffer::getBytes(uint8_t* dest, uint32_t n)
{
	for (uint32_t i = 0; i < n; ++i)
		dest[i] = get();
}

uint32_t ByteBuffer::getInt(uint32_t index) const
{
	// The sum is taken in 64 bits because an index near the top of uint32_t would wrap to a small
	// number and pass the check.
	if ((uint64_t)index + 4 > m_buf.size())
		return 0;
	uint32_t v;
	// memcpy works at an unaligned index; the value is read in the host's byte order, as putInt
	// writes it.
	std::memcpy(&v, m_buf.data() + index, 4);
	return v;
}

void ByteBuffer::put(uint8_t b)
{
	if (m_wpos >= m_buf.size())
		m_buf.resize((std::size_t)m_wpos + 1, 0);
	m_buf[m_wpos++] = b;
}

void ByteBuffer::put(uint8_t b, uint32_t index)
{
	if (index >= m_buf.size())
		return;
	m_buf[index] = b;
	m_wpos = index + 1;
}

void ByteBuffer::putInt(uint32_t value, uint32_t index)
{
	if ((uint64_t)index + 4 > m_buf.size())
		return;
	std::memcpy(m_buf.data() + index, &value, 4);
	m_wpos = index + 4;
}

void ByteBuffer::putBytes(const uint8_t* bytes, uint32_t n)
{
	if (n == 0)
		return;
	if ((std::size_t)m_wpos + n > m_buf.size())
		m_buf.resize((std::size_t)m_wpos + n, 0);
	std::memcpy(m_buf.data() + m_wpos, bytes, n);
	m_wpos += n;
}

// Copies the other buffer's whole contents, including bytes it has already read.
void ByteBuffer::put(const ByteBuffer& other) { putBytes(other.m_buf.data(), (uint32_t)other.m_buf.size()); }

void ByteBuffer::swapBytes(std::vector<uint8_t>& bytes)
{
	m_buf.swap(bytes);
	m_rpos = 0;
	m_wpos = (uint32_t)m_buf.size();
}

// ---------------------------------------------------------------------------
// WebSocketFrame

void WebSocketFrame::reset()
{
	// FIN set and opcode 0: setOpcode keeps the upper four bits, so a frame given an opcode after
	// reset is a final one.
	m_header = 0x80;
	m_masked = false;
	// a large payload's memory goes back; a small one's is reused
	if (m_payload.capacity() > 65536)
		m_payload.release();
	else
		m_payload.clear();
	m_mask.clear();
}

void WebSocketFrame::setMask(const uint8_t* bytes, uint32_t n)
{
	m_mask.assign(bytes, bytes + n);
	m_masked = !m_mask.empty();
}

void WebSocketFrame::append(ByteBuffer& buffer, uint32_t n)
{
	const int32_t remaining = buffer.bytesRemaining();
	if (remaining <= 0)
		return;
	if (n > (uint32_t)remaining)
		n = (uint32_t)remaining;
	// putBytes grows the payload geometrically: a payload that arrives in
	// many reads is assembled in linear time (the reader checked its length
	// against the limit before the first byte)
	m_payload.putBytes(buffer.readPointer(), n);
	buffer.skip(n);
}

void WebSocketFrame::loadData(std::vector<char>& out)
{
	const int32_t n = m_payload.bytesRemaining();
	if (n <= 0)
		return;
	const uint8_t* p = m_payload.readPointer();
	out.reserve(out.size() + (std::size_t)n);
	for (int32_t i = 0; i < n; ++i)
		out.push_back((char)(m_masked && m_mask.size() == 4 ? p[i] ^ m_mask[i & 3] : p[i]));
	// Marks the payload as read, so a second call appends nothing.
	m_payload.skip((uint32_t)n);
}

// ---------------------------------------------------------------------------
// WebSocketReader

ByteBuffer WebSocketReader::load(const char* data, int length)
{
	return ByteBuffer((const uint8_t*)data, length > 0 ? (uint32_t)length : 0);
}

bool WebSocketReader::parse(ByteBuffer& buffer)
{
	if (buffer.bytesRemaining() <= 0)
		return false;
	return parseFrame(buffer);
}

// A fragmented message in progress survives this: m_message and m_messageOpcode are kept, so a
// ping can complete and be reset between two fragments.
void WebSocketReader::reset()
{
	m_status = Status_None;
	m_payloadLength = 0;
	m_cursor = 0;
	m_state = header_start;
	m_masked = false;
}

// The limit is of a whole message: a continuation adds to what its message
// holds already.
bool WebSocketReader::LengthAllowed() const
{
	const int64_t limit = m_maxPayload >= 0 ? m_maxPayload : (int64_t)QELNetLimits::Get().maxFrameLength;
	// With a limit of 100 and 60 bytes held, a continuation of 50 is refused because 50 > 40. A
	// control frame between fragments counts from 0.
	const int64_t held = m_frame.getOpcode() == Op_Continuation ? (int64_t)m_message.size() : 0;
	return m_payloadLength <= limit - held;
}

bool WebSocketReader::HoldBytes(std::size_t n)
{
	const ByteBuffer& payload = m_frame.getPayload();
	const std::size_t need = (std::size_t)payload.size() + n;
	const std::size_t capacity = payload.capacity();
	// Predicts the vector's growth by doubling so the budget is asked before memory is taken: with
	// 65536 bytes full and 1000 more to come, need is 66536 and grown is 131072.
	const std::size_t grown = n == 0 || need <= capacity ? capacity : std::max(need, 2 * capacity);
	return m_budget.Hold((int64_t)(grown + m_message.capacity()));
}

// After the length (and mask) are known: a frame without payload is complete.
bool WebSocketReader::HeaderDone()
{
	if (!LengthAllowed())
		return Refuse(Close_TooBig);
	if (m_masked)
		m_frame.setMask(m_mask, 4);
	if (m_payloadLength == 0)
		return FrameDone();
	// Reserves at most 64 KB up front, whatever length the header declares; beyond that, memory
	// grows with the bytes that really arrive.
	m_frame.getPayload().reserve((uint32_t)(m_payloadLength < 65536 ? m_payloadLength : 65536));
	m_state = payload;
	m_status = Status_Incomplete;
	return true;
}

bool WebSocketReader::FrameDone()
{
	m_state = header_start;
	const int op = m_frame.getOpcode();
	// Control frames and unfragmented messages complete here still masked, and loadData unmasks
	// them. Neither touches m_message.
	if (op >= Op_Close || (m_frame.isFin() && op != Op_Continuation))
	{
		m_status = Status_Complete;
		return true;
	}
	// a fragment: its unmasked bytes join the message, held before it grows
	if (op != Op_Continuation)
		m_messageOpcode = op;
	ByteBuffer& payload = m_frame.getPayload();
	const int32_t remaining = payload.bytesRemaining();
	const std::size_t n = remaining > 0 ? (std::size_t)remaining : 0;
	const std::size_t need = m_message.size() + n;
	if (need > m_message.capacity())
	{
		const std::size_t capacity = std::max(need, 2 * m_message.capacity());
		if (!m_budget.Hold((int64_t)(payload.capacity() + capacity)))
			return Refuse(Close_TooBig);
		m_message.reserve(capacity);
	}
	const uint8_t* p = payload.readPointer();
	// The mask index restarts at 0 for this fragment, since each frame brings its own mask.
	for (std::size_t i = 0; i < n; ++i)
		m_message.push_back(m_masked ? (uint8_t)(p[i] ^ m_mask[i & 3]) : p[i]);
	// Must be read before the reset below, which sets the header back to 0x80 and would make a
	// middle fragment look final.
	const bool fin = m_frame.isFin();
	m_frame.reset();
	if (!fin)
	{
		// Not complete, so the loop in parseFrame goes on to the next frame in the same buffer.
		m_status = Status_None;
		return HoldBytes() || Refuse(Close_TooBig);
	}
	// the last frame: the whole message completes as one unmasked frame
	m_frame.setHeader((uint8_t)(0x80 | m_messageOpcode));
	// Hands the joined bytes over without copying. The frame's reset cleared its mask flag, so
	// loadData won't unmask them a second time.
	m_frame.getPayload().swapBytes(m_message);
	m_message.clear();
	if (m_message.capacity() > 65536)
		std::vector<uint8_t>().swap(m_message);
	m_messageOpcode = 0;
	m_status = Status_Complete;
	HoldBytes();
	return true;
}

bool WebSocketReader::parseFrame(ByteBuffer& buffer)
{
	// A complete frame stops the loop and leaves the bytes after it in the buffer; until reset is
	// called, further calls return true without reading.
	while (buffer.bytesRemaining() > 0 && m_status != Status_Complete)
	{
		switch (m_state)
		{
		case header_start:
		{
			const uint8_t b = buffer.get();
			// For example, 0x01 opens a fragmented text message, 0x00 continues it and 0x80 ends
			// it, while 0x81 is a text message in a single frame.
			const int op = b & 0x0F;
			const bool fin = (b & 0x80) != 0;
			// no extension was negotiated: a reserved bit is a protocol error
			if ((b & 0x70 & ~m_extensionBits) != 0)
				return Refuse(Close_ProtocolError);
			if (op != Op_Continuation && op != Op_Text && op != Op_Binary && op != Op_Close && op != Op_Ping && op != Op_Pong)
				return Refuse(Close_ProtocolError);
			// control frames are never fragmented; a continuation belongs to a
			// message begun, and a new message waits for the last one's end
			if (op >= Op_Close ? !fin : (op == Op_Continuation) != (m_messageOpcode != 0))
				return Refuse(Close_ProtocolError);
			m_frame.reset();
			HoldBytes();
			m_frame.setHeader((uint8_t)((b & 0x80) | (b & 0x70 & m_extensionBits) | op));
			m_status = Status_None;
			m_state = payload_length;
			break;
		}
		case payload_length:
		{
			const uint8_t b = buffer.get();
			m_masked = (b & 0x80) != 0;
			m_payloadLength = b & 0x7F;
			if (!m_masked && m_requireMask)
				return Refuse(Close_ProtocolError);
			if (m_frame.getOpcode() >= Op_Close && m_payloadLength > MaxControlPayload)
				return Refuse(Close_ProtocolError);
			// 126 and 127 announce a length in the next 2 or 8 bytes. Control frames can't get
			// here, as the check above refuses anything over 125.
			if (m_payloadLength == 126 || m_payloadLength == 127)
			{
				m_cursor = m_payloadLength == 126 ? 2 : 8;
				m_payloadLength = 0;
				m_state = extended_length;
			}
			else if (m_masked)
			{
				m_cursor = 4;
				m_state = mask_key;
			}
			else if (!HeaderDone())
				return false;
			break;
		}
		case extended_length:
		{
			const uint8_t b = buffer.get();
			// a length above the limit is refused as soon as it shows
			if (m_payloadLength > ((int64_t)1 << 47))
				return Refuse(Close_TooBig);
			// Big-endian: the bytes 0x01 0x2C give 1, then 256 + 44 = 300. The check before the
			// shift keeps the value from overflowing into the sign bit.
			m_payloadLength = (m_payloadLength << 8) | b;
			if (--m_cursor == 0)
			{
				// refuse an oversize frame as soon as its length is known
				if (!LengthAllowed())
					return Refuse(Close_TooBig);
				if (m_masked)
				{
					m_cursor = 4;
					m_state = mask_key;
				}
				else if (!HeaderDone())
					return false;
			}
			break;
		}
		case mask_key:
			// m_cursor counts down from 4, so the key fills indexes 0 to 3 even when it is split
			// across reads.
			m_mask[4 - m_cursor] = buffer.get();
			if (--m_cursor == 0 && !HeaderDone())
				return false;
			break;
		case payload:
		{
			const int32_t r = buffer.bytesRemaining();
			const uint32_t n = (uint32_t)(r < m_payloadLength ? r : m_payloadLength);
			// the cap of all peers is checked before the payload grows
			if (!HoldBytes(n))
				return Refuse(Close_TooBig);
			m_frame.append(buffer, n);
			// Reports again with the capacity the payload really has now, replacing the estimate
			// made before the append.
			HoldBytes();
			m_payloadLength -= n;
			if (m_payloadLength <= 0)
			{
				if (!FrameDone())
					return false;
			}
			else
				m_status = Status_Incomplete;
			break;
		}
		}
	}
	return true;
}

// ---------------------------------------------------------------------------
// what text and close frames must hold

bool IsValidUtf8(const char* data, std::size_t n)
{
	const char* p = data;
	const char* end = data + n;
	while (p < end)
	{
		// runs of ASCII eight bytes a step
		while (end - p >= 8)
		{
			uint64_t w;
			std::memcpy(&w, p, sizeof(w));
			// A set top bit in one of the eight bytes marks non-ASCII; the steps below then go
			// character by character until past it.
			if ((w & 0x8080808080808080ull) != 0)
				break;
			p += 8;
		}
		if (p < end && (unsigned char)*p < 0x80)
		{
			++p;
			continue;
		}
		if (p < end && KelmEngine::StringHelper::DecodeUTF8Char(p, end) < 0)
			return false;
	}
	return true;
}

bool IsValidCloseCode(int code)
{
	// 1004, 1015 and 2999, for instance, are refused.
	return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

// ---------------------------------------------------------------------------
// WebSocketWriter

void WebSocketWriter::reset()
{
	m_frame.reset();
	m_staging.clear();
	m_output.clear();
}

void WebSocketWriter::generateHeaderBytes(WebSocketFrame& frame, ByteBuffer& out)
{
	out.put(frame.getHeader());
	// Takes the shortest length form: 125 fits in one byte, 300 becomes 126, 1, 44, and 65536
	// needs 127 and eight bytes, highest first. The mask bit stays clear.
	const uint64_t n = frame.getPayload().size();
	if (n < 126)
		out.put((uint8_t)n);
	else if (n < 65536)
	{
		out.put(126);
		out.put((uint8_t)(n >> 8));
		out.put((uint8_t)n);
	}
	else
	{
		out.put(127);
		for (int i = 7; i >= 0; --i)
			out.put((uint8_t)(n >> (8 * i)));
	}
}

void WebSocketWriter::generateWholeFrame(WebSocketFrame& frame, ByteBuffer& out)
{
	generateHeaderBytes(frame, out);
	out.put(frame.getPayload());
}

void WebSocketWriter::generate(const char* data, int length, std::vector<char>& out, int opcode)
{
	reset();
	m_frame.setOpcode(opcode);
	// A negative length means a null-terminated string. Null data or zero length still produces a
	// frame, with an empty payload.
	if (data && length < 0)
		length = (int)std::strlen(data);
	if (data && length > 0)
		m_staging.putBytes((const uint8_t*)data, (uint32_t)length);
	m_frame.append(m_staging, m_staging.size());
	generateWholeFrame(m_frame, m_output);
	const uint8_t* p = m_output.readPointer();
	// Appends after whatever out already holds, so several frames can be queued in one vector.
	if (p)
		out.insert(out.end(), (const char*)p, (const char*)p + m_output.bytesRemaining());
}
} // namespace WebSocket
} // namespace QEL
