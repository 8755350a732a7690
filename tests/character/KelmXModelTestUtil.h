#pragma once

#include "assets/model/KelmXEntity.h"
#include "character/KelmXModel.h"

#include <cmath>
#include <memory>
#include <vector>

namespace KelmEngine
{
	/** Makes the asset a loaded one whose only level holds the model (the asset takes it),
	* so nothing is queued on the loader. */
	inline void PutLoadedModel(KelmXEntity& asset, CKelmXModel* model)
	{
		asset.CreateMeshLODLevel(0.f, asset.GetKey());
		asset.GetLodLevels()[0].model.reset(model);
		asset.AssetEntity::InitDeviceObjects();
	}

	/** Gives the model its vertices and triangle-list indices as one geoset drawn by one plain
	* pass (no texture animation, colour or opacity track), and returns that pass. */
	inline ModelRenderPass& AddSinglePass(CKelmXModel& model, const std::vector<ModelVertex>& vertices, const std::vector<uint16_t>& indices)
	{
		model.initVertices((int)vertices.size(), vertices.data());
		model.initIndices((int)indices.size(), indices.data());
		ModelGeoset g;
		g.vcount = (uint32_t)vertices.size();
		g.icount = (uint32_t)indices.size();
		model.geosets.push_back(g);
		ModelRenderPass pass;
		pass.indexCount = (uint16_t)indices.size();
		pass.texanim = pass.color = pass.opacity = -1;
		model.passes.push_back(pass);
		return model.passes.back();
	}

	/** Two bones on animation range 0: the root turns from identity to the key (0, 0, h, h)
	* between 0 and 1000 ms (used conjugated: -90 degrees about z); its child, at the pivot,
	* moves from zero to childEnd over the same time. */
	inline void AddTwoBones(CKelmXModel& model, const Vector3& childPivot, const Vector3& childEnd)
	{
		const float h = std::sqrt(0.5f);
		model.bones.resize(2);
		Bone& root = model.bones[0];
		root.rot.isUsed = true;
		root.rot.keyTimes = {0, 1000};
		root.rot.keyValues = {Quaternion(0.f, 0.f, 0.f, 1.f), Quaternion(0.f, 0.f, h, h)};
		root.rot.animRanges = {AnimRange(0, 1)};
		Bone& child = model.bones[1];
		child.parentIndex = 0;
		child.boneIndex = 1;
		child.pivot = childPivot;
		child.trans.isUsed = true;
		child.trans.keyTimes = {0, 1000};
		child.trans.keyValues = {Vector3(0.f, 0.f, 0.f), childEnd};
		child.trans.animRanges = {AnimRange(0, 1)};
		for (Bone& b : model.bones)
			b.RemoveRedundentKeys();
	}

	/** A two-bone skinned model built in memory: bone 0 at the origin turns about z between
	* 0 and 1000 ms (animation 0, id 4); bone 1 at pivot (1, 0, 0) is its child and moves
	* along z. Four vertices: two on each bone, one triangle pair in one pass. */
	inline std::unique_ptr<CKelmXModel> MakeTwoBoneModel()
	{
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		header.AnimationBitwise = 0x04 | 0x01;
		header.minExtent = Vector3(-1.f, -1.f, -1.f);
		header.maxExtent = Vector3(2.f, 1.f, 1.f);
		auto model = std::make_unique<CKelmXModel>(header);
		AddTwoBones(*model, Vector3(1.f, 0.f, 0.f), Vector3(0.f, 0.f, 4.f));

		ModelAnimation walk;
		walk.animID = 4;
		walk.timeStart = 0;
		walk.timeEnd = 1000;
		model->anims.push_back(walk);

		std::vector<ModelVertex> v(4);
		const Vector3 pos[4] = {Vector3(0.f, 0.f, 0.f), Vector3(0.5f, 0.f, 0.f), Vector3(1.f, 0.f, 0.f), Vector3(2.f, 0.f, 0.f)};
		for (int i = 0; i < 4; ++i)
		{
			v[i].pos = pos[i];
			v[i].normal = Vector3(0.f, 0.f, 1.f);
			v[i].weights[0] = 255;
			v[i].bones[0] = i < 2 ? 0 : 1;
		}
		AddSinglePass(*model, v, {0, 1, 2, 1, 3, 2});
		return model;
	}
}
