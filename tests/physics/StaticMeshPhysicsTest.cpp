// Static triangle-mesh actors of placed models over the Bullet plug-in: shapes
// shared per asset and scale, groups, placement and the failure cases.
#include "assets/TextureEntity.h"
#include "math/Matrix4.h"
#include "model/xfile/XFileCharModelParser.h"
#include "math/MatrixFunctions.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/KelmPhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "tests/character/KelmXModelTestUtil.h"
#include "tests/physics/PhysicsMeshModels.h"
#include "tests/physics/PhysicsTestObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <functional>
#include <limits>
#include <memory>
#include <new>

using namespace KelmEngine;
using KelmTest::LoadedMeshEntity;
using KelmTest::PhysicsStaticModel;

namespace
{
// The scale sits on the diagonal and the move in the fourth row, for row vectors: Placement(2, 5,
// 0, 0) sends the point (1, 0, 0) to (7, 0, 0).
Matrix4 Placement(float scale, float x = 0.f, float y = 0.f, float z = 0.f)
{
	return Matrix4(scale, 0.f, 0.f, 0.f, 0.f, scale, 0.f, 0.f, 0.f, 0.f, scale, 0.f, x, y, z, 1.f);
}

// The cast is unchecked. It holds for actors of the Bullet plug-in that SetUp installs, and the
// actor must not be null.
btRigidBody* Body(IKelmPhysicsActor* actor) { return static_cast<btRigidBody*>(actor->GetNativeObject()); }
// Bullet gives a body its broadphase handle when the body joins a world, so this works only for an
// actor that is still in one.
int GroupBits(IKelmPhysicsActor* actor) { return Body(actor)->getBroadphaseHandle()->m_collisionFilterGroup; }

/** Places the asset through the form its kind takes. */
IKelmPhysicsActor* Place(CPhysicsWorld& world, AssetEntity* asset, const Matrix4& m, uint32_t group = 0,
	std::vector<IKelmPhysicsActor*>* actors = nullptr, void* user = nullptr)
{
	// The type tag alone picks the overload. Whatever is not kelmx is cast to MeshEntity without a
	// check, so no other kind of asset may be passed here.
	if (asset->GetAssetType() == AssetEntity::kelmx)
		return world.CreateStaticMesh(static_cast<KelmXEntity*>(asset), m, group, actors, user);
	return world.CreateStaticMesh(static_cast<MeshEntity*>(asset), m, group, actors, user);
}

// Each test starts with the Bullet plug-in set and an m_world whose interface is made. The plug-in
// setting is static, so the worlds that tests make for themselves use it too once they call
// ResetPhysics.
class StaticMeshPhysicsTest : public ::testing::Test
{
public:
	/** A mesh asset over a static model with the square in group 0. */
	static ref_ptr<LoadedMeshEntity> MeshAsset(const std::string& file, PhysicsStaticModel* model = nullptr)
	{
		return ref_ptr<LoadedMeshEntity>(new LoadedMeshEntity(file, 2, model ? model : new PhysicsStaticModel()));
	}
	/** A KelmX asset over the in-memory square model. */
	static ref_ptr<KelmXEntity> KelmXAsset(const std::string& file, bool noPhysics = false)
	{
		// Each call makes a new entity, so two calls with one file name give two separate assets.
		ref_ptr<KelmXEntity> asset(new KelmXEntity(file));
		PutLoadedModel(*asset, KelmTest::MakeSquareKelmXModel(noPhysics));
		return asset;
	}

protected:
	void SetUp() override
	{
		// The plug-in has to be set before ResetPhysics, which makes the interface from it.
		CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
		m_world = std::make_unique<CPhysicsWorld>();
		m_world->ResetPhysics();
	}
	void TearDown() override
	{
		// The world goes while its plug-in is still set. Clearing the static setting afterwards
		// keeps it from reaching later tests.
		m_world.reset();
		CPhysicsWorld::SetBuiltInPlugin(nullptr);
	}

	// As a fixture member it is built before SetUp and destroyed after TearDown, so it spans the
	// whole life of m_world.
	KelmTest::CapturedLog m_log;
	std::unique_ptr<CPhysicsWorld> m_world;
};
} // namespace

TEST_F(StaticMeshPhysicsTest, PlacementsShareShapesPerAssetAndScale)
{
	ref_ptr<LoadedMeshEntity> mesh = MeshAsset("square.x");
	ref_ptr<KelmXEntity> kelmx = KelmXAsset("square.x");
	// Both overloads go through the same steps, each in a fresh world.
	for (AssetEntity* asset : {static_cast<AssetEntity*>(mesh.get()), static_cast<AssetEntity*>(kelmx.get())})
	{
		CPhysicsWorld world;
		world.ResetPhysics();
		IKelmPhysicsActor* one = Place(world, asset, Placement(1.f));
		IKelmPhysicsActor* close = Place(world, asset, Placement(1.005f, 5.f, 0.f, 0.f));
		ASSERT_NE(one, nullptr);
		ASSERT_NE(close, nullptr);
		EXPECT_NE(one, close) << "each placement gets its own actor";
		// (1.005 - 1)^2 * 3 = 0.000075 < 0.0001: the first record and its shape serve both.
		EXPECT_EQ(world.GetMeshShapeRecordCount(), 1);
		EXPECT_EQ(Body(one)->getCollisionShape(), Body(close)->getCollisionShape());
		// (1.02 - 1)^2 * 3 = 0.0012, which is over the 0.0001 limit, so this scale gets a second
		// record.
		IKelmPhysicsActor* larger = Place(world, asset, Placement(1.02f));
		ASSERT_NE(larger, nullptr);
		EXPECT_EQ(world.GetMeshShapeRecordCount(), 2);
		EXPECT_NE(Body(one)->getCollisionShape(), Body(larger)->getCollisionShape());
		// Releasing actors keeps the shared shapes.
		world.ReleaseActor(one);
		IKelmPhysicsActor* again = Place(world, asset, Placement(1.f));
		EXPECT_EQ(Body(again)->getCollisionShape(), Body(close)->getCollisionShape());
		EXPECT_EQ(world.GetMeshShapeRecordCount(), 2);
		// While the asset lives, releasing actors drops no record; shutting the physics down drops
		// both.
		world.ExitPhysics();
		EXPECT_EQ(world.GetMeshShapeRecordCount(), 0);
	}
}

TEST_F(StaticMeshPhysicsTest, ModelGroupZeroTakesTheCallersGroup)
{
	auto* model = new PhysicsStaticModel();
	// group 3 holds the same square turned over; group 7 has no triangles and is skipped
	model->groups[3] = {0, 2, 1, 2, 3, 1};
	model->groups[7] = {};
	ref_ptr<LoadedMeshEntity> asset = MeshAsset("groups.x", model);
	std::vector<IKelmPhysicsActor*> actors;
	int owner = 0;
	IKelmPhysicsActor* first = m_world->CreateStaticMesh(asset.get(), Placement(1.f), 5, &actors, &owner);
	// Of the groups 0, 3 and 7 only the first two hold triangles, hence two actors. The returned
	// actor is the first one in the list.
	ASSERT_EQ(actors.size(), 2u);
	EXPECT_EQ(first, actors[0]);
	// The caller's 5 replaces model group 0 and leaves model group 3 as it is, which gives the
	// bits 32 and 8.
	EXPECT_EQ(GroupBits(actors[0]), 1 << 5);
	EXPECT_EQ(GroupBits(actors[1]), 1 << 3);
	for (IKelmPhysicsActor* actor : actors)
	{
		EXPECT_EQ(actor->GetUserData(), &owner);
		EXPECT_TRUE(actor->IsStaticObject());
		// A mask of -1 has every bit set, so the actor's own mask rules out no group.
		EXPECT_EQ(Body(actor)->getBroadphaseHandle()->m_collisionFilterMask, -1);
	}
	// A second placement builds nothing more.
	const int clones = model->clones;
	// Actors are made here even without a list to put them in, but the shapes come from the record
	// of the first placement, so the clone count stays as it was.
	EXPECT_NE(m_world->CreateStaticMesh(asset.get(), Placement(1.f), 5), nullptr);
	EXPECT_EQ(model->clones, clones);
}

TEST_F(StaticMeshPhysicsTest, ARotatedScaledPlacementCarriesTheScaleInItsShape)
{
	ref_ptr<LoadedMeshEntity> mesh = MeshAsset("square.x");
	ref_ptr<KelmXEntity> kelmx = KelmXAsset("square.x");
	for (AssetEntity* asset : {static_cast<AssetEntity*>(mesh.get()), static_cast<AssetEntity*>(kelmx.get())})
	{
		CPhysicsWorld world;
		world.ResetPhysics();
		// Scale 3, a quarter turn about y, then moved to (10, 2, 0).
		Matrix4 scale, turn, placed;
		KelmMatrixScaling(&scale, 3.f, 3.f, 3.f);
		KelmMatrixRotationY(&turn, (float)M_PI / 2.f);
		// With row vectors the left factor acts first, so this scales and then turns. The move is
		// written into the fourth row afterwards and is therefore neither scaled nor turned.
		KelmMatrixMultiply(&placed, &scale, &turn);
		placed.m[3][0] = 10.f;
		placed.m[3][1] = 2.f;
		IKelmPhysicsActor* actor = Place(world, asset, placed);
		ASSERT_NE(actor, nullptr);
		const btMatrix3x3& basis = Body(actor)->getWorldTransform().getBasis();
		// A Bullet body transform should hold a pure rotation. Rows of length 3 would mean that
		// the scale had stayed in the transform instead of going into the shape.
		for (int r = 0; r < 3; ++r)
			EXPECT_NEAR(basis.getRow(r).length(), 1.f, 1e-5f) << "row " << r;
		// The turned square covers x 10..13 and z -3..0 at y = 2: a ray down at (12.5, -2.5) meets it.
		float dist = 0.f;
		Vector3 hit, normal;
		CBaseObject* owner = nullptr;
		// An unturned square would lie at z 0..3, and one without the scale would end at x = 11,
		// so this ray would miss in both cases.
		ASSERT_TRUE(world.RaycastClosestShape(Vector3(12.5f, 10.f, -2.5f), Vector3(0.f, -1.f, 0.f), -1, 20.f, dist, hit, normal, owner));
		EXPECT_NEAR(hit.y, 2.f, 1e-4f);
		EXPECT_NEAR(normal.y, 1.f, 1e-4f);
		// x = 13.5 is half a unit past the edge at 13. A shape scaled twice, to 9 wide, would be
		// hit here.
		EXPECT_FALSE(world.RaycastClosestShape(Vector3(13.5f, 10.f, -2.5f), Vector3(0.f, -1.f, 0.f), -1, 20.f, dist, hit, normal, owner));
	}
}

TEST_F(StaticMeshPhysicsTest, TwoAssetsOfOneFileGetARecordEach)
{
	ref_ptr<KelmXEntity> a = KelmXAsset("same.x");
	ref_ptr<KelmXEntity> b = KelmXAsset("same.x");
	IKelmPhysicsActor* first = Place(*m_world, a.get(), Placement(1.f));
	IKelmPhysicsActor* second = Place(*m_world, b.get(), Placement(1.f));
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	// Records go by the entity and not by its file name: two live assets with the same name and
	// scale share nothing.
	EXPECT_EQ(m_world->GetMeshShapeRecordCount(), 2);
	EXPECT_NE(Body(first)->getCollisionShape(), Body(second)->getCollisionShape());
}

TEST_F(StaticMeshPhysicsTest, PlacementsThatMakeNothing)
{
	// The asset comes from a function that is called inside the loop, so every case builds its own
	// asset after its world has been made.
	struct Case
	{
		const char* what;
		std::function<ref_ptr<AssetEntity>(StaticMeshPhysicsTest&)> make;
		Matrix4 placement;
	};
	// Ordered comparisons with NaN are false, so a plain check for a scale that is too small would
	// let it through. It needs a case of its own, as infinity does.
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	// The first four cases fail because of the asset, the last four because of the matrix. With
	// one axis scaled to 0, x and z keep scale 1 and only y is flattened, which is enough to
	// refuse the placement.
	const Case cases[] = {
		{"KelmX model without physics passes", [](StaticMeshPhysicsTest& t) { return ref_ptr<AssetEntity>(t.KelmXAsset("glass.x", true).get()); },
			Placement(1.f)},
		{"static model without physics groups",
			[](StaticMeshPhysicsTest& t) {
				auto* model = new PhysicsStaticModel();
				// The default model comes with a square in group 0, which has to go for this case.
				model->groups.clear();
				return ref_ptr<AssetEntity>(t.MeshAsset("bare.x", model).get());
			},
			Placement(1.f)},
		{"first group without triangles",
			[](StaticMeshPhysicsTest& t) {
				auto* model = new PhysicsStaticModel();
				// Here group 0 is present but empty, unlike the case above, which has no groups at
				// all.
				model->groups[0] = {};
				return ref_ptr<AssetEntity>(t.MeshAsset("empty.x", model).get());
			},
			Placement(1.f)},
		{"asset not valid",
			[](StaticMeshPhysicsTest& t) {
				ref_ptr<AssetEntity> asset(t.MeshAsset("invalid.x").get());
				// The model has its usual triangles; the flag alone has to stop the placement.
				asset->SetValid(false);
				return asset;
			},
			Placement(1.f)},
		{"scale 0", [](StaticMeshPhysicsTest& t) { return ref_ptr<AssetEntity>(t.MeshAsset("flat.x").get()); }, Placement(0.f)},
		{"one axis scaled to 0", [](StaticMeshPhysicsTest& t) { return ref_ptr<AssetEntity>(t.KelmXAsset("flat.x").get()); },
			Matrix4(1.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 0.f, 1.f)},
		{"scale not a number", [](StaticMeshPhysicsTest& t) { return ref_ptr<AssetEntity>(t.MeshAsset("nan.x").get()); }, Placement(nan)},
		{"infinite scale", [](StaticMeshPhysicsTest& t) { return ref_ptr<AssetEntity>(t.KelmXAsset("inf.x").get()); }, Placement(inf)},
	};
	for (const Case& c : cases)
	{
		CPhysicsWorld world;
		world.ResetPhysics();
		ref_ptr<AssetEntity> asset = c.make(*this);
		std::vector<IKelmPhysicsActor*> actors;
		// The second call shows that a failed placement leaves nothing behind that a later one
		// could take for a usable record.
		for (int call = 0; call < 2; ++call)
			EXPECT_EQ(Place(world, asset.get(), c.placement, 0, &actors), nullptr) << c.what << ", call " << call;
		EXPECT_TRUE(actors.empty()) << c.what;
		EXPECT_EQ(world.GetMeshShapeRecordCount(), 0) << c.what;
	}
}

TEST_F(StaticMeshPhysicsTest, NoInterfaceYetOrTheNullPhysicsMakeNoActors)
{
	ref_ptr<KelmXEntity> asset = KelmXAsset("square.x");
	{
		// the interface is not made here
		CPhysicsWorld world;
		EXPECT_EQ(Place(world, asset.get(), Placement(1.f)), nullptr);
		EXPECT_EQ(world.GetMeshShapeRecordCount(), 0);
	}
	// With the plug-in cleared, ResetPhysics gives the next world the null physics. Unlike the
	// world above, which has no interface and records nothing, this one builds a record but still
	// returns no actor.
	CPhysicsWorld::SetBuiltInPlugin(nullptr);
	CPhysicsWorld world;
	world.ResetPhysics();
	std::vector<IKelmPhysicsActor*> actors;
	EXPECT_EQ(Place(world, asset.get(), Placement(1.f), 0, &actors), nullptr);
	EXPECT_TRUE(actors.empty());
	// the record is built, with a null shape
	EXPECT_EQ(world.GetMeshShapeRecordCount(), 1);
}

TEST_F(StaticMeshPhysicsTest, AnAssetMadeWhereADeadOneLivedGetsShapesOfItsOwn)
{
	// Two assets at one address, one after the other: the second's model is twice as wide.
	alignas(KelmXEntity) unsigned char storage[sizeof(KelmXEntity)];
	// Placement new puts both entities into the same storage. If records were matched by address
	// alone, the second asset would be given the shape of the first.
	KelmXEntity* first = new (storage) KelmXEntity("first.x");
	PutLoadedModel(*first, KelmTest::MakeSquareKelmXModel());
	IKelmPhysicsActor* old = Place(*m_world, first, Placement(1.f));
	ASSERT_NE(old, nullptr);
	btCollisionShape* oldShape = Body(old)->getCollisionShape();
	m_world->ReleaseActor(old);
	// An object made by placement new is ended by calling its destructor. The actor is released
	// before that, while its asset still lives.
	first->~KelmXEntity();

	KelmXEntity* second = new (storage) KelmXEntity("second.x");
	// If the addresses differed, the checks below could pass without the address ever being
	// reused.
	ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(storage));
	CKelmXModel* wide = KelmTest::MakeSquareKelmXModel();
	for (size_t i = 0; i < wide->vertices.size(); ++i)
		wide->vertices[i].pos.x *= 2.f;
	PutLoadedModel(*second, wide);
	IKelmPhysicsActor* actor = Place(*m_world, second, Placement(1.f));
	ASSERT_NE(actor, nullptr);
	EXPECT_NE(Body(actor)->getCollisionShape(), oldShape);
	// the dead asset's record is gone; the new one is the only record
	EXPECT_EQ(m_world->GetMeshShapeRecordCount(), 1);
	float dist = 0.f;
	Vector3 hit, normal;
	CBaseObject* owner = nullptr;
	// x = 1.5 lies outside the first square, which ends at 1, and inside the second, which ends at
	// 2. A hit therefore proves that the new geometry is in use.
	EXPECT_TRUE(m_world->RaycastClosestShape(Vector3(1.5f, 5.f, 0.5f), Vector3(0.f, -1.f, 0.f), -1, 10.f, dist, hit, normal, owner));
	// The storage ends with this function while m_world lasts until TearDown, so the actor and
	// then the entity have to go here.
	m_world->ReleaseActor(actor);
	second->~KelmXEntity();
}

TEST_F(StaticMeshPhysicsTest, AModelReadFromAnXFileGetsItsActor)
{
	// A ramp 2 wide rising from z = 0 to y = 1 at z = 2, read by the KelmX reader.
	std::ifstream in(std::string(KELM_PHYSICS_DATA) + "/ramp.x", std::ios::binary);
	// The extra parentheses around the first argument keep this line from being parsed as a
	// function declaration.
	const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	// A file that cannot be opened gives an empty string and no error, so the test has to stop
	// here.
	ASSERT_FALSE(bytes.empty());
	XFileCharModelParser parser(bytes.data(), bytes.size());
	parser.SetFilename("ramp.x");
	CKelmXModel* model = parser.ParseKelmXModel();
	ASSERT_NE(model, nullptr);
	ref_ptr<KelmXEntity> asset(new KelmXEntity("ramp.x"));
	PutLoadedModel(*asset, model);
	std::vector<IKelmPhysicsActor*> actors;
	ASSERT_NE(m_world->CreateStaticMesh(asset.get(), Placement(1.f, 0.f, 3.f, 0.f), 0, &actors), nullptr);
	EXPECT_EQ(actors.size(), 1u);
	float dist = 0.f;
	Vector3 hit, normal;
	CBaseObject* owner = nullptr;
	// The ramp's height is z / 2, so at z = 1 it is 0.5; the placement adds 3, which makes 3.5.
	ASSERT_TRUE(m_world->RaycastClosestShape(Vector3(1.f, 10.f, 1.f), Vector3(0.f, -1.f, 0.f), -1, 20.f, dist, hit, normal, owner));
	EXPECT_NEAR(hit.y, 3.5f, 1e-4f) << "halfway up the ramp";
}

TEST_F(StaticMeshPhysicsTest, TheScenesFormTakesMeshAndKelmXAssetsByKind)
{
	auto* model = new PhysicsStaticModel();
	// A second group with triangles makes the mesh yield two actors, so its count differs from the
	// single one of the KelmX asset.
	model->groups[2] = KelmTest::SquareTriangles();
	ref_ptr<LoadedMeshEntity> mesh = MeshAsset("two_groups.x", model);
	ref_ptr<KelmXEntity> kelmx = KelmXAsset("square.x");
	ref_ptr<TextureEntity> texture(new TextureEntity("not_a_model.png"));
	struct Case
	{
		AssetEntity* asset;
		int made;
	};
	KelmTest::FakePhysicsObject owner(Vector3(0.f, 0.f, 0.f), Vector3(1.f, 1.f, 1.f));
	for (const Case& c : {Case{mesh.get(), 2}, Case{kelmx.get(), 1}, Case{texture.get(), 0}, Case{nullptr, 0}})
	{
		std::vector<IKelmPhysicsActor*> actors(1, nullptr); // the list is appended to
		// The interface's form takes any AssetEntity and returns how many actors it made, not the
		// first actor. A texture or a null asset gives 0.
		IPhysicsWorldSeam& seam = *m_world;
		EXPECT_EQ(seam.CreateStaticMesh(c.asset, Placement(1.f), 4, actors, &owner), c.made);
		ASSERT_EQ(actors.size(), 1u + c.made);
		// Index 0 is the null entry put in above. The owner is compared through its CBaseObject
		// address, because a base class part can lie at another address than the whole object.
		for (size_t i = 1; i < actors.size(); ++i)
			EXPECT_EQ(actors[i]->GetUserData(), static_cast<void*>(static_cast<CBaseObject*>(&owner)));
	}
}
