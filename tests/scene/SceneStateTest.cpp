/*
 * Checks what the per-frame state object keeps, counts and clears between frames. Objects are put
 * into its lists and then destroyed, or the state is destroyed first, to show that neither side is
 * left with a stale pointer. Other tests change budgets, pass flags and render states and call
 * CleanupSceneState, which starts a new frame and returns them to their defaults. Particle systems
 * are the exception: they last until DeleteDeviceObjects. The clock and the current scene object
 * are shared by the whole process, so the tests that set them put them back.
 */
#include "scene/SceneState.h"
#include "scene/graph/IParticleSystem.h"
#include "tests/scene/SceneTestObjects.h"

#include "core/GlobalTime.h"
#include "core/RefCounted.h"

#include <gtest/gtest.h>

#include <vector>

using namespace KelmEngine;
using KelmTest::CTestSceneObject;

namespace
{
	// Draws nothing and always claims a live instance. The tests use only the reference count it
	// inherits, to see who holds it.
	class CountingParticleSystem : public IParticleSystem
	{
	public:
		int DrawParticles(SceneState*) override { return 0; }
		bool HasLiveInstance() override { return true; }
	};

	/** Objects made with one count held by the test, released at the end. */
	std::vector<ref_ptr<CTestSceneObject>> MakeObjects(int n)
	{
		std::vector<ref_ptr<CTestSceneObject>> objects;
		for (int i = 0; i < n; ++i)
			objects.emplace_back(new CTestSceneObject("o"));
		return objects;
	}
}

TEST(SceneState, DestroyedObjectLeavesANullEntryInPlace)
{
	SceneState state;
	auto objects = MakeObjects(3);
	state.m_CharacterList.push_back(PostRenderObject(objects[0].get(), 1.f));
	state.m_CharacterList.push_back(PostRenderObject(objects[1].get(), 2.f));
	state.m_CharacterList.push_back(PostRenderObject(objects[1].get(), 3.f));
	state.m_CharacterList.push_back(PostRenderObject(objects[2].get(), 4.f));
	// One reference per object, whatever the number of entries.
	EXPECT_EQ(3, state.m_CharacterList.GetRefObjNum());

	// This releases the only owning reference, so the object dies here even though two list
	// entries still name it.
	objects[1].reset();
	// Entries are emptied and not erased, so positions stay stable and code that walks the list
	// must expect null objects.
	ASSERT_EQ(4u, state.m_CharacterList.size());
	EXPECT_EQ(objects[0].get(), state.m_CharacterList[0].m_pRenderObject);
	EXPECT_EQ(nullptr, state.m_CharacterList[1].m_pRenderObject);
	EXPECT_EQ(nullptr, state.m_CharacterList[2].m_pRenderObject);
	EXPECT_EQ(objects[2].get(), state.m_CharacterList[3].m_pRenderObject);
	EXPECT_EQ(2, state.m_CharacterList.GetRefObjNum());

	// The reset drops the list's references on both sides.
	state.CleanupSceneState();
	EXPECT_TRUE(state.m_CharacterList.empty());
	EXPECT_EQ(0, state.m_CharacterList.GetRefObjNum());
	// The object's own count must fall too, or it would still try to notify a list that has let go
	// of it.
	EXPECT_EQ(0, objects[0]->GetRefObjNum());
}

TEST(SceneState, ListDestroyedBeforeItsObjects)
{
	// The objects are declared outside the inner block, so the state and its list are destroyed
	// first.
	auto objects = MakeObjects(1);
	{
		SceneState state;
		state.m_RenderOrderList.push_back(PostRenderObject(objects[0].get(), 1.f));
		EXPECT_EQ(1, objects[0]->GetRefObjNum());
	}
	// The list's destructor has to withdraw from its objects; otherwise an object dying later
	// would reach into a list that is gone.
	EXPECT_EQ(0, objects[0]->GetRefObjNum());
}

TEST(SceneState, WeakOverlayEntryEmptiesWhenItsObjectDies)
{
	SceneState state;
	auto objects = MakeObjects(1);
	state.m_BlendedOverlayList.emplace_back(objects[0].get(), 2.f);
	EXPECT_EQ(objects[0].get(), state.m_BlendedOverlayList[0].GetObject());
	objects[0].reset();
	EXPECT_EQ(nullptr, state.m_BlendedOverlayList[0].GetObject());
}

TEST(SceneState, RenderBudgets)
{
	SceneState state;
	state.SetMaxRenderCount(3, 5);
	EXPECT_EQ((std::vector<int>{65535, 65535, 65535, 5}), state.GetMaxRenderCounts());
	// Setting a limit for group 3 extends both tables to four entries. Groups 0 to 2 get the limit
	// 65535 and a count of 0, while group 3 starts with its count equal to its limit.
	EXPECT_EQ((std::vector<int>{0, 0, 0, 5}), state.GetRenderCounts());
	// Until the next reset the group is full.
	EXPECT_FALSE(state.CheckAddRenderCount(3));
	state.CleanupSceneState();
	// After the reset the count is 0, so five calls succeed and the sixth is refused.
	for (int i = 0; i < 5; ++i)
		EXPECT_TRUE(state.CheckAddRenderCount(3)) << i;
	EXPECT_FALSE(state.CheckAddRenderCount(3));
	// Groups beyond the table (7), negative groups (-1) and groups with the default limit (0) are
	// all let through.
	for (int group : {7, -1, 0})
		EXPECT_TRUE(state.CheckAddRenderCount(group)) << group;

	state.SetMaxRenderCount(1, 0);
	state.CleanupSceneState();
	EXPECT_FALSE(state.CheckAddRenderCount(1));
	// A negative group cannot be limited.
	state.SetMaxRenderCount(-2, 0);
	EXPECT_TRUE(state.CheckAddRenderCount(-2));
	// The negative group must not have changed the size of the table.
	EXPECT_EQ(4u, state.GetMaxRenderCounts().size());
}

TEST(SceneState, ShadowPassReportsTheShadowMapDistance)
{
	SceneState state;
	state.SetCameraToCurObjectDistance(12.f);
	state.SetShadowPass(true);
	EXPECT_FLOAT_EQ(500.f, state.GetCameraToCurObjectDistance());
	float fField = 0.f;
	CAttributeClass* pClass = state.GetAttributeClass();
	ASSERT_NE(nullptr, pClass);
	CAttributeField* pField = pClass->GetField("CameraToCurObjectDistance");
	ASSERT_NE(nullptr, pField);
	// The value is also read through the attribute field, which must give the same answer as the
	// getter.
	pField->Get(&state, &fField);
	EXPECT_FLOAT_EQ(500.f, fField);
	state.SetShadowPass(false);
	// The real distance of 12 was only hidden during the shadow pass, not overwritten.
	EXPECT_FLOAT_EQ(12.f, state.GetCameraToCurObjectDistance());
}

TEST(SceneState, ResetRestoresThePassState)
{
	SceneState state;
	globalTime = 4321;
	state.EnableLocalMaterial(true);
	state.EnableGlobalLOD(false);
	state.SetIgnoreTransparent(true);
	state.m_vLightStrength[1] = 0.7f;
	{
		CPushRenderState outer(&state, RS_OVERLAY_OCCLUDED);
		{
			CPushRenderState inner(&state, RS_OVERLAY);
			EXPECT_EQ(RS_OVERLAY, state.GetRenderState());
		}
		EXPECT_EQ(RS_OVERLAY_OCCLUDED, state.GetRenderState());
		// Changed by hand inside the scope: the guard still restores the value it saved on entry,
		// not the latest one.
		state.SetRenderState(RS_OVERLAY_PICKING);
	}
	EXPECT_EQ(RS_NORMAL, state.GetRenderState());
	// Set outside any guard, so only the cleanup can bring it back to normal.
	state.SetRenderState(RS_OVERLAY);
	state.CleanupSceneState();
	EXPECT_EQ(&state.GetGlobalMaterial(), &state.GetCurrentMaterial());
	EXPECT_TRUE(state.IsGlobalLODEnabled());
	EXPECT_FALSE(state.IsIgnoreTransparent());
	EXPECT_FLOAT_EQ(0.f, state.m_vLightStrength[1]);
	EXPECT_EQ(RS_NORMAL, state.GetRenderState());
	// The cleanup is also where the state takes over the global clock for the new frame.
	EXPECT_EQ(4321, state.GetGlobalTime());
	globalTime = 0;
}

TEST(SceneState, LevelOfDetailNeedsACurrentObject)
{
	SceneState state;
	EXPECT_FALSE(state.IsLODEnabled());
	CTestSceneObject object;
	object.EnableLOD(true);
	SceneState::SetCurrentSceneObject(&object);
	EXPECT_TRUE(state.IsLODEnabled());
	state.EnableGlobalLOD(false);
	EXPECT_FALSE(state.IsLODEnabled());
	// The pointer is static and the object dies at the end of this test, so it is cleared before
	// it can dangle.
	SceneState::SetCurrentSceneObject(nullptr);
}

TEST(SceneState, ParticleSystemsSurviveTheFrameReset)
{
	SceneState state;
	ref_ptr<CountingParticleSystem> system(new CountingParticleSystem());
	state.AddParticleSystem(system.get());
	state.AddParticleSystem(system.get());
	state.AddParticleSystem(nullptr);
	EXPECT_EQ(1u, state.m_ParticleSystemList.size());
	// One reference is the test's and one the list's; the second add did not take another.
	EXPECT_EQ(2, system->GetRefCount());
	state.CleanupSceneState();
	EXPECT_EQ(1u, state.m_ParticleSystemList.size());
	state.DeleteDeviceObjects();
	EXPECT_TRUE(state.m_ParticleSystemList.empty());
	EXPECT_EQ(1, system->GetRefCount());
}
