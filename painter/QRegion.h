#pragma once

#include "math/QRect.h"

namespace KelmEngine
{
	/** A clip region of at most one rectangle. */
	class QRegion
	{
	public:
		enum RegionType : int
		{
			Rectangle = 0,
		};

		QRegion() = default;
		/** The rectangle (x, y, x + w - 1, y + h - 1); empty when inverted; a type other than
		 * Rectangle logs "unsupported region type" and leaves the region empty. */
		QRegion(int x, int y, int w, int h, RegionType t = Rectangle);
		QRegion(const QRect& r, RegionType t = Rectangle);

		/** r lies inside the region's rectangle. */
		bool contains(const QRect& r) const;
		QRect boundingRect() const { return m_numRects != 0 ? m_extents : QRect(); }
		bool isEmpty() const { return m_numRects == 0; }
		bool isNull() const { return m_numRects == 0; }
		int innerArea() const { return m_innerArea; }

	private:
		void setRect(const QRect& r, RegionType t);

		int m_numRects = 0;
		QRect m_extents;
		QRect m_innerRect;
		int m_innerArea = -1;
	};
}
