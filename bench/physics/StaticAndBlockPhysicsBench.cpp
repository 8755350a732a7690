// A scene as the engine simulates it: 200 placements of 5 static-mesh assets
// on a 64 x 64 block floor with auto physics on, and 100 dynamic boxes that
// fall and slide, 600 steps of 1/60 s through CPhysicsWorld (block actors made
// and dropped around the bodies each step, poses written back). The reference
// builds the same world on Bullet directly: the same shared triangle-mesh
// shapes, and one static box per floor block under the bodies, made once.
// Goal: at most 1.25x.
#include "assets/model/KelmXEntity.h"
#include "bench/RatioReporter.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "character/KelmXModel.h"
#include "math/ShapeAABB.h"
#include "physics/PhysicsWorld.h"
#include "plugins/physics/KelmPhysicsWorld.h"
#include "plugins/physics/PhysicsBT.h"
#include "scene/object/BaseObject.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
const int kFloor = 64;
const int kFloorRow = 5;
const int kAssets = 5;
const int kPlacements = 200;
const int kBodies = 100;
const int kSteps = 600;
const float kStep = 1.f / 60.f;
const float kSize = BlockConfig::g_blockSize;
const float kFloorTop = (kFloorRow + 1) * kSize;

/** A bump of asset k: an n x n grid of quads, n = 4 + k, one unit per cell, raised in the middle. */
void BumpMesh(int k, std::vector<Vector3>& vertices, std::vector<uint16_t>& indices)
{
	const int n = 4 + k;
	vertices.clear();
	indices.clear();
	for (int z = 0; z <= n; ++z)
		for (int x = 0; x <= n; ++x)
		{
			const float dx = x - n * 0.5f, dz = z - n * 0.5f;
			vertices.emplace_back((float)x, 0.6f - 0.05f * (dx * dx + dz * dz), (float)z);
		}
	for (int z = 0; z < n; ++z)
		for (int x = 0; x < n; ++x)
		{
			const uint16_t a = (uint16_t)(z * (n + 1) + x), b = (uint16_t)(a + 1), c = (uint16_t)(a + n + 1), d = (uint16_t)(c + 1);
			for (uint16_t i : {a, c, b, b, c, d})
				indices.push_back(i);
		}
}

/** A loaded KelmX asset whose model is one physics pass over the triangles. */
ref_ptr<KelmXEntity> MakeAsset(const char* name, const std::vector<Vector3>& positions, const std::vector<uint16_t>& indices,
	const Vector3& lo, const Vector3& hi)
{
	KelmXHeaderDef header = KelmXHeaderDef::Default();
	header.minExtent = lo;
	header.maxExtent = hi;
	auto* model = new CKelmXModel(header);
	std::vector<ModelVertex> v(positions.size());
	for (size_t i = 0; i < positions.size(); ++i)
	{
		v[i].pos = positions[i];
		v[i].normal = Vector3(0.f, 1.f, 0.f);
		v[i].weights[0] = 255;
	}
	model->initVertices((int)v.size(), v.data());
	model->initIndices((int)indices.size(), indices.data());
	ModelGeoset g;
	g.vcount = (uint32_t)v.size();
	g.icount = (uint32_t)indices.size();
	model->geosets.push_back(g);
	ModelRenderPass pass;
	pass.indexCount = (uint32_t)indices.size();
	pass.texanim = pass.color = pass.opacity = -1;
	model->passes.push_back(pass);
	model->Validate(name);
	ref_ptr<KelmXEntity> asset(new KelmXEntity(name));
	asset->CreateMeshLODLevel(0.f, name);
	asset->GetLodLevels()[0].model.reset(model);
	asset->AssetEntity::InitDeviceObjects();
	return asset;
}

/** A dynamic box 0.6 wide and tall over a KelmX asset; its position is its bottom centre. */
class BenchBox : public CBaseObject
{
public:
	explicit BenchBox(KelmXEntity* asset) : m_asset(asset) {}
	DVector3 GetPosition() override { return m_pos; }
	void SetPosition(const DVector3& v) override { m_pos = v; }
	float GetScaling() override { return 1.f; }
	float GetAssetHeight() override { return 0.6f; }
	void* GetPrimaryAsset() override { return static_cast<AssetEntity*>(m_asset); }
	void GetLocalTransform(Matrix4* out) override { *out = m_local; }
	void SetLocalTransform(const Matrix4& m) override { m_local = m; }
	const char* GetPhysicsShape() override { return "box"; }
	int GetPhysicsGroup() override { return 0; }
	void SetYaw(float) override {}
	void SetPitch(float) override {}
	void SetRoll(float) override {}
	void GetAABB(CShapeAABB* box) override
	{
		box->SetCenterExtents(Vector3((float)m_pos.x, (float)m_pos.y + 0.3f, (float)m_pos.z), Vector3(0.3f, 0.3f, 0.3f));
	}

	DVector3 m_pos{0.0, 0.0, 0.0};

private:
	KelmXEntity* m_asset;
	Matrix4 m_local = Matrix4::IDENTITY;
};

/** Where placement p stands (its lower corner on the floor) and with what asset and turn. */
struct Placement
{
	int asset;
	float x, z, yaw;
};
std::vector<Placement> Placements()
{
	std::vector<Placement> out;
	for (int p = 0; p < kPlacements; ++p)
		out.push_back({p % kAssets, 2.f + (float)((p * 37) % 56), 2.f + (float)((p * 53) % 56), 0.3f * (float)p});
	return out;
}
Matrix4 PlacementMatrix(const Placement& p)
{
	const float c = std::cos(p.yaw), s = std::sin(p.yaw);
	return Matrix4(c, 0.f, -s, 0.f, 0.f, 1.f, 0.f, 0.f, s, 0.f, c, 0.f, p.x, kFloorTop, p.z, 1.f);
}
/** Body i: dropped from 2 to 4 units above the floor with a horizontal push. */
Vector3 BodyStart(int i) { return Vector3(6.f + (float)(i % 10) * 5.5f, kFloorTop + 2.f + (float)(i % 3), 6.f + (float)(i / 10) * 5.5f); }
Vector3 BodyPush(int i) { return Vector3((float)(i % 5) - 2.f, 0.f, (float)(i % 7) - 3.f); }

/** The block world with the floor: one entered region, loaded on this thread. */
struct FloorWorld
{
	FloorWorld()
	{
		world.SetUseAsyncLoadWorld(false);
		world.GetWorldInfo().ResetWorldName("kelm_bench_no_world");
		world.RegisterBlockTemplate(&stone);
		world.EnterWorld("", 32 * kSize, 0.f, 32 * kSize);
		for (int x = 0; x < kFloor; ++x)
			for (int z = 0; z < kFloor; ++z)
				world.SetBlockTemplateIdByIdx(x, kFloorRow, z, 1);
		world.SetAutoPhysics(true);
	}
	CBlockWorld world;
	BlockTemplate stone{1, BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID};
};

struct Assets
{
	Assets()
	{
		std::vector<Vector3> v;
		std::vector<uint16_t> idx;
		for (int k = 0; k < kAssets; ++k)
		{
			BumpMesh(k, v, idx);
			meshes.push_back(MakeAsset(("bump" + std::to_string(k) + ".x").c_str(), v, idx, Vector3(0.f, 0.f, 0.f), Vector3(4.f + k, 0.6f, 4.f + k)));
			vertices.push_back(v);
			indices.push_back(idx);
		}
		const std::vector<Vector3> corners = {Vector3(-0.3f, 0.f, -0.3f), Vector3(0.3f, 0.6f, 0.3f)};
		box = MakeAsset("box.x", corners, {0, 1, 0}, corners[0], corners[1]);
	}
	std::vector<ref_ptr<KelmXEntity>> meshes;
	std::vector<std::vector<Vector3>> vertices;
	std::vector<std::vector<uint16_t>> indices;
	ref_ptr<KelmXEntity> box;
};

Assets& SharedAssets()
{
	static Assets s_assets;
	return s_assets;
}

void BM_PhysicsWorld(benchmark::State& state)
{
	Assets& assets = SharedAssets();
	FloorWorld floor;
	CPhysicsWorld::SetBuiltInPlugin(&PhysicsBT_GetClassDesc);
	double lastY = 0.0;
	for (auto _ : state)
	{
		CPhysicsWorld world;
		world.SetBlockWorld(&floor.world);
		world.ResetPhysics();
		for (const Placement& p : Placements())
			world.CreateStaticMesh(assets.meshes[p.asset].get(), PlacementMatrix(p), 0);
		std::vector<std::unique_ptr<BenchBox>> boxes;
		for (int i = 0; i < kBodies; ++i)
		{
			boxes.push_back(std::make_unique<BenchBox>(assets.box.get()));
			const Vector3 at = BodyStart(i);
			boxes.back()->m_pos = DVector3(at.x, at.y, at.z);
			IKelmPhysicsActor* actor = world.CreateDynamicMesh(boxes.back().get());
			const Vector3 push = BodyPush(i);
			actor->SetLinearVelocity({push.x, push.y, push.z});
		}
		for (int s = 0; s < kSteps; ++s)
			world.StepSimulation(kStep);
		lastY = boxes.back()->m_pos.y;
	}
	CPhysicsWorld::SetBuiltInPlugin(nullptr);
	// the last body's height: both worlds should keep it on the floor
	state.counters["lastY"] = lastY;
}

void BM_BulletDirect(benchmark::State& state)
{
	Assets& assets = SharedAssets();
	float lastY = 0.f;
	for (auto _ : state)
	{
		auto config = std::make_unique<btDefaultCollisionConfiguration>();
		auto dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
		auto broadphase = std::make_unique<btDbvtBroadphase>();
		auto solver = std::make_unique<btSequentialImpulseConstraintSolver>();
		auto world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(), config.get());
		std::vector<std::unique_ptr<btCollisionShape>> shapes;
		std::vector<std::unique_ptr<btTriangleIndexVertexArray>> meshes;
		std::vector<std::unique_ptr<btDefaultMotionState>> states;
		std::vector<std::unique_ptr<btRigidBody>> bodies;
		auto add = [&](btCollisionShape* shape, const btTransform& at, btScalar mass, int group, int mask) {
			btVector3 inertia(0, 0, 0);
			if (mass != 0)
				shape->calculateLocalInertia(mass, inertia);
			states.emplace_back(new btDefaultMotionState(at));
			btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
			bodies.emplace_back(new btRigidBody(info));
			world->addRigidBody(bodies.back().get(), group, mask);
			return bodies.back().get();
		};
		// one shared triangle-mesh shape per asset
		std::vector<btCollisionShape*> meshShapes;
		for (int k = 0; k < kAssets; ++k)
		{
			btIndexedMesh part;
			part.m_numTriangles = (int)assets.indices[k].size() / 3;
			part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(assets.indices[k].data());
			part.m_triangleIndexStride = 6;
			part.m_numVertices = (int)assets.vertices[k].size();
			part.m_vertexBase = reinterpret_cast<const unsigned char*>(assets.vertices[k].data());
			part.m_vertexStride = sizeof(Vector3);
			meshes.emplace_back(new btTriangleIndexVertexArray());
			meshes.back()->addIndexedMesh(part, PHY_SHORT);
			shapes.emplace_back(new btBvhTriangleMeshShape(meshes.back().get(), true));
			meshShapes.push_back(shapes.back().get());
		}
		for (const Placement& p : Placements())
		{
			const Matrix4 m = PlacementMatrix(p);
			btMatrix3x3 basis(m.m[0][0], m.m[1][0], m.m[2][0], m.m[0][1], m.m[1][1], m.m[2][1], m.m[0][2], m.m[1][2], m.m[2][2]);
			add(meshShapes[p.asset], btTransform(basis, btVector3(m.m[3][0], m.m[3][1], m.m[3][2])), 0, 1, -1);
		}
		// one static box per floor block, made once
		shapes.emplace_back(new btBoxShape(btVector3(kSize * 0.5f, kSize * 0.5f, kSize * 0.5f)));
		btCollisionShape* cube = shapes.back().get();
		for (int x = 0; x < kFloor; ++x)
			for (int z = 0; z < kFloor; ++z)
				add(cube, btTransform(btQuaternion::getIdentity(), btVector3((x + 0.5f) * kSize, (kFloorRow + 0.5f) * kSize, (z + 0.5f) * kSize)), 0,
					1 << 15, 0x7fff);
		shapes.emplace_back(new btBoxShape(btVector3(0.3f, 0.3f, 0.3f)));
		btCollisionShape* boxShape = shapes.back().get();
		btRigidBody* last = nullptr;
		for (int i = 0; i < kBodies; ++i)
		{
			const Vector3 at = BodyStart(i);
			last = add(boxShape, btTransform(btQuaternion::getIdentity(), btVector3(at.x, at.y + 0.3f, at.z)), 1, 1, -1);
			const Vector3 push = BodyPush(i);
			last->setLinearVelocity(btVector3(push.x, push.y, push.z));
		}
		for (int s = 0; s < kSteps; ++s)
			world->stepSimulation(kStep, 1, kStep);
		lastY = last->getWorldTransform().getOrigin().y();
		for (auto& body : bodies)
			world->removeRigidBody(body.get());
	}
	state.counters["lastY"] = lastY;
}
} // namespace

// The machine may be shared: the medians of five interleaved runs are compared.
BENCHMARK(BM_PhysicsWorld)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BulletDirect)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_PhysicsWorld/iterations:1/repeats:5_median", "BM_BulletDirect/iterations:1/repeats:5_median", 1.25);
	benchmark::Shutdown();
	return 0;
}
