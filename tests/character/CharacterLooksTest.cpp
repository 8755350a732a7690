// The character database on a fixture built by the sqlite3 tool, the
// customisation tables, the model instance's skins, slots and equipment rules
// on in-memory models, and the names of composed textures.
#include "tests/character/KelmXModelTestUtil.h"
#include "tests/qel/LogCapture.h"

#include "assets/TextureEntity.h"
#include "assets/model/CharFaceSkin.h"
#include "assets/model/ModelCanvas.h"
#include "assets/world/IDatabaseSeam.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/CharModelInstance.h"
#include "character/KelmXModelRuntime.h"
#include "character/animation/DummyAnimInstance.h"
#include "character/looks/CharacterDB.h"
#include "database/DatabaseServices.h"
#include "io/FileUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
	/** A writable folder holding "Database/characters.db" built from the fixture script,
	* also the current folder, so bare item files are looked up in it. */
	class CharacterLooksTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
			dir = "/tmp/kelm_looks_" + std::to_string(::getpid()) + "_" + info->name() + "/";
			std::filesystem::remove_all(dir);
			std::filesystem::create_directories(dir + "Database");
			const std::string build = "sqlite3 '" + dir + "Database/characters.db' < '" + KELM_CHARACTERS_SQL + "'";
			ASSERT_EQ(0, std::system(build.c_str()));
			m_oldDir = std::filesystem::current_path();
			std::filesystem::current_path(dir);
			m_oldWritable = CFileUtils::GetWritablePath();
			CFileUtils::SetWritablePath(dir);
			KelmInfoCenter::RegisterDatabaseServices();
			m_world = new CKelmWorldAsset();
			m_world->addref();
		}
		void TearDown() override
		{
			CCharacterDB::GetInstance().CloseDB();
			m_world->Release();
			KelmInfoCenter::ShutdownDatabaseServices();
			CFileUtils::SetWritablePath(m_oldWritable);
			std::filesystem::current_path(m_oldDir);
			std::error_code ec;
			std::filesystem::remove_all(dir, ec);
		}

		/** A file (an ImageMagick image for .dds and .png names, else a few bytes) under the folder. */
		void MakeFile(const std::string& name)
		{
			std::filesystem::create_directories(std::filesystem::path(dir + name).parent_path());
			const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
			if (ext == ".dds" || ext == ".png")
				ASSERT_EQ(0, std::system(("convert -size 4x4 xc:red '" + dir + name + "'").c_str())) << name;
			else
				std::ofstream(dir + name) << "x";
		}

		std::string dir;

	private:
		std::filesystem::path m_oldDir;
		std::string m_oldWritable;
		CKelmWorldAsset* m_world = nullptr;
	};

	std::string Md5Of(const std::string& text)
	{
		FILE* p = popen(("printf '%s' '" + text + "' | md5sum").c_str(), "r");
		char out[64] = {};
		if (p)
		{
			if (fgets(out, sizeof(out), p) == nullptr)
				out[0] = 0;
			pclose(p);
		}
		return std::string(out).substr(0, 32);
	}

	/** A loaded, animated model under the key with the geoset ids and replaceable texture ids
	* (one texture per id, named after the file given). */
	ref_ptr<KelmXEntity> MakeCharacter(const std::string& key, std::vector<uint16_t> geosetIds = {},
		std::vector<std::pair<int, std::string>> replaceable = {})
	{
		ref_ptr<KelmXEntity> asset(new KelmXEntity(key));
		std::unique_ptr<CKelmXModel> model = MakeTwoBoneModel();
		for (uint16_t id : geosetIds)
		{
			ModelGeoset g;
			g.id = id;
			model->geosets.push_back(g);
		}
		model->showGeosets.assign(model->geosets.size(), true);
		for (size_t i = 0; i < replaceable.size(); ++i)
		{
			model->AddTexture(CKelmWorldAsset::GetSingleton()->LoadTexture("", replaceable[i].second, 1));
			model->specialTextures[i] = replaceable[i].first;
			model->useReplaceTextures[replaceable[i].first] = true;
		}
		EXPECT_TRUE(model->Validate(key.c_str()));
		PutLoadedModel(*asset, model.release());
		return asset;
	}

	/** One frame of the first animation. */
	bool Frame(CharModelInstance& c)
	{
		AnimIndex cur;
		cur.animIndex = 0;
		cur.animID = 4;
		AnimIndex none;
		return c.AnimateModel(nullptr, cur, none, none, 0.f, none, none, 0.f, nullptr);
	}

	std::vector<bool> Shown(CharModelInstance& c) { return c.GetModel()->showGeosets; }
}

TEST_F(CharacterLooksTest, DatabaseQueriesReadTheFixture)
{
	CCharacterDB& db = CCharacterDB::GetInstance();
	int raceID = 0;
	EXPECT_TRUE(db.GetRaceIDbyName("O'Brien", raceID));
	EXPECT_EQ(2, raceID);
	EXPECT_FALSE(db.GetRaceIDbyName("O'Brien' OR '1'='1", raceID));
	std::string shortName;
	EXPECT_TRUE(db.GetRaceShortNamebyRaceID(1, shortName));
	EXPECT_EQ("Hu", shortName);

	struct SkinCase
	{
		int skin;
		const char* first;
		bool result;
		int found; // -1: not written
	} skins[] = {
		{2, "wolf3", true, 1}, // rows by SkinID: wolf1, wolf2, wolf3
		{5, "wolf1", true, 0},
		{0, "wolf1", true, -1},
	};
	for (const SkinCase& c : skins)
	{
		std::string a, b, d;
		bool found = true; // stays true when not written
		EXPECT_EQ(c.result, db.GetReplaceTexturesByModelIDAndSkinID(7, c.skin, a, b, d, found)) << c.skin;
		EXPECT_EQ(c.first, a) << c.skin;
		EXPECT_EQ(c.found != 0, found) << c.skin;
	}

	int g100 = -5, g200 = -5, g300 = -5;
	EXPECT_TRUE(db.GetFacialHairGeosets(1, 1, 0, g100, g200, g300));
	EXPECT_EQ(0, g100); // stored as "abc"
	EXPECT_EQ(2, g200);
	int modelID = 0, type = 0;
	EXPECT_TRUE(db.GetModelIDfromModelFile("character\\v3\\Creature\\Wolf\\Wolf.mdx", modelID, type));
	EXPECT_EQ(7, modelID);
	EXPECT_TRUE(db.GetCartoonFaceComponent(2, 1, nullptr, nullptr, nullptr));
	EXPECT_FALSE(db.GetCartoonFaceComponent(2, 9, nullptr, nullptr, nullptr));

	unsigned char set[6];
	std::fill(std::begin(set), std::end(set), 0xEE);
	EXPECT_TRUE(db.GetItemSetsBySetID(1, set, 6)); // a 3-byte blob: copied, the rest zero-filled
	EXPECT_EQ((std::vector<unsigned char>{0x0A, 0x0B, 0x0C, 0, 0, 0}), std::vector<unsigned char>(set, set + 6));

	// closing lets go of the database; the next query opens it again
	db.CloseDB();
	EXPECT_TRUE(db.GetRaceIDbyName("Human", raceID));
	EXPECT_EQ(1, raceID);
}

TEST(CharacterDatabase, ConvertModelName)
{
	const std::pair<std::string, std::string> cases[] = {
		{"creature.mdx", "creature.m2"}, {"model.m2", "model.m2"}, {"a.x", "a.x"}, {".mdx", ".m2"}, {"", ""}};
	for (const auto& c : cases)
	{
		std::string name = c.first;
		CCharacterDB::ConvertModelName(name);
		EXPECT_EQ(c.second, name) << c.first;
	}
}

namespace
{
	class CountingSeam : public IDatabaseSeam
	{
	public:
		int opens = 0;
		std::unique_ptr<IDatabaseConnection> Open(const std::string&) override
		{
			++opens;
			return nullptr;
		}
	};
}

TEST(CharacterDatabase, FailedOpenIsNeverRetried)
{
	// the singleton remembers the failure, so the check runs in a child process
	EXPECT_EXIT(
		{
			CountingSeam seam;
			SetDatabaseSeam(&seam);
			CCharacterDB& db = CCharacterDB::GetInstance();
			int race = 0;
			const bool first = db.GetRaceIDbyName("Human", race);
			const bool second = db.CheckLoad();
			db.CloseDB();
			const bool third = db.GetRaceIDbyName("Human", race);
			std::exit(!first && !second && !third && seam.opens == 1 ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

namespace
{
	/** A database that is open and answers no rows; counts the connections let go. */
	class ClosingSeam : public IDatabaseSeam
	{
	public:
		int opens = 0;
		int closes = 0;
		std::unique_ptr<IDatabaseConnection> Open(const std::string&) override
		{
			++opens;
			return std::make_unique<Connection>(closes);
		}

	private:
		struct Connection : IDatabaseConnection
		{
			explicit Connection(int& c) : closes(c) {}
			~Connection() override { ++closes; }
			bool IsOpened() const override { return true; }
			std::unique_ptr<IDatabaseQuery> Prepare(const std::string&) override { return nullptr; }
			int& closes;
		};
	};
}

TEST(CharacterDatabase, TheWorldAssetCleanupClosesIt)
{
	EXPECT_EXIT(
		{
			ClosingSeam seam;
			SetDatabaseSeam(&seam);
			RegisterCharacterLayer();
			ref_ptr<CKelmWorldAsset> world(new CKelmWorldAsset());
			CCharacterDB& db = CCharacterDB::GetInstance();
			const bool loaded = db.CheckLoad();
			world->Cleanup();
			const bool closed = seam.closes == 1;
			const bool reopened = db.CheckLoad() && seam.opens == 2;
			std::exit(loaded && closed && reopened ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

TEST(CharacterSettings, TablesDummySpeedsAndFaceBytes)
{
	struct Order
	{
		int position;
		bool robe;
		int slot;
	} orders[] = {{3, true, 6}, {8, true, 4}, {3, false, 3}, {31, false, -1}, {-1, true, -1}};
	for (const Order& o : orders)
		EXPECT_EQ(o.slot, CCharCustomizeSysSetting::GetSlotOrder(o.position, o.robe)) << o.position;

	QELTest::LogCapture log;
	const int before[4] = {CCharCustomizeSysSetting::regions[29][0], CCharCustomizeSysSetting::regions[29][1],
		CCharCustomizeSysSetting::regions[29][2], CCharCustomizeSysSetting::regions[29][3]};
	CCharCustomizeSysSetting::SetCharRegionCoordinates(30, 1, 2, 3, 4);
	EXPECT_TRUE(log.Contains("warning: SetCharRegionCoordinates with invalid nRegionIndex 30\n"));
	CCharCustomizeSysSetting::SetCharRegionCoordinates(29, 1, 2, 3, 4);
	float r[4];
	CCharCustomizeSysSetting::GetCharTextureRegion(29, r);
	EXPECT_EQ(2.f, r[1]);
	CCharCustomizeSysSetting::SetCharRegionCoordinates(29, before[0], before[1], before[2], before[3]);
	EXPECT_STREQ("", CCharCustomizeSysSetting::GetRegionPath(42));
	EXPECT_STREQ("", CCharCustomizeSysSetting::GetRegionPath(0));

	CDummyAnimInstance* dummy = CDummyAnimInstance::GetInstance();
	struct Speed
	{
		int id;
		bool has;
		float speed;
	} speeds[] = {{0, true, 0.f}, {1, false, 0.f}, {4, true, 4.f}, {5, true, 6.f}, {135, true, 8.f}};
	for (const Speed& s : speeds)
	{
		float speed = -1.f;
		dummy->LoadAnimation(s.id, &speed);
		EXPECT_EQ(s.speed, speed) << s.id;
		EXPECT_EQ(s.has, dummy->HasAnimId(s.id)) << s.id;
	}
	dummy->LoadAnimation(135, nullptr);
	float walk = 0.f;
	dummy->LoadDefaultWalkAnim(&walk);
	EXPECT_EQ(6.f, walk);

	// the cartoon face part's packed bytes
	FaceComponent c;
	c.SetScaling(0.5f);
	c.SetRotation(3.14159265f);
	int x = -127, y = 200;
	c.SetPosition(&x, &y);
	EXPECT_EQ((std::vector<int>{190, 254, 0, 71}), (std::vector<int>{c.scaling, c.rotation, c.x, c.y}));
	EXPECT_NEAR(0.496063f, c.GetScaling(), 1e-5f);
	EXPECT_NEAR(3.14f, c.GetRotation(), 1e-5f);
	int rx = 0, ry = 0;
	c.GetPosition(&rx, &ry);
	EXPECT_EQ(-56, ry);
	c.SetColor(0xFF34FFFFu);
	EXPECT_EQ(0xFF3FFFFFu, c.GetColor());
	c.SetColor(0);
	EXPECT_EQ(0x0F0F0F0Fu, c.GetColor());
}

TEST(CharacterComposition, NamesAreDigestsOfTheIngredients)
{
	CharTexture skin;
	skin.AddLayer("shirt.dds", 6, 10);
	skin.AddLayer("base.dds", 0, 0, 0xFF000000u);
	skin.AddLayer("", 1, 0);
	EXPECT_EQ("temp/composeskin/" + Md5Of("base.ddsff000000shirt.dds") + "Skin.png", skin.GetCacheFileName());
	// equal layers keep the order they were added in
	CharTexture equal;
	equal.AddLayer("b.dds", 1, 5);
	equal.AddLayer("a.dds", 2, 5);
	EXPECT_EQ("temp/composeskin/" + Md5Of("b.ddsa.dds") + "Skin.png", equal.GetCacheFileName());

	CartoonFace face;
	std::string key;
	for (int i = 0; i < 7; ++i)
		key += std::to_string(i) + "00.000.0000ffffffff";
	EXPECT_EQ("temp/composeface/" + Md5Of(key) + "Face_dxt1.png", face.GetCacheFileName());
}

TEST_F(CharacterLooksTest, ModelInstanceKindsSkinsAndTextures)
{
	// customisable only under race/gender with the file beginning with both and a known race
	struct Kind
	{
		const char* key;
		bool custom;
		bool customGeosets;
	} kinds[] = {
		{"character/v3/Human/Female/HumanFemale.x", true, true},
		{"character/v3/Human/Male/HumanFemale.x", false, false},
		{"character/v3/Elf/Female/ElfFemale.x", false, false},
		{"character/CustomGeoset/Set.x", false, true},
	};
	for (const Kind& k : kinds)
	{
		CharModelInstance c;
		c.InitBaseModel(MakeCharacter(k.key).get());
		EXPECT_EQ(k.custom, c.IsCustomModel()) << k.key;
		EXPECT_EQ(k.customGeosets, c.HasCustomGeosets()) << k.key;
		if (k.custom)
			EXPECT_EQ(1, c.GetGender());
	}

	// custom geosets: item 2 in slot 3 shows 302 and hides 301; 0 always shows, 1650 never
	{
		CharModelInstance c;
		c.InitBaseModel(MakeCharacter("character/CustomGeoset/Set.x", {0, 301, 302, 1650}).get());
		c.SetCharacterSlot(3, 2);
		ASSERT_TRUE(Frame(c));
		EXPECT_EQ((std::vector<bool>{true, true, false, true, false}), Shown(c)); // the base geoset first
	}

	// numbered skins of a plain model: body1.dds -> body2.dds when it exists
	{
		MakeFile("skins/body2.dds");
		CharModelInstance c;
		c.InitBaseModel(MakeCharacter("skins/Plain.x", {}, {{2, "skins/body1.dds"}}).get());
		EXPECT_EQ(0, c.GetSkin());
		c.SetSkin(2);
		EXPECT_EQ(2, c.GetSkin());
		ASSERT_NE(nullptr, c.GetReplaceableTexture(2));
		EXPECT_EQ("skins/body2.dds", c.GetReplaceableTexture(2)->GetKey());
		c.SetSkin(3); // no body3.dds: nothing changes
		EXPECT_EQ(2, c.GetSkin());
		EXPECT_EQ("skins/body2.dds", c.GetReplaceableTexture(2)->GetKey());
	}

	// replaceable ids of a customisable character: 1, 6, 7 and 8 only
	{
		CharModelInstance c;
		c.InitBaseModel(MakeCharacter("character/v3/Human/Female/HumanFemale.x").get());
		TextureEntity* hair = CKelmWorldAsset::GetSingleton()->LoadTexture("", "hair.dds", 1);
		c.SetReplaceableTexture(2, hair);
		c.SetReplaceableTexture(6, hair);
		EXPECT_EQ(nullptr, c.GetReplaceableTexture(2));
		EXPECT_EQ(hair, c.GetReplaceableTexture(6));
		EXPECT_EQ(hair, c.GetTextureSlot(1));
		// out-of-range reads
		EXPECT_TRUE(c.GetDisplayOptions(5));
		EXPECT_EQ(0, c.GetBodyParams(7));
		EXPECT_EQ(-1, c.GetCharacterSlot(31));
		c.SetUpperBodyTurningAngle(2.f);
		EXPECT_FLOAT_EQ(1.5707964f, c.GetCurrrentUpperBodyTurningAngle());
	}
}

TEST_F(CharacterLooksTest, EquipmentRebuildsGeosetsLayersAndModels)
{
	// the shoulder's second model is a loaded KelmX asset; the first and the helm are not valid
	ref_ptr<KelmXEntity> right = MakeCharacter("character/v3/Item/ObjectComponents/Shoulder/ShoulderRight.anim.x");
	CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
	MakeFile("character/v3/Item/ObjectComponents/Shoulder/ShoulderRight.x");
	MakeFile("character/v3/Item/ObjectComponents/Shoulder/ShoulderMissing.x");
	assets->LoadMesh("", "character/v3/Item/ObjectComponents/Shoulder/ShoulderMissing.x")->SetValid(false);
	assets->LoadMesh("", "character/v3/Item/ObjectComponents/Head/Helm.x")->SetValid(false);
	AssetEntity* rightMesh = assets->LoadMesh("", "character/v3/Item/ObjectComponents/Shoulder/ShoulderRight.x");
	ASSERT_NE(nullptr, rightMesh);

	struct Case
	{
		const char* what;
		std::vector<std::pair<int, int>> slots; // slot, item
		std::vector<std::pair<int, int>> geosets; // group, variant after the frame
		std::vector<std::pair<int, int>> slotsAfter;
		bool option1;
		size_t layers;
	} cases[] = {
		// base skin (tinted by the mask), face and hair layers; hair geoset 3 and facial hair "abc"
		{"no items", {}, {{0, 3}, {1, 0}, {2, 2}, {3, 2}, {4, 1}, {10, 0}, {13, 1}}, {}, true, 5},
		// a robe: group 13 becomes 2, groups 5, 9 and 12 are cleared and the boots in slot 6 are skipped
		{"robe", {{5, 12}, {6, 15}}, {{13, 2}, {5, 0}, {9, 0}, {12, 0}}, {{6, 15}}, true, 6},
		// a shirt with flags 1 and GeosetE 3 sets group 9 to 3 and skips the pants in slot 17
		{"shirt closes slot 17", {{15, 13}, {17, 17}}, {{9, 3}, {8, 3}}, {{17, 17}}, true, 8},
		// the helm hides option 1; its model does not load, so the item leaves slot 0
		{"head item", {{0, 10}}, {}, {{0, 0}}, false, 5},
		// the shoulders keep their slot: the second model loads
		{"shoulders", {{2, 11}}, {}, {{2, 11}}, true, 5},
	};
	for (const Case& c : cases)
	{
		CharModelInstance ch;
		ch.InitBaseModel(MakeCharacter("character/v3/Human/Female/HumanFemale.x").get());
		ASSERT_TRUE(ch.IsCustomModel());
		ch.SetSkinColorMask(0xFF804020u);
		for (auto [slot, item] : c.slots)
			ch.SetCharacterSlot(slot, item);
		ASSERT_TRUE(Frame(ch)) << c.what;
		for (auto [group, variant] : c.geosets)
			EXPECT_EQ(variant, ch.GetGeosetVariant(group)) << c.what << " group " << group;
		for (auto [slot, item] : c.slotsAfter)
			EXPECT_EQ(item, ch.GetCharacterSlot(slot)) << c.what << " slot " << slot;
		EXPECT_EQ(c.option1, ch.GetDisplayOptions(1)) << c.what;
		ASSERT_NE(nullptr, ch.GetBodyTexture());
		EXPECT_EQ(c.layers, ch.GetBodyTexture()->GetComponents().size()) << c.what;
		EXPECT_TRUE(CharModelInstance::HasPendingBodyTexture(&ch)) << c.what;
		if (std::string(c.what) == "shoulders")
			EXPECT_NE(nullptr, ch.GetCanvas()->GetChild(5, 2)) << "the second shoulder hangs at point 5";
		if (std::string(c.what) == "head item")
		{
			// emptying slot 0 switches options 1 and 2 back on
			ch.SetModifiedEquipment();
			ASSERT_TRUE(Frame(ch));
			EXPECT_TRUE(ch.GetDisplayOptions(1));
		}
	}
}

TEST_F(CharacterLooksTest, ItemFileNamesTryGenderThenUnisex)
{
	const std::string arm = CCharCustomizeSysSetting::GetRegionPath(1);
	MakeFile(arm + "Plain.dds");
	MakeFile(arm + "Gendered_F.dds");
	CharModelInstance c;
	c.InitBaseModel(MakeCharacter("character/v3/Human/Female/HumanFemale.x").get());
	const std::pair<const char*, std::string> cases[] = {
		{"Plain", arm + "Plain.dds"},
		{"Gendered", arm + "Gendered_F.dds"},
		{"Neither", arm + "Neither_U.dds"},
		{"Shirt01_M", arm + "Shirt01_M.dds"},
		{"Robe.tga", arm + "Robe.tga"},
		{"abcd", arm + "abcd.dds"},
		{"some/path/Cape", "some/path/Cape.dds"},
		{"", ""},
	};
	for (const auto& k : cases)
		EXPECT_EQ(k.second, c.makeItemTexture(1, k.first)) << k.first;
	EXPECT_EQ("character/v3/Item/ObjectComponents/Head/Helmet_U.x", c.makeItemModel(32, "Helmet"));
	EXPECT_EQ("character/v3/Item/ObjectComponents/Head/Helm.x", c.makeItemModel(32, "Helm"));
	// a folder set at run time replaces the region's folder
	CCharCustomizeSysSetting::SetCharacterRegionPath(1, "mine/");
	EXPECT_EQ("mine/abcd.dds", c.makeItemTexture(1, "abcd"));
	CCharCustomizeSysSetting::SetCharacterRegionPath(1, arm);
	EXPECT_EQ(arm + "abcd.dds", c.makeItemTexture(1, "abcd"));
}

TEST_F(CharacterLooksTest, CartoonFaceComposesOnceFromItsPartsOrItsCacheFile)
{
	struct Case
	{
		const char* what;
		bool cacheOnDisk;
		bool pending;
	} cases[] = {{"no cache file: queued for composition", false, true}, {"cache file on disk: loaded", true, false}};
	for (const Case& c : cases)
	{
		CharModelInstance ch;
		ch.InitBaseModel(MakeCharacter("character/v3/Human/Female/HumanFemale.x").get());
		ASSERT_TRUE(Frame(ch)); // facial hair geoset 1 + 1: the character wears a cartoon face
		CartoonFace* face = ch.GetCartoonFace();
		ASSERT_NE(nullptr, face) << c.what;
		CharModelInstance::RemovePendingCartoonFace(&ch);
		face->GetPart(2).SetStyle(1);
		face->SetModified(true);
		face->SetNameStale();
		// the mask tints part 0 before the name is made
		face->GetPart(0).SetColor(ch.GetSkinColorMask());
		const std::string name = face->GetCacheFileName();
		if (c.cacheOnDisk)
			MakeFile(name);
		ASSERT_TRUE(Frame(ch)) << c.what;
		EXPECT_FALSE(face->IsModified()) << c.what;
		EXPECT_EQ(c.pending, CharModelInstance::HasPendingCartoonFace(&ch)) << c.what;
		if (c.cacheOnDisk)
		{
			ASSERT_NE(nullptr, ch.GetReplaceableTexture(7)) << c.what;
			EXPECT_EQ(name, ch.GetReplaceableTexture(7)->GetKey());
		}
		else
		{
			// the painted parts: the database's eye style, defaults elsewhere, nothing for the decoration
			EXPECT_EQ("character/v3/CartoonFace/eye/eye_01.dds", face->GetComponent(2).name);
			EXPECT_EQ("character/v3/CartoonFace/face/face_00.dds", face->GetComponent(0).name);
			EXPECT_EQ("", face->GetComponent(1).name);
		}
		// adding again lists the character once
		const int listed = CharFaceSkin::GetPendingCount(CharComposeKind::Face);
		CharModelInstance::AddPendingCartoonFace(&ch);
		CharModelInstance::AddPendingCartoonFace(&ch);
		EXPECT_EQ(listed + (c.pending ? 0 : 1), CharFaceSkin::GetPendingCount(CharComposeKind::Face)) << c.what;
	}
	EXPECT_EQ(0, CharFaceSkin::GetPendingCount(CharComposeKind::Face)) << "destroyed characters leave the list";
}

TEST_F(CharacterLooksTest, ScriptedFacePartsMarkTheFaceModified)
{
	CharModelInstance ch;
	ch.InitBaseModel(MakeCharacter("character/v3/Human/Female/HumanFemale.x").get());
	ICharacterModel* model = ch.GetScriptingModel();
	ASSERT_TRUE(model->IsCustomModel());
	struct Case
	{
		int component, subType;
		double set, read;
	} cases[] = {
		{2, 0, 3.7, 3.0}, {2, 1, (double)0xFF345678u, (double)0xFF3F5F7Fu}, {3, 2, 0.5, 63.0 / 127.0}, {4, 4, -20.9, -20.0}, {5, 5, 200.0, -56.0},
	};
	for (const Case& c : cases)
	{
		ch.GetCartoonFace(true)->SetModified(false);
		model->SetCartoonFaceComponent(c.component, c.subType, c.set);
		double value = 0.0;
		ASSERT_TRUE(model->GetCartoonFaceComponent(c.component, c.subType, value));
		EXPECT_NEAR(c.read, value, 1e-6) << c.component << "/" << c.subType;
		EXPECT_TRUE(ch.GetCartoonFace()->IsModified()) << c.component << "/" << c.subType;
	}
	// an unchanged value leaves the face as it is; a face has no part 7
	ch.GetCartoonFace()->SetModified(false);
	model->SetCartoonFaceComponent(2, 0, 3.0);
	EXPECT_FALSE(ch.GetCartoonFace()->IsModified());
	double value = 1.0;
	EXPECT_FALSE(model->GetCartoonFaceComponent(7, 0, value));
	model->SetCartoonFaceComponent(7, 0, 5.0);
	EXPECT_FALSE(ch.GetCartoonFace()->IsModified());
}
