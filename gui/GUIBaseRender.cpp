// A control's drawing frame: Begin, Render and End, owner drawing by script, self painting
// into a render target, clipping, and its texture elements and text drawn through the painter
// with its 2D animation transform and colour mask.
#include "gui/GUIBase.h"

#include "app/AISimulator.h"
#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/world/KelmWorldAsset.h"
#include "gui/GUIRoot.h"
#include "gui/event/GUIEvent.h"
#include "gui/render/GUIHighlight.h"
#include "gui/render/GUIState.h"
#include "gui/render/PaintRecording.h"
#include "gui/resource/GUIResource.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "painter/Painter.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "scene/graph/RenderTarget.h"

namespace KelmEngine
{
	namespace
	{
		// DoRender also returns this after it has drawn the stored image of a self-painted
		// control, so there it does not mean that nothing was shown.
		constexpr int E_FAIL_GUI = static_cast<int>(0x80000008);

		// One set for all controls, filled on first use by GetPredefinedTextureElement. Whoever
		// changes an element for a drawing must put it back, as DrawRect does.
		GUITextureElement s_predefined[CGUIBase::PredefinedTextureElementCount];

		// A null state stands for the root's own state throughout this code.
		GUIState* StateOrRoot(GUIState* state) { return state ? state : &CGUIRoot::GetInstance()->GetGUIState(); }

		/** What a control's Begin set up that its End undoes, read before drawing runs scripts. */
		struct FrameUndo
		{
			bool clipped = false;
			bool depthTested = false;
			bool uvWrapped = false;
		};

		/** Ends the frame of a control that a script destroyed while it drew: the clipping,
		 * depth test and sampler states its End would have restored. */
		void UndoFrame(GUIState* state, const FrameUndo& undo)
		{
			// Works from the state and the saved flags alone, since the control's members can no
			// longer be read.
			GUIState* s = StateOrRoot(state);
			if (undo.clipped && s->painter)
				s->painter->setClipRect(QRect(), NoClip);
			// What the painter has gathered so far must go out under the old depth and sampler
			// states before these change.
			if ((undo.depthTested || undo.uvWrapped) && s->painter)
				s->painter->Flush();
			if (undo.depthTested)
				s->EndDepthTest(nullptr);
			if (undo.uvWrapped && s->renderDevice)
			{
				s->renderDevice->SetSamplerState(0, SAMP_ADDRESSU, 3);
				s->renderDevice->SetSamplerState(0, SAMP_ADDRESSV, 3);
			}
		}

		bool IsIdentity(float rotation, const Vector2& scaling, const Vector2& translation, uint32_t mask)
		{
			// The comparisons are exact, so a scaling of 0.999 already takes the transformed path.
			// A mask with all bits set leaves the colours as they are.
			return rotation == 0.f && scaling.x == 1.f && scaling.y == 1.f && translation.x == 0.f && translation.y == 0.f &&
				mask == 0xffffffff;
		}
	}

	CPainter* CGUIBase::GetPainter(GUIState* state) { return StateOrRoot(state)->painter; }

	void CGUIBase::MeasureTextLine(const char16_t* text, int* width, int* height)
	{
		// The rectangle starts at (0, 0), so its right and bottom edges are the width and height.
		// Without a painter both come out as 0. Either result pointer may be null.
		tagRECT r{0, 0, 0, 0};
		if (CPainter* painter = GetPainter())
			painter->CalcTextRect(text ? text : u"", GetFontElement(0), &r, 0.f, -1);
		if (width)
			*width = r.right;
		if (height)
			*height = r.bottom;
	}

	void CGUIBase::BeginDepthTest(GUIState* state)
	{
		if (state)
			state->BeginDepthTest(this);
	}

	void CGUIBase::EndDepthTest(GUIState* state)
	{
		if (state)
			state->EndDepthTest(this);
	}

	// A control without a device of its own paints on whatever it is given, one with a device on
	// that device alone. This test sends DoRender either to direct drawing or to the render
	// target.
	bool CGUIBase::CanPaintOnDevice(CPaintDevice* device) { return !m_pPaintDevice || m_pPaintDevice == device; }

	void CGUIBase::EnableSelfPaint(bool enable) { m_pPaintDevice = enable ? this : nullptr; }

	CGUIBase* CGUIBase::GetPainterWindow()
	{
		// Finds the nearest self-painting control, starting with this one. Null means that none
		// stands between this control and the top.
		for (CGUIBase* c = this; c; c = c->m_parent)
			if (c->IsSelfPaintEnabled())
				return c;
		return nullptr;
	}

	bool CGUIBase::IsDirtyRecursive()
	{
		// an "ondraw" recording that changed since this control last drew it counts as a change
		if (m_bIsDirty || (m_ownerDrawRecording && m_ownerDrawRecording->HasUnseenChange()))
			return true;
		// Hidden children are passed over together with all below them, so a change there causes
		// no repaint while they are hidden.
		if (const std::vector<CGUIBase*>* children = GetChildrenRead())
			for (CGUIBase* child : *children)
				if (child->GetVisible() && child->IsDirtyRecursive())
					return true;
		return false;
	}

	bool CGUIBase::IsNeedUpdate(bool recursive)
	{
		// The control's own flag settles the answer when it is set or when the children are not
		// asked for. Otherwise one visible child in need is enough.
		if (m_bNeedUpdate || !recursive)
			return m_bNeedUpdate;
		if (const std::vector<CGUIBase*>* children = GetChildrenRead())
			for (CGUIBase* child : *children)
				if (child->GetVisible() && child->IsNeedUpdate(true))
					return true;
		return false;
	}

	// There are two ways through. A control that may paint on the current device draws at once
	// between Begin and End. A self-painting one on a foreign device shows the image in its render
	// target and, if that is out of date, is put on the list for repainting.
	int CGUIBase::DoRender(GUIState* state, float dt)
	{
		CPainter* painter = GetPainter(state);
		CPaintDevice* device = painter ? painter->device() : nullptr;
		if (CanPaintOnDevice(device))
		{
			// an "ondraw" script, here or in a child (a container's scroll bars draw in its
			// Begin), may destroy this control (or a parent, which takes it along): then it is
			// not touched again
			weak_ptr<IObject, CGUIBase> self;
			FrameUndo undo;
			// Only a control with owner drawing or children can run scripts while it draws, so
			// only then is self set. For others self stays empty and the tests below rest on the
			// counter alone, so their drawing must not destroy any control.
			if (m_bOwnerDraw || GetChildrenRead())
			{
				self = this;
				const CGUIContainer* container = AsContainer(this);
				// These conditions must match what Begin sets up and End undoes. They are read now
				// because the members may be gone when they are needed.
				undo.clipped = container && !container->GetFastRender();
				undo.depthTested = m_bIsVisible && state && m_position.relativeTo == CGUIPosition::RelativeTo3DObject;
				undo.uvWrapped = m_bIsVisible && state && m_bUVWrapping;
			}
			// The counter tells whether any control was destroyed at all. The weak pointer is
			// asked only after it has moved.
			const uint64_t destroyed = s_nDestroyed;
			Begin(state, dt);
			// gone in its Begin: that stopped before it set anything up
			if (destroyed != s_nDestroyed && !self)
				return 0;
			// OnOwnerDraw returns true on every path, also without a script, so Render is skipped
			// whenever owner drawing is on. This matters after a script has destroyed the control,
			// since Render would then run on a dead object.
			if (!(m_bOwnerDraw && OnOwnerDraw(state)))
				Render(state, dt);
			if (destroyed != s_nDestroyed && !self)
			{
				UndoFrame(state, undo);
				return 0;
			}
			End(state, dt);
			return 0;
		}
		if (!IsSelfPaintEnabled())
			return E_FAIL_GUI;

		CRenderTarget* target = CreateGetRenderTarget(true);
		if (!target)
			return E_FAIL_GUI;
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &m_position);
		const int w = abs.rect.right - abs.rect.left, h = abs.rect.bottom - abs.rect.top;
		// An area without width or height has nothing to show and would make no usable target.
		if (w <= 0 || h <= 0)
			return E_FAIL_GUI;
		// The target's sides are rounded up to powers of two: a control of 300 by 100 gets 512 by
		// 128. Only the 300 by 100 part is drawn below.
		target->SetRenderTargetSize(Math::NextPowerOf2(w), Math::NextPowerOf2(h));
		// The repaint is not done here, as another painter is at work. An unchanged control just
		// gets its frame step.
		if (target->IsDirty() || IsDirtyRecursive())
			StateOrRoot(state)->AddToPostRenderingList(this);
		else
			OnFrameMove(dt);
		if (painter)
		{
			const QPen oldPen = painter->pen();
			// The white pen leaves the image's colours as they are, and the transform is reset
			// because the rectangle is already absolute.
			painter->setPen(Color(0xffffffffu));
			painter->setWorldTransform(QTransform());
			painter->drawTexture(QRectF(abs.rect.left, abs.rect.top, w, h), target->GetTexture(),
				QRectF(0, 0, w, h), 0.f);
			painter->setPen(oldPen);
		}
		return E_FAIL_GUI;
	}

	// Draws the content alone. Begin and End are not called from here.
	void CGUIBase::Draw(GUIState* state, float dt)
	{
		if (m_bOwnerDraw)
			OnOwnerDraw(state);
		else
			Render(state, dt);
	}

	void CGUIBase::Begin(GUIState* state, float)
	{
		// The rectangles must be up to date before the mouse test below reads them.
		if (m_bNeedUpdate)
			UpdateRects();
		// The highlight is taken from the mouse position in each frame and not left to the enter
		// and leave events. All parents must be enabled too, and a control without a resource
		// never lights up.
		if (m_bAlwaysMouseOver)
		{
			bool over = false;
			if (m_objResource)
			{
				const tagRECT r = m_objResource->GetDrawingRects(0);
				over = ContainsPoint(r, CGUIRoot::GetInstance()->GetMousePosition());
				for (CGUIBase* c = this; c && over; c = c->m_parent)
					over = c->m_bIsEnabled;
			}
			m_bHighlight = over;
		}
		if (!m_bIsVisible)
			return;
		// The rectangles are worked out again on every frame, even when no update was asked for,
		// because the position follows a 3D object.
		if (m_position.relativeTo == CGUIPosition::RelativeTo3DObject)
		{
			BeginDepthTest(state);
			UpdateRects();
		}
		if (m_bUVWrapping && state)
		{
			// Elements gathered earlier must be drawn before the sampler states change, or they
			// would take on this control's addressing.
			if (state->painter)
				state->painter->Flush();
			if (state->renderDevice)
			{
				state->renderDevice->SetSamplerState(0, SAMP_ADDRESSU, 1);
				state->renderDevice->SetSamplerState(0, SAMP_ADDRESSV, 1);
			}
		}
	}

	void CGUIBase::End(GUIState* state, float dt)
	{
		// The tests here repeat those in Begin and in DoRender's undo flags. The three must be
		// changed together, or a state is left set for the next control.
		if (!m_bIsVisible)
			return;
		// The highlight is added before the depth test and the sampler states are put back.
		if (m_nHighlightStyle != 0)
		{
			const tagRECT r = m_objResource ? m_objResource->GetDrawingRects(0) : m_position.rect;
			CGUIHighlightManager::GetInstance().AddNewInstance(state, r, dt, m_nHighlightStyle);
		}
		if (m_position.relativeTo == CGUIPosition::RelativeTo3DObject && state)
			EndDepthTest(state);
		if (m_bUVWrapping && state)
		{
			if (state->painter)
				state->painter->Flush();
			if (state->renderDevice)
			{
				state->renderDevice->SetSamplerState(0, SAMP_ADDRESSU, 3);
				state->renderDevice->SetSamplerState(0, SAMP_ADDRESSV, 3);
			}
		}
	}

	bool CGUIBase::OnOwnerDraw(GUIState* state)
	{
		const SimpleScript* script = GetEventScript(297);
		if (!script)
			return true;
		CPainter* painter = GetPainter(state);
		if (!painter)
			return true;
		// Saved in a local, like all that is needed after the script, since the script may destroy
		// this control.
		const QTransform saved = painter->worldTransform();
		CGUIPosition abs;
		GetAbsolutePosition(&abs, &m_position);
		// Moves the origin to the control's upper left corner. With no earlier transform, a
		// control at (100, 50) whose script draws at (10, 10) shows it at (110, 60).
		painter->translate(QPointF(abs.rect.left, abs.rect.top));
		painter->SetDepth2D(abs.GetDepth());
		// copied: the script may change this control's scripts
		const std::string code = script->sCode;
		CAISimulator* sim = CGlobals::GetAISim();
		QEL::CQELRuntime* runtime = sim ? sim->GetRuntime() : nullptr;
		QEL::CQELRuntimeState_ptr main = runtime ? runtime->GetMainRuntimeState() : nullptr;
		if (main && !runtime->IsProcessedByCallingThread(*main))
		{
			// The main state runs on a thread of its own, where nothing may paint: the script
			// runs there with its painter calls recorded, and the control shows the last
			// complete recording, from the painter state a script here would have started with.
			if (!m_ownerDrawRecording)
				m_ownerDrawRecording = COwnerDrawRecording::Create();
			const std::shared_ptr<COwnerDrawRecording> recording = m_ownerDrawRecording;
			PaintShadowState start;
			start.world = painter->worldTransform();
			start.compositionMode = painter->compositionMode();
			start.clipping = painter->hasClipping();
			// Asks for a new recording and then shows the last finished one. Until one is finished
			// GetLast gives null and nothing is drawn.
			recording->Request(*main, code, start);
			if (const std::shared_ptr<const CPaintCommandList> last = recording->GetLast())
				last->Replay(*painter);
		}
		else if (sim)
			sim->QELDoString(code.c_str(), static_cast<int>(code.size()));
		// From here on only locals are used, no member of the control.
		painter->setWorldTransform(saved, false);
		return true;
	}

	int CGUIBase::DoSelfPaint(GUIState* state, float dt)
	{
		if (!IsSelfPaintEnabled())
			return 0;
		CRenderTarget* target = CreateGetRenderTarget(true);
		// A target whose content is still valid is left as it is.
		if (!target || !(target->IsDirty() || IsDirtyRecursive()))
			return 0;
		// Both flags are cleared before the drawing, so that a change made by a script during it
		// marks the control again and is painted next time.
		m_bIsDirty = false;
		target->SetDirty(false);
		if (!target->GetPrimaryAsset() || !target->Begin())
			return 0;
		// drawing may run scripts that destroy this control: the target stays until it ends
		const ref_ptr<CRenderTarget> keepTarget(target);
		// After DoRender the members may be touched only if this pointer still holds.
		weak_ptr<IObject, CGUIBase> self(this);
		GUIState* s = StateOrRoot(state);
		CPainter* saved = s->painter;
		{
			CPainter painter;
			painter.begin(target);
			s->painter = &painter;
			CGUIPosition abs;
			GetAbsolutePosition(&abs, &m_position);
			// Shifts the drawing so that the control's corner falls on the target's origin. A
			// control at (100, 50) gets a viewport starting at (-100, -50), and its absolute
			// rectangles can be used unchanged.
			painter.setViewport(QRect::FromXYWH(-abs.rect.left, -abs.rect.top, 0, 0));
			if (CanPaintOnDevice(target))
			{
				if (m_bAutoClearBackground)
					FillClippingRegion(s);
				IRenderDevice* device = s->renderDevice;
				if (device)
				{
					// While the control draws into its target, alpha is blended with factors of
					// its own, apart from those for the colours. This is switched off again
					// afterwards.
					device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 1);
					device->SetRenderState(RS_SRCBLENDALPHA, 2);
					device->SetRenderState(RS_DESTBLENDALPHA, 2);
					device->SetRenderState(RS_SRCBLEND, 5);
					device->SetRenderState(RS_DESTBLEND, 6);
				}
				// The state now carries the target's painter, so this second pass through DoRender
				// takes the direct branch and draws the control and its children.
				DoRender(s, dt);
				if (device)
					device->SetRenderState(RS_SEPARATEALPHABLENDENABLE, 0);
			}
			// Some textures were not there yet when they were drawn, so the control is marked to
			// be painted once more.
			if (painter.GetPendingAssetCount() > 0 && self)
				m_bIsDirty = true;
			painter.end();
		}
		target->End();
		s->painter = saved;
		return 0;
	}

	tagRECT CGUIBase::GetClippingRect(GUIState* state)
	{
		tagRECT r = m_objResource ? m_objResource->GetDrawingRects(0) : tagRECT{0, 0, 0, 0};
		for (CGUIBase* a = m_parent; a; a = a->m_parent)
		{
			if (!a->m_objResource)
				continue;
			const tagRECT A = a->m_objResource->GetDrawingRects(0);
			// A parent that does not meet the rectangle at all leaves nothing to see, given as an
			// all-zero rectangle. Parents without a resource do not clip.
			if (A.bottom < r.top || r.bottom < A.top || A.right < r.left || r.right < A.left)
				return tagRECT{0, 0, 0, 0};
			// A parent's edge cuts one pixel inside itself: with a rectangle from 0 to 100 and a
			// parent from 10 to 80, the result runs from 11 to 79.
			if (r.top < A.top)
				r.top = A.top + 1;
			if (A.right < r.right)
				r.right = A.right - 1;
			if (r.left < A.left)
				r.left = A.left + 1;
			if (A.bottom < r.bottom)
				r.bottom = A.bottom - 1;
		}
		const GUIState* s = StateOrRoot(state);
		// Whatever the parents leave is finally limited to the size held by the state.
		r.left = std::max(r.left, 0);
		r.top = std::max(r.top, 0);
		r.right = std::min(r.right, s->width);
		r.bottom = std::min(r.bottom, s->height);
		return r;
	}

	void CGUIBase::FillClippingRegion(GUIState* state)
	{
		GUIState* s = StateOrRoot(state);
		CPainter* painter = s->painter;
		if (!painter)
			return;
		// Filled is only the part that the parents leave visible, not the control's whole
		// rectangle.
		const tagRECT r = GetClippingRect(s);
		painter->setPen(Color(0u));
		const int oldMode = painter->compositionMode();
		painter->setCompositionMode(4);
		const QRectF fill(r.left, r.top, r.right - r.left, r.bottom - r.top);
		painter->drawRects(&fill, 1);
		painter->setCompositionMode(oldMode);
	}

	int CGUIBase::DrawElement(GUITextureElement* element, const tagRECT* rect, const tagRECT* centreRect, GUIState* state)
	{
		if (!element || !rect)
			return E_FAIL_GUI;
		CPainter* painter = GetPainter(state);
		if (!painter)
			return E_FAIL_GUI;
		const float depth = m_position.GetDepth();
		// Most direct way for a control without animation: no centre is computed and the painter
		// gets no transform.
		if (IsIdentity(m_fRotation, m_vScaling, m_vTranslation, m_dwColorMask))
			return painter->DrawSprite(element, rect, depth);
		// With centreRect, pieces of one control turn and scale about a common centre and stay
		// together. Without it each turns about its own: a rectangle of 100 by 40 at the origin
		// has its centre at (50, 20) before the offset.
		const tagRECT& c = centreRect ? *centreRect : *rect;
		const Vector2 centre((c.left + c.right) * 0.5f + m_vRotOriginOffset.x, (c.top + c.bottom) * 0.5f + m_vRotOriginOffset.y);
		const bool scaled = m_vScaling.x != 1.f || m_vScaling.y != 1.f;
		const bool moved = m_vTranslation.x != 0.f || m_vTranslation.y != 0.f;
		// Parts that change nothing are passed as null.
		return painter->DrawSprite(element, rect, centre, m_fRotation, scaled ? &m_vScaling : nullptr, moved ? &m_vTranslation : nullptr,
			m_dwColorMask != 0xffffffff ? &m_dwColorMask : nullptr, depth);
	}

	int CGUIBase::DrawText(const char16_t* text, GUIFontElement* font, const tagRECT* rect, const tagRECT* centreRect, bool shadow,
		int count, int shadowQuality, Color shadowColour, GUIState* state)
	{
		// An empty text counts as success, while a fully transparent font or a missing rectangle
		// gives the error code.
		if (!text || text[0] == 0)
			return 0;
		if (!font || !rect || font->color.a <= 0.f)
			return E_FAIL_GUI;
		CPainter* painter = GetPainter(state);
		if (!painter)
			return E_FAIL_GUI;
		const float depth = m_position.GetDepth();
		const float k = GetTextScale();
		Vector2 s = m_vScaling;
		// The text scale multiplies the animation's scaling, and the identity test below looks at
		// the product: a scaling of 2 with a text scale of 0.5 gives 1 and takes the plain path.
		if (k != 1.f)
			s = Vector2(s.x * k, s.y * k);
		if (IsIdentity(m_fRotation, s, m_vTranslation, m_dwColorMask))
			return painter->DrawText(text, font, rect, depth, shadow, count, shadowQuality, shadowColour);

		const tagRECT& c = centreRect ? *centreRect : *rect;
		const float cx = (c.left + c.right) * 0.5f, cy = (c.top + c.bottom) * 0.5f;
		const Vector2& o = m_vRotOriginOffset;
		const bool moved = m_vTranslation.x != 0.f || m_vTranslation.y != 0.f;
		const uint32_t* mask = m_dwColorMask != 0xffffffff ? &m_dwColorMask : nullptr;
		// The text scale works about the rectangle's centre, the animation about the centre moved
		// by the offset. When both are in use, one centre cannot serve for both, so the corner is
		// worked out by hand.
		if (k != 1.f && (o.x != 0.f || o.y != 0.f))
		{
			// the corner scaled by k about the unmoved centre, then transformed about the moved one
			Vector2 p((rect->left - cx) * k + cx, (rect->top - cy) * k + cy);
			const Vector2 C(cx + o.x, cy + o.y);
			p = Vector2(p.x - C.x, p.y - C.y);
			Matrix4 m1;
			KelmMatrixTransformation2D(&m1, nullptr, 0.f, &m_vScaling, nullptr, m_fRotation, moved ? &m_vTranslation : nullptr);
			// Take a rectangle of 100 by 40 at the origin, a text scale of 0.5, a scaling of 2, an
			// offset of (10, 0) and no rotation. The corner becomes (25, 10), relative to the
			// moved centre (60, 20) it is (-35, -10), doubled (-70, -20), and q is (-10, 0).
			const Vector2 q(p.x * m1._11 + p.y * m1._21 + m1._41 + C.x, p.x * m1._12 + p.y * m1._22 + m1._42 + C.y);
			Matrix4 m2;
			KelmMatrixTransformation2D(&m2, nullptr, 0.f, &s, nullptr, m_fRotation, &q);
			m2._43 = depth;
			// The position is already in the matrix, so the rectangle itself starts at zero.
			const tagRECT local{0, 0, rect->right - rect->left, rect->bottom - rect->top};
			return painter->DrawText(text, font, &local, m2, mask, depth, shadow, count, shadowQuality, shadowColour);
		}
		const bool scaled = s.x != 1.f || s.y != 1.f;
		return painter->DrawText(text, font, rect, Vector2(cx + o.x, cy + o.y), m_fRotation, scaled ? &s : nullptr,
			moved ? &m_vTranslation : nullptr, mask, depth, shadow, count, shadowQuality, shadowColour);
	}

	int CGUIBase::DrawRect(Color colour, const tagRECT* rect, const tagRECT* centreRect, GUIState* state)
	{
		if (!rect)
			return E_FAIL_GUI;
		GUITextureElement* element = GetPredefinedTextureElement(0);
		// The element is shared by all controls, so its colour is only borrowed for this one
		// drawing and put back before returning.
		const LinearColor old = element->color;
		element->color = LinearColor(colour);
		const int result = DrawElement(element, rect, centreRect, state);
		element->color = old;
		return result;
	}

	GUITextureElement* CGUIBase::GetPredefinedTextureElement(int index)
	{
		if (index < 0 || index >= PredefinedTextureElementCount)
			return nullptr;
		GUITextureElement& e = s_predefined[index];
		// The name serves as the mark that an element has been set up. Only index 0 is given a
		// texture, the others start with none.
		if (e.name.empty())
		{
			e.name = "initialized";
			TextureEntity* texture = nullptr;
			if (index == 0)
				if (CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton())
					texture = assets->GetDefaultTexture(0);
			e.SetElement(texture, nullptr, 0xffffffff);
		}
		return &e;
	}

	void CGUIBase::ClearPredefinedTextureElement()
	{
		for (GUITextureElement& e : s_predefined)
		{
			e.Cleanup();
			e.color = LinearColor(1.f, 1.f, 1.f, 1.f);
		}
	}
}
