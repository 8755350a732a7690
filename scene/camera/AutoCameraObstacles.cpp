#include "math/MatrixFunctions.h"
#include "scene/IScene.h"
#include "scene/ISceneBlockWorld.h"
#include "scene/camera/AutoCamera.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		constexpr float kNoTerrainDepth = -0.0001f;
		/** Template attributes of the blocks that stop the camera (solid, blocks camera). */
		constexpr uint32_t kCameraBlockFlags = ISceneBlockWorld::kAttSolid | ISceneBlockWorld::kAttBlockCamera;
		constexpr double kBlockSize = ISceneBlockWorld::kBlockSize;
		/** How far the eye keeps from a block face it was pushed from. */
		constexpr double kFaceMargin = 0.15 * kBlockSize;
		constexpr uint8_t kSunLight = 15;

		/** Whether the block holding the world position stops the camera; heights outside
		* the grid count as solid when outsideIsSolid. */
		bool IsCameraBlock(ISceneBlockWorld& world, int x, int y, int z, bool outsideIsSolid)
		{
			if (y < 0 || y > 255 || x < 0 || z < 0 || x > 0xFFFF || z > 0xFFFF)
				return outsideIsSolid;
			uint32_t flags = 0;
			float height = 0.f;
			return world.GetBlockTemplateInfo((uint16_t)x, (uint16_t)y, (uint16_t)z, flags, height) && (flags & kCameraBlockFlags) != 0;
		}

		void BlockOf(ISceneBlockWorld& world, const DVector3& v, uint16_t& x, uint16_t& y, uint16_t& z)
		{
			world.ConvertToBlockIndex((float)v.x, (float)v.y, (float)v.z, x, y, z);
		}
	}

	double CAutoCamera::AvoidBlocks(CBaseObject* pCharacter, const Vector3& D, double dRayLength, DVector3& vFinalEye, DVector3& vFinalLookAt,
		double& dGlideSpeed, bool& bShow, bool& bSkipTerrain, double& dHit)
	{
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		float fHit = 0.f;
		int nSide = -1;
		if (!world.PickBlock(Vector3(vFinalLookAt), D, (float)dRayLength, kCameraBlockFlags, fHit, nSide) || dRayLength < fHit)
			return 0.0;
		// Outdoors a block on the ray (a roof) need not pull the eye in: the eye may stay
		// where it is when it is in the open and sunlit, and a block lies behind it.
		if (!m_bCloseView && m_bIgnoreEyeBlockCollisionInSunlight)
		{
			uint16_t ex, ey, ez, lx, ly, lz;
			BlockOf(world, vFinalEye, ex, ey, ez);
			BlockOf(world, vFinalLookAt, lx, ly, lz);
			if (!IsCameraBlock(world, ex, ey, ez, false) && world.GetBlockSunLight(ex, ey, ez) >= kSunLight - 2 &&
				world.GetBlockSunLight(lx, ly, lz) >= kSunLight)
			{
				float fBack = 0.f;
				int nBackSide = -1;
				if (world.PickBlock(Vector3(vFinalEye), -D, (float)dRayLength, kCameraBlockFlags, fBack, nBackSide) && fBack > kFaceMargin)
					return kFaceMargin + dRayLength - fBack;
			}
		}
		dHit = fHit;
		if (dHit < 0.01)
		{
			const DVector3 vOldLookAt = vFinalLookAt;
			vFinalLookAt = vFinalLookAt - DVector3(D);
			vFinalEye = vOldLookAt;
		}
		else
			vFinalEye = vFinalLookAt + DVector3(D) * dHit;
		// A block within the face margin leaves no room for the eye: it sits at the
		// character's head (the close view) and the character fades out, as it does for any
		// block closer than three blocks. The eye keeps 0.01 off the face it met, or it would
		// lie on the face, as much in the block as outside it.
		if (dHit < 0.01 || dHit < kFaceMargin)
		{
			if (dHit >= 0.01)
				vFinalEye = vFinalLookAt + DVector3(D) * (dHit - 0.01);
			dGlideSpeed = 5.0 * m_fFollowSpeed;
			m_bCloseView = true;
			bShow = false;
		}
		if (dHit < 3.0 * kBlockSize)
			bShow = false;
		if (pCharacter != nullptr)
		{
			// a character below the terrain (in a cave, or over a hole) leaves the terrain out of the lift
			const DVector3 p = pCharacter->GetPosition();
			IScene& scene = IScene::GetInstance();
			if (scene.GetTerrainElevation((float)p.x, (float)p.z) > p.y + 0.5 || scene.IsTerrainHole((float)p.x, (float)p.z))
				bSkipTerrain = true;
		}
		if (!m_bCloseView && nSide >= 0 && nSide <= 5)
		{
			// Off the face the ray met by the face margin, along the face's normal. Moved back
			// along the ray instead, a ray that grazes the face (the ground under a low camera)
			// would take the eye far back toward the look-at point, or past it, so that a
			// farther zoom gave a nearer eye.
			const double dPush = nSide % 2 == 0 ? -kFaceMargin : kFaceMargin;
			if (nSide <= 1)
				vFinalEye.x += dPush;
			else if (nSide <= 3)
				vFinalEye.z += dPush;
			else
				vFinalEye.y += dPush;
		}
		return 0.0;
	}

	void CAutoCamera::PushEyeOutOfBlocks(const Vector3& D, double dHit, DVector3& vFinalEye, DVector3& vFinalLookAt)
	{
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		uint16_t bx, by, bz;
		BlockOf(world, vFinalEye, bx, by, bz);
		bool solid[3][3][3];
		bool any = false;
		for (int dx = -1; dx <= 1; ++dx)
			for (int dy = -1; dy <= 1; ++dy)
				for (int dz = -1; dz <= 1; ++dz)
				{
					solid[dx + 1][dy + 1][dz + 1] = IsCameraBlock(world, bx + dx, by + dy, bz + dz, true);
					any = any || solid[dx + 1][dy + 1][dz + 1];
				}
		if (!any)
			return;
		const Vector3 c = world.ConvertToBlockCenter(bx, by, bz);
		const double a = 0.35 * kBlockSize;
		DVector3 e = vFinalEye;
		if (solid[0][1][1])
			e.x = std::max(e.x, (double)c.x - a);
		if (solid[2][1][1])
			e.x = std::min(e.x, (double)c.x + a);
		if (solid[1][0][1])
			e.y = std::max(e.y, (double)c.y - a);
		if (solid[1][2][1])
			e.y = std::min(e.y, (double)c.y + a);
		if (solid[1][1][0])
			e.z = std::max(e.z, (double)c.z - a);
		if (solid[1][1][2])
			e.z = std::min(e.z, (double)c.z + a);
		// A solid block that shares only an edge or a corner with the eye's block can come as
		// near the eye as it likes under the clamps above, and then no near plane stays out of
		// it: the eye keeps the same margin from those blocks too, moved along the axis that
		// needs the smallest move.
		double v[3] = {e.x, e.y, e.z};
		const double centre[3] = {c.x, c.y, c.z};
		for (int dx = -1; dx <= 1; ++dx)
			for (int dy = -1; dy <= 1; ++dy)
				for (int dz = -1; dz <= 1; ++dz)
				{
					const int d[3] = {dx, dy, dz};
					if ((dx != 0) + (dy != 0) + (dz != 0) < 2 || !solid[dx + 1][dy + 1][dz + 1])
						continue;
					int axis = -1;
					double move = 0.0;
					bool inside = true;
					for (int i = 0; i < 3 && inside; ++i)
					{
						if (d[i] == 0)
							continue;
						// how far the eye is past the margin toward that neighbour on this axis
						const double past = d[i] > 0 ? v[i] - (centre[i] + a) : (centre[i] - a) - v[i];
						inside = past > 0.0;
						if (inside && (axis < 0 || past < move))
						{
							axis = i;
							move = past;
						}
					}
					if (inside && axis >= 0)
						v[axis] -= d[axis] * move;
				}
		e = DVector3(v[0], v[1], v[2]);
		vFinalEye = e;
		// an eye pushed past the look-at point on an axis looks along the ray again
		const double behind[3] = {(e.x - vFinalLookAt.x) * D.x, (e.y - vFinalLookAt.y) * D.y, (e.z - vFinalLookAt.z) * D.z};
		for (double b : behind)
			if (b < 0.0)
			{
				vFinalLookAt = e - DVector3(D) * dHit;
				break;
			}
	}

	void CAutoCamera::AvoidObstacles(CBaseObject* pCharacter, const DVector3& vLookAt, const DVector3& vEye, double dElapsed, DVector3& vFinalEye,
		DVector3& vFinalLookAt, double& dGlideSpeed, bool& bShow, bool& bSkipTerrain)
	{
		const double dNear = m_fNearPlane;
		const double dRadius = pCharacter != nullptr ? pCharacter->GetPhysicsRadius() : 0.0;
		DVector3 d = vEye - vLookAt;
		const double dLen = d.length();
		const double dRayLength = std::max(dRadius + dNear, dLen);
		const DVector3 D = dLen > 1e-8 ? d * (1.0 / dLen) : d;
		const double dMin = dRadius + dNear;

		// The physics ray from the look-at point toward the wanted eye.
		Vector3 vHit, vNormal(0.f, 0.f, 0.f);
		const double t = IScene::GetInstance().PickClosest(Vector3(vLookAt), Vector3(D), &vHit, &vNormal, 0.f, m_dwPhysicsGroupMask,
			m_bEnableTerrainCollision);
		bShow = true;
		dGlideSpeed = m_fFollowSpeed;
		if (t < 0.0 || t - dNear >= dRayLength)
		{
			vFinalEye = vEye;
			vFinalLookAt = vLookAt;
		}
		else if (t - dNear <= dMin)
		{
			vFinalEye = vLookAt;
			vFinalLookAt = vLookAt - D;
			dGlideSpeed = 5.0 * m_fFollowSpeed;
		}
		else
		{
			const double c = -(D.x * vNormal.x + D.y * vNormal.y + D.z * vNormal.z);
			const bool bNoNormal = vNormal.x == 0.f && vNormal.y == 0.f && vNormal.z == 0.f;
			double o;
			if (bNoNormal || c < 0.0)
				o = dNear;
			else if (c <= 0.01)
				o = t - 0.5 * dNear;
			else
				o = std::min(dNear / c, t - 0.01);
			vFinalEye = vLookAt + D * (t - o);
			vFinalLookAt = vLookAt;
			dGlideSpeed = 5.0 * m_fFollowSpeed;
		}

		// The blocks of an entered block world.
		double dBlockAllowance = 0.0;
		const bool bBlocks = m_bEnableBlockCollision && ISceneBlockWorld::Current().IsInBlockWorld();
		if (bBlocks)
		{
			// the eye's distance unless a block ray meets something nearer
			double dHit = (vFinalLookAt - vFinalEye).length();
			dBlockAllowance = AvoidBlocks(pCharacter, D, dRayLength, vFinalEye, vFinalLookAt, dGlideSpeed, bShow, bSkipTerrain, dHit);
			if (!m_bCloseView)
				PushEyeOutOfBlocks(D, dHit, vFinalEye, vFinalLookAt);
		}

		// Rollback: a pushed-in eye moves back out gradually.
		if (pCharacter == nullptr || m_bCloseView)
			return;
		const double r = (vFinalLookAt - vFinalEye).length();
		if (m_nRollbackHoldCount != 0 || m_fCameraRollbackSpeed >= 1000.f)
		{
			m_dLastUsedDistance = r;
			return;
		}
		const double dBase = std::max(m_dLastUsedDistance, dBlockAllowance);
		if (r <= dBase)
		{
			m_dLastUsedDistance = r;
			return;
		}
		const double dSpeed = m_fCameraRollbackSpeed;
		const double dAllowed = dBase + dElapsed * ((r - dBase) * dSpeed + dSpeed + 0.1);
		if (r <= dAllowed)
		{
			m_dLastUsedDistance = r;
			return;
		}
		DVector3 vBack = vFinalEye - vFinalLookAt;
		vBack.normalise();
		vFinalEye = vFinalLookAt + vBack * dAllowed;
		m_dLastUsedDistance = dAllowed;
	}

	void CAutoCamera::LiftNearPlane(const Vector3& vUp, bool bSkipTerrain)
	{
		IScene& scene = IScene::GetInstance();
		Matrix4 V;
		KelmMatrixLookAtLH(&V, m_vEye, m_vLookAt, DVector3(vUp));
		const Matrix4 I = (V * m_mProj).inverse();
		// The engine's projection maps the near plane to depth -1 (OpenGL's clip range).
		const Vector3 corners[4] = {Vector3(-1.f, -1.f, -1.f), Vector3(1.f, -1.f, -1.f), Vector3(-1.f, 1.f, -1.f), Vector3(1.f, 1.f, -1.f)};
		Vector3 p[4];
		for (int i = 0; i < 4; ++i)
			KelmVec3TransformCoord(&p[i], &corners[i], &I);
		const Vector3 q = (p[0] + p[1]) * 0.5f;
		const Vector3 e(m_vEye);

		float h = kNoTerrainDepth;
		if (!bSkipTerrain)
		{
			for (const Vector3& v : {p[0], p[1], p[2], p[3], q, e})
				h = std::max(h, scene.GetTerrainElevation(v.x, v.z) - v.y);
			if (h > 2.f)
				h = kNoTerrainDepth;
		}

		const Vector3 vDown(0.f, -1.f, 0.f);
		const float fLength = 2.f * m_fNearPlane;
		const float fHalfHeight = 0.5f * (p[2] - p[0]).length();
		// The nearest of three rays down from the near plane; a miss (negative) leaves only the terrain depth.
		const Vector3 from[3] = {(p[0] + p[3]) * 0.5f, (p[0] + p[2]) * 0.5f, (p[1] + p[3]) * 0.5f};
		float t = 0.f;
		for (int i = 0; i < 3; ++i)
		{
			const float hit = scene.PickClosest(from[i], vDown, nullptr, nullptr, fLength, m_dwPhysicsGroupMask, !bSkipTerrain);
			t = i == 0 ? hit : std::min(t, hit);
		}
		float fLift = t > 0.f ? std::max(fHalfHeight - t + 0.1f, h) : h;
		// The ground of an entered block world is its blocks, which no physics ray meets: the
		// same rays find the nearest block below, or the near plane would sink into the ground
		// whenever the eye rests on it.
		ISceneBlockWorld& blocks = ISceneBlockWorld::Current();
		if (m_bEnableBlockCollision && blocks.IsInBlockWorld())
		{
			float fNearest = -1.f;
			for (const Vector3& v : from)
			{
				float fBlock = 0.f;
				int nSide = -1;
				if (blocks.PickBlock(v, vDown, fLength, kCameraBlockFlags, fBlock, nSide) && fBlock >= 0.f && (fNearest < 0.f || fBlock < fNearest))
					fNearest = fBlock;
			}
			if (fNearest >= 0.f)
				fLift = std::max(fLift, fHalfHeight - fNearest + 0.1f);
			// a lift under a low ceiling stops a margin below the ceiling's face: the eye is
			// never lifted into a block
			if (fLift > 0.f)
			{
				const DVector3 vLifted = m_vEye + DVector3(0.0, fLift, 0.0);
				uint16_t bx, by, bz;
				BlockOf(blocks, vLifted, bx, by, bz);
				if (IsCameraBlock(blocks, bx, by, bz, false))
				{
					const double dFace = (double)blocks.ConvertToBlockCenter(bx, by, bz).y - 0.5 * kBlockSize;
					fLift = (float)std::max(0.0, dFace - kFaceMargin - m_vEye.y);
				}
			}
		}
		if (fLift > kNoTerrainDepth)
		{
			m_vEye.y += fLift;
			m_vLookAt.y += fLift;
		}
	}
}

namespace KelmEngine
{
	namespace
	{
		/** The nearest near plane the camera draws with when blocks leave it no more room. */
		constexpr double kMinDrawnNearPlane = 0.01;

		/** The space between the eye and its near plane at depth n: the pyramid from the eye
		* (the origin here) to the near plane's corners, which are n times the corners at
		* depth 1. Whether a box meets it is decided on the separating axes of the two shapes. */
		class NearPyramid
		{
		public:
			NearPyramid(const DVector3& r, const DVector3& u, const DVector3& f, double tx, double ty)
			{
				const double sx[4] = {-1.0, 1.0, 1.0, -1.0}, sy[4] = {-1.0, -1.0, 1.0, 1.0};
				for (int i = 0; i < 4; ++i)
					m_corner[i] = f + r * (sx[i] * tx) + u * (sy[i] * ty);
				const DVector3 boxAxes[3] = {DVector3(1.0, 0.0, 0.0), DVector3(0.0, 1.0, 0.0), DVector3(0.0, 0.0, 1.0)};
				for (const DVector3& a : boxAxes)
					Add(a);
				Add(f);
				for (int i = 0; i < 4; ++i)
					Add(m_corner[i].crossProduct(m_corner[(i + 1) % 4]));
				const DVector3 edges[6] = {m_corner[0], m_corner[1], m_corner[2], m_corner[3], r, u};
				for (const DVector3& a : boxAxes)
					for (const DVector3& e : edges)
						Add(a.crossProduct(e));
			}

			/** Whether the pyramid up to depth n meets the cube of that half size round the
			* centre (relative to the eye); touching is not meeting. */
			bool Meets(double n, const DVector3& centre, double half) const
			{
				constexpr double kTouch = 1e-6;
				for (int i = 0; i < m_axes; ++i)
				{
					const Axis& a = m_axis[i];
					double lo = 0.0, hi = 0.0;
					for (double c : a.corner)
					{
						lo = std::min(lo, c * n);
						hi = std::max(hi, c * n);
					}
					const double mid = a.v.dotProduct(centre);
					const double reach = half * (std::fabs(a.v.x) + std::fabs(a.v.y) + std::fabs(a.v.z));
					if (hi <= mid - reach + kTouch || lo >= mid + reach - kTouch)
						return false;
				}
				return true;
			}

			/** How far from the eye the pyramid up to depth n reaches. */
			double Reach(double n) const
			{
				double d = 0.0;
				for (const DVector3& c : m_corner)
					d = std::max(d, c.length() * n);
				return d;
			}

		private:
			struct Axis
			{
				DVector3 v;
				double corner[4];
			};
			void Add(const DVector3& v)
			{
				const double len = v.length();
				if (len < 1e-9)
					return;
				Axis& a = m_axis[m_axes++];
				a.v = v * (1.0 / len);
				for (int i = 0; i < 4; ++i)
					a.corner[i] = a.v.dotProduct(m_corner[i]);
			}

			DVector3 m_corner[4];
			Axis m_axis[26];
			int m_axes = 0;
		};
	}

	void CAutoCamera::RestoreNearPlane()
	{
		if (m_fDrawnNearPlane != m_fNearPlane)
		{
			RebuildProjection();
			m_fDrawnNearPlane = m_fNearPlane;
		}
	}

	void CAutoCamera::FitNearPlaneToBlocks()
	{
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		if (!m_bIsPerspectiveView || !m_bEnableBlockCollision || !world.IsInBlockWorld() || m_fNearPlane <= kMinDrawnNearPlane)
		{
			RestoreNearPlane();
			return;
		}
		// The camera's axes and eye from the view built for this frame.
		const Matrix4& w = m_mCameraWorld;
		const DVector3 r(w._11, w._12, w._13), u(w._21, w._22, w._23), f(w._31, w._32, w._33);
		const DVector3 origin = IScene::GetInstance().GetRenderOrigin();
		const DVector3 eye = DVector3(w._41, w._42, w._43) + origin;
		const double ty = std::tan(0.5 * m_fFOV), tx = ty * m_fAspect;
		const NearPyramid pyramid(r, u, f, tx, ty);

		// The blocks that stop the camera within the pyramid's reach, as centres relative to the eye.
		const double dNear = m_fNearPlane;
		const int nRange = std::min(3, (int)std::ceil(pyramid.Reach(dNear) / kBlockSize));
		uint16_t bx, by, bz;
		BlockOf(world, eye, bx, by, bz);
		DVector3 solids[343];
		int nSolids = 0;
		for (int dx = -nRange; dx <= nRange; ++dx)
			for (int dy = -nRange; dy <= nRange; ++dy)
				for (int dz = -nRange; dz <= nRange; ++dz)
					if (IsCameraBlock(world, bx + dx, by + dy, bz + dz, false))
					{
						const Vector3 c = world.ConvertToBlockCenter((uint16_t)(bx + dx), (uint16_t)(by + dy), (uint16_t)(bz + dz));
						solids[nSolids++] = DVector3(c) - eye;
					}
		const double half = 0.5 * kBlockSize;
		const auto meetsABlock = [&](double n) {
			for (int i = 0; i < nSolids; ++i)
				if (pyramid.Meets(n, solids[i], half))
					return true;
			return false;
		};
		if (nSolids == 0 || !meetsABlock(dNear))
		{
			RestoreNearPlane();
			return;
		}
		// The farthest near plane that leaves the space in front of the eye clear of blocks.
		double lo = 0.0, hi = dNear;
		for (int i = 0; i < 20; ++i)
		{
			const double mid = 0.5 * (lo + hi);
			(meetsABlock(mid) ? hi : lo) = mid;
		}
		m_fDrawnNearPlane = (float)std::max(kMinDrawnNearPlane, 0.98 * lo);
		KelmMatrixPerspectiveFovLH(&m_mProj, m_fFOV, m_fAspect, m_fDrawnNearPlane, m_fFarPlane);
	}
}
