/*
 * Derives bounding corners, boxes, matrices, collision tests and debug outlines from an object's
 * size, position, yaw and radius. Nothing is stored here; each call reads the virtual getters
 * again, so results follow the current state of the derived class. GetVertices and
 * GetRenderVertices differ only in the origin they pass to GetVerticesWithOrigin, and DrawOutline
 * consumes the render version. The point, sphere and ray tests use world coordinates, while the
 * camera tests use render offsets, so centres must not be passed from one group to the other.
 */
#include "scene/object/ViewClippingObject.h"

#include "math/MatrixFunctions.h"
#include "math/ShapeAABB.h"
#include "math/ShapeOBB.h"
#include "math/ShapeSphere.h"
#include "math/Color.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/draw/BatchedElementDraw.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		/** Four corners at the base, and four more at the top when fTop is given. */
		int WriteBoundVertices(const Vector3& o, float hx, float hz, const float* fTop, Vector3* pOut)
		{
			// The corners run around the rectangle, so neighbours in the array share an edge. With
			// hx 1 and hz 2 around zero they are (1, 0, 2), (-1, 0, 2), (-1, 0, -2) and (1, 0,
			// -2).
			pOut[0] = Vector3(o.x + hx, o.y, o.z + hz);
			pOut[1] = Vector3(o.x - hx, o.y, o.z + hz);
			pOut[2] = Vector3(o.x - hx, o.y, o.z - hz);
			pOut[3] = Vector3(o.x + hx, o.y, o.z - hz);
			if (fTop == nullptr)
				return 4;
			for (int i = 0; i < 4; ++i)
				pOut[i + 4] = Vector3(pOut[i].x, o.y + *fTop, pOut[i].z);
			return 8;
		}

		Vector3 RotateAboutY(const Vector3& v, float fAngle)
		{
			Matrix4 mx;
			KelmMatrixRotationY(&mx, fAngle);
			Vector3 out;
			KelmVec3TransformCoord(&out, &v, &mx);
			return out;
		}

		/** The length from a squared length, skipping the root for tiny values. */
		float ClipLengthFromSquared(float fLen2)
		{
			// At or below the threshold the squared value itself is returned, so a true length of
			// 0.002 comes back as 0.000004.
			return fLen2 > 1e-5f ? std::sqrt(fLen2) : fLen2;
		}
	}

	void IViewClippingObject::GetBoundingBox(float* fWidth, float* fHeight, float* fDepth, float* fFacing)
	{
		*fWidth = GetWidth();
		*fHeight = GetHeight();
		*fDepth = GetDepth();
		*fFacing = GetYaw();
	}

	void IViewClippingObject::GetBoundRect(float* fWidth, float* fDepth, float* fFacing)
	{
		*fWidth = GetWidth();
		*fDepth = GetDepth();
		*fFacing = GetYaw();
	}

	int IViewClippingObject::GetVertices(Vector3* pVertices, int* nNumber)
	{
		Vector3 vOrigin = GetPosition();
		return GetVerticesWithOrigin(&vOrigin, pVertices, nNumber);
	}

	int IViewClippingObject::GetRenderVertices(Vector3* pVertices, int* nNumber)
	{
		Vector3 vOrigin = GetRenderOffset();
		return GetVerticesWithOrigin(&vOrigin, pVertices, nNumber);
	}

	int IViewClippingObject::GetVerticesWithOrigin(const Vector3* vOrigin, Vector3* pVertices, int* nNumber)
	{
		// A radius of exactly zero marks a point object: one vertex is written, whatever the
		// width, height and depth say.
		const float r = GetRadius();
		int nCount = 1;
		if (r == 0.f)
			pVertices[0] = *vOrigin;
		else
		{
			switch (GetObjectShape())
			{
			case ObjectShape_Circle:
				nCount = WriteBoundVertices(*vOrigin, r, r, nullptr, pVertices);
				break;
			case ObjectShape_Sphere:
			{
				// The sphere's box stands on the origin instead of surrounding it: a radius of 1.5
				// puts the top 3 above.
				float fTop = 2.f * r;
				nCount = WriteBoundVertices(*vOrigin, r, r, &fTop, pVertices);
				break;
			}
			case ObjectShape_Rect:
			{
				float w, d, facing;
				GetBoundRect(&w, &d, &facing);
				nCount = WriteBoundVertices(*vOrigin, w * 0.5f, d * 0.5f, nullptr, pVertices);
				break;
			}
			default:
			{
				float w, h, d, facing;
				GetBoundingBox(&w, &h, &d, &facing);
				nCount = WriteBoundVertices(*vOrigin, w * 0.5f, d * 0.5f, &h, pVertices);
				break;
			}
			}
		}
		if (nNumber)
			*nNumber = nCount;
		return nCount;
	}

	DVector3 IViewClippingObject::GetPosition()
	{
		float w, d, facing;
		GetBoundRect(&w, &d, &facing);
		return DVector3(w * 0.5, d * 0.5, 0.0);
	}

	void IViewClippingObject::GetRotation(Quaternion* quat)
	{
		*quat = Quaternion(0.f, 0.f, 0.f, 1.f);
	}

	Vector3 IViewClippingObject::GetRenderOffset()
	{
		// Subtracting before the result narrows to float keeps small offsets far from the world
		// origin: 20000000.5 minus 20000000 gives 0.5, while both would round to the same float.
		return GetPosition() - IScene::GetInstance().GetRenderOrigin();
	}

	DVector3 IViewClippingObject::GetObjectCenter()
	{
		return GetPosition() + DVector3(GetLocalAABBCenter());
	}

	void IViewClippingObject::SetObjectCenter(const DVector3& v)
	{
		DVector3 vPos = v;
		// This reverses GetObjectCenter as long as GetLocalAABBCenter keeps its default of half
		// the height straight up.
		vPos.y -= GetHeight() * 0.5;
		SetPosition(vPos);
	}

	void IViewClippingObject::GetFacing3D(Vector3* v)
	{
		// Yaw zero faces along +x, and that case needs no matrix.
		float fYaw = GetYaw();
		*v = fYaw == 0.f ? Vector3(1.f, 0.f, 0.f) : RotateAboutY(Vector3(1.f, 0.f, 0.f), fYaw);
	}

	void IViewClippingObject::GetOBB(CShapeOBB* obb)
	{
		float w, h, d, facing;
		GetBoundingBox(&w, &h, &d, &facing);
		obb->mCenter = GetObjectCenter();
		obb->mExtents = Vector3(w * 0.5f, h * 0.5f, d * 0.5f);
		KelmMatrixRotationY(&obb->mRot, facing);
	}

	void IViewClippingObject::GetAABB(CShapeAABB* aabb)
	{
		float w, h, d, facing;
		GetBoundingBox(&w, &h, &d, &facing);
		aabb->SetCenterExtents(GetObjectCenter(), Vector3(w * 0.5f, h * 0.5f, d * 0.5f));
	}

	Vector3 IViewClippingObject::GetLocalAABBCenter()
	{
		return Vector3(0.f, GetHeight() * 0.5f, 0.f);
	}

	Matrix4* IViewClippingObject::GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber)
	{
		KelmMatrixRotationY(&mxWorld, GetYaw());
		mxWorld.setTrans(mxWorld.getTrans() + GetRenderOffset());
		return &mxWorld;
	}

	Matrix4* IViewClippingObject::GetWorldTransform(Matrix4& pOut, int nRenderNumber)
	{
		// The call is virtual, so a derived class that overrides GetRenderMatrix changes the world
		// transform as well.
		GetRenderMatrix(pOut, 0);
		pOut.setTrans(pOut.getTrans() + Vector3(IScene::GetInstance().GetRenderOrigin()));
		return &pOut;
	}

	bool IViewClippingObject::TestCollisionSphere(const Vector3* pvCenter, float fRadius, uint8_t nTestMethod)
	{
		const float r = GetRadius();
		if (nTestMethod == 1)
		{
			// Height is ignored and the base positions are compared. Squared values avoid a root,
			// and touching counts as a hit: radii 1 and 2 at a distance of 3 give 9 >= 9.
			DVector3 p = GetPosition();
			float dx = (float)(pvCenter->x - p.x);
			float dz = (float)(pvCenter->z - p.z);
			return (r + fRadius) * (r + fRadius) >= dx * dx + dz * dz;
		}
		Vector3 v = *pvCenter - Vector3(GetObjectCenter());
		bool bHit = (r + fRadius) * (r + fRadius) >= v.squaredLength();
		if (nTestMethod != 0)
			return bHit;
		// For method 0 the bounding spheres are a cheap first rejection, and the only part of the
		// test that looks at height.
		if (!bHit)
			return false;
		ObjectShape shape = GetObjectShape();
		if (shape == ObjectShape_Circle || shape == ObjectShape_Sphere)
			return true;
		if (shape != ObjectShape_Rect && shape != ObjectShape_Box)
			return false;
		float w, d, facing;
		GetBoundRect(&w, &d, &facing);
		// Turning the offset by the negative yaw brings it into the box's own frame, where the
		// sides lie along x and z. Growing the half sizes by the sphere's radius then leaves a
		// point test: width 4 and radius 1 accept x up to 3.
		v = RotateAboutY(v, -facing);
		return std::fabs(v.x) <= w * 0.5f + fRadius && std::fabs(v.z) <= d * 0.5f + fRadius;
	}

	bool IViewClippingObject::TestCollisionSphere(CBaseCamera* pCamera, float fFarDist)
	{
		const Vector3 vCenter = GetRenderOffset() + GetLocalAABBCenter();
		const float r = GetRadius();
		const Plane* planes = pCamera->GetObjectFrustum()->GetPlanes();
		// The first plane serves as the near plane, and its distance is also checked against
		// fFarDist. With radius 2 and fFarDist 100, distances from -2 to just under 102 pass.
		const float fNearDist = planes[0].getDistance(vCenter);
		if (!(fNearDist < fFarDist + r && fNearDist + r >= 0.f))
			return false;
		// The sphere fails only when it lies wholly behind one plane. One just outside a corner of
		// the frustum can still pass, so true means possibly visible.
		for (int i = 1; i < 6; ++i)
		{
			if (planes[i].getDistance(vCenter) < -r)
				return false;
		}
		return true;
	}

	bool IViewClippingObject::TestShadowSweptSphere(CBaseCamera* pCamera, const Vector3* pvSweepDir)
	{
		const CShapeSphere sphere(GetRenderOffset() + GetLocalAABBCenter(), GetRadius());
		return pCamera->GetShadowFrustum()->TestSweptSphere(&sphere, pvSweepDir);
	}

	bool IViewClippingObject::TestCollision(CBaseCamera* pCamera)
	{
		return pCamera->CanSeeObject(this);
	}

	bool IViewClippingObject::TestCollisionObject(IViewClippingObject* pObj)
	{
		// The other object is reduced to a sphere while this one keeps its shape, so swapping the
		// two can change the answer.
		Vector3 vCenter = pObj->GetPosition();
		return TestCollisionSphere(&vCenter, pObj->GetRadius(), 0);
	}

	bool IViewClippingObject::TestCollisionRay(const Vector3& vPickRayOrig, const Vector3& vPickRayDir, float* fDistance)
	{
		Vector3 dir = vPickRayDir;
		float fLen = dir.length();
		// A unit direction makes the quadratic's leading factor 1, which the discriminant below
		// relies on, and makes the root a distance. The check avoids dividing by zero.
		if (fLen > 1e-8f)
			dir = dir / fLen;
		const float r = GetRadius();
		Vector3 vCenter = Vector3(GetPosition()) + Vector3(0.f, r, 0.f);
		Vector3 v = vPickRayOrig - vCenter;
		float b = 2.f * dir.dotProduct(v);
		float c = v.squaredLength() - r * r;
		float disc = b * b - 4.f * c;
		if (disc < 0.f)
			return false;
		// For radius 1, base at zero and a ray from (0, 1, -5) along +z, b is -10, c is 24 and
		// disc is 4, so the roots are 4 and 6 and the distance is 4.
		float s = std::sqrt(disc);
		*fDistance = std::min(std::fabs((-b - s) * 0.5f), std::fabs((s - b) * 0.5f));
		return true;
	}

	float IViewClippingObject::GetSphereCollisionDepth(Vector3* pvCenter, float fRadius, bool bSolveDepth)
	{
		Vector3 p = GetPosition();
		Vector3 v = *pvCenter - p;
		// Round shapes return the sum of the radii minus the distance, which is negative when
		// there is a gap, and they leave the centre alone even with bSolveDepth.
		ObjectShape shape = GetObjectShape();
		if (shape == ObjectShape_Circle || shape == ObjectShape_Sphere)
			return GetRadius() + fRadius - ClipLengthFromSquared(v.squaredLength());
		if (shape != ObjectShape_Rect && shape != ObjectShape_Box)
			return 0.f;

		float w, d, facing;
		GetBoundRect(&w, &d, &facing);
		if (facing != 0.f)
			v = RotateAboutY(v, -facing);
		float hx = w * 0.5f;
		float hz = d * 0.5f;
		if (fRadius != 0.f)
		{
			// Growing the rectangle by the radius lets the sphere be treated as a point from here
			// on.
			hx += fRadius;
			hz += fRadius;
		}
		// These are the distances to the four sides, negative once the point is past one. With hx
		// 2.5, hz 3.5 and v at x 2, z 0, the smallest is 0.5, which becomes the depth. Height
		// plays no part.
		const float xPlus = hx - v.x, xMinus = hx + v.x;
		const float zPlus = hz - v.z, zMinus = hz + v.z;
		const float xMin = std::min(xPlus, xMinus);
		const float zMin = std::min(zPlus, zMinus);
		const float fDepth = std::min(xMin, zMin);
		if (bSolveDepth && fDepth > 0.f)
		{
			// The point leaves through the nearest side, the shortest way out; in the example x
			// moves from 2 to 2.5. Ties favour x and the positive side. The returned depth is the
			// one before the push.
			if (xMin <= zMin)
				v.x = xPlus <= xMinus ? hx : -hx;
			else
				v.z = zPlus <= zMinus ? hz : -hz;
			// The result has to be turned back to world axes before the position is added.
			if (facing != 0.f)
				v = RotateAboutY(v, facing);
			*pvCenter = p + v;
		}
		return fDepth;
	}

	float IViewClippingObject::GetObjectCollisionDepth(IViewClippingObject* pObj)
	{
		Vector3 vCenter = pObj->GetPosition();
		return GetSphereCollisionDepth(&vCenter, pObj->GetRadius(), false);
	}

	float IViewClippingObject::GetObjectToPointDistance(const Vector3* pPoint)
	{
		Vector3 v = Vector3(GetObjectCenter()) - *pPoint;
		// Measured to the surface of the bounding sphere, so a point inside gives a negative
		// value.
		return ClipLengthFromSquared(v.squaredLength()) - GetRadius();
	}

	void IViewClippingObject::DrawOutline(IBatchedElementDraw* pDraw, float r, float g, float b)
	{
		// The buffer has a fixed size, so an override of GetRenderVertices must not write more
		// than MaxBoundVertices.
		Vector3 v[MaxBoundVertices];
		int n = 0;
		GetRenderVertices(v, &n);
		KELMVECTOR3 points[MaxBoundVertices];
		int nLines = 0;
		if (n == 8 || n == 4)
		{
			for (int i = 0; i < n; ++i)
				points[i] = KELMVECTOR3{v[i].x, v[i].y, v[i].z};
			// Eight corners make the 12 edges of a box and four make the 4 sides of a rectangle.
			// Vertex counts other than 8, 4 and 1 draw nothing.
			nLines = n == 8 ? 12 : 4;
		}
		else if (n == 1)
		{
			// A point object draws as a small diamond marker.
			const Vector3& p = v[0];
			points[0] = KELMVECTOR3{p.x, p.y, p.z};
			points[1] = KELMVECTOR3{p.x + 0.1f, p.y + 0.1f, p.z};
			points[2] = KELMVECTOR3{p.x, p.y + 0.2f, p.z};
			points[3] = KELMVECTOR3{p.x - 0.1f, p.y + 0.1f, p.z};
			nLines = 4;
		}
		if (nLines > 0)
			pDraw->DrawPredefinedLines(points, nLines, KELMVECTOR3{r, g, b});
	}

	void IViewClippingObject::DrawBoundingBox(SceneState* pSceneState, uint32_t color)
	{
		// A missing scene state and a missing drawer both end in a silent return.
		CBatchedElementDraw* pDraw = pSceneState ? pSceneState->GetBatchedElementDrawer() : nullptr;
		if (pDraw == nullptr)
			return;
		LinearColor c(color);
		DrawOutline(pDraw, c.r, c.g, c.b);
	}

	void IViewClippingObject::DebugDraw(IBatchedElementDraw* pDebugDraw)
	{
		if (pDebugDraw == nullptr)
			return;
		KELMVECTOR3 c = pDebugDraw->GetDefaultColor();
		DrawOutline(pDebugDraw, c.x, c.y, c.z);
	}
}
