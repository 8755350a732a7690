#pragma once
// The zlib stream of a region file's body: inflated in one pass into the caller's buffer, its
// check value computed over the inflated bytes sixteen at a time.
#include <cstddef>
#include <cstdint>

namespace KelmEngine
{
	/** the Adler-32 check value of size bytes, going on from adler (1 for none before) */
	uint32_t RegionBodyAdler32(uint32_t adler, const uint8_t* bytes, size_t size);

	/** Inflates the zlib stream at stored (storedSize bytes) into out, which takes exactly
	* rawSize bytes (at least one). True only where the stream is whole and sound (its header, its deflate
	* data and its check value) and inflates to exactly rawSize bytes; bytes after the stream
	* are left alone. out is not cleared first: on false its bytes mean nothing. */
	bool InflateRegionBody(const uint8_t* stored, size_t storedSize, uint8_t* out, size_t rawSize);
}
