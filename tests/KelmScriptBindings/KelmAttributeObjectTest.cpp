/*
 * Drives a script handle over a small reflected object and compares what Lua sees with the C++
 * members behind it. The sample class registers one accessor pair or function per field, and the
 * fixture publishes an instance as the Lua global obj. Tests pass Lua text to Run, which returns
 * an error text or "" on success, or read an expression with Get, then inspect the sample
 * directly. The fixture holds the sample's reference, so a test that releases it turns obj into a
 * dead handle and must also clear the pointer.
 */
#include "ScriptApiTestState.h"

#include "core/AttributeClass.h"
#include "core/IAttributeFields.h"
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "KelmScriptBindings/KelmScriptingGlobal.h"
#include "math/DVector3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <gmock/gmock.h>

#include <thread>
#include <vector>

using namespace ScriptApiTest;
using namespace KelmEngine;
using KelmScripting::KelmAttributeObject;
using ::testing::HasSubstr;

namespace
{
/** A reflected object with one field of each kind the handle converts. */
class CFieldsSample : public IAttributeFields
{
public:
	const char* GetAttributeClassName() override { return "CFieldsSample"; }
	int InstallFields(CAttributeClass* c, bool o) override
	{
		typedef CFieldsSample S;
		// The base class installs its fields too, so tests look up a field's index by name and do
		// not assume that the sample's own fields start at 0.
		IAttributeFields::InstallFields(c, o);
		c->AddField("Count", FieldType_Int, [](S* s, int v) { s->count = v; return 0; }, [](S* s, int* v) { *v = s->count; return 0; }, nullptr, nullptr, o);
		c->AddField("On", FieldType_Bool, [](S* s, bool v) { s->on = v; return 0; }, [](S* s, bool* v) { *v = s->on; return 0; }, nullptr, nullptr, o);
		// The schema text is where the listing test gets its type name "float" and its limits 0
		// and 10. Fields registered with a null schema report no type name and leave the caller's
		// default limits in place.
		c->AddField("Speed", FieldType_Float, [](S* s, float v) { s->speed = v; return 0; }, [](S* s, float* v) { *v = s->speed; return 0; }, ":float{0,10}", nullptr, o);
		// The getter lends a pointer into the string member, which holds good only until the text
		// is next changed. The setter turns null into an empty string, since a std::string cannot
		// be assigned from null.
		c->AddField("Text", FieldType_String, [](S* s, const char* v) { s->text = v ? v : ""; return 0; }, [](S* s, const char** v) { *v = s->text.c_str(); return 0; }, nullptr, nullptr, o);
		c->AddField("Size", FieldType_Vector2, [](S* s, Vector2 v) { s->size = v; return 0; }, [](S* s, Vector2* v) { *v = s->size; return 0; }, nullptr, nullptr, o);
		c->AddField("Pos", FieldType_Vector3, [](S* s, Vector3 v) { s->pos = v; return 0; }, [](S* s, Vector3* v) { *v = s->pos; return 0; }, nullptr, nullptr, o);
		c->AddField("Rot", FieldType_Quaternion, [](S* s, Quaternion v) { s->rot = v; return 0; }, [](S* s, Quaternion* v) { *v = s->rot; return 0; }, nullptr, nullptr, o);
		c->AddField("World", FieldType_DVector3, [](S* s, DVector3 v) { s->world = v; return 0; }, [](S* s, DVector3* v) { *v = s->world; return 0; }, nullptr, nullptr, o);
		c->AddField("Mat", FieldType_Matrix4, [](S* s, const Matrix4& v) { s->mat = v; return 0; }, [](S* s, Matrix4* v) { *v = s->mat; return 0; }, nullptr, nullptr, o);
		// A null setter makes the field read-only, and the getter's -1 stands for failure, which a
		// script sees as nil.
		c->AddField("Fail", FieldType_Int, nullptr, [](S*, int*) { return -1; }, nullptr, nullptr, o);
		// A void field has a function in the setter's place and no getter. CallField runs it, and
		// the counter shows how often.
		c->AddField("Poke", FieldType_void, [](S* s) { ++s->pokes; return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}

	int count = 3;
	bool on = false;
	float speed = 1.5f;
	std::string text = "hello";
	Vector2 size{1.f, 2.f};
	Vector3 pos{1.f, 2.f, 3.f};
	Quaternion rot{0.f, 0.f, 0.f, 1.f};
	DVector3 world{0.0, 0.0, 0.0};
	Matrix4 mat = Matrix4::IDENTITY;
	int pokes = 0;
};

class AttributeObjectTest : public ScriptTest
{
protected:
	void SetUp() override
	{
		ScriptTest::SetUp();
		sample = new CFieldsSample();
		// This reference belongs to the fixture. The handle does not keep the object alive, as the
		// tests that release it early show.
		sample->addref();
		luabind::globals(L)["obj"] = KelmAttributeObject(sample);
	}
	void TearDown() override
	{
		// A test that drops the reference itself sets the pointer to null, which prevents a second
		// Release here.
		if (sample)
			sample->Release();
		ScriptTest::TearDown();
	}
	CFieldsSample* sample = nullptr;
};

TEST_F(AttributeObjectTest, RuntimeFieldsReadAndWrite)
{
	ASSERT_EQ("", Run("rt = QEL.GetAttributeObject()"));
	// The default's type does not matter here: HostPort is held as text, so it is compared as a
	// string.
	EXPECT_EQ("60001", Get<std::string>("rt:GetField('HostPort', '')"));
	EXPECT_EQ("127.0.0.1", Get<std::string>("rt:GetField('HostIP')"));
	EXPECT_EQ(34, Get<int>("rt:GetClassID()"));
	// Written through the handle and read through the C++ getter, which proves that the value
	// reached the runtime itself.
	ASSERT_EQ("", Run("rt:SetField('LogLevel', 4)"));
	EXPECT_EQ(4, runtime->GetLogLevel());
	// a runtime state's own fields, through its handle
	EXPECT_EQ(500, Get<int>("__rts__:GetField('MsgQueueSize', 0)"));
	ASSERT_EQ("", Run("__rts__:SetField('MsgQueueSize', 20)"));
	EXPECT_EQ(20, main->GetMsgQueueSize());
}

// A handle over an engine object of the main thread refuses every entry on
// another thread (its fields included) and changes nothing; a handle over the
// script runtime, which states on every thread share under its lock, does not.
TEST_F(AttributeObjectTest, HandlesOfMainThreadObjectsRefuseOtherThreads)
{
	ASSERT_EQ("", Run("rt = QEL.GetAttributeObject()"));
	// Each pair holds a script and the error it must raise. The message names the method called,
	// so an error from some other cause does not pass.
	const char* const cases[][2] = {
		{"obj:SetField('Count', 9)", "KelmAttributeObject.SetField: main thread only"},
		{"obj:GetField('Count', 0)", "KelmAttributeObject.GetField: main thread only"},
		{"obj:GetField('Text')", "KelmAttributeObject.GetField: main thread only"},
		{"obj:CallField('Poke')", "KelmAttributeObject.CallField: main thread only"},
		{"obj:GetFieldNum()", "KelmAttributeObject.GetFieldNum: main thread only"},
		{"obj:IsValid()", "KelmAttributeObject.IsValid: main thread only"},
		{"obj:GetAttributeObject()", "KelmAttributeObject.GetAttributeObject: main thread only"},
		{"obj:AddDynamicField('extra', 1)", "KelmAttributeObject.AddDynamicField: main thread only"},
		{"obj:SetDynamicField('extra', 2)", "KelmAttributeObject.SetDynamicField: main thread only"},
		{"obj:GetChild('x')", "KelmAttributeObject.GetChild: main thread only"},
	};
	std::vector<std::string> errors;
	std::string runtimeField;
	// The main thread stays out of the Lua state until join returns, because a Lua state must not
	// be used by two threads at once. Joining also makes the collected results visible here.
	std::thread other([&] {
		for (const auto& c : cases)
			errors.push_back(Run(c[0]));
		runtimeField = Run("assert(rt:GetField('HostIP') == '127.0.0.1' and rt:IsValid())");
	});
	other.join();
	ASSERT_EQ(errors.size(), std::size(cases));
	for (std::size_t i = 0; i < errors.size(); ++i)
		EXPECT_THAT(errors[i], HasSubstr(cases[i][1])) << cases[i][0];
	EXPECT_EQ("", runtimeField);
	// The refused SetField would have stored 9 and the refused CallField would have raised pokes
	// to 1, so the starting values prove that neither took effect.
	EXPECT_EQ(3, sample->count);
	EXPECT_EQ(0, sample->pokes);
	// on the main thread the same handle works
	EXPECT_EQ(3, Get<int>("obj:GetField('Count', 0)"));
}

TEST_F(AttributeObjectTest, ScalarFieldsConvertByType)
{
	EXPECT_EQ(3, Get<int>("obj:GetField('Count', 0)"));
	EXPECT_EQ("hello", Get<std::string>("obj:GetField('Text')"));
	// A number written to an int field loses its fraction: 9.7 is stored as 9, not rounded to 10.
	ASSERT_EQ("", Run("obj:SetField('Count', 9.7); obj:SetField('On', true); obj:SetField('Speed', 2.25); obj:SetField('Text', 'bye')"));
	EXPECT_EQ(9, sample->count);
	EXPECT_TRUE(sample->on);
	EXPECT_FLOAT_EQ(2.25f, sample->speed);
	EXPECT_EQ("bye", sample->text);
	// a boolean for an int field is a script error; a string is ignored
	EXPECT_THAT(Run("obj:SetField('Count', true)"), HasSubstr("Count"));
	ASSERT_EQ("", Run("obj:SetField('Count', 'x'); obj:SetField('Nope', 1)"));
	EXPECT_EQ(9, sample->count);
	// missing fields and failing getters
	EXPECT_EQ(7, Get<int>("obj:GetField('Nope', 7)"));
	// With no default given, a missing field and a getter that fails both come back as nil.
	EXPECT_TRUE(Get<bool>("obj:GetField('Nope') == nil and obj:GetField('Fail') == nil"));
	// Calling Count, which is not a void field, raises no error and runs nothing, so pokes stays
	// at 1.
	ASSERT_EQ("", Run("obj:CallField('Poke'); obj:CallField('Count')"));
	EXPECT_EQ(1, sample->pokes);
}

TEST_F(AttributeObjectTest, VectorFieldsFillTheDefaultInPlace)
{
	// The default table is filled and returned, not copied: items 1 to 3 take the vector, while
	// item 4 and the named key stay as they were.
	ASSERT_EQ("", Run("d = {9, 9, 9, 9, extra = 'k'}; r = obj:GetField('Pos', d)"));
	EXPECT_TRUE(Get<bool>("r == d and d[1] == 1 and d[2] == 2 and d[3] == 3 and d[4] == 9 and d.extra == 'k'"));
	EXPECT_TRUE(Get<bool>("#obj:GetField('Mat') == 16 and obj:GetField('Rot')[4] == 1"));
	// Surplus numbers are dropped, so Size takes 5 and 6 from {5, 6, 7}. Items that are not
	// numbers are passed over without using up a component: {4, 'skip', 5, 6} gives x=4, y=5, z=6.
	// The World value needs doubles, since floats near 1e10 are 1024 apart and would lose the 0.5.
	ASSERT_EQ("", Run("obj:SetField('Size', {5, 6, 7}); obj:SetField('Rot', {0.1, 0.2, 0.3, 0.9})"
					  "obj:SetField('World', {1e10 + 0.5, 2, 3}); obj:SetField('Pos', {4, 'skip', 5, 6})"));
	EXPECT_FLOAT_EQ(5.f, sample->size.x);
	EXPECT_FLOAT_EQ(6.f, sample->size.y);
	EXPECT_FLOAT_EQ(0.9f, sample->rot.w);
	EXPECT_DOUBLE_EQ(1e10 + 0.5, sample->world.x);
	EXPECT_FLOAT_EQ(6.f, sample->pos.z);
	// Twelve numbers are read as four rows of three, so 4 lands in m[1][0]. The fourth column is
	// filled with 0, 0, 0, 1.
	ASSERT_EQ("", Run("obj:SetField('Mat', {1,2,3, 4,5,6, 7,8,9, 10,11,12})"));
	EXPECT_FLOAT_EQ(4.f, sample->mat.m[1][0]);
	EXPECT_FLOAT_EQ(0.f, sample->mat.m[2][3]);
	EXPECT_FLOAT_EQ(1.f, sample->mat.m[3][3]);
	// An empty table resets the matrix to identity; the 4 stored in m[1][0] above is gone.
	ASSERT_EQ("", Run("obj:SetField('Mat', {})"));
	EXPECT_FLOAT_EQ(1.f, sample->mat.m[1][1]);
	EXPECT_FLOAT_EQ(0.f, sample->mat.m[1][0]);
}

TEST_F(AttributeObjectTest, FieldListing)
{
	ASSERT_EQ("", Run("i = obj:GetFieldIndex('Speed')"));
	EXPECT_EQ("Speed", Get<std::string>("obj:GetFieldName(i)"));
	EXPECT_EQ("float", Get<std::string>("obj:GetFieldType(i)"));
	EXPECT_EQ("", Get<std::string>("obj:GetFieldType(obj:GetFieldIndex('Mat'))"));
	// Count has no schema, so the limits passed in, -1 and -2, come back unchanged.
	ASSERT_EQ("", Run("lo, hi = obj:GetSchematicsMinMax(i, -1, -2); dlo, dhi = obj:GetSchematicsMinMax(obj:GetFieldIndex('Count'), -1, -2)"));
	EXPECT_TRUE(Get<bool>("lo == 0 and hi == 10 and dlo == -1 and dhi == -2"));
	EXPECT_TRUE(Get<bool>("obj:IsFieldReadOnly(obj:GetFieldIndex('Fail')) and not obj:IsFieldReadOnly(i)"));
	EXPECT_EQ("CFieldsSample", Get<std::string>("obj:GetClassName()"));
}

TEST_F(AttributeObjectTest, DynamicFields)
{
	// The result tells what happened: 1 for a field that was added, 0 for a new value in an
	// existing one, even of another type, and 2 further down for a removal by nil. Removing a
	// field that is not there gives 0.
	EXPECT_EQ(1, Get<int>("obj:SetDynamicField('d', 'text')"));
	EXPECT_EQ(0, Get<int>("obj:SetDynamicField('d', 5)"));
	EXPECT_EQ(5, Get<int>("obj:GetDynamicField('d', 0)"));
	EXPECT_EQ(1, Get<int>("obj:GetFieldKeyNums('d')"));
	EXPECT_EQ(0, Get<int>("obj:GetFieldKeyNums('missing')"));
	// A number in place of the name is a zero-based index; d is the sole dynamic field, so it is
	// index 0.
	EXPECT_EQ(0, Get<int>("obj:SetDynamicField(0, 'by index')"));
	EXPECT_EQ("by index", Get<std::string>("obj:GetDynamicField(0, 0)"));
	EXPECT_EQ(2, Get<int>("obj:SetDynamicField('d', nil)"));
	EXPECT_EQ(0, Get<int>("obj:SetDynamicField('d', nil)"));
	EXPECT_EQ(0, Get<int>("obj:GetDynamicFieldCount()"));
	// an animated vector takes a key at the object's time
	ASSERT_EQ("", Run("obj:AddDynamicField('anim', 25)"));
	// The first write adds a key and returns 1. The second falls on the same time, so it replaces
	// that key and returns 0, leaving {4, 5, 6} at key 0.
	EXPECT_EQ(1, Get<int>("obj:SetDynamicField('anim', {1, 2, 3})"));
	EXPECT_EQ(0, Get<int>("obj:SetDynamicField('anim', {4, 5, 6})"));
	EXPECT_TRUE(Get<bool>("obj:GetFieldKeyValue('anim', 0, {})[3] == 6 and obj:GetDynamicField('anim', {})[1] == 4"));
}

TEST_F(AttributeObjectTest, EmptyAndDeadHandlesGiveEmptyResults)
{
	ASSERT_EQ("", Run("e = KelmAttributeObject()"));
	EXPECT_TRUE(Get<bool>("not e:IsValid() and e:GetClassID() == -1 and e:GetFieldIndex('x') == -1 and e:IsFieldReadOnly(0)"));
	EXPECT_TRUE(Get<bool>("e:GetField('x', 'd') == 'd' and e:GetField('x') == nil and e:SetDynamicField('x', 1) == -1"));
	EXPECT_TRUE(Get<bool>("not e:GetChildAt(0):IsValid() and not e:AddChild(obj)"));
	// Dropping the last reference destroys the sample while obj still exists in Lua. From then on
	// obj equals an empty handle, reads give the default, and writes and calls pass without an
	// error.
	sample->Release();
	sample = nullptr;
	EXPECT_TRUE(Get<bool>("not obj:IsValid() and obj:equals(e) and obj:GetField('Count', -5) == -5"));
	ASSERT_EQ("", Run("obj:SetField('Count', 1); obj:CallField('Poke')"));
}

TEST_F(AttributeObjectTest, SelectedObjectFieldsFromNativeCode)
{
	int value = 0;
	// The two native calls below name no object; they act on the one selected here and pass the
	// value through a pointer, which must point to the field's C++ type, an int for Count.
	ASSERT_EQ("", Run("KelmGlobal.SelectAttributeObject(obj)"));
	EXPECT_TRUE(KelmGlobal_GetFieldCData("Count", &value));
	EXPECT_EQ(3, value);
	value = 11;
	EXPECT_TRUE(KelmGlobal_SetFieldCData("Count", &value));
	EXPECT_EQ(11, sample->count);
	EXPECT_FALSE(KelmGlobal_SetFieldCData("Nope", &value));
	sample->Release();
	sample = nullptr;
	// Selecting does not keep the object alive, so once it is released a write reports failure.
	EXPECT_FALSE(KelmGlobal_SetFieldCData("Count", &value));
}
} // namespace
