// A world's folder on the disk. While a world is entered, the folder where its saves land is
// held open, and locked (an exclusive flock on the folder itself): a second process that enters
// the same folder is refused before it reads or writes anything of it. Worlds of one process
// that enter one folder share the open folder and its lock.
//
// The folder itself is reached through the path resolver, as every path a script names: in
// sandbox mode a world is read only from the allowed folders and saved only beneath the
// writable folder, and the resolver hands back the folder's descriptor. Every file of the
// folder is reached beneath that descriptor, one component at a time without following a
// link: a save folder, journal, temporary file or region file that is a link is never read
// or written through (a link where a saved file goes is replaced by the file).
#include "blockworld/core/BlockWorldFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "blockworld/core/BlockMaterialFile.h"
#include "io/FileUtils.h"
#include "io/FolderHandle.h"
#include "io/KelmFile.h"
#include "io/KelmFileUtils.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		// no world file comes near this; a larger one is not read into memory
		const size_t kMaxWorldFileBytes = 256u << 20;

		std::string WorldFolderErrorText(int error)
		{
			char text[128];
			return strerror_r(error, text, sizeof(text));
		}

		std::string Slashed(std::string path)
		{
			std::replace(path.begin(), path.end(), '\\', '/');
			return path;
		}

		/** the folders on the disk where a world's folder is sought, in the file layer's order */
		std::vector<std::string> DiskFoldersOf(const std::string& worldFolder)
		{
			if (CFileUtils::IsAbsolutePath(worldFolder))
				return { worldFolder };
			std::vector<std::string> folders;
			const std::string& dev = CFileUtils::GetDevDirectory();
			if (!dev.empty())
				folders.push_back(dev + worldFolder);
			if (auto* desktop = dynamic_cast<CKelmFileUtilsLinux*>(CKelmFileUtils::GetInstance()))
			{
				folders.push_back(CFileUtils::GetWritablePath() + worldFolder);
				if (desktop->GetAssetPath() != CFileUtils::GetWritablePath())
					folders.push_back(desktop->GetAssetPath() + worldFolder);
			}
			else
				folders.push_back(worldFolder);
			return folders;
		}

		/** the world folders held by this process, by the folder's identity */
		struct HeldFolder
		{
			dev_t device;
			ino_t inode;
			std::weak_ptr<CFolderHandle> folder;
		};
		std::mutex s_heldMutex;
		std::vector<HeldFolder> s_held;

		/** The open folder held with its lock: the one this process holds already, or this one once
		* its lock is taken. Null with EWOULDBLOCK when another process holds it. */
		std::shared_ptr<CFolderHandle> HoldFolder(CFolderHandle&& opened, int& error)
		{
			error = 0;
			dev_t device = 0;
			ino_t inode = 0;
			if (!opened.Identity(device, inode))
			{
				error = errno != 0 ? errno : EBADF;
				return nullptr;
			}
			std::lock_guard<std::mutex> lock(s_heldMutex);
			s_held.erase(std::remove_if(s_held.begin(), s_held.end(), [](const HeldFolder& held) { return held.folder.expired(); }), s_held.end());
			for (const HeldFolder& held : s_held)
			{
				if (held.device == device && held.inode == inode)
					if (std::shared_ptr<CFolderHandle> folder = held.folder.lock())
						return folder;
			}
			if ((error = opened.TryLockExclusive()) != 0)
				return nullptr;
			auto folder = std::make_shared<CFolderHandle>(std::move(opened));
			s_held.push_back({ device, inode, folder });
			return folder;
		}

		/** the world's save folder, whose journal entering finishes */
		const char* const kLastSaveFolder = "blockWorld.lastsave";
	}

	// ---- reading ----

	CWorldFileReader::CWorldFileReader(const std::string& worldPath, std::shared_ptr<const CFolderHandle> saveFolder, const std::string& mediaPath)
		: m_worldPath(Slashed(worldPath)), m_mediaPath(mediaPath), m_saveFolder(std::move(saveFolder)), m_saveLocation(CBlockWorldFolder::SaveLocation(worldPath))
	{
		if (m_worldPath.find_first_not_of('/') == std::string::npos)
			return;
		m_places.push_back({ m_worldPath, DiskFoldersOf(m_worldPath) });
		// beside the media folder: the folder part of its path before the world's
		const std::string media = Slashed(mediaPath);
		const size_t sep = media.find_last_of('/');
		if (sep != std::string::npos && !CFileUtils::IsAbsolutePath(m_worldPath))
		{
			const std::string beside = media.substr(0, sep + 1) + m_worldPath;
			m_places.push_back({ beside, DiskFoldersOf(beside) });
		}
	}

	CWorldFileReader::Result CWorldFileReader::Read(const std::string& name, std::string& bytes, WorldFileOrigin* origin) const
	{
		bytes.clear();
		std::string subFolder, bareName;
		if (m_places.empty() || !CBlockWorldFolder::Locate(m_worldPath, Slashed(name), subFolder, bareName))
			return ReadWorldFile(name, bytes, m_mediaPath.empty() ? nullptr : m_mediaPath.c_str()) ? Result::Read : Result::Missing;
		const std::string inside = subFolder.empty() ? bareName : subFolder + "/" + bareName;
		for (const Place& place : m_places)
		{
			if (const Result result = ReadAt(place, inside, bytes, origin); result != Result::Missing)
				return result;
		}
		return Result::Missing;
	}

	CWorldFileReader::Result CWorldFileReader::ReadAt(const Place& place, const std::string& inside, std::string& bytes, WorldFileOrigin* origin) const
	{
		for (const std::string& diskFolder : place.diskFolders)
		{
			const bool isSaveLocation = CBlockWorldFolder::SaveLocation(diskFolder) == m_saveLocation;
			CFolderHandle opened;
			const CFolderHandle* world = isSaveLocation && m_saveFolder ? m_saveFolder.get() : nullptr;
			if (!world)
			{
				// read as every path is read: in sandbox mode only inside the allowed folders
				if (opened.Open(diskFolder, FolderAccess::Read) != 0)
					continue;
				world = &opened;
			}
			const size_t sep = inside.find_last_of('/');
			auto folder = std::make_shared<CFolderHandle>();
			const std::string fileName = sep == std::string::npos ? inside : inside.substr(sep + 1);
			int error = folder->OpenBeneath(*world, sep == std::string::npos ? std::string() : inside.substr(0, sep));
			dev_t device = 0;
			ino_t inode = 0;
			if (error == 0)
				error = folder->ReadFile(fileName, bytes, kMaxWorldFileBytes, &device, &inode);
			const std::string where = world->Path() + inside;
			switch (error)
			{
			case 0:
				if (origin && isSaveLocation)
					*origin = { std::move(folder), fileName, device, inode, true };
				return Result::Read;
			case ELOOP:
				CLogger::GetSingleton().WriteFormated("error: the world file %s is a link or lies under one: it is not read (a world's files are read only from inside its folder)\n",
					where.c_str());
				return Result::Refused;
			case EINVAL:
				CLogger::GetSingleton().WriteFormated("error: the world file %s is not a regular file: it is not read\n", where.c_str());
				return Result::Refused;
			case EFBIG:
				CLogger::GetSingleton().WriteFormated("error: the world file %s is too large to be read\n", where.c_str());
				return Result::Refused;
			default:
				// not in this folder: the next one
				break;
			}
		}
		// not on the disk: the search paths, then the mounted archives (each asked by the name
		// itself, with a file object of its own)
		const std::string full = place.worldFolder + "/" + inside;
		for (const uint32_t source : { uint32_t{ SOURCE_SEARCH_PATHS }, uint32_t{ SOURCE_ARCHIVES } })
		{
			CKelmFile file;
			if (file.OpenFile(full.c_str(), true, nullptr, false, source) && !file.isEof())
			{
				const char* data = file.getBuffer();
				bytes.assign(data ? data : "", data ? static_cast<size_t>(file.getSize()) : 0);
				return Result::Read;
			}
		}
		return Result::Missing;
	}

	// ---- the folder where saves land ----

	CBlockWorldFolder::~CBlockWorldFolder() { Leave(); }

	std::string CBlockWorldFolder::SaveLocation(const std::string& worldPath)
	{
		std::string path = Slashed(worldPath);
		if (!CFileUtils::IsAbsolutePath(path))
			path = CFileUtils::GetWritablePath() + path;
		if (path.empty() || path.back() != '/')
			path += '/';
		return path;
	}

	bool CBlockWorldFolder::Locate(const std::string& worldPath, const std::string& name, std::string& subFolder, std::string& bareName)
	{
		const std::string folder = Slashed(worldPath);
		const std::string file = Slashed(name);
		if (folder.find_first_not_of('/') == std::string::npos || file.size() <= folder.size() + 1 || file.compare(0, folder.size(), folder) != 0
			|| file[folder.size()] != '/')
			return false;
		const std::string inside = file.substr(folder.size() + 1);
		const size_t sep = inside.find_last_of('/');
		subFolder = sep == std::string::npos ? std::string() : inside.substr(0, sep);
		bareName = sep == std::string::npos ? inside : inside.substr(sep + 1);
		// every component one name of its own: nothing that climbs out or names the folder again
		for (size_t at = 0; at <= subFolder.size() && !subFolder.empty();)
		{
			const size_t end = std::min(subFolder.find('/', at), subFolder.size());
			if (!IsSingleComponent(std::string_view(subFolder).substr(at, end - at)))
				return false;
			at = end + 1;
		}
		return IsSingleComponent(bareName);
	}

	bool CBlockWorldFolder::Hold(const std::string& worldPath, bool create, const char* refused)
	{
		Leave();
		m_worldPath = worldPath;
		CFolderHandle opened;
		const std::string location = SaveLocation(worldPath);
		// the saves land here: the resolver opens it as a folder written into (in sandbox mode
		// beneath the writable folder only)
		if (const int error = opened.Open(location, create ? FolderAccess::Create : FolderAccess::Write); error != 0)
		{
			// a world without a folder yet: its first save makes it
			if (error != ENOENT)
				CLogger::GetSingleton().WriteFormated("warning: the world folder %s could not be opened (%s): nothing is saved into it\n", location.c_str(),
					WorldFolderErrorText(error).c_str());
			return true;
		}
		int error = 0;
		m_folder = HoldFolder(std::move(opened), error);
		if (m_folder)
			return true;
		if (error == EWOULDBLOCK)
		{
			CLogger::GetSingleton().WriteFormated("error: the world %s is in use by another process: it is %s (one process holds a world at a time)\n", location.c_str(), refused);
			return false;
		}
		CLogger::GetSingleton().WriteFormated("warning: the world folder %s could not be locked (%s)\n", location.c_str(), WorldFolderErrorText(error).c_str());
		return true;
	}

	bool CBlockWorldFolder::Enter(const std::string& worldPath, bool writable, bool finish)
	{
		Leave();
		m_worldPath = worldPath;
		if (!writable)
			return true;
		if (!Hold(worldPath, false, "not entered"))
			return false;
		if (!m_folder || !finish)
			return true;
		// a save cut short is finished (or discarded) before any of the world's files is read
		CFolderHandle lastSave;
		const int error = lastSave.OpenBeneath(*m_folder, kLastSaveFolder);
		if (error == 0)
			FinishInterruptedWorldSave(lastSave);
		else if (error == ELOOP)
			CLogger::GetSingleton().WriteFormated("warning: the world's save folder %s%s is a link: it is not followed (nothing in it is finished, removed or written)\n",
				m_folder->Path().c_str(), kLastSaveFolder);
		return true;
	}

	void CBlockWorldFolder::Leave()
	{
		m_folder.reset();
		m_worldPath.clear();
	}

	bool CBlockWorldFolder::Save(const std::string& worldPath, const std::vector<WorldSaveFile>& files, const char* what)
	{
		if (files.empty())
			return true;
		std::string subFolder;
		std::vector<WorldSaveFile> named;
		for (const WorldSaveFile& file : files)
		{
			std::string sub, bare;
			if (!Locate(worldPath, file.target, sub, bare) || (!named.empty() && sub != subFolder))
			{
				CLogger::GetSingleton().WriteFormated("error: %s %s is not in the world's folder %s\n", what, file.target.c_str(), worldPath.c_str());
				return false;
			}
			subFolder = sub;
			named.push_back({ bare, file.bytes });
		}
		const std::string location = SaveLocation(worldPath);
		const bool held = m_folder && m_worldPath == worldPath;
		if (!held)
		{
			if (!Hold(worldPath, true, "not saved"))
				return false;
			if (!m_folder)
			{
				CLogger::GetSingleton().WriteFormated("error: could not write %s%s: the world's folder cannot be held\n", location.c_str(), subFolder.c_str());
				return false;
			}
		}
		CFolderHandle folder;
		if (const int error = folder.OpenBeneath(*m_folder, subFolder, true); error != 0)
		{
			if (error == ELOOP)
				CLogger::GetSingleton().WriteFormated("error: the world's folder %s%s is a link or lies under one: nothing is saved into it (a world is written only inside its folder)\n",
					location.c_str(), subFolder.c_str());
			else
				CLogger::GetSingleton().WriteFormated("error: could not write %s%s/: %s\n", location.c_str(), subFolder.c_str(), WorldFolderErrorText(error).c_str());
			return false;
		}
		// held only now (the folder was made after the world was entered): what another
		// process's save left there is finished first
		if (!held && subFolder == kLastSaveFolder)
			FinishInterruptedWorldSave(folder);
		return SaveWorldFilesAsOne(folder, named, what);
	}

	CWorldFileReader CBlockWorldFolder::Reader(const std::string& worldPath, const std::string& mediaPath) const
	{
		return CWorldFileReader(worldPath, m_folder && m_worldPath == worldPath ? m_folder : nullptr, mediaPath);
	}
}
