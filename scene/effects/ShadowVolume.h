#pragma once

#include "math/Matrix4.h"
#include "math/MatrixFunctions.h"
#include "math/Plane.h"
#include "math/Vector3.h"

#include <vector>

namespace KelmEngine
{
	class CBaseCamera;
	class CLightParam;
	class ShadowVolume;

	/** An object that can add its stencil shadow volume for a light. */
	class IShadowCaster
	{
	public:
		virtual ~IShadowCaster() = default;
		virtual void BuildShadowVolume(ShadowVolume& volume, const CLightParam& light) = 0;
	};

	/** The store of one stencil shadow volume: the vertices its caster adds for a light,
	* grown in blocks of 32000, the occlusion pyramid between the camera's near plane and
	* the light (what lies inside it may shadow the near plane itself), and the projection
	* the volume is seen with. The engine draws sun shadows with the shadow map: a volume
	* draws nothing. Main thread only. */
	class ShadowVolume
	{
	public:
		static constexpr int BLOCK_VERTICES = 32000;
		/** what Render answers: volumes are not drawn */
		static constexpr int NOT_DRAWN = static_cast<int>(0x80000008u);

		ShadowVolume();

		/** Room for n more vertices after the committed ones, the array grown by whole blocks
		* until they fit; *ppVertices points at it (null for n below 0). */
		void ReserveNewBlock(Vector3** ppVertices, int n);
		/** counts n more of the reserved vertices as the volume's */
		void CommitBlock(int n);
		/** the caster adds its volume for the light; the light is remembered (not owned) */
		void BuildFromShadowCaster(IShadowCaster* pCaster, const CLightParam* pLight);
		void UpdateProjectionInfo(const KelmViewport& viewport, const Matrix4& projection, const Matrix4& view);
		/** a point through the world matrix and the stored view, projection and viewport */
		void ProjectPoint(Vector3* pOut, const Vector3& point, const Matrix4& world) const;
		/** Rebuilds the five planes from the four near-plane corners of the camera's shadow
		* frustum and the light, inside on their negative side; nothing without a light. */
		void ReCalculateOcclusionPyramid(CBaseCamera* pCamera);
		/** whether the points are not wholly outside the pyramid: false for none, or when one
		* plane has every point on or above it */
		bool PointsInsideOcclusionPyramid(const Vector3* points, int count) const;

		int Render() const { return NOT_DRAWN; }
		void RenderZPass() const {}
		void RenderZFail() const {}

		int GetVertexCount() const { return m_nVertexCount; }
		int GetVertexCapacity() const { return m_nCapacity; }
		const Vector3* GetVertices() const { return m_vertices.data(); }
		const CLightParam* GetLight() const { return m_pLight; }
		const Plane* GetOcclusionPyramid() const { return m_occlusionPyramid; }

	private:
		int m_nCapacity = BLOCK_VERTICES;
		std::vector<Vector3> m_vertices;
		int m_nVertexCount = 0;
		const CLightParam* m_pLight = nullptr;
		Plane m_occlusionPyramid[5];
		KelmViewport m_viewport{0, 0, 0, 0, 0.f, 1.f};
		Matrix4 m_projection = Matrix4::IDENTITY;
		Matrix4 m_view = Matrix4::IDENTITY;
	};
}
