/*
 * Turns RGBA pictures into a movie file through an FFmpeg pixel converter, encoder and muxer. Open
 * builds that chain and writes the file header, AddFrame converts and sends one picture, and Drain
 * moves finished packets from the encoder to the file. Close flushes what the encoder still holds
 * before it writes the trailer. Fail and Close both end in Free, which nulls m_format, the pointer
 * that marks a movie as open.
 */
#include "plugins/movie/MovieEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace KelmMovieEncoder
{
namespace
{
bool EndsWith(const std::string& text, const char* suffix)
{
	const std::string s(suffix);
	// The size test comes first so that the subtraction cannot wrap on a text shorter than the
	// suffix. Case counts: "a.MP4" does not end with ".mp4".
	return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}
} // namespace

// Stores the message, then frees whatever Open had built so far. A negative code adds FFmpeg's own
// text; 0 leaves the message as given.
bool MovieEncoder::Fail(const char* what, int code)
{
	char text[AV_ERROR_MAX_STRING_SIZE] = {};
	if (code < 0)
		av_strerror(code, text, sizeof(text));
	m_error = std::string(what) + (code < 0 ? std::string(": ") + text : std::string());
	Free();
	return false;
}

bool MovieEncoder::Open(const std::string& fileName, int width, int height, int fps, int codecId)
{
	Close();
	m_error.clear();
	m_frames = 0;
	// Clearing the lowest bit rounds down to an even size: 641 becomes 640, and 1 becomes 0, which
	// is refused below.
	const int w = width & ~1, h = height & ~1;
	if (w <= 0 || h <= 0 || fps <= 0)
		return Fail("the movie size or frame rate is not valid", 0);
	av_log_set_level(AV_LOG_ERROR);

	int rc = avformat_alloc_output_context2(&m_format, nullptr, EndsWith(fileName, ".mp4") ? "mp4" : nullptr, fileName.c_str());
	if (rc < 0 || m_format == nullptr)
	{
		// Unknown extensions still get a movie: MPEG-4 in AVI.
		rc = avformat_alloc_output_context2(&m_format, nullptr, "avi", fileName.c_str());
		if (rc < 0 || m_format == nullptr)
			return Fail("no container for the file", rc);
	}
	AVCodecID id = codecId != 0 ? (AVCodecID)codecId : (EndsWith(fileName, ".mp4") ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG4);
	const AVCodec* encoder = avcodec_find_encoder(id);
	if (encoder == nullptr)
		return Fail("no encoder for the codec", 0);
	m_stream = avformat_new_stream(m_format, nullptr);
	m_codec = avcodec_alloc_context3(encoder);
	if (m_stream == nullptr || m_codec == nullptr)
		return Fail("out of memory", AVERROR(ENOMEM));
	m_codec->width = w;
	m_codec->height = h;
	m_codec->time_base = AVRational{1, fps};
	m_codec->framerate = AVRational{fps, 1};
	m_codec->pix_fmt = AV_PIX_FMT_YUV420P;
	m_codec->bit_rate = m_bitRate > 0 ? m_bitRate : 4000000;
	m_codec->gop_size = 12;
	if (id == AV_CODEC_ID_H264)
		av_opt_set(m_codec->priv_data, "preset", "veryfast", 0);
	// Has to be set before avcodec_open2: such containers keep the codec headers in the file
	// header, not in the packets.
	if (m_format->oformat->flags & AVFMT_GLOBALHEADER)
		m_codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
	if ((rc = avcodec_open2(m_codec, encoder, nullptr)) < 0)
		return Fail("the encoder did not open", rc);
	if ((rc = avcodec_parameters_from_context(m_stream->codecpar, m_codec)) < 0)
		return Fail("the stream parameters", rc);
	m_stream->time_base = m_codec->time_base;
	m_stream->avg_frame_rate = m_codec->framerate;

	m_frame = av_frame_alloc();
	m_packet = av_packet_alloc();
	if (m_frame == nullptr || m_packet == nullptr)
		return Fail("out of memory", AVERROR(ENOMEM));
	m_frame->format = m_codec->pix_fmt;
	m_frame->width = w;
	m_frame->height = h;
	if ((rc = av_frame_get_buffer(m_frame, 0)) < 0)
		return Fail("the frame buffer", rc);
	m_scale = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
	if (m_scale == nullptr)
		return Fail("the pixel converter", 0);

	if (!(m_format->oformat->flags & AVFMT_NOFILE) && (rc = avio_open(&m_format->pb, fileName.c_str(), AVIO_FLAG_WRITE)) < 0)
		return Fail("the movie file did not open", rc);
	if ((rc = avformat_write_header(m_format, nullptr)) < 0)
		return Fail("the movie header", rc);
	m_headerWritten = true;
	// The unrounded size is kept because AddFrame compares against it and derives the row stride
	// from it.
	m_sourceWidth = width;
	m_sourceHeight = height;
	return true;
}

bool MovieEncoder::AddFrame(const unsigned char* rgba, int width, int height, bool bottomUp)
{
	if (!IsOpen() || rgba == nullptr || width != m_sourceWidth || height != m_sourceHeight)
		return false;
	// The encoder may still hold the previous picture's buffer; in that case the frame gets a new
	// one here instead of overwriting it.
	if (av_frame_make_writable(m_frame) < 0)
		return false;
	const int h = m_codec->height;
	const int stride = width * 4;
	// Bottom-up rows are read from the last row upwards (a negative stride).
	const uint8_t* source = bottomUp ? rgba + (size_t)(height - 1) * stride : rgba;
	const int sourceStride = bottomUp ? -stride : stride;
	// Only the even height h is read. With height 5, h is 4: top-down input uses rows 0 to 3,
	// bottom-up input rows 4 down to 1.
	sws_scale(m_scale, &source, &sourceStride, 0, h, m_frame->data, m_frame->linesize);
	m_frame->pts = m_frames;
	if (avcodec_send_frame(m_codec, m_frame) < 0)
		return false;
	++m_frames;
	return Drain();
}

bool MovieEncoder::Drain()
{
	for (;;)
	{
		const int rc = avcodec_receive_packet(m_codec, m_packet);
		// EAGAIN means the encoder wants another picture first, EOF that a flush is complete;
		// neither is an error.
		if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
			return true;
		if (rc < 0)
			return false;
		// The muxer may replace the stream's time base when the header is written. With 1/30 here
		// and 1/15360 there, time 1 becomes 512.
		av_packet_rescale_ts(m_packet, m_codec->time_base, m_stream->time_base);
		m_packet->stream_index = m_stream->index;
		if (av_interleaved_write_frame(m_format, m_packet) < 0)
			return false;
	}
}

void MovieEncoder::Close()
{
	if (!IsOpen())
		return;
	if (m_headerWritten)
	{
		// A null frame starts the flush, so Drain then runs until EOF. The trailer must follow the
		// last packet.
		avcodec_send_frame(m_codec, nullptr);
		Drain();
		av_write_trailer(m_format);
	}
	Free();
}

void MovieEncoder::Free()
{
	// The file handle hangs off m_format, so it is closed before the context goes. The stream
	// belongs to the context and is only nulled.
	if (m_format && !(m_format->oformat->flags & AVFMT_NOFILE) && m_format->pb)
		avio_closep(&m_format->pb);
	avformat_free_context(m_format);
	m_format = nullptr;
	m_stream = nullptr;
	avcodec_free_context(&m_codec);
	av_frame_free(&m_frame);
	av_packet_free(&m_packet);
	sws_freeContext(m_scale);
	m_scale = nullptr;
	m_headerWritten = false;
}
} // namespace KelmMovieEncoder
