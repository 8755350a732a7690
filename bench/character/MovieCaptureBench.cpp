// 1280 x 720 capture through the movie-codec plug-in (loaded as the platform
// loads it, driven through its codec interface with frames as the render device
// reads them, bottom row first) against a hand-written libavcodec loop with the
// same encoder, settings, container and frames.
#include "bench/RatioReporter.h"

#include "app/ClassDescriptor.h"
#include "character/movie/IMovieCodec.h"
#include "tests/KelmTestPaths.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Both benchmarks take size, rate and frame count from these constants, so a change here keeps the
// two workloads equal. Width and height must stay even for 4:2:0 chroma to halve cleanly.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFps = 25;
// One iteration encodes 25 frames at 25 frames a second, so a reported time is for one second of
// video, not for one frame.
constexpr int kFrames = 25;

/** Frames of moving gradients, bottom row first as GL reads them. */
const std::vector<std::vector<unsigned char>>& Frames()
{
	// Built once, on the first call. Each benchmark calls this before its timed loop, so filling
	// 25 buffers of 3,686,400 bytes stays out of the measurement.
	static const std::vector<std::vector<unsigned char>> frames = [] {
		std::vector<std::vector<unsigned char>> all(kFrames, std::vector<unsigned char>((size_t)kWidth * kHeight * 4));
		for (int f = 0; f < kFrames; ++f)
			for (int y = 0; y < kHeight; ++y)
				for (int x = 0; x < kWidth; ++x)
				{
					unsigned char* p = &all[f][((size_t)y * kWidth + x) * 4];
					// The sums wrap at 256: x = 1279 in frame 24 gives 255 + 72 = 327, stored as
					// 71. The frame term shifts the pattern each time, so the encoder has motion
					// to code.
					p[0] = (unsigned char)(x / 5 + f * 3);
					p[1] = (unsigned char)(y / 3 + f * 5);
					p[2] = (unsigned char)((x + y) / 8 + f);
					p[3] = 255;
				}
		return all;
	}();
	return frames;
}

// The process id keeps concurrent runs apart and the tag separates the two benchmarks.
// EncodeByHand names no container, so libavformat picks AVI from this extension.
std::string MovieFile(const char* tag)
{
	return "/tmp/kelm_movie_bench_" + std::to_string(getpid()) + "_" + tag + ".avi";
}

KelmEngine::IMovieCodec* LoadPluginCodec()
{
	// The library may enter a benchmark function several times while it settles the iteration
	// count. The static loads the plug-in once and also remembers a failure as null.
	static KelmEngine::IMovieCodec* codec = [] () -> KelmEngine::IMovieCodec* {
		void* library = dlopen(KELM_MOVIE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
		if (library == nullptr)
			return nullptr;
		auto classDesc = reinterpret_cast<KelmEngine::ClassDescriptor* (*)(int)>(dlsym(library, "LibClassDesc"));
		KelmEngine::ClassDescriptor* desc = classDesc ? classDesc(0) : nullptr;
		// The class id is compared before Create because the static_cast below checks nothing at
		// run time.
		if (desc == nullptr || desc->ClassID() != KelmEngine::MovieCodecClassID)
			return nullptr;
		return static_cast<KelmEngine::IMovieCodec*>(desc->Create(false));
	}();
	return codec;
}

void BM_CaptureThroughPlugin(benchmark::State& state)
{
	KelmEngine::IMovieCodec* codec = LoadPluginCodec();
	if (codec == nullptr)
	{
		state.SkipWithError("the movie-codec plug-in did not load");
		return;
	}
	const std::string file = MovieFile("plugin");
	const auto& frames = Frames();
	for (auto _ : state)
	{
		if (codec->BeginCapture(file.c_str(), kWidth, kHeight, kFps) != 0)
		{
			// After SkipWithError the loop must be left at once, hence the break.
			state.SkipWithError(codec->GetLastError());
			break;
		}
		for (const auto& frame : frames)
			codec->FrameCapture(frame.data(), kWidth, kHeight);
		codec->EndCapture(std::string());
	}
	std::remove(file.c_str());
}

/** The plain loop: MPEG-4 in AVI, 4 Mbit/s, a key frame every 12, RGBA to YUV 4:2:0 by swscale. */
void EncodeByHand(const std::string& file, const std::vector<std::vector<unsigned char>>& frames)
{
	AVFormatContext* format = nullptr;
	avformat_alloc_output_context2(&format, nullptr, nullptr, file.c_str());
	const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
	AVStream* stream = avformat_new_stream(format, nullptr);
	AVCodecContext* ctx = avcodec_alloc_context3(encoder);
	ctx->width = kWidth;
	ctx->height = kHeight;
	ctx->time_base = AVRational{1, kFps};
	ctx->framerate = AVRational{kFps, 1};
	ctx->pix_fmt = AV_PIX_FMT_YUV420P;
	ctx->bit_rate = 4000000;
	ctx->gop_size = 12;
	if (format->oformat->flags & AVFMT_GLOBALHEADER)
		ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	avcodec_open2(ctx, encoder, nullptr);
	// Copied only after avcodec_open2, since opening the encoder can fill in extradata that the
	// stream header needs.
	avcodec_parameters_from_context(stream->codecpar, ctx);
	stream->time_base = ctx->time_base;
	if (avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(format, nullptr) < 0)
	{
		avcodec_free_context(&ctx);
		avio_closep(&format->pb);
		avformat_free_context(format);
		return;
	}

	AVFrame* picture = av_frame_alloc();
	picture->format = ctx->pix_fmt;
	picture->width = kWidth;
	picture->height = kHeight;
	av_frame_get_buffer(picture, 0);
	AVPacket* packet = av_packet_alloc();
	SwsContext* scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGBA, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
									   nullptr, nullptr, nullptr);
	// A non-zero result means that the encoder wants more input, has been fully flushed or has
	// failed; each ends the loop.
	auto drain = [&] {
		while (avcodec_receive_packet(ctx, packet) == 0)
		{
			// avformat_write_header may replace the stream's time base, so timestamps are
			// converted from the encoder's 1/25 units.
			av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
			packet->stream_index = stream->index;
			av_interleaved_write_frame(format, packet);
		}
	};
	int pts = 0;
	for (const auto& frame : frames)
	{
		// The encoder may still hold a reference to the previous picture; this gives the frame a
		// fresh buffer in that case.
		av_frame_make_writable(picture);
		const int stride = -kWidth * 4;
		// Starts at the last row, byte 719 * 5120 = 3,681,280, and the negative stride steps back
		// a row at a time, which turns the bottom-up image upright.
		const uint8_t* source = frame.data() + (size_t)(kHeight - 1) * kWidth * 4;
		sws_scale(scale, &source, &stride, 0, kHeight, picture->data, picture->linesize);
		picture->pts = pts++;
		avcodec_send_frame(ctx, picture);
		drain();
	}
	// A null frame starts the flush; the packets still held must be written before the trailer.
	avcodec_send_frame(ctx, nullptr);
	drain();
	av_write_trailer(format);
	sws_freeContext(scale);
	av_packet_free(&packet);
	av_frame_free(&picture);
	avcodec_free_context(&ctx);
	avio_closep(&format->pb);
	avformat_free_context(format);
}

void BM_CaptureByHand(benchmark::State& state)
{
	av_log_set_level(AV_LOG_ERROR);
	const std::string file = MovieFile("hand");
	const auto& frames = Frames();
	for (auto _ : state)
		EncodeByHand(file, frames);
	std::remove(file.c_str());
}

BENCHMARK(BM_CaptureThroughPlugin)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_CaptureByHand)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// The names include the suffix that MinTime(2.0) adds to a benchmark's name, so both must
	// change together.
	reporter.printRatio("BM_CaptureThroughPlugin/min_time:2.000", "BM_CaptureByHand/min_time:2.000", 1.2);
	benchmark::Shutdown();
	return 0;
}
