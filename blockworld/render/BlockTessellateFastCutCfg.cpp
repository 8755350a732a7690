/*
 * Indexes the built-in fast-cut records by key for quick lookup. The first init fills the map
 * under a mutex, and GetCutInfo calls init itself, then searches without a lock because the map no
 * longer changes.
 */
#include "blockworld/render/BlockTessellateFastCutCfg.h"

#include <atomic>
#include <mutex>

namespace KelmEngine
{
	namespace
	{
		const BlockFastCutRecord kBuiltInFastCut[] = {
#include "blockworld/render/BlockTessellateFastCutTable.inc"
		};
		std::atomic<bool> g_fastCutInited{ false };
		std::mutex g_fastCutInitMutex;
	}

	std::map<int32_t, const BlockFastCutRecord*> BlockTessellateFastCutCfg::_fastCutMap;

	void BlockTessellateFastCutCfg::init()
	{
		if (g_fastCutInited.load())
			return;
		std::lock_guard<std::mutex> lock(g_fastCutInitMutex);
		// Another thread may have filled the map while this one waited for the mutex.
		if (g_fastCutInited.load())
			return;
		// emplace keeps the first record of a repeated key. The map points into the static table,
		// so nothing is freed.
		for (const BlockFastCutRecord& record : kBuiltInFastCut)
			_fastCutMap.emplace(record.key, &record);
		// Set last, so a thread that sees true also sees the full map.
		g_fastCutInited.store(true);
	}

	bool BlockTessellateFastCutCfg::isInited() { return g_fastCutInited.load(); }

	int BlockTessellateFastCutCfg::GetModelIDFromModelName(const std::string& name)
	{
		if (name == "stairs")
			return 1;
		if (name == "slab")
			return 2;
		if (name == "slope")
			return 3;
		if (name == "solidCube")
			return 4;
		return 0;
	}

	const BlockFastCutRecord* BlockTessellateFastCutCfg::GetCutInfo(int32_t key)
	{
		init();
		auto it = _fastCutMap.find(key);
		return it == _fastCutMap.end() ? nullptr : it->second;
	}

	const BlockFastCutRecord* BlockTessellateFastCutCfg::BuiltInRecords(int* count)
	{
		*count = static_cast<int>(std::size(kBuiltInFastCut));
		return kBuiltInFastCut;
	}
}
