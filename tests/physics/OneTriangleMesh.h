/*
 * Describes one in-memory triangle for physics tests.
 */
#pragma once
// The smallest triangle mesh: one upward-facing triangle at y = 0.
#include "physics/IKelmPhysics.h"

#include <cstdint>

namespace KelmTest
{
	struct OneTriangleMesh
	{
		float vertices[9] = {0.f, 0.f, 0.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f};
		uint16_t indices[3] = {0, 1, 2};

		KelmEngine::KelmPhysicsTriangleMeshDesc Desc() const
		{
			KelmEngine::KelmPhysicsTriangleMeshDesc desc;
			desc.m_numVertices = 3;
			desc.m_numTriangles = 1;
			// Both bases refer to arrays inside this object, so it must outlive the use of the
			// descriptor.
			desc.m_vertexBase = vertices;
			desc.m_triangleIndexBase = indices;
			return desc;
		}
	};
}
