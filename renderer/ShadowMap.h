#pragma once

#include "core/RefCounted.h"
#include "math/Matrix4.h"
#include "math/ShapeAABB.h"
#include "math/Vector3.h"

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	class CEffectFile;
	class IEffectScene;
	class TextureEntity;

	/** The sun's shadow map: an off-screen framebuffer (an R32F-keyed colour
	* texture and a 16-bit depth buffer) into which the scene draws its shadow
	* casters as seen from the sun, and the matrix shaders look it up with. The
	* light projection is an orthographic box along the sun, fitted around the
	* camera's shadow frustum at a fixed width and snapped to whole texels.
	* Owned by the effect manager; GL objects are built by the first pass.
	* Main thread only. */
	class CShadowMap
	{
	public:
		CShadowMap();
		~CShadowMap();
		CShadowMap(const CShadowMap&) = delete;
		CShadowMap& operator=(const CShadowMap&) = delete;

		/** Nothing: the surfaces are built by the first pass. */
		int RestoreDeviceObjects() { return 0; }
		/** Deletes the framebuffer and depth buffer and invalidates the textures. */
		int InvalidateDeviceObjects();

		int GetShadowMapTexelSize() const { return m_shadowTexWidth; }
		int GetShadowMapTexelHeight() const { return m_shadowTexHeight; }
		/** 1024 texels square below level 1, 2048 from level 1. */
		void SetShadowMapTexelSizeLevel(int nLevel);
		void SetShadowMapTexelSize(int nWidth, int nHeight);

		/** Builds the framebuffer when there is none; false when it cannot be rendered to. */
		bool PrepareAllSurfaces();
		/** 0, or 0x80000008 when the light projection or the surfaces fail (nothing changed then). */
		int BeginShadowPass();
		int EndShadowPass();

		bool ComputeVirtualCameraParameters();
		bool BuildOrthoShadowProjectionMatrix();
		/** The orthographic fit: the light view looking along the sun direction,
		* the box around the frustum corners (render coordinates, near plane then
		* far plane) of the frustum's diagonal width, snapped down to whole texels
		* of the map's width, reaching 100 units further toward the sun. */
		static Matrix4 FitOrthoProjection(const Vector3& vSunDirection, const Vector3 corners[8], int nTexels);

		/** Whether drawing inside a box (render coordinates) can reach a texel of the
		* map: false only when the fitted light projection puts the whole box outside
		* the light's clip volume (x and y outside -1..1, or z outside -1..1, which
		* holds under either depth convention). Without a fitted projection, true. */
		bool CanReachMap(const CShapeAABB& box) const;

		const Matrix4* GetTexViewProjMatrix() const { return &m_textureViewProj; }
		const Matrix4* GetViewProjMatrix() const { return &m_lightViewProj; }
		/** Binds the colour texture to the stage and tells the effect the map's size. */
		void SetShadowTexture(CEffectFile& effect, int nStage, int nFlag = 0);
		void UnsetShadowTexture(int) {}
		void AddShadowCasterPoint(const CShapeAABB& box) { m_shadowCasterPoints.push_back(box); }
		int SaveShadowMapToFile(const char*) { return 0; }
		TextureEntity* GetColorTexture() { return m_pColorTexture.get(); }
		uint32_t GetFrameBuffer() const { return m_pFrameBuffer; }
		const std::vector<CShapeAABB>& GetCasterBoxes() const { return m_shadowCasterPoints; }

		/** The quality level a new shadow map takes its size from. */
		static int g_nShadowMapTexelSizeLevel;
		/** The shadow pass writes colour; set at construction and never cleared. */
		bool m_bUseColorTexture = true;

	private:
		void ReleaseSurfaces();
		IEffectScene* Scene() const;

		uint32_t m_pPreviousFrameBuffer = 0;
		uint32_t m_pFrameBuffer = 0;
		uint32_t m_pDepthBuffer = 0;
		ref_ptr<TextureEntity> m_pColorTexture;
		int m_shadowTexWidth;
		int m_shadowTexHeight;
		Vector3 m_lightDir{0.f, 0.f, 0.f};
		std::vector<CShapeAABB> m_shadowCasterPoints;
		std::vector<CShapeAABB> m_shadowReceiverPoints;
		Matrix4 m_lightViewProj = Matrix4::IDENTITY;
		/** The light view-projection was fitted around casters (not the identity fallback). */
		bool m_bFitted = false;
		int m_nProjectionKind = 3;
		Matrix4 m_savedWorld = Matrix4::IDENTITY, m_savedView = Matrix4::IDENTITY, m_savedProj = Matrix4::IDENTITY;
		Matrix4 m_textureViewProj = Matrix4::IDENTITY;
	};
}
