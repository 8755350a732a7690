/*
 * Builds small meshes by hand, some damaged on purpose, and checks what the mesh operations make
 * of them. The damaged tetrahedra are changed before computeTopology() links the half-edges,
 * because integrityCheck() judges the links that step leaves. Expected diagnostics are compared as
 * whole strings through CaptureLog.
 */
#include <gtest/gtest.h>

#include <functional>

#include "blockworld/autorig/Mesh.h"
#include "tests/blockworld/autorig/RigTestMeshes.h"

using namespace Pinocchio;
using RigTest::CaptureLog;

namespace
{
	Mesh builtTetrahedron()
	{
		Mesh m = RigTest::tetrahedron();
		m.computeTopology();
		return m;
	}

	Mesh twoTetrahedra()
	{
		Mesh m = RigTest::tetrahedron();
		const Mesh other = RigTest::tetrahedron(Vector3(5, 0, 0));
		for (const MeshVertex& v : other.m_Vertices)
			m.m_Vertices.push_back(v);
		for (MeshEdge e : other.m_Edges)
		{
			// The first tetrahedron holds vertices 0 to 3, so corner 2 of the second becomes 6.
			e.vertex += 4;
			m.m_Edges.push_back(e);
		}
		m.computeTopology();
		return m;
	}
} // namespace

struct IntegrityCase
{
	const char* name;
	std::function<Mesh()> make;
	bool passes;
	// Exact text integrityCheck() must write, empty when the mesh passes.
	const char* log;
};

TEST(RigMeshTest, IntegrityCheck)
{
	const IntegrityCase cases[] = {
		{"empty mesh", [] { return Mesh(); }, true, ""},
		{"half-edges without vertices",
			[] {
				Mesh m;
				m.m_Edges.resize(3);
				return m;
			},
			false, "Mesh integrity error: es == 0 in line 225\n"},
		{"tetrahedron", builtTetrahedron, true, ""},
		{"a removed face leaves a twin unset",
			[] {
				Mesh m = RigTest::tetrahedron();
				// Drops the last triangle, (1, 2, 3), so the sides 1-2, 2-3 and 3-1 each keep a
				// half-edge on one side only.
				m.m_Edges.resize(9);
				m.computeTopology();
				return m;
			},
			false, "Mesh integrity error: m_Edges[i].twin >= 0 && m_Edges[i].twin < es in line 240\n"},
		// Model files can carry broken triangle lists: the topology is left
		// unbuilt instead of reading outside the lists.
		{"half-edge count not a multiple of three",
			[] {
				Mesh m = RigTest::tetrahedron();
				// Eleven half-edges make three triangles and two loose corners. With no topology
				// built, the vertices have no edge set and fail first.
				m.m_Edges.resize(11);
				m.computeTopology();
				return m;
			},
			false, "Mesh integrity error: m_Vertices[i].edge >= 0 in line 233\n"},
		{"vertex index out of range",
			[] {
				Mesh m = RigTest::tetrahedron();
				m.m_Edges[4].vertex = 99;
				m.fixDupFaces(); // keeps the value it cannot renumber
				m.computeTopology();
				return m;
			},
			false, "Mesh integrity error: m_Vertices[i].edge >= 0 in line 233\n"},
		{"negative vertex index",
			[] {
				Mesh m = RigTest::tetrahedron();
				m.m_Edges[0].vertex = -5;
				m.computeTopology();
				return m;
			},
			false, "Mesh integrity error: m_Vertices[i].edge >= 0 in line 233\n"},
		{"two tetrahedra sharing one vertex",
			[] {
				Mesh m = RigTest::tetrahedron();
				RigTest::addVertex(m, Vector3(-1, 0, 0));
				RigTest::addVertex(m, Vector3(0, -1, 0));
				RigTest::addVertex(m, Vector3(0, 0, -1));
				// Both tetrahedra are closed, but vertex 0 now belongs to two separate fans of
				// three triangles. Going round it from one edge meets three of its six half-edges,
				// so the counts differ.
				RigTest::addTriangle(m, 0, 4, 5);
				RigTest::addTriangle(m, 0, 6, 4);
				RigTest::addTriangle(m, 0, 5, 6);
				RigTest::addTriangle(m, 4, 6, 5);
				m.computeTopology();
				return m;
			},
			false, "Mesh integrity error: count == edgeCount[i] && \"Non-manifold vertex found\" in line 270\n"},
	};
	for (const IntegrityCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Built before the log is captured, so messages from computeTopology() stay out of the
		// compared text.
		const Mesh m = c.make();
		CaptureLog log;
		EXPECT_EQ(m.integrityCheck(), c.passes);
		EXPECT_EQ(log.str(), c.log);
	}
}

TEST(RigMeshTest, DuplicateDirectedEdgeIsReported)
{
	Mesh m;
	for (int i = 0; i < 4; ++i)
		RigTest::addVertex(m, Vector3(i, i * i, 0));
	RigTest::addTriangle(m, 0, 1, 2);
	// Both triangles run along side 0-1 in the same direction. A neighbour with matching
	// orientation would run from 1 to 0.
	RigTest::addTriangle(m, 0, 1, 3);
	CaptureLog log;
	m.computeTopology();
	EXPECT_EQ(log.str(), "Error: duplicate edge detected: 1 to 0\n");
}

TEST(RigMeshTest, FixDupFacesPairsIdenticalTriangles)
{
	struct Case
	{
		// Counts the original, so 1 adds nothing.
		int copies;
		int trianglesLeft;
	};
	// Identical triangles cancel in pairs: three copies leave one, which makes 4 with the other
	// three faces, while four copies leave none and the result is 3.
	for (const Case c : {Case{1, 4}, Case{2, 3}, Case{3, 4}, Case{4, 3}})
	{
		SCOPED_TRACE(c.copies);
		Mesh m = RigTest::tetrahedron();
		// Extra copies of triangle (1, 2, 3), in other corner orders.
		for (int k = 1; k < c.copies; ++k)
			k % 2 ? RigTest::addTriangle(m, 3, 2, 1) : RigTest::addTriangle(m, 2, 3, 1);
		m.fixDupFaces();
		EXPECT_EQ(m.m_Edges.size(), size_t(3 * c.trianglesLeft));
	}
}

TEST(RigMeshTest, FixDupFacesDropsUnusedVertices)
{
	Mesh m;
	RigTest::addVertex(m, Vector3(9, 9, 9)); // used by no triangle
	const Mesh tet = RigTest::tetrahedron();
	for (MeshVertex v : tet.m_Vertices)
	{
		// A normal derived from the position shows whether the other vertex fields move along when
		// vertices are renumbered.
		v.normal = v.pos * 2.;
		m.m_Vertices.push_back(v);
	}
	for (MeshEdge e : tet.m_Edges)
	{
		// The unused vertex takes index 0, so the tetrahedron starts at 1 until fixDupFaces()
		// brings its corners back to 0 to 3.
		e.vertex += 1;
		m.m_Edges.push_back(e);
	}
	m.fixDupFaces();
	ASSERT_EQ(m.m_Vertices.size(), 4u);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(m.m_Vertices[i].pos, tet.m_Vertices[i].pos);
		EXPECT_EQ(m.m_Vertices[i].normal, tet.m_Vertices[i].pos * 2.);
	}
	for (size_t i = 0; i < m.m_Edges.size(); ++i)
		EXPECT_EQ(m.m_Edges[i].vertex, tet.m_Edges[i].vertex);
	m.computeTopology();
	EXPECT_TRUE(m.integrityCheck());
}

TEST(RigMeshTest, Connectivity)
{
	EXPECT_FALSE(Mesh().isConnected());
	EXPECT_TRUE(builtTetrahedron().isConnected());
	const Mesh two = twoTetrahedra();
	// Integrity is a local property: two closed parts pass it, and isConnected() has to tell them
	// apart.
	EXPECT_TRUE(two.integrityCheck());
	EXPECT_FALSE(two.isConnected());
}

TEST(RigMeshTest, NormalizeBoundingBoxOnce)
{
	Mesh m = RigTest::humanoid().surface();
	const Mesh original = m;
	m.normalizeBoundingBox();
	PRect<double, 3> box;
	for (const MeshVertex& v : m.m_Vertices)
		box |= PRect<double, 3>(v.pos);
	// The figure measures 18 by 19 by 4 units, so its height sets the scale, 0.9 / 19.
	EXPECT_NEAR(maxComponent(box.getSize()), 0.9, 1e-12);
	for (int i = 0; i < 3; ++i)
		EXPECT_NEAR(box.getCenter()[i], 0.5, 1e-12);
	for (size_t i = 0; i < m.m_Vertices.size(); ++i)
		EXPECT_NEAR(length(original.m_Vertices[i].pos * m.m_Scale + m.m_Offset - m.m_Vertices[i].pos), 0., 1e-12);

	// Normalising again must keep m_Scale and m_Offset relative to the original positions. If the
	// second call stored just its own correction, the mapping checked below would break.
	Mesh copy = m;
	copy.normalizeBoundingBox();
	m.normalizeBoundingBox();
	for (size_t i = 0; i < m.m_Vertices.size(); ++i)
	{
		EXPECT_EQ(m.m_Vertices[i].pos, copy.m_Vertices[i].pos);
		EXPECT_NEAR(length(original.m_Vertices[i].pos * m.m_Scale + m.m_Offset - m.m_Vertices[i].pos), 0., 1e-12);
	}
}

TEST(RigMeshTest, DegenerateInputsKeepFiniteValues)
{
	// All vertices at one point: no scale to apply.
	Mesh point;
	for (int i = 0; i < 3; ++i)
		RigTest::addVertex(point, Vector3(2, 3, 4));
	RigTest::addTriangle(point, 0, 1, 2);
	point.normalizeBoundingBox();
	EXPECT_EQ(point.m_Vertices[0].pos, Vector3(2, 3, 4));
	EXPECT_EQ(point.m_Scale, 1.);

	// A zero-area triangle adds nothing to the normals of its corners.
	Mesh tet = RigTest::tetrahedron();
	RigTest::addVertex(tet, Vector3(7, 7, 7));
	RigTest::addTriangle(tet, 4, 4, 4);
	tet.computeVertexNormals();
	EXPECT_EQ(tet.m_Vertices[4].normal, Vector3());
	// The faces at the origin have normals along -x, -y and -z, so the dot product is about -1.73.
	const Vector3 n0 = tet.m_Vertices[0].normal;
	EXPECT_NEAR(length(n0), 1., 1e-12);
	EXPECT_LT(dot(n0, Vector3(1, 1, 1)), 0.); // the corner at the origin points outwards
}

TEST(RigMeshTest, SegmentFunctions)
{
	const Vector3 p1(0, 0, 0), p2(2, 0, 0);
	struct Case
	{
		Vector3 v;
		double distSq;
		Vector3 projected;
	};
	// The nearest point is clamped to the ends: (3, 0, 2) goes to p2, which gives 1 + 4 = 5.
	const Case cases[] = {
		{Vector3(1, 1, 0), 1., Vector3(1, 0, 0)},
		{Vector3(-1, 1, 0), 2., p1},
		{Vector3(3, 0, 2), 5., p2},
		{Vector3(0.5, 0, 0), 0., Vector3(0.5, 0, 0)},
	};
	for (const Case& c : cases)
	{
		EXPECT_DOUBLE_EQ(distSqToSegment(c.v, p1, p2), c.distSq);
		EXPECT_EQ(projectToSegment(c.v, p1, p2), c.projected);
	}
}
