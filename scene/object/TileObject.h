#pragma once

#include "math/ShapeAABB.h"
#include "scene/object/BaseObject.h"

namespace KelmEngine
{
	/** The base of objects kept in the scene's tile tree: a world position (the
	* bottom centre), a box relative to it, a facing and a bounding radius. The
	* tile tree files the object; moving it does not re-file it. */
	class CTileObject : public CBaseObject
	{
	public:
		CTileObject();

		ATTRIBUTE_DEFINE_CLASS(CTileObject);
		int GetAttributeClassID() override { return IAttributeFields::GetAttributeClassID(); }
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CTileObject);

		bool IsTileObject() override { return true; }

		void SetBoundingBox(float fWidth, float fHeight, float fDepth, float fFacing) override;
		void GetBoundingBox(float* fWidth, float* fHeight, float* fDepth, float* fFacing) override;
		void SetBoundRect(float fWidth, float fDepth, float fFacing) override;
		void GetBoundRect(float* fWidth, float* fDepth, float* fFacing) override;
		void SetRadius(float fRadius) override;
		float GetRadius() override { return m_fRadius; }
		float GetWidth() override { return m_aabb.GetExtents().x * 2.f; }
		float GetHeight() override { return m_aabb.GetExtents().y * 2.f; }
		float GetDepth() override { return m_aabb.GetExtents().z * 2.f; }
		void SetWidth(float fWidth) override;
		void SetHeight(float fHeight) override;
		void SetDepth(float fDepth) override;
		DVector3 GetPosition() override { return m_vPos; }
		void SetPosition(const DVector3& v) override { m_vPos = v; }
		void SetAABB(const Vector3* vMin, const Vector3* vMax) override;
		Vector3 GetLocalAABBCenter() override { return m_aabb.GetCenter(); }
		void GetAABB(CShapeAABB* aabb) override;
		void GetOBB(CShapeOBB* obb) override;
		DVector3 GetObjectCenter() override;
		void SetObjectCenter(const DVector3& v) override;
		float GetYaw() override { return m_fYaw; }
		/** A changed facing marks the geometry dirty. */
		void SetYaw(float fFacing) override;
		int GetVerticesWithOrigin(const Vector3* vOrigin, Vector3* pVertices, int* nNumber) override;

	protected:
		void UpdateRadiusFromBox() { m_fRadius = m_aabb.GetRadius(); }

		DVector3 m_vPos;
		CShapeAABB m_aabb;
		float m_fYaw;
		float m_fRadius;
	};
}
