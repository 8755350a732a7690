#pragma once

#include "math/Plane.h"
#include "math/Vector3.h"

#include <memory>

namespace KelmEngine
{
	class CPortalNode;
	class CShapeAABB;
	class CShapeFrustum;
	class CShapeSphere;
	class IViewClippingObject;

	/** A culling plane; portal planes remember the portal whose edge or face made them. */
	class PCPlane
	{
	public:
		PCPlane() = default;
		explicit PCPlane(const Plane& plane) : m_plane(plane) {}
		/** Through the point with the normal. */
		PCPlane(const Vector3& vPoint, const Vector3& vNormal) : m_plane(vNormal, vPoint) {}
		PCPlane(const Vector3& p0, const Vector3& p1, const Vector3& p2) : m_plane(p0, p1, p2) {}

		void SetPlane(const Plane& plane)
		{
			m_plane = plane;
			m_pPortal = nullptr;
		}

		Plane m_plane;
		CPortalNode* m_pPortal = nullptr;
	};

	/** The planes that cull the scene seen from an eye: the camera's six
	* frustum planes at the back and, while the preparation walks through
	* portals, the planes of each portal at the front (innermost first).
	* Planes are recycled through a reservoir; both lists grow when full, so
	* portal planes never push out the camera's. Owns every plane. */
	class CPortalFrustum
	{
	public:
		CPortalFrustum();
		~CPortalFrustum();
		CPortalFrustum(const CPortalFrustum&) = delete;
		CPortalFrustum& operator=(const CPortalFrustum&) = delete;

		void setOrigin(const Vector3& vEye) { m_vOrigin = vEye; }
		const Vector3& getOrigin() const { return m_vOrigin; }
		/** Appends the six planes; the near plane moves back by fNearDistance. Returns 6. */
		int AddFrustum(const CShapeFrustum* pFrustum, float fNearDistance);
		bool AddCullingPlane(const Plane& plane, bool bAddToFront);
		/** Adds the planes the eye and the portal's edges span, and the portal's face, at the front; returns how many. */
		int AddPortalCullingPlanes(CPortalNode* pPortal, bool bReserved = false);
		void RemovePortalCullingPlanes(CPortalNode* pPortal);
		void RemoveAllExtraCullingPlanes();
		/** A plane from the reservoir, or a new zero plane. */
		PCPlane* getUnusedCullingPlane();

		bool isVisible(const CShapeAABB& box) const;
		bool isVisible(const CShapeSphere& sphere) const;
		/** Open, not made into planes yet, facing the eye (unless ignored) and not wholly behind a plane. */
		bool isVisible(CPortalNode* pPortal, bool bIgnoreDirection) const;
		/** 0 not visible (or an invalid box), 1 partly, 2 fully. */
		int getVisibility(const CShapeAABB& box) const;
		bool CanSeeObject(IViewClippingObject* pObject) const;
		bool CanSeeObject_PortalOnly(IViewClippingObject* pObject) const;
		/** The first nPartialCount planes need one vertex inside, the others all. */
		bool CanSeeObject_CompleteCull(IViewClippingObject* pObject, int nPartialCount) const;

		int GetActivePlaneCount() const;
		const PCPlane* GetActivePlane(int i) const;
		int GetReservoirCount() const;
		int GetCullingPlaneCount() const { return GetActivePlaneCount(); }
		/** Plane i in force, first to last (i within the count). */
		const Plane& GetCullingPlane(int i) const { return GetActivePlane(i)->m_plane; }

	private:
		struct Lists;
		/** Makes room for one more active plane. */
		void GrowActiveIfFull();
		void ReturnToReservoir(PCPlane* pPlane);
		/** Puts the plane through the three points, made by the portal, at the front. */
		void AddPortalPlane(CPortalNode* pPortal, const Vector3& p0, const Vector3& p1, const Vector3& p2);

		Vector3 m_vOrigin = Vector3(0.f, 0.f, 0.f);
		std::unique_ptr<Lists> m_lists;
	};
}
