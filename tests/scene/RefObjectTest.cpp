/*
 * Checks that references between objects are kept on both sides: adding links the two partners,
 * and deleting, clearing by tag or destroying one of them unlinks both. Each side holds its own
 * tag and its own ordered list.
 */
#include "scene/object/RefObject.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
struct RefNode : public IRefObject
{
	explicit RefNode(const char* name = "") { SetIdentifier(name); }
};

int TagOf(IRefObject& from, IRefObject* to)
{
	for (int i = 0; i < from.GetRefObjNum(); ++i)
	{
		if (from.GetRefObject(i)->m_object == to)
			return from.GetRefObject(i)->m_tag;
	}
	// Means "not linked"; no test here uses it as a tag.
	return -1000;
}
} // namespace

TEST(RefObject, AddLinksBothSidesAndRetagOnlyChangesOneSide)
{
	RefNode a, b;
	EXPECT_TRUE(a.AddReference(&b, 5));
	EXPECT_EQ(TagOf(a, &b), 5);
	EXPECT_EQ(TagOf(b, &a), 5);
	EXPECT_TRUE(a.AddReference(&b, 7));
	EXPECT_EQ(TagOf(a, &b), 7);
	// Adding an existing partner again changes only the caller's tag and makes no second entry, so
	// b keeps 5.
	EXPECT_EQ(TagOf(b, &a), 5);
	EXPECT_EQ(a.GetRefObjNum(), 1);
	EXPECT_EQ(b.GetRefObjNum(), 1);
}

TEST(RefObject, SelfAndNullAreRefused)
{
	RefNode a;
	EXPECT_FALSE(a.AddReference(&a, 1));
	EXPECT_FALSE(a.AddReference(nullptr, 1));
	EXPECT_FALSE(a.DeleteReference(nullptr));
	EXPECT_EQ(a.GetRefObjNum(), 0);
}

TEST(RefObject, DeleteDropsBothSides)
{
	RefNode a, b;
	a.AddReference(&b, 1);
	EXPECT_TRUE(a.DeleteReference(&b));
	EXPECT_EQ(a.GetRefObjNum(), 0);
	EXPECT_EQ(b.GetRefObjNum(), 0);
	EXPECT_FALSE(a.DeleteReference(&b));
}

TEST(RefObject, NegativeTagsGoToTheFront)
{
	RefNode a, b, c;
	a.AddReference(&b, 2);
	a.AddReference(&c, -1);
	EXPECT_EQ(a.GetRefObject(0)->m_object, &c);
	EXPECT_EQ(a.GetRefObject(1)->m_object, &b);
	EXPECT_EQ(a.GetRefObject(2), nullptr);
	EXPECT_EQ(a.GetRefObject(-1), nullptr);
}

TEST(RefObject, DestroyingAPartnerRemovesItEverywhere)
{
	RefNode a, c;
	{
		// Dies at the end of this block while a and c live on; its destructor has to take it out
		// of both lists, leaving only the link between a and c.
		RefNode b;
		a.AddReference(&b, 1);
		c.AddReference(&b, 2);
		a.AddReference(&c, 3);
		EXPECT_EQ(a.GetRefObjNum(), 2);
	}
	EXPECT_EQ(a.GetRefObjNum(), 1);
	EXPECT_EQ(c.GetRefObjNum(), 1);
	EXPECT_EQ(a.GetRefObject(0)->m_object, &c);
}

TEST(RefObject, DeleteByTagKeepsOtherTags)
{
	RefNode a, b("b"), c("c"), d("d");
	a.AddReference(&b, 3);
	a.AddReference(&c, 0);
	a.AddReference(&d, 3);
	// Returns how many links were removed, here b and d.
	EXPECT_EQ(a.DeleteAllRefsByTag(3), 2);
	ASSERT_EQ(a.GetRefObjNum(), 1);
	EXPECT_EQ(a.GetRefObject(0)->m_object, &c);
	EXPECT_EQ(b.GetRefObjNum(), 0);
	EXPECT_EQ(d.GetRefObjNum(), 0);
	EXPECT_EQ(a.GetRefObjectByName("c")->m_object, &c);
	EXPECT_EQ(a.GetRefObjectByName("b"), nullptr);
	EXPECT_EQ(a.GetRefObjectByTag(0)->m_object, &c);
	EXPECT_TRUE(a.DeleteAllRefs());
	EXPECT_EQ(c.GetRefObjNum(), 0);
}

TEST(RefObject, NameAsUtf16)
{
	// The two bytes C3 A9 are one character in UTF-8, so the name becomes two UTF-16 units.
	RefNode a("h\xC3\xA9");
	std::u16string w;
	EXPECT_EQ(a.GetNameW(w), 2);
	EXPECT_EQ(w, u"h\u00e9");
	// FF never occurs in valid UTF-8, so the conversion reports length 0.
	RefNode bad("\xFF\xFE");
	EXPECT_EQ(bad.GetNameW(w), 0);
}
