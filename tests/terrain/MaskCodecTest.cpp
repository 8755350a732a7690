/*
 * Checks the byte form of mask buffers: a header of two little-endian words, then the body. A
 * buffer of one repeated byte is stored as first word 1, the size and that single byte; other
 * buffers store the size twice and then their bytes. The tests encode, compare the exact bytes,
 * decode again, and feed in inputs that must be refused.
 */
#include "terrain/MaskCodec.h"

#include <gtest/gtest.h>

#include <vector>

using KelmTerrain::DecodeMaskBuffer;
using KelmTerrain::EncodeMaskBuffer;

namespace
{
	// Copies the result at once and returns an empty vector if the encoder reports no size.
	std::vector<uint8_t> Encode(const uint8_t* bytes, int n)
	{
		uint8_t* out = nullptr;
		int size = -1;
		EncodeMaskBuffer(bytes, n, &out, &size);
		return size > 0 ? std::vector<uint8_t>(out, out + size) : std::vector<uint8_t>();
	}

	TEST(MaskCodec, FormsAndRoundTrip)
	{
		const std::vector<uint8_t> sevens(16, 7);
		const std::vector<uint8_t> ramp{ 0, 1, 2 };
		struct Case
		{
			const uint8_t* bytes;
			int n;
			std::vector<uint8_t> encoded;
			int decodedSize;
		};
		// 4096 is 0x1000, hence the bytes 0, 16, 0, 0. A null buffer is written as a fill of 255
		// but decodes to size 0.
		const Case cases[] = {
			{ sevens.data(), 16, { 1, 0, 0, 0, 16, 0, 0, 0, 7 }, 16 },
			{ ramp.data(), 3, { 3, 0, 0, 0, 3, 0, 0, 0, 0, 1, 2 }, 3 },
			{ nullptr, 4096, { 1, 0, 0, 0, 0, 16, 0, 0, 255 }, 0 },
			{ ramp.data(), 1, { 1, 0, 0, 0, 1, 0, 0, 0, 0 }, 1 },
		};
		for (const Case& c : cases)
		{
			const std::vector<uint8_t> encoded = Encode(c.bytes, c.n);
			EXPECT_EQ(encoded, c.encoded) << c.n;
			uint8_t* out = nullptr;
			int consumed = 0, size = -1;
			ASSERT_TRUE(DecodeMaskBuffer(encoded.data(), static_cast<int>(encoded.size()), &consumed, &out, &size));
			EXPECT_EQ(consumed, static_cast<int>(encoded.size()));
			ASSERT_EQ(size, c.decodedSize);
			if (c.bytes != nullptr)
			{
				EXPECT_EQ(std::vector<uint8_t>(out, out + size), std::vector<uint8_t>(c.bytes, c.bytes + size));
			}
		}
	}

	TEST(MaskCodec, LargestBody)
	{
		std::vector<uint8_t> bytes(65545);
		for (size_t i = 0; i < bytes.size(); ++i)
			bytes[i] = static_cast<uint8_t>(i);
		EXPECT_TRUE(Encode(bytes.data(), 65545).empty());
		const std::vector<uint8_t> encoded = Encode(bytes.data(), 65544);
		// 65544 body bytes and 8 for the header. One byte more was refused above.
		ASSERT_EQ(encoded.size(), 65552u);
		uint8_t* out = nullptr;
		int consumed = 0, size = 0;
		ASSERT_TRUE(DecodeMaskBuffer(encoded.data(), static_cast<int>(encoded.size()), &consumed, &out, &size));
		EXPECT_EQ(size, 65544);
		EXPECT_EQ(out[65543], bytes[65543]);
	}

	TEST(MaskCodec, DamagedInputIsRefused)
	{
		struct Case
		{
			const char* what;
			std::vector<uint8_t> bytes;
		};
		// Each row breaks one rule. In the fourth, the first word 2 is neither 1 nor the size 3;
		// in the last, both words are 65545, one past the limit.
		const Case cases[] = {
			{ "short header", { 1, 0, 0, 0, 16, 0, 0 } },
			{ "fill without its byte", { 1, 0, 0, 0, 16, 0, 0, 0 } },
			{ "raw body cut", { 3, 0, 0, 0, 3, 0, 0, 0, 0, 1 } },
			{ "raw words differ", { 2, 0, 0, 0, 3, 0, 0, 0, 0, 1, 2 } },
			{ "negative size", { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0 } },
			{ "size past the shared buffer", { 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 9 } },
			{ "raw size past the shared buffer", { 0x09, 0, 1, 0, 0x09, 0, 1, 0, 1 } },
		};
		for (const Case& c : cases)
		{
			uint8_t* out = nullptr;
			int consumed = 0, size = 0;
			EXPECT_FALSE(DecodeMaskBuffer(c.bytes.data(), static_cast<int>(c.bytes.size()), &consumed, &out, &size)) << c.what;
		}
	}
}
