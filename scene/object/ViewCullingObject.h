#pragma once

#include "math/ShapeAABB.h"
#include "math/ShapeOBB.h"
#include "scene/object/ViewClippingObject.h"

#include <memory>

namespace KelmEngine
{
	/** A stand-alone bounding shape an object hands to the scene's culling in
	* place of itself: a model-space box, a world transform and the world
	* position derived from them, with the world boxes built lazily. Call
	* SetTransform after SetAABB and whenever the owner moves. */
	class CViewCullingObject : public IViewClippingObject
	{
	public:
		CViewCullingObject();
		~CViewCullingObject() override;

		virtual int GetType() { return 0x800; }

		/** Stores the model-space corners; the world boxes follow at the next SetTransform. */
		void SetAABB(const Vector3* vMin, const Vector3* vMax) override;
		/** World transform = matrix (turned by the facing about y) moved to the position. */
		void SetTransform(Matrix4* pLocalTransform, const DVector3& pGlobalPos, float* pRotation) override;
		DVector3 GetPosition() override { return m_vPos; }
		void SetRadius(float fRadius) override;
		float GetRadius() override { return m_fRadius; }
		float GetWidth() override { return m_fSize; }
		float GetHeight() override { return m_fSize; }
		float GetDepth() override { return m_fSize; }
		Matrix4* GetWorldTransform(Matrix4& pOut, int nRenderNumber = 0) override;
		void GetAABB(CShapeAABB* aabb) override;
		void GetOBB(CShapeOBB* obb) override;
		/** The eight corners of the model-space box, relative to the render origin. */
		int GetRenderVertices(Vector3* pVertices, int* nNumber) override;

	private:
		Vector3 m_vMin;
		Vector3 m_vMax;
		std::unique_ptr<CShapeAABB> m_pAABB;
		DVector3 m_vPos;
		std::unique_ptr<CShapeOBB> m_pOBB;
		Matrix4 m_mxWorld;
		float m_fRadius;
		float m_fSize;
	};
}
