#pragma once
// The cells of a block-max model: one per block, with its position in the
// model's grid, template, data, colour, bone and the state of its six cube
// faces. Bone blocks carry a skeleton bone and find their parent bone.
#include "blockworld/bmax/BMaxArena.h"
#include "blockworld/blocks/BlockModel.h"
#include "core/RefCounted.h"
#include "math/Matrix4.h"
#include "math/NumberCast.h"
#include "math/Vector3.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	class BMaxParser;
	class BMaxFrameNode;
	class Bone;
	class CKelmXModel;

	/** Cube faces as the cube block model orders them. */
	enum BMaxCubeFace : int
	{
		BMaxFaceTop = 0,
		BMaxFaceFront = 1,
		BMaxFaceBottom = 2,
		BMaxFaceLeft = 3,
		BMaxFaceRight = 4,
		BMaxFaceBack = 5,
	};

	/** A number of a block-max file as a 32-bit integer: truncated in range, saturated past
	* it, 0 for NaN. */
	inline int32_t BMaxSaturateInt32(double v) { return SaturatingCast<int32_t>(v); }

	/** The cell key: x in bits 0..15, z in 16..31, y in 32..47 for grid coordinates
	* 0..65535; a negative coordinate gives a key no lookup builds. */
	inline int64_t BMaxCellKey(int x, int y, int z)
	{
		return (int64_t)x + (int64_t)z * 65536 + (int64_t)y * 4294967296LL;
	}

	/** Made in the parser's arena ("new (arena) ..."), or on the heap. */
	class BMaxNode : public CRefCounted, public BMaxArenaAllocated
	{
	public:
		BMaxNode(BMaxParser* parser, int x, int y, int z, int templateId, int32_t blockData);
		~BMaxNode() override;

		virtual uint32_t GetColor();
		virtual bool HasTransform() { return false; }
		virtual Matrix4 GetTransform() { return Matrix4::IDENTITY; }
		virtual void SetColor(uint32_t color) { m_color = color; }
		virtual BMaxFrameNode* ToBoneNode() { return nullptr; }
		virtual int32_t GetBoneIndex() { return m_boneIndex; }
		virtual void SetBoneIndex(int32_t index) { m_boneIndex = index; }
		virtual bool isSolid() { return m_solid; }
		virtual void setSolid(bool solid) { m_solid = solid; }
		/** Fills the fresh cube model with the cell's geometry; the vertex count it leaves. */
		virtual int TessellateBlock(BlockModel* model);
		/** The 24-vertex cube every cell's geometry starts from. */
		static const BlockModel& PlainCube();
		/** Whether TessellateBlock draws the cell as the plain cube (else by its template's own
		* shape, a referenced model or not at all). */
		virtual bool IsCubeShape();
		/** What TessellateBlock does to the face states of a cube cell, keeping its colour, its
		* visible faces and the ambient-occlusion bits of its neighbours instead of a model: the
		* cube's vertices then follow from these and the cell's place (GetVertex), and a model
		* is made only when one is asked for (GetBlockModel). */
		void ShadeCube();

		bool HasBoneWeight() const { return m_boneIndex >= 0; }
		int64_t GetKey() const { return BMaxCellKey(x, y, z); }
		BMaxNode* GetNeighbour(int side);
		BMaxNode* GetNeighbourByOffset(const Vector3& offset);
		/** The cell's geometry: its own model, one made now for a shaded cube, or null. */
		BlockModel* GetBlockModel();
		void SetBlockModel(BlockModel* model)
		{
			m_blockModel = model;
			m_cubeShaded = false;
		}
		/** Whether the cell has geometry of at least one face (a model or a shaded cube). */
		bool HasGeometry() const { return m_cubeShaded || m_blockModel; }
		int GetGeometryVertexCount() const { return m_blockModel ? m_blockModel->GetVerticesCount() : m_cubeShaded ? 24 : 0; }
		/** Whether the geometry is lit as one unit (template shapes): it takes no merging. */
		bool IsUniformlyLit() const { return m_blockModel ? m_blockModel->m_bUniformLighting : false; }
		/** One vertex of the geometry, as the model holds it; false past its vertices. */
		bool GetGeometryVertex(int index, BlockVertexCompressed& out) const;
		CKelmXModel* GetKelmXModel() const { return m_refModel; }
		void SetFaceUsed(int face) { m_faceStates[face] = 2; }
		bool IsFaceNotUse(int face) const { return m_faceStates[face] == 1; }
		int GetFaceState(int face) const { return m_faceStates[face]; }
		/** Bit f set for each face f whose state is 1. */
		uint8_t GetOpenFaces() const
		{
			uint8_t bits = 0;
			for (int f = 0; f < 6; ++f)
				bits |= (uint8_t)((m_faceStates[f] == 1 ? 1u : 0u) << f);
			return bits;
		}
		BMaxParser* GetParser() const { return m_parser; }

		/** Grid coordinates; after placing, 0..65535. */
		int32_t x, y, z;
		int32_t templateId;
		int32_t blockData;

	protected:
		/** Moves the cube model into place and writes the colours ShadeCube chose. */
		void ApplyCubeShading(BlockModel* model) const;
		/** A cube vertex's colour word: the cell's colour, darkened on a visible face by the
		* neighbours around that corner. */
		uint32_t CubeVertexColor(int index) const;
		/** Copies the template's own shape for the block data, moved into place. */
		int TessellateTemplateShape(BlockModel* model, bool markNonCube);
		void MoveIntoPlace(BlockModel* model);

		// ordered to pack: a model holds one cell per block
		BMaxParser* m_parser;
		BlockModel* m_blockModel = nullptr;
		CKelmXModel* m_refModel = nullptr;
		int32_t m_boneIndex = -1;
		uint32_t m_color = 0;
		/** ShadeCube's results: the colour, the occlusion bits, the faces it found visible. */
		uint32_t m_cubeColor = 0;
		uint32_t m_cubeAO = 0;
		/** Per face: 0 hidden, 1 visible, 2 taken into a rectangle. */
		uint8_t m_faceStates[6] = {0, 0, 0, 0, 0, 0};
		uint8_t m_cubeVisibleFaces = 0;
		bool m_cubeShaded = false;
		bool m_solid = true;
	};

	/** A cell that shows another model file, and the invisible placeholder. */
	class BMaxBlockModelNode : public BMaxNode
	{
	public:
		BMaxBlockModelNode(BMaxParser* parser, int x, int y, int z, int templateId, int32_t blockData, const std::string& fileName = std::string());

		bool HasTransform() override { return m_hasTransform; }
		Matrix4 GetTransform() override { return m_transform; }
		bool isSolid() override { return false; }
		int TessellateBlock(BlockModel* model) override;
		bool IsCubeShape() override { return false; }

		void SetTransform(const Matrix4& transform)
		{
			m_transform = transform;
			m_hasTransform = true;
		}
		const std::string& GetFileName() const { return m_fileName; }

	private:
		std::string m_fileName;
		Matrix4 m_transform = Matrix4::IDENTITY;
		bool m_hasTransform = false;
	};

	/** A glass-like or template-shaped cell of a bare block list. */
	class BMaxGlassModelNode : public BMaxNode
	{
	public:
		using BMaxNode::BMaxNode;
		int TessellateBlock(BlockModel* model) override;
		bool IsCubeShape() override { return false; }
	};

	/** A bone block. */
	class BMaxFrameNode : public BMaxNode
	{
	public:
		BMaxFrameNode(BMaxParser* parser, int x, int y, int z, int templateId, int32_t blockData, int boneIndex);
		~BMaxFrameNode() override;

		uint32_t GetColor() override;
		BMaxFrameNode* ToBoneNode() override { return this; }
		int32_t GetBoneIndex() override;

		Bone* GetBone() { return m_bone.get(); }
		BMaxFrameNode* GetParent();
		bool HasParent() const { return m_parentKey >= 0; }
		void AddChild(BMaxFrameNode* child);
		int GetChildCount() const { return (int)m_children.size(); }
		bool IsAncestorOf(BMaxFrameNode* other);
		Vector3 GetAxis() const;
		/** The bone level, from the block data. */
		int GetLevel() const { return blockData >> 8; }
		void UpdatePivot();
		/** With refresh, looks the parent up again (walk, then nearest higher level). */
		Bone* GetParentBone(bool refresh);
		void AutoSetBoneName();
		/** Colour from the nearest solid unbound neighbour, else the parent's, else white. */
		uint32_t CalculateBoneColor();

		int64_t m_parentKey = -1;

	private:
		void SetParent(BMaxFrameNode* parent);
		/** The colour a solid, unbound non-bone neighbour gives; 0 for none. */
		uint32_t ColorFromNeighbours();

		std::shared_ptr<Bone> m_bone;
		std::vector<int64_t> m_children;
	};

	/** One output rectangle: a cube face run merged from one or more cells; made in the
	* parser's arena ("new (arena) ..."), or on the heap. */
	class BMaxRectangle : public CRefCounted, public BMaxArenaAllocated
	{
	public:
		BMaxRectangle(BMaxNode* node, uint32_t face);
		BMaxRectangle(const ref_ptr<BMaxNode> nodes[4], uint32_t face);

		void CloneNodes();
		void SetCornerNode(BMaxNode* node, uint32_t corner);
		void ScaleVertices(float scale);
		int32_t GetBoneIndexAt(int corner) { return m_nodes[corner] ? m_nodes[corner]->GetBoneIndex() : -1; }
		BlockVertexCompressed* GetVertices() { return m_vertices; }
		BMaxNode* GetNode(int corner) const { return m_nodes[corner].get(); }
		uint32_t GetFace() const { return m_face; }

		/** The four in-plane directions of each face. */
		static const Vector3 DirectionOffsetTable[6][4];

	private:
		void CloneVertex(uint32_t corner);

		uint32_t m_face;
		ref_ptr<BMaxNode> m_nodes[4];
		BlockVertexCompressed m_vertices[4];
	};
}
