#pragma once

#include "math/DVector3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector3.h"
#include "scene/object/RefObject.h"

namespace KelmEngine
{
	class CBaseCamera;
	class CShapeAABB;
	class CShapeOBB;
	class IBatchedElementDraw;
	class SceneState;

	/** Bounding shape kinds of scene objects. */
	enum ObjectShape
	{
		ObjectShape_Circle = 0,
		ObjectShape_Sphere = 1,
		ObjectShape_Rect = 2,
		ObjectShape_Box = 3,
	};

	/** The bounding-shape interface through which the scene culls, picks and
	* collides every object. Derived classes override the accessors (size,
	* radius, position, yaw); the tests here read them through their virtual
	* slots, so an override changes every test. The position is the centre of
	* the object's base; width runs along x, depth along z, height along y, and
	* the yaw turns about y. Culling works in render-offset coordinates (the
	* position minus the scene's render origin). */
	class IViewClippingObject : public IRefObject
	{
	public:
		/** The most vertices GetVerticesWithOrigin writes. */
		static constexpr int MaxBoundVertices = 8;

		virtual ObjectShape GetObjectShape() { return ObjectShape_Box; }
		virtual void SetObjectShape(ObjectShape shape) {}
		virtual void SetBoundingBox(float fWidth, float fHeight, float fDepth, float fFacing) {}
		virtual void GetBoundingBox(float* fWidth, float* fHeight, float* fDepth, float* fFacing);
		virtual void SetBoundRect(float fWidth, float fDepth, float fFacing) {}
		virtual void GetBoundRect(float* fWidth, float* fDepth, float* fFacing);
		virtual void SetRadius(float fRadius) {}
		virtual float GetRadius() { return 0.f; }

		/** Bounding vertices around the position. */
		virtual int GetVertices(Vector3* pVertices, int* nNumber);
		/** Bounding vertices around the render offset. */
		virtual int GetRenderVertices(Vector3* pVertices, int* nNumber);
		/** Writes up to MaxBoundVertices vertices of the shape around the origin; returns the count. */
		virtual int GetVerticesWithOrigin(const Vector3* vOrigin, Vector3* pVertices, int* nNumber);

		virtual DVector3 GetPosition();
		virtual void SetPosition(const DVector3& v) {}
		virtual void Rotate(float x, float y, float z) {}
		virtual void SetRotation(const Quaternion& quat) {}
		virtual void GetRotation(Quaternion* quat);
		virtual void SetScaling(float s) {}
		virtual float GetScaling() { return 1.f; }
		virtual Vector3 GetRenderOffset();
		virtual DVector3 GetObjectCenter();
		virtual void SetObjectCenter(const DVector3& v);
		virtual void GetFacing3D(Vector3* v);

		virtual float GetYaw() { return 0.f; }
		virtual void SetYaw(float fValue) {}
		virtual float GetPitch() { return 0.f; }
		virtual void SetPitch(float fValue) {}
		virtual float GetRoll() { return 0.f; }
		virtual void SetRoll(float fValue) {}
		virtual float GetHeight() { return 0.f; }
		virtual void SetHeight(float fHeight) {}
		virtual float GetWidth() { return 0.f; }
		virtual void SetWidth(float fWidth) {}
		virtual float GetDepth() { return 0.f; }
		virtual void SetDepth(float fDepth) {}
		virtual Vector3 GetNormal() { return Vector3(0.f, 1.f, 0.f); }
		virtual void SetNormal(const Vector3& pNormal) {}

		virtual void GetOBB(CShapeOBB* obb);
		virtual void GetAABB(CShapeAABB* aabb);
		virtual void SetAABB(const Vector3* vMin, const Vector3* vMax) {}
		virtual Vector3 GetLocalAABBCenter();
		virtual void SetTransform(Matrix4* pLocalTransform, const DVector3& pGlobalPos, float* pRotation) {}
		virtual void SetTransform(Matrix4* pLocalTransform) {}
		/** The yaw rotation with the render offset as translation. */
		virtual Matrix4* GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber = 0);
		/** The render matrix with the render origin added back. */
		virtual Matrix4* GetWorldTransform(Matrix4& pOut, int nRenderNumber = 0);

		/** Method 1 tests in the x-z plane, 0 precisely (boxes by their turned rectangle), others as spheres. */
		virtual bool TestCollisionSphere(const Vector3* pvCenter, float fRadius, uint8_t nTestMethod = 1);
		/** The bounding sphere against the camera's object frustum, no farther than fFarDist from its near plane. */
		virtual bool TestCollisionSphere(CBaseCamera* pCamera, float fFarDist);
		/** Whether the bounding sphere, swept along vSweepDir, enters the camera's shadow frustum. */
		virtual bool TestShadowSweptSphere(CBaseCamera* pCamera, const Vector3* pvSweepDir);
		/** The render vertices against the camera's object frustum. */
		virtual bool TestCollision(CBaseCamera* pCamera);
		virtual bool TestCollisionObject(IViewClippingObject* pObj);
		/** Ray against the bounding sphere; the distance is written only on a hit. */
		virtual bool TestCollisionRay(const Vector3& vPickRayOrig, const Vector3& vPickRayDir, float* fDistance);
		/** Penetration depth of the sphere; with bSolve the centre is pushed out of a box. */
		virtual float GetSphereCollisionDepth(Vector3* pvCenter, float fRadius, bool bSolveDepth = false);
		virtual float GetObjectCollisionDepth(IViewClippingObject* pObj);
		virtual float GetObjectToPointDistance(const Vector3* pPoint);

		/** The render vertices' outline on the scene state's drawer, in the ARGB colour. */
		virtual void DrawBoundingBox(SceneState* pSceneState, uint32_t color);
		virtual void DrawOcclusionObject(SceneState* pSceneState) {}
		/** The outline on the drawer in its default colour; nothing for null. */
		virtual void DebugDraw(IBatchedElementDraw* pDebugDraw);

	private:
		void DrawOutline(IBatchedElementDraw* pDraw, float r, float g, float b);
	};
}
