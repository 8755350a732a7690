/*
 * Checks the type objects that a shared CTypeManager finds by name, and the data objects that wrap
 * one value and point to their type. Parsing is tested with odd and null text, which gives fixed
 * fallback values. Data objects are tested for their text form, for cloning and, with strings, for
 * wide-character conversion, which depends on the process locale.
 */
#include "core/Singleton.h"
#include "core/Type.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace KelmEngine;

TEST(TypeManagerTest, LookUpByName)
{
	IType* button = IType::GetType("guibutton");
	ASSERT_NE(nullptr, button);
	EXPECT_EQ(13, button->GetTypeCode());
	EXPECT_TRUE(*button == "guibutton");
	EXPECT_FALSE(*button == static_cast<const char*>(nullptr));
	EXPECT_FALSE(static_cast<CGUIType*>(button)->IsContainerType());

	IType* container = IType::GetType("guicontainer");
	ASSERT_NE(nullptr, container);
	EXPECT_EQ(23, container->GetTypeCode());
	EXPECT_TRUE(static_cast<CGUIType*>(container)->IsContainerType());

	EXPECT_EQ(nullptr, IType::GetType("guinothing"));
	EXPECT_EQ(nullptr, IType::GetType(nullptr));
}

TEST(TypeManagerTest, DuplicateNameRefused)
{
	CInt32* extra = new CInt32();
	// A type of this name is already registered, so the manager refuses the new one and does not
	// take it over. The test still has to release it.
	EXPECT_FALSE(CSingleton<CTypeManager>::Instance().SetType(extra));
	CTypeManager::ReleaseType(extra);
}

TEST(TypeManagerTest, TypeOfCode)
{
	struct COddType : public CGUIType
	{
		COddType() : CGUIType(7) {}
		const char* GetTypeName() const override { return "odd"; }
	} odd;
	// GetType does not go by the object's own name: this one calls itself odd and gets the type
	// called void.
	ASSERT_NE(nullptr, odd.GetType());
	EXPECT_STREQ("void", odd.GetType()->GetTypeName());
	CInt32 i;
	EXPECT_EQ(IType::GetType("int"), i.GetType());
	// A separate instance still compares equal to the registered one.
	EXPECT_TRUE(i == *IType::GetType("int"));
}

TEST(TypeTest, VerifyAndParse)
{
	CBool b;
	EXPECT_EQ(4, b.Verify("True"));
	EXPECT_EQ(0, b.Verify("false"));
	// Parsing is case-sensitive, so just the lower-case word gives true.
	EXPECT_FALSE(CBool::Parse("True"));
	EXPECT_TRUE(CBool::Parse("true"));
	EXPECT_FALSE(CBool::Parse(nullptr));
	CInt32 i;
	EXPECT_EQ(0, i.Verify("abc"));
	EXPECT_EQ(4, i.Verify(nullptr));
	EXPECT_EQ(0, CInt32::Parse(nullptr));
	// Parsing stops at the first character that cannot belong to the number.
	EXPECT_EQ(-12, CInt32::Parse("-12x"));
	EXPECT_FLOAT_EQ(2.5f, CFloat::Parse("2.5"));
	EXPECT_EQ(0.1, CDouble::Parse("0.1"));
	EXPECT_EQ(0, CGUIButtonType().Verify("anything"));
}

TEST(DataObjectTest, TextFormAndClone)
{
	CDataInt32 i(42);
	EXPECT_EQ("42", i.ToString());
	EXPECT_EQ(IType::GetType("int"), i.GetTypeObject());
	CDataDouble d(0.1);
	// Six decimals here, whereas a CVariable writes the same double as 0.1.
	EXPECT_EQ("0.100000", d.ToString());
	CDataFloat f(1.5f);
	EXPECT_EQ("1.500000", f.ToString());

	CDataBool b(true);
	IObject* copy = b.Clone();
	EXPECT_EQ("true", copy->ToString());
	EXPECT_EQ(b.GetTypeObject(), copy->GetTypeObject());
	EXPECT_TRUE(*static_cast<CDataBool*>(copy) == true);
	copy->Release();

	CDataString s("abc");
	CDataString t;
	s.Clone(&t);
	EXPECT_EQ("abc", t.ToString());
	t = static_cast<const char*>(nullptr);
	EXPECT_EQ("", t.ToString());
	// The engine runs under a UTF-8 locale; the wide conversions follow it.
	std::string oldLocale = setlocale(LC_CTYPE, nullptr);
	// The old locale name was copied into a string first, since a later setlocale call may
	// overwrite the returned text. It is restored at the end so other tests keep their locale.
	ASSERT_NE(nullptr, setlocale(LC_CTYPE, "C.UTF-8"));
	t = std::wstring(L"h\u00e9");
	// One wide character becomes two bytes in UTF-8.
	EXPECT_EQ("h\xc3\xa9", t.GetValue());
	EXPECT_TRUE(t == std::wstring(L"h\u00e9"));
	EXPECT_EQ(std::wstring(L"h\u00e9"), (std::wstring)t);
	setlocale(LC_CTYPE, oldLocale.c_str());
}
