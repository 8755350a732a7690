// Region files travel with worlds: any bytes either load or are refused as a
// damaged file, without reading outside the input or allocating past the
// reader's caps. A file that loads is saved and loaded again: the second read
// must accept what the writer wrote and give back the same blocks.
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	using namespace KelmEngine;

	struct RegionFuzzWorld
	{
		RegionFuzzWorld()
		{
			for (uint16_t id = 1; id < 8; ++id)
			{
				templates.emplace_back(new BlockTemplate(id, BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID));
				world.RegisterBlockTemplate(templates.back().get());
			}
		}
		CBlockWorld world;
		std::vector<std::unique_ptr<BlockTemplate>> templates;
	};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static RegionFuzzWorld* fuzzWorld = new RegionFuzzWorld();
	const std::vector<uint8_t> bytes(data, data + size);
	BlockRegion region(0, 0, &fuzzWorld->world);
	if (!region.LoadFromBytes(bytes))
		return 0;

	// a loaded region written back must read again, block for block
	region.SetModified(true);
	const std::string path = "/tmp/kelm_region_fuzz_" + std::to_string(::getpid()) + ".raw";
	if (!region.SaveToFile(path))
		return 0;
	BlockRegion again(0, 0, &fuzzWorld->world);
	again.LoadFromFile(path);
	std::remove(path.c_str());
	if (again.GetLoadState() != 1)
		std::abort();
	for (uint16_t chunk = 0; chunk < 16384; ++chunk)
	{
		BlockChunk* a = region.GetChunk(chunk, false);
		BlockChunk* b = again.GetChunk(chunk, false);
		for (uint16_t i = 0; a && i < 4096; ++i)
		{
			BlockTemplate* ta = a->GetBlockTemplate(i);
			BlockTemplate* tb = b ? b->GetBlockTemplate(i) : nullptr;
			if (ta != tb)
				std::abort();
		}
	}
	return 0;
}
