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
#include <lua.hpp>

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
			m_path = ::testing::TempDir() + "scene_writer_" + std::to_string(getpid()) + ".lua";
			ASSERT_TRUE(m_file.CreateNewFile(m_path.c_str()));
		}
		void TearDown() override { std::remove(m_path.c_str()); }

		std::string Written()
		{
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
		scene.GetTileRoot()->AttachLocalObject(zone.get());
		return zone;
	}
}

TEST_F(SceneWriterTest, OpeningAndClosingQuoteTheName)
{
	{
		CSceneWriter writer(m_file);
		writer.BeginManagedLoader("a\");os.exit(1)--");
		writer.EndManagedLoader();
		writer.Close();
	}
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
		writer.WriteRegion(*scene, CShapeAABB(Vector3(105.f, 0.f, 105.f), Vector3(5.f, 5.f, 5.f)));
		writer.Close();
	}
	const std::string text = Written();
	EXPECT_NE(std::string::npos, text.find("CreateZone(\"in\","));
	EXPECT_NE(std::string::npos, text.find("CreateZone(\"upper\","));
	EXPECT_EQ(std::string::npos, text.find("\"lower\""));
	EXPECT_NE(std::string::npos, text.find("CreatePortal(\"door\","));
	EXPECT_EQ(std::string::npos, text.find("plain"));

	scene->Cleanup();
	IScene::SetInstance(nullptr);
}

TEST_F(SceneWriterTest, LongTextsKeepTheirOrder)
{
	{
		CSceneWriter writer(m_file);
		writer.Write(std::string("head;"));
		writer.Write(std::string(5000, 'x'));
		writer.Write(std::string(2040, 'y'));
		writer.Write(std::string("tail"));
		writer.Close();
	}
	EXPECT_EQ("head;" + std::string(5000, 'x') + std::string(2040, 'y') + "tail", Written());
}

namespace
{
	/** The KelmScene and KelmAsset entries a written scene script calls, rebuilding the
	* zones and portals in a C++ scene; every object is a table holding its C++ pointer. */
	class SceneScriptDouble
	{
	public:
		explicit SceneScriptDouble(CSceneObject& scene) : m_L(luaL_newstate()), m_scene(scene)
		{
			luaL_openlibs(m_L);
			lua_pushlightuserdata(m_L, this);
			lua_setfield(m_L, LUA_REGISTRYINDEX, "scene_double");
			const luaL_Reg sceneEntries[] = {{"GetObject", &GetObject}, {"CreateManagedLoader", &CreateLoader}, {"CreateZone", &CreateZone},
				{"CreatePortal", &CreatePortal}, {"Attach", &Attach}, {"CreateMeshPhysicsObject", &Attach}, {nullptr, nullptr}};
			luaL_register(m_L, "KelmScene", sceneEntries);
			const luaL_Reg assetEntries[] = {{"LoadStaticMesh", &Attach}, {nullptr, nullptr}};
			luaL_register(m_L, "KelmAsset", assetEntries);
			lua_pop(m_L, 2);
		}
		~SceneScriptDouble() { lua_close(m_L); }

		/** Runs the text; the error message, or "" when it ran. */
		std::string Run(const std::string& sText)
		{
			if (luaL_loadbuffer(m_L, sText.data(), sText.size(), "written") != 0 || lua_pcall(m_L, 0, 0, 0) != 0)
			{
				std::string sError = lua_tostring(m_L, -1);
				lua_pop(m_L, 1);
				return sError;
			}
			return "";
		}

		std::vector<std::string> m_attached;

	private:
		static SceneScriptDouble& Self(lua_State* L)
		{
			lua_getfield(L, LUA_REGISTRYINDEX, "scene_double");
			auto* p = static_cast<SceneScriptDouble*>(lua_touserdata(L, -1));
			lua_pop(L, 1);
			return *p;
		}

		/** A table {object = pointer} with the methods the script calls on objects. */
		static void PushObject(lua_State* L, CBaseObject* pObject, bool bValid)
		{
			lua_newtable(L);
			lua_pushlightuserdata(L, pObject);
			lua_setfield(L, -2, "object");
			lua_pushboolean(L, bValid);
			lua_pushcclosure(L, &IsValid, 1);
			lua_setfield(L, -2, "IsValid");
			lua_pushcfunction(L, &SetPosition);
			lua_setfield(L, -2, "SetPosition");
		}

		static CBaseObject* ObjectOf(lua_State* L, int nIndex)
		{
			if (!lua_istable(L, nIndex))
				return nullptr;
			lua_getfield(L, nIndex, "object");
			auto* p = static_cast<CBaseObject*>(lua_touserdata(L, -1));
			lua_pop(L, 1);
			return p;
		}

		static int IsValid(lua_State* L)
		{
			lua_pushvalue(L, lua_upvalueindex(1));
			return 1;
		}

		static int GetObject(lua_State* L)
		{
			PushObject(L, nullptr, false);
			return 1;
		}

		static int CreateLoader(lua_State* L)
		{
			PushObject(L, nullptr, true);
			return 1;
		}

		static int CreateZone(lua_State* L)
		{
			CSceneObject& scene = Self(L).m_scene;
			auto* pZone = static_cast<CZoneNode*>(scene.CreateGetZoneNode(luaL_checkstring(L, 1)));
			pZone->SetZonePlanes(luaL_checkstring(L, 2));
			pZone->SetBoundingBox((float)luaL_checknumber(L, 3), (float)luaL_checknumber(L, 4), (float)luaL_checknumber(L, 5), (float)luaL_checknumber(L, 6));
			PushObject(L, pZone, true);
			return 1;
		}

		static int CreatePortal(lua_State* L)
		{
			CPortalNode* pPortal = Self(L).m_scene.CreateGetPortalNode(luaL_checkstring(L, 1));
			pPortal->SetHomeZone(luaL_checkstring(L, 2));
			pPortal->SetTargetZone(luaL_checkstring(L, 3));
			pPortal->SetBoundingBox((float)luaL_checknumber(L, 5), (float)luaL_checknumber(L, 6), (float)luaL_checknumber(L, 7), (float)luaL_checknumber(L, 8));
			pPortal->SetPortalPoints(luaL_checkstring(L, 4));
			PushObject(L, pPortal, true);
			return 1;
		}

		static int SetPosition(lua_State* L)
		{
			if (CBaseObject* pObject = ObjectOf(L, 1))
				pObject->SetPosition(DVector3(luaL_checknumber(L, 2), luaL_checknumber(L, 3), luaL_checknumber(L, 4)));
			return 0;
		}

		static int Attach(lua_State* L)
		{
			CBaseObject* pObject = ObjectOf(L, 1);
			Self(L).m_attached.push_back(pObject != nullptr ? pObject->GetIdentifier() : std::string("loader"));
			return 0;
		}

		lua_State* m_L;
		CSceneObject& m_scene;
	};
}

TEST_F(SceneWriterTest, WrittenScriptRebuildsZonesAndPortals)
{
	const char* sHostile = "a\");os.exit(1)--";
	ref_ptr<CSceneObject> scene(new CSceneObject());
	IScene::SetInstance(scene.get());
	// Zones and portals made by name, as the scripts that build worlds make them.
	auto named = [&](const char* sName, double x, double z) {
		auto* pZone = static_cast<CZoneNode*>(scene->CreateGetZoneNode(sName));
		pZone->SetPosition(DVector3(x, 0.0, z));
		scene->GetTileRoot()->AttachLocalObject(pZone);
		return pZone;
	};
	CZoneNode* plain = named("hall", 105.0, 105.0);
	plain->SetZonePlanes("2,0,0;-2,0,-0.0000001;0,3,0;");
	CZoneNode* hostile = named(sHostile, 106.0, 104.0);
	hostile->SetZonePlanes("0,1,0;");
	CPortalNode* portal = scene->CreateGetPortalNode("door");
	portal->SetHomeZone("hall");
	portal->SetTargetZone(sHostile);
	portal->SetPosition(DVector3(106.0, 1.0, 106.0));
	portal->SetPortalPoints("1,0,1;1,2,1;2,2,1;2,0,-0.0000001;");
	scene->GetTileRoot()->AttachLocalObject(portal);
	{
		CSceneWriter writer(m_file);
		writer.BeginManagedLoader(sHostile);
		writer.WriteRegion(*scene, CShapeAABB(Vector3(105.f, 0.f, 105.f), Vector3(5.f, 5.f, 5.f)));
		writer.EndManagedLoader();
		writer.Close();
	}

	// The rebuilt portal finds its zones by name in the scene the script runs for.
	ref_ptr<CSceneObject> rebuilt(new CSceneObject());
	IScene::SetInstance(rebuilt.get());
	{
		SceneScriptDouble runtime(*rebuilt);
		ASSERT_EQ("", runtime.Run(Written()));
		EXPECT_EQ(4u, runtime.m_attached.size());
	}
	for (CZoneNode* pOriginal : {plain, hostile})
	{
		SCOPED_TRACE(pOriginal->GetIdentifier());
		CZoneNode* pCopy = rebuilt->GetZoneNode(pOriginal->GetIdentifier());
		ASSERT_NE(nullptr, pCopy);
		EXPECT_EQ(pOriginal->GetZonePlanes(), pCopy->GetZonePlanes());
		EXPECT_EQ(pOriginal->GetPosition().x, pCopy->GetPosition().x);
		EXPECT_EQ(pOriginal->GetPosition().z, pCopy->GetPosition().z);
	}
	CPortalNode* pDoor = rebuilt->GetPortalNode("door");
	ASSERT_NE(nullptr, pDoor);
	EXPECT_EQ(portal->GetPortalPoints(), pDoor->GetPortalPoints());
	EXPECT_EQ(std::string(sHostile), pDoor->GetTargetZone());
	EXPECT_EQ("hall", pDoor->GetHomeZone());
	EXPECT_EQ(1.0, pDoor->GetPosition().y);

	rebuilt->Cleanup();
	IScene::SetInstance(scene.get());
	scene->Cleanup();
	IScene::SetInstance(nullptr);
}
