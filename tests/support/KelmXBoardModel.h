#pragma once

#include "assets/world/KelmWorldAsset.h"
#include "character/KelmXModel.h"
#include "model/xfile/XFileCharModelExporter.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace KelmTest
{
	/** A model of one square, 4 units wide in the y = 0 plane around the origin, facing both
	* ways, textured with one file (its texture slot 0, of that replaceable id when it is 0 or
	* more); written as a KelmX file. Its animation 0 lasts the period; with a move its bone
	* carries the square from one offset to the other over it, else the model is static. */
	inline bool WriteMovingBoardModel(const std::string& path, const std::string& texture, const KelmEngine::Vector3& from,
		const KelmEngine::Vector3& to, int periodMs, int replaceableId = -1)
	{
		using namespace KelmEngine;
		// the texture slot keeps its file name through the world asset's texture manager
		CKelmWorldAsset world;
		const bool moving = !(from == to);
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.AnimationBitwise = moving ? 0x04 | 0x01 : 0;
		header.minExtent = Vector3(-2.f + std::min(from.x, to.x), -0.1f + std::min(from.y, to.y), -2.f + std::min(from.z, to.z));
		header.maxExtent = Vector3(2.f + std::max(from.x, to.x), 0.1f + std::max(from.y, to.y), 2.f + std::max(from.z, to.z));
		CKelmXModel model(header);
		std::vector<ModelVertex> vertices(4);
		std::memset(static_cast<void*>(vertices.data()), 0, sizeof(ModelVertex) * 4);
		const float corners[4][2] = {{-2.f, -2.f}, {2.f, -2.f}, {2.f, 2.f}, {-2.f, 2.f}};
		for (int i = 0; i < 4; ++i)
		{
			vertices[i].pos = Vector3(corners[i][0], 0.f, corners[i][1]);
			vertices[i].normal = Vector3(0.f, 1.f, 0.f);
			vertices[i].weights[0] = 255;
			vertices[i].texcoords[0] = i == 1 || i == 2 ? 1.f : 0.f;
			vertices[i].texcoords[1] = i >= 2 ? 1.f : 0.f;
		}
		model.initVertices(4, vertices.data());
		const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
		model.initIndices(12, indices);
		model.geosets.resize(1);
		model.geosets[0].vcount = 4;
		model.geosets[0].icount = 12;
		ModelRenderPass pass;
		pass.indexCount = 12;
		pass.texanim = pass.color = pass.opacity = -1;
		model.passes = {pass};
		model.bones.resize(1);
		if (moving)
		{
			Bone& bone = model.bones[0];
			bone.trans.isUsed = true;
			bone.trans.keyTimes = {0, periodMs};
			bone.trans.keyValues = {from, to};
			bone.trans.animRanges = {AnimRange(0, 1)};
		}
		ModelAnimation still;
		still.animID = 0;
		still.timeEnd = periodMs;
		still.rad = 3.f;
		still.boxA = header.minExtent;
		still.boxB = header.maxExtent;
		model.anims = {still};
		model.AddTextureFile(texture, 1);
		model.specialTextures[0] = replaceableId;
		return XFileCharModelExporter::Export(path, &model);
	}

	/** The static board: the moving one without a move, its animation 0 a second long. */
	inline bool WriteBoardModel(const std::string& path, const std::string& texture = "model/red.png", int replaceableId = -1)
	{
		return WriteMovingBoardModel(path, texture, KelmEngine::Vector3(0.f, 0.f, 0.f), KelmEngine::Vector3(0.f, 0.f, 0.f), 1000, replaceableId);
	}
}
