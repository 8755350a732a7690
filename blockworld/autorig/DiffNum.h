#pragma once
// Numbers that carry their partial derivatives (forward differentiation).
// DiffNum<N> holds N derivatives inline; DiffNum<-1> holds a growable list
// whose missing tail counts as zeros. Comparisons look at values only.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace Pinocchio
{
	namespace detail
	{
		template <int N>
		struct DerivStorage
		{
			using Type = std::array<double, N>;
			static Type zeros() { return Type{}; }
			static Type unit(int v)
			{
				Type t{};
				t[v] = 1.;
				return t;
			}
			// fa * a + fb * b, element by element.
			static Type combine(const Type& a, double fa, const Type& b, double fb)
			{
				Type r;
				for (int i = 0; i < N; ++i)
					r[i] = a[i] * fa + b[i] * fb;
				return r;
			}
			static Type scale(const Type& a, double f)
			{
				Type r;
				for (int i = 0; i < N; ++i)
					r[i] = a[i] * f;
				return r;
			}
		};

		template <>
		struct DerivStorage<-1>
		{
			using Type = std::vector<double>;
			static Type zeros() { return Type(); }
			static Type unit(int v)
			{
				Type t(v + 1, 0.);
				t[v] = 1.;
				return t;
			}
			static Type combine(const Type& a, double fa, const Type& b, double fb)
			{
				Type r(std::max(a.size(), b.size()));
				for (size_t i = 0; i < r.size(); ++i)
				{
					const double x = i < a.size() ? a[i] * fa : 0.;
					const double y = i < b.size() ? b[i] * fb : 0.;
					r[i] = x + y;
				}
				return r;
			}
			static Type scale(const Type& a, double f)
			{
				Type r(a.size());
				for (size_t i = 0; i < a.size(); ++i)
					r[i] = a[i] * f;
				return r;
			}
		};
	} // namespace detail

	template <int N>
	class DiffNum
	{
		using S = detail::DerivStorage<N>;

	public:
		using Derivs = typename S::Type;

		DiffNum() : value(0.), derivs(S::zeros()) {}
		DiffNum(double c) : value(c), derivs(S::zeros()) {}
		DiffNum(double c, int variable) : value(c), derivs(S::unit(variable)) {}
		DiffNum(double c, Derivs d) : value(c), derivs(std::move(d)) {}

		// Derivative for a variable; entries past a growable list count as 0.
		double getDeriv(int v) const
		{
			if constexpr (N < 0)
				return v < static_cast<int>(derivs.size()) ? derivs[v] : 0.;
			else
				return derivs[v];
		}

		friend DiffNum operator+(const DiffNum& a, const DiffNum& b) { return DiffNum(a.value + b.value, S::combine(a.derivs, 1., b.derivs, 1.)); }
		friend DiffNum operator-(const DiffNum& a, const DiffNum& b) { return DiffNum(a.value - b.value, S::combine(a.derivs, 1., b.derivs, -1.)); }
		friend DiffNum operator*(const DiffNum& a, const DiffNum& b) { return DiffNum(a.value * b.value, S::combine(a.derivs, b.value, b.derivs, a.value)); }
		friend DiffNum operator/(const DiffNum& a, const DiffNum& b)
		{
			const double bb = b.value * b.value;
			return DiffNum(a.value / b.value, S::scale(S::combine(a.derivs, b.value, b.derivs, -a.value), 1. / bb));
		}
		DiffNum operator-() const { return DiffNum(-value, S::scale(derivs, -1.)); }

		friend bool operator<(const DiffNum& a, const DiffNum& b) { return a.value < b.value; }
		friend bool operator>(const DiffNum& a, const DiffNum& b) { return a.value > b.value; }
		friend bool operator<=(const DiffNum& a, const DiffNum& b) { return a.value <= b.value; }
		friend bool operator>=(const DiffNum& a, const DiffNum& b) { return a.value >= b.value; }

		friend DiffNum sqrt(const DiffNum& a)
		{
			const double r = std::sqrt(a.value);
			return DiffNum(r, S::scale(a.derivs, 0.5 / r));
		}
		friend DiffNum acos(const DiffNum& a) { return DiffNum(std::acos(a.value), S::scale(a.derivs, -1. / std::sqrt(1. - a.value * a.value))); }

		double value;
		Derivs derivs;
	};

	// max and min that pick b on equal values (and on NaN), for every number
	// type the core differentiates, so plain and differentiable forms agree.
	template <class T>
	T tmax(const T& a, const T& b)
	{
		return a > b ? a : b;
	}
	template <class T>
	T tmin(const T& a, const T& b)
	{
		return a < b ? a : b;
	}

	inline double plainValue(double d)
	{
		return d;
	}
	template <int N>
	double plainValue(const DiffNum<N>& d)
	{
		return d.value;
	}
} // namespace Pinocchio
