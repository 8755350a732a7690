#pragma once
// A world's folder on the disk: read and written beneath one open descriptor, never through a
// link below it, and held by one process at a time.
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "blockworld/core/BlockWorldSave.h"

namespace KelmEngine
{
	class CFolderHandle;

	/** Where a world file that was read lies on the disk, when it is a file a save may replace:
	* its folder (open), its name there and its identity. */
	struct WorldFileOrigin
	{
		std::shared_ptr<CFolderHandle> folder;
		std::string name;
		dev_t device = 0;
		ino_t inode = 0;
		bool identified = false;
	};

	/** Reads the files of one world. A copy taken on the main thread may go to a region's loader
	* thread: it holds everything it needs (the folders to look in were found when it was made). */
	class CWorldFileReader
	{
	public:
		enum class Result
		{
			Read,
			Missing,
			Refused, // logged: a link, or no regular file, where the file should be
		};

		CWorldFileReader() = default;
		/** worldPath: the world's folder as named (relative or absolute); saveFolder: its open
		* folder where saves land, when the world holds one; mediaPath: a file whose folder is
		* the second place a file is sought in (the terrain's media folder), or "" */
		CWorldFileReader(const std::string& worldPath, std::shared_ptr<const CFolderHandle> saveFolder, const std::string& mediaPath);

		/** Reads a file whole. A name inside the world's folder is read beneath that folder on the
		* disk, in the order the file layer reads (the development folder, the writable folder,
		* the application's folder), each world folder opened through the path resolver (in
		* sandbox mode only one inside the allowed folders), every component below it opened without
		* following a link: a file there that is a link or lies under one is refused with an
		* "error:" line. A name no disk folder holds comes from the search paths and mounted
		* archives; then the same again beside the media folder. A name outside the world's folder
		* is read as every file is (ReadWorldFile). origin: set when the file read is one the
		* world's saves would replace. */
		Result Read(const std::string& name, std::string& bytes, WorldFileOrigin* origin = nullptr) const;

	private:
		struct Place
		{
			std::string worldFolder;              // the world's folder, prefixed as the file is sought
			std::vector<std::string> diskFolders; // where it lies on the disk, in reading order
		};
		Result ReadAt(const Place& place, const std::string& inside, std::string& bytes, WorldFileOrigin* origin) const;

		std::string m_worldPath;
		std::string m_mediaPath;
		std::shared_ptr<const CFolderHandle> m_saveFolder;
		std::string m_saveLocation;
		std::vector<Place> m_places;
	};

	/** The folder of a world where its saves land, held open (and locked) while the world is
	* entered: one process holds a world at a time. Worlds of one process may share a folder.
	* Main thread. */
	class CBlockWorldFolder
	{
	public:
		CBlockWorldFolder() = default;
		~CBlockWorldFolder();
		CBlockWorldFolder(const CBlockWorldFolder&) = delete;
		CBlockWorldFolder& operator=(const CBlockWorldFolder&) = delete;

		/** where the saves of a world's folder land: an absolute path as it is, a relative one
		* under the writable folder; ends in '/' */
		static std::string SaveLocation(const std::string& worldPath);
		/** Whether a name lies inside a world's folder: its sub folder there ("" for the folder
		* itself) and its bare name. */
		static bool Locate(const std::string& worldPath, const std::string& name, std::string& subFolder, std::string& bareName);

		/** Enters the world's folder. When it exists and scripts may write it (writable), it is
		* opened and the world's lock taken; then, unless finish is false, a save cut short is
		* finished or discarded and stale temporary files removed. False (an "error:" line) when
		* another process holds the world: nothing of it was touched. */
		bool Enter(const std::string& worldPath, bool writable, bool finish);
		/** lets the folder and the lock go */
		void Leave();

		/** Saves files of the world (full names inside its folder, all in one folder of it) as one
		* (SaveWorldFilesAsOne). A world whose folder was not there when it was entered makes it
		* and takes its lock now. False (logged) when the files could not all be written. */
		bool Save(const std::string& worldPath, const std::vector<WorldSaveFile>& files, const char* what);

		/** the reader of the world's files; mediaPath as CWorldFileReader's */
		CWorldFileReader Reader(const std::string& worldPath, const std::string& mediaPath = std::string()) const;

	private:
		/** opens the folder where the saves land and takes the lock; false when another process
		* holds it (logged as "what"), true with no folder when it cannot be held */
		bool Hold(const std::string& worldPath, bool create, const char* refused);

		std::string m_worldPath;
		std::shared_ptr<CFolderHandle> m_folder;
	};
}
