// Control positions: the fourteen alignment codes read against a parent rectangle, the
// accessors of stretched and 3D-anchored positions, and the anchor look-ups.
#include "gui/GUIPosition.h"

#include "scene/IScene.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace KelmEngine;

namespace
{
	// Compares all four edges. A failed check shows only true or false, which is why callers that
	// need the numbers add Text to the message.
	bool SameRect(const tagRECT& a, const tagRECT& b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

	std::string Text(const tagRECT& r)
	{
		return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
	}
}

// Runs each code through Reposition and CalculateAbsPosition and compares the resulting absolute
// edges with values worked out by hand.
TEST(GUIPositionTest, AlignmentCodesAgainstAParent)
{
	struct Case { const char* align; int x, y, w, h; tagRECT parent; tagRECT expected; };
	const tagRECT screen{0, 0, 800, 600};
	// For "_rb" the offsets count from the parent's far corner: left is 800 - 110 = 690 and right
	// 690 + 100 = 790. "_ctt" centres the box, 400 - 50 = 350, while "_ct" adds x to the centre
	// without taking off half the width. In "_mt" the third value is a right margin, 800 - 20 =
	// 780; in "_mb" y counts up from the bottom, 600 - 5 = 595. "_mq" stores its four values raw
	// like a stretched code but is read as "_lt", so right is 100 and not 110.
	const Case cases[] = {
		{"_lt", 10, 20, 100, 50, screen, {10, 20, 110, 70}},
		{"_rb", -110, -60, 100, 50, screen, {690, 540, 790, 590}},
		{"_lb", 10, -60, 100, 50, screen, {10, 540, 110, 590}},
		{"_rt", -110, 20, 100, 50, screen, {690, 20, 790, 70}},
		{"_ctt", 0, 10, 101, 20, {0, 0, 801, 600}, {350, 10, 451, 30}},
		{"_ctb", 0, -10, 100, 20, screen, {350, 570, 450, 590}},
		{"_ctl", 5, 0, 100, 40, screen, {5, 280, 105, 320}},
		{"_ctr", -5, 0, 100, 40, screen, {695, 280, 795, 320}},
		{"_ct", -50, -20, 100, 40, screen, {350, 280, 450, 320}},
		{"_mt", 10, 5, 20, 30, screen, {10, 5, 780, 35}},
		{"_mb", 10, 5, 20, 30, screen, {10, 565, 780, 595}},
		{"_ml", 10, 5, 30, 15, screen, {10, 5, 40, 585}},
		{"_mr", 10, 5, 100, 5, screen, {690, 5, 790, 595}},
		{"_fi", 10, 20, 30, 40, screen, {10, 20, 770, 560}},
		// margins larger than the parent: normalised
		{"_fi", 500, 400, 500, 400, screen, {300, 200, 500, 400}},
		// unknown codes fall back to "_lt"
		{"_xx", 10, 20, 100, 50, screen, {10, 20, 110, 70}},
		{"_mq", 10, 20, 100, 50, screen, {10, 20, 100, 50}},
		// a width of -3 halves to -1 (toward zero); the result is normalised
		{"_ctt", 0, 0, -3, 10, {0, 0, 100, 100}, {48, 0, 51, 10}},
		{"_lt", 0, 0, 10, 10, {100, 50, 300, 250}, {100, 50, 110, 60}},
	};
	for (const Case& c : cases)
	{
		CGUIPosition pos;
		pos.Reposition(c.align, c.x, c.y, c.w, c.h);
		// The parent is passed by pointer and its origin counts: the last case adds 100 and 50 to
		// a position of 0, 0.
		tagRECT out{0, 0, 0, 0};
		pos.CalculateAbsPosition(&out, &c.parent);
		EXPECT_TRUE(SameRect(out, c.expected)) << c.align << " " << c.x << "," << c.y << "," << c.w << "," << c.h << " gives " << Text(out);
	}
}

TEST(GUIPositionTest, AbsContainsAgreesWithTheAbsoluteRectangle)
{
	// stored rectangles in any order and near the ends of the int range: the sums wrap, and
	// the point test must still agree with the rectangle CalculateAbsPosition works out
	const int values[] = {INT_MIN, INT_MIN + 1, -1000, -1, 0, 1, 7, 1000, INT_MAX - 1, INT_MAX};
	const char* const aligns[] = {"_lt", "_rb", "_ct", "_fi"};
	// The fixed seed makes every run draw the same rectangles, so a failing round can be repeated.
	std::mt19937 random(35);
	// About a third of the draws come from the table above; the others lie in -1000 to 1000, since
	// a remainder of 0 gives -1000 and 2000 gives 1000.
	const auto pick = [&]() {
		const int v = values[random() % (sizeof(values) / sizeof(values[0]))];
		return random() % 3 == 0 ? v : static_cast<int>(random() % 2001) - 1000;
	};
	for (int round = 0; round < 20000; ++round)
	{
		CGUIPosition pos;
		// Three rounds in four use "_lt"; every fourth picks one of the four codes. Reposition
		// serves only to set the alignment here, as the next line overwrites the rectangle.
		pos.Reposition(aligns[round % 4 == 0 ? random() % 4 : 0], 0, 0, 10, 10);
		// Writing the field directly allows left > right and top > bottom. Braced initialisers are
		// evaluated left to right, so the draws fill the edges in a fixed order.
		pos.rect = tagRECT{pick(), pick(), pick(), pick()};
		const tagRECT parent{pick(), pick(), pick(), pick()};
		tagRECT r{0, 0, 0, 0};
		pos.CalculateAbsPosition(&r, &parent);
		// points on, inside and just outside each edge (wrapping at the ends), and anywhere
		const auto step = [](int v, int d) { return static_cast<int>(static_cast<unsigned>(v) + static_cast<unsigned>(d)); };
		const int xs[] = {r.left, r.right, step(r.left, -1), step(r.right, 1), step(r.left, 1), pick()};
		const int ys[] = {r.top, r.bottom, step(r.top, -1), step(r.bottom, 1), step(r.bottom, -1), pick()};
		for (int x : xs)
			for (int y : ys)
			{
				// All four edges count as inside, the right and bottom ones included.
				const bool inside = r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
				// An ASSERT ends the test at the first mismatch, where up to 20000 * 36 checks
				// could otherwise each print a failure.
				ASSERT_EQ(pos.AbsContains(parent, x, y), inside)
					<< "rect " << Text(pos.rect) << " align " << pos.alignType << " in " << Text(parent) << " at " << x << "," << y;
			}
	}
}

TEST(GUIPositionTest, SetAlignmentResultAndStoredValues)
{
	struct Case { const char* align; bool result; int alignType; };
	// The result tells whether the code is a stretched one and is separate from the stored type:
	// "_mx" and "xm" return true yet store 0. Codes are case sensitive, and null, empty and
	// one-character strings are accepted and store 0.
	const Case cases[] = {
		{"_lt", false, 0}, {"_ct", false, 8}, {"_ctb", false, 5}, {"_mt", true, 9}, {"_mb", true, 10}, {"_ml", true, 11},
		{"_mr", true, 12}, {"_fi", true, 13}, {"_mx", true, 0}, {"xm", true, 0}, {"_LT", false, 0}, {"", false, 0},
		{"_", false, 0}, {nullptr, false, 0},
	};
	for (const Case& c : cases)
	{
		CGUIPosition pos;
		// Starting from a 3D anchor shows that SetAlignment returns to the parent for each code,
		// even null.
		pos.SetRelatveTo3DObject("anchor", 2.f);
		EXPECT_EQ(pos.SetAlignment(c.align), c.result) << (c.align ? c.align : "null");
		EXPECT_EQ(pos.alignType, c.alignType) << (c.align ? c.align : "null");
		EXPECT_EQ(pos.relativeTo, CGUIPosition::RelativeToParent);
	}

	CGUIPosition fill;
	EXPECT_TRUE(fill.Reposition("_fi", 10, 20, 30, 40));
	EXPECT_EQ(fill.GetWidth(), 30) << "the stored right margin, not 760";
	EXPECT_EQ(fill.GetHeight(), 40);
	EXPECT_FALSE(fill.IsNormalWidthHeight());
	// With a stretched code SetSize writes the right and bottom fields as given; it does not add
	// them to left and top.
	fill.SetSize(7, 8);
	EXPECT_TRUE(SameRect(fill.rect, tagRECT{10, 20, 7, 8}));

	CGUIPosition normal(5, 6, 100, 50);
	EXPECT_EQ(normal.GetWidth(), 100);
	EXPECT_TRUE(normal.IsNormalWidthHeight());
	// Moving keeps the size: right becomes -10 + 100 = 90 and bottom 20 + 50 = 70.
	normal.SetXY(-10, 20);
	EXPECT_TRUE(SameRect(normal.rect, tagRECT{-10, 20, 90, 70}));
	normal.SetWidth(30);
	normal.SetHeight(40);
	EXPECT_TRUE(SameRect(normal.rect, tagRECT{-10, 20, 20, 60}));
	normal.SetDepth(0.25f);
	EXPECT_FLOAT_EQ(normal.GetDepth(), 0.25f);

	// huge values wrap instead of overflowing
	CGUIPosition huge;
	huge.Reposition("_ctr", INT_MAX, INT_MAX, INT_MAX, INT_MAX);
	tagRECT out{0, 0, 0, 0};
	const tagRECT parent{INT_MIN, INT_MIN, INT_MAX, INT_MAX};
	huge.CalculateAbsPosition(&out, &parent);
	// Only the horizontal order is pinned, not the wrapped numbers.
	EXPECT_LE(out.left, out.right);
}

namespace
{
	// A scene that finds nothing but remembers the name it was asked for. The test creates one
	// directly, so a new pure virtual method in IScene needs an override here too.
	class NamedScene : public IScene
	{
	public:
		CBaseObject* GetGlobalObject(const std::string& name) override
		{
			asked = name;
			return nullptr;
		}
		std::string asked;
	};
}

TEST(GUIPositionTest, ThreeDimensionalAnchors)
{
	CGUIPosition pos;
	pos.Reposition("_ct", 1, 2, 30, 40);
	EXPECT_FALSE(pos.Is3DObjectSpecified());
	// Without an anchor a null scene is accepted.
	EXPECT_EQ(pos.GetRelative3DObject(nullptr), nullptr);

	pos.SetRelatveTo3DObject("tree", 0.5f);
	EXPECT_EQ(pos.relativeTo, CGUIPosition::RelativeTo3DObject);
	EXPECT_TRUE(pos.Is3DObjectSpecified());
	EXPECT_FLOAT_EQ(pos.depthOffset, 0.5f);
	pos.Update3DDepth(0.25f);
	EXPECT_FLOAT_EQ(pos.GetDepth(), 0.75f) << "offset plus projected depth";
	// In 3D mode SetDepth changes the offset that Update3DDepth adds to.
	pos.SetDepth(0.1f);
	EXPECT_FLOAT_EQ(pos.depthOffset, 0.1f);
	// in 3D mode the third and fourth values are a width and height as stored
	pos.SetSize(64, 32);
	EXPECT_EQ(pos.GetWidth(), 64);
	EXPECT_EQ(pos.GetHeight(), 32);
	EXPECT_FALSE(pos.IsNormalWidthHeight());

	NamedScene scene;
	EXPECT_EQ(pos.GetRelative3DObject(&scene), nullptr);
	// The look-up returns null either way, so the recorded name is what proves that the scene was
	// asked.
	EXPECT_EQ(scene.asked, "tree");

	// The cast picks the object overload over the one taking a name. A null object also clears the
	// earlier name "tree".
	pos.SetRelatveTo3DObject(static_cast<CBaseObject*>(nullptr), 0.f);
	EXPECT_FALSE(pos.Is3DObjectSpecified()) << "no name and id 0";
	EXPECT_TRUE(pos.objectName.empty());
	EXPECT_EQ(pos.GetRelative3DObject(&scene), nullptr);
	EXPECT_FALSE(pos.SetAlignment("_lt")) << "back to the parent";
	EXPECT_EQ(pos.relativeTo, CGUIPosition::RelativeToParent);
}
