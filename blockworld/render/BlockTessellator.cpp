#include "blockworld/render/BlockTessellator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "blockworld/blocks/BlockLightGridClient.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockRegion.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/render/BlockTessellateFastCutCfg.h"

namespace KelmEngine
{
	namespace
	{
		/** AO bit of each edge or corner neighbour (-1 for the block and its face neighbours) */
		const int kAONeighborBit[27] = {
			-1, -1, -1, -1, -1, -1, -1,
			2, 10, 7, 6, 1, 9, 5, 4, 3, 0, 11, 8,
			12, 13, 14, 15, 16, 17, 18, 19,
		};

		/** which top-corner height scales each cube vertex's y (-1 none) */
		const int kVertexVerticalScaleMaskMap[24] = {
			3, 1, 0, 2,
			-1, 3, 2, -1,
			-1, -1, -1, -1,
			-1, 1, 3, -1,
			-1, 2, 0, -1,
			-1, 0, 1, -1,
		};

		/** per top corner of a liquid: its two side neighbours, three cells above, height index */
		struct LiquidCorner
		{
			int side[2];
			int above[3];
			int height;
		};
		const LiquidCorner kLiquidCorners[4] = {
			{ { 2, 6 }, { 11, 16, 24 }, 3 },
			{ { 2, 5 }, { 11, 15, 23 }, 1 },
			{ { 1, 5 }, { 7, 15, 19 }, 0 },
			{ { 1, 6 }, { 7, 16, 20 }, 2 },
		};

		const uint32_t kWhite = 0xFFFFFFFFu;

		/** How a template lays its texture over one block: whether it tiles, the tile's
		* column and row, and the scale from the whole texture to one tile. */
		struct BlockTiling
		{
			bool tiled = false;
			float u = 0.f, v = 0.f, factor = 1.f;
		};

		/** Whether a face is drawn by another pass than the one a build is for: with no
		* material filter (below 0) faces that carry a material of their own, with one
		* every face that does not carry that material. */
		bool FaceOfAnotherPass(const BlockChunk& chunk, uint16_t packedBlockId, int face, bool hasMaterial, int materialFilter)
		{
			if (materialFilter < 0)
				return hasMaterial && chunk.GetBlockFaceMaterial(packedBlockId, face) >= 0;
			return materialFilter == 0 || !hasMaterial || chunk.GetBlockFaceMaterial(packedBlockId, face) != materialFilter;
		}

		BlockTiling TilingOf(const BlockTemplate* tmpl, uint32_t blockData, const Uint16x3& blockIdInChunk)
		{
			BlockTiling tiling;
			// a tile size set to 0 (or below) would divide by zero: it counts as 1
			const int tileSize = std::max(1, tmpl->getTileSize());
			tiling.factor = tileSize == 1 ? 1.f : 1.f / static_cast<float>(tileSize);
			const bool byPosition = tmpl->IsMatchAttribute(BlockTemplate::ATT_TILE_BY_POSITION);
			tiling.tiled = byPosition || tmpl->IsMatchAttribute(BlockTemplate::ATT_TILE_BY_DATA);
			if (byPosition)
			{
				tiling.u = static_cast<float>(blockIdInChunk.x % tileSize);
				tiling.v = static_cast<float>(blockIdInChunk.z % tileSize);
			}
			else if (tiling.tiled)
			{
				tiling.u = static_cast<float>(blockData % static_cast<uint32_t>(tileSize));
				tiling.v = static_cast<float>(blockData / static_cast<uint32_t>(tileSize));
			}
			return tiling;
		}

		/** The cube path over the chunk copy reads cells at steps known when it is compiled,
		* from the block world core's neighbour table and light order. */
		constexpr int CellStep(int neighbor)
		{
			return BlockCommon::NeighborOfsTable[neighbor].x + BlockCommon::NeighborOfsTable[neighbor].z * 18 + BlockCommon::NeighborOfsTable[neighbor].y * 324;
		}

		/** step between cells of the 18^3 chunk copy for each neighbour-table entry */
		struct CellOffsets
		{
			int value[27];
			/** the four light cells of each cube vertex (the neighbour light order) as steps */
			int lightOrder[24][4];
			/** the cell in front of each cube face */
			int faceNeighbor[6];
			/** true when the AO bits that shade each cube vertex (its CubeAmbientMaskMap entry)
			* are those of its two edge cells and its corner cell in the light order, so that
			* the cube path reads light and shade from the same four cells */
			bool aoFromLightOrder = true;
			CellOffsets()
			{
				for (int i = 0; i < 27; ++i)
				{
					const Int16x3& o = BlockCommon::NeighborOfsTable[i];
					value[i] = o.x + o.z * 18 + o.y * 324;
				}
				for (int v = 0; v < 24; ++v)
					for (int j = 0; j < 4; ++j)
						lightOrder[v][j] = value[BlockCommon::NeighborLightOrder[v][j]];
				for (int f = 0; f < 6; ++f)
					faceNeighbor[f] = value[BlockCommon::RBP_SixNeighbors[f]];
				for (int v = 0; v < 24; ++v)
				{
					uint32_t mask = 0;
					for (int j = 1; j < 4; ++j)
					{
						const int bit = kAONeighborBit[BlockCommon::NeighborLightOrder[v][j]];
						mask |= bit >= 0 ? 1u << bit : 0x80000000u;
					}
					aoFromLightOrder = aoFromLightOrder && mask == BlockModel::CubeAmbientMaskMap[v];
				}
				for (int i = 0; i < 27; ++i)
					aoFromLightOrder = aoFromLightOrder && CellStep(i) == value[i];
			}
		};
		/** built on first use: the tables it reads belong to another translation unit */
		const CellOffsets& CellSteps()
		{
			static const CellOffsets steps;
			return steps;
		}

		inline bool IsSolidVisible(const Block* block)
		{
			return block && block->m_pTemplate && block->m_pTemplate->IsMatchAttributes(BlockTemplate::ATT_SOLID | BlockTemplate::ATT_INVISIBLE, BlockTemplate::ATT_SOLID);
		}

		/** the face cell's light, or the largest of face, edges and corner when an edge is lit */
		inline int SmoothLight(const uint8_t* plane, const int* order)
		{
			const int face = plane[order[0]], edge1 = plane[order[1]], edge2 = plane[order[2]];
			if (edge1 <= 0 && edge2 <= 0)
				return face;
			return std::max(std::max(face, edge1), std::max(edge2, static_cast<int>(plane[order[3]])));
		}

		/** set bits of a mask with a few bits (the AO masks hold three) */
		inline int CountBits(uint32_t bits)
		{
			int n = 0;
			for (; bits; bits &= bits - 1)
				++n;
			return n;
		}

		inline void SetLightWord(BlockVertexCompressed& v, uint8_t green, uint8_t red)
		{
			v.color = (v.color & 0xFF0000FFu) | static_cast<uint32_t>(green) << 8 | static_cast<uint32_t>(red) << 16;
		}
	}

	int CubeFaceForModelFace(const BlockModel& model, int face)
	{
		if (face < 6)
			return face;
		const float* n = model.m_Vertices[static_cast<size_t>(4 * face)].normal;
		const float ax = std::fabs(n[0]), ay = std::fabs(n[1]), az = std::fabs(n[2]);
		if (ay >= ax && ay >= az)
			return n[1] >= 0.f ? 0 : 2;
		if (ax >= az)
			return n[0] >= 0.f ? 4 : 3;
		return n[2] >= 0.f ? 5 : 1;
	}

	BlockTessellatorBase::BlockTessellatorBase(CBlockWorld* world) : m_pWorld(world)
	{
		m_tessellatedModel.ClearVertices();
		m_tessellatedModel.ReserveVertices(96);
	}

	void BlockTessellatorBase::SetWorld(CBlockWorld* world) { m_pWorld = world; }

	int BlockTessellatorBase::TessellateBlock(BlockChunk*, uint16_t, int, BlockVertexCompressed**, int) { return 0; }

	bool BlockTessellatorBase::UpdateCurrentBlock(BlockChunk* chunk, uint16_t blockIndex)
	{
		Block* block = chunk ? chunk->GetBlock(blockIndex) : nullptr;
		if (!block || !block->m_pTemplate)
			return false;
		m_pChunk = chunk;
		m_packedBlockId = blockIndex;
		m_blockIdInChunk = Uint16x3(static_cast<uint16_t>(blockIndex & 15), static_cast<uint16_t>(blockIndex >> 8), static_cast<uint16_t>((blockIndex >> 4) & 15));
		const Uint16x3& origin = chunk->GetMinBlockWs();
		m_blockIdWs = Uint16x3(static_cast<uint16_t>(origin.x + m_blockIdInChunk.x), static_cast<uint16_t>(origin.y + m_blockIdInChunk.y),
			static_cast<uint16_t>(origin.z + m_blockIdInChunk.z));
		m_pCurBlockTemplate = block->m_pTemplate;
		m_nBlockData = block->GetUserData();
		m_cellBase = -1;
		// the model is asked before this block's neighbours are fetched: it sees none rather
		// than the previous block's, which may lie in a chunk a writer has changed since
		m_neighbors[0] = block;
		if (!m_neighborsCleared)
		{
			std::fill(m_neighbors + 1, m_neighbors + 27, nullptr);
			m_neighborsCleared = true;
		}
		m_pCurBlockModel = &m_pCurBlockTemplate->GetBlockModel(m_pWorld, m_blockIdWs.x, m_blockIdWs.y, m_blockIdWs.z, static_cast<uint16_t>(m_nBlockData), m_neighbors);
		m_tessellatedModel.ClearVertices();
		return true;
	}

	namespace
	{
		/** the cell-word bits a block of this template sets (none without one) */
		uint32_t TemplateBits(const BlockTemplate* tmpl)
		{
			using Cells = BlockTessellatorBase::ChunkCellBits;
			if (!tmpl)
				return 0;
			uint32_t bits = Cells::kHasTemplate;
			if (tmpl->IsMatchAttributes(BlockTemplate::ATT_SOLID | BlockTemplate::ATT_INVISIBLE, BlockTemplate::ATT_SOLID))
				bits |= Cells::kOccludes;
			if (tmpl->GetLightOpacity() > 14)
				bits |= Cells::kOpaque;
			if (tmpl->IsMatchAttribute(BlockTemplate::ATT_SOLID))
				bits |= Cells::kSolid;
			if (tmpl->IsMatchAttribute(BlockTemplate::ATT_TRANSPARENT))
				bits |= Cells::kTransparent;
			if (tmpl->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE))
				bits |= Cells::kInvisible;
			if (tmpl->IsMatchAttribute(BlockTemplate::ATT_LIQUID))
				bits |= Cells::kLiquid;
			return bits;
		}
	}

	namespace
	{
		/** the step to the cell in front of each cube face */
		constexpr int kFaceStep[6] = {
			CellStep(BlockCommon::RBP_SixNeighbors[0]),
			CellStep(BlockCommon::RBP_SixNeighbors[1]),
			CellStep(BlockCommon::RBP_SixNeighbors[2]),
			CellStep(BlockCommon::RBP_SixNeighbors[3]),
			CellStep(BlockCommon::RBP_SixNeighbors[4]),
			CellStep(BlockCommon::RBP_SixNeighbors[5]),
		};

		/** Marks each cell of layer y of the chunk itself (not its border) with its open faces
		* (the cell before the face not opaque) and whether it is visible (a face neighbour that
		* is not solid, or is transparent before a block that is not), four cells side by side.
		* The layers above and below must be copied. The marks go to bits no other test reads.
		* Each cell's visibility answer goes to visible, by block index. */
		void MarkOpenFacesOfLayer(uint32_t* words, uint8_t* visible, int y)
		{
			using Bits = BlockTessellatorBase::ChunkCellBits;
			for (int z = 0; z < 16; ++z)
			{
				uint32_t* const row = words + 1 + (z + 1) * 18 + (y + 1) * 324;
				uint8_t* const rowVisible = visible + z * 16 + y * 256;
#if defined(__SSE2__)
				const __m128i solid = _mm_set1_epi32(static_cast<int>(Bits::kSolid)), transparent = _mm_set1_epi32(static_cast<int>(Bits::kTransparent));
				const __m128i opaque = _mm_set1_epi32(static_cast<int>(Bits::kOpaque)), zero = _mm_setzero_si128();
				// the row's marked words are stored once all of it is read: a read that overlaps
				// a store still in flight only in part waits for the store to land
				__m128i marked[4];
				for (int x = 0; x < 16; x += 4)
				{
					const __m128i own = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
					marked[x / 4] = own;
					// cells without a block are never tessellated: no marks
					if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(own, _mm_set1_epi32(Bits::kHasTemplate)), zero)) == 0xFFFF)
						continue;
					// a transparent block is hidden by any solid cell, another one only by a solid cell that is not transparent
					const __m128i ownTransparent = _mm_cmpeq_epi32(_mm_and_si128(own, transparent), transparent);
					const __m128i mask = _mm_or_si128(solid, _mm_andnot_si128(ownTransparent, transparent));
					__m128i hidden = _mm_cmpeq_epi32(zero, zero), marks = zero;
#pragma GCC unroll 6
					for (int f = 0; f < 6; ++f)
					{
						const __m128i front = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + kFaceStep[f]));
						hidden = _mm_and_si128(hidden, _mm_cmpeq_epi32(_mm_and_si128(front, mask), solid));
						marks = _mm_or_si128(marks, _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(front, opaque), zero), _mm_set1_epi32(1 << (Bits::kOpenShift + f))));
					}
					marks = _mm_or_si128(marks, _mm_andnot_si128(hidden, _mm_set1_epi32(static_cast<int>(Bits::kVisible))));
					marked[x / 4] = _mm_or_si128(own, marks);
				}
				__m128i answers[4];
				for (int x = 0; x < 16; x += 4)
				{
					_mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), marked[x / 4]);
					const __m128i settled = _mm_and_si128(marked[x / 4], _mm_set1_epi32(static_cast<int>(Bits::kHasTemplate | Bits::kInvisible | Bits::kLiquid | Bits::kVisible)));
					const __m128i drawn = _mm_cmpeq_epi32(settled, _mm_set1_epi32(static_cast<int>(Bits::kHasTemplate | Bits::kVisible)));
					const __m128i ask = _mm_cmpeq_epi32(_mm_andnot_si128(_mm_set1_epi32(static_cast<int>(Bits::kVisible)), settled), _mm_set1_epi32(static_cast<int>(Bits::kHasTemplate | Bits::kLiquid)));
					answers[x / 4] = _mm_or_si128(_mm_and_si128(drawn, _mm_set1_epi32(BlockTessellatorBase::kVisibleDrawn)), _mm_and_si128(ask, _mm_set1_epi32(BlockTessellatorBase::kVisibleAsk)));
				}
				_mm_storeu_si128(reinterpret_cast<__m128i*>(rowVisible), _mm_packus_epi16(_mm_packs_epi32(answers[0], answers[1]), _mm_packs_epi32(answers[2], answers[3])));
#else
				for (int x = 0; x < 16; ++x)
				{
					const uint32_t own = row[x];
					if (!(own & Bits::kHasTemplate))
						continue;
					const uint32_t mask = (own & Bits::kTransparent) ? Bits::kSolid : Bits::kSolid | Bits::kTransparent;
					uint32_t marks = 0;
					bool hidden = true;
					for (int f = 0; f < 6; ++f)
					{
						const uint32_t front = row[x + kFaceStep[f]];
						hidden = hidden && (front & mask) == Bits::kSolid;
						marks |= (front & Bits::kOpaque) ? 0u : 1u << (Bits::kOpenShift + f);
					}
					row[x] = own | marks | (hidden ? 0u : static_cast<uint32_t>(Bits::kVisible));
				}
				for (int x = 0; x < 16; ++x)
					rowVisible[x] = BlockTessellatorBase::VisibleAnswerOf(row[x]);
#endif
			}
		}

		/** The cell-word bits of the blocks slots number in records, remembering the last record
		* and the last template met: neighbouring cells mostly share both. */
		class TemplateBitsCache
		{
		public:
			uint32_t Of(uint16_t slot, const Block* records)
			{
				if (slot & 0x8000)
					return 0;
				if (slot == m_slot && records == m_records)
					return m_bits;
				m_records = records;
				m_slot = slot;
				const BlockTemplate* tmpl = records[slot].m_pTemplate;
				if (tmpl != m_template)
				{
					m_template = tmpl;
					m_templateBits = TemplateBits(tmpl);
				}
				m_bits = m_templateBits;
				return m_bits;
			}

#if defined(__SSE2__)
			/** The bits of the 16 cells whose slots start at slots, four cells a vector, when
			* each slot names no record or the last record met (a row of one kind of block,
			* with or without air); false when some slot names another record. */
			bool OfRowOfLastRecord(const uint16_t* slots, const Block* records, __m128i bits[4]) const
			{
				if (records != m_records)
					return false;
				const __m128i last = _mm_set1_epi16(static_cast<short>(m_slot));
				const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots)), b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 8));
				const __m128i lastA = _mm_cmpeq_epi16(a, last), lastB = _mm_cmpeq_epi16(b, last);
				// a slot of 0x8000 and up names no record
				const __m128i known = _mm_and_si128(_mm_or_si128(lastA, _mm_srai_epi16(a, 15)), _mm_or_si128(lastB, _mm_srai_epi16(b, 15)));
				if (_mm_movemask_epi8(known) != 0xFFFF)
					return false;
				const __m128i value = _mm_set1_epi32(static_cast<int>(m_bits));
				bits[0] = _mm_and_si128(_mm_unpacklo_epi16(lastA, lastA), value);
				bits[1] = _mm_and_si128(_mm_unpackhi_epi16(lastA, lastA), value);
				bits[2] = _mm_and_si128(_mm_unpacklo_epi16(lastB, lastB), value);
				bits[3] = _mm_and_si128(_mm_unpackhi_epi16(lastB, lastB), value);
				return true;
			}
#endif

		private:
			const Block* m_records = nullptr;
			uint16_t m_slot = 0x8000;
			const BlockTemplate* m_template = nullptr;
			uint32_t m_bits = 0, m_templateBits = 0;
		};

		/** whether the 16 slots from slots all name no record (0x8000 and up) */
		inline bool NoRecordInRow(const uint16_t* slots)
		{
#if defined(__SSE2__)
			const __m128i both = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(slots)), _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 8)));
			return (_mm_movemask_epi8(both) & 0xAAAA) == 0xAAAA;
#else
			uint16_t all = 0x8000;
			for (int i = 0; i < 16; ++i)
				all &= slots[i];
			return all != 0;
#endif
		}
	}

	Block* BlockTessellatorBase::CellBlock(int cell) const
	{
		// the part of the copy (before, inside or after the chunk along each axis) and the
		// block index in that part's chunk; x and z wrap as the world's indices do
		const int y = cell / 324, rest = cell - y * 324, z = rest / 18, x = rest - z * 18;
		auto part = [](int at) { return (at > 0 ? 1 : 0) + (at > 16 ? 1 : 0); };
		BlockChunk* c = m_cells->parts[part(x) + 3 * part(z) + 9 * part(y)];
		return c ? c->GetBlock(BlockChunk::BlockIndex(static_cast<uint16_t>(x - 1), static_cast<uint16_t>(y - 1), static_cast<uint16_t>(z - 1))) : nullptr;
	}

	void BlockTessellatorBase::BeginChunk(BlockChunk* chunk)
	{
		m_cellsChunk = nullptr;
		m_copyTemplate = nullptr;
		// the copy answers as the client light grid does; other grids are asked block by block
		if (!chunk || !m_pWorld || !dynamic_cast<CBlockLightGridClient*>(&m_pWorld->GetLightGrid()))
			return;
		if (!m_cells)
			m_cells.reset(new ChunkCells);
		ChunkCells& cells = *m_cells;
		const Uint16x3& origin = chunk->GetMinBlockWs();
		cells.sunIntensity = m_pWorld->GetSunIntensity();
		cells.hasMaterials = chunk->HasAnyBlockMaterial();
		cells.brightness = m_pWorld->GetLightBrightnessBytes();
		// the chunk and its 26 neighbours, (dx + 1) + (dz + 1) * 3 + (dy + 1) * 9; rows outside
		// 0..255 hold no blocks, and x and z wrap as the world's 16-bit indices do
		BlockChunk** const chunks = cells.parts;
		BlockRegion* regions[9] = {};
		for (int dy = -1; dy <= 1; ++dy)
			for (int dz = -1; dz <= 1; ++dz)
				for (int dx = -1; dx <= 1; ++dx)
				{
					BlockChunk*& c = chunks[(dx + 1) + (dz + 1) * 3 + (dy + 1) * 9];
					const int y = origin.y + 16 * dy;
					if (dx == 0 && dy == 0 && dz == 0)
						c = chunk;
					else if (y < 0 || y > 255)
						c = nullptr;
					else
						c = m_pWorld->GetChunk(static_cast<uint16_t>(origin.x + 16 * dx), static_cast<uint16_t>(y), static_cast<uint16_t>(origin.z + 16 * dz), false);
					if (c && !regions[(dx + 1) + (dz + 1) * 3])
						regions[(dx + 1) + (dz + 1) * 3] = c->GetRegion();
				}
		// each column's sky test: a loaded chunk's reads its region's height map, a cell
		// without a chunk takes the world's column (none: open sky); outside 0..32767 a column
		// has no light. The columns of one part (the border column before the chunk, its 16,
		// the one after it) lie in one region, asked once.
		int regionHeights[18 * 18], columnHeights[18 * 18];
		bool inside[18 * 18];
		// inside as a mask of every bit, for four cells side by side
		int32_t insideMask[18 * 18];
		bool allInside = true;
		for (int cz = 0; cz < 3; ++cz)
			for (int cx = 0; cx < 3; ++cx)
			{
				const int firstX = cx == 0 ? -1 : (cx == 1 ? 0 : 16), lastX = cx == 0 ? -1 : (cx == 1 ? 15 : 16);
				const int firstZ = cz == 0 ? -1 : (cz == 1 ? 0 : 16), lastZ = cz == 0 ? -1 : (cz == 1 ? 15 : 16);
				uint16_t rx, ry, rz;
				BlockRegion* world = m_pWorld->GetRegion(static_cast<uint16_t>(origin.x + firstX), 0, static_cast<uint16_t>(origin.z + firstZ), rx, ry, rz);
				if (world && world->IsLocked())
					world = nullptr;
				BlockRegion* const own = regions[cx + cz * 3];
				for (int lz = firstZ; lz <= lastZ; ++lz)
					for (int lx = firstX; lx <= lastX; ++lx)
					{
						const uint16_t x = static_cast<uint16_t>(origin.x + lx), z = static_cast<uint16_t>(origin.z + lz);
						const int column = (lx + 1) + (lz + 1) * 18;
						regionHeights[column] = own ? own->GetHighestBlock(static_cast<uint16_t>(x & 511), static_cast<uint16_t>(z & 511)).GetMaxSolidHeight() : -1;
						columnHeights[column] = world ? world->GetHighestBlock(static_cast<uint16_t>(x & 511), static_cast<uint16_t>(z & 511)).GetMaxSolidHeight() : -1;
						inside[column] = x < 32768 && z < 32768;
						insideMask[column] = inside[column] ? -1 : 0;
						allInside = allInside && inside[column];
					}
			}
		TemplateBitsCache bitsOf;
		// the torch levels of every cell, or-ed
		uint32_t torchSeen = 0;
#if defined(__SSE2__)
		__m128i torchSeenLanes = _mm_setzero_si128();
#endif
		// row by row along x: each row's cells below, inside or above the chunk come from one
		// chunk per x part (the border cell before it, its 16 cells, the border cell after it).
		// Once a layer is copied, the chunk's layer below it has all its neighbours and is marked
		// while it is still in the cache; a layer of the chunk without blocks needs no marks.
		// Only the layers next to a layer of the chunk that names records are ever read (by the
		// blocks' faces and marks); the others are not copied.
		bool layerHasRecords[18] = {};
		for (int ly = 0; ly < 16; ++ly)
			for (int lz = 0; lz < 16 && !layerHasRecords[ly + 1]; ++lz)
				layerHasRecords[ly + 1] = !NoRecordInRow(chunk->GetSlots() + ly * 256 + lz * 16);
		bool previousLayerHasBlocks = false;
		for (int ly = -1; ly <= 16; ++ly)
		{
			const int cy = ly < 0 ? 0 : (ly > 15 ? 2 : 1);
			const int y = origin.y + ly;
			bool layerHasBlocks = false;
			const bool read = layerHasRecords[ly + 1] || (ly > -1 && layerHasRecords[ly]) || (ly < 16 && layerHasRecords[ly + 2]);
			// a layer of the chunk left out holds no blocks: its cells say so
			if (!read && ly >= 0 && ly <= 15)
				for (int lz = 0; lz < 16; ++lz)
					std::fill_n(cells.word + 1 + (lz + 1) * 18 + (ly + 1) * 324, 16, 0u);
			for (int lz = -1; lz <= 16 && read; ++lz)
			{
				const int cz = lz < 0 ? 0 : (lz > 15 ? 2 : 1);
				const int row = (lz + 1) * 18 + (ly + 1) * 324;
				const int* const rowRegionHeights = regionHeights + (lz + 1) * 18 + 1;
				const int* const rowColumnHeights = columnHeights + (lz + 1) * 18 + 1;
				const bool* const rowInside = inside + (lz + 1) * 18 + 1;
				const int32_t* const rowInsideMask = insideMask + (lz + 1) * 18 + 1;
				uint32_t* const rowWords = cells.word + row + 1;
				for (int cx = 0; cx < 3; ++cx)
				{
					const int first = cx == 0 ? -1 : (cx == 1 ? 0 : 16), last = cx == 0 ? -1 : (cx == 1 ? 15 : 16);
					BlockChunk* c = chunks[cx + cz * 3 + cy * 9];
					if (!c)
					{
						// the height is compared with y as a 16-bit index (the row below 0 is 65535)
						const int unsignedY = static_cast<uint16_t>(y);
						for (int lx = first; lx <= last; ++lx)
							rowWords[lx] = rowColumnHeights[lx] >= unsignedY ? 0u : 15u << ChunkCells::kSunShift;
						continue;
					}
					// without a region every cell sees the sky
					const int skyAbove = c->GetRegion() != nullptr ? y : 0x7FFFFFFF;
					// the chunk's row along x (the chunk's x origin is a multiple of 16)
					const uint16_t rowIndex = BlockChunk::BlockIndex(0, static_cast<uint16_t>(y), static_cast<uint16_t>(origin.z + lz));
					const uint16_t* const slots = c->GetSlots() + rowIndex;
					const uint8_t* const lights = c->GetLightBytes() + rowIndex;
					const Block* const records = c->GetBlockRecords();
#if defined(__SSE2__)
					if (cx == 1)
					{
						// the chunk's own 16 cells of the row: light and sky four cells at a time,
						// then the templates of a row that has blocks (all at once when it holds
						// one kind of block, else one by one). Each light byte is read on its own,
						// as the light thread may write it, and gathered in registers: a vector
						// read of narrower stores still in flight would wait for them to land.
						uint64_t low = 0, high = 0;
#pragma GCC unroll 8
						for (int i = 0; i < 8; ++i)
						{
							low |= static_cast<uint64_t>(BlockChunk::LoadLightByte(lights[i])) << (8 * i);
							high |= static_cast<uint64_t>(BlockChunk::LoadLightByte(lights[i + 8])) << (8 * i);
						}
						const __m128i zero = _mm_setzero_si128();
						const __m128i bytes = _mm_set_epi64x(static_cast<long long>(high), static_cast<long long>(low));
						// torch in the low and sun in the high four bits of each byte: as 16-bit
						// lanes, torch in the low and sun in the high byte, then one per cell word
						static_assert(ChunkCells::kSunShift == 8, "sun and torch levels lie in the two low bytes of a cell word");
						auto levels = [](__m128i lanes) {
							return _mm_or_si128(_mm_and_si128(lanes, _mm_set1_epi16(ChunkCells::kTorch)), _mm_slli_epi16(_mm_and_si128(lanes, _mm_set1_epi16(0xF0)), 4));
						};
						const __m128i cellsLow = levels(_mm_unpacklo_epi8(bytes, zero)), cellsHigh = levels(_mm_unpackhi_epi8(bytes, zero));
						__m128i words[4] = { _mm_unpacklo_epi16(cellsLow, zero), _mm_unpackhi_epi16(cellsLow, zero), _mm_unpacklo_epi16(cellsHigh, zero),
							_mm_unpackhi_epi16(cellsHigh, zero) };
						const __m128i openSky = _mm_set1_epi32(15 << ChunkCells::kSunShift);
						const __m128i above = _mm_set1_epi32(skyAbove);
						for (int g = 0; g < 4; ++g)
						{
							torchSeenLanes = _mm_or_si128(torchSeenLanes, words[g]);
							const __m128i heights = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowRegionHeights + 4 * g));
							words[g] = _mm_or_si128(words[g], _mm_and_si128(_mm_cmplt_epi32(heights, above), openSky));
							if (!allInside)
								words[g] = _mm_and_si128(words[g], _mm_loadu_si128(reinterpret_cast<const __m128i*>(rowInsideMask + 4 * g)));
						}
						__m128i bits[4];
						const bool noRecord = NoRecordInRow(slots);
						const bool oneKind = !noRecord && bitsOf.OfRowOfLastRecord(slots, records, bits);
						if (oneKind)
						{
							__m128i any = zero;
							for (int g = 0; g < 4; ++g)
							{
								words[g] = _mm_or_si128(words[g], bits[g]);
								any = _mm_or_si128(any, bits[g]);
							}
							layerHasBlocks = layerHasBlocks || _mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) != 0xFFFF;
						}
						for (int g = 0; g < 4; ++g)
							_mm_storeu_si128(reinterpret_cast<__m128i*>(rowWords + 4 * g), words[g]);
						if (noRecord || oneKind)
							continue;
						uint32_t any = 0;
						for (int lx = 0; lx < 16; ++lx)
						{
							const uint32_t cellBits = bitsOf.Of(slots[lx], records);
							rowWords[lx] |= cellBits;
							any |= cellBits;
						}
						layerHasBlocks = layerHasBlocks || any != 0;
						continue;
					}
#endif
					for (int lx = first; lx <= last; ++lx)
					{
						const int at = lx & 15;
						// the light byte holds torch in its low and sun in its high four bits; open
						// sky gives sun 15, a column outside no light
						const uint32_t light = BlockChunk::LoadLightByte(lights[at]);
						uint32_t word = (light & ChunkCells::kTorch) | (light >> 4) << ChunkCells::kSunShift;
						if (rowRegionHeights[lx] < skyAbove)
							word |= 15u << ChunkCells::kSunShift;
						if (!allInside && !rowInside[lx])
							word = 0;
						torchSeen |= word;
						const uint32_t bits = bitsOf.Of(slots[at], records);
						rowWords[lx] = word | bits;
						layerHasBlocks = layerHasBlocks || (cx == 1 && bits != 0);
					}
				}
			}
			if (ly >= 1 && previousLayerHasBlocks)
				MarkOpenFacesOfLayer(cells.word, cells.visible, ly - 1);
			else if (ly >= 1)
				std::fill(cells.visible + (ly - 1) * 256, cells.visible + ly * 256, static_cast<uint8_t>(kVisibleHidden));
			previousLayerHasBlocks = ly >= 0 && ly <= 15 && layerHasBlocks;
		}
#if defined(__SSE2__)
		alignas(16) uint32_t torchLanes[4];
		_mm_store_si128(reinterpret_cast<__m128i*>(torchLanes), torchSeenLanes);
		torchSeen |= torchLanes[0] | torchLanes[1] | torchLanes[2] | torchLanes[3];
#endif
		cells.torchFree = (torchSeen & ChunkCells::kTorch) == 0;
		m_cellsChunk = chunk;
		m_copyFaces = CellSteps().aoFromLightOrder;
	}

	bool BlockTessellatorBase::IsVisibleBlockByRecords(BlockChunk* chunk, uint16_t blockIndex, Block* block)
	{
		if (!chunk || chunk != m_cellsChunk)
			return chunk && chunk->IsVisibleBlock(blockIndex, block);
		const int base = CellOf(blockIndex);
		const uint32_t* word = m_cells->word + base;
		Block* const record = chunk->GetBlock(blockIndex);
		if (!block || block == record)
		{
			// from the cell words alone; a liquid compares its neighbours' templates below
			const uint32_t own = word[0];
			if (!(own & ChunkCells::kHasTemplate) || (own & ChunkCells::kInvisible))
				return false;
			if (!(own & ChunkCells::kLiquid))
			{
				const bool transparent = (own & ChunkCells::kTransparent) != 0;
				for (const int step : { -1, 1, -324, 324, -18, 18 })
				{
					const uint32_t n = word[step];
					const bool hides = (n & ChunkCells::kSolid) && (transparent || !(n & ChunkCells::kTransparent));
					if (!hides)
						return true;
				}
				return false;
			}
		}
		if (!block)
			block = record;
		if (!block || !block->m_pTemplate)
			return false;
		const BlockTemplate* tmpl = block->m_pTemplate;
		if (tmpl->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE))
			return false;
		// the six face neighbours, as the chunk finds them (none where no chunk is loaded)
		const Block* neighbors[6] = { CellBlock(base - 1), CellBlock(base + 1), CellBlock(base - 324), CellBlock(base + 324), CellBlock(base - 18), CellBlock(base + 18) };
		if (tmpl->IsMatchAttribute(BlockTemplate::ATT_LIQUID))
		{
			for (const Block* n : neighbors)
			{
				if (!n || n->m_pTemplate != tmpl)
					return true;
			}
			return false;
		}
		const bool transparent = tmpl->IsMatchAttribute(BlockTemplate::ATT_TRANSPARENT);
		for (const Block* n : neighbors)
		{
			const BlockTemplate* other = n ? n->m_pTemplate : nullptr;
			const bool hides = other && other->IsMatchAttribute(BlockTemplate::ATT_SOLID) && (transparent || !other->IsMatchAttribute(BlockTemplate::ATT_TRANSPARENT));
			if (!hides)
				return true;
		}
		return false;
	}

	void BlockTessellatorBase::FetchNearbyBlockInfo(BlockChunk* chunk, const Uint16x3& localPos, int neighborCount, int lightCount)
	{
		const bool selfLit = m_pCurBlockModel && m_pCurBlockModel->m_bUseSelfLighting;
		const int cells = lightCount < 0 ? neighborCount : lightCount;
		if (neighborCount > 1)
			m_neighborsCleared = false;
		if (chunk && chunk == m_cellsChunk)
		{
			const int base = (localPos.x + 1) + (localPos.z + 1) * 18 + (localPos.y + 1) * 324;
			const CellOffsets& steps = CellSteps();
			m_cellBase = base;
			for (int i = 1; i < neighborCount; ++i)
				m_neighbors[i] = CellBlock(base + steps.value[i]);
			if (selfLit)
				return;
			for (int i = 0; i < cells; ++i)
			{
				const int cell = base + steps.value[i];
				const int torch = m_cells->word[cell] & ChunkCells::kTorch, sun = (m_cells->word[cell] >> ChunkCells::kSunShift) & 15;
				m_lights[i] = static_cast<uint8_t>(std::max(torch, static_cast<int>(sun * m_cells->sunIntensity)));
				m_lights[cells + i] = static_cast<uint8_t>(torch);
				m_lights[2 * cells + i] = static_cast<uint8_t>(sun);
			}
			return;
		}
		// A block whose whole neighbourhood lies in its own chunk reads the chunk's arrays
		// directly, with the answers QueryNeighborBlockData and the light grid give.
		const bool interior = localPos.x >= 1 && localPos.x <= 14 && localPos.y >= 1 && localPos.y <= 14 && localPos.z >= 1 && localPos.z <= 14;
		if (interior)
		{
			const int base = m_packedBlockId;
			for (int i = 1; i < neighborCount; ++i)
			{
				const Int16x3& o = BlockCommon::NeighborOfsTable[i];
				m_neighbors[i] = chunk->GetBlock(static_cast<uint16_t>(base + o.x + o.z * 16 + o.y * 256));
			}
			if (selfLit)
				return;
			const float sunIntensity = m_pWorld ? m_pWorld->GetSunIntensity() : 1.f;
			for (int i = 0; i < cells; ++i)
			{
				const Int16x3& o = BlockCommon::NeighborOfsTable[i];
				const LightData light = chunk->GetLightData(static_cast<uint16_t>(base + o.x + o.z * 16 + o.y * 256));
				const int t = light.GetBrightness(false);
				const int sky = chunk->CanBlockSeeTheSkyWS(static_cast<uint16_t>(m_blockIdWs.x + o.x), static_cast<uint16_t>(m_blockIdWs.y + o.y), static_cast<uint16_t>(m_blockIdWs.z + o.z));
				const int sun = sky ? 15 : light.GetBrightness(true);
				m_lights[i] = static_cast<uint8_t>(std::max(t, static_cast<int>(sun * sunIntensity)));
				m_lights[cells + i] = static_cast<uint8_t>(t);
				m_lights[2 * cells + i] = static_cast<uint8_t>(sun);
			}
			return;
		}
		if (neighborCount > 1)
		{
			std::fill(m_neighbors + 1, m_neighbors + neighborCount, nullptr);
			chunk->QueryNeighborBlockData(localPos, m_neighbors + 1, 1, neighborCount - 1);
		}
		if (selfLit || cells <= 0)
			return;
		std::fill(m_lights, m_lights + cells * 3, 0);
		if (m_pWorld)
			m_pWorld->GetBlockBrightness(m_blockIdWs, m_lights, cells, 3);
	}

	uint32_t BlockTessellatorBase::CalculateCubeAO()
	{
		if (m_pCurBlockTemplate && m_pCurBlockTemplate->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE))
			return 0;
		uint32_t ao = 0;
		if (m_cellBase >= 0)
		{
			const uint32_t* word = m_cells->word + m_cellBase;
			const CellOffsets& steps = CellSteps();
			for (int i = 7; i < 27; ++i)
				ao |= static_cast<uint32_t>((word[steps.value[i]] & ChunkCells::kOccludes) != 0) << kAONeighborBit[i];
			return ao;
		}
		for (int i = 7; i < 27; ++i)
		{
			if (IsSolidVisible(m_neighbors[i]))
				ao |= 1u << kAONeighborBit[i];
		}
		return ao;
	}

	int BlockTessellatorBase::GetAvgVertexLight(int face, int edge1, int edge2, int corner)
	{
		if (edge1 <= 0 && edge2 <= 0)
			return face;
		return GetMaxVertexLight(face, edge1, edge2, corner);
	}

	int BlockTessellatorBase::GetMaxVertexLight(int a, int b, int c, int d) { return std::max(std::max(a, b), std::max(c, d)); }

	int BlockTessellatorBase::GetMeshBrightness(BlockTemplate* pTemplate, const uint8_t* light)
	{
		const int opacity = pTemplate ? pTemplate->GetLightOpacity() : 0;
		if (light[0] > 0 && opacity > 1)
			return std::min(light[0] + opacity, 15);
		return *std::max_element(light, light + 7);
	}

	int BlockGeneralTessellator::TessellateBlock(BlockChunk* chunk, uint16_t blockIndex, int renderMethod, BlockVertexCompressed** vertices, int materialFilter)
	{
		return TessellateBlockInto(chunk, blockIndex, renderMethod, nullptr, 0, vertices, materialFilter);
	}

	void BlockGeneralTessellator::TessellateStdCube(int, int materialFilter)
	{
		// neighbours first: a cube whose faces are all covered needs no light
		FetchNearbyBlockInfo(m_pChunk, m_blockIdInChunk, 27, 0);
		const int faceCount = m_pCurBlockModel->GetFaceCount();
		bool anyOpen = false;
		for (int i = 0; i < faceCount && !anyOpen; ++i)
		{
			const Block* n = m_neighbors[BlockCommon::RBP_SixNeighbors[CubeFaceForModelFace(*m_pCurBlockModel, i)]];
			anyOpen = !(n && n->m_pTemplate && n->m_pTemplate->GetLightOpacity() > 14);
		}
		if (!anyOpen)
			return;
		FetchNearbyBlockInfo(m_pChunk, m_blockIdInChunk, 1, 27);
		const uint32_t ao = m_pCurBlockModel->m_bUseAO ? CalculateCubeAO() : 0;
		const uint32_t tint = m_pCurBlockTemplate->GetDiffuseColor(m_nBlockData);
		const BlockTiling tiling = TilingOf(m_pCurBlockTemplate, m_nBlockData, m_blockIdInChunk);
		const bool tiled = tiling.tiled;
		const float tileU = tiling.u, tileV = tiling.v, tileFactor = tiling.factor;
		const bool hasMaterial = m_pChunk->HasBlockMaterial(m_packedBlockId);
		const uint8_t* torchPlane = m_lights + 27;
		const uint8_t* sunPlane = m_lights + 54;
		const int(*lightOrder)[4] = BlockCommon::NeighborLightOrder;
		const float px = m_blockIdInChunk.x, py = m_blockIdInChunk.y, pz = m_blockIdInChunk.z;
		// room for every face up front; the unused tail is cut off after the faces
		std::vector<BlockVertexCompressed>& verts = m_tessellatedModel.Vertices();
		verts.resize(static_cast<size_t>(faceCount) * 4);
		BlockVertexCompressed* out = verts.data();
		const BlockVertexCompressed* model = m_pCurBlockModel->m_Vertices.data();
		int faces = 0;

		for (int i = 0; i < faceCount; ++i)
		{
			const int cubeFace = CubeFaceForModelFace(*m_pCurBlockModel, i);
			const Block* faceNeighbor = m_neighbors[BlockCommon::RBP_SixNeighbors[cubeFace]];
			if (faceNeighbor && faceNeighbor->m_pTemplate && faceNeighbor->m_pTemplate->GetLightOpacity() > 14)
				continue;
			if (FaceOfAnotherPass(*m_pChunk, m_packedBlockId, i, hasMaterial, materialFilter))
				continue;
			const int darken = IsSolidVisible(faceNeighbor) ? 3 : 0;
			for (int k = 0; k < 4; ++k)
			{
				const int cubeVertex = cubeFace * 4 + k;
				const int* order = lightOrder[cubeVertex];
				const int torch = std::max(SmoothLight(torchPlane, order) - darken, 0);
				const int sun = std::max(SmoothLight(sunPlane, order) - darken, 0);
				BlockVertexCompressed& vertex = *out++;
				vertex = model[i * 4 + k];
				SetLightWord(vertex, m_pWorld ? m_pWorld->GetLightBrightnessInt(static_cast<uint8_t>(std::min(torch, 16))) : 0, static_cast<uint8_t>((sun & 0xF) << 4));
				// each occluding neighbour of the vertex's corner takes 45 off the alpha byte
				const int occluders = CountBits(ao & BlockModel::CubeAmbientMaskMap[cubeVertex]);
				if (occluders > 0)
					vertex.SetShadow(static_cast<uint8_t>(255 - 45 * occluders));
				if (tint != kWhite)
					vertex.color2 = tint;
				if (tiled)
				{
					vertex.texcoord[0] = (tileU + vertex.texcoord[0]) * tileFactor;
					vertex.texcoord[1] = (tileV + vertex.texcoord[1]) * tileFactor;
				}
				// placed in the chunk here, as TessellateBlock does for the other paths
				vertex.position[0] += px;
				vertex.position[1] += py;
				vertex.position[2] += pz;
			}
			++faces;
		}
		verts.resize(static_cast<size_t>(faces) * 4);
		m_tessellatedModel.SetFaceCount(faces);
		m_bPlaced = true;
	}

	namespace
	{
		/** by value: std::max's references keep its operands in memory */
		inline uint32_t Max(uint32_t a, uint32_t b) { return a > b ? a : b; }
		inline int PositiveOr0(int a) { return a > 0 ? a : 0; }

		/** what every face of one cube block shares */
		struct CubeFaceParams
		{
			const uint8_t* brightness; // the world's torch brightness bytes, by level
			float px, py, pz;          // the block's place in the chunk
#if defined(__SSE2__)
			__m128 offset;             // (px, py, pz, -0.0)
#endif
			uint32_t tint;
			bool tinted, tiled, useAO;
			float tileU, tileV, tileFactor;
			/** no cell of the copy has torch light: every corner's green byte is brightness[0] */
			bool torchFree = false;
			/** the blue bytes of the model's 24 vertex colours, when all their alpha bytes are
			* 255 (a corner without shade keeps 255); else null, and the model is read */
			const uint32_t* cubeBlue = nullptr;
		};

#if defined(__SSE2__)
		/** the words at four steps from word, side by side (each read straight into a lane) */
		inline __m128i Gather4(const uint32_t* word, int a, int b, int c, int d)
		{
			const __m128i ab = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(word[a])), _mm_cvtsi32_si128(static_cast<int>(word[b])));
			const __m128i cd = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(word[c])), _mm_cvtsi32_si128(static_cast<int>(word[d])));
			return _mm_unpacklo_epi64(ab, cd);
		}
#endif

		/** Where the four corners of a cube face read their edge cells: the face's four edge
		* cells, and for each corner which of them is its first and its second edge (as
		* _mm_shuffle_epi32 orders), when every corner has the same face cell and the corners
		* share four edge cells (shared), as the neighbour light order has them. */
		struct FaceCellGather
		{
			int edge[4] = { 0, 0, 0, 0 };
			int firstEdges = 0, secondEdges = 0;
			bool shared = true;
		};
		constexpr FaceCellGather GatherOfFace(int face)
		{
			FaceCellGather g;
			int count = 0;
			int slot[4][2] = {};
			for (int k = 0; k < 4; ++k)
			{
				const int* order = BlockCommon::NeighborLightOrder[face * 4 + k];
				g.shared = g.shared && order[0] == BlockCommon::NeighborLightOrder[face * 4][0];
				for (int j = 0; j < 2; ++j)
				{
					int at = 0;
					while (at < count && g.edge[at] != order[1 + j])
						++at;
					if (at == count)
					{
						if (count == 4)
						{
							g.shared = false;
							return g;
						}
						g.edge[count++] = order[1 + j];
					}
					slot[k][j] = at;
				}
			}
			for (int k = 0; k < 4; ++k)
			{
				g.firstEdges |= slot[k][0] << (2 * k);
				g.secondEdges |= slot[k][1] << (2 * k);
			}
			return g;
		}

		/** the step to cell j (0 face, 1 and 2 edges, 3 corner) before corner k of cube face F */
		constexpr int LightStep(int face, int k, int j) { return CellStep(BlockCommon::NeighborLightOrder[face * 4 + k][j]); }

#if defined(__SSE2__)
		/** the low halves of the words at four steps from word in 16-bit lanes first..first + 3
		* of v (lane 0 is written whole, with the word's high half in lane 1, when first is 0) */
		template <int First>
		inline __m128i InsertCells(__m128i v, const uint32_t* word, int a, int b, int c, int d)
		{
			if constexpr (First == 0)
				v = _mm_cvtsi32_si128(static_cast<int>(word[a]));
			else
				v = _mm_insert_epi16(v, static_cast<int>(word[a]), First);
			v = _mm_insert_epi16(v, static_cast<int>(word[b]), First + 1);
			v = _mm_insert_epi16(v, static_cast<int>(word[c]), First + 2);
			return _mm_insert_epi16(v, static_cast<int>(word[d]), First + 3);
		}

		/** cell j before each corner of cube face F, in 16-bit lanes first..first + 3 of v */
		template <int F, int First>
		inline __m128i InsertCornerCells(__m128i v, const uint32_t* word, int j)
		{
			return InsertCells<First>(v, word, LightStep(F, 0, j), LightStep(F, 1, j), LightStep(F, 2, j), LightStep(F, 3, j));
		}

		/** The brightness bytes of the torch levels in the low four bits of 16-bit lanes 0..3
		* (and 4..7 when Two) of lit, each in the low byte of its lane (the high byte is the
		* next brightness byte, which the callers shift out). Read lane by lane: near torches
		* the corners of a face seldom share a level, and a branch on it would miss as often. */
		template <bool Two>
		[[gnu::always_inline]] inline __m128i TorchBrightness(__m128i lit, const uint8_t* brightness)
		{
			// the table has a byte past level 15 (GetLightBrightnessBytes' 17), so two bytes
			// from any level's byte lie in it
			auto pair = [brightness](int level) {
				uint16_t bytes;
				std::memcpy(&bytes, brightness + level, sizeof(bytes));
				return static_cast<int>(bytes);
			};
			const __m128i levels = _mm_and_si128(lit, _mm_set1_epi16(15));
			__m128i green = _mm_cvtsi32_si128(pair(_mm_extract_epi16(levels, 0)));
			green = _mm_insert_epi16(green, pair(_mm_extract_epi16(levels, 1)), 1);
			green = _mm_insert_epi16(green, pair(_mm_extract_epi16(levels, 2)), 2);
			green = _mm_insert_epi16(green, pair(_mm_extract_epi16(levels, 3)), 3);
			if constexpr (Two)
			{
				green = _mm_insert_epi16(green, pair(_mm_extract_epi16(levels, 4)), 4);
				green = _mm_insert_epi16(green, pair(_mm_extract_epi16(levels, 5)), 5);
				green = _mm_insert_epi16(green, pair(_mm_extract_epi16(levels, 6)), 6);
				green = _mm_insert_epi16(green, pair(_mm_extract_epi16(levels, 7)), 7);
			}
			return green;
		}

		template <bool Plain>
		BlockVertexCompressed* StoreCubeVertices(BlockVertexCompressed* out, const BlockVertexCompressed* src, const uint32_t* colors, const CubeFaceParams& p);

		/** The vertices of model face face (src its first) from its corners' light, torch in bits
		* 0..3 and sun in bits 8..11 of each 32-bit lane, and their occluding cells (16 each)
		* side by side. */
		template <bool Plain>
		[[gnu::always_inline]] inline BlockVertexCompressed* StoreCubeFace(int face, BlockVertexCompressed* out, const BlockVertexCompressed* src, __m128i lit, __m128i occluders,
			__m128i green, const CubeFaceParams& p)
		{
			using Bits = BlockTessellatorBase::ChunkCellBits;
			alignas(16) uint32_t colors[4];
			// each corner's colour word but its green byte: the model's blue and alpha bytes and
			// the sun level in the red byte's high half
			const __m128i sun = _mm_slli_epi32(_mm_and_si128(lit, _mm_set1_epi32(15 << Bits::kSunShift)), 20 - Bits::kSunShift);
			__m128i color;
			if (Plain && p.cubeBlue)
			{
				// the model's alpha bytes are all 255: each occluding edge or corner cell of a
				// corner takes 45 off it (occluders count 16 each: 16 * 45 << 20 is 45 << 24)
				const __m128i alpha = _mm_sub_epi32(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(_mm_mullo_epi16(occluders, _mm_set1_epi32(45)), 20));
				color = _mm_or_si128(_mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(p.cubeBlue + 4 * face)), sun), alpha);
			}
			else
			{
				const __m128i source = Gather4(&src[0].color, 0, 10, 20, 30);
				static_assert(sizeof(BlockVertexCompressed) == 10 * sizeof(uint32_t), "a vertex is ten words");
				color = _mm_or_si128(_mm_and_si128(source, _mm_set1_epi32(static_cast<int>(0xFF0000FFu))), sun);
			}
			if (!(Plain && p.cubeBlue) && (Plain || p.useAO))
			{
				// each occluding edge or corner cell of a corner takes 45 off its alpha byte
				// (occluders count 16 each: 16 * 45 << 20 is 45 << 24)
				const __m128i shaded = _mm_cmpgt_epi32(occluders, _mm_setzero_si128());
				const __m128i alpha = _mm_sub_epi32(_mm_set1_epi32(static_cast<int>(0xFF000000u)), _mm_slli_epi32(_mm_mullo_epi16(occluders, _mm_set1_epi32(45)), 20));
				const __m128i shadedColor = _mm_or_si128(_mm_and_si128(color, _mm_set1_epi32(0x00FFFFFF)), alpha);
				color = _mm_or_si128(_mm_andnot_si128(shaded, color), _mm_and_si128(shaded, shadedColor));
			}
			// the green bytes of the corners' torch levels, in bits 8..15 of each lane
			_mm_store_si128(reinterpret_cast<__m128i*>(colors), _mm_or_si128(color, green));
			return StoreCubeVertices<Plain>(out, src, colors, p);
		}

		/** the four vertices of a model face (src its first) with their colour words */
		template <bool Plain>
		[[gnu::always_inline]] inline BlockVertexCompressed* StoreCubeVertices(BlockVertexCompressed* out, const BlockVertexCompressed* src, const uint32_t* colors,
			const CubeFaceParams& p)
		{
#pragma GCC unroll 4
			for (int k = 0; k < 4; ++k)
			{
				const BlockVertexCompressed& from = src[k];
				BlockVertexCompressed& to = out[k];
				// placed in the chunk here, as TessellateBlock does for the other paths: position
				// and the normal's x in one add (x + -0.0 is x for every x, so the normal keeps
				// its bits), then the normal's y and z and both colour words
				_mm_storeu_ps(to.position, _mm_add_ps(_mm_loadu_ps(from.position), p.offset));
				_mm_storeu_si128(reinterpret_cast<__m128i*>(&to.normal[1]), _mm_loadu_si128(reinterpret_cast<const __m128i*>(&from.normal[1])));
				_mm_storel_epi64(reinterpret_cast<__m128i*>(to.texcoord), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from.texcoord)));
				to.color = colors[k];
				if (!Plain && p.tinted)
					to.color2 = p.tint;
				if (!Plain && p.tiled)
				{
					to.texcoord[0] = (p.tileU + from.texcoord[0]) * p.tileFactor;
					to.texcoord[1] = (p.tileV + from.texcoord[1]) * p.tileFactor;
				}
			}
			return out + 4;
		}
#endif

		/** The four vertices of cube face F of a block whose cell words start at word, then
		* those of cube face G when G is one (G < 0: F alone), darkened by darkenF and darkenG.
		* Plain: shaded by AO, neither tinted nor tiled (most cubes), known when compiled. Two
		* faces share one pass over their corners' light: each corner's level is a 16-bit lane,
		* torch in its low and sun in its high byte, F's corners in lanes 0..3, G's in 4..7. */
		template <int F, int G, bool Plain>
		[[gnu::always_inline]] inline BlockVertexCompressed* EmitCubeFaces(BlockVertexCompressed* out, const BlockVertexCompressed* srcF, const BlockVertexCompressed* srcG,
			const uint32_t* word, int darkenF, int darkenG, const CubeFaceParams& p)
		{
			using Bits = BlockTessellatorBase::ChunkCellBits;
#if defined(__SSE2__)
			static_assert(Bits::kSunShift == 8 && Bits::kTorch == 15 && Bits::kOccludes == 0x10, "a cell word's low half holds torch, shade and sun");
			constexpr bool two = G >= 0;
			// the second face's tables when there is one (else F's, unread)
			constexpr int H = two ? G : F;
			// the face cell, two edge cells and the corner cell before each corner, each read
			// before any vertex is written; cells two corners share are read once
			__m128i f, e1, e2, c;
			constexpr FaceCellGather gF = GatherOfFace(F), gH = GatherOfFace(H);
			if constexpr (gF.shared && gH.shared)
			{
				f = _mm_cvtsi32_si128(static_cast<int>(word[LightStep(F, 0, 0)]));
				__m128i edges = InsertCells<0>(_mm_setzero_si128(), word, CellStep(gF.edge[0]), CellStep(gF.edge[1]), CellStep(gF.edge[2]), CellStep(gF.edge[3]));
				if constexpr (two)
				{
					f = _mm_insert_epi16(f, static_cast<int>(word[LightStep(G, 0, 0)]), 4);
					edges = InsertCells<4>(edges, word, CellStep(gH.edge[0]), CellStep(gH.edge[1]), CellStep(gH.edge[2]), CellStep(gH.edge[3]));
				}
				f = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0), 0);
				e1 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(edges, gF.firstEdges), gH.firstEdges);
				e2 = _mm_shufflehi_epi16(_mm_shufflelo_epi16(edges, gF.secondEdges), gH.secondEdges);
			}
			else
			{
				f = InsertCornerCells<F, 0>(_mm_setzero_si128(), word, 0);
				e1 = InsertCornerCells<F, 0>(_mm_setzero_si128(), word, 1);
				e2 = InsertCornerCells<F, 0>(_mm_setzero_si128(), word, 2);
				if constexpr (two)
				{
					f = InsertCornerCells<G, 4>(f, word, 0);
					e1 = InsertCornerCells<G, 4>(e1, word, 1);
					e2 = InsertCornerCells<G, 4>(e2, word, 2);
				}
			}
			c = InsertCornerCells<F, 0>(_mm_setzero_si128(), word, 3);
			if constexpr (two)
				c = InsertCornerCells<G, 4>(c, word, 3);
			// smoothed byte by byte, torch and sun alike: the face cell's level, or the largest
			// of the four when an edge is lit; then darkened, at least 0
			const __m128i levels = _mm_set1_epi16(static_cast<short>(Bits::kTorch | Bits::kTorch << Bits::kSunShift)), zero = _mm_setzero_si128();
			const __m128i face = _mm_and_si128(f, levels), edge1 = _mm_and_si128(e1, levels), edge2 = _mm_and_si128(e2, levels);
			const __m128i most = _mm_max_epu8(_mm_max_epu8(face, edge1), _mm_max_epu8(edge2, _mm_and_si128(c, levels)));
			const __m128i unlit = _mm_cmpeq_epi8(_mm_or_si128(edge1, edge2), zero);
			const __m128i smooth = _mm_or_si128(_mm_and_si128(unlit, face), _mm_andnot_si128(unlit, most));
			__m128i dark;
			if constexpr (gF.shared && gH.shared && LightStep(F, 0, 0) == kFaceStep[F] && LightStep(H, 0, 0) == kFaceStep[H])
			{
				// the face cell is the one in front of the face, whose shade bit darkens it by 3
				dark = _mm_mullo_epi16(_mm_srli_epi16(_mm_and_si128(f, _mm_set1_epi16(Bits::kOccludes)), 4), _mm_set1_epi16(0x0303));
			}
			else
			{
				const short darkF = static_cast<short>(darkenF * 0x0101), darkG = static_cast<short>(darkenG * 0x0101);
				dark = _mm_set_epi16(darkG, darkG, darkG, darkG, darkF, darkF, darkF, darkF);
			}
			const __m128i lit = _mm_subs_epu8(smooth, dark);
			// the occluding edge and corner cells of each corner, 16 each
			const __m128i shade = _mm_set1_epi16(Bits::kOccludes);
			const __m128i occluders = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(e1, shade), _mm_and_si128(e2, shade)), _mm_and_si128(c, shade));
			// each corner's torch level through the brightness bytes, in the low byte of its lane
			// (far from torches every corner has level 0)
			const __m128i green = p.torchFree ? _mm_set1_epi16(static_cast<short>(p.brightness[0])) : TorchBrightness<two>(lit, p.brightness);
			if (Plain && p.cubeBlue)
			{
				// the common cube: the colour words of both faces at once, their high halves side
				// by side for the eight corners (the sun level in the red byte's high half, the
				// alpha byte 255 less 45 per occluding cell: 16 * 720 is 45 << 8) and their low
				// halves the green byte, then the model's blue
				const __m128i high = _mm_or_si128(_mm_srli_epi16(_mm_and_si128(lit, _mm_set1_epi16(15 << Bits::kSunShift)), 4),
					_mm_sub_epi16(_mm_set1_epi16(static_cast<short>(0xFF00)), _mm_mullo_epi16(occluders, _mm_set1_epi16(720))));
				const __m128i low = _mm_slli_epi16(green, 8);
				alignas(16) uint32_t colors[4];
				_mm_store_si128(reinterpret_cast<__m128i*>(colors),
					_mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(p.cubeBlue + 4 * F)), _mm_unpacklo_epi16(low, high)));
				out = StoreCubeVertices<Plain>(out, srcF, colors, p);
				if constexpr (two)
				{
					_mm_store_si128(reinterpret_cast<__m128i*>(colors),
						_mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(p.cubeBlue + 4 * G)), _mm_unpackhi_epi16(low, high)));
					out = StoreCubeVertices<Plain>(out, srcG, colors, p);
				}
				return out;
			}
			const __m128i green32 = _mm_slli_epi16(green, 8);
			out = StoreCubeFace<Plain>(F, out, srcF, _mm_unpacklo_epi16(lit, zero), _mm_unpacklo_epi16(occluders, zero), _mm_unpacklo_epi16(green32, zero), p);
			if constexpr (two)
				out = StoreCubeFace<Plain>(G, out, srcG, _mm_unpackhi_epi16(lit, zero), _mm_unpackhi_epi16(occluders, zero), _mm_unpackhi_epi16(green32, zero), p);
			return out;
#else
			auto one = [word, &p](BlockVertexCompressed* to, const BlockVertexCompressed* src, int face, int darken) {
				for (int k = 0; k < 4; ++k)
				{
					// the face cell, two edge cells and the corner cell before this corner of the face
					const uint32_t f = word[LightStep(face, k, 0)], e1 = word[LightStep(face, k, 1)], e2 = word[LightStep(face, k, 2)], c = word[LightStep(face, k, 3)];
					// smooth light: the face cell's level, or the largest of the four when an edge is lit
					uint32_t torch = f & 15;
					if ((e1 | e2) & 15)
						torch = Max(Max(torch, e1 & 15), Max(e2 & 15, c & 15));
					const int shift = Bits::kSunShift;
					uint32_t sun = (f >> shift) & 15;
					if (((e1 | e2) >> shift) & 15)
						sun = Max(Max(sun, (e1 >> shift) & 15), Max((e2 >> shift) & 15, (c >> shift) & 15));
					const int t = PositiveOr0(static_cast<int>(torch) - darken);
					const int sl = PositiveOr0(static_cast<int>(sun) - darken);
					uint32_t color = (src[k].color & 0xFF0000FFu) | static_cast<uint32_t>(p.brightness[t]) << 8 | static_cast<uint32_t>(sl) << 20;
					if (Plain || p.useAO)
					{
						// each occluding edge or corner cell takes 45 off the alpha byte
						const uint32_t occluders = ((e1 & Bits::kOccludes) != 0) + ((e2 & Bits::kOccludes) != 0) + ((c & Bits::kOccludes) != 0);
						if (occluders > 0)
							color = (color & 0x00FFFFFFu) | (255 - 45 * occluders) << 24;
					}
					to[k] = src[k];
					to[k].position[0] += p.px;
					to[k].position[1] += p.py;
					to[k].position[2] += p.pz;
					to[k].color = color;
					if (!Plain && p.tinted)
						to[k].color2 = p.tint;
					if (!Plain && p.tiled)
					{
						to[k].texcoord[0] = (p.tileU + src[k].texcoord[0]) * p.tileFactor;
						to[k].texcoord[1] = (p.tileV + src[k].texcoord[1]) * p.tileFactor;
					}
				}
				return to + 4;
			};
			out = one(out, srcF, F, darkenF);
			if constexpr (G >= 0)
				out = one(out, srcG, G, darkenG);
			return out;
#endif
		}

		/** the four vertices of cube face F of a block whose cell words start at word */
		template <int F, bool Plain>
		inline BlockVertexCompressed* EmitCubeFace(BlockVertexCompressed* out, const BlockVertexCompressed* src, const uint32_t* word, int darken, const CubeFaceParams& p)
		{
			return EmitCubeFaces<F, -1, Plain>(out, src, nullptr, word, darken, 0, p);
		}
	}

	namespace
	{
		template <bool Plain>
		inline BlockVertexCompressed* EmitCubeFaceOf(int cubeFace, BlockVertexCompressed* out, const BlockVertexCompressed* src, const uint32_t* word, int darken,
			const CubeFaceParams& p)
		{
			switch (cubeFace)
			{
			case 0: return EmitCubeFace<0, Plain>(out, src, word, darken, p);
			case 1: return EmitCubeFace<1, Plain>(out, src, word, darken, p);
			case 2: return EmitCubeFace<2, Plain>(out, src, word, darken, p);
			case 3: return EmitCubeFace<3, Plain>(out, src, word, darken, p);
			case 4: return EmitCubeFace<4, Plain>(out, src, word, darken, p);
			default: return EmitCubeFace<5, Plain>(out, src, word, darken, p);
			}
		}

		/** cube faces F and F + 1 where their bits are set in open, both in one pass when both
		* are; a face before a cell that occludes is darkened */
		template <int F, bool Plain>
		[[gnu::always_inline]] inline BlockVertexCompressed* EmitCubeFacePairIfOpen(unsigned open, BlockVertexCompressed* out, const BlockVertexCompressed* src, const uint32_t* word,
			const CubeFaceParams& p)
		{
			const unsigned pair = (open >> F) & 3u;
			if (!pair)
				return out;
			auto darken = [word](int face) { return (word[kFaceStep[face]] & BlockTessellatorBase::ChunkCellBits::kOccludes) ? 3 : 0; };
			if (pair == 3)
				return EmitCubeFaces<F, F + 1, Plain>(out, src + 4 * F, src + 4 * (F + 1), word, darken(F), darken(F + 1), p);
			if (pair == 1)
				return EmitCubeFaces<F, -1, Plain>(out, src + 4 * F, nullptr, word, darken(F), 0, p);
			return EmitCubeFaces<F + 1, -1, Plain>(out, src + 4 * (F + 1), nullptr, word, darken(F + 1), 0, p);
		}

		/** the faces of a six-face model whose bits are set in open, in face order, written
		* where it is called: the common cube passes its parameters in registers */
		template <bool Plain>
		[[gnu::always_inline]] inline BlockVertexCompressed* EmitOpenCubeFacesHere(unsigned open, BlockVertexCompressed* out, const BlockVertexCompressed* src, const uint32_t* word,
			const CubeFaceParams& p)
		{
			// most blocks show a face or two: the pairs without one are passed over here
			if (open & 3u)
				out = EmitCubeFacePairIfOpen<0, Plain>(open, out, src, word, p);
			if (open & 12u)
				out = EmitCubeFacePairIfOpen<2, Plain>(open, out, src, word, p);
			if (open & 48u)
				out = EmitCubeFacePairIfOpen<4, Plain>(open, out, src, word, p);
			return out;
		}

		/** the faces of a six-face model whose bits are set in open, in face order */
		template <bool Plain>
		inline BlockVertexCompressed* EmitOpenCubeFaces(unsigned open, BlockVertexCompressed* out, const BlockVertexCompressed* src, const uint32_t* word,
			const CubeFaceParams& p)
		{
			return EmitOpenCubeFacesHere<Plain>(open, out, src, word, p);
		}

		/** the faces of a six-face cube of the chunk not hidden by an opaque cell before them,
		* bit f for face f, as the copy marked them */
		inline unsigned OpenCubeFaces(const uint32_t* word)
		{
			return (word[0] >> BlockTessellatorBase::ChunkCellBits::kOpenShift) & 63u;
		}

		/** the faces of open (bit f for face f) that the pass for materialFilter draws */
		inline unsigned KeepFacesOfThisPass(unsigned open, const BlockChunk& chunk, uint16_t packedBlockId, int materialFilter)
		{
			// without materials every face is drawn by the pass without a filter, none by another
			if (!chunk.HasBlockMaterial(packedBlockId))
				return materialFilter < 0 ? open : 0;
			for (int f = 0; f < 6; ++f)
			{
				if ((open & (1u << f)) && FaceOfAnotherPass(chunk, packedBlockId, f, true, materialFilter))
					open &= ~(1u << f);
			}
			return open;
		}

		/** what the Plain faces of a block at (x, y, z) in its chunk read */
		inline CubeFaceParams PlainCubeParams(const uint8_t* brightness, int x, int y, int z)
		{
			CubeFaceParams params;
			params.brightness = brightness;
			params.px = static_cast<float>(x);
			params.py = static_cast<float>(y);
			params.pz = static_cast<float>(z);
#if defined(__SSE2__)
			params.offset = _mm_setr_ps(params.px, params.py, params.pz, -0.0f);
#endif
			params.tint = kWhite;
			params.tinted = false;
			params.tiled = false;
			params.useAO = true;
			params.tileU = params.tileV = 0.f;
			params.tileFactor = 1.f;
			return params;
		}
	}

	int BlockGeneralTessellator::TessellateStdCubeFromCopy(int base, bool useAO, uint32_t tint, bool tiled, BlockVertexCompressed* target, int room,
		BlockVertexCompressed** vertices, int materialFilter)
	{
		m_cellBase = base;
		const uint32_t* word = m_cells->word + base;
		const BlockModel& model = *m_pCurBlockModel;
		const int faceCount = model.GetFaceCount();
		const bool hasMaterial = m_pChunk->HasBlockMaterial(m_packedBlockId);
		// the faces not hidden by an opaque cell in front of them (a six-face model's as bits)
		unsigned open = 0;
		bool anyOpen = false;
		if (faceCount == 6)
		{
			open = OpenCubeFaces(word);
			if (open)
				open = KeepFacesOfThisPass(open, *m_pChunk, m_packedBlockId, materialFilter);
			anyOpen = open != 0;
		}
		else
		{
			const CellOffsets& steps = CellSteps();
			for (int i = 0; i < faceCount && !anyOpen; ++i)
				anyOpen = !(word[steps.faceNeighbor[i < 6 ? i : CubeFaceForModelFace(model, i)]] & ChunkCells::kOpaque);
		}
		// a cube whose faces are all covered needs no light
		if (!anyOpen)
			return 0;
		// every face of the model fits: straight into the target, else into the scratch
		BlockVertexCompressed* out = target && room >= faceCount ? target : CubeScratch(faceCount);
		BlockVertexCompressed* const first = out;
		const bool tinted = tint != kWhite;
		BlockTiling tiling;
		if (tiled)
			tiling = TilingOf(m_pCurBlockTemplate, m_nBlockData, m_blockIdInChunk);
		CubeFaceParams params = PlainCubeParams(m_pWorld->GetLightBrightnessBytes(), m_blockIdInChunk.x, m_blockIdInChunk.y, m_blockIdInChunk.z);
		params.torchFree = m_cells->torchFree;
		params.tint = tint;
		params.tinted = tinted;
		params.tiled = tiling.tiled;
		params.useAO = useAO;
		params.tileU = tiling.u;
		params.tileV = tiling.v;
		params.tileFactor = tiling.factor;
		const BlockVertexCompressed* src = model.m_Vertices.data();
		const bool plain = useAO && !tinted && !tiling.tiled;
		int faces = 0;
		if (faceCount == 6)
		{
			out = plain ? EmitOpenCubeFaces<true>(open, out, src, word, params) : EmitOpenCubeFaces<false>(open, out, src, word, params);
			faces = static_cast<int>(out - first) / 4;
		}
		else
		{
			const CellOffsets& steps = CellSteps();
			for (int i = 0; i < faceCount; ++i, src += 4)
			{
				const int cubeFace = i < 6 ? i : CubeFaceForModelFace(model, i);
				const uint32_t front = word[steps.faceNeighbor[cubeFace]];
				if (front & ChunkCells::kOpaque)
					continue;
				if (FaceOfAnotherPass(*m_pChunk, m_packedBlockId, i, hasMaterial, materialFilter))
					continue;
				const int darken = (front & ChunkCells::kOccludes) ? 3 : 0;
				if (plain)
					out = EmitCubeFaceOf<true>(cubeFace, out, src, word, darken, params);
				else
					out = EmitCubeFaceOf<false>(cubeFace, out, src, word, darken, params);
				++faces;
			}
		}
		if (faces > 0 && vertices)
			*vertices = first;
		return faces;
	}

	void BlockGeneralTessellator::LearnCopyTemplate(BlockTemplate* tmpl)
	{
		m_copyTemplate = tmpl;
		m_copyCubeModel = nullptr;
		m_copyCubePlainSix = false;
		m_copyCubeBlueKnown = false;
		// a provider may choose the model by place, data or neighbours: asked block by block
		if (tmpl->IsMatchAttribute(BlockTemplate::ATT_LIQUID) || tmpl->GetModelProvider())
			return;
		// without a provider every block of the template has its first model
		const BlockModel& model = tmpl->GetBlockModel(0);
		if (model.m_bUseSelfLighting || model.m_bUniformLighting)
			return;
		m_copyCubeModel = &model;
		// an invisible template casts no corner shade (its AO word is 0)
		m_copyCubeShaded = model.m_bUseAO && !tmpl->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE);
		// the diffuse colour depends on the block's data only through its colour bits
		m_copyCubeTintByData = tmpl->IsMatchAttribute(BlockTemplate::ATT_COLOR_DATA | BlockTemplate::ATT_COLOR8_DATA);
		m_copyCubeTint = m_copyCubeTintByData ? kWhite : tmpl->GetDiffuseColor(0);
		m_copyCubeTiled = tmpl->IsMatchAttribute(BlockTemplate::ATT_TILE_BY_POSITION | BlockTemplate::ATT_TILE_BY_DATA);
		m_copyCubePlainSix = model.GetFaceCount() == 6 && m_copyCubeShaded && !m_copyCubeTintByData && m_copyCubeTint == kWhite && !m_copyCubeTiled;
		m_copyCubeBlueKnown = m_copyCubePlainSix;
		for (int v = 0; m_copyCubeBlueKnown && v < 24; ++v)
		{
			const uint32_t color = model.m_Vertices[static_cast<size_t>(v)].color;
			m_copyCubeBlue[v] = color & 0xFFu;
			m_copyCubeBlueKnown = (color >> 24) == 0xFFu;
		}
	}

	[[gnu::always_inline]] inline int BlockGeneralTessellator::TessellatePlainCubeFromCopy(BlockChunk* chunk, uint16_t blockIndex, BlockVertexCompressed* target, int room,
		BlockVertexCompressed** vertices, int materialFilter)
	{
		// what the block paths read of the current block is set by them
		if (m_tessellatedModel.GetFaceCount() > 0 || !m_tessellatedModel.Vertices().empty())
			m_tessellatedModel.ClearVertices();
		const int base = CellOf(blockIndex);
		const uint32_t* word = m_cells->word + base;
		unsigned open = OpenCubeFaces(word);
		// without materials in the chunk every face is drawn by the pass without a filter
		if (!m_cells->hasMaterials)
			open = materialFilter < 0 ? open : 0;
		else if (open)
			open = KeepFacesOfThisPass(open, *chunk, blockIndex, materialFilter);
		if (!open)
			return 0;
		m_cellBase = base;
		BlockVertexCompressed* out = target && room >= 6 ? target : CubeScratch(6);
		// the place from the index widened to 32 bits: a 16-bit part of it kept on the stack and
		// read back whole waits for the store to land (the hottest spot of a terrain chunk)
		const uint32_t index = blockIndex;
		CubeFaceParams params = PlainCubeParams(m_cells->brightness, static_cast<int>(index & 15u), static_cast<int>(index >> 8), static_cast<int>((index >> 4) & 15u));
		params.torchFree = m_cells->torchFree;
		params.cubeBlue = m_copyCubeBlueKnown ? m_copyCubeBlue : nullptr;
		const BlockVertexCompressed* end = EmitOpenCubeFacesHere<true>(open, out, m_copyCubeModel->m_Vertices.data(), word, params);
		if (vertices)
			*vertices = out;
		return static_cast<int>(end - out) / 4;
	}

	int BlockGeneralTessellator::TessellateBlockInto(BlockChunk* chunk, uint16_t blockIndex, int renderMethod, BlockVertexCompressed* target, int room,
		BlockVertexCompressed** vertices, int materialFilter)
	{
		// most blocks of the copy: a cube of the template met last, six faces shaded by AO,
		// neither tinted nor tiled
		if (chunk && chunk == m_cellsChunk && m_copyFaces && blockIndex < 4096)
		{
			if (!(m_cells->word[CellOf(blockIndex)] & ChunkCells::kHasTemplate))
				return 0;
			if (chunk->GetBlock(blockIndex)->m_pTemplate == m_copyTemplate && m_copyCubeModel && m_copyCubePlainSix)
				return TessellatePlainCubeFromCopy(chunk, blockIndex, target, room, vertices, materialFilter);
		}
		return TessellateBlockIntoByPaths(chunk, blockIndex, renderMethod, target, room, vertices, materialFilter);
	}

	int BlockGeneralTessellator::TessellateBlockIntoByPaths(BlockChunk* chunk, uint16_t blockIndex, int renderMethod, BlockVertexCompressed* target, int room,
		BlockVertexCompressed** vertices, int materialFilter)
	{
		const bool fromCopy = chunk && chunk == m_cellsChunk && m_copyFaces;
		if (fromCopy && blockIndex < 4096)
		{
			// a block of the copy: its cell word tells whether it has a template, and a template
			// whose blocks all take the cube path sets the block up from what is at hand
			const int x = blockIndex & 15, z = (blockIndex >> 4) & 15, y = blockIndex >> 8;
			const int base = CellOf(blockIndex);
			if (!(m_cells->word[base] & ChunkCells::kHasTemplate))
				return 0;
			Block* block = chunk->GetBlock(blockIndex);
			BlockTemplate* tmpl = block->m_pTemplate;
			if (tmpl != m_copyTemplate)
				LearnCopyTemplate(tmpl);
			// most cubes: six faces shaded by AO, neither tinted nor tiled, from the copy alone
			if (m_copyCubeModel && m_copyCubePlainSix)
				return TessellatePlainCubeFromCopy(chunk, blockIndex, target, room, vertices, materialFilter);
			if (m_copyCubeModel)
			{
				m_pChunk = chunk;
				m_packedBlockId = blockIndex;
				m_blockIdInChunk = Uint16x3(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(z));
				const Uint16x3& origin = chunk->GetMinBlockWs();
				m_blockIdWs = Uint16x3(static_cast<uint16_t>(origin.x + x), static_cast<uint16_t>(origin.y + y), static_cast<uint16_t>(origin.z + z));
				m_pCurBlockTemplate = tmpl;
				m_nBlockData = block->GetUserData();
				m_neighbors[0] = block;
				if (!m_neighborsCleared)
				{
					std::fill(m_neighbors + 1, m_neighbors + 27, nullptr);
					m_neighborsCleared = true;
				}
				m_pCurBlockModel = const_cast<BlockModel*>(m_copyCubeModel);
				if (m_tessellatedModel.GetFaceCount() > 0 || !m_tessellatedModel.Vertices().empty())
					m_tessellatedModel.ClearVertices();
				m_bPlaced = false;
				const uint32_t tint = m_copyCubeTintByData ? tmpl->GetDiffuseColor(m_nBlockData) : m_copyCubeTint;
				return TessellateStdCubeFromCopy(base, m_copyCubeShaded, tint, m_copyCubeTiled, target, room, vertices, materialFilter);
			}
		}
		if (!UpdateCurrentBlock(chunk, blockIndex))
			return 0;
		m_bPlaced = false;
		if (m_pCurBlockTemplate->IsMatchAttribute(BlockTemplate::ATT_LIQUID))
			TessellateLiquidOrIce(renderMethod, materialFilter);
		else if (m_pCurBlockModel->m_bUseSelfLighting)
			TessellateSelfLightingCustomModel(renderMethod, materialFilter);
		else if (m_pCurBlockModel->m_bUniformLighting)
			TessellateUniformLightingCustomModel(renderMethod, materialFilter);
		else if (fromCopy)
		{
			const int base = (m_blockIdInChunk.x + 1) + (m_blockIdInChunk.z + 1) * 18 + (m_blockIdInChunk.y + 1) * 324;
			// an invisible template casts no corner shade (its AO word is 0)
			const bool useAO = m_pCurBlockModel->m_bUseAO && !m_pCurBlockTemplate->IsMatchAttribute(BlockTemplate::ATT_INVISIBLE);
			return TessellateStdCubeFromCopy(base, useAO, m_pCurBlockTemplate->GetDiffuseColor(m_nBlockData), true, target, room, vertices, materialFilter);
		}
		else
			TessellateStdCube(renderMethod, materialFilter);
		const int faces = m_tessellatedModel.GetFaceCount();
		if (faces > 0)
		{
			if (!m_bPlaced)
				m_tessellatedModel.TranslateVertices(m_blockIdInChunk.x, m_blockIdInChunk.y, m_blockIdInChunk.z);
			if (vertices)
				*vertices = m_tessellatedModel.GetVertices();
		}
		return faces;
	}

	void BlockGeneralTessellator::TessellateLiquidOrIce(int, int)
	{
		FetchNearbyBlockInfo(m_pChunk, m_blockIdInChunk, 27);
		const uint32_t ao = m_pCurBlockModel->m_bUseAO ? CalculateCubeAO() : 0;
		const uint32_t tint = m_pCurBlockTemplate->GetDiffuseColor(m_nBlockData);
		const bool solid = m_pCurBlockTemplate->isSolidBlock();
		const uint16_t ownId = m_pCurBlockTemplate->GetID();
		float heights[4] = { 1.f, 1.f, 1.f, 1.f };
		bool lowered = false;
		const int faceCount = m_pCurBlockModel->GetFaceCount();
		for (int i = 0; i < faceCount; ++i)
		{
			const int cubeFace = CubeFaceForModelFace(*m_pCurBlockModel, i);
			const int neighborIndex = BlockCommon::RBP_SixNeighbors[cubeFace];
			const Block* faceNeighbor = m_neighbors[neighborIndex];
			if (faceNeighbor && faceNeighbor->m_pTemplate)
			{
				if (faceNeighbor->m_pTemplate->IsAssociatedBlockID(ownId))
					continue;
				if (i != 0 && faceNeighbor->m_pTemplate->GetLightOpacity() > 14)
					continue;
			}
			if (i == 0 && !solid)
			{
				auto filled = [this](int n) {
					const Block* b = m_neighbors[n];
					return b && b->m_pTemplate && b->m_pTemplate->IsMatchAttribute(BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_SOLID | BlockTemplate::ATT_LIQUID);
				};
				for (const LiquidCorner& corner : kLiquidCorners)
				{
					if (!filled(corner.side[0]) && !filled(corner.side[1]))
					{
						heights[corner.height] = 0.4f;
						lowered = true;
						continue;
					}
					bool liquidAbove = false;
					for (int a : corner.above)
					{
						const Block* b = m_neighbors[a];
						if (b && b->m_pTemplate == m_pCurBlockTemplate)
						{
							liquidAbove = true;
							break;
						}
					}
					if (!liquidAbove)
					{
						heights[corner.height] = 0.8f;
						lowered = true;
					}
				}
				if (!lowered && faceNeighbor && faceNeighbor->m_pTemplate && faceNeighbor->m_pTemplate->isSolidBlock())
					continue;
			}
			const int lightCell = solid ? neighborIndex : 0;
			const int torch = m_lights[27 + lightCell];
			const int sun = m_lights[54 + lightCell];
			const uint8_t green = m_pWorld ? m_pWorld->GetLightBrightnessInt(static_cast<uint8_t>(std::min(torch, 16))) : 0;
			for (int k = 0; k < 4; ++k)
			{
				const int cubeVertex = cubeFace * 4 + k;
				const int v = m_tessellatedModel.AddVertex(*m_pCurBlockModel, i * 4 + k);
				const int corner = kVertexVerticalScaleMaskMap[cubeVertex];
				if (lowered && corner >= 0 && heights[corner] != 1.f)
					m_tessellatedModel.SetVertexHeightScale(v, heights[corner]);
				BlockVertexCompressed& vertex = m_tessellatedModel.m_Vertices[static_cast<size_t>(v)];
				SetLightWord(vertex, green, static_cast<uint8_t>((sun & 0xF) << 4));
				m_tessellatedModel.SetVertexShadowFromAOFlags(v, cubeVertex, ao);
				if (tint != kWhite)
					vertex.color2 = tint;
			}
			m_tessellatedModel.IncrementFaceCount(1);
		}
	}

	void BlockGeneralTessellator::TessellateSelfLightingCustomModel(int, int)
	{
		FetchNearbyBlockInfo(m_pChunk, m_blockIdInChunk, 27, 0);
		BlockModel& model = m_pCurBlockTemplate->GetBlockModel(m_pWorld, m_blockIdWs.x, m_blockIdWs.y, m_blockIdWs.z, static_cast<uint16_t>(m_nBlockData), m_neighbors);
		m_tessellatedModel.CloneVertices(model);
		if (!model.m_bUseAO)
			return;
		const uint32_t ao = CalculateCubeAO();
		const uint32_t tint = m_pCurBlockTemplate->GetDiffuseColor(m_nBlockData);
		// vertices beyond the cube's 24 have no AO row
		const int count = std::min(m_tessellatedModel.GetVerticesCount(), 24);
		for (int v = 0; v < count; ++v)
			m_tessellatedModel.SetVertexShadowFromAOFlags(v, v, ao);
		if (tint != kWhite)
		{
			for (int v = 0; v < m_tessellatedModel.GetVerticesCount(); ++v)
				m_tessellatedModel.SetVertexColor(v, tint);
		}
	}

	void BlockGeneralTessellator::TessellateUniformLightingCustomModel(int, int materialFilter)
	{
		if (materialFilter != m_pChunk->GetBlockFaceMaterial(m_packedBlockId, 0))
			return;
		FetchNearbyBlockInfo(m_pChunk, m_blockIdInChunk, 7);
		BlockModel& model = m_pCurBlockTemplate->GetBlockModel(m_pWorld, m_blockIdWs.x, m_blockIdWs.y, m_blockIdWs.z, static_cast<uint16_t>(m_nBlockData), m_neighbors);
		m_tessellatedModel.CloneVertices(model);
		const int sun = GetMeshBrightness(m_pCurBlockTemplate, m_lights + 14);
		const int torch = GetMeshBrightness(m_pCurBlockTemplate, m_lights + 7);

		const int shape = BlockTessellateFastCutCfg::GetModelIDFromModelName(m_pCurBlockTemplate->GetModelName());
		if (shape > 0)
		{
			int cut[20];
			int cutCount = 0;
			const int data = static_cast<int>(m_nBlockData & 0xFF);
			for (int k = 1; k <= 6; ++k)
			{
				const Block* n = m_neighbors[k];
				if (!n || !n->m_pTemplate)
					continue;
				const int nShape = BlockTessellateFastCutCfg::GetModelIDFromModelName(n->m_pTemplate->GetModelName());
				if (nShape <= 0)
					continue;
				const BlockFastCutRecord* record = BlockTessellateFastCutCfg::GetCutInfo(BlockTessellateFastCutCfg::MakeKey(shape, data, k, nShape, static_cast<int>(n->GetUserData() & 0xFF)));
				if (!record)
					continue;
				for (int f = 0; f < 10 && record->faces[f] != 0 && cutCount < 20; ++f)
					cut[cutCount++] = record->faces[f] - 1;
			}
			if (cutCount > 0)
			{
				std::sort(cut, cut + cutCount);
				cutCount = static_cast<int>(std::unique(cut, cut + cutCount) - cut);
				auto& verts = m_tessellatedModel.m_Vertices;
				int faces = m_tessellatedModel.GetFaceCount();
				for (int c = cutCount - 1; c >= 0; --c)
				{
					// a list naming a face beyond the model names nothing
					if (cut[c] >= faces)
						continue;
					verts.erase(verts.begin() + cut[c] * 4, verts.begin() + cut[c] * 4 + 4);
					--faces;
				}
				m_tessellatedModel.SetFaceCount(faces);
			}
		}
		if (m_tessellatedModel.GetFaceCount() <= 0)
			return;
		const uint8_t green = m_pWorld ? m_pWorld->GetLightBrightnessInt(static_cast<uint8_t>(std::min(torch, 16))) : 0;
		const uint8_t red = static_cast<uint8_t>((sun & 0xF) << 4);
		const uint32_t tint = m_pCurBlockTemplate->GetDiffuseColor(m_nBlockData);
		for (int v = 0; v < m_tessellatedModel.GetVerticesCount(); ++v)
		{
			SetLightWord(m_tessellatedModel.m_Vertices[static_cast<size_t>(v)], green, red);
			if (tint != kWhite)
				m_tessellatedModel.SetVertexColor(v, tint);
		}
	}
}
