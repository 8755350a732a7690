// The painter's value types: font keys, regions, pen and brush equality, vector path bounds.
#include "painter/QFont.h"
#include "painter/QPainterPath.h"
#include "painter/QPen.h"
#include "painter/QRegion.h"

#include "assets/SpriteFontEntity.h"
#include "assets/TextureEntity.h"
#include "tests/OpenGLWrapper/LogSince.h"

#include <gtest/gtest.h>

#include <functional>

using namespace KelmEngine;

TEST(QFontTest, KeysAndDefaults)
{
	// The cases at 50 and 51 fix the border between norm and bold. MakeKey takes an empty family
	// as it is; the default name is filled in elsewhere, by GetSpriteFont.
	struct Case { std::string family; int size; int weight; std::string key; };
	for (const Case& c : {Case{"System", 12, 50, "System;12;norm"}, Case{"System", 12, 51, "System;12;bold"},
			 Case{"Arial", 14, 75, "Arial;14;bold"}, Case{"", 9, 0, ";9;norm"}})
		EXPECT_EQ(QFont::MakeKey(c.family, c.size, c.weight), c.key);

	// without a world asset manager no font is found, but the defaults are still stored
	QFont f;
	// A size and weight of -1 mean not set yet. GetSpriteFont replaces them with 12 and 50 even
	// when it returns null, so reading a size before and after that call gives different values.
	// The key stays empty because it is taken from the cached font, not from the description.
	EXPECT_EQ(f.family(), "System");
	EXPECT_EQ(f.pointSize(), -1);
	EXPECT_EQ(f.weight(), -1);
	EXPECT_EQ(f.GetSpriteFont(), nullptr);
	EXPECT_EQ(f.pointSize(), 12);
	EXPECT_EQ(f.weight(), 50);
	EXPECT_EQ(f.key(), "");
	// An empty family is replaced as well, and the italic flag given to the constructor comes
	// through the lookup unchanged.
	QFont empty("", 0, -3, true);
	empty.GetSpriteFont();
	EXPECT_EQ(empty.family(), "System");
	EXPECT_EQ(empty.style(), QFont::StyleItalic);
}

TEST(QFontTest, ChangingTheDescriptionDropsTheCachedFontOnly)
{
	// any reference-counted asset shows the reference the font holds
	struct Case { const char* what; std::function<void(QFont&)> change; bool dropped; };
	// A setter that receives the current value has to keep the cached font, or repeated calls with
	// the same description would force a new lookup each time. SetDirty drops it without any
	// change.
	const Case cases[] = {
		{"same size", [](QFont& f) { f.setPointSize(12); }, false},
		{"other size", [](QFont& f) { f.setPointSize(13); }, true},
		{"same family", [](QFont& f) { f.setFamily("System"); }, false},
		{"other family", [](QFont& f) { f.setFamily("Mono"); }, true},
		{"other weight", [](QFont& f) { f.setWeight(75); }, true},
		{"other style", [](QFont& f) { f.setStyle(QFont::StyleItalic); }, true},
		{"dirty", [](QFont& f) { f.SetDirty(); }, true},
	};
	for (const Case& c : cases)
	{
		SpriteFontEntity* font = new SpriteFontEntity("System;12;norm");
		SpriteFontEntity* asset = font;
		// The test's own reference keeps the asset alive after the font lets go of it, so the
		// count can still be read. It goes from 1 to 2 with SetSpriteFont, and back to 1 either in
		// the change or when f is destroyed.
		asset->addref();
		{
			QFont f("System", 12, 50, false);
			f.SetSpriteFont(font);
			EXPECT_EQ(asset->GetRefCount(), 2) << c.what;
			c.change(f);
			EXPECT_EQ(f.CachedSpriteFont() == nullptr, c.dropped) << c.what;
			EXPECT_EQ(asset->GetRefCount(), c.dropped ? 1 : 2) << c.what;
		}
		EXPECT_EQ(asset->GetRefCount(), 1) << c.what;
		asset->Release();
	}
}

TEST(QFontTest, KeyIsTheCachedFontsKey)
{
	SpriteFontEntity* font = new SpriteFontEntity("Mono;9;bold");
	font->addref();
	QFont f;
	// The description of f is still unset, so the key checked next can only come from the cached
	// font.
	f.SetSpriteFont(font);
	EXPECT_EQ(f.key(), "Mono;9;bold");
	EXPECT_EQ(f.GetSpriteFont(), font) << "a cached font is returned as it is";
	// Copying a font shares the cached asset and adds a reference: one each for the test, f and
	// copy.
	QFont copy(f);
	EXPECT_EQ(font->GetRefCount(), 3);
	EXPECT_FALSE(copy == f) << "fonts with a cached sprite font never compare equal";
	// Both fonts have to drop their cached font before their descriptions are compared. That also
	// gives back two references, so the Release below is the last one.
	copy.SetDirty();
	f.SetDirty();
	EXPECT_TRUE(copy == f);
	font->Release();
}

TEST(QRegionTest, RectangularRegions)
{
	// The log is watched before the table is built, because the unsupported type is reported while
	// that region is constructed.
	KelmTest::LogSince log;
	// Empty regions report an area of -1, not 0. Four numbers mean position and size, so 5, 5, 3,
	// 2 covers 5..7 by 5..6 with an area of 6. The last region is 4294967294 wide, so its area is
	// held at the largest int.
	struct Case { QRegion region; bool empty; int area; QRect bounds; const char* what; };
	const Case cases[] = {
		{QRegion(), true, -1, QRect(), "default"},
		{QRegion(0, 0, 0, 10), true, -1, QRect(), "zero width"},
		{QRegion(5, 5, 3, 2), false, 6, QRect(5, 5, 7, 6), "x y w h"},
		{QRegion(QRect(0, 0, 9, 9)), false, 100, QRect(0, 0, 9, 9), "rectangle"},
		{QRegion(QRect(4, 4, 3, 9)), true, -1, QRect(), "inverted rectangle"},
		{QRegion(QRect(0, 0, 9, 9), static_cast<QRegion::RegionType>(1)), true, -1, QRect(), "unsupported type"},
		{QRegion(QRect(-2147483647, 0, 2147483646, 2147483646)), false, 2147483647,
			QRect(-2147483647, 0, 2147483646, 2147483646), "area past the int range"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(c.region.isEmpty(), c.empty) << c.what;
		EXPECT_EQ(c.region.innerArea(), c.area) << c.what;
		EXPECT_EQ(c.region.boundingRect(), c.bounds) << c.what;
	}
	EXPECT_TRUE(log.Contains("unsupported region type\n"));
	const QRegion r(QRect(0, 0, 9, 9));
	// Edges count as inside: a region contains its own rectangle, but not one that reaches a
	// single column further.
	EXPECT_TRUE(r.contains(QRect(2, 2, 5, 5)));
	EXPECT_TRUE(r.contains(QRect(0, 0, 9, 9)));
	EXPECT_FALSE(r.contains(QRect(2, 2, 10, 5)));
}

TEST(QPenTest, WidthEqualityAndTextureReferences)
{
	// The integer width cuts the fraction off instead of rounding it.
	EXPECT_EQ(QPen(QBrush(), 2.7f).width(), 2);
	EXPECT_FLOAT_EQ(QPen(QBrush(), 2.7f).widthF(), 2.7f);
	const QPen def;
	EXPECT_EQ(def.style(), SolidLine);
	EXPECT_EQ(def.capStyle(), SquareCap);
	EXPECT_EQ(def.joinStyle(), BevelJoin);
	EXPECT_FLOAT_EQ(def.miterLimit(), 2.f);
	EXPECT_EQ(def.color(), Color(0xFF000000u));

	struct Case { QPen a; QPen b; bool equal; const char* what; };
	// Equality looks at brush, width and style but not at cap or dashes, so this pen must equal a
	// plain one with the same brush and width. Code that compares pens to detect a change won't
	// notice a new dash pattern.
	QPen capped(QBrush(Color(0xFFFF0000u), SolidPattern), 2.f);
	capped.setCapStyle(static_cast<PenCapStyle>(0));
	capped.setDashPattern({1.f, 2.f});
	const Case cases[] = {
		{QPen(Color(0xFFFF0000u)), QPen(Color(0xFFFF0000u)), true, "same colour"},
		{QPen(Color(0xFFFF0000u)), QPen(Color(0xFF00FF00u)), false, "other colour"},
		{QPen(QBrush(Color(0xFFFF0000u), SolidPattern), 2.f), capped, true, "cap, dashes differ"},
		{QPen(QBrush(), 2.f), QPen(QBrush(), 3.f), false, "other width"},
		{QPen(NoPen), QPen(SolidLine), false, "other style"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.a == c.b, c.equal) << c.what;

	TextureEntity* texture = new TextureEntity("brush texture");
	texture->addref();
	{
		// Every brush holds its own reference, including the one inside the pen. With the test's
		// reference, b, pen and copy that makes 4; leaving the block takes it back to 1.
		QBrush b(texture);
		EXPECT_EQ(b.style(), TexturePattern);
		QPen pen(b, 1.f);
		QBrush copy = pen.brush();
		EXPECT_EQ(texture->GetRefCount(), 4);
		copy.setTexture(texture);
		EXPECT_EQ(texture->GetRefCount(), 4) << "setting the same texture keeps one reference";
		copy.setTexture(nullptr);
		EXPECT_EQ(texture->GetRefCount(), 3);
		EXPECT_FALSE(copy == b);
	}
	EXPECT_EQ(texture->GetRefCount(), 1);
	texture->Release();
}

TEST(QVectorPathTest, ControlPointRectIsComputedOnce)
{
	// The count given to the path is in points, not floats. (3, 4), (-1, 8) and (5, 0) span x from
	// -1 to 5 and y from 0 to 8.
	float points[] = {3, 4, -1, 8, 5, 0};
	QVectorPath path(points, 3);
	EXPECT_EQ(path.controlPointRect(), QRectF(-1, 0, 6, 8));
	// Changing a point after the first query has no effect on the rectangle, so a path whose
	// points move needs a new QVectorPath.
	points[0] = 100;
	EXPECT_EQ(path.controlPointRect(), QRectF(-1, 0, 6, 8)) << "cached";
	EXPECT_EQ(QVectorPath(nullptr, 0).controlPointRect(), QRectF(0, 0, 0, 0));
	EXPECT_EQ(QPainterPath().vectorPath().elementCount(), 0);
	EXPECT_EQ(QPainterPath().vectorPath().hints(), 7u);
}

TEST(QVectorPathTest, CacheCleanupsRunWhenOwned)
{
	// A static can be used in the lambdas without a capture. It is set to zero separately because
	// it keeps its value when the test is repeated in one process.
	static int cleaned;
	cleaned = 0;
	int data = 0;
	{
		// The cleanups run when the path is destroyed at the end of this block. Of the three
		// entries, the middle one has null data and is passed over, which leaves 2.
		QVectorPath path(nullptr, 0, nullptr, QVectorPath::OwnsCacheHint);
		path.addCacheData(nullptr, &data, [](CPaintEngine*, void*) { ++cleaned; });
		path.addCacheData(nullptr, nullptr, [](CPaintEngine*, void*) { ++cleaned; });
		path.addCacheData(nullptr, &data, [](CPaintEngine*, void*) { ++cleaned; });
		EXPECT_TRUE(path.hints() & QVectorPath::ShouldUseCacheHint);
	}
	EXPECT_EQ(cleaned, 2) << "entries without data are not cleaned";
	{
		// Without OwnsCacheHint the cleanup is not called, so whoever made the data still has to
		// free it.
		QVectorPath path(nullptr, 0);
		path.addCacheData(nullptr, &data, [](CPaintEngine*, void*) { ++cleaned; });
	}
	EXPECT_EQ(cleaned, 2) << "a path that does not own its cache frees entries only";
}
