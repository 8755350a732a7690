#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"

namespace KelmEngine
{
	class CShapeAABB;
	class Plane;

	/** Oriented bounding box: centre, half extents and a matrix whose rows 0..2 are the box's axes. */
	class CShapeOBB
	{
	public:
		Vector3 mCenter;
		Vector3 mExtents;
		Matrix4 mRot;

		CShapeOBB() : mRot(Matrix4::IDENTITY) {}
		CShapeOBB(const Vector3& center, const Vector3& extents, const Matrix4& rot) : mCenter(center), mExtents(extents), mRot(rot) {}
		CShapeOBB(const CShapeAABB& aabb, const Matrix4& M) { Create(aabb, M); }

		void Create(const CShapeAABB& aabb, const Matrix4& M);
		void SetEmpty();
		bool IsValid() const;
		void Rotate(const Matrix4& M, CShapeOBB& out) const;
		void GetRotatedExtents(Matrix4& out) const;
		/** Strictly inside on every axis. */
		bool ContainsPoint(const Vector3& p) const;
		bool ComputePlanes(Plane* planes) const;
		bool ComputePoints(Vector3* pts) const;
		bool ComputeVertexNormals(Vector3* pts) const;
		static const unsigned int* GetEdges();
		static const Vector3* GetLocalEdgeNormals();
		void ComputeWorldEdgeNormal(unsigned int edgeIndex, Vector3& out) const;
		/** Whether this box lies inside `box`, seen as axis-aligned about its centre. */
		bool IsInside(const CShapeOBB& box) const;

		const Vector3& GetCenter() const { return mCenter; }
		const Vector3& GetExtents() const { return mExtents; }
		const Matrix4& GetRot() const { return mRot; }
	};
}
