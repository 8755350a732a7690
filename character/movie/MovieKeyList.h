#pragma once

#include <vector>

namespace KelmEngine
{
	/** Keys of one kind in time order: the key times (seconds) and the keys in two
	* vectors of equal length, and a cursor that stays between calls at the index of
	* the first key later than the last time walked to. A key whose time is earlier
	* than the time of the key before it is a loop point. */
	template <class T>
	class MovieKeyList
	{
	public:
		int GetCount() const { return (int)m_times.size(); }
		bool IsEmpty() const { return m_times.empty(); }
		int GetCursor() const { return m_nCursor; }
		void SetCursor(int nCursor) { m_nCursor = nCursor; }
		float GetTime(int i) const { return m_times[i]; }
		const T& GetKey(int i) const { return m_keys[i]; }
		/** The key due at the cursor: the one before it (key 0 when the cursor is 0). */
		int GetDueIndex() const { return m_nCursor > 0 ? m_nCursor - 1 : 0; }
		/** The key at the cursor, kept inside the keys (the list must not be empty). */
		int GetClampedCursor() const { return Clamp(m_nCursor); }

		void Clear()
		{
			m_times.clear();
			m_keys.clear();
			m_nCursor = 0;
		}
		void Append(float fTime, const T& key)
		{
			m_times.push_back(fTime);
			m_keys.push_back(key);
		}
		void Replace(int i, float fTime, const T& key)
		{
			m_times[i] = fTime;
			m_keys[i] = key;
		}

		/** Moves the cursor to the first key later than fTime. A loop point met on
		* the way sets fTime back to that key's time and restarts from key 0; a
		* second loop point ends the walk. At most as many steps as keys. */
		void Walk(float& fTime)
		{
			int c = m_nCursor;
			WalkFrom(c, fTime, true);
			m_nCursor = c;
		}

		/** Erases the keys later than fTime (a loop point on the way only moves the
		* local time), leaving the cursor at the end. */
		void TrimAfter(float fTime)
		{
			if (m_times.empty())
				return;
			Walk(fTime);
			m_times.erase(m_times.begin() + m_nCursor, m_times.end());
			m_keys.erase(m_keys.begin() + m_nCursor, m_keys.end());
		}

		/** Inserts the key after the keys of equal or earlier time, searching from the
		* cursor without moving it; appends when the search meets a loop point or
		* finds no place inside the keys. */
		void InsertSorted(float fTime, const T& key)
		{
			int c = m_nCursor;
			const End end = m_times.empty() ? End::Steps : WalkFrom(c, fTime, false);
			const int n = GetCount();
			if ((end == End::Between || end == End::AtStart || end == End::AtEnd) && c < n)
			{
				m_times.insert(m_times.begin() + c, fTime);
				m_keys.insert(m_keys.begin() + c, key);
			}
			else
				Append(fTime, key);
		}

	private:
		enum class End
		{
			Between,
			AtStart,
			AtEnd,
			LoopPoint,
			Steps,
		};

		int Clamp(int i) const
		{
			const int n = GetCount();
			return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
		}

		End WalkFrom(int& c, float& fTime, bool bFollowLoop) const
		{
			const int n = GetCount();
			if (n == 0)
				return End::Steps;
			bool bLooped = false;
			for (int step = 0; step < n; ++step)
			{
				const float a = m_times[Clamp(c - 1)];
				const float b = m_times[Clamp(c)];
				if (b < a)
				{
					if (!bFollowLoop || bLooped)
						return End::LoopPoint;
					bLooped = true;
					fTime = b;
					c = 0;
				}
				else if (a <= fTime && fTime < b)
					return End::Between;
				else if (fTime >= b)
				{
					if (c == n)
						return End::AtEnd;
					++c;
				}
				else
				{
					if (c == 0)
						return End::AtStart;
					--c;
				}
			}
			return End::Steps;
		}

		std::vector<float> m_times;
		std::vector<T> m_keys;
		int m_nCursor = 0;
	};
}
