#pragma once
// Models with physics passes for static mesh physics: a static model whose
// physics groups are given as triangle lists, and an in-memory KelmX model.
#include "assets/model/KelmXStaticBase.h"
#include "character/KelmXModel.h"
#include "tests/character/KelmXModelTestUtil.h"
#include "tests/scene/MeshTestObjects.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace KelmTest
{
	/** The upward unit square on y = 0 from (0, 0, 0) to (1, 0, 1): four corners, two triangles. */
	inline std::vector<KelmEngine::Vector3> SquareCorners()
	{
		return {KelmEngine::Vector3(0.f, 0.f, 0.f), KelmEngine::Vector3(0.f, 0.f, 1.f), KelmEngine::Vector3(1.f, 0.f, 0.f),
			KelmEngine::Vector3(1.f, 0.f, 1.f)};
	}
	inline std::vector<uint16_t> SquareTriangles() { return {0, 1, 2, 2, 1, 3}; }

	/** A static model whose physics groups each hold a list of 16-bit triangle indices into one vertex list. */
	class PhysicsStaticModel : public FakeStaticModel
	{
	public:
		int GetNextPhysicsGroupID(int group) override
		{
			auto next = groups.upper_bound(group);
			return next == groups.end() ? -1 : next->first;
		}
		int32_t ClonePhysicsMesh(uint32_t* vertexCount, KelmEngine::Vector3** pVertices, uint32_t* triangleCount, uint16_t** pIndices,
			const int* group, int* groupCount) override
		{
			++clones;
			if (vertices.empty())
				return (int32_t)0x80000008;
			if (groupCount)
				*groupCount = (int)groups.size();
			std::vector<uint16_t> picked;
			for (const auto& [id, list] : groups)
				if (group == nullptr || *group == id)
					picked.insert(picked.end(), list.begin(), list.end());
			if (vertexCount)
				*vertexCount = (uint32_t)vertices.size();
			if (pVertices)
			{
				*pVertices = new KelmEngine::Vector3[vertices.size()];
				std::copy(vertices.begin(), vertices.end(), *pVertices);
			}
			if (triangleCount)
				*triangleCount = (uint32_t)(picked.size() / 3);
			if (pIndices)
			{
				*pIndices = new uint16_t[std::max<size_t>(picked.size(), 1)];
				std::copy(picked.begin(), picked.end(), *pIndices);
			}
			return 0;
		}

		std::vector<KelmEngine::Vector3> vertices = SquareCorners();
		std::map<int, std::vector<uint16_t>> groups{{0, SquareTriangles()}};
		int clones = 0;
	};

	/** An in-memory, unanimated KelmX model of the square in one render pass (a physics pass unless noPhysics). */
	inline KelmEngine::CKelmXModel* MakeSquareKelmXModel(bool noPhysics = false)
	{
		using namespace KelmEngine;
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.minExtent = Vector3(0.f, 0.f, 0.f);
		header.maxExtent = Vector3(1.f, 0.f, 1.f);
		auto* model = new CKelmXModel(header);
		std::vector<ModelVertex> v(4);
		const std::vector<Vector3> corners = SquareCorners();
		for (int i = 0; i < 4; ++i)
		{
			v[i].pos = corners[i];
			v[i].normal = Vector3(0.f, 1.f, 0.f);
			v[i].weights[0] = 255;
		}
		ModelRenderPass& pass = AddSinglePass(*model, v, SquareTriangles());
		if (noPhysics)
			pass.renderstateBitWise |= ModelRenderPass::RS_NO_PHYSICS;
		model->Validate("square.x");
		return model;
	}
}
