// The movie-codec plug-in: a shared object the movie platform loads by file
// name. Its one class encodes the rendered frames with FFmpeg: MPEG-4 Part 2
// in AVI (the default, ".avi") or H.264 in MP4 (".mp4"). Audio flags are
// stored; only video is encoded.
#include "plugins/movie/MovieEncoder.h"

#include "app/ClassDescriptor.h"
#include "character/movie/IMovieCodec.h"

#include <string>

namespace
{
using namespace KelmEngine;

/// The interface version the platform checks (at least MovieCodecMinVersion).
constexpr unsigned long long kPluginVersion = 3;

// Adapts MovieEncoder to the platform's codec interface. Codec and bit rate are only stored by
// their setters and reach the encoder in BeginCapture, so a change during a capture applies to the
// next one.
class CMovieCodec final : public IMovieCodec
{
public:
	// The private destructor forces this path: instances must come from new, and the pointer is
	// dead after the call.
	void Release() override { delete this; }

	void video_encode_example(const char* fileName, int codecId) override
	{
		if (fileName == nullptr || m_encoder.IsOpen())
			return;
		// A short moving gradient, as a check of the encoder and the muxer.
		const int width = 352, height = 288, frames = 25;
		// A local encoder leaves the member's state alone. As nothing is returned, a failed open
		// shows only in GetLastError.
		KelmMovieEncoder::MovieEncoder encoder;
		encoder.SetBitRate(m_nBitRate);
		if (!encoder.Open(fileName, width, height, 25, codecId))
		{
			m_sLastError = encoder.GetLastError();
			return;
		}
		std::string pixels((size_t)width * height * 4, '\0');
		for (int f = 0; f < frames; ++f)
		{
			for (int y = 0; y < height; ++y)
				for (int x = 0; x < width; ++x)
				{
					char* p = &pixels[((size_t)y * width + x) * 4];
					// The casts keep the low 8 bits, so the gradient repeats every 256 pixels: x =
					// 300 in frame 10 gives 340, stored as 84.
					p[0] = (char)(x + f * 4);
					p[1] = (char)(y + f * 2);
					p[2] = (char)(f * 8);
					p[3] = (char)255;
				}
			encoder.AddFrame(reinterpret_cast<const unsigned char*>(pixels.data()), width, height, true);
		}
		encoder.Close();
	}

	void SetCodec(int codecId) override { m_nCodec = codecId; }
	int GetCodec() override { return m_nCodec; }

	int BeginCapture(const char* fileName, int width, int height, int fps) override
	{
		// Refused before Close, so a null name does not end a running capture.
		if (fileName == nullptr)
			return -1;
		m_encoder.Close();
		// Stored before the open, so GetFileName gives the requested name even if opening fails.
		m_sFileName = fileName;
		m_encoder.SetBitRate(m_nBitRate);
		if (!m_encoder.Open(fileName, width, height, fps, m_nCodec))
		{
			m_sLastError = m_encoder.GetLastError();
			return -1;
		}
		m_sLastError.clear();
		return 0;
	}

	int FrameCapture(const unsigned char* rgba, int width, int height) override
	{
		return m_encoder.AddFrame(rgba, width, height, true) ? 0 : -1;
	}

	void EndCapture(const std::string&) override { m_encoder.Close(); }
	bool IsCapturing() override { return m_encoder.IsOpen(); }
	// The pointer refers to the member string and is good only until the next BeginCapture or
	// Release.
	const char* GetFileName() override { return m_sFileName.c_str(); }
	int GetCurrentFrameNumber() override { return m_encoder.GetFrameCount(); }
	const char* GetLastError() override { return m_sLastError.c_str(); }
	int GetVersion() override { return (int)kPluginVersion; }
	void SetVideoBitRate(int bitRate) override { m_nBitRate = bitRate; }
	int GetVideoBitRate() override { return m_nBitRate; }
	void SetCaptureAudio(bool capture) override { m_bCaptureAudio = capture; }
	bool IsCaptureAudio() override { return m_bCaptureAudio; }
	void SetCaptureMic(bool capture) override { m_bCaptureMic = capture; }
	bool IsCaptureMic() override { return m_bCaptureMic; }

private:
	// Releasing the codec in mid-capture still closes the encoder.
	~CMovieCodec() { m_encoder.Close(); }

	KelmMovieEncoder::MovieEncoder m_encoder;
	std::string m_sFileName;
	std::string m_sLastError;
	int m_nCodec = 0;
	int m_nBitRate = 4000000;
	bool m_bCaptureAudio = false;
	bool m_bCaptureMic = false;
};

class CMovieCodecDesc final : public ClassDescriptor
{
public:
	// A void pointer carries no type, so convert to the interface first; the receiver can then
	// cast back to exactly IMovieCodec.
	void* Create(bool) override { return static_cast<IMovieCodec*>(new CMovieCodec()); }
	const char* ClassName() override { return "IMovieCodec"; }
	Class_ID ClassID() override { return MovieCodecClassID; }
	const char* Category() override { return "Movie codec"; }
};

// The one descriptor, with static lifetime; callers of LibClassDesc get its address and must not
// delete it.
CMovieCodecDesc s_desc;
} // namespace

// C linkage keeps the names unmangled for lookup by name, and default visibility exports them even
// from a build that hides symbols.
#define KELM_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

KELM_PLUGIN_EXPORT const char* LibDescription()
{
	return "Kelm movie codec: MPEG-4 in AVI and H.264 in MP4 through FFmpeg";
}

KELM_PLUGIN_EXPORT unsigned long long LibVersion()
{
	return kPluginVersion;
}

// Must agree with LibClassDesc, which answers for indices 0 up to this count minus one and gives
// null for others.
KELM_PLUGIN_EXPORT int LibNumberClasses()
{
	return 1;
}

KELM_PLUGIN_EXPORT KelmEngine::ClassDescriptor* LibClassDesc(int index)
{
	return index == 0 ? &s_desc : nullptr;
}
