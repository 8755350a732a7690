#include "blockworld/core/BlockRegionInflate.h"

#include <algorithm>
#include <climits>
#include <zlib.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace KelmEngine
{
	namespace
	{
		const uint32_t kAdlerBase = 65521;
		// the most bytes after which the 32-bit sums must be reduced (as zlib's own)
		const size_t kAdlerRun = 5552;
		// inflated at a time: within the second-level cache with zlib's window and input.
		// Each inflate call but the last ends by copying the last 32K it wrote into zlib's
		// window, so fewer, larger pieces copy less
		const size_t kInflatePiece = 256 << 10;

		/** the two header bytes as zlib reads them: deflate with at most a 32K window, no
		* preset dictionary (which a region file never has), and the header's own check */
		bool SoundHeader(const uint8_t* stored, size_t storedSize, size_t rawSize)
		{
			if (storedSize < 2 || rawSize == 0 || storedSize > UINT_MAX || rawSize > UINT_MAX)
				return false;
			const uint32_t method = stored[0], flags = stored[1];
			return (method & 15) == Z_DEFLATED && (method >> 4) <= 7 && (method * 256 + flags) % 31 == 0 && !(flags & 0x20);
		}

		/** the check value after the deflate data (rest bytes of the stored stream left) */
		bool CheckValueMatches(const uint8_t* stored, size_t storedSize, size_t rest, uint32_t adler)
		{
			if (rest < 4)
				return false;
			const uint8_t* check = stored + (storedSize - rest);
			const uint32_t expected = uint32_t{ check[0] } << 24 | uint32_t{ check[1] } << 16 | uint32_t{ check[2] } << 8 | check[3];
			return adler == expected;
		}
	}

	uint32_t RegionBodyAdler32(uint32_t adler, const uint8_t* bytes, size_t size)
	{
		uint32_t a = adler & 0xFFFF, b = adler >> 16;
#if defined(__SSE2__)
		// per 16 bytes: a gains their sum, b gains 16 times a before them plus the bytes
		// weighted 16 down to 1. The bytes at each of the 16 places are summed in 16-bit lanes
		// and weighted once every 128 blocks (at most 255 * 128 a lane: within the signed
		// 16 bits the weighting multiplies); blocks go two at a time.
		const __m128i zero = _mm_setzero_si128();
		const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
		const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
		while (size >= 16)
		{
			const size_t blocks = std::min(size, kAdlerRun) / 16;
			size -= blocks * 16;
			__m128i sums = zero;     // byte sums of the blocks so far (two 32-bit lanes used)
			__m128i earlier = zero;  // sums before each block, added up
			__m128i weighted = zero; // weighted byte sums
			for (size_t done = 0; done < blocks;)
			{
				const size_t part = std::min<size_t>(blocks - done, 128);
				done += part;
				__m128i placesLow = zero, placesHigh = zero; // byte sums at each place
				size_t k = 0;
				for (; k + 2 <= part; k += 2, bytes += 32)
				{
					const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
					const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16));
					const __m128i sum0 = _mm_sad_epu8(v0, zero);
					// before the first block: sums; before the second: sums and the first's
					earlier = _mm_add_epi32(earlier, _mm_add_epi32(_mm_add_epi32(sums, sums), sum0));
					sums = _mm_add_epi32(sums, _mm_add_epi32(sum0, _mm_sad_epu8(v1, zero)));
					placesLow = _mm_add_epi16(placesLow, _mm_add_epi16(_mm_unpacklo_epi8(v0, zero), _mm_unpacklo_epi8(v1, zero)));
					placesHigh = _mm_add_epi16(placesHigh, _mm_add_epi16(_mm_unpackhi_epi8(v0, zero), _mm_unpackhi_epi8(v1, zero)));
				}
				if (k < part)
				{
					const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
					bytes += 16;
					earlier = _mm_add_epi32(earlier, sums);
					sums = _mm_add_epi32(sums, _mm_sad_epu8(v, zero));
					placesLow = _mm_add_epi16(placesLow, _mm_unpacklo_epi8(v, zero));
					placesHigh = _mm_add_epi16(placesHigh, _mm_unpackhi_epi8(v, zero));
				}
				weighted = _mm_add_epi32(weighted, _mm_add_epi32(_mm_madd_epi16(placesLow, weightsLow), _mm_madd_epi16(placesHigh, weightsHigh)));
			}
			alignas(16) uint32_t lanes[3][4];
			_mm_store_si128(reinterpret_cast<__m128i*>(lanes[0]), sums);
			_mm_store_si128(reinterpret_cast<__m128i*>(lanes[1]), earlier);
			_mm_store_si128(reinterpret_cast<__m128i*>(lanes[2]), weighted);
			const uint64_t sum = uint64_t{ lanes[0][0] } + lanes[0][2];
			const uint64_t before = uint64_t{ lanes[1][0] } + lanes[1][2];
			const uint64_t weightedSum = uint64_t{ lanes[2][0] } + lanes[2][1] + lanes[2][2] + lanes[2][3];
			const uint64_t newB = b + 16 * blocks * uint64_t{ a } + 16 * before + weightedSum;
			a = static_cast<uint32_t>((a + sum) % kAdlerBase);
			b = static_cast<uint32_t>(newB % kAdlerBase);
		}
#endif
		while (size > 0)
		{
			const size_t n = std::min(size, kAdlerRun);
			size -= n;
			for (size_t k = 0; k < n; ++k)
			{
				a += bytes[k];
				b += a;
			}
			bytes += n;
			a %= kAdlerBase;
			b %= kAdlerBase;
		}
		return b << 16 | a;
	}

	bool InflateRegionBody(const uint8_t* stored, size_t storedSize, uint8_t* out, size_t rawSize)
	{
		if (!SoundHeader(stored, storedSize, rawSize))
			return false;
		// the deflate data after the header, with no check of its own: the check value is
		// computed here afterwards, faster than zlib does it while inflating
		z_stream stream{};
		if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
			return false;
		stream.next_in = const_cast<Bytef*>(stored + 2);
		stream.avail_in = static_cast<uInt>(storedSize - 2);
		// piece by piece into out, each piece's check value taken while it is still in the
		// cache; the stream must end within the body's last piece
		uint32_t adler = 1;
		size_t done = 0;
		int result = Z_OK;
		while (result == Z_OK && done < rawSize)
		{
			const size_t piece = std::min(rawSize - done, kInflatePiece);
			stream.next_out = out + done;
			stream.avail_out = static_cast<uInt>(piece);
			result = inflate(&stream, Z_NO_FLUSH);
			const size_t produced = piece - stream.avail_out;
			adler = RegionBodyAdler32(adler, out + done, produced);
			done += produced;
		}
		const bool whole = result == Z_STREAM_END && done == rawSize;
		const size_t rest = stream.avail_in;
		inflateEnd(&stream);
		return whole && CheckValueMatches(stored, storedSize, rest, adler);
	}
}
