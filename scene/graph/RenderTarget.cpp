/*
 * Draws into a texture through an OpenGL frame buffer of its own, so that script painting can be
 * used as a texture or saved as an image. PrepareRender queues a dirty, visible target in the
 * scene state; Draw then runs the paint callback between Begin and End. Begin creates the device
 * objects on demand and saves the viewport, render origin and frame-buffer binding in members from
 * which End restores them. Changing the size frees the device objects and marks the target dirty,
 * so the next Begin rebuilds them. NewImage reads pixels back, and SaveToFile adds name parsing
 * and a path check around it.
 */
#include "scene/graph/RenderTarget.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "OpenGLWrapper/GLTexture2D.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/ImageEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "util/Logger.h"
#include "painter/PaintEngineGPU.h"
#include "painter/Painter.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "scene/SceneState.h"
#include "scene/graph/SceneObject.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		class CRenderTargetAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
		};

		RenderDeviceOpenGL* RenderTargetDeviceGL()
		{
			return dynamic_cast<RenderDeviceOpenGL*>(CGlobals::GetRenderDevice());
		}

		int32_t RenderTargetBinding(GLenum name)
		{
			GLint n = 0;
			glGetIntegerv(name, &n);
			return n;
		}

		/** Reads one decimal number of a save rectangle, clamped to the int range. */
		bool RenderTargetReadInt(const char*& p, int& out)
		{
			while (*p == ' ' || *p == '\t')
				++p;
			char* end = nullptr;
			const long long v = std::strtoll(p, &end, 10);
			if (end == p)
				return false;
			p = end;
			// strtoll has already saturated at the long long range; the clamp keeps the cast
			// within int, so 99999999999 becomes 2147483647.
			out = (int)std::clamp<long long>(v, INT_MIN, INT_MAX);
			return true;
		}
	}

	CRenderTarget::CRenderTarget() = default;

	bool CRenderTarget::SplitSaveName(const std::string& sName, std::string& sFile, int rect[4])
	{
		// Both separators work alike: "shot.png#10 20 300 200" gives the file shot.png and the
		// rectangle 10, 20, 300, 200. Blanks or tabs part the numbers; a comma stops the parse and
		// the result is false. sFile is set in either case, but rect may then be partly filled.
		const size_t pos = sName.find_first_of("#;");
		sFile = sName.substr(0, pos);
		if (pos == std::string::npos)
			return false;
		const char* p = sName.c_str() + pos + 1;
		for (int i = 0; i < 4; ++i)
			if (!RenderTargetReadInt(p, rect[i]))
				return false;
		return true;
	}

	bool CRenderTarget::CutRegion(int targetWidth, int targetHeight, int left, int top, int width, int height, int out[4])
	{
		if (targetWidth <= 0 || targetHeight <= 0)
			return false;
		const long long x0 = std::clamp<long long>(left, 0, targetWidth);
		const long long y0 = std::clamp<long long>(top, 0, targetHeight);
		// The sums are made in long long so that left + width cannot overflow an int. On a target
		// 100 wide, left -10 and width 30 give 0 to 20, so 20 columns remain. Width 0 reaches to
		// the right edge, and a negative width never gets past its start and fails below.
		const long long x1 = width == 0 ? targetWidth : std::clamp<long long>((long long)left + width, 0, targetWidth);
		const long long y1 = height == 0 ? targetHeight : std::clamp<long long>((long long)top + height, 0, targetHeight);
		if (x1 <= x0 || y1 <= y0)
			return false;
		out[0] = (int)x0;
		out[1] = (int)y0;
		out[2] = (int)(x1 - x0);
		out[3] = (int)(y1 - y0);
		return true;
	}

	CRenderTarget::~CRenderTarget()
	{
		// The engine goes first, while the target is still whole; Cleanup precedes ReleaseTexture
		// because it does nothing once m_pTexture is null.
		m_pPaintEngine.reset();
		Cleanup();
		ReleaseTexture();
	}

	void CRenderTarget::ReleaseTexture()
	{
		if (m_pTexture == nullptr)
			return;
		TextureEntity* pTexture = m_pTexture;
		m_pTexture = nullptr;
		if (!m_bPersistent)
		{
			pTexture->MakeInvalid();
			CKelmWorldAsset* pAssets = CKelmWorldAsset::GetSingleton();
			// The asset manager holds the texture too: drop ours, then its entry.
			if (pTexture->GetRefCount() >= 2 && pAssets != nullptr)
			{
				// With a count of at least 2 this Release cannot destroy the texture, so the
				// pointer is still valid for DeleteEntity.
				pTexture->Release();
				pAssets->GetTextureManager().DeleteEntity(pTexture);
				return;
			}
		}
		pTexture->Release();
	}

	IAttributeFields* CRenderTarget::CreateInstance()
	{
		CRenderTarget* pObj = new CRenderTarget();
		pObj->AddToAutoReleasePool();
		return pObj;
	}

	CAttributeClass* CRenderTarget::CreateAttributeClass()
	{
		return new CRenderTargetAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	const std::string& CRenderTarget::GetCanvasTextureName()
	{
		// The default name is built once and kept, so a later change of identifier does not alter
		// it. Setting an empty name brings the default back on the next call.
		if (m_sCanvasTextureName.empty())
			m_sCanvasTextureName = "_miniscenegraph_" + GetIdentifier();
		return m_sCanvasTextureName;
	}

	void CRenderTarget::SetCanvasTextureName(const std::string& sName)
	{
		m_sCanvasTextureName = sName;
	}

	bool CRenderTarget::InitWithWidthAndHeight(int width, int height, int, int)
	{
		const std::string sName = GetCanvasTextureName();
		// Checked before size or texture change, so a refused size leaves both as they were.
		if (!IsUsableSize(width, height))
			return false;
		if (width != m_nWidth || height != m_nHeight)
		{
			m_nWidth = width;
			m_nHeight = height;
			m_bDirty = true;
			Cleanup();
		}
		CKelmWorldAsset* pAssets = CKelmWorldAsset::GetSingleton();
		TextureEntity* pTexture = pAssets != nullptr ? pAssets->LoadTexture(sName, sName, TextureEntity::RenderTarget) : nullptr;
		if (pTexture != m_pTexture)
		{
			// The new texture gains its reference before the old one loses its own.
			if (pTexture != nullptr)
				pTexture->addref();
			if (m_pTexture != nullptr)
				m_pTexture->Release();
			m_pTexture = pTexture;
		}
		if (m_pTexture != nullptr)
		{
			if (m_pTexture->IsInitialized())
			{
				m_pTexture->InvalidateDeviceObjects();
				m_pTexture->DeleteDeviceObjects();
			}
			m_pTexture->SetSurfaceType(TextureEntity::RenderTarget);
			m_pTexture->SetTextureInfo(TextureEntity::TextureInfo(width, height));
		}
		CLogger::GetSingleton().WriteFormated("CRenderTarget: %s render target renewed (%d %d)\n", sName.c_str(), width, height);
		// True means that the size was accepted; m_pTexture may still be null when there is no
		// world asset.
		return true;
	}

	TextureEntity* CRenderTarget::GetTexture()
	{
		return m_pTexture;
	}

	bool CRenderTarget::IsUsableSize(int width, int height)
	{
		if (width >= 1 && height >= 1)
			return true;
		// A texture of no pixels (or of a negative count) cannot be made.
		CLogger::GetSingleton().WriteFormated("warning: render target %s refuses the size %d %d\n", GetIdentifier().c_str(), width, height);
		return false;
	}

	void* CRenderTarget::GetPrimaryAsset()
	{
		if (m_pTexture == nullptr)
			InitWithWidthAndHeight(m_nWidth, m_nHeight);
		return m_pTexture;
	}

	void CRenderTarget::SetRenderTargetSize(int width, int height)
	{
		if (width == m_nWidth && height == m_nHeight)
			return;
		if (!IsUsableSize(width, height))
			return;
		m_nWidth = width;
		m_nHeight = height;
		// Set here as well because Cleanup returns early, without marking anything, while there is
		// no texture.
		m_bDirty = true;
		Cleanup();
	}

	void CRenderTarget::InitDeviceObjects()
	{
		if (m_pTexture != nullptr)
			m_pTexture->InitDeviceObjects();
	}

	void CRenderTarget::RestoreDeviceObjects()
	{
		if (m_pTexture == nullptr || CGlobals::GetRenderDevice() == nullptr)
			return;
		m_bDeviceObjectsReady = true;
		m_nOldFrameBuffer = RenderTargetBinding(GL_FRAMEBUFFER_BINDING);
		m_nOldRenderBuffer = RenderTargetBinding(GL_RENDERBUFFER_BINDING);
		glGenFramebuffers(1, &m_nFrameBuffer);
		glBindFramebuffer(GL_FRAMEBUFFER, m_nFrameBuffer);
		// The texture needs its GL object before its name can be attached to the frame buffer.
		m_pTexture->RestoreDeviceObjects();
		GLTexture2D* pGLTexture = m_pTexture->GetTexture();
		glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLTexture2D::getName(pGLTexture), 0);
		// The format acts only as a switch here: any non-zero value gives the same buffer of 24
		// depth and 8 stencil bits, attached at both points.
		if (m_nDepthStencilFormat != 0)
		{
			glGenRenderbuffers(1, &m_nDepthStencilBuffer);
			glBindRenderbuffer(GL_RENDERBUFFER, m_nDepthStencilBuffer);
			glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, m_nWidth, m_nHeight);
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_nDepthStencilBuffer);
			glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_nDepthStencilBuffer);
		}
		if (pGLTexture != nullptr)
			pGLTexture->setAliasTexParameters();
		glBindRenderbuffer(GL_RENDERBUFFER, (GLuint)m_nOldRenderBuffer);
		glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)m_nOldFrameBuffer);
	}

	void CRenderTarget::InvalidateDeviceObjects()
	{
		if (m_pTexture == nullptr)
			return;
		m_bDeviceObjectsReady = false;
		// Without a render device the GL context is gone, and its objects with it.
		if (CGlobals::GetRenderDevice() != nullptr)
		{
			if (m_nFrameBuffer != 0)
				glDeleteFramebuffers(1, &m_nFrameBuffer);
			if (m_nDepthStencilBuffer != 0)
				glDeleteRenderbuffers(1, &m_nDepthStencilBuffer);
		}
		// Zeroed so that a repeated call, for instance from the destructor, does not delete the
		// same names again.
		m_nFrameBuffer = 0;
		m_nDepthStencilBuffer = 0;
		m_pTexture->InvalidateDeviceObjects();
		// The pixels go with the device objects, so the target has to be painted again.
		m_bDirty = true;
	}

	void CRenderTarget::DeleteDeviceObjects()
	{
		if (m_pTexture == nullptr)
			return;
		m_pTexture->DeleteDeviceObjects();
		m_pTexture->SetTextureInfo(TextureEntity::TextureInfo(m_nWidth, m_nHeight));
		m_bDirty = true;
	}

	void CRenderTarget::RendererRecreated()
	{
		// No glDelete calls here: names from a former context mean nothing in a new one, where the
		// same numbers may denote other objects. Clearing the ready flag makes CheckInit build new
		// ones.
		m_bDeviceObjectsReady = false;
		m_nFrameBuffer = 0;
		m_nDepthStencilBuffer = 0;
		CBaseObject::RendererRecreated();
	}

	void CRenderTarget::Cleanup()
	{
		InvalidateDeviceObjects();
		DeleteDeviceObjects();
	}

	void CRenderTarget::CheckInit()
	{
		if (!m_bDeviceObjectsReady)
		{
			InitDeviceObjects();
			RestoreDeviceObjects();
		}
	}

	bool CRenderTarget::Begin()
	{
		// Must come first: RestoreDeviceObjects keeps its own save in m_nOldFrameBuffer and would
		// overwrite the one taken below.
		CheckInit();
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		if (m_pTexture == nullptr || pDevice == nullptr)
			return false;
		m_oldViewport = pDevice->GetViewport();
		CSceneObject* pScene = CSceneObject::GetInstance();
		if (pScene != nullptr)
			m_vOldRenderOrigin = pScene->GetRenderOrigin();
		m_pTexture->ResetUseCount();
		m_nOldFrameBuffer = RenderTargetBinding(GL_FRAMEBUFFER_BINDING);
		glBindFramebuffer(GL_FRAMEBUFFER, m_nFrameBuffer);
		// Drawing into an incomplete frame buffer would silently draw nothing.
		if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
		{
			// The binding is the only GL state set here so far, so restoring it is enough.
			// m_bInBegin stays false, and an End after a failed Begin would only log a warning.
			glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)m_nOldFrameBuffer);
			CLogger::GetSingleton().WriteFormated("warning: render target %s has an incomplete frame buffer\n", GetCanvasTextureName().c_str());
			return false;
		}
		if (RenderDeviceOpenGL* pGL = RenderTargetDeviceGL())
			pGL->BeginRenderTarget(m_nWidth, m_nHeight);
		pDevice->SetViewport(KelmViewport{0, 0, (uint32_t)m_nWidth, (uint32_t)m_nHeight, 0.f, 1.f});
		m_bInBegin = true;
		return true;
	}

	bool CRenderTarget::Begin(int left, int top, int width, int height)
	{
		if (!Begin())
			return false;
		// The rectangle does not confine the drawing, whose viewport still covers the whole
		// target; it replaces the viewport that End will set. Negative values become 0 before the
		// unsigned cast, which would turn -1 into 4294967295.
		m_oldViewport.X = (uint32_t)std::max(left, 0);
		m_oldViewport.Y = (uint32_t)std::max(top, 0);
		m_oldViewport.Width = (uint32_t)std::max(width, 0);
		m_oldViewport.Height = (uint32_t)std::max(height, 0);
		return true;
	}

	void CRenderTarget::End()
	{
		if (!m_bInBegin)
		{
			CLogger::GetSingleton().WriteFormated("warning:calling end() without calling begin in CRenderTarget. \n");
			return;
		}
		m_bInBegin = false;
		if (CSceneObject* pScene = CSceneObject::GetInstance())
			pScene->RegenerateRenderOrigin(m_vOldRenderOrigin);
		glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)m_nOldFrameBuffer);
		if (RenderDeviceOpenGL* pGL = RenderTargetDeviceGL())
			pGL->EndRenderTarget();
		if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
			pDevice->SetViewport(m_oldViewport);
	}

	void CRenderTarget::Clear(const LinearColor& color, float depth, int, unsigned)
	{
		if (!m_bInBegin)
		{
			CLogger::GetSingleton().WriteFormated("warning:calling clear outside begin/end is not allowed in CRenderTarget. \n");
			return;
		}
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		pDevice->SetClearColor(Color4f(color.r, color.g, color.b, color.a));
		pDevice->SetClearDepth(depth);
		// In OpenGL a depth clear obeys the depth write mask, so writes are enabled first; they
		// stay enabled afterwards.
		pDevice->SetRenderState(RS_ZWRITEENABLE, 1);
		pDevice->Clear(true, true, false);
	}

	CPaintEngine* CRenderTarget::paintEngine() const
	{
		// A private engine, once made, is used from then on. It is made only when the shared
		// engine is active on another device, so painting this target in the middle of other
		// painting leaves that engine alone.
		if (m_pPaintEngine)
			return m_pPaintEngine.get();
		CPaintEngineGPU* pShared = CPaintEngineGPU::GetInstance();
		if (pShared != nullptr && pShared->isActive() && pShared->paintDevice() != this)
		{
			m_pPaintEngine = std::make_unique<CPaintEngineGPU>();
			return m_pPaintEngine.get();
		}
		return pShared;
	}

	int CRenderTarget::metric(PaintDeviceMetric metric) const
	{
		if (metric == PdmWidth)
			return m_nWidth;
		if (metric == PdmHeight)
			return m_nHeight;
		return CPaintDevice::metric(metric);
	}

	void CRenderTarget::DoPaint(CPainter* painter)
	{
		ScriptCallback* pCallback = GetScriptCallback(PaintCallbackEvent);
		if (pCallback == nullptr)
			return;
		if (painter != nullptr)
		{
			// A caller's painter only shows that painting is already under way; the callback does
			// not receive it.
			pCallback->ActivateLocalNow(pCallback->GetCode());
			return;
		}
		// Constructed on this target and kept alive until the callback has returned.
		CPainter localPainter(this);
		pCallback->ActivateLocalNow(pCallback->GetCode());
	}

	int CRenderTarget::PrepareRender(CBaseCamera*, SceneState* pSceneState)
	{
		if (m_nLifeTime > 0)
			--m_nLifeTime;
		if (pSceneState != nullptr && IsDirty() && IsVisible())
			pSceneState->m_RenderTargetList.emplace_back(this);
		return 0;
	}

	int CRenderTarget::Draw(SceneState*)
	{
		if (!IsDirty())
			return 0;
		// Cleared before painting, so that a callback which marks the target dirty again gets
		// another paint instead of losing the request.
		m_bDirty = false;
		if (Begin())
		{
			DoPaint(nullptr);
			End();
		}
		return 0;
	}

	// The image carries one reference that the caller has to release. Null means no texture or an
	// empty region, whereas a failed allocation or missing device objects give an image into which
	// no pixels were loaded.
	ImageEntity* CRenderTarget::NewImage(bool bFlip, Color colorKey, int left, int top, int width, int height)
	{
		if (m_pTexture == nullptr)
			return nullptr;
		// The region is cut to the target, so no read reaches outside it.
		int region[4];
		if (!CutRegion(m_nWidth, m_nHeight, left, top, width, height, region))
			return nullptr;
		const int w = region[2];
		const int h = region[3];
		ImageEntity* pImage = new ImageEntity();
		pImage->addref();
		const size_t nRow = (size_t)w * 4;
		std::vector<unsigned char> pixels;
		try
		{
			pixels.resize(nRow * (size_t)h);
		}
		catch (const std::bad_alloc&)
		{
			return pImage;
		}
		CheckInit();
		if (!m_bDeviceObjectsReady)
			return pImage;
		const int32_t nOld = RenderTargetBinding(GL_FRAMEBUFFER_BINDING);
		glBindFramebuffer(GL_FRAMEBUFFER, m_nFrameBuffer);
		glPixelStorei(GL_PACK_ALIGNMENT, 1);
		glReadPixels(region[0], region[1], w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
		glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)nOld);
		// A key of 0 switches this off. Otherwise pixels whose four bytes, read as one native
		// integer, equal the key become all zero, alpha included.
		if (colorKey.color != 0)
		{
			for (size_t i = 0; i < pixels.size(); i += 4)
			{
				uint32_t v;
				std::memcpy(&v, &pixels[i], 4);
				if (v == colorKey.color)
					std::memset(&pixels[i], 0, 4);
			}
		}
		if (bFlip)
		{
			std::vector<unsigned char> flipped(pixels.size());
			// glReadPixels delivers the bottom row first. With h = 3, output rows 0, 1, 2 come
			// from rows 2, 1, 0.
			for (int row = 0; row < h; ++row)
				std::memcpy(&flipped[(size_t)row * nRow], &pixels[(size_t)(h - 1 - row) * nRow], nRow);
			pixels.swap(flipped);
		}
		pImage->LoadFromRawData(pixels.data(), pixels.size(), w, h, 8, false);
		return pImage;
	}

	int CRenderTarget::SaveToFile(const std::string& sFileName, int, int, int, int, int srcLeft, int srcTop, int srcWidth, int srcHeight)
	{
		if (m_pTexture == nullptr)
			return E_NO_TEXTURE;
		std::string sFile = sFileName;
		int rect[4] = {srcLeft, srcTop, 0, 0};
		if (srcWidth == 0)
		{
			// A zero source width means that the rectangle may be in the file name. Without a
			// complete one, all of rect is set afresh, because the parse may have left some
			// numbers in it. The full size is then requested and NewImage cuts it: left 100 on a
			// target 512 wide yields 412 columns.
			if (!SplitSaveName(sFileName, sFile, rect))
			{
				rect[0] = srcLeft;
				rect[1] = srcTop;
				rect[2] = m_nWidth;
				rect[3] = m_nHeight;
			}
		}
		else
		{
			rect[2] = srcWidth;
			rect[3] = srcHeight;
		}
		// Refused here because CutRegion would take a zero width or height as "up to the edge" and
		// return more than was asked for.
		if (rect[2] <= 0 || rect[3] <= 0)
		{
			CLogger::GetSingleton().WriteFormated("warning: render target %s: empty save region for %s\n", GetCanvasTextureName().c_str(), sFile.c_str());
			return E_SAVE_FAILED;
		}
		// Tested on sFile, after a rectangle was split off, because that is the name passed on for
		// writing.
		if (!KelmScripting::KelmIO::IsScriptWritablePath(sFile.c_str()))
			return E_SAVE_FAILED;
		ImageEntity* pImage = NewImage(true, Color(0u), rect[0], rect[1], rect[2], rect[3]);
		if (pImage == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("warning: render target %s: empty save region for %s\n", GetCanvasTextureName().c_str(), sFile.c_str());
			return E_SAVE_FAILED;
		}
		const bool bSaved = pImage->SaveToFile(sFile, true);
		// Gives back the reference received from NewImage.
		pImage->Release();
		return bSaved ? 0 : E_SAVE_FAILED;
	}

	int CRenderTarget::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CRenderTarget R;
		CBaseObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// The field carries three components, so setting it forces alpha to 1 and reading it drops
		// alpha.
		pClass->AddField("ClearColor", FieldType_Vector3, [](R* c, Vector3 v) { c->SetClearColor(LinearColor(v.x, v.y, v.z, 1.f)); return 0; },
			[](R* c, Vector3* v) { LinearColor k = c->GetClearColor(); *v = Vector3(k.r, k.g, k.b); return 0; }, nullptr, nullptr, o);
		pClass->AddField("On_Paint", FieldType_String, [](R* c, const char* v) { c->AddScriptCallback(PaintCallbackEvent, v ? v : ""); return 0; },
			[](R* c, const char** v) {
				ScriptCallback* p = c->GetScriptCallback(PaintCallbackEvent);
				*v = p != nullptr ? p->GetScriptFunc().c_str() : "";
				return 0;
			},
			nullptr, nullptr, o);
		pClass->AddField("EnableActiveRendering", FieldType_Bool, [](R* c, bool v) { c->EnableActiveRendering(v); return 0; },
			[](R* c, bool* v) { *v = c->IsActiveRenderingEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RenderTargetSize", FieldType_Vector2, [](R* c, Vector2 v) { c->SetRenderTargetSize(v); return 0; },
			[](R* c, Vector2* v) { *v = c->GetRenderTargetSize(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Dirty", FieldType_Bool, [](R* c, bool v) { c->SetDirty(v); return 0; }, [](R* c, bool* v) { *v = c->IsDirty(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsPersistentRenderTarget", FieldType_Bool, [](R* c, bool v) { c->SetPersistentRenderTarget(v); return 0; },
			[](R* c, bool* v) { *v = c->IsPersistentRenderTarget(); return 0; }, nullptr, nullptr, o);
		// An action rather than a value: setting the field saves at once and drops the result
		// code, and there is no getter.
		pClass->AddField("SaveToFile", FieldType_String, [](R* c, const char* v) { c->SaveToFile(v ? v : ""); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
