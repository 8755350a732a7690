/*
 * Maps points, lines and rectangles through a 2D affine matrix and edits that matrix in place.
 * Integer points go through the float mapping and are rounded afterwards. Rectangles take a direct
 * route while the cross terms are zero; otherwise their four corners are mapped and the enclosing
 * bounds returned, which may be larger than the turned shape. The editing calls act on a point in
 * reverse order: the last one added is applied first.
 */
#include "math/QMatrix.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	void QMatrix::map(int x, int y, int* tx, int* ty) const
	{
		float fx, fy;
		map(static_cast<float>(x), static_cast<float>(y), &fx, &fy);
		*tx = qRound(fx);
		*ty = qRound(fy);
	}

	QPointF QMatrix::map(const QPointF& p) const
	{
		QPointF r;
		map(p.x, p.y, &r.x, &r.y);
		return r;
	}

	QPoint QMatrix::map(const QPoint& p) const
	{
		QPoint r;
		map(p.x, p.y, &r.x, &r.y);
		return r;
	}

	QLineF QMatrix::map(const QLineF& l) const { return QLineF(map(l.p1), map(l.p2)); }
	QLine QMatrix::map(const QLine& l) const { return QLine(map(l.p1), map(l.p2)); }

	void QMatrix::mapCorners(const float* xs, const float* ys, float& xmin, float& ymin, float& xmax, float& ymax) const
	{
		map(xs[0], ys[0], &xmin, &ymin);
		xmax = xmin;
		ymax = ymin;
		for (int i = 1; i < 4; ++i)
		{
			float x, y;
			map(xs[i], ys[i], &x, &y);
			xmin = std::min(xmin, x); xmax = std::max(xmax, x);
			ymin = std::min(ymin, y); ymax = std::max(ymax, y);
		}
	}

	QRectF QMatrix::mapRect(const QRectF& r) const
	{
		if (_m12 == 0.f && _m21 == 0.f)
		{
			float x = _m11 * r.x() + _dx, y = _m22 * r.y() + _dy;
			float w = _m11 * r.width(), h = _m22 * r.height();
			// A mirroring scale gives a negative size, so the origin moves to the other end: x =
			// 1, width 3 and _m11 = -2 give x = -2, w = -6, then x = -8, w = 6.
			if (w < 0.f) { x += w; w = -w; }
			if (h < 0.f) { y += h; h = -h; }
			return QRectF(x, y, w, h);
		}
		const float xs[4] = {r.x(), r.x() + r.width(), r.x() + r.width(), r.x()};
		const float ys[4] = {r.y(), r.y(), r.y() + r.height(), r.y() + r.height()};
		float xmin, ymin, xmax, ymax;
		mapCorners(xs, ys, xmin, ymin, xmax, ymax);
		return QRectF(xmin, ymin, xmax - xmin, ymax - ymin);
	}

	QRect QMatrix::mapRect(const QRect& r) const
	{
		if (_m12 == 0.f && _m21 == 0.f)
		{
			int x = qRound(_m11 * r.left() + _dx), y = qRound(_m22 * r.top() + _dy);
			int w = qRound(_m11 * r.width()), h = qRound(_m22 * r.height());
			if (w < 0) { x += w; w = -w; }
			if (h < 0) { y += h; h = -h; }
			// Right and bottom are inclusive, hence the -1: left 0 and width 10 scaled by 2 become
			// 0..19.
			return QRect(x, y, x + w - 1, y + h - 1);
		}
		const float l = static_cast<float>(r.left()), t = static_cast<float>(r.top());
		// Adding 1 turns the inclusive ends into outer edges, so the full extent is mapped; the
		// return takes the 1 off again.
		const float rr = static_cast<float>(r.right() + 1), b = static_cast<float>(r.bottom() + 1);
		const float xs[4] = {l, rr, rr, l};
		const float ys[4] = {t, t, b, b};
		float xmin, ymin, xmax, ymax;
		mapCorners(xs, ys, xmin, ymin, xmax, ymax);
		return QRect(qRound(xmin), qRound(ymin), qRound(xmax) - 1, qRound(ymax) - 1);
	}

	QMatrix& QMatrix::translate(float tx, float ty)
	{
		// The offset passes through the linear part because it applies first: after scale(2, 2),
		// translate(3, 0) adds 6 to _dx.
		_dx += _m11 * tx + _m21 * ty;
		_dy += _m12 * tx + _m22 * ty;
		return *this;
	}

	QMatrix& QMatrix::scale(float sx, float sy)
	{
		_m11 *= sx; _m12 *= sx;
		_m21 *= sy; _m22 *= sy;
		return *this;
	}

	QMatrix& QMatrix::shear(float sh, float sv)
	{
		// Both rows are built from the old values, so these copies must be taken before the first
		// assignment.
		const float m11 = _m11, m12 = _m12, m21 = _m21, m22 = _m22;
		_m11 = m11 + sv * m21;
		_m12 = m12 + sv * m22;
		_m21 = m21 + sh * m11;
		_m22 = m22 + sh * m12;
		return *this;
	}

	QMatrix& QMatrix::rotate(float a)
	{
		float sina, cosa;
		// Exact values avoid the rounding of sin and cos. After a half turn, zero cross terms stay
		// zero and mapRect keeps its direct route.
		if (a == 90.f || a == -270.f) { sina = 1.f; cosa = 0.f; }
		else if (a == 270.f || a == -90.f) { sina = -1.f; cosa = 0.f; }
		else if (a == 180.f) { sina = 0.f; cosa = -1.f; }
		else
		{
			const float r = a * 0.017453292f;
			sina = std::sin(r);
			cosa = std::cos(r);
		}
		const float m11 = _m11, m12 = _m12, m21 = _m21, m22 = _m22;
		_m11 = cosa * m11 + sina * m21;
		_m12 = cosa * m12 + sina * m22;
		_m21 = -sina * m11 + cosa * m21;
		_m22 = -sina * m12 + cosa * m22;
		return *this;
	}

	QMatrix QMatrix::inverted(bool* invertible) const
	{
		const float d = _m11 * _m22 - _m12 * _m21;
		if (d == 0.f)
		{
			if (invertible)
				*invertible = false;
			return QMatrix();
		}
		if (invertible)
			*invertible = true;
		// The translation is the negated offset sent through the inverse linear part: scale 2 with
		// _dx = 6 inverts to scale 0.5 with _dx = -3, so 2 maps to 10 and back to 2.
		return QMatrix(_m22 / d, -_m12 / d, -_m21 / d, _m11 / d, (_m21 * _dy - _m22 * _dx) / d, (_m12 * _dx - _m11 * _dy) / d);
	}

	QMatrix QMatrix::operator*(const QMatrix& b) const
	{
		return QMatrix(_m11 * b._m11 + _m12 * b._m21, _m11 * b._m12 + _m12 * b._m22,
			_m21 * b._m11 + _m22 * b._m21, _m21 * b._m12 + _m22 * b._m22,
			_dx * b._m11 + _dy * b._m21 + b._dx, _dx * b._m12 + _dy * b._m22 + b._dy);
	}
}
