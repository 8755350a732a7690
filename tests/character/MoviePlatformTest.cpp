// The movie platform without a usable plug-in: an old plug-in is refused once, and a
// capture then paces the frame-rate controllers at the recording rate and gives
// them back as they were; the movie file names a capture derives.
#include "app/FrameRateController.h"
#include "app/PluginManager.h"
#include "character/movie/MoviePlatform.h"
#include "util/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace
{
	using namespace KelmEngine;
	namespace fs = std::filesystem;

	std::string LogText()
	{
		std::ifstream in(CLogger::GetSingleton().GetLogFile());
		std::stringstream s;
		s << in.rdbuf();
		return s.str();
	}

	// The search goes on one character after each hit, so overlapping occurrences would count too.
	size_t Count(const std::string& text, const std::string& part)
	{
		size_t n = 0;
		for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
			++n;
		return n;
	}

	TEST(MoviePlatform, AnOldPluginIsRefusedOnceAndCapturesRunOnFixedSteps)
	{
		const fs::path dir = fs::temp_directory_path() / ("kelm_movie_platform_" + std::to_string(getpid()));
		fs::create_directories(dir / "Mod/MovieCodecPlugin");
		// The library sits in a folder of its own name under Mod, below the folder added next.
		// Overwriting lets the copy succeed even if an earlier run left its files behind.
		fs::copy_file(KELM_OLD_MOVIE_PLUGIN, dir / "Mod/MovieCodecPlugin/MovieCodecPlugin.so", fs::copy_options::overwrite_existing);
		CPluginManager::GetInstance()->AddPluginFolder(dir.string());

		CMoviePlatform& platform = CMoviePlatform::GetSingleton();
		// The plug-in's LibVersion returns 2. The first HasMoviePlugin call tries it and logs the
		// refusal; the second must answer false without logging again, hence the count of exactly
		// 1.
		const char* refusal = "movie codec require at least version 3 but you only have version 2\n";
		EXPECT_EQ(nullptr, platform.GetMovieCodec(false));
		EXPECT_EQ(0u, Count(LogText(), refusal)) << "asking without create loads nothing";
		EXPECT_FALSE(platform.HasMoviePlugin());
		EXPECT_FALSE(platform.HasMoviePlugin());
		EXPECT_EQ(1u, Count(LogText(), refusal)) << LogText();

		// Controllers in a kind and step of their own before the capture.
		CFrameRateController::LoadFRCRealtime(1.f / 50.f);
		// The state is saved after LoadFRCRealtime, so that the steps to be restored (1/50 s was
		// asked for) differ from the capture's 1/25 s. If both were equal, the last loop could not
		// tell whether anything was given back.
		struct Before
		{
			int type;
			float interval;
		} before[3];
		for (int i = 0; i < 3; ++i)
			before[i] = {CFrameRateController::GetGlobal(i)->GetType(), CFrameRateController::GetGlobal(i)->GetInterval()};

		platform.SetRecordingFPS(25);
		ASSERT_TRUE(platform.BeginCapture((dir / "movies/take").string()));
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_EQ(CFrameRateController::FRC_CONSTANT, CFrameRateController::GetGlobal(i)->GetType()) << i;
			EXPECT_FLOAT_EQ(1.f / 25.f, CFrameRateController::GetGlobal(i)->GetInterval()) << i;
		}
		// The call returns true although it ends the session, so callers must ask
		// IsInCaptureSession to learn whether the capture goes on.
		EXPECT_TRUE(platform.FrameCaptureFFMPEG());
		EXPECT_FALSE(platform.IsInCaptureSession()) << "a frame capture without a codec ends the session";
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_EQ(before[i].type, CFrameRateController::GetGlobal(i)->GetType()) << i;
			EXPECT_FLOAT_EQ(before[i].interval, CFrameRateController::GetGlobal(i)->GetInterval()) << i;
		}
		// Ending the session also clears the file name.
		EXPECT_EQ("", platform.GetMovieFileName());
		fs::remove_all(dir);
	}

	TEST(MoviePlatform, MovieFileNames)
	{
		// Names ending in .avi or .mp4 are kept, and others get .avi appended rather than
		// replaced, so clip.webm becomes clip.webm.avi. A bare ".avi" counts as a name without an
		// extension, and an empty name gets a default.
		const struct
		{
			const char* given;
			const char* file;
		} cases[] = {
			{"", "kelmengine.avi"}, {"a.mp4", "a.mp4"}, {"take", "take.avi"}, {"movie", "movie.avi"},
			{".avi", ".avi.avi"}, {"dir/x.y.avi", "dir/x.y.avi"}, {"clip.webm", "clip.webm.avi"},
		};
		for (const auto& c : cases)
			EXPECT_EQ(c.file, CMoviePlatform::MovieFileNameOf(c.given)) << c.given;
	}
}
