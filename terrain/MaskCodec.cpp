/*
 * Packs byte masks behind a header of two little-endian 32-bit words, and unpacks them. A mask of
 * one repeated value takes 9 bytes: the word 1, the length and the value; others store the length
 * twice, then the raw bytes. Both directions return a pointer into the same static buffer, so a
 * result must be used or copied before the next call.
 */
#include "terrain/MaskCodec.h"

#include "util/Logger.h"

#include <cstring>

namespace KelmTerrain
{
	namespace
	{
		uint8_t* MaskCodecBuffer()
		{
			static uint8_t s_buffer[MAX_ENCODED_MASK_BYTES + 8];
			return s_buffer;
		}

		void MaskCodecPutWord(uint8_t* p, int32_t v)
		{
			const uint32_t u = static_cast<uint32_t>(v);
			p[0] = static_cast<uint8_t>(u);
			p[1] = static_cast<uint8_t>(u >> 8);
			p[2] = static_cast<uint8_t>(u >> 16);
			p[3] = static_cast<uint8_t>(u >> 24);
		}

		int32_t MaskCodecWord(const uint8_t* p)
		{
			return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
		}
	}

	void EncodeMaskBuffer(const uint8_t* bytes, int n, uint8_t** out, int* outSize)
	{
		uint8_t* buffer = MaskCodecBuffer();
		// Lengths up to 1 take the uniform form, so a raw header never starts with 1, the word
		// that marks that form.
		bool allEqual = bytes == nullptr || n <= 1;
		if (!allEqual)
		{
			allEqual = true;
			for (int i = 1; i < n && allEqual; ++i)
				allEqual = bytes[i] == bytes[0];
		}
		if (allEqual)
		{
			MaskCodecPutWord(buffer, 1);
			MaskCodecPutWord(buffer + 4, n);
			buffer[8] = bytes == nullptr || n <= 0 ? 255 : bytes[0];
			*out = buffer;
			*outSize = 9;
			return;
		}
		if (n > MAX_ENCODED_MASK_BYTES)
		{
			KelmEngine::CLogger::GetSingleton().WriteFormated("EncodeMaskBuffer can not decode larger than 4096 bytes\r\n");
			*outSize = 0;
			return;
		}
		MaskCodecPutWord(buffer, n);
		MaskCodecPutWord(buffer + 4, n);
		std::memcpy(buffer + 8, bytes, static_cast<size_t>(n));
		*out = buffer;
		*outSize = n + 8;
	}

	bool DecodeMaskBuffer(const uint8_t* in, int available, int* consumed, uint8_t** out, int* outSize)
	{
		if (in == nullptr || available < 8)
			return false;
		const int32_t f = MaskCodecWord(in);
		const int32_t n = MaskCodecWord(in + 4);
		if (n < 0 || n > MAX_ENCODED_MASK_BYTES)
			return false;
		uint8_t* buffer = MaskCodecBuffer();
		if (f == 1)
		{
			if (available < 9)
				return false;
			// Value 255 comes back as size 0 with the buffer unfilled: 64 bytes of 255 are stored
			// as 1, 64, 255 and decode to size 0, with 9 bytes consumed.
			const uint8_t v = in[8];
			*outSize = v == 255 ? 0 : n;
			if (v != 255)
				std::memset(buffer, v, static_cast<size_t>(n));
			*consumed = 9;
		}
		else
		{
			// the raw form repeats its size: a header whose words differ is damage
			if (f != n || n > available - 8)
				return false;
			std::memcpy(buffer, in + 8, static_cast<size_t>(n));
			*outSize = n;
			*consumed = n + 8;
		}
		*out = buffer;
		return true;
	}
}
