/*
 * Decodes PNG, JPEG and DDS bytes into one malloc'ed block of tightly packed pixels, and encodes
 * such a block back to PNG or JPEG. The first bytes choose the decoder, which checks the sides,
 * sizes the block through AllocateData and then fills it. libpng and libjpeg report errors by
 * longjmp, so each of their methods sets a jump point first and frees there what it holds. Saving
 * encodes the whole picture in memory before WriteEncodedImage touches the disk. The pixel block
 * belongs to the image: AllocateData and the destructor both release it through FreeData.
 */
#include "OpenGLWrapper/KelmImage.h"

#include "OpenGLWrapper/s3tc.h"
#include "io/ReplacingFile.h"
#include "util/ByteReaders.h"
#include "util/Logger.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>

namespace KelmEngine
{
	namespace
	{
		// Indexed by the numeric value of PixelFormat, so entries must keep their positions:
		// RGB888 is 1 and finds 24. The size of 58 is repeated as the bound in getBitsPerPixel.
		const int8_t s_bitsPerPixel[58] = {
			-1, 24, 32, 32, 16, 16, 16, 16, 8, 8, 16, 16, 32, 32, 32, 32, 32, 64, 16, 8,
			8, 16, 8, 16, 16, 32, 32, 32, 32, -1, -1, -1, -1, 4, 8, 8, 8, 8, -1, 32,
			16, 32, 32, 32, 16, -1, -1, -1, 16, 32, 4, 4, 2, 2, 4, -1, -1, -1};

		// Takes 64 bits so that an unsigned 32-bit side read from a file header cannot turn
		// negative on the way in. Zero is refused and 8192 itself is accepted.
		bool SideAccepted(int64_t side)
		{
			return side >= 1 && side <= KelmImage::MaxTextureSize;
		}

		// Read position over the caller's bytes, which are borrowed and must outlive the decode.
		struct PngSource
		{
			const unsigned char* data;
			int64_t size;
			int64_t offset;
		};

		// Stands in for libpng's file reads. With 100 bytes and offset 90, a request for 10 is
		// served and one for 11 ends the decode, so a truncated file never reads past the buffer.
		void PngReadFromMemory(png_structp png, png_bytep out, png_size_t length)
		{
			auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
			if (source->offset + (int64_t)length > source->size)
			{
				// png_error jumps to the setjmp point of initWithPngData and does not come back
				// here.
				png_error(png, "pngReaderCallback failed");
				return;
			}
			memcpy(out, source->data + source->offset, length);
			source->offset += (int64_t)length;
		}

		// libjpeg only knows the pub part; the jump buffer travels behind it. pub must stay the
		// first member, because JpegErrorExit casts the jpeg_error_mgr pointer back to this type.
		struct JpegErrorManager
		{
			jpeg_error_mgr pub;
			jmp_buf setjmp_buffer;
		};

		// libjpeg requires that error_exit does not return to it, hence the jump. The setjmp must
		// already have run in a caller that is still active.
		void JpegErrorExit(j_common_ptr cinfo)
		{
			auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
			char buffer[JMSG_LENGTH_MAX];
			(*cinfo->err->format_message)(cinfo, buffer);
			// Logged before the jump, since the message buffer lives in this stack frame.
			CLogger::GetSingleton().WriteFormated("jpeg error: %s", buffer);
			longjmp(err->setjmp_buffer, 1);
		}

		// Replaces the default output, which prints to stderr. Warnings about damaged but
		// decodable data therefore pass without a trace.
		void JpegSilentOutput(j_common_ptr) {}
	}

	KelmImage::KelmImage() = default;

	KelmImage::~KelmImage()
	{
		FreeData();
	}

	GLImage::~GLImage() = default;

	// Leaves width, height and pixelFormat as they were; resize relies on that to keep its format.
	// Calling it twice is harmless, because free accepts the null left by the first call.
	void KelmImage::FreeData()
	{
		free(data);
		data = nullptr;
		dataLen = 0;
		mipmapCount = 0;
		for (auto& level : mipmaps)
			level = _MipmapInfo();
	}

	// Drops the old pixels before anything else, so a refusal leaves the image without data. The
	// INT32_MAX limit exists because dataLen is an int; the largest RGBA picture, 8192 x 8192 x 4
	// = 268435456 bytes, fits.
	bool KelmImage::AllocateData(int64_t byteCount)
	{
		FreeData();
		if (byteCount <= 0 || byteCount > INT32_MAX)
			return false;
		data = static_cast<unsigned char*>(malloc((size_t)byteCount));
		if (!data)
			return false;
		dataLen = (int)byteCount;
		return true;
	}

	int KelmImage::getBitsPerPixel(PixelFormat format)
	{
		// The unsigned cast lets one comparison cover the whole range; AUTO, being 58, falls just
		// past the table and gives -1.
		uint32_t index = (uint32_t)format;
		return index < 58 ? s_bitsPerPixel[index] : -1;
	}

	bool KelmImage::isPng(const unsigned char* data, int64_t dataLen)
	{
		static const unsigned char signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
		return data && dataLen > 8 && memcmp(data, signature, 8) == 0;
	}

	bool KelmImage::isJpg(const unsigned char* data, int64_t dataLen)
	{
		return data && dataLen > 4 && data[0] == 0xFF && data[1] == 0xD8;
	}

	// Accepts both byte orders: "II" with the number 42 stored low byte first, "MM" with it stored
	// high byte first.
	bool KelmImage::isTiff(const unsigned char* data, int64_t dataLen)
	{
		if (!data || dataLen <= 4)
			return false;
		return (memcmp(data, "II", 2) == 0 && data[2] == 0x2A && data[3] == 0x00) ||
			(memcmp(data, "MM", 2) == 0 && data[2] == 0x00 && data[3] == 0x2A);
	}

	// The four bytes between the two tags hold the RIFF size and are not compared.
	bool KelmImage::isWebp(const unsigned char* data, int64_t dataLen)
	{
		return data && dataLen > 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WEBP", 4) == 0;
	}

	bool KelmImage::isS3TC(const unsigned char* data, int64_t dataLen)
	{
		return data && dataLen >= 3 && memcmp(data, "DDS", 3) == 0;
	}

	// No two signatures share their first byte pair, so the order of the tests does not affect the
	// answer.
	ImageFileKind KelmImage::detectFormat(const unsigned char* data, int64_t dataLen)
	{
		if (isPng(data, dataLen))
			return ImageFileKind::PNG;
		if (isJpg(data, dataLen))
			return ImageFileKind::JPG;
		if (isTiff(data, dataLen))
			return ImageFileKind::TIFF;
		if (isWebp(data, dataLen))
			return ImageFileKind::WEBP;
		if (isS3TC(data, dataLen))
			return ImageFileKind::S3TC;
		return ImageFileKind::UNRECOGNIZED;
	}

	// fileKind is recorded even when decoding fails. TIFF and WEBP are recognised but have no
	// decoder, so they end in the default branch with fileKind telling what they were.
	bool KelmImage::initWithImageData(const unsigned char* bytes, int64_t count)
	{
		if (!bytes || count <= 0)
			return false;
		fileKind = detectFormat(bytes, count);
		switch (fileKind)
		{
		case ImageFileKind::JPG:
			return initWithJpgData(bytes, count);
		case ImageFileKind::PNG:
			return initWithPngData(bytes, count);
		case ImageFileKind::S3TC:
			return initWithS3TCData(bytes, count);
		default:
			CLogger::GetSingleton().AddLogStr("unsupported image format!");
			return false;
		}
	}

	bool KelmImage::initWithPngData(const unsigned char* bytes, int64_t count)
	{
		if (!bytes || count < 8 || png_sig_cmp(bytes, 0, 8) != 0)
			return false;
		png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		if (!png)
			return false;
		png_infop info = png_create_info_struct(png);
		if (!info)
		{
			png_destroy_read_struct(&png, nullptr, nullptr);
			return false;
		}
		// Volatile because it changes between setjmp and a possible longjmp; otherwise the handler
		// could free a stale value. Starting at null makes an early error free nothing.
		png_bytep* volatile rows = nullptr;
		if (setjmp(png_jmpbuf(png)))
		{
			free(rows);
			png_destroy_read_struct(&png, &info, nullptr);
			return false;
		}
		PngSource source{bytes, count, 0};
		png_set_read_fn(png, &source, PngReadFromMemory);
		// Reads the header chunks up to the image data; the size and colour queries below depend
		// on it.
		png_read_info(png, info);

		png_uint_32 w = png_get_image_width(png, info);
		png_uint_32 h = png_get_image_height(png, info);
		if (!SideAccepted(w) || !SideAccepted(h))
			png_error(png, "image too large");
		width = (float)w;
		height = (float)h;

		png_byte colorType = png_get_color_type(png, info);
		png_byte bitDepth = png_get_bit_depth(png, info);
		// These requests reduce the many PNG layouts to 8 bits per channel and one of four colour
		// types. Transparency stored as a tRNS chunk becomes a real alpha channel, so a palette
		// picture with it ends as RGBA8888 and a grey one as AI88.
		if (colorType == PNG_COLOR_TYPE_PALETTE)
			png_set_palette_to_rgb(png);
		if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
		{
			png_set_expand_gray_1_2_4_to_8(png);
			// Keeps the later test from also requesting packing for samples already widened to 8
			// bits.
			bitDepth = 8;
		}
		if (png_get_valid(png, info, PNG_INFO_tRNS))
			png_set_tRNS_to_alpha(png);
		if (bitDepth == 16)
			png_set_strip_16(png);
		else if (bitDepth < 8)
			png_set_packing(png);
		// Makes the info structure describe the transformed output. Without it the colour type and
		// row size below would still be those of the file.
		png_read_update_info(png, info);

		switch (png_get_color_type(png, info))
		{
		case PNG_COLOR_TYPE_GRAY: pixelFormat = PixelFormat::I8; break;
		case PNG_COLOR_TYPE_GRAY_ALPHA: pixelFormat = PixelFormat::AI88; break;
		case PNG_COLOR_TYPE_RGB: pixelFormat = PixelFormat::RGB888; break;
		case PNG_COLOR_TYPE_RGB_ALPHA: pixelFormat = PixelFormat::RGBA8888; break;
		default: png_error(png, "unexpected colour type");
		}

		// All channels are 8 bits by now, so a 100 pixel wide RGB row takes exactly 300 bytes and
		// the rows join without padding.
		const int64_t rowBytes = (int64_t)png_get_rowbytes(png, info);
		if (!AllocateData(rowBytes * h))
			png_error(png, "out of memory");
		// png_read_image needs every row pointer at once, since an interlaced picture visits the
		// rows in several passes.
		rows = static_cast<png_bytep*>(malloc(sizeof(png_bytep) * h));
		if (!rows)
			png_error(png, "out of memory");
		for (png_uint_32 i = 0; i < h; ++i)
			rows[i] = data + i * rowBytes;
		png_read_image(png, rows);
		png_read_end(png, nullptr);
		free(rows);
		png_destroy_read_struct(&png, &info, nullptr);
		return true;
	}

	// The upper limit on count keeps the cast to unsigned long lossless where that type has 32
	// bits, as on Windows.
	bool KelmImage::initWithJpgData(const unsigned char* bytes, int64_t count)
	{
		if (!bytes || count <= 0 || count > UINT32_MAX)
			return false;
		jpeg_decompress_struct cinfo;
		JpegErrorManager jerr;
		// The error manager has to be in place before jpeg_create_decompress, which can already
		// fail through it.
		cinfo.err = jpeg_std_error(&jerr.pub);
		jerr.pub.error_exit = JpegErrorExit;
		jerr.pub.output_message = JpegSilentOutput;
		if (setjmp(jerr.setjmp_buffer))
		{
			jpeg_destroy_decompress(&cinfo);
			return false;
		}
		jpeg_create_decompress(&cinfo);
		jpeg_mem_src(&cinfo, bytes, (unsigned long)count);
		jpeg_read_header(&cinfo, TRUE);

		// Greyscale stays at one byte per pixel. Everything else is requested as RGB; a colour
		// space libjpeg cannot convert to it ends in JpegErrorExit and returns false.
		if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
			pixelFormat = PixelFormat::I8;
		else
		{
			cinfo.out_color_space = JCS_RGB;
			pixelFormat = PixelFormat::RGB888;
		}
		if (!SideAccepted(cinfo.image_width) || !SideAccepted(cinfo.image_height))
		{
			CLogger::GetSingleton().WriteFormated("jpeg error: image of %u x %u is too large", cinfo.image_width, cinfo.image_height);
			jpeg_destroy_decompress(&cinfo);
			return false;
		}
		jpeg_start_decompress(&cinfo);
		width = (float)cinfo.output_width;
		height = (float)cinfo.output_height;
		// output_components is known only after jpeg_start_decompress: 1 for grey, 3 for RGB.
		const int64_t rowBytes = (int64_t)cinfo.output_width * cinfo.output_components;
		if (!AllocateData(rowBytes * cinfo.output_height))
		{
			jpeg_destroy_decompress(&cinfo);
			return false;
		}
		// jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer
		// and ends the loop.
		while (cinfo.output_scanline < cinfo.output_height)
		{
			JSAMPROW row = data + (int64_t)cinfo.output_scanline * rowBytes;
			jpeg_read_scanlines(&cinfo, &row, 1);
		}
		jpeg_finish_decompress(&cinfo);
		jpeg_destroy_decompress(&cinfo);
		return true;
	}

	// Unpacks the DXT blocks of every level to RGBA, one level after another in a single buffer.
	// The sizes come from the 128-byte DDS header, and all checks precede AllocateData, so a
	// refused file leaves earlier pixels in place.
	bool KelmImage::initWithS3TCData(const unsigned char* bytes, int64_t count)
	{
		const int64_t headerSize = 128;
		if (!bytes || count < headerSize)
			return false;
		const uint32_t h = ReadLE32(bytes + 12);
		const uint32_t w = ReadLE32(bytes + 16);
		uint32_t levels = ReadLE32(bytes + 28);
		// A count of 0 or 1 means just the base picture; larger counts are capped by the size of
		// the mipmaps array.
		levels = levels < 2 ? 1 : (levels > MaxMipmaps ? MaxMipmaps : levels);
		if (!SideAccepted(w) || !SideAccepted(h))
			return false;

		S3TCDecodeFlag flag = DXT5;
		bool known = true;
		if (memcmp(bytes + 84, "DXT1", 4) == 0)
			flag = DXT1;
		else if (memcmp(bytes + 84, "DXT3", 4) == 0)
			flag = DXT3;
		else if (memcmp(bytes + 84, "DXT5", 4) == 0)
			flag = DXT5;
		else
			known = false;
		// DXT1 packs 4 x 4 pixels into 8 bytes, DXT3 and DXT5 into 16. An unknown code is sized as
		// 16 too, and its pixels stay at the zeros written below.
		const int blockSize = flag == DXT1 ? 8 : 16;

		// Size the levels first: every level's blocks must be present.
		int levelW[MaxMipmaps], levelH[MaxMipmaps];
		int made = 0;
		int64_t pixelBytes = 0, blockBytes = 0;
		for (uint32_t i = 0; i < levels; ++i)
		{
			// Each level halves the sides, and a side that reaches 0 is held at 1 while the other
			// still shrinks. A 256 x 64 picture gives 2 x 1 at level 7, 1 x 1 at level 8, and
			// stops at level 9.
			uint32_t lw = w >> i, lh = h >> i;
			if (lw == 0 && lh == 0)
				break;
			levelW[made] = lw ? (int)lw : 1;
			levelH[made] = lh ? (int)lh : 1;
			pixelBytes += (int64_t)levelW[made] * levelH[made] * 4;
			// Partly filled blocks count whole: a 5 x 3 level needs 2 x 1 blocks, 16 bytes as
			// DXT1.
			blockBytes += (int64_t)((levelW[made] + 3) / 4) * ((levelH[made] + 3) / 4) * blockSize;
			++made;
		}
		if (headerSize + blockBytes > count)
			return false;
		if (!AllocateData(pixelBytes))
			return false;
		memset(data, 0, (size_t)pixelBytes);

		width = (float)w;
		height = (float)h;
		pixelFormat = PixelFormat::RGBA8888;
		const unsigned char* blocks = bytes + headerSize;
		unsigned char* out = data;
		for (int i = 0; i < made; ++i)
		{
			if (known)
				s3tc_decode(blocks, out, levelW[i], levelH[i], flag);
			// Advances by the same block formula as the sizing loop; the two must stay equal or
			// later levels would read from the wrong place.
			blocks += (int64_t)((levelW[i] + 3) / 4) * ((levelH[i] + 3) / 4) * blockSize;
			mipmaps[i].address = out;
			mipmaps[i].len = levelW[i] * levelH[i] * 4;
			out += mipmaps[i].len;
		}
		// Set last because AllocateData resets the mipmap table.
		mipmapCount = made;
		return true;
	}

	// Takes four bytes per pixel whatever bitsPerComponent says; that argument is not read. Extra
	// input bytes are ignored.
	bool KelmImage::initWithRawData(const unsigned char* bytes, int64_t count, int w, int h, int bitsPerComponent, bool preMulti)
	{
		if (!bytes || !SideAccepted(w) || !SideAccepted(h))
			return false;
		const int64_t size = (int64_t)w * h * 4;
		if (count < size)
			return false;
		if (!AllocateData(size))
			return false;
		width = (float)w;
		height = (float)h;
		premultiplied = preMulti;
		pixelFormat = PixelFormat::RGBA8888;
		memcpy(data, bytes, (size_t)size);
		return true;
	}

	// The extension is compared with its dot and in lower case, so "shot.PNG" is refused.
	bool KelmImage::saveToFile(const std::string& filename, bool isToRGB)
	{
		size_t dot = filename.rfind('.');
		if (dot == std::string::npos)
			return false;
		const std::string ext = filename.substr(dot);
		if (ext != ".png" && ext != ".jpg")
			return false;
		if (!data || getWidth() <= 0 || getHeight() <= 0)
			return false;
		if (ext == ".png")
			return saveImageToPNG(filename, isToRGB && pixelFormat != PixelFormat::RGBA8888);
		return saveImageToJPG(filename);
	}

	bool KelmImage::saveImageToPNG(const std::string& filePath, bool isToRGB)
	{
		// Each layout is written as itself; only RGBA may be asked to drop alpha.
		volatile int colorType, bytesPerPixel;
		switch (pixelFormat)
		{
		case PixelFormat::RGBA8888: colorType = isToRGB ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA; bytesPerPixel = 4; break;
		case PixelFormat::RGB888: colorType = PNG_COLOR_TYPE_RGB; bytesPerPixel = 3; break;
		case PixelFormat::AI88: colorType = PNG_COLOR_TYPE_GRAY_ALPHA; bytesPerPixel = 2; break;
		case PixelFormat::I8: colorType = PNG_COLOR_TYPE_GRAY; bytesPerPixel = 1; break;
		default: return false;
		}
		// Guards the row loops below: the stated size must not need more bytes than the buffer
		// holds.
		const int w = getWidth(), h = getHeight();
		if (!data || w <= 0 || h <= 0 || (int64_t)w * h * bytesPerPixel > dataLen)
			return false;
		// encoded in memory, then written whole: a file that cannot be written keeps its old picture
		std::string encoded;
		png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png ? png_create_info_struct(png) : nullptr;
		unsigned char* volatile rgb = nullptr;
		// The order matters: setjmp may only run once png exists. Failed creation and later libpng
		// errors share this cleanup.
		if (!png || !info || setjmp(png_jmpbuf(png)))
		{
			free(rgb);
			png_destroy_write_struct(&png, &info);
			return false;
		}
		// The empty flush is needed. Given a null one, libpng uses its default, which would treat
		// the string pointer as a FILE.
		png_set_write_fn(png, &encoded, [](png_structp p, png_bytep bytes, png_size_t n) {
			static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(bytes), n);
		}, [](png_structp) {});
		png_set_IHDR(png, info, w, h, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
		// zlib's fastest level over one filter: a picture of the window encodes several
		// times faster than with the default level and every filter tried on every row,
		// for a file a few percent larger (screenshots are taken while the frame waits)
		png_set_compression_level(png, 1);
		png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
		png_write_info(png, info);
		if (pixelFormat == PixelFormat::RGBA8888 && isToRGB)
		{
			// One row is enough, as png_write_row consumes it before the next is packed.
			rgb = static_cast<unsigned char*>(malloc((size_t)w * 3));
			if (!rgb)
				png_error(png, "out of memory");
			for (int y = 0; y < h; ++y)
			{
				const unsigned char* src = data + (int64_t)y * w * 4;
				for (int x = 0; x < w; ++x)
					memcpy(rgb + x * 3, src + x * 4, 3);
				png_write_row(png, rgb);
			}
			free(rgb);
			rgb = nullptr;
		}
		else
		{
			for (int y = 0; y < h; ++y)
				png_write_row(png, data + (int64_t)y * w * bytesPerPixel);
		}
		png_write_end(png, info);
		png_destroy_write_struct(&png, &info);
		return WriteEncodedImage(filePath, encoded.data(), encoded.size());
	}

	// Handles the two colour layouts only; JPEG has no alpha, so the fourth byte of RGBA is
	// dropped without blending.
	bool KelmImage::saveImageToJPG(const std::string& filePath)
	{
		if (pixelFormat != PixelFormat::RGBA8888 && pixelFormat != PixelFormat::RGB888)
			return false;
		const int w = getWidth(), h = getHeight();
		const volatile int bytesPerPixel = pixelFormat == PixelFormat::RGBA8888 ? 4 : 3;
		if (!data || w <= 0 || h <= 0 || (int64_t)w * h * bytesPerPixel > dataLen)
			return false;

		jpeg_compress_struct cinfo;
		JpegErrorManager jerr;
		cinfo.err = jpeg_std_error(&jerr.pub);
		jerr.pub.error_exit = JpegErrorExit;
		jerr.pub.output_message = JpegSilentOutput;
		// encoded in memory, then written whole: a file that cannot be written keeps its old picture
		unsigned char* volatile encoded = nullptr;
		unsigned long encodedSize = 0;
		unsigned char* volatile rgb = nullptr;
		if (setjmp(jerr.setjmp_buffer))
		{
			jpeg_destroy_compress(&cinfo);
			free(rgb);
			free(encoded);
			return false;
		}
		jpeg_create_compress(&cinfo);
		// libjpeg allocates this buffer, and encoded and encodedSize hold their final values only
		// after jpeg_finish_compress. The caller has to free it.
		jpeg_mem_dest(&cinfo, const_cast<unsigned char**>(&encoded), &encodedSize);
		cinfo.image_width = w;
		cinfo.image_height = h;
		cinfo.input_components = 3;
		cinfo.in_color_space = JCS_RGB;
		// Derives its settings from in_color_space, so it comes after that field and before the
		// quality, which it would reset.
		jpeg_set_defaults(&cinfo);
		jpeg_set_quality(&cinfo, 90, TRUE);
		jpeg_start_compress(&cinfo, TRUE);
		if (bytesPerPixel == 4)
		{
			rgb = static_cast<unsigned char*>(malloc((size_t)w * 3));
			if (!rgb)
				longjmp(jerr.setjmp_buffer, 1);
		}
		while (cinfo.next_scanline < cinfo.image_height)
		{
			const unsigned char* src = data + (int64_t)cinfo.next_scanline * w * bytesPerPixel;
			// The cast only satisfies libjpeg's row type; the compressor reads the row and does
			// not write to it.
			JSAMPROW row = const_cast<unsigned char*>(src);
			if (rgb)
			{
				for (int x = 0; x < w; ++x)
					memcpy(rgb + x * 3, src + x * 4, 3);
				row = rgb;
			}
			jpeg_write_scanlines(&cinfo, &row, 1);
		}
		jpeg_finish_compress(&cinfo);
		jpeg_destroy_compress(&cinfo);
		free(rgb);
		const bool bWritten = WriteEncodedImage(filePath, encoded, encodedSize);
		free(encoded);
		return bWritten;
	}

	// Uses the error_code overload, so a path that cannot be resolved gives false instead of an
	// exception.
	bool KelmImage::WriteEncodedImage(const std::string& filePath, const void* bytes, size_t size)
	{
		// a relative name is the working folder's, as the C library opens it
		std::error_code ec;
		const std::string full = std::filesystem::absolute(filePath, ec).string();
		return !ec && CReplacingFile::WriteWholeFile(full, bytes, size, false);
	}
}
