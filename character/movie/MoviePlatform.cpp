/*
 * Takes screenshots, resizes image files and feeds rendered frames to a movie codec that comes
 * from a plugin. GetMovieCodec supplies the codec and tries to load it only once. A session begins
 * in BeginCapture, which saves the frame timing and sets a fixed rate; EndCaptureFrame then reads
 * the frames and starts the codec with the first, and EndCapture puts the timing back. Screenshots
 * and sessions share the pixel buffer m_pixels. Paths for writing first pass WritableTarget, which
 * gives an empty string for a place scripts may not write.
 */
#include "character/movie/MoviePlatform.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "OpenGLWrapper/KelmImage.h"
#include "app/FrameRateController.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "app/IRenderWindow.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineSettings.h"
#include "app/PluginManager.h"
#include "character/movie/IMovieCodec.h"
#include "core/AttributeClass.h"
#include "io/FileUtils.h"
#include "io/KelmFile.h"
#include "scene/SceneState.h"
#include "scene/graph/RootSceneHost.h"
#include "scene/graph/SceneObject.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace KelmEngine
{
namespace
{
/// Set once loading the codec has been tried; a failed load is not retried.
bool s_bCodecLoadTried = false;

/// Backslashes of script names ("Screen Shots\\a.jpg") become the platform's '/'.
std::string WithSlashes(std::string name)
{
	std::replace(name.begin(), name.end(), '\\', '/');
	return name;
}

/// Where a write of that script name lands, or "" when scripts may not write there.
std::string WritableTarget(const std::string& name)
{
	// An empty result is the refusal: a caller must test for it before it makes a folder or
	// writes.
	if (name.empty() || !KelmScripting::KelmIO::IsScriptWritablePath(name.c_str()))
		return std::string();
	return CFileUtils::GetWritableFullPathForFilename(name);
}

/// A new empty image held by the handle alone (images start with one reference).
ref_ptr<KelmImage> NewImage()
{
	ref_ptr<KelmImage> image(new KelmImage());
	// The new image has one reference and the handle adds a second; releasing the first leaves
	// one, so the image goes with its last handle.
	image->Release();
	return image;
}

/// Opens and decodes an image file; the warnings name the operation.
ref_ptr<KelmImage> LoadImageFile(const std::string& fileName, const char* operation, int* fileSize)
{
	CLogger& log = CLogger::GetSingleton();
	CKelmFile file;
	if (!file.OpenFile(fileName.c_str(), true) || file.getBuffer() == nullptr)
	{
		log.WriteFormated("warning:unable to open file when doing %s, %s\n", operation, fileName.c_str());
		return ref_ptr<KelmImage>();
	}
	ref_ptr<KelmImage> image = NewImage();
	if (!image->initWithImageData(reinterpret_cast<const unsigned char*>(file.getBuffer()), (int64_t)file.getSize()))
	{
		log.WriteFormated("warning:unable to load image when doing %s, %s\n", operation, fileName.c_str());
		return ref_ptr<KelmImage>();
	}
	// The size is clipped while still 64 bits wide: a 3 GB file reports 2147483647 and not a
	// negative number.
	if (fileSize)
		*fileSize = (int)std::min<uint64_t>(file.getSize(), INT32_MAX);
	return image;
}

/// The viewport layout of a stereo capture mode.
int LayoutOfCaptureMode(int mode)
{
	switch (mode)
	{
	case MOVIE_CAPTURE_MODE_STEREO_LEFT_RIGHT: return 1;
	case MOVIE_CAPTURE_MODE_STEREO_RENDER_TARGET: return 3;
	case MOVIE_CAPTURE_MODE_STEREO_OMNI: return 4;
	case MOVIE_CAPTURE_MODE_STEREO_OMNI_SINGLE_EYE: return 5;
	case MOVIE_CAPTURE_MODE_STEREO_CUBE: return 6;
	default: return 0;
	}
}
} // namespace

// The names are tried in this order, and the first plugin that yields a codec wins.
const char* const CMoviePlatform::PluginFileNames[2] = {"Mod/MovieCodecPlugin/MovieCodecPlugin.so", "MovieCodecPlugin.so"};

CMoviePlatform& CMoviePlatform::GetSingleton()
{
	static CMoviePlatform* s_instance = [] {
		auto* platform = new CMoviePlatform();
		platform->addref(); // held for the life of the process
		return platform;
	}();
	return *s_instance;
}

// ---------------------------------------------------------------------------
// codec

IMovieCodec* CMoviePlatform::GetMovieCodec(bool create)
{
	if (m_pCodec)
		return m_pCodec;
	// With create false the call only reports a codec already there and leaves the one load
	// attempt unused.
	if (s_bCodecLoadTried || !create)
		return nullptr;
	// Set ahead of the loop, so there is no second attempt whatever the outcome. Cleanup does not
	// reset it: once the codec is released, this method returns null for the rest of the process.
	s_bCodecLoadTried = true;
	CLogger& log = CLogger::GetSingleton();
	CPluginManager* plugins = CGlobals::GetPluginManager();
	for (const char* fileName : PluginFileNames)
	{
		if (m_pCodec)
			break;
		// An entity already loaded is reused before LoadDLL is asked; an invalid or too old one
		// moves the search to the next name.
		DLLPlugInEntity* entity = plugins->GetPluginEntity(fileName);
		if (entity == nullptr)
			entity = plugins->LoadDLL("", fileName);
		if (entity == nullptr || !entity->IsValid())
			continue;
		if (entity->GetLibVersion() < (uint64_t)MovieCodecMinVersion)
		{
			log.WriteFormated("movie codec require at least version 3 but you only have version %d\n", (int)entity->GetLibVersion());
			if (CKelmEngineAppBase* app = CGlobals::GetApp())
				app->SystemMessageBox("MovieCodec plugin needs at least version 3. Please update from official website!");
			continue;
		}
		for (int i = 0; i < entity->GetNumberOfClasses() && !m_pCodec; ++i)
		{
			ClassDescriptor* desc = entity->GetClassDescriptor(i);
			// The class ID is what makes the static_cast below valid, so other classes in the
			// plugin are not created.
			if (desc && desc->ClassID() == MovieCodecClassID)
				m_pCodec = static_cast<IMovieCodec*>(desc->Create(false));
		}
	}
	return m_pCodec;
}

void CMoviePlatform::Cleanup()
{
	if (m_pCodec)
	{
		// A running capture has to end while the codec still exists; then the pointer is nulled so
		// that later calls find none.
		if (m_pCodec->IsCapturing())
			m_pCodec->EndCapture(std::string());
		m_pCodec->Release();
		m_pCodec = nullptr;
	}
}

void CMoviePlatform::SetCodec(int codecId)
{
	// The first of these accessors to run loads the plugin. Without a codec the setters do nothing
	// and the getters return 0, false or an empty string.
	if (IMovieCodec* codec = GetMovieCodec(true))
		codec->SetCodec(codecId);
}

int CMoviePlatform::GetCodec()
{
	IMovieCodec* codec = GetMovieCodec(true);
	return codec ? codec->GetCodec() : 0;
}

void CMoviePlatform::video_encode_example(const char* fileName, int codecId)
{
	IMovieCodec* codec = GetMovieCodec(true);
	if (codec == nullptr)
		return;
	const std::string target = WritableTarget(WithSlashes(fileName ? fileName : ""));
	if (target.empty() || !CKelmFile::CreateDirectory(target.c_str()))
		return;
	codec->video_encode_example(target.c_str(), codecId == 0 ? codec->GetCodec() : codecId);
}

void CMoviePlatform::SetVideoBitRate(int bitRate)
{
	if (IMovieCodec* codec = GetMovieCodec(true))
		codec->SetVideoBitRate(bitRate);
}

int CMoviePlatform::GetVideoBitRate()
{
	IMovieCodec* codec = GetMovieCodec(true);
	return codec ? codec->GetVideoBitRate() : 0;
}

void CMoviePlatform::SetCaptureAudio(bool capture)
{
	if (IMovieCodec* codec = GetMovieCodec(true))
		codec->SetCaptureAudio(capture);
}

bool CMoviePlatform::IsCaptureAudio()
{
	IMovieCodec* codec = GetMovieCodec(true);
	return codec && codec->IsCaptureAudio();
}

void CMoviePlatform::SetCaptureMic(bool capture)
{
	if (IMovieCodec* codec = GetMovieCodec(true))
		codec->SetCaptureMic(capture);
}

bool CMoviePlatform::IsCaptureMic()
{
	IMovieCodec* codec = GetMovieCodec(true);
	return codec && codec->IsCaptureMic();
}

std::string CMoviePlatform::GetMovieFileName()
{
	IMovieCodec* codec = GetMovieCodec(true);
	// The name may be null even with a codec, and a std::string must not be built from null.
	const char* name = codec ? codec->GetFileName() : nullptr;
	return name ? std::string(name) : std::string();
}

// ---------------------------------------------------------------------------
// screenshots and image files

std::string CMoviePlatform::GetDefaultScreenShotName()
{
	// The date as "MMM dd yy" ("Dec 18 26") and the time as "hh'H'mm'M'ss tt" ("04H03M30 AM").
	const std::time_t now = std::time(nullptr);
	std::tm local{};
	localtime_r(&now, &local);
	char date[64] = {}, time[64] = {}, name[256];
	std::strftime(date, sizeof(date), "%b %d %y", &local);
	std::strftime(time, sizeof(time), "%IH%MM%S %p", &local);
	// The name is exact to the second, so two shots within one second get the same name.
	std::snprintf(name, sizeof(name), "Screen Shots/KelmEngine_%s_%s.jpg", date, time);
	return name;
}

bool CMoviePlatform::ReadFramePixels(int x, int y, int width, int height)
{
	IRenderDevice* device = CGlobals::GetRenderDevice();
	if (device == nullptr || width <= 0 || height <= 0)
		return false;
	// Four bytes per pixel, multiplied as size_t to avoid int overflow: 1280 x 720 needs 3,686,400
	// bytes. The buffer is reused while the size stays equal, so a capture does not allocate for
	// each frame, and the next read overwrites its pixels.
	const size_t size = (size_t)width * (size_t)height * 4;
	if (m_pixels.size() != size)
		m_pixels.assign(size, 0);
	return device->ReadPixels(x, y, width, height, m_pixels.data());
}

bool CMoviePlatform::SaveScreenShot(const std::string& fileName, int width, int height)
{
	const std::string target = WritableTarget(WithSlashes(fileName.empty() ? GetDefaultScreenShotName() : fileName));
	if (target.empty() || !CKelmFile::CreateDirectory(target.c_str()))
		return false;
	CKelmEngineAppBase* app = CGlobals::GetApp();
	IRenderWindow* window = app ? app->GetRenderWindow() : nullptr;
	if (window == nullptr || CGlobals::GetRenderDevice() == nullptr)
		return false;
	// Negative window sizes become 0, because std::clamp below needs an upper bound that is not
	// less than its lower one.
	const int64_t windowWidth = std::max(window->GetWidth(), 0);
	const int64_t windowHeight = std::max(window->GetHeight(), 0);
	// The block is held inside the window, whatever sizes a script passed.
	const int64_t w = width < 0 ? windowWidth : std::clamp<int64_t>(width, 0, windowWidth);
	// A negative size means the whole window. In a 1280 x 720 window a request for 2000 x 360
	// becomes 1280 x 360 and is taken from x 0, y 180.
	const int64_t h = height < 0 ? windowHeight : std::clamp<int64_t>(height, 0, windowHeight);
	if (w <= 0 || h <= 0)
		return false;
	const int x = (int)((windowWidth - w) / 2);
	const int y = (int)((windowHeight - h) / 2);

	// After the last present the back buffer is undefined: draw the frame again first.
	m_bTakingScreenShot = true;
	// While the flag is set EndCaptureFrame returns at once, so this extra drawing adds no frame
	// to a running movie.
	app->ForceRender();
	m_bTakingScreenShot = false;
	if (!ReadFramePixels(x, y, (int)w, (int)h))
		return false;
	// The device gives the bottom row first; the image starts at the top.
	const size_t rowBytes = (size_t)w * 4;
	// Turned over into a second buffer: with 720 rows, image row 0 comes from device row 719.
	std::vector<unsigned char> rows(m_pixels.size());
	for (int64_t row = 0; row < h; ++row)
		std::memcpy(rows.data() + row * rowBytes, m_pixels.data() + (h - 1 - row) * rowBytes, rowBytes);
	// The window shows every pixel opaque: what the frame left in the buffer's alpha (0 where
	// only the clear colour or the sky is) is not part of the picture.
	for (size_t i = 3; i < rows.size(); i += 4)
		rows[i] = 0xFF;
	ref_ptr<KelmImage> image = NewImage();
	if (!image->initWithRawData(rows.data(), (int64_t)rows.size(), (int)w, (int)h, 32, false))
		return false;
	return image->saveToFile(target, true);
}

bool CMoviePlatform::TakeScreenShot(const std::string& fileName)
{
	return SaveScreenShot(fileName, -1, -1);
}

bool CMoviePlatform::TakeScreenShot(const std::string& fileName, int width, int height)
{
	// The whole window is saved first and then scaled to the wanted size, while the overload with
	// the extra bool cuts out a centred block without scaling.
	if (!SaveScreenShot(fileName, -1, -1))
		return false;
	if (width == 0 || height == 0)
		return true;
	const std::string name = WithSlashes(fileName.empty() ? GetDefaultScreenShotName() : fileName);
	// The shot was saved under the writable folder; the resize reads it from there.
	const std::string saved = CFileUtils::GetWritableFullPathForFilename(name);
	return ResizeImage(saved, width, height, saved);
}

bool CMoviePlatform::TakeScreenShot(const std::string& fileName, int width, int height, bool)
{
	// SaveScreenShot reads a negative size as the whole window; raised to 0 here, it is refused
	// instead.
	return SaveScreenShot(fileName, std::max(width, 0), std::max(height, 0));
}

bool CMoviePlatform::GetImageInfo(const std::string& fileName, int* width, int* height, int* fileSize)
{
	int size = 0;
	ref_ptr<KelmImage> image = LoadImageFile(fileName, "GetImageInfo", &size);
	if (!image)
		return false;
	if (width)
		*width = image->getWidth();
	if (height)
		*height = image->getHeight();
	if (fileSize)
		*fileSize = size;
	return true;
}

bool CMoviePlatform::ResizeImage(const std::string& fileName, int width, int height, const std::string& destination)
{
	// Script sizes are checked before any pixel is allocated.
	if (width < 1 || height < 1 || width > KelmImage::MaxTextureSize || height > KelmImage::MaxTextureSize)
	{
		CLogger::GetSingleton().WriteFormated("warning:unable to resize image, %s\n", fileName.c_str());
		return false;
	}
	// The target is settled before the image is decoded, so a refused place costs no work. An
	// empty destination writes over the source name.
	const std::string target = WritableTarget(WithSlashes(destination.empty() ? fileName : destination));
	if (target.empty())
		return false;
	ref_ptr<KelmImage> image = LoadImageFile(fileName, "ResizeImage", nullptr);
	if (!image)
		return false;
	if (!image->resize(width, height))
	{
		CLogger::GetSingleton().WriteFormated("warning:unable to resize image, %s\n", fileName.c_str());
		return false;
	}
	return CKelmFile::CreateDirectory(target.c_str()) && image->saveToFile(target, true);
}

// ---------------------------------------------------------------------------
// capture sessions

std::string CMoviePlatform::MovieFileNameOf(const std::string& fileName)
{
	if (fileName.empty())
		return "kelmengine.avi";
	// Only a dot followed by three characters counts as an extension, with something before it:
	// "a.mp4" is kept, "clip.webm" becomes "clip.webm.avi" and ".avi" becomes ".avi.avi".
	if (fileName.size() >= 5 && fileName[fileName.size() - 4] == '.')
		return fileName;
	return fileName + ".avi";
}

void CMoviePlatform::SetSceneStereo(bool stereo)
{
	if (CSceneObject* scene = GetHostedRootScene(CGlobals::GetScene()))
		if (SceneState* state = scene->GetSceneState())
			state->SetStereo(stereo);
}

bool CMoviePlatform::BeginCapture(const std::string& fileName)
{
	// A second start during a session succeeds without effect: the first file name stays.
	if (IsInCaptureSession())
		return true;
	// The codec writes the movie where scripts may write; elsewhere nothing starts.
	const std::string movieFile = WritableTarget(WithSlashes(MovieFileNameOf(fileName)));
	if (movieFile.empty() || !CKelmFile::CreateDirectory(movieFile.c_str()))
		return false;
	// Called for its effect on m_pCodec, which decides further down whether the controllers get
	// the plain capture timing.
	GetMovieCodec(true);
	// The state is 0 while recording; PauseCapture sets 1, ResumeCapture 0 again and EndCapture 2.
	m_nCaptureState = 0;
	m_sMovieFile = movieFile;
	m_bCodecStarted = false;
	m_bCodecFailed = false;
	if (m_bCodecSelection)
		KelmEngineSettings::SetWindowedMode(true);
	SetSceneStereo(m_nStereoCaptureMode != 0);
	for (int i = 0; i < 3; ++i)
	{
		// The controllers must be read before the refresh timer changes, because setting the timer
		// reloads them.
		CFrameRateController* c = CFrameRateController::GetGlobal(i);
		m_savedControllers[i] = {c->GetType(), c->GetInterval(), c->GetMinDeltaTime(), c->GetMaxDeltaTime()};
	}
	if (CKelmEngineAppBase* app = CGlobals::GetApp())
	{
		m_fSavedRefreshInterval = app->GetRefreshTimer();
		// At 20 frames per second the interval is 0.05 s. SetRecordingFPS admits 1 to 999 only, so
		// it cannot store a divisor of 0.
		app->SetRefreshTimer(1.f / (float)m_nRecordingFPS, 0);
	}
	// Without a codec the session still runs, with the controllers set for capture and no movie
	// written.
	if (m_pCodec == nullptr)
		CFrameRateController::LoadFRCCapture(m_nRecordingFPS);
	return true;
}

bool CMoviePlatform::EndCapture()
{
	if (!IsInCaptureSession())
		return true;
	SetSceneStereo(false);
	m_nCaptureState = 2;
	if (m_pCodec)
		m_pCodec->EndCapture(std::string());
	m_bCodecStarted = false;
	if (CKelmEngineAppBase* app = CGlobals::GetApp())
		if (m_fSavedRefreshInterval > 0.f)
			app->SetRefreshTimer(m_fSavedRefreshInterval, 0);
	// The refresh timer reloads the controllers; they go back to what they were.
	for (int i = 0; i < 3; ++i)
	{
		CFrameRateController* c = CFrameRateController::GetGlobal(i);
		const SavedController& s = m_savedControllers[i];
		c->SetType(s.type);
		c->SetInterval(s.interval);
		c->SetMinDeltaTime(s.minDelta);
		c->SetMaxDeltaTime(s.maxDelta);
	}
	return true;
}

void CMoviePlatform::PauseCapture()
{
	// Only the state changes: the stereo, timer and controller settings stay as the session set
	// them.
	if (IsInCaptureSession())
		m_nCaptureState = 1;
}

void CMoviePlatform::ResumeCapture()
{
	if (IsInCaptureSession())
		m_nCaptureState = 0;
}

int CMoviePlatform::GetCurrentFrameNumber()
{
	return IsInCaptureSession() && m_pCodec ? m_pCodec->GetCurrentFrameNumber() : 0;
}

bool CMoviePlatform::FrameCaptureFFMPEG()
{
	// With no codec there is no frame to capture, so the session ends; the result is true either
	// way.
	if (m_pCodec == nullptr)
		EndCapture();
	return true;
}

bool CMoviePlatform::SaveCapturedFrame(int)
{
	if (IsRecording() && GetMovieCodec(true) == nullptr && m_pCodec != nullptr)
		EndCapture();
	return true;
}

void CMoviePlatform::EndCaptureFrame()
{
	// A codec that failed to start is not tried again until the next BeginCapture clears the flag.
	if (!IsRecording() || m_bTakingScreenShot || m_bCodecFailed)
		return;
	IMovieCodec* codec = GetMovieCodec(true);
	if (codec == nullptr)
		return;
	CKelmEngineAppBase* app = CGlobals::GetApp();
	IRenderWindow* window = app ? app->GetRenderWindow() : nullptr;
	if (window == nullptr)
		return;
	const int width = window->GetWidth();
	const int height = window->GetHeight();
	if (!ReadFramePixels(0, 0, width, height))
		return;
	// The codec starts with the first frame read, since it needs the size of the frames; any
	// result but 0 is a failure.
	if (!m_bCodecStarted)
	{
		if (codec->BeginCapture(m_sMovieFile.c_str(), width, height, m_nRecordingFPS) != 0)
		{
			CLogger::GetSingleton().WriteFormated("warning: the movie codec could not start %s: %s\n", m_sMovieFile.c_str(),
												  codec->GetLastError());
			// One message per session: the capture goes on with its timing only.
			m_bCodecFailed = true;
			return;
		}
		m_bCodecStarted = true;
	}
	// The rows go over bottom first, as the device gave them, without the turning done in
	// SaveScreenShot.
	codec->FrameCapture(m_pixels.data(), width, height);
}

void CMoviePlatform::SetMovieScreenSize(int width, int height)
{
	if (IsInCaptureSession())
		return;
	// Integer division rounds each side down to a multiple of 4: 1366 becomes 1364. The size is
	// locked during a session.
	m_nScreenWidth = width / 4 * 4;
	m_nScreenHeight = height / 4 * 4;
}

void CMoviePlatform::GetMovieScreenSize(int* width, int* height)
{
	if (width)
		*width = m_nScreenWidth;
	if (height)
		*height = m_nScreenHeight;
}

void CMoviePlatform::SetRecordingFPS(int fps)
{
	if (fps < 1 || fps > 999)
	{
		CLogger::GetSingleton().WriteFormated("warning: setting recording FPS out of valid range. \n");
		return;
	}
	m_nRecordingFPS = fps;
}

void CMoviePlatform::SetStereoCaptureMode(int mode)
{
	// The layout changes at once, while the scene's own stereo flag follows in BeginCapture for
	// any mode but 0.
	m_nStereoCaptureMode = mode;
	if (IViewportManager* viewports = CGlobals::GetViewportManager())
		viewports->SetLayout(LayoutOfCaptureMode(mode), nullptr, nullptr);
}

// ---------------------------------------------------------------------------
// attribute fields

int CMoviePlatform::InstallFields(CAttributeClass* pClass, bool bOverride)
{
	IAttributeFields::InstallFields(pClass, bOverride);
	using M = CMoviePlatform;
	const bool o = bOverride;
	// The setter comes first, then the getter, and null in one of them makes the field write-only
	// or read-only. Reading this field is enough to load the plugin.
	pClass->AddField("codec", FieldType_Int, [](M* c, int v) { c->SetCodec(v); return 0; },
		[](M* c, int* v) { *v = c->GetCodec(); return 0; }, nullptr, nullptr, o);
	// Setting this field runs the encoder at once, with the codec's current choice.
	pClass->AddField("video_encode_example", FieldType_String,
		[](M* c, const char* v) { c->video_encode_example(v, 0); return 0; }, nullptr, nullptr, nullptr, o);
	pClass->AddField("HasMoviePlugin", FieldType_Bool, nullptr,
		[](M* c, bool* v) { *v = c->HasMoviePlugin(); return 0; }, nullptr, nullptr, o);
	pClass->AddField("MarginLeft", FieldType_Int, [](M* c, int v) { c->m_nMarginLeft = v; return 0; },
		[](M* c, int* v) { *v = c->m_nMarginLeft; return 0; }, nullptr, nullptr, o);
	pClass->AddField("MarginTop", FieldType_Int, [](M* c, int v) { c->m_nMarginTop = v; return 0; },
		[](M* c, int* v) { *v = c->m_nMarginTop; return 0; }, nullptr, nullptr, o);
	pClass->AddField("MarginRight", FieldType_Int, [](M* c, int v) { c->m_nMarginRight = v; return 0; },
		[](M* c, int* v) { *v = c->m_nMarginRight; return 0; }, nullptr, nullptr, o);
	pClass->AddField("MarginBottom", FieldType_Int, [](M* c, int v) { c->m_nMarginBottom = v; return 0; },
		[](M* c, int* v) { *v = c->m_nMarginBottom; return 0; }, nullptr, nullptr, o);
	pClass->AddField("RecordingFPS", FieldType_Int, [](M* c, int v) { c->SetRecordingFPS(v); return 0; },
		[](M* c, int* v) { *v = c->GetRecordingFPS(); return 0; }, nullptr, nullptr, o);
	pClass->AddField("VideoBitRate", FieldType_Int, [](M* c, int v) { c->SetVideoBitRate(v); return 0; },
		[](M* c, int* v) { *v = c->GetVideoBitRate(); return 0; }, nullptr, nullptr, o);
	pClass->AddField("CaptureMic", FieldType_Bool, [](M* c, bool v) { c->SetCaptureMic(v); return 0; },
		[](M* c, bool* v) { *v = c->IsCaptureMic(); return 0; }, nullptr, nullptr, o);
	pClass->AddField("CaptureAudio", FieldType_Bool, [](M* c, bool v) { c->SetCaptureAudio(v); return 0; },
		[](M* c, bool* v) { *v = c->IsCaptureAudio(); return 0; }, nullptr, nullptr, o);
	pClass->AddField("StereoCaptureMode", FieldType_Int, [](M* c, int v) { c->SetStereoCaptureMode(v); return 0; },
		[](M* c, int* v) { *v = c->GetStereoCaptureMode(); return 0; }, nullptr, nullptr, o);
	pClass->AddField("StereoEyeSeparation", FieldType_Float, [](M* c, float v) { c->SetStereoEyeSeparation(v); return 0; },
		[](M* c, float* v) { *v = c->GetStereoEyeSeparation(); return 0; }, nullptr, nullptr, o);
	return 0;
}

void RegisterMoviePlatform()
{
	CMoviePlatform& platform = CMoviePlatform::GetSingleton();
	// Engine and script calls get the same instance, so they share one session and one codec.
	IMoviePlatform::SetInstance(&platform);
	KelmScripting::SetScriptMovieServices(&platform);
}

void UnregisterMoviePlatform()
{
	// Only the two pointers are taken back. The singleton lives on, and a loaded codec stays until
	// Cleanup.
	KelmScripting::SetScriptMovieServices(nullptr);
	IMoviePlatform::SetInstance(nullptr);
}
} // namespace KelmEngine
