// Builds a triangle mesh from fuzzed counts, strides and index bytes (the
// arrays always as long as the description says), then casts rays at it and
// drops a box on it. Input: int16 vertex count, int16 triangle count, int8
// vertex stride, uint8 triangle stride, then vertex bytes and index bytes.
#include "physics/IKelmPhysics.h"
#include "plugins/physics/KelmPhysicsWorld.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace KelmEngine;

namespace
{
	/** count bytes taken from the input at pos (wrapping), zeros when it is exhausted. */
	std::vector<unsigned char> TakeBytes(const uint8_t* data, size_t size, size_t& pos, size_t count)
	{
		std::vector<unsigned char> out(count, 0);
		for (size_t i = 0; i < count && pos < size; ++i)
			out[i] = data[pos++];
		return out;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 6)
		return 0;
	int16_t vertexCount, triangleCount;
	std::memcpy(&vertexCount, data, 2);
	std::memcpy(&triangleCount, data + 2, 2);
	const int32_t vertexStride = (int8_t)data[4];
	const int32_t triangleStride = data[5];
	// Keep the arrays the description promises within a few hundred kilobytes.
	const int32_t vertices = std::min<int32_t>(vertexCount, 2048);
	const int32_t triangles = std::min<int32_t>(triangleCount, 2048);
	size_t pos = 6;
	const size_t vertexBytes = vertices > 0 && vertexStride > 0 ? (size_t)vertices * (size_t)vertexStride : 0;
	const size_t indexBytes = triangles > 0 ? (size_t)triangles * (triangleStride == 12 ? 12 : 6) : 0;
	std::vector<unsigned char> vertexData = TakeBytes(data, size, pos, vertexBytes);
	std::vector<unsigned char> indexData = TakeBytes(data, size, pos, indexBytes);

	// One world for every input: building a Bullet world is what costs most.
	static CKelmPhysicsWorld* s_world = []() {
		CKelmPhysicsWorld* w = new CKelmPhysicsWorld();
		w->InitPhysics();
		return w;
	}();
	CKelmPhysicsWorld* world = s_world;
	KelmPhysicsTriangleMeshDesc desc;
	desc.m_numVertices = vertices;
	desc.m_numTriangles = triangles;
	desc.m_vertexStride = vertexStride;
	desc.m_triangleStride = triangleStride;
	desc.m_vertexBase = vertexData.empty() ? nullptr : vertexData.data();
	desc.m_triangleIndexBase = indexData.empty() ? nullptr : indexData.data();
	IKelmPhysicsShape* shape = world->CreateTriangleMeshShape(desc);
	if (shape)
	{
		KelmPhysicsActorDesc meshActor;
		meshActor.m_pShape = shape;
		IKelmPhysicsActor* mesh = world->CreateActor(meshActor);
		if (mesh == nullptr)
			std::abort();
		KelmPhysicsSimpleShapeDesc boxShape;
		boxShape.m_sShape = "box";
		boxShape.m_halfExtents = {0.5f, 0.5f, 0.5f};
		KelmPhysicsActorDesc box;
		box.m_vPos = {0.f, 3.f, 0.f};
		box.m_mass = 1.f;
		box.m_pShape = world->CreateSimpleShape(boxShape);
		IKelmPhysicsActor* dropped = world->CreateActor(box);
		for (int i = 0; i < 3; ++i)
			world->StepSimulation(1.f / 60.f);
		for (int r = 0; r < 8; ++r)
		{
			RayCastHitResult hit;
			const float x = (float)(r % 4) - 1.5f;
			const float z = (float)(r / 4) - 0.5f;
			world->RaycastClosestShape({x, 100.f, z}, {0.f, -1.f, 0.f}, 0, hit, -1, -1.f);
			world->RaycastClosestShape({x, -100.f, z}, {0.f, 1.f, 0.f}, 0, hit, -1, -1.f);
		}
		world->ReleaseActor(dropped);
		world->ReleaseActor(mesh);
		world->ReleaseShape(box.m_pShape);
		world->ReleaseShape(shape);
	}
	return 0;
}
