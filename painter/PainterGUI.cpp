// The painter's drawing of GUI texture and font elements: rectangles, sprites and text.
#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "math/MatrixFunctions.h"
#include "math/Vector3.h"
#include "painter/GUIElements.h"
#include "painter/PaintDevice.h"
#include "painter/PaintEngine.h"
#include "painter/PaintEngineGPU.h"
#include "painter/Painter.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		// Joined to the element's format flags by CalcTextRect alone, so that the engine's
		// drawText measures; the drawing forms pass the flags without it.
		const uint32_t kMeasureOnlyFormat = 0x400;

		// Vectors are rows here, so _43 is the z translation: a point at z = 0 comes out at z =
		// depth, with x and y unchanged.
		Matrix4 guiDepthMatrix(float depth)
		{
			Matrix4 m = Matrix4::IDENTITY;
			m._43 = depth;
			return m;
		}

		int guiWidth(const tagRECT& r) { return r.right - r.left; }
		int guiHeight(const tagRECT& r) { return r.bottom - r.top; }

		/** The scale from source s to destination d; a turned sprite exchanges the source's sides. */
		Vector2 guiSpriteScale(const tagRECT& d, const tagRECT& s, bool turned)
		{
			// For a quarter turn the source's height lies along the destination's width: a 64 x 32
			// source turned into a 32 x 64 destination compares 32 with 32 and 64 with 64, giving
			// a scale of (1, 1).
			const int sw = turned ? guiHeight(s) : guiWidth(s), sh = turned ? guiWidth(s) : guiHeight(s);
			const int dw = guiWidth(d), dh = guiHeight(d);
			// Drawn at its own size (the common case) the scale is exactly 1: no division needed.
			return Vector2(dw == sw ? 1.f : std::fabs(static_cast<float>(dw) / static_cast<float>(sw)),
				dh == sh ? 1.f : std::fabs(static_cast<float>(dh) / static_cast<float>(sh)));
		}

		/** v / scale, exact for a scale of 1. */
		float guiUnscale(int v, float scale) { return scale == 1.f ? static_cast<float>(v) : v / scale; }

		/** An element colour packed; the last one is kept, as a run of sprites mostly shares its
		 * colour (main thread only). */
		Color guiPacked(const LinearColor& c)
		{
			// The starting components of -1 lie outside the usual 0 to 1 range, so the first
			// ordinary colour misses the cache and is packed.
			static LinearColor s_from{-1.f, -1.f, -1.f, -1.f};
			static uint32_t s_packed = 0;
			if (!(c.r == s_from.r && c.g == s_from.g && c.b == s_from.b && c.a == s_from.a))
			{
				s_packed = static_cast<uint32_t>(c);
				s_from = c;
			}
			return Color(s_packed);
		}

		/** c times the element colour, component by component. */
		Color guiModulate(const uint32_t* c, const LinearColor& element)
		{
			// A null tint means the element's own colour is used unchanged.
			if (!c)
				return Color(static_cast<uint32_t>(element));
			return Color(static_cast<uint32_t>(LinearColor(*c) * element));
		}

		/** p = (p - centre) x R + centre, R the 2D transformation of scaling, rotation and translation. */
		Vector2 guiTransformedOrigin(Vector2 p, const Vector2& center, float rotation, const Vector2* scaling, const Vector2* translation)
		{
			// With none of the three given R is the identity, so the matrix work is skipped and p
			// comes back exactly.
			if (rotation == 0.f && !scaling && !translation)
				return p;
			Matrix4 r;
			// Both centres are passed as null because the shift to and from the centre is done by
			// hand below. With p (10, 4), centre (4, 4) and a scaling of 2, the offset (6, 0)
			// becomes (12, 0) and the result is (16, 4).
			KelmMatrixTransformation2D(&r, nullptr, 0.f, scaling, nullptr, rotation, translation);
			const float x = p.x - center.x, y = p.y - center.y;
			return Vector2(x * r._11 + y * r._21 + r._41 + center.x, x * r._12 + y * r._22 + r._42 + center.y);
		}
	}

	int CPainter::DrawRect(const tagRECT* r, Color c, float depth)
	{
		// Arguments are tested before the painter's state, so a null or zero-width rectangle
		// reports failure even while inactive, whereas a valid one then succeeds without drawing.
		if (!r || r->left == r->right)
			return E_FAIL_PAINT;
		if (!m_state || !m_engine)
			return S_OK_PAINT;
		Matrix4 m = guiDepthMatrix(depth);
		// A zero z scale flattens the geometry, leaving _43 as the only source of its depth.
		m._33 = 0.f;
		setSpriteTransformAndNotify(m);
		return m_engine->DrawRect(r, c, depth);
	}

	// The order of the tests decides which code the caller returns. On 0 the caller must return
	// result at once, since s may not have been filled; on 1 the engine, the state, the texture
	// and d are known to be non-null and neither rectangle has a zero side.
	int CPainter::prepareSprite(GUITextureElement* e, const tagRECT* d, tagRECT& s, int& result)
	{
		result = S_OK_PAINT;
		// A missing or fully transparent element counts as success, with nothing to draw.
		if (!e || e->color.a == 0.f)
			return 0;
		if (!e->texture)
		{
			result = E_FAIL_PAINT;
			return 0;
		}
		if (!m_state || !m_engine)
			return 0;
		e->GetRect(&s);
		if (e->texture->GetSurfaceType() == 3)
			return 0;
		if (!e->texture->GetTexture())
		{
			// A texture still loading is counted for GetPendingAssetCount, and the call still
			// succeeds, so callers can't tell from the code that the sprite was skipped.
			if (e->texture->IsPending())
				m_state->AddPendingAsset(1);
			return 0;
		}
		// A source without width or height would scale by infinity.
		if (guiWidth(s) == 0 || guiHeight(s) == 0)
		{
			result = E_FAIL_PAINT;
			return 0;
		}
		// An empty destination draws nothing: its scale of 0 would divide the position.
		if (!d || guiWidth(*d) == 0 || guiHeight(*d) == 0)
			return 0;
		return 1;
	}

	// Call only after prepareSprite has returned 1, as the engine and the texture are used here
	// untested. The transform is set first so that the quad is drawn under it.
	int CPainter::drawSpriteQuad(GUITextureElement* e, const tagRECT& source, const Matrix4& transform, const Vector3* center,
		const Vector3& position, Color color)
	{
		setSpriteTransformAndNotify(transform);
		return m_engine->DrawQuad(e->texture, &source, center, &position, color);
	}

	int CPainter::DrawSprite(GUITextureElement* e, const tagRECT* d, float depth)
	{
		tagRECT s;
		int result;
		if (!prepareSprite(e, d, s, result))
			return result;
		const Vector2 scale = guiSpriteScale(*d, s, false);
		const float sx = scale.x, sy = scale.y;
		Matrix4 m = Matrix4::IDENTITY;
		m._11 = sx;
		m._22 = sy;
		m._33 = 0.f;
		m._43 = depth;
		// The matrix scales the position as well as the size, so the position is divided
		// beforehand. A 64 wide source drawn 128 wide at left 100 has scale 2 and position 50,
		// which lands on 100 again.
		return drawSpriteQuad(e, s, m, nullptr, Vector3(guiUnscale(d->left, sx), guiUnscale(d->top, sy), 0.f), guiPacked(e->color));
	}

	int CPainter::DrawSprite(GUITextureElement* e, const tagRECT* d, const Vector2& center, float rotation, const Vector2* scaling,
		const Vector2* translation, const uint32_t* color, float depth)
	{
		tagRECT s;
		int result;
		if (!prepareSprite(e, d, s, result))
			return result;
		Vector2 scale = guiSpriteScale(*d, s, false);
		if (scaling)
		{
			// The caller's scaling enlarges the quad here, and it is passed separately below to
			// move the corner about the centre.
			scale.x *= scaling->x;
			scale.y *= scaling->y;
		}
		const Vector2 p = guiTransformedOrigin(Vector2(static_cast<float>(d->left), static_cast<float>(d->top)), center, rotation, scaling, translation);
		Matrix4 m;
		// The transformed corner p becomes the translation, so scaling and rotation act about the
		// sprite's own top left corner and the quad is drawn at position 0.
		KelmMatrixTransformation2D(&m, nullptr, 0.f, &scale, nullptr, rotation, &p);
		m._43 = depth;
		return drawSpriteQuad(e, s, m, nullptr, Vector3(0.f, 0.f, 0.f), guiModulate(color, e->color));
	}

	int CPainter::DrawSprite(GUITextureElement* e, const tagRECT* d, const Matrix4& transform, float depth)
	{
		// This runs ahead of prepareSprite, hence its own null tests.
		if (e && e->texture && e->texture->GetSurfaceType() == 3)
			return DrawSprite(e, d, depth);
		tagRECT s;
		int result;
		if (!prepareSprite(e, d, s, result))
			return result;
		const Vector2 scale = guiSpriteScale(*d, s, false);
		const float sx = scale.x, sy = scale.y;
		Matrix4 m = transform;
		m._11 *= sx;
		m._22 *= sy;
		// The depth argument replaces whatever z translation the caller's transform carried.
		m._43 = depth;
		return drawSpriteQuad(e, s, m, nullptr, Vector3(guiUnscale(d->left, sx), guiUnscale(d->top, sy), 0.f), guiPacked(e->color));
	}

	int CPainter::DrawSprite(GUITextureElement* e, const tagRECT* d, int quarterTurns, float depth)
	{
		tagRECT s;
		int result;
		if (!prepareSprite(e, d, s, result))
			return result;
		// The remainder keeps the sign of quarterTurns: 5 gives 1 but -5 gives -1, which is why
		// each case below pairs a positive turn with its negative equal.
		const int turn = quarterTurns % 4;
		// Exact sine and cosine of the quarter turns.
		float sina = 0.f, cosa = 1.f;
		if (turn == 1 || turn == -3) { sina = 1.f; cosa = 0.f; }
		else if (turn == 2 || turn == -2) { sina = 0.f; cosa = -1.f; }
		else if (turn == 3 || turn == -1) { sina = -1.f; cosa = 0.f; }
		const Vector2 scale = guiSpriteScale(*d, s, (turn % 2) != 0);
		const float sx = scale.x, sy = scale.y;
		Matrix4 m = Matrix4::IDENTITY;
		// The turn comes first and the scale after it, along the destination's axes. A 64 x 32
		// source turned once into a 32 x 128 destination has scale (1, 2): its width runs down the
		// y axis as 64 x 2 = 128 and its height along x as 32.
		m._11 = cosa * sx;
		m._12 = sina * sy;
		m._21 = -sina * sx;
		m._22 = cosa * sy;
		// The translation is the destination's middle, matching the source's middle passed as
		// centre below, so the sprite turns in place. Dividing by 2.f keeps the half pixel of odd
		// sizes.
		m._41 = d->left + guiWidth(*d) / 2.f;
		m._42 = d->top + guiHeight(*d) / 2.f;
		m._43 = depth;
		const Vector3 center(guiWidth(s) / 2.f, guiHeight(s) / 2.f, 0.f);
		return drawSpriteQuad(e, s, m, &center, Vector3(0.f, 0.f, 0.f), guiPacked(e->color));
	}

	// Sets the transform, narrows the engine's clip if the format asks for it, draws the shadow
	// passes and then the text, and puts the clip back. Every return after the clip has changed
	// must call restoreClip first.
	int CPainter::drawTextImpl(const char16_t* text, GUIFontElement* f, const tagRECT* r, const Matrix4& transform, Color textColor,
		bool shadow, int count, int shadowQuality, Color shadowColor)
	{
		// The element's alpha is tested, not that of textColor, and a zero skips the shadow too.
		if (!text || !f || !r || f->color.a == 0.f)
			return S_OK_PAINT;
		if (!m_state || !m_engine)
			return S_OK_PAINT;
		setSpriteTransformAndNotify(transform);
		if (!f->font)
			return S_OK_PAINT;
		const bool clipText = (f->format & GUIFontElement::NoClip) == 0;
		if (clipText)
		{
			const tagRECT textRect = *r;
			if (m_state->clipOperationValue != NoClip && !m_state->clipInfo.empty())
			{
				const QRect& c = m_state->clipInfo.front().rect;
				// QRect's right and bottom edges are inclusive while those of tagRECT are
				// exclusive: 0 to 99 becomes 0 to 100 here, and the calls to clip below take the 1
				// off again.
				const tagRECT clipRect{c.left(), c.top(), c.right() + 1, c.bottom() + 1};
				tagRECT both;
				// Leaving here needs no restoreClip, because the engine's clip hasn't been touched
				// yet.
				if (!GUIRect::IntersectRect(&both, clipRect, textRect))
					return S_OK_PAINT;
				// The text is cut to the clip and its own rectangle; the clip comes back afterwards.
				m_engine->clip(QRect(both.left, both.top, both.right - 1, both.bottom - 1), ReplaceClip);
			}
			else
				m_engine->clip(QRect(textRect.left, textRect.top, textRect.right - 1, textRect.bottom - 1), ReplaceClip);
		}
		// Rebuilds the engine's clip from the painter state, which the text clip never alters: the
		// first entry of the clip list if clipping is on, otherwise no clip.
		auto restoreClip = [&]() {
			if (!clipText)
				return;
			if (!m_state->clipInfo.empty() && m_state->clipOperationValue != NoClip)
				m_engine->clip(m_state->clipInfo.front().rect, ReplaceClip);
			else
				m_engine->clip(QRect(), NoClip);
		};
		if (shadow)
		{
			// A shadow colour of 0 asks for one computed from the element's colour, even when a
			// tint has changed textColor.
			uint32_t sc = shadowColor.color != 0 ? shadowColor.color : CPaintEngineGPU::ComputeTextShadowColor(f->color).color;
			// Shadow alpha = shadow alpha x text alpha / 255: an opaque shadow of opaque text stays opaque.
			const uint32_t textAlpha = textColor.color >> 24;
			// For example, a shadow alpha of 128 under a text alpha of 128 gives 128 x 128 / 255 =
			// 64, so the shadow fades along with its text.
			sc = (sc & 0x00FFFFFFu) | ((((sc >> 24) * textAlpha) / 255u) << 24);
			static const int kFour[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
			static const int kEight[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {1, 1}, {-1, -1}, {-1, 1}};
			static const int kOne[1][2] = {{1, 1}};
			// A quality other than 4 or 8 gives a single pass, one pixel right and down.
			const int(*offsets)[2] = shadowQuality == 4 ? kFour : (shadowQuality == 8 ? kEight : kOne);
			const int passes = shadowQuality == 4 ? 4 : (shadowQuality == 8 ? 8 : 1);
			for (int i = 0; i < passes; ++i)
			{
				// Each pass offsets a fresh copy, so the shifts don't add up and the caller's
				// rectangle stays as it was.
				tagRECT rr = *r;
				GUIRect::OffsetRect(&rr, offsets[i][0], offsets[i][1]);
				const int res = m_engine->drawText(f->font, text, count, &rr, f->format, sc);
				if (res < 0)
				{
					restoreClip();
					return res;
				}
			}
		}
		tagRECT rr = *r;
		// The text goes last so that it covers its shadow passes. The engine's own result is
		// returned, not just a success or failure code.
		const int res = m_engine->drawText(f->font, text, count, &rr, f->format, textColor.color);
		restoreClip();
		return res;
	}

	int CPainter::DrawText(const char16_t* text, GUIFontElement* f, const tagRECT* r, float depth, bool shadow, int count,
		int shadowQuality, Color shadowColor)
	{
		// The element is tested here because its colour is read before drawTextImpl can make its
		// own test.
		if (!f)
			return S_OK_PAINT;
		return drawTextImpl(text, f, r, guiDepthMatrix(depth), Color(static_cast<uint32_t>(f->color)), shadow, count, shadowQuality,
			shadowColor);
	}

	int CPainter::DrawText(const char16_t* text, GUIFontElement* f, const tagRECT* r, const Matrix4& transform, const uint32_t* color,
		float, bool shadow, int count, int shadowQuality, Color shadowColor)
	{
		if (!f)
			return S_OK_PAINT;
		return drawTextImpl(text, f, r, transform, guiModulate(color, f->color), shadow, count, shadowQuality, shadowColor);
	}

	int CPainter::DrawText(const char16_t* text, GUIFontElement* f, const tagRECT* r, const Vector2& center, float rotation,
		const Vector2* scaling, const Vector2* translation, const uint32_t* color, float depth, bool shadow, int count,
		int shadowQuality, Color shadowColor)
	{
		if (!f || !r)
			return S_OK_PAINT;
		// The rectangle's corner is moved about the centre and used as the matrix translation, so
		// the text itself is laid out in a rectangle starting at (0, 0).
		const Vector2 p = guiTransformedOrigin(Vector2(static_cast<float>(r->left), static_cast<float>(r->top)), center, rotation, scaling, translation);
		Matrix4 m;
		KelmMatrixTransformation2D(&m, nullptr, 0.f, scaling, nullptr, rotation, &p);
		m._43 = depth;
		const tagRECT local{0, 0, guiWidth(*r), guiHeight(*r)};
		return DrawText(text, f, &local, m, color, 0.f, shadow, count, shadowQuality, shadowColor);
	}

	int CPainter::CalcTextRect(const char16_t* text, GUIFontElement* f, tagRECT* r, float, int count)
	{
		if (!text || !f || !f->font || !r)
			return E_FAIL_PAINT;
		// The painter's own engine takes precedence; the helper device serves only while inactive.
		// With neither, the call succeeds and r is left unchanged.
		CPaintEngine* engine = m_engine ? m_engine : (m_helperDevice ? m_helperDevice->paintEngine() : nullptr);
		if (!engine)
			return S_OK_PAINT;
		// The caller's r is passed directly, not a copy as when drawing, so the measured size
		// reaches the caller.
		const int res = engine->drawText(f->font, text, count, r, f->format | kMeasureOnlyFormat, static_cast<uint32_t>(f->color));
		// Negative results pass through as errors, and other values the engine returns are reduced
		// to S_OK_PAINT.
		return res < 0 ? res : S_OK_PAINT;
	}
}
