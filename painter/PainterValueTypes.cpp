/*
 * Implements the value types a painter state is built from, so that states can be copied freely
 * while sharing reference-counted assets. Brushes and fonts change their asset pointer through a
 * single setter each, which keeps one reference per holder; constructors, assignment and
 * destructors all go through it. A font resolves its sprite font lazily and drops it when its
 * description changes. Regions and vector paths hold plain geometry, and a vector path also keeps
 * a linked list of engine cache entries.
 */
#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "painter/QBrush.h"
#include "painter/QFont.h"
#include "painter/QPainterPath.h"
#include "painter/QRegion.h"
#include "util/Logger.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace KelmEngine
{
	// ---- QBrush ----

	QBrush::QBrush() = default;
	QBrush::QBrush(BrushStyle s) : m_style(s) {}
	QBrush::QBrush(Color c, BrushStyle s) : m_style(s), m_color(c) {}
	QBrush::QBrush(TextureEntity* t) : m_style(TexturePattern) { setTexture(t); }
	QBrush::QBrush(Color c, TextureEntity* t) : m_style(TexturePattern), m_color(c) { setTexture(t); }

	// The texture is left out of the initialiser list: m_texture starts null, so setTexture sees a
	// change and takes this copy's own reference. Copying the bare pointer would leave two brushes
	// releasing one reference.
	QBrush::QBrush(const QBrush& o) : m_style(o.m_style), m_color(o.m_color), m_transform(o.m_transform)
	{
		setTexture(o.m_texture);
	}

	QBrush& QBrush::operator=(const QBrush& o)
	{
		m_style = o.m_style;
		m_color = o.m_color;
		m_transform = o.m_transform;
		setTexture(o.m_texture);
		return *this;
	}

	QBrush::~QBrush() { setTexture(nullptr); }

	void QBrush::init(Color c, BrushStyle s)
	{
		m_color = c;
		if (s != NoBrush)
			m_style = s;
	}

	void QBrush::setTexture(TextureEntity* t)
	{
		// Handles self-assignment too: the same texture keeps its count. Otherwise the new
		// reference is taken first and the member updated before the old one is released, so the
		// brush never points at an entity it has given up.
		if (t == m_texture)
			return;
		if (t)
			t->addref();
		TextureEntity* old = m_texture;
		m_texture = t;
		if (old)
			old->Release();
	}

	bool QBrush::operator==(const QBrush& o) const
	{
		return m_texture == o.m_texture && m_color == o.m_color && m_style == o.m_style && m_transform == o.m_transform;
	}

	// ---- QFont ----

	QFont::QFont(const std::string& family, int pointSize, int weight, bool italic)
		: m_family(family), m_pointSize(pointSize), m_style(italic ? StyleItalic : StyleNormal), m_weight(weight)
	{
	}

	QFont::QFont(const QFont& o) : m_family(o.m_family), m_pointSize(o.m_pointSize), m_style(o.m_style), m_weight(o.m_weight)
	{
		SetSpriteFont(o.m_spriteFont);
	}

	QFont& QFont::operator=(const QFont& o)
	{
		// The fields below are assigned directly, not through the setters, because those call
		// SetDirty and would drop the font just copied.
		SetSpriteFont(o.m_spriteFont);
		m_family = o.m_family;
		m_pointSize = o.m_pointSize;
		m_style = o.m_style;
		m_weight = o.m_weight;
		return *this;
	}

	QFont::~QFont() { SetSpriteFont(nullptr); }

	// Follows the same order as QBrush::setTexture: reference the new font, store it, then release
	// the old one. Null just drops the cached font.
	void QFont::SetSpriteFont(SpriteFontEntity* f)
	{
		if (f == m_spriteFont)
			return;
		if (f)
			f->addref();
		SpriteFontEntity* old = m_spriteFont;
		m_spriteFont = f;
		if (old)
			old->Release();
	}

	void QFont::SetDirty() { SetSpriteFont(nullptr); }

	void QFont::setFamily(const std::string& family)
	{
		// Setting an equal value returns early here and in the other setters, so the cached sprite
		// font survives and needs no new lookup.
		if (family == m_family)
			return;
		m_family = family;
		SetDirty();
	}

	void QFont::setPointSize(int size)
	{
		if (size == m_pointSize)
			return;
		m_pointSize = size;
		SetDirty();
	}

	void QFont::setWeight(int weight)
	{
		if (weight == m_weight)
			return;
		m_weight = weight;
		SetDirty();
	}

	void QFont::setStyle(Style style)
	{
		if (style == m_style)
			return;
		m_style = style;
		SetDirty();
	}

	std::string QFont::key() const { return m_spriteFont ? m_spriteFont->GetKey() : std::string(); }

	std::string QFont::MakeKey(const std::string& family, int pointSize, int weight)
	{
		return family + ";" + std::to_string(pointSize) + ";" + (weight > 50 ? "bold" : "norm");
	}

	SpriteFontEntity* QFont::GetSpriteFont()
	{
		// A cached font is returned without checking the description, which is why every setter
		// that changes a field must call SetDirty.
		if (m_spriteFont)
			return m_spriteFont;
		// The defaults are written back to the fields, so the getters report them afterwards, even
		// when no asset manager exists and the result is null.
		if (m_family.empty())
			m_family = "System";
		if (m_pointSize <= 0)
			m_pointSize = 12;
		if (m_weight < 0)
			m_weight = 50;
		// A default-constructed font gives "System;12;norm"; weight 51 would give
		// "System;12;bold". Style is not part of the key, so italic and normal share one sprite
		// font.
		const std::string fontKey = MakeKey(m_family, m_pointSize, m_weight);
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		if (!assets)
			return nullptr;
		SpriteFontEntity* f = assets->GetFont(fontKey);
		if (!f)
			f = assets->LoadGDIFont(fontKey, m_family, static_cast<unsigned>(m_pointSize), m_weight > 50);
		SetSpriteFont(f);
		return m_spriteFont;
	}

	bool QFont::operator==(const QFont& o) const
	{
		return !m_spriteFont && !o.m_spriteFont && m_family == o.m_family && m_pointSize == o.m_pointSize && m_style == o.m_style
			&& m_weight == o.m_weight;
	}

	// ---- QRegion ----

	QRegion::QRegion(int x, int y, int w, int h, RegionType t) { setRect(QRect(x, y, x + w - 1, y + h - 1), t); }
	QRegion::QRegion(const QRect& r, RegionType t) { setRect(r, t); }

	void QRegion::setRect(const QRect& r, RegionType t)
	{
		if (r.right() < r.left() || r.bottom() < r.top())
			return;
		if (t != Rectangle)
		{
			CLogger::GetSingleton().WriteFormated("unsupported region type\n");
			return;
		}
		m_numRects = 1;
		m_extents = r;
		m_innerRect = r;
		// In 64 bits from the edges: a rectangle spanning the int range has an
		// area no int holds, which is kept at the largest int.
		const int64_t area = ((int64_t)r.right() - r.left() + 1) * ((int64_t)r.bottom() - r.top() + 1);
		m_innerArea = (int)std::min<int64_t>(area, INT_MAX);
	}

	bool QRegion::contains(const QRect& r) const
	{
		return r.left() >= m_innerRect.left() && r.right() <= m_innerRect.right() && r.top() >= m_innerRect.top()
			&& r.bottom() <= m_innerRect.bottom();
	}

	// ---- QPainterPath, QVectorPath ----

	const QVectorPath& QPainterPath::vectorPath() const
	{
		static const QVectorPath empty(nullptr, 0, nullptr, 7);
		return empty;
	}

	QVectorPath::~QVectorPath()
	{
		if (m_hints & OwnsCacheHint)
		{
			// Cleanups run while the entries still exist, since each needs its engine and data;
			// freeCache then deletes the entries alone. Without the hint, the data is left to
			// whoever owns it.
			for (CacheEntry* e = m_cache; e; e = e->next)
			{
				if (e->data && e->cleanup)
					e->cleanup(e->engine, e->data);
			}
		}
		freeCache();
	}

	void QVectorPath::freeCache()
	{
		while (m_cache)
		{
			CacheEntry* next = m_cache->next;
			delete m_cache;
			m_cache = next;
		}
	}

	QVectorPath::CacheEntry* QVectorPath::addCacheData(CPaintEngine* engine, void* data, CacheCleanup cleanup)
	{
		if (!(m_hints & ShouldUseCacheHint))
		{
			freeCache();
			m_hints |= ShouldUseCacheHint;
		}
		// The initialiser reads the old head as next before m_cache is overwritten, so the newest
		// entry comes first. The path keeps ownership of the returned entry.
		m_cache = new CacheEntry{engine, data, cleanup, m_cache};
		return m_cache;
	}

	QRectF QVectorPath::controlPointRect() const
	{
		// Once the flag is set the points are not read again, so later changes to the caller's
		// array do not alter the bounds.
		if (m_hints & ControlPointRectCached)
			return QRectF(m_x1, m_y1, m_x2 - m_x1, m_y2 - m_y1);
		m_hints |= ControlPointRectCached;
		if (m_count <= 0 || !m_points)
		{
			m_x1 = m_y1 = m_x2 = m_y2 = 0.f;
			return QRectF(0.f, 0.f, 0.f, 0.f);
		}
		m_x1 = m_x2 = m_points[0];
		m_y1 = m_y2 = m_points[1];
		// Points are flat x, y pairs and the first one seeds both extremes, so the loop starts at
		// 1. Points (3, 1) and (1, 5) give x 1 to 3 and y 1 to 5, returned as (1, 1, 2, 4).
		for (int i = 1; i < m_count; ++i)
		{
			const float x = m_points[2 * i], y = m_points[2 * i + 1];
			if (x < m_x1) m_x1 = x;
			else if (x > m_x2) m_x2 = x;
			if (y < m_y1) m_y1 = y;
			else if (y > m_y2) m_y2 = y;
		}
		return QRectF(m_x1, m_y1, m_x2 - m_x1, m_y2 - m_y1);
	}
}
