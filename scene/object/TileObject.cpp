/*
 * Stores a world position, a box relative to it, a yaw and a radius, and answers the bounding
 * queries from them. The size setters also choose the object shape, which GetVerticesWithOrigin
 * later reads to decide who writes the corners. Setters that change the box refresh the radius
 * from it, except SetRadius, which builds the box from the radius. World boxes are made on request
 * by adding the position to the local centre.
 */
#include "scene/object/TileObject.h"

#include "math/ShapeOBB.h"

namespace KelmEngine
{
	CTileObject::CTileObject()
		: m_vPos(0.0, 0.0, 0.0), m_aabb(Vector3(0.f, 0.f, 0.f), Vector3(0.f, 0.f, 0.f)), m_fYaw(0.f), m_fRadius(0.f)
	{
	}

	void CTileObject::SetBoundingBox(float fWidth, float fHeight, float fDepth, float fFacing)
	{
		SetObjectShape(ObjectShape_Box);
		// The centre sits half the height above the position, so the box stands on it: a height of
		// 2 gives a centre and extent of 1 and a span from 0 to 2.
		m_aabb.SetCenterExtents(Vector3(0.f, fHeight * 0.5f, 0.f), Vector3(fWidth * 0.5f, fHeight * 0.5f, fDepth * 0.5f));
		UpdateRadiusFromBox();
		m_fYaw = fFacing;
	}

	void CTileObject::GetBoundingBox(float* fWidth, float* fHeight, float* fDepth, float* fFacing)
	{
		*fWidth = GetWidth();
		*fHeight = GetHeight();
		*fDepth = GetDepth();
		*fFacing = m_fYaw;
	}

	void CTileObject::SetBoundRect(float fWidth, float fDepth, float fFacing)
	{
		SetObjectShape(ObjectShape_Rect);
		m_aabb.SetCenterExtents(Vector3(0.f, 0.f, 0.f), Vector3(fWidth * 0.5f, 0.f, fDepth * 0.5f));
		UpdateRadiusFromBox();
		m_fYaw = fFacing;
	}

	void CTileObject::GetBoundRect(float* fWidth, float* fDepth, float* fFacing)
	{
		*fWidth = GetWidth();
		*fDepth = GetDepth();
		*fFacing = m_fYaw;
	}

	void CTileObject::SetRadius(float fRadius)
	{
		SetObjectShape(ObjectShape_Sphere);
		m_aabb.SetCenterExtents(Vector3(0.f, fRadius, 0.f), Vector3(fRadius, fRadius, fRadius));
		// The radius is stored as given instead of being derived from the cube around the sphere.
		m_fRadius = fRadius;
	}

	void CTileObject::SetWidth(float fWidth)
	{
		SetObjectShape(ObjectShape_Box);
		m_aabb.SetWidth(fWidth);
		UpdateRadiusFromBox();
	}

	void CTileObject::SetHeight(float fHeight)
	{
		SetObjectShape(ObjectShape_Box);
		m_aabb.SetHeight(fHeight);
		// A new height moves the centre too, which keeps the bottom of the box at the position.
		Vector3 vCenter = m_aabb.GetCenter();
		vCenter.y = fHeight * 0.5f;
		m_aabb.SetCenter(vCenter);
		UpdateRadiusFromBox();
	}

	void CTileObject::SetDepth(float fDepth)
	{
		SetObjectShape(ObjectShape_Box);
		m_aabb.SetDepth(fDepth);
		UpdateRadiusFromBox();
	}

	void CTileObject::SetAABB(const Vector3* vMin, const Vector3* vMax)
	{
		// The shape kind and the yaw stay as they were.
		m_aabb.SetMinMax(*vMin, *vMax);
		UpdateRadiusFromBox();
	}

	void CTileObject::GetAABB(CShapeAABB* aabb)
	{
		aabb->SetCenterExtents(Vector3(m_vPos + DVector3(m_aabb.GetCenter())), m_aabb.GetExtents());
	}

	void CTileObject::GetOBB(CShapeOBB* obb)
	{
		obb->mCenter = GetObjectCenter();
		obb->mExtents = m_aabb.GetExtents();
		obb->mRot = Matrix4::IDENTITY;
	}

	DVector3 CTileObject::GetObjectCenter()
	{
		return m_vPos + DVector3(m_aabb.GetCenter());
	}

	void CTileObject::SetObjectCenter(const DVector3& v)
	{
		DVector3 vPos = v;
		// This reverses GetObjectCenter when the local centre is half the height straight above
		// the position, as SetBoundingBox and SetRadius leave it. A centre at y 5 with a y extent
		// of 1 puts the position at y 4.
		vPos.y -= m_aabb.GetExtents().y;
		SetPosition(vPos);
	}

	void CTileObject::SetYaw(float fFacing)
	{
		// An unchanged yaw skips the dirty mark.
		if (fFacing != m_fYaw)
		{
			m_fYaw = fFacing;
			SetGeometryDirty(true);
		}
	}

	int CTileObject::GetVerticesWithOrigin(const Vector3* vOrigin, Vector3* pVertices, int* nNumber)
	{
		if (GetObjectShape() != ObjectShape_Box || GetRadius() <= 0.f)
			return CBaseObject::GetVerticesWithOrigin(vOrigin, pVertices, nNumber);
		// Starting from the local centre keeps the offset of a box that SetAABB placed off the
		// position. The caller's array needs room for eight vertices: the bottom ring, then the
		// corner above each at index plus 4.
		const Vector3 c = *vOrigin + m_aabb.GetCenter();
		const Vector3& h = m_aabb.GetExtents();
		const float sx[4] = {1.f, -1.f, -1.f, 1.f};
		const float sz[4] = {1.f, 1.f, -1.f, -1.f};
		for (int i = 0; i < 4; ++i)
		{
			pVertices[i] = Vector3(c.x + sx[i] * h.x, c.y - h.y, c.z + sz[i] * h.z);
			pVertices[i + 4] = Vector3(c.x + sx[i] * h.x, c.y + h.y, c.z + sz[i] * h.z);
		}
		if (nNumber)
			*nNumber = 8;
		return 8;
	}
}
