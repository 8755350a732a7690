#pragma once

#include "math/QMatrix.h"

#include <cstdint>

namespace KelmEngine
{
	/** A 3 x 3 projective 2D transform of the rows (m11, m12, m13), (m21, m22, m23), (dx, dy, m33),
	 * row-vector convention. It remembers what kind of transformation it is (none, translate,
	 * scale, rotate, shear, project) so that mapping, combining and inverting take the cheapest
	 * path; the kind is recomputed lazily after changes (the dirty type). */
	class QTransform
	{
	public:
		enum TransformationType
		{
			TxNone = 0,
			TxTranslate = 1,
			TxScale = 2,
			TxRotate = 4,
			TxShear = 8,
			TxProject = 16,
		};
		enum Axis
		{
			XAxis = 0,
			YAxis = 1,
			ZAxis = 2,
		};

		QTransform();
		QTransform(float h11, float h12, float h13, float h21, float h22, float h23, float h31, float h32, float h33);
		QTransform(float h11, float h12, float h21, float h22, float dx, float dy);
		explicit QTransform(const QMatrix& m);

		void setMatrix(float h11, float h12, float h13, float h21, float h22, float h23, float h31, float h32, float h33);
		void reset();

		static QTransform fromTranslate(float dx, float dy);
		static QTransform fromScale(float sx, float sy);

		QTransform& translate(float dx, float dy);
		QTransform& scale(float sx, float sy);
		QTransform& shear(float sh, float sv);
		/** Degrees; exact for quarter and half turns. The x and y axes give a projective transform. */
		QTransform& rotate(float degrees, Axis axis = ZAxis);
		QTransform& rotateRadians(float radians, Axis axis = ZAxis);

		QTransform operator*(const QTransform& o) const;
		QTransform& operator*=(const QTransform& o);
		/** The nine values compared exactly; the kind is not compared. */
		bool operator==(const QTransform& o) const;
		bool operator!=(const QTransform& o) const { return !(*this == o); }

		QTransform adjoint() const;
		QTransform transposed() const;
		/** The identity with *invertible false when the transform is singular; the pointer may be null. */
		QTransform inverted(bool* invertible = nullptr) const;
		/** The affine part, the transform's own storage. */
		const QMatrix& toAffine() const { return m_affine; }

		/** The kind of transformation, recomputed when the transform changed since last asked. */
		TransformationType type() const;

		void map(float x, float y, float* tx, float* ty) const;
		void map(int x, int y, int* tx, int* ty) const;
		QPointF map(const QPointF& p) const;
		QPoint map(const QPoint& p) const;
		QLineF map(const QLineF& l) const;
		QLine map(const QLine& l) const;
		QRectF mapRect(const QRectF& r) const;
		QRect mapRect(const QRect& r) const;

		float m11() const { return m_affine._m11; }
		float m12() const { return m_affine._m12; }
		float m13() const { return m_13; }
		float m21() const { return m_affine._m21; }
		float m22() const { return m_affine._m22; }
		float m23() const { return m_23; }
		float m31() const { return m_affine._dx; }
		float m32() const { return m_affine._dy; }
		float m33() const { return m_33; }
		float dx() const { return m_affine._dx; }
		float dy() const { return m_affine._dy; }

	private:
		/** Maps one point by kind; clamp keeps w at 0.0001 or more for projective transforms. */
		void mapPoint(float x, float y, float* tx, float* ty, bool clampW) const;
		/** Applies a rotation of that sine and cosine before the transform. */
		QTransform& rotateBy(float sina, float cosa, Axis axis);
		void raiseDirty(int t) { if (m_dirty < t) m_dirty = static_cast<uint16_t>(t); }

		QMatrix m_affine;
		float m_13 = 0.f, m_23 = 0.f, m_33 = 1.f;
		mutable uint16_t m_type : 5;
		mutable uint16_t m_dirty : 5;
	};

	/** The uniform scale of t: true when t scales both axes alike (given only for scale and
	 * rotation kinds); *scale gets the larger scale factor. The pointer may be null. */
	bool qt_scaleForTransform(const QTransform& t, float* scale);
}
