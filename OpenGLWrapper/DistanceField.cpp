/*
 * Turns glyph coverage into a signed distance map. makeDistanceMap pads the bitmap, then runs the
 * gradient and the distance transform twice, once on the coverage and once on its inverse, and
 * combines the two results into bytes. The transform seeds each pixel from its own coverage and
 * then sweeps the image, letting pixels take over their neighbours' vectors to the nearest edge
 * until nothing improves. The gradient must be computed before each transform, which reads it for
 * the edge pixels.
 */
#include "OpenGLWrapper/DistanceField.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		// Marks a pixel with no known edge. It has to exceed any real distance, so that the first
		// real candidate replaces it.
		const double kDistFar = 1000000.0;
		const double kDistEpsilon = 1e-3;
		const int kMapSpread = 3;
	}

	void computegradient(const double* img, int w, int h, double* gx, double* gy)
	{
		if (w < 3 || h < 3)
			return;
		const double s = 1.4142136;
		for (int y = 1; y < h - 1; ++y)
		{
			for (int x = 1; x < w - 1; ++x)
			{
				// The outermost pixels are left out because all eight neighbours are read.
				const int k = y * w + x;
				if (img[k] > 0.0 && img[k] < 1.0)
				{
					gx[k] = -img[k - w - 1] - s * img[k - 1] - img[k + w - 1] + img[k - w + 1] + s * img[k + 1] + img[k + w + 1];
					gy[k] = -img[k - w - 1] - s * img[k - w] - img[k - w + 1] + img[k + w - 1] + s * img[k + w] + img[k + w + 1];
					const double glength = gx[k] * gx[k] + gy[k] * gy[k];
					// A flat or symmetric neighbourhood has no direction. Its gradient stays 0, 0,
					// and edgedf then uses its linear formula.
					if (glength > 0.0)
					{
						const double len = std::sqrt(glength);
						gx[k] /= len;
						gy[k] /= len;
					}
				}
			}
		}
	}

	double edgedf(double gx, double gy, double a)
	{
		// For an edge parallel to an axis, or one of unknown direction, coverage maps linearly to
		// distance: 0.25 gives 0.25, and full coverage gives -0.5. Positive means the centre is
		// outside. The return also keeps g1 below from being zero.
		if (gx == 0.0 || gy == 0.0)
			return 0.5 - a;
		const double glength = std::sqrt(gx * gx + gy * gy);
		if (glength > 0.0)
		{
			gx /= glength;
			gy /= glength;
		}
		gx = std::fabs(gx);
		gy = std::fabs(gy);
		// By symmetry just one octant needs solving, so the larger component becomes g1.
		double g1 = gx, g2 = gy;
		if (gx < gy)
		{
			g1 = gy;
			g2 = gx;
		}
		// a1 is the coverage at which the edge passes the pixel's first corner. Below it the
		// covered part is a triangle, above 1 - a1 the uncovered part is one, and between them
		// distance is linear. For a diagonal edge a1 is 0.5, and coverage 0.125 gives 0.707 -
		// 0.354 = 0.354.
		const double a1 = 0.5 * g2 / g1;
		if (a < a1)
			return 0.5 * (g1 + g2) - std::sqrt(2.0 * g1 * g2 * a);
		if (a < 1.0 - a1)
			return (0.5 - a) * g1;
		return -0.5 * (g1 + g2) + std::sqrt(2.0 * g1 * g2 * (1.0 - a));
	}

	double distaa3(const double* img, const double* gx, const double* gy, int w, int c, int xc, int yc, int xi, int yi)
	{
		// Follows c's own vector back to the edge pixel it refers to.
		const int closest = c - xc - yc * w;
		double a = img[closest];
		if (a > 1.0)
			a = 1.0;
		if (a < 0.0)
			a = 0.0;
		// A pixel without coverage holds no edge to measure to, so the candidate must lose.
		if (a == 0.0)
			return kDistFar;
		const double dx = xi, dy = yi;
		const double di = std::sqrt(dx * dx + dy * dy);
		// Away from the edge pixel, the edge is taken as perpendicular to the vector. A vector of
		// 2, 0 to a pixel with coverage 0.25 gives 2 + 0.25 = 2.25.
		const double df = di == 0.0 ? edgedf(gx[closest], gy[closest], a) : edgedf(dx, dy, a);
		return di + df;
	}

	namespace
	{
		/** One sweep step: pixel i tries the vector of neighbour c, offset by (ox, oy). */
		struct EdtSweep
		{
			const double* img;
			const double* gx;
			const double* gy;
			int w;
			short* vx;
			short* vy;
			double* dist;
			bool changed;

			void Try(int i, int c, int ox, int oy)
			{
				const int cx = vx[c], cy = vy[c];
				const int nx = cx + ox, ny = cy + oy;
				const double newdist = distaa3(img, gx, gy, w, c, cx, cy, nx, ny);
				// Requiring a gain above the epsilon stops rounding noise from setting changed
				// again and again, which would keep the sweeps running.
				if (newdist < dist[i] - kDistEpsilon)
				{
					vx[i] = (short)nx;
					vy[i] = (short)ny;
					dist[i] = newdist;
					changed = true;
				}
			}
		};
	}

	void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
		double* dist)
	{
		const int n = w * h;
		for (int i = 0; i < n; ++i)
		{
			// Each pixel starts out pointing at itself. Pixels that begin at or below zero are
			// full or more than half covered, and the dist > 0 tests leave them alone in the
			// sweeps.
			distx[i] = 0;
			disty[i] = 0;
			if (img[i] <= 0.0)
				dist[i] = kDistFar;
			else if (img[i] < 1.0)
				dist[i] = edgedf(gx[i], gy[i], img[i]);
			else
				dist[i] = 0.0;
		}
		EdtSweep s{img, gx, gy, w, distx, disty, dist, true};
		// Offsets: the new vector is the neighbour's plus the step from it to i.
		while (s.changed)
		{
			// Another round runs only if some pixel improved in this one.
			s.changed = false;
			// Forward pass: top to bottom.
			for (int y = 1; y < h; ++y)
			{
				int i = y * w;
				if (dist[i] > 0.0)
				{
					s.Try(i, i - w, 0, 1);
					s.Try(i, i - w + 1, -1, 1);
				}
				++i;
				for (int x = 1; x < w - 1; ++x, ++i)
				{
					if (dist[i] > 0.0)
					{
						s.Try(i, i - 1, 1, 0);
						s.Try(i, i - w - 1, 1, 1);
						s.Try(i, i - w, 0, 1);
						s.Try(i, i - w + 1, -1, 1);
					}
				}
				if (w > 1 && dist[i] > 0.0)
				{
					s.Try(i, i - 1, 1, 0);
					s.Try(i, i - w - 1, 1, 1);
					s.Try(i, i - w, 0, 1);
				}
				// Going back along the row carries vectors leftwards, which the left-to-right run
				// can't do.
				for (int x = w - 2; x >= 0; --x)
				{
					i = y * w + x;
					if (dist[i] > 0.0)
						s.Try(i, i + 1, -1, 0);
				}
			}
			// Backward pass: bottom to top.
			for (int y = h - 2; y >= 0; --y)
			{
				int i = y * w + w - 1;
				if (dist[i] > 0.0)
				{
					s.Try(i, i + w, 0, -1);
					if (w > 1)
						s.Try(i, i + w - 1, 1, -1);
				}
				--i;
				for (int x = w - 2; x > 0; --x, --i)
				{
					if (dist[i] > 0.0)
					{
						s.Try(i, i + 1, -1, 0);
						s.Try(i, i + w + 1, -1, -1);
						s.Try(i, i + w, 0, -1);
						s.Try(i, i + w - 1, 1, -1);
					}
				}
				if (w > 1 && dist[i] > 0.0)
				{
					s.Try(i, i + 1, -1, 0);
					s.Try(i, i + w + 1, -1, -1);
					s.Try(i, i + w, 0, -1);
				}
				// The mirror of the forward pass's return run: it carries vectors rightwards.
				for (int x = 1; x < w; ++x)
				{
					i = y * w + x;
					if (dist[i] > 0.0)
						s.Try(i, i - 1, 1, 0);
				}
			}
		}
	}

	unsigned char* makeDistanceMap(const unsigned char* img, long width, long height)
	{
		if (!img || width <= 0 || height <= 0)
			return nullptr;
		// The border gives the falloff outside the glyph room: a 10 x 12 bitmap yields a 16 x 18
		// map.
		const long outWidth = width + 2 * kMapSpread;
		const long outHeight = height + 2 * kMapSpread;
		const size_t n = (size_t)outWidth * (size_t)outHeight;
		std::vector<short> xdist(n), ydist(n);
		std::vector<double> gx(n, 0.0), gy(n, 0.0), data(n, 0.0), outside(n, 0.0), inside(n, 0.0);

		for (long y = 0; y < height; ++y)
			for (long x = 0; x < width; ++x)
				data[(size_t)((y + kMapSpread) * outWidth + x + kMapSpread)] = img[y * width + x] / 255.0;

		computegradient(data.data(), (int)outWidth, (int)outHeight, gx.data(), gy.data());
		edtaa3(data.data(), gx.data(), gy.data(), (int)outWidth, (int)outHeight, xdist.data(), ydist.data(), outside.data());
		// Negative values belong to the inner side of the edge, which the second transform
		// measures.
		for (double& d : outside)
			if (d < 0.0)
				d = 0.0;

		for (double& d : data)
			d = 1.0 - d;
		// The gradient arrays can be reused uncleared: inverting keeps the same pixels strictly
		// between 0 and 1, so each old entry is overwritten.
		computegradient(data.data(), (int)outWidth, (int)outHeight, gx.data(), gy.data());
		edtaa3(data.data(), gx.data(), gy.data(), (int)outWidth, (int)outHeight, xdist.data(), ydist.data(), inside.data());
		for (double& d : inside)
			if (d < 0.0)
				d = 0.0;

		unsigned char* out = static_cast<unsigned char*>(std::malloc(n));
		if (!out)
			return nullptr;
		for (size_t i = 0; i < n; ++i)
		{
			// An edge pixel with outside 0 and inside 0.25 becomes 132. Three pixels outside gives
			// 80, and from eight pixels on the value is limited to 0 or 255. An empty bitmap ends
			// as all zeros.
			double v = 128.0 - 16.0 * (outside[i] - inside[i]);
			if (v < 0.0)
				v = 0.0;
			if (v > 255.0)
				v = 255.0;
			out[i] = (unsigned char)v;
		}
		return out;
	}
}
