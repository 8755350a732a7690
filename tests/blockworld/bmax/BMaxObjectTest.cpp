/*
 * Checks the block model object on its own, with no model loaded: its starting state, its
 * matrices, light fading, physics switches and creation by class name. Each test makes a fresh
 * object, and the later expectations in a test build on the state left by the earlier calls.
 */
#include "blockworld/bmax/AutoRigger.h"
#include "blockworld/bmax/BMaxObject.h"
#include "core/AttributesManager.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	TEST(BMaxObjectTest, NewObjectState)
	{
		ref_ptr<BMaxObject> object(new BMaxObject());
		EXPECT_EQ(object->GetType(), 0x200000);
		EXPECT_NE(object->GetAttribute() & 0x4, 0u); // kept in the tiles' free-space lists
		EXPECT_FALSE(object->IsPhysicsEnabled());
		// Without a scene state or a model, drawing returns an error code and updating reports
		// false instead of failing hard.
		EXPECT_EQ(object->Draw(nullptr), (int)0x80000008u);
		EXPECT_FALSE(object->UpdateModel(nullptr));
		EXPECT_EQ(object->GetAnimFrame(), 0);
		EXPECT_EQ(object->GetUpperAnimation(), -1);
		EXPECT_EQ(object->GetCtorPercentage(), 1.f);
	}

	TEST(BMaxObjectTest, RenderMatrixScalesThenTurns)
	{
		ref_ptr<BMaxObject> object(new BMaxObject());
		Matrix4 m;
		object->GetRenderMatrix(m, 0);
		const Vector3 offset = object->GetRenderOffset();
		// At first the matrix only moves a point by the render offset, which is why the offset is
		// subtracted again below.
		EXPECT_EQ(Vector3(1, 2, 3) * m, Vector3(1, 2, 3) + offset);
		object->SetGeometryDirty(false);
		// Setting the scale it already has leaves the geometry clean; only a real change marks it
		// dirty.
		object->SetScaling(1.f);
		EXPECT_FALSE(object->IsGeometryDirty());
		object->SetScaling(2.f);
		EXPECT_TRUE(object->IsGeometryDirty());
		object->SetYaw(1.5707964f);
		object->GetRenderMatrix(m, 0);
		const Vector3 p = Vector3(1, 0, 0) * m - offset;
		// A quarter turn takes the x axis, scaled to length 2, onto z. The absolute value leaves
		// the direction of the turn open.
		EXPECT_NEAR(std::fabs(p.z), 2.f, 1e-5f);
		EXPECT_NEAR(p.x, 0.f, 1e-5f);
		Matrix4 local;
		object->GetLocalTransform(&local);
		// The local transform leaves the scaling out, so the length is 1 here and not 2.
		EXPECT_NEAR(std::fabs((Vector3(1, 0, 0) * local).z), 1.f, 1e-5f);
	}

	TEST(BMaxObjectTest, BlockLightFadesOnlyBetweenBlocks)
	{
		ref_ptr<BMaxObject> object(new BMaxObject());
		EXPECT_EQ(object->SmoothBlockLight(0.8f, 7, 0.1f), 0.8f); // no block settled yet: at once
		EXPECT_EQ(object->SmoothBlockLight(0.8f, 7, 0.1f), 0.8f); // settles block 7
		EXPECT_EQ(object->SmoothBlockLight(0.2f, 7, 0.1f), 0.2f); // a change in the same block: at once
		// The fade starts from the last value, 0.2, and 0.2 seconds at 0.5 per second adds 0.1.
		// Block 9 isn't settled until the target is reached, so the next call goes on to 0.4.
		EXPECT_NEAR(object->SmoothBlockLight(1.0f, 9, 0.2f), 0.3f, 1e-6f); // another block: 0.5 per second
		EXPECT_NEAR(object->SmoothBlockLight(1.0f, 9, 0.2f), 0.4f, 1e-6f);
	}

	TEST(BMaxObjectTest, PhysicsSwitchesAndTextures)
	{
		ref_ptr<BMaxObject> object(new BMaxObject());
		object->EnablePhysics(true);
		EXPECT_TRUE(object->IsPhysicsEnabled());
		EXPECT_TRUE(object->CanHasPhysics());
		object->SetAlwaysLoadPhysics(true);
		object->SetPhysicsGroup(3);
		EXPECT_EQ(object->GetPhysicsGroup(), 3);
		// Enabling physics creates no actors by itself while there is no model to build them from.
		EXPECT_EQ(object->GetStaticActorCount(), 0);
		object->EnablePhysics(false);
		EXPECT_FALSE(object->IsPhysicsEnabled());
		EXPECT_EQ(object->GetReplaceableTexture(2), nullptr);
		// A made-up address: the test only compares it and never reads through it. It is cleared
		// at the end so that the object isn't destroyed still holding it.
		object->SetReplaceableTexture(2, reinterpret_cast<TextureEntity*>(0x10));
		EXPECT_EQ(object->GetReplaceableTexture(2), reinterpret_cast<TextureEntity*>(0x10));
		object->SetReplaceableTexture(2, nullptr);
	}

	TEST(BMaxObjectTest, FactoriesMakeObjectsByClassName)
	{
		// The factories must be registered before CreateObject can find a class, and the lookup
		// uses the exact registered name, with the leading C for the rigger but not for the
		// object.
		RegisterBMaxObjectFactory();
		RegisterAutoRiggerFactory();
		IAttributeFields* object = CAttributesManager::GetSingleton().CreateObject("BMaxObject");
		ASSERT_NE(dynamic_cast<BMaxObject*>(object), nullptr);
		EXPECT_STREQ(object->GetAttributeClassName(), "BMaxObject");
		IAttributeFields* rigger = CAttributesManager::GetSingleton().CreateObject("CAutoRigger");
		ASSERT_NE(dynamic_cast<CAutoRigger*>(rigger), nullptr);
		EXPECT_NE(rigger->GetAttributeClass()->GetField("AutoRigModel"), nullptr);
		EXPECT_NE(object->GetAttributeClass()->GetField("UpdateModel"), nullptr);
	}
}
