#include "qel/runtime/QELObjectProxy.h"

#include <gtest/gtest.h>

using namespace QEL;

namespace
{
TEST(QELObjectProxyTest, TypedAccessConvertsInPlace)
{
	QELObjectProxy p(nullptr);
	EXPECT_EQ(QELObjectType_Nil, p.GetType());
	p = "x";
	EXPECT_EQ(QELObjectType_String, p.GetType());
	p["a"];
	EXPECT_EQ(QELObjectType_Table, p.GetType());

	QELObjectProxy n;
	n = 2.9;
	EXPECT_EQ(2, n.toInt());
	n = -2.9;
	EXPECT_EQ(-2, n.toInt());
	EXPECT_FALSE(n == "abc");
	EXPECT_EQ(QELObjectType_Number, n.GetType());

	QELObjectProxy t;
	const std::string& s = t["type"];
	EXPECT_EQ("", s);
	EXPECT_EQ(QELObjectType_String, t.GetField("type").GetType());
	EXPECT_EQ(QELObjectType_Nil, t.GetField("missing").GetType());
	EXPECT_EQ(QELObjectType_Nil, n.GetField("x").GetType());
}

TEST(QELObjectProxyTest, FieldsAndSharing)
{
	QELObjectProxy t;
	t.SetField("a", QELObjectProxy());
	EXPECT_TRUE(t.begin() == t.end());
	t["a"] = 1.0;
	t.SetField("a", QELObjectProxy());
	EXPECT_TRUE(t.begin() == t.end());

	t[1] = 1.0;
	t["1"] = 2.0;
	int strings = 0, indices = 0;
	for (auto it = t.begin(); it != t.end(); ++it)
		++strings;
	for (auto it = t.index_begin(); it != t.index_end(); ++it)
		++indices;
	EXPECT_EQ(1, strings);
	EXPECT_EQ(1, indices);
	t.AsTable().Clear();
	EXPECT_TRUE(t.begin() == t.end());
	EXPECT_FALSE(t.index_begin() == t.index_end());

	QELObjectProxy a;
	a = 1.0;
	QELObjectProxy b = a;
	a = 5.0;
	EXPECT_EQ(5.0, (double)b);
	a = "x";
	EXPECT_EQ(QELObjectType_Number, b.GetType());
}
} // namespace
