// Image decoding, S3TC block decoding and resizing, each beside the reference
// library doing the same work; the ratio counter is ours over theirs.
#include "OpenGLWrapper/KelmImage.h"
#include "OpenGLWrapper/s3tc.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <squish.h>
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Holds both raw pixels and encoded files. Picture makes repeatable pixels, and the encoders
	// or squish turn them into input before any timing starts. Each benchmark then passes Compare
	// two callables, ours and the reference library's, that do the same job on that input. The two
	// PNG and JPEG benchmarks also report stb_image's time, measured separately.
	typedef std::vector<unsigned char> Bytes;

	/** A 512 x 512 RGBA test picture: smooth gradients with some noise. */
	Bytes Picture(int w, int h, int channels)
	{
		Bytes p((size_t)w * h * channels);
		// The fixed seed gives the same picture on every run, so results from different runs are
		// comparable.
		uint32_t seed = 12345;
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				for (int c = 0; c < channels; ++c)
				{
					seed = seed * 1103515245u + 12345u;
					// Each channel climbs at its own rate along x, and the noise adds 0 to 7. The
					// mask wraps the ramp: at x = 300, y = 0, c = 0 the value is 44 plus noise.
					p[((size_t)y * w + x) * channels + c] = (unsigned char)((x * (c + 1) + y * 2 + ((seed >> 16) & 7)) & 255);
				}
		return p;
	}

	// Encodes by saving to a temporary file and reading it back, so the decoders later work from
	// memory and disk access stays out of their times. The result is empty if the file cannot be
	// opened.
	Bytes EncodePng(int w, int h)
	{
		KelmImage image;
		Bytes pixels = Picture(w, h, 4);
		image.initWithRawData(pixels.data(), (int64_t)pixels.size(), w, h, 8);
		const char* path = "/tmp/kelm_bench_image.png";
		image.saveToFile(path, false);
		FILE* f = fopen(path, "rb");
		Bytes out;
		if (f)
		{
			unsigned char buf[65536];
			size_t n;
			while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
				out.insert(out.end(), buf, buf + n);
			fclose(f);
		}
		std::remove(path);
		return out;
	}

	Bytes EncodeJpeg(int w, int h)
	{
		Bytes pixels = Picture(w, h, 3);
		jpeg_compress_struct cinfo;
		jpeg_error_mgr jerr;
		// The error manager must be in place before jpeg_create_compress, which already reports
		// its errors through it.
		cinfo.err = jpeg_std_error(&jerr);
		jpeg_create_compress(&cinfo);
		// A null pointer and zero size make libjpeg allocate the output buffer itself; the caller
		// then has to free it.
		unsigned char* mem = nullptr;
		unsigned long memSize = 0;
		jpeg_mem_dest(&cinfo, &mem, &memSize);
		cinfo.image_width = w;
		cinfo.image_height = h;
		cinfo.input_components = 3;
		cinfo.in_color_space = JCS_RGB;
		jpeg_set_defaults(&cinfo);
		jpeg_set_quality(&cinfo, 90, TRUE);
		jpeg_start_compress(&cinfo, TRUE);
		// jpeg_write_scanlines advances next_scanline, which is what ends this loop.
		while (cinfo.next_scanline < cinfo.image_height)
		{
			JSAMPROW row = pixels.data() + (size_t)cinfo.next_scanline * w * 3;
			jpeg_write_scanlines(&cinfo, &row, 1);
		}
		jpeg_finish_compress(&cinfo);
		// mem and memSize are final only after jpeg_finish_compress, so the copy has to wait until
		// here.
		Bytes out(mem, mem + memSize);
		free(mem);
		jpeg_destroy_compress(&cinfo);
		return out;
	}

	// A read cursor over a borrowed buffer; the Bytes must outlive the decode.
	struct PngMemory
	{
		const Bytes* data;
		size_t offset;
	};

	// libpng expects exactly n bytes from each call and takes no count back, so the cursor moves
	// on by n.
	void ReadPngMemory(png_structp png, png_bytep out, png_size_t n)
	{
		auto* src = static_cast<PngMemory*>(png_get_io_ptr(png));
		memcpy(out, src->data->data() + src->offset, n);
		src->offset += n;
	}

	/** libpng called directly with the same transformations. */
	void LibpngDecode(const Bytes& file, Bytes& out)
	{
		png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
		png_infop info = png_create_info_struct(png);
		PngMemory src{&file, 0};
		png_set_read_fn(png, &src, ReadPngMemory);
		png_read_info(png, info);
		// No transformation is requested before this call, so the row size follows the file's own
		// format: 512 pixels of 8-bit RGBA give 2048 bytes.
		png_read_update_info(png, info);
		const size_t rowBytes = png_get_rowbytes(png, info);
		const png_uint_32 h = png_get_image_height(png, info);
		// The caller keeps out between runs, so later runs of the same size reuse its memory and
		// only the first pays for the allocation.
		out.resize(rowBytes * h);
		std::vector<png_bytep> rows(h);
		for (png_uint_32 i = 0; i < h; ++i)
			rows[i] = out.data() + i * rowBytes;
		png_read_image(png, rows.data());
		png_read_end(png, nullptr);
		png_destroy_read_struct(&png, &info, nullptr);
	}

	/** libjpeg-turbo called directly. */
	void LibjpegDecode(const Bytes& file, Bytes& out)
	{
		jpeg_decompress_struct cinfo;
		jpeg_error_mgr jerr;
		cinfo.err = jpeg_std_error(&jerr);
		jpeg_create_decompress(&cinfo);
		jpeg_mem_src(&cinfo, file.data(), file.size());
		jpeg_read_header(&cinfo, TRUE);
		// Must stand between reading the header, which sets a default colour space, and starting
		// the decompression, which fixes the output format. RGB makes three bytes per pixel, so a
		// row 1024 wide takes 3072.
		cinfo.out_color_space = JCS_RGB;
		jpeg_start_decompress(&cinfo);
		const size_t rowBytes = (size_t)cinfo.output_width * cinfo.output_components;
		out.resize(rowBytes * cinfo.output_height);
		while (cinfo.output_scanline < cinfo.output_height)
		{
			JSAMPROW row = out.data() + cinfo.output_scanline * rowBytes;
			jpeg_read_scanlines(&cinfo, &row, 1);
		}
		jpeg_finish_decompress(&cinfo);
		jpeg_destroy_decompress(&cinfo);
	}

	// Returns the mean over all runs, unlike Compare, which keeps the fastest.
	template <class F>
	double SecondsPerRun(F f, int runs)
	{
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < runs; ++i)
			f();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
	}

	// Takes the callable by reference so that repeated timings do not copy it.
	template <class F>
	double SecondsOfOneRun(F& f)
	{
		auto start = std::chrono::steady_clock::now();
		f();
		return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	}

	/** Times ours against the reference run by run, alternating which goes first, and
	 * reports the fastest run of each: on a shared machine the slower runs measure the
	 * neighbours, not the code. */
	template <class Ours, class Theirs>
	void Compare(benchmark::State& state, Ours ours, Theirs theirs, int runs)
	{
		// Larger than any real time, so the first run of each side replaces it.
		double oursBest = 1e30, theirsBest = 1e30;
		// Counts on across benchmark iterations. With runs = 5, the first iteration covers turns 0
		// to 4 and the second starts at turn 5, with the reference going first.
		int turn = 0;
		for (auto _ : state)
		{
			for (int i = 0; i < runs; ++i, ++turn)
			{
				if (turn % 2 == 0)
				{
					oursBest = std::min(oursBest, SecondsOfOneRun(ours));
					theirsBest = std::min(theirsBest, SecondsOfOneRun(theirs));
				}
				else
				{
					theirsBest = std::min(theirsBest, SecondsOfOneRun(theirs));
					oursBest = std::min(oursBest, SecondsOfOneRun(ours));
				}
			}
		}
		// Below 1 means ours is faster.
		state.counters["ratio"] = oursBest / theirsBest;
		state.counters["ours_ms"] = oursBest * 1e3;
		state.counters["reference_ms"] = theirsBest * 1e3;
	}
}

static void BM_PngDecodeVsLibpng(benchmark::State& state)
{
	const Bytes file = EncodePng(512, 512);
	Bytes out;
	// Our side builds a new KelmImage per run, so its set-up and clean-up are part of the time.
	Compare(state, [&] { KelmImage image; benchmark::DoNotOptimize(image.initWithImageData(file.data(), (int64_t)file.size())); },
		[&] { LibpngDecode(file, out); benchmark::DoNotOptimize(out.data()); }, 12);
	int w, h, n;
	// The final 0 keeps the file's own channel count.
	auto stbTime = SecondsPerRun([&] { stbi_image_free(stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 0)); }, 5);
	state.counters["stb_image_ms"] = stbTime * 1e3;
}
BENCHMARK(BM_PngDecodeVsLibpng)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_JpegDecodeVsLibjpeg(benchmark::State& state)
{
	const Bytes file = EncodeJpeg(1024, 1024);
	Bytes out;
	Compare(state, [&] { KelmImage image; benchmark::DoNotOptimize(image.initWithImageData(file.data(), (int64_t)file.size())); },
		[&] { LibjpegDecode(file, out); benchmark::DoNotOptimize(out.data()); }, 12);
	int w, h, n;
	auto stbTime = SecondsPerRun([&] { stbi_image_free(stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 0)); }, 5);
	state.counters["stb_image_ms"] = stbTime * 1e3;
}
BENCHMARK(BM_JpegDecodeVsLibjpeg)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_S3TCDecodeVsSquish(benchmark::State& state)
{
	const int w = 1024, h = 1024;
	const int flag = (int)state.range(0);
	// The argument doubles as our decode flag, so 1, 3 and 5 must each pair with the matching
	// squish format.
	const int squishFlag = flag == 1 ? squish::kDxt1 : flag == 3 ? squish::kDxt3 : squish::kDxt5;
	Bytes rgba = Picture(w, h, 4);
	// DXT1 packs each 4 x 4 block into 8 bytes and the other two into 16, so the 65,536 blocks
	// here take 524,288 or 1,048,576 bytes.
	Bytes blocks((size_t)squish::GetStorageRequirements(w, h, squishFlag));
	squish::CompressImage(rgba.data(), w, h, blocks.data(), squishFlag | squish::kColourRangeFit);
	Bytes out((size_t)w * h * 4);
	Compare(state, [&] { s3tc_decode(blocks.data(), out.data(), w, h, (S3TCDecodeFlag)flag); benchmark::DoNotOptimize(out.data()); },
		[&] { squish::DecompressImage(out.data(), w, h, blocks.data(), squishFlag); benchmark::DoNotOptimize(out.data()); }, 5);
	// Five runs of 4,194,304 output bytes count as 20,971,520 bytes per iteration.
	state.SetBytesProcessed((int64_t)state.iterations() * 5 * (int64_t)out.size());
}
BENCHMARK(BM_S3TCDecodeVsSquish)->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond)->Iterations(3);

static void BM_ResizeVsStbir(benchmark::State& state)
{
	const int w = (int)state.range(0), nw = (int)state.range(1);
	const Bytes source = Picture(w, w, 4);
	Bytes out((size_t)nw * nw * 4);
	Compare(state,
		[&] {
			KelmImage image;
			// The image is loaded afresh for every run because resize changes it, so our time
			// includes this load.
			image.initWithRawData(source.data(), (int64_t)source.size(), w, w, 8);
			image.resize(nw, nw);
			benchmark::DoNotOptimize(image.data);
		},
		[&] { stbir_resize_uint8(source.data(), w, w, 0, out.data(), nw, nw, 0, 4); benchmark::DoNotOptimize(out.data()); }, 2);
}
// The pairs are source and target side: enlarging by 1.5, halving, and enlarging by 4.
BENCHMARK(BM_ResizeVsStbir)->Args({1024, 1536})->Args({1024, 512})->Args({256, 1024})->Unit(benchmark::kMillisecond)->Iterations(2);
