/*
 * Keeps the painter's stack of states and forwards drawing to the engine of the device being
 * painted. begin() ties painter, device and engine together and creates the first state; save()
 * and restore() push and pop copies; end() or the destructor undoes the tie and frees the states.
 * Setters write to the current state and, where the engine has to react, notify it afterwards.
 * There are two transform paths: the 2D world matrix inside the state, and a current 3D matrix
 * used with the global world, view and projection stacks. Most calls made without an active engine
 * or state do nothing.
 */
#include "painter/Painter.h"

#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "math/Quaternion.h"
#include "math/Radian.h"
#include "math/Vector3.h"
#include "painter/PaintDevice.h"
#include "painter/PaintEngine.h"
#include "painter/PainterSceneQuery.h"
#include "util/Logger.h"

#include <cmath>
#include <cstring>

namespace KelmEngine
{
	// One current painter per thread: set by a successful begin() and cleared by end() or the
	// destructor if it still points to that painter.
	thread_local CPainter* KelmPainter::m_pPainter = nullptr;

	namespace
	{
		// The text is passed as an argument and not as the format, so a percent sign in it is not
		// interpreted.
		void painterLog(const char* text) { CLogger::GetSingleton().WriteFormated("%s", text); }

		// The getters return references, so without a state they need an object that outlives the
		// call. These local statics are built on first use and shared by all painters.
		const QPen& painterDefaultPen()
		{
			static const QPen pen;
			return pen;
		}
		const QBrush& painterDefaultBrush()
		{
			static const QBrush brush;
			return brush;
		}
		const QFont& painterDefaultFont()
		{
			static const QFont font;
			return font;
		}
		const QTransform& painterIdentityTransform()
		{
			static const QTransform identity;
			return identity;
		}
	}

	CPainter::CPainter() = default;

	// A failed begin() is not reported from here; the painter is simply left without an engine.
	CPainter::CPainter(CPaintDevice* device) { begin(device); }

	// Painting that is still running is ended first, so that the engine lets go of the states
	// before they are deleted.
	CPainter::~CPainter()
	{
		if (isActive())
			end();
		cleanup_painter_state();
		if (KelmPainter::m_pPainter == this)
			KelmPainter::m_pPainter = nullptr;
	}

	// The painter owns its states but not the engine or the device, whose pointers are only
	// dropped. Running it again is harmless because the list is empty by then.
	void CPainter::cleanup_painter_state()
	{
		for (CPainterState* s : m_states)
			delete s;
		m_states.clear();
		m_state = nullptr;
		m_engine = nullptr;
		m_device = nullptr;
	}

	// ---- life cycle ----

	bool CPainter::begin(CPaintDevice* d)
	{
		if (!d)
			return false;
		// The counter lives in the device and rises only at the end of a successful begin(), so
		// the failed attempts below need not undo it.
		if (d->m_painters >= 1)
		{
			painterLog("warning: CPainter::begin: A paint device can only be painted by one painter at a time.\n");
			return false;
		}
		if (m_engine)
		{
			painterLog("warning: CPainter::begin: Painter already active\n");
			return false;
		}
		// Both pointers are set before the engine is known and are not reset by
		// cleanup_painter_state(); resetTransform() uses m_lastDevice to read the device size.
		m_helperDevice = d;
		m_lastDevice = d;
		CPaintEngine* engine = d->paintEngine();
		if (!engine)
		{
			CLogger::GetSingleton().WriteFormated("warning: CPainter::begin: Paint device returned engine == 0, type: %d\n", d->devType());
			return false;
		}
		// An engine painting another device keeps its state and device untouched.
		if (engine->isActive())
		{
			painterLog("warning: CPainter::begin(): Returned false\n");
			return false;
		}
		m_device = d;
		m_engine = engine;
		// No source is given, so the first state starts from defaults and does not inherit
		// anything from earlier painting.
		CPainterState* state = engine->createState(nullptr);
		state->owner = this;
		m_states.push_back(state);
		m_state = state;
		state->brushOriginValue = QPointF(0.f, 0.f);
		state->pendingAssets = 0;

		// State, device and 3D setting are handed over before engine->begin(), because the GPU
		// engine chooses its batch flags there from the 3D setting.
		engine->setState(state);
		engine->setPaintDevice(d);
		engine->SetUse3DTransform(m_use3DTransform);
		if (m_use3DTransform)
		{
			// In 3D mode painting starts in world mode with the top of the global world stack as
			// current matrix, so it continues from the transform set up outside.
			m_matrixMode = 0;
			std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
			m_curMatrix = world.empty() ? Matrix4::IDENTITY : world.back();
		}

		if (!engine->begin(d))
		{
			painterLog("warning: CPainter::begin(): Returned false\n");
			// Detaches the engine before the states are deleted; otherwise it would keep a pointer
			// to a freed state.
			engine->setState(nullptr);
			engine->setPaintDevice(nullptr);
			engine->SetUse3DTransform(false);
			cleanup_painter_state();
			return false;
		}
		engine->setActive(true);
		state->vw = d->metric(PdmWidth);
		state->vh = d->metric(PdmHeight);

		state->uiScalingX = d->GetUIScalingX();
		state->uiScalingY = d->GetUIScalingY();
		// Called here for the UI scale and again below for the viewport offset. It rebuilds the
		// matrix only when the view flag flips.
		updateViewFlag();

		state->vx = qTruncate(d->GetViewportLeft());
		state->vy = qTruncate(d->GetViewportTop());
		state->deviceOffsetX = static_cast<float>(state->vx);
		state->deviceOffsetY = static_cast<float>(state->vy);
		updateViewFlag();

		++d->m_painters;
		KelmPainter::m_pPainter = this;
		// Sent in any case, since updateViewFlag() stays silent when the flag does not change, and
		// the engine has to load this painter's transform for the first draw.
		engine->transformChanged();
		return true;
	}

	// Returns false for an inactive painter or when the engine's own end() fails. The states are
	// released on both paths.
	bool CPainter::end()
	{
		// Sends out queued drawing while the state and the device are still attached.
		if (m_engine)
			m_engine->Flush();
		if (KelmPainter::m_pPainter == this)
			KelmPainter::m_pPainter = nullptr;
		bool result = false;
		if (!m_engine)
			painterLog("warning:CPainter::end: Painter not active, aborted\n");
		else
		{
			CPaintEngine* engine = m_engine;
			result = true;
			if (engine->isActive())
			{
				result = engine->end();
				engine->setState(nullptr);
				// Only when the device's last painter leaves are the device detached and the
				// engine marked inactive, which makes the engine available to the next begin().
				if (m_device && --m_device->m_painters == 0)
				{
					engine->setPaintDevice(nullptr);
					engine->setActive(false);
				}
			}
			// The count includes the base state: with one restore() missing the message reports 2.
			if (m_states.size() > 1)
				CLogger::GetSingleton().WriteFormated("warning: CPainter::end: Painter ended with %d saved states\n", static_cast<int>(m_states.size()));
			if (m_use3DTransform)
			{
				// The 3D choice holds for one begin/end pair; the next begin() starts in 2D unless
				// it is requested again.
				m_use3DTransform = false;
				engine->transformModeChanged();
			}
			engine->SetUse3DTransform(false);
			// Must be the last use of the engine; the cleanup below only clears the pointer.
			if (engine->isSelfDestruct())
				delete engine;
		}
		cleanup_painter_state();
		return result;
	}

	void CPainter::Flush()
	{
		if (m_engine)
			m_engine->Flush();
	}

	bool CPainter::IsScissorRectSupported() const { return m_engine && m_engine->IsScissorRectSupported(); }
	bool CPainter::IsStencilSupported() const { return m_engine && m_engine->IsStencilSupported(); }

	// ---- state stack ----

	void CPainter::save()
	{
		if (!m_engine || !m_state)
			return;
		// The engine makes the copy, because it uses a state type of its own with extra fields.
		CPainterState* s = m_engine->createState(m_state);
		s->owner = this;
		m_state = s;
		m_engine->setState(s);
		m_states.push_back(s);
	}

	void CPainter::restore()
	{
		// The base state is never popped, so a surplus restore() is ignored.
		if (!m_engine || !m_state || m_states.size() < 2)
			return;
		CPainterState* popped = m_states.back();
		m_states.pop_back();
		m_state = m_states.back();
		m_engine->setState(m_state);
		// Deleted only after setState(): the engine reads the change flags of the outgoing state
		// to decide which device settings to bring back.
		delete popped;
	}

	// Hands s to the engine with flags telling what is out of date. If the engine has no state,
	// the low 16 bits are set on s. If s is already current, its dirty bits are added to its
	// changeFlags. If another state of this painter is current, s receives the bits changed there.
	void CPainter::updateStateImpl(CPainterState* s)
	{
		if (!m_engine || !s)
			return;
		CPainterState* engineState = m_engine->GetState();
		if (!engineState)
		{
			m_engine->setState(s);
			s->dirtyFlags |= 0xFFFFu;
		}
		else if (engineState->owner != this)
			engineState->dirtyFlags |= 0xFFFFu;
		else if (engineState == s)
			s->changeFlags |= s->dirtyFlags;
		else
			s->dirtyFlags |= engineState->changeFlags;
		// Bits 4 and 5 are taken out, so updateState() does not see them as dirty.
		s->dirtyFlags &= ~0x30u;
		m_engine->setState(s);
		m_engine->updateState(*s);
		// After the update the low 16 bits count as handled; higher bits are kept.
		if (CPainterState* now = m_engine->GetState())
			now->dirtyFlags &= ~0xFFFFu;
	}

	// ---- pen, brush, font, opacity, composition ----

	void CPainter::setPen(const QPen& pen)
	{
		if (!m_state || !m_engine || m_state->penValue == pen)
			return;
		m_state->penValue = pen;
		m_engine->penChanged();
	}

	// Changes the colour in place and keeps the other pen settings. Unlike the overload for a
	// whole pen it does not call penChanged().
	void CPainter::setPen(Color color)
	{
		if (m_state)
			m_state->penValue.setColor(color);
	}

	// Replaces the whole pen, so a width or colour set earlier is lost.
	void CPainter::setPen(PenStyle style) { setPen(QPen(style)); }

	const QPen& CPainter::pen() const { return m_state ? m_state->penValue : painterDefaultPen(); }

	void CPainter::setBrush(const QBrush& brush)
	{
		if (!m_state || !m_engine || m_state->brushValue == brush)
			return;
		m_state->brushValue = brush;
		m_engine->brushChanged();
	}

	void CPainter::setBrush(BrushStyle style)
	{
		if (!m_state || !m_engine)
			return;
		const QBrush& current = m_state->brushValue;
		// Skips the change only when the result would be equal: no brush at all, or a solid one
		// that is already opaque black. A solid red brush set to SolidPattern turns black, since a
		// style alone brings its default colour.
		if (current.style() == style && (style == NoBrush || (style == SolidPattern && current.color() == Color(0xFF000000u))))
			return;
		m_state->brushValue = QBrush(Color(0xFF000000u), style);
		m_engine->brushChanged();
	}

	const QBrush& CPainter::brush() const { return m_state ? m_state->brushValue : painterDefaultBrush(); }

	void CPainter::setBackground(const QBrush& brush)
	{
		if (m_state)
			m_state->backgroundBrushValue = brush;
	}

	const QBrush& CPainter::background() const { return m_state ? m_state->backgroundBrushValue : painterDefaultBrush(); }

	void CPainter::setBrushOrigin(const QPointF& p)
	{
		if (!m_state || !m_engine)
			return;
		m_state->brushOriginValue = p;
		m_engine->brushOriginChanged();
	}

	// The origin is stored as floats and rounded only here, so the value read back may differ from
	// the one set.
	QPoint CPainter::brushOrigin() const
	{
		if (!m_state)
			return QPoint(0, 0);
		return QPoint(qRound(m_state->brushOriginValue.x), qRound(m_state->brushOriginValue.y));
	}

	void CPainter::setFont(const QFont& font)
	{
		if (m_state)
			m_state->fontValue = font;
	}

	const QFont& CPainter::font() const { return m_state ? m_state->fontValue : painterDefaultFont(); }

	void CPainter::setOpacity(float opacity)
	{
		if (!m_state || !m_engine)
			return;
		// NaN counts as fully transparent, so the colour's alpha never takes an undefined value.
		float o = opacity;
		if (!(o > 0.f))
			o = 0.f;
		else if (o > 1.f)
			o = 1.f;
		// Compared after the clamp, so 1.5 following 1 is no change and sends no notification.
		if (o == m_state->opacityValue)
			return;
		m_state->opacityValue = o;
		m_engine->opacityChanged();
	}

	float CPainter::opacity() const { return m_state ? m_state->opacityValue : 1.f; }

	void CPainter::setCompositionMode(int mode)
	{
		if (!m_state || !m_engine || mode == m_state->compositionModeValue)
			return;
		// What is queued was meant for the old mode and has to be drawn before the blend factors
		// change. The mode's range is not checked here; the GPU engine warns when it tries to
		// apply it.
		m_engine->Flush();
		m_state->compositionModeValue = mode;
		m_engine->compositionModeChanged();
	}

	int CPainter::compositionMode() const { return m_state ? m_state->compositionModeValue : 1; }

	// ---- clipping ----

	void CPainter::setClipRect(const QRect& r, ClipOperation op)
	{
		if (!m_engine || !m_state)
			return;
		// Read before the flag is set below, because the operation depends on whether a clip was
		// active until now.
		const bool wasEnabled = m_state->isClipEnabled();
		m_state->flags |= CPainterState::ClipEnabled;
		// With clipping off there is nothing to combine with, so any operation other than NoClip
		// becomes ReplaceClip.
		const ClipOperation used = (op == NoClip || wasEnabled) ? op : ReplaceClip;
		m_engine->clip(r, used);
		// A replacing clip makes the earlier entries meaningless. Clearing them also makes the new
		// rectangle the first entry, which is the one the GPU engine maps when it regenerates the
		// clip.
		if (op == NoClip || used == ReplaceClip)
			m_state->clipInfo.clear();
		QPainterClipInfo info;
		info.matrix = m_state->combinedTransform;
		info.operation = used;
		info.rect = r;
		m_state->clipInfo.push_back(info);
		m_state->clipOperationValue = used;
	}

	bool CPainter::hasClipping() const
	{
		// The enabled flag is not enough: setClipRect() sets it for NoClip as well, so the last
		// operation is checked too.
		return m_engine && m_state && m_state->isClipEnabled() && m_state->clipOperationValue != NoClip;
	}

	void CPainter::setClipping(bool enable)
	{
		if (!m_engine || !m_state || hasClipping() == enable)
			return;
		// Clipping can be switched on again only if a rectangle was set before. Switching it off
		// keeps the list, so a later enable finds the old clip.
		if (enable && (m_state->clipInfo.empty() || m_state->clipInfo.back().operation == NoClip))
			return;
		if (enable)
			m_state->flags |= CPainterState::ClipEnabled;
		else
			m_state->flags &= ~CPainterState::ClipEnabled;
		m_engine->clipEnabledChanged();
	}

	// ---- 2D transform ----

	void CPainter::scale(float sx, float sy)
	{
		if (!m_state)
			return;
		m_state->worldMatrix.scale(sx, sy);
		m_state->flags |= CPainterState::WorldMatrixEnabled;
		updateMatrix();
	}

	void CPainter::shear(float sh, float sv)
	{
		if (!m_state)
			return;
		m_state->worldMatrix.shear(sh, sv);
		m_state->flags |= CPainterState::WorldMatrixEnabled;
		updateMatrix();
	}

	void CPainter::rotate(float degrees)
	{
		if (!m_state)
			return;
		m_state->worldMatrix.rotate(degrees, QTransform::ZAxis);
		m_state->flags |= CPainterState::WorldMatrixEnabled;
		updateMatrix();
	}

	void CPainter::translate(const QPointF& offset)
	{
		if (!m_state)
			return;
		m_state->worldMatrix.translate(offset.x, offset.y);
		m_state->flags |= CPainterState::WorldMatrixEnabled;
		updateMatrix();
	}

	void CPainter::setWorldTransform(const QTransform& t, bool combine)
	{
		if (!m_state)
			return;
		// Combining puts t on the left: it acts on the coordinates first and the existing matrix
		// after it. drawTexture() uses the same order for its temporary scale.
		m_state->worldMatrix = combine ? t * m_state->worldMatrix : t;
		m_state->flags |= CPainterState::WorldMatrixEnabled;
		updateMatrix();
	}

	const QTransform& CPainter::worldTransform() const
	{
		if (!m_state)
		{
			painterLog("warning: CPainter::worldTransform: Painter not active\n");
			return painterIdentityTransform();
		}
		return m_state->worldMatrix;
	}

	void CPainter::resetTransform()
	{
		if (!m_state)
			return;
		m_state->vx = 0;
		m_state->vy = 0;
		m_state->vw = m_lastDevice ? m_lastDevice->metric(PdmWidth) : 0;
		m_state->vh = m_lastDevice ? m_lastDevice->metric(PdmHeight) : 0;
		m_state->uiScalingX = 1.f;
		m_state->uiScalingY = 1.f;
		// Has to be reset before updateMatrix() runs, which builds the sprite transform from this
		// matrix even when the world flag is off.
		m_state->worldMatrix = QTransform();
		// The flag is tested first so that the engine is notified only if a transform was in use.
		if (m_state->flags & CPainterState::WorldMatrixEnabled)
		{
			m_state->flags &= ~CPainterState::WorldMatrixEnabled;
			updateMatrix();
		}
		if (m_state->flags & CPainterState::ViewTransformEnabled)
		{
			m_state->flags &= ~CPainterState::ViewTransformEnabled;
			updateMatrix();
		}
	}

	void CPainter::setWorldMatrixEnabled(bool enable)
	{
		if (!m_state || enable == worldMatrixEnabled())
			return;
		if (enable)
			m_state->flags |= CPainterState::WorldMatrixEnabled;
		else
			m_state->flags &= ~CPainterState::WorldMatrixEnabled;
		updateMatrix();
	}

	bool CPainter::worldMatrixEnabled() const { return m_state && (m_state->flags & CPainterState::WorldMatrixEnabled); }

	void CPainter::setViewTransformEnabled(bool enable)
	{
		if (!m_state || enable == viewTransformEnabled())
			return;
		if (enable)
			m_state->flags |= CPainterState::ViewTransformEnabled;
		else
			m_state->flags &= ~CPainterState::ViewTransformEnabled;
		updateMatrix();
	}

	bool CPainter::viewTransformEnabled() const { return m_state && (m_state->flags & CPainterState::ViewTransformEnabled); }

	QTransform CPainter::viewTransform() const
	{
		// Scales first and then shifts: with UI scale 2 and device offset 10, x = 5 ends up at 20.
		if (viewTransformEnabled())
			return QTransform(m_state->uiScalingX, 0.f, 0.f, m_state->uiScalingY, m_state->deviceOffsetX, m_state->deviceOffsetY);
		return QTransform();
	}

	QTransform CPainter::combinedTransform() const
	{
		if (!m_state || !m_engine)
		{
			painterLog("warning: CPainter::combinedTransform: Painter not active\n");
			return QTransform();
		}
		// Computed anew as world, then view. This is not the state field of the same name, which
		// holds only the world part and is what deviceTransform() returns.
		return m_state->worldMatrix * viewTransform();
	}

	const QTransform& CPainter::deviceTransform() const { return m_state ? m_state->combinedTransform : painterIdentityTransform(); }

	void CPainter::setViewport(const QRect& r)
	{
		if (!m_state)
			return;
		m_state->vx = r.left();
		m_state->vy = r.top();
		m_state->deviceOffsetX = static_cast<float>(r.left());
		m_state->deviceOffsetY = static_cast<float>(r.top());
		// Edges are inclusive, so left equal to right + 1 means zero width. Such a rectangle moves
		// the origin but keeps the old size.
		if (r.left() != r.right() + 1)
		{
			m_state->vw = r.width();
			m_state->vh = r.height();
		}
		updateViewFlag();
	}

	void CPainter::setUIScaling(const QPointF& s)
	{
		if (!m_state)
			return;
		m_state->uiScalingX = s.x;
		m_state->uiScalingY = s.y;
		updateViewFlag();
	}

	float CPainter::UIScaling() const { return m_state ? m_state->uiScalingX : 1.f; }

	// Turns a 0 to 1 share of the viewport into UI units: 0.5 of 1920 pixels at UI scale 2 is 480.
	// The scale must not be 0.
	float CPainter::FromUnitSpaceX(float x) const { return m_state ? x * static_cast<float>(m_state->vw) / m_state->uiScalingX : 0.f; }
	float CPainter::FromUnitSpaceY(float y) const { return m_state ? y * static_cast<float>(m_state->vh) / m_state->uiScalingY : 0.f; }

	void CPainter::SetSpriteTransform(const Matrix4* m)
	{
		if (!m_state || !m_engine)
			return;
		// The same matrix again (bit for bit) changes nothing the engine would have to recompute.
		if (m && std::memcmp(m, &m_state->spriteTransform, sizeof(Matrix4)) == 0)
			return;
		// A null pointer skips the comparison above and is passed on to the state. The matrix set
		// here lasts until the next updateMatrix(), which writes the sprite transform from the
		// world matrix.
		m_state->SetSpriteTransform(m);
		m_engine->transformChanged();
	}

	void CPainter::setSpriteTransformAndNotify(const Matrix4& m) { SetSpriteTransform(&m); }

	void CPainter::SetDepth2D(float z)
	{
		if (m_state)
			m_state->depth2D = z;
	}

	void CPainter::SetSpriteUseWorldMatrix(bool use)
	{
		if (m_state)
			m_state->SetSpriteUseWorldMatrix(use);
	}

	bool CPainter::IsSpriteUseWorldMatrix() const { return m_state && m_state->IsSpriteUseWorldMatrix(); }

	// Derives both matrices the engine works with from worldMatrix, so it must follow each change
	// of that matrix. The combined transform respects the world flag; the sprite transform takes
	// the matrix regardless.
	void CPainter::updateMatrix()
	{
		if (!m_state)
			return;
		m_state->combinedTransform = (m_state->flags & CPainterState::WorldMatrixEnabled) ? m_state->worldMatrix : QTransform();
		const Matrix4 sprite(m_state->worldMatrix.toAffine());
		m_state->SetSpriteTransform(&sprite);
		if (m_engine)
			m_engine->transformChanged();
	}

	void CPainter::updateViewFlag()
	{
		if (!m_state)
			return;
		// The view transform counts as needed once an offset is not 0 or a scale is not 1.
		const bool view = m_state->vx != 0 || m_state->vy != 0 || m_state->uiScalingX != 1.f || m_state->uiScalingY != 1.f;
		if (view == viewTransformEnabled())
			return;
		if (view)
			m_state->flags |= CPainterState::ViewTransformEnabled;
		else
			m_state->flags &= ~CPainterState::ViewTransformEnabled;
		updateMatrix();
	}

	// ---- 3D matrices ----

	void CPainter::SetUse3DTransform(bool use)
	{
		// Before begin() the choice is only stored and reaches the engine there.
		if (use == m_use3DTransform)
			return;
		m_use3DTransform = use;
		if (m_engine)
			m_engine->transformModeChanged();
	}

	// Mode 2 is projection and mode 1 is view; any other value means world. The stacks are global,
	// so what one painter pushes is visible to others.
	std::vector<Matrix4>& CPainter::GetMatrixStack() const
	{
		if (m_matrixMode == 2)
			return CGlobals::GetProjectionMatrixStack();
		if (m_matrixMode == 1)
			return CGlobals::GetViewMatrixStack();
		return CGlobals::GetWorldMatrixStack();
	}

	void CPainter::notifyTransformChanged()
	{
		if (m_engine)
			m_engine->transformChanged();
	}

	// Copies the top of the stack without removing it, unlike PopMatrix().
	void CPainter::LoadCurrentMatrix()
	{
		std::vector<Matrix4>& stack = GetMatrixStack();
		m_curMatrix = stack.empty() ? Matrix4::IDENTITY : stack.back();
	}

	void CPainter::PushMatrix()
	{
		// The current matrix is kept outside the stack. The GPU engine reads the tops of the view
		// and projection stacks, so a matrix prepared in those modes reaches it only once it is
		// pushed.
		GetMatrixStack().push_back(m_curMatrix);
		notifyTransformChanged();
	}

	void CPainter::PopMatrix()
	{
		// Push A, load B, pop: the current matrix is A again and the stack is as before the push.
		// Popping an empty stack gives identity and is no error.
		std::vector<Matrix4>& stack = GetMatrixStack();
		if (stack.empty())
			m_curMatrix = Matrix4::IDENTITY;
		else
		{
			m_curMatrix = stack.back();
			stack.pop_back();
		}
		notifyTransformChanged();
	}

	void CPainter::LoadIdentityMatrix()
	{
		m_curMatrix = Matrix4::IDENTITY;
		notifyTransformChanged();
	}

	void CPainter::LoadMatrix(const Matrix4& m)
	{
		m_curMatrix = m;
		notifyTransformChanged();
	}

	void CPainter::MultiplyMatrix(const Matrix4& m)
	{
		// The new matrix stands on the left and therefore acts first. Translating by 10 and then
		// scaling by 2 takes x = 1 to 2 and then to 12.
		m_curMatrix = m.Multiply4x3(m_curMatrix);
		notifyTransformChanged();
	}

	void CPainter::TranslateMatrix(float x, float y, float z)
	{
		Matrix4 m = Matrix4::IDENTITY;
		m.setTrans(Vector3(x, y, z));
		MultiplyMatrix(m);
	}

	void CPainter::ScaleMatrix(float x, float y, float z)
	{
		Matrix4 m = Matrix4::IDENTITY;
		m.setScale(Vector3(x, y, z));
		MultiplyMatrix(m);
	}

	// The angle is in radians, whereas rotate() for the 2D transform takes degrees.
	void CPainter::RotateMatrix(float angle, float x, float y, float z)
	{
		const Quaternion q(Radian(angle), Vector3(x, y, z));
		Matrix4 m = Matrix4::IDENTITY;
		q.ToRotationMatrix(m, Vector3(0.f, 0.f, 0.f));
		MultiplyMatrix(m);
	}

	// Multiplies into the current matrix and does not replace it. If the scene has no billboard
	// matrix to offer, the current matrix stays unchanged.
	void CPainter::LoadBillboardMatrix()
	{
		Matrix4 billboard;
		if (!IPainterSceneQuery::Get().GetBillboardMatrix(billboard))
			return;
		Matrix4 turn = Matrix4::IDENTITY;
		// A half turn about the y axis, applied before the billboard matrix.
		const Quaternion q(Radian(3.14159265f), Vector3(0.f, 1.f, 0.f));
		q.ToRotationMatrix(turn, Vector3(0.f, 0.f, 0.f));
		MultiplyMatrix(turn * billboard);
	}

	Vector3 CPainter::GetScaling() const { return m_curMatrix.GetScaleVector(1e-8f); }

	// ---- general drawing ----

	void CPainter::drawPoints(const QPointF* points, int count)
	{
		if (!m_engine || !m_state || !points)
			return;
		// Each point becomes a square centred on it: with pen width 3 a point at 10 has h = 1.5,
		// starts at 8 and covers 3 pixels, up to 11 exclusive. Widths below 2 give a single pixel.
		const float h = m_state->penValue.widthF() / 2.f;
		int size = qTruncate(2.f * h);
		if (size < 2)
			size = 1;
		const Color c = m_state->color();
		for (int i = 0; i < count; ++i)
		{
			const int left = qTruncate(points[i].x - h), top = qTruncate(points[i].y - h);
			// Saturated addition keeps the far edge from overflowing to a negative value for
			// points near the integer limit.
			const tagRECT r{left, top, qAddSaturated(left, size), qAddSaturated(top, size)};
			m_engine->DrawRect(&r, c, 0.f);
		}
	}

	void CPainter::drawPoints(const QPoint* points, int count)
	{
		// The count check also protects reserve(): a negative count cast to size_t would ask for a
		// huge amount of memory.
		if (!points || count <= 0)
			return;
		std::vector<QPointF> converted;
		converted.reserve(static_cast<size_t>(count));
		for (int i = 0; i < count; ++i)
			converted.emplace_back(static_cast<float>(points[i].x), static_cast<float>(points[i].y));
		drawPoints(converted.data(), count);
	}

	void CPainter::drawLines(const QLineF* lines, int count)
	{
		if (m_engine && m_state && lines && count > 0)
			m_engine->drawLines(lines, count);
	}

	void CPainter::drawLines(const QLine* lines, int count)
	{
		if (m_engine && m_state && lines && count > 0)
			m_engine->drawLines(lines, count);
	}

	void CPainter::drawLines(const Vector3* points, int lineCount)
	{
		if (m_engine && m_state && points && lineCount > 0)
			m_engine->drawLines(points, lineCount);
	}

	void CPainter::drawRects(const QRect* rects, int count)
	{
		if (!m_engine || !m_state || !rects)
			return;
		const Color c = m_state->color();
		for (int i = 0; i < count; ++i)
		{
			// QRect edges are inclusive while the engine expects exclusive ones, so 0 to 9 is
			// passed as 0 to 10. An edge at the integer maximum stays there.
			const tagRECT r{rects[i].left(), rects[i].top(), qAddSaturated(rects[i].right(), 1), qAddSaturated(rects[i].bottom(), 1)};
			m_engine->DrawRect(&r, c, 0.f);
		}
	}

	void CPainter::drawRects(const QRectF* rects, int count)
	{
		if (!m_engine || !m_state || !rects)
			return;
		const Color c = m_state->color();
		for (int i = 0; i < count; ++i)
		{
			const QRectF& f = rects[i];
			// Each edge is truncated on its own, so adjoining rectangles share an edge, but the
			// width in pixels varies: 1.5 wide from 0.6 covers 0 to 2, from 0.4 only 0 to 1.
			const tagRECT r{qTruncate(f.x()), qTruncate(f.y()), qTruncate(f.x() + f.width()), qTruncate(f.y() + f.height())};
			m_engine->DrawRect(&r, c, 0.f);
		}
	}

	namespace
	{
		/** False (counting a texture still loading as pending) while the texture has no device texture. */
		bool painterTextureReady(TextureEntity* texture, CPainterState* state)
		{
			if (texture->GetTexture())
				return true;
			// Counted in the current state, so a texture that is still loading can be told apart
			// from one that merely has nothing to draw.
			if (texture->IsPending())
				state->AddPendingAsset(1);
			return false;
		}

		void painterTextureSize(TextureEntity* texture, int& w, int& h)
		{
			// An unknown size is reported as 0 by 0, which both drawTexture() overloads treat as
			// nothing to draw.
			const TextureEntity::TextureInfo* info = texture->GetTextureInfo();
			w = info ? info->width : 0;
			h = info ? info->height : 0;
		}
	}

	// Draws part of a texture into a target rectangle. The engine's quad has no target size, so a
	// differing size is reached by scaling the world matrix for the one call.
	void CPainter::drawTexture(const QRectF& target, TextureEntity* texture, const QRectF& sourceF, float depth)
	{
		if (!m_engine || !m_state || !texture)
			return;
		if (!painterTextureReady(texture, m_state))
			return;
		const int sx = qTruncate(sourceF.x()), sy = qTruncate(sourceF.y());
		QRect source(sx, sy, sx + qTruncate(sourceF.width()) - 1, sy + qTruncate(sourceF.height()) - 1);
		// An empty source selects the full texture size: for a 64 by 32 texture, 0,0 with no size
		// becomes 0 to 63 and 0 to 31.
		if (source.right() < source.left() || source.bottom() < source.top())
		{
			int w, h;
			painterTextureSize(texture, w, h);
			source = QRect(source.left(), source.top(), source.left() + w - 1, source.top() + h - 1);
			if (source.right() < source.left() || source.bottom() < source.top())
				return;
		}
		// An empty (or unmeasurable) target draws nothing: its scale would be 0 and divide the position.
		if (!(target.width() != 0.f && target.height() != 0.f) || !std::isfinite(target.width()) || !std::isfinite(target.height()))
			return;
		const tagRECT src{source.left(), source.top(), source.right() + 1, source.bottom() + 1};
		const Color c = m_state->color();
		// Equal sizes need no scale, which spares two matrix updates.
		if (qTruncate(target.width()) == source.width() && qTruncate(target.height()) == source.height())
		{
			const Vector3 pos(target.x(), target.y(), depth);
			m_engine->DrawQuad(texture, &src, nullptr, &pos, c);
			return;
		}
		// The absolute value means that a negative target size does not mirror the picture.
		const float scaleX = std::fabs(target.width() / static_cast<float>(source.width()));
		const float scaleY = std::fabs(target.height() / static_cast<float>(source.height()));
		const QTransform old = m_state->worldMatrix;
		m_state->worldMatrix = QTransform::fromScale(scaleX, scaleY) * old;
		m_state->flags |= CPainterState::WorldMatrixEnabled;
		updateMatrix();
		// The scale will also act on the position, so it is divided out first. A 32 wide source
		// for a 64 wide target at x = 100 has scale 2 and is placed at 50, which lands on 100.
		const Vector3 pos(target.x() / scaleX, target.y() / scaleY, depth);
		m_engine->DrawQuad(texture, &src, nullptr, &pos, c);
		// Put back only after DrawQuad(), since the GPU engine picks up the transform during the
		// draw call. The update below marks it as changed again for the next draw.
		m_state->worldMatrix = old;
		m_state->flags |= CPainterState::WorldMatrixEnabled;
		updateMatrix();
	}

	void CPainter::drawTexture(const QPointF& p, TextureEntity* texture, float depth)
	{
		if (!m_engine || !m_state || !texture)
			return;
		if (!painterTextureReady(texture, m_state))
			return;
		int w, h;
		painterTextureSize(texture, w, h);
		if (w < 1 || h < 1)
			return;
		const tagRECT src{0, 0, w, h};
		const Vector3 pos(p.x, p.y, depth);
		m_engine->DrawQuad(texture, &src, nullptr, &pos, m_state->color());
	}

	void CPainter::drawText(const QPointF& p, const std::string& text)
	{
		if (!m_engine || !m_state)
			return;
		const int x = qTruncate(p.x), y = qTruncate(p.y);
		// Without a given rectangle the text gets a box 5000 wide and 100 high. The right edge is
		// counted from 0 when x is negative: x = -20 gives -20 to 5000.
		tagRECT r{x, y, qAddSaturated(std::max(x, 0), 5000), qAddSaturated(y, 100)};
		m_engine->drawText(m_state->fontValue.GetSpriteFont(), text.c_str(), static_cast<int>(text.size()), &r, 0, m_state->color());
	}

	void CPainter::drawText(const QRectF& rf, const std::string& text, const QTextOption& option)
	{
		if (!m_engine || !m_state)
			return;
		tagRECT r{qTruncate(rf.x()), qTruncate(rf.y()), qTruncate(rf.x() + rf.width()), qTruncate(rf.y() + rf.height())};
		m_engine->drawText(m_state->fontValue.GetSpriteFont(), text.c_str(), static_cast<int>(text.size()), &r, option.flags,
			m_state->color());
	}

	void CPainter::drawPolyline(const QPointF* points, int count)
	{
		// A line needs at least two points; shorter input is dropped here.
		if (m_engine && m_state && points && count >= 2)
			m_engine->drawPolygon(points, count, PolylineMode);
	}

	void CPainter::drawPolyline(const QPoint* points, int count)
	{
		if (m_engine && m_state && points && count >= 2)
			m_engine->drawPolygon(points, count, PolylineMode);
	}

	void CPainter::drawPolygon(const QPointF* points, int count, PolygonDrawMode fillRule)
	{
		if (m_engine && m_state && points && count >= 2)
			m_engine->drawPolygon(points, count, fillRule);
	}

	void CPainter::drawPolygon(const QPoint* points, int count, PolygonDrawMode fillRule)
	{
		if (m_engine && m_state && points && count >= 2)
			m_engine->drawPolygon(points, count, fillRule);
	}

	void CPainter::drawTriangles(const Vector3* points, int triangleCount)
	{
		if (m_engine && m_state && points && triangleCount > 0)
			m_engine->drawTriangles(points, triangleCount);
	}

	void CPainter::DrawSceneObject(CBaseObject* object, int option)
	{
		if (!object || !m_engine || !m_state)
			return;
		// The buffer is a member so that its memory is reused from call to call; it must be
		// emptied first or the previous object's triangles would be drawn again.
		m_sceneTriangles.clear();
		IPainterSceneQuery::Get().GetMeshTriangleList(object, m_sceneTriangles, option);
		// The division drops an incomplete last triangle: 7 points are drawn as 2 triangles.
		if (m_sceneTriangles.size() >= 3)
			m_engine->drawTriangles(m_sceneTriangles.data(), static_cast<int>(m_sceneTriangles.size() / 3));
	}

	// ---- attribute fields ----

	int CPainter::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		// The base class fields go in first, then the painter's own. Each lambda only forwards to
		// the public method, so its checks for an inactive painter apply here too.
		IAttributeFields::InstallFields(pClass, bOverride);
		typedef CPainter P;
		const bool o = bOverride;
		pClass->AddField("CompositionMode", FieldType_Int, [](P* c, int v) { c->setCompositionMode(v); return 0; },
			[](P* c, int* v) { *v = c->compositionMode(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Opacity", FieldType_Float, [](P* c, float v) { c->setOpacity(v); return 0; },
			[](P* c, float* v) { *v = c->opacity(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Save", FieldType_void, [](P* c) { c->save(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("Restore", FieldType_void, [](P* c) { c->restore(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("Flush", FieldType_void, [](P* c) { c->Flush(); return 0; }, nullptr, nullptr, nullptr, o);
		// This field and the next are accepted but have no effect, since their handlers only
		// return 0.
		pClass->AddField("BeginNativePainting", FieldType_void, [](P*) { return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("EndNativePainting", FieldType_void, [](P*) { return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("ResetTransform", FieldType_void, [](P* c) { c->resetTransform(); return 0; }, nullptr, nullptr, nullptr, o);
		// Takes the plain numbers read by GetMatrixStack(): 0 world, 1 view, 2 projection.
		pClass->AddField("MatrixMode", FieldType_Int, [](P* c, int v) { c->SetMatrixMode(v); return 0; },
			[](P* c, int* v) { *v = c->GetMatrixMode(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("LoadIdentityMatrix", FieldType_void, [](P* c) { c->LoadIdentityMatrix(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("LoadCurrentMatrix", FieldType_void, [](P* c) { c->LoadCurrentMatrix(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("LoadBillboardMatrix", FieldType_void, [](P* c) { c->LoadBillboardMatrix(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("PopMatrix", FieldType_void, [](P* c) { c->PopMatrix(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("PushMatrix", FieldType_void, [](P* c) { c->PushMatrix(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("TranslateMatrix", FieldType_Float_Float_Float,
			[](P* c, float x, float y, float z) { c->TranslateMatrix(x, y, z); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("ScaleMatrix", FieldType_Float_Float_Float,
			[](P* c, float x, float y, float z) { c->ScaleMatrix(x, y, z); return 0; }, nullptr, nullptr, nullptr, o);
		// The angle comes first and is in radians, followed by the axis.
		pClass->AddField("RotateMatrix", FieldType_Float_Float_Float_Float,
			[](P* c, float a, float x, float y, float z) { c->RotateMatrix(a, x, y, z); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("LoadMatrix", FieldType_Matrix4, [](P* c, const Matrix4& m) { c->LoadMatrix(m); return 0; }, nullptr,
			nullptr, nullptr, o);
		pClass->AddField("MultiplyMatrix", FieldType_Matrix4, [](P* c, const Matrix4& m) { c->MultiplyMatrix(m); return 0; },
			nullptr, nullptr, nullptr, o);
		// Read only, as is Scaling below: the setter is null. The matrix is changed through
		// LoadMatrix or MultiplyMatrix.
		pClass->AddField("CurrentMatrix", FieldType_Matrix4, nullptr, [](P* c, Matrix4* m) { *m = c->GetCurMatrix(); return 0; },
			nullptr, nullptr, o);
		pClass->AddField("Scaling", FieldType_Vector3, nullptr, [](P* c, Vector3* v) { *v = c->GetScaling(); return 0; }, nullptr,
			nullptr, o);
		pClass->AddField("AutoLineWidth", FieldType_Bool, [](P* c, bool v) { c->EnableAutoLineWidth(v); return 0; },
			[](P* c, bool* v) { *v = c->IsAutoLineWidth(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseWorldMatrix", FieldType_Bool, [](P* c, bool v) { c->SetSpriteUseWorldMatrix(v); return 0; },
			[](P* c, bool* v) { *v = c->IsSpriteUseWorldMatrix(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
