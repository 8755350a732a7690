/*
 * Draws the scene's shadow map from the sun. BeginShadowPass fits a light projection to the shadow
 * frustum, builds the framebuffer if needed and redirects drawing into it; the caller then draws
 * the casters, using CanReachMap to skip boxes outside the map. EndShadowPass restores matrices,
 * framebuffer, target size and viewport, and must follow only a BeginShadowPass that returned 0.
 * SetShadowTexture then hands the result to an effect. Surfaces are kept between passes and
 * dropped on a resize or device loss.
 */
#include "renderer/ShadowMap.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "math/MatrixFunctions.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "renderer/EffectScene.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "util/Logger.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	// The constructor reads this; a map that already exists is resized through
	// SetShadowMapTexelSizeLevel.
	int CShadowMap::g_nShadowMapTexelSizeLevel = 0;

	namespace
	{
		// The top bit makes this negative as an int, while 0 reports success.
		constexpr int kFailed = (int)0x80000008;
		constexpr const char* kColorTextureKey = "_SMColorTexture_R32F";
		// Shared by all shadow maps, so one pass must end before another begins.
		KelmViewport s_savedViewport{0, 0, 0, 0, 0.f, 1.f};

		// An empty stack counts as the identity.
		Matrix4 StackTop(const std::vector<Matrix4>& stack) { return stack.empty() ? Matrix4::IDENTITY : stack.back(); }
	}

	CShadowMap::CShadowMap()
	{
		m_shadowTexWidth = m_shadowTexHeight = g_nShadowMapTexelSizeLevel > 0 ? 2048 : 1024;
	}

	CShadowMap::~CShadowMap() = default;

	IEffectScene* CShadowMap::Scene() const
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		return pManager != nullptr ? pManager->GetScene() : nullptr;
	}

	void CShadowMap::ReleaseSurfaces()
	{
		// without a render device the GL context is gone, and the names with it
		if (CGlobals::GetRenderDevice() != nullptr)
		{
			if (m_pDepthBuffer != 0)
				glDeleteRenderbuffers(1, &m_pDepthBuffer);
			if (m_pFrameBuffer != 0)
				glDeleteFramebuffers(1, &m_pFrameBuffer);
		}
		// Zeroed in either case: a zero framebuffer name is what makes PrepareAllSurfaces build
		// again.
		m_pDepthBuffer = 0;
		m_pFrameBuffer = 0;
		// The texture entity itself is kept, so the next build need not load it again.
		if (m_pColorTexture)
			m_pColorTexture->InvalidateDeviceObjects();
	}

	int CShadowMap::InvalidateDeviceObjects()
	{
		ReleaseSurfaces();
		return 0;
	}

	void CShadowMap::SetShadowMapTexelSizeLevel(int nLevel)
	{
		const int size = nLevel < 1 ? 1024 : 2048;
		SetShadowMapTexelSize(size, size);
	}

	void CShadowMap::SetShadowMapTexelSize(int nWidth, int nHeight)
	{
		if (nWidth == m_shadowTexWidth && nHeight == m_shadowTexHeight)
			return;
		m_shadowTexWidth = nWidth;
		m_shadowTexHeight = nHeight;
		// Without the texture no framebuffer was ever built. Otherwise the next pass rebuilds
		// everything at the new size.
		if (m_pColorTexture)
			ReleaseSurfaces();
	}

	bool CShadowMap::PrepareAllSurfaces()
	{
		if (m_pFrameBuffer != 0)
			return true;
		if (!m_pColorTexture)
		{
			if (CKelmWorldAsset* pWorld = CKelmWorldAsset::GetSingleton())
				m_pColorTexture = pWorld->LoadTexture(kColorTextureKey, kColorTextureKey, TextureEntity::RenderTarget);
		}
		if (!m_pColorTexture)
			return false;
		// Set before the device objects are made, so that the texture is created at the map's
		// size.
		m_pColorTexture->SetTextureInfo(TextureEntity::TextureInfo(m_shadowTexWidth, m_shadowTexHeight, 3, 1));
		if (!m_pColorTexture->IsInitialized() || m_pColorTexture->GetTexture() == nullptr)
		{
			m_pColorTexture->InitDeviceObjects();
			m_pColorTexture->RestoreDeviceObjects();
		}
		GLTexture2D* pTexture = m_pColorTexture->GetTexture();
		if (!m_pColorTexture->IsValid() || pTexture == nullptr)
			return false;

		GLint previous = 0;
		// Remembered and bound again below, so building the surfaces does not redirect the
		// caller's drawing.
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
		glGenFramebuffers(1, &m_pFrameBuffer);
		glBindFramebuffer(GL_FRAMEBUFFER, m_pFrameBuffer);
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLTexture2D::getName(pTexture), 0);
		glGenRenderbuffers(1, &m_pDepthBuffer);
		glBindRenderbuffer(GL_RENDERBUFFER, m_pDepthBuffer);
		// The depth buffer takes the same size as the colour texture, so the whole map can be
		// drawn to.
		glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, m_shadowTexWidth, m_shadowTexHeight);
		glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_pDepthBuffer);
		// a colour format the driver cannot render to leaves the framebuffer incomplete:
		// the pass then reports failure instead of drawing into nothing
		const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
		glBindRenderbuffer(GL_RENDERBUFFER, 0);
		glBindTexture(GL_TEXTURE_2D, 0);
		glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previous);
		if (status != GL_FRAMEBUFFER_COMPLETE)
		{
			CLogger::GetSingleton().WriteFormated("warning: the shadow map's framebuffer is incomplete (0x%x); shadows are skipped\n", (unsigned)status);
			// Clears the names again, so the next pass makes a fresh attempt instead of using the
			// incomplete framebuffer.
			ReleaseSurfaces();
			return false;
		}
		return true;
	}

	bool CShadowMap::ComputeVirtualCameraParameters()
	{
		m_shadowCasterPoints.clear();
		m_shadowReceiverPoints.clear();
		// Vectors are rows here, so the matrix applied first stands on the left.
		const Matrix4 M = m_savedWorld * m_savedView;
		IEffectScene* pScene = Scene();
		std::vector<CShapeAABB> boxes;
		if (pScene != nullptr)
			pScene->GetShadowCasterBoxes(boxes);
		for (const CShapeAABB& box : boxes)
		{
			CShapeAABB out;
			box.Rotate(M, out);
			// BuildOrthoShadowProjectionMatrix only asks whether there are any casters; the boxes
			// do not shape the fit.
			m_shadowCasterPoints.push_back(out);
		}
		Vector3 corners[8];
		CShapeAABB receiver;
		// Without a frustum a point box at the origin stands in, so one receiver is stored in
		// either case and the result is always true.
		if (pScene != nullptr && pScene->GetShadowFrustumCorners(corners))
		{
			for (const Vector3& c : corners)
				receiver.Extend(c);
		}
		else
			receiver.SetMinMax(Vector3(0.f, 0.f, 0.f), Vector3(0.f, 0.f, 0.f));
		CShapeAABB out;
		receiver.Rotate(M, out);
		m_shadowReceiverPoints.push_back(out);
		return !m_shadowReceiverPoints.empty();
	}

	Matrix4 CShadowMap::FitOrthoProjection(const Vector3& vSunDirection, const Vector3 corners[8], int nTexels)
	{
		const Vector3 eye(0.f, 0.f, 0.f);
		const Vector3 target = vSunDirection;
		// The up vector must not be parallel to the view direction. For a sun straight down, (0,
		// -1, 0), |y| is 1, so z serves as up.
		const Vector3 up = std::fabs(target.y) > 0.99f ? Vector3(0.f, 0.f, 1.f) : Vector3(0.f, 1.f, 0.f);
		Matrix4 view;
		KelmMatrixLookAtLH(&view, &eye, &target, &up);
		Vector3 t[8];
		for (int i = 0; i < 8; ++i)
			KelmVec3TransformCoord(&t[i], &corners[i], &view);
		Vector3 lo = t[0], hi = t[0];
		for (int i = 1; i < 8; ++i)
		{
			lo = Vector3(std::min(lo.x, t[i].x), std::min(lo.y, t[i].y), std::min(lo.z, t[i].z));
			hi = Vector3(std::max(hi.x, t[i].x), std::max(hi.y, t[i].y), std::max(hi.z, t[i].z));
		}
		// Corners 0 and 6 are taken as opposite ends of the frustum. Its diagonal keeps its length
		// when the camera turns, so the map covers a constant width and texels do not change size.
		const Vector3 diagonal = corners[0] - corners[6];
		const float D = std::sqrt(diagonal.x * diagonal.x + diagonal.y * diagonal.y + diagonal.z * diagonal.z);
		// World units per texel: a diagonal of 512 over 1024 texels gives 0.5. It is 0 when the
		// two corners coincide, and the branch below then avoids dividing by it.
		const float k = D / (float)nTexels;
		Matrix4 ortho;
		if (k > 0.f)
		{
			// Padding widens the box to the diagonal on both axes: with D 512 and an extent of
			// 300, each side gets 106.
			const float padX = (D - (hi.x - lo.x)) * 0.5f, padY = (D - (hi.y - lo.y)) * 0.5f;
			// Edges snap to whole texels, so shadow borders do not shimmer as the camera moves.
			// With k 0.5, -100.3 becomes -100.5.
			const float left = std::floor((lo.x - padX) / k) * k, right = std::floor((hi.x + padX) / k) * k;
			const float bottom = std::floor((lo.y - padY) / k) * k, top = std::floor((hi.y + padY) / k) * k;
			// The near plane moves 100 units back towards the sun, so casters in front of the
			// frustum still land in the map.
			KelmMatrixOrthoOffCenterLH(&ortho, left, right, bottom, top, lo.z - 100.f, hi.z);
		}
		else
			ortho = Matrix4::IDENTITY;
		return view * ortho;
	}

	bool CShadowMap::BuildOrthoShadowProjectionMatrix()
	{
		Vector3 corners[8];
		IEffectScene* pScene = Scene();
		// Nothing to fit is not a failure: the pass goes on with an identity matrix, and
		// CanReachMap then accepts every box.
		if (m_shadowCasterPoints.empty() || m_shadowReceiverPoints.empty() || pScene == nullptr || !pScene->GetShadowFrustumCorners(corners))
		{
			m_lightViewProj = Matrix4::IDENTITY;
			m_bFitted = false;
			return true;
		}
		// m_lightDir is the negated sun direction, so negating it gives back the sun's own.
		m_lightViewProj = FitOrthoProjection(-m_lightDir, corners, m_shadowTexWidth);
		m_bFitted = true;
		return true;
	}

	bool CShadowMap::CanReachMap(const CShapeAABB& box) const
	{
		// the fitted light view-projection is affine, so the box stays a box in clip space
		if (!m_bFitted)
			return true;
		CShapeAABB clip;
		box.Rotate(m_lightViewProj, clip);
		const Vector3 lo = clip.GetMin(), hi = clip.GetMax();
		// A box is rejected only when it lies wholly beyond one side: clip x from 1.2 to 1.5 is
		// out, 0.9 to 1.5 stays.
		return hi.x >= -1.f && lo.x <= 1.f && hi.y >= -1.f && lo.y <= 1.f && hi.z >= -1.f && lo.z <= 1.f;
	}

	int CShadowMap::BeginShadowPass()
	{
		IEffectScene* pScene = Scene();
		EffectSunLight* pSun = pScene != nullptr ? pScene->GetSunLight() : nullptr;
		// Without a sun the light falls straight down.
		const Vector3 sunDirection = pSun != nullptr ? pSun->direction : Vector3(0.f, -1.f, 0.f);
		m_lightDir = Vector3(-sunDirection.x, -sunDirection.y, -sunDirection.z);
		std::vector<Matrix4>& view = CGlobals::GetViewMatrixStack();
		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		std::vector<Matrix4>& proj = CGlobals::GetProjectionMatrixStack();
		m_savedView = StackTop(view);
		m_savedWorld = StackTop(world);
		m_savedProj = StackTop(proj);
		// Both failure returns come before any matrix is pushed or the map bound, so there is
		// nothing for EndShadowPass to undo.
		if (m_nProjectionKind != 3 || !ComputeVirtualCameraParameters() || !BuildOrthoShadowProjectionMatrix())
			return kFailed;
		if (!PrepareAllSurfaces())
			return kFailed;

		// The light's view is already part of m_lightViewProj, so the view pushed is the identity.
		view.push_back(Matrix4::IDENTITY);
		proj.push_back(m_lightViewProj);
		// Maps clip x and y from -1..1 to texture coordinates 0..1: -1 gives -0.5 + 0.5 = 0, and 1
		// gives 1. Depth passes unchanged.
		Matrix4 bias = Matrix4::IDENTITY;
		bias.m[0][0] = 0.5f;
		bias.m[1][1] = 0.5f;
		bias.m[3][0] = 0.5f;
		bias.m[3][1] = 0.5f;
		m_textureViewProj = m_lightViewProj * bias;

		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		if (pDevice != nullptr)
		{
			s_savedViewport = pDevice->GetViewport();
			// The map may still be bound from an earlier frame, and GL leaves sampling a texture
			// while drawing into it undefined.
			for (uint32_t stage = 1; stage <= 3; ++stage)
				pDevice->SetTexture(stage, nullptr);
		}
		GLint previous = 0;
		glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
		m_pPreviousFrameBuffer = (uint32_t)previous;
		glBindFramebuffer(GL_FRAMEBUFFER, m_pFrameBuffer);
		// Must precede SetViewport, which flips with the target height: a 1024 map under a 600
		// high window would otherwise start at y -424.
		if (auto* pGL = dynamic_cast<RenderDeviceOpenGL*>(pDevice))
			pGL->BeginRenderTarget(m_shadowTexWidth, m_shadowTexHeight);
		if (pDevice != nullptr)
		{
			pDevice->SetViewport(KelmViewport{0, 0, (uint32_t)m_shadowTexWidth, (uint32_t)m_shadowTexHeight, 0.f, 1.f});
			// Texels that no caster covers keep 1, the same value as the cleared depth.
			pDevice->SetClearColor(Color4f(1.f, 1.f, 1.f, 1.f));
			pDevice->SetClearDepth(1.f);
			pDevice->Clear(true, true, false);
			pDevice->SetRenderState(RS_ZFUNC, 4);
		}
		if (EffectManager* pManager = CGlobals::GetEffectManager())
		{
			pManager->SetCullingMode(false);
			pManager->DisableD3DCulling(true);
			pManager->SetAllEffectsTechnique(EFFECT_GEN_SHADOWMAP);
		}
		return 0;
	}

	int CShadowMap::EndShadowPass()
	{
		if (EffectManager* pManager = CGlobals::GetEffectManager())
		{
			pManager->DisableD3DCulling(false);
			pManager->SetCullingMode(true);
			// Sets the default technique, not the one in use before the pass; a caller that had
			// chosen another must set it again.
			pManager->SetAllEffectsTechnique(EFFECT_DEFAULT);
		}
		std::vector<Matrix4>& view = CGlobals::GetViewMatrixStack();
		std::vector<Matrix4>& proj = CGlobals::GetProjectionMatrixStack();
		// pop_back on an empty vector is undefined. The world stack was only read, so it needs no
		// pop.
		if (!view.empty())
			view.pop_back();
		if (!proj.empty())
			proj.pop_back();
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		if (pDevice != nullptr)
			pDevice->SetRenderState(RS_ZFUNC, 4);
		glBindFramebuffer(GL_FRAMEBUFFER, m_pPreviousFrameBuffer);
		m_pPreviousFrameBuffer = 0;
		// The old target height must be back before the saved viewport is set, as that is flipped
		// with it.
		if (auto* pGL = dynamic_cast<RenderDeviceOpenGL*>(pDevice))
			pGL->EndRenderTarget();
		if (pDevice != nullptr)
			pDevice->SetViewport(s_savedViewport);
		return 0;
	}

	void CShadowMap::SetShadowTexture(CEffectFile& effect, int nStage, int)
	{
		if (m_pColorTexture)
		{
			if (GLTexture2D* pTexture = m_pColorTexture->GetTexture())
				effect.setTexture(nStage, pTexture);
		}
		// The size is passed on even when there is no texture yet.
		effect.SetShadowMapSize(m_shadowTexWidth);
	}
}
