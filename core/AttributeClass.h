#pragma once

#include "core/AttributeField.h"

#include <string>
#include <string_view>
#include <vector>

namespace KelmEngine
{
	class IAttributeFields;

	/** Field order value that scripts set and read; nothing in the engine interprets it. */
	enum Field_Order
	{
		Sort_ByName = 0,
		Sort_ByCategory = 1,
		Sort_ByInstallOrder = 2,
	};

	/** The shared description of one reflected class: its id, name, description
	* and fields. Lookups by name sort the fields by name hash once (deferred
	* until the first lookup after a change), so field indices follow hash order
	* from then on. Changes are for the one thread that builds the class; once
	* the attributes manager has published it (filled and sorted) lookups only
	* read, and any thread may make them. */
	class CAttributeClass
	{
	public:
		/** The name and description texts are not copied; they must outlive the class. */
		CAttributeClass(int nClassID, const char* sClassName, const char* sClassDescription);
		virtual ~CAttributeClass();

		/** Adds the field, or replaces the one of that name when bOverride is set.
		* Null schematics or help text leave the present text. */
		virtual void AddField(const char* sFieldname, int Type, AttributeAccessor offsetSetFunc,
			AttributeAccessor offsetGetFunc, const char* sSchematics, const char* sHelpString, bool bOverride);
		/** Same, taking typed accessor functions, captureless lambdas or nullptr. */
		template <class S, class G>
		void AddField(const char* sFieldname, int Type, S setter, G getter,
			const char* sSchematics, const char* sHelpString, bool bOverride)
		{
			AddField(sFieldname, Type, MakeAttributeAccessor(setter), MakeAttributeAccessor(getter),
				sSchematics, sHelpString, bOverride);
		}
		/** Appends a name-only field of type -1, without looking for an existing one. */
		virtual void AddField_Deprecated(const char* sFieldname, bool bOverride = false);
		virtual bool RemoveField(const char* sFieldname);
		virtual void RemoveAllFields();

		virtual int GetClassID() const;
		virtual const char* GetClassName() const;
		virtual const char* GetClassDescription() const;

		virtual void SetOrder(Field_Order order);
		virtual Field_Order GetOrder();

		virtual int GetFieldNum();
		/** The field at that position in the present order, or null. */
		virtual CAttributeField* GetField(int nIndex);
		virtual int GetFieldIndex(const char* sFieldname);
		virtual int GetFieldIndex(const std::string& sFieldname);
		virtual CAttributeField* GetField(const char* sFieldname);
		virtual CAttributeField* GetField(const std::string& sFieldname);

		/** A new object of the class; the base cannot create and logs why. */
		virtual IAttributeFields* Create();

		/** Adds a copy of a complete field; false only when it exists and bOverride is false. */
		bool InsertField(const CAttributeField& item, bool bOverride);
		/** Puts the fields in ascending hash order. */
		void SortField();

	protected:
		int FindFieldIndex(std::string_view sFieldname);

		int m_nClassID;
		const char* m_sClassName;
		const char* m_sClassDescription;
		std::vector<CAttributeField> m_attributes;
		Field_Order m_nCurrentOrder;
		bool m_bSorted;
	};

	/** Attribute class of a class T that can be created by name. */
	template <class T>
	class CAttributeClassImp : public CAttributeClass
	{
	public:
		using CAttributeClass::CAttributeClass;
		IAttributeFields* Create() override { return new T(); }
	};
}
