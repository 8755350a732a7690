// A world's block material and template files travel with the world: any bytes are read or refused
// without crashing, and what a read leaves in the table writes a document that reads back
// to the same materials, parameters and numbers (texts pass through the XML library's
// escaping, so only their presence is compared).
#include "blockworld/core/BlockMaterialFile.h"
#include "blockworld/core/BlockWorld.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	const std::string text(reinterpret_cast<const char*>(data), size);
	static CBlockWorld* world = new CBlockWorld();
	ReadBlockTemplateXml(text, *world);
	WriteBlockTemplateXml(*world);
	world->ClearAllBlockTemplates();

	BlockMaterialTable table;
	if (!ReadBlockMaterialXml(text, table))
		return 0;
	const std::string written = WriteBlockMaterialXml(table);
	BlockMaterialTable again;
	if (!ReadBlockMaterialXml(written, again) || again.size() != table.size())
		std::abort();
	for (auto first = table.begin(), second = again.begin(); first != table.end(); ++first, ++second)
	{
		const auto& before = first->second.GetParameters();
		const auto& after = second->second.GetParameters();
		if (first->first != second->first || before.size() != after.size())
			std::abort();
		for (auto a = before.begin(), b = after.begin(); a != before.end(); ++a, ++b)
		{
			if (a->first != b->first || a->second.GetType() != b->second.GetType())
				std::abort();
			if (a->second.GetType() != CParameter::PARAM_STRING && a->second.GetValueByString() != b->second.GetValueByString())
				std::abort();
		}
	}
	return 0;
}
