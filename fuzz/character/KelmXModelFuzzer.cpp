// Fills a KelmX model from arbitrary bytes the way a file reader does (counts, records,
// key tracks, bone names), then validates it, animates it with arbitrary handles and
// copies its skinned physics mesh. A model that validates must pose and skin without
// reading outside its arrays; one that does not must refuse both.
#include "character/KelmXModel.h"
#include "character/animation/AnimTable.h"
#include "fuzz/FuzzBytes.h"

#include <cstdint>
#include <memory>
#include <string>

namespace
{
	using namespace KelmEngine;

	using KelmFuzz::FuzzBytes;

	// Flag, interpolation, sequence, keys and ranges are read in that order. Each pass adds one
	// time and one value, so keyTimes and keyValues grow equally, but nothing sorts the times or
	// holds the ranges within the key count.
	template <class Track>
	void FillTrack(FuzzBytes& in, Track& t)
	{
		t.isUsed = in.Get<uint8_t>() & 1;
		t.interpolationType = in.Get<int8_t>();
		t.globalSequence = in.Get<int8_t>();
		const size_t keys = in.Count(6);
		for (size_t i = 0; i < keys; ++i)
		{
			t.keyTimes.push_back(in.Get<int32_t>());
			// Indexing keyValues gives a reference type; decay strips it to the plain value type,
			// so one template serves every kind of track.
			t.keyValues.push_back(in.Get<typename std::decay_t<decltype(t.keyValues[0])>>());
		}
		const size_t ranges = in.Count(4);
		for (size_t i = 0; i < ranges; ++i)
		{
			// Separate initialisers run left to right, so a takes the first byte and b the second.
			// Nothing orders them: bytes 9 and 2 give a range whose first number is the larger.
			const uint32_t a = in.Get<uint8_t>(), b = in.Get<uint8_t>();
			t.animRanges.push_back(AnimRange(a, b));
		}
	}

	// The index spans -128 to 127, so a handle may name no animation of the model; loopType is
	// held to 0..2.
	AnimIndex FuzzHandle(FuzzBytes& in)
	{
		AnimIndex a;
		a.isProvider = in.Get<uint8_t>() & 1;
		a.loopType = in.Get<uint8_t>() % 3;
		a.animIndex = in.Get<int8_t>();
		a.currentFrame = in.Get<int32_t>();
		return a;
	}
}

// Every field comes from one byte stream, so the order of the reads is the input format: adding,
// dropping or moving a read changes what existing inputs mean.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	FuzzBytes in(data, size);
	KelmXHeaderDef header = KelmXHeaderDef::Default();
	header.type = in.Get<uint8_t>() % 6;
	header.AnimationBitwise = in.Get<uint8_t>();
	CKelmXModel model(header);

	for (size_t i = 0, n = in.Count(5); i < n; ++i)
		model.globalSequences.push_back(in.Get<int32_t>());
	model.bones.resize(in.Count(10));
	for (size_t i = 0; i < model.bones.size(); ++i)
	{
		Bone& b = model.bones[i];
		// The bone index matches the array slot, while the parent is a free signed byte and may be
		// negative, the bone itself or a later bone.
		b.boneIndex = (int32_t)i;
		b.parentIndex = in.Get<int8_t>();
		b.flags = in.Get<uint8_t>();
		b.pivot = in.Get<Vector3>();
		b.SetName(in.Text());
		b.AutoSetBoneInfoFromName();
		b.GetIdentifier();
		FillTrack(in, b.trans);
		FillTrack(in, b.rot);
		FillTrack(in, b.scale);
		// Has to follow the three FillTrack calls, since the tracks of a freshly resized bone hold
		// no keys yet.
		b.RemoveRedundentKeys();
	}
	for (size_t i = 0, n = in.Count(4); i < n; ++i)
	{
		ModelAnimation a;
		a.animID = in.Get<uint16_t>();
		// Start and end are read independently, so an animation may end before it starts.
		a.timeStart = in.Get<uint16_t>();
		a.timeEnd = in.Get<uint16_t>();
		a.loopType = in.Get<uint8_t>();
		model.anims.push_back(a);
	}
	model.vertices.resize(in.Count(16));
	for (ModelVertex& v : model.vertices)
		v = in.Get<ModelVertex>();
	model.indices.resize(in.Count(24));
	// Indices lie in 0..255 whatever the vertex count, so a triangle may refer to a vertex that
	// does not exist.
	for (uint16_t& idx : model.indices)
		idx = in.Get<uint8_t>();
	model.geosets.resize(in.Count(3));
	for (ModelGeoset& g : model.geosets)
		g.vertexBase = in.Get<uint8_t>();
	model.passes.resize(in.Count(4));
	for (ModelRenderPass& p : model.passes)
	{
		p.SetStartIndex(in.Get<uint8_t>());
		p.indexCount = in.Get<uint8_t>();
		p.geoset = in.Get<int8_t>();
		p.texanim = in.Get<int8_t>();
		p.color = in.Get<int8_t>();
		p.opacity = in.Get<int8_t>();
		p.blendmode = in.Get<uint8_t>() % 5;
		p.renderstateBitWise = in.Get<uint16_t>();
	}
	for (size_t i = 0, n = in.Count(3); i < n; ++i)
		model.NewAttachment(in.Get<uint8_t>() & 1, in.Get<int8_t>(), in.Get<int8_t>(), in.Get<Vector3>());
	// The modulo keeps this function's own write below MAX_BONE_ID; the stored value stays
	// arbitrary and may match no bone.
	for (int i = 0, n = (int)in.Count(4); i < n; ++i)
		model.boneLookup[in.Get<uint8_t>() % CKelmXModel::MAX_BONE_ID] = in.Get<int8_t>();

	for (size_t i = 0, n = in.Count(3); i < n; ++i)
	{
		auto ps = std::make_unique<ParticleSystem>(&model);
		ps->CreateEmitter(in.Get<uint8_t>() % 4);
		ps->parent = in.Get<int8_t>();
		ps->mid = in.Get<float>();
		ps->slowdown = in.Get<float>();
		ps->SetTextureRowsCols(in.Get<int8_t>(), in.Get<int8_t>());
		FillTrack(in, ps->lifeTime);
		FillTrack(in, ps->rate);
		FillTrack(in, ps->speed);
		FillTrack(in, ps->gravity);
		// Ownership moves into the model, so ps is empty from here on and its fields must be set
		// earlier.
		model.particleSystems.push_back(std::move(ps));
	}

	// Checked once, after all arrays are filled; the result decides what is expected in all three
	// rounds.
	const bool valid = model.Validate("fuzz.x");
	for (int round = 0; round < 3; ++round)
	{
		globalTime = in.Get<int32_t>();
		model.CurrentAnim = FuzzHandle(in);
		model.BlendingAnim = FuzzHandle(in);
		model.blendingFactor = in.Get<float>();
		model.UpperAnim = FuzzHandle(in);
		// Called for invalid models too, because the refusal has to come from the model and not
		// from this caller.
		model.animate(nullptr, nullptr, nullptr);
		uint32_t nv = 0, nt = 0;
		Vector3* verts = nullptr;
		uint32_t* idx = nullptr;
		const int32_t hr = model.ClonePhysicsMesh(&nv, &verts, &nt, &idx);
		// Zero means success, so a mesh from a model that failed validation stops the run. A valid
		// model may still return an error, which is accepted.
		if (!valid && hr == 0)
			__builtin_trap();
		// The caller owns both arrays. They start as null, so deleting them does no harm when no
		// mesh was made.
		delete[] verts;
		delete[] idx;
		// Particles are stepped for validated models only, setup before update, with the animation
		// and frame of this round's current handle.
		if (valid)
			for (auto& ps : model.particleSystems)
			{
				ps->setup(&model, model.CurrentAnim.animIndex, model.CurrentAnim.currentFrame);
				ps->update(&model, in.Get<float>(), Matrix4::IDENTITY, Vector3(0.f, 0.f, 0.f));
				ps->ClearUpdateFlags();
			}
		Matrix4 m;
		model.GetAttachmentMatrix(&m, in.Get<int8_t>(), model.CurrentAnim, model.BlendingAnim, 0.5f, model.UpperAnim, AnimIndex(), 0.f);
	}
	const std::string name = in.Text();
	CAnimTable::GetAnimIDByName(name.c_str());
	CAnimTable::IsWalkAnimation(in.Get<int16_t>());
	return 0;
}
