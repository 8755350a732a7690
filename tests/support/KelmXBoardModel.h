#pragma once

#include "assets/world/KelmWorldAsset.h"
#include "character/KelmXModel.h"
#include "model/xfile/XFileCharModelExporter.h"

#include <cstring>
#include <string>
#include <vector>

namespace KelmTest
{
	/** A static model of one square, 4 units wide in the y = 0 plane around the origin, facing
	* both ways, textured with one file (its texture slot 0, of that replaceable id when it is
	* 0 or more); written as a KelmX file. */
	inline bool WriteBoardModel(const std::string& path, const std::string& texture = "model/red.png", int replaceableId = -1)
	{
		using namespace KelmEngine;
		// the texture slot keeps its file name through the world asset's texture manager
		CKelmWorldAsset world;
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.AnimationBitwise = 0;
		header.minExtent = Vector3(-2.f, -0.1f, -2.f);
		header.maxExtent = Vector3(2.f, 0.1f, 2.f);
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
		ModelAnimation still;
		still.animID = 0;
		still.timeEnd = 1000;
		still.rad = 3.f;
		still.boxA = header.minExtent;
		still.boxB = header.maxExtent;
		model.anims = {still};
		model.AddTextureFile(texture, 1);
		model.specialTextures[0] = replaceableId;
		return XFileCharModelExporter::Export(path, &model);
	}
}
