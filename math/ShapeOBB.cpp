/*
 * Implements an oriented box whose axes are rows 0 to 2 of mRot and whose corners lie at the
 * centre plus or minus each axis times its extent. The corner, edge and edge normal tables share
 * one numbering, so they must change together. The default constructor sets only mRot, so Create
 * or SetEmpty, or direct assignment, must fill the centre and extents before a query.
 */
#include "math/ShapeOBB.h"

#include <cmath>
#include "math/MatrixFunctions.h"
#include "math/Plane.h"
#include "math/ShapeAABB.h"

namespace KelmEngine
{
	namespace
	{
		// Corner signs along axes 0, 1, 2.
		const float kCornerSigns[8][3] = {
			{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
			{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1},
		};
		// Twelve pairs of indices into the corner order that ComputePoints writes.
		const unsigned int kEdges[24] = {0, 1, 1, 2, 2, 3, 3, 0, 7, 6, 6, 5, 5, 4, 4, 7, 1, 5, 6, 2, 3, 7, 4, 0};
		constexpr float A = 0.70710677f;
		// Entry i belongs to the edge at kEdges[2i] and kEdges[2i + 1]. Edge 1 joins corners 1 and
		// 2, which share +x and -z, so its normal is (A, 0, -A).
		const Vector3 kLocalEdgeNormals[12] = {
			Vector3(0, -A, -A), Vector3(A, 0, -A), Vector3(0, A, -A), Vector3(-A, 0, -A),
			Vector3(0, A, A), Vector3(A, 0, A), Vector3(0, -A, A), Vector3(-A, 0, A),
			Vector3(A, -A, 0), Vector3(A, A, 0), Vector3(-A, A, 0), Vector3(-A, -A, 0),
		};

		inline Vector3 Row(const Matrix4& M, int i) { return Vector3(M.m[i][0], M.m[i][1], M.m[i][2]); }
	}

	void CShapeOBB::Create(const CShapeAABB& aabb, const Matrix4& M)
	{
		mCenter = aabb.GetCenter() * M;
		mExtents = aabb.GetExtents();
		// The whole matrix is kept, translation included, while the extents stay unscaled; any
		// scale in M lives on in the length of the rows.
		mRot = M;
	}

	void CShapeOBB::SetEmpty()
	{
		mCenter = Vector3::ZERO;
		// Negative extents are what IsValid rejects; a zero extent still passes, so a flat box is
		// valid.
		mExtents = Vector3(-3.40282347e38f, -3.40282347e38f, -3.40282347e38f);
		mRot = Matrix4::IDENTITY;
	}

	bool CShapeOBB::IsValid() const { return !(mExtents.x < 0.f || mExtents.y < 0.f || mExtents.z < 0.f); }

	void CShapeOBB::Rotate(const Matrix4& M, CShapeOBB& out) const
	{
		out.mExtents = mExtents;
		out.mCenter = mCenter * M;
		// With row vectors the box's own rotation applies first and M second. A translation in M
		// has already moved the centre above.
		KelmMatrixMultiply(&out.mRot, &mRot, &M);
	}

	void CShapeOBB::GetRotatedExtents(Matrix4& out) const
	{
		out = mRot;
		out.m[0][0] = mExtents.x;
		out.m[1][1] = mExtents.y;
		out.m[2][2] = mExtents.z;
	}

	bool CShapeOBB::ContainsPoint(const Vector3& p) const
	{
		Vector3 v = p - mCenter;
		for (int i = 0; i < 3; ++i)
		{
			// The projection is a distance comparable with the extents only while the rows have
			// unit length.
			float proj = v.dotProduct(Row(mRot, i));
			if (!(proj > -mExtents[i] && proj < mExtents[i]))
				return false;
		}
		return true;
	}

	bool CShapeOBB::ComputePlanes(Plane* planes) const
	{
		if (!planes)
			return false;
		for (int i = 0; i < 3; ++i)
		{
			Vector3 axis = Row(mRot, i);
			Vector3 p = mCenter + axis * mExtents[i];
			// These normals point out of the box, unlike those of CShapeFrustum. Around the origin
			// with extent 2, both planes of an axis get d -2, so interior points have negative
			// distances.
			planes[2 * i].normal = axis;
			planes[2 * i].d = -axis.dotProduct(p);
			Vector3 q = mCenter - axis * mExtents[i];
			planes[2 * i + 1].normal = -axis;
			planes[2 * i + 1].d = axis.dotProduct(q);
		}
		return true;
	}

	bool CShapeOBB::ComputePoints(Vector3* pts) const
	{
		if (!pts)
			return false;
		Vector3 a0 = Row(mRot, 0) * mExtents.x;
		Vector3 a1 = Row(mRot, 1) * mExtents.y;
		Vector3 a2 = Row(mRot, 2) * mExtents.z;
		for (int k = 0; k < 8; ++k)
			pts[k] = mCenter + a0 * kCornerSigns[k][0] + a1 * kCornerSigns[k][1] + a2 * kCornerSigns[k][2];
		return true;
	}

	bool CShapeOBB::ComputeVertexNormals(Vector3* pts) const
	{
		if (!pts)
			return false;
		const float s = 0.57735026f;
		for (int k = 0; k < 8; ++k)
			pts[k] = Vector3(kCornerSigns[k][0] * s, kCornerSigns[k][1] * s, kCornerSigns[k][2] * s) * mRot;
		return true;
	}

	const unsigned int* CShapeOBB::GetEdges() { return kEdges; }

	const Vector3* CShapeOBB::GetLocalEdgeNormals() { return kLocalEdgeNormals; }

	void CShapeOBB::ComputeWorldEdgeNormal(unsigned int edgeIndex, Vector3& out) const
	{
		out = kLocalEdgeNormals[edgeIndex % 12] * mRot;
	}

	bool CShapeOBB::IsInside(const CShapeOBB& box) const
	{
		// Work in the containing box's frame: its axes and its centre. For an axis-aligned
		// container this is a plain translation by its centre.
		Matrix4 T = box.mRot;
		// mRot may still carry the translation given to Create, so the last column is reset and
		// the translation replaced by the centre before inverting.
		T.m[0][3] = T.m[1][3] = T.m[2][3] = 0.f;
		T.m[3][3] = 1.f;
		T.setTrans(box.mCenter);
		Matrix4 Tinv = T.inverse();
		Vector3 c = mCenter * Tinv;
		Matrix4 R;
		KelmMatrixMultiply(&R, &mRot, &Tinv);
		for (int j = 0; j < 3; ++j)
		{
			// The sum is this box's half-size along the container's axis j, so f is minus the room
			// left for the centre. Half-size 1 in extent 3 gives f -2, and the centre may lie from
			// -2 to 2, both ends included. A box too large makes f positive, and then no centre
			// passes.
			float f = std::fabs(R.m[0][j] * mExtents.x) + std::fabs(R.m[1][j] * mExtents.y) + std::fabs(R.m[2][j] * mExtents.z)
				- box.mExtents[j];
			if (c[j] < f || c[j] > -f)
				return false;
		}
		return true;
	}
}
