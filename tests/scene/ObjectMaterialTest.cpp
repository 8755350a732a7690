/*
 * Checks how an object turns its material id into effect parameters and textures, and how it
 * collects the triangles of its model. The fake materials and the recording target install
 * themselves as global instances when constructed and withdraw when destroyed, so they must be
 * alive around ApplyMaterial. Both larger tests run a table of cases through the same steps and
 * name the failing case in the message. The mesh cases share one small set of vertices and indices
 * and vary the passes over it.
 */
#include "core/ParameterBlock.h"
#include "math/Vector3.h"
#include "scene/IBlockMaterials.h"
#include "scene/IKelmXModel.h"
#include "scene/draw/IMaterialTarget.h"
#include "scene/object/BaseObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
/** Block materials by id, filled by the test. */
class FakeMaterials : public IBlockMaterials
{
public:
	FakeMaterials() { IBlockMaterials::SetInstance(this); }
	~FakeMaterials() override { IBlockMaterials::SetInstance(nullptr); }
	// An unknown id gives null. Map entries do not move when others are added, so a returned
	// pointer stays good while its entry exists.
	CParameterBlock* GetMaterialParams(int id) override
	{
		auto it = materials.find(id);
		return it != materials.end() ? &it->second : nullptr;
	}
	std::map<int, CParameterBlock> materials;
};

/** Records what the material writes; textures are fake pointers named by their key. */
class RecordingTarget : public IMaterialTarget
{
public:
	RecordingTarget() { IMaterialTarget::SetTarget(this); }
	~RecordingTarget() override { IMaterialTarget::SetTarget(nullptr); }
	bool HasCurrentEffect() override { return hasEffect; }
	// The bytes are copied with their explicit size, so zero bytes inside a float are kept and the
	// caller's data need not outlive the call.
	void SetEffectParameter(int handle, const void* data, uint32_t size) override
	{
		params[handle] = std::string(static_cast<const char*>(data), size);
	}
	// Any key containing "missing" plays a texture that cannot be loaded.
	TextureEntity* FindOrLoadTexture(const std::string& key) override
	{
		return key.find("missing") != std::string::npos ? nullptr : Texture(key);
	}
	TextureEntity* GetDefaultTexture() override { return Texture("default"); }
	void SetTexture(int stage, TextureEntity* texture) override { stages[stage] = Name(texture); }

	// The pointer is really the key's position in names plus one, so it is never null and must
	// never be dereferenced. The same key gives the same pointer again: the first key is 1, and
	// Name takes the one off to find entry 0.
	TextureEntity* Texture(const std::string& key)
	{
		for (size_t i = 0; i < names.size(); ++i)
			if (names[i] == key)
				return reinterpret_cast<TextureEntity*>(i + 1);
		names.push_back(key);
		return reinterpret_cast<TextureEntity*>(names.size());
	}
	// A null pointer wraps round to a huge index, so at() throws instead of recording a made-up
	// name.
	std::string Name(TextureEntity* t) { return names.at(reinterpret_cast<size_t>(t) - 1); }

	bool hasEffect = true;
	std::map<int, std::string> params;
	std::map<int, std::string> stages;
	std::vector<std::string> names;
};

std::string FloatBytes(float f) { return std::string(reinterpret_cast<const char*>(&f), sizeof f); }
} // namespace

TEST(ObjectMaterial, OpacityAndMaterialIdLiveInTheParameterBlock)
{
	CBaseObject o;
	EXPECT_EQ(o.GetOpacity(), 1.f);
	// Reading the default opacity creates no parameter block. The setters below do, after which
	// the same call with false finds it.
	EXPECT_EQ(o.GetEffectParamBlock(false), nullptr);
	o.SetOpacity(0.5f);
	EXPECT_EQ(o.GetOpacity(), 0.5f);
	o.SetMaterialId(3);
	EXPECT_EQ(o.GetMaterialId(), 3);
	int id = 0;
	CParameter* p = o.GetEffectParamBlock(false)->GetParameter("MaterialID");
	ASSERT_NE(p, nullptr);
	ASSERT_EQ(p->GetRawDataLength(), 4u);
	std::memcpy(&id, p->GetRawData(), 4);
	EXPECT_EQ(id, 3);
}

TEST(ObjectMaterial, ApplyWritesValuesAndTextures)
{
	FakeMaterials materials;

	struct Case
	{
		const char* what;
		int id;
		const char* diffuse;  // null: no parameter
		const char* normal;
		const char* emissive;
		bool effect;
		// Stage 0 is diffuse, 1 emissive and 2 normal. Whole maps are compared, so a stage left
		// out here must not have been set at all.
		std::map<int, std::string> stages;  // expected
		// Three stands for Metallic, Opacity and BaseColor; the "Unrelated" parameter must not be
		// written.
		size_t nParams;
	};
	// In the first four cases nothing at all may be written, not even the default texture. From
	// then on stage 0 always gets a texture, while the other two stages are set only when theirs
	// loads.
	const Case cases[] = {
		{"no material id", -1, "a.png", "n.png", "e.png", true, {}, 0},
		{"id 0", 0, "a.png", nullptr, nullptr, true, {}, 0},
		{"unknown material", 99, "a.png", nullptr, nullptr, true, {}, 0},
		{"no current effect", 5, "a.png", nullptr, nullptr, false, {}, 0},
		{"all three textures", 5, "a.png", "n.png", "e.png", true, {{0, "a.png"}, {1, "e.png"}, {2, "n.png"}}, 3},
		{"unloadable diffuse takes the default", 5, "missing.png", nullptr, nullptr, true, {{0, "default"}}, 3},
		{"empty diffuse takes the default, missing normal leaves stage 2", 5, "", "missing.png", "", true, {{0, "default"}}, 3},
		{"no diffuse parameter takes the default", 5, nullptr, "n.png", nullptr, true, {{0, "default"}, {2, "n.png"}}, 3},
	};
	for (const Case& c : cases)
	{
		// Only id 5 has a material. It is rebuilt for each case, so that a texture path from the
		// case before cannot linger.
		CParameterBlock& block = materials.materials[5];
		block = CParameterBlock();
		block.SetParamFloat("Metallic", 0.25f);
		block.SetParamFloat("Opacity", 0.75f);
		block.SetParamVector3("BaseColor", Vector3(1.f, 2.f, 3.f));
		block.SetParamFloat("Unrelated", 9.f);
		const std::pair<const char*, const char*> paths[] = {
			{"DiffuseFullPath", c.diffuse}, {"NormalFullPath", c.normal}, {"EmissiveFullPath", c.emissive}};
		// A null path leaves the parameter out, while an empty string creates it with an empty
		// value; the cases cover both.
		for (const auto& path : paths)
			if (path.second != nullptr)
				block.CreateGetParameter(path.first)->SetValueByString(path.second, CParameter::PARAM_STRING);

		RecordingTarget target;
		target.hasEffect = c.effect;
		CBaseObject o;
		o.SetMaterialId(c.id);
		o.ApplyMaterial();
		EXPECT_EQ(target.stages, c.stages) << c.what;
		EXPECT_EQ(target.params.size(), c.nParams) << c.what;
		// Indexing the map would insert an absent handle, so values are read only where parameters
		// are expected, after the count is checked. Handle 111 takes Metallic, 116 Opacity, and
		// 109 BaseColor as three floats in a row.
		if (c.nParams != 0)
		{
			EXPECT_EQ(target.params[111], FloatBytes(0.25f)) << c.what;
			EXPECT_EQ(target.params[116], FloatBytes(0.75f)) << c.what;
			EXPECT_EQ(target.params[109], FloatBytes(1.f) + FloatBytes(2.f) + FloatBytes(3.f)) << c.what;
		}
	}
}

namespace
{
/** A model of four vertices with passes given by the test; loads on demand. */
class TriangleModel : public IKelmXModel
{
public:
	bool IsLoaded() override { return loaded; }
	bool IsValid() override { return valid; }
	// Counting the loads lets the test tell a single load on demand from none or several.
	void LoadNow() override { loaded = true; ++loads; }
	bool GetAttachmentMatrix(Matrix4&, int, int) override { return false; }
	int GetRenderPassCount() override { return (int)passes.size(); }
	RenderPass GetRenderPass(int i) override { return passes[i]; }
	const Vector3* GetVertexPositions(int* count) override
	{
		*count = (int)vertices.size();
		return vertices.data();
	}
	const uint16_t* GetIndices(int* count) override
	{
		*count = (int)indices.size();
		return indices.data();
	}
	bool loaded = false;
	bool valid = true;
	int loads = 0;
	std::vector<RenderPass> passes;
	std::vector<Vector3> vertices{Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
	// Three triangles, the last of which names vertex 9 although there are only four vertices.
	std::vector<uint16_t> indices{0, 1, 2, 2, 1, 3, 3, 0, 9};
};

class ModelObject : public CBaseObject
{
public:
	IKelmXModel* GetPrimaryKelmXModel() override { return model; }
	TriangleModel* model = nullptr;
};

typedef IKelmXModel::RenderPass Pass;
} // namespace

TEST(ObjectMaterial, MeshTriangleList)
{
	struct Case
	{
		const char* what;
		std::vector<Pass> passes;
		bool valid;
		std::vector<int> vertexOrder;  // expected positions by vertex index
	};
	// A pass is given as first index, index count and optionally a vertex base. With base 1 the
	// indices 0, 1, 2 become vertices 1, 2, 3, while 2, 1, 3 become 3, 2, 4, and that triangle is
	// dropped because the last vertex is 3. The pass {6, 6} would end at 12 of 9 indices, so it is
	// skipped whole and the pass after it still counts.
	const Case cases[] = {
		{"two triangles of one pass", {{0, 6}}, true, {0, 1, 2, 2, 1, 3}},
		{"passes in order, an empty one adds nothing", {{3, 3}, {0, 0}, {0, 3}}, true, {2, 1, 3, 0, 1, 2}},
		{"fewer than three indices add nothing", {{0, 2}}, true, {}},
		{"a partial last triangle is left out", {{0, 5}}, true, {0, 1, 2}},
		{"a pass past the index list is left out", {{6, 6}, {0, 3}}, true, {0, 1, 2}},
		{"an index past the vertices is left out", {{3, 6}}, true, {2, 1, 3}},
		{"indices count from the pass's vertex base", {{0, 3, 1}}, true, {1, 2, 3}},
		{"an index past the vertices from the base is left out", {{0, 6, 1}}, true, {1, 2, 3}},
		{"an invalid asset gives nothing", {{0, 6}}, false, {}},
	};
	for (const Case& c : cases)
	{
		TriangleModel model;
		model.addref(); // the test owns it: the object's reference never frees it
		model.passes = c.passes;
		model.valid = c.valid;
		ModelObject o;
		o.model = &model;
		// The list starts with a stale entry, so a case that expects no triangles also proves that
		// the list is emptied first.
		std::vector<Vector3> out{Vector3(7, 7, 7)};
		EXPECT_EQ(o.GetMeshTriangleList(out), (int)c.vertexOrder.size() / 3) << c.what;
		ASSERT_EQ(out.size(), c.vertexOrder.size()) << c.what;
		for (size_t i = 0; i < out.size(); ++i)
			EXPECT_EQ(out[i], model.vertices[c.vertexOrder[i]]) << c.what << " " << i;
		// The model starts unloaded: collecting triangles loads a valid one exactly once and
		// leaves an invalid one alone.
		EXPECT_EQ(model.loads, c.valid ? 1 : 0) << c.what;
	}

	// An object without a model also has to empty the list, not just return 0.
	CBaseObject plain;
	std::vector<Vector3> out{Vector3(7, 7, 7)};
	EXPECT_EQ(plain.GetMeshTriangleList(out), 0);
	EXPECT_TRUE(out.empty());
}
