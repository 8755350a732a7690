/*
 * Walks the entries of an archive its caller has opened, then tries a search and lookups by name.
 * Results are ignored.
 */
#pragma once
// Reads every entry of an opened archive every way the engine does.

#include "io/FileHandle.h"
#include "io/SearchResult.h"
#include "io/archive/ZipArchive.h"

#include <vector>

inline void ExerciseArchive(KelmEngine::CZipArchive& zip)
{
	using namespace KelmEngine;
	CZipArchive::SetMaxEntrySize(1u << 22);
	for (int i = 0; i < zip.GetFileCount(); ++i)
	{
		const SZipFileEntry* e = zip.GetEntry(i);
		FileHandle h;
		if (!e || !zip.OpenFile(e->name, h))
			continue;
		const uint32_t size = zip.GetFileSize(h);
		// One spare byte asks for more than the entry holds; oversized entries get 16 bytes, which
		// also keeps size + 1 from wrapping to zero.
		std::vector<char> buf(size > (1u << 22) ? 16 : size + 1);
		uint32_t read = 0, time = 0;
		zip.ReadFile(h, buf.data(), static_cast<uint32_t>(buf.size()), read, time);
		void* raw = nullptr;
		uint32_t stored = 0, plain = 0;
		// On success the raw buffer belongs to the caller.
		if (zip.ReadFileRaw(h, raw, stored, plain))
			delete[] static_cast<char*>(raw);
		zip.GetOriginalNameInArchive(h);
		zip.CloseFile(h);
	}
	CSearchResult result;
	result.InitSearch("", 0, 1000, 0);
	zip.FindFiles(result, "", "*.*", 0);
	zip.SetBaseDirectory("a");
	zip.DoesFileExist("b");
}
