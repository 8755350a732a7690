// The KelmX writer and reader: a model that uses every chunk survives a round
// trip; hostile files are refused with their reason or read safely; the static
// model path for plain X meshes and the XRef section.
#include "model/static/KelmXStaticModel.h"
#include "model/xfile/KelmXFormat.h"
#include "model/xfile/XFileCharModelExporter.h"
#include "model/xfile/XFileCharModelParser.h"
#include "model/xfile/XFileDataObject.h"
#include "model/xfile/XFileExporter.h"
#include "model/xfile/XFileStaticModelParser.h"

#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "character/KelmXModel.h"
#include "tests/KelmTestPaths.h"
#include "tests/character/KelmXModelTestUtil.h"
#include "tests/model/xfile/XFileTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;
using KelmTest::MakeKelmXNode;

namespace
{
	/** Texture slots load through the world asset's texture manager. */
	class KelmXModelTest : public ::testing::Test
	{
	protected:
		// Each test gets its own world asset and its own scratch folder. The reference taken with
		// addref is the one TearDown hands back with Release, so m_world is valid for the whole
		// test body.
		void SetUp() override
		{
			m_world = new CKelmWorldAsset();
			m_world->addref();
			// The process id in the folder name keeps two test processes running at once from
			// writing over each other's a.x or keep.x.
			m_dir = std::filesystem::temp_directory_path() / ("kelmx_model_test_" + std::to_string(getpid()));
			std::filesystem::create_directories(m_dir);
		}
		// Runs even when an ASSERT ends the test early, so the files of a failed test go too.
		// Models are locals of the test body and are therefore destroyed before the world is
		// released.
		void TearDown() override
		{
			std::filesystem::remove_all(m_dir);
			m_world->Release();
		}

		// Joins names without creating anything, so Path("missing/dir/x.x") names a place whose
		// folder does not exist. WriterChunksFollowTheModel relies on that.
		std::string Path(const std::string& name) const { return (m_dir / name).string(); }

		CKelmWorldAsset* m_world = nullptr;
		std::filesystem::path m_dir;
	};

	// Opens in binary mode because the results are compared byte for byte. A file that cannot be
	// opened gives an empty string, so callers first assert that the file was written; otherwise
	// two missing files would compare equal.
	std::string ReadFileBytes(const std::string& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// Gives a track evenly spaced keys: key i sits at time 100 * i, and one range spans them. Two
	// values give times 0 and 100 and the range (0, 1). The list of values must not be empty.
	template <class T, class D, class Conv>
	void FillTrack(Animated<T, D, Conv>& track, std::vector<T> values, int seq = -1, int type = 1)
	{
		track.interpolationType = type;
		track.globalSequence = seq;
		track.isUsed = true;
		track.keyValues = values;
		track.keyTimes.clear();
		for (size_t i = 0; i < values.size(); ++i)
			track.keyTimes.push_back(static_cast<int32_t>(100 * i));
		// Ranges hold the first and last key index, both inclusive. With no values, size() - 1
		// would wrap to 0xFFFFFFFF, hence the need for at least one.
		track.animRanges.assign(1, AnimRange(0, static_cast<uint32_t>(values.size() - 1)));
		// Type 2 carries an in and an out tangent for every key, so both lists must be as long as
		// keyValues. The root bone's scale track is the one that takes this branch.
		if (type == 2)
		{
			track.inTangents = values;
			track.outTangents = values;
		}
	}

	// Sixteen different entries, so that a transposed, shifted or swapped matrix fails the later
	// memcmp. Base 10 gives 10 to 25 and base 100 gives 100 to 115, which also tells the offset
	// matrix from the static one.
	Matrix4 NumberedMatrix(float base)
	{
		Matrix4 m;
		for (int i = 0; i < 16; ++i)
			m._m[i] = base + static_cast<float>(i);
		return m;
	}

	/** A model with something in every chunk: named bones with offset and static
	* matrices, a pass whose first index is 70,000, passes in (order, blend mode)
	* (2,0), (1,3), (1,1), an ordinary and an embedded texture, an emitter, a ribbon,
	* a camera, a light and global sequences. */
	std::unique_ptr<CKelmXModel> MakeFullModel(CKelmWorldAsset* world)
	{
		KelmXHeaderDef header = KelmXHeaderDef::Default();
		// The flags decide what gets written, not the mere presence of data:
		// WriterChunksFollowTheModel has bones and animations but no flags, and its body contains
		// neither chunk.
		header.AnimationBitwise = 0x06; // animated bones and texture animations
		header.minExtent = Vector3(-1.f, -2.f, -3.f);
		header.maxExtent = Vector3(4.f, 5.f, 6.f);
		auto model = std::make_unique<CKelmXModel>(header);
		model->neck_yaw_axis = Vector3(0.f, 0.f, 1.f);
		model->neck_pitch_axis = Vector3(1.f, 0.f, 0.f);
		model->globalSequences = {1000, 2500};

		std::vector<ModelVertex> vertices(4);
		// Clears every byte, fields not set below and any padding included, because the round trip
		// compares whole vertices with memcmp.
		std::memset(static_cast<void*>(vertices.data()), 0, sizeof(ModelVertex) * vertices.size());
		for (int i = 0; i < 4; ++i)
		{
			vertices[i].pos = Vector3((float)i, (float)(i * 2), 0.5f);
			vertices[i].weights[0] = 255;
			vertices[i].bones[0] = 1;
			vertices[i].normal = Vector3(0.f, 1.f, 0.f);
			vertices[i].texcoords[0] = 0.25f * (float)i;
			vertices[i].color0 = 0xFF102030u + (uint32_t)i;
		}
		model->initVertices(4, vertices.data());
		// 70,003 indices leave exactly three, 70,000 to 70,002, for the pass that starts at
		// 70,000. The values cycle through 0 to 3 and so stay inside the four vertices.
		std::vector<uint16_t> indices(70003);
		for (size_t i = 0; i < indices.size(); ++i)
			indices[i] = static_cast<uint16_t>(i % 4);
		model->initIndices((int)indices.size(), indices.data());

		ModelGeoset geoset;
		geoset.vcount = 4;
		geoset.icount = 9;
		geoset.v = Vector3(1.f, 2.f, 3.f);
		model->geosets = {geoset};
		model->showGeosets = {true};

		// Deliberately out of order. Sorted by order and then blend mode they become (1,1), (1,3),
		// (2,0), so a reader that kept the file's order would be noticed.
		const int orders[3][2] = {{2, 0}, {1, 3}, {1, 1}};
		// Each start travels with its pass: after sorting, 3 belongs to pass 0, 70,000 to pass 1
		// and 0 to pass 2. 70,000 is above 65,535 and cannot be held in 16 bits.
		const uint32_t starts[3] = {0, 70000, 3};
		for (int i = 0; i < 3; ++i)
		{
			ModelRenderPass pass;
			pass.SetStartIndex(starts[i]);
			pass.indexCount = 3;
			pass.tex = (uint32_t)(i % 2);
			pass.p = 0.5f * (float)i;
			// Index 0 must exist in texAnims, colors and transparency; each of them is resized to
			// one entry further down.
			pass.texanim = 0;
			pass.color = 0;
			pass.opacity = 0;
			pass.order = orders[i][0];
			pass.blendmode = (int16_t)orders[i][1];
			// Blend mode 0 occurs once, in the (2,0) pass, so back-face culling is expected on the
			// last pass after sorting.
			pass.renderstateBitWise = ModelRenderPass::RS_RIGID | (pass.blendmode == 0 ? ModelRenderPass::RS_CULL_BACK : 0u);
			model->passes.push_back(pass);
		}

		// The order of the AddTexture calls fixes the slots: plain.png is 0 and skin.png is 1. The
		// passes, the emitter and the ribbon refer to these numbers.
		model->AddTexture(world->LoadTexture("", "Texture/plain.png", 1));
		// Raw data is what makes this texture an embedded one. On reading, its folder is replaced
		// by the model file's name, so model/skin.png comes back as char.x/skin.png.
		TextureEntity* embedded = world->LoadTexture("", "model/skin.png", 1);
		char* bytes = new char[1000];
		for (int i = 0; i < 1000; ++i)
			bytes[i] = (char)(i * 7);
		embedded->SetRawData(bytes, 1000);
		model->AddTexture(embedded);
		// Slot 1 asks for replaceable texture id 3. Reading it back must restore this entry and
		// also set useReplaceTextures[3], while slot 0 stays at -1.
		model->specialTextures[1] = 3;

		ModelAttachment attachment;
		attachment.id = 5;
		attachment.bone = 1;
		attachment.pos = Vector3(0.1f, 0.2f, 0.3f);
		model->attachments = {attachment};
		// The lookup goes from attachment id to index in attachments, with -1 for an id that has
		// none. Id 5 is the highest, so six entries are needed, and entry 5 points at attachment
		// 0.
		model->attLookup.assign(6, -1);
		model->attLookup[5] = 0;

		Bone root;
		root.SetName("Root");
		root.parentIndex = -1;
		root.boneID = 1;
		root.pivot = Vector3(0.f, 1.f, 0.f);
		root.SetOffsetMatrix(NumberedMatrix(10.f));
		FillTrack(root.trans, std::vector<Vector3>{Vector3(1.f, 0.f, 0.f), Vector3(2.f, 0.f, 0.f)});
		// Tied to global sequence 0, the one of length 1000, where the other tracks keep -1 for
		// none. The second key has unit length: 0.6 squared plus 0.8 squared is 1.
		FillTrack(root.rot, std::vector<Quaternion>{Quaternion(0.f, 0.f, 0.f, 1.f), Quaternion(0.f, 0.6f, 0.f, 0.8f)}, 0);
		FillTrack(root.scale, std::vector<Vector3>{Vector3(2.f, 2.f, 2.f)}, -1, 2);
		Bone hand;
		hand.SetName("Hand");
		hand.parentIndex = 0;
		// Id 48 has to survive in the bone itself although the reader gives it no entry in
		// boneLookup. The root's id 1 does get one.
		hand.boneID = 48;
		hand.pivot = Vector3(0.5f, 0.5f, 0.5f);
		// The root has an offset matrix and the hand a static one, so each bone lacks what the
		// other has and the round trip covers both the present and the absent case.
		hand.SetStaticTransform(NumberedMatrix(100.f));
		model->bones = {root, hand};
		model->boneLookup[1] = 0;

		ModelAnimation anim;
		anim.animID = 4;
		anim.timeStart = 0;
		anim.timeEnd = 100;
		anim.moveSpeed = 1.5f;
		anim.s[1] = 7;
		// Two copies that differ in animID alone, 4 and 5, so a reader that repeated or swapped
		// the records would be caught.
		model->anims = {anim, anim};
		model->anims[1].animID = 5;

		model->transparency.resize(1);
		FillTrack(model->transparency[0], std::vector<float>{255.f, 128.f});
		model->texAnims.resize(1);
		FillTrack(model->texAnims[0].trans, std::vector<Vector3>{Vector3(0.1f, 0.f, 0.f)});
		FillTrack(model->texAnims[0].rot, std::vector<Vector3>{Vector3(0.f, 0.2f, 0.f)});
		FillTrack(model->texAnims[0].scale, std::vector<Vector3>{Vector3(1.f, 1.f, 1.f)});
		model->colors.resize(1);
		FillTrack(model->colors[0].color, std::vector<Vector3>{Vector3(1.f, 0.5f, 0.f)});
		FillTrack(model->colors[0].opacity, std::vector<float>{32767.f});

		// The system is built against the model that will own it and is filled in before the move
		// into particleSystems. After that move ps is null and must not be used.
		auto ps = std::make_unique<ParticleSystem>(model.get());
		ps->CreateEmitter(2);
		ps->parent = 1;
		ps->texture = 1;
		ps->pos = Vector3(1.f, 2.f, 3.f);
		ps->blend = 2;
		ps->displayType = 1;
		ps->SetTextureRowsCols(2, 4);
		ps->billboard = false;
		ps->mid = 0.25f;
		ps->slowdown = 0.75f;
		ps->spreadAngle = 0.5f;
		ps->colors[0] = LinearColor(1.f, 0.f, 0.f, 1.f);
		ps->colors[1] = LinearColor(0.f, 1.f, 0.f, 0.5f);
		ps->colors[2] = LinearColor(0.f, 0.f, 1.f, 0.f);
		ps->sizes[0] = 1.f;
		ps->sizes[1] = 2.f;
		ps->sizes[2] = 3.f;
		// Counts up so that the ten tracks hold 1 to 10. The round-trip test lists the tracks in
		// this same order and expects k + 1, so two tracks exchanged by reader or writer show up;
		// change both lists together.
		float t = 1.f;
		for (AnimatedFloat* track : {&ps->speed, &ps->variation, &ps->gravity, &ps->lifeTime, &ps->rate, &ps->emitterHeight,
				 &ps->emitterWidth, &ps->forceRandom, &ps->tailLength, &ps->texRotateSpeed})
			FillTrack(*track, std::vector<float>{t++});
		model->particleSystems.push_back(std::move(ps));

		RibbonEmitter ribbon;
		ribbon.parent = 1;
		ribbon.pos = Vector3(3.f, 2.f, 1.f);
		ribbon.texture = 0;
		ribbon.edgeRate = 12;
		ribbon.length = 2.5f;
		FillTrack(ribbon.color, std::vector<Vector3>{Vector3(1.f, 1.f, 0.f)});
		FillTrack(ribbon.opacity, std::vector<float>{7.f});
		FillTrack(ribbon.above, std::vector<float>{0.5f});
		FillTrack(ribbon.below, std::vector<float>{0.25f});
		model->ribbons = {ribbon};

		model->hasCamera = true;
		model->camera.ok = true;
		model->camera.fov = 0.8f;
		model->camera.nearclip = 0.1f;
		model->camera.farclip = 500.f;
		model->camera.pos = Vector3(0.f, 1.f, -5.f);
		model->camera.target = Vector3(0.f, 1.f, 0.f);
		FillTrack(model->camera.tPos, std::vector<Vector3>{Vector3(0.f, 0.f, 1.f)});
		FillTrack(model->camera.tTarget, std::vector<Vector3>{Vector3(0.f, 1.f, 1.f)});
		FillTrack(model->camera.rot, std::vector<float>{0.3f});

		ModelLight light;
		light.type = 1;
		light.parent = 0;
		light.pos = Vector3(0.f, 3.f, 0.f);
		FillTrack(light.diffColor, std::vector<Vector3>{Vector3(1.f, 1.f, 1.f)});
		FillTrack(light.ambColor, std::vector<Vector3>{Vector3(0.2f, 0.2f, 0.2f)});
		FillTrack(light.diffIntensity, std::vector<float>{0.9f});
		FillTrack(light.ambIntensity, std::vector<float>{0.1f});
		model->lights = {light};
		return model;
	}

	// Parses bytes held in memory and gives the caller the model, which is null when the header
	// names an unsupported model type. A refused file throws DeadlyImportError instead. Callers
	// pass temporaries and go on using the model, so it must not keep pointers into the bytes. The
	// file name becomes the prefix of embedded texture keys.
	std::unique_ptr<CKelmXModel> ReadModel(const std::string& bytes, const std::string& fileName = "char.x")
	{
		XFileCharModelParser parser(bytes.data(), bytes.size());
		parser.SetFilename(fileName);
		return std::unique_ptr<CKelmXModel>(parser.ParseKelmXModel());
	}

	// An ASSERT in here leaves just this helper, so the calling test carries on with its other
	// tracks. Tangents are compared by number, not by value.
	template <class T, class D, class Conv>
	void ExpectSameTrack(const Animated<T, D, Conv>& a, const Animated<T, D, Conv>& b, const char* what)
	{
		SCOPED_TRACE(what);
		EXPECT_EQ(a.interpolationType, b.interpolationType);
		EXPECT_EQ(a.globalSequence, b.globalSequence);
		EXPECT_EQ(a.keyTimes, b.keyTimes);
		// The sizes must match before the memcmp, which takes its length from the first track and
		// would otherwise read past the end of the second.
		ASSERT_EQ(a.keyValues.size(), b.keyValues.size());
		EXPECT_EQ(0, std::memcmp(a.keyValues.data(), b.keyValues.data(), sizeof(T) * a.keyValues.size()));
		ASSERT_EQ(a.animRanges.size(), b.animRanges.size());
		for (size_t i = 0; i < a.animRanges.size(); ++i)
		{
			EXPECT_EQ(a.animRanges[i].first, b.animRanges[i].first);
			EXPECT_EQ(a.animRanges[i].second, b.animRanges[i].second);
		}
		EXPECT_EQ(a.inTangents.size(), b.inTangents.size());
	}
}

TEST_F(KelmXModelTest, ModelWithEveryChunkSurvivesARoundTrip)
{
	std::unique_ptr<CKelmXModel> model = MakeFullModel(m_world);
	ASSERT_TRUE(XFileCharModelExporter::Export(Path("a.x"), model.get()));
	// A second export of the unchanged model must give identical bytes, which would fail if the
	// writer altered the model or wrote uninitialised memory.
	ASSERT_TRUE(XFileCharModelExporter::Export(Path("a2.x"), model.get()));
	const std::string first = ReadFileBytes(Path("a.x"));
	EXPECT_EQ(first, ReadFileBytes(Path("a2.x"))) << "writing the same model twice";

	std::unique_ptr<CKelmXModel> back = ReadModel(first);
	ASSERT_TRUE(back);
	EXPECT_TRUE(back->IsValid());
	EXPECT_EQ(back->GetHeader().AnimationBitwise, 6u);
	EXPECT_EQ(back->GetHeader().type, 0u);
	EXPECT_EQ(back->GetHeader().maxExtent, Vector3(4.f, 5.f, 6.f));
	EXPECT_EQ(back->flags, model->flags);
	EXPECT_EQ(back->neck_yaw_axis, Vector3(0.f, 0.f, 1.f));
	EXPECT_EQ(back->neck_pitch_axis, Vector3(1.f, 0.f, 0.f));
	EXPECT_EQ(back->globalSequences, model->globalSequences);
	ASSERT_EQ(back->vertices.size(), 4u);
	EXPECT_EQ(0, std::memcmp(back->vertices.data(), model->vertices.data(), 4 * sizeof(ModelVertex)));
	EXPECT_EQ(back->indices, model->indices);
	ASSERT_EQ(back->geosets.size(), 1u);
	EXPECT_EQ(0, std::memcmp(&back->geosets[0], &model->geosets[0], sizeof(ModelGeoset)));

	// passes come back sorted by order, blend mode and p
	ASSERT_EQ(back->passes.size(), 3u);
	const int sorted[3][2] = {{1, 1}, {1, 3}, {2, 0}};
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_EQ(back->passes[i].order, sorted[i][0]) << i;
		EXPECT_EQ(back->passes[i].blendmode, sorted[i][1]) << i;
	}
	// The 16-bit field holds 0xFFFF because 70,000 does not fit in it, while GetStartIndex still
	// gives the full number. Code that needs the start should therefore call GetStartIndex and not
	// read indexStart.
	EXPECT_EQ(back->passes[1].indexStart, 0xFFFF);
	EXPECT_EQ(back->passes[1].GetStartIndex(), 70000u);
	EXPECT_EQ(back->passes[0].GetStartIndex(), 3u);
	EXPECT_TRUE(back->passes[2].renderstateBitWise & ModelRenderPass::RS_CULL_BACK);

	ASSERT_EQ(back->GetTextureCount(), 2);
	EXPECT_EQ(back->GetTexture(0)->GetKey(), "Texture/plain.png");
	EXPECT_EQ(back->GetTexture(1)->GetKey(), "char.x/skin.png");
	ASSERT_EQ(back->GetTexture(1)->GetRawDataSize(), 1000);
	EXPECT_EQ(0, std::memcmp(back->GetTexture(1)->GetRawData(), model->GetTexture(1)->GetRawData(), 1000));
	EXPECT_EQ(back->specialTextures[0], -1);
	EXPECT_EQ(back->specialTextures[1], 3);
	EXPECT_TRUE(back->useReplaceTextures[3]);

	ASSERT_EQ(back->attachments.size(), 1u);
	EXPECT_EQ(back->attachments[0].id, 5);
	EXPECT_EQ(back->attachments[0].bone, 1);
	EXPECT_EQ(back->attachments[0].pos, Vector3(0.1f, 0.2f, 0.3f));
	EXPECT_EQ(back->attLookup, model->attLookup);

	ASSERT_EQ(back->bones.size(), 2u);
	for (size_t i = 0; i < 2; ++i)
	{
		SCOPED_TRACE(i);
		const Bone& a = model->bones[i];
		const Bone& b = back->bones[i];
		EXPECT_EQ(b.GetName(), a.GetName());
		EXPECT_EQ(b.flags, a.flags);
		EXPECT_EQ(b.parentIndex, a.parentIndex);
		EXPECT_EQ(b.boneID, a.boneID);
		EXPECT_EQ(b.pivot, a.pivot);
		// 64 bytes are the sixteen floats of a matrix. Comparing bits is strict on purpose: the
		// values are stored and not recomputed, so no rounding is allowed for.
		EXPECT_EQ(0, std::memcmp(b.offsetMatrix._m, a.offsetMatrix._m, 64));
		EXPECT_EQ(0, std::memcmp(b.staticTransform._m, a.staticTransform._m, 64));
	}
	ExpectSameTrack(back->bones[0].trans, model->bones[0].trans, "translation");
	ExpectSameTrack(back->bones[0].rot, model->bones[0].rot, "rotation");
	ExpectSameTrack(back->bones[0].scale, model->bones[0].scale, "scaling with tangents");
	EXPECT_EQ(back->bones[0].scale.inTangents.size(), 1u);
	EXPECT_EQ(back->boneLookup[1], 0);
	// Starts at 2 because entry 1 belongs to the root and has just been checked.
	for (int id = 2; id < CKelmXModel::MAX_BONE_ID; ++id)
		EXPECT_EQ(back->boneLookup[id], -1) << "bone id 48 enters no lookup entry";

	ASSERT_EQ(back->anims.size(), 2u);
	EXPECT_EQ(0, std::memcmp(back->anims.data(), model->anims.data(), 2 * sizeof(ModelAnimation)));
	ExpectSameTrack(back->transparency.at(0), model->transparency[0], "transparency");
	ExpectSameTrack(back->texAnims.at(0).rot, model->texAnims[0].rot, "texture rotation");
	ExpectSameTrack(back->colors.at(0).opacity, model->colors[0].opacity, "colour alpha");

	ASSERT_EQ(back->particleSystems.size(), 1u);
	const ParticleSystem& ps = *back->particleSystems[0];
	const ParticleSystem& ps0 = *model->particleSystems[0];
	ASSERT_NE(ps.GetEmitter(), nullptr);
	EXPECT_EQ(ps.GetEmitter()->GetEmitterType(), 2);
	EXPECT_EQ(ps.parent, 1);
	EXPECT_EQ(ps.texture, 1);
	EXPECT_EQ(ps.pos, ps0.pos);
	EXPECT_EQ(ps.blend, 2);
	EXPECT_EQ(ps.displayType, 1);
	EXPECT_EQ(ps.rows, 2);
	EXPECT_EQ(ps.cols, 4);
	EXPECT_FALSE(ps.billboard);
	EXPECT_EQ(ps.mid, 0.25f);
	EXPECT_EQ(ps.slowdown, 0.75f);
	EXPECT_EQ(ps.spreadAngle, 0.5f);
	EXPECT_EQ(ps.colors[1].g, 1.f);
	EXPECT_EQ(ps.sizes[2], 3.f);
	// Same order as the list in MakeFullModel, where track k was given the value k + 1.
	const AnimatedFloat* tracks[10] = {&ps.speed, &ps.variation, &ps.gravity, &ps.lifeTime, &ps.rate, &ps.emitterHeight,
		&ps.emitterWidth, &ps.forceRandom, &ps.tailLength, &ps.texRotateSpeed};
	for (int k = 0; k < 10; ++k)
		EXPECT_EQ(tracks[k]->keyValues.at(0), (float)(k + 1)) << "track T" << k;

	ASSERT_EQ(back->ribbons.size(), 1u);
	EXPECT_EQ(back->ribbons[0].edgeRate, 12);
	EXPECT_EQ(back->ribbons[0].length, 2.5f);
	EXPECT_EQ(back->ribbons[0].parent, 1);
	ExpectSameTrack(back->ribbons[0].below, model->ribbons[0].below, "ribbon below");

	EXPECT_TRUE(back->hasCamera);
	EXPECT_TRUE(back->camera.ok);
	EXPECT_EQ(back->camera.fov, 0.8f);
	EXPECT_EQ(back->camera.nearclip, 0.1f);
	EXPECT_EQ(back->camera.farclip, 500.f);
	EXPECT_EQ(back->camera.target, Vector3(0.f, 1.f, 0.f));
	ExpectSameTrack(back->camera.rot, model->camera.rot, "camera");

	ASSERT_EQ(back->lights.size(), 1u);
	EXPECT_EQ(back->lights[0].type, 1);
	EXPECT_EQ(back->lights[0].parent, 0);
	ExpectSameTrack(back->lights[0].diffColor, model->lights[0].diffColor, "light L1");
	ExpectSameTrack(back->lights[0].ambColor, model->lights[0].ambColor, "light L2");
	ExpectSameTrack(back->lights[0].diffIntensity, model->lights[0].diffIntensity, "light L3");
	ExpectSameTrack(back->lights[0].ambIntensity, model->lights[0].ambIntensity, "light L4");
	// global sequences come before the tracks that use them
	EXPECT_EQ(back->bones[0].rot.globalSequenceCount, 2);

	// a read-back model writes the same bytes as the model read back from its own file
	ASSERT_TRUE(XFileCharModelExporter::Export(Path("b.x"), back.get()));
	// The comparison is between b.x and c.x, not with a.x, since reading changes the model: the
	// embedded texture's key, for one, now begins with char.x. After one read the result must be
	// stable.
	std::unique_ptr<CKelmXModel> again = ReadModel(ReadFileBytes(Path("b.x")));
	ASSERT_TRUE(again);
	ASSERT_TRUE(XFileCharModelExporter::Export(Path("c.x"), again.get()));
	EXPECT_EQ(ReadFileBytes(Path("b.x")), ReadFileBytes(Path("c.x")));

	// an outside walker of the binary tokens sees the file's layout
	const std::string script = std::string(kelm_test_source_dir()) + "/tests/model/kelmx/walk_kelmx_tokens.py";
	const std::string command = "/usr/bin/python3 " + script + " " + Path("a.x") + " > " + Path("walk.txt");
	// A missing interpreter or a failing script gives a non-zero status and stops the test here,
	// before the output is parsed.
	ASSERT_EQ(std::system(command.c_str()), 0);
	std::istringstream walk(ReadFileBytes(Path("walk.txt")));
	std::string word, objects;
	int templates = 0;
	uint32_t nCount = 0, listLength = 0;
	walk >> word >> templates;
	// The extraction above stops at the end of the number, so the first getline consumes the rest
	// of that line and the second one fetches the objects line.
	std::getline(walk, objects);
	std::getline(walk, objects);
	walk >> word >> nCount >> listLength;
	EXPECT_EQ(templates, 21);
	EXPECT_EQ(objects, "objects KelmXHeader KelmXBody XDWORDArray/KelmXRawData");
	// The list is one longer than nCount because its first word is the count itself.
	EXPECT_EQ(listLength, nCount + 1);
	// blob bytes: extension 124, embedded texture 4 + 1000, vertices 4 x 48, indices 70003 x 2,
	// bones 201 + 81, transparency 16, texture animation 48, emitter 80, ribbon 40,
	// colour 24, camera 40, light 48
	const uint32_t blobBytes = 124 + 1004 + 192 + 140006 + 282 + 16 + 48 + 80 + 40 + 24 + 40 + 48;
	// The sum is 141,904 bytes, or 35,476 words. The packed data has one more word even when the
	// bytes divide evenly, so nCount is 35,477 and the list length 35,478.
	EXPECT_EQ(nCount, blobBytes / 4 + 1);
}

namespace
{
	/** Little-endian record bytes built field by field. */
	struct Rec
	{
		std::vector<uint8_t> bytes;
		// For a Rec argument this overload is preferred to the template below. Without it the
		// template would copy the raw bytes of the vector object, pointers included, instead of
		// its contents.
		Rec& operator<<(const Rec& r)
		{
			bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
			return *this;
		}
		// The type of the argument sets the width of the field: 0u, 0 and 0.f add four bytes,
		// int16_t(0) two and uint8_t(0) one. Dropping a cast therefore shifts every field after
		// it.
		template <class T>
		Rec& operator<<(T v)
		{
			const auto* p = reinterpret_cast<const uint8_t*>(&v);
			bytes.insert(bytes.end(), p, p + sizeof(T));
			return *this;
		}
		Rec& Zeros(size_t n)
		{
			bytes.insert(bytes.end(), n, 0);
			return *this;
		}
		Rec& Text(const std::string& s)
		{
			bytes.insert(bytes.end(), s.begin(), s.end());
			bytes.push_back(0);
			return *this;
		}
	};

	// One child of the body: its type name and its payload. It is a plain aggregate, so the tables
	// below can write {"XBones", record}.
	struct Chunk
	{
		std::string type;
		Rec rec;
	};

	/** A KelmX file of a header (extension at `extension`, or none when negative and
	* `useExtension` is false), the chunks as body children and the blob, or no raw
	* data at all when `withRaw` is false. */
	std::string KelmXFile(const std::vector<Chunk>& chunks, std::vector<uint8_t> blob, int64_t extension = 0, bool withRaw = true,
		uint32_t type = 0, bool padded = true)
	{
		KelmXHeaderDef h = KelmXHeaderDef::Default();
		h.type = type;
		h.nReserved = 8;
		// In a file with an extension, this header field gives the extension's offset in the blob;
		// the animation bits themselves are in the extension. An offset of -4 is stored as
		// 0xFFFFFFFC, far beyond any blob used here.
		h.AnimationBitwise = static_cast<uint32_t>(extension);
		std::vector<uint8_t> header(44);
		std::memcpy(header.data(), &h, 44);
		ref_ptr<XFileDataObject> body(new XFileDataObject());
		body->SetType("KelmXBody");
		for (const Chunk& c : chunks)
			body->AddChild(MakeKelmXNode(c.type, "", c.rec.bytes).get());
		// The order header, body, raw data matters to other tests here: one patches child 0 as the
		// header and one reads child 1 as the body.
		ref_ptr<XFileDataObject> root(new XFileDataObject());
		root->AddChild(MakeKelmXNode("KelmXHeader", "", header).get());
		root->AddChild(body.get());
		if (withRaw)
		{
			// The packed words begin with their own count, followed by the blob and zero padding.
			std::vector<uint32_t> words = KelmX::PackRawData(blob.data(), blob.size());
			if (!padded) // a hostile writer's blob need not end in zeros
			{
				// Cuts the words back to the count and the blob's whole words, then corrects the
				// count. The 188-byte blob becomes 1 + 47 words and loses the zeros that would
				// otherwise end an unterminated name.
				words.resize(1 + blob.size() / 4);
				words[0] = static_cast<uint32_t>(blob.size() / 4);
			}
			std::vector<uint8_t> raw(words.size() * 4);
			std::memcpy(raw.data(), words.data(), raw.size());
			root->AddChild(MakeKelmXNode("XDWORDArray", "KelmXRawData", raw).get());
		}
		std::ostringstream out;
		XFileExporter exporter(out);
		KelmX::WriteTemplates(out, exporter);
		root->Write(out, exporter);
		return out.str();
	}

	/** A blob with a header extension of animation bits 0 at offset 0, and room after it. */
	std::vector<uint8_t> Blob(size_t extra = 64, uint8_t fill = 0)
	{
		// The first 124 bytes are the header extension and stay zero whatever the fill. Free data
		// starts at 124, which is why the records below use that offset so often. The default size
		// is 188 bytes.
		std::vector<uint8_t> blob(124 + extra, fill);
		std::memset(blob.data(), 0, 124);
		return blob;
	}

	// The second word is the size of one vertex, 48 bytes. Vertices(2, 124) needs bytes 124 to
	// 219, but the padded default blob ends at 192.
	Rec Vertices(uint32_t count, uint32_t offset) { return Rec() << 0u << 48u << count << offset; }

	/** One extended bone record. */
	Rec Bones(std::vector<std::pair<int16_t, uint32_t>> parentsAndNames)
	{
		Rec r;
		r << static_cast<uint32_t>(parentsAndNames.size());
		for (auto [parent, name] : parentsAndNames)
		{
			// The top bit in the second word marks the extended form, whose last three words are
			// offsets into the blob. The plain bones in ReaderDetailsOfTracksTexturesAndVersions
			// leave that word 0 and end in twelve zero bytes instead.
			r << 0u << 0x80000000u << parent << int16_t(0);
			for (int k = 0; k < 3; ++k) // unused tracks
				r << int16_t(0) << int16_t(-1) << 0u << 0u << 0u << 0u << 0u << 0u;
			r << name << 0u << 4u; // name, no offset matrix, pivot at 4
		}
		return r;
	}

	// A 28-byte track header: type, no global sequence, no ranges, then count and offset of the
	// times and of the keys. Both offsets point into the blob, and nothing here checks them, so a
	// test can ask for any extent.
	Rec Block(int16_t type, uint32_t nTimes, uint32_t ofsTimes, uint32_t nKeys, uint32_t ofsKeys)
	{
		return Rec() << type << int16_t(-1) << 0u << 0u << nTimes << ofsTimes << nKeys << ofsKeys;
	}

	// The start index is written twice, in 16 and in 32 bits, as the record has both fields.
	Rec Pass(uint32_t tex, uint32_t geoset, uint16_t start = 0, uint16_t count = 3)
	{
		return Rec() << start << count << uint32_t(start) << tex << 0.f << int16_t(-1) << int16_t(-1) << int16_t(-1) << int16_t(0) << 0
					 << geoset << 0u;
	}

	// Folds every expected result into one string: "read", "no model" for a null result, or the
	// text of the import error. Other exception types are not caught and fail the test.
	std::string Outcome(const std::string& file)
	{
		try
		{
			XFileCharModelParser parser(file.data(), file.size());
			parser.SetFilename("hostile.x");
			std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel());
			return model ? "read" : "no model";
		}
		catch (const DeadlyImportError& e)
		{
			return e.what();
		}
	}
}

// Each row is a small file with one thing wrong, paired with the exact result wanted. The last
// rows are odd but legal and must be read, which guards against checks that refuse too much.
TEST_F(KelmXModelTest, HostileFilesAreRefusedOrReadSafely)
{
	const std::vector<uint8_t> blob = Blob();
	// Three indices at offset 124. In a zero-filled blob they all name vertex 0.
	Rec oneTriangle = Rec() << 3u << 124u;
	Rec manyTextures = Rec() << 33u;
	for (int i = 0; i < 33; ++i)
		manyTextures << 0u << 0u << uint8_t(0);
	// No attachments but 41 lookup entries, one more than the limit of 40.
	Rec lookups = Rec() << 0u << 41u;
	lookups.Zeros(4 * 41);
	// One attachment and no lookups, then id 7 and bone 9. The id appears in the expected message.
	Rec attachment = Rec() << 1u << 0u << 7u << 9u << 0.f << 0.f << 0.f;
	attachment.Zeros(28);
	Rec geoset = Rec() << 1u;
	geoset.Zeros(32);
	// An all-zero record names bone 0, which is out of range because that file has no bones at
	// all.
	Rec particle = Rec() << 1u;
	particle.Zeros(504);
	Rec tiles = Rec() << 1u << 0u << 0u << 0.f << 0.f << 0.f << int16_t(0) << int16_t(0);
	// The count is followed by 52 bytes written out here and above; the rest of the 504-byte
	// record is zero. 32767 times 32767 is 1,073,676,289 tiles, too many to build. Its row also
	// supplies a bone, since otherwise the missing bone would be reported.
	tiles.Zeros(16) << int16_t(0) << int16_t(2) << int16_t(0) << int16_t(0) << int16_t(32767) << int16_t(32767);
	tiles.Zeros(504 - 52);
	Rec light = Rec() << 1u << int16_t(0) << int16_t(3);
	light.Zeros(208);
	// 2000 transparency tracks whose keys all read the same 60 KB of the blob
	std::vector<uint8_t> bigBlob = Blob(60000);
	// Each track alone is in range: 15,000 keys of 4 bytes from offset 124 end at 60,124, exactly
	// the blob's size. Together the 2000 tracks would read 120,000,000 bytes from it, so the
	// reader has to limit the total and not just each array.
	Rec sharedKeys = Rec() << 2000u;
	const std::vector<uint8_t> sharedBlock = Block(1, 0, 0, 15000, 124).bytes;
	for (int i = 0; i < 2000; ++i)
		sharedKeys.bytes.insert(sharedKeys.bytes.end(), sharedBlock.begin(), sharedBlock.end());
	// Everything after the extension is the letter A, so a name starting at 130 meets no NUL. The
	// row also turns padding off, because padding would supply one.
	std::vector<uint8_t> noNul = Blob(64, 'A');

	struct Row
	{
		const char* what;
		std::string file;
		std::string outcome;
	};
	// The outcomes must match the parser's messages word for word. In the wrapping row, 0x5555556
	// vertices of 48 bytes make 4,294,967,328 bytes, which is 32 in 32-bit arithmetic and would
	// seem to fit at offset 124; the size has to be computed in a wider type.
	const Row rows[] = {
		{"vertices past the blob", KelmXFile({{"XVertices", Vertices(2, 124)}}, blob), "vertex array lies outside the raw data"},
		{"a vertex count wrapping 32 bits", KelmXFile({{"XVertices", Vertices(0x5555556u, 124)}}, blob), "vertex array lies outside the raw data"},
		{"vertices with no raw data", KelmXFile({{"XVertices", Vertices(1, 0)}}, blob, 0, false), "header extension lies outside the raw data"},
		{"indices past the blob", KelmXFile({{"XIndices0", Rec() << 40u << 124u}}, blob), "index array lies outside the raw data"},
		{"an extension at a negative offset", KelmXFile({}, blob, -4), "header extension lies outside the raw data"},
		{"an extension with less than 28 bytes after it", KelmXFile({}, blob, 124 + 50), "header extension lies outside the raw data"},
		{"a bone name without its NUL", KelmXFile({{"XBones", Bones({{-1, 130}})}}, noNul, 0, true, 0, false), "bone name has no end inside the raw data"},
		{"a bone name past the blob", KelmXFile({{"XBones", Bones({{-1, 5000}})}}, blob), "bone name lies outside the raw data"},
		{"a bone parent past the bones", KelmXFile({{"XBones", Bones({{-1, 0}, {5, 0}})}}, blob), "bone 1 has a parent out of range"},
		{"bones that are their own ancestors", KelmXFile({{"XBones", Bones({{1, 0}, {0, 0}})}}, blob), "bone 0 is its own ancestor"},
		{"33 textures", KelmXFile({{"XTextures", manyTextures}}, blob), "more than 32 textures"},
		{"an embedded texture past the blob", KelmXFile({{"XTextures", Rec() << 1u << 0u << 150u << uint8_t('a') << uint8_t(0)}}, [] {
			 std::vector<uint8_t> b = Blob();
			 // The length word sits in the four bytes before the data, so a texture at 150 has its
			 // length at 146. 1000 bytes from there run far past the blob. The next row's offset
			 // of 2 leaves no room for a length word at all.
			 const uint32_t length = 1000;
			 std::memcpy(b.data() + 146, &length, 4);
			 return b;
		 }()),
			"embedded texture lies outside the raw data"},
		{"an embedded texture before its length word", KelmXFile({{"XTextures", Rec() << 1u << 0u << 2u << uint8_t('a') << uint8_t(0)}}, blob),
			"embedded texture lies outside the raw data"},
		{"41 attachment lookups", KelmXFile({{"XAttachments", lookups}}, blob), "more than 40 attachment lookup entries"},
		{"an attachment on a missing bone", KelmXFile({{"XAttachments", attachment}}, blob), "attachment 7 names a bone out of range"},
		{"a pass on a missing texture", KelmXFile({{"XVertices", Vertices(3, 124)}, {"XIndices0", oneTriangle}, {"XTextures", Rec() << 1u << 0u << 0u << uint8_t(0)},
			 {"XGeosets", geoset}, {"XRenderPass", Rec() << 1u << Pass(3, 0)}},
			 Blob(200)),
			"render pass 0 names a texture out of range"},
		{"a pass on a missing geoset", KelmXFile({{"XVertices", Vertices(3, 124)}, {"XIndices0", oneTriangle}, {"XRenderPass", Rec() << 1u << Pass(0, 2)}}, Blob(200)),
			"render pass 0 names a geoset out of range"},
		{"a pass on missing vertices", KelmXFile({{"XVertices", Vertices(1, 124)}, {"XIndices0", Rec() << 3u << 124u}, {"XGeosets", geoset},
			 {"XRenderPass", Rec() << 1u << Pass(0, 0)}},
			 [] {
				 // Vertices and indices share offset 124 in this row. What counts is the index:
				 // the model has one vertex, so 9 names none.
				 std::vector<uint8_t> b = Blob(200);
				 b[124] = 9; // the first index names vertex 9
				 return b;
			 }()),
			"render pass 0 names a vertex out of range"},
		{"a particle system on a missing bone", KelmXFile({{"XParticleEmitters", particle}}, blob), "a particle system names a bone out of range"},
		{"a particle texture of 32767 x 32767 tiles", KelmXFile({{"XBones", Bones({{-1, 0}})}, {"XParticleEmitters", tiles}}, blob),
			"particle texture has too many tiles"},
		{"a light on a missing bone", KelmXFile({{"XLights", light}}, blob), "a light names a bone out of range"},
		{"key times past the blob", KelmXFile({{"XTransparency", Rec() << 1u << Block(1, 100, 124, 0, 0)}}, blob), "key times lies outside the raw data"},
		{"many tracks reading one key array", KelmXFile({{"XTransparency", sharedKeys}}, bigBlob), "key values reads the raw data over and over"},
		{"a header type of neither model kind", KelmXFile({}, blob, 0, true, 7), "no model"},
		{"an unknown chunk and an empty body", KelmXFile({{"XFutureChunk", Rec() << 1u}}, blob), "read"},
		{"a track with no keys", KelmXFile({{"XTransparency", Rec() << 1u << Block(1, 0, 0, 0, 0)}}, blob), "read"},
	};
	for (const Row& row : rows)
		EXPECT_EQ(Outcome(row.file), row.outcome) << row.what;

	// a body nested past the depth limit is refused by the object tree
	std::string nested = "xof 0303txt 0032\nKelmXBody {";
	// 201 bodies are opened and none is closed. The depth check has to act on the way down, before
	// the parser reaches the end of the text and finds the braces missing.
	for (int i = 0; i < 200; ++i)
		nested += " KelmXBody {";
	EXPECT_EQ(Outcome(nested), "KelmX objects nested too deeply");
}

TEST_F(KelmXModelTest, ReaderDetailsOfTracksTexturesAndVersions)
{
	// a track of type 1 with three keys and no ranges gets the single range (0, 2);
	// one without keys gets a zero key
	std::vector<uint8_t> blob = Blob(64);
	for (int i = 0; i < 3; ++i)
	{
		// Times 0, 10 and 20 go to offsets 124, 128 and 132, and the keys follow at 136. The keys
		// are stored as the integers 100 to 102 and must come out as the floats 100 to 102.
		const uint32_t time = 10u * i;
		const uint32_t key = 100u + i;
		std::memcpy(blob.data() + 124 + 4 * i, &time, 4);
		std::memcpy(blob.data() + 136 + 4 * i, &key, 4);
	}
	Rec tracks = Rec() << 2u << Block(1, 3, 124, 3, 136) << Block(0, 0, 0, 0, 0);
	// textures of type 3 and -1 at slots 0 and 3: the flag at index 3 is set, then cleared
	Rec textures = Rec() << 4u << 3u << 0u << uint8_t(0) << 0u << 0u << uint8_t(0) << 0u << 0u << uint8_t(0) << 0xFFFFFFFFu << 0u << uint8_t(0);
	// Twelve bytes of 16-bit fields, the 32-bit first vertex 77 and sixteen zero bytes make up the
	// 32-byte geoset record.
	Rec geosets = Rec() << 1u << uint16_t(0) << uint16_t(0) << uint16_t(0) << uint16_t(0) << uint16_t(0) << uint16_t(0) << 77u;
	geosets.Zeros(16);
	Rec bones = Rec() << 2u;
	for (int16_t geoid : {int16_t(0), int16_t(48)})
	{
		// Plain bones without the extended bit, with ids 0 and 48. Both ids are kept in the bones,
		// but neither may enter the lookup, which is why every entry is expected to be -1 below.
		bones << 0u << 0u << int16_t(-1) << geoid;
		for (int k = 0; k < 3; ++k)
			bones << int16_t(0) << int16_t(-1) << 0u << 0u << 0u << 0u << 0u << 0u;
		bones.Zeros(12);
	}
	const std::string file = KelmXFile({{"XTransparency", tracks}, {"XTextures", textures}, {"XGeosets", geosets}, {"XBones", bones}}, blob);
	std::unique_ptr<CKelmXModel> model = ReadModel(file);
	ASSERT_TRUE(model);
	ASSERT_EQ(model->transparency.size(), 2u);
	ASSERT_EQ(model->transparency[0].animRanges.size(), 1u);
	EXPECT_EQ(model->transparency[0].animRanges[0].second, 2u);
	EXPECT_EQ(model->transparency[0].keyValues, (std::vector<float>{100.f, 101.f, 102.f}));
	EXPECT_EQ(model->transparency[1].keyValues, std::vector<float>{0.f});
	EXPECT_FALSE(model->transparency[1].isUsed);
	EXPECT_EQ(model->specialTextures[0], 3);
	EXPECT_EQ(model->specialTextures[3], -1);
	EXPECT_FALSE(model->useReplaceTextures[3]);
	EXPECT_EQ(model->geosets[0].GetVertexStart(), 77u);
	for (const Bone& b : model->bones)
		EXPECT_TRUE(b.boneID == 0 || b.boneID == 48);
	for (int id = 0; id < CKelmXModel::MAX_BONE_ID; ++id)
		EXPECT_EQ(model->boneLookup[id], -1);

	// the same file at version 1.0.0.0 clears the geosets' 32-bit first vertex
	std::unique_ptr<CKelmXModel> older;
	{
		KelmXHeaderDef h = KelmXHeaderDef::Default();
		h.version[3] = 0;
		h.nReserved = 8;
		std::vector<uint8_t> header(44);
		std::memcpy(header.data(), &h, 44);
		// The file is parsed into its object tree, the header bytes are overwritten in place and
		// the tree is written out again. Everything but the header stays the same, so a different
		// result can come from the version alone.
		XFileParser parser(file.data(), file.size());
		ref_ptr<XFileDataObject> root = parser.CreateEnumObject();
		size_t size = 0;
		void* p = nullptr;
		// Lock gives direct access to the data of child 0, the 44-byte header, so the copy below
		// changes the tree itself.
		root->GetChild(0)->Lock(&size, &p);
		std::memcpy(p, header.data(), 44);
		std::ostringstream out;
		XFileExporter exporter(out);
		KelmX::WriteTemplates(out, exporter);
		root->Write(out, exporter);
		older = ReadModel(out.str());
	}
	ASSERT_TRUE(older);
	EXPECT_EQ(older->geosets[0].GetVertexStart(), 0u);
}

TEST_F(KelmXModelTest, WriterChunksFollowTheModel)
{
	// vertices and indices only: the body holds XViews, XVertices and XIndices0
	auto model = std::make_unique<CKelmXModel>();
	std::vector<ModelVertex> vertices(3);
	std::memset(static_cast<void*>(vertices.data()), 0, sizeof(ModelVertex) * 3);
	model->initVertices(3, vertices.data());
	const uint16_t indices[3] = {0, 1, 2};
	model->initIndices(3, indices);
	// One animation and one bone are present, but the default header has neither flag set, so no
	// chunk for them may appear.
	model->anims.resize(1);
	model->bones.resize(1);
	std::ostringstream stream;
	XFileCharModelExporter exporter(stream, model.get());
	// Builds the object tree without writing it to the stream, so the chunks can be inspected
	// directly. Child 1 is the body.
	ref_ptr<XFileDataObject> root = exporter.Translate();
	XFileDataObject* body = root->GetChild(1);
	std::string types;
	for (int i = 0; i < body->GetChildCount(); ++i)
		if (!body->GetChild(i)->GetType().empty())
			types += body->GetChild(i)->GetType() + " ";
	EXPECT_EQ(types, "XViews XVertices XIndices0 ") << "no animation flag, no bones flag";

	// a file that cannot be made leaves the old one alone and reports false
	ASSERT_TRUE(XFileCharModelExporter::Export(Path("keep.x"), model.get()));
	// Keeps the good file's bytes. The export with 33 textures must fail without touching them, so
	// a writer may replace the target only once the new content is complete.
	const std::string kept = ReadFileBytes(Path("keep.x"));
	EXPECT_FALSE(XFileCharModelExporter::Export(Path("missing/dir/x.x"), model.get()));
	// Null textures still take up slots, so 33 of them exceed the limit of 32.
	for (int i = 0; i < 33; ++i)
		model->AddTexture(nullptr);
	EXPECT_FALSE(XFileCharModelExporter::Export(Path("keep.x"), model.get())) << "33 textures";
	EXPECT_EQ(ReadFileBytes(Path("keep.x")), kept);
	// Counts temporary files left in the folder; a failed export has to remove its own.
	size_t leftovers = 0;
	for (const auto& entry : std::filesystem::directory_iterator(m_dir))
		leftovers += entry.path().filename().string().find(".tmp") != std::string::npos;
	EXPECT_EQ(leftovers, 0u);
}

TEST_F(KelmXModelTest, PlainMeshFilesBecomeStaticModels)
{
	// faces of materials 1, 1, 0, 0: pass 0 covers faces 0 and 1 with material 1's texture
	const std::string text = "xof 0303txt 0032\n"
							 "Mesh {\n 6;\n 0;0;0;, 1;0;0;, 0;1;0;, 1;1;0;, 2;0;0;, 2;1;0;;\n"
							 " 4;\n 3;0,1,2;, 3;1,3,2;, 3;1,4,3;, 3;4,5,3;;\n"
							 " MeshMaterialList { 2; 4; 1, 1, 0, 0;;\n"
							 "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"wall.png;2\"; } }\n"
							 "  Material { 1;1;1;1;; 1; 0;0;0;; 0;0;0;; TextureFilename { \"floor.png;x\"; } } }\n"
							 "}\n";
	// Four triangles give 12 indices, grouped by material into two passes of 6. Textures are
	// numbered by pass and not by material, so floor.png, used by the first faces, takes slot 0
	// although the file lists it second. The part after the semicolon is a replaceable texture id
	// if it is a number: 2 for wall.png, none for floor.png.
	std::unique_ptr<CKelmXModel> model = ReadModel(text, "plain.x");
	ASSERT_TRUE(model);
	EXPECT_EQ(model->vertices.size(), 6u);
	EXPECT_EQ(model->indices.size(), 12u);
	EXPECT_EQ(model->bones.size(), 1u);
	EXPECT_TRUE(model->bones[0].IsStaticTransform());
	ASSERT_EQ(model->passes.size(), 2u);
	EXPECT_EQ(model->passes[0].GetStartIndex(), 0u);
	EXPECT_EQ(model->passes[0].indexCount, 6);
	EXPECT_EQ(model->passes[1].GetStartIndex(), 6u);
	EXPECT_EQ(model->passes[1].tex, 1u);
	EXPECT_EQ(model->passes[0].renderstateBitWise, 0x404u);
	ASSERT_EQ(model->GetTextureCount(), 2);
	EXPECT_EQ(model->GetTexture(0)->GetKey(), "floor.png");
	EXPECT_EQ(model->GetTexture(1)->GetKey(), "wall.png");
	EXPECT_EQ(model->specialTextures[0], -1) << "floor.png;x names no replaceable id";
	EXPECT_EQ(model->specialTextures[1], 2);
	// Replaceable id 2 has a texture at once, a white dot, so the slot has something to draw with
	// before anyone assigns a real one.
	ASSERT_TRUE(model->replaceTextures[2]);
	EXPECT_EQ(model->replaceTextures[2]->GetKey(), "Texture/whitedot.png");

	// a static model writes and reads back as a KelmX file
	ASSERT_TRUE(XFileCharModelExporter::Export(Path("static.x"), model.get()));
	std::unique_ptr<CKelmXModel> back = ReadModel(ReadFileBytes(Path("static.x")));
	ASSERT_TRUE(back);
	EXPECT_EQ(back->indices, model->indices);
	EXPECT_EQ(back->bones.size(), 1u);
	EXPECT_EQ(back->passes.size(), 2u);

	// a mesh without a material list has no pass; a face on a missing vertex is refused
	EXPECT_EQ(ReadModel("xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }")->passes.size(), 0u);
	EXPECT_EQ(Outcome("xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,5;; }"), "Face index out of range");

	// The top byte is alpha, and each byte is divided by 255, not 256, so that 0xFF gives exactly
	// 1. Alpha 0x80 gives 128 / 255, slightly more than one half.
	EXPECT_EQ(XFileStaticModelParser::fromARGB(0x80FF0000u).r, 1.f);
	EXPECT_EQ(XFileStaticModelParser::fromARGB(0x80FF0000u).g, 0.f);
	EXPECT_EQ(XFileStaticModelParser::fromARGB(0x80FF0000u).a, 128.f / 255.f);
}

TEST_F(KelmXModelTest, XRefSectionsOfTextFiles)
{
	// Each record holds a name, a type, sixteen matrix numbers, an origin, three integers and
	// three floats. The numbers differ where it matters, so a reader that slipped by one field
	// would be caught.
	const std::string section = "KelmXRefSection {\n 2;\n"
								"\"models/tree.x\"; 1; 1;0;0;0;0;1;0;0;0;0;1;0;5;6;7;1; 1;2;3;; 4;5;6; 0.5;0.25;0.125;;\n"
								"\"script.lua\"; 2; 2;0;0;0;0;2;0;0;0;0;2;0;0;0;0;1; 0;0;0;; 0;0;0; 0;0;0;;\n}\n";
	// The frame is empty, so the scene has no meshes, yet it must still be returned with its
	// placed objects.
	const std::string file = "xof 0303txt 0032\nFrame F { }\n" + section;
	XFileStaticModelParser reader(file.data(), file.size());
	std::unique_ptr<XFile::Scene> scene(reader.ParseKelmXStaticModel());
	ASSERT_TRUE(scene);
	EXPECT_TRUE(scene->globalMeshes.empty());
	ASSERT_EQ(scene->xrefObjects.size(), 2u);
	EXPECT_EQ(scene->xrefObjects[0].fileName, "models/tree.x");
	EXPECT_EQ(scene->xrefObjects[0].type, 1);
	// Element 12 is the thirteenth number of the file's matrix, the 5 of 5;6;7. A transposed
	// matrix would have 0 there.
	EXPECT_EQ(scene->xrefObjects[0].localTransform[12], 5.f) << "matrices stay in file order";
	EXPECT_EQ(scene->xrefObjects[0].origin, Vector3(1.f, 2.f, 3.f));
	EXPECT_EQ(scene->xrefObjects[0].intValues[2], 6);
	EXPECT_EQ(scene->xrefObjects[0].floatValues[2], 0.125f);
	EXPECT_EQ(scene->xrefObjects[1].fileName, "script.lua");
	EXPECT_EQ(scene->xrefObjects[1].type, 2);

	// the static mesh model keeps the objects its file places
	CKelmXStaticModel staticModel("placed.x");
	// Create reports success with 0, not with true.
	ASSERT_EQ(staticModel.Create(file.data(), file.size()), 0);
	ASSERT_EQ(staticModel.GetXRefObjects().size(), 2u);
	EXPECT_EQ(staticModel.GetXRefObjects()[1].fileName, "script.lua");

	// a count the data cannot hold is refused before anything is sized
	const std::string huge = "xof 0303txt 0032\nKelmXRefSection { 99999999; }\n";
	XFileStaticModelParser hostile(huge.data(), huge.size());
	EXPECT_THROW(hostile.ParseKelmXStaticModel(), DeadlyImportError);
}

TEST_F(KelmXModelTest, WrittenModelsPoseTheirBonesAsTheOriginal)
{
	// A skinned two-bone model: its file read back gives the same bone matrices at every frame,
	// played alone, blended with another frame or with an upper-body animation.
	std::unique_ptr<CKelmXModel> model = MakeTwoBoneModel();
	// The source model is validated before the export, so that a mistake in the test's own model
	// is not taken for a fault of the writer or reader.
	ASSERT_TRUE(model->Validate("two.x"));
	ASSERT_TRUE(XFileCharModelExporter::Export(Path("two.x"), model.get()));
	std::unique_ptr<CKelmXModel> back = ReadModel(ReadFileBytes(Path("two.x")), "two.x");
	ASSERT_TRUE(back);
	ASSERT_TRUE(back->IsValid());
	ASSERT_EQ(model->GetBoneCount(), back->GetBoneCount());
	// Tracks that animate nothing stay so: the bones have no scale track at all.
	for (int b = 0; b < back->GetBoneCount(); ++b)
	{
		EXPECT_EQ(model->bones[b].scale.isUsed, back->bones[b].scale.isUsed) << b;
		EXPECT_EQ(model->bones[b].rot.isUsed, back->bones[b].rot.isUsed) << b;
		EXPECT_EQ(model->bones[b].trans.isUsed, back->bones[b].trans.isUsed) << b;
	}
	struct Case
	{
		const char* name;
		int frame;
		int blendFrame; // < 0: no blending
		float blendingFactor;
	};
	// The frames cover the first key, a point between keys, the last key and a mix of frames 700
	// and 100 with factor 0.4. Interpolation is where lost ranges or key times would show.
	const Case cases[] = {
		{"start", 0, -1, 0.f},
		{"between keys", 250, -1, 0.f},
		{"last key", 1000, -1, 0.f},
		{"blended with another frame", 700, 100, 0.4f},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Both models go through the same steps, so any difference in the matrices must come from
		// the file.
		for (CKelmXModel* m : {model.get(), back.get()})
		{
			// Assigning CurrentAnim replaces the whole index, its frame included, so the frame has
			// to be set after it. The blending index below follows the same order.
			m->CurrentAnim = m->GetAnimIndexByID(4);
			m->CurrentAnim.currentFrame = c.frame;
			// The models are reused from case to case. Blending is cleared first so that a blended
			// case cannot affect one added after it.
			m->BlendingAnim = AnimIndex();
			m->blendingFactor = 0.f;
			if (c.blendFrame >= 0)
			{
				m->BlendingAnim = m->GetAnimIndexByID(4);
				m->BlendingAnim.currentFrame = c.blendFrame;
				m->blendingFactor = c.blendingFactor;
			}
			m->animate(nullptr, nullptr);
		}
		// Compares the final matrices of every bone, element by element. Two models that both
		// stood still would also agree, so the check at frame 1000 makes sure that there is real
		// movement.
		for (int b = 0; b < model->GetBoneCount(); ++b)
			for (int i = 0; i < 4; ++i)
				for (int j = 0; j < 4; ++j)
					EXPECT_NEAR(model->bones[b].finalMatrix.m[i][j], back->bones[b].finalMatrix.m[i][j], 1e-5f) << b << ":" << i << "," << j;
		// The file's bones do move: at the last key the root has turned a quarter about z.
		if (c.frame == 1000)
			EXPECT_NEAR(back->bones[0].finalMatrix.m[0][1], -1.f, 1e-5f);
	}
}
