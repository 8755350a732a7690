#pragma once
// The script handle of any reflected engine object (IAttributeFields): field
// listing, field access converted by type code, action fields, dynamic fields
// and their animation keys, and the object's children.
//
// A plain value type. It holds a weak reference to the object and the
// attribute class fixed when it was made; it never keeps the object alive.
// Every method tests the object first: on an empty or dead handle it changes
// nothing and returns its empty result, never a script error.
//
// The class runs on any thread, its objects mostly do not: a handle over an
// engine object that lives on the main thread (a viewport, a scene object, a
// control, an asset) raises "KelmAttributeObject.<entry>: main thread only"
// from every script entry on another thread; only handles over the script
// runtime and its states (which lock what they share) are usable anywhere.
#include "core/RefCounted.h"
#include "KelmScriptBindings/luabind/object.hpp"

#include <mutex>
#include <string>

namespace KelmEngine
{
class IAttributeFields;
class IObject;
class CAttributeClass;
class CAttributeField;
} // namespace KelmEngine

namespace KelmScripting
{
/** A Lua argument of any kind read in place on the caller's stack: unlike
 * luabind::object it takes no registry reference, for hot entries. */
struct LuaStackValue
{
	lua_State* L;
	int index;
};

class KelmAttributeObject
{
public:
	KelmAttributeObject() = default;
	explicit KelmAttributeObject(KelmEngine::IAttributeFields* obj);
	/** With a null class the object's own class is used. */
	KelmAttributeObject(KelmEngine::IAttributeFields* obj, KelmEngine::CAttributeClass* cls);

	/** The object while it lives, else null. */
	KelmEngine::IAttributeFields* get() const;
	KelmEngine::CAttributeClass* GetClass() const { return get() ? m_class : nullptr; }

	// ---- identity and class -------------------------------------------------
	bool IsValid() const { return get() != nullptr; }
	bool equals(const KelmAttributeObject& other) const;
	KelmAttributeObject GetAttributeObject() const;
	int GetClassID() const;
	const char* GetClassName() const;
	const char* GetClassDescription() const;
	void SetOrder(int order);
	int GetOrder() const;

	// ---- field listing --------------------------------------------------------
	int GetFieldNum() const;
	const char* GetFieldName(int index) const;
	int GetFieldIndex(const char* name) const;
	const char* GetFieldType(int index) const;
	bool IsFieldReadOnly(int index) const;
	const char* GetFieldSchematics(int index) const;
	const char* GetSchematicsType(int index) const;
	/** Two results: the declared minimum and maximum, or the defaults. */
	void GetSchematicsMinMax(int index, float defaultMin, float defaultMax, float* outMin, float* outMax) const;

	// ---- field access -----------------------------------------------------------
	/** Vector, quaternion and matrix values fill the default table in place. */
	luabind::object GetField(const char* name, const luabind::object& defaultValue) const;
	/** Like GetField with a default, but new tables and nil instead of a default. */
	luabind::object GetField1(lua_State* L, const char* name) const;
	/** The script forms of the two: they push the value onto the caller's stack. */
	void GetFieldPush(const char* name, LuaStackValue defaultValue) const;
	void GetField1Push(lua_State* L, const char* name) const;
	/** Pushes a KelmObject over the object when it is a scene object (kind 1), else an empty one. */
	void QueryObjectPush(lua_State* L) const;
	/** Pushes a KelmUIObject over the object when it is a GUI control (kind 24), else an empty one. */
	void QueryUIObjectPush(lua_State* L) const;
	/** How the scene and GUI script APIs push their handle over an object (null: an empty
	 * handle); the queries push nil until their API registers. */
	typedef void (*HandlePusher)(lua_State* L, KelmEngine::IAttributeFields* object);
	static void SetSceneObjectPusher(HandlePusher pusher);
	static void SetUIObjectPusher(HandlePusher pusher);
	void SetField(const char* name, const luabind::object& value);
	void CallField(const char* name);
	bool ResetField(int index);
	bool InvokeEditor(int index, const char* parameters);
	void PrintObject(const char* fileName);

	// ---- dynamic fields and keys --------------------------------------------
	int GetDynamicFieldCount() const;
	const char* GetDynamicFieldNameByIndex(int index) const;
	luabind::object GetDynamicField(const char* name, const luabind::object& defaultValue) const;
	luabind::object GetDynamicFieldByIndex(int index, const luabind::object& defaultValue) const;
	int SetDynamicField(const char* name, const luabind::object& value);
	int SetDynamicFieldByIndex(int index, const luabind::object& value);
	int AddDynamicField(const char* name, int typeCode);
	void RemoveAllDynamicFields();
	int GetFieldKeyNums(const char* name) const;
	void SetFieldKeyNums(const char* name, int count);
	int GetFieldKeyTime(const char* name, int key) const;
	void SetFieldKeyTime(const char* name, int key, int time);
	luabind::object GetFieldKeyValue(const char* name, int key, const luabind::object& defaultValue) const;
	void SetFieldKeyValue(const char* name, int key, const luabind::object& value);

	// ---- children -----------------------------------------------------------------
	KelmAttributeObject GetChild(const char* name) const;
	KelmAttributeObject GetChildAt(int row) const;
	KelmAttributeObject GetChildAt2(int row, int column) const;
	int GetChildCount() const;
	int GetChildCount2(int column) const;
	int GetColumnCount() const;
	bool AddChild(const KelmAttributeObject& child);

	// ---- native-side accessors (not registered for scripts) ---------------------
	/** Text of a string field through its getter; null for other fields. */
	const char* GetStringField(const char* name) const;
	void SetStringField(const char* name, const char* text);
	/** A field's value (or one vector component, index modulo the count) as a double. */
	double GetValueField(const char* name, int index = 0) const;
	void SetValueField(const char* name, int index, double value);

	/** GetField and SetField on an object the caller keeps alive, without a
	 * handle (no weak reference is taken: usable from any thread). */
	static luabind::object GetFieldOf(KelmEngine::IAttributeFields* obj, const char* name, const luabind::object& defaultValue);
	static void SetFieldOf(KelmEngine::IAttributeFields* obj, const char* name, const luabind::object& value);
	/** GetField's script form on an object the caller keeps alive: pushes one value. */
	static void GetFieldPushOf(KelmEngine::IAttributeFields* obj, const char* name, LuaStackValue defaultValue);
	/** The same with the value read in place on a Lua stack. */
	static void SetFieldOf(KelmEngine::IAttributeFields* obj, const char* name, LuaStackValue value);

	/** Registers the class at global scope of the Lua state. */
	static void Register(lua_State* L);

	/** True when the object lives on the main thread (fixed when the handle is made). */
	bool IsMainThreadObject() const { return m_mainThreadObject; }
	/** Held by every script entry that reaches an object the states of several
	 * threads share (the runtime and its states: their fields, dynamic fields,
	 * keys and children) for the length of the call. */
	static std::recursive_mutex& SharedObjectMutex();
	/** Throws "KelmAttributeObject.<entry>: main thread only" for a main-thread
	 * object off the main thread; the script entries call it first. */
	void RequireOwnerThread(const char* entry) const;

private:
	/** Pushes exactly one value: the field's value, or (defIndex 0: nil; else the value at defIndex). */
	static void PushField(KelmEngine::IAttributeFields* obj, KelmEngine::CAttributeClass* cls, const char* name, lua_State* L, int defIndex);
	static luabind::object GetFieldOf(KelmEngine::IAttributeFields* obj, KelmEngine::CAttributeClass* cls, const char* name, const luabind::object& defaultValue);
	static void SetFieldOf(KelmEngine::IAttributeFields* obj, KelmEngine::CAttributeClass* cls, const char* name, const luabind::object& value);
	static void SetFieldAt(KelmEngine::IAttributeFields* obj, KelmEngine::CAttributeClass* cls, const char* name, LuaStackValue value);
	KelmEngine::CAttributeField* FindField(const char* name) const;
	KelmEngine::CAttributeField* FieldAt(int index) const;

	KelmEngine::weak_ptr<KelmEngine::IObject, KelmEngine::IAttributeFields> m_obj;
	KelmEngine::CAttributeClass* m_class = nullptr;
	bool m_mainThreadObject = false;
};
} // namespace KelmScripting

namespace luabind
{
template <>
struct default_converter<KelmScripting::LuaStackValue>
{
	// A native taking one may push its results on the caller's stack.
	static constexpr bool reaches_state = true;
	static int match(lua_State*, int) noexcept { return 2; }
	static KelmScripting::LuaStackValue from(lua_State* L, int index) noexcept { return {L, index}; }
	static std::string type_name(lua_State*) { return "value"; }
};
} // namespace luabind
