#pragma once
// Reads a block-max model (XML around a QEL table of blocks, or a zip holding
// it) into block cells, and builds KelmX models from them: merged faces, the
// skin, bones and generated animations, and coarser levels of detail.
#include "blockworld/bmax/BMaxNode.h"
#include "character/model/KelmXHeader.h"
#include "character/model/KelmXModelTypes.h"
#include "character/model/ModelRenderPass.h"
#include "math/Vector3.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace QEL
{
	class QELObjectProxy;
}

namespace KelmEngine
{
	class BMaxAnimGenerator;
	class BlockTemplate;
	class CBlockWorld;
	class CKelmXModel;

	/** The five numbers of one entry of a block list in the plain written form: whole numbers
	* of at most nine digits, 0 for a missing one. */
	using PlainBlockEntry = std::array<int32_t, 5>;

	class BMaxParser
	{
	public:
		static constexpr int MaxBoneLengthHorizontal = 50;
		static constexpr int MaxBoneLengthVertical = 100;
		/** Bounds of the files that model blocks reference, per top-level load: how deep
		* references nest, and how many referenced files are read in all. */
		static constexpr int MaxReferenceDepth = 16;
		static constexpr int MaxReferencedFiles = 256;
		static constexpr float BlockSize = 1.0416666f;
		/** The largest cell box indexed densely beside the node map (8 MB of pointers). */
		static constexpr int64_t kMaxGridCells = 1 << 20;
		static constexpr float HalfBlockSize = 0.5208333f;

		BMaxParser(const char* fileName = nullptr, BMaxParser* parent = nullptr);
		virtual ~BMaxParser();
		BMaxParser(const BMaxParser&) = delete;
		BMaxParser& operator=(const BMaxParser&) = delete;

		void Load(const char* data, int size);
		void SetMergeCoplanerBlockFace(bool merge) { m_bMergeCoplanerBlockFace = merge; }
		/** The full-detail model; the caller owns it. */
		CKelmXModel* ParseKelmXModel();
		/** A model of at most maxTriangles triangles, halving the cells as needed; the caller owns it. */
		CKelmXModel* ParseKelmXModel(uint32_t maxTriangles);

		const Vector3& GetCenterPos() const { return m_centerPos; }
		/** The cell at grid coordinates, or null; the dense index answers while the box is small. */
		/** The 26 cells around one, in the order of the block world's neighbour table (entry 0,
		* the cell itself, is left alone). */
		void GetNeighbourhood(const BMaxNode* node, BMaxNode* out[27]);
		/** The cell's place in the dense index, or -1 outside it or without one. */
		int64_t GridIndex(int x, int y, int z) const
		{
			if (m_grid.empty() || (unsigned)x >= (unsigned)m_gridSize[0] || (unsigned)y >= (unsigned)m_gridSize[1] || (unsigned)z >= (unsigned)m_gridSize[2])
				return -1;
			return (int64_t)(((size_t)x * (size_t)m_gridSize[1] + (size_t)y) * (size_t)m_gridSize[2] + (size_t)z);
		}
		BMaxNode* GetBMaxNode(int x, int y, int z)
		{
			if (m_grid.empty())
				return GetBMaxNodeFromMap(x, y, z);
			if ((unsigned)x >= (unsigned)m_gridSize[0] || (unsigned)y >= (unsigned)m_gridSize[1] || (unsigned)z >= (unsigned)m_gridSize[2])
				return nullptr;
			return m_grid[((size_t)x * (size_t)m_gridSize[1] + (size_t)y) * (size_t)m_gridSize[2] + (size_t)z];
		}
		int64_t InsertNode(const ref_ptr<BMaxNode>& node);
		BMaxFrameNode* GetFrameNode(int x, int y, int z);
		/** A copy of the model kept with the cells' models until they are cleared. */
		BlockModel* AddBlockModel(const BlockModel& from);
		CKelmXModel* CreateGetRefModel(const std::string& fileName);
		bool IsFileNameRecursiveLoaded(const std::string& fileName);
		int32_t GetNameAppearanceCount(const std::string& name, bool count);
		BMaxAnimGenerator* GetAnimGenerator();

		/** The client block world whose templates the cells use. */
		static CBlockWorld* GetClientWorld();
		/** Another world in place of the client world (tools and tests); null restores it. */
		static void SetClientWorld(CBlockWorld* world);
		BlockTemplate* GetTemplate(int id);
		/** While one lives, the parser asks the world for each template once and keeps the
		* answer: a load or a face pass sees the templates as they were when it first looked. */
		class TemplateLookupScope
		{
		public:
			explicit TemplateLookupScope(BMaxParser& parser);
			~TemplateLookupScope();
			TemplateLookupScope(const TemplateLookupScope&) = delete;
			TemplateLookupScope& operator=(const TemplateLookupScope&) = delete;

		private:
			BMaxParser& m_parser;
			bool m_outer;
		};

		// model building (also used by the animation generator)
		void ClearModel();
		ModelGeoset* AddGeoset();
		ModelRenderPass* AddRenderPass();
		void AddAnimation(const ModelAnimation& animation) { m_animations.push_back(animation); }
		int32_t GetAnimationsCount() const { return (int32_t)m_animations.size(); }
		std::vector<ModelAnimation>& Animations() { return m_animations; }

		const std::vector<ref_ptr<BMaxFrameNode>>& GetBones() const { return m_bones; }
		const std::vector<ref_ptr<BMaxRectangle>>& GetRectangles() const { return m_rectangles; }
		const std::unordered_map<int64_t, ref_ptr<BMaxNode>>& GetNodes() const { return m_nodes; }
		float GetScale() const { return m_fScale; }
		int GetDetailLevel() const { return m_nLodLevel; }
		bool IsAutoScale() const { return m_bAutoScale; }
		/** The last Load found the "ke:blocktemplate" root. */
		bool IsBlockTemplate() const { return m_bBlockTemplate; }
		/** Group visits of the last halving (only groups that hold cells are visited). */
		int64_t GetLastLodGroupVisits() const { return m_lastLodGroupVisits; }
		/** Files read for model blocks in this top-level load, with all nested loads. */
		int GetReferencedFileReads() const;

		/** The highest bone level, as of the last bone set-up. */
		int GetMaxBoneLevel() const { return m_maxBoneLevel; }
		/** What naming a bone reads of its ancestors: their count, the branching ones among
		* them and the side (1 right, -1 left, 0 none) decided nearest the root. */
		struct BoneWalk
		{
			int depth = 0;
			int branches = 0;
			int side = 0;
		};
		BoneWalk GetBoneWalk(BMaxFrameNode* bone);

		// steps of Load, in order
		void ParseBlockFrames();
		void CalculateBoneWeights();
		void MergeCoplanerBlockFace();
		void CreatRectanglesFromBlocks();
		void ParseVisibleBlocks();

		// faces
		void FindCoplanerFace(BMaxNode* node, uint32_t face);
		bool IsCoplaneNode(BMaxNode* node, BMaxNode* other, int face);

		// levels of detail
		void PerformLod();
		void CalculateLodNode(std::map<int64_t, ref_ptr<BMaxNode>>& newNodes, int x, int y, int z);
		/** Whether the bone block of one index is an ancestor of (or is) the other's, through
		* the parent links of the current cells; indexed once per halving. */
		bool IsBoneAncestor(int32_t ancestor, int32_t bone);

	protected:
		virtual void ParseBlocks_Internal(const char* text, size_t length);
		/** The cell of one block entry, or null when it is skipped. */
		ref_ptr<BMaxNode> ParseBlockEntry(QEL::QELObjectProxy& entry, bool bareList);
		/** The cell of a block entry's five numbers and its extra table (null when it has none). */
		ref_ptr<BMaxNode> MakeBlockNode(const double numbers[5], QEL::QELObjectProxy* extraTable, bool bareList);
		/** The cells of the numbers of a plain block list in list order, skipped entries left out. */
		std::vector<ref_ptr<BMaxNode>> MakePlainListNodes(const std::vector<PlainBlockEntry>& list, bool bareList);
		/** The cells of a block list text in list order, skipped entries left out. */
		std::vector<ref_ptr<BMaxNode>> ParseBlockList(const char* text, size_t length, bool bareList);
		/** The cell of an ordinary block of a bare block list. */
		virtual ref_ptr<BMaxNode> CreateBareListNode(BlockTemplate* blockTemplate, int x, int y, int z, int templateId, int32_t data);
		BMaxNode* GetBMaxNodeFromMap(int x, int y, int z);
		int ComputeMaxBoneLevel() const;
		void IndexBoneTree();
		void CalculateAABB(std::vector<ref_ptr<BMaxNode>>& nodes);
		void FillKelmXModelData(CKelmXModel* model, int level);
		/** Copies the emitted geometry, bones and animations into the model. */
		void CopyIntoModel(CKelmXModel* model, bool blockMaxMethod);
		void FillVerticesAndIndices(int level);
		/** Starts a geoset and its pass at the current indices and first vertex. */
		void StartGeoset(uint32_t firstVertex);
		void EmitRefModel(BMaxNode* node, const Vector3& center);
		void EmitNonCubeModel(BMaxNode* node, bool keepTexcoords);
		void CalculateBoneSkin(BMaxFrameNode* bone);
		void CalculateBoneWeightForBlock(BMaxFrameNode* bone, BMaxNode* start, bool sameColor);
		void CalculateBoneWeightFromNeighbours(BMaxNode* start);
		void ClearBlockModels();
		/** ParseVisibleBlocks, and with trackOpenFaces the open faces of every indexed cell. */
		void ShadeCells(bool trackOpenFaces);
		BMaxParser* Root();
		int Depth() const;
		static KelmXHeaderDef ModelHeader();

		/** Memory of the cells and rectangles; declared first, so it is let go last. */
		BMaxArena m_arena;
		BMaxParser* m_pParent;
		std::string m_filename;
		/** The file name resolved against the world directory, for the recursion test. */
		std::string m_resolvedName;
		std::vector<std::unique_ptr<BlockModel>> m_blockModels;
		std::unordered_map<int64_t, ref_ptr<BMaxNode>> m_nodes;
		std::map<std::string, std::shared_ptr<CKelmXModel>> m_refModels;
		std::vector<ref_ptr<BMaxFrameNode>> m_bones;
		std::map<std::string, int32_t> m_nameAppearanceCount;
		bool m_bAutoScale = true;
		bool m_bHasBoneBlock = false;
		float m_fScale = 1.f;
		std::vector<ModelAnimation> m_animations;
		std::vector<ModelVertex> m_vertices;
		std::vector<ref_ptr<BMaxRectangle>> m_rectangles;
		std::vector<uint16_t> m_indices;
		std::vector<ModelGeoset> m_geosets;
		std::vector<ModelRenderPass> m_renderPasses;
		/** Cell bounds before placing; empty when min > max. */
		int m_minX = 0, m_minY = 0, m_minZ = 0, m_maxX = -1, m_maxY = -1, m_maxZ = -1;
		Vector3 m_centerPos{0.f, 0.f, 0.f};
		float m_minExtent[3] = {0, 0, 0};
		float m_maxExtent[3] = {0, 0, 0};
		int32_t m_nIgnoredTemplateId = 90;
		int32_t m_nLodLevel = 0;
		std::unique_ptr<BMaxAnimGenerator> m_pAnimGenerator;
		bool m_bMergeCoplanerBlockFace = true;
		int64_t m_lastLodGroupVisits = 0;
		int m_referencedFileReads = 0;
		int m_maxBoneLevel = 0;
		/** What StartGeoset gives a new pass: its texture and whether it culls back faces. */
		uint32_t m_passTexture = 0;
		bool m_passCullBack = true;
		bool m_bBlockTemplate = false;
		std::vector<int32_t> m_boneEnter, m_boneExit;
		/** A dense index of the placed cells beside the map while their box is small: the
		* neighbour lookups of shading, merging and skinning then cost no hashing. */
		std::vector<BMaxNode*> m_grid;
		int m_gridSize[3] = {0, 0, 0};
		std::unordered_map<BMaxFrameNode*, BoneWalk> m_boneWalks;
		/** Templates looked up while a TemplateLookupScope lives, by the low bits of the id. */
		struct TemplateCacheEntry
		{
			int32_t id = -1;
			BlockTemplate* blockTemplate = nullptr;
		};
		static constexpr size_t kTemplateCacheSize = 64;
		TemplateCacheEntry m_templateCache[kTemplateCacheSize];
		CBlockWorld* m_templateCacheWorld = nullptr;
		bool m_templateCacheOn = false;
		/** While MergeCoplanerBlockFace runs with a dense index: per indexed cell, the faces
		* whose state is 1 (visible, in no rectangle yet), kept with the cells' states. */
		std::vector<uint8_t> m_openFaces;
		/** Index steps from a cell to its 26 neighbours in the dense index. */
		std::ptrdiff_t m_neighbourSteps[27] = {};
	};
}
