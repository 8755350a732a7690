// kelm with the sandbox on reads nothing outside the allowed folders: the loaders of
// worlds, region files, textures, meshes and models open no file outside (an inotify
// watch on every folder outside sees every open), whether named by their full path or
// reached through a link in the writable folder, and a search of the writable folder
// does not list what a link in it leads to outside.
#include "SandboxRun.h"
#include "tests/util/FileMd5.h"

#include <cstdlib>
#include <cstring>

#include <poll.h>
#include <sys/inotify.h>

using namespace SandboxTest;

namespace
{
/** Every open, read, change and listing below a folder while it is watched. */
class FolderWatch
{
public:
	explicit FolderWatch(const std::string& folder)
	{
		// the folders are listed before the first watch, which would see the listing
		std::vector<std::string> folders = { fs::path(folder).lexically_normal().string() };
		for (const auto& entry : fs::recursive_directory_iterator(folder))
		{
			if (entry.is_directory() && !entry.is_symlink())
				folders.push_back(entry.path().lexically_normal().string());
		}
		m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		for (const std::string& each : folders)
			Add(each);
	}
	~FolderWatch() { ::close(m_fd); }
	bool IsOpen() const { return m_fd >= 0 && !m_watches.empty(); }

	/** What happened since the watch began, one line per event ("" when nothing). */
	std::string Events()
	{
		std::string seen;
		alignas(inotify_event) char buffer[1 << 16];
		for (;;)
		{
			const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
			if (n <= 0)
				break;
			for (char* p = buffer; p < buffer + n;)
			{
				const auto* event = reinterpret_cast<const inotify_event*>(p);
				seen += m_watches[event->wd] + (event->len > 0 ? std::string("/") + event->name : std::string()) + " (mask " +
					std::to_string(event->mask) + ")\n";
				p += sizeof(inotify_event) + event->len;
			}
		}
		return seen;
	}

private:
	void Add(const std::string& folder)
	{
		const int wd = ::inotify_add_watch(m_fd, folder.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
			IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE);
		if (wd >= 0)
			m_watches[wd] = folder;
	}

	int m_fd = -1;
	std::map<int, std::string> m_watches;
};

/** A short sound: a RIFF PCM file of 16-bit mono samples at 8 kHz, a tenth of a second. */
std::string SoundFile(char sample)
{
	const uint32_t dataBytes = 1600;
	std::string bytes = "RIFF";
	const auto u32 = [&bytes](uint32_t v) { for (int i = 0; i < 4; ++i) bytes += static_cast<char>((v >> (8 * i)) & 0xFF); };
	const auto u16 = [&bytes](uint16_t v) { bytes += static_cast<char>(v & 0xFF); bytes += static_cast<char>(v >> 8); };
	u32(36 + dataBytes);
	bytes += "WAVEfmt ";
	u32(16);
	u16(1);
	u16(1);
	u32(8000);
	u32(16000);
	u16(2);
	u16(16);
	bytes += "data";
	u32(dataBytes);
	bytes += std::string(dataBytes, sample);
	return bytes;
}
} // namespace

TEST_F(SandboxRun, LoadersAndSearchesOpenNothingOutside)
{
	// files a loader would read, outside: a world folder with its region files, a texture,
	// a mesh and a model; and in the writable folder a link to the outside folder, a world
	// whose region files link to files outside and a world folder that is a link to the one
	// outside
	const std::string garbage(4096, 'x');
	for (const char* name : { "w1/worldconfig.txt", "w1/w1.worldconfig.txt", "w1/blockMaterial.xml", "w1/blockWorld/w1_0_0.raw",
			 "w1/blockWorld/0_0.raw", "w1/blockWorld.lastsave/w1_0_0.raw", "w1/blockWorld.lastsave/0_0.raw", "tex.png", "mesh.x",
			 "model.x", "region.raw" })
		WriteFile(outside + name, std::string(kSecret) + garbage);
	fs::create_symlink(outside, writable + "linkdir");
	fs::create_directories(writable + "worlds");
	fs::create_symlink(outside + "w1", writable + "worlds/w3");
	for (const char* name : { "w2/blockWorld/w2_0_0.raw", "w2/blockWorld/0_0.raw", "w2/blockWorld.lastsave/w2_0_0.raw",
			 "w2/blockWorld.lastsave/0_0.raw", "w2/blockMaterial.xml" })
	{
		fs::create_directories(fs::path(writable + "worlds/" + name).parent_path());
		fs::create_symlink(outside + "region.raw", writable + "worlds/" + name);
	}
	Prepare(R"LUA(
if frames == 1 then
    local assets = {
        KelmAsset.LoadTexture("t1", outside .. "tex.png", 1), KelmAsset.LoadStaticMesh("m1", outside .. "mesh.x"),
        KelmAsset.LoadKelmX("x1", outside .. "model.x"), KelmAsset.LoadTexture("t2", "linkdir/tex.png", 1),
        KelmAsset.LoadStaticMesh("m2", writable .. "linkdir/mesh.x"), KelmAsset.LoadKelmX("x2", "linkdir/model.x") }
    for _, asset in ipairs(assets) do if asset:IsValid() then asset:LoadAsset() end end
    local found = KelmIO.SearchFiles(writable, "*.*", "", 3, 1000, 0)
    for i = 0, found:GetNumOfResult() - 1 do log("listed: " .. found:GetItem(i) .. "\n") end
    found = KelmIO.SearchFiles(writable .. "linkdir/", "*.*", "", 3, 1000, 0)
    for i = 0, found:GetNumOfResult() - 1 do log("listed: " .. found:GetItem(i) .. "\n") end
    for _, file in ipairs({ outside .. "tex.png", "linkdir/tex.png", outside .. "w1/blockMaterial.xml" }) do
        log("opened: " .. tostring(KelmIO.open(file, "r"):IsValid()) .. "\n")
    end
    KelmScene.EnableScene(true)
    local w = KelmBlockWorld.GetWorld(nil)
    KelmBlockWorld.EnterWorld(w, outside .. "w1/")
    KelmBlockWorld.LoadRegion(w, 100, 5, 100)
elseif frames == 4 then
    local w = KelmBlockWorld.GetWorld(nil)
    KelmBlockWorld.LeaveWorld(w)
    KelmBlockWorld.EnterWorld(w, "worlds/w2/")
    KelmBlockWorld.LoadRegion(w, 100, 5, 100)
elseif frames == 7 then
    local w = KelmBlockWorld.GetWorld(nil)
    KelmBlockWorld.LeaveWorld(w)
    KelmBlockWorld.EnterWorld(w, "worlds/w3/")
    KelmBlockWorld.LoadRegion(w, 100, 5, 100)
elseif frames == 10 then
    KelmGlobal.Exit(0)
end
)LUA",
		true, true);
	const auto before = Snapshot(outside);
	FolderWatch watch(outside);
	ASSERT_TRUE(watch.IsOpen());
	ASSERT_EQ(Start(true), 0) << Log();
	EXPECT_EQ(watch.Events(), "") << Log();
	EXPECT_EQ(Snapshot(outside), before);
	const std::string log = Log();
	EXPECT_EQ(log.find("secret-name-9c1d"), std::string::npos) << log;
	EXPECT_EQ(log.find("listed: linkdir"), std::string::npos) << log;
	EXPECT_EQ(log.find("opened: true"), std::string::npos) << log;
	EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
}

// A sound of the asset manifest that a script streams is read from its copy beside the cached
// file, in the writable folder (here also the folder the application runs from): while
// another process swaps a link at the copy's name between a file inside and one outside, the
// sound is opened through the resolver's descriptor, never through the link where it leads
// out.
TEST_F(SandboxRun, AStreamedSoundIsNeverReadThroughALinkSwappedAtItsCopy)
{
	const std::string sound = SoundFile(1);
	WriteFile(writable + "tone.wav", sound);
	const std::string digest = KelmTest::FileMd5(writable + "tone.wav");
	ASSERT_EQ(digest.size(), 32u);
	fs::remove(writable + "tone.wav");
	const std::string cached = "temp/cache/" + digest.substr(0, 1) + "/" + digest + std::to_string(sound.size());
	WriteFile(writable + "assets_manifest.txt", "music/tone.wav," + digest + "," + std::to_string(sound.size()) + "\n");
	WriteFile(writable + cached, sound);
	WriteFile(writable + "inside.wav", sound);
	WriteFile(outside + "secret.wav", SoundFile(7));
	Prepare("local valid = 0\n"
			"for i = 1, 300 do if KelmAudio.Create('music', 'music/tone.wav', true):IsValid() then valid = valid + 1 end end\n"
			"log('streamed: ' .. valid .. '\\n')\n");
	for (const char* file : { "config/bootstrapper.xml", "script/main_loop.lua" })
		WriteFile(writable + file, ReadFile(app + file));
	const auto before = Snapshot(outside);
	FolderWatch watch(outside);
	ASSERT_TRUE(watch.IsOpen());
	int code = -1;
	{
		LinkSwapper swapper(writable + cached + ".wav", writable + "inside.wav", outside + "secret.wav");
		code = KelmTest::RunToExit(KELM_PROGRAM, writable, { "writablepath=" + writable, "servermode=true" }, { { "ALSOFT_DRIVERS", "null" } }, 60.0);
	}
	ASSERT_EQ(code, 0) << Log();
	EXPECT_EQ(watch.Events(), "") << Log();
	EXPECT_EQ(Snapshot(outside), before);
	// some of the 300 sounds were made while the link led inside: they really stream
	const std::string log = Log();
	const size_t at = log.find("streamed: ");
	ASSERT_NE(at, std::string::npos) << log;
	EXPECT_GT(std::atoi(log.c_str() + at + std::strlen("streamed: ")), 0) << log;
}

// A font a script names for a CAD text shape is read through the file layer, once: while
// another process swaps a link in the writable folder between a font inside and one outside,
// no font outside is ever opened.
TEST_F(SandboxRun, ACadTextFontIsNeverReadThroughALinkSwappedAtItsName)
{
	const std::string font = ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
	ASSERT_FALSE(font.empty());
	WriteFile(writable + "fonts/inside.ttf", font);
	WriteFile(outside + "secret.ttf", font);
	Prepare("QelOce.StaticInit(function()\n"
			"  local text = QelOce.ShapeNodeText.create()\n"
			"  tolua.takeownership(text)\n"
			"  for i = 1, 300 do text:setValue('', writable .. 'font.ttf', 1, 0.1) end\n"
			"  log('fonts: done\\n')\n"
			"end)\n");
	const auto before = Snapshot(outside);
	FolderWatch watch(outside);
	FolderWatch inside(writable + "fonts");
	ASSERT_TRUE(watch.IsOpen());
	ASSERT_TRUE(inside.IsOpen());
	int code = -1;
	{
		LinkSwapper swapper(writable + "font.ttf", writable + "fonts/inside.ttf", outside + "secret.ttf");
		code = Start();
	}
	ASSERT_EQ(code, 0) << Log();
	EXPECT_EQ(watch.Events(), "") << Log();
	EXPECT_EQ(Snapshot(outside), before);
	EXPECT_NE(Log().find("fonts: done"), std::string::npos) << Log();
	// the font inside is read while the link leads to it
	EXPECT_NE(inside.Events().find("inside.ttf (mask 32)"), std::string::npos) << Log();
}

// A MIDI file a script plays is read through the file layer: one outside the allowed folders,
// named by its full path or through a link in the writable folder, is never opened. Sound
// goes to OpenAL Soft's null output and to an ALSA device that discards it, so the
// synthesiser really plays.
TEST_F(SandboxRun, AMidiFileOutsideIsNotPlayed)
{
	// a format-0 file of one quarter note
	const std::string track = std::string("\x00\xC0\x00\x00\x90\x3C\x64\x60\x80\x3C\x00\x00\xFF\x2F\x00", 15);
	const std::string midi = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60MTrk\x00\x00\x00", 21) +
		static_cast<char>(track.size()) + track;
	WriteFile(outside + "song.mid", midi);
	WriteFile(writable + "music/inside.mid", midi);
	fs::create_symlink(outside, writable + "linkdir");
	WriteFile(dir + "asound.conf", "pcm.!default { type null }\n");
	Prepare("if frames == 1 then\n"
			"  log('midi: ' .. tostring(KelmAudio.PlayWaveFile(outside .. 'song.mid')) .. '\\n')\n"
			"elseif frames == 8 then\n"
			"  KelmAudio.PlayWaveFile(writable .. 'linkdir/song.mid')\n"
			"elseif frames == 15 then\n"
			"  KelmAudio.PlayWaveFile('music/inside.mid')\n"
			"elseif frames == 22 then\n"
			"  KelmGlobal.Exit(0)\n"
			"end\n",
		true, true);
	const auto before = Snapshot(outside);
	FolderWatch watch(outside);
	FolderWatch inside(writable + "music");
	ASSERT_TRUE(watch.IsOpen());
	ASSERT_EQ(Start(false, { { "ALSOFT_DRIVERS", "null" }, { "ALSA_CONFIG_PATH", dir + "asound.conf" } }), 0) << Log();
	EXPECT_EQ(watch.Events(), "") << Log();
	EXPECT_EQ(Snapshot(outside), before);
	EXPECT_NE(Log().find("midi: true"), std::string::npos) << Log();
	// the file inside is read (and played)
	EXPECT_NE(inside.Events().find("inside.mid (mask 32)"), std::string::npos) << Log();
}
