#pragma once
// Bounded little-endian access to the bytes of a mask file open in a CKelmFile: every read
// checks the bytes left first, so a damaged file never moves the position past its end.
#include "io/KelmFile.h"

#include <climits>
#include <cstdint>
#include <cstring>

namespace KelmTerrain
{
	class MaskFileBytes
	{
	public:
		explicit MaskFileBytes(KelmEngine::CKelmFile& file) : m_file(file) {}

		size_t Remaining() const
		{
			const uint64_t size = m_file.getSize(), pos = m_file.getPos();
			return m_file.getBuffer() == nullptr || pos >= size ? 0 : static_cast<size_t>(size - pos);
		}
		int RemainingInt() const { return Remaining() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(Remaining()); }
		const uint8_t* Here() const { return reinterpret_cast<const uint8_t*>(m_file.getBuffer()) + m_file.getPos(); }
		/** the caller checked Remaining first */
		void Skip(size_t n) { m_file.seek(static_cast<int>(m_file.getPos() + n)); }

		bool Word(uint32_t& out)
		{
			if (!PeekWord(out))
				return false;
			Skip(4);
			return true;
		}
		bool PeekWord(uint32_t& out) const
		{
			if (Remaining() < 4)
				return false;
			const uint8_t* p = Here();
			out = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
			return true;
		}

	private:
		KelmEngine::CKelmFile& m_file;
	};

	/** writes one little-endian word */
	inline bool WriteMaskFileWord(KelmEngine::CKelmFile& file, uint32_t v)
	{
		const uint8_t bytes[4] = { static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24) };
		return file.write(bytes, 4) == 4;
	}
}
