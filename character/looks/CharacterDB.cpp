/*
 * Answers character look-ups by running SQL statements and copying result columns into the
 * caller's variables. Each lookup builds its text with Statement and hands it to FirstRow, which
 * opens the database through CheckLoad when needed, prepares the statement, binds an optional text
 * and steps to the first row. A lookup without a row returns before it touches its out-values. All
 * lookups share one connection and one valid flag in the singleton, so a failed open makes the
 * later ones fail too.
 */
#include "character/looks/CharacterDB.h"

#include "assets/world/IDatabaseSeam.h"
#include "assets/world/KelmWorldAsset.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace KelmEngine
{
	namespace
	{
		const char* const kDatabaseFile = "Database/characters.db";

		/** The lines of one statement joined as the database has always been asked:
		* thirteen tabs and a space between lines; "%d" arguments formatted in. */
		template <class... Ints>
		std::string Statement(std::initializer_list<const char*> lines, Ints... values)
		{
			// The separator goes in front of each line but the first. As it is only whitespace, a
			// fragment may end right before its value, as "Type=" does in GetCharacterSkins.
			std::string format;
			for (const char* line : lines)
			{
				if (!format.empty())
					format += "\t\t\t\t\t\t\t\t\t\t\t\t\t ";
				format += line;
			}
			// Without values the text is returned unformatted, so a "?" placeholder reaches the
			// database as written.
			if constexpr (sizeof...(values) == 0)
				return format;
			else
			{
				char buffer[2048];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
				const int written = std::snprintf(buffer, sizeof(buffer), format.c_str(), (int)values...);
#pragma GCC diagnostic pop
				// snprintf returns the length of the full text without its terminator, so 2047
				// characters still fit, while 2048 or more give an empty statement instead of a
				// cut one.
				return written > 0 && written < (int)sizeof(buffer) ? std::string(buffer, (size_t)written) : std::string();
			}
		}

		// Reads a number through its text: "12" gives 12, but empty or non-numeric text gives 0,
		// which callers cannot tell from a stored 0.
		int TextInt(IDatabaseQuery& row, int column) { return std::atoi(row.ColumnText(column).c_str()); }
	}

	CCharacterDB::CCharacterDB() = default;
	CCharacterDB::~CCharacterDB() = default;

	CCharacterDB& CCharacterDB::GetInstance()
	{
		// Created on the first call and never deleted, so no destructor closes the connection at
		// exit.
		static CCharacterDB* s_instance = new CCharacterDB();
		return *s_instance;
	}

	bool CCharacterDB::CheckLoad()
	{
		// A connection object that failed to open is kept as well, so its presence alone does not
		// mean success; the flag decides.
		if (m_database)
			return m_valid;
		// With no connection, a false flag means an earlier open failed; true means that none was
		// tried yet or that CloseDB released a working one.
		if (!m_valid)
			return false;
		IDatabaseSeam* seam = GetDatabaseSeam();
		m_database = seam ? seam->Open(kDatabaseFile) : nullptr;
		m_valid = m_database != nullptr && m_database->IsOpened();
		return m_valid;
	}

	void CCharacterDB::CloseDB() { m_database.reset(); }

	// The caller owns the returned query, which already stands on its first row, and calls NextRow
	// only for further rows. A failure to open, prepare, bind or step gives the same null as an
	// empty result.
	std::unique_ptr<IDatabaseQuery> CCharacterDB::FirstRow(const std::string& sql, const std::string* boundText)
	{
		if (!CheckLoad())
			return nullptr;
		std::unique_ptr<IDatabaseQuery> query = m_database->Prepare(sql);
		if (!query)
			return nullptr;
		if (boundText && !query->BindText(1, *boundText))
			return nullptr;
		if (!query->NextRow())
			return nullptr;
		return query;
	}

	bool CCharacterDB::GetRaceIDbyName(const std::string& name, int& raceID)
	{
		// The name is bound rather than formatted in, so a quote in it cannot change the
		// statement.
		auto row = FirstRow(Statement({"SELECT CharRacesDB.RaceID", "FROM CharRacesDB", "WHERE CharRacesDB.Name=?"}), &name);
		if (!row)
			return false;
		raceID = row->ColumnInt(0);
		return true;
	}

	bool CCharacterDB::GetRaceShortNamebyRaceID(int raceID, std::string& shortName)
	{
		auto row = FirstRow(Statement({"SELECT CharRacesDB.ShortName", "FROM CharRacesDB", "WHERE CharRacesDB.RaceID=%d"}, raceID));
		if (!row)
			return false;
		shortName = row->ColumnText(0);
		return true;
	}

	bool CCharacterDB::GetModelIDfromModelFile(const std::string& fileName, int& modelID, int& type)
	{
		auto row = FirstRow(Statement({"SELECT CreatureModelDB.ModelID, CreatureModelDB.Type", "FROM CreatureModelDB",
								"WHERE CreatureModelDB.Filename=?"}),
			&fileName);
		if (!row)
			return false;
		modelID = row->ColumnInt(0);
		type = row->ColumnInt(1);
		return true;
	}

	bool CCharacterDB::GetReplaceTexturesByModelIDAndSkinID(
		int modelID, int skinIndex, std::string& skin1, std::string& skin2, std::string& skin3, bool& found)
	{
		// DISTINCT applies to the three textures together, so skinIndex counts different texture
		// sets in SkinID order and is not itself a SkinID.
		auto row = FirstRow(Statement({"SELECT DISTINCT CreatureSkinDB.Skin, CreatureSkinDB.Skin2, CreatureSkinDB.Skin3", "FROM CreatureSkinDB",
								"WHERE CreatureSkinDB.ModelID=%d", "ORDER BY CreatureSkinDB.SkinID"},
			modelID));
		if (!row)
			return false;
		skin1 = row->ColumnText(0);
		skin2 = row->ColumnText(1);
		skin3 = row->ColumnText(2);
		if (skinIndex >= 1)
		{
			found = true;
			// Steps row by row to the wanted one: index 2 steps twice and reads the third row.
			// With just two rows the second step fails, found turns false and the textures read
			// above remain.
			for (int i = 1; i <= skinIndex; ++i)
			{
				if (!row->NextRow())
				{
					found = false;
					break;
				}
				if (i == skinIndex)
				{
					skin1 = row->ColumnText(0);
					skin2 = row->ColumnText(1);
					skin3 = row->ColumnText(2);
				}
			}
		}
		return true;
	}

	bool CCharacterDB::GetCharacterSkins(
		int race, int gender, int type, int section, int color, std::string& tex1, std::string& tex2, std::string& tex3)
	{
		auto row = FirstRow(Statement({"SELECT CharSectionsDB.Tex1, CharSectionsDB.Tex2, CharSectionsDB.Tex3", "FROM CharSectionsDB",
								"WHERE CharSectionsDB.Race=%d And CharSectionsDB.Gender=%d And CharSectionsDB.Type=",
								"%d And CharSectionsDB.Section=%d And CharSectionsDB.Color=%d"},
			race, gender, type, section, color));
		if (!row)
			return false;
		tex1 = row->ColumnText(0);
		tex2 = row->ColumnText(1);
		tex3 = row->ColumnText(2);
		return true;
	}

	bool CCharacterDB::GetFacialHairGeosets(int race, int gender, int style, int& geoset100, int& geoset200, int& geoset300)
	{
		auto row = FirstRow(Statement({"SELECT CharFacialHairDB.Geoset100, CharFacialHairDB.Geoset200,", "CharFacialHairDB.Geoset300",
								"FROM CharFacialHairDB", "WHERE CharFacialHairDB.Race=%d And CharFacialHairDB.Gender=%d And",
								"CharFacialHairDB.Style=%d"},
			race, gender, style));
		if (!row)
			return false;
		geoset100 = TextInt(*row, 0);
		geoset200 = TextInt(*row, 1);
		geoset300 = TextInt(*row, 2);
		return true;
	}

	bool CCharacterDB::GetHairGeosets(int race, int gender, int section, int& geoset)
	{
		auto row = FirstRow(Statement({"SELECT CharHairGeosetsDB.Geoset", "FROM CharHairGeosetsDB",
								"WHERE CharHairGeosetsDB.Race=%d And CharHairGeosetsDB.Gender=%d And", "CharHairGeosetsDB.Section=%d"},
			race, gender, section));
		if (!row)
			return false;
		geoset = TextInt(*row, 0);
		return true;
	}

	bool CCharacterDB::GetModelIDfromItemID(int itemID, int& type, int& displayID)
	{
		auto row = FirstRow(Statement({"SELECT ItemDatabase.type, ItemDatabase.model", "FROM ItemDatabase", "WHERE ItemDatabase.id=%d"}, itemID));
		if (!row)
			return false;
		type = TextInt(*row, 0);
		displayID = TextInt(*row, 1);
		return true;
	}

	bool CCharacterDB::GetItemTypeByItemID(int itemID, int& type)
	{
		auto row = FirstRow(Statement({"SELECT ItemDatabase.type", "FROM ItemDatabase", "WHERE ItemDatabase.id=%d"}, itemID));
		if (!row)
			return false;
		type = row->ColumnInt(0);
		return true;
	}

	bool CCharacterDB::GetModelDisplayInfo(int displayID, int ints[8], std::string strings[10])
	{
		auto row = FirstRow(Statement({"SELECT ItemDisplayDB.Skin, ItemDisplayDB.Skin2,",
								"ItemDisplayDB.GeosetA, ItemDisplayDB.GeosetB, ItemDisplayDB.GeosetC,",
								"ItemDisplayDB.GeosetD, ItemDisplayDB.GeosetE, ItemDisplayDB.flags,",
								"ItemDisplayDB.GeosetVisID1, ItemDisplayDB.GeosetVisID2,", "ItemDisplayDB.TexArmUpper, ItemDisplayDB.TexArmLower,",
								"ItemDisplayDB.TexHands, ItemDisplayDB.TexChestUpper,", "ItemDisplayDB.TexChestLower, ItemDisplayDB.TexLegUpper,",
								"ItemDisplayDB.TexLegLower, ItemDisplayDB.TexFeet", "FROM ItemDisplayDB", "WHERE ItemDisplayDB.ItemDisplayID=%d"},
			displayID));
		if (!row)
			return false;
		// Columns 2 to 9 hold the numbers and 10 to 17 the body textures, so ints[5] is column 7,
		// the flags, and strings[9] is column 17, TexFeet. The SELECT order and these offsets must
		// change together.
		for (int i = 0; i < 8; ++i)
			ints[i] = TextInt(*row, 2 + i);
		strings[0] = row->ColumnText(0);
		strings[1] = row->ColumnText(1);
		for (int i = 0; i < 8; ++i)
			strings[2 + i] = row->ColumnText(10 + i);
		return true;
	}

	// Searches by ItemDisplayID despite the method's name, so a ModelID from
	// GetModelIDfromModelFile is not its key.
	bool CCharacterDB::GetModelInfoFromModelID(int displayID, std::string strings[4], int ints[3])
	{
		auto row = FirstRow(Statement({"SELECT ItemDisplayDB.Model, ItemDisplayDB.Model2, ItemDisplayDB.Skin,",
								"ItemDisplayDB.Skin2, ItemDisplayDB.Visuals, ItemDisplayDB.GeosetVisID1, ItemDisplayDB.GeosetVisID2",
								"FROM ItemDisplayDB", "WHERE ItemDisplayDB.ItemDisplayID=%d"},
			displayID));
		if (!row)
			return false;
		for (int i = 0; i < 4; ++i)
			strings[i] = row->ColumnText(i);
		for (int i = 0; i < 3; ++i)
			ints[i] = TextInt(*row, 4 + i);
		return true;
	}

	bool CCharacterDB::GetItemSetsBySetID(int setID, void* buffer, int length)
	{
		auto row = FirstRow(Statement({"SELECT ItemSetDB.ItemIDBase", "FROM ItemSetDB", "WHERE ItemSetDB.SetID=%d"}, setID));
		if (!row)
			return false;
		// A null buffer or a length of 0 or less skips the copy and still returns true, so the
		// call then only tells whether the set exists.
		if (buffer != nullptr && length > 0)
		{
			const std::vector<unsigned char> blob = row->ColumnBlob(0);
			const size_t copied = std::min(blob.size(), (size_t)length);
			// An empty blob may have a null data pointer, which memcpy must not get. With 24 blob
			// bytes and a length of 40, 24 are copied and the last 16 zeroed.
			if (copied > 0)
				std::memcpy(buffer, blob.data(), copied);
			std::memset((unsigned char*)buffer + copied, 0, (size_t)length - copied);
		}
		return true;
	}

	bool CCharacterDB::GetCartoonFaceComponent(int type, int style, std::string* tex1, std::string* tex2, std::string* icon)
	{
		auto row = FirstRow(Statement({"SELECT CartoonFaceDB.Tex1, CartoonFaceDB.Tex2, CartoonFaceDB.Icon", "FROM CartoonFaceDB",
								"WHERE CartoonFaceDB.Type=%d AND CartoonFaceDB.Style=%d"},
			type, style));
		if (!row)
			return false;
		if (tex1)
			*tex1 = row->ColumnText(0);
		if (tex2)
			*tex2 = row->ColumnText(1);
		if (icon)
			*icon = row->ColumnText(2);
		return true;
	}

	void CCharacterDB::ConvertModelName(std::string& name)
	{
		// For "model.mdx" n is 9: the dot is at index 5, the first 6 characters stay and "m2" is
		// added. "model.m2" has no dot at index 4 and stays as it is. The length test comes first
		// because n - 4 would wrap around for shorter names.
		const size_t n = name.size();
		if (n >= 4 && name[n - 4] == '.' && name[n - 1] != '2')
			name = name.substr(0, n - 3) + "m2";
	}
}
