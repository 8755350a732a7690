#pragma once
// Little-endian fields, 32-bit varints (7 bits a byte, at most 5 bytes) and run pairs shared
// by region files and remote chunk data. The reader checks every read against its bytes.
#include <cstdint>
#include <cstring>
#include <string>

namespace KelmEngine
{
	class BlockByteWriter
	{
	public:
		std::string m_bytes;
		void U16(uint16_t v) { Raw(&v, 2); }
		void U32(uint32_t v) { Raw(&v, 4); }
		void Raw(const void* p, size_t n) { m_bytes.append(static_cast<const char*>(p), n); }
		void Varint(uint32_t v)
		{
			while (v >= 0x80)
			{
				m_bytes.push_back(static_cast<char>((v & 0x7F) | 0x80));
				v >>= 7;
			}
			m_bytes.push_back(static_cast<char>(v));
		}
		void Payload(const std::string& payload)
		{
			Varint(static_cast<uint32_t>(payload.size()));
			m_bytes += payload;
		}
		/** writes the field at offset again (a size known only at the end) */
		void PatchU32(size_t offset, uint32_t v) { std::memcpy(&m_bytes[offset], &v, 4); }
		/** values[0..count) as run pairs: value, then the run's length - 1 */
		template <typename T>
		void Runs(const T* values, size_t count)
		{
			size_t i = 0;
			while (i < count)
			{
				size_t j = i + 1;
				while (j < count && values[j] == values[i])
					++j;
				Varint(static_cast<uint32_t>(values[i]));
				Varint(static_cast<uint32_t>(j - i - 1));
				i = j;
			}
		}
	};

	class BlockByteReader
	{
	public:
		BlockByteReader(const uint8_t* data, size_t size) : m_p(data), m_size(size) {}
		bool AtEnd() const { return m_pos >= m_size; }
		size_t Remaining() const { return m_size - m_pos; }
		bool U16(uint16_t& v) { return Raw(&v, 2); }
		bool U32(uint32_t& v) { return Raw(&v, 4); }
		bool Raw(void* out, size_t n)
		{
			if (n > Remaining())
				return false;
			std::memcpy(out, m_p + m_pos, n);
			m_pos += n;
			return true;
		}
		/** at most 5 bytes (32-bit values) */
		__attribute__((always_inline)) bool Varint(uint32_t& v)
		{
			// always inline for the one-byte values that lists of block indices are mostly made of
			if (m_pos < m_size && !(m_p[m_pos] & 0x80))
			{
				v = m_p[m_pos++];
				return true;
			}
			return LongVarint(v);
		}
		/** Varint of any length */
		bool LongVarint(uint32_t& v)
		{
			v = 0;
			for (int i = 0; i < 5; ++i)
			{
				if (AtEnd())
					return false;
				const uint8_t b = m_p[m_pos++];
				v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
				if (!(b & 0x80))
					return true;
			}
			return false;
		}
		/** the bytes not read yet */
		const uint8_t* Data() const { return m_p + m_pos; }
		/** a sub-reader over the next n bytes */
		bool Sub(size_t n, BlockByteReader& out)
		{
			if (n > Remaining())
				return false;
			out = BlockByteReader(m_p + m_pos, n);
			m_pos += n;
			return true;
		}

	private:
		const uint8_t* m_p;
		size_t m_size;
		size_t m_pos = 0;
	};
}
