// The region body inflate against zlib's own one-call uncompress: the same bodies accepted,
// the same bytes out, the same damage refused; and its check value against zlib's.
#include "blockworld/core/BlockRegionInflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{
	using namespace KelmEngine;

	std::vector<uint8_t> Pattern(size_t size, uint32_t seed, int kind)
	{
		std::vector<uint8_t> bytes(size);
		for (size_t i = 0; i < size; ++i)
		{
			seed = seed * 1103515245u + 12345u;
			// 0: noise, 1: all 0xFF, 2: runs of light-like values
			bytes[i] = kind == 0 ? static_cast<uint8_t>(seed >> 16) : kind == 1 ? 0xFF : static_cast<uint8_t>((i / 300) % 16 | ((i / 4096) % 2) << 4);
		}
		return bytes;
	}

	std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw, int level, int windowBits)
	{
		z_stream stream{};
		EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY), Z_OK);
		std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(raw.size())));
		stream.next_in = const_cast<Bytef*>(raw.data());
		stream.avail_in = static_cast<uInt>(raw.size());
		stream.next_out = out.data();
		stream.avail_out = static_cast<uInt>(out.size());
		EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
		out.resize(stream.total_out);
		deflateEnd(&stream);
		return out;
	}

	/** whether zlib's uncompress takes stored as a body of exactly rawSize bytes */
	bool Reference(const std::vector<uint8_t>& stored, size_t rawSize, std::vector<uint8_t>& out)
	{
		out.assign(rawSize, 0);
		uLongf length = static_cast<uLongf>(rawSize);
		return uncompress(out.data(), &length, stored.data(), static_cast<uLong>(stored.size())) == Z_OK && length == rawSize;
	}

	void ExpectSameAsReference(const std::vector<uint8_t>& stored, size_t rawSize, const std::string& name)
	{
		std::vector<uint8_t> expected;
		// an empty body is refused (zlib takes any stream of one byte or none as one)
		const bool accepted = rawSize > 0 && Reference(stored, rawSize, expected);
		std::vector<uint8_t> out(rawSize + 1, 0xAB);
		EXPECT_EQ(InflateRegionBody(stored.data(), stored.size(), out.data(), rawSize), accepted) << name;
		if (accepted)
		{
			EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << name;
			EXPECT_EQ(out[rawSize], 0xAB) << name << ": wrote past the body";
		}
	}

	TEST(RegionInflate, CheckValueIsZlibs)
	{
		struct Case
		{
			size_t size;
			int kind;
			uint32_t start;
		};
		const Case cases[] = {
			{ 0, 0, 1 }, { 1, 0, 1 }, { 15, 0, 1 }, { 16, 0, 1 }, { 17, 0, 1 },
			{ 5551, 1, 1 }, { 5552, 1, 1 }, { 5553, 1, 1 }, { 5552 * 3 + 7, 1, 1 },
			{ 100000, 1, 1 }, { 100000, 0, 0xFFF0FFF0u }, { 1 << 20, 0, 1 }, { (1 << 20) + 9, 2, 12345u },
		};
		for (const Case& c : cases)
		{
			const std::vector<uint8_t> bytes = Pattern(c.size, static_cast<uint32_t>(c.size), c.kind);
			const uint32_t expected = static_cast<uint32_t>(adler32(c.start, bytes.data(), static_cast<uInt>(bytes.size())));
			EXPECT_EQ(RegionBodyAdler32(c.start, bytes.data(), bytes.size()), expected) << c.size << " bytes of kind " << c.kind;
		}
	}

	// sound bodies of each kind, level and window size: accepted with zlib's bytes; the
	// same bodies with a size one off, or with bytes after the stream
	TEST(RegionInflate, SoundBodiesInflateAsZlibDoes)
	{
		struct Case
		{
			size_t size;
			int kind;
			int level;
			int windowBits;
		};
		const Case cases[] = {
			{ 1, 0, 6, 15 }, { 1000, 0, 0, 15 }, { 70000, 0, 0, 15 }, { 5000, 0, 6, 15 },
			{ 300000, 2, 6, 15 }, { 300000, 2, 9, 9 }, { 300000, 1, 1, 12 }, { 2 << 20, 2, 6, 15 },
			{ 128 << 10, 2, 6, 15 }, { (128 << 10) + 1, 0, 6, 15 }, { 256 << 10, 2, 6, 15 }, { (256 << 10) + 1, 0, 6, 15 },
			{ 512 << 10, 1, 6, 15 },
		};
		for (const Case& c : cases)
		{
			const std::string name = std::to_string(c.size) + " bytes, kind " + std::to_string(c.kind) + ", level " + std::to_string(c.level) + ", window " + std::to_string(c.windowBits);
			const std::vector<uint8_t> raw = Pattern(c.size, 7, c.kind);
			std::vector<uint8_t> stored = Deflate(raw, c.level, c.windowBits);
			std::vector<uint8_t> out(raw.size());
			EXPECT_TRUE(InflateRegionBody(stored.data(), stored.size(), out.data(), out.size())) << name;
			EXPECT_EQ(out, raw) << name;
			ExpectSameAsReference(stored, raw.size(), name);
			ExpectSameAsReference(stored, raw.size() - 1, name + ", one byte short");
			ExpectSameAsReference(stored, raw.size() + 1, name + ", one byte more");
			stored.insert(stored.end(), { 1, 2, 3 });
			ExpectSameAsReference(stored, raw.size(), name + ", bytes after the stream");
		}
	}

	// a small body damaged at every byte and cut at every length, and headers zlib refuses:
	// refused exactly where zlib refuses
	TEST(RegionInflate, DamageIsRefusedAsZlibRefusesIt)
	{
		const std::vector<uint8_t> raw = Pattern(3000, 3, 2);
		const std::vector<uint8_t> sound = Deflate(raw, 6, 15);
		for (size_t at = 0; at < sound.size(); ++at)
		{
			for (const uint8_t flip : { 0x01, 0x80, 0xFF })
			{
				std::vector<uint8_t> stored = sound;
				stored[at] ^= flip;
				ExpectSameAsReference(stored, raw.size(), "byte " + std::to_string(at) + " xor " + std::to_string(flip));
			}
		}
		for (size_t cut = 0; cut < sound.size(); ++cut)
			ExpectSameAsReference(std::vector<uint8_t>(sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(cut)), raw.size(), "cut at " + std::to_string(cut));
		// headers: a preset dictionary (with the header check kept sound), a window above 32K,
		// another method, a header check off by one
		for (const std::vector<uint8_t>& header : std::vector<std::vector<uint8_t>>{ { 0x78, 0xBB }, { 0x88, 0x1C }, { 0x79, 0x18 }, { 0x78, 0xDB } })
		{
			std::vector<uint8_t> stored = sound;
			stored[0] = header[0];
			stored[1] = header[1];
			ExpectSameAsReference(stored, raw.size(), "header " + std::to_string(header[0]) + " " + std::to_string(header[1]));
		}
	}
}
