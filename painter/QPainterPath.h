#pragma once

#include "math/QRect.h"
#include "math/QRectF.h"

#include <vector>

namespace KelmEngine
{
	class CPaintEngine;
	class QVectorPath;

	typedef std::vector<QPointF> QPolygonF;
	typedef std::vector<QPoint> QPolygon;

	/** A placeholder painter path: the engine draws no paths, so it holds nothing. */
	class QPainterPath
	{
	public:
		enum ElementType
		{
			MoveToElement = 0,
			LineToElement = 1,
			CurveToElement = 2,
			CurveToDataElement = 3,
		};

		QPainterPath() = default;
		explicit QPainterPath(const QPointF&) {}

		void addPolygon(const QPolygonF&) {}
		std::vector<QPolygonF> toFillPolygons() const { return {}; }
		QPolygonF toFillPolygon() const { return {}; }
		QPainterPath intersected(const QPainterPath&) const { return QPainterPath(); }
		QPainterPath subtracted(const QPainterPath&) const { return QPainterPath(); }
		QPainterPath united(const QPainterPath&) const { return QPainterPath(); }
		/** One shared empty vector path. */
		const QVectorPath& vectorPath() const;
	};
	typedef QPainterPath CPainterPath;

	/** A point list with cached control-point bounds and per-engine cache entries. The path
	 * does not own its points and element types. */
	class QVectorPath
	{
	public:
		enum Hint : unsigned
		{
			ShouldUseCacheHint = 0x100,
			OwnsCacheHint = 0x200,
			ControlPointRectCached = 0x400,
		};
		typedef void (*CacheCleanup)(CPaintEngine* engine, void* data);
		struct CacheEntry
		{
			CPaintEngine* engine;
			void* data;
			CacheCleanup cleanup;
			CacheEntry* next;
		};

		QVectorPath(const float* points, int count, const QPainterPath::ElementType* elements = nullptr, unsigned hints = 0)
			: m_elements(elements), m_points(points), m_count(count), m_hints(hints)
		{
		}
		QVectorPath(const QVectorPath&) = delete;
		QVectorPath& operator=(const QVectorPath&) = delete;
		/** With the owns-cache hint, runs every entry's cleanup; frees the entries. */
		~QVectorPath();

		/** The bounds of the points as (x, y, width, height), computed once. */
		QRectF controlPointRect() const;
		/** Puts a cache entry at the front of the list (emptying it first when unused so far). */
		CacheEntry* addCacheData(CPaintEngine* engine, void* data, CacheCleanup cleanup);

		int elementCount() const { return m_count; }
		const float* points() const { return m_points; }
		const QPainterPath::ElementType* elements() const { return m_elements; }
		unsigned hints() const { return m_hints; }

	private:
		void freeCache();

		const QPainterPath::ElementType* m_elements;
		const float* m_points;
		int m_count;
		mutable unsigned m_hints;
		mutable float m_x1 = 0.f, m_y1 = 0.f, m_x2 = 0.f, m_y2 = 0.f;
		CacheEntry* m_cache = nullptr;
	};

	inline const QVectorPath& qtVectorPathForPath(const QPainterPath& p) { return p.vectorPath(); }
}
