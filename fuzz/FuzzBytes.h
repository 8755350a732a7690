#pragma once
// Reads typed values from a fuzz input; past the end every value reads as zero.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace KelmFuzz
{
	class FuzzBytes
	{
	public:
		FuzzBytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

		bool Empty() const { return m_pos >= m_size; }

		template <class T>
		T Get()
		{
			T v{};
			if (m_pos + sizeof(T) <= m_size)
			{
				std::memcpy(&v, m_data + m_pos, sizeof(T));
				m_pos += sizeof(T);
			}
			else
				m_pos = m_size;
			return v;
		}
		/** A count below limit. */
		size_t Count(size_t limit) { return Get<uint8_t>() % limit; }
		/** A text of up to 23 characters, its length first. */
		std::string Text()
		{
			const size_t n = Count(24);
			std::string s;
			for (size_t i = 0; i < n; ++i)
				s += (char)Get<uint8_t>();
			return s;
		}

	private:
		const uint8_t* m_data;
		size_t m_size;
		size_t m_pos = 0;
	};
}
