#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** One fast-cut record: a key and up to ten face numbers counted from 1, ended by 0. */
	struct BlockFastCutRecord
	{
		int32_t key;
		uint8_t faces[12];
	};
	static_assert(sizeof(BlockFastCutRecord) == 16, "a fast-cut record is 16 bytes");

	/** Which faces of a shaped block a shaped neighbour hides, by
	* key = model * 10,000,000 + data * 100,000 + side * 1,000 + neighbour model * 100 + neighbour data.
	* The built-in table is generated from the block models (BlockFastCutGenerator); it is
	* read into a map once at start-up and only read afterwards. */
	class BlockTessellateFastCutCfg
	{
	public:
		static void init();
		static bool isInited();
		/** "stairs" 1, "slab" 2, "slope" 3, "solidCube" 4, else 0 */
		static int GetModelIDFromModelName(const std::string& name);
		static const BlockFastCutRecord* GetCutInfo(int32_t key);
		static int32_t MakeKey(int model, int data, int side, int neighborModel, int neighborData)
		{
			return model * 10000000 + data * 100000 + side * 1000 + neighborModel * 100 + neighborData;
		}
		/** the built-in records in key order */
		static const BlockFastCutRecord* BuiltInRecords(int* count);

	private:
		static std::map<int32_t, const BlockFastCutRecord*> _fastCutMap;
	};

	/** Regenerates the fast-cut records from the block models: a face of the block that lies
	* in the shared side's plane and is covered entirely by the neighbour's faces in that
	* plane is hidden. Shapes "stairs", "slab", "slope" and "solidCube" with the data values
	* their providers map. Records come in key order. */
	std::vector<BlockFastCutRecord> GenerateBlockFastCutRecords();
	/** the records as the C++ source of the built-in table */
	std::string FormatBlockFastCutTable(const std::vector<BlockFastCutRecord>& records);
}
