/*
 * Answers what lies under a rectangle by reading back an image whose pixel colours are identities.
 * A query such as GetPickingCount goes through CheckDoPick, which runs Pick while the result is
 * dirty; Pick has BeginBuffer draw, maps and cuts the rectangle, reads it through ReadSource and
 * closes with EndBuffer. The "backbuffer" asset draws nothing: it reads the copy OnFrameRendered
 * kept, or else the window. The functions at the end attach the assets to the world manager and
 * the settings, and detach them again.
 */
#include "scene/graph/BufferPicking.h"

#include "app/Globals.h"
#include "app/IGUIRoot.h"
#include "app/IRenderDevice.h"
#include "app/IRenderWindow.h"
#include "app/IViewportManager.h"
#include "app/KelmEngineAppBase.h"
#include "app/KelmEngineSettings.h"
#include "assets/AssetManager.h"
#include "assets/world/IAssetKindManager.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "math/NumberCast.h"
#include "math/Vector2.h"
#include "painter/Painter.h"
#include "renderer/EffectManager.h"
#include "scene/SceneState.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/SceneObject.h"
#include "scene/graph/Viewport.h"
#include "scene/graph/ViewportManager.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	typedef AssetManager<CBufferPicking> BufferPickingManager;

	namespace
	{
		/** A scaled pixel coordinate, truncated toward zero and kept well inside 64 bits. */
		int64_t ScaledCoordinate(double value)
		{
			// Doubles hold whole numbers exactly up to about 9.0e15, so this limit keeps the value
			// exact, and the sum of a left and a width in CutPickRect stays near 8.0e15, far below
			// the 64-bit limit.
			constexpr double kLimit = 4.0e15;
			return KelmEngine::SaturatingCast<int64_t>(std::clamp(value, -kLimit, kLimit));
		}

		/** A script's coordinate truncated toward zero into the int range (NaN is 0). */
		int64_t TruncateCoordinate(float v)
		{
			// NaN is the one value unequal to itself; the clamp below would let it through to the
			// cast.
			if (!(v == v))
				return 0;
			return KelmEngine::SaturatingCast<int64_t>(std::clamp<double>(v, (double)INT32_MIN, (double)INT32_MAX));
		}

		int32_t ToInt32(int64_t v) { return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX); }

		CViewportManager* ViewportManager()
		{
			IViewportManager* host = CGlobals::GetViewportManager();
			return host ? dynamic_cast<CViewportManager*>(host->GetAttributeObject()) : nullptr;
		}
	}

	// Works on edges and derives the sizes from them. With left -5, width 20 and an image 100 wide
	// the edges become 0 and 15, so out gets left 0 and width 15. out is written only when the
	// answer is true.
	bool CutPickRect(int64_t left, int64_t top, int64_t width, int64_t height, int imageWidth, int imageHeight, int out[4])
	{
		if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0)
			return false;
		const int64_t l = std::max<int64_t>(left, 0);
		const int64_t t = std::max<int64_t>(top, 0);
		// The right edge comes from the uncut left: with l in its place, a rectangle starting at
		// -5 would keep its full width and take in five columns too many.
		const int64_t r = std::min<int64_t>(left + width, imageWidth);
		const int64_t b = std::min<int64_t>(top + height, imageHeight);
		if (r <= l || b <= t)
			return false;
		out[0] = (int)l;
		out[1] = (int)t;
		out[2] = (int)(r - l);
		out[3] = (int)(b - t);
		return true;
	}

	// Builds each value by shifts, so the result does not depend on the machine's byte order:
	// bytes 0x11, 0x22, 0x33, 0xFF give 0xFF112233. bytes must hold four times count, and out must
	// have room for count values.
	void PixelsToARGB(const uint8_t* bytes, size_t count, uint32_t* out)
	{
		for (size_t i = 0; i < count; ++i)
		{
			const uint8_t* p = bytes + i * 4;
			out[i] = (uint32_t)p[3] << 24 | (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | (uint32_t)p[2];
		}
	}

	CBufferPicking::CBufferPicking(const std::string& key) : AssetEntity(key) {}

	CBufferPicking::~CBufferPicking() = default;

	int CBufferPicking::InitDeviceObjects()
	{
		// Marks the result dirty as well, so the next query picks anew instead of reporting the
		// emptied list.
		ClearPickingResult();
		return 0;
	}

	int CBufferPicking::DeleteDeviceObjects()
	{
		ClearPickingResult();
		return 0;
	}

	int CBufferPicking::GetChildAttributeObjectCount(int)
	{
		return IsBackBuffer() ? 0 : 1;
	}

	IAttributeFields* CBufferPicking::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nRowIndex != 0 || nColumnIndex != 0 || IsBackBuffer())
			return nullptr;
		// Walking the attribute tree can thus add the target to the scene; the answer is null when
		// there is no scene.
		return CreateGetRenderTarget(true);
	}

	IAttributeFields* CBufferPicking::GetChildAttributeObject(const char* sName)
	{
		if (sName != nullptr && std::strcmp(sName, "rendertarget") == 0)
			return GetChildAttributeObject(0, 0);
		return nullptr;
	}

	// Tries the remembered reference, then a scene object of the same name, and last attaches a
	// new target. The reference is weak, so a target that died is looked up or made again. With
	// bCreate unset only the remembered one counts, even if the scene holds one of that name.
	CRenderTarget* CBufferPicking::CreateGetRenderTarget(bool bCreate)
	{
		if (IsBackBuffer())
			return nullptr;
		if (auto* pTarget = dynamic_cast<CRenderTarget*>(m_renderTarget.get()))
			return pTarget;
		if (!bCreate)
			return nullptr;
		CSceneObject* pScene = CSceneObject::GetInstance();
		if (pScene == nullptr)
			return nullptr;
		auto* pTarget = dynamic_cast<CRenderTarget*>(pScene->FindObjectByNameAndType(m_key, "CRenderTarget"));
		if (pTarget != nullptr)
		{
			pTarget->SetLifeTime(-1);
		}
		else
		{
			pTarget = new CRenderTarget();
			pTarget->SetLifeTime(-1);
			pTarget->SetIdentifier(m_key);
			// A starting size; BeginBuffer replaces it with the viewport's size when it finds one.
			pTarget->SetRenderTargetSize(512, 512);
			pScene->AttachObject(pTarget);
			pTarget->SetDirty(false);
			pTarget->SetVisibility(false);
		}
		m_renderTarget = pTarget;
		return pTarget;
	}

	void CBufferPicking::ClearPickingResult()
	{
		m_bResultDirty = true;
		m_results.clear();
	}

	// The gate between queries and picking: queries made while nothing has changed share one
	// result, and a changed rectangle or a dirty mark opens it again.
	void CBufferPicking::CheckDoPick(bool bForce)
	{
		if (m_bResultDirty || bForce)
			Pick(m_rect);
	}

	int CBufferPicking::GetPickingCount()
	{
		CheckDoPick();
		return (int)m_results.size();
	}

	uint32_t CBufferPicking::GetPickingID(int nIndex)
	{
		CheckDoPick();
		if (nIndex < 0)
			nIndex = m_nPickIndex;
		// The range is tested after the substitution because the stored pick index can itself be
		// negative or past the end.
		return nIndex >= 0 && nIndex < (int)m_results.size() ? m_results[nIndex] : 0;
	}

	// The pointer leads into m_results, which stays the owner: the next pick or ClearPickingResult
	// may move or empty the storage, so a caller copies what it wants to keep.
	int CBufferPicking::FetchPickingResult(uint32_t** ppResult)
	{
		CheckDoPick();
		if (ppResult)
			*ppResult = m_results.empty() ? nullptr : m_results.data();
		return (int)m_results.size();
	}

	// Moves the rectangle and keeps its size. The corners are inclusive, so x2 - x1 is one less
	// than the width in pixels: moving 5..14 to 20 gives 20..29, still ten pixels.
	void CBufferPicking::SetPickLeftTop(const Vector2& pos)
	{
		const int64_t left = TruncateCoordinate(pos.x), top = TruncateCoordinate(pos.y);
		const int64_t width = (int64_t)m_rect.x2 - m_rect.x1, height = (int64_t)m_rect.y2 - m_rect.y1;
		const QRect moved((int32_t)left, (int32_t)top, ToInt32(left + width), ToInt32(top + height));
		if (moved.x1 != m_rect.x1 || moved.y1 != m_rect.y1 || moved.x2 != m_rect.x2 || moved.y2 != m_rect.y2)
		{
			m_rect = moved;
			m_bResultDirty = true;
		}
	}

	void CBufferPicking::SetPickWidthHeight(const Vector2& size)
	{
		// The -1 makes the far corner inclusive: width 10 from x1 = 5 gives x2 = 14. Width 0 gives
		// x2 = x1 - 1, which Pick answers with no results.
		const int32_t right = ToInt32((int64_t)m_rect.x1 + TruncateCoordinate(size.x) - 1);
		const int32_t bottom = ToInt32((int64_t)m_rect.y1 + TruncateCoordinate(size.y) - 1);
		if (right != m_rect.x2 || bottom != m_rect.y2)
		{
			m_rect.x2 = right;
			m_rect.y2 = bottom;
			m_bResultDirty = true;
		}
	}

	Vector2 CBufferPicking::GetPickLeftTop() const { return Vector2((float)m_rect.x1, (float)m_rect.y1); }

	Vector2 CBufferPicking::GetPickWidthHeight() const
	{
		// Adds back the 1 that SetPickWidthHeight took off, in 64 bits because the corners may lie
		// at opposite ends of the int range.
		return Vector2((float)((int64_t)m_rect.x2 - m_rect.x1 + 1), (float)((int64_t)m_rect.y2 - m_rect.y1 + 1));
	}

	// Makes the image to be read current and draws into it. False means that no target was begun
	// and EndBuffer has nothing to undo. The two flags record what was done; the back buffer
	// succeeds with both unset.
	bool CBufferPicking::BeginBuffer()
	{
		if (IsBackBuffer())
			return true;
		CRenderTarget* pTarget = CreateGetRenderTarget(true);
		if (pTarget == nullptr)
			return false;
		CViewportManager* manager = ViewportManager();
		CViewport* pViewport = nullptr;
		CViewport* pSizeFrom = nullptr;
		if (IsOverlay())
		{
			// the overlay draws through its viewport onto a target the size of the main one
			pViewport = manager ? manager->CreateGetViewPort(1) : nullptr;
			pSizeFrom = manager ? manager->CreateGetViewPort(0) : nullptr;
		}
		else
			pSizeFrom = manager ? manager->GetActiveViewPort() : nullptr;
		if (pSizeFrom != nullptr)
		{
			pSizeFrom->UpdateRect();
			if (pSizeFrom->GetWidth() > 0 && pSizeFrom->GetHeight() > 0)
				pTarget->SetRenderTargetSize(pSizeFrom->GetWidth(), pSizeFrom->GetHeight());
		}
		if (pTarget->GetPrimaryAsset() == nullptr || !pTarget->Begin())
			return false;
		m_bTargetBegun = true;
		pTarget->Clear(LinearColor(0.f, 0.f, 0.f, 0.f), 1.f, 0, 3);

		CSceneObject* pScene = CSceneObject::GetInstance();
		CBaseCamera* pCamera = pScene ? pScene->GetCurrentCamera() : nullptr;
		if (pCamera != nullptr)
		{
			if (pViewport != nullptr)
			{
				pViewport->SetActive();
				pViewport->UpdateRect();
				// Set before the projection matrix is read below, so that the pushed projection
				// fits this viewport.
				pCamera->SetAspectRatio(pViewport->GetAspectRatio());
				pViewport->ApplyViewport();
			}
			// what is drawn sees the scene through the current camera, as the frame does
			pScene->RegenerateRenderOrigin(pCamera->GetEyePosition());
			CGlobals::GetWorldMatrixStack().push_back(Matrix4::IDENTITY);
			CGlobals::GetProjectionMatrixStack().push_back(pCamera->GetProjMatrix());
			CGlobals::GetViewMatrixStack().push_back(pCamera->GetViewMatrix());
			if (EffectManager* pEffects = CGlobals::GetEffectManager())
				pEffects->UpdateD3DPipelineTransform(true, true, true);
			m_bTransformsPushed = true;
		}
		DrawObjects(true);
		return true;
	}

	// Undoes what the flags of BeginBuffer record and clears them, so a second call, or one after
	// a failed BeginBuffer, does nothing.
	void CBufferPicking::EndBuffer()
	{
		if (!m_bTargetBegun)
			return;
		m_bTargetBegun = false;
		if (CRenderTarget* pTarget = CreateGetRenderTarget(false))
			pTarget->End();
		if (m_bTransformsPushed)
		{
			m_bTransformsPushed = false;
			CGlobals::GetWorldMatrixStack().pop_back();
			CGlobals::GetProjectionMatrixStack().pop_back();
			CGlobals::GetViewMatrixStack().pop_back();
			if (EffectManager* pEffects = CGlobals::GetEffectManager())
				pEffects->UpdateD3DPipelineTransform(true, true, true);
		}
	}

	void CBufferPicking::DrawObjects(bool)
	{
		if (IsBackBuffer())
			return;
		CSceneObject* pScene = CSceneObject::GetInstance();
		SceneState* pState = pScene ? pScene->GetSceneState() : nullptr;
		if (pState == nullptr)
			return;
		const int nSavedPipeline = pState->GetCurrentRenderPipeline();
		if (IsOverlay())
		{
			pState->SetCurrentRenderPipeline(kPickingPipeline);
			if (CBaseCamera* pCamera = pScene->GetCurrentCamera())
			{
				// the preparation sets the transform stacks anew; the pick gives them back as they were
				const std::vector<Matrix4> world = CGlobals::GetWorldMatrixStack(), view = CGlobals::GetViewMatrixStack(),
											proj = CGlobals::GetProjectionMatrixStack();
				pScene->PrepareRender(pCamera, pState);
				pScene->RenderHeadOnDisplay(1);
				// The stacks are put back whole, so the single pop per stack in EndBuffer removes
				// the entry BeginBuffer pushed and not one of the frame's own.
				CGlobals::GetWorldMatrixStack() = world;
				CGlobals::GetViewMatrixStack() = view;
				CGlobals::GetProjectionMatrixStack() = proj;
			}
		}
		else
		{
			CRenderTarget* pTarget = CreateGetRenderTarget(false);
			if (pTarget != nullptr && pTarget->IsDirty())
			{
				pState->SetCurrentRenderPipeline(kPickingPipeline);
				CPainter painter;
				painter.begin(pTarget);
				painter.SetUse3DTransform(true);
				IRenderDevice* pDevice = CGlobals::GetRenderDevice();
				if (pDevice != nullptr)
				{
					// With depth testing and depth writes off, later paint covers earlier paint,
					// so a pixel ends with the colour of what was painted there last.
					pDevice->SetRenderState(RS_ZENABLE, 0);
					pDevice->SetRenderState(RS_ZWRITEENABLE, 0);
				}
				painter.SetSpriteUseWorldMatrix(true);
				pTarget->DoPaint(&painter);
				painter.SetSpriteUseWorldMatrix(false);
				if (pDevice != nullptr)
				{
					pDevice->SetRenderState(RS_ZENABLE, 1);
					pDevice->SetRenderState(RS_ZWRITEENABLE, 1);
				}
				painter.end();
				pTarget->SetDirty(false);
			}
		}
		pState->SetCurrentRenderPipeline(nSavedPipeline);
	}

	namespace
	{
		/** The size of the application's window; false without one. */
		bool WindowSize(int* pWidth, int* pHeight)
		{
			// The sizes are written even on failure, as 0 without a window. True also implies a
			// render device, which OnFrameRendered relies on before it reads.
			CKelmEngineAppBase* app = CGlobals::GetApp();
			IRenderWindow* window = app ? app->GetRenderWindow() : nullptr;
			*pWidth = window ? window->GetWidth() : 0;
			*pHeight = window ? window->GetHeight() : 0;
			return CGlobals::GetRenderDevice() != nullptr && *pWidth > 0 && *pHeight > 0;
		}
	}

	// Has to describe the image ReadSource will read, as the cut rests on it: both methods choose
	// between kept frame and window by the same HasCurrentFrame test.
	bool CBufferPicking::GetSourceSize(int* pWidth, int* pHeight)
	{
		if (IsBackBuffer())
		{
			if (!HasCurrentFrame())
				return WindowSize(pWidth, pHeight);
			*pWidth = m_nFrameWidth;
			*pHeight = m_nFrameHeight;
			return true;
		}
		CRenderTarget* pTarget = CreateGetRenderTarget(false);
		if (pTarget == nullptr)
			return false;
		const Vector2 size = pTarget->GetRenderTargetSize();
		*pWidth = KelmEngine::SaturatingCast<int>(size.x);
		*pHeight = KelmEngine::SaturatingCast<int>(size.y);
		return true;
	}

	bool CBufferPicking::ReadSource(int left, int top, int width, int height)
	{
		const size_t count = (size_t)width * (size_t)height;
		std::vector<uint8_t> bytes(count * 4);
		if (IsBackBuffer() && HasCurrentFrame())
		{
			// the kept frame's rows run bottom first; results go top row first
			for (int row = 0; row < height; ++row)
			{
				// Turns a row counted from the top into the stored order: in a frame 600 high, row
				// 0 of a rectangle with top 10 is stored row 589.
				const size_t sourceRow = (size_t)(m_nFrameHeight - 1 - (top + row));
				std::memcpy(&bytes[(size_t)row * width * 4], &m_frame[(sourceRow * m_nFrameWidth + left) * 4], (size_t)width * 4);
			}
		}
		else
		{
			// The call names no target and reads what the device has current, so for an off-screen
			// image it belongs between BeginBuffer and EndBuffer.
			IRenderDevice* pDevice = CGlobals::GetRenderDevice();
			if (pDevice == nullptr || !pDevice->ReadPixels(left, top, width, height, bytes.data(), 0, 0))
				return false;
			// the device hands rows bottom first; results go top row first
			std::vector<uint8_t> row((size_t)width * 4);
			// Swaps rows from the outside in: of five rows, 0 and 4 change places, then 1 and 3,
			// and row 2 stays.
			for (int i = 0; i < height / 2; ++i)
			{
				uint8_t* a = &bytes[(size_t)i * width * 4];
				uint8_t* b = &bytes[(size_t)(height - 1 - i) * width * 4];
				std::memcpy(row.data(), a, row.size());
				std::memcpy(a, b, row.size());
				std::memcpy(b, row.data(), row.size());
			}
		}
		m_results.resize(count);
		PixelsToARGB(bytes.data(), count, m_results.data());
		return true;
	}

	// The results cover just the part of the rectangle inside the image, so there can be fewer
	// than its area, and a row of results is as long as the cut width.
	int CBufferPicking::Pick(const QRect& rect, int)
	{
		m_results.clear();
		// Cleared before the work, so a pick that fails or has an empty rectangle counts as done
		// too; queries do not repeat it until something marks the result dirty.
		m_bResultDirty = false;
		if (rect.x2 < rect.x1 || rect.y2 < rect.y1)
			return 0;
		// the next rendered frame is kept for the picks that follow this one
		m_bPickPending = true;
		if (!BeginBuffer())
			return 0;
		int64_t left = rect.x1, top = rect.y1;
		int64_t width = (int64_t)rect.x2 - rect.x1 + 1, height = (int64_t)rect.y2 - rect.y1 + 1;
		float sx = 1.f, sy = 1.f;
		if (IGUIRoot* gui = CGlobals::GetGUI())
		{
			sx = gui->GetUIScalingX();
			sy = gui->GetUIScalingY();
		}
		if (IsOverlay())
		{
			// the overlay drew through viewport 1: its corner is where the rectangle starts
			if (CViewportManager* manager = ViewportManager())
			{
				CViewport* pViewport = manager->CreateGetViewPort(1);
				left += pViewport->GetLeft();
				top += pViewport->GetTop();
			}
		}
		if (sx != 1.f || sy != 1.f)
		{
			left = ScaledCoordinate((double)left * sx);
			top = ScaledCoordinate((double)top * sy);
			// Sizes are rounded while positions are truncated: at scale 1.5 a width of 3 becomes 5
			// and a left of 3 becomes 4. The minimum of 1 keeps a one-pixel pick alive at small
			// scales, as 1 * 0.25 + 0.5 truncates to 0.
			width = std::max<int64_t>(ScaledCoordinate((double)width * sx + 0.5), 1);
			height = std::max<int64_t>(ScaledCoordinate((double)height * sy + 0.5), 1);
		}
		// the rectangle is cut to the source image before anything is sized from it
		int sourceWidth = 0, sourceHeight = 0, cut[4];
		if (GetSourceSize(&sourceWidth, &sourceHeight) && CutPickRect(left, top, width, height, sourceWidth, sourceHeight, cut))
			if (!ReadSource(cut[0], cut[1], cut[2], cut[3]))
				m_results.clear();
		// Reached whether or not the read worked, so the target and the transforms are given back
		// in both cases.
		EndBuffer();
		return (int)m_results.size();
	}

	uint32_t CBufferPicking::Pick(int x, int y, int nUnused)
	{
		// Equal inclusive corners make one pixel. m_rect is left alone, but the shared results are
		// replaced, so later queries see this pixel until the result is dirty again.
		return Pick(QRect(x, y, x, y), nUnused) > 0 ? m_results[0] : 0;
	}

	void CBufferPicking::OnFrameRendered()
	{
		if (!IsBackBuffer())
			return;
		m_bResultDirty = true;
		// Frames that are not kept are counted too; that makes an older copy fail HasCurrentFrame,
		// so picks do not read an outdated image.
		++m_nFramesRendered;
		// the whole window is read back only while scripts pick: a frame after
		// which nobody picked is left alone, and a later pick reads the window
		if (!m_bPickPending)
			return;
		m_bPickPending = false;
		IRenderDevice* device = CGlobals::GetRenderDevice();
		int width = 0, height = 0;
		if (!WindowSize(&width, &height))
		{
			m_frame.clear();
			return;
		}
		// read straight into the kept frame: its storage is reused from frame to frame, and the rows stay in
		// the device's order (bottom first) until a pick reads them
		m_frame.resize((size_t)width * height * 4);
		if (!device->ReadPixels(0, 0, width, height, m_frame.data(), 0, 0))
		{
			// An empty frame fails HasCurrentFrame, so the next pick reads the window instead.
			m_frame.clear();
			return;
		}
		m_nFrameWidth = width;
		m_nFrameHeight = height;
		// Stamped after a complete read: a copy stamped 8 serves picks until the next frame raises
		// the counter to 9.
		m_nKeptFrame = m_nFramesRendered;
	}

	// Reading PickingCount, PickingID or FetchPickingResult can run a whole pick on the spot,
	// since their getters go through CheckDoPick.
	int CBufferPicking::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		AssetEntity::InstallFields(pClass, bOverride);
		typedef CBufferPicking B;
		const bool o = bOverride;
		pClass->AddField("PickingCount", FieldType_Int, nullptr, [](B* c, int* v) { *v = c->GetPickingCount(); return 0; }, "", "", o);
		pClass->AddField("PickingID", FieldType_DWORD, nullptr, [](B* c, uint32_t* v) { *v = c->GetPickingID(-1); return 0; }, "", "", o);
		pClass->AddField("FetchPickingResult", FieldType_void_pointer, nullptr,
			[](B* c, void** v) { uint32_t* p = nullptr; c->FetchPickingResult(&p); *v = p; return 0; }, "", "", o);
		pClass->AddField("ClearPickingResult", FieldType_void, [](B* c) { c->ClearPickingResult(); return 0; }, nullptr, "", "", o);
		pClass->AddField("CheckDoPick", FieldType_void, [](B* c) { c->CheckDoPick(false); return 0; }, nullptr, "", "", o);
		pClass->AddField("PickLeftTop", FieldType_Vector2, [](B* c, Vector2 v) { c->SetPickLeftTop(v); return 0; },
			[](B* c, Vector2* v) { *v = c->GetPickLeftTop(); return 0; }, "", "", o);
		pClass->AddField("PickWidthHeight", FieldType_Vector2, [](B* c, Vector2 v) { c->SetPickWidthHeight(v); return 0; },
			[](B* c, Vector2* v) { *v = c->GetPickWidthHeight(); return 0; }, "", "", o);
		pClass->AddField("ResultDirty", FieldType_Bool, [](B* c, bool v) { c->SetResultDirty(v); return 0; },
			[](B* c, bool* v) { *v = c->IsResultDirty(); return 0; }, "", "", o);
		pClass->AddField("PickIndex", FieldType_Int, [](B* c, int v) { c->SetPickIndex(v); return 0; },
			[](B* c, int* v) { *v = c->GetPickIndex(); return 0; }, "", "", o);
		pClass->AddField("Viewport", FieldType_Int, [](B* c, int v) { c->SetViewport(v); return 0; },
			[](B* c, int* v) { *v = c->GetViewport(); return 0; }, "", "", o);
		return 0;
	}

	namespace
	{
		/** The picking kind as the world asset manager drives it; it also keeps
		 * the "backbuffer" asset's copy of each frame before it is shown. */
		class CBufferPickingKind : public CAssetKindManagerOf<BufferPickingManager>
		{
		public:
			CBufferPickingKind() : CAssetKindManagerOf<BufferPickingManager>(BufferPickingManager::GetInstance()) {}
			void FrameRendered() override
			{
				if (CBufferPicking* backbuffer = GetManager().GetEntity("backbuffer"))
					backbuffer->OnFrameRendered();
			}
		};

		// The static is built at the first call and lives until the program ends, so the address
		// given to SetKindManager stays valid.
		CBufferPickingKind& PickingKind()
		{
			static CBufferPickingKind s_kind;
			return s_kind;
		}

		IAttributeFields* PickingAsset(const char* sName)
		{
			CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton();
			return world ? world->LoadBufferPick(sName) : nullptr;
		}
	}

	void RegisterBufferPickingKind()
	{
		BufferPickingManager::GetInstance().SetIdentifier("BufferPickingManager");
		CKelmWorldAsset::SetKindManager(AssetKindSlot::BufferPicking, &PickingKind());
		// Nothing is loaded at registration: each lambda asks the world asset when it is called,
		// and gives null while there is no world.
		KelmEngineSettings::SetChildAttributeObjectQuery(7, [] { return PickingAsset("backbuffer"); });
		KelmEngineSettings::SetChildAttributeObjectQuery(8, [] { return PickingAsset("overlay"); });
	}

	void MarkBackBufferPickDirty()
	{
		// Sets only the flag; the old values stay in place until the next query replaces them.
		if (CBufferPicking* backbuffer = BufferPickingManager::GetInstance().GetEntity("backbuffer"))
			backbuffer->SetResultDirty(true);
	}

	// Detaches the settings queries and the kind manager before Cleanup, so that the assets can no
	// longer be reached through them while they are released.
	void UnregisterBufferPickingKind()
	{
		KelmEngineSettings::SetChildAttributeObjectQuery(7, nullptr);
		KelmEngineSettings::SetChildAttributeObjectQuery(8, nullptr);
		CKelmWorldAsset::SetKindManager(AssetKindSlot::BufferPicking, nullptr);
		BufferPickingManager::GetInstance().Cleanup();
	}
}
