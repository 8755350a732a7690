#pragma once
// The read-only gateway to the character database "Database/characters.db":
// races, creature models and skins, body texture sections, hair and facial
// hair geosets, items, item displays, item sets and cartoon face parts. The
// file is opened through the database pool on first use and held until
// CloseDB; an open that failed is not tried again. Main thread only.
#include <memory>
#include <string>

namespace KelmEngine
{
	class IDatabaseConnection;
	class IDatabaseQuery;

	class CCharacterDB
	{
	public:
		static CCharacterDB& GetInstance();

		/** Makes sure the database is open; the valid flag. */
		bool CheckLoad();
		/** Releases the database (the next query opens it again unless opening failed). */
		void CloseDB();
		bool IsValid() const { return m_valid; }

		// Every query returns true when it yields a row and writes its out-values
		// from the first row; false, writing nothing, otherwise.
		bool GetRaceIDbyName(const std::string& name, int& raceID);
		bool GetRaceShortNamebyRaceID(int raceID, std::string& shortName);
		bool GetModelIDfromModelFile(const std::string& fileName, int& modelID, int& type);
		/** Skin index n picks row n of the model's skins ordered by SkinID; when there are fewer
		* rows, row 0 stays and found is false (result true). Found is not written for n <= 0. */
		bool GetReplaceTexturesByModelIDAndSkinID(int modelID, int skinIndex, std::string& skin1, std::string& skin2, std::string& skin3, bool& found);
		bool GetCharacterSkins(int race, int gender, int type, int section, int color, std::string& tex1, std::string& tex2, std::string& tex3);
		bool GetFacialHairGeosets(int race, int gender, int style, int& geoset100, int& geoset200, int& geoset300);
		bool GetHairGeosets(int race, int gender, int section, int& geoset);
		bool GetModelIDfromItemID(int itemID, int& type, int& displayID);
		bool GetItemTypeByItemID(int itemID, int& type);
		/** ints: GeosetA..E, flags, GeosetVisID1, GeosetVisID2; strings: Skin, Skin2, TexArmUpper,
		* TexArmLower, TexHands, TexChestUpper, TexChestLower, TexLegUpper, TexLegLower, TexFeet. */
		bool GetModelDisplayInfo(int displayID, int ints[8], std::string strings[10]);
		/** strings: Model, Model2, Skin, Skin2; ints: Visuals, GeosetVisID1, GeosetVisID2. */
		bool GetModelInfoFromModelID(int displayID, std::string strings[4], int ints[3]);
		/** Copies the first length bytes of the set's blob; a shorter blob is copied and the
		* rest of the buffer zero-filled. */
		bool GetItemSetsBySetID(int setID, void* buffer, int length);
		bool GetCartoonFaceComponent(int type, int style, std::string* tex1, std::string* tex2, std::string* icon);

		/** model.mdx becomes model.m2: a name of four or more characters whose fourth-last is '.'
		* and whose last is not '2'. */
		static void ConvertModelName(std::string& name);

	private:
		CCharacterDB();
		~CCharacterDB();
		/** The first row of the statement, or null (no database, no row). */
		std::unique_ptr<IDatabaseQuery> FirstRow(const std::string& sql, const std::string* boundText = nullptr);

		std::unique_ptr<IDatabaseConnection> m_database;
		bool m_valid = true;
	};
}
