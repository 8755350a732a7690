#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "core/ParameterBlock.h"

namespace KelmEngine
{
	/** The face materials a world's blocks can carry, by material number: each is the
	* parameter block its shader reads. */
	using BlockMaterialTable = std::map<int32_t, CParameterBlock>;

	/** Applies a block material document to the table: every element child of the root
	* with an integer "Id" gets or creates that material and sets the parameters named by
	* its known attributes. Returns false, applying nothing, when the text is not a
	* readable document (malformed, or nested deeper than such a file ever is). */
	bool ReadBlockMaterialXml(const std::string& text, BlockMaterialTable& table);

	/** The document for the table: declaration, root "BlockMaterials", one "Material"
	* per material in number order. */
	std::string WriteBlockMaterialXml(const BlockMaterialTable& table);

	class CBlockWorld;

	/** Registers the templates of a block template document in the world (an element whose
	* id is taken, or without "Id" or "Att", is skipped) with their priority and texture
	* names. Returns false, registering nothing, when the text is not a readable document. */
	bool ReadBlockTemplateXml(const std::string& text, CBlockWorld& world);

	/** The document of the world's templates: root "BlockTemplates", one "Template" each
	* in id order. */
	std::string WriteBlockTemplateXml(CBlockWorld& world);

	/** Reads a world file whole through the engine's file layer: the writable folder and
	* the application's folder, the search paths, the mounted archives and the asset
	* manifest, as every asset is found, then, with a base path, the name beside that
	* path. False when no source holds the name. */
	bool ReadWorldFile(const std::string& fileName, std::string& bytes, const char* basePath = nullptr);

	/** The terrain's media folder (its settings' media path), "" while none is set. */
	std::string TerrainMediaPath();

	/** Writes a world file the one way the file layer writes files (CReplacingFile): a
	* relative name lands under the writable folder, missing folders are made, and a failed
	* write leaves the old file as it was. A name scripts may not write is refused. Logs one
	* "error: ..." line and returns false on failure. */
	bool WriteFileReplacing(const std::string& targetName, const std::string& bytes, const char* what);
}
