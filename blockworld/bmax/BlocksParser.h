#pragma once
// Turns a bare block list (QEL table text) into a textured KelmX model for export: blocks stay
// at their own coordinates and scale, faces are not merged, no skin is set up, and the output
// is grouped by block template, one render pass per template texture.
#include "blockworld/bmax/BMaxParser.h"

#include <map>
#include <vector>

namespace KelmEngine
{
	class TextureEntity;

	class BlocksParser : public BMaxParser
	{
	public:
		BlocksParser();
		~BlocksParser() override;

		void Load(const char* text);
		/** The model of the blocks; the caller owns it. */
		CKelmXModel* ParseKelmXModel();

		void ParseVisibleBlocks();
		void MergeCoplanerBlockFace();
		const std::map<uint16_t, std::vector<ref_ptr<BMaxRectangle>>>& GetFacesByTemplate() const { return m_faces; }

	protected:
		void ParseBlocks_Internal(const char* text, size_t length) override;
		ref_ptr<BMaxNode> CreateBareListNode(BlockTemplate* blockTemplate, int x, int y, int z, int templateId, int32_t data) override;
		void FillVerticesAndIndices();
		void FillKelmXModelData(CKelmXModel* model);

	private:
		std::map<uint16_t, std::vector<ref_ptr<BMaxRectangle>>> m_faces;
		std::map<uint16_t, std::vector<BMaxNode*>> m_nonCubeNodes;
		std::map<uint16_t, TextureEntity*> m_textureByTemplate;
		std::vector<TextureEntity*> m_textures;
	};
}
