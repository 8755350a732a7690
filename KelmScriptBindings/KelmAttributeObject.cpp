/*
 * Lets scripts and native code read and write an engine object's fields, dynamic fields and
 * children through a weak handle. A field is looked up by name in the handle's attribute class,
 * and its type code then selects the conversion: PushField reads for Lua and SetFieldAt writes,
 * while dynamic fields go through CVariable helpers. Methods whose names end in Push leave their
 * result on the Lua stack instead of returning it. Register wraps the bound methods in
 * OnOwnerThread, which refuses main-thread objects on other threads and runs calls on the shared
 * runtime objects under one mutex. The two pushers must be set before the object queries can give
 * anything but nil.
 */
#include "KelmScriptBindings/KelmAttributeObject.h"
#include "core/AttributeClassIds.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/DynamicAttributeField.h"
#include "core/IAttributeFields.h"
#include "core/Variable.h"
#include "KelmScriptBindings/luabind/luabind.hpp"
#include "math/DVector3.h"
#include "math/Matrix4.h"
#include "math/Quaternion.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "math/Vector4.h"
#include "qel/runtime/QELRuntimeState.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

using namespace KelmEngine;

namespace KelmScripting
{
namespace
{
// Sixteen is the size of a full 4 x 4 matrix, the largest value a table can carry. Callers of
// ReadTableNumbers size their buffers with it.
constexpr int MaxTableNumbers = 16;

/** The numbers of the table at index, in traversal order, at most 16. */
int ReadTableNumbers(lua_State* L, int index, double* out)
{
	// A relative index such as -1 would point elsewhere once the key is pushed, so it is made
	// absolute first.
	index = luabind::detail::absolute_index(L, index);
	int count = 0;
	lua_pushnil(L);
	while (lua_next(L, index) != 0)
	{
		// Tests the exact type, so a numeric string is not counted: {1, "2", 3} gives a count of
		// 2. Calling lua_tonumber on values only, and not on keys, also keeps lua_next working,
		// since converting a key in place would confuse it.
		if (lua_type(L, -1) == LUA_TNUMBER && count < MaxTableNumbers)
			out[count++] = lua_tonumber(L, -1);
		// Drops the value and keeps the key, which the next lua_next needs. Numbers past the
		// sixteenth are skipped but still popped, so the stack ends as it began.
		lua_pop(L, 1);
	}
	return count;
}

/** Sets t[1..n] of the table at index. */
void FillTable(lua_State* L, int index, const double* values, int n)
{
	// Needed for callers that pass -1: the push in the loop would shift what a relative index
	// means.
	index = luabind::detail::absolute_index(L, index);
	for (int i = 0; i < n; ++i)
	{
		lua_pushnumber(L, values[i]);
		// Lua arrays start at 1, so values[0] goes to t[1]. The raw set pops the number and runs
		// no metamethods. Entries past n keep their old content.
		lua_rawseti(L, index, i + 1);
	}
}

/** Fills the table held by `table` (raising the Lua indexing error when it is
 * not one) and returns it. */
luabind::object FillObject(const luabind::object& table, const double* values, int n)
{
	lua_State* L = table.interpreter();
	table.push(L);
	const int top = lua_gettop(L);
	if (!lua_istable(L, top))
	{
		// The pushed value is taken off before the throw, so the stack is balanced on this path
		// too.
		lua_pop(L, 1);
		throw luabind::error("attempt to index a non-table value as the default of a vector field");
	}
	FillTable(L, top, values, n);
	lua_pop(L, 1);
	// This is the caller's own table, now filled in place, and not a new one.
	return table;
}

template <class T>
luabind::object Value(lua_State* L, const T& v)
{
	return luabind::object(L, v);
}

/** Number of components of a vector-like field, 0 for other types. */
int ComponentCount(int type)
{
	// Matrix4 falls under 0, so GetValueField and SetValueField leave matrix fields alone. Both
	// must test for 0 before they use the count as a divisor.
	switch (type)
	{
	case FieldType_Vector2: return 2;
	case FieldType_Vector3:
	case FieldType_DVector3: return 3;
	case FieldType_Vector4:
	case FieldType_Quaternion: return 4;
	default: return 0;
	}
}

/** Reads a vector, quaternion or matrix field into doubles; -1 when the
 * type is not one of those, else the component count (status in *status). */
int ReadComposite(const CAttributeField* f, IAttributeFields* obj, double* out, int* status)
{
	*status = 0;
	// Each case presets its local, zeros for vectors and the identity for quaternions and
	// matrices, so a getter that fails without writing still leaves defined numbers in out. The
	// buffer must hold 16 doubles for the matrix case.
	switch (f->m_type)
	{
	case FieldType_Vector2:
	{
		Vector2 v(0.f, 0.f);
		*status = f->Get(obj, &v);
		out[0] = v.x, out[1] = v.y;
		return 2;
	}
	case FieldType_Vector3:
	{
		Vector3 v(0.f, 0.f, 0.f);
		*status = f->Get(obj, &v);
		out[0] = v.x, out[1] = v.y, out[2] = v.z;
		return 3;
	}
	case FieldType_Vector4:
	{
		Vector4 v(0.f, 0.f, 0.f, 0.f);
		*status = f->Get(obj, &v);
		out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w;
		return 4;
	}
	case FieldType_Quaternion:
	{
		Quaternion q(0.f, 0.f, 0.f, 1.f);
		*status = f->Get(obj, &q);
		out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
		return 4;
	}
	case FieldType_DVector3:
	{
		DVector3 v(0.0, 0.0, 0.0);
		*status = f->Get(obj, &v);
		out[0] = v.x, out[1] = v.y, out[2] = v.z;
		return 3;
	}
	case FieldType_Matrix4:
	{
		Matrix4 m = Matrix4::IDENTITY;
		*status = f->Get(obj, &m);
		// Row by row: m[1][2] goes to out[6]. SetFromNumbers reads sixteen numbers in the same
		// order, so a matrix read into a table can be written back.
		for (int r = 0; r < 4; ++r)
			for (int c = 0; c < 4; ++c)
				out[r * 4 + c] = m.m[r][c];
		return 16;
	}
	default: return -1;
	}
}

/** The binding layer's cast of a scalar: a number where a number is needed,
 * a boolean where a boolean is. Anything else is a script error. */
double CastNumber(lua_State* L, int index, const char* field)
{
	// SetFieldAt sends booleans as well as numbers here, so true given to an integer field raises
	// an error and is not stored as 1.
	if (lua_type(L, index) != LUA_TNUMBER)
		throw luabind::cast_failed(std::string("SetField: field '") + field + "' needs a number, got " + lua_typename(L, lua_type(L, index)));
	return lua_tonumber(L, index);
}

bool CastBool(lua_State* L, int index, const char* field)
{
	// Lua counts the number 0 as true, so converting it would turn a boolean field on. A number is
	// refused instead.
	if (lua_type(L, index) != LUA_TBOOLEAN)
		throw luabind::cast_failed(std::string("SetField: field '") + field + "' needs a boolean, got " + lua_typename(L, lua_type(L, index)));
	return lua_toboolean(L, index) != 0;
}

void SetFromNumbers(const CAttributeField* f, IAttributeFields* obj, const double* n, int count)
{
	// Narrows to float for every case but DVector3. Each case tests count before it calls F,
	// because the entries of n past count are not set.
	auto F = [&](int i) { return (float)n[i]; };
	switch (f->m_type)
	{
	case FieldType_Float_Float:
		// Extra numbers up to four are accepted and dropped: {1, 2, 3} stores 1 and 2. Any other
		// count leaves the field as it was.
		if (count >= 2 && count <= 4)
			f->Set<float, float>(obj, F(0), F(1));
		break;
	case FieldType_Float_Float_Float:
		if (count >= 3 && count <= 4)
			f->Set<float, float, float>(obj, F(0), F(1), F(2));
		break;
	case FieldType_Float_Float_Float_Float:
		if (count == 4)
			f->Set<float, float, float, float>(obj, F(0), F(1), F(2), F(3));
		break;
	case FieldType_Vector2:
		if (count >= 2 && count <= 4)
			f->Set<Vector2>(obj, Vector2(F(0), F(1)));
		break;
	case FieldType_Vector3:
		if (count >= 3 && count <= 4)
			f->Set<Vector3>(obj, Vector3(F(0), F(1), F(2)));
		break;
	case FieldType_Vector4:
		// Four components need exactly four numbers; with three the vector is left unchanged and
		// no default is supplied for the last one.
		if (count == 4)
			f->Set<Vector4>(obj, Vector4(F(0), F(1), F(2), F(3)));
		break;
	case FieldType_Quaternion:
		if (count == 4)
			f->Set<Quaternion>(obj, Quaternion(F(0), F(1), F(2), F(3)));
		break;
	case FieldType_DVector3:
		// Takes n directly to keep double precision, which F would lose.
		if (count == 3)
			f->Set<DVector3>(obj, DVector3(n[0], n[1], n[2]));
		break;
	case FieldType_Matrix4:
	{
		// Unlike the vector cases, a table of the wrong size still writes: any count other than 16
		// or 12 stores the identity.
		Matrix4 m = Matrix4::IDENTITY;
		if (count == 16)
		{
			for (int r = 0; r < 4; ++r)
				for (int c = 0; c < 4; ++c)
					m.m[r][c] = F(r * 4 + c);
		}
		else if (count == 12)
		{
			// Twelve numbers are four rows of three, with 0, 0, 0, 1 put in the last column. For r
			// = 3 and c = 1 the source is n[10], which goes to m[3][1]. The layout is not
			// transposed, unlike that of KelmParamBlock::SetMatrix43.
			for (int r = 0; r < 4; ++r)
			{
				for (int c = 0; c < 3; ++c)
					m.m[r][c] = F(r * 3 + c);
				m.m[r][3] = r == 3 ? 1.f : 0.f;
			}
		}
		f->Set<const Matrix4&>(obj, m);
		break;
	}
	default: break;
	}
}

/** The value of a dynamic field's variant; `def` when it has no Lua form. */
luabind::object VariantToLua(IAttributeFields* obj, CVariable& var, const luabind::object& def)
{
	// The state comes from the default value, so def has to be bound to a Lua state even when the
	// field has a value of its own.
	lua_State* L = def.interpreter();
	if (!var.IsAnimated())
	{
		switch (var.GetType())
		{
		case FieldType_Int: return Value(L, var.ToInt());
		case FieldType_Bool: return Value(L, var.ToBool());
		case FieldType_Float:
		case FieldType_Double: return Value(L, var.ToDouble());
		case FieldType_String: return Value(L, var.ToString());
		case FieldType_DWORD: return Value(L, var.ToUInt());
		default: return def;
		}
	}
	// An animated variant has no single value; it is evaluated at the object's current time.
	const int time = obj->GetTime();
	switch (var.GetType())
	{
	case FieldType_Animated_Float:
	{
		float v = 0.f;
		if (var.GetValueByTime(time, v))
			return Value(L, v);
		return def;
	}
	case FieldType_Animated_Vector3:
	{
		Vector3 v(0.f, 0.f, 0.f);
		if (!var.GetValueByTime(time, v))
			return def;
		const double n[3] = {v.x, v.y, v.z};
		// The result is written into the caller's default table. A default that is not a table
		// raises an error here, although a plain variant of another type would just return it.
		return FillObject(def, n, 3);
	}
	case FieldType_Animated_Quaternion:
	{
		Quaternion q(0.f, 0.f, 0.f, 1.f);
		if (!var.GetValueByTime(time, q))
			return def;
		const double n[4] = {q.x, q.y, q.z, q.w};
		return FillObject(def, n, 4);
	}
	default: return def;
	}
}

/** A plain variant for a boolean, number or string; false for other kinds. */
bool LuaToVariant(lua_State* L, int index, CVariable& out)
{
	switch (lua_type(L, index))
	{
	// The comparison turns Lua's int into a bool, so the variant is assigned a boolean and not an
	// integer.
	case LUA_TBOOLEAN: out = lua_toboolean(L, index) != 0; return true;
	// Every Lua number goes in as a double, including whole ones.
	case LUA_TNUMBER: out = (double)lua_tonumber(L, index); return true;
	case LUA_TSTRING:
	{
		std::size_t n = 0;
		const char* s = lua_tolstring(L, index, &n);
		// Built with the length, so text containing zero bytes is kept whole.
		out = std::string(s, n);
		return true;
	}
	default: return false;
	}
}

/** Keys a vector or quaternion table into an animated variant at the
 * object's time: 1 for a new key, 0 for an existing one; 1 when nothing fits. */
int SetAnimatedFromTable(IAttributeFields* obj, CVariable& var, lua_State* L, int index)
{
	double n[MaxTableNumbers];
	const int count = ReadTableNumbers(L, index, n);
	// Both the type and the exact count have to match; a vector table of four numbers is rejected,
	// not cut to three.
	const bool vec3 = var.GetType() == FieldType_Animated_Vector3 && count == 3;
	const bool quat = var.GetType() == FieldType_Animated_Quaternion && count == 4;
	if (!vec3 && !quat)
		return 1;
	bool existed = false;
	// Adds the key before giving it a value, which is why the mismatch test comes first: a
	// rejected table must not leave a new key behind.
	const int key = var.AddKey(obj->GetTime(), &existed);
	if (vec3)
		var.SetValue(key, Vector3((float)n[0], (float)n[1], (float)n[2]));
	else
		var.SetValue(key, Quaternion((float)n[0], (float)n[1], (float)n[2], (float)n[3]));
	return existed ? 0 : 1;
}

/** Pushes the object's value onto its own state; pops on scope exit. */
struct PushedValue
{
	lua_State* L;
	int index;
	explicit PushedValue(const luabind::object& o) : L(o.interpreter())
	{
		o.push(L);
		// An absolute index, so it stays right while other values are pushed above it.
		index = lua_gettop(L);
	}
	// Pops just the top entry, so whatever was pushed after this value must be gone before the
	// scope ends.
	~PushedValue() { lua_pop(L, 1); }
	int type() const { return lua_type(L, index); }
};
} // namespace

// ---------------------------------------------------------------------------
// construction and identity

KelmAttributeObject::KelmAttributeObject(IAttributeFields* obj) : KelmAttributeObject(obj, nullptr) {}

KelmAttributeObject::KelmAttributeObject(IAttributeFields* obj, CAttributeClass* cls)
{
	if (obj)
	{
		m_obj.reset(obj);
		// A class passed in takes precedence over the object's own. The handle then lists and
		// finds the fields of that class while it still reads and writes this object.
		m_class = cls ? cls : obj->GetAttributeClass();
		// Only the runtime and its states are shared with states on other threads.
		m_mainThreadObject = obj->GetAttributeClassID() != AttributeClassId::QELRuntime &&
			dynamic_cast<QEL::CQELRuntimeState*>(obj) == nullptr;
	}
}

std::recursive_mutex& KelmAttributeObject::SharedObjectMutex()
{
	// Recursive, so that a thread already inside one wrapped call can enter another without
	// blocking on itself.
	static std::recursive_mutex s_mutex;
	return s_mutex;
}

void KelmAttributeObject::RequireOwnerThread(const char* entry) const
{
	// Uses a flag stored at construction and does not touch the object, so the test can run on a
	// foreign thread even while the main thread changes or destroys the object.
	if (m_mainThreadObject && !luabind::on_main_thread())
		throw std::runtime_error(std::string("KelmAttributeObject.") + entry + ": main thread only");
}

IAttributeFields* KelmAttributeObject::get() const { return m_obj.get(); }

// Only the objects are compared. Handles with different classes over one object are equal, and so
// are two dead handles.
bool KelmAttributeObject::equals(const KelmAttributeObject& other) const { return get() == other.get(); }

KelmAttributeObject KelmAttributeObject::GetAttributeObject() const
{
	IAttributeFields* obj = get();
	// Makes the new handle with the object's own class; a class given to this handle is not
	// carried over.
	return obj ? KelmAttributeObject(obj) : KelmAttributeObject();
}

int KelmAttributeObject::GetClassID() const
{
	CAttributeClass* c = GetClass();
	return c ? c->GetClassID() : -1;
}

const char* KelmAttributeObject::GetClassName() const
{
	CAttributeClass* c = GetClass();
	// Null is turned into "" so that callers can use the text without a test. The description is
	// treated alike.
	return c && c->GetClassName() ? c->GetClassName() : "";
}

const char* KelmAttributeObject::GetClassDescription() const
{
	CAttributeClass* c = GetClass();
	return c && c->GetClassDescription() ? c->GetClassDescription() : "";
}

void KelmAttributeObject::SetOrder(int order)
{
	// The order belongs to the class object and not to the handle, so other handles that use the
	// same class see the change.
	if (CAttributeClass* c = GetClass())
		c->SetOrder((Field_Order)order);
}

int KelmAttributeObject::GetOrder() const
{
	CAttributeClass* c = GetClass();
	return c ? (int)c->GetOrder() : 0;
}

// ---------------------------------------------------------------------------
// field listing

CAttributeField* KelmAttributeObject::FindField(const char* name) const
{
	CAttributeClass* c = GetClass();
	// The class alone decides the answer, so a field may be found although the object is gone.
	// Callers that read or write test get() as well.
	return (c && name) ? c->GetField(name) : nullptr;
}

CAttributeField* KelmAttributeObject::FieldAt(int index) const
{
	CAttributeClass* c = GetClass();
	return c ? c->GetField(index) : nullptr;
}

int KelmAttributeObject::GetFieldNum() const
{
	CAttributeClass* c = GetClass();
	return c ? c->GetFieldNum() : 0;
}

const char* KelmAttributeObject::GetFieldName(int index) const
{
	CAttributeField* f = FieldAt(index);
	return f ? f->GetFieldname().c_str() : "";
}

int KelmAttributeObject::GetFieldIndex(const char* name) const
{
	CAttributeClass* c = GetClass();
	return (c && name) ? c->GetFieldIndex(name) : -1;
}

const char* KelmAttributeObject::GetFieldType(int index) const
{
	CAttributeField* f = FieldAt(index);
	// Matrix fields report the same empty type as a missing field.
	if (!f || f->m_type == FieldType_Matrix4)
		return "";
	const char* t = f->GetTypeAsString();
	return t ? t : "";
}

bool KelmAttributeObject::IsFieldReadOnly(int index) const
{
	CAttributeField* f = FieldAt(index);
	// An index without a field counts as read-only, so a caller that tests this first will not try
	// to write it.
	return !f || f->m_setter == nullptr;
}

const char* KelmAttributeObject::GetFieldSchematics(int index) const
{
	CAttributeField* f = FieldAt(index);
	return f ? f->m_sSchematics.c_str() : "";
}

const char* KelmAttributeObject::GetSchematicsType(int index) const
{
	CAttributeField* f = FieldAt(index);
	return f ? f->GetSchematicsType() : "";
}

void KelmAttributeObject::GetSchematicsMinMax(int index, float defaultMin, float defaultMax, float* outMin, float* outMax) const
{
	*outMin = defaultMin;
	*outMax = defaultMax;
	CAttributeField* f = FieldAt(index);
	// Separate locals, so a lookup that fails halfway cannot disturb the defaults already stored
	// in the outputs.
	float lo = 0.f, hi = 0.f;
	if (f && f->GetSchematicsMinMax(lo, hi))
	{
		*outMin = lo;
		*outMax = hi;
	}
}

// ---------------------------------------------------------------------------
// field access

luabind::object KelmAttributeObject::GetField(const char* name, const luabind::object& defaultValue) const
{
	IAttributeFields* obj = get();
	// Looks in m_class, which may differ from the object's own class; the static overload below
	// uses the object's.
	return obj ? GetFieldOf(obj, m_class, name, defaultValue) : defaultValue;
}

luabind::object KelmAttributeObject::GetFieldOf(IAttributeFields* obj, const char* name, const luabind::object& defaultValue)
{
	return obj ? GetFieldOf(obj, obj->GetAttributeClass(), name, defaultValue) : defaultValue;
}

// Every path that returns leaves exactly one new value on L. A defIndex of 0 means that no default
// was given; then a missing field, an unsupported type or a failing getter gives nil. Otherwise
// defIndex is the stack position of the default.
void KelmAttributeObject::PushField(IAttributeFields* obj, CAttributeClass* cls, const char* name, lua_State* L, int defIndex)
{
	CAttributeField* f = (obj && cls && name) ? cls->GetField(name) : nullptr;
	auto pushEmpty = [&] {
		if (defIndex)
			lua_pushvalue(L, defIndex);
		else
			lua_pushnil(L);
	};
	// A field that has no getter is treated like a missing one.
	if (!f || !f->m_getter)
		return pushEmpty();
	int status = 0;
	switch (f->m_type)
	{
	case FieldType_Int:
	case FieldType_Enum:
	{
		int v = 0;
		status = f->Get(obj, &v);
		lua_pushnumber(L, v);
		break;
	}
	case FieldType_Bool:
	{
		bool v = false;
		status = f->Get(obj, &v);
		lua_pushboolean(L, v);
		break;
	}
	case FieldType_Float:
	{
		float v = 0.f;
		status = f->Get(obj, &v);
		lua_pushnumber(L, v);
		break;
	}
	case FieldType_Double:
	{
		double v = 0.0;
		status = f->Get(obj, &v);
		lua_pushnumber(L, v);
		break;
	}
	case FieldType_DWORD:
	{
		uint32_t v = 0;
		status = f->Get(obj, &v);
		// Goes out as a number and not as a signed int, so values above 2147483647 stay positive.
		lua_pushnumber(L, v);
		break;
	}
	case FieldType_String:
	{
		const char* v = nullptr;
		status = f->Get(obj, &v);
		// A null text gives nil even when the caller supplied a default.
		if (v)
			lua_pushstring(L, v);
		else
			lua_pushnil(L);
		break;
	}
	default:
	{
		double n[16];
		const int count = ReadComposite(f, obj, n, &status);
		// The type has no Lua form, and nothing has been pushed yet, so the default or nil can
		// still be the single result.
		if (count < 0)
			return pushEmpty();
		if (!defIndex)
		{
			if (status < 0)
				return lua_pushnil(L);
			lua_createtable(L, count, 0);
			// The new table is on top; FillTable turns -1 into an absolute index before it pushes.
			FillTable(L, -1, n, count);
			return;
		}
		// Vector and matrix reads with a default write into that table and return it, so a script
		// can pass one table again and again. The getter's status is not consulted in this form.
		if (!lua_istable(L, defIndex))
			throw luabind::error("attempt to index a non-table value as the default of a vector field");
		FillTable(L, defIndex, n, count);
		lua_pushvalue(L, defIndex);
		return;
	}
	}
	// the one-argument form reports a failing getter as nil
	if (!defIndex && status < 0)
	{
		// The value was pushed before the status was looked at, so it is replaced, which keeps the
		// result at one value.
		lua_pop(L, 1);
		lua_pushnil(L);
	}
}

luabind::object KelmAttributeObject::GetFieldOf(IAttributeFields* obj, CAttributeClass* cls, const char* name, const luabind::object& defaultValue)
{
	lua_State* L = defaultValue.interpreter();
	// Puts the stack back to this height on every exit, including the error that PushField can
	// throw.
	luabind::detail::stack_restore restore{L, lua_gettop(L)};
	defaultValue.push(L);
	// The default was pushed just before, so the top index is its position.
	PushField(obj, cls, name, L, lua_gettop(L));
	// The object takes its own hold on the value before the restore drops the stack entry.
	return luabind::object(luabind::from_stack(L, -1));
}

luabind::object KelmAttributeObject::GetField1(lua_State* L, const char* name) const
{
	luabind::detail::stack_restore restore{L, lua_gettop(L)};
	PushField(get(), m_class, name, L, 0);
	return luabind::object(luabind::from_stack(L, -1));
}

void KelmAttributeObject::GetFieldPush(const char* name, LuaStackValue defaultValue) const
{
	// The field value stays on the stack as the call's result, which spares the detour through a
	// luabind object that GetField takes.
	PushField(get(), m_class, name, defaultValue.L, defaultValue.index);
}

void KelmAttributeObject::GetFieldPushOf(IAttributeFields* obj, const char* name, LuaStackValue defaultValue)
{
	// A null object is passed on with a null class, so the default is still pushed and the caller
	// finds its one result.
	PushField(obj, obj ? obj->GetAttributeClass() : nullptr, name, defaultValue.L, defaultValue.index);
}

void KelmAttributeObject::GetField1Push(lua_State* L, const char* name) const { PushField(get(), m_class, name, L, 0); }

void KelmAttributeObject::SetField(const char* name, const luabind::object& value)
{
	if (IAttributeFields* obj = get())
		SetFieldOf(obj, m_class, name, value);
}

void KelmAttributeObject::SetFieldOf(IAttributeFields* obj, const char* name, const luabind::object& value)
{
	if (obj)
		SetFieldOf(obj, obj->GetAttributeClass(), name, value);
}

void KelmAttributeObject::SetFieldOf(IAttributeFields* obj, CAttributeClass* cls, const char* name, const luabind::object& value)
{
	if (!obj || !cls || !name)
		return;
	// Must stay in scope until SetFieldAt returns, because that function receives only a stack
	// position.
	PushedValue pushed(value);
	SetFieldAt(obj, cls, name, LuaStackValue{pushed.L, pushed.index});
}

void KelmAttributeObject::SetFieldOf(IAttributeFields* obj, const char* name, LuaStackValue value)
{
	if (obj)
		SetFieldAt(obj, obj->GetAttributeClass(), name, value);
}

void KelmAttributeObject::SetFieldAt(IAttributeFields* obj, CAttributeClass* cls, const char* name, LuaStackValue v)
{
	CAttributeField* f = (cls && name) ? cls->GetField(name) : nullptr;
	// An unknown or read-only field is ignored without an error; only a scalar of the wrong kind
	// raises one.
	if (!obj || !f || !f->m_setter)
		return;
	const int t = lua_type(v.L, v.index);
	// Booleans and numbers share this branch so that a mix-up of the two reaches the casts and
	// raises an error. A string given to a number field matches nothing below and is ignored.
	if (t == LUA_TBOOLEAN || t == LUA_TNUMBER)
	{
		switch (f->m_type)
		{
		case FieldType_Int:
		case FieldType_Enum: f->Set<int>(obj, luabind::detail::number_cast<int>(CastNumber(v.L, v.index, name))); break;
		case FieldType_Bool: f->Set<bool>(obj, CastBool(v.L, v.index, name)); break;
		case FieldType_Float: f->Set<float>(obj, (float)CastNumber(v.L, v.index, name)); break;
		case FieldType_Double: f->Set<double>(obj, CastNumber(v.L, v.index, name)); break;
		case FieldType_DWORD: f->Set<uint32_t>(obj, luabind::detail::number_cast<uint32_t>(CastNumber(v.L, v.index, name))); break;
		// A single number or boolean for a text, vector or matrix field changes nothing.
		default: break;
		}
	}
	else if (t == LUA_TSTRING)
	{
		// The text belongs to Lua and lasts while the value is on the stack, so a setter that
		// wants to keep it has to copy it.
		if (f->m_type == FieldType_String)
			f->Set<const char*>(obj, lua_tostring(v.L, v.index));
	}
	else if (t == LUA_TTABLE)
	{
		double n[MaxTableNumbers];
		const int count = ReadTableNumbers(v.L, v.index, n);
		// The count decides what happens: SetFromNumbers skips a vector with too few numbers but
		// resets a matrix to the identity.
		SetFromNumbers(f, obj, n, count);
	}
}

void KelmAttributeObject::CallField(const char* name)
{
	IAttributeFields* obj = get();
	CAttributeField* f = FindField(name);
	// A field of type void is an action: its setter is the function to run, and no value is
	// passed.
	if (obj && f && f->m_type == FieldType_void && f->m_setter)
		f->Call(obj);
}

bool KelmAttributeObject::ResetField(int index)
{
	IAttributeFields* obj = get();
	return obj ? obj->ResetField(index) != 0 : false;
}

bool KelmAttributeObject::InvokeEditor(int index, const char* parameters)
{
	IAttributeFields* obj = get();
	// The object receives "" in place of null parameters.
	return obj ? obj->InvokeEditor(index, parameters ? parameters : "") != 0 : false;
}

void KelmAttributeObject::PrintObject(const char*) {}

// ---------------------------------------------------------------------------
// dynamic fields

int KelmAttributeObject::GetDynamicFieldCount() const
{
	IAttributeFields* obj = get();
	return obj ? obj->GetDynamicFieldCount() : 0;
}

const char* KelmAttributeObject::GetDynamicFieldNameByIndex(int index) const
{
	IAttributeFields* obj = get();
	// A dead handle gives null here, not the "" that GetFieldName gives.
	return obj ? obj->GetDynamicFieldNameByIndex(index) : nullptr;
}

luabind::object KelmAttributeObject::GetDynamicField(const char* name, const luabind::object& defaultValue) const
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = (obj && name) ? obj->GetDynamicField(std::string(name)) : nullptr;
	// The default comes back in three cases: a dead handle, an unknown field, and a variant whose
	// type has no Lua form.
	return f ? VariantToLua(obj, f->GetValue(), defaultValue) : defaultValue;
}

luabind::object KelmAttributeObject::GetDynamicFieldByIndex(int index, const luabind::object& defaultValue) const
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = obj ? obj->GetDynamicField(index) : nullptr;
	return f ? VariantToLua(obj, f->GetValue(), defaultValue) : defaultValue;
}

int KelmAttributeObject::SetDynamicField(const char* name, const luabind::object& value)
{
	IAttributeFields* obj = get();
	// The result tells the cases apart: -1 for a dead handle, 0 for a null name or an unsupported
	// Lua type, and otherwise the answer of the object or of the keying helper.
	if (!obj)
		return -1;
	if (!name)
		return 0;
	PushedValue v(value);
	switch (v.type())
	{
	case LUA_TNIL: return obj->SetDynamicField(name, CVariable());
	case LUA_TBOOLEAN:
	case LUA_TNUMBER:
	case LUA_TSTRING:
	{
		CVariable var;
		// The result needs no test, since these three Lua types are the ones LuaToVariant accepts.
		LuaToVariant(v.L, v.index, var);
		return obj->SetDynamicField(name, var);
	}
	case LUA_TTABLE:
	{
		// A table can only key a field that exists already, because the animated type that decides
		// between vector and quaternion is taken from the field. Without the field the answer is
		// 0.
		CDynamicAttributeField* f = obj->GetDynamicField(std::string(name));
		return f ? SetAnimatedFromTable(obj, f->GetValue(), v.L, v.index) : 0;
	}
	default: return 0;
	}
}

int KelmAttributeObject::SetDynamicFieldByIndex(int index, const luabind::object& value)
{
	IAttributeFields* obj = get();
	if (!obj)
		return -1;
	// An index cannot name a new field, so a missing one ends the call with 0. By name, the
	// object's own SetDynamicField gets to decide.
	CDynamicAttributeField* f = obj->GetDynamicField(index);
	if (!f)
		return 0;
	PushedValue v(value);
	switch (v.type())
	{
	case LUA_TNIL: f->GetValue() = CVariable(); return 0;
	case LUA_TBOOLEAN:
	case LUA_TNUMBER:
	case LUA_TSTRING:
	{
		CVariable var;
		LuaToVariant(v.L, v.index, var);
		// Assigns over the field's variant directly, without going through the object's
		// SetDynamicField as the call by name does.
		f->GetValue() = var;
		return 0;
	}
	case LUA_TTABLE: return SetAnimatedFromTable(obj, f->GetValue(), v.L, v.index);
	default: return 0;
	}
}

int KelmAttributeObject::AddDynamicField(const char* name, int typeCode)
{
	IAttributeFields* obj = get();
	// Here -1 stands for a null name as well as for a dead handle.
	return (obj && name) ? obj->AddDynamicField(name, typeCode) : -1;
}

void KelmAttributeObject::RemoveAllDynamicFields()
{
	if (IAttributeFields* obj = get())
		obj->RemoveAllDynamicFields();
}

int KelmAttributeObject::GetFieldKeyNums(const char* name) const
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = (obj && name) ? obj->GetDynamicField(std::string(name)) : nullptr;
	return f ? f->GetValue().GetNumKeys() : 0;
}

void KelmAttributeObject::SetFieldKeyNums(const char* name, int count)
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = (obj && name) ? obj->GetDynamicField(std::string(name)) : nullptr;
	// Key counts and key times are changed on animated variants only; on a plain value the call
	// does nothing.
	if (f && f->GetValue().IsAnimated())
		f->GetValue().SetNumKeys(count);
}

int KelmAttributeObject::GetFieldKeyTime(const char* name, int key) const
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = (obj && name) ? obj->GetDynamicField(std::string(name)) : nullptr;
	// 0 is also a possible key time, so it does not prove that the key or the field is missing.
	return (f && f->GetValue().IsAnimated()) ? f->GetValue().GetTime(key) : 0;
}

void KelmAttributeObject::SetFieldKeyTime(const char* name, int key, int time)
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = (obj && name) ? obj->GetDynamicField(std::string(name)) : nullptr;
	if (f && f->GetValue().IsAnimated())
		f->GetValue().SetTime(key, time);
}

luabind::object KelmAttributeObject::GetFieldKeyValue(const char* name, int key, const luabind::object& defaultValue) const
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = (obj && name) ? obj->GetDynamicField(std::string(name)) : nullptr;
	if (!f)
		return defaultValue;
	CVariable& var = f->GetValue();
	// Reads the value stored at the key, where GetDynamicField evaluates at the object's time.
	// Plain variants have no case here and give the default.
	switch (var.GetType())
	{
	case FieldType_Animated_Float:
	{
		float v = 0.f;
		return var.GetValue(key, v) ? Value(defaultValue.interpreter(), v) : defaultValue;
	}
	case FieldType_Animated_Vector3:
	{
		Vector3 v(0.f, 0.f, 0.f);
		if (!var.GetValue(key, v))
			return defaultValue;
		const double n[3] = {v.x, v.y, v.z};
		// Fills and returns the caller's table, so the default must be a table for vector and
		// quaternion keys. A float key has no such need.
		return FillObject(defaultValue, n, 3);
	}
	case FieldType_Animated_Quaternion:
	{
		Quaternion q(0.f, 0.f, 0.f, 1.f);
		if (!var.GetValue(key, q))
			return defaultValue;
		const double n[4] = {q.x, q.y, q.z, q.w};
		return FillObject(defaultValue, n, 4);
	}
	default: return defaultValue;
	}
}

void KelmAttributeObject::SetFieldKeyValue(const char* name, int key, const luabind::object& value)
{
	IAttributeFields* obj = get();
	CDynamicAttributeField* f = (obj && name) ? obj->GetDynamicField(std::string(name)) : nullptr;
	if (!f)
		return;
	CVariable& var = f->GetValue();
	PushedValue v(value);
	if (v.type() == LUA_TNUMBER)
	{
		// The number is handed over as a double whatever the variant's type is; only tables are
		// matched against the type first.
		var.SetValue(key, (double)lua_tonumber(v.L, v.index));
	}
	else if (v.type() == LUA_TTABLE)
	{
		double n[MaxTableNumbers];
		const int count = ReadTableNumbers(v.L, v.index, n);
		// Three numbers fit only a vector and four only a quaternion. Any other pairing leaves the
		// key as it was.
		if (count == 3 && var.GetType() == FieldType_Animated_Vector3)
			var.SetValue(key, Vector3((float)n[0], (float)n[1], (float)n[2]));
		else if (count == 4 && var.GetType() == FieldType_Animated_Quaternion)
			var.SetValue(key, Quaternion((float)n[0], (float)n[1], (float)n[2], (float)n[3]));
	}
}

// ---------------------------------------------------------------------------
// children

KelmAttributeObject KelmAttributeObject::GetChild(const char* name) const
{
	IAttributeFields* obj = get();
	// A child that is not found arrives as null, and the constructor makes an empty handle of it,
	// so scripts test IsValid and not nil.
	return (obj && name) ? KelmAttributeObject(obj->GetChildAttributeObject(name)) : KelmAttributeObject();
}

// The forms without a column mean column 0.
KelmAttributeObject KelmAttributeObject::GetChildAt(int row) const { return GetChildAt2(row, 0); }

KelmAttributeObject KelmAttributeObject::GetChildAt2(int row, int column) const
{
	IAttributeFields* obj = get();
	return obj ? KelmAttributeObject(obj->GetChildAttributeObject(row, column)) : KelmAttributeObject();
}

int KelmAttributeObject::GetChildCount() const { return GetChildCount2(0); }

int KelmAttributeObject::GetChildCount2(int column) const
{
	IAttributeFields* obj = get();
	return obj ? obj->GetChildAttributeObjectCount(column) : 0;
}

int KelmAttributeObject::GetColumnCount() const
{
	IAttributeFields* obj = get();
	return obj ? obj->GetChildAttributeColumnCount() : 0;
}

bool KelmAttributeObject::AddChild(const KelmAttributeObject& child)
{
	IAttributeFields* obj = get();
	IAttributeFields* c = child.get();
	// Both handles must be alive; the child is passed as a plain pointer, and this handle keeps no
	// hold on it.
	return (obj && c) ? obj->AddChildAttributeObject(c, -1) : false;
}

// ---------------------------------------------------------------------------
// native-side accessors

const char* KelmAttributeObject::GetStringField(const char* name) const
{
	IAttributeFields* obj = get();
	CAttributeField* f = FindField(name);
	if (!obj || !f || f->m_type != FieldType_String || !f->m_getter)
		return nullptr;
	// Stays null when the getter writes nothing, so the result can be null even for a field that
	// exists. The text is the getter's own and is not copied here.
	const char* v = nullptr;
	f->Get(obj, &v);
	return v;
}

void KelmAttributeObject::SetStringField(const char* name, const char* text)
{
	IAttributeFields* obj = get();
	CAttributeField* f = FindField(name);
	if (obj && f && f->m_type == FieldType_String)
		f->Set<const char*>(obj, text);
}

double KelmAttributeObject::GetValueField(const char* name, int index) const
{
	IAttributeFields* obj = get();
	CAttributeField* f = FindField(name);
	if (!obj || !f || !f->m_getter)
		return 0.0;
	int status = 0;
	switch (f->m_type)
	{
	case FieldType_Int:
	case FieldType_Enum: { int v = 0; f->Get(obj, &v); return v; }
	case FieldType_Bool: { bool v = false; f->Get(obj, &v); return v ? 1.0 : 0.0; }
	case FieldType_Float: { float v = 0.f; f->Get(obj, &v); return v; }
	case FieldType_Double: { double v = 0.0; f->Get(obj, &v); return v; }
	case FieldType_DWORD: { uint32_t v = 0; f->Get(obj, &v); return v; }
	default: break;
	}
	const int count = ComponentCount(f->m_type);
	// Has to come before the modulo below. It also covers text and matrix fields, which read as 0.
	if (count == 0)
		return 0.0;
	double n[16];
	ReadComposite(f, obj, n, &status);
	// A negative index means the first component and a large one wraps round: index 4 of a
	// three-component vector reads 4 % 3 = 1, the y value.
	return n[(index < 0 ? 0 : index) % count];
}

void KelmAttributeObject::SetValueField(const char* name, int index, double value)
{
	IAttributeFields* obj = get();
	CAttributeField* f = FindField(name);
	if (!obj || !f || !f->m_setter)
		return;
	switch (f->m_type)
	{
	case FieldType_Int:
	case FieldType_Enum: f->Set<int>(obj, luabind::detail::number_cast<int>(value)); return;
	// Only values above zero switch the field on, so -1 stores false.
	case FieldType_Bool: f->Set<bool>(obj, value > 0); return;
	case FieldType_Float: f->Set<float>(obj, (float)value); return;
	case FieldType_Double: f->Set<double>(obj, value); return;
	case FieldType_DWORD: f->Set<uint32_t>(obj, luabind::detail::number_cast<uint32_t>(value)); return;
	default: break;
	}
	const int count = ComponentCount(f->m_type);
	// Changing one component needs the others, so a vector field without a getter cannot be set
	// this way.
	if (count == 0 || !f->m_getter)
		return;
	double n[16];
	int status = 0;
	// Reads all components, replaces one and writes them all back: (1, 2, 3) with index 1 and
	// value 9 becomes (1, 9, 3). The setter therefore sees the whole vector.
	ReadComposite(f, obj, n, &status);
	n[(index < 0 ? 0 : index) % count] = value;
	// The count is the exact size of the type, which SetFromNumbers accepts for each of the vector
	// kinds that reach this line.
	SetFromNumbers(f, obj, n, count);
}

// ---------------------------------------------------------------------------
// registration

namespace
{
// Plain pointers with no lock of their own, so they are to be set before other threads run
// queries.
KelmAttributeObject::HandlePusher g_sceneObjectPusher = nullptr;
KelmAttributeObject::HandlePusher g_uiObjectPusher = nullptr;

/** Kinds that QueryObject answers for: scene objects and GUI controls. */
constexpr int kSceneObjectKind = AttributeClassId::BaseObject;
constexpr int kGUIControlKind = AttributeClassId::GUIBase;
}

void KelmAttributeObject::SetSceneObjectPusher(HandlePusher pusher) { g_sceneObjectPusher = pusher; }
void KelmAttributeObject::SetUIObjectPusher(HandlePusher pusher) { g_uiObjectPusher = pusher; }

namespace
{
/** Pushes the handle that the pusher makes over the object's answer for the kind; nil without a pusher. */
void PushQueried(lua_State* L, IAttributeFields* obj, int kind, KelmAttributeObject::HandlePusher pusher)
{
	// May be null, and is still given to the pusher. A pusher has to push one value in that case
	// too, since the query's result is whatever lies on the stack.
	IAttributeFields* answer = obj ? obj->QueryObject(kind) : nullptr;
	if (pusher)
		pusher(L, answer);
	else
		lua_pushnil(L);
}
} // namespace

void KelmAttributeObject::QueryObjectPush(lua_State* L) const { PushQueried(L, get(), kSceneObjectKind, g_sceneObjectPusher); }

void KelmAttributeObject::QueryUIObjectPush(lua_State* L) const { PushQueried(L, get(), kGUIControlKind, g_uiObjectPusher); }

namespace
{
/** The call of a method on an object the states of several threads share: under
 * their lock, and a text it returns (which may lie in the object) copied before
 * the lock is released, so that another thread cannot free it while the binding
 * pushes it. */
template <class R, class Call>
R CallShared(const Call& call)
{
	std::lock_guard<std::recursive_mutex> lock(KelmAttributeObject::SharedObjectMutex());
	// Results other than a C string are returned directly, and the return value is built before
	// the lock is released.
	if constexpr (std::is_same_v<R, const char*>)
	{
		// One buffer per thread, so threads do not overwrite each other's text. The pointer holds
		// until the same thread makes another call that uses this buffer, so it has to be consumed
		// at once.
		thread_local std::string s_kept;
		const char* text = call();
		if (text == nullptr)
			return nullptr;
		// Copied while the lock is still held; after that, the object may change or free its text.
		s_kept = text;
		return s_kept.c_str();
	}
	else
		return call();
}

/** A method of the handle whose entry first tests where its object lives; on an
 * object the states of several threads share, it runs as CallShared says. */
template <class R, class... A>
auto OnOwnerThread(const char* entry, R (KelmAttributeObject::*m)(A...) const)
{
	// Keeps the entry pointer and not a copy of the name, so the name must outlive the binding;
	// Register passes string literals.
	return [entry, m](const KelmAttributeObject& self, A... a) -> R {
		// Comes before any use of the object, so a call on the wrong thread throws without having
		// touched it.
		self.RequireOwnerThread(entry);
		if (self.IsMainThreadObject())
			return (self.*m)(std::forward<A>(a)...);
		// The inner lambda refers to the arguments in place, which works because CallShared runs
		// it before this call returns.
		return CallShared<R>([&]() -> R { return (self.*m)(std::forward<A>(a)...); });
	};
}
// The same wrapper for methods that are not const; only the constness of the method and of self
// differs.
template <class R, class... A>
auto OnOwnerThread(const char* entry, R (KelmAttributeObject::*m)(A...))
{
	return [entry, m](KelmAttributeObject& self, A... a) -> R {
		self.RequireOwnerThread(entry);
		if (self.IsMainThreadObject())
			return (self.*m)(std::forward<A>(a)...);
		return CallShared<R>([&]() -> R { return (self.*m)(std::forward<A>(a)...); });
	};
}
} // namespace

void KelmAttributeObject::Register(lua_State* L)
{
	using namespace luabind;
	typedef KelmAttributeObject T;
	// The class is registered for any thread because the rule depends on the object, and the
	// wrappers test it at each call. Names bound twice are overloads: GetField with or without a
	// default, the dynamic field calls by name or by index. In GetSchematicsMinMax, self is
	// argument 1, so _5 and _6 are outMin and outMax, which scripts receive as return values and
	// do not pass. A new method needs the wrapper too, or it skips both the thread test and the
	// lock.
	module(L)[class_<T>("KelmAttributeObject", any_thread)
				  .def(constructor<>())
				  .def("IsValid", OnOwnerThread("IsValid", &T::IsValid))
				  .def("equals", OnOwnerThread("equals", &T::equals))
				  .def("GetAttributeObject", OnOwnerThread("GetAttributeObject", &T::GetAttributeObject))
				  .def("GetClassID", OnOwnerThread("GetClassID", &T::GetClassID))
				  .def("GetClassName", OnOwnerThread("GetClassName", &T::GetClassName))
				  .def("GetClassDescription", OnOwnerThread("GetClassDescription", &T::GetClassDescription))
				  .def("SetOrder", OnOwnerThread("SetOrder", &T::SetOrder))
				  .def("GetOrder", OnOwnerThread("GetOrder", &T::GetOrder))
				  .def("GetFieldNum", OnOwnerThread("GetFieldNum", &T::GetFieldNum))
				  .def("GetFieldName", OnOwnerThread("GetFieldName", &T::GetFieldName))
				  .def("GetFieldIndex", OnOwnerThread("GetFieldIndex", &T::GetFieldIndex))
				  .def("GetFieldType", OnOwnerThread("GetFieldType", &T::GetFieldType))
				  .def("IsFieldReadOnly", OnOwnerThread("IsFieldReadOnly", &T::IsFieldReadOnly))
				  .def("GetFieldSchematics", OnOwnerThread("GetFieldSchematics", &T::GetFieldSchematics))
				  .def("GetSchematicsType", OnOwnerThread("GetSchematicsType", &T::GetSchematicsType))
				  .def("GetSchematicsMinMax", OnOwnerThread("GetSchematicsMinMax", &T::GetSchematicsMinMax), pure_out_value(_5) + pure_out_value(_6))
				  .def("GetField", OnOwnerThread("GetField", &T::GetFieldPush))
				  .def("GetField", OnOwnerThread("GetField", &T::GetField1Push))
				  .def("SetField", OnOwnerThread("SetField", &T::SetField))
				  .def("CallField", OnOwnerThread("CallField", &T::CallField))
				  .def("ResetField", OnOwnerThread("ResetField", &T::ResetField))
				  .def("InvokeEditor", OnOwnerThread("InvokeEditor", &T::InvokeEditor))
				  .def("PrintObject", OnOwnerThread("PrintObject", &T::PrintObject))
				  .def("GetDynamicFieldCount", OnOwnerThread("GetDynamicFieldCount", &T::GetDynamicFieldCount))
				  .def("GetDynamicFieldNameByIndex", OnOwnerThread("GetDynamicFieldNameByIndex", &T::GetDynamicFieldNameByIndex))
				  .def("GetDynamicField", OnOwnerThread("GetDynamicField", &T::GetDynamicField))
				  .def("GetDynamicField", OnOwnerThread("GetDynamicField", &T::GetDynamicFieldByIndex))
				  .def("SetDynamicField", OnOwnerThread("SetDynamicField", &T::SetDynamicField))
				  .def("SetDynamicField", OnOwnerThread("SetDynamicField", &T::SetDynamicFieldByIndex))
				  .def("AddDynamicField", OnOwnerThread("AddDynamicField", &T::AddDynamicField))
				  .def("RemoveAllDynamicFields", OnOwnerThread("RemoveAllDynamicFields", &T::RemoveAllDynamicFields))
				  .def("GetFieldKeyNums", OnOwnerThread("GetFieldKeyNums", &T::GetFieldKeyNums))
				  .def("SetFieldKeyNums", OnOwnerThread("SetFieldKeyNums", &T::SetFieldKeyNums))
				  .def("GetFieldKeyTime", OnOwnerThread("GetFieldKeyTime", &T::GetFieldKeyTime))
				  .def("SetFieldKeyTime", OnOwnerThread("SetFieldKeyTime", &T::SetFieldKeyTime))
				  .def("GetFieldKeyValue", OnOwnerThread("GetFieldKeyValue", &T::GetFieldKeyValue))
				  .def("SetFieldKeyValue", OnOwnerThread("SetFieldKeyValue", &T::SetFieldKeyValue))
				  .def("GetChild", OnOwnerThread("GetChild", &T::GetChild))
				  .def("GetChildAt", OnOwnerThread("GetChildAt", &T::GetChildAt))
				  .def("GetChildAt", OnOwnerThread("GetChildAt", &T::GetChildAt2))
				  .def("GetChildCount", OnOwnerThread("GetChildCount", &T::GetChildCount))
				  .def("GetChildCount", OnOwnerThread("GetChildCount", &T::GetChildCount2))
				  .def("GetColumnCount", OnOwnerThread("GetColumnCount", &T::GetColumnCount))
				  .def("AddChild", OnOwnerThread("AddChild", &T::AddChild))
				  .def("QueryObject", OnOwnerThread("QueryObject", &T::QueryObjectPush))
				  .def("QueryUIObject", OnOwnerThread("QueryUIObject", &T::QueryUIObjectPush))];
}
} // namespace KelmScripting
