#pragma once

#include "core/IAttributeFields.h"
#include "scene/graph/UnorderedRefArray.h"

#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
	namespace ArrayProxyDetail
	{
		template <class T>
		T* Element(T* p) { return p; }
		template <class T>
		T* Element(const ref_ptr<T>& p) { return p.get(); }
		/** A row whose object died gives null. */
		template <class I, class T>
		T* Element(const weak_ptr<I, T>& p) { return p.get(); }
	}

	/** Shows the elements of an object list (raw, strong or weak references) as the child
	* attribute objects of one named node, so that scripts and tools can walk the list. The
	* owner keeps the list alive as long as the proxy. */
	template <class Container>
	class CListAttributeProxy : public IAttributeFields
	{
	public:
		CListAttributeProxy(Container* pContainer, const char* sName) : m_pContainer(pContainer)
		{
			if (sName != nullptr)
				m_sName = sName;
		}

		const std::string& GetIdentifier() override { return m_sName; }
		void SetIdentifier(const std::string& sName) override { m_sName = sName; }

		const char* GetAttributeClassName() override { return "CArrayAttributeProxy"; }
		int GetChildAttributeObjectCount(int) override { return m_pContainer != nullptr ? (int)m_pContainer->size() : 0; }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int) override
		{
			if (m_pContainer == nullptr || nRowIndex < 0 || nRowIndex >= (int)m_pContainer->size())
				return nullptr;
			return ArrayProxyDetail::Element((*m_pContainer)[(size_t)nRowIndex]);
		}
		using IAttributeFields::GetChildAttributeObject;

	private:
		Container* m_pContainer;
		std::string m_sName;
	};

	template <class T>
	using CArrayAttributeProxy = CListAttributeProxy<unordered_ref_array<T>>;
	template <class T>
	using CRefVectorAttributeProxy = CListAttributeProxy<std::vector<ref_ptr<T>>>;
	template <class I, class T>
	using CWeakArrayAttributeProxy = CListAttributeProxy<std::vector<weak_ptr<I, T>>>;

	/** Shows the objects of a map from name to object as the child attribute
	* objects of one named node, in key order. The owner keeps the map alive as
	* long as the proxy. */
	template <class T>
	class CMapAttributeProxy : public IAttributeFields
	{
	public:
		typedef std::map<std::string, ref_ptr<T>> Map;

		CMapAttributeProxy(Map* pContainer, const char* sName) : m_pContainer(pContainer)
		{
			if (sName != nullptr)
				m_sName = sName;
		}

		const std::string& GetIdentifier() override { return m_sName; }
		void SetIdentifier(const std::string& sName) override { m_sName = sName; }

		const char* GetAttributeClassName() override { return "CMapAttributeProxy"; }
		int GetChildAttributeObjectCount(int) override { return m_pContainer != nullptr ? (int)m_pContainer->size() : 0; }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int) override
		{
			if (m_pContainer == nullptr || nRowIndex < 0 || nRowIndex >= (int)m_pContainer->size())
				return nullptr;
			return std::next(m_pContainer->begin(), nRowIndex)->second.get();
		}
		using IAttributeFields::GetChildAttributeObject;

	private:
		Map* m_pContainer;
		std::string m_sName;
	};
}
