#pragma once

#include "math/Matrix4.h"
#include "math/Vector3.h"

namespace KelmEngine
{
	class CShapeAABB;

	/** A viewing cone from an apex fitted around a set of boxes (for perspective shadow maps):
	 * its look-at matrix, half-angles and depth range in the cone's view space. */
	class CShapeCone
	{
	public:
		Vector3 direction;
		Vector3 apex;
		float fovy;
		float fovx;
		float fNear;
		float fFar;
		Matrix4 m_LookAt;

		/** Fits toward the given direction; boxes are transformed by P, then by the look-at matrix. */
		CShapeCone(const CShapeAABB* boxes, int count, const Matrix4* P, const Vector3* apex, const Vector3* direction);
		/** Fits toward the centre of the bounding sphere of the boxes transformed by P. */
		CShapeCone(const CShapeAABB* boxes, int count, const Matrix4* P, const Vector3* apex);
	};
}
