/*
 * Keeps the vertices of one shadow volume and the five planes that enclose the space between the
 * camera's near plane and the light. A caster reserves room, writes through the returned pointer
 * and then commits what it wrote. BuildFromShadowCaster also records the light, which
 * ReCalculateOcclusionPyramid needs, so it comes first; PointsInsideOcclusionPyramid then tests
 * against the planes last calculated.
 */
#include "scene/effects/ShadowVolume.h"

#include "scene/camera/BaseCamera.h"
#include "scene/camera/CameraFrustum.h"
#include "scene/light/LightParam.h"

#include <algorithm>

namespace KelmEngine
{
	ShadowVolume::ShadowVolume() : m_vertices(static_cast<size_t>(BLOCK_VERTICES))
	{
	}

	// Growing may move the array, so a pointer from an earlier call is not valid after it, and
	// room that was not committed is handed out again. With 31990 vertices committed and n = 20,
	// 32010 are needed and the capacity goes to 64000.
	void ShadowVolume::ReserveNewBlock(Vector3** ppVertices, int n)
	{
		if (n < 0)
		{
			*ppVertices = nullptr;
			return;
		}
		const long long needed = static_cast<long long>(m_nVertexCount) + n;
		long long capacity = m_nCapacity;
		while (capacity < needed)
			capacity += BLOCK_VERTICES;
		if (capacity != m_nCapacity)
		{
			m_vertices.resize(static_cast<size_t>(capacity));
			m_nCapacity = static_cast<int>(capacity);
		}
		*ppVertices = m_vertices.data() + m_nVertexCount;
	}

	void ShadowVolume::CommitBlock(int n)
	{
		// never more than was reserved
		if (n > 0)
			m_nVertexCount = std::min(m_nVertexCount + n, m_nCapacity);
	}

	void ShadowVolume::BuildFromShadowCaster(IShadowCaster* pCaster, const CLightParam* pLight)
	{
		m_pLight = pLight;
		if (pCaster != nullptr && pLight != nullptr)
			pCaster->BuildShadowVolume(*this, *pLight);
	}

	void ShadowVolume::UpdateProjectionInfo(const KelmViewport& viewport, const Matrix4& projection, const Matrix4& view)
	{
		m_viewport = viewport;
		m_projection = projection;
		m_view = view;
	}

	void ShadowVolume::ProjectPoint(Vector3* pOut, const Vector3& point, const Matrix4& world) const
	{
		KelmVec3Project(pOut, &point, &m_viewport, &m_projection, &m_view, &world);
	}

	void ShadowVolume::ReCalculateOcclusionPyramid(CBaseCamera* pCamera)
	{
		if (pCamera == nullptr || m_pLight == nullptr)
			return;
		// the near plane's corners (-1, -1), (1, -1), (-1, 1), (1, 1), walked round its edge
		const Vector3* c = pCamera->GetShadowFrustum()->GetCorners();
		const Vector3 ring[4] = { c[0], c[1], c[3], c[2] };
		const Vector3 centre = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
		const bool directional = m_pLight->Type == CLightParam::Light_Directional;
		// the light travels along its direction: a directional light lies the other way
		const Vector3 towardLight = directional ? -m_pLight->Direction : m_pLight->Position - centre;
		// A point known to lie within the pyramid, used below to turn each plane so that its
		// negative side faces inwards.
		const Vector3 inside = directional ? centre + towardLight * 0.5f : (ring[0] + ring[1] + ring[2] + ring[3] + m_pLight->Position) * 0.2f;
		for (int i = 0; i < 4; ++i)
		{
			const Vector3& a = ring[i];
			const Vector3& b = ring[(i + 1) % 4];
			m_occlusionPyramid[i] = directional ? Plane(a, b, b + towardLight) : Plane(a, b, m_pLight->Position);
		}
		m_occlusionPyramid[4] = Plane(ring[0], ring[1], ring[2]);
		// with the light along the view direction the corners wind the other way round it
		for (Plane& plane : m_occlusionPyramid)
		{
			if (plane.getDistance(inside) > 0.f)
				plane = -plane;
		}
	}

	// A cautious test: points that lie outside but not all beyond the same plane still count as
	// inside.
	bool ShadowVolume::PointsInsideOcclusionPyramid(const Vector3* points, int count) const
	{
		if (points == nullptr || count <= 0)
			return false;
		for (const Plane& plane : m_occlusionPyramid)
		{
			bool below = false;
			for (int i = 0; i < count && !below; ++i)
				below = plane.getDistance(points[i]) < 0.f;
			if (!below)
				return false;
		}
		return true;
	}
}
