#pragma once
// Files of a world as the world tests make them by hand: a small region file, a save journal
// in the form the engine writes, and the process id of a writer that is gone.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

namespace WorldTestFiles
{
	/** A region file of region (2, 2) whose only block is template 1 at block (1024, 0, 1024). */
	inline std::string OneBlockRegionFile()
	{
		const unsigned char bytes[] = {
			'd', 'o', 'l', 'b', 0x00, 0x01, 0x22, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
			0x02, 0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x40,             // region id, flags
			0x06, 0x03, 0x01, 0xFF, 0x07,                               // every column stamped 1
			0x0A, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64,       // no materials, end
			0x00, 0x00, 0x00, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}; // one single block
		return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
	}

	/** a save journal of (temporary name, target name) pairs, its check value computed or given */
	inline std::string SaveJournal(const std::vector<std::pair<std::string, std::string>>& files, const char* check = nullptr)
	{
		std::string text = "kelm world save journal 1\nfiles " + std::to_string(files.size()) + "\n";
		for (const auto& file : files)
			text += file.first + "/" + file.second + "\n";
		char hex[16];
		std::snprintf(hex, sizeof(hex), "%08lx", adler32(adler32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
		return text + "end " + (check ? check : hex) + "\n";
	}

	/** a process id no process has now: a child's, after it ended */
	inline long DeadPid()
	{
		const pid_t child = fork();
		if (child == 0)
			_exit(0);
		waitpid(child, nullptr, 0);
		return child;
	}
}
