/*
 * Checks the Lua text that the scene writer produces for managed loaders, regions and long
 * strings. Each test writes through a CSceneWriter into a temporary file owned by the fixture,
 * closes the writer, and then reads the file back to compare it. The region test also needs a
 * scene installed as the global instance, which it removes again at the end.
 */
#include "scene/graph/SceneWriter.h"

#include "core/RefCounted.h"
#include "io/KelmFile.h"
#include "math/ShapeAABB.h"
#include "scene/IScene.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/TerrainTile.h"
#include "scene/graph/ZoneNode.h"
#include "tests/scene/SceneTestObjects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;

namespace
{
	class SceneWriterTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The process id keeps test programs that run side by side from writing to the same
			// file.
			m_path = ::testing::TempDir() + "scene_writer_" + std::to_string(getpid()) + ".lua";
			ASSERT_TRUE(m_file.CreateNewFile(m_path.c_str()));
		}
		void TearDown() override { std::remove(m_path.c_str()); }

		std::string Written()
		{
			// Reads through a stream of its own, so the writer must be closed first for all of its
			// text to be in the file.
			std::ifstream in(m_path, std::ios::binary);
			std::stringstream s;
			s << in.rdbuf();
			return s.str();
		}

		std::string m_path;
		CKelmFile m_file;
	};

	/** A zone that can stand in the tile tree at a position. */
	ref_ptr<CZoneNode> PlacedZone(CSceneObject& scene, const char* sName, double x, double z)
	{
		ref_ptr<CZoneNode> zone(new CZoneNode());
		zone->SetIdentifier(sName);
		zone->SetPosition(DVector3(x, 0.0, z));
		zone->SetZonePlanes("0,1,0;");
		// Attached directly to the tile root, because the region test finds its objects by
		// position in the tile tree.
		scene.GetTileRoot()->AttachLocalObject(zone.get());
		return zone;
	}
}

TEST_F(SceneWriterTest, OpeningAndClosingQuoteTheName)
{
	{
		CSceneWriter writer(m_file);
		// The name contains a quote and a bracket that would end the Lua string and the call
		// early; each quote must come out as \" so that the name stays one string.
		writer.BeginManagedLoader("a\");os.exit(1)--");
		writer.EndManagedLoader();
		writer.Close();
	}
	// The script first looks for an existing loader and returns after attaching it, so running it
	// twice does not create the contents again.
	EXPECT_EQ("local sceneLoader = KelmScene.GetObject(\"<managed_loader>a\\\");os.exit(1)--\");\n"
			  "if (sceneLoader:IsValid() == true) then \n"
			  "\tKelmScene.Attach(sceneLoader);\n"
			  "\treturn\n"
			  "end\n"
			  "sceneLoader = KelmScene.CreateManagedLoader(\"a\\\");os.exit(1)--\");\n"
			  "local player, asset, playerChar,att;\n"
			  "local cpmesh=KelmScene.CreateMeshPhysicsObject;\n"
			  "KelmScene.Attach(sceneLoader);\n",
		Written());
}

TEST_F(SceneWriterTest, RegionEdgesAndClasses)
{
	ref_ptr<CSceneObject> scene(new CSceneObject());
	IScene::SetInstance(scene.get());
	auto inside = PlacedZone(*scene, "in", 105.0, 105.0);
	auto upper = PlacedZone(*scene, "upper", 110.0, 110.0);
	auto lower = PlacedZone(*scene, "lower", 100.0, 105.0);
	ref_ptr<CPortalNode> portal(new CPortalNode());
	portal->SetIdentifier("door");
	portal->SetPosition(DVector3(106.0, 0.0, 106.0));
	scene->GetTileRoot()->AttachLocalObject(portal.get());
	ref_ptr<KelmTest::CTestSceneObject> other(new KelmTest::CTestSceneObject("plain"));
	other->SetPosition(DVector3(107.0, 0.0, 107.0));
	scene->GetTileRoot()->AttachLocalObject(other.get());

	{
		CSceneWriter writer(m_file);
		// A centre of 105 and a half size of 5 span 100 to 110 in x and z. The zone at 110 is
		// written and the one at x = 100 is not, so the upper edge belongs to the region and the
		// lower does not. Neighbouring regions thus never write the same object twice.
		writer.WriteRegion(*scene, CShapeAABB(Vector3(105.f, 0.f, 105.f), Vector3(5.f, 5.f, 5.f)));
		writer.Close();
	}
	const std::string text = Written();
	EXPECT_NE(std::string::npos, text.find("CreateZone(\"in\","));
	EXPECT_NE(std::string::npos, text.find("CreateZone(\"upper\","));
	EXPECT_EQ(std::string::npos, text.find("\"lower\""));
	EXPECT_NE(std::string::npos, text.find("CreatePortal(\"door\","));
	// The plain object lies inside the region at (107, 107), so it is left out because of its
	// class and not its position.
	EXPECT_EQ(std::string::npos, text.find("plain"));

	scene->Cleanup();
	// The global instance is cleared while the local reference still keeps the scene alive.
	IScene::SetInstance(nullptr);
}

TEST_F(SceneWriterTest, LongTextsKeepTheirOrder)
{
	{
		CSceneWriter writer(m_file);
		writer.Write(std::string("head;"));
		// Texts of very different lengths follow each other, so anything the writer holds back
		// must go out before a longer text passes it. All 5 + 5000 + 2040 + 4 = 7049 characters
		// must arrive in order.
		writer.Write(std::string(5000, 'x'));
		writer.Write(std::string(2040, 'y'));
		writer.Write(std::string("tail"));
		writer.Close();
	}
	EXPECT_EQ("head;" + std::string(5000, 'x') + std::string(2040, 'y') + "tail", Written());
}

// The written scene script is run through the real KelmScene by the scene script API tests
// (WrittenWorldReloadsThroughKelmScene).
