/*
 * Culls boxes, spheres, objects and portals against one ordered list of planes. Camera planes are
 * appended at the back, while a portal's planes are pushed to the front and tagged with their
 * portal, so they can be found and removed when the walk leaves it. Removed planes go to a
 * reservoir and are reused before new ones are allocated. The origin must be set before portal
 * planes are added or portals are tested for direction, since both measure from it.
 */
#include "scene/camera/PortalFrustum.h"

#include "math/ShapeAABB.h"
#include "math/ShapeFrustum.h"
#include "math/ShapeSphere.h"
#include "scene/graph/PortalNode.h"
#include "scene/object/ViewClippingObject.h"

#include <boost/circular_buffer.hpp>

namespace KelmEngine
{
	// Both rings start with room for 128 planes. A push into a full circular_buffer overwrites the
	// element at the other end, so each push is preceded by a check that enlarges the ring.
	struct CPortalFrustum::Lists
	{
		Lists() : active(128), reservoir(128) {}
		boost::circular_buffer<PCPlane*> active;
		boost::circular_buffer<PCPlane*> reservoir;
	};

	namespace
	{
		/** The object's render vertices; the count (0 when it has none). */
		int PortalObjectVertices(IViewClippingObject* pObject, Vector3* pVertices)
		{
			// The count goes in as the array's capacity and comes back as the number of vertices;
			// clamping it keeps the callers' loops inside their fixed arrays.
			int n = IViewClippingObject::MaxBoundVertices;
			pObject->GetRenderVertices(pVertices, &n);
			return n < 0 ? 0 : (n > IViewClippingObject::MaxBoundVertices ? IViewClippingObject::MaxBoundVertices : n);
		}

		// With no vertices this returns true, as nothing is found in front; a vertex exactly on
		// the plane counts as in front.
		bool AllVerticesBehind(const Plane& plane, const Vector3* pVertices, int n)
		{
			for (int i = 0; i < n; ++i)
			{
				if (plane.getDistance(pVertices[i]) >= 0.f)
					return false;
			}
			return true;
		}

		bool AnyVertexBehind(const Plane& plane, const Vector3* pVertices, int n)
		{
			for (int i = 0; i < n; ++i)
			{
				if (plane.getDistance(pVertices[i]) < 0.f)
					return true;
			}
			return false;
		}
	}

	CPortalFrustum::CPortalFrustum() : m_lists(std::make_unique<Lists>())
	{
	}

	CPortalFrustum::~CPortalFrustum()
	{
		// A plane is in one of the two lists at a time, so deleting the contents of both frees
		// each plane once.
		for (PCPlane* p : m_lists->active)
			delete p;
		for (PCPlane* p : m_lists->reservoir)
			delete p;
	}

	void CPortalFrustum::GrowActiveIfFull()
	{
		// Without this, push_back on a full ring would drop the front plane and push_front the
		// back one, and the pointer would be lost. Capacity goes from 128 to 256, then 512.
		if (m_lists->active.full())
			m_lists->active.set_capacity(m_lists->active.capacity() * 2);
	}

	void CPortalFrustum::ReturnToReservoir(PCPlane* pPlane)
	{
		if (m_lists->reservoir.full())
			m_lists->reservoir.set_capacity(m_lists->reservoir.capacity() * 2);
		m_lists->reservoir.push_front(pPlane);
	}

	PCPlane* CPortalFrustum::getUnusedCullingPlane()
	{
		if (m_lists->reservoir.empty())
			return new PCPlane();
		// A reused plane still holds its former equation and portal, so the caller has to set
		// both; SetPlane does so by clearing the portal.
		PCPlane* p = m_lists->reservoir.front();
		m_lists->reservoir.pop_front();
		return p;
	}

	int CPortalFrustum::AddFrustum(const CShapeFrustum* pFrustum, float fNearDistance)
	{
		for (int i = 0; i < 6; ++i)
		{
			PCPlane* p = getUnusedCullingPlane();
			p->SetPlane(pFrustum->GetPlane(i));
			// Plane 0 is the near plane. Raising d adds to the distance measured for a point, so
			// with fNearDistance 5 a point 2 behind the original plane now measures 3 and passes.
			if (i == 0)
				p->m_plane.d += fNearDistance;
			GrowActiveIfFull();
			m_lists->active.push_back(p);
		}
		return 6;
	}

	bool CPortalFrustum::AddCullingPlane(const Plane& plane, bool bAddToFront)
	{
		PCPlane* p = getUnusedCullingPlane();
		p->SetPlane(plane);
		GrowActiveIfFull();
		if (bAddToFront)
			m_lists->active.push_front(p);
		else
			m_lists->active.push_back(p);
		return true;
	}

	void CPortalFrustum::AddPortalPlane(CPortalNode* pPortal, const Vector3& p0, const Vector3& p1, const Vector3& p2)
	{
		PCPlane* p = getUnusedCullingPlane();
		p->m_plane.redefine(p0, p1, p2);
		p->m_pPortal = pPortal;
		GrowActiveIfFull();
		m_lists->active.push_front(p);
	}

	int CPortalFrustum::AddPortalCullingPlanes(CPortalNode* pPortal, bool)
	{
		if (pPortal == nullptr)
			return 0;
		// Positive when the portal's direction points away from the eye. The sign decides the
		// corner order below, because swapping two points flips a plane's normal and the planes
		// must face the same way from either side of the portal.
		const float e = (pPortal->getDerivedCP() - m_vOrigin).dotProduct(pPortal->getDerivedDirection());
		int nAdded = 0;
		for (int j = 0; j < 4; ++j)
		{
			const Vector3& a = pPortal->getDerivedCorner(j);
			const Vector3& b = pPortal->getDerivedCorner((j + 1) % 4);
			bool bHidden = false;
			// An edge with both corners behind one active plane cannot be seen and needs no plane
			// of its own. The list already includes planes added for earlier edges of this portal.
			for (const PCPlane* p : m_lists->active)
			{
				if (p->m_plane.getSide(a) == Plane::NEGATIVE_SIDE && p->m_plane.getSide(b) == Plane::NEGATIVE_SIDE)
				{
					bHidden = true;
					break;
				}
			}
			if (bHidden)
				continue;
			if (e > 0.f)
				AddPortalPlane(pPortal, m_vOrigin, a, b);
			else
				AddPortalPlane(pPortal, m_vOrigin, b, a);
			++nAdded;
		}
		// With all four edges hidden the face plane is left out too; otherwise the result is
		// between 2 and 5.
		if (nAdded == 0)
			return 0;
		const Vector3& c0 = pPortal->getDerivedCorner(0);
		const Vector3& c1 = pPortal->getDerivedCorner(1);
		const Vector3& c2 = pPortal->getDerivedCorner(2);
		if (e > 0.f)
			AddPortalPlane(pPortal, c2, c0, c1);
		else
			AddPortalPlane(pPortal, c2, c1, c0);
		return nAdded + 1;
	}

	void CPortalFrustum::RemovePortalCullingPlanes(CPortalNode* pPortal)
	{
		boost::circular_buffer<PCPlane*>& active = m_lists->active;
		for (auto it = active.begin(); it != active.end();)
		{
			if ((*it)->m_pPortal == pPortal)
			{
				// The pointer is handed to the reservoir before erase drops it from the ring;
				// erase returns the next position, so the loop advances only when nothing was
				// removed.
				ReturnToReservoir(*it);
				it = active.erase(it);
			}
			else
				++it;
		}
	}

	void CPortalFrustum::RemoveAllExtraCullingPlanes()
	{
		// This empties the whole list, the camera's frustum planes included, so AddFrustum must be
		// called again before culling has an effect.
		for (PCPlane* p : m_lists->active)
			ReturnToReservoir(p);
		m_lists->active.clear();
	}

	bool CPortalFrustum::isVisible(const CShapeAABB& box) const
	{
		for (const PCPlane* p : m_lists->active)
		{
			// One plane with the box wholly behind it is enough to hide it. A box outside the
			// volume near a corner may be behind no single plane and still count as visible.
			if (p->m_plane.getSide(box.GetCenter(), box.GetExtents()) == Plane::NEGATIVE_SIDE)
				return false;
		}
		return true;
	}

	bool CPortalFrustum::isVisible(const CShapeSphere& sphere) const
	{
		for (const PCPlane* p : m_lists->active)
		{
			// With radius 2, a centre at distance -3 is hidden, while one at -1.5 still reaches
			// across the plane and is kept.
			if (p->m_plane.getDistance(sphere.GetCenter()) < -sphere.GetRadius())
				return false;
		}
		return true;
	}

	bool CPortalFrustum::isVisible(CPortalNode* pPortal, bool bIgnoreDirection) const
	{
		if (pPortal == nullptr || !pPortal->IsOpen())
			return false;
		// With no planes in force an open portal is visible whatever its direction.
		if (m_lists->active.empty())
			return true;
		for (const PCPlane* p : m_lists->active)
		{
			// A portal whose planes are already active has been entered; refusing it here keeps a
			// walk from passing through it again.
			if (p->m_pPortal == pPortal)
				return false;
		}
		if (!bIgnoreDirection && (pPortal->getDerivedCP() - m_vOrigin).dotProduct(pPortal->getDerivedDirection()) > 0.f)
			return false;
		for (const PCPlane* p : m_lists->active)
		{
			bool bAllBehind = true;
			for (int i = 0; i < 4 && bAllBehind; ++i)
				bAllBehind = p->m_plane.getSide(pPortal->getDerivedCorner(i)) == Plane::NEGATIVE_SIDE;
			if (bAllBehind)
				return false;
		}
		return true;
	}

	int CPortalFrustum::getVisibility(const CShapeAABB& box) const
	{
		if (!box.IsValid())
			return 0;
		bool bCut = false;
		for (const PCPlane* p : m_lists->active)
		{
			const Plane::Side side = p->m_plane.getSide(box.GetCenter(), box.GetExtents());
			if (side == Plane::NEGATIVE_SIDE)
				return 0;
			if (side == Plane::BOTH_SIDE)
				bCut = true;
		}
		return bCut ? 1 : 2;
	}

	bool CPortalFrustum::CanSeeObject(IViewClippingObject* pObject) const
	{
		if (m_lists->active.empty())
			return true;
		Vector3 v[IViewClippingObject::MaxBoundVertices];
		const int n = PortalObjectVertices(pObject, v);
		if (n == 0)
			return false;
		for (const PCPlane* p : m_lists->active)
		{
			if (AllVerticesBehind(p->m_plane, v, n))
				return false;
		}
		return true;
	}

	bool CPortalFrustum::CanSeeObject_PortalOnly(IViewClippingObject* pObject) const
	{
		// Relies on portal planes standing at the front: if the first plane has no portal, there
		// is nothing to test.
		if (m_lists->active.empty() || m_lists->active.front()->m_pPortal == nullptr)
			return true;
		Vector3 v[IViewClippingObject::MaxBoundVertices];
		const int n = PortalObjectVertices(pObject, v);
		if (n == 0)
			return false;
		for (const PCPlane* p : m_lists->active)
		{
			if (p->m_pPortal == nullptr)
				break;
			if (AllVerticesBehind(p->m_plane, v, n))
				return false;
		}
		return true;
	}

	bool CPortalFrustum::CanSeeObject_CompleteCull(IViewClippingObject* pObject, int nPartialCount) const
	{
		if (m_lists->active.empty())
			return true;
		Vector3 v[IViewClippingObject::MaxBoundVertices];
		const int n = PortalObjectVertices(pObject, v);
		int i = 0;
		for (const PCPlane* p : m_lists->active)
		{
			// With nPartialCount 5, planes 0 to 4 hide the object only if all its vertices are
			// behind, and from plane 5 on a single vertex behind is enough. An object without
			// vertices fails at a partial plane but passes the others.
			if (i++ < nPartialCount ? (n == 0 || AllVerticesBehind(p->m_plane, v, n)) : AnyVertexBehind(p->m_plane, v, n))
				return false;
		}
		return true;
	}

	int CPortalFrustum::GetActivePlaneCount() const
	{
		return (int)m_lists->active.size();
	}

	const PCPlane* CPortalFrustum::GetActivePlane(int i) const
	{
		return i >= 0 && i < (int)m_lists->active.size() ? m_lists->active[i] : nullptr;
	}

	int CPortalFrustum::GetReservoirCount() const
	{
		return (int)m_lists->reservoir.size();
	}
}
