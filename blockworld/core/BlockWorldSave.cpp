// A world save as one unit, and the journal that makes it one.
//
// A save writes each file to a temporary file beside its target, named
// "<target>.<process id>-<counter>.tmp" (the form every engine writer uses), and syncs it. Then
// it writes the journal "save.journal" in the same folder (itself through a synced temporary
// file and one rename, so the journal is either whole or absent), syncs the folder, moves every
// temporary file over its target, syncs the folder again and removes the journal.
//
// The journal is text, one line each, every line ended by a line feed:
//
//     kelm world save journal 1
//     files <n>
//     <temporary file name>/<target file name>        (n lines)
//     end <Adler-32 of every byte before this line, 8 lowercase hex digits>
//
// Names are bare file names in the journal's own folder (no folder part: a journal that names
// anything else is not whole). A whole journal means every temporary file it names was on the
// disk before any target was replaced.
//
// Entering the folder (FinishInterruptedWorldSave): a whole journal is finished (its temporary
// files that are still there are moved over their targets, in order; one that is gone was moved
// already), a journal that is not whole is discarded (the targets are those of the save before),
// and then temporary files of writers that no longer run are removed.
#include "blockworld/core/BlockWorldSave.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "blockworld/core/BlockMaterialFile.h"
#include "io/FileUtils.h"
#include "util/Logger.h"

namespace KelmEngine
{
	const char* const kWorldSaveJournalName = "save.journal";

	namespace
	{
		const char* const kJournalHead = "kelm world save journal 1\n";
		// no save of a world comes near these; a longer journal is damage
		const size_t kMaxJournalBytes = 4u << 20;
		const size_t kMaxJournalFiles = 65536;

		std::atomic<unsigned> s_saveCounter{ 0 };

		std::string Reason(int error)
		{
			char text[128];
			return strerror_r(error, text, sizeof(text));
		}

		std::string FullPath(const std::string& name)
		{
			std::string path = name;
			std::replace(path.begin(), path.end(), '\\', '/');
			return CFileUtils::IsAbsolutePath(path) ? path : CFileUtils::GetWritablePath() + path;
		}

		/** the folder (ending in '/') and the file name of a full path */
		void SplitPath(const std::string& path, std::string& folder, std::string& name)
		{
			const size_t sep = path.find_last_of('/');
			folder = sep == std::string::npos ? std::string() : path.substr(0, sep + 1);
			name = sep == std::string::npos ? path : path.substr(sep + 1);
		}

		/** a temporary name beside a file: its name with this process and a counter */
		std::string TempNameFor(const std::string& name)
		{
			const std::string suffix = "." + std::to_string(getpid()) + "-" + std::to_string(s_saveCounter++) + ".tmp";
			return name.size() + suffix.size() <= NAME_MAX ? name + suffix : ".kelm" + suffix;
		}

		/** Whether a bare file name is a temporary file of an engine writer; its process id. */
		bool IsTempName(const std::string& name, long& pid)
		{
			const size_t tail = name.size() >= 4 ? name.size() - 4 : std::string::npos;
			if (tail == std::string::npos || name.compare(tail, 4, ".tmp") != 0)
				return false;
			size_t at = tail;
			const auto digitsBefore = [&name](size_t end) {
				size_t start = end;
				while (start > 0 && name[start - 1] >= '0' && name[start - 1] <= '9')
					--start;
				return start;
			};
			const size_t counterStart = digitsBefore(at);
			if (counterStart == at || counterStart == 0 || name[counterStart - 1] != '-')
				return false;
			at = counterStart - 1;
			const size_t pidStart = digitsBefore(at);
			if (pidStart == at || pidStart == 0 || name[pidStart - 1] != '.' || at - pidStart > 9)
				return false;
			pid = std::stol(name.substr(pidStart, at - pidStart));
			return true;
		}

		bool IsBareName(const std::string& name)
		{
			return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos && name.find('\0') == std::string::npos
				&& name.find('\n') == std::string::npos;
		}

		/** Writes a new file whole and syncs it; errno on failure (the file then removed). */
		int WriteSyncedFile(const std::string& path, const std::string& bytes, mode_t mode)
		{
			const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (fd < 0)
				return errno;
			int error = 0;
			if (mode != 0)
				fchmod(fd, mode);
			for (size_t done = 0; done < bytes.size() && error == 0;)
			{
				const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
				if (n > 0)
					done += static_cast<size_t>(n);
				else if (n < 0 && errno == EINTR)
					continue;
				else
					error = n < 0 ? errno : EIO;
			}
			if (error == 0 && fsync(fd) != 0)
				error = errno;
			if (close(fd) != 0 && error == 0)
				error = errno;
			if (error != 0)
				unlink(path.c_str());
			return error;
		}

		int SyncFolder(const std::string& folder)
		{
			const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
			if (fd < 0)
				return errno;
			const int error = fsync(fd) != 0 ? errno : 0;
			close(fd);
			return error;
		}

		std::string JournalCheck(const std::string& text)
		{
			const uLong adler = adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
			char hex[16];
			std::snprintf(hex, sizeof(hex), "%08lx", static_cast<unsigned long>(adler & 0xFFFFFFFFul));
			return hex;
		}

		struct JournalEntry
		{
			std::string temp;
			std::string target;
		};

		std::string JournalText(const std::vector<JournalEntry>& entries)
		{
			std::string text = kJournalHead;
			text += "files " + std::to_string(entries.size()) + "\n";
			for (const JournalEntry& entry : entries)
				text += entry.temp + "/" + entry.target + "\n";
			return text + "end " + JournalCheck(text) + "\n";
		}

		/** The entries of a whole journal; false when it is not whole. */
		bool ParseJournal(const std::string& text, std::vector<JournalEntry>& entries)
		{
			const size_t headLength = std::strlen(kJournalHead);
			if (text.compare(0, headLength, kJournalHead) != 0)
				return false;
			size_t at = headLength;
			const auto nextLine = [&text, &at](std::string& line) {
				const size_t end = text.find('\n', at);
				if (end == std::string::npos)
					return false;
				line = text.substr(at, end - at);
				at = end + 1;
				return true;
			};
			std::string line;
			if (!nextLine(line) || line.compare(0, 6, "files ") != 0 || line.size() > 12 || line.size() == 6
				|| line.find_first_not_of("0123456789", 6) != std::string::npos)
				return false;
			const size_t count = std::stoul(line.substr(6));
			if (count > kMaxJournalFiles)
				return false;
			for (size_t i = 0; i < count; ++i)
			{
				if (!nextLine(line))
					return false;
				const size_t sep = line.find('/');
				JournalEntry entry{ line.substr(0, sep == std::string::npos ? 0 : sep), sep == std::string::npos ? std::string() : line.substr(sep + 1) };
				long pid = 0;
				if (!IsBareName(entry.temp) || !IsBareName(entry.target) || !IsTempName(entry.temp, pid) || entry.temp == entry.target)
					return false;
				entries.push_back(std::move(entry));
			}
			const size_t checked = at;
			if (!nextLine(line) || at != text.size())
				return false;
			return line == "end " + JournalCheck(text.substr(0, checked));
		}

		bool ReadSmallFile(const std::string& path, std::string& bytes)
		{
			FILE* file = std::fopen(path.c_str(), "rb");
			if (!file)
				return false;
			char buffer[8192];
			size_t n;
			while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0 && bytes.size() <= kMaxJournalBytes)
				bytes.append(buffer, n);
			const bool ok = !std::ferror(file) && bytes.size() <= kMaxJournalBytes;
			std::fclose(file);
			return ok;
		}

		/** the files one by one, each whole (a target the journal cannot move, such as a link
		* that is replaced where it leads, or a device) */
		bool WriteEachFile(const std::vector<WorldSaveFile>& files, const char* what)
		{
			for (const WorldSaveFile& file : files)
				if (!WriteFileReplacing(file.target, file.bytes, what))
					return false;
			return true;
		}

		void RemoveFiles(const std::string& folder, const std::vector<JournalEntry>& entries)
		{
			for (const JournalEntry& entry : entries)
				unlink((folder + entry.temp).c_str());
		}
	}

	bool SaveWorldFilesAsOne(const std::vector<WorldSaveFile>& files, const char* what)
	{
		if (files.empty())
			return true;
		std::string folder;
		std::vector<JournalEntry> entries;
		std::vector<mode_t> modes;
		bool oneByOne = false;
		for (const WorldSaveFile& file : files)
		{
			// world folders and file names come from scripts
			if (!KelmScripting::KelmIO::IsScriptWritablePath(file.target.c_str()))
			{
				CLogger::GetSingleton().WriteFormated("error: %s %s is not in a writable folder\n", what, file.target.c_str());
				return false;
			}
			std::string fileFolder, name;
			SplitPath(FullPath(file.target), fileFolder, name);
			// a name the folder cannot hold would fail only at its move, after others moved
			if (name.size() > NAME_MAX)
			{
				CLogger::GetSingleton().WriteFormated("error: could not write %s%s: %s\n", fileFolder.c_str(), name.c_str(), Reason(ENAMETOOLONG).c_str());
				return false;
			}
			if (entries.empty())
				folder = fileFolder;
			struct stat st;
			const bool exists = lstat((fileFolder + name).c_str(), &st) == 0;
			if (fileFolder != folder || !IsBareName(name) || (exists && !S_ISREG(st.st_mode)))
				oneByOne = true;
			entries.push_back({ std::string(), name });
			modes.push_back(exists ? (st.st_mode & 07777) : 0);
		}
		if (oneByOne)
			return WriteEachFile(files, what);
		CFileUtils::MakeDirectoryFromFilePath((folder + entries[0].target).c_str());

		const auto fail = [&](const std::string& name, int error, size_t written) {
			// as every writer says it; the caller says what the failure means for the world
			CLogger::GetSingleton().WriteFormated("error: could not write %s%s: %s\n", folder.c_str(), name.c_str(), Reason(error).c_str());
			RemoveFiles(folder, std::vector<JournalEntry>(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(written)));
			return false;
		};
		// every file whole on the disk beside its target
		for (size_t i = 0; i < entries.size(); ++i)
		{
			int error = EEXIST;
			for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
			{
				entries[i].temp = TempNameFor(entries[i].target);
				error = WriteSyncedFile(folder + entries[i].temp, files[i].bytes, modes[i]);
			}
			if (error != 0)
				return fail(entries[i].target, error, i);
		}
		// the journal: whole or absent, synced with the folder that holds it
		const std::string journal = folder + kWorldSaveJournalName;
		const std::string journalTemp = folder + TempNameFor(kWorldSaveJournalName);
		int error = WriteSyncedFile(journalTemp, JournalText(entries), 0);
		if (error == 0 && rename(journalTemp.c_str(), journal.c_str()) != 0)
		{
			error = errno;
			unlink(journalTemp.c_str());
		}
		if (error == 0)
			error = SyncFolder(folder);
		if (error != 0)
		{
			unlink(journal.c_str());
			return fail(kWorldSaveJournalName, error, entries.size());
		}
		// the moves; one that fails leaves the journal for the next entry to finish
		for (const JournalEntry& entry : entries)
		{
			if (rename((folder + entry.temp).c_str(), (folder + entry.target).c_str()) != 0)
			{
				CLogger::GetSingleton().WriteFormated("error: could not write %s%s: %s (the save is finished when the world is entered again)\n",
					folder.c_str(), entry.target.c_str(), Reason(errno).c_str());
				return false;
			}
		}
		// the journal goes only once the moves are on the disk; a folder that cannot be synced
		// keeps it, and the next entry finishes the save again
		if (const int error = SyncFolder(folder); error != 0)
		{
			CLogger::GetSingleton().WriteFormated("error: could not sync the world folder %s: %s (the save is finished when the world is entered again)\n",
				folder.c_str(), Reason(error).c_str());
			return false;
		}
		unlink(journal.c_str());
		SyncFolder(folder);
		return true;
	}

	void FinishInterruptedWorldSave(const std::string& folderName)
	{
		std::string folder = FullPath(folderName);
		if (folder.empty())
			return;
		if (folder.back() != '/')
			folder += '/';
		const std::string journal = folder + kWorldSaveJournalName;
		struct stat st;
		if (lstat(journal.c_str(), &st) == 0)
		{
			std::string text;
			std::vector<JournalEntry> entries;
			if (S_ISREG(st.st_mode) && ReadSmallFile(journal, text) && ParseJournal(text, entries))
			{
				int moved = 0;
				bool finished = true;
				for (const JournalEntry& entry : entries)
				{
					const std::string temp = folder + entry.temp;
					if (lstat(temp.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
						continue;
					if (rename(temp.c_str(), (folder + entry.target).c_str()) == 0)
						++moved;
					else
					{
						finished = false;
						CLogger::GetSingleton().WriteFormated("error: the interrupted world save in %s could not move %s over %s (%s)\n",
							folder.c_str(), entry.temp.c_str(), entry.target.c_str(), Reason(errno).c_str());
					}
				}
				if (const int error = finished ? SyncFolder(folder) : 0; error != 0)
				{
					finished = false;
					CLogger::GetSingleton().WriteFormated("error: could not sync the world folder %s: %s\n", folder.c_str(), Reason(error).c_str());
				}
				if (!finished)
				{
					// the journal and its files stay for the next entry, which tries again
					CLogger::GetSingleton().WriteFormated("error: the interrupted world save in %s is not finished; it is tried again when the world is entered again\n",
						folder.c_str());
					return;
				}
				CLogger::GetSingleton().WriteFormated("world save: finished the interrupted save in %s (%d of %d files were still to be moved)\n",
					folder.c_str(), moved, static_cast<int>(entries.size()));
			}
			else
				CLogger::GetSingleton().WriteFormated("warning: the world save journal in %s is not whole and is discarded: the world's files are those of the save before\n",
					folder.c_str());
			unlink(journal.c_str());
			SyncFolder(folder);
		}
		// temporary files whose writer no longer runs were left by saves that never finished
		DIR* dir = opendir(folder.c_str());
		if (!dir)
			return;
		int removed = 0;
		while (const dirent* item = readdir(dir))
		{
			long pid = 0;
			const std::string name = item->d_name;
			if (!IsTempName(name, pid) || pid <= 0 || pid == getpid())
				continue;
			if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH && lstat((folder + name).c_str(), &st) == 0
				&& S_ISREG(st.st_mode) && unlink((folder + name).c_str()) == 0)
				++removed;
		}
		closedir(dir);
		if (removed > 0)
			CLogger::GetSingleton().WriteFormated("world save: removed %d temporary files of unfinished saves in %s\n", removed, folder.c_str());
	}

	std::string KeepDamagedWorldFile(const std::string& fileName, const std::string& bytes)
	{
		if (fileName.empty() || !KelmScripting::KelmIO::IsScriptWritablePath(fileName.c_str(), false))
			return std::string();
		const std::string path = FullPath(fileName);
		struct stat st;
		std::string onDisk;
		// the file read may have come from an archive or a search path: only the disk's copy
		// that holds the same bytes is the one a save would replace
		if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != bytes.size())
			return std::string();
		FILE* file = std::fopen(path.c_str(), "rb");
		if (!file)
			return std::string();
		onDisk.resize(bytes.size());
		const bool same = std::fread(onDisk.data(), 1, onDisk.size(), file) == onDisk.size() && onDisk == bytes;
		std::fclose(file);
		if (!same)
			return std::string();
		for (int n = 1; n <= 1000; ++n)
		{
			const std::string copy = path + ".damaged-" + std::to_string(n);
			// a link first, so an earlier copy is never replaced
			if (link(path.c_str(), copy.c_str()) == 0)
			{
				unlink(path.c_str());
				return copy;
			}
			if (errno == EEXIST)
				continue;
			if (lstat(copy.c_str(), &st) != 0 && rename(path.c_str(), copy.c_str()) == 0)
				return copy;
			break;
		}
		CLogger::GetSingleton().WriteFormated("error: the damaged file %s could not be kept under another name (%s)\n", path.c_str(), Reason(errno).c_str());
		return std::string();
	}
}
