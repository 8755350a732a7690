/*
 * Turns a model-space box into a world matrix, a position and a radius, then serves culling from
 * those. SetTransform does this work and marks the two cached world boxes stale; GetAABB and
 * GetOBB rebuild their own cache at the next request and hand out a copy. SetAABB alone changes
 * neither the caches nor the radius, so they describe the old box until SetTransform runs.
 */
#include "scene/object/ViewCullingObject.h"

#include "math/MatrixFunctions.h"
#include "scene/IScene.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		/** The corners of the box with min n and max x, in the order the culling draws them. */
		void BoxCorners(const Vector3& n, const Vector3& x, Vector3* out)
		{
			// The bottom ring comes first, then the corner above each at index plus 4.
			out[0] = Vector3(n.x, n.y, n.z);
			out[1] = Vector3(n.x, n.y, x.z);
			out[2] = Vector3(x.x, n.y, x.z);
			out[3] = Vector3(x.x, n.y, n.z);
			out[4] = Vector3(n.x, x.y, n.z);
			out[5] = Vector3(n.x, x.y, x.z);
			out[6] = Vector3(x.x, x.y, x.z);
			out[7] = Vector3(x.x, x.y, n.z);
		}
	}

	CViewCullingObject::CViewCullingObject()
		: m_vMin(0.f, 0.f, 0.f), m_vMax(0.f, 0.f, 0.f), m_vPos(0.0, 0.0, 0.0), m_mxWorld(Matrix4::IDENTITY), m_fRadius(0.f), m_fSize(0.f)
	{
	}

	CViewCullingObject::~CViewCullingObject() = default;

	void CViewCullingObject::SetAABB(const Vector3* vMin, const Vector3* vMax)
	{
		m_vMin = *vMin;
		m_vMax = *vMax;
	}

	void CViewCullingObject::SetRadius(float fRadius)
	{
		m_fRadius = fRadius;
		// One size stands for width, height and depth, so the size getters describe a cube around
		// the sphere.
		m_fSize = 2.f * fRadius;
	}

	void CViewCullingObject::SetTransform(Matrix4* pLocalTransform, const DVector3& pGlobalPos, float* pRotation)
	{
		const float fFacing = pRotation ? *pRotation : 0.f;
		m_mxWorld = pLocalTransform ? *pLocalTransform : Matrix4::IDENTITY;
		if (fFacing != 0.f)
		{
			Matrix4 mxRot;
			KelmMatrixRotationY(&mxRot, fFacing);
			m_mxWorld = m_mxWorld * mxRot;
		}
		Vector3 vMin, vMax;
		KelmVec3TransformCoord(&vMin, &m_vMin, &m_mxWorld);
		KelmVec3TransformCoord(&vMax, &m_vMax, &m_mxWorld);
		m_vPos = DVector3((vMin + vMax) * 0.5f) + pGlobalPos;
		m_mxWorld.setTrans(Vector3(DVector3(m_mxWorld.getTrans()) + pGlobalPos));
		// The radius is half the diagonal of the transformed box. Corners (-1, 0, -1) and (1, 2,
		// 1) give a squared length of 12 and a radius of about 1.73.
		const float d2 = (vMax - vMin).squaredLength();
		SetRadius(d2 > 0.001f ? std::sqrt(d2) * 0.5f : d2);
		// GetObjectCenter adds half the height back, so the position is lowered by the same amount
		// to keep the true centre. This must follow SetRadius, which sets the height.
		m_vPos.y -= GetHeight() * 0.5;
		// A negative x extent is the stale mark that GetOBB checks.
		if (m_pOBB)
			m_pOBB->mExtents.x = -1.f;
		if (m_pAABB)
			m_pAABB->SetInvalid();
	}

	Matrix4* CViewCullingObject::GetWorldTransform(Matrix4& pOut, int nRenderNumber)
	{
		pOut = m_mxWorld;
		return &pOut;
	}

	void CViewCullingObject::GetAABB(CShapeAABB* aabb)
	{
		if (!m_pAABB)
			m_pAABB = std::make_unique<CShapeAABB>(Vector3(0.f, 0.f, 0.f), Vector3(-1e33f, -1e33f, -1e33f));
		if (!m_pAABB->IsValid())
		{
			Vector3 local[8], corners[8];
			// All eight corners are needed, since a turned box can reach past its transformed min
			// and max: a square of half size 1 turned by 45 degrees spans about 1.41 each way.
			BoxCorners(m_vMin, m_vMax, local);
			KelmVec3TransformCoordArray(corners, sizeof(Vector3), local, sizeof(Vector3), &m_mxWorld, 8);
			Vector3 lo = corners[0], hi = corners[0];
			for (const Vector3& c : corners)
			{
				for (int a = 0; a < 3; ++a)
				{
					lo[a] = std::min(lo[a], c[a]);
					hi[a] = std::max(hi[a], c[a]);
				}
			}
			m_pAABB->SetMinMax(lo, hi);
		}
		*aabb = *m_pAABB;
	}

	void CViewCullingObject::GetOBB(CShapeOBB* obb)
	{
		if (!m_pOBB)
		{
			m_pOBB = std::make_unique<CShapeOBB>();
			m_pOBB->mExtents.x = -1.f;
		}
		if (m_pOBB->mExtents.x < 0.f)
		{
			Matrix4 mxRot = m_mxWorld;
			float s[3];
			for (int r = 0; r < 3; ++r)
			{
				// Each row's length is the scale along one box axis. Dividing it out leaves a pure
				// rotation, and the scale goes into the extents: a half size of 1.5 at scale 2
				// becomes 3. A zero row is left undivided and gives a zero extent.
				s[r] = std::sqrt(mxRot.m[r][0] * mxRot.m[r][0] + mxRot.m[r][1] * mxRot.m[r][1] + mxRot.m[r][2] * mxRot.m[r][2]);
				if (s[r] > 0.f)
				{
					for (int c = 0; c < 3; ++c)
						mxRot.m[r][c] /= s[r];
				}
			}
			mxRot.setTrans(Vector3(0.f, 0.f, 0.f));
			const Vector3 vHalf = (m_vMax - m_vMin) * 0.5f;
			m_pOBB->mCenter = GetObjectCenter();
			m_pOBB->mExtents = Vector3(vHalf.x * s[0], vHalf.y * s[1], vHalf.z * s[2]);
			m_pOBB->mRot = mxRot;
		}
		*obb = *m_pOBB;
	}

	int CViewCullingObject::GetRenderVertices(Vector3* pVertices, int* nNumber)
	{
		// The render origin is taken off a copy, so the stored matrix stays in world coordinates
		// for the other getters.
		Matrix4 mx = m_mxWorld;
		mx.setTrans(Vector3(DVector3(mx.getTrans()) - IScene::GetInstance().GetRenderOrigin()));
		Vector3 local[8];
		BoxCorners(m_vMin, m_vMax, local);
		KelmVec3TransformCoordArray(pVertices, sizeof(Vector3), local, sizeof(Vector3), &mx, 8);
		if (nNumber)
			*nNumber = 8;
		return 8;
	}
}
