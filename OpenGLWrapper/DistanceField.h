#pragma once
// Distance maps of anti-aliased glyph bitmaps: per pixel the signed distance to
// the glyph's outline, so one raster size draws sharply at any scale. The
// transform is the anti-aliased Euclidean distance transform (sequential,
// eight neighbours), seeded by sub-pixel edge distances from the coverage.

namespace KelmEngine
{
	/** A (w + 6) x (h + 6) byte map of an 8-bit w x h bitmap (a 3-pixel border on
	* every side): 128 on the edge, higher inside, 16 levels per pixel of
	* distance. Null when w or h is not positive. Freed by the caller with free. */
	unsigned char* makeDistanceMap(const unsigned char* img, long width, long height);

	/** Unit gradient of every interior edge pixel (0 < value < 1) of a w x h image;
	* other entries are left as they are. Nothing for images under 3 x 3. */
	void computegradient(const double* img, int w, int h, double* gx, double* gy);
	/** Distance from a pixel's centre to the edge crossing it, from the edge
	* direction (gx, gy) and the pixel's coverage a. */
	double edgedf(double gx, double gy, double a);
	/** The distance of pixel c measured through the candidate vector (xi, yi) to
	* the edge pixel its own vector (xc, yc) points at. */
	double distaa3(const double* img, const double* gx, const double* gy, int w, int c, int xc, int yc, int xi, int yi);
	/** The transform of a w x h image into per-pixel distance vectors and distances. */
	void edtaa3(const double* img, const double* gx, const double* gy, int w, int h, short* distx, short* disty,
		double* dist);
}
