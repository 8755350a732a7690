/*
 * Builds, combines, inverts and applies 3 x 3 transforms, choosing a formula by the transform's
 * kind. Changes write the matrix cells and raise the dirty level; the next type() call settles the
 * kind from the cells, and the switches in the other methods rely on it. translate, scale, shear
 * and rotateBy put the new step before the existing transform, whereas a *= b applies a first and
 * b after it. Only projective transforms pay for the division by w when points are mapped. Code
 * that writes cells directly must also set the kind or the dirty level.
 */
#include "painter/QTransform.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		inline bool qtFuzzyZero(float v) { return std::fabs(v) <= 1e-5f; }
		inline bool qtFuzzyOne(float v) { return std::fabs(v - 1.f) <= 1e-5f; }

		void qtRotationSinCos(float a, float& sina, float& cosa)
		{
			// These angles are matched exactly because the sine and cosine of a rounded radian
			// value would leave tiny nonzero cells where 0 belongs. Angles beyond one turn, such
			// as 450, take the general branch.
			if (a == 90.f || a == -270.f) { sina = 1.f; cosa = 0.f; }
			else if (a == 270.f || a == -90.f) { sina = -1.f; cosa = 0.f; }
			else if (a == 180.f) { sina = 0.f; cosa = -1.f; }
			else
			{
				const float r = a * 0.017453292f;
				sina = std::sin(r);
				cosa = std::cos(r);
			}
		}

		const float kMinW = 0.0001f;
	}

	QTransform::QTransform() : m_type(TxNone), m_dirty(TxNone) {}

	QTransform::QTransform(float h11, float h12, float h13, float h21, float h22, float h23, float h31, float h32, float h33)
		: m_affine(h11, h12, h21, h22, h31, h32), m_13(h13), m_23(h23), m_33(h33), m_type(TxNone), m_dirty(TxProject)
	{
	}

	// The third column keeps its defaults 0, 0, 1, so the dirty level starts at shear and type()
	// skips the projective test.
	QTransform::QTransform(float h11, float h12, float h21, float h22, float dx, float dy)
		: m_affine(h11, h12, h21, h22, dx, dy), m_type(TxNone), m_dirty(TxShear)
	{
	}

	QTransform::QTransform(const QMatrix& m) : m_affine(m), m_type(TxNone), m_dirty(TxShear) {}

	void QTransform::setMatrix(float h11, float h12, float h13, float h21, float h22, float h23, float h31, float h32, float h33)
	{
		m_affine = QMatrix(h11, h12, h21, h22, h31, h32);
		m_13 = h13; m_23 = h23; m_33 = h33;
		m_type = TxNone;
		m_dirty = TxProject;
	}

	void QTransform::reset() { *this = QTransform(); }

	QTransform QTransform::fromTranslate(float dx, float dy)
	{
		QTransform t;
		t.m_affine._dx = dx;
		t.m_affine._dy = dy;
		// The kind is known here and the dirty level stays TxNone, so type() returns it untested.
		// The comparison is exact: an offset of 0.000001 still gives TxTranslate.
		t.m_type = (dx == 0.f && dy == 0.f) ? TxNone : TxTranslate;
		return t;
	}

	QTransform QTransform::fromScale(float sx, float sy)
	{
		QTransform t;
		t.m_affine._m11 = sx;
		t.m_affine._m22 = sy;
		t.m_type = (sx == 1.f && sy == 1.f) ? TxNone : TxScale;
		return t;
	}

	// Stores its answer in the mutable bits, so even const methods that ask for the kind may write
	// to the object.
	QTransform::TransformationType QTransform::type() const
	{
		// A change below the cached kind cannot lower it: translating a scale leaves dirty 1 under
		// kind 2, and the scale stands. An equal or higher level must be tested, since scaling by
		// 2 and then by 0.5 ends at TxNone.
		if (m_dirty == TxNone || m_dirty < m_type)
			return static_cast<TransformationType>(m_type);
		int t = TxNone;
		// Testing enters at the dirty level and falls to lower kinds until one fits.
		switch (m_dirty)
		{
		case TxProject:
			if (!qtFuzzyZero(m_13) || !qtFuzzyZero(m_23) || !qtFuzzyOne(m_33))
			{
				t = TxProject;
				break;
			}
			[[fallthrough]];
		case TxShear:
		case TxRotate:
			if (!qtFuzzyZero(m_affine._m12) || !qtFuzzyZero(m_affine._m21))
			{
				// The dot product of the two columns tells a rotation from a shear. scale(2, 3)
				// followed by rotate(90) gives the rows (0, 3) and (-2, 0) with dot 0, so TxRotate
				// also covers unequal scales.
				const float dot = m_affine._m11 * m_affine._m12 + m_affine._m21 * m_affine._m22;
				t = qtFuzzyZero(dot) ? TxRotate : TxShear;
				break;
			}
			[[fallthrough]];
		case TxScale:
			if (!qtFuzzyOne(m_affine._m11) || !qtFuzzyOne(m_affine._m22))
			{
				t = TxScale;
				break;
			}
			[[fallthrough]];
		case TxTranslate:
			t = (!qtFuzzyZero(m_affine._dx) || !qtFuzzyZero(m_affine._dy)) ? TxTranslate : TxNone;
			break;
		default:
			t = TxNone;
			break;
		}
		m_type = static_cast<uint16_t>(t);
		m_dirty = TxNone;
		return static_cast<TransformationType>(t);
	}

	QTransform& QTransform::translate(float tx, float ty)
	{
		if (tx == 0.f && ty == 0.f)
			return *this;
		switch (type())
		{
		case TxNone:
			m_affine._dx = tx;
			m_affine._dy = ty;
			break;
		case TxTranslate:
			m_affine._dx += tx;
			m_affine._dy += ty;
			break;
		case TxScale:
			// The offset passes through the existing scale: after scale(2, 2), translate(3, 0)
			// adds 6 to dx.
			m_affine._dx += tx * m_affine._m11;
			m_affine._dy += ty * m_affine._m22;
			break;
		case TxProject:
			m_33 += m_13 * tx + m_23 * ty;
			[[fallthrough]];
		default:
			m_affine.translate(tx, ty);
			break;
		}
		// Raised after the switch, because type() may reset the dirty level to TxNone and would
		// lose the mark.
		raiseDirty(TxTranslate);
		return *this;
	}

	QTransform& QTransform::scale(float sx, float sy)
	{
		if (sx == 1.f && sy == 1.f)
			return *this;
		switch (type())
		{
		case TxNone:
		case TxTranslate:
			m_affine._m11 = sx;
			m_affine._m22 = sy;
			break;
		// Row 1 is multiplied by sx and row 2 by sy; dx and dy stay, as the scale comes first. The
		// cases fall through from the third column to the off-diagonal and then to the diagonal.
		case TxProject:
			m_13 *= sx;
			m_23 *= sy;
			[[fallthrough]];
		case TxRotate:
		case TxShear:
			m_affine._m12 *= sx;
			m_affine._m21 *= sy;
			[[fallthrough]];
		default:
			m_affine._m11 *= sx;
			m_affine._m22 *= sy;
			break;
		}
		raiseDirty(TxScale);
		return *this;
	}

	QTransform& QTransform::shear(float sh, float sv)
	{
		if (sh == 0.f && sv == 0.f)
			return *this;
		switch (type())
		{
		case TxNone:
		case TxTranslate:
			m_affine._m12 = sv;
			m_affine._m21 = sh;
			break;
		// Row 1 gains sv times row 2 and row 2 gains sh times row 1, so shear(1, 0) on scale (2,
		// 3) sets m21 to 2.
		case TxScale:
			m_affine._m12 = sv * m_affine._m22;
			m_affine._m21 = sh * m_affine._m11;
			break;
		case TxProject:
		{
			// Each new value needs both old ones, so they are copied before the first write.
			const float m13 = m_13, m23 = m_23;
			m_13 = m13 + sv * m23;
			m_23 = m23 + sh * m13;
		}
			[[fallthrough]];
		default:
			m_affine.shear(sh, sv);
			break;
		}
		raiseDirty(TxShear);
		return *this;
	}

	namespace
	{
		void qtRotateBy(QTransform& self, float sina, float cosa, QTransform::Axis axis)
		{
			if (axis == QTransform::ZAxis)
				return;
			QTransform r;
			// The turn shows as perspective. About y, x shrinks by cosa and w becomes 1 - x * sina
			// / 1024: with sina 0.5 and x 512, w is 0.75.
			if (axis == QTransform::YAxis)
				r.setMatrix(cosa, 0.f, -sina / 1024.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f);
			else
				r.setMatrix(1.f, 0.f, 0.f, 0.f, cosa, -sina / 1024.f, 0.f, 0.f, 1.f);
			self = r * self;
		}
	}

	QTransform& QTransform::rotate(float a, Axis axis)
	{
		if (a == 0.f)
			return *this;
		float sina, cosa;
		qtRotationSinCos(a, sina, cosa);
		return rotateBy(sina, cosa, axis);
	}

	// Unlike rotate, this has no exact quarter turns: sine and cosine come straight from the
	// library.
	QTransform& QTransform::rotateRadians(float a, Axis axis) { return rotateBy(std::sin(a), std::cos(a), axis); }

	QTransform& QTransform::rotateBy(float sina, float cosa, Axis axis)
	{
		if (axis != ZAxis)
		{
			qtRotateBy(*this, sina, cosa, axis);
			return *this;
		}
		switch (type())
		{
		case TxNone:
		case TxTranslate:
			m_affine._m11 = cosa;
			m_affine._m12 = sina;
			m_affine._m21 = -sina;
			m_affine._m22 = cosa;
			break;
		case TxScale:
		{
			// Row 1 becomes cosa * row 1 + sina * row 2, and row 2 becomes cosa * row 2 - sina *
			// row 1. The off-diagonal cells count as zero here, which leaves one product per cell.
			const float m11 = m_affine._m11, m22 = m_affine._m22;
			m_affine._m11 = cosa * m11;
			m_affine._m12 = sina * m22;
			m_affine._m21 = -sina * m11;
			m_affine._m22 = cosa * m22;
			break;
		}
		case TxProject:
		{
			const float m13 = m_13, m23 = m_23;
			m_13 = cosa * m13 + sina * m23;
			m_23 = cosa * m23 - sina * m13;
		}
			[[fallthrough]];
		default:
		{
			const float m11 = m_affine._m11, m12 = m_affine._m12, m21 = m_affine._m21, m22 = m_affine._m22;
			m_affine._m11 = cosa * m11 + sina * m21;
			m_affine._m12 = cosa * m12 + sina * m22;
			m_affine._m21 = -sina * m11 + cosa * m21;
			m_affine._m22 = -sina * m12 + cosa * m22;
			break;
		}
		}
		raiseDirty(TxRotate);
		return *this;
	}

	QTransform QTransform::operator*(const QTransform& o) const
	{
		QTransform r(*this);
		r *= o;
		return r;
	}

	QTransform& QTransform::operator*=(const QTransform& o)
	{
		const TransformationType otherType = o.type();
		if (otherType == TxNone)
			return *this;
		const TransformationType thisType = type();
		if (thisType == TxNone)
			return *this = o;
		// Kinds are numbered from simple to general, so the larger one names a formula that covers
		// both operands.
		const int t = std::max<int>(thisType, otherType);
		switch (t)
		{
		case TxTranslate:
			m_affine._dx += o.m_affine._dx;
			m_affine._dy += o.m_affine._dy;
			break;
		case TxScale:
			m_affine._m11 *= o.m_affine._m11;
			m_affine._m22 *= o.m_affine._m22;
			// The old offset is scaled by o before o's own offset is added: translate 3 times
			// scale 2 gives dx 6.
			m_affine._dx = o.m_affine._m11 * m_affine._dx + o.m_affine._dx;
			m_affine._dy = o.m_affine._m22 * m_affine._dy + o.m_affine._dy;
			break;
		case TxRotate:
		case TxShear:
			m_affine = m_affine * o.m_affine;
			break;
		default:
		{
			// Copies come first, since m_affine is overwritten before the third column is worked
			// out from the old cells.
			const float a11 = m11(), a12 = m12(), a13 = m13(), a21 = m21(), a22 = m22(), a23 = m23(), a31 = m31(), a32 = m32(), a33 = m33();
			const float b11 = o.m11(), b12 = o.m12(), b13 = o.m13(), b21 = o.m21(), b22 = o.m22(), b23 = o.m23(), b31 = o.m31(), b32 = o.m32(), b33 = o.m33();
			m_affine = QMatrix(a11 * b11 + a12 * b21 + a13 * b31, a11 * b12 + a12 * b22 + a13 * b32,
				a21 * b11 + a22 * b21 + a23 * b31, a21 * b12 + a22 * b22 + a23 * b32,
				a31 * b11 + a32 * b21 + a33 * b31, a31 * b12 + a32 * b22 + a33 * b32);
			m_13 = a11 * b13 + a12 * b23 + a13 * b33;
			m_23 = a21 * b13 + a22 * b23 + a23 * b33;
			m_33 = a31 * b13 + a32 * b23 + a33 * b33;
			break;
		}
		}
		m_type = static_cast<uint16_t>(t);
		// The product may be simpler than its operands, as when scale 2 meets scale 0.5, so an
		// equal dirty level makes type() test it again.
		m_dirty = static_cast<uint16_t>(t);
		return *this;
	}

	bool QTransform::operator==(const QTransform& o) const
	{
		return m_affine == o.m_affine && m_13 == o.m_13 && m_23 == o.m_23 && m_33 == o.m_33;
	}

	// The transposed cofactors: multiplied by the original they give the determinant times the
	// identity, which is why inverted() only has to divide by the determinant. Nothing is divided
	// here, so singular transforms have an adjoint too.
	QTransform QTransform::adjoint() const
	{
		const float h11 = m22() * m33() - m23() * dy();
		const float h12 = m13() * dy() - m12() * m33();
		const float h13 = m12() * m23() - m13() * m22();
		const float h21 = m23() * dx() - m21() * m33();
		const float h22 = m11() * m33() - m13() * dx();
		const float h23 = m13() * m21() - m11() * m23();
		const float h31 = m21() * dy() - m22() * dx();
		const float h32 = m12() * dx() - m11() * dy();
		const float h33 = m11() * m22() - m12() * m21();
		return QTransform(h11, h12, h13, h21, h22, h23, h31, h32, h33);
	}

	QTransform QTransform::transposed() const
	{
		QTransform t(m11(), m21(), dx(), m12(), m22(), dy(), m13(), m23(), m33());
		t.m_type = m_type;
		t.m_dirty = m_dirty;
		return t;
	}

	QTransform QTransform::inverted(bool* invertible) const
	{
		QTransform r;
		bool inv = true;
		switch (type())
		{
		case TxNone:
			break;
		case TxTranslate:
			r.m_affine._dx = -m_affine._dx;
			r.m_affine._dy = -m_affine._dy;
			break;
		case TxScale:
			inv = !qtFuzzyZero(m_affine._m11) && !qtFuzzyZero(m_affine._m22);
			if (inv)
			{
				r.m_affine._m11 = 1.f / m_affine._m11;
				r.m_affine._m22 = 1.f / m_affine._m22;
				// With m11 2 and dx 6 the inverse has 0.5 and -3: x = 1 maps to 8, and 8 maps back
				// to 1.
				r.m_affine._dx = -m_affine._dx / m_affine._m11;
				r.m_affine._dy = -m_affine._dy / m_affine._m22;
			}
			break;
		case TxRotate:
		case TxShear:
			r.m_affine = m_affine.inverted(&inv);
			break;
		default:
		{
			const float det = m11() * (m33() * m22() - m23() * dy()) - m21() * (m33() * m12() - m13() * dy())
				+ dx() * (m23() * m12() - m13() * m22());
			inv = !qtFuzzyZero(det);
			if (inv)
			{
				r = adjoint();
				const float f = 1.f / det;
				if (f != 1.f)
				{
					r.m_affine = QMatrix(r.m11() * f, r.m12() * f, r.m21() * f, r.m22() * f, r.dx() * f, r.dy() * f);
					r.m_13 *= f;
					r.m_23 *= f;
					r.m_33 *= f;
				}
			}
			break;
		}
		}
		// The inverse takes over the source's kind, which spares another test. For a singular
		// transform, whatever r holds by now is replaced by the identity.
		if (inv)
		{
			r.m_type = m_type;
			r.m_dirty = m_dirty;
		}
		else
			r = QTransform();
		if (invertible)
			*invertible = inv;
		return r;
	}

	void QTransform::mapPoint(float x, float y, float* tx, float* ty, bool clampW) const
	{
		switch (type())
		{
		case TxNone:
			*tx = x;
			*ty = y;
			return;
		case TxTranslate:
			*tx = x + m_affine._dx;
			*ty = y + m_affine._dy;
			return;
		case TxScale:
			*tx = m_affine._m11 * x + m_affine._dx;
			*ty = m_affine._m22 * y + m_affine._dy;
			return;
		default:
			m_affine.map(x, y, tx, ty);
			if (m_type == TxProject)
			{
				float w = m_13 * x + m_23 * y + m_33;
				// At w 0 the division has no finite result, and a negative w flips the signs.
				// Clamping turns w -0.5 into 0.0001, which pushes the point far out instead. The
				// point and line overloads pass false and divide by w as it stands.
				if (clampW && w < kMinW)
					w = kMinW;
				*tx /= w;
				*ty /= w;
			}
			return;
		}
	}

	void QTransform::map(float x, float y, float* tx, float* ty) const { mapPoint(x, y, tx, ty, true); }

	void QTransform::map(int x, int y, int* tx, int* ty) const
	{
		float fx, fy;
		mapPoint(static_cast<float>(x), static_cast<float>(y), &fx, &fy, true);
		*tx = qRound(fx);
		*ty = qRound(fy);
	}

	QPointF QTransform::map(const QPointF& p) const
	{
		QPointF r;
		mapPoint(p.x, p.y, &r.x, &r.y, false);
		return r;
	}

	QPoint QTransform::map(const QPoint& p) const
	{
		float fx, fy;
		mapPoint(static_cast<float>(p.x), static_cast<float>(p.y), &fx, &fy, false);
		return QPoint(qRound(fx), qRound(fy));
	}

	QLineF QTransform::map(const QLineF& l) const { return QLineF(map(l.p1), map(l.p2)); }
	QLine QTransform::map(const QLine& l) const { return QLine(map(l.p1), map(l.p2)); }

	namespace
	{
		/** The bounds of four mapped corners as xmin, ymin, xmax, ymax. */
		void qtMapCorners(const QTransform& t, const float* xs, const float* ys, float* out)
		{
			float x, y;
			t.map(xs[0], ys[0], &x, &y);
			// The first corner seeds all four bounds, so no artificial starting extremes are
			// needed.
			out[0] = out[2] = x;
			out[1] = out[3] = y;
			for (int i = 1; i < 4; ++i)
			{
				t.map(xs[i], ys[i], &x, &y);
				out[0] = std::min(out[0], x); out[2] = std::max(out[2], x);
				out[1] = std::min(out[1], y); out[3] = std::max(out[3], y);
			}
		}
	}

	QRectF QTransform::mapRect(const QRectF& r) const
	{
		const TransformationType t = type();
		if (t <= TxTranslate)
			return QRectF(r.x() + m_affine._dx, r.y() + m_affine._dy, r.width(), r.height());
		if (t == TxScale)
			return m_affine.mapRect(r);
		const float x0 = r.x(), x1 = r.x() + r.width(), y0 = r.y(), y1 = r.y() + r.height();
		// w is linear in x and y, so this sum is its least value over the rectangle. With m_13
		// -0.001, m_23 0, m_33 1 and x from 0 to 1100 it is -0.1, and the result is empty.
		if (t == TxProject && std::min(m_13 * x0, m_13 * x1) + std::min(m_23 * y0, m_23 * y1) + m_33 < kMinW)
			return QRectF(0.f, 0.f, 0.f, 0.f);
		const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
		float b[4];
		qtMapCorners(*this, xs, ys, b);
		return QRectF(b[0], b[1], b[2] - b[0], b[3] - b[1]);
	}

	QRect QTransform::mapRect(const QRect& r) const
	{
		const TransformationType t = type();
		if (t <= TxTranslate)
		{
			// The offset is rounded once and added to both edges, so the size does not change.
			const int dx = qRound(m_affine._dx), dy = qRound(m_affine._dy);
			return QRect(r.left() + dx, r.top() + dy, r.right() + dx, r.bottom() + dy);
		}
		if (t == TxScale)
			return m_affine.mapRect(r);
		// right and bottom are inclusive, so 1 is added to reach the outer edge and taken off
		// again at the end: left 0 and right 9 span 0 to 10.
		const float x0 = static_cast<float>(r.left()), x1 = static_cast<float>(r.right() + 1);
		const float y0 = static_cast<float>(r.top()), y1 = static_cast<float>(r.bottom() + 1);
		if (t == TxProject && std::min(m_13 * x0, m_13 * x1) + std::min(m_23 * y0, m_23 * y1) + m_33 < kMinW)
			return QRect();
		const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
		float b[4];
		qtMapCorners(*this, xs, ys, b);
		return QRect(qRound(b[0]), qRound(b[1]), qRound(b[2]) - 1, qRound(b[3]) - 1);
	}

	bool qt_scaleForTransform(const QTransform& t, float* scale)
	{
		const QTransform::TransformationType type = t.type();
		if (type <= QTransform::TxTranslate)
		{
			if (scale)
				*scale = 1.f;
			return true;
		}
		if (type == QTransform::TxScale)
		{
			const float sx = std::fabs(t.m11()), sy = std::fabs(t.m22());
			if (scale)
				*scale = std::max(sx, sy);
			// The difference may be at most 1/100000 of the smaller factor: 2 and 2.1 fail, as 2
			// is less than 0.1 * 100000. *scale is set either way.
			return std::min(sx, sy) >= std::fabs(sx - sy) * 100000.f;
		}
		// Squared lengths of the columns and rows. One pair alone can hide unequal scales:
		// scale(2, 3) followed by rotate(45) has rows 6.5 and 6.5 but columns 4 and 9, so the pair
		// that differs more is used and the scale is 3.
		const float cx = t.m11() * t.m11() + t.m21() * t.m21();
		const float cy = t.m12() * t.m12() + t.m22() * t.m22();
		const float rx = t.m11() * t.m11() + t.m12() * t.m12();
		const float ry = t.m21() * t.m21() + t.m22() * t.m22();
		float a, b;
		if (std::fabs(rx - ry) < std::fabs(cx - cy))
		{
			a = cx;
			b = cy;
		}
		else
		{
			a = rx;
			b = ry;
		}
		if (scale)
			*scale = std::sqrt(std::max(a, b));
		// Shears and projections return false even when the lengths match.
		return type == QTransform::TxRotate && std::min(a, b) >= std::fabs(a - b) * 100000.f;
	}
}
