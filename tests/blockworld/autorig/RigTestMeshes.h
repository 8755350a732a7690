#pragma once
// Small meshes and figures for the rigging tests and benchmarks: a
// tetrahedron, boxes and humanoid figures made of unit voxels whose outer
// faces share one lattice, so the surface is one closed manifold.

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blockworld/autorig/Debugging.h"
#include "blockworld/autorig/Mesh.h"
#include "blockworld/autorig/Skeleton.h"

namespace RigTest
{
	using Pinocchio::Mesh;
	using Pinocchio::Vector3;
	using Cell = std::array<int, 3>;

	inline void addTriangle(Mesh& m, int a, int b, int c)
	{
		for (int v : {a, b, c})
		{
			Pinocchio::MeshEdge e;
			e.vertex = v;
			m.m_Edges.push_back(e);
		}
	}

	inline void addVertex(Mesh& m, const Vector3& p)
	{
		Pinocchio::MeshVertex v;
		v.pos = p;
		m.m_Vertices.push_back(v);
	}

	// Outward-facing tetrahedron; `offset` shifts it.
	inline Mesh tetrahedron(const Vector3& offset = Vector3())
	{
		Mesh m;
		addVertex(m, offset + Vector3(0, 0, 0));
		addVertex(m, offset + Vector3(1, 0, 0));
		addVertex(m, offset + Vector3(0, 1, 0));
		addVertex(m, offset + Vector3(0, 0, 1));
		addTriangle(m, 0, 2, 1);
		addTriangle(m, 0, 1, 3);
		addTriangle(m, 0, 3, 2);
		addTriangle(m, 1, 2, 3);
		return m;
	}

	// A set of unit voxels and the closed surface around it.
	class VoxelFigure
	{
	public:
		// Adds the voxels of [lo, hi) on every axis, `scale` voxels per unit.
		void box(int x0, int y0, int z0, int x1, int y1, int z1)
		{
			for (int x = x0 * scale; x < x1 * scale; ++x)
				for (int y = y0 * scale; y < y1 * scale; ++y)
					for (int z = z0 * scale; z < z1 * scale; ++z)
						voxels.insert({x, y, z});
		}

		// Faces between a voxel and empty space, two triangles each, outward;
		// lattice points become vertices in first-use order.
		Mesh surface() const
		{
			Mesh m;
			std::map<Cell, int> index;
			auto vertex = [&](const Cell& p) {
				auto it = index.find(p);
				if (it != index.end())
					return it->second;
				const int i = static_cast<int>(m.m_Vertices.size());
				index.emplace(p, i);
				addVertex(m, Vector3(p[0], p[1], p[2]) / double(scale));
				return i;
			};
			for (const Cell& v : voxels)
				for (int axis = 0; axis < 3; ++axis)
					for (int side = 0; side < 2; ++side)
					{
						Cell n = v;
						n[axis] += side ? 1 : -1;
						if (voxels.count(n))
							continue;
						const int u = (axis + 1) % 3, w = (axis + 2) % 3;
						Cell c[4] = {v, v, v, v};
						for (Cell& k : c)
							k[axis] += side;
						c[1][u] += 1;
						c[2][u] += 1;
						c[2][w] += 1;
						c[3][w] += 1;
						// Vertices are made as the triangles first use them.
						static const int order[2][6] = {{0, 2, 1, 0, 3, 2}, {0, 1, 2, 0, 2, 3}};
						int q[6];
						for (int k = 0; k < 6; ++k)
							q[k] = vertex(c[order[side][k]]);
						addTriangle(m, q[0], q[1], q[2]);
						addTriangle(m, q[3], q[4], q[5]);
					}
			return m;
		}

		int scale = 1;
		std::set<Cell> voxels;
	};

	// A figure standing on y = 0, mirrored about x = 3, arms stretched along x.
	struct FigureShape
	{
		int legHeight = 8;
		int torsoHeight = 8;
		int armLength = 6;
		int headHeight = 3;
	};

	inline VoxelFigure humanoid(const FigureShape& s = FigureShape(), int scale = 1)
	{
		VoxelFigure f;
		f.scale = scale;
		const int hip = s.legHeight, neck = s.legHeight + s.torsoHeight;
		f.box(0, 0, 0, 2, hip, 2);                                     // left leg
		f.box(4, 0, 0, 6, hip, 2);                                     // right leg
		f.box(0, hip, -1, 6, neck, 3);                                 // torso
		f.box(-s.armLength, neck - 3, 0, 0, neck - 1, 2);              // left arm
		f.box(6, neck - 3, 0, 6 + s.armLength, neck - 1, 2);           // right arm
		f.box(2, neck, 0, 4, neck + s.headHeight, 2);                  // head
		return f;
	}

	struct JointSpot
	{
		const char* name;
		const char* parent;
		double x, y, z;
	};

	// The joints of `humanoid` in figure units.
	inline std::vector<JointSpot> humanoidJoints(const FigureShape& s = FigureShape())
	{
		const double hip = s.legHeight, neck = s.legHeight + s.torsoHeight, arm = neck - 2, a = s.armLength;
		return {
			{"Hips", "", 3, hip, 1},
			{"Chest", "Hips", 3, arm, 1},
			{"Head", "Chest", 3, neck + s.headHeight - 0.5, 1},
			{"LeftArm", "Chest", 0, arm, 1},
			{"LeftElbow", "LeftArm", -a / 2, arm, 1},
			{"LeftHand", "LeftElbow", -a + 0.5, arm, 1},
			{"RightArm", "Chest", 6, arm, 1},
			{"RightElbow", "RightArm", 6 + a / 2, arm, 1},
			{"RightHand", "RightElbow", 6 + a - 0.5, arm, 1},
			{"LeftUpLeg", "Hips", 1, hip, 1},
			{"LeftKnee", "LeftUpLeg", 1, hip / 2, 1},
			{"LeftFoot", "LeftKnee", 1, 0.5, 1},
			{"RightUpLeg", "Hips", 5, hip, 1},
			{"RightKnee", "RightUpLeg", 5, hip / 2, 1},
			{"RightFoot", "RightKnee", 5, 0.5, 1},
		};
	}

	// A complete skeleton whose joints are mapped into the normalised frame
	// of `templateMesh` (positions × m_Scale + m_Offset).
	inline Pinocchio::Skeleton templateSkeleton(const std::vector<JointSpot>& joints, const Mesh& templateMesh)
	{
		Pinocchio::Skeleton skel;
		for (const JointSpot& j : joints)
			skel.MakeJoint(j.name, Vector3(j.x, j.y, j.z) * templateMesh.m_Scale + templateMesh.m_Offset, j.parent);
		skel.MakeSymmetric();
		skel.InitCompressed();
		skel.MarkLabels();
		return skel;
	}

	// Builds the topology the way the engine's builder does.
	inline bool prepareTopology(Mesh& m)
	{
		m.fixDupFaces();
		m.computeTopology();
		return m.integrityCheck();
	}

	// Generalised winding number of a closed triangle mesh around p.
	inline double windingNumber(const Mesh& m, const Vector3& p)
	{
		double total = 0.;
		for (size_t f = 0; f + 2 < m.m_Edges.size(); f += 3)
		{
			const Vector3 a = m.m_Vertices[m.m_Edges[f].vertex].pos - p;
			const Vector3 b = m.m_Vertices[m.m_Edges[f + 1].vertex].pos - p;
			const Vector3 c = m.m_Vertices[m.m_Edges[f + 2].vertex].pos - p;
			const double la = Pinocchio::length(a), lb = Pinocchio::length(b), lc = Pinocchio::length(c);
			const double num = Pinocchio::dot(a, Pinocchio::cross(b, c));
			const double den = la * lb * lc + Pinocchio::dot(a, b) * lc + Pinocchio::dot(b, c) * la + Pinocchio::dot(c, a) * lb;
			total += 2. * std::atan2(num, den);
		}
		return total / (4. * M_PI);
	}

	// Points the diagnostic stream at a string for the life of the object.
	class CaptureLog
	{
	public:
		CaptureLog() : previous(Pinocchio::Debugging::outStream) { Pinocchio::Debugging::outStream = &text; }
		~CaptureLog() { Pinocchio::Debugging::outStream = previous; }
		std::string str() const { return text.str(); }

	private:
		std::ostream* previous;
		std::ostringstream text;
	};
} // namespace RigTest
