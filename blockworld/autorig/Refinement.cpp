/*
 * Moves the joints of an embedded skeleton downhill on an energy that keeps bones near the medial
 * surface and close to the template in length, direction and symmetry. The energy is a template:
 * with double it gives plain values for the line search, with DiffNum it also carries derivatives.
 * RefineEmbedding alternates steps on all joints with steps on one bone at a time, and hands each
 * negative gradient to optimizeEmbedding1D.
 */
#include "blockworld/autorig/Refinement.h"

#include <cmath>
#include <ostream>

#include "blockworld/autorig/Debugging.h"
#include "blockworld/autorig/DiffNum.h"

namespace Pinocchio
{
	// Keeps a pointer to the field, which must outlive this object. The point list must not be
	// empty, since ObjectProjector throws on an empty one.
	RP::RP(const DistanceField& field, const Skeleton& skel, const std::vector<Vector3>& medialSurface)
		: distanceField(&field), skeleton(skel)
	{
		std::vector<Vec3Object> pts(medialSurface.begin(), medialSurface.end());
		projector = std::make_unique<ObjectProjector<3, Vec3Object>>(pts);
	}

	template <class T>
	T computeEmbeddingEnergy(const std::vector<PVector<T, 3>>& match, const RP& rp)
	{
		using std::acos;
		using std::sqrt;
		const int n = static_cast<int>(match.size());
		T total = T(0.);
		if (n < 2)
			return total;
		const Skeleton& skel = rp.skeleton;
		for (int i = 1; i < n; ++i)
		{
			const int p = skel.fullParent[i];
			T samples = T(0.);
			// Samples run from the child end at f = 0 to f = 0.9; the parent end is left to the
			// parent's own bone.
			for (int j = 0; j < 10; ++j)
			{
				const double f = j / 10.;
				const PVector<T, 3> x = match[i] * T(1. - f) + match[p] * T(f);
				// The nearest point is looked up from plain values, so derivatives treat it as
				// fixed.
				const Vector3 plain(plainValue(x[0]), plainValue(x[1]), plainValue(x[2]));
				const PVector<T, 3> q(rp.projector->project(plain));
				const T r = sqrt(lengthsq(x - q));
				const T D = evaluateField(*rp.distanceField, x);
				// Deep inside the shape A shrinks to 0.001 and the test below drops the sample. At
				// D = -0.02 and r = 0.04, A is 0.031, so the cost is the smaller of depth shortage
				// and distance to the medial surface.
				const T A = tmin(tmax(D + T(0.05), T(0.)) + T(0.001), r);
				const T AA = A * A;
				if (plainValue(AA) > 9e-6)
					samples = samples + T(0.1) * AA;
			}

			const Vector3 tPlain = skel.fullGraph.verts[i] - skel.fullGraph.verts[p];
			const PVector<T, 3> t(tPlain);
			const PVector<T, 3> c = match[i] - match[p];
			const T tt = T(lengthsq(tPlain));
			const T ct = tmax(dot(c, t), T(-10.));
			// Squared length of the bone's projection onto the template direction. B grows as this
			// gets shorter: half the template length gives about 4.
			const T L = ct * ct / tt;
			const T B = tmax((tt + T(0.0001)) / (L + T(0.0001)), T(0.5));

			T Y = T(0.);
			const int s = skel.fullSymmetry[i];
			if (s != -1)
			{
				const int w = skel.fullParent[s];
				const T Ls = lengthsq(match[s] - match[w]);
				// The floor makes nearly equal lengths cost the same, so small differences exert
				// no pull.
				Y = tmax(tmax(Ls / (L + T(0.001)), L / (Ls + T(0.001))), T(1.05));
			}

			T G = T(0.);
			if (plainValue(L) > 1e-16)
			{
				const T k = dot(c / sqrt(lengthsq(c)), t / sqrt(tt));
				T a = T(0.);
				// The slope of acos is unbounded at 1, so an aligned bone takes angle 0 as a
				// constant. At a right angle a is 0.785 + 0.3, and G is about 1.28.
				if (plainValue(k) < 0.99999999)
					a = acos(k) / T(2.);
				a = a + T(0.3);
				G = a * a * a;
				if (plainValue(k) < 0.)
					G = G * T(10.);
			}
			total = total + (Y + (T(2.) * G + (T(15000.) * samples + T(0.25) * B)));
		}
		return total;
	}

	// The template body is visible only here, so any further number type needs its own line.
	template double computeEmbeddingEnergy<double>(const std::vector<Vector3>&, const RP&);
	template DiffNum<-1> computeEmbeddingEnergy<DiffNum<-1>>(const std::vector<PVector<DiffNum<-1>, 3>>&, const RP&);
	template DiffNum<6> computeEmbeddingEnergy<DiffNum<6>>(const std::vector<PVector<DiffNum<6>, 3>>&, const RP&);

	// Walks along dir with doubling steps while the energy falls, then takes back the step that
	// failed. With a direction of length 1 the moves are about 0.001, 0.002 and 0.004; if the
	// third fails, the result lies 0.003 along.
	std::vector<Vector3> optimizeEmbedding1D(std::vector<Vector3> embedding, std::vector<Vector3> dir, const RP& rp)
	{
		// Starts above zero so that an all-zero direction does not divide by zero.
		double s = 0.001;
		for (const Vector3& d : dir)
			s += lengthsq(d);
		double step = 0.0005 / std::sqrt(s);
		double prev = computeEmbeddingEnergy(embedding, rp);
		int i = 1;
		for (;; ++i)
		{
			step *= 2.;
			for (size_t j = 0; j < embedding.size(); ++j)
				embedding[j] += dir[j] * step;
			const double cur = computeEmbeddingEnergy(embedding, rp);
			// Written as a negation so that a NaN energy also ends the search.
			if (!(cur < prev))
				break;
			prev = cur;
		}
		if (i > 1)
			for (size_t j = 0; j < embedding.size(); ++j)
				embedding[j] -= dir[j] * step;
		return embedding;
	}

	std::vector<Vector3> RefineEmbedding(const DistanceField& field, const std::vector<Vector3>& medialSurface, const std::vector<Vector3>& initialEmbedding, const Skeleton& skeleton)
	{
		std::vector<Vector3> out = initialEmbedding;
		if (medialSurface.empty())
			return out; // nothing to pull the bones towards
		const int n = static_cast<int>(out.size());
		if (n > static_cast<int>(skeleton.fullParent.size()))
			return out; // more joints than the skeleton has
		// The energy indexes match by parent, so each parent must lie within the embedding;
		// otherwise the input is returned unchanged.
		for (int b = 1; b < n; ++b)
			if (skeleton.fullParent[b] < 0 || skeleton.fullParent[b] >= n)
				return out;
		const RP rp(field, skeleton, medialSurface);
		for (int iter = 0; iter < 10; ++iter)
		{
			*Debugging::outStream << "E = " << computeEmbeddingEnergy(out, rp) << std::endl;

			for (int rep = 0; rep < 2; ++rep)
			{
				std::vector<PVector<DiffNum<-1>, 3>> var(n);
				// Makes each coordinate an independent variable, numbered 3 * a + k, so one
				// evaluation yields the whole gradient.
				for (int a = 0; a < n; ++a)
					for (int k = 0; k < 3; ++k)
						var[a][k] = DiffNum<-1>(out[a][k], 3 * a + k);
				const DiffNum<-1> G = computeEmbeddingEnergy(var, rp);
				std::vector<Vector3> dir(n);
				for (int a = 0; a < n; ++a)
					for (int k = 0; k < 3; ++k)
						dir[a][k] = -G.getDeriv(3 * a + k);
				out = optimizeEmbedding1D(out, dir, rp);
			}

			for (int b = 1; b < n; ++b)
			{
				const int p = skeleton.fullParent[b];
				std::vector<PVector<DiffNum<6>, 3>> var(n);
				for (int a = 0; a < n; ++a)
					var[a] = PVector<DiffNum<6>, 3>(out[a]);
				for (int k = 0; k < 3; ++k)
				{
					// The variable is a factor of value 1, so by the product rule its derivative
					// is the coordinate's slope times the coordinate itself. Slots 0 to 2 belong
					// to the joint, 3 to 5 to its parent.
					var[b][k] = var[b][k] * DiffNum<6>(1., k);
					var[p][k] = var[p][k] * DiffNum<6>(1., 3 + k);
				}
				const DiffNum<6> H = computeEmbeddingEnergy(var, rp);
				std::vector<Vector3> dir(n);
				for (int k = 0; k < 3; ++k)
				{
					dir[b][k] = -H.derivs[k];
					dir[p][k] = -H.derivs[3 + k];
				}
				out = optimizeEmbedding1D(out, dir, rp);
			}
		}
		return out;
	}
} // namespace Pinocchio
