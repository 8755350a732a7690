/*
 * Loads prepared description files with CKelmMeshXMLFile and checks the parsed fields, the return
 * value and the logged lines. The files are written once for the whole suite into a shared folder,
 * so tests read them and must not change them. Several tests reuse or inspect one parser object to
 * show what a load replaces and what it leaves alone.
 */
#include "assets/model/MeshXMLFile.h"
#include "tests/assets/ModelTestHelpers.h"
#include "tests/util/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace KelmEngine;

namespace
{
	const char* const kParseError = "error parsing xml file ";
	const char* const kVersionLine = "can not load kelm mesh xml file. because of a lower file version.";

	class MeshXMLFileTest : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// Held by pointer so that the folder is created and removed with the suite, not with a
			// single test or at program exit.
			s_dir = new KelmTest::TempDir();
			ASSERT_TRUE(KelmTest::WriteMeshDescriptionFixtures(s_dir->path()));
		}
		static void TearDownTestSuite()
		{
			delete s_dir;
			s_dir = nullptr;
		}
		// Builds the path without checking it, so it also serves names that were never written,
		// such as missing.xml.
		static std::string Fixture(const std::string& name) { return s_dir->file(name); }
		static KelmTest::TempDir* s_dir;
	};
	KelmTest::TempDir* MeshXMLFileTest::s_dir = nullptr;
}

TEST_F(MeshXMLFileTest, ReadsLevelsRelativeToTheDescription)
{
	CKelmMeshXMLFile file;
	ASSERT_TRUE(file.LoadFromFile(Fixture("models/trees/tree.xml")));
	EXPECT_EQ(Fixture("models/trees/"), file.directory);
	ASSERT_EQ(2u, file.levelEntries.size());
	// The first name gets the folder of the description in front, while the second stays as
	// "common/tree.x". The folder keeps its trailing slash.
	EXPECT_EQ(Fixture("models/trees/tree.x"), file.levelEntries[0].fileName);
	// Entries keep the order of the file, here 30.5 before 0. Sorting by distance is left to the
	// assets that use them.
	EXPECT_FLOAT_EQ(30.5f, file.levelEntries[0].distance);
	EXPECT_EQ("common/tree.x", file.levelEntries[1].fileName);
	EXPECT_FLOAT_EQ(0.f, file.levelEntries[1].distance);
	EXPECT_EQ(3, file.shaderIndex);
	EXPECT_FALSE(file.hasBoundingBox);
	EXPECT_EQ(1, file.fileVersion);
}

TEST_F(MeshXMLFileTest, OutcomeOfEachFixture)
{
	struct Case
	{
		const char* fixture;
		bool loaded;
		const char* logLine; // null: the load logs nothing
	};
	// Result and log line are independent: an old version is reported and still loads, while a
	// wrong root, a lack of levels or a missing file fails without either line.
	const Case cases[] = {
		// the log folds a fourth identical line in a row: the version line splits the parse errors
		{"malformed.xml", false, kParseError},
		{"deep.xml", false, kParseError},
		{"old_version.xml", true, kVersionLine},
		{"big_attribute.xml", false, kParseError},
		{"cut_utf8.xml", false, kParseError},
		{"box_empty.xml", true, nullptr},
		{"other_root.xml", false, nullptr},
		{"no_levels.xml", false, nullptr},
		{"missing.xml", false, nullptr},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.fixture);
		KelmTest::LogWatch log;
		CKelmMeshXMLFile file;
		EXPECT_EQ(c.loaded, file.LoadFromFile(Fixture(c.fixture)));
		const std::string text = log.Text();
		if (c.logLine)
			EXPECT_NE(std::string::npos, text.find(c.logLine)) << text;
		else
		{
			EXPECT_EQ(std::string::npos, text.find(kParseError)) << text;
			EXPECT_EQ(std::string::npos, text.find(kVersionLine)) << text;
		}
	}
}

TEST_F(MeshXMLFileTest, BoundingBoxTakesOnlyTheSixCornerNames)
{
	struct Case
	{
		const char* fixture;
		bool hasBox;
		Vector3 boxMin;
	};
	// A box element without corners does not count as a box. One corner is enough: minx alone
	// gives (2.5, 0, 0) and the other values stay zero.
	const Case cases[] = {
		{"box_empty.xml", false, {0.f, 0.f, 0.f}},
		{"box_minx.xml", true, {2.5f, 0.f, 0.f}},
		{"box_ignored.xml", true, {0.f, 0.f, 0.f}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.fixture);
		CKelmMeshXMLFile file;
		ASSERT_TRUE(file.LoadFromFile(Fixture(c.fixture)));
		EXPECT_EQ(c.hasBox, file.hasBoundingBox);
		EXPECT_FLOAT_EQ(c.boxMin.x, file.boxMin.x);
		EXPECT_FLOAT_EQ(c.boxMin.y, file.boxMin.y);
		EXPECT_FLOAT_EQ(0.f, file.boxMax.x);
	}
}

TEST_F(MeshXMLFileTest, ShaderIndexTypeAndParametersOfAnOldFile)
{
	CKelmMeshXMLFile file;
	ASSERT_TRUE(file.LoadFromFile(Fixture("old_version.xml")));
	EXPECT_EQ(-1, file.fileVersion);
	EXPECT_EQ(2, file.descriptionType);
	EXPECT_EQ(12, file.shaderIndex);
	// a later parameter of the same name replaces the earlier one
	CParameter* glow = file.shaderParams.GetParameter("glow");
	ASSERT_NE(nullptr, glow);
	EXPECT_EQ(CParameter::PARAM_INT, glow->GetType());
	EXPECT_EQ("3", glow->GetValueByString());
	// A parameter without a usable value is still listed, with a data length of 0, so finding it
	// does not mean it holds data.
	CParameter* unset = file.shaderParams.GetParameter("unset");
	ASSERT_NE(nullptr, unset);
	EXPECT_EQ(0u, unset->GetRawDataLength());
	ASSERT_EQ(2u, file.levelEntries.size());
	EXPECT_FLOAT_EQ(50.f, file.levelEntries[0].distance);
	EXPECT_FLOAT_EQ(20.f, file.levelEntries[1].distance);
}

TEST_F(MeshXMLFileTest, ALaterLoadDropsSurplusLevelsAndAFailedParseKeepsThem)
{
	CKelmMeshXMLFile file;
	ASSERT_TRUE(file.LoadFromFile(Fixture("models/trees/tree.xml")));
	// The first load leaves two levels and this one describes a single level, so the surplus entry
	// must go.
	ASSERT_TRUE(file.LoadFromFile(Fixture("box_minx.xml")));
	EXPECT_EQ(1u, file.levelEntries.size());
	// text without a root element leaves what an earlier load read
	EXPECT_TRUE(file.LoadFromBuffer("", 0));
	EXPECT_EQ(1u, file.levelEntries.size());
}

TEST_F(MeshXMLFileTest, SaveWritesNothing)
{
	CKelmMeshXMLFile file;
	const std::string target = Fixture("saved.xml");
	// Checks the file system as well as the result: a refused save must not leave an empty file
	// behind.
	EXPECT_FALSE(file.SaveToFile(target));
	EXPECT_FALSE(std::ifstream(target).good());
}
