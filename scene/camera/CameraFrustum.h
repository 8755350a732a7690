#pragma once

#include "math/ShapeFrustum.h"

namespace KelmEngine
{
	/** The frustum a camera rebuilds each frame, with the position of its near
	* plane and the length of its axis, and two box tests that treat the far
	* side differently from the six-plane test: one replaces the far plane by a
	* distance from the near-plane centre (so far culling does not change as the
	* camera turns), the other accepts only boxes wholly before the far plane.
	* Boxes are in render-offset coordinates, like the frustum. */
	class CCameraFrustum : public CShapeFrustum
	{
	public:
		CCameraFrustum() = default;

		void UpdateFrustum(const Matrix4* matrix, bool bInverted = false, float fNear = 0.f, float fFar = 1.f) override;

		/** Near, side, bottom and top planes, then within the axis length of the near centre. */
		bool TestBox_sphere_far_plane(const CShapeAABB* box) const;
		/** 0 outside or crossing the far plane, 1 wholly inside, 2 crossing a side or the near plane. */
		int TestBoxInsideFarPlane(const CShapeAABB* box) const;

		float GetAxisLength() const { return m_fAxisLength; }
		const Vector3& GetNearCenter() const { return m_vNearCenter; }
		/** World x and z of the view circle's centre, and its radius. */
		float GetViewCenterX() const { return m_fViewCenterX; }
		float GetViewCenterZ() const { return m_fViewCenterZ; }
		float GetViewRadius() const { return m_fViewRadius; }

	private:
		/** Whether the box lies wholly behind plane i. */
		bool IsBehind(int i, const CShapeAABB* box) const;
		/** Whether the box lies wholly in front of plane i. */
		bool IsInFront(int i, const CShapeAABB* box) const;

		float m_fAxisLength = 0.f;
		Vector3 m_vNearCenter = Vector3(0.f, 0.f, 0.f);
		float m_fViewCenterX = 0.f;
		float m_fViewCenterZ = 0.f;
		float m_fViewRadius = 0.f;
	};
}
