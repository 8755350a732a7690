#pragma once
// One movie file being written with FFmpeg: RGBA frames in, YUV 4:2:0 video
// out, one stream, frame n at time n / fps. ".mp4" files get H.264, every
// other name MPEG-4 Part 2 (in AVI for ".avi"); a codec id other than 0 (an
// FFmpeg codec id) picks the encoder instead. Odd sizes lose their last
// column or row, as 4:2:0 needs even sizes.
#include <string>

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace KelmMovieEncoder
{
class MovieEncoder
{
public:
	MovieEncoder() = default;
	~MovieEncoder() { Close(); }
	MovieEncoder(const MovieEncoder&) = delete;
	MovieEncoder& operator=(const MovieEncoder&) = delete;

	/** Bits per second of the next Open. */
	void SetBitRate(int bitRate) { m_bitRate = bitRate; }
	/** Creates the file and writes its header; false (with GetLastError) on failure. */
	bool Open(const std::string& fileName, int width, int height, int fps, int codecId);
	/** Encodes one frame of the opened size; rows bottom first when bottomUp. */
	bool AddFrame(const unsigned char* rgba, int width, int height, bool bottomUp);
	/** Drains the encoder, writes the trailer and closes the file. */
	void Close();
	bool IsOpen() const { return m_format != nullptr; }
	int GetFrameCount() const { return m_frames; }
	const std::string& GetLastError() const { return m_error; }

private:
	bool Fail(const char* what, int code);
	bool Drain();
	void Free();

	AVFormatContext* m_format = nullptr;
	AVCodecContext* m_codec = nullptr;
	AVStream* m_stream = nullptr;
	AVFrame* m_frame = nullptr;
	AVPacket* m_packet = nullptr;
	SwsContext* m_scale = nullptr;
	int m_sourceWidth = 0;
	int m_sourceHeight = 0;
	int m_frames = 0;
	int m_bitRate = 4000000;
	bool m_headerWritten = false;
	std::string m_error;
};
} // namespace KelmMovieEncoder
