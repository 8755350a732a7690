#pragma once
// The movie-codec plug-in's object as the movie platform drives it. The order
// of the operations is the plug-in's binary interface: positions 0 to 17 of
// the table of virtual functions, so new operations only ever go at the end.
#include "app/ClassDescriptor.h"

#include <string>

namespace KelmEngine
{
/// The class id pair of the codec object in the plug-in's class descriptors.
inline constexpr Class_ID MovieCodecClassID(0x2b305a40, 0x47a409cf);
/// The lowest plug-in version the platform accepts.
inline constexpr int MovieCodecMinVersion = 3;

class IMovieCodec
{
public:
	/// 0: destroys the codec object.
	virtual void Release() = 0;
	/// 1: encodes a short test video into the file with the codec id (0: the current one).
	virtual void video_encode_example(const char* fileName, int codecId) = 0;
	/// 2, 3: the codec id; 0 picks by the file's extension.
	virtual void SetCodec(int codecId) = 0;
	virtual int GetCodec() = 0;
	/// 4: starts a movie file of frames of that size at that frame rate; 0 on success.
	virtual int BeginCapture(const char* fileName, int width, int height, int fps) = 0;
	/// 5: adds one frame of width x height RGBA pixels, bottom row first (as GL reads
	/// them); sizes other than the movie's are refused. 0 on success.
	virtual int FrameCapture(const unsigned char* rgba, int width, int height) = 0;
	/// 6: finishes and closes the movie file.
	virtual void EndCapture(const std::string& reserved) = 0;
	/// 7: whether a movie file is open.
	virtual bool IsCapturing() = 0;
	/// 8: the movie file's name ("" before the first capture).
	virtual const char* GetFileName() = 0;
	/// 9: the number of frames of the current (or last) movie.
	virtual int GetCurrentFrameNumber() = 0;
	/// 10: the encoder's log of the last failure ("" when none).
	virtual const char* GetLastError() = 0;
	/// 11: the interface's version.
	virtual int GetVersion() = 0;
	/// 12, 13: the video bit rate in bits per second.
	virtual void SetVideoBitRate(int bitRate) = 0;
	virtual int GetVideoBitRate() = 0;
	/// 14 to 17: audio and microphone flags; stored only (only video is encoded).
	virtual void SetCaptureAudio(bool capture) = 0;
	virtual bool IsCaptureAudio() = 0;
	virtual void SetCaptureMic(bool capture) = 0;
	virtual bool IsCaptureMic() = 0;

protected:
	// Not virtual: the object goes through Release, and the table above stays as it is.
	~IMovieCodec() = default;
};
} // namespace KelmEngine
