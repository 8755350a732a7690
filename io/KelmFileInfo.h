#pragma once
#include <cstdint>
#include <string>

namespace KelmEngine
{
	/** Where a file was found and what it is. */
	class CKelmFileInfo
	{
	public:
		/** file type codes of m_mode */
		enum FileMode
		{
			ModeNoneExist = 0,
			ModeFile = 1,
			ModeFileInZip = 2,
			ModeDirectory = 3,
			ModeLink = 4,
			ModeSocket = 5,
			ModePipe = 6,
			ModeCharDevice = 7,
			ModeBlockDevice = 8,
			ModeOther = 9,
		};

		CKelmFileInfo() = default;

		std::string m_sFullpath;
		int32_t m_mode = 0;
		/** the disk's raw mode bits for a file found by its own path, 0 otherwise */
		uint32_t m_dwFileAttributes = 0;
		/** seconds since 1970 */
		int64_t m_ftCreationTime = 0;
		int64_t m_ftLastAccessTime = 0;
		int64_t m_ftLastWriteTime = 0;
		uint32_t m_dwFileSize = 0;
	};

	/** the disk status of the path into mode, attributes, times and size; the full path is left alone */
	bool _GetFileInfo_(const char* filename, CKelmFileInfo& fileInfo);
}
