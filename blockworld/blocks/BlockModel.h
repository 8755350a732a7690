#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "math/ShapeAABB.h"
#include "math/Vector3.h"

namespace KelmEngine
{
	class Matrix4;
	class BlockTemplate;

	/** One vertex of a block model, also the renderer's chunk vertex layout (40 bytes, no
	* gaps): position in block units, normal, colour word (byte 0 category, bytes 1..2 light
	* written by the tessellator, byte 3 shadow: 255 unshadowed), tint colour, texcoord. */
	struct BlockVertexCompressed
	{
		float position[3];
		float normal[3];
		uint32_t color = 0xFFFFFFFF;
		uint32_t color2 = 0xFFFFFFFF;
		float texcoord[2];

		void SetPosition(float x, float y, float z) { position[0] = x; position[1] = y; position[2] = z; }
		void SetPosition(const Vector3& p) { SetPosition(p.x, p.y, p.z); }
		Vector3 GetPosition() const { return Vector3(position[0], position[1], position[2]); }
		void SetNormal(float x, float y, float z) { normal[0] = x; normal[1] = y; normal[2] = z; }
		void SetNormal(const Vector3& n) { SetNormal(n.x, n.y, n.z); }
		Vector3 GetNormal() const { return Vector3(normal[0], normal[1], normal[2]); }
		void SetTexcoord(float u, float v) { texcoord[0] = u; texcoord[1] = v; }
		uint8_t GetShadow() const { return static_cast<uint8_t>(color >> 24); }
		void SetShadow(uint8_t shadowByte) { color = (color & 0x00FFFFFFu) | static_cast<uint32_t>(shadowByte) << 24; }
	};
	static_assert(sizeof(BlockVertexCompressed) == 40, "the chunk vertex buffer layout is 40 bytes");

	/** The geometry of one block shape: quadrilateral faces of four vertices each (face f uses
	* vertices 4f..4f + 3, drawn as triangles (0, 1, 3) and (1, 2, 3)), lighting and culling
	* flags, the texture index and a box in world units relative to the block's lower corner.
	* A new model is the 24-vertex cube (faces top, front, bottom, left, right, back). Not
	* locked: built on the main thread, read by the chunk builder. */
	class BlockModel
	{
	public:
		/** edge and corner neighbours whose presence darkens cube vertices */
		enum EdgeVertexFlag : uint32_t
		{
			evf_none = 0,
			evf_topFront = 0x1,
			evf_topLeft = 0x2,
			evf_topRight = 0x4,
			evf_topBack = 0x8,
			evf_leftFront = 0x10,
			evf_leftBack = 0x20,
			evf_rightFront = 0x40,
			evf_rightBack = 0x80,
			evf_bottomFront = 0x100,
			evf_bottomLeft = 0x200,
			evf_bottomRight = 0x400,
			evf_bottomBack = 0x800,
			evf_topRightBack = 0x1000,
			evf_topRightFront = 0x2000,
			evf_bottomRightBack = 0x4000,
			evf_bottomRightFront = 0x8000,
			evf_topLeftBack = 0x10000,
			evf_topLeftFront = 0x20000,
			evf_bottomLeftBack = 0x40000,
			evf_bottomLeftFront = 0x80000,
		};
		/** per cube vertex: the edge and corner bits that touch it */
		static const uint32_t CubeAmbientMaskMap[24];

		explicit BlockModel(int unused = 0);

		/** position, normal and texcoord of the 24 cube vertices for 3, 4 or 6 textures (any
		* other count: the whole texture on every face); grows a shorter list to 24 */
		void LoadModelByTexture(int textureCount);
		/** back to the plain cube: flags, face count, texture index, 24 vertices, box */
		void LoadCubeModel();
		/** Reshapes the cube into a built-in shape: "grass"/"cross"/"shape_two_cross", "slab_top",
		* "slab_bottom", "halfvine<n>", "plate<n>", "vine<n><r>", "cross<c><k>...",
		* "seed<k>...", "cactus". Other names leave the model alone. */
		void LoadModel(const std::string& name);
		/** Fills the model from a mesh file ("x") in block units centred on the origin, placed
		* by transform (row vectors) and moved by half a block: AO off, uniform lighting, the
		* texture index and the template's category. A file that cannot be read leaves the
		* vertices as they are. Main thread (the file cache has no lock). */
		void LoadModel(BlockTemplate* pTemplate, const std::string& fileName, const Matrix4& transform, int textureIndex);

		BlockVertexCompressed* GetVertices() { return m_Vertices.data(); }
		const BlockVertexCompressed* GetVerticesConst() const { return m_Vertices.data(); }
		std::vector<BlockVertexCompressed>& Vertices() { return m_Vertices; }
		int GetVerticesCount() const { return 4 * m_nFaceCount; }
		void ClearVertices();
		void ReserveVertices(int count) { m_Vertices.reserve(static_cast<size_t>(count)); }
		int AddVertex(const BlockVertexCompressed& vertex);
		int AddVertex(const BlockModel& from, int index);
		int GetFaceCount() const { return m_nFaceCount; }
		void SetFaceCount(int count) { m_nFaceCount = count; }
		int IncrementFaceCount(int count) { return m_nFaceCount += count; }
		/** collapses the face starting at firstVertex onto that vertex; it stays counted */
		void RemoveFace(int firstVertex);
		void CloneVertices(const BlockModel& from);
		void CloneRenderData(const BlockModel& from);
		void Clone(const BlockModel& from);
		int GetTextureIndex() const { return m_nTextureIndex; }
		void SetTextureIndex(int index) { m_nTextureIndex = index; }

		void SetColor(uint32_t color);
		void SetVertexColor(int index, uint32_t color) { m_Vertices[static_cast<size_t>(index)].color2 = color; }
		void SetCategoryID(uint8_t id);
		void SetVertexShadow(int index, uint8_t shadow) { m_Vertices[static_cast<size_t>(index)].SetShadow(static_cast<uint8_t>(255 - shadow)); }
		static uint8_t CalculateCubeVertexAOShadowLevel(int cubeVertex, uint32_t aoFlags);
		void SetVertexShadowFromAOFlags(int index, int cubeVertex, uint32_t aoFlags);
		/** lowers the shadow byte of the cube vertices each set bit darkens by 45 */
		void SetAOMask(uint32_t aoFlags);

		void TranslateVertices(float dx, float dy, float dz);
		/** row-vector convention: p' = p * m */
		void Transform(const Matrix4& matrix);
		void Transform(const Vector3& offset, float scale);
		void SetVertexHeightScale(int index, float scale) { m_Vertices[static_cast<size_t>(index)].position[1] *= scale; }
		/** scales the y of the three cube vertices at one top corner flag */
		void SetVerticalScale(EdgeVertexFlag corner, float scale);

		/** world units; clears the full-cube flag */
		void SetAABB(const Vector3& min, const Vector3& max);
		void GetAABB(CShapeAABB* out) const { *out = m_aabb; }
		CShapeAABB* GetAABB() { return &m_aabb; }
		const CShapeAABB& GetAABBConst() const { return m_aabb; }
		bool IsCubeAABB() const { return m_bIsCubeAABB; }
		/** a change to true resets the box to the full block */
		void SetIsCubeAABB(bool isCube);
		/** the 8 corners: bottom four going around, then the four above them */
		void GetBoundingBoxVertices(Vector3* out, int* count = nullptr) const;
		static void GetBoundingBoxVertices(const CShapeAABB& box, Vector3* out, int* count = nullptr);

		std::vector<BlockVertexCompressed> m_Vertices;
		bool m_bUseAO = true;
		bool m_bDisableFaceCulling = false;
		/** computes its own lighting and takes no face material */
		bool m_bUseSelfLighting = false;
		/** lit as one unit: a painted material goes onto all its faces */
		bool m_bUniformLighting = false;
		bool m_bIsCubeAABB = true;
		int m_nFaceCount = 6;
		int m_nTextureIndex = 0;
		CShapeAABB m_aabb;

	private:
		void ResetFullBlockBox();
	};
}
