/*
 * Converts pixel buffers between layouts and resizes the image in place. A conversion goes from
 * convertDataToFormat to the method for the source layout, which hands ConvertWith a per-pair
 * converter and its pixel sizes; ConvertWith allocates the result and the converter walks it
 * through ForEachPixel. When no conversion takes place, the output pointer is the input itself, so
 * callers compare the two before freeing. Resizing is a separate path: sampling positions are
 * worked out per column and row, ResizeBilinear blends into a fresh buffer, and only then is the
 * old one released.
 */
#include "OpenGLWrapper/KelmImage.h"

#include "math/NumberCast.h"
#include "util/Logger.h"

#include <boost/gil/extension/numeric/affine.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		// Weighted brightness in whole numbers. The weights add up to 1000 and the 500 rounds to
		// nearest, so white stays 255 and pure red gives (76245 + 500) / 1000 = 76.
		inline unsigned Grey(unsigned r, unsigned g, unsigned b)
		{
			return (299 * r + 587 * g + 114 * b + 500) / 1000;
		}

		// Stores the low byte first whatever the machine's byte order: 0xF800 becomes the bytes 00
		// F8.
		inline void PutWord(unsigned char* q, unsigned word)
		{
			q[0] = (unsigned char)(word & 0xFF);
			q[1] = (unsigned char)(word >> 8);
		}

		/** Converts every whole source pixel; trailing partial bytes are ignored. */
		template <int SrcBytes, int DstBytes, class F>
		void ForEachPixel(const unsigned char* data, int64_t dataLen, unsigned char* outData, F convert)
		{
			// Ten bytes of a 3-byte layout count as 3 pixels, and the last byte is never read.
			const int64_t n = dataLen / SrcBytes;
			for (int64_t i = 0; i < n; ++i)
				convert(data + i * SrcBytes, outData + i * DstBytes);
		}

		// srcBytes and dstBytes must match the template arguments inside the converter passed
		// along. They size the buffer, while the converter decides how much it writes, so a
		// mismatch would overrun the allocation.
		PixelFormat ConvertWith(const unsigned char* data, int64_t dataLen, PixelFormat source, PixelFormat target, int srcBytes, int dstBytes,
			void (*convert)(const unsigned char*, int64_t, unsigned char*), unsigned char** outData, int64_t* outDataLen)
		{
			// Divides before multiplying to count whole pixels only: 10 bytes from 3 to 4 bytes
			// per pixel give 12.
			const int64_t size = dataLen / srcBytes * dstBytes;
			// At least one byte is requested, because malloc(0) may return null and an empty input
			// would then look like a failed allocation.
			auto* out = static_cast<unsigned char*>(malloc(size > 0 ? (size_t)size : 1));
			if (!out)
			{
				*outData = const_cast<unsigned char*>(data);
				*outDataLen = dataLen;
				// Out of memory gives the same answer as an impossible conversion: the source
				// buffer under its own format.
				return source;
			}
			convert(data, dataLen, out);
			*outData = out;
			*outDataLen = size;
			return target;
		}

		// Returns the input as the output, with the const cast away; the caller still owns it and
		// gets no second buffer. NONE and an unchanged format are normal requests and are not
		// logged.
		PixelFormat HandBack(const unsigned char* data, int64_t dataLen, PixelFormat source, PixelFormat target,
			unsigned char** outData, int64_t* outDataLen, const char* name)
		{
			if (target != PixelFormat::NONE && target != source)
				CLogger::GetSingleton().WriteFormated("Can not convert image format PixelFormat::%s to format ID:%d, we will use it's origin format PixelFormat::%s",
					name, (int)target, name);
			*outData = const_cast<unsigned char*>(data);
			*outDataLen = dataLen;
			return source;
		}

		/** Where one destination column (or row) samples the source: the cell left of
		 * (above) the point, the fraction into it, and which neighbours exist. */
		struct ResizeTap
		{
			// Inside has neighbours on both sides. BeforeFirst has only the right or lower one,
			// Last only the left or upper one, and Outside has none.
			enum Kind { BeforeFirst, Inside, Last, Outside };
			// Can be -1, which is why it is signed; it must not be used as an offset for
			// BeforeFirst.
			std::ptrdiff_t first = 0;
			// Weight of the right or lower neighbour. It is used for Inside taps only, as a single
			// neighbour counts in full.
			double frac = 0;
			Kind kind = Outside;
		};

		// For a source of 4, position 2.5 is Inside with cell 2 and fraction 0.5, position 3 is
		// Last, and 4 is Outside. Anything from -1 up to just below 0 is BeforeFirst, which
		// catches a first sample that rounding pushed slightly negative.
		ResizeTap MakeResizeTap(double p, int sourceSize)
		{
			ResizeTap tap;
			tap.first = KelmEngine::SaturatingCast<std::ptrdiff_t>(std::floor(p));
			tap.frac = p - static_cast<double>(tap.first);
			if (tap.first < -1 || tap.first >= sourceSize)
				tap.kind = ResizeTap::Outside;
			else if (tap.first == -1)
				tap.kind = ResizeTap::BeforeFirst;
			else if (tap.first + 1 < sourceSize)
				tap.kind = ResizeTap::Inside;
			else
				tap.kind = ResizeTap::Last;
			return tap;
		}

		/** Bilinear resize with the geometry and arithmetic of GIL's resize_view with its
		 * bilinear_sampler, result for result: the destination's corner centres map onto
		 * the source's, each sample is a sum in double of the existing neighbours times
		 * their weights, truncated; samples outside the source stay zero. The taps are
		 * worked out once per column and per row instead of once per pixel. */
		template <int C>
		void ResizeBilinear(const unsigned char* src, int w, int h, unsigned char* dst, int nw, int nh)
		{
			using Matrix = boost::gil::matrix3x2<double>;
			// Distances between corner centres, hence the minus one. The floor of 1 avoids a zero
			// scale and a division by zero for one-pixel sides.
			const double srcWidth = std::max<double>(w - 1, 1), srcHeight = std::max<double>(h - 1, 1);
			const double dstWidth = std::max<double>((double)(nw - 1), 1), dstHeight = std::max<double>((double)(nh - 1), 1);
			// Factors apply from left to right: centre the destination on the origin, scale, then
			// move to the source's centre. From 4 to 7 columns the scale is 3 / 6, so column 0
			// lands on 0, column 1 on 0.5 and column 6 on 3. Reducing 5 columns to one lands on 0,
			// the first column.
			const Matrix m = Matrix::get_translate(-dstWidth / 2.0, -dstHeight / 2.0) *
				Matrix::get_scale(srcWidth / dstWidth, srcHeight / dstHeight) * Matrix::get_rotate(-0.0) *
				Matrix::get_translate(srcWidth / 2.0, srcHeight / 2.0);
			// The cross terms of this matrix are zeros: a column's x and a row's y do not
			// depend on the other coordinate.
			std::vector<ResizeTap> columns((size_t)nw), rows((size_t)nh);
			for (int x = 0; x < nw; ++x)
				columns[(size_t)x] = MakeResizeTap(m.a * x + m.e, w);
			for (int y = 0; y < nh; ++y)
				rows[(size_t)y] = MakeResizeTap(m.d * y + m.f, h);

			// Bytes per source row; rows are taken to follow each other without padding.
			const std::ptrdiff_t stride = (std::ptrdiff_t)w * C;
			for (int y = 0; y < nh; ++y)
			{
				const ResizeTap& row = rows[(size_t)y];
				// Computed from y rather than carried over, so skipping a row below does not shift
				// the following ones.
				unsigned char* out = dst + (std::ptrdiff_t)y * nw * C;
				// Writes nothing, which leaves the zeros the caller's calloc put there.
				if (row.kind == ResizeTap::Outside)
					continue;
				// the row's two source lines; a missing one gets no weight
				const unsigned char* top = src + (row.kind == ResizeTap::BeforeFirst ? 0 : row.first * stride);
				// Moves down a line only when one exists; for the first and last kinds it stays on
				// top, so no pointer leaves the source.
				const unsigned char* bottom = row.kind == ResizeTap::Inside ? top + stride : top;
				const double fy = row.frac;
				for (int x = 0; x < nw; ++x, out += C)
				{
					const ResizeTap& col = columns[(size_t)x];
					// The loop header still advances out, so a skipped column keeps its place. A
					// one-pixel source widened to 3 maps its columns to 0, 0.5 and 1: the first
					// two take the only pixel, and the third lies outside.
					if (col.kind == ResizeTap::Outside)
						continue;
					const double fx = col.frac;
					// Fresh zeroed sums for each pixel, one per channel.
					double mp[C] = {};
					if (col.kind == ResizeTap::Inside)
					{
						const unsigned char* a = top + col.first * C;
						if (row.kind == ResizeTap::Inside)
						{
							const unsigned char* b = bottom + col.first * C;
							// The four weights add up to 1. With fx 0.5 and fy 0.25 they are
							// 0.375, 0.375, 0.125 and 0.125.
							const double w00 = (1 - fx) * (1 - fy), w10 = fx * (1 - fy), w01 = (1 - fx) * fy, w11 = fx * fy;
							for (int c = 0; c < C; ++c)
							{
								// Keep the four additions separate and in this order.
								// Floating-point sums depend on the order, and since the result is
								// truncated, a tiny difference can change the byte.
								mp[c] += double(a[c] * w00);
								mp[c] += double(a[C + c] * w10);
								mp[c] += double(b[c] * w01);
								mp[c] += double(b[C + c] * w11);
							}
						}
						else
						{
							// Only one source line exists here, so the blend runs horizontally and
							// fy plays no part.
							for (int c = 0; c < C; ++c)
							{
								mp[c] += double(a[c] * (1 - fx));
								mp[c] += double(a[C + c] * fx);
							}
						}
					}
					else
					{
						// the column before the first reads the first, the last reads itself
						const std::ptrdiff_t at = col.kind == ResizeTap::BeforeFirst ? 0 : col.first * C;
						if (row.kind == ResizeTap::Inside)
						{
							// One column exists, so only the two lines are blended; at is the byte
							// offset of that column in both.
							for (int c = 0; c < C; ++c)
							{
								mp[c] += double(top[at + c] * (1 - fy));
								mp[c] += double(bottom[at + c] * fy);
							}
						}
						else
						{
							// A single neighbour in both directions: the source pixel passes
							// through unchanged.
							for (int c = 0; c < C; ++c)
								mp[c] += double(top[at + c] * 1.0);
						}
					}
					// Blending 100 and 201 in equal parts gives 150.5 and is stored as 150.
					for (int c = 0; c < C; ++c)
						out[c] = KelmEngine::SaturatingCast<unsigned char>(mp[c]);
				}
			}
		}
	}

	// Entry point that picks the method by source layout. The returned format is the one the
	// output really has, so callers must use it rather than the format they asked for.
	PixelFormat KelmImage::convertDataToFormat(const unsigned char* data, int64_t dataLen, PixelFormat originFormat, PixelFormat format,
		unsigned char** outData, int64_t* outDataLen)
	{
		// The empty name is never printed, as neither of these two cases reaches the log in
		// HandBack.
		if (format == originFormat || format == PixelFormat::NONE)
			return HandBack(data, dataLen, originFormat, format, outData, outDataLen, "");
		switch (originFormat)
		{
		case PixelFormat::I8: return convertI8ToFormat(data, dataLen, format, outData, outDataLen);
		case PixelFormat::AI88: return convertAI88ToFormat(data, dataLen, format, outData, outDataLen);
		case PixelFormat::RGB888: return convertRGB888ToFormat(data, dataLen, format, outData, outDataLen);
		case PixelFormat::RGBA8888: return convertRGBA8888ToFormat(data, dataLen, format, outData, outDataLen);
		// Packed 16-bit layouts, A8, BGRA8888 and the compressed formats can't be a source; their
		// data comes back untouched.
		default:
			CLogger::GetSingleton().WriteFormated("unsupported conversion from format %d to format %d", (int)originFormat, (int)format);
			*outData = const_cast<unsigned char*>(data);
			*outDataLen = dataLen;
			return originFormat;
		}
	}

	// Repeats the grey in each channel: 200 becomes 200, 200, 200.
	void KelmImage::convertI8ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 3>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b;
		});
	}

	// The source has no alpha, so each pixel is made opaque with 255.
	void KelmImage::convertI8ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b; q[3] = (unsigned char)a;
		});
	}

	// Keeps the top 5, 6 and 5 bits. Grey 200 gives 25, 50 and 25, which pack to 0xCE59.
	void KelmImage::convertI8ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	// Five bits per channel with alpha in the lowest bit. The constant 255 sets that bit, so grey
	// 200 packs to 0xCE73.
	void KelmImage::convertI8ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	// Keeps the top four bits of each channel, red highest and alpha lowest: grey 200 becomes
	// 0xCCCF.
	void KelmImage::convertI8ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	// Sets the byte order that the AI88 readers below expect: grey first, alpha second.
	void KelmImage::convertI8ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<1, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = 255;
			q[0] = (unsigned char)(r); q[1] = (unsigned char)a;
		});
	}

	// Alpha is dropped, not blended, so the pair 200, 0 still yields a visible 200 in all three
	// channels.
	void KelmImage::convertAI88ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 3>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b;
		});
	}

	// Loses nothing: 200, 128 becomes 200, 200, 200, 128.
	void KelmImage::convertAI88ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b; q[3] = (unsigned char)a;
		});
	}

	// Two bytes in and two out, but the meaning changes: alpha goes, and the grey is spread over
	// the 5, 6 and 5 bit fields.
	void KelmImage::convertAI88ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	// One bit is left for alpha, so it acts as a threshold: 127 becomes 0 and 128 becomes 1.
	void KelmImage::convertAI88ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	// Alpha survives in 16 steps: 200, 128 packs to 0xCCC8.
	void KelmImage::convertAI88ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	// Keeps the second byte of each pair and discards the grey.
	void KelmImage::convertAI88ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)(a);
		});
	}

	// The counterpart of convertAI88ToA8: keeps the first byte, even where alpha is 0.
	void KelmImage::convertAI88ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<2, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = r, b = r, a = p[1];
			q[0] = (unsigned char)(r);
		});
	}

	// Widens each pixel by an opaque alpha byte; the colour bytes are unchanged.
	void KelmImage::convertRGB888ToRGBA8888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 4>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b; q[3] = (unsigned char)a;
		});
	}

	// Green keeps one bit more than red and blue. The colour 255, 128, 0 gives 31, 32 and 0,
	// packed as 0xFC00.
	void KelmImage::convertRGB888ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	// Green has only five bits here, and the lowest bit is always set: 255, 128, 0 becomes 0xFC01.
	void KelmImage::convertRGB888ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	// The low four bits are always full alpha: 255, 128, 0 becomes 0xF80F.
	void KelmImage::convertRGB888ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	// With no alpha to copy, the brightness takes its place: 255, 128, 0 gives 151.
	// convertRGBA8888ToA8 copies alpha instead.
	void KelmImage::convertRGB888ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)(Grey(r, g, b));
		});
	}

	// Writes the same bytes as convertRGB888ToA8; only the format reported to the caller differs.
	void KelmImage::convertRGB888ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)(Grey(r, g, b));
		});
	}

	// Brightness first, then opaque alpha: 255, 128, 0 becomes 151, 255.
	void KelmImage::convertRGB888ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<3, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = 255;
			q[0] = (unsigned char)(Grey(r, g, b)); q[1] = (unsigned char)a;
		});
	}

	// Colours are copied as stored, without multiplying by alpha, so a fully transparent red turns
	// into solid red.
	void KelmImage::convertRGBA8888ToRGB888(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 3>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)r; q[1] = (unsigned char)g; q[2] = (unsigned char)b;
		});
	}

	// Alpha is ignored here too; transparency does not darken the packed colour.
	void KelmImage::convertRGBA8888ToRGB565(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			PutWord(q, ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
		});
	}

	// Alpha below 128 clears the lowest bit, while the colour bits are kept even then.
	void KelmImage::convertRGBA8888ToRGB5A1(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			PutWord(q, ((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | (a >> 7));
		});
	}

	// The pixel 255, 128, 0, 64 packs to 0xF804, since 64 >> 4 is 4.
	void KelmImage::convertRGBA8888ToRGBA4444(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			PutWord(q, ((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
		});
	}

	// Copies the real alpha and never looks at the colour.
	void KelmImage::convertRGBA8888ToA8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)(a);
		});
	}

	// Alpha does not enter the sum, so transparent white still gives 255.
	void KelmImage::convertRGBA8888ToI8(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 1>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)(Grey(r, g, b));
		});
	}

	// Reduces the colour to brightness and keeps alpha in full: 255, 128, 0, 64 becomes 151, 64.
	void KelmImage::convertRGBA8888ToAI88(const unsigned char* data, int64_t dataLen, unsigned char* outData)
	{
		ForEachPixel<4, 2>(data, dataLen, outData, [](const unsigned char* p, unsigned char* q) {
			[[maybe_unused]] const unsigned r = p[0], g = p[1], b = p[2], a = p[3];
			q[0] = (unsigned char)(Grey(r, g, b)); q[1] = (unsigned char)a;
		});
	}

	// In each case the two numbers are the bytes per pixel of source and target and must agree
	// with the converter named beside them. A8 is not offered for I8, so that request is logged
	// and the source comes back.
	PixelFormat KelmImage::convertI8ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGB888: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGB888, 1, 3, convertI8ToRGB888, outData, outDataLen);
		case PixelFormat::RGBA8888: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGBA8888, 1, 4, convertI8ToRGBA8888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGB565, 1, 2, convertI8ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGB5A1, 1, 2, convertI8ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::RGBA4444, 1, 2, convertI8ToRGBA4444, outData, outDataLen);
		case PixelFormat::AI88: return ConvertWith(data, dataLen, PixelFormat::I8, PixelFormat::AI88, 1, 2, convertI8ToAI88, outData, outDataLen);
		default:
			return HandBack(data, dataLen, PixelFormat::I8, format, outData, outDataLen, "I8");
		}
	}

	// Also offers the two one-byte targets, each of which keeps one half of the pair.
	PixelFormat KelmImage::convertAI88ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGB888: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGB888, 2, 3, convertAI88ToRGB888, outData, outDataLen);
		case PixelFormat::RGBA8888: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGBA8888, 2, 4, convertAI88ToRGBA8888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGB565, 2, 2, convertAI88ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGB5A1, 2, 2, convertAI88ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::RGBA4444, 2, 2, convertAI88ToRGBA4444, outData, outDataLen);
		case PixelFormat::A8: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::A8, 2, 1, convertAI88ToA8, outData, outDataLen);
		case PixelFormat::I8: return ConvertWith(data, dataLen, PixelFormat::AI88, PixelFormat::I8, 2, 1, convertAI88ToI8, outData, outDataLen);
		default:
			return HandBack(data, dataLen, PixelFormat::AI88, format, outData, outDataLen, "AI88");
		}
	}

	PixelFormat KelmImage::convertRGB888ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGBA8888: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGBA8888, 3, 4, convertRGB888ToRGBA8888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGB565, 3, 2, convertRGB888ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGB5A1, 3, 2, convertRGB888ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::RGBA4444, 3, 2, convertRGB888ToRGBA4444, outData, outDataLen);
		case PixelFormat::A8: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::A8, 3, 1, convertRGB888ToA8, outData, outDataLen);
		case PixelFormat::I8: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::I8, 3, 1, convertRGB888ToI8, outData, outDataLen);
		case PixelFormat::AI88: return ConvertWith(data, dataLen, PixelFormat::RGB888, PixelFormat::AI88, 3, 2, convertRGB888ToAI88, outData, outDataLen);
		// Reached for targets such as AUTO or BGRA8888, which are logged and leave the pixels as
		// RGB888.
		default:
			return HandBack(data, dataLen, PixelFormat::RGB888, format, outData, outDataLen, "RGB888");
		}
	}

	// The source with the most to lose: every target here drops precision, colour or alpha, so
	// converting back does not restore the pixels.
	PixelFormat KelmImage::convertRGBA8888ToFormat(const unsigned char* data, int64_t dataLen, PixelFormat format, unsigned char** outData, int64_t* outDataLen)
	{
		switch (format)
		{
		case PixelFormat::RGB888: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGB888, 4, 3, convertRGBA8888ToRGB888, outData, outDataLen);
		case PixelFormat::RGB565: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGB565, 4, 2, convertRGBA8888ToRGB565, outData, outDataLen);
		case PixelFormat::RGB5A1: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGB5A1, 4, 2, convertRGBA8888ToRGB5A1, outData, outDataLen);
		case PixelFormat::RGBA4444: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::RGBA4444, 4, 2, convertRGBA8888ToRGBA4444, outData, outDataLen);
		case PixelFormat::A8: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::A8, 4, 1, convertRGBA8888ToA8, outData, outDataLen);
		case PixelFormat::I8: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::I8, 4, 1, convertRGBA8888ToI8, outData, outDataLen);
		case PixelFormat::AI88: return ConvertWith(data, dataLen, PixelFormat::RGBA8888, PixelFormat::AI88, 4, 2, convertRGBA8888ToAI88, outData, outDataLen);
		default:
			return HandBack(data, dataLen, PixelFormat::RGBA8888, format, outData, outDataLen, "RGBA8888");
		}
	}

	// Builds the new picture beside the old one; on every false return the image is unchanged.
	// pixelFormat stays the same on success.
	bool KelmImage::resize(int newWidth, int newHeight)
	{
		if (!data || newWidth <= 0 || newHeight <= 0)
			return false;
		const int w = getWidth(), h = getHeight();
		// Nothing is touched for an equal size, so in that case the mipmap levels remain too.
		if (w == newWidth && h == newHeight)
			return true;
		int channels;
		switch (pixelFormat)
		{
		case PixelFormat::I8: channels = 1; break;
		case PixelFormat::RGB888: channels = 3; break;
		case PixelFormat::RGBA8888: channels = 4; break;
		default: return false;
		}
		// Confirms that the buffer really holds the stated picture before the resampler reads it.
		// The side limit also keeps the new size within an int: at most 268435456 bytes.
		if (newWidth > MaxTextureSize || newHeight > MaxTextureSize || (int64_t)w * h * channels > dataLen)
			return false;
		const int64_t size = (int64_t)newWidth * newHeight * channels;
		// calloc rather than malloc, because ResizeBilinear skips samples outside the source and
		// counts on zeros there.
		auto* out = static_cast<unsigned char*>(calloc((size_t)size, 1));
		if (!out)
			return false;
		// The channel count is a template argument, so the inner loops have a fixed length.
		if (channels == 1)
			ResizeBilinear<1>(data, w, h, out, newWidth, newHeight);
		else if (channels == 3)
			ResizeBilinear<3>(data, w, h, out, newWidth, newHeight);
		else
			ResizeBilinear<4>(data, w, h, out, newWidth, newHeight);
		// The levels pointed into the old buffer; the resized image has none.
		FreeData();
		// Must follow FreeData, which would otherwise free the new buffer. The image now owns out,
		// and its destructor releases it with free.
		data = out;
		dataLen = (int)size;
		width = (float)newWidth;
		height = (float)newHeight;
		return true;
	}
}
