/*
 * Follows a reflected class from its declaration to use: the first request for its class object
 * installs the fields and registers it with the singleton manager, and later requests from other
 * instances get the same object. Fields are then read, written and called by name or index through
 * accessors that take the instance. Ids and class objects live on in the singleton, so the tests
 * must hold whatever ran before them.
 */
#include "core/AttributesManager.h"
#include "core/IAttributeFields.h"
#include "math/Vector3.h"

#include <gtest/gtest.h>

#include <set>

using namespace KelmEngine;

namespace
{
	/** A small reflected class, declared the way engine classes declare theirs. */
	class CTestWidget : public IAttributeFields
	{
	public:
		ATTRIBUTE_DEFINE_CLASS(CTestWidget)
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CTestWidget)
		const char* GetAttributeClassDescription() override { return "a widget for tests"; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		// The base "name" field works through this pair, so overriding both is what makes the name
		// of this class writable.
		const std::string& GetIdentifier() override { return m_sName; }
		void SetIdentifier(const std::string& sID) override { m_sName = sID; }

		// Counts installs over the whole process, to show that instances share one class.
		static int s_nInstallCount;
		int m_nSpeed = 3;
		float m_fScale = 1.5f;
		bool m_bVisible = true;
		Vector3 m_vPos{1.f, 2.f, 3.f};
		std::string m_sName;
		std::string m_sTitle = "title";
		int m_nResets = 0;
	};

	int CTestWidget::s_nInstallCount = 0;

	// reflection
	int GetSpeed_s(CTestWidget* c, int* v) { *v = c->m_nSpeed; return 0; }
	int SetSpeed_s(CTestWidget* c, int v) { c->m_nSpeed = v; return 0; }
	int GetScale_s(CTestWidget* c, float* v) { *v = c->m_fScale; return 0; }
	int SetScale_s(CTestWidget* c, float v) { c->m_fScale = v; return 0; }
	int GetPos_s(CTestWidget* c, Vector3* v) { *v = c->m_vPos; return 0; }
	int SetPos_s(CTestWidget* c, Vector3 v) { c->m_vPos = v; return 0; }

	// Calls the base first, so the common fields are in the table before this class adds its own
	// under the same override flag.
	int CTestWidget::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		IAttributeFields::InstallFields(pClass, bOverride);
		++s_nInstallCount;
		// The schema text sits in a shared buffer, which is fine here because the field keeps it
		// as its own string.
		pClass->AddField("Speed", FieldType_Int, SetSpeed_s, GetSpeed_s, CAttributeField::GetSimpleSchemaOfInt(0, 10), "walk speed", bOverride);
		pClass->AddField("Scale", FieldType_Float, SetScale_s, GetScale_s, nullptr, nullptr, bOverride);
		pClass->AddField("Position", FieldType_Vector3, SetPos_s, GetPos_s, nullptr, nullptr, bOverride);
		// The unary plus turns a lambda into a plain function pointer, the form in which the other
		// accessors are passed.
		pClass->AddField("Visible", FieldType_Bool,
			+[](CTestWidget* c, bool v) { c->m_bVisible = v; return 0; },
			+[](CTestWidget* c, bool* v) { *v = c->m_bVisible; return 0; }, nullptr, nullptr, bOverride);
		pClass->AddField("Title", FieldType_String,
			+[](CTestWidget* c, const char* v) { c->m_sTitle = v; return 0; },
			+[](CTestWidget* c, const char** v) { *v = c->m_sTitle.c_str(); return 0; }, nullptr, nullptr, bOverride);
		// For a void field the action takes the setter's place, and there is no getter.
		pClass->AddField("Reset", FieldType_void, +[](CTestWidget* c) { ++c->m_nResets; return 0; }, nullptr, nullptr, nullptr, bOverride);
		return 0;
	}

	// Changes nothing but the class name, to test what the base does by itself. The name is not
	// copied, so it must outlive the object; the tests pass literals.
	class CNamedOnly : public IAttributeFields
	{
	public:
		explicit CNamedOnly(const char* sName) : m_sName(sName) {}
		const char* GetAttributeClassName() override { return m_sName; }

	private:
		const char* m_sName;
	};
}

TEST(IAttributeFieldsTest, ClassIdsByNameFromTheCounter)
{
	// Ids belong to names and not to objects: two instances with one name must agree. The names
	// appear in no other test here, so both ids are newly drawn from the counter.
	CNamedOnly first("IdTestClassOne"), again("IdTestClassOne"), second("IdTestClassTwo");
	int id1 = first.GetAttributeClassID();
	EXPECT_GE(id1, 1044);
	EXPECT_EQ(id1, first.GetAttributeClassID());
	EXPECT_EQ(id1, again.GetAttributeClassID());
	// Holds only because no other new name asks for an id between the two calls.
	EXPECT_EQ(id1 + 1, second.GetAttributeClassID());
	CAttributesManager& manager = CAttributesManager::GetSingleton();
	// The manager has a fixed id, below the 1044 where the counter starts.
	EXPECT_EQ(7, manager.GetAttributeClassID());
}

TEST(IAttributeFieldsTest, OneSharedClassInstalledOnce)
{
	CTestWidget a, b;
	CAttributeClass* pClass = a.GetAttributeClass();
	ASSERT_NE(nullptr, pClass);
	// Read after the first request, because an earlier test may already have installed the class.
	// Only the difference counts.
	int nInstalls = CTestWidget::s_nInstallCount;
	EXPECT_EQ(pClass, b.GetAttributeClass());
	EXPECT_EQ(nInstalls, CTestWidget::s_nInstallCount);
	EXPECT_STREQ("CTestWidget", pClass->GetClassName());
	EXPECT_STREQ("a widget for tests", pClass->GetClassDescription());
	EXPECT_EQ(a.GetAttributeClassID(), pClass->GetClassID());
	EXPECT_EQ(pClass, CAttributesManager::GetSingleton().GetAttributeClassByName("CTestWidget"));
}

TEST(IAttributeFieldsTest, FieldsListedReadAndWrittenByName)
{
	CTestWidget w;
	CAttributeClass* pClass = w.GetAttributeClass();
	ASSERT_NE(nullptr, pClass);
	EXPECT_EQ(14, pClass->GetFieldNum()); // eight base fields and six of its own

	CAttributeField* speed = pClass->GetField("Speed");
	ASSERT_NE(nullptr, speed);
	EXPECT_STREQ("int", speed->GetTypeAsString());
	EXPECT_EQ(":int{0,10}", speed->m_sSchematics);
	EXPECT_EQ("walk speed", speed->m_sHelpString);
	int nSpeed = 0;
	EXPECT_EQ(0, speed->Get(&w, &nSpeed));
	EXPECT_EQ(3, nSpeed);
	// The type is named explicitly, since it must match the setter's parameter and not merely the
	// argument passed.
	EXPECT_EQ(0, speed->Set<int>(&w, 8));
	EXPECT_EQ(8, w.m_nSpeed);

	CAttributeField* scale = pClass->GetField("Scale");
	scale->Set<float>(&w, 2.0); // the value converts to the named type
	float fScale = 0;
	scale->Get(&w, &fScale);
	EXPECT_FLOAT_EQ(2.f, fScale);

	CAttributeField* pos = pClass->GetField("Position");
	pos->Set<Vector3>(&w, Vector3(4.f, 5.f, 6.f));
	Vector3 v(0.f, 0.f, 0.f);
	pos->Get(&w, &v);
	EXPECT_EQ(Vector3(4.f, 5.f, 6.f), v);

	CAttributeField* title = pClass->GetField("Title");
	// The setter copies the text into m_sTitle. The getter hands out a pointer into that string,
	// which is good only until the title changes or the object goes.
	title->Set<const char*>(&w, "hello");
	const char* sTitle = nullptr;
	title->Get(&w, &sTitle);
	EXPECT_STREQ("hello", sTitle);

	pClass->GetField("Reset")->Call(&w);
	EXPECT_EQ(1, w.m_nResets);

	// A read-only field has no setter.
	EXPECT_EQ(-1, pClass->GetField("ClassID")->Set<int>(&w, 1));
}

TEST(IAttributeFieldsTest, FieldsReadAndWrittenByIndexInHashOrder)
{
	CTestWidget w;
	CAttributeClass* pClass = w.GetAttributeClass();
	ASSERT_NE(nullptr, pClass);
	pClass->GetFieldIndex("Speed"); // a lookup by name puts the fields in hash order

	std::set<std::string> names;
	for (int i = 0; i < pClass->GetFieldNum(); ++i)
	{
		names.insert(pClass->GetField(i)->GetFieldname());
		if (i > 0)
		{
			EXPECT_LT(pClass->GetField(i - 1)->GetHash(), pClass->GetField(i)->GetHash());
		}
	}
	EXPECT_EQ(std::set<std::string>({"ClassID", "PrintMe", "ClassName", "name", "addref", "RefCount", "release",
		"Time", "Speed", "Scale", "Position", "Visible", "Title", "Reset"}), names);

	// The index may be used twice because no field is added in between; an add could shift it.
	int nIndex = pClass->GetFieldIndex("Visible");
	CAttributeField* visible = pClass->GetField(nIndex);
	visible->Set<bool>(&w, false);
	// Starts as the opposite of the expected value, so a getter that wrote nothing would fail the
	// test.
	bool b = true;
	pClass->GetField(nIndex)->Get(&w, &b);
	EXPECT_FALSE(b);
	EXPECT_FALSE(w.m_bVisible);
}

TEST(IAttributeFieldsTest, BaseFields)
{
	// On the heap with one count, because the "release" field really lowers the count: 1, then 2
	// after "addref", then 1 again. The last Release below gives the object up.
	CTestWidget* w = new CTestWidget();
	w->addref();
	CAttributeClass* pClass = w->GetAttributeClass();

	const char* s = nullptr;
	pClass->GetField("ClassName")->Get(w, &s);
	EXPECT_STREQ("CTestWidget", s);
	int id = 0;
	pClass->GetField("ClassID")->Get(w, &id);
	EXPECT_EQ(w->GetAttributeClassID(), id);

	pClass->GetField("name")->Get(w, &s);
	EXPECT_STREQ("", s);
	pClass->GetField("name")->Set<const char*>(w, "w1");
	EXPECT_EQ("w1", w->GetIdentifier());

	int n = 0;
	pClass->GetField("RefCount")->Get(w, &n);
	EXPECT_EQ(1, n);
	pClass->GetField("addref")->Call(w);
	EXPECT_EQ(2, w->GetRefCount());
	pClass->GetField("release")->Call(w);
	EXPECT_EQ(1, w->GetRefCount());

	// Starts at -1, so the 0 read back shows that the getter wrote it and that the 5 was not kept.
	int t = -1;
	pClass->GetField("Time")->Set<int>(w, 5); // the base keeps no time
	pClass->GetField("Time")->Get(w, &t);
	EXPECT_EQ(0, t);
	w->Release();
}

TEST(IAttributeFieldsTest, NameOfPlainObjectIsEmptyAndNotWritable)
{
	CNamedOnly obj("PlainObjectForName");
	CAttributeClass* pClass = obj.GetAttributeClass();
	ASSERT_NE(nullptr, pClass);
	// The base class has nowhere to keep a name, so the write has no effect, and reading gives an
	// empty text and not null.
	pClass->GetField("name")->Set<const char*>(&obj, "x");
	const char* s = nullptr;
	pClass->GetField("name")->Get(&obj, &s);
	EXPECT_STREQ("", s);
}

TEST(IAttributeFieldsTest, QueriesAndDefaults)
{
	CTestWidget w;
	EXPECT_EQ(&w, w.QueryObjectByName("IAttributeFields"));
	// Names are compared with regard to case.
	EXPECT_EQ(nullptr, w.QueryObjectByName("iattributefields"));
	EXPECT_EQ(&w, w.QueryObject(0));
	// Only index 0 answers, with the object itself.
	EXPECT_EQ(nullptr, w.QueryObject(1));
	EXPECT_EQ(0, w.GetDynamicFieldCount());
	// Asking for the count must not create the set of dynamic fields: it stays null until one is
	// needed.
	EXPECT_EQ(nullptr, w.GetDynamicAttributes());
	EXPECT_EQ(nullptr, w.GetDynamicFieldNameByIndex(0));
	EXPECT_EQ(1, w.GetChildAttributeColumnCount());
	EXPECT_EQ(nullptr, w.GetChildAttributeObject(0, 0));
	EXPECT_TRUE(w.QueryFlag());
}

TEST(IAttributeFieldsTest, CreatableClassMakesObjectsByName)
{
	CTestWidget w;
	// Asking for the class registers it, so creating by name works even when this test runs alone.
	w.GetAttributeClass();
	IAttributeFields* obj = CAttributesManager::GetSingleton().CreateObject("CTestWidget");
	ASSERT_NE(nullptr, obj);
	// A new object comes without a count, so whoever keeps it has to take one.
	EXPECT_EQ(0, obj->GetRefCount());
	EXPECT_STREQ("CTestWidget", obj->GetAttributeClassName());
	obj->Release();
}
