#pragma once

#include "math/Plane.h"
#include "math/Vector3.h"

#include <vector>

namespace KelmEngine
{
	class CShapeFrustum;

	/** The culling planes of portal rendering: an eye point and the planes in
	* force, first to last. A camera reloads it each frame with the six planes
	* of its object frustum; portal clipping adds and removes planes on top. */
	class CPortalFrustum
	{
	public:
		void setOrigin(const Vector3& vEye) { m_vOrigin = vEye; }
		const Vector3& getOrigin() const { return m_vOrigin; }

		/** Appends the frustum's six planes, the near plane's d increased by
		* fNearDistance; returns 6. */
		int AddFrustum(const CShapeFrustum* pFrustum, float fNearDistance);
		/** Drops every plane in force. */
		void RemoveAllExtraCullingPlanes() { m_planes.clear(); }

		int GetCullingPlaneCount() const { return (int)m_planes.size(); }
		const Plane& GetCullingPlane(int nIndex) const { return m_planes[nIndex]; }

	private:
		Vector3 m_vOrigin = Vector3(0.f, 0.f, 0.f);
		std::vector<Plane> m_planes;
	};
}
