#include "blockworld/core/BlockChunk.h"

#include <algorithm>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"

namespace KelmEngine
{
	std::atomic<int> BlockChunk::s_total_chunks{ 0 };

	BlockChunk::BlockChunk(uint16_t chunkIndex, BlockRegion* region) : BlockChunk(chunkIndex, region, Unfilled{})
	{
		std::memset(m_slots, 0xFF, sizeof(m_slots));
		std::memset(m_lights, 0, sizeof(m_lights));
	}

	BlockChunk::BlockChunk(uint16_t chunkIndex, BlockRegion* region, Unfilled) : m_pRegion(region), m_chunkIndex(chunkIndex)
	{
		++s_total_chunks;
		const uint16_t cx = chunkIndex & 31, cz = (chunkIndex >> 5) & 31, cy = (chunkIndex >> 10) & 63;
		m_chunkPos = Uint16x3(cx, cy, cz);
		m_minBlockRs = Uint16x3(static_cast<uint16_t>(cx * 16), static_cast<uint16_t>(cy * 16), static_cast<uint16_t>(cz * 16));
		m_minBlockWs = m_minBlockRs;
		if (region)
		{
			const Uint16x3& regionMin = region->GetMinBlockWs();
			m_minBlockWs = Uint16x3(static_cast<uint16_t>(regionMin.x + m_minBlockRs.x), m_minBlockRs.y, static_cast<uint16_t>(regionMin.z + m_minBlockRs.z));
		}
		m_bIsBoundaryChunk = cx == 0 || cx == 31 || cz == 0 || cz == 31 || cy == 0 || cy == 15;
	}

	BlockChunk::~BlockChunk()
	{
		--s_total_chunks;
	}

	void BlockChunk::Reset()
	{
		std::memset(m_slots, 0xFF, sizeof(m_slots));
		m_blocks.clear();
		m_lightBlockIndices.clear();
		m_dirtyFlags.store(LIGHT_NOT_INITIALIZED);
		m_emptyBlockHead = EMPTY_SLOT;
		ClearAllLight();
	}

	Uint16x3 BlockChunk::GetBlockPosRs(uint16_t blockIndex) const
	{
		return Uint16x3(static_cast<uint16_t>(m_minBlockRs.x + (blockIndex & 15)),
			static_cast<uint16_t>(m_minBlockRs.y + (blockIndex >> 8)),
			static_cast<uint16_t>(m_minBlockRs.z + ((blockIndex >> 4) & 15)));
	}

	CBlockWorld* BlockChunk::GetBlockWorld() const
	{
		return m_pRegion ? m_pRegion->GetBlockWorld() : nullptr;
	}

	int BlockChunk::GetTotalBytes() const
	{
		return 16 * static_cast<int>(m_blocks.size()) + 2 * static_cast<int>(m_lightBlockIndices.size()) + 12480;
	}

	void BlockChunk::LoadLightBytes(const uint8_t* bytes)
	{
		// no other thread reads the light of a chunk while its region loads
		std::memcpy(m_lights, bytes, sizeof(m_lights));
	}

	void BlockChunk::ClearLoadedLight()
	{
		std::memset(m_lights, 0, sizeof(m_lights));
	}

	void BlockChunk::ClearAllLight()
	{
		m_dirtyFlags.store(LIGHT_NOT_INITIALIZED);
		for (uint8_t& byte : m_lights)
			std::atomic_ref<uint8_t>(byte).store(0, std::memory_order_relaxed);
	}

	Block* BlockChunk::CreateBlock(uint16_t blockIndex)
	{
		uint16_t number;
		if (m_emptyBlockHead != EMPTY_SLOT)
		{
			number = m_emptyBlockHead;
			Block& block = m_blocks[number];
			m_emptyBlockHead = block.m_blockData;
			block.m_blockData = 0;
		}
		else
		{
			number = static_cast<uint16_t>(m_blocks.size());
			m_blocks.push_back(Block());
		}
		m_slots[blockIndex & 4095] = number;
		return &m_blocks[number];
	}

	int BlockChunk::FindBlock(const BlockTemplate* pTemplate) const
	{
		for (size_t i = 0; i < m_blocks.size(); ++i)
		{
			if (m_blocks[i].m_instanceCount != 0 && m_blocks[i].m_pTemplate == pTemplate)
				return static_cast<int>(i);
		}
		return -1;
	}

	int BlockChunk::FindBlock(const BlockTemplate* pTemplate, uint32_t data) const
	{
		for (size_t i = 0; i < m_blocks.size(); ++i)
		{
			const Block& block = m_blocks[i];
			if (block.m_instanceCount != 0 && block.m_pTemplate == pTemplate && block.m_blockData == data)
				return static_cast<int>(i);
		}
		return -1;
	}

	bool BlockChunk::RecycleBlock(uint16_t recordNumber, Block& block)
	{
		if (block.m_instanceCount != 0)
			return false;
		block.m_pTemplate = nullptr;
		block.m_blockData = m_emptyBlockHead;
		m_emptyBlockHead = recordNumber;
		return true;
	}

	uint16_t BlockChunk::SetBlockEmpty(uint16_t blockIndex, Block& block)
	{
		const uint16_t old = m_slots[blockIndex & 4095];
		if (old & 0x8000)
			return EMPTY_SLOT;
		m_slots[blockIndex & 4095] = EMPTY_SLOT;
		--block.m_instanceCount;
		RecycleBlock(old, block);
		return old;
	}

	void BlockChunk::ReleaseSlot(uint16_t blockIndex)
	{
		const uint16_t slot = m_slots[blockIndex & 4095];
		if (!(slot & 0x8000))
			SetBlockEmpty(blockIndex, m_blocks[slot]);
	}

	void BlockChunk::BindSlot(uint16_t blockIndex, int recordNumber)
	{
		m_slots[blockIndex & 4095] = static_cast<uint16_t>(recordNumber);
		++m_blocks[static_cast<size_t>(recordNumber)].m_instanceCount;
	}

	void BlockChunk::BindNewRecord(uint16_t blockIndex, BlockTemplate* pTemplate, uint16_t data)
	{
		Block* block = CreateBlock(blockIndex);
		block->m_pTemplate = pTemplate;
		block->m_blockData = data;
		block->m_instanceCount = 1;
	}

	void BlockChunk::SetBlockTemplate(uint16_t blockIndex, BlockTemplate* pTemplate)
	{
		Block* current = GetBlock(blockIndex);
		if (current && current->m_pTemplate == pTemplate)
			return;
		ReleaseSlot(blockIndex);
		if (!pTemplate)
			return;
		const int found = FindBlock(pTemplate);
		if (found >= 0)
			BindSlot(blockIndex, found);
		else
		{
			Block* block = CreateBlock(blockIndex);
			block->m_pTemplate = pTemplate;
			block->m_instanceCount = 1;
		}
	}

	void BlockChunk::SetBlock(uint16_t blockIndex, BlockTemplate* pTemplate, uint32_t data)
	{
		Block* current = GetBlock(blockIndex);
		if (current && current->m_pTemplate == pTemplate && current->m_blockData == data)
			return;
		ReleaseSlot(blockIndex);
		if (!pTemplate)
			return;
		const int found = FindBlock(pTemplate, data);
		if (found >= 0)
			BindSlot(blockIndex, found);
		else
			BindNewRecord(blockIndex, pTemplate, static_cast<uint16_t>(data & 0xFFFF));
	}

	void BlockChunk::SetBlockData(uint16_t blockIndex, uint32_t data)
	{
		Block* current = GetBlock(blockIndex);
		if (!current || current->m_blockData == data)
			return;
		BlockTemplate* pTemplate = current->m_pTemplate;
		ReleaseSlot(blockIndex);
		const int found = FindBlock(pTemplate, data);
		if (found >= 0)
			BindSlot(blockIndex, found);
		else
			BindNewRecord(blockIndex, pTemplate, static_cast<uint16_t>(data & 0xFFFF));
	}

	void BlockChunk::UpdateLightEmitter(uint16_t blockIndex, const BlockTemplate* pTemplate)
	{
		if (pTemplate && pTemplate->IsMatchAttribute(BlockTemplate::ATT_LIGHT))
			AddLight(blockIndex);
	}

	void BlockChunk::UpdateHeightMapAtLoadTime(uint16_t blockIndex, bool isTransparent)
	{
		if (!m_pRegion)
			return;
		const Uint16x3 pos = GetBlockPosRs(blockIndex);
		m_pRegion->GetHighestBlock(pos.x, pos.z).AddBlockHeight(static_cast<int16_t>(pos.y), isTransparent);
	}

	void BlockChunk::LoadBlock(uint16_t blockIndex, BlockTemplate* pTemplate)
	{
		SetBlockTemplate(blockIndex, pTemplate);
		UpdateLightEmitter(blockIndex, pTemplate);
		UpdateHeightMapAtLoadTime(blockIndex, pTemplate && pTemplate->GetLightOpacity() < 2);
	}

	int BlockChunk::LoadBlocks(const std::vector<uint16_t>& blockIndices, BlockTemplate* pTemplate)
	{
		IndexSet set;
		for (const uint16_t index : blockIndices)
			set.Add(index);
		return LoadBlockSet(set, pTemplate);
	}

	namespace
	{
		/** the bits set in bits, inline: without a population count instruction in the target,
		* std::popcount calls a library function */
		inline int CountBits(uint64_t bits)
		{
			bits -= (bits >> 1) & 0x5555555555555555u;
			bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
			bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
			return static_cast<int>((bits * 0x0101010101010101u) >> 56);
		}

#if defined(__SSE2__)
		/** each byte's eight bits as eight 16-bit lanes, all ones where the bit is set */
		struct LaneMasks
		{
			alignas(16) uint16_t lanes[256][8];
			constexpr LaneMasks() : lanes{}
			{
				for (int byte = 0; byte < 256; ++byte)
					for (int k = 0; k < 8; ++k)
						lanes[byte][k] = (byte >> k) & 1 ? 0xFFFF : 0;
			}
		};
		constexpr LaneMasks kLaneMasks;

		inline __m128i LaneMask(uint64_t bits, int group)
		{
			return _mm_load_si128(reinterpret_cast<const __m128i*>(kLaneMasks.lanes[(bits >> (8 * group)) & 255]));
		}
#endif

#if defined(__SSE2__)
		/** record into the 64 slots at slots whose bit is set, when none of them holds another
		* record (one pass: the slots are read once, checked, then written); adds one to a lane
		* of newly for each slot that did not hold the record already. false, with nothing
		* written, where another record holds one of them. */
		inline bool BindIfFree(uint16_t* slots, uint64_t bits, uint16_t record, __m128i& newly)
		{
			const __m128i empty = _mm_set1_epi16(static_cast<short>(BlockChunk::EMPTY_SLOT)), own = _mm_set1_epi16(static_cast<short>(record));
			const __m128i ones = _mm_set1_epi16(-1);
			__m128i* at = reinterpret_cast<__m128i*>(slots);
			__m128i slot[8];
			__m128i taken = _mm_setzero_si128();
			if (bits == ~uint64_t{ 0 })
			{
				// a whole word, as solid ground gives: no lane masks
				for (int group = 0; group < 8; ++group)
				{
					slot[group] = _mm_loadu_si128(at + group);
					taken = _mm_or_si128(taken, _mm_andnot_si128(_mm_cmpeq_epi16(slot[group], own), _mm_xor_si128(_mm_cmpeq_epi16(slot[group], empty), ones)));
				}
				if (_mm_movemask_epi8(taken) != 0)
					return false;
				for (int group = 0; group < 8; ++group)
				{
					// each lane that newly takes the record is -1: subtracting counts it
					newly = _mm_sub_epi16(newly, _mm_xor_si128(_mm_cmpeq_epi16(slot[group], own), ones));
					_mm_storeu_si128(at + group, own);
				}
				return true;
			}
			__m128i mask[8];
			for (int group = 0; group < 8; ++group)
			{
				slot[group] = _mm_loadu_si128(at + group);
				mask[group] = LaneMask(bits, group);
				const __m128i free = _mm_or_si128(_mm_cmpeq_epi16(slot[group], empty), _mm_cmpeq_epi16(slot[group], own));
				taken = _mm_or_si128(taken, _mm_andnot_si128(free, mask[group]));
			}
			if (_mm_movemask_epi8(taken) != 0)
				return false;
			for (int group = 0; group < 8; ++group)
			{
				newly = _mm_sub_epi16(newly, _mm_andnot_si128(_mm_cmpeq_epi16(slot[group], own), mask[group]));
				_mm_storeu_si128(at + group, _mm_or_si128(_mm_andnot_si128(mask[group], slot[group]), _mm_and_si128(mask[group], own)));
			}
			return true;
		}

		/** each four bits as eight 16-bit lanes, a pair of all ones for each bit set: the two
		* fields of four column height records */
		struct PairMasks
		{
			alignas(16) uint16_t lanes[16][8];
			constexpr PairMasks() : lanes{}
			{
				for (int bits = 0; bits < 16; ++bits)
					for (int k = 0; k < 8; ++k)
						lanes[bits][k] = (bits >> (k / 2)) & 1 ? 0xFFFF : 0;
			}
		};
		constexpr PairMasks kPairMasks;

		/** AddBlockHeight(top, transparent) for each column of four lines whose bit is set
		* (16 bits a line, the lines 512 records apart), four records a vector: an opaque block
		* raises both fields where it lies above the solid height, a see-through one only the
		* height where it lies above that. */
		inline void RaiseColumns(ChunkMaxHeight* lines, uint64_t columns, int16_t top, bool transparent)
		{
			static_assert(sizeof(ChunkMaxHeight) == 4, "two 16-bit fields: the solid height, then the height");
			const __m128i row = _mm_set1_epi16(top);
			const __m128i fields = transparent ? _mm_set1_epi32(static_cast<int>(0xFFFF0000u)) : _mm_set1_epi16(-1);
			for (int line = 0; line < 4; ++line)
			{
				const uint32_t bits = static_cast<uint32_t>(columns >> (16 * line)) & 0xFFFF;
				__m128i* at = reinterpret_cast<__m128i*>(lines + 512 * line);
				for (int k = 0; k < 4; ++k)
				{
					const uint32_t four = (bits >> (4 * k)) & 15;
					if (!four)
						continue;
					const __m128i v = _mm_loadu_si128(at + k);
					const __m128i mask = _mm_and_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(kPairMasks.lanes[four])), fields);
					const __m128i against = transparent ? v : _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
					const __m128i raise = _mm_and_si128(_mm_cmpgt_epi16(row, against), mask);
					_mm_storeu_si128(at + k, _mm_or_si128(_mm_andnot_si128(raise, v), _mm_and_si128(raise, _mm_max_epi16(v, row))));
				}
			}
		}

		/** the sum of the eight lanes */
		inline int SumLanes(__m128i lanes)
		{
			alignas(16) uint16_t counts[8];
			_mm_store_si128(reinterpret_cast<__m128i*>(counts), lanes);
			int sum = 0;
			for (const uint16_t count : counts)
				sum += count;
			return sum;
		}

#else
		/** whether a slot of the 64 at slots whose bit is set holds a record other than record */
		inline bool TakenByOthers(const uint16_t* slots, uint64_t bits, uint16_t record)
		{
			for (; bits; bits &= bits - 1)
			{
				const uint16_t slot = slots[std::countr_zero(bits)];
				if (slot != BlockChunk::EMPTY_SLOT && slot != record)
					return true;
			}
			return false;
		}

		/** record into the 64 slots at slots whose bit is set, none of which another record
		* holds; returns how many did not hold it already */
		inline int BindFreeSlots(uint16_t* slots, uint64_t bits, uint16_t record)
		{
			int bound = 0;
			for (; bits; bits &= bits - 1)
			{
				uint16_t& slot = slots[std::countr_zero(bits)];
				bound += slot != record ? 1 : 0;
				slot = record;
			}
			return bound;
		}
#endif

		/** every one of the 4096 slots written: record where the set has a block, empty
		* elsewhere; returns how many slots took record. For a chunk whose slots are not set yet,
		* or hold no record at all. */
		inline int WriteOnlySet(uint16_t* slots, const uint64_t (&bits)[64], uint16_t record)
		{
			int given = 0;
#if defined(__SSE2__)
			// each lane of a mask that is set (-1) counts one: at most 8 a word, 512 in all
			__m128i counted = _mm_setzero_si128();
			const __m128i own = _mm_set1_epi16(static_cast<short>(record)), ones = _mm_set1_epi16(-1);
			for (int word = 0; word < 64; ++word)
			{
				const uint64_t set = bits[word];
				__m128i* at = reinterpret_cast<__m128i*>(slots + 64 * word);
				if (set == 0 || set == ~uint64_t{ 0 })
				{
					const __m128i all = set ? own : ones;
					for (int group = 0; group < 8; ++group)
						_mm_storeu_si128(at + group, all);
					given += set ? 64 : 0;
					continue;
				}
				// where a lane's bit is clear its slot is empty: all ones, as own | ~mask
				for (int group = 0; group < 8; ++group)
				{
					const __m128i mask = LaneMask(set, group);
					counted = _mm_sub_epi16(counted, mask);
					_mm_storeu_si128(at + group, _mm_or_si128(own, _mm_andnot_si128(mask, ones)));
				}
			}
			given += SumLanes(counted);
#else
			for (int word = 0; word < 64; ++word)
			{
				given += CountBits(bits[word]);
				for (int k = 0; k < 64; ++k)
					slots[64 * word + k] = (bits[word] >> k) & 1 ? record : BlockChunk::EMPTY_SLOT;
			}
#endif
			return given;
		}
	}

	int BlockChunk::LoadBlockSet(const IndexSet& blockIndices, BlockTemplate* pTemplate)
	{
		if (blockIndices.count == 0 || blockIndices.first < 0)
			return 0;
		const uint16_t first = static_cast<uint16_t>(blockIndices.first & 4095);
		// a chunk without records has only empty slots: after the first block's record, no
		// slot can hold another one (the first template of each chunk of a region file)
		const bool fresh = m_blocks.empty();
		SetBlockTemplate(first, pTemplate);
		const uint16_t record = m_slots[first];
		const bool bindable = !(record & 0x8000);
		// A region load calls this for millions of blocks, mostly in short runs: 64 slots at a
		// time, the shared record's count raised once.
		int bound = 0;
#if defined(__SSE2__)
		// per lane, at most 8 a word: 512 for the whole chunk fits the 16-bit lanes
		__m128i newly = _mm_setzero_si128();
#endif
		if (fresh && bindable)
		{
			// every other slot of the set is empty: each takes the record, none held it before
			// but the first, bound with the record
			bound = WriteOnlySet(m_slots, blockIndices.bits, record) - 1;
		}
		else for (int word = 0; word < 64; ++word)
		{
			const uint64_t bits = blockIndices.bits[word];
			if (!bits)
				continue;
			uint16_t* slots = m_slots + 64 * word;
#if defined(__SSE2__)
			// a word of up to three blocks (as ore and other scattered blocks give) is cheaper
			// block by block below
			uint64_t fourth = bits & (bits - 1);
			fourth &= fourth - 1;
			fourth &= fourth - 1;
			if (bindable && fourth != 0 && BindIfFree(slots, bits, record, newly))
				continue;
#else
			if (bindable && !TakenByOthers(slots, bits, record))
			{
				bound += BindFreeSlots(slots, bits, record);
				continue;
			}
#endif
			// block by block: a block of another record becomes air first
			for (uint64_t rest = bits; rest; rest &= rest - 1)
			{
				const uint16_t index = static_cast<uint16_t>(64 * word + std::countr_zero(rest));
				const uint16_t slot = m_slots[index];
				if (slot == record)
					continue;
				if (slot != EMPTY_SLOT)
					SetBlockToAir(index);
				if (bindable)
				{
					m_slots[index] = record;
					++bound;
				}
			}
		}
#if defined(__SSE2__)
		bound += SumLanes(newly);
#endif
		AddLoadedSetLightAndHeights(blockIndices, pTemplate);
		if (bound > 0)
			m_blocks[record].m_instanceCount = static_cast<uint16_t>(m_blocks[record].m_instanceCount + bound);
		return static_cast<int>(blockIndices.count);
	}

	void BlockChunk::AddLoadedSetLightAndHeights(const IndexSet& blockIndices, const BlockTemplate* pTemplate)
	{
		const bool transparent = pTemplate && pTemplate->GetLightOpacity() < 2;
		const bool emitsLight = pTemplate && pTemplate->IsMatchAttribute(BlockTemplate::ATT_LIGHT);
		if (emitsLight)
		{
			for (int word = 0; word < 64; ++word)
				for (uint64_t rest = blockIndices.bits[word]; rest; rest &= rest - 1)
					AddLight(static_cast<uint16_t>(64 * word + std::countr_zero(rest)));
		}
		// Raising a height record by each row of a column in turn ends where raising it by the
		// column's top row does: each of the chunk's 256 columns is raised once, by its top row,
		// from the top row of the chunk down.
		if (ChunkMaxHeight* heights = m_pRegion ? m_pRegion->GetHeightMap() : nullptr)
		{
			// the columns the set has a block in: done once each of them is reached
			uint64_t unreached[4] = {};
			// each part's 64 columns are four lines of the chunk, 16 bits each
			ChunkMaxHeight* partLines[4];
			for (int part = 0; part < 4; ++part)
				partLines[part] = heights + ((m_minBlockRs.z + 4 * part) & 511) * 512 + (m_minBlockRs.x & 511);
			for (int row = 0; row < 16; ++row)
				for (int part = 0; part < 4; ++part)
					unreached[part] |= blockIndices.bits[4 * row + part];
			for (int row = 15; row >= 0 && (unreached[0] | unreached[1] | unreached[2] | unreached[3]); --row)
			{
				const int16_t top = static_cast<int16_t>(m_minBlockRs.y + row);
				for (int part = 0; part < 4; ++part)
				{
					const uint64_t fresh = blockIndices.bits[4 * row + part] & unreached[part];
					if (!fresh)
						continue;
					unreached[part] &= ~fresh;
					ChunkMaxHeight* const lines = partLines[part];
#if defined(__SSE2__)
					if (CountBits(fresh) >= 16)
					{
						RaiseColumns(lines, fresh, top, transparent);
						continue;
					}
#endif
					for (uint64_t rest = fresh; rest; rest &= rest - 1)
					{
						const int bit = std::countr_zero(rest);
						lines[(bit >> 4) * 512 + (bit & 15)].AddBlockHeight(top, transparent);
					}
				}
			}
		}
	}

	int BlockChunk::LoadFirstBlockSet(const IndexSet& blockIndices, BlockTemplate* pTemplate)
	{
		if (blockIndices.count == 0 || blockIndices.first < 0 || !pTemplate)
		{
			std::memset(m_slots, 0xFF, sizeof(m_slots));
			return LoadBlockSet(blockIndices, pTemplate);
		}
		// the set's record is the chunk's first: number 0, so a slot of the set holds 0 and
		// every other one the empty 0xFFFF
		m_blocks.push_back(Block());
		const int given = WriteOnlySet(m_slots, blockIndices.bits, 0);
		Block& record = m_blocks.front();
		record.m_pTemplate = pTemplate;
		record.m_instanceCount = static_cast<int16_t>(given);
		AddLoadedSetLightAndHeights(blockIndices, pTemplate);
		return static_cast<int>(blockIndices.count);
	}

	bool BlockChunk::SetBlockToAir(const Uint16x3& pos)
	{
		return SetBlockToAir(BlockIndex(pos));
	}

	bool BlockChunk::SetBlockToAir(uint16_t blockIndex)
	{
		Block* block = GetBlock(blockIndex);
		if (!block)
			return false;
		if (m_materialsCount.count(blockIndex))
			RemoveBlockMaterial(blockIndex, -1);
		if (block->m_pTemplate && block->m_pTemplate->IsMatchAttribute(BlockTemplate::ATT_LIGHT))
			m_lightBlockIndices.erase(blockIndex);
		ReleaseSlot(blockIndex);
		return true;
	}

	BlockModel* BlockChunk::MaterialModelAt(uint16_t blockIndex, bool& refused)
	{
		refused = false;
		Block* block = GetBlock(blockIndex);
		if (!block || !block->m_pTemplate)
			return nullptr;
		BlockTemplate* tmpl = block->m_pTemplate;
		if (tmpl->IsMatchAttribute(BlockTemplate::ATT_LIQUID))
		{
			refused = true;
			return nullptr;
		}
		const Uint16x3 pos = GetBlockPosRs(blockIndex);
		BlockModel& model = tmpl->GetBlockModel(GetBlockWorld(), static_cast<uint16_t>(m_minBlockWs.x + (pos.x & 15)), pos.y,
			static_cast<uint16_t>(m_minBlockWs.z + (pos.z & 15)), block->m_blockData, nullptr);
		refused = model.m_bUseSelfLighting;
		return &model;
	}

	void BlockChunk::ApplyBlockMaterial(uint16_t blockIndex, int face, int32_t materialId)
	{
		bool refused = false;
		BlockModel* model = MaterialModelAt(blockIndex, refused);
		if (refused)
			return;
		if (model && model->m_bUniformLighting)
		{
			for (int i = 0; i < model->GetFaceCount(); ++i)
				m_faceMaterials[static_cast<uint16_t>(blockIndex + i * 4096)] = materialId;
			m_materialsCount[blockIndex] = static_cast<uint8_t>(model->GetFaceCount());
			return;
		}
		const uint16_t key = static_cast<uint16_t>(blockIndex + face * 4096);
		auto inserted = m_faceMaterials.insert({ key, materialId });
		if (!inserted.second)
			inserted.first->second = materialId;
		else
			++m_materialsCount[blockIndex];
	}

	void BlockChunk::RemoveBlockMaterial(uint16_t blockIndex, int face)
	{
		bool refused = false;
		BlockModel* model = MaterialModelAt(blockIndex, refused);
		if (refused)
			return;
		if (model && model->m_bUniformLighting)
		{
			for (int i = 0; i < model->GetFaceCount(); ++i)
				m_faceMaterials.erase(static_cast<uint16_t>(blockIndex + i * 4096));
			m_materialsCount.erase(blockIndex);
			return;
		}
		if (face & 0x8000)
		{
			for (int i = 0; i < 6; ++i)
				m_faceMaterials.erase(static_cast<uint16_t>(blockIndex + i * 4096));
			m_materialsCount.erase(blockIndex);
			return;
		}
		m_faceMaterials.erase(static_cast<uint16_t>(blockIndex + face * 4096));
		auto count = m_materialsCount.find(blockIndex);
		if (count != m_materialsCount.end())
		{
			if (count->second <= 1)
				m_materialsCount.erase(count);
			else
				--count->second;
		}
	}

	int32_t BlockChunk::GetBlockFaceMaterial(uint16_t blockIndex, int face) const
	{
		auto it = m_faceMaterials.find(static_cast<uint16_t>(blockIndex + (face & 15) * 4096));
		return it == m_faceMaterials.end() ? -1 : it->second;
	}

	Block* BlockChunk::GetNeighborBlock(int x, int y, int z, bool& reached)
	{
		// x, y, z: chunk-local, may be -1 or 16
		reached = false;
		if (x >= 0 && x < 16 && y >= 0 && y < 16 && z >= 0 && z < 16)
		{
			reached = true;
			return GetBlock(BlockIndex(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z)));
		}
		const int row = m_minBlockRs.y + y;
		if (row < 0 || row > 255 || !m_pRegion)
			return nullptr;
		if (m_bIsBoundaryChunk)
		{
			CBlockWorld* world = GetBlockWorld();
			if (!world)
				return nullptr;
			const int wx = m_minBlockWs.x + x, wz = m_minBlockWs.z + z;
			reached = true;
			return world->GetBlock(static_cast<uint16_t>(wx), static_cast<uint16_t>(row), static_cast<uint16_t>(wz));
		}
		const int lx = m_minBlockRs.x + x, lz = m_minBlockRs.z + z;
		BlockChunk* chunk = m_pRegion->GetChunk(static_cast<uint16_t>((lz >> 4) * 32 + (lx >> 4) + (row >> 4) * 1024), false);
		if (!chunk)
			return nullptr;
		reached = true;
		return chunk->GetBlock(BlockIndex(static_cast<uint16_t>(lx), static_cast<uint16_t>(row), static_cast<uint16_t>(lz)));
	}

	void BlockChunk::QueryNeighborBlockData(const Uint16x3& pos, Block** out, int from, int to)
	{
		const int x = pos.x & 15, y = pos.y & 15, z = pos.z & 15;
		for (int i = from; i <= to; ++i)
		{
			const Int16x3& ofs = BlockCommon::NeighborOfsTable[i];
			bool reached = false;
			Block* block = GetNeighborBlock(x + ofs.x, y + ofs.y, z + ofs.z, reached);
			if (reached)
				out[i - from] = block;
		}
	}

	bool BlockChunk::IsVisibleBlock(uint16_t blockIndex, Block* block)
	{
		if (!block)
			block = GetBlock(blockIndex);
		if (!block || !block->m_pTemplate)
			return false;
		const BlockTemplate* tmpl = block->m_pTemplate;
		if (tmpl->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE))
			return false;
		Block* neighbors[6] = { nullptr, nullptr, nullptr, nullptr, nullptr, nullptr };
		const int x = blockIndex & 15, z = (blockIndex >> 4) & 15, y = blockIndex >> 8;
		if (x >= 1 && x <= 14 && y >= 1 && y <= 14 && z >= 1 && z <= 14)
		{
			const int offsets[6] = { -1, 1, -256, 256, -16, 16 };
			for (int i = 0; i < 6; ++i)
				neighbors[i] = GetBlock(static_cast<uint16_t>(blockIndex + offsets[i]));
		}
		else
			QueryNeighborBlockData(GetBlockPosRs(blockIndex), neighbors, 1, 6);

		if (tmpl->IsMatchAttribute(BlockTemplate::ATT_LIQUID))
		{
			for (Block* n : neighbors)
			{
				if (!n || n->m_pTemplate != tmpl)
					return true;
			}
			return false;
		}
		const bool transparent = tmpl->IsMatchAttribute(BlockTemplate::ATT_TRANSPARENT);
		for (Block* n : neighbors)
		{
			const BlockTemplate* other = n ? n->m_pTemplate : nullptr;
			const bool hides = other && other->IsMatchAttribute(BlockTemplate::ATT_SOLID)
				&& (transparent || !other->IsMatchAttribute(BlockTemplate::ATT_TRANSPARENT));
			if (!hides)
				return true;
		}
		return false;
	}

	bool BlockChunk::IsInfluenceBySunLight() const
	{
		for (uint16_t i = 0; i < 4096; ++i)
		{
			if (GetLightData(i).m_value >= 16)
				return true;
		}
		return false;
	}

	bool BlockChunk::CanBlockSeeTheSkyWS(uint16_t x, uint16_t y, uint16_t z) const
	{
		if (!m_pRegion)
			return true;
		return m_pRegion->GetHighestBlock(x & 511, z & 511).GetMaxSolidHeight() < y;
	}

	bool BlockChunk::IsNearbyChunksLoaded() const
	{
		CBlockWorld* world = GetBlockWorld();
		if (!world)
			return false;
		const int x = m_minBlockWs.x, z = m_minBlockWs.z;
		auto loaded = [world](int bx, int bz) { return world->GetChunkColumnTimeStamp(static_cast<uint16_t>(bx), static_cast<uint16_t>(bz)) > 0; };
		if (x > 15 && !loaded(x - 16, z))
			return false;
		if (z > 15 && !loaded(x, z - 16))
			return false;
		return loaded(x + 16, z) && loaded(x, z + 16);
	}

	std::vector<uint16_t> BlockChunk::refreshBlockVisible(uint16_t templateId)
	{
		for (uint16_t i = 0; i < 4096; ++i)
		{
			Block* block = GetBlock(i);
			if (!block || !block->m_pTemplate || block->m_pTemplate->GetID() != templateId)
				continue;
			if (m_pRegion)
			{
				const Uint16x3 pos = GetBlockPosRs(i);
				m_pRegion->RefreshBlockTemplateByIndex(pos.x, pos.y, pos.z, block->m_pTemplate);
				m_pRegion->CheckNeighborChunkDirty(pos);
			}
			m_dirtyFlags.fetch_or(DIRTY_BY_BLOCK);
		}
		return {};
	}

	void BlockChunk::SetDirty(bool dirty)
	{
		if (dirty)
			m_dirtyFlags.fetch_or(DIRTY_BY_BLOCK);
		else
			m_dirtyFlags.store(0);
	}

	void BlockChunk::SetLightingInitialized(bool initialized)
	{
		if (!initialized)
		{
			m_dirtyFlags.store(LIGHT_NOT_INITIALIZED);
			return;
		}
		uint32_t flags = m_dirtyFlags.load();
		while (flags >= 16u && !m_dirtyFlags.compare_exchange_weak(flags, 1u))
		{
		}
	}
}
