#include "model/xfile/XFileParser.h"

#include <zlib.h>

#include <algorithm>

namespace KelmEngine
{
	namespace
	{
		constexpr size_t kMSZipBlockOutput = 32786;

		/** Ends the zlib stream however the inflation leaves. */
		struct MSZipStream
		{
			z_stream s{};
			bool open = false;
			~MSZipStream()
			{
				if (open)
					inflateEnd(&s);
			}
		};
	}

	// MSZIP: 6 uninterpreted bytes, then blocks of uint16 length, "CK" and that
	// many raw deflate bytes; each block inflates with the previous block's
	// output as its preset dictionary. Some writers count a 2-byte size word
	// of the next block in the length, so the last block claims 2 bytes past
	// the end: a block is only ever read up to the end of the data.
	void XFileParser::InflateMSZip(size_t maxInflatedBytes)
	{
		SkipBytes(6);
		const unsigned char* const first = m_pos;
		for (const unsigned char* p = first; m_end - p >= 4;)
		{
			const uint16_t len = static_cast<uint16_t>(p[0] | (p[1] << 8));
			if (len >= kMSZipBlockOutput)
				throw DeadlyImportError("X: Invalid offset to next MSZIP compressed block");
			if (p[2] != 'C' || p[3] != 'K')
				throw DeadlyImportError("X: Unsupported compressed format, expected MSZIP header");
			if (static_cast<size_t>(m_end - p) <= size_t(4) + len)
				break;
			p += 4 + len;
		}

		MSZipStream zs;
		if (inflateInit2(&zs.s, -MAX_WBITS) != Z_OK)
			throw DeadlyImportError("X: Failed to decompress MSZIP-compressed data");
		zs.open = true;

		std::vector<unsigned char> out;
		for (const unsigned char* p = first; m_end - p >= 4;)
		{
			const size_t len = static_cast<size_t>(p[0] | (p[1] << 8));
			const size_t avail = std::min(len, static_cast<size_t>(m_end - p) - 4);
			if (out.size() + kMSZipBlockOutput > maxInflatedBytes)
				throw DeadlyImportError("X: MSZIP-compressed data inflates past the size limit");
			const size_t start = out.size();
			out.resize(start + kMSZipBlockOutput);
			zs.s.next_in = const_cast<Bytef*>(p + 4);
			zs.s.avail_in = static_cast<uInt>(avail);
			zs.s.next_out = out.data() + start;
			zs.s.avail_out = static_cast<uInt>(kMSZipBlockOutput);
			const int ret = inflate(&zs.s, Z_SYNC_FLUSH);
			if (ret != Z_OK && ret != Z_STREAM_END)
				throw DeadlyImportError("X: Failed to decompress MSZIP-compressed data");
			const size_t produced = kMSZipBlockOutput - zs.s.avail_out;
			out.resize(start + produced);
			inflateReset(&zs.s);
			inflateSetDictionary(&zs.s, out.data() + start, static_cast<uInt>(produced));
			if (avail < len)
				break;
			p += 4 + len;
		}

		m_inflatedData = std::move(out);
		m_pos = m_inflatedData.data();
		m_end = m_pos + m_inflatedData.size();
	}
}
