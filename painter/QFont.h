#pragma once

#include <string>

namespace KelmEngine
{
	class SpriteFontEntity;

	/** A font description that finds its sprite font asset under the key
	 * "family;size;bold" or "family;size;norm". Holds one reference to the cached font. */
	class QFont
	{
	public:
		enum Style
		{
			StyleNormal = 0,
			StyleItalic = 1,
		};

		QFont() = default;
		QFont(const std::string& family, int pointSize, int weight, bool italic);
		QFont(const QFont& o);
		QFont& operator=(const QFont& o);
		~QFont();

		void setFamily(const std::string& family);
		void setPointSize(int size);
		void setWeight(int weight);
		void setStyle(Style style);
		/** Drops the cached sprite font. */
		void SetDirty();

		std::string family() const { return m_family; }
		int pointSize() const { return m_pointSize; }
		int weight() const { return m_weight; }
		Style style() const { return m_style; }
		/** The cached sprite font's key; empty when there is none. */
		std::string key() const;

		/** The sprite font of this description, found or made by the world asset manager and
		 * cached. An empty family becomes "System", a size of 0 or less 12, a negative weight 50.
		 * None without a world asset manager. */
		SpriteFontEntity* GetSpriteFont();
		/** Makes the cached sprite font f (one reference), dropping the present one. */
		void SetSpriteFont(SpriteFontEntity* f);
		SpriteFontEntity* CachedSpriteFont() const { return m_spriteFont; }

		/** The key of a description: family;size;bold when the weight is above 50, else norm. */
		static std::string MakeKey(const std::string& family, int pointSize, int weight);

		/** Equal only when neither has a cached sprite font and all fields match. */
		bool operator==(const QFont& o) const;

	private:
		SpriteFontEntity* m_spriteFont = nullptr;
		std::string m_family = "System";
		int m_pointSize = -1;
		Style m_style = StyleNormal;
		int m_weight = -1;
	};
}
