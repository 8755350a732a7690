/*
 * Feeds painter requests to a sprite batcher and puts off device work until a draw needs it.
 * Changes of transform and composition mode only set marks; a draw first runs Init(), then
 * ApplyStateChanges(), which carries the marked values to the batcher and the blend state, and
 * then queues its geometry. Blend and clip settings belong to the device and not to the queued
 * sprites, so the queue is flushed before they change. When states are swapped, setState() reads
 * the change flags of the outgoing state to decide what must be recomputed. The last applied
 * composition mode and the two clip support flags are shared by the engines of the process.
 */
#include "painter/PaintEngineGPU.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/SpriteFontEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "math/NumberCast.h"
#include "painter/PaintDevice.h"
#include "painter/Painter.h"
#include "painter/PainterSceneQuery.h"
#include "renderer/EffectManager.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/SpriteRenderer.h"
#include "util/Logger.h"

#include <boost/bind/bind.hpp>

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	// Both support flags start false and are filled in by InitDeviceObjects(). While both are
	// false, updateClipScissorTest() flushes but sets up no clip on the device.
	bool CPaintEngineGPU::s_IsScissorRectSupported = false;
	bool CPaintEngineGPU::s_IsStencilSupported = false;

	namespace
	{
		CPaintEngineGPU* g_sharedPaintEngine = nullptr;
		/** The composition mode last applied to the blend state; -1 before the first. */
		int g_appliedCompositionMode = -1;

		struct BlendPair
		{
			uint32_t src, dest;
		};
		// Indexed by composition mode, so the order is part of the interface and the size must
		// match the 0 to 14 check in ApplyCompositionMode(). With an adding blend equation mode 2
		// gives src * (1 - dest) + dest: 0.5 drawn over 0.5 becomes 0.75.
		const BlendPair kCompositionBlend[15] = {
			{BLEND_SRCALPHA, BLEND_INVSRCALPHA},   // 0 source over
			{BLEND_ONE, BLEND_INVSRCALPHA},        // 1 premultiplied source over
			{BLEND_INVDESTCOLOR, BLEND_ONE},       // 2
			{BLEND_ZERO, BLEND_ZERO},              // 3 clear
			{BLEND_ONE, BLEND_ZERO},               // 4 source
			{BLEND_ZERO, BLEND_ONE},               // 5 destination
			{BLEND_DESTALPHA, BLEND_ZERO},         // 6 source in
			{BLEND_ZERO, BLEND_SRCALPHA},          // 7 destination in
			{BLEND_INVDESTALPHA, BLEND_ZERO},      // 8 source out
			{BLEND_ZERO, BLEND_INVSRCALPHA},       // 9 destination out
			{BLEND_DESTALPHA, BLEND_INVSRCALPHA},  // 10 source atop
			{BLEND_INVDESTALPHA, BLEND_SRCALPHA},  // 11 destination atop
			{BLEND_INVDESTALPHA, BLEND_INVSRCALPHA}, // 12 xor
			{BLEND_ONE, BLEND_ONE},                // 13 additive
			{BLEND_SRCALPHA, BLEND_ONE},           // 14
		};

		// An empty stack counts as identity. The result is a reference into the stack, so it must
		// not be kept across a push or pop.
		const Matrix4& gpuStackTop(const std::vector<Matrix4>& stack) { return stack.empty() ? Matrix4::IDENTITY : stack.back(); }
	}

	// ---- state ----

	CPaintEngineGPUState::CPaintEngineGPUState(const CPaintEngineGPUState& other)
		: CPainterState(other), stencilClipDepth(other.stencilClipDepth), deviceClipRect(other.deviceClipRect)
	{
		// Bits 7 and 8 are dropped, and IsNew is set whatever the source had, so that setState()
		// can tell a fresh copy from a state that is being restored.
		const uint16_t kept = SpriteUseWorldMatrix | Bit2 | Bit3 | CanRestoreClip | MatrixChanged | CompositionModeChanged | ClipChanged;
		gpuFlags = static_cast<uint16_t>((other.gpuFlags & kept) | IsNew);
	}

	void CPaintEngineGPUState::SetSpriteTransform(const Matrix4* m)
	{
		// The flag stays on this state until it is popped; setState() then sees that the matrix
		// changed since the save and marks the engine's matrices dirty.
		CPainterState::SetSpriteTransform(m);
		gpuFlags |= MatrixChanged;
	}

	void CPaintEngineGPUState::SetSpriteUseWorldMatrix(bool use)
	{
		if (use)
			gpuFlags |= SpriteUseWorldMatrix;
		else
			gpuFlags &= static_cast<uint16_t>(~SpriteUseWorldMatrix);
	}

	// ---- instance and device objects ----

	CPaintEngineGPU::CPaintEngineGPU() : CPaintEngineGPU(CSpriteRenderer::Create()) {}

	// Takes ownership of the batcher. Without a world asset singleton no signal is connected, and
	// the device objects are then made by the first Init().
	CPaintEngineGPU::CPaintEngineGPU(CSpriteRenderer* sprite) : m_sprite(sprite)
	{
		// The connections end with the engine (trackable base).
		if (CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton())
		{
			// boost::bind is needed here: signals2 finds the trackable base through a boost::bind
			// object, but not inside a lambda or a std::bind result.
			assets->CleanupSignal.connect(boost::bind(&CPaintEngineGPU::Cleanup, this));
			assets->InitDeviceObjectsSignal.connect(boost::bind(&CPaintEngineGPU::InitDeviceObjects, this));
			assets->RestoreDeviceObjectsSignal.connect(boost::bind(&CPaintEngineGPU::RestoreDeviceObjects, this));
			assets->InvalidateDeviceObjectsSignal.connect(boost::bind(&CPaintEngineGPU::InvalidateDeviceObjects, this));
			assets->DeleteDeviceObjectsSignal.connect(boost::bind(&CPaintEngineGPU::DeleteDeviceObjects, this));
		}
	}

	CPaintEngineGPU::~CPaintEngineGPU()
	{
		delete m_sprite;
		// Keeps GetInstance() from handing out a dangling pointer when the shared engine is
		// deleted directly instead of through DestroyInstance().
		if (g_sharedPaintEngine == this)
			g_sharedPaintEngine = nullptr;
	}

	CPaintEngineGPU* CPaintEngineGPU::GetInstance()
	{
		// Without a render device nothing is created and null is returned; a later call tries
		// again.
		if (!g_sharedPaintEngine && CGlobals::GetRenderDevice())
			g_sharedPaintEngine = new CPaintEngineGPU();
		return g_sharedPaintEngine;
	}

	void CPaintEngineGPU::DestroyInstance()
	{
		CPaintEngineGPU* engine = g_sharedPaintEngine;
		g_sharedPaintEngine = nullptr;
		delete engine;
	}

	// Ends in the deletion of this object when it is the shared engine, so no member may be
	// touched after the call. Engines owned by a device are left alone.
	void CPaintEngineGPU::Cleanup()
	{
		if (this == g_sharedPaintEngine)
			DestroyInstance();
	}

	void CPaintEngineGPU::InitDeviceObjects()
	{
		// Overwrites a value set earlier through SetScissorRectSupported(), so a forced setting
		// has to follow this pass.
		s_IsScissorRectSupported = true;
		RenderDeviceOpenGL* device = dynamic_cast<RenderDeviceOpenGL*>(CGlobals::GetRenderDevice());
		// The cast yields null for a missing device or one of another type, and both count as
		// having no stencil.
		s_IsStencilSupported = device && device->GetStencilBits() > 0;
		m_sprite->InitDeviceObjects();
	}

	void CPaintEngineGPU::RestoreDeviceObjects()
	{
		m_sprite->RestoreDeviceObjects();
		m_deviceObjectsReady = true;
	}

	// Clearing the ready mark makes the next Init() run both the init and the restore pass again,
	// so drawing recovers without a further signal.
	void CPaintEngineGPU::InvalidateDeviceObjects()
	{
		m_sprite->InvalidateDeviceObjects();
		m_deviceObjectsReady = false;
	}

	// Leaves m_deviceObjectsReady as it is; only InvalidateDeviceObjects() clears that mark.
	void CPaintEngineGPU::DeleteDeviceObjects() { m_sprite->DeleteDeviceObjects(); }

	void CPaintEngineGPU::MakeDeviceObjectsReady()
	{
		InitDeviceObjects();
		RestoreDeviceObjects();
	}

	CSpriteRenderer* CPaintEngineGPU::GetSprite()
	{
		Init();
		return m_sprite;
	}

	// ---- states ----

	CPainterState* CPaintEngineGPU::createState(CPainterState* orig) const
	{
		const CPaintEngineGPUState* source = dynamic_cast<const CPaintEngineGPUState*>(orig);
		CPaintEngineGPUState* s = source ? new CPaintEngineGPUState(*source) : new CPaintEngineGPUState();
		// Clears bits 5 to 9, among them the matrix, composition and clip change flags. The new
		// state thus records only what changes after the save, which is what setState() looks at
		// on restore.
		s->gpuFlags &= static_cast<uint16_t>(~0x3E0u);
		return s;
	}

	// Handles three cases: a new state needs no device work because it starts as a copy of the
	// current one or as the first; the same state set again recomputes matrix and clip; another
	// state is a restore, where the outgoing state's flags tell what to redo. The outgoing state
	// must still be alive during the call.
	void CPaintEngineGPU::setState(CPainterState* s)
	{
		CPaintEngineGPUState* old = gpuState();
		CPaintEngine::setState(s);
		CPaintEngineGPUState* now = gpuState();
		if (!now)
			return;
		if (now->gpuFlags & CPaintEngineGPUState::IsNew)
		{
			now->gpuFlags &= static_cast<uint16_t>(~CPaintEngineGPUState::IsNew);
			return;
		}
		if (now == old)
		{
			SetMatrixDirty();
			regenerateClip();
			return;
		}
		if (old && (old->gpuFlags & CPaintEngineGPUState::MatrixChanged))
			SetMatrixDirty();
		if (old && (old->gpuFlags & CPaintEngineGPUState::ClipChanged))
		{
			// With CanRestoreClip the device rectangle stored in the restored state is applied as
			// it stands; otherwise it is mapped again from the clip list.
			if (old->gpuFlags & CPaintEngineGPUState::CanRestoreClip)
				updateClipScissorTest();
			else
				regenerateClip();
		}
		// The restored state's composition mode comes back at the next draw when another one was applied since.
		if (g_appliedCompositionMode >= 0 && now->compositionModeValue != g_appliedCompositionMode)
		{
			// Sprites still queued were meant for the blend state in force now, so they go out
			// before the next draw changes it. Example: save, draw in mode 13, restore to mode 1:
			// 13 differs from 1, so the queue is flushed and mode 1 is marked.
			Flush();
			now->gpuFlags |= CPaintEngineGPUState::CompositionModeChanged;
		}
	}

	// ---- painting ----

	bool CPaintEngineGPU::begin(CPaintDevice*)
	{
		// m_use3DTransform must be set before this call, since it selects the flags the batch is
		// opened with. A negative result from the batcher is reported as failure.
		Init();
		if (EffectManager* effects = CGlobals::GetEffectManager())
			effects->EndEffect();
		return m_sprite->Begin(m_use3DTransform ? static_cast<uint32_t>(CSpriteRenderer::SPRITE_OBJECTSPACE) : 0u) >= 0;
	}

	bool CPaintEngineGPU::end()
	{
		m_sprite->End();
		return true;
	}

	void CPaintEngineGPU::Flush() { m_sprite->Flush(); }

	// Does nothing without a state. The draw methods call it right before queueing, so several
	// setter calls in a row cost one update.
	void CPaintEngineGPU::ApplyStateChanges()
	{
		CPaintEngineGPUState* s = gpuState();
		if (!s)
			return;
		if (s->gpuFlags & CPaintEngineGPUState::CompositionModeChanged)
		{
			// Cleared before the attempt, so an unsupported mode logs its warning once and not at
			// each following draw.
			s->gpuFlags &= static_cast<uint16_t>(~CPaintEngineGPUState::CompositionModeChanged);
			ApplyCompositionMode(s->compositionModeValue);
		}
		if (m_transformDirty)
		{
			m_transformDirty = false;
			Matrix4 m;
			s->CalculateDeviceMatrix(&m);
			m_sprite->SetTransform(m);
		}
	}

	bool CPaintEngineGPU::ApplyCompositionMode(int mode)
	{
		if (mode < 0 || mode > 14)
		{
			CLogger::GetSingleton().WriteFormated("warning: Unsupported composition mode\n");
			return false;
		}
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (!device)
			return false;
		device->SetRenderState(RS_SRCBLEND, kCompositionBlend[mode].src);
		device->SetRenderState(RS_DESTBLEND, kCompositionBlend[mode].dest);
		// Recorded only after both factors were set; a rejected mode or a missing device leaves
		// the old record, which setState() compares against.
		g_appliedCompositionMode = mode;
		return true;
	}

	Color CPaintEngineGPU::ComputeTextShadowColor(const LinearColor& c)
	{
		const uint32_t rgb = (c.r > 0.5f || c.g > 0.5f || c.b > 0.5f) ? 0x000000u : 0xFFFFFFu;
		// Opaque white text gives alpha 160 and a black shadow, 0xA0000000. An alpha of 1.6 would
		// give 256 and is held at 255; zero, negative and NaN alphas end up as 0.
		float a = c.a * 160.f;
		a = a > 0.f ? (a < 255.f ? a : 255.f) : 0.f;
		return Color((KelmEngine::SaturatingCast<uint32_t>(a) << 24) | rgb);
	}

	int CPaintEngineGPU::DrawRect(const tagRECT* rect, Color color, float depth)
	{
		Init();
		ApplyStateChanges();
		return m_sprite->DrawRect(rect, color, depth);
	}

	int CPaintEngineGPU::DrawQuad(TextureEntity* texture, const tagRECT* source, const Vector3* center, const Vector3* position, Color color)
	{
		Init();
		ApplyStateChanges();
		return m_sprite->DrawQuad(texture, source, center, position, color);
	}

	int CPaintEngineGPU::drawText(SpriteFontEntity* font, const char* text, int count, tagRECT* rect, uint32_t format, uint32_t color)
	{
		if (!font || !text || !rect)
			return 0;
		Init();
		ApplyStateChanges();
		return font->DrawTextA(m_sprite, text, count, *rect, format, Color(color));
	}

	int CPaintEngineGPU::drawText(SpriteFontEntity* font, const char16_t* text, int count, tagRECT* rect, uint32_t format, uint32_t color)
	{
		if (!font || !text || !rect)
			return 0;
		Init();
		ApplyStateChanges();
		return font->DrawTextW(m_sprite, text, count, *rect, format, Color(color));
	}

	// Expects three points per triangle. The triangles use default texture 0 and take one colour
	// from the state.
	void CPaintEngineGPU::drawTriangles(const Vector3* points, int triangleCount)
	{
		Init();
		ApplyStateChanges();
		CPaintEngineGPUState* s = gpuState();
		if (!s || !points || triangleCount <= 0)
			return;
		m_sprite->DrawTriangleList(CSpriteRenderer::GetDefaultTexture(0), nullptr, points, triangleCount, s->color());
	}

	// Shared by the integer and float overloads. Lines lie at z 0 and use the pen width unchanged;
	// the automatic line width applies only to the Vector3 overload.
	template <class Line>
	void CPaintEngineGPU::drawFlatLines(const Line* lines, int count)
	{
		Init();
		ApplyStateChanges();
		CPaintEngineGPUState* s = gpuState();
		if (!s || !lines)
			return;
		const float width = s->penValue.widthF();
		const Color c = s->color();
		TextureEntity* texture = CSpriteRenderer::GetDefaultTexture(0);
		for (int i = 0; i < count; ++i)
		{
			const Line& l = lines[i];
			const Vector3 from(static_cast<float>(l.p1.x), static_cast<float>(l.p1.y), 0.f);
			const Vector3 to(static_cast<float>(l.p2.x), static_cast<float>(l.p2.y), 0.f);
			m_sprite->DrawLine(texture, nullptr, from, to, width, c);
		}
	}

	void CPaintEngineGPU::drawLines(const QLine* lines, int count) { drawFlatLines(lines, count); }
	void CPaintEngineGPU::drawLines(const QLineF* lines, int count) { drawFlatLines(lines, count); }

	void CPaintEngineGPU::drawLines(const Vector3* points, int lineCount)
	{
		Init();
		ApplyStateChanges();
		CPaintEngineGPUState* s = gpuState();
		if (!s || !points)
			return;
		const float width = s->penValue.widthF();
		const Color c = s->color();
		TextureEntity* texture = CSpriteRenderer::GetDefaultTexture(0);
		for (int i = 0; i < lineCount; ++i)
		{
			// Line i runs from point 2i to point 2i + 1, so the array must hold twice lineCount
			// points.
			const Vector3& a = points[2 * i];
			const Vector3& b = points[2 * i + 1];
			// One line has one width, so the end needing more wins: with pen width 1 and pixel
			// widths 0.5 and 2 at the ends, the line is drawn 2 wide.
			const float w = std::max(AdjustLineWidth(width, a), AdjustLineWidth(width, b));
			m_sprite->DrawLine(texture, nullptr, a, b, w, c);
		}
	}

	// Draws only upright rectangles given as top left, top right, bottom right, bottom left, with
	// an optional fifth point equal to the first. Other shapes, or a rectangle begun at another
	// corner, draw nothing.
	void CPaintEngineGPU::drawPolygon(const QPoint* p, int n, PolygonDrawMode mode)
	{
		if (mode == PolylineMode || !p || (n != 4 && n != 5))
			return;
		if (p[0].x != p[3].x || p[1].x != p[2].x || p[0].y != p[1].y || p[2].y != p[3].y)
			return;
		if (n == 5 && !(p[4] == p[0]))
			return;
		if (p[0].x < p[1].x && p[0].y < p[2].y)
		{
			// QRect takes inclusive edges, hence the -1: corners (0,0), (10,0), (10,5), (0,5)
			// become the rectangle 0, 0, 9, 4.
			const QRect r(p[0].x, p[0].y, p[1].x - 1, p[2].y - 1);
			drawRects(&r, 1);
		}
	}

	// ---- transforms ----

	void CPaintEngineGPU::transformChanged()
	{
		if (m_state)
			SetMatrixDirty();
	}

	// Three separate marks, because each is cleared by a different reader: ApplyStateChanges(),
	// GetWorldViewProjectMatrix() and UpdateWorldViewParams().
	void CPaintEngineGPU::SetMatrixDirty()
	{
		m_transformDirty = true;
		m_wvpDirty = true;
		m_wvDirty = true;
	}

	void CPaintEngineGPU::compositionModeChanged()
	{
		if (CPaintEngineGPUState* s = gpuState())
			s->gpuFlags |= CPaintEngineGPUState::CompositionModeChanged;
	}

	void CPaintEngineGPU::transformModeChanged()
	{
		if (!isActive())
			return;
		// The space flag is an argument of Begin(), so a running batch has to be closed and opened
		// again to change it.
		m_sprite->End();
		m_sprite->Begin(m_use3DTransform ? 0x105u : 0x101u);
	}

	void CPaintEngineGPU::UpdateWorldViewParams()
	{
		if (!m_wvDirty)
			return;
		Init();
		// Must come before GetTransform(): a pending painter transform would otherwise be missing
		// from the cached matrix. Changes to the view stack are noticed only after
		// SetMatrixDirty().
		ApplyStateChanges();
		m_wvDirty = false;
		const Matrix4& t = m_sprite->GetTransform();
		m_worldView = t * gpuStackTop(CGlobals::GetViewMatrixStack());
		m_worldScaling = t.GetScaleVector(1e-8f);
	}

	const Matrix4& CPaintEngineGPU::GetWorldViewMatrix()
	{
		UpdateWorldViewParams();
		return m_worldView;
	}

	const Vector3& CPaintEngineGPU::GetWorldScaling()
	{
		UpdateWorldViewParams();
		return m_worldScaling;
	}

	const Matrix4& CPaintEngineGPU::GetWorldViewProjectMatrix()
	{
		if (m_wvpDirty)
		{
			Init();
			ApplyStateChanges();
			m_wvpDirty = false;
			m_worldViewProject = m_sprite->GetTransform() * gpuStackTop(CGlobals::GetViewMatrixStack()) * gpuStackTop(CGlobals::GetProjectionMatrixStack());
		}
		return m_worldViewProject;
	}

	float CPaintEngineGPU::GetPixelWidthAtPos(const Vector3& p)
	{
		UpdateWorldViewParams();
		const Matrix4& wv = m_worldView;
		const Matrix4& proj = gpuStackTop(CGlobals::GetProjectionMatrixStack());
		const float h = IPainterSceneQuery::Get().GetActiveViewportHeight();
		const float s = m_worldScaling.y;
		// Without a viewport, a projection or a world scale there is no pixel to measure.
		if (proj._22 == 0.f || h == 0.f || s == 0.f)
			return 0.f;
		// Depth over the vertical projection scale, times 2 over the viewport height, in units of
		// the world scale. Depth 10, _22 of 2, height 1000 and scale 1 give 10 / 2 * 2 / 1000 =
		// 0.01.
		const float c = (p.x * wv._13 - p.y * wv._23 + p.z * wv._33 + wv._43) / proj._22 * 2.f / h / s;
		return std::isfinite(c) ? c : 0.f;
	}

	float CPaintEngineGPU::AdjustLineWidth(float width, const Vector3& p)
	{
		CPainter* owner = painter();
		if (!owner || !owner->IsAutoLineWidth())
			return width;
		// A pixel width of 0 (unknown) or below leaves the pen width as it is.
		return std::max(width, GetPixelWidthAtPos(p));
	}

	// ---- clipping ----

	QRect CPaintEngineGPU::mapClipRect(const QRect& r) const
	{
		Matrix4 m;
		gpuState()->CalculateDeviceMatrix(&m);
		const int left = qTruncate(r.left() * m._11 + m._41);
		const int top = qTruncate(r.top() * m._22 + m._42);
		// The inclusive edge is made exclusive, mapped, and made inclusive again. With scale 2 and
		// offset 5, the span 0 to 9 becomes 5 to 24, 20 pixels; mapping 9 directly would give 23
		// and lose one. Needs a current state.
		const int right = qTruncate((r.right() + 1) * m._11 + m._41) - 1;
		const int bottom = qTruncate((r.bottom() + 1) * m._22 + m._42) - 1;
		return QRect(left, top, right, bottom);
	}

	void CPaintEngineGPU::systemStateChanged()
	{
		CPaintEngineGPUState* s = gpuState();
		if (!s)
			return;
		// A state whose clipping is switched off shows no clip, whatever its list holds.
		if (s->clipInfo.empty() || !s->isClipEnabled())
			s->deviceClipRect = QRect();
		else
			s->deviceClipRect = mapClipRect(s->clipInfo.front().rect);
		updateClipScissorTest();
	}

	void CPaintEngineGPU::clipEnabledChanged()
	{
		CPaintEngineGPUState* s = gpuState();
		if (!s)
			return;
		s->gpuFlags |= CPaintEngineGPUState::ClipChanged;
		regenerateClip();
	}

	void CPaintEngineGPU::clip(const QRect& rect, ClipOperation op)
	{
		CPaintEngineGPUState* s = gpuState();
		if (s)
			s->gpuFlags |= CPaintEngineGPUState::ClipChanged;
		Flush();
		if (!s)
			return;
		if (op == NoClip)
		{
			s->deviceClipRect = QRect();
			updateClipScissorTest();
		}
		else if (op == ReplaceClip)
		{
			ApplyStateChanges();
			s->deviceClipRect = mapClipRect(rect);
			updateClipScissorTest();
		}
	}

	void CPaintEngineGPU::updateClipScissorTest()
	{
		CPaintEngineGPUState* s = gpuState();
		if (!s)
			return;
		// Queued sprites belong to the old clip and must be drawn before the device settings
		// change.
		Flush();
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (!device)
			return;
		const QRect& r = s->deviceClipRect;
		// An empty rectangle stands for no clip: the test is switched off and drawing is
		// unrestricted.
		const bool empty = r.right() < r.left() || r.bottom() < r.top();
		if (s_IsScissorRectSupported)
		{
			if (empty)
				device->SetRenderState(RS_SCISSORTESTENABLE, 0);
			else
			{
				device->SetRenderState(RS_SCISSORTESTENABLE, 1);
				tagRECT box{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
				device->SetScissorRect(&box);
			}
		}
		else if (s_IsStencilSupported)
			RenderMask(r);
	}

	void CPaintEngineGPU::RenderMask(const QRect& r)
	{
		CPaintEngineGPUState* s = gpuState();
		IRenderDevice* device = CGlobals::GetRenderDevice();
		if (!s || !device)
			return;
		if (r.right() < r.left() || r.bottom() < r.top())
		{
			device->SetRenderState(RS_STENCILENABLE, 0);
			s->stencilClipDepth = 0;
			return;
		}
		// Each mask replaces the last: the stencil buffer is cleared and the rectangle written as 1
		// (failing fragments are replaced, so nothing reaches the colour buffer), then drawing tests
		// for 1 with stencil writes off.
		device->SetRenderState(RS_STENCILENABLE, 1);
		// An earlier mask left the write mask at 0, and OpenGL applies that mask to stencil clears
		// too, so it is opened before Clear().
		device->SetRenderState(RS_STENCILWRITEMASK, 0xFF);
		device->SetClearStencil(0);
		device->Clear(false, false, true);
		s->stencilClipDepth = 1;
		device->SetRenderState(RS_STENCILREF, 1);
		device->SetRenderState(RS_STENCILPASS, 3);
		device->SetRenderState(RS_STENCILFUNC, CMP_NEVER);
		const Matrix4 transform = m_sprite->GetTransform();
		// The rectangle is already in device pixels, so the painter's transform must not be
		// applied to it again.
		m_sprite->SetTransform(Matrix4::IDENTITY);
		const tagRECT box{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
		m_sprite->DrawRect(&box, Color(0xFFFFFFFFu), 0.f);
		// The mask has to reach the device while the compare function is still CMP_NEVER; queued
		// any longer, it would be drawn as a visible white rectangle.
		m_sprite->Flush();
		m_sprite->SetTransform(transform);
		device->SetRenderState(RS_STENCILWRITEMASK, 0);
		device->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
	}
}
