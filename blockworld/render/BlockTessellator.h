#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "blockworld/blocks/BlockModel.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockCommon.h"

namespace KelmEngine
{
	class BlockTemplate;
	class CBlockWorld;
	struct Block;

	/** The neighbourhood of the block being tessellated: its 27 neighbour records (entry 0
	* the block), their light in three planes (combined, torch, sun) and a working model the
	* block's quads are built in. One per thread, reused from block to block. */
	class BlockTessellatorBase
	{
	public:
		explicit BlockTessellatorBase(CBlockWorld* world);
		virtual ~BlockTessellatorBase() = default;
		virtual void SetWorld(CBlockWorld* world);
		/** the block's faces into the working model; the base makes none */
		virtual int TessellateBlock(BlockChunk* chunk, uint16_t blockIndex, int renderMethod, BlockVertexCompressed** vertices, int materialFilter = -1);

		bool UpdateCurrentBlock(BlockChunk* chunk, uint16_t blockIndex);
		/** neighbours 1..neighborCount-1; lightCount cells of light (neighborCount when negative) */
		void FetchNearbyBlockInfo(BlockChunk* chunk, const Uint16x3& localPos, int neighborCount, int lightCount = -1);
		uint32_t CalculateCubeAO();
		static int GetAvgVertexLight(int face, int edge1, int edge2, int corner);
		static int GetMaxVertexLight(int a, int b, int c, int d);
		int GetMeshBrightness(BlockTemplate* pTemplate, const uint8_t* light);

		/** Copies the blocks and light of chunk and its one-block border at once; the blocks of
		* that chunk are then tessellated from the copy, with the answers the world gives block by
		* block. The copy holds chunk and template pointers: take it again after the world's lock
		* was let go, and end it when the chunk is done. Worlds whose light grid is not the client
		* grid keep reading block by block. */
		void BeginChunk(BlockChunk* chunk);
		/** BlockChunk::IsVisibleBlock's answer (a block some face neighbour does not hide),
		* from the copy when it holds chunk */
		bool IsVisibleBlock(BlockChunk* chunk, uint16_t blockIndex, Block* block)
		{
			// a block of the copy that is not liquid is settled by the copy alone
			if (chunk && chunk == m_cellsChunk && blockIndex < 4096 && (!block || block == chunk->GetBlock(blockIndex)))
			{
				const uint8_t answer = m_cells->visible[blockIndex];
				if (answer != kVisibleAsk)
					return answer == kVisibleDrawn;
			}
			return IsVisibleBlockByRecords(chunk, blockIndex, block);
		}
		void EndChunk()
		{
			m_cellsChunk = nullptr;
			m_cellBase = -1;
			m_copyTemplate = nullptr;
			m_copyFaces = false;
		}

		/** the copy's cell of block index i of the chunk: (x + 1) + (z + 1) * 18 + (y + 1) * 324 */
		static int CellOf(uint16_t i) { return i + 343 + 2 * (i >> 4) + 36 * (i >> 8); }

		/** step-aside and tests read the working model */
		BlockModel& GetWorkingModel() { return m_tessellatedModel; }

	protected:
		/** IsVisibleBlock from the block records (the chunk's, or those of the copy's cells) */
		bool IsVisibleBlockByRecords(BlockChunk* chunk, uint16_t blockIndex, Block* block);
		/** the block record of a cell of the copy, from the chunk of its part (none where no
		* chunk is loaded) */
		Block* CellBlock(int cell) const;

		CBlockWorld* m_pWorld;
		Block* m_neighbors[27] = {};
		/** neighbours 1..26 are all null (a block that fetched none leaves them so) */
		bool m_neighborsCleared = true;
		uint8_t m_lights[81] = {};
		BlockModel m_tessellatedModel;
		BlockTemplate* m_pCurBlockTemplate = nullptr;
		uint32_t m_nBlockData = 0;
		BlockModel* m_pCurBlockModel = nullptr;
		Uint16x3 m_blockIdWs;
		BlockChunk* m_pChunk = nullptr;
		Uint16x3 m_blockIdInChunk;
		uint16_t m_packedBlockId = 0;

	public:
		/** The copy's answer to IsVisibleBlock for a block of the chunk: a block without template
		* or invisible, or one its face neighbours hide (solid ones, or transparent ones before a
		* transparent block), is hidden; a liquid compares its neighbours' templates. */
		enum VisibleAnswer : uint8_t
		{
			kVisibleHidden = 0,
			kVisibleDrawn = 1,
			kVisibleAsk = 2,
		};
		/** the answer for a cell word of the chunk marked by the copy */
		static uint8_t VisibleAnswerOf(uint32_t word)
		{
			if (!(word & ChunkCellBits::kHasTemplate) || (word & ChunkCellBits::kInvisible))
				return kVisibleHidden;
			if (word & ChunkCellBits::kLiquid)
				return kVisibleAsk;
			return (word & ChunkCellBits::kVisible) ? kVisibleDrawn : kVisibleHidden;
		}

		/** bits of a cell word of the chunk copy */
		struct ChunkCellBits
		{
			enum : uint32_t
			{
				// the low half, what the faces before the cell read of it: both levels, a byte
				// each, and the shade bit between them
				kTorch = 0x0F,       // torch level
				kOccludes = 0x10,    // shades corners and darkens the face before it (solid, not invisible)
				kSunShift = 8,       // sun level in bits 8..11
				kOpaque = 0x10000,   // hides the cube face before it (light opacity above 14)
				kSolid = 0x20000,    // template attribute solid
				kTransparent = 0x40000, // template attribute transparent
				kHasTemplate = 0x80000, // a block with a template
				kInvisible = 0x100000, // template attribute invisible
				kLiquid = 0x200000,  // template attribute liquid
				// cells of the chunk itself only:
				kOpenShift = 22,     // bit 22 + f: the cell before cube face f is not opaque
				kVisible = 1u << 28, // some face neighbour does not hide the block (unless liquid)
			};
		};

	protected:
		/** an 18^3 copy of a chunk and its border: cell (x + 1) + (z + 1) * 18 + (y + 1) * 324.
		* The cells hold words only; a cell's block record is asked of its part's chunk, which
		* the world's lock keeps as it was copied. */
		struct ChunkCells : ChunkCellBits
		{
			uint32_t word[18 * 18 * 18];
			/** the IsVisibleBlock answer of each block of the chunk, by block index */
			uint8_t visible[4096];
			/** the chunk and its 26 neighbours, (dx + 1) + (dz + 1) * 3 + (dy + 1) * 9 (null: none) */
			BlockChunk* parts[27];
			/** the world's sun intensity when the copy was taken (the combined light plane) */
			float sunIntensity;
			/** some block of the chunk has a face material */
			bool hasMaterials;
			/** the world's torch brightness bytes, by level */
			const uint8_t* brightness;
			/** no cell of the copy has torch light */
			bool torchFree;
		};
		std::unique_ptr<ChunkCells> m_cells;
		BlockChunk* m_cellsChunk = nullptr;
		/** the copy's cube path reads light and shade of its cells (the neighbour tables agree) */
		bool m_copyFaces = false;
		/** the copy's cell of the current block, when the block's neighbours came from the copy */
		int m_cellBase = -1;

		/** What the cube path needs of the last template met in the copy, so that a run of
		* blocks of one kind asks the template once. Forgotten with the copy: the template may
		* change while the world's lock is let go. */
		const BlockTemplate* m_copyTemplate = nullptr;
		/** the template's one model when the copy's cube path draws it (no model provider, not
		* liquid, neither self-lit nor uniformly lit), else null */
		const BlockModel* m_copyCubeModel = nullptr;
		/** the model is shaded by AO and the template is not invisible */
		bool m_copyCubeShaded = false;
		/** the tint comes from each block's data, else it is m_copyCubeTint */
		bool m_copyCubeTintByData = false;
		/** the template tiles its texture by position or by data */
		bool m_copyCubeTiled = false;
		/** six faces, shaded, neither tinted nor tiled: the common cube */
		bool m_copyCubePlainSix = false;
		/** the blue bytes of the common cube's 24 vertex colours, known when their alpha bytes
		* are all 255 */
		alignas(16) uint32_t m_copyCubeBlue[24] = {};
		bool m_copyCubeBlueKnown = false;
		uint32_t m_copyCubeTint = 0xFFFFFFFFu;
	};

	/** Cube, liquid, self-lit and uniformly lit blocks, with face culling, smooth light,
	* ambient occlusion, tint and texture tiling. */
	class BlockGeneralTessellator : public BlockTessellatorBase
	{
	public:
		using BlockTessellatorBase::BlockTessellatorBase;
		int TessellateBlock(BlockChunk* chunk, uint16_t blockIndex, int renderMethod, BlockVertexCompressed** vertices, int materialFilter = -1) override;
		/** TessellateBlock, except that a cube of the chunk copy whose model's faces all fit in
		* room faces at target is written there (then *vertices is target), saving the copy */
		int TessellateBlockInto(BlockChunk* chunk, uint16_t blockIndex, int renderMethod, BlockVertexCompressed* target, int room, BlockVertexCompressed** vertices,
			int materialFilter = -1);

	protected:
		/** TessellateBlockInto past the common cube of the template met last */
		int TessellateBlockIntoByPaths(BlockChunk* chunk, uint16_t blockIndex, int renderMethod, BlockVertexCompressed* target, int room, BlockVertexCompressed** vertices,
			int materialFilter);
		/** the common cube (m_copyCubePlainSix) at blockIndex of the chunk copy, from the copy alone */
		int TessellatePlainCubeFromCopy(BlockChunk* chunk, uint16_t blockIndex, BlockVertexCompressed* target, int room, BlockVertexCompressed** vertices, int materialFilter);
		void TessellateStdCube(int renderMethod, int materialFilter);
		/** the cube path for the current block, of the chunk copy at cell base: the same quads,
		* read from the copy's cell words, into target when it has room for every face of the
		* model, else into m_cubeVertices; returns the face count. tiled: the template may tile
		* its texture (its tiling is worked out), tint: the block's diffuse colour. */
		int TessellateStdCubeFromCopy(int base, bool useAO, uint32_t tint, bool tiled, BlockVertexCompressed* target, int room, BlockVertexCompressed** vertices,
			int materialFilter);
		/** learns what the cube path needs of tmpl (m_copyTemplate and the fields after it) */
		void LearnCopyTemplate(BlockTemplate* tmpl);
		void TessellateLiquidOrIce(int renderMethod, int materialFilter);
		void TessellateSelfLightingCustomModel(int renderMethod, int materialFilter);
		void TessellateUniformLightingCustomModel(int renderMethod, int materialFilter);
		/** the cube path writes its vertices already moved to the block's place in the chunk */
		bool m_bPlaced = false;
		/** the copy's cube path writes here when it is given no target with room; grown,
		* never shrunk, so no block pays for it */
		std::vector<BlockVertexCompressed> m_cubeVertices;
		/** m_cubeVertices with room for faces faces */
		BlockVertexCompressed* CubeScratch(int faces)
		{
			if (m_cubeVertices.size() < static_cast<size_t>(faces) * 4)
				m_cubeVertices.resize(static_cast<size_t>(faces) * 4);
			return m_cubeVertices.data();
		}
	};

	/** The cube face (0 top, 1 front, 2 bottom, 3 left, 4 right, 5 back) whose table rows
	* serve face f of a model: its own for the first six, else the cube face whose normal the
	* face carries (carpet models have more than six faces). */
	int CubeFaceForModelFace(const BlockModel& model, int face);
}
