#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace KelmEngine
{
	class IAttributeFields;

	/** Field type codes: they fix the shape of a field's getter and setter. */
	enum ATTRIBUTE_FIELDTYPE : int32_t
	{
		FieldType_Deprecated = -1,
		FieldType_unknown = 0,
		FieldType_void = 1,                      // action: setter(obj)
		FieldType_Int = 2,                       // getter(obj, int*), setter(obj, int)
		FieldType_Bool = 3,                      // bool
		FieldType_Float = 4,                     // float
		FieldType_Float_Float = 5,               // getter(obj, float*, float*), setter(obj, float, float)
		FieldType_Float_Float_Float = 6,         // three floats
		FieldType_Enum = 7,                      // int
		FieldType_Double = 8,                    // double
		FieldType_Vector2 = 9,                   // Vector2
		FieldType_Vector3 = 10,                  // Vector3
		FieldType_Vector4 = 11,                  // Vector4
		FieldType_Quaternion = 12,               // Quaternion
		FieldType_String = 13,                   // getter(obj, const char**), setter(obj, const char*)
		FieldType_DWORD = 14,                    // uint32_t
		FieldType_DVector3 = 15,                 // DVector3
		FieldType_Float_Float_Float_Float = 16,  // four floats
		FieldType_Matrix4 = 17,                  // getter(obj, Matrix4*), setter(obj, const Matrix4&)
		FieldType_AnimatedKey = 20,              // first of the animated variant kinds (20 to 28)
		FieldType_Animated_Float = 22,
		FieldType_Animated_Vector2 = 24,
		FieldType_Animated_Vector3 = 25,
		FieldType_Animated_Quaternion = 28,
		FieldType_void_pointer = 29,             // getter(obj, void**): engine-internal data, read only
	};

	/** Editing hints that a field's schematics text may begin with. */
	enum SIMPLE_SCHEMA
	{
		SCHEMA_RGB = 0,
		SCHEMA_FILE = 1,
		SCHEMA_SCRIPT = 2,
		SCHEMA_INTEGER = 3,
		SCHEMA_FLOAT = 4,
		SCHEMA_DIALOG = 5,
	};

	/** Accessor functions are plain functions taking the object first and
	* returning a status (0 for success). They are stored untyped; the field's
	* type code tells the caller which shape to call. The object pointer handed
	* to them is the IAttributeFields pointer, so a reflected class must have
	* IAttributeFields (or a class derived from it) as its first base when its
	* accessors take the class's own pointer type. */
	typedef void* AttributeAccessor;

	/** Turns a function pointer, a captureless lambda or a null into an accessor. */
	template <class F>
	inline AttributeAccessor MakeAttributeAccessor(F f)
	{
		if constexpr (std::is_same_v<F, std::nullptr_t> || std::is_integral_v<F>)
			return nullptr;
		else if constexpr (std::is_pointer_v<F>)
			return reinterpret_cast<AttributeAccessor>(f);
		else
			return reinterpret_cast<AttributeAccessor>(+f);
	}

	/** One reflected field: name, type code, accessors, editing hint and help text. */
	class CAttributeField
	{
	public:
		CAttributeField();

		/** The type name of the field's code ("int", "string", ...; empty for unnamed codes). */
		const char* GetTypeAsString() const;
		static const char* GetTypeAsString(int type);

		void SetFieldname(const std::string& sName);
		const std::string& GetFieldname() const { return m_sFieldname; }
		uint64_t GetHash() const { return m_hash; }

		/** The 64-bit hash by which fields are sorted and found. */
		static uint64_t HashName(std::string_view name);

		static const char* GetSimpleSchema(SIMPLE_SCHEMA kind);
		/** Format ":int{min,max}" / ":float{min,max}" into one shared static buffer:
		* copy the text before the next call of either. */
		static const char* GetSimpleSchemaOfInt(int nMin, int nMax);
		static const char* GetSimpleSchemaOfFloat(float fMin, float fMax);

		/** The simple schema text the schematics begin with, or "". */
		const char* GetSchematicsType() const;
		/** Reads the braced range of the schematics; true when both numbers were read. */
		bool GetSchematicsMinMax(float& fMin, float& fMax) const;

		/** Calls the getter with out-pointers: field.Get(obj, &value). A ... must be the
		* exact out types of the field's code. Returns -1 when there is no getter. */
		template <class... A>
		int Get(IAttributeFields* obj, A*... out) const
		{
			if (!m_getter)
				return -1;
			return reinterpret_cast<int (*)(IAttributeFields*, A*...)>(m_getter)(obj, out...);
		}
		/** Calls the setter; the value types must be named: field.Set<float>(obj, 1.f).
		* Returns -1 when there is no setter. */
		template <class... A>
		int Set(IAttributeFields* obj, std::type_identity_t<A>... in) const
		{
			if (!m_setter)
				return -1;
			return reinterpret_cast<int (*)(IAttributeFields*, A...)>(m_setter)(obj, in...);
		}
		/** Runs an action field (type void). Returns -1 when there is no setter. */
		int Call(IAttributeFields* obj) const
		{
			if (!m_setter)
				return -1;
			return reinterpret_cast<int (*)(IAttributeFields*)>(m_setter)(obj);
		}

		AttributeAccessor m_setter;
		AttributeAccessor m_getter;
		int m_type;
		std::string m_sSchematics;
		std::string m_sHelpString;
		std::string m_sFieldname;
		uint64_t m_hash;
	};
}
