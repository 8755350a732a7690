// Injects fuzzed log pages into a replica in log mode, then checks the
// replica: any page data, page number, size and commit flag must end in a
// result code and a database SQLite can still open and check, never a crash.
//
// Input: records of a 10-byte header (commit flag byte, page number and
// database size as big-endian 32-bit numbers, page-size exponent byte: the
// size is 512 << (exponent % 8)) followed by the page's bytes (zero-filled
// when the input ends first). Page numbers and sizes up to 256 pages are used
// as they are, larger ones with their high bits kept, so the refusal of
// oversized images is exercised without building one.
#include "database/sql/WalReplication.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
uint32_t ReadBE32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

uint32_t Scale(uint32_t n) { return n < 0x10000u ? n % 257u : n; }

const std::string& ReplicaPath()
{
	static const std::string s_path = "/tmp/kelm_wal_fuzz_" + std::to_string(::getpid()) + ".db";
	return s_path;
}

void RemoveReplica()
{
	for (const char* suffix : { "", "-wal", "-shm", "-journal" })
		::unlink((ReplicaPath() + suffix).c_str());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// the fuzzer ends through exit(): the last input's replica goes with it (the path is made
	// first, so that it is destroyed only after the clean-up has run)
	static const bool s_cleanUpAtExit = (ReplicaPath(), std::atexit(RemoveReplica) == 0);
	(void)s_cleanUpAtExit;
	RemoveReplica();
	sqlite3* db = nullptr;
	if (sqlite3_open_v2(ReplicaPath().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
			KelmInfoCenter::RegisterWalVfs()) != SQLITE_OK)
	{
		sqlite3_close(db);
		return 0;
	}
	sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;", nullptr, nullptr, nullptr);

	std::vector<uint8_t> page;
	size_t at = 0;
	int records = 0;
	while (at + 10 <= size && records++ < 64)
	{
		const int isCommit = data[at] & 1;
		const uint32_t pageNumber = Scale(ReadBE32(data + at + 1));
		const uint32_t dbSize = Scale(ReadBE32(data + at + 5));
		const int pageSize = 512 << (data[at + 9] % 8);
		at += 10;
		page.assign((size_t)pageSize, 0);
		const size_t n = std::min(size - at, (size_t)pageSize);
		std::memcpy(page.data(), data + at, n);
		at += n;
		KelmInfoCenter::WalInjectPage(db, page.data(), pageSize, pageNumber, dbSize, isCommit);
	}

	sqlite3_exec(db, "PRAGMA integrity_check;", nullptr, nullptr, nullptr);
	KelmInfoCenter::WalForget(db);
	sqlite3_close(db);
	return 0;
}
