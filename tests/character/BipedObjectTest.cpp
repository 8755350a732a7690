/*
 * Checks a biped's way points, speed rules, AI module ownership, event texts, script dump and
 * mounting by calling it directly and reading its state back. Small helpers feed it: one builds a
 * model in memory, another offers numbered attachment points, and two scene classes answer lookups
 * by name and by sphere. The current scene, the character layer and the animation providers are
 * shared by the whole process, so a test that registers one must also remove it. Mounting joins
 * most of these parts: a text or an action finds an object through the scene, an attachment is
 * chosen, and a way point plus a reference under tag 0 record the result.
 */
#include "KelmXModelTestUtil.h"
#include "character/KelmXModelRuntime.h"
#include "character/animation/BoneAnimProvider.h"
#include "character/biped/AIBase.h"
#include "character/biped/BipedObject.h"
#include "character/biped/BipedStateManager.h"

#include <list>
#include "scene/graph/ObjectEvents.h"
#include "scene/object/TileObject.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <limits>
#include <string>

namespace KelmEngine
{
	namespace
	{
		// Shared by every CCountedAI, so a test that leaves a module alive would upset the counts
		// of a later one.
		int g_liveModules = 0;

		/** An AI module that counts its live instances. */
		class CCountedAI : public CAIModuleNPC
		{
		public:
			explicit CCountedAI(CBipedObject* p) : CAIModuleNPC(p) { ++g_liveModules; }
			~CCountedAI() override { --g_liveModules; }
		};

		/** A loaded KelmX asset under the key, with a stand animation and one of each further id. */
		ref_ptr<KelmXEntity> MakeAsset(const std::string& key, std::initializer_list<int> more = {})
		{
			// The same ModelAnimation is pushed again for each further id, so radius and box carry
			// over and only the id and the times change.
			ref_ptr<KelmXEntity> asset(new KelmXEntity(key));
			KelmXHeaderDef h = KelmXHeaderDef::Default();
			h.AnimationBitwise = 0x05;
			auto* model = new CKelmXModel(h);
			model->bones.resize(1);
			ModelAnimation a;
			a.animID = 0;
			a.timeStart = 0;
			a.timeEnd = 1000;
			a.rad = 2.f;
			a.boxA = Vector3(-1.f, 0.f, 0.f);
			a.boxB = Vector3(1.f, 3.f, 0.f);
			model->anims.push_back(a);
			for (int id : more)
			{
				a.animID = id;
				// Ranges follow each other without overlap: animation 0 covers 0 to 1000, the
				// first further id 1001 to 2001, the next 2002 to 3002.
				a.timeStart = a.timeEnd + 1;
				a.timeEnd = a.timeStart + 1000;
				model->anims.push_back(a);
			}
			// An ASSERT macro returns without a value and cannot be used in a function that
			// returns one, so a failed validation is recorded here and the run goes on.
			EXPECT_TRUE(model->Validate(key.c_str()));
			PutLoadedModel(*asset, model);
			return asset;
		}

		// Keeps the character layer registered for the life of a block. Declare it before the
		// assets and bipeds that use it: locals are destroyed in reverse order, so the layer then
		// goes last.
		struct CharacterRuntimeScope
		{
			CharacterRuntimeScope() { RegisterCharacterLayer(); }
			~CharacterRuntimeScope() { UnregisterCharacterLayer(); }
		};

		/** Runs the text in a fresh Lua state where every engine call records its first
		* arguments; returns "" on success or the error. */
		std::string RunDump(const std::string& text, std::string& name, std::string& key, bool& bInjected)
		{
			lua_State* L = luaL_newstate();
			luaL_openlibs(L);
			// Any method called on the created character returns the character again, so whatever
			// setters the dump calls will run. LoadKelmX keeps its second argument, the key, and
			// CreateCharacter its first, the name.
			const char* stubs = R"(
				local any = setmetatable({}, {__index = function(t, k) return function() return t end end})
				KelmAsset = {LoadKelmX = function(a, k) seen_key = k; return {} end}
				KelmScene = {CreateCharacter = function(n) seen_name = n; return any end, Attach = function() end}
			)";
			// The steps stop at the first failure, which leaves its message on top of the stack.
			// The text is loaded with its length, so a zero byte inside it does not cut it short.
			std::string err;
			if (luaL_dostring(L, stubs) != 0 || luaL_loadbuffer(L, text.data(), text.size(), "=dump") != 0 || lua_pcall(L, 0, 0, 0) != 0)
				err = lua_tostring(L, -1) ? lua_tostring(L, -1) : "error";
			lua_getglobal(L, "seen_name");
			// The length comes from Lua and not from a terminator, so a name such as "nul", zero,
			// "byte" comes back with all 8 bytes. The copy must be made before lua_close, which
			// frees the string.
			name = lua_isstring(L, -1) ? std::string(lua_tostring(L, -1), lua_objlen(L, -1)) : "<none>";
			lua_getglobal(L, "seen_key");
			key = lua_isstring(L, -1) ? std::string(lua_tostring(L, -1), lua_objlen(L, -1)) : "<none>";
			// This global stays nil unless part of a name or key ran as a statement of its own.
			lua_getglobal(L, "injected");
			bInjected = !lua_isnil(L, -1);
			lua_close(L);
			return err;
		}
	}

	TEST(BipedObject, DefaultsAndWayPointStack)
	{
		CBipedObject biped;
		EXPECT_EQ(_Biped, biped.GetMyType());
		EXPECT_EQ(0x1507, biped.GetFlags());
		EXPECT_FLOAT_EQ(1.6f, biped.GetPhysicsHeight());
		EXPECT_EQ(BipedWayPoint::NONE, biped.GetLastWayPoint().m_nType);
		BipedWayPoint out;
		// With no way points, GetWayPoint returns false and does not hand out a default one.
		EXPECT_FALSE(biped.GetWayPoint(&out));
		biped.AddWayPoint(BipedWayPoint(DVector3(1.0, 0.0, 0.0), BipedWayPoint::COMMAND_POINT, -1.f));
		biped.AddWayPoint(BipedWayPoint(DVector3(2.0, 0.0, 0.0), BipedWayPoint::PATHFINDING_POINT, -1.f));
		// The way point added last is the current one, so the pathfinding point hides the command
		// point below it.
		ASSERT_TRUE(biped.GetWayPoint(&out));
		EXPECT_EQ(BipedWayPoint::PATHFINDING_POINT, out.m_nType);
		// the next target goes to the front
		biped.SetNextTargetPosition(DVector3(5.0, 3.0, 6.0), true);
		// Index 0 is the front, the far end from the current way point. The height of 3 passed in
		// is not kept: the stored y is 0.
		EXPECT_DOUBLE_EQ(5.0, biped.GetWayPointAt(0).vPos.x);
		EXPECT_DOUBLE_EQ(0.0, biped.GetWayPointAt(0).vPos.y);
		biped.RemoveWayPointByType(BipedWayPoint::COMMAND_POINT);
		EXPECT_EQ(1, biped.GetWayPointCount());
		// setting the yaw also sets the facing target
		biped.SetYaw(1.25f);
		EXPECT_FLOAT_EQ(1.25f, biped.GetFacingTarget());
		EXPECT_FALSE(BipedWayPoint(2.f).IsMoving());
	}

	TEST(BipedObject, DestructorDeletesTheAIModule)
	{
		{
			// The inner block ends the biped's life before the count is read again, so the 0 below
			// comes from its destructor.
			CBipedObject biped;
			biped.ReplaceAIModule(new CCountedAI(&biped));
			EXPECT_EQ(1, g_liveModules);
			// "NPC" keeps a module that already is one
			EXPECT_EQ(CAIBase::AIModule_NPC, biped.UseAIModule("NPC")->GetModuleType());
			EXPECT_EQ(1, g_liveModules);
			// An unknown name also gives an NPC module, not null.
			EXPECT_EQ(CAIBase::AIModule_NPC, biped.UseAIModule("other")->GetModuleType());
		}
		EXPECT_EQ(0, g_liveModules);
		CBipedObject biped;
		biped.ReplaceAIModule(new CCountedAI(&biped));
		// "NULL" is the one name here that removes the module: it is deleted at once, while the
		// biped lives on.
		EXPECT_EQ(nullptr, biped.UseAIModule("NULL"));
		EXPECT_EQ(0, g_liveModules);
	}

	TEST(BipedObject, SpeedJumpAndFieldRules)
	{
		CBipedObject biped;
		// UpdateSpeed takes the size of the speed, so -3 gives 3, and it also puts a moving way
		// point on the stack.
		biped.UpdateSpeed(-3.f);
		EXPECT_FLOAT_EQ(3.f, biped.GetSpeed());
		EXPECT_EQ(BipedWayPoint::COMMAND_MOVING, biped.GetLastWayPoint().m_nType);
		// An argument of 0 derives the jump from the walking speed, but with at least 5: speed 7
		// gives 7.001 and speed 2 gives 5. With onlyIfStill a biped already rising at 3 keeps that
		// 3; without it the argument 8 replaces it.
		struct Jump
		{
			float speed, arg;
			bool onlyIfStill;
			float startVs, vs;
		} jumps[] = {{7.f, 0.f, false, 0.f, 7.001f}, {2.f, 0.f, false, 0.f, 5.f}, {2.f, 8.f, true, 3.f, 3.f}, {2.f, 8.f, false, 3.f, 8.f}};
		for (const Jump& j : jumps)
		{
			biped.SetSpeed(j.speed);
			biped.SetVerticalSpeed(j.startVs);
			biped.JumpUpward(j.arg, j.onlyIfStill);
			EXPECT_FLOAT_EQ(j.vs, biped.GetVerticalSpeed()) << j.speed << " " << j.arg;
		}
		// a moving, mounted biped stopped keeps its mount way point
		CBipedObject horse;
		biped.MountOn(&horse, 0);
		biped.SetSpeed(2.f);
		biped.UpdateSpeed(0.f);
		EXPECT_EQ(0.f, biped.GetSpeed());
		EXPECT_EQ(BipedWayPoint::COMMAND_MOUNT, biped.GetLastWayPoint().m_nType);
		// non-finite values are refused
		const float inf = std::numeric_limits<float>::infinity();
		// A known finite value goes in first, so that a refused NaN can be told from a reset. The
		// density, gravity and speed expected below are likewise the values held before the calls.
		biped.SetVerticalSpeed(1.f);
		biped.SetVerticalSpeed(std::nanf(""));
		biped.SetDensity(inf);
		biped.SetGravity(-inf);
		biped.UpdateSpeed(inf);
		EXPECT_FLOAT_EQ(1.f, biped.GetVerticalSpeed());
		EXPECT_FLOAT_EQ(1.2f, biped.GetDensity());
		EXPECT_FLOAT_EQ(9.18f, biped.GetGravity());
		EXPECT_EQ(0.f, biped.GetSpeed());
		// "CanFly" false leaves flight and falls at -|speed|
		biped.SetSpeed(-2.5f);
		// The biped must be in flight first, or SetCanFly(false) would have nothing to end.
		biped.SetFlag(CBipedObject::BIPED_IS_FLYING, true);
		biped.SetCanFly(false);
		EXPECT_FALSE(biped.IsFlying());
		EXPECT_FLOAT_EQ(-2.5f, biped.GetVerticalSpeed());
		// FallDown only starts a biped at rest
		biped.SetVerticalSpeed(0.f);
		biped.FallDown();
		EXPECT_FLOAT_EQ(0.0001f, biped.GetVerticalSpeed());
	}

	TEST(BipedObject, NoBipedRidesItself)
	{
		CBipedObject biped;
		// The refusal must leave no trace: neither a mount way point nor a reference under tag 0.
		EXPECT_FALSE(biped.MountOn(&biped, -1));
		EXPECT_FALSE(biped.IsMounted());
		EXPECT_EQ(BipedWayPoint::NONE, biped.GetLastWayPoint().m_nType);
		EXPECT_EQ(nullptr, biped.GetRefObjectByTag(0));
	}

	TEST(BipedObject, EventTexts)
	{
		// "walk" needs two numbers, so "walk 4" adds nothing, and a negative coordinate is raised
		// to 0, as in "walk -5 3" giving x 0. A "mont" with no object to find is dropped quietly.
		struct Case
		{
			const char* text;
			int wayPoints;
			double x, z;
		} cases[] = {
			{"walk 10 20", 1, 10.0, 20.0}, {"walk -5 3", 1, 0.0, 3.0}, {"walk 4", 0, 0.0, 0.0}, {"stop", 0, 0.0, 0.0}, {"", 0, 0.0, 0.0},
			{"   ", 0, 0.0, 0.0}, {"12 walk", 0, 0.0, 0.0}, {"anim 1;", 0, 0.0, 0.0}, {"mont horse 1 12", 0, 0.0, 0.0}, {"umnt", 0, 0.0, 0.0},
			// numbers beyond the float and int ranges read as 0, like words
			{"walk 1e999 7", 1, 0.0, 7.0}, {"anim 99999999999999999999", 0, 0.0, 0.0}, {"spds 1e999", 0, 0.0, 0.0},
		};
		for (const Case& c : cases)
		{
			CBipedObject biped;
			// Height 2 appears in none of the texts, so finding it in the way point shows that
			// "walk" takes y from the biped.
			biped.SetPosition(DVector3(1.0, 2.0, 3.0));
			// The return value is 0 for malformed and unknown texts too, so it cannot tell a
			// caller whether the text had an effect.
			EXPECT_EQ(0, biped.ProcessObjectEvent(ObjectEvent(c.text, 0))) << c.text;
			ASSERT_EQ(c.wayPoints, biped.GetWayPointCount()) << c.text;
			if (c.wayPoints)
			{
				EXPECT_EQ(BipedWayPoint::COMMAND_POINT, biped.GetLastWayPoint().m_nType);
				EXPECT_DOUBLE_EQ(c.x, biped.GetLastWayPoint().vPos.x) << c.text;
				EXPECT_DOUBLE_EQ(2.0, biped.GetLastWayPoint().vPos.y) << c.text;
				EXPECT_DOUBLE_EQ(c.z, biped.GetLastWayPoint().vPos.z) << c.text;
			}
		}
	}

	TEST(BipedObject, ToStringOfHostileNamesAndKeysRunsNothing)
	{
		CharacterRuntimeScope runtime;
		// Each odd text would break a plain way of writing it in Lua. A line break ends the "--
		// name" comment, a quote ends the string, and "]]" ends a long bracket. A key ending in
		// "]" would close [[ends]]] one character early, and Lua drops a line break directly after
		// "[[".
		struct Case
		{
			std::string name, key;
		} cases[] = {
			{"player1", "character/v3/Elf/Female/ElfFemale.x"},
			{"a\ninjected = true --", "k]]; injected = true; --[["},
			{"q\"); injected = true; --", "\nkey\\x"},
			{std::string("nul\0byte", 8), "ends]"},
			{std::string(600, 'n'), std::string(700, 'k')},
		};
		for (const Case& c : cases)
		{
			ref_ptr<KelmXEntity> asset = MakeAsset(c.key);
			CBipedObject biped;
			biped.SetIdentifier(c.name);
			biped.InitObject(asset.get());
			// Without a model ToString writes just the name line, and the key would never reach
			// the dump.
			ASSERT_NE(nullptr, biped.GetCharModelInstance());
			const std::string text = biped.ToString(0);
			std::string name, key;
			// Starts as true so that the false expected below has to come from RunDump.
			bool bInjected = true;
			EXPECT_EQ("", RunDump(text, name, key, bInjected)) << text;
			EXPECT_FALSE(bInjected) << text;
			EXPECT_EQ(c.name, name);
			EXPECT_EQ(c.key, key);
		}
		// plain names and keys keep the usual bytes
		ref_ptr<KelmXEntity> asset = MakeAsset("a/b.x");
		CBipedObject plain;
		plain.SetIdentifier("hero");
		plain.InitObject(asset.get());
		const std::string text = plain.ToString(0);
		// Finding the text at position 0 compares the start of the dump; what follows the last
		// comma is left open.
		EXPECT_EQ(0u, text.find("-- hero\nlocal asset = KelmAsset.LoadKelmX(\"\", [[a/b.x]]);\nlocal player = KelmScene.CreateCharacter (\"hero\", asset, \"\", "));
		// without a character model only the name line
		CBipedObject bare;
		bare.SetIdentifier("bare");
		EXPECT_EQ("-- bare\n", bare.ToString(0));
	}
}

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/MatrixFunctions.h"

namespace KelmEngine
{
	namespace
	{
		/** A mount with attachments at the listed ids (each 1 unit up per index), scaled by its size. */
		class CMount : public CTileObject
		{
		public:
			// The position in this list sets the height: entry i sits at 1 + i, whatever its id.
			// For {0, 20, 21, 23} the heights are 1, 2, 3 and 4.
			std::vector<int> ids;
			float scale = 1.f;
			bool GetAttachmentMatrix(Matrix4& out, int nID, int) override
			{
				for (size_t i = 0; i < ids.size(); ++i)
					if (ids[i] == nID)
					{
						out = Matrix4::IDENTITY;
						out.setTrans(Vector3(0.f, 1.f + (float)i, 0.f));
						return true;
					}
				return false;
			}
			// Uses the same lookup as GetAttachmentMatrix, so the two cannot disagree about which
			// ids exist.
			bool HasAttachmentPoint(int nID) override
			{
				Matrix4 m;
				return GetAttachmentMatrix(m, nID, 0);
			}
			Matrix4* GetRenderMatrix(Matrix4& mx, int) override
			{
				KelmMatrixScaling(&mx, scale, scale, scale);
				const Vector3 o = GetRenderOffset();
				mx.setTrans(o);
				return &mx;
			}
		};
	}

	TEST(BipedObject, MountingChoosesAttachmentsAndKeepsTheRidersScale)
	{
		// the nearest of 0, 20 and 21; 22 is missing, so 23 is never looked at
		CMount horse;
		horse.ids = {0, 20, 21, 23};
		horse.SetPosition(DVector3(100.0, 0.0, 100.0));
		CBipedObject rider;
		rider.SetPosition(DVector3(100.0, 3.2, 100.0));
		// An id of -1 asks for the nearest attachment. From height 3.2 the points at 1, 2 and 3
		// are 2.2, 1.2 and 0.2 away, so id 21 wins.
		ASSERT_TRUE(rider.MountOn(&horse, -1));
		EXPECT_EQ(21, rider.GetLastWayPoint().m_nReserved0);
		// From height 10 the point of id 23 at height 4 would be nearer than id 21 at height 3.
		// The answer stays 21 because the search ends at the missing 22.
		rider.SetPosition(DVector3(100.0, 10.0, 100.0));
		rider.MountOn(&horse, -1);
		EXPECT_EQ(21, rider.GetLastWayPoint().m_nReserved0);
		// Mounting again replaces the earlier mount way point and does not stack a second one.
		EXPECT_EQ(1, rider.GetWayPointCount());
		EXPECT_EQ(&horse, rider.GetRefObjectByTag(0)->m_object);
		// a mount scaled by 2 does not scale its rider
		horse.scale = 2.f;
		Matrix4 mx;
		ASSERT_NE(nullptr, rider.GetRenderMatrix(mx, 0));
		const Vector3 s = mx.GetScaleVector();
		EXPECT_NEAR(1.f, s.x, 1e-5f);
		EXPECT_NEAR(1.f, s.y, 1e-5f);
		// The rider's own scale does show in its matrix; just the mount's factor of 2 is taken
		// out.
		rider.SetSizeScale(1.5f);
		rider.GetRenderMatrix(mx, 0);
		EXPECT_NEAR(1.5f, mx.GetScaleVector().y, 1e-5f);
		// riding moves the rider to the attachment
		rider.AnimateBiped(0.1);
		EXPECT_NEAR(100.0, rider.GetPosition().x, 1e-4);
		EXPECT_GT(rider.GetPosition().y, 0.0);
		// dismounting
		rider.MountOn(nullptr);
		// Dismounting must also drop the reference under tag 0, or the rider would stay tied to
		// the mount.
		EXPECT_FALSE(rider.IsMounted());
		EXPECT_EQ(nullptr, rider.GetRefObjectByTag(0));
	}

	TEST(BipedObject, AttributeFieldsAndChildren)
	{
		CBipedObject biped;
		CAttributeClass* pClass = biped.GetAttributeClass();
		ASSERT_NE(nullptr, pClass);
		float h = 0.f;
		ASSERT_NE(nullptr, pClass->GetField("PhysicsHeight"));
		// Get writes through an untyped pointer, so the variable must match the field's type: a
		// float here, an int for the way point type.
		pClass->GetField("PhysicsHeight")->Get(&biped, &h);
		EXPECT_FLOAT_EQ(1.6f, h);
		int type = 0;
		pClass->GetField("GetLastWayPointType")->Get(&biped, &type);
		// The field gives the type as a plain number, 10 on a biped without way points and 3 after
		// ForceMove, so reordering the enum would show up here.
		EXPECT_EQ(10, type);
		pClass->GetField("ForceMove")->Call(&biped);
		pClass->GetField("GetLastWayPointType")->Get(&biped, &type);
		EXPECT_EQ(3, type);
		EXPECT_EQ(3, biped.GetChildAttributeColumnCount());
		EXPECT_EQ(2, biped.GetChildAttributeObjectCount(1));
		EXPECT_EQ(0, biped.GetChildAttributeObjectCount(2));
		// A column past the last one counts as empty and is not an error.
		EXPECT_EQ(0, biped.GetChildAttributeObjectCount(7));
		// acceleration distance 0 resets the ramp
		biped.SetLastSpeed(3.f);
		biped.SetAccelerationDist(0.f);
		EXPECT_EQ(0.f, biped.GetLastSpeed());
		// physics settings need a dynamic body
		EXPECT_STREQ("", biped.GetPhysicsProperty());
		biped.SetPhysicsProperty("{Mass=2}");
		EXPECT_FALSE(biped.IsPhysicsEnabled());
		EXPECT_TRUE(biped.IsBipedBlocked() == false);
	}
}

#include "scene/IScene.h"

namespace KelmEngine
{
	namespace
	{
		// Becomes the current scene while it lives and knows one name. It does not own the horse,
		// and its destructor sets the current scene to null without restoring an earlier one, so
		// two such scenes must not overlap.
		class CHorseScene : public IScene
		{
		public:
			CBaseObject* horse = nullptr;
			CHorseScene() { IScene::SetInstance(this); }
			~CHorseScene() override { IScene::SetInstance(nullptr); }
			CBaseObject* GetGlobalObject(const std::string& sName) override { return sName == "horse" ? horse : nullptr; }
		};
	}

	// A new location is always (1, 0, 1); handing the character to the user changes nothing
	// of where it is, where it faces, what it plays or how fast it goes.
	TEST(BipedObject, ChooseNewLocationAndSetUserControl)
	{
		CBipedObject biped;
		Vector3 v(5.f, 5.f, 5.f);
		biped.ChooseNewLocation(&v);
		EXPECT_EQ(Vector3(1.f, 0.f, 1.f), v);
		// A null target is accepted and nothing is written.
		biped.ChooseNewLocation(nullptr);

		biped.SetPosition(DVector3(3.0, 4.0, 5.0));
		biped.SetYaw(0.75f);
		biped.UpdateSpeed(2.f);
		// Read after UpdateSpeed, so that just the effect of SetUserControl is compared.
		const int anim = biped.GetAnimation();
		biped.SetUserControl();
		EXPECT_EQ(DVector3(3.0, 4.0, 5.0), biped.GetPosition());
		EXPECT_FLOAT_EQ(0.75f, biped.GetYaw());
		EXPECT_FLOAT_EQ(2.f, biped.GetSpeed());
		EXPECT_EQ(anim, biped.GetAnimation());
	}

	TEST(BipedObject, MountEventText)
	{
		CHorseScene scene;
		CMount horse;
		// The "mont" text looks at the type an object reports, so this tile object has to call
		// itself a biped.
		horse.SetMyType(_Biped);
		horse.ids = {0, 20};
		scene.horse = &horse;
		// The number after the name is an attachment index, not an id: 0 means id 0 and 1 means id
		// 20. Index 2 finds no point on this mount, and a text without an index is refused as
		// well.
		struct Case
		{
			const char* text;
			bool mounted;
			int id;
		} cases[] = {{"mont horse 1 12", true, 20}, {"mont horse 0", true, 0}, {"mont horse 2", false, 0}, {"mont cow 1", false, 0}, {"mont horse", false, 0}};
		for (const Case& c : cases)
		{
			CBipedObject rider;
			rider.ProcessObjectEvent(ObjectEvent(c.text, 0));
			EXPECT_EQ(c.mounted, rider.IsMounted()) << c.text;
			if (c.mounted)
				EXPECT_EQ(c.id, rider.GetLastWayPoint().m_nReserved0) << c.text;
		}
		// a word after the index names a bone animation file: a provider is made for it
		{
			CBipedObject rider;
			rider.ProcessObjectEvent(ObjectEvent("mont horse 1 anims/ride.x", 0));
			EXPECT_TRUE(rider.IsMounted());
			const int id = CBoneAnimProvider::GetProviderIDByName("anims/ride.x");
			EXPECT_GE(id, (int)CBoneAnimProvider::FIRST_AUTO_ID);
			// Providers outlive the rider that asked for them, so the one made here is removed by
			// hand.
			CBoneAnimProvider::DeleteProvider(id);
		}
		// the named animation plays on a rider with a model, its head turned straight first
		{
			CharacterRuntimeScope runtime;
			// The asset carries animation 5 besides the stand animation, so the number in the text
			// names one the model has.
			ref_ptr<KelmXEntity> asset = MakeAsset("rider.x", {5});
			CBipedObject rider;
			rider.InitObject(asset.get());
			ASSERT_NE(nullptr, rider.GetAnimInstance());
			// Both angles start away from 0, so the zeros below show that the mount reset them.
			rider.SetHeadTurningAngle(0.5f);
			rider.SetHeadUpdownAngle(0.25f);
			rider.ProcessObjectEvent(ObjectEvent("mont horse 1 5", 0));
			EXPECT_TRUE(rider.IsMounted());
			EXPECT_EQ(5, rider.GetAnimation());
			EXPECT_EQ(0.f, rider.GetHeadTurningAngle());
			EXPECT_EQ(0.f, rider.GetHeadUpdownAngle());
			// a word: the animation of the provider made for it is asked for
			CBipedObject other;
			other.InitObject(asset.get());
			other.ProcessObjectEvent(ObjectEvent("mont horse 1 anims/gallop.x", 0));
			const int id = CBoneAnimProvider::GetProviderIDByName("anims/gallop.x");
			ASSERT_GE(id, (int)CBoneAnimProvider::FIRST_AUTO_ID);
			EXPECT_EQ(id, other.GetAnimation());
			CBoneAnimProvider::DeleteProvider(id);
		}
		// a mount that is not a character is refused
		horse.SetMyType(_undefined);
		CBipedObject rider;
		rider.ProcessObjectEvent(ObjectEvent("mont horse 1", 0));
		EXPECT_FALSE(rider.IsMounted());
		// "umnt" on a biped that is not riding changes nothing.
		rider.ProcessObjectEvent(ObjectEvent("umnt", 0));
		EXPECT_FALSE(rider.IsMounted());
	}
}

namespace KelmEngine
{
	namespace
	{
		/** A biped that offers attachment point 0 of its own. */
		class CMountableBiped : public CBipedObject
		{
		public:
			// Fills out with the identity even when it returns false, so the result counts and not
			// the matrix.
			bool GetAttachmentMatrix(Matrix4& out, int nID, int) override
			{
				out = Matrix4::IDENTITY;
				return nID == 0;
			}
		};

		/** A scene whose sphere query returns the listed objects. */
		class CSphereScene : public IScene
		{
		public:
			std::list<CBaseObject*> found;
			CSphereScene() { IScene::SetInstance(this); }
			~CSphereScene() override { IScene::SetInstance(nullptr); }
			// Ignores the centre and radius it is given, so choosing among the objects is left
			// wholly to the mount action.
			int GetObjectsBySphere(std::list<CBaseObject*>& out, const Vector3&, float) override
			{
				out = found;
				return (int)out.size();
			}
		};
	}

	TEST(BipedObject, MountActionSearchesTheBipedItselfButNeverRidesIt)
	{
		CSphereScene scene;
		CMountableBiped rider;
		CMount horse;
		horse.ids = {0};
		horse.SetPosition(DVector3(3.0, 0.0, 0.0));
		// One rider serves all cases in turn, so the refused ones must come first: once it sits on
		// the horse, a later case would start mounted.
		struct Case
		{
			const char* what;
			std::list<CBaseObject*> found;
			bool mounted;
		} cases[] = {
			{"only itself", {&rider}, false},
			// its own attachment is the nearest: the search picks it, and the biped stays afoot
			{"itself nearer than the horse", {&rider, &horse}, false},
			{"the horse alone", {&horse}, true},
		};
		for (const Case& c : cases)
		{
			scene.found = c.found;
			// The action takes effect at once: the mount is checked without animating a frame in
			// between.
			rider.GetBipedStateManager(true)->AddAction(CBipedStateManager::S_MOUNT);
			EXPECT_EQ(c.mounted, rider.IsMounted()) << c.what;
		}
		ASSERT_NE(nullptr, rider.GetRefObjectByTag(0));
		EXPECT_EQ(&horse, rider.GetRefObjectByTag(0)->m_object);
	}
}
