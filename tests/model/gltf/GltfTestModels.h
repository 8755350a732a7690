#pragma once
// Models built in memory for the glTF exporter's tests.

#include "character/KelmXModel.h"
#include "tests/character/KelmXModelTestUtil.h"
#include "tests/model/gltf/GltfTestImages.h"

#include <json/value.h>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** A JSON array of numbers, to compare with what the exporter wrote. */
	inline Json::Value JsonArray(std::initializer_list<double> values)
	{
		Json::Value array(Json::arrayValue);
		for (double v : values)
			array.append(v);
		return array;
	}

	/** An unanimated model of one vertex per position (normal +z, uv (x, y)) and one pass per
	* entry of passes over the triangle list 0, 1, 2, 0, 2, 3 ... of its first indices. */
	inline std::unique_ptr<CKelmXModel> MakeMeshModel(const std::vector<Vector3>& positions, const std::vector<ModelRenderPass>& passes = {})
	{
		auto model = std::make_unique<CKelmXModel>();
		std::vector<ModelVertex> v(positions.size());
		for (size_t i = 0; i < positions.size(); ++i)
		{
			std::memset(&v[i], 0, sizeof(ModelVertex));
			v[i].pos = positions[i];
			v[i].normal = Vector3(0.f, 0.f, 1.f);
			v[i].texcoords[0] = positions[i].x;
			v[i].texcoords[1] = positions[i].y;
			v[i].color0 = 0xff336699u;
			v[i].color1 = 0xff000000u;
		}
		model->initVertices((int)v.size(), v.data());
		std::vector<uint16_t> indices;
		for (uint16_t i = 1; i + 1 < (uint16_t)positions.size(); ++i)
			indices.insert(indices.end(), {0, i, (uint16_t)(i + 1)});
		model->initIndices((int)indices.size(), indices.data());
		ModelGeoset g;
		g.vcount = (uint16_t)positions.size();
		g.icount = (uint16_t)indices.size();
		model->geosets.push_back(g);
		model->showGeosets.assign(1, true);
		for (ModelRenderPass pass : passes)
		{
			pass.texanim = pass.color = pass.opacity = -1;
			model->passes.push_back(pass);
		}
		return model;
	}

	/** A pass over the first count indices with a texture slot and render-state bits. */
	inline ModelRenderPass MakePass(uint16_t count, uint32_t tex = 0xFFFFFFFFu, uint32_t bits = ModelRenderPass::RS_CULL_BACK, int32_t geoset = 0)
	{
		ModelRenderPass pass;
		pass.indexCount = count;
		pass.tex = tex;
		pass.renderstateBitWise = bits;
		pass.geoset = geoset;
		return pass;
	}
}
