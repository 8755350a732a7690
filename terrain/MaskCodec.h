#pragma once
// The codec of the base layer's alpha mask in a tile's mask file. Two forms, both
// starting with two little-endian words:
//   fill form: 1, n, then one byte v: n bytes all equal to v (v = 255: no mask at all);
//   raw form:  n, n, then the n bytes.
// Both functions return the start of one shared buffer: main thread only, not reentrant.
#include <cstdint>

namespace KelmTerrain
{
	/** the largest mask the codec holds: 256 x 256 bytes plus the header */
	constexpr int MAX_ENCODED_MASK_BYTES = 65544;

	/** Encodes n bytes (null: a missing mask, written as the fill form with 255). A raw
	* body above MAX_ENCODED_MASK_BYTES is refused with a log line and outSize 0, out unchanged. */
	void EncodeMaskBuffer(const uint8_t* bytes, int n, uint8_t** out, int* outSize);

	/** Decodes one encoded mask from the available bytes at in. On success consumed is the
	* encoded size, out the decoded bytes and outSize their count (0: the fill form with 255,
	* no mask). false when the header or body does not lie within the available bytes or the
	* decoded size is negative or above MAX_ENCODED_MASK_BYTES. */
	bool DecodeMaskBuffer(const uint8_t* in, int available, int* consumed, uint8_t** out, int* outSize);
}
