#pragma once

#include <cstdint>

namespace KelmEngine
{
	/** Block format of S3TC data, chosen by a DDS file's FourCC code. */
	enum S3TCDecodeFlag : uint32_t
	{
		DXT1 = 1,
		DXT3 = 3,
		DXT5 = 5,
	};

	/** Decodes one level of S3TC blocks into RGBA8888 pixels (bytes R, G, B, A,
	* rows top to bottom). Reads ceil(width / 4) x ceil(height / 4) blocks, so the
	* caller must supply that many; blocks at the right and bottom edges are
	* clipped to the level. The caller allocates width x height x 4 bytes. */
	void s3tc_decode(const uint8_t* encodeData, uint8_t* decodeData, int pixelsWidth, int pixelsHeight, S3TCDecodeFlag decodeFlag);

	/** Bytes of block data for one level of the given size. */
	int64_t s3tc_level_size(int pixelsWidth, int pixelsHeight, S3TCDecodeFlag decodeFlag);
}
