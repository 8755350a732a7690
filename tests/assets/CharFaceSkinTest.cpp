// Composed character faces and skins: the loader's search for missing
// component files, downloads from a local server one file per request, the
// processor's single composition and its re-queue when the description
// changed, and characters destroyed or changed while their requests are under
// way (the requests hold cells, never the character).
#include "assets/AssetEntity.h"
#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/manifest/AssetManifest.h"
#include "assets/model/CharFaceSkin.h"
#include "io/KelmFile.h"
#include "tests/assets/AssetTestHelpers.h"
#include "util/MD5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

using namespace KelmEngine;
namespace fs = std::filesystem;
using KelmAssetTests::ServedFolderPeer;
using KelmAssetTests::Md5Of;

namespace
{
/** Records every composition and hands out one texture per cache file name. */
class RecordingComposer : public ICharTextureComposer
{
public:
	// Notes the name before handing out the texture, so faces lists one entry per call, repeats
	// included, in call order. The face itself is ignored.
	TextureEntity* ComposeFace(const std::string& name, const CartoonFace&) override
	{
		faces.push_back(name);
		return Texture(name);
	}
	TextureEntity* ComposeSkin(const std::string& name, const CharTexture&) override
	{
		skins.push_back(name);
		return Texture(name);
	}
	// Creates the texture on the first request for a name and returns the same object afterwards,
	// so tests can compare pointers. The map keeps one reference of its own; the returned pointer
	// is borrowed and stays valid while the map entry does. Replacing the composer with a fresh
	// one drops these references.
	TextureEntity* Texture(const std::string& name)
	{
		ref_ptr<TextureEntity>& t = textures[name];
		if (!t)
			t = new TextureEntity(name);
		return t.get();
	}
	std::vector<std::string> faces, skins;
	std::map<std::string, ref_ptr<TextureEntity>> textures;
};

// Puts files[i] into component slot i. An empty name still fills its slot, and names past
// ComponentCount are dropped.
std::unique_ptr<CartoonFace> MakeFace(const std::string& cacheName, const std::vector<std::string>& files)
{
	auto face = std::make_unique<CartoonFace>();
	face->SetCacheFileName(cacheName);
	for (int i = 0; i < (int)files.size() && i < CartoonFace::ComponentCount; ++i)
	{
		FaceTextureComponent c;
		c.name = files[i];
		face->SetComponent(i, c);
	}
	return face;
}

// Turns each name into one layer, in order and without the limit MakeFace has; no names give an
// empty layer list.
std::unique_ptr<CharTexture> MakeSkin(const std::string& cacheName, const std::vector<std::string>& files)
{
	auto skin = std::make_unique<CharTexture>();
	skin->SetCacheFileName(cacheName);
	std::vector<CharTextureComponent> layers;
	for (const std::string& f : files)
	{
		CharTextureComponent c;
		c.name = f;
		layers.push_back(c);
	}
	skin->SetComponents(layers);
	return skin;
}
} // namespace

/** Each test runs in its own folder with the process's manifest emptied, the
 * loader's threads running and the recording composer registered. */
class CharFaceSkinTest : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// The server and the loader's threads are shared by the whole suite; SetUp only points the
		// server at the folder of the current test.
		s_peer = new ServedFolderPeer("kelm_faceskin_served");
		CAsyncLoader::GetSingleton().Start(2);
	}
	static void TearDownTestSuite()
	{
		// The loader stops first, while the server its downloads talk to still exists.
		CAsyncLoader::GetSingleton().Stop();
		delete s_peer;
		AssetEntity::SetAssetServerUrl("");
		CAssetManifest::GetSingleton().CleanUp();
	}
	void SetUp() override
	{
		// Saved because tests write files by relative name, which needs the current folder changed
		// for the length of the test.
		m_old = fs::current_path();
		// Process id and test name together keep the folders of parallel runs and of different
		// tests apart.
		m_dir = fs::temp_directory_path() / ("kelm_faceskin_" + std::to_string(getpid()) + "_" +
												::testing::UnitTest::GetInstance()->current_test_info()->name());
		fs::remove_all(m_dir);
		fs::create_directories(m_dir / "served");
		fs::current_path(m_dir);
		m_oldWritable = CKelmFile::GetWritablePath();
		CKelmFile::SetWritablePath(m_dir.string() + "/");
		// The manifest is one object for the whole process, so entries of an earlier test would
		// otherwise still be listed. The writable path already points into the test folder when
		// the cache folders are prepared.
		Manifest().CleanUp();
		Manifest().PrepareCacheFolders();
		// A port of 0 means there is no server to ask; the assertion ends the set-up before a URL
		// is built from it.
		ASSERT_NE(0, s_peer->Port());
		AssetEntity::SetAssetServerUrl(s_peer->Serve(m_dir / "served").c_str());
		// The registration names a member of this fixture, so TearDown must take it back before
		// the fixture is destroyed.
		SetCharTextureComposer(&m_composer);
	}
	void TearDown() override
	{
		// The condition never holds, so this runs all 200 frames, at least 400 ms. Requests a test
		// left behind can end while the composer, the manifest and the folder are still there.
		Drain([] { return false; }, 200);
		SetCharTextureComposer(nullptr);
		Manifest().CleanUp();
		s_peer->Unserve();
		CKelmFile::SetWritablePath(m_oldWritable);
		// The process leaves the test folder before it is deleted.
		fs::current_path(m_old);
		fs::remove_all(m_dir);
	}

	static CAssetManifest& Manifest() { return CAssetManifest::GetSingleton(); }

	/** Lists a served file in the manifest. */
	void Serve(const std::string& name, const std::string& bytes)
	{
		// The stream is a temporary that closes at the end of the statement, so the file is
		// complete before the manifest names it.
		std::ofstream(m_dir / "served" / name, std::ios::binary) << bytes;
		// An entry reads name, MD5, size: the five bytes "first" under missing1.png give
		// "missing1.png,<md5>,5".
		Manifest().AddEntry((name + "," + Md5Of(bytes) + "," + std::to_string(bytes.size())).c_str());
	}
	/** Lists a file and puts its verified copy in the cache at once. */
	void Cached(const std::string& name, const std::string& bytes)
	{
		Manifest().AddEntry((name + "," + Md5Of(bytes) + "," + std::to_string(bytes.size())).c_str());
		// A failed assertion here returns from this helper only; the calling test carries on with
		// the failure recorded.
		ASSERT_TRUE(Manifest().GetFile(name)->SaveToDisk(bytes.data(), (int)bytes.size(), true));
	}
	/** Runs frames like the frame loop until the condition holds and the loader
	 * is idle, or for at most the given number of frames; whether it held. */
	bool Drain(const std::function<bool()>& done, int frames = 3000)
	{
		// The condition is asked only in frames where the loader has nothing left, so true means
		// both held in the same frame. A condition that is always false turns the call into a
		// fixed wait of the given number of frames.
		CAsyncLoader& loader = CAsyncLoader::GetSingleton();
		for (int i = 0; i < frames; ++i)
		{
			loader.ProcessDeviceWorkItems(100, false);
			if (loader.GetItemsLeft(-1) == 0 && done())
				return true;
			// With 2 ms per frame, the default of 3000 frames waits at least 6 seconds before
			// giving up.
			std::this_thread::sleep_for(std::chrono::milliseconds(2));
		}
		return false;
	}

	// Tests assign a fresh composer between cases; the address stays the same, so the registration
	// made in SetUp remains valid.
	RecordingComposer m_composer;
	fs::path m_old;
	fs::path m_dir;
	std::string m_oldWritable;
	static ServedFolderPeer* s_peer;
};
ServedFolderPeer* CharFaceSkinTest::s_peer = nullptr;

// Calls the loader's steps directly on this thread instead of queueing them, and runs each table
// row once as a face and once as a skin, since both loaders must search alike.
TEST_F(CharFaceSkinTest, LoadFindsTheFirstListedFileNotOnDisk)
{
	Serve("missing1.png", "first");
	Serve("missing2.png", "second");
	Cached("ready.png", "ready bytes");
	// The relative name lands in the test folder, which SetUp made the current one.
	std::ofstream("composed_ready.png") << "composed";
	struct Case
	{
		const char* what;
		std::string cacheName;
		std::vector<std::string> files;
		int32_t result;
		std::string pending; // the pending file's cache path, or empty
	} cases[] = {
		{"composed file exists: components not looked at", "composed_ready.png", {"missing1.png"}, 0, ""},
		{"first missing of two", "a.png", {"ready.png", "", "missing1.png", "missing2.png"}, ASYNC_E_PENDING, "missing1.png"},
		{"unlisted and ready files", "b.png", {"", "unlisted.png", "ready.png"}, 0, ""},
		{"no components", "c.png", {}, 0, ""},
		{"empty cache name still searches", "", {"missing2.png"}, ASYNC_E_PENDING, "missing2.png"},
	};
	// Only lends its cell to the loaders; no face or texture is set on it.
	CharFaceSkin character;
	for (const Case& c : cases)
	{
		for (int skin = 0; skin < 2; ++skin)
		{
			// Held by the common base, so one set of checks serves both loaders.
			std::unique_ptr<CCCSComposeLoader> loader;
			if (skin)
				loader.reset(new CCCSSkinLoader(character.GetCell(), *MakeSkin(c.cacheName, c.files), c.cacheName.c_str()));
			else
				loader.reset(new CCCSFaceLoader(character.GetCell(), *MakeFace(c.cacheName, c.files), c.cacheName.c_str()));
			EXPECT_EQ(c.cacheName, loader->GetFileName()) << c.what;
			// In the row "first missing of two", ready.png is on disk and the empty name is passed
			// over, so missing1.png is pending and missing2.png is not reached. A name the
			// manifest does not list is nothing to wait for, hence 0 for the row with
			// unlisted.png.
			EXPECT_EQ(c.result, loader->Load()) << c.what << (skin ? " (skin)" : " (face)");
			if (c.pending.empty())
				EXPECT_EQ(nullptr, loader->pendingFile) << c.what;
			else
				EXPECT_EQ(Manifest().GetFile(c.pending), loader->pendingFile) << c.what;
			// Starts as a non-null pointer, so the check below proves that Decompress clears it.
			void* data = &character;
			int size = 5;
			EXPECT_EQ(0, loader->Decompress(&data, &size));
			EXPECT_EQ(nullptr, data);
			loader->pendingFile.reset(); // no download from this table
			EXPECT_EQ(0, loader->Destroy());
		}
	}
	// A null cache name must come back as an empty string, not as a null pointer.
	CCCSFaceLoader unnamed(character.GetCell(), *MakeFace("x.png", {}), nullptr);
	EXPECT_STREQ("", unnamed.GetFileName());
}

// Follows the whole chain through the running loader: the first request finds the eye file missing
// and downloads it, the next one finds the mouth file, and the one after that has all files and
// composes.
TEST_F(CharFaceSkinTest, TwoMissingFilesGiveTwoDownloadsThenOneComposition)
{
	// Already on disk, so it must cause no download although it is the first component.
	Cached("base.png", "base bytes");
	for (int skin = 0; skin < 2; ++skin)
	{
		// Clears the records and textures of the previous pass, so the lists checked below hold
		// this pass only.
		m_composer = RecordingComposer();
		CharFaceSkin character;
		const std::string kind = skin ? "skin" : "face";
		const std::string name = kind + "_composed.png";
		// The file names carry the kind. With shared names the skin pass would find the files the
		// face pass had downloaded and would test no download at all.
		Serve(kind + "_eye.png", kind + " eye bytes");
		Serve(kind + "_mouth.png", kind + " mouth bytes");
		const std::vector<std::string> files{"base.png", kind + "_eye.png", kind + "_mouth.png"};
		if (skin)
		{
			character.SetBodyTexture(MakeSkin(name, files));
			character.AddPendingBodyTexture();
		}
		else
		{
			character.SetCartoonFace(MakeFace(name, files));
			character.AddPendingCartoonFace();
		}
		EXPECT_TRUE(skin ? character.HasPendingBodyTexture() : character.HasPendingCartoonFace());
		// Refers to the live list, so the condition given to Drain sees compositions as they
		// arrive.
		const auto& composed = skin ? m_composer.skins : m_composer.faces;
		ASSERT_TRUE(Drain([&] { return !composed.empty(); })) << skin;
		// Compares the whole list, so a second composition of the same name fails as well as a
		// missing one.
		EXPECT_EQ(std::vector<std::string>{name}, composed);
		EXPECT_TRUE((skin ? m_composer.faces : m_composer.skins).empty());
		for (const std::string& f : {files[1], files[2]})
		{
			AssetFileEntryPtr entry = Manifest().GetFile(f);
			EXPECT_TRUE(entry->DoesFileExist()) << f;
			EXPECT_EQ(1, entry->GetDownloadCount()) << f << ": each file is downloaded once";
		}
		EXPECT_FALSE(character.HasPendingCartoonFace() || character.HasPendingBodyTexture());
		TextureEntity* texture = skin ? character.GetComposedBodyTexture() : character.GetComposedFaceTexture();
		ASSERT_NE(nullptr, texture);
		EXPECT_EQ(name, texture->GetKey());
		// A count of 3 would mean a reference kept too long, a count of 1 that the character does
		// not hold its texture.
		EXPECT_EQ(2, texture->GetRefCount()) << "the composer's and the character's reference";
	}
}

TEST_F(CharFaceSkinTest, RequestsAreNotMergedAndChangedNamesRequeue)
{
	struct Case
	{
		const char* what;
		int requests;
		std::string renameTo; // empty: the name stays; "-": the face is removed
		std::vector<std::string> composed;
	} cases[] = {
		{"two requests in one frame compose once", 2, "", {"f1.png"}},
		{"a changed name composes the new name only", 1, "f2.png", {"f2.png"}},
		{"a removed face composes nothing", 1, "-", {}},
	};
	for (const Case& c : cases)
	{
		m_composer = RecordingComposer();
		CharFaceSkin character;
		character.SetCartoonFace(MakeFace("f1.png", {}));
		// Each call adds a request for the same character before any frame has run.
		for (int i = 0; i < c.requests; ++i)
			character.AddPendingCartoonFace();
		// The change falls between queueing and the first frame, so the requests still carry
		// f1.png while the character already wants something else.
		if (c.renameTo == "-")
			character.SetCartoonFace(nullptr);
		else if (!c.renameTo.empty())
			character.GetCartoonFace()->SetCacheFileName(c.renameTo);
		// Runs all 150 frames on purpose: returning at the first composition would miss an
		// unwanted second one.
		Drain([] { return false; }, 150);
		EXPECT_EQ(c.composed, m_composer.faces) << c.what;
		EXPECT_FALSE(character.HasPendingCartoonFace()) << c.what;
		// The composer returns the object it handed out before for that name, so this compares
		// identity; a removed face must leave no texture.
		EXPECT_EQ(c.composed.empty() ? nullptr : m_composer.Texture(c.composed.back()), character.GetComposedFaceTexture()) << c.what;
	}
	// a character without a face or body texture queues nothing
	CharFaceSkin bare;
	bare.AddPendingCartoonFace();
	bare.AddPendingBodyTexture();
	EXPECT_FALSE(bare.HasPendingCartoonFace() || bare.HasPendingBodyTexture());
	// Taking a character off a list it is not on reports false.
	EXPECT_FALSE(bare.RemovePendingCartoonFace());
}

TEST_F(CharFaceSkinTest, FailedDownloadLeavesTheCharacterPendingWithItsTexture)
{
	Manifest().AddEntry("gone.png,0123456789abcdef0123456789abcdef,5"); // not served: 404
	CharFaceSkin character;
	m_composer.Texture("old.png");
	// Stands for the face shown so far, which must survive the failed request.
	character.SetComposedFaceTexture(m_composer.Texture("old.png"));
	character.SetCartoonFace(MakeFace("new.png", {"gone.png"}));
	character.AddPendingCartoonFace();
	// Not downloading is also true before the download begins, so the count must be above 0 as
	// well.
	Drain([&] { return !Manifest().GetFile("gone.png")->IsDownloading() && Manifest().GetFile("gone.png")->GetDownloadCount() > 0; });
	// Gives a late completion 50 more frames to do harm before the state is checked.
	Drain([] { return false; }, 50);
	EXPECT_TRUE(character.HasPendingCartoonFace());
	EXPECT_TRUE(m_composer.faces.empty());
	EXPECT_EQ(m_composer.Texture("old.png"), character.GetComposedFaceTexture());
}

TEST_F(CharFaceSkinTest, DestroyedCharactersLeaveBothListsAndTheirRequestsEndQuietly)
{
	Serve("slow.png", "slow bytes");
	struct Case
	{
		const char* what;
		bool download; // destroyed while its component downloads, else while its unlock is queued
	} cases[] = {{"destroyed before its unlock", false}, {"destroyed during its download", true}};
	// The order of the cases matters: slow.png must still be absent in the first one, and the
	// second one downloads it.
	for (const Case& c : cases)
	{
		m_composer = RecordingComposer();
		auto character = std::make_unique<CharFaceSkin>();
		// An empty component name needs no file, so that request can succeed without a download.
		character->SetCartoonFace(MakeFace("gone_face.png", {c.download ? "slow.png" : ""}));
		character->SetBodyTexture(MakeSkin("gone_skin.png", {c.download ? "slow.png" : ""}));
		character->AddPendingCartoonFace();
		character->AddPendingBodyTexture();
		// The counts cover all characters of the process, so 1 also relies on earlier tests having
		// left the lists empty.
		EXPECT_EQ(1, CharFaceSkin::GetPendingCount(CharComposeKind::Face));
		EXPECT_EQ(1, CharFaceSkin::GetPendingCount(CharComposeKind::Skin));
		// the failed request ends (and starts its download) when the frame drains it
		AssetFileEntryPtr slow = Manifest().GetFile("slow.png");
		// Skipped in the first case. In the second it runs frames until the download is seen under
		// way; the file's existence also ends it, because a quick download may finish between two
		// looks.
		for (int i = 0; c.download && i < 3000 && !slow->IsDownloading() && !slow->DoesFileExist(); ++i)
		{
			CAsyncLoader::GetSingleton().ProcessDeviceWorkItems(1, false);
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
		// In the first case no frame has run yet, so nothing may have started.
		EXPECT_EQ(c.download, slow->IsDownloading() || slow->DoesFileExist()) << c.what;
		// A reference of the test's own, so the cell can be inspected after the character is gone.
		const CharFaceSkinCellPtr cell = character->GetCell();
		character.reset();
		// The cell outlives the character, and its cleared owner is how a late request learns that
		// nobody is left to compose for.
		EXPECT_EQ(nullptr, cell->owner) << c.what;
		EXPECT_EQ(0, CharFaceSkin::GetPendingCount(CharComposeKind::Face)) << c.what;
		EXPECT_EQ(0, CharFaceSkin::GetPendingCount(CharComposeKind::Skin)) << c.what;
		// A use count of 1 leaves just the local reference; a request still holding the cell would
		// keep it higher.
		EXPECT_TRUE(Drain([&] { return cell.use_count() == 1; })) << c.what << ": every request let go of the cell";
		EXPECT_TRUE(m_composer.faces.empty() && m_composer.skins.empty()) << c.what;
	}
}

/** Download completions on other threads test and queue while the main thread
 * takes characters off the lists, composes, re-queues and destroys them. Run
 * under ThreadSanitizer as well. */
TEST_F(CharFaceSkinTest, WorkerCompletionsRaceMainThreadUnlocks)
{
	// Already on disk, so no request here depends on the server and the race is between threads
	// alone.
	Cached("part.png", "part bytes");
	AssetFileEntryPtr ready = Manifest().GetFile("part.png");
	// The number goes into both cache names, so make(37) asks for race37.png and raceskin37.png.
	auto make = [](int i) {
		auto c = std::make_unique<CharFaceSkin>();
		c->SetCartoonFace(MakeFace("race" + std::to_string(i) + ".png", {"part.png"}));
		c->SetBodyTexture(MakeSkin("raceskin" + std::to_string(i) + ".png", {"part.png"}));
		return c;
	};
	std::vector<std::unique_ptr<CharFaceSkin>> characters;
	std::vector<CharFaceSkinCellPtr> cells; // the first characters' cells; the workers' completions name them
	// Both lists are complete before the first worker starts, and cells is not changed afterwards,
	// so the workers read it without a lock.
	for (int i = 0; i < 8; ++i)
	{
		characters.push_back(make(i));
		cells.push_back(characters.back()->GetCell());
	}
	std::atomic<bool> stop{false};
	std::vector<std::thread> workers;
	// The lambda copies w, since the loop variable changes while the threads run; everything else
	// is shared by reference and must outlive the join below.
	for (int w = 0; w < 3; ++w)
		workers.emplace_back([&, w] {
			// a ready entry completes the slot at once on this thread, as a finished download does on its worker
			for (int n = 0; !stop.load(); ++n)
			{
				// The workers begin at cells 0, 1 and 2 and go round all eight, so they often meet
				// on a character the main thread is handling.
				const CharFaceSkinCellPtr& cell = cells[(n + w) % cells.size()];
				std::unique_ptr<CCCSComposeLoader> loader;
				if (n % 2)
					loader.reset(new CCCSSkinLoader(cell, *MakeSkin("raceskin.png", {"part.png"}), "raceskin.png"));
				else
					loader.reset(new CCCSFaceLoader(cell, *MakeFace("race.png", {"part.png"}), "race.png"));
				loader->pendingFile = ready;
				loader->Destroy();
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			}
		});
	CAsyncLoader& loader = CAsyncLoader::GetSingleton();
	for (int frame = 0; frame < 300; ++frame)
	{
		CharFaceSkin& c = *characters[frame % characters.size()];
		c.AddPendingCartoonFace();
		c.AddPendingBodyTexture();
		// Replaces a character in frames 0, 37, 74 and so on up to 296, which covers all eight
		// slots. The workers keep using the old cells, whose owners are then gone. In frame 0 the
		// replaced character is the one c refers to, so c must not be used after this.
		if (frame % 37 == 0)
			characters[(frame / 37) % characters.size()] = make(frame);
		loader.ProcessDeviceWorkItems(100, false);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	stop = true;
	// Joined before the final frames, so no new completion can arrive while the remaining requests
	// drain.
	for (std::thread& t : workers)
		t.join();
	Drain([] { return false; }, 100);
	// How many compositions happen depends on timing, so only their presence is checked.
	EXPECT_FALSE(m_composer.faces.empty());
	EXPECT_FALSE(m_composer.skins.empty());
	// Destroying the characters must take any that are still pending off both lists.
	characters.clear();
	EXPECT_EQ(0, CharFaceSkin::GetPendingCount(CharComposeKind::Face));
	EXPECT_EQ(0, CharFaceSkin::GetPendingCount(CharComposeKind::Skin));
}
