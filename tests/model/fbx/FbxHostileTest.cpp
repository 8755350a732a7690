// Hostile import rows: each a small file that python3 writes, and what the
// whole import (scanner, importer, conversion) must give: refused with its
// line, or read safely. The sanitizer builds run the same rows.
#include "model/fbx/FBXParser.h"
#include "model/static/KelmXStaticModel.h"

#include "../../assets/ModelTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace KelmEngine;
using KelmTest::LogWatch;

namespace
{
	class FbxHostile : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite()
		{
			// The process id keeps test processes that run at the same time from writing into, or
			// deleting, each other's directory.
			s_dir = std::filesystem::temp_directory_path().string() + "/kelm_fbx_hostile_" + std::to_string(::getpid());
			const std::string script = std::string(KELM_SOURCE_DIR) + "/tests/model/fbx/make_hostile_files.py";
			// The single quotes keep paths with spaces in one piece for the shell. Any exit status
			// other than 0 fails the suite here, before a test reads half-written files.
			ASSERT_EQ(0, std::system(("/usr/bin/python3 '" + script + "' '" + s_dir + "'").c_str()));
		}
		static void TearDownTestSuite() { std::filesystem::remove_all(s_dir); }

		static std::string Read(const std::string& name)
		{
			// A file that cannot be opened gives an empty string, not an error, so callers that
			// depend on the content check for that themselves.
			std::ifstream in(s_dir + "/" + name, std::ios::binary);
			std::ostringstream out;
			out << in.rdbuf();
			return out.str();
		}

		// Set once in SetUpTestSuite and shared by all tests of the suite, which only read from
		// the directory.
		static std::string s_dir;
	};
	std::string FbxHostile::s_dir;

	enum class Outcome
	{
		Refused, // no model, the line in the log
		Model,   // a model, the line (if any) in the log
	};

	struct Row
	{
		const char* file;
		const char* hint;
		Outcome outcome;
		// Text that the log must contain; an empty string means the log is not checked for this
		// row.
		const char* line;
		int animations; // -1: not checked
	};
}

TEST_F(FbxHostile, EachRowIsRefusedWithItsLineOrReadSafely)
{
	// Many of the expected lines begin with "': '", the end of a quoted name and the start of a
	// quoted message, so the text has to be the whole start of the message and not a phrase
	// somewhere inside it.
	const Row rows[] = {
		{"cycle.fbx", "fbx", Outcome::Refused, "': 'node links form a cycle'", -1},
		{"cycle_kinds.fbx", "fbx", Outcome::Refused, "': 'node links form a cycle'", -1},
		{"cycle_after_key.fbx", "fbx", Outcome::Refused, "': 'node links form a cycle'", -1},
		{"chain.fbx", "fbx", Outcome::Refused, "': 'node tree is deeper than 1000 levels'", -1},
		{"deep_scopes.fbx", "fbx", Outcome::Refused, "': 'scopes nested deeper than 1000 levels'", -1},
		{"ladder.fbx", "fbx", Outcome::Refused, "': 'node tree has more than 100000 nodes'", -1},
		{"ladder.gltf", "gltf", Outcome::Refused, "': 'node tree has more than 100000 nodes'", -1},
		{"huge_child.gltf", "gltf", Outcome::Model, "", 0},
		{"repeated.fbx", "fbx", Outcome::Refused, "is its own ancestor", -1},
		{"rate_zero.fbx", "fbx", Outcome::Model, "an animation without a usable frame rate or duration is skipped", 0},
		{"rate_huge.fbx", "fbx", Outcome::Model, "an animation without a usable frame rate or duration is skipped", 0},
		{"far_key.fbx", "fbx", Outcome::Model, "an animation longer than 10000 seconds is cut after 1000 pieces", 1000},
		{"cluster.fbx", "fbx", Outcome::Refused, "': 'a skin cluster names a vertex its mesh does not have'", -1},
		{"cluster_after_brace.fbx", "fbx", Outcome::Refused, "': 'a skin cluster names a vertex its mesh does not have'", -1},
		{"cluster_after_open_brace.fbx", "fbx", Outcome::Refused, "': 'a skin cluster names a vertex its mesh does not have'", -1},
		{"cluster_after_key.fbx", "fbx", Outcome::Refused, "': 'a skin cluster names a vertex its mesh does not have'", -1},
		{"cluster_ok.fbx", "fbx", Outcome::Model, "", -1},
		{"cluster_ok_after_key.fbx", "fbx", Outcome::Model, "", -1},
		{"cluster_ok_after_open_brace.fbx", "fbx", Outcome::Model, "", -1},
		{"lua_loop.fbx", "fbx", Outcome::Model, "Error parsing: {} while true do end --}.", -1},
		{"external.gltf", "gltf", Outcome::Refused, "could not open referenced file", -1},
		{"external_up.gltf", "gltf", Outcome::Refused, "could not open referenced file", -1},
		{"scheme.gltf", "gltf", Outcome::Refused, "could not open referenced file", -1},
		{"beside.gltf", "gltf", Outcome::Model, "", 0},
		{"below.gltf", "gltf", Outcome::Model, "", 0},
		{"binary.fbx", "fbx", Outcome::Model, "", 0},
		{"inline.gltf", "gltf", Outcome::Model, "", 0},
		{"inline.glb", "glb", Outcome::Model, "", 0},
		{"oversized.glb", "glb", Outcome::Refused, "': 'a chunk runs past the end of the file'", -1},
		{"long_header.glb", "glb", Outcome::Refused, "': 'the file is shorter than its header says'", -1},
		{"truncated.fbx", "fbx", Outcome::Refused, "truncated.fbx': 'FBX-Tokenize", -1},
		{"layer_without_index.fbx", "fbx", Outcome::Refused, "': 'a geometry layer has no index'", -1},
		{"layer_without_index_next_line.fbx", "fbx", Outcome::Refused, "': 'a geometry layer has no index'", -1},
		{"layer_without_index_or_block.fbx", "fbx", Outcome::Refused, "': 'a geometry layer has no index'", -1},
		{"layer_without_index_binary.fbx", "fbx", Outcome::Refused, "': 'a geometry layer has no index'", -1},
		{"layer_binary.fbx", "fbx", Outcome::Model, "", 0},
		{"huge_array.fbx", "fbx", Outcome::Refused, "huge_array.fbx': 'an array declares more values than the file holds'", -1},
		{"huge_array_binary.fbx", "fbx", Outcome::Refused, "huge_array_binary.fbx': 'an array declares more values than the file holds'", -1},
		{"huge_inflated_array_binary.fbx", "fbx", Outcome::Refused, "': 'an array declares more values than the file holds'", -1},
		{"deflated_binary.fbx", "fbx", Outcome::Model, "", 0},
		{"record_end_in_header.fbx", "fbx", Outcome::Refused, "record_end_in_header.fbx': '", -1},
		{"other_format.gltf", "gltf", Outcome::Refused, "other_format.gltf': 'No suitable reader found", -1},
	};
	for (const Row& row : rows)
	{
		SCOPED_TRACE(row.file);
		const std::string bytes = Read(row.file);
		// Without this a file the script failed to write would be refused as empty, and a row
		// expecting a refusal could go wrong for an unrelated reason.
		ASSERT_FALSE(bytes.empty());
		// The parser gets the full path although the bytes are passed separately, because rows
		// such as beside.gltf refer to other files relative to it.
		FBXParser parser(s_dir + "/" + row.file);
		LogWatch log;
		std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel(bytes.data(), (int)bytes.size(), row.hint));
		// The text is copied before the static import below runs, so the lines searched for can
		// only come from the model import.
		const std::string text = log.Text();
		// Comparing the two truth values covers both directions: a refused row must give no model,
		// and a model row must give one.
		EXPECT_EQ(row.outcome == Outcome::Model, model != nullptr);
		if (*row.line)
			EXPECT_NE(std::string::npos, text.find(row.line)) << text;
		if (model && row.animations >= 0)
			EXPECT_EQ(row.animations, model->GetAnimationCount());
		if (model)
		{
			EXPECT_TRUE(model->IsValid());
			// Every accepted row holds a single triangle, so any other count means that geometry
			// was lost or read twice.
			EXPECT_EQ(3, model->GetVertexCount());
		}

		// the static path reads the same bytes through the same scanner and importer
		FBXParser staticParser(s_dir + "/" + row.file);
		std::unique_ptr<XFile::Scene> scene(staticParser.ParseFBXFile(bytes.data(), (int)bytes.size()));
		// This file is refused because a bone is its own ancestor, which is a matter of the
		// skeleton. The static result is therefore left open for it: either no scene or one with
		// meshes passes.
		const bool skeletonOnly = std::string(row.file) == "repeated.fbx";
		if (std::string(row.hint) != "fbx")
			continue; // the static path reads FBX only
		if (row.outcome == Outcome::Refused && !skeletonOnly)
			EXPECT_FALSE(scene);
		// Rows that expect a model are not required to give a static scene, but a scene that is
		// returned must not be empty.
		if (scene)
			EXPECT_FALSE(scene->globalMeshes.empty());
	}
}

TEST_F(FbxHostile, ReferenceAnimationFileGivesSkeletonAndAnimations)
{
	// hero_RAF(walk).fbx takes bones and animations from walk.fbx beside it
	const std::string walk = Read("walk.fbx");
	// The bytes handed over are those of walk.fbx; what makes the parser look for a reference is
	// the name in parentheses in its own path.
	FBXParser parser(s_dir + "/hero_RAF(walk).fbx");
	std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel(walk.data(), (int)walk.size(), "fbx"));
	ASSERT_TRUE(model);
	EXPECT_EQ(1u, model->GetHeader().AnimationBitwise);
	EXPECT_EQ(1, model->GetAnimationCount());
	// Bone indices belong to the parser that built the model, so the name has to be looked up in
	// that same parser.
	const Bone& body = model->bones[parser.CreateGetBoneIndex("body")];
	EXPECT_TRUE(body.trans.isUsed) << "the walk's track on the body";

	// a reference that cannot be read: the model comes from this file's nodes alone
	FBXParser lonely(s_dir + "/hero_RAF(missing.fbx");
	LogWatch log;
	std::unique_ptr<CKelmXModel> alone(lonely.ParseKelmXModel(walk.data(), (int)walk.size(), "fbx"));
	ASSERT_TRUE(alone);
	// The bytes do hold the walk animation, as the first half shows, so a count of zero proves
	// that the file's own animations are not used in place of the missing reference.
	EXPECT_EQ(0, alone->GetAnimationCount());
	EXPECT_NE(std::string::npos, log.Text().find("warn: unable to open file " + s_dir + "/missing.fbx.fbx"));
}

TEST_F(FbxHostile, StaticModelsReadFbxNames)
{
	struct Case
	{
		const char* file;
		bool created;
	};
	for (const Case& c : {Case{"binary.fbx", true}, Case{"cluster_ok.fbx", true}, Case{"cycle.fbx", false}, Case{"truncated.fbx", false}})
	{
		const std::string bytes = Read(c.file);
		CKelmXStaticModel model(s_dir + "/" + c.file);
		// Create returns 0 on success, so the comparison turns its result into the same truth
		// value as the created column.
		EXPECT_EQ(c.created, model.Create(bytes.data(), bytes.size()) == 0) << c.file;
		if (c.created)
			EXPECT_EQ(3u, model.GetVertices().size()) << c.file;
	}
}
