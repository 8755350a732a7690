#include "math/Matrix3.h"

#include <algorithm>
#include <cmath>
#include "math/Math.h"
#include "math/Matrix4.h"

namespace KelmEngine
{
	Matrix3::Matrix3(const Matrix4& mat)
	{
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				m[i][j] = mat.m[i][j];
	}

	void Matrix3::FromAxes(const Vector3& xAxis, const Vector3& yAxis, const Vector3& zAxis)
	{
		SetColumn(0, xAxis);
		SetColumn(1, yAxis);
		SetColumn(2, zAxis);
	}

	bool Matrix3::operator==(const Matrix3& o) const
	{
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				if (!(m[i][j] == o.m[i][j]))
					return false;
		return true;
	}

	Matrix3 Matrix3::operator+(const Matrix3& o) const
	{
		Matrix3 r;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = m[i][j] + o.m[i][j];
		return r;
	}

	Matrix3 Matrix3::operator-(const Matrix3& o) const
	{
		Matrix3 r;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = m[i][j] - o.m[i][j];
		return r;
	}

	Matrix3 Matrix3::operator-() const
	{
		Matrix3 r;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = -m[i][j];
		return r;
	}

	Matrix3 Matrix3::operator*(const Matrix3& o) const
	{
		Matrix3 r;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j];
		return r;
	}

	Matrix3 Matrix3::operator*(float s) const
	{
		Matrix3 r;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = m[i][j] * s;
		return r;
	}

	Vector3 Matrix3::operator*(const Vector3& v) const
	{
		Vector3 r;
		for (int i = 0; i < 3; ++i)
			r[i] = m[i][0] * v.x + m[i][1] * v.y + m[i][2] * v.z;
		return r;
	}

	Vector3 operator*(const Vector3& v, const Matrix3& mat)
	{
		Vector3 r;
		for (int j = 0; j < 3; ++j)
			r[j] = v.x * mat.m[0][j] + v.y * mat.m[1][j] + v.z * mat.m[2][j];
		return r;
	}

	Matrix3 Matrix3::Transpose() const
	{
		Matrix3 r;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				r.m[i][j] = m[j][i];
		return r;
	}

	bool Matrix3::Inverse(Matrix3& out, float tolerance) const
	{
		out.m[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
		out.m[0][1] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
		out.m[0][2] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
		out.m[1][0] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
		out.m[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
		out.m[1][2] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
		out.m[2][0] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
		out.m[2][1] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
		out.m[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];

		float det = m[0][0] * out.m[0][0] + m[0][1] * out.m[1][0] + m[0][2] * out.m[2][0];
		if (std::fabs(det) <= tolerance)
			return false;
		float inv = 1.0f / det;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				out.m[i][j] *= inv;
		return true;
	}

	Matrix3 Matrix3::Inverse(float tolerance) const
	{
		Matrix3 out = ZERO;
		Inverse(out, tolerance);
		return out;
	}

	float Matrix3::Determinant() const
	{
		return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
			+ m[0][1] * (m[1][2] * m[2][0] - m[1][0] * m[2][2])
			+ m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
	}

	namespace
	{
		// Householder reflection H = I - 2 v v^T / (v^T v) as a full matrix.
		Matrix3 Householder(const Vector3& v)
		{
			float vv = v.dotProduct(v);
			Matrix3 H = Matrix3::IDENTITY;
			float k = -2.0f / vv;
			for (int i = 0; i < 3; ++i)
				for (int j = 0; j < 3; ++j)
					H.m[i][j] += k * v[i] * v[j];
			return H;
		}

		float SignOf(float f) { return f > 0.0f ? 1.0f : -1.0f; }

		// Givens rotation from the right on columns (p, q) of A: col p' = c*col p - s*col q, col q' = s*col p + c*col q.
		void RotateColumns(Matrix3& A, int p, int q, float c, float s)
		{
			for (int i = 0; i < 3; ++i)
			{
				float a = A.m[i][p], b = A.m[i][q];
				A.m[i][p] = c * a - s * b;
				A.m[i][q] = s * a + c * b;
			}
		}

		// The same rotation from the left on rows (p, q): row p' = c*row p - s*row q, row q' = s*row p + c*row q.
		void RotateRows(Matrix3& A, int p, int q, float c, float s)
		{
			for (int j = 0; j < 3; ++j)
			{
				float a = A.m[p][j], b = A.m[q][j];
				A.m[p][j] = c * a - s * b;
				A.m[q][j] = s * a + c * b;
			}
		}
	}

	void Matrix3::Bidiagonalize(Matrix3& A, Matrix3& L, Matrix3& R)
	{
		// Left reflection: column 0 -> (*, 0, 0).
		Vector3 col = A.GetColumn(0);
		float len = col.length();
		Matrix3 H1 = IDENTITY;
		if (len > 0.0f)
		{
			Vector3 v = col;
			v.x += SignOf(col.x) * len;
			H1 = Householder(v);
			A = H1 * A;
		}
		// Right reflection: row 0 -> (*, *, 0), acting on columns 1 and 2 only.
		Vector3 row(0.0f, A.m[0][1], A.m[0][2]);
		len = row.length();
		R = IDENTITY;
		if (len > 0.0f)
		{
			Vector3 v = row;
			v.y += SignOf(row.y) * len;
			R = Householder(v);
			A = A * R;
		}
		// Left reflection: column 1 below the diagonal -> 0.
		Vector3 col1(0.0f, A.m[1][1], A.m[2][1]);
		len = col1.length();
		Matrix3 H3 = IDENTITY;
		if (len > 0.0f)
		{
			Vector3 v = col1;
			v.y += SignOf(col1.y) * len;
			H3 = Householder(v);
			A = H3 * A;
		}
		// Reflections are their own inverses: original = H1 * H3 * A * R.
		L = H1 * H3;
		// Clear round-off below the bidiagonal band.
		A.m[1][0] = A.m[2][0] = A.m[2][1] = A.m[0][2] = 0.0f;
	}

	void Matrix3::GolubKahanStep(Matrix3& A, Matrix3& L, Matrix3& R)
	{
		float T11 = A.m[0][1] * A.m[0][1] + A.m[1][1] * A.m[1][1];
		float T22 = A.m[1][2] * A.m[1][2] + A.m[2][2] * A.m[2][2];
		float T12 = A.m[1][1] * A.m[1][2];
		float trace = T11 + T22;
		float diff = T11 - T22;
		float discr = std::sqrt(diff * diff + 4.0f * T12 * T12);
		float root1 = 0.5f * (trace + discr);
		float root2 = 0.5f * (trace - discr);
		float shift = (std::fabs(root1 - T22) <= std::fabs(root2 - T22)) ? root1 : root2;

		// A = L * B * R is kept throughout: a rotation G applied to B from the right is undone by
		// applying G^T to R from the left, and likewise on the other side.
		// the first column of B^T*B minus the shift decides the first rotation
		float y = A.m[0][0] * A.m[0][0] - shift;
		float z = A.m[0][0] * A.m[0][1];
		for (int k = 0; k < 2; ++k)
		{
			// From the right on columns k, k+1: zero z.
			float inv = Math::InvSqrt(y * y + z * z);
			float c = y * inv, s = -z * inv;
			RotateColumns(A, k, k + 1, c, s);
			RotateRows(R, k, k + 1, c, s);
			// From the left on rows k, k+1: zero the bulge below the diagonal.
			y = A.m[k][k];
			z = A.m[k + 1][k];
			inv = Math::InvSqrt(y * y + z * z);
			c = y * inv;
			s = -z * inv;
			RotateRows(A, k, k + 1, c, s);
			RotateColumns(L, k, k + 1, c, s);
			A.m[k + 1][k] = 0.0f;
			if (k == 0)
			{
				y = A.m[0][1];
				z = A.m[0][2];
			}
		}
		A.m[0][2] = 0.0f;
	}

	void Matrix3::SingularValueDecomposition(Matrix3& L, Vector3& S, Matrix3& R) const
	{
		// One-sided Jacobi in double precision: rotate pairs of columns of U = this
		// (and the same pairs of V) until every two columns are orthogonal. Then
		// this = U * V^T, the column lengths of U are the singular values and its
		// normalised columns are L. Each rotation makes one pair orthogonal, so the
		// sweeps converge for every matrix, singular and repeated values included.
		double U[3][3], V[3][3];
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
			{
				U[i][j] = m[i][j];
				V[i][j] = i == j ? 1.0 : 0.0;
			}
		auto rotate = [](double M[3][3], int p, int q, double c, double s) {
			for (int i = 0; i < 3; ++i)
			{
				const double a = M[i][p], b = M[i][q];
				M[i][p] = c * a - s * b;
				M[i][q] = s * a + c * b;
			}
		};
		const double eps = 1e-15;
		for (int sweep = 0; sweep < ms_iSvdMaxIterations; ++sweep)
		{
			bool bRotated = false;
			for (int p = 0; p < 2; ++p)
				for (int q = p + 1; q < 3; ++q)
				{
					double alpha = 0, beta = 0, gamma = 0;
					for (int i = 0; i < 3; ++i)
					{
						alpha += U[i][p] * U[i][p];
						beta += U[i][q] * U[i][q];
						gamma += U[i][p] * U[i][q];
					}
					if (gamma == 0.0 || std::fabs(gamma) <= eps * std::sqrt(alpha * beta))
						continue;
					const double zeta = (beta - alpha) / (2.0 * gamma);
					const double t = (zeta >= 0 ? 1.0 : -1.0) / (std::fabs(zeta) + std::sqrt(1.0 + zeta * zeta));
					const double c = 1.0 / std::sqrt(1.0 + t * t);
					// rotating by (c, c*t) makes columns p and q orthogonal
					rotate(U, p, q, c, c * t);
					rotate(V, p, q, c, c * t);
					bRotated = true;
				}
			if (!bRotated)
				break;
		}

		double len[3];
		double largest = 0;
		for (int j = 0; j < 3; ++j)
		{
			len[j] = std::sqrt(U[0][j] * U[0][j] + U[1][j] * U[1][j] + U[2][j] * U[2][j]);
			largest = std::max(largest, len[j]);
		}
		// Columns of zero length (a singular matrix) get unit vectors orthogonal to
		// the others, so that L stays orthogonal.
		bool bSet[3] = {};
		for (int j = 0; j < 3; ++j)
		{
			if (len[j] > largest * 1e-15 && len[j] > 0.0)
			{
				for (int i = 0; i < 3; ++i)
					U[i][j] /= len[j];
				bSet[j] = true;
			}
			else
				len[j] = 0.0;
		}
		for (int j = 0; j < 3; ++j)
		{
			if (bSet[j])
				continue;
			double best[3] = {0, 0, 0};
			double bestLength = -1;
			for (int axis = 0; axis < 3; ++axis)
			{
				double v[3] = {0, 0, 0};
				v[axis] = 1.0;
				for (int k = 0; k < 3; ++k)
				{
					if (!bSet[k])
						continue;
					const double d = U[0][k] * v[0] + U[1][k] * v[1] + U[2][k] * v[2];
					for (int i = 0; i < 3; ++i)
						v[i] -= d * U[i][k];
				}
				const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
				if (l > bestLength)
				{
					bestLength = l;
					for (int i = 0; i < 3; ++i)
						best[i] = v[i] / l;
				}
			}
			for (int i = 0; i < 3; ++i)
				U[i][j] = best[i];
			bSet[j] = true;
		}
		for (int i = 0; i < 3; ++i)
		{
			S[i] = (float)len[i];
			for (int j = 0; j < 3; ++j)
			{
				L.m[i][j] = (float)U[i][j];
				R.m[i][j] = (float)V[j][i];
			}
		}
	}

	void Matrix3::SingularValueComposition(const Matrix3& L, const Vector3& S, const Matrix3& R)
	{
		Matrix3 tmp;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				tmp.m[i][j] = S[i] * R.m[i][j];
		*this = L * tmp;
	}

	void Matrix3::Orthonormalize()
	{
		Vector3 q0 = GetColumn(0), q1 = GetColumn(1), q2 = GetColumn(2);
		q0 = q0 * Math::InvSqrt(q0.dotProduct(q0));
		q1 = q1 - q0 * q0.dotProduct(q1);
		q1 = q1 * Math::InvSqrt(q1.dotProduct(q1));
		q2 = q2 - q0 * q0.dotProduct(q2) - q1 * q1.dotProduct(q2);
		q2 = q2 * Math::InvSqrt(q2.dotProduct(q2));
		SetColumn(0, q0);
		SetColumn(1, q1);
		SetColumn(2, q2);
	}

	void Matrix3::QDUDecomposition(Matrix3& Q, Vector3& D, Vector3& U) const
	{
		Q = *this;
		Q.Orthonormalize();
		if (Q.Determinant() < 0.0f)
			Q = -Q;
		Matrix3 R = Q.Transpose() * (*this);
		D = Vector3(R.m[0][0], R.m[1][1], R.m[2][2]);
		U = Vector3(R.m[0][1] / R.m[0][0], R.m[0][2] / R.m[0][0], R.m[1][2] / R.m[1][1]);
	}

	namespace
	{
		/** The largest real root of x^3 + c2 x^2 + c1 x + c0 when all three roots are
		* real (a characteristic polynomial of a symmetric matrix). Newton's method
		* from above the largest root moves down to it monotonically: the start is
		* Cauchy's bound on the roots, and beyond the largest root the cubic is
		* increasing and convex. */
		double LargestCubicRoot(double c0, double c1, double c2)
		{
			double x = 1.0 + std::max(std::fabs(c0), std::max(std::fabs(c1), std::fabs(c2)));
			for (int i = 0; i < 200; ++i)
			{
				const double poly = c0 + x * (c1 + x * (c2 + x));
				const double deriv = c1 + x * (2.0 * c2 + 3.0 * x);
				if (poly <= 0.0 || deriv <= 0.0)
					break;
				const double next = x - poly / deriv;
				if (!(next < x))
					break;
				x = next;
			}
			return x;
		}
	}

	float Matrix3::MaxCubicRoot(float c[3])
	{
		const float eps = 1e-06f;
		float discr = c[2] * c[2] - 3.0f * c[1];
		if (discr <= eps)
			return -0.33333334f * c[2];
		return (float)LargestCubicRoot(c[0], c[1], c[2]);
	}

	float Matrix3::SpectralNorm() const
	{
		// the square root of the largest eigenvalue of this^T * this, in double
		double P[3][3];
		double pmax = 0.0;
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
			{
				double sum = 0.0;
				for (int k = 0; k < 3; ++k)
					sum += (double)m[k][i] * m[k][j];
				P[i][j] = sum;
				pmax = std::max(pmax, sum);
			}
		// The zero matrix has norm 0; dividing by its largest element would give NaN.
		if (pmax <= 0.0)
			return 0.0f;
		for (auto& row : P)
			for (double& v : row)
				v /= pmax;
		const double det = P[0][0] * (P[1][1] * P[2][2] - P[1][2] * P[2][1])
			- P[0][1] * (P[1][0] * P[2][2] - P[1][2] * P[2][0])
			+ P[0][2] * (P[1][0] * P[2][1] - P[1][1] * P[2][0]);
		const double minors = P[0][0] * P[1][1] - P[0][1] * P[1][0]
			+ P[0][0] * P[2][2] - P[0][2] * P[2][0]
			+ P[1][1] * P[2][2] - P[1][2] * P[2][1];
		const double trace = P[0][0] + P[1][1] + P[2][2];
		return (float)std::sqrt(pmax * LargestCubicRoot(-det, minors, -trace));
	}

	void Matrix3::ToAxisAngle(Vector3& axis, Radian& angle) const
	{
		float trace = m[0][0] + m[1][1] + m[2][2];
		float a = Math::ACos((trace - 1.0f) * 0.5f);
		angle = Radian(a);
		if (a <= 0.0f)
		{
			axis = Vector3::UNIT_X;
		}
		else if (a < Math::PI)
		{
			axis = Vector3(m[2][1] - m[1][2], m[0][2] - m[2][0], m[1][0] - m[0][1]);
			axis.normalise();
		}
		else if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2])
		{
			axis.x = 0.5f * std::sqrt(m[0][0] - m[1][1] - m[2][2] + 1.0f);
			float half = 0.5f / axis.x;
			axis.y = half * m[0][1];
			axis.z = half * m[0][2];
		}
		else if (m[1][1] > m[0][0] && m[1][1] >= m[2][2])
		{
			axis.y = 0.5f * std::sqrt(m[1][1] - m[0][0] - m[2][2] + 1.0f);
			float half = 0.5f / axis.y;
			axis.x = half * m[0][1];
			axis.z = half * m[1][2];
		}
		else
		{
			axis.z = 0.5f * std::sqrt(m[2][2] - m[0][0] - m[1][1] + 1.0f);
			float half = 0.5f / axis.z;
			axis.x = half * m[0][2];
			axis.y = half * m[1][2];
		}
	}

	void Matrix3::FromAxisAngle(const Vector3& axis, const Radian& angle)
	{
		float c = std::cos(angle.valueRadians()), s = std::sin(angle.valueRadians());
		float t = 1.0f - c;
		float x = axis.x, y = axis.y, z = axis.z;
		m[0][0] = x * x * t + c;
		m[0][1] = x * y * t - z * s;
		m[0][2] = x * z * t + y * s;
		m[1][0] = x * y * t + z * s;
		m[1][1] = y * y * t + c;
		m[1][2] = y * z * t - x * s;
		m[2][0] = x * z * t - y * s;
		m[2][1] = y * z * t + x * s;
		m[2][2] = z * z * t + c;
	}

	namespace
	{
		// Elementary rotations in the column convention.
		Matrix3 RX(float t) { float c = std::cos(t), s = std::sin(t); return Matrix3(1, 0, 0, 0, c, -s, 0, s, c); }
		Matrix3 RY(float t) { float c = std::cos(t), s = std::sin(t); return Matrix3(c, 0, s, 0, 1, 0, -s, 0, c); }
		Matrix3 RZ(float t) { float c = std::cos(t), s = std::sin(t); return Matrix3(c, -s, 0, s, c, 0, 0, 0, 1); }

		// Euler extraction shared by the six orders: sin θ2 = sgn2 * m[r2][c2]; θ1 = atan2(a1, b1),
		// θ3 = atan2(a3, b3); at gimbal lock θ1 = ±atan2(al, bl) and θ3 = 0.
		bool ExtractEuler(float sinT2, float a1, float b1, float a3, float b3, float al, float bl,
			Radian& t1, Radian& t2, Radian& t3)
		{
			float angle2 = Math::ASin(sinT2);
			t2 = Radian(angle2);
			if (angle2 < Math::HALF_PI)
			{
				if (angle2 > -Math::HALF_PI)
				{
					t1 = Radian(std::atan2(a1, b1));
					t3 = Radian(std::atan2(a3, b3));
					return true;
				}
				t3 = Radian(0.0f);
				t1 = Radian(-std::atan2(al, bl));
				return false;
			}
			t3 = Radian(0.0f);
			t1 = Radian(std::atan2(al, bl));
			return false;
		}
	}

	bool Matrix3::ToEulerAnglesXYZ(Radian& a, Radian& b, Radian& c) const
	{
		return ExtractEuler(m[0][2], -m[1][2], m[2][2], -m[0][1], m[0][0], m[1][0], m[1][1], a, b, c);
	}
	bool Matrix3::ToEulerAnglesXZY(Radian& a, Radian& b, Radian& c) const
	{
		return ExtractEuler(-m[0][1], m[2][1], m[1][1], m[0][2], m[0][0], -m[2][0], m[2][2], a, b, c);
	}
	bool Matrix3::ToEulerAnglesYXZ(Radian& a, Radian& b, Radian& c) const
	{
		return ExtractEuler(-m[1][2], m[0][2], m[2][2], m[1][0], m[1][1], -m[0][1], m[0][0], a, b, c);
	}
	bool Matrix3::ToEulerAnglesYZX(Radian& a, Radian& b, Radian& c) const
	{
		return ExtractEuler(m[1][0], -m[2][0], m[0][0], -m[1][2], m[1][1], m[2][1], m[2][2], a, b, c);
	}
	bool Matrix3::ToEulerAnglesZXY(Radian& a, Radian& b, Radian& c) const
	{
		return ExtractEuler(m[2][1], -m[0][1], m[1][1], -m[2][0], m[2][2], m[0][2], m[0][0], a, b, c);
	}
	bool Matrix3::ToEulerAnglesZYX(Radian& a, Radian& b, Radian& c) const
	{
		return ExtractEuler(-m[2][0], m[1][0], m[0][0], m[2][1], m[2][2], -m[0][1], m[0][2], a, b, c);
	}

	void Matrix3::FromEulerAnglesXYZ(const Radian& a, const Radian& b, const Radian& c) { *this = RX(a) * RY(b) * RZ(c); }
	void Matrix3::FromEulerAnglesXZY(const Radian& a, const Radian& b, const Radian& c) { *this = RX(a) * RZ(b) * RY(c); }
	void Matrix3::FromEulerAnglesYXZ(const Radian& a, const Radian& b, const Radian& c) { *this = RY(a) * RX(b) * RZ(c); }
	void Matrix3::FromEulerAnglesYZX(const Radian& a, const Radian& b, const Radian& c) { *this = RY(a) * RZ(b) * RX(c); }
	void Matrix3::FromEulerAnglesZXY(const Radian& a, const Radian& b, const Radian& c) { *this = RZ(a) * RX(b) * RY(c); }
	void Matrix3::FromEulerAnglesZYX(const Radian& a, const Radian& b, const Radian& c) { *this = RZ(a) * RY(b) * RX(c); }

	void Matrix3::TensorProduct(const Vector3& u, const Vector3& v, Matrix3& out)
	{
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				out.m[i][j] = u[i] * v[j];
	}

	void Matrix3::Tridiagonal(float diag[3], float sub[3])
	{
		float a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][1], e = m[1][2], f = m[2][2];
		diag[0] = a;
		sub[2] = 0.0f;
		if (std::fabs(c) >= EPSILON)
		{
			float len = std::sqrt(b * b + c * c);
			float inv = 1.0f / len;
			b *= inv;
			c *= inv;
			float q = 2.0f * b * e + c * (f - d);
			diag[1] = d + c * q;
			diag[2] = f - c * q;
			sub[0] = len;
			sub[1] = e - b * q;
			*this = Matrix3(1, 0, 0, 0, b, c, 0, c, -b);
		}
		else
		{
			diag[1] = d;
			diag[2] = f;
			sub[0] = b;
			sub[1] = e;
			*this = IDENTITY;
		}
	}

	bool Matrix3::QLAlgorithm(float diag[3], float sub[3])
	{
		for (int i0 = 0; i0 < 3; ++i0)
		{
			const int maxIter = 32;
			int iter;
			for (iter = 0; iter < maxIter; ++iter)
			{
				int i1;
				for (i1 = i0; i1 <= 1; ++i1)
				{
					float sum = std::fabs(diag[i1]) + std::fabs(diag[i1 + 1]);
					if (std::fabs(sub[i1]) + sum == sum)
						break;
				}
				if (i1 == i0)
					break;

				float g = (diag[i0 + 1] - diag[i0]) / (2.0f * sub[i0]);
				float r = std::sqrt(g * g + 1.0f);
				g = diag[i1] - diag[i0] + sub[i0] / (g < 0.0f ? g - r : g + r);
				float s = 1.0f, c = 1.0f, p = 0.0f;
				for (int i2 = i1 - 1; i2 >= i0; --i2)
				{
					float f = s * sub[i2];
					float b = c * sub[i2];
					if (std::fabs(f) >= std::fabs(g))
					{
						c = g / f;
						r = std::sqrt(c * c + 1.0f);
						sub[i2 + 1] = f * r;
						s = 1.0f / r;
						c *= s;
					}
					else
					{
						s = f / g;
						r = std::sqrt(s * s + 1.0f);
						sub[i2 + 1] = g * r;
						c = 1.0f / r;
						s *= c;
					}
					g = diag[i2 + 1] - p;
					r = (diag[i2] - g) * s + 2.0f * b * c;
					p = s * r;
					diag[i2 + 1] = g + p;
					g = c * r - b;
					for (int row = 0; row < 3; ++row)
					{
						f = m[row][i2 + 1];
						m[row][i2 + 1] = s * m[row][i2] + c * f;
						m[row][i2] = c * m[row][i2] - s * f;
					}
				}
				diag[i0] -= p;
				sub[i0] = g;
				sub[i1] = 0.0f;
			}
			if (iter == maxIter)
				return false;
		}
		return true;
	}

	void Matrix3::EigenSolveSymmetric(float values[3], Vector3 vectors[3]) const
	{
		Matrix3 M = *this;
		float sub[3];
		M.Tridiagonal(values, sub);
		M.QLAlgorithm(values, sub);
		for (int i = 0; i < 3; ++i)
			vectors[i] = M.GetColumn(i);
		if (vectors[0].dotProduct(vectors[1].crossProduct(vectors[2])) < 0.0f)
			vectors[2] = -vectors[2];
	}

	void Matrix3::RotX(float angle)
	{
		float c = std::cos(angle), s = std::sin(angle);
		*this = IDENTITY;
		m[1][1] = c; m[1][2] = s; m[2][1] = -s; m[2][2] = c;
	}

	void Matrix3::RotY(float angle)
	{
		float c = std::cos(angle), s = std::sin(angle);
		*this = IDENTITY;
		m[0][0] = c; m[0][2] = -s; m[2][0] = s; m[2][2] = c;
	}

	void Matrix3::RotZ(float angle)
	{
		float c = std::cos(angle), s = std::sin(angle);
		*this = IDENTITY;
		m[0][0] = c; m[0][1] = s; m[1][0] = -s; m[1][1] = c;
	}
}
