#pragma once

#include "core/ParameterBlock.h"
#include "math/Vector3.h"

#include <string>
#include <vector>

namespace KelmEngine
{
	/** One level of a mesh description: the camera distance (not squared) up
	* to which its file is shown. */
	struct LodFileEntry
	{
		float distance = 0.f;
		std::string fileName;
	};

	/** A mesh description file: a small XML file (root "mesh") that stands in
	* for a model file and lists one model file per level of detail, with an
	* optional bounding box, shader index and shader parameters. Read-only;
	* safe on any one thread at a time. */
	class CKelmMeshXMLFile
	{
	public:
		/** Reads the file with its own directory as the levels' directory. */
		bool LoadFromFile(const std::string& fileName);
		/** False, changing nothing, when the file is missing or empty. */
		bool LoadFromFile(const std::string& fileName, const std::string& directory);
		/** Parses the text (up to size bytes or its first zero byte); true when
		* at least one level is listed afterwards. */
		bool LoadFromBuffer(const char* text, int size);
		/** Description files are never written: always false. */
		bool SaveToFile(const std::string& fileName) { return false; }

		int descriptionType = 0;
		int shaderIndex = 3;
		int fileVersion = 0;
		std::vector<LodFileEntry> levelEntries;
		std::string directory;
		bool hasBoundingBox = false;
		Vector3 boxMin{0.f, 0.f, 0.f};
		Vector3 boxMax{0.f, 0.f, 0.f};
		CParameterBlock shaderParams;

	private:
		void ReadDocument(const void* root);
	};
}
