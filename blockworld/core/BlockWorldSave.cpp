// A world save as one unit, and the journal that makes it one.
//
// A save writes each file to a temporary file beside its target, named
// "<target>.<process id>-<counter>.tmp" (the form every engine writer uses), and syncs it. Then
// it writes the journal "save.journal" in the same folder (itself through a synced temporary
// file and one rename, so the journal is either whole or absent), syncs the folder, moves every
// temporary file over its target, syncs the folder again and removes the journal. A save of one
// file lands by its one move and writes no journal.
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
//
// Every step works beneath the save folder's descriptor and opens no component through a link:
// a journal, temporary file or target that is a link is never followed (a target link is
// replaced by the saved file), so a world folder made by someone else cannot make a save or an
// entry write, move or remove anything outside it.
#include "blockworld/core/BlockWorldSave.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <zlib.h>

#include "io/FolderHandle.h"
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

		int64_t Nanoseconds(const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

		int64_t ClockNow(clockid_t clock)
		{
			timespec t{};
			clock_gettime(clock, &t);
			return Nanoseconds(t);
		}

		// When this process began, on the clock file times are stamped with (the coarse one):
		// a file this process wrote is never older.
		const int64_t s_processBegan = ClockNow(CLOCK_REALTIME_COARSE);

		std::string SaveErrorText(int error)
		{
			char text[128];
			return strerror_r(error, text, sizeof(text));
		}

		/** when the process with the id started, in nanoseconds of the real-time clock; -1 unknown */
		int64_t ProcessStartTime(long pid)
		{
			std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
			std::string stat;
			if (!std::getline(in, stat))
				return -1;
			// the name in parentheses may hold anything: the fields follow its last ')'
			const size_t close = stat.rfind(')');
			if (close == std::string::npos)
				return -1;
			std::istringstream fields(stat.substr(close + 1));
			std::string field;
			unsigned long long startTicks = 0;
			// state is field 3, the start time field 22
			for (int n = 3; n <= 22 && fields >> field; ++n)
				if (n == 22)
					startTicks = std::strtoull(field.c_str(), nullptr, 10);
			const long ticks = sysconf(_SC_CLK_TCK);
			if (startTicks == 0 || ticks <= 0)
				return -1;
			// the start time counts from boot: carried over to the real-time clock
			const int64_t sinceBoot = static_cast<int64_t>(startTicks / static_cast<unsigned long long>(ticks)) * 1000000000
				+ static_cast<int64_t>(startTicks % static_cast<unsigned long long>(ticks)) * 1000000000 / ticks;
			return ClockNow(CLOCK_REALTIME) - (ClockNow(CLOCK_BOOTTIME) - sinceBoot);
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
			return IsSingleComponent(name) && name.find('\n') == std::string::npos;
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

		void RemoveFiles(const CFolderHandle& folder, const std::vector<JournalEntry>& entries)
		{
			for (const JournalEntry& entry : entries)
				folder.Unlink(entry.temp);
		}

		/** "<name>.damaged-<n>": n, or 0 when the name is not of that form */
		unsigned long long DamagedCopyNumber(const std::string& entry, const std::string& name)
		{
			const std::string prefix = name + ".damaged-";
			if (entry.size() <= prefix.size() || entry.size() > prefix.size() + 18 || entry.compare(0, prefix.size(), prefix) != 0
				|| entry.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
				return 0;
			return std::strtoull(entry.c_str() + prefix.size(), nullptr, 10);
		}
	}

	bool IsStaleTemporaryFile(long pid, const struct stat& st)
	{
		if (pid <= 0)
			return false;
		const int64_t written = Nanoseconds(st.st_mtim);
		if (pid == static_cast<long>(getpid()))
			return written < s_processBegan;
		if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
			return true;
		// a process start time counts in clock ticks: a file written within two ticks of the
		// start is its own
		const long ticks = sysconf(_SC_CLK_TCK);
		const int64_t slack = 2 * 1000000000LL / (ticks > 0 ? ticks : 100);
		const int64_t started = ProcessStartTime(pid);
		return started >= 0 && written + slack < started;
	}

	bool SaveWorldFilesAsOne(const CFolderHandle& folder, const std::vector<WorldSaveFile>& files, const char* what)
	{
		if (files.empty())
			return true;
		const std::string& path = folder.Path();
		std::vector<JournalEntry> entries;
		std::vector<mode_t> modes;
		for (const WorldSaveFile& file : files)
		{
			// a name the folder cannot hold would fail only at its move, after others moved
			if (file.target.size() > NAME_MAX)
			{
				CLogger::GetSingleton().WriteFormated("error: could not write %s%s: %s\n", path.c_str(), file.target.c_str(), SaveErrorText(ENAMETOOLONG).c_str());
				return false;
			}
			struct stat st;
			const bool exists = IsBareName(file.target) && folder.Stat(file.target, st) == 0;
			// a link is replaced by the moves below; anything but a file or a link cannot be
			if (!IsBareName(file.target) || (exists && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)))
			{
				CLogger::GetSingleton().WriteFormated("error: %s %s%s is not a regular file: it is not replaced\n", what, path.c_str(), file.target.c_str());
				return false;
			}
			entries.push_back({ std::string(), file.target });
			modes.push_back(exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : 0);
		}

		const auto fail = [&](const std::string& name, int error, size_t written) {
			// as every writer says it; the caller says what the failure means for the world
			CLogger::GetSingleton().WriteFormated("error: could not write %s%s: %s\n", path.c_str(), name.c_str(), SaveErrorText(error).c_str());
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
				error = folder.WriteNewFile(entries[i].temp, files[i].bytes, modes[i]);
			}
			if (error != 0)
				return fail(entries[i].target, error, i);
		}
		// one file lands by its one move: it needs no journal
		if (entries.size() == 1)
		{
			int error = folder.Rename(entries[0].temp, entries[0].target);
			if (error != 0)
				return fail(entries[0].target, error, 1);
			if ((error = folder.Sync()) != 0)
			{
				CLogger::GetSingleton().WriteFormated("error: could not sync the world folder %s: %s\n", path.c_str(), SaveErrorText(error).c_str());
				return false;
			}
			return true;
		}
		// the journal: whole or absent, synced with the folder that holds it
		const std::string journalTemp = TempNameFor(kWorldSaveJournalName);
		int error = folder.WriteNewFile(journalTemp, JournalText(entries));
		if (error == 0 && (error = folder.Rename(journalTemp, kWorldSaveJournalName)) != 0)
			folder.Unlink(journalTemp);
		if (error == 0)
			error = folder.Sync();
		if (error != 0)
		{
			folder.Unlink(kWorldSaveJournalName);
			return fail(kWorldSaveJournalName, error, entries.size());
		}
		// the moves; one that fails leaves the journal for the next entry to finish
		for (const JournalEntry& entry : entries)
		{
			if (const int moveError = folder.Rename(entry.temp, entry.target); moveError != 0)
			{
				CLogger::GetSingleton().WriteFormated("error: could not write %s%s: %s (the save is finished when the world is entered again)\n",
					path.c_str(), entry.target.c_str(), SaveErrorText(moveError).c_str());
				return false;
			}
		}
		// the journal goes only once the moves are on the disk; a folder that cannot be synced
		// keeps it, and the next entry finishes the save again
		if (const int syncError = folder.Sync(); syncError != 0)
		{
			CLogger::GetSingleton().WriteFormated("error: could not sync the world folder %s: %s (the save is finished when the world is entered again)\n",
				path.c_str(), SaveErrorText(syncError).c_str());
			return false;
		}
		folder.Unlink(kWorldSaveJournalName);
		folder.Sync();
		return true;
	}

	void FinishInterruptedWorldSave(const CFolderHandle& folder)
	{
		if (!folder.IsOpen())
			return;
		const std::string& path = folder.Path();
		struct stat st;
		if (folder.Stat(kWorldSaveJournalName, st) == 0)
		{
			std::string text;
			std::vector<JournalEntry> entries;
			// a journal that is a link (or anything but a file) is not whole: only the link goes
			if (S_ISREG(st.st_mode) && folder.ReadFile(kWorldSaveJournalName, text, kMaxJournalBytes) == 0 && ParseJournal(text, entries))
			{
				int moved = 0;
				bool finished = true;
				for (const JournalEntry& entry : entries)
				{
					if (folder.Stat(entry.temp, st) != 0 || !S_ISREG(st.st_mode))
						continue;
					if (const int error = folder.Rename(entry.temp, entry.target); error == 0)
						++moved;
					else
					{
						finished = false;
						CLogger::GetSingleton().WriteFormated("error: the interrupted world save in %s could not move %s over %s (%s)\n",
							path.c_str(), entry.temp.c_str(), entry.target.c_str(), SaveErrorText(error).c_str());
					}
				}
				if (const int error = finished ? folder.Sync() : 0; error != 0)
				{
					finished = false;
					CLogger::GetSingleton().WriteFormated("error: could not sync the world folder %s: %s\n", path.c_str(), SaveErrorText(error).c_str());
				}
				if (!finished)
				{
					// the journal and its files stay for the next entry, which tries again
					CLogger::GetSingleton().WriteFormated("error: the interrupted world save in %s is not finished; it is tried again when the world is entered again\n",
						path.c_str());
					return;
				}
				CLogger::GetSingleton().WriteFormated("world save: finished the interrupted save in %s (%d of %d files were still to be moved)\n",
					path.c_str(), moved, static_cast<int>(entries.size()));
			}
			else
				CLogger::GetSingleton().WriteFormated("warning: the world save journal in %s is not whole and is discarded: the world's files are those of the save before\n",
					path.c_str());
			folder.Unlink(kWorldSaveJournalName);
			folder.Sync();
		}
		// temporary files whose writer no longer runs were left by saves that never finished
		std::vector<std::string> names;
		if (folder.List(names) != 0)
			return;
		int removed = 0;
		for (const std::string& name : names)
		{
			long pid = 0;
			if (IsTempName(name, pid) && folder.Stat(name, st) == 0 && S_ISREG(st.st_mode) && IsStaleTemporaryFile(pid, st) && folder.Unlink(name) == 0)
				++removed;
		}
		if (removed > 0)
			CLogger::GetSingleton().WriteFormated("world save: removed %d temporary files of unfinished saves in %s\n", removed, path.c_str());
	}

	DamagedFileKept KeepDamagedWorldFile(const CFolderHandle& folder, const std::string& name, const std::string& bytes, std::string& copy,
		const dev_t* device, const ino_t* inode)
	{
		copy.clear();
		if (!folder.IsOpen() || !IsBareName(name))
			return DamagedFileKept::NotThere;
		// the file read may have come from another folder, an archive or a search path: only the
		// folder's own file that holds the same bytes is the one a save would replace
		std::string onDisk;
		dev_t readDevice = 0;
		ino_t readInode = 0;
		if (folder.ReadFile(name, onDisk, bytes.size(), &readDevice, &readInode) != 0 || onDisk != bytes
			|| (device && inode && (readDevice != *device || readInode != *inode)))
			return DamagedFileKept::NotThere;
		// one more than every copy kept so far: no earlier copy is ever replaced, however many
		std::vector<std::string> names;
		int error = folder.List(names);
		unsigned long long highest = 0;
		for (const std::string& entry : names)
			highest = std::max(highest, DamagedCopyNumber(entry, name));
		for (int attempt = 0; error == 0 && attempt < 100; ++attempt)
		{
			copy = name + ".damaged-" + std::to_string(highest + 1 + static_cast<unsigned long long>(attempt));
			error = copy.size() > NAME_MAX ? ENAMETOOLONG : folder.RenameNoReplace(name, copy);
			if (error == 0)
			{
				folder.Sync();
				return DamagedFileKept::Kept;
			}
			error = error == EEXIST ? 0 : error;
		}
		copy.clear();
		CLogger::GetSingleton().WriteFormated("error: the damaged file %s%s could not be kept under another name (%s): it is not replaced\n", folder.Path().c_str(),
			name.c_str(), SaveErrorText(error != 0 ? error : EEXIST).c_str());
		return DamagedFileKept::Failed;
	}
}
