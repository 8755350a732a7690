#pragma once

#include "core/RefCounted.h"
#include "model/xfile/XFileDataObject.h"
#include "model/xfile/XFileScene.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmTest
{
	/** MSZIP-compresses `data` in blocks of `blockSize` bytes (uint16 length,
	* "CK", raw deflate with the previous block as dictionary) behind the 6
	* bytes that follow an X header. */
	std::string MakeMSZip(const std::string& data, size_t blockSize);

	/** One MSZIP block: raw deflate of `data` with a preset dictionary. */
	std::string MSZipBlock(const std::string& data, const std::string& dictionary);

	/** Little-endian bytes of a 16- or 32-bit value. */
	std::string Le16(unsigned v);
	std::string Le32(unsigned v);

	/** Reads a whole X file into a scene (ParseFile); throws what the reader throws. */
	std::unique_ptr<KelmEngine::XFile::Scene> ParseXScene(const std::string& file);

	/** The DeadlyImportError text of reading `file`, or "" when it reads. */
	std::string XSceneError(const std::string& file);

	/** A data object of that type and name whose buffer holds `data`. */
	KelmEngine::ref_ptr<KelmEngine::XFileDataObject> MakeKelmXNode(const std::string& type, const std::string& name, const std::vector<uint8_t>& data);
}
