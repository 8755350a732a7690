#pragma once

#include "math/QLine.h"

namespace KelmEngine
{
	/** The 2D painter's affine matrix: (x, y) maps to (m11*x + m21*y + dx, m12*x + m22*y + dy).
	 * Six floats in the order m11, m12, m21, m22, dx, dy; default-constructed it is the identity.
	 * Operations that add a translation, scaling, shear or rotation apply it before the existing
	 * transformation; a * b applies a first, then b. Integer results round half away from zero. */
	class QMatrix
	{
	public:
		constexpr QMatrix() : _m11(1.f), _m12(0.f), _m21(0.f), _m22(1.f), _dx(0.f), _dy(0.f) {}
		constexpr QMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
			: _m11(m11), _m12(m12), _m21(m21), _m22(m22), _dx(dx), _dy(dy)
		{
		}

		float m11() const { return _m11; }
		float m12() const { return _m12; }
		float m21() const { return _m21; }
		float m22() const { return _m22; }
		float dx() const { return _dx; }
		float dy() const { return _dy; }

		void setMatrix(float m11, float m12, float m21, float m22, float dx, float dy)
		{
			_m11 = m11; _m12 = m12; _m21 = m21; _m22 = m22; _dx = dx; _dy = dy;
		}
		void reset() { *this = QMatrix(); }

		void map(float x, float y, float* tx, float* ty) const
		{
			*tx = _m11 * x + _m21 * y + _dx;
			*ty = _m12 * x + _m22 * y + _dy;
		}
		void map(int x, int y, int* tx, int* ty) const;
		QPointF map(const QPointF& p) const;
		QPoint map(const QPoint& p) const;
		QLineF map(const QLineF& l) const;
		QLine map(const QLine& l) const;
		QRectF mapRect(const QRectF& r) const;
		QRect mapRect(const QRect& r) const;

		QMatrix& translate(float tx, float ty);
		QMatrix& scale(float sx, float sy);
		QMatrix& shear(float sh, float sv);
		/** Exact for the quarter and half turns (90, 180, 270, -90, -270). */
		QMatrix& rotate(float degrees);
		/** The identity with *invertible false when the determinant is exactly 0; the pointer may be null. */
		QMatrix inverted(bool* invertible = nullptr) const;

		QMatrix operator*(const QMatrix& b) const;
		QMatrix& operator*=(const QMatrix& b) { return *this = *this * b; }

		bool operator==(const QMatrix& o) const
		{
			return _m11 == o._m11 && _m12 == o._m12 && _m21 == o._m21 && _m22 == o._m22 && _dx == o._dx && _dy == o._dy;
		}
		bool operator!=(const QMatrix& o) const { return !(*this == o); }

	private:
		friend class QTransform;
		/** The bounds of four mapped corners. */
		void mapCorners(const float* xs, const float* ys, float& xmin, float& ymin, float& xmax, float& ymax) const;
		float _m11, _m12, _m21, _m22, _dx, _dy;
	};
}
