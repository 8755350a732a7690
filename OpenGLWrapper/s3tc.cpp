/*
 * Expands DXT1, DXT3 and DXT5 blocks into tightly packed R, G, B, A bytes and computes how many
 * bytes of block data a level takes. The decoder walks the blocks left to right, top to bottom,
 * reading the source strictly in sequence. Each block is unpacked into a 16-pixel buffer, from
 * which the part inside the level is copied out. No state outlives a call, and the size function
 * rounds up to whole blocks just as the decoder does.
 */
#include "OpenGLWrapper/s3tc.h"

#include "util/ByteReaders.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** Expands a 5-6-5 word to red in bits 0-7, green in 8-15, blue in 16-23.
		* Red and blue are shifted only; green repeats its top bits. */
		uint32_t Expand565(uint16_t c)
		{
			uint32_t r = ((c >> 11) & 31) << 3;
			uint32_t g6 = (c >> 5) & 63;
			uint32_t g = (g6 << 2) | (g6 >> 4);
			uint32_t b = (c & 31) << 3;
			return r | (g << 8) | (b << 16);
		}

		/** Decodes one 4 x 4 block into a local 16-pixel buffer (R, G, B, A words). */
		void s3tc_unpack_block(const uint8_t* block, uint32_t* pixels, bool hasAlpha, uint64_t alpha, S3TCDecodeFlag flag)
		{
			uint16_t c0 = ReadLE16(block);
			uint16_t c1 = ReadLE16(block + 2);
			uint32_t indices = ReadLE32(block + 4);
			uint32_t e0 = Expand565(c0);
			uint32_t e1 = Expand565(c1);
			// With separate alpha data this stays 0, as the pixel loop takes alpha from there;
			// DXT1 entries start opaque.
			uint32_t baseAlpha = hasAlpha ? 0u : 255u << 24;

			// Red and blue ride in one word (bits 0-7 and 16-23), green alone in
			// bits 8-15, so that one multiply interpolates two channels.
			const uint32_t rbMask = 0x00FF00FF, gMask = 0x0000FF00;
			uint32_t palette[4];
			palette[0] = e0 | baseAlpha;
			palette[1] = e1 | baseAlpha;
			// In DXT1 the order of the endpoints selects four colours or three plus transparent;
			// the other formats use four in either order.
			if (c0 > c1 || hasAlpha)
			{
				// Multiplying by 21 and shifting by 6 approximates a division by 3. Red peaks at 3
				// * 248 * 21 = 15624, below 65536, so it cannot carry into blue; the mask drops
				// blue's fraction bits. Reds 248 and 0 give 10416 >> 6 = 162.
				uint32_t rb2 = (((2 * (e0 & rbMask) + (e1 & rbMask)) * 21) >> 6) & rbMask;
				uint32_t g2 = (((2 * (e0 & gMask) + (e1 & gMask)) * 21) >> 6) & gMask;
				uint32_t rb3 = (((2 * (e1 & rbMask) + (e0 & rbMask)) * 21) >> 6) & rbMask;
				uint32_t g3 = (((2 * (e1 & gMask) + (e0 & gMask)) * 21) >> 6) & gMask;
				palette[2] = rb2 | g2 | baseAlpha;
				palette[3] = rb3 | g3 | baseAlpha;
			}
			else
			{
				uint32_t rb = (((e0 & rbMask) + (e1 & rbMask)) >> 1) & rbMask;
				uint32_t g = (((e0 & gMask) + (e1 & gMask)) >> 1) & gMask;
				palette[2] = rb | g | baseAlpha;
				// Alpha 0 here makes index 3 transparent black.
				palette[3] = 0;
			}

			uint32_t alphaPalette[8] = {0};
			if (flag == DXT5)
			{
				uint32_t a0 = alpha & 0xFF, a1 = (alpha >> 8) & 0xFF;
				alphaPalette[0] = a0;
				alphaPalette[1] = a1;
				if (a0 >= a1)
				{
					// Endpoints 200 and 60 give (6 * 200 + 60) / 7 = 180 at index 2.
					for (uint32_t i = 1; i <= 6; ++i)
						alphaPalette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
				}
				else
				{
					for (uint32_t i = 1; i <= 4; ++i)
						alphaPalette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
					alphaPalette[6] = 0;
					alphaPalette[7] = 255;
				}
			}

			for (int k = 0; k < 16; ++k)
			{
				uint32_t color = palette[(indices >> (2 * k)) & 3];
				uint32_t a;
				// Multiplying by 17 spreads 4 bits over the full byte: 15 becomes 255. DXT5
				// indices start at bit 16, after the two endpoint bytes.
				if (flag == DXT3)
					a = (uint32_t)((alpha >> (4 * k)) & 15) * 17;
				else if (flag == DXT5)
					a = alphaPalette[(alpha >> (16 + 3 * k)) & 7];
				else
					a = color >> 24;
				pixels[k] = (color & 0x00FFFFFF) | (a << 24);
			}
		}
	}

	int64_t s3tc_level_size(int pixelsWidth, int pixelsHeight, S3TCDecodeFlag decodeFlag)
	{
		if (pixelsWidth <= 0 || pixelsHeight <= 0)
			return 0;
		// A 5 x 5 DXT1 level takes 2 x 2 blocks, 32 bytes. The cast comes first so that the
		// product is 64-bit.
		int64_t blocks = (int64_t)((pixelsWidth + 3) / 4) * ((pixelsHeight + 3) / 4);
		return blocks * (decodeFlag == DXT1 ? 8 : 16);
	}

	void s3tc_decode(const uint8_t* encodeData, uint8_t* decodeData, int pixelsWidth, int pixelsHeight, S3TCDecodeFlag decodeFlag)
	{
		if (pixelsWidth <= 0 || pixelsHeight <= 0)
			return;
		const bool hasAlpha = decodeFlag == DXT3 || decodeFlag == DXT5;
		const int blocksWide = (pixelsWidth + 3) / 4;
		const int blocksHigh = (pixelsHeight + 3) / 4;
		const uint8_t* src = encodeData;
		uint32_t pixels[16];
		for (int by = 0; by < blocksHigh; ++by)
		{
			for (int bx = 0; bx < blocksWide; ++bx)
			{
				uint64_t alpha = 0;
				if (hasAlpha)
				{
					// The 8 alpha bytes precede the colour block, so they must be consumed first.
					alpha = ReadLE64(src);
					src += 8;
				}
				s3tc_unpack_block(src, pixels, hasAlpha, alpha, decodeFlag);
				src += 8;

				// Clip the block to the level at the right and bottom edges.
				const int x0 = bx * 4, y0 = by * 4;
				const int cols = pixelsWidth - x0 < 4 ? pixelsWidth - x0 : 4;
				const int rows = pixelsHeight - y0 < 4 ? pixelsHeight - y0 : 4;
				for (int row = 0; row < rows; ++row)
				{
					uint8_t* dst = decodeData + ((int64_t)(y0 + row) * pixelsWidth + x0) * 4;
					for (int col = 0; col < cols; ++col)
					{
						uint32_t p = pixels[row * 4 + col];
						dst[col * 4 + 0] = (uint8_t)(p & 0xFF);
						dst[col * 4 + 1] = (uint8_t)((p >> 8) & 0xFF);
						dst[col * 4 + 2] = (uint8_t)((p >> 16) & 0xFF);
						dst[col * 4 + 3] = (uint8_t)(p >> 24);
					}
				}
			}
		}
	}
}
