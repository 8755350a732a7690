/*
 * Exercises the mesh object against a fake model held by an asset. InitObject binds the asset, and
 * once the asset's technique is known the object takes over its parameters, adjusted by suffixes
 * in the file name; until then drawing and the search for referenced objects wait. Objects can
 * share one model, so drawing first writes the object's own textures into it. The drawing tests
 * pass a scene state through Draw and read back the light strength and material left there. Block
 * light and construction speed come from process-wide objects.
 */
#include "scene/mesh/MeshObject.h"

#include "app/KelmEngineSettings.h"
#include "assets/TextureEntity.h"
#include "core/Variable.h"
#include "math/Color.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/SceneState.h"
#include "assets/model/KelmXStaticBase.h"
#include "core/RefCounted.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "scene/mesh/MeshEntity.h"
#include "tests/scene/MeshTestObjects.h"

#include <gtest/gtest.h>

#include <string>

using namespace KelmEngine;

using KelmTest::FakeStaticModel;
using KelmTest::LoadedMeshEntity;

TEST(MeshObject, FileNameSuffixesSetFlagsAndTechnique)
{
	struct Case
	{
		const char* key;
		int assetTechnique;
		bool ready;
		int technique;
		uint32_t bits;
		bool transparent;
		bool unlit;
		float ctor;
	};
	// A suffix is an underscore and one letter, and several may stack: tree_r_d turns technique 3
	// into 6 and sets 0x600. Two letters, as in gl_tx, or a missing underscore, as in t.x, count
	// for nothing. With asset technique 11, rock_v still sets its bit but keeps 11. In the last
	// row the asset's technique is undecided, so the handle stays -1 and the suffix is not
	// applied.
	const Case cases[] = {
		{"model/glass_t.x", 3, true, 3, 0, true, false, 0.f},
		{"model/gl_tx.x", 3, true, 3, 0, false, false, 0.f},
		{"tree_r_d.x", 3, true, 6, 0x600, false, true, 1.f},
		{"lamp_d.x", 3, true, 9, 0, false, true, 1.f},
		{"rock_v.x", 3, true, 4, 0x800, false, false, 0.f},
		{"rock_v.x", 11, true, 11, 0x800, false, false, 1.f},
		{"leaf_p.x", 2, true, 9, 0x100, true, true, 1.f},
		{"x_b_e_q.x", 3, true, 3, 0x500, false, false, 0.f},
		{"_t.x", 3, true, 3, 0, true, false, 0.f},
		{"t.x", 3, true, 3, 0, false, false, 0.f},
		{"box_t.x", 0, false, -1, 0, false, false, 0.f},
	};
	for (const Case& c : cases)
	{
		ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity(c.key, c.assetTechnique));
		ref_ptr<CMeshObject> mesh(new CMeshObject());
		EXPECT_EQ(mesh->InitObject(asset.get(), nullptr, Vector3(1.f, 2.f, 3.f)), 0);
		EXPECT_EQ(mesh->GetPrimaryTechniqueHandle(), c.technique) << c.key;
		EXPECT_EQ(mesh->GetAttribute() & 0xF00u, c.bits) << c.key;
		EXPECT_EQ(mesh->IsTransparent(), c.transparent) << c.key;
		EXPECT_EQ(mesh->IsNoLight(), c.unlit) << c.key;
		EXPECT_EQ(mesh->GetCtorPercentage(), c.ctor) << c.key;
		EXPECT_EQ(mesh->GetPosition().z, 3.0);
		EXPECT_EQ(mesh->ViewTouch(), c.ready) << c.key;
	}
	ref_ptr<CMeshObject> empty(new CMeshObject());
	EXPECT_FALSE(empty->SetParamsFromAsset());
	EXPECT_FALSE(empty->ViewTouch());
	EXPECT_EQ(empty->GetType(), 0x2);
	EXPECT_STREQ(empty->GetAttributeClassName(), "CMeshObject");
}

TEST(MeshObject, ReplaceableTextures)
{
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 3, new FakeStaticModel()));
	FakeStaticModel* model = static_cast<FakeStaticModel*>(asset->GetMesh(0));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	ref_ptr<TextureEntity> t(new TextureEntity("own.png"));

	EXPECT_EQ(mesh->GetNumReplaceableTextures(), 6);
	// Slots 0 to 32 are accepted, and a refused slot leaves the object's table untouched. The
	// table grows to the slot written: slot 3 gives 4 entries, slot 32 gives 33.
	EXPECT_FALSE(mesh->SetReplaceableTexture(33, t.get()));
	EXPECT_FALSE(mesh->SetReplaceableTexture(-1, t.get()));
	EXPECT_EQ(mesh->GetOwnTextureCount(), 0);
	EXPECT_TRUE(mesh->SetReplaceableTexture(3, t.get()));
	EXPECT_EQ(mesh->GetOwnTextureCount(), 4);
	EXPECT_TRUE(mesh->SetReplaceableTexture(32, t.get()));
	EXPECT_EQ(mesh->GetOwnTextureCount(), 33);
	// Slot 1 holds a model texture, but the object's own (empty) entry wins.
	EXPECT_EQ(mesh->GetReplaceableTexture(1), nullptr);
	// A slot the model leaves empty is not replaceable.
	EXPECT_EQ(mesh->GetReplaceableTexture(3), nullptr);

	ref_ptr<CMeshObject> other(new CMeshObject());
	other->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	// An object without textures of its own fills its table from the model on the first read,
	// which gives the model's 6 entries. The first object already had a table, so its empty slots
	// were not filled.
	EXPECT_EQ(other->GetReplaceableTexture(5), model->slot5.get());
	EXPECT_EQ(other->GetOwnTextureCount(), 6);
	EXPECT_EQ(other->GetDefaultReplaceableTexture(1), model->slot1.get());

	// Binding again drops the object's own textures.
	mesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	EXPECT_EQ(mesh->GetOwnTextureCount(), 0);
}

TEST(MeshObject, TransformScalingAndCullingShape)
{
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 3));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(10.f, 0.f, 10.f));

	Matrix4 m;
	KelmMatrixScaling(&m, 1.f, 2.f, 3.f);
	mesh->SetLocalTransform(m);
	EXPECT_EQ(mesh->GetScaling(), 3.f);
	mesh->Rotate(0.f, 0.f, 0.f);
	EXPECT_EQ(mesh->GetLocalTransform(), m);
	// Sets the three axes to 6 instead of multiplying, so the earlier proportions of 1, 2 and 3
	// are lost.
	mesh->SetScaling(6.f);
	float sx, sy, sz;
	Math::GetMatrixScaling(mesh->GetLocalTransform(), &sx, &sy, &sz);
	EXPECT_NEAR(sx, 6.f, 1e-5f);
	EXPECT_NEAR(sy, 6.f, 1e-5f);
	EXPECT_NEAR(sz, 6.f, 1e-5f);
	Matrix4 flat;
	KelmMatrixScaling(&flat, 1.f, 0.f, 1.f);
	mesh->SetLocalTransform(flat);
	// The zero y factor cannot be brought to 2 by scaling, so the matrix is left as it was.
	mesh->SetScaling(2.f);
	EXPECT_EQ(mesh->GetLocalTransform(), flat);
	mesh->Reset();
	EXPECT_EQ(mesh->GetLocalTransform(), Matrix4::IDENTITY);

	// The culling shape follows the asset box only when it is stale.
	IViewClippingObject* shape = mesh->GetViewClippingObject();
	ASSERT_NE(shape, static_cast<IViewClippingObject*>(mesh.get()));
	CShapeAABB box;
	shape->GetAABB(&box);
	EXPECT_NEAR(box.GetCenter().y, 1.f, 1e-5f);
	// Changing the asset's box does not make the shape stale, and neither does setting the same
	// position again. The move to z 11 does, and the center then rises to (0 + 4) / 2 = 2.
	asset->SetBoundingBox(Vector3(-1.f, 0.f, -1.f), Vector3(1.f, 4.f, 1.f));
	mesh->SetPosition(DVector3(10.0, 0.0, 10.0));
	mesh->GetViewClippingObject()->GetAABB(&box);
	EXPECT_NEAR(box.GetCenter().y, 1.f, 1e-5f);
	mesh->SetPosition(DVector3(10.0, 0.0, 11.0));
	EXPECT_EQ(mesh->GetViewClippingObject(), shape);
	mesh->GetViewClippingObject()->GetAABB(&box);
	EXPECT_NEAR(box.GetCenter().y, 2.f, 1e-5f);

	// A box with no extent in x gets no separate shape; the mesh serves as its own clipping
	// object.
	asset->SetBoundingBox(Vector3(0.f, 0.f, 0.f), Vector3(0.f, 1.f, 1.f));
	ref_ptr<CMeshObject> flatMesh(new CMeshObject());
	flatMesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	EXPECT_EQ(flatMesh->GetViewClippingObject(), static_cast<IViewClippingObject*>(flatMesh.get()));
}

TEST(MeshObject, RenderMatrixAppliesFacingThenOffset)
{
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->SetPosition(DVector3(5.0, 1.0, -2.0));
	Matrix4 world;
	mesh->GetRenderMatrix(world);
	Matrix4 expected = Matrix4::IDENTITY;
	expected._41 = 5.f;
	expected._42 = 1.f;
	expected._43 = -2.f;
	EXPECT_EQ(world, expected);
	mesh->SetYaw(1.f);
	mesh->SetLocalTransform(2.f, 0.f, 0.f, 0.f);
	mesh->GetRenderMatrix(world);
	Matrix4 s, r;
	KelmMatrixScaling(&s, 2.f, 2.f, 2.f);
	// The translation sits in the fourth row. The local matrix comes first, then the facing, and
	// the position is added afterwards, so it is neither scaled nor turned. The comparison is
	// exact, so the expected matrix has to be built in the same order.
	expected = s * *KelmMatrixRotationY(&r, 1.f);
	expected._41 += 5.f;
	expected._42 += 1.f;
	expected._43 += -2.f;
	EXPECT_EQ(world, expected);
}

namespace
{
	// The marker goes into the x origin, turns up in _41 of the instance's matrix and so tells
	// which record an instance was made from.
	KelmXRefObject Record(int type, float marker, const char* file = "ref.x")
	{
		KelmXRefObject r;
		r.fileName = file;
		r.referenceType = type;
		r.origin = Vector3(marker, 0.f, 0.f);
		return r;
	}
}

TEST(MeshObject, XRefInstancesMeshesReversedThenModels)
{
	FakeStaticModel* model = new FakeStaticModel();
	// Type 1 makes mesh instances and type 0 model instances; type 2 goes to the script list and
	// type 7 is dropped. Meshes come first in reverse record order, markers 2 and 0, then models
	// in record order, 1 and 3.
	model->GetXRefObjects() = {Record(1, 0.f), Record(0, 1.f), Record(1, 2.f), Record(0, 3.f), Record(2, 4.f, "a.lua"), Record(7, 5.f)};
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 3, model));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	ASSERT_EQ(mesh->GetXRefInstanceCount(), 4);
	const Matrix4 identity = Matrix4::IDENTITY;
	struct Expected
	{
		float marker;
		bool isMesh;
	};
	const Expected expected[] = {{2.f, true}, {0.f, true}, {1.f, false}, {3.f, false}};
	for (int i = 0; i < 4; ++i)
	{
		XRefObject* instance = mesh->GetXRefInstanceByIndex(i);
		ASSERT_NE(instance, nullptr);
		Matrix4 m;
		instance->GetMatrix(m, &identity);
		EXPECT_EQ(m._41, expected[i].marker) << i;
		EXPECT_EQ(dynamic_cast<XRefMeshObject*>(instance) != nullptr, expected[i].isMesh) << i;
	}
	EXPECT_EQ(mesh->GetXRefInstanceByIndex(4), nullptr);
	EXPECT_EQ(mesh->GetXRefInstanceByIndex(-1), nullptr);
	EXPECT_EQ(mesh->GetXRefScriptCount(), 1);
	EXPECT_STREQ(mesh->GetXRefScript(0), "a.lua");
	mesh->CleanupXRefInstances();
	EXPECT_EQ(mesh->GetXRefInstanceCount(), 0); // the list stays searched
}

TEST(MeshObject, XRefScriptRecordsAndStoredAnimation)
{
	FakeStaticModel* model = new FakeStaticModel();
	KelmXRefObject placed = Record(2, 0.f, "b.lua");
	// The record's translation is added to the object's position: (1, 2, 3) on (10, 0, 20) gives
	// (11, 2, 23).
	placed.localTransform._41 = 1.f;
	placed.localTransform._42 = 2.f;
	placed.localTransform._43 = 3.f;
	model->GetXRefObjects() = {Record(2, 0.f, "a.lua"), placed};
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 3, model));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(10.f, 0.f, 20.f));

	EXPECT_EQ(mesh->GetXRefInstanceCount(), 0);
	EXPECT_EQ(mesh->GetXRefScriptCount(), 2);
	EXPECT_STREQ(mesh->GetXRefScriptLocalMatrix(0), "1,0,0,0,1,0,0,0,1,0,0,0");
	const DVector3 p = mesh->GetXRefScriptPosition(1);
	EXPECT_EQ(p.x, 11.0);
	EXPECT_EQ(p.y, 2.0);
	EXPECT_EQ(p.z, 23.0);
	EXPECT_EQ(mesh->GetXRefScriptScaling(0), Vector3(1.f, 1.f, 1.f));
	EXPECT_EQ(mesh->GetXRefScriptFacing(0), 0.f);

	EXPECT_EQ(mesh->GetXRefScript(2), nullptr);
	EXPECT_EQ(mesh->GetXRefScriptLocalMatrix(2), nullptr);
	const DVector3 none = mesh->GetXRefScriptPosition(2);
	EXPECT_EQ(none.x + none.y + none.z, 0.0);
	EXPECT_EQ(mesh->GetXRefScriptScaling(-1), Vector3(1.f, 1.f, 1.f));

	mesh->SetAnimation(7);
	mesh->SetAnimFrame(3);
	EXPECT_EQ(mesh->GetAnimation(), 7);
	EXPECT_EQ(mesh->GetAnimFrame(), 3);
	Matrix4 out;
	EXPECT_FALSE(mesh->GetAttachmentMatrix(out));
}

TEST(MeshObject, XRefSearchBeforeTheLoadWaitsForTheParameters)
{
	FakeStaticModel* model = new FakeStaticModel();
	model->GetXRefObjects() = {Record(1, 0.f)};
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 0));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	// The asset has no model and no technique yet. Remembering this empty result as final would
	// lose the reference for good.
	EXPECT_EQ(mesh->GetXRefInstanceCount(), 0);
	// The load finishes: the model arrives and the technique is decided.
	MeshLOD level;
	level.staticMesh = ref_ptr<CKelmXStaticBase>(model);
	asset->GetLodLevels().push_back(level);
	asset->SetPrimaryTechniqueHandle(3);
	// The asset is ready, but the object has not taken over its parameters. ViewTouch does that
	// and still answers false on this call; the next search then finds the record.
	EXPECT_EQ(mesh->GetXRefInstanceCount(), 0);
	EXPECT_TRUE(mesh->ViewTouch() == false);
	EXPECT_EQ(mesh->GetXRefInstanceCount(), 1);
}

TEST(MeshObjectDrawing, FirstFrameDecidesTheTechniqueThenDraws)
{
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 0, new FakeStaticModel()));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	// The first call finds the asset undecided. The second takes over technique 3 but still
	// returns the failure code; the third succeeds. A missing or invalid asset makes Draw fail
	// with the same code.
	EXPECT_EQ(mesh->DrawInner(nullptr, nullptr, 0.f), (int)0x80000008u);
	asset->SetPrimaryTechniqueHandle(3);
	EXPECT_EQ(mesh->DrawInner(nullptr, nullptr, 0.f), (int)0x80000008u);
	EXPECT_EQ(mesh->GetPrimaryTechniqueHandle(), 3);
	EXPECT_EQ(mesh->DrawInner(nullptr, nullptr, 0.f), 0);
	EXPECT_EQ(mesh->Draw(nullptr), 0);

	ref_ptr<CMeshObject> unbound(new CMeshObject());
	EXPECT_EQ(unbound->Draw(nullptr), (int)0x80000008u);
	asset->SetValid(false);
	EXPECT_EQ(mesh->Draw(nullptr), (int)0x80000008u);
}

TEST(MeshObjectDrawing, EachObjectWritesItsTexturesIntoTheSharedModel)
{
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 2, new FakeStaticModel()));
	CKelmXStaticBase* model = asset->GetMesh(0);
	ref_ptr<TextureEntity> a(new TextureEntity("a.png")), b(new TextureEntity("b.png"));
	ref_ptr<CMeshObject> first(new CMeshObject()), second(new CMeshObject());
	first->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	second->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	first->SetReplaceableTexture(1, a.get());
	second->SetReplaceableTexture(1, b.get());
	// The shared model's slot holds whatever was written last. Writing the textures once at
	// binding would draw both objects with the same one.
	EXPECT_EQ(first->DrawInner(nullptr, nullptr, 0.f), 0);
	EXPECT_EQ(model->GetReplaceableTexture(1), a.get());
	EXPECT_EQ(second->DrawInner(nullptr, nullptr, 0.f), 0);
	EXPECT_EQ(model->GetReplaceableTexture(1), b.get());
}

namespace
{
	CVariable ColourValue(uint32_t argb)
	{
		CVariable v;
		// A double holds every 32-bit value exactly; a float would lose the low bits of a colour.
		v = (double)argb;
		return v;
	}
}

TEST(MeshObjectDrawing, SelectionStageAndColourFields)
{
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 2, new FakeStaticModel()));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	ref_ptr<SceneState> state(new SceneState());
	mesh->SetSelectGroupIndex(0);
	// A selected object skips the mesh stage, and skipping is reported as success, just like
	// rendering in the selection stage.
	state->m_nRenderGroups = RG_OPAQUE_MESHES;
	EXPECT_EQ(mesh->DrawInner(state.get(), nullptr, 0.f), 0);
	state->m_nRenderGroups = RG_SELECTION_GROUPS;
	EXPECT_EQ(mesh->DrawInner(state.get(), nullptr, 0.f), 0);

	// "colorAmbient" is read only with "colorDiffuse".
	const LinearColor before = state->GetLocalMaterial().Ambient;
	mesh->SetDynamicField("colorAmbient", ColourValue(0xFF336699u));
	mesh->Draw(state.get());
	EXPECT_EQ((uint32_t)state->GetLocalMaterial().Ambient, (uint32_t)before);
	mesh->SetDynamicField("colorDiffuse", ColourValue(0xFF102030u));
	mesh->Draw(state.get());
	EXPECT_EQ((uint32_t)state->GetLocalMaterial().Diffuse, 0xFF102030u);
	EXPECT_EQ((uint32_t)state->GetLocalMaterial().Ambient, 0xFF336699u);
}

namespace
{
	/** Torch and sun light at every block; the block asked for is recorded. */
	class LightingBlockWorld : public ISceneBlockWorld
	{
	public:
		// Makes itself the process-wide block world for its lifetime, so the mesh finds it and
		// later tests are left without one.
		LightingBlockWorld() { SetInstance(this); }
		~LightingBlockWorld() override { SetInstance(nullptr); }
		bool IsObstructionBlock(uint16_t, uint16_t, uint16_t) override { return false; }
		uint8_t GetBlockBrightness(uint16_t, uint16_t, uint16_t) override { return 15; }
		bool IsCameraInBlockWorld() override { return inWorld; }
		bool GetBlockMeshBrightness(uint16_t x, uint16_t y, uint16_t z, uint8_t* out, int count) override
		{
			// Keeps the block asked for; an empty list means that nobody asked. The answer is
			// torch first, then sun, whereas the strengths in the scene state are sun first.
			asked = {x, y, z};
			EXPECT_EQ(count, 2);
			out[0] = torch;
			out[1] = sun;
			return true;
		}
		float GetSunIntensity() override { return intensity; }

		bool inWorld = true;
		uint8_t torch = 0, sun = 0;
		float intensity = 1.f;
		std::vector<int> asked;
	};
}

TEST(MeshObjectDrawing, BlockLightFromTheBlockAtTheFeet)
{
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 0, new FakeStaticModel()));
	asset->SetPrimaryTechniqueHandle(3);
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(2.f, 1.f, 3.f));
	mesh->SetAttribute(OBJ_BLOCK_LIGHT);
	LightingBlockWorld world;
	struct Case
	{
		const char* what;
		uint8_t torch, sun;
		float intensity;
		bool deferred;
		float sunStrength, torchStrength, ambient, diffuse;
	};
	// Strengths are brightness over 15, or 0.1 where the brightness is zero; the sun's strength
	// leaves the intensity out. The brighter of the torch and the scaled sun gives the material,
	// 0.7 of it as ambient and 0.4 as diffuse: sun 15 at 0.5 gives 0.5, so 0.35 and 0.2. In the
	// tie, 12 * 0.5 equals torch 6, and 6 / 15 = 0.4 gives 0.28 and 0.16.
	const Case cases[] = {
		{"torch light only: the torch wins", 15, 0, 1.f, false, 0.1f, 1.f, 0.7f, 0.4f},
		{"sun light scaled by the intensity", 0, 15, 0.5f, false, 1.f, 0.1f, 0.35f, 0.2f},
		{"torch equal to the scaled sun takes the sun", 6, 12, 0.5f, false, 0.8f, 0.4f, 0.28f, 0.16f},
		{"deferred shading: a white diffuse colour", 15, 0, 1.f, true, 0.1f, 1.f, 0.f, 1.f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		ref_ptr<SceneState> state(new SceneState());
		state->SetDeferredShading(c.deferred);
		world.torch = c.torch;
		world.sun = c.sun;
		world.intensity = c.intensity;
		EXPECT_EQ(mesh->Draw(state.get()), 0);
		// the block holding the feet raised by 0.1
		EXPECT_EQ(world.asked, (std::vector<int>{1, 1, 2}));
		const float* strength = state->GetCurrentLightStrength();
		EXPECT_NEAR(strength[0], c.sunStrength, 1e-5f);
		EXPECT_NEAR(strength[1], c.torchStrength, 1e-5f);
		const _KelmMaterial& material = state->GetLocalMaterial();
		if (!c.deferred)
		{
			EXPECT_NEAR(material.Ambient.r, c.ambient, 1e-5f);
			EXPECT_EQ(material.Ambient.a, 1.f);
		}
		EXPECT_NEAR(material.Diffuse.g, c.diffuse, 1e-5f);
		EXPECT_FALSE(state->HasLocalMaterial()) << "the local material is off again after drawing";
	}

	// no block light without the bit, in the shadow pass or outside the block world
	struct Off
	{
		const char* what;
		bool bit, shadow, inWorld;
	};
	// Each row breaks one condition and keeps the other two met, so that no other check can hide a
	// missing one.
	for (const Off& o : {Off{"attribute bit clear", false, false, true}, Off{"shadow pass", true, true, true}, Off{"camera outside the block world", true, false, false}})
	{
		SCOPED_TRACE(o.what);
		mesh->SetAttribute(OBJ_BLOCK_LIGHT, o.bit);
		world.inWorld = o.inWorld;
		// Still holds the block from the earlier draws, which would look like a new request.
		world.asked.clear();
		ref_ptr<SceneState> state(new SceneState());
		state->SetShadowPass(o.shadow);
		const float before = state->GetCurrentLightStrength()[0];
		mesh->Draw(state.get());
		EXPECT_TRUE(world.asked.empty());
		EXPECT_EQ(state->GetCurrentLightStrength()[0], before);
	}
}

TEST(MeshObjectDrawing, DeferredShadingAddsTheAmbientColourToTheDiffuse)
{
	// Technique 0 leaves the object undecided, so the colours have to reach the state before Draw
	// gives up on rendering.
	ref_ptr<LoadedMeshEntity> asset(new LoadedMeshEntity("m.x", 0, new FakeStaticModel()));
	ref_ptr<CMeshObject> mesh(new CMeshObject());
	mesh->InitObject(asset.get(), nullptr, Vector3(0.f, 0.f, 0.f));
	mesh->SetDynamicField("colorDiffuse", ColourValue(0x80402010u));
	mesh->SetDynamicField("colorAmbient", ColourValue(0x40102030u));
	ref_ptr<SceneState> state(new SceneState());
	state->SetDeferredShading(true);
	mesh->Draw(state.get());
	const _KelmMaterial& material = state->GetLocalMaterial();
	// The packed colour is alpha, red, green, blue from the top byte, and the sum is taken per
	// channel: red is 64 + 16 = 80, so 80 / 255 or about 0.314. The ambient colour is then zero,
	// which keeps it from counting twice.
	EXPECT_NEAR(material.Diffuse.r, (0x40 + 0x10) / 255.f, 1e-5f);
	EXPECT_NEAR(material.Diffuse.b, (0x10 + 0x30) / 255.f, 1e-5f);
	EXPECT_NEAR(material.Diffuse.a, (0x80 + 0x40) / 255.f, 1e-5f);
	EXPECT_EQ(material.Ambient.r + material.Ambient.g + material.Ambient.b + material.Ambient.a, 0.f);
}

TEST(MeshObjectDrawing, ConstructionPercentageRisesWithCtorSpeed)
{
	KelmEngineSettings& settings = KelmEngineSettings::GetSingleton();
	// The settings are shared by the whole process, so the speed is put back at the end for tests
	// that run later.
	const float speed = settings.GetCtorSpeed();
	settings.SetCtorSpeed(1.f);
	struct Case
	{
		float p, dt, height, next;
	};
	// The rows fit p + dt * speed / height: 0 + 1 / 2 = 0.5 and 0.5 + 0.5 / 1 = 1. A negative time
	// step from 0 stays at 0. These numbers are exact in binary, so plain equality can be tested.
	for (const Case c : {Case{0.f, 1.f, 2.f, 0.5f}, Case{0.f, 2.f, 2.f, 1.f}, Case{0.5f, 0.5f, 1.f, 1.f}, Case{0.f, -1.f, 2.f, 0.f}})
		EXPECT_EQ(CMeshObject::AnimateCtorPercentage_linear(c.p, c.dt, c.height), c.next) << c.p << " " << c.dt;
	settings.SetCtorSpeed(speed);
}
