#pragma once

#include <cstddef>
#include <vector>

namespace KelmEngine
{
	/** An unordered array of reference-counted objects: appending takes one
	* count, removal releases it and moves the last element into the freed
	* place. Owners release the elements before the array goes. */
	template <class T>
	class unordered_ref_array
	{
	public:
		unordered_ref_array() = default;
		unordered_ref_array(const unordered_ref_array&) = delete;
		unordered_ref_array& operator=(const unordered_ref_array&) = delete;
		~unordered_ref_array() { clear(); }

		void push_back(T* p)
		{
			p->addref();
			m_items.push_back(p);
		}
		/** The position of the object, or -1. */
		int find(const T* p) const
		{
			for (size_t i = 0; i < m_items.size(); ++i)
			{
				if (m_items[i] == p)
					return (int)i;
			}
			return -1;
		}
		/** Releases the element and moves the last one into its place. */
		void erase(size_t i)
		{
			T* p = m_items[i];
			m_items[i] = m_items.back();
			m_items.pop_back();
			p->Release();
		}
		/** Releases every element and frees the storage. */
		void clear()
		{
			std::vector<T*> items;
			items.swap(m_items);
			for (T* p : items)
				p->Release();
		}

		size_t size() const { return m_items.size(); }
		bool empty() const { return m_items.empty(); }
		T* operator[](size_t i) const { return m_items[i]; }
		typename std::vector<T*>::const_iterator begin() const { return m_items.begin(); }
		typename std::vector<T*>::const_iterator end() const { return m_items.end(); }

	private:
		std::vector<T*> m_items;
	};
}
