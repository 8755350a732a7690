// Remote chunk data arrives from peers as the world script API passes it: any bytes apply
// or are refused without reading outside them, in a fresh column and in one that already
// holds remote data. What a region holds afterwards encodes to bytes that, applied to a
// fresh column elsewhere, give the same encoding back.
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
	using namespace KelmEngine;

	struct ChunkFuzzWorld
	{
		ChunkFuzzWorld()
		{
			for (uint16_t id = 1; id < 8; ++id)
			{
				const uint32_t attributes = BlockTemplate::ATT_SOLID | (id % 2 ? BlockTemplate::ATT_ON_LOAD : 0);
				templates.emplace_back(new BlockTemplate(id, attributes));
				world.RegisterBlockTemplate(templates.back().get());
			}
		}
		CBlockWorld world;
		std::vector<std::unique_ptr<BlockTemplate>> templates;
	};

	void ExpectStableEncoding(CBlockWorld& world, BlockRegion& region)
	{
		const std::string encoded = region.GetMapChunkData(0, 0, false, 0xFFFF);
		BlockRegion copy(0, 0, &world);
		MapChunkApplyResult result;
		if (!copy.ApplyMapChunkData(0, 0, 0xFFFF, encoded, result) || copy.GetMapChunkData(0, 0, false, 0xFFFF) != encoded)
			std::abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static ChunkFuzzWorld* fuzzWorld = new ChunkFuzzWorld();
	CBlockWorld& world = fuzzWorld->world;
	const std::string bytes(reinterpret_cast<const char*>(data), size);

	BlockRegion fresh(0, 0, &world);
	MapChunkApplyResult freshResult;
	fresh.ApplyMapChunkData(0, 0, 0xFFFF, bytes, freshResult);
	ExpectStableEncoding(world, fresh);

	// update mode over a column that already holds a few blocks
	BlockRegion update(0, 0, &world);
	update.SetChunkColumnTimeStamp(0, 0, 2);
	for (uint16_t i = 0; i < 16; ++i)
		update.SetBlockTemplateByIndex(i, static_cast<uint16_t>(i * 17 % 256), static_cast<uint16_t>(i * 5 % 16), fuzzWorld->templates[i % 7].get());
	MapChunkApplyResult updateResult;
	update.ApplyMapChunkData(0, 0, 0xFFFF, bytes, updateResult);
	ExpectStableEncoding(world, update);
	return 0;
}
