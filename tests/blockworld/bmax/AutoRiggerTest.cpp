/*
 * Tests automatic rigging on two levels. AutoRig::Run is called directly with models in memory to
 * check its outcomes: a matched template, the fallback to the default template, and the failures.
 * CAutoRigger is then driven as scripts use it, with templates, target and output set first,
 * AutoRigModel starting a background task, and the result arriving as a callback text. That text
 * is delivered while the main thread processes the async loader's work items, so the task tests
 * keep pumping them until IsRunning turns false. A figure built of blocks serves as both the
 * target and the mesh of the template.
 */
#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "blockworld/bmax/AutoRigger.h"
#include "character/animation/Bone.h"
#include "core/ScriptCallback.h"
#include "util/Logger.h"

#include <atomic>
#include <set>

using namespace BMaxTest;

namespace
{
	/** Keeps the texts queued for scripts. */
	class CapturedActivations : public IScriptActivator
	{
	public:
		// Construction makes this object the process-wide activator and destruction clears it, so
		// it must be alive whenever a callback can fire. Two instances at once would unseat each
		// other.
		CapturedActivations() { IScriptActivator::SetActivator(this); }
		~CapturedActivations() override { IScriptActivator::SetActivator(nullptr); }
		int ActivateAsync(const std::string& file, const char* code, int length) override
		{
			// Stored as the file, a bar and the code, so a check can search one string for the
			// message. The code is bounded by its length, and a null code goes with length 0.
			texts.push_back(file + "|" + std::string(code ? code : "", (size_t)length));
			return 0;
		}
		// Immediate calls are recorded like queued ones, so a test sees the callback whichever way
		// it is sent.
		int ActivateLocalNow(const std::string& file, const char* code, int length) override { return ActivateAsync(file, code, length); }
		std::vector<std::string> texts;
	};

	class AutoRiggerTest : public ::testing::Test
	{
	protected:
		std::unique_ptr<CKelmXModel> Blocks(const std::vector<BlockRow>& blocks) { return Checked(Parse(Xml(blocks), false)->ParseKelmXModel()); }
		static RigModelInput Input(const std::string& key, const CKelmXModel* model)
		{
			// The loader captures a plain pointer, so the model must outlive the input. A null
			// model stands for a load that failed.
			return {key, [model]() { return model; }};
		}
		/** A template with two bones and an animation over the given mesh. */
		static std::unique_ptr<CKelmXModel> TemplateOf(const CKelmXModel& mesh)
		{
			// Bones and animation go onto a copy, which leaves the given mesh without a skeleton.
			auto model = AutoRig::CopyModel(mesh);
			Bone root, child;
			root.SetName("Root");
			child.SetName("Child");
			child.parentIndex = 0;
			child.pivot = Vector3(0, 1, 0);
			model->bones = {root, child};
			ModelAnimation walk;
			walk.animID = 4;
			model->anims = {walk};
			return model;
		}

		TestWorld m_world;
	};

	TEST_F(AutoRiggerTest, CallbackMessageQuotesItsTexts)
	{
		// The message is a script assignment with single-quoted texts, so quotes and backslashes
		// gain a backslash and a line break becomes \n. The name a'b\c.x is sent as a'b\c.x with a
		// backslash before the quote and a second one before the existing backslash.
		EXPECT_EQ(AutoRig::CallbackMessage(1, "a'b\\c.x", "x\ny"), "msg={count=1,filenames='a\\'b\\\\c.x',msg='x\\ny'};");
		EXPECT_EQ(AutoRig::CallbackMessage(0, "", "Thread busy!"), "msg={count=0,filenames='',msg='Thread busy!'};");
	}

	TEST_F(AutoRiggerTest, OutcomesWithoutEmbedding)
	{
		auto target = Blocks({{0, 0, 0, kRed, 0}, {4, 0, 0, kRed, 0}}); // two blocks apart
		auto templ = TemplateOf(*Blocks({{0, 0, 0, kRed, 0}, {0, 1, 0, kRed, 0}}));
		const RigModelInput targetInput = Input("target.bmax", target.get());
		const RigModelInput failed = Input("broken.x", nullptr);

		// The target here is valid, so the message can come just from the empty template list. The
		// next call turns this round, with a good template and a target that loads as null.
		RigOutcome none = AutoRig::Run({}, &targetInput, "");
		EXPECT_EQ(none.count, 0);
		EXPECT_EQ(none.msg, "empty model templates");
		RigOutcome broken = AutoRig::Run({Input("t.x", templ.get())}, &failed, "");
		EXPECT_EQ(broken.msg, "target load failed");

		// not one connected piece: the default template binds every vertex to bone 0
		RigOutcome fallback = AutoRig::Run({Input(AutoRig::DefaultTemplate, templ.get())}, &targetInput, "out.x");
		// Falling back still counts as a success: count is 1, the output name is reported, and msg
		// says "default" in place of a template name.
		EXPECT_EQ(fallback.count, 1);
		EXPECT_EQ(fallback.filenames, "out.x");
		EXPECT_EQ(fallback.msg, "default");
		ASSERT_NE(fallback.rigged, nullptr);
		EXPECT_EQ(fallback.rigged->GetBoneCount(), 2);
		EXPECT_EQ(fallback.rigged->GetAnimationCount(), 1);
		for (const ModelVertex& v : fallback.rigged->vertices)
			EXPECT_EQ(v.bones[0], 0);
		EXPECT_EQ(target->GetBoneCount(), 0); // the shown model is not touched

		// the default template missing from the list: nothing is bound or written
		RigOutcome missing = AutoRig::Run({Input("other.x", templ.get())}, &targetInput, "out.x");
		EXPECT_EQ(missing.count, 0);
		EXPECT_EQ(missing.msg, "default template missing");
		EXPECT_EQ(missing.rigged, nullptr);
	}

	TEST_F(AutoRiggerTest, ObjectReportsThroughItsCallback)
	{
		CapturedActivations activations;
		ref_ptr<CAutoRigger> rigger(new CAutoRigger());
		rigger->AutoRigModel(); // no callback yet: nothing queued
		EXPECT_TRUE(activations.texts.empty());
		rigger->AddScriptCallback(CAutoRigger::CallbackEvent, "(gl)script/rigged.lua;done()");
		EXPECT_EQ(rigger->GetCallbackText(), "(gl)script/rigged.lua;done()");
		rigger->AutoRigModel();
		// The text is there as soon as AutoRigModel returns. With no templates the failure is
		// reported directly, without a task to wait for.
		ASSERT_EQ(activations.texts.size(), 1u);
		EXPECT_NE(activations.texts[0].find("msg={count=0,filenames='',msg='empty model templates'};"), std::string::npos);
		EXPECT_FALSE(rigger->IsRunning());
		// Removing a name that was not added is harmless and leaves the list empty.
		rigger->RemoveModelTemplate("not there.x");
		EXPECT_EQ(rigger->GetTemplateCount(), 0u);
	}
}

namespace
{
	/** A humanoid of blocks: legs, torso, arms stretched sideways and a head. */
	std::vector<BlockRow> Humanoid()
	{
		// Legs stand at x 0 and 2 for y 0 to 3, the torso fills x 0 to 2 for y 4 to 7, the arms
		// reach x -3 and 5 at y 7, and the head is at y 8 and 9. Each part touches the next, so
		// the 28 blocks form the one connected piece that embedding needs.
		std::vector<BlockRow> blocks;
		for (int y = 0; y < 4; ++y)
		{
			blocks.push_back({0, y, 0, kBlue, 0});
			blocks.push_back({2, y, 0, kBlue, 0});
		}
		for (int y = 4; y < 8; ++y)
			for (int x = 0; x < 3; ++x)
				blocks.push_back({x, y, 0, kRed, 0});
		for (int x = 1; x <= 3; ++x)
		{
			blocks.push_back({-x, 7, 0, kRed, 0});
			blocks.push_back({2 + x, 7, 0, kRed, 0});
		}
		blocks.push_back({1, 8, 0, kRed, 0});
		blocks.push_back({1, 9, 0, kRed, 0});
		return blocks;
	}

	/** The humanoid figure with a skeleton of eleven bones at its joints and a walk. */
	std::unique_ptr<CKelmXModel> HumanoidTemplate(BMaxParser& parser, const CKelmXModel& figure)
	{
		// The parser must be the one that produced the figure: its scale and centre place the
		// joints in the same space as the mesh.
		auto templ = AutoRig::CopyModel(figure);
		const float s = parser.GetScale();
		const Vector3 c = parser.GetCenterPos();
		// Turns a block position into the centre of that block in model space. Adding 3 makes the
		// leftmost hand, x -3, count from 0, and 0.5 moves from the block's corner to its middle.
		// Hips at (1, 4) become x (4.5 - c.x) * s and y 4.5 * s; height is not centred.
		auto at = [&](int x, int y) { return Vector3(((float)(x + 3) - c.x + 0.5f) * s, ((float)y + 0.5f) * s, (0.5f - c.z) * s); };
		const struct
		{
			const char* name;
			// parent is the row number of the parent joint and -1 marks the root. Parents come
			// before their children: LeftFoot names row 3, LeftUpLeg.
			int x, y, parent;
		} joints[] = {
			{"Hips", 1, 4, -1}, {"Spine", 1, 6, 0}, {"Head", 1, 9, 1}, {"LeftUpLeg", 2, 3, 0}, {"LeftFoot", 2, 0, 3}, {"RightUpLeg", 0, 3, 0},
			{"RightFoot", 0, 0, 5}, {"LeftArm", 3, 7, 1}, {"LeftHand", 5, 7, 7}, {"RightArm", -1, 7, 1}, {"RightHand", -3, 7, 9},
		};
		// Starting from an empty list keeps each bone's index equal to its row, which the parent
		// numbers depend on.
		templ->bones.clear();
		for (const auto& j : joints)
		{
			Bone b;
			b.SetName(j.name);
			b.parentIndex = j.parent;
			b.pivot = at(j.x, j.y);
			templ->bones.push_back(b);
		}
		ModelAnimation walk;
		walk.animID = 4;
		walk.moveSpeed = 2.f;
		templ->anims = {walk};
		return templ;
	}

	TEST_F(AutoRiggerTest, RigsABlockHumanoidWithATemplate)
	{
		auto parser = Parse(Xml(Humanoid()), false);
		auto target = Checked(parser->ParseKelmXModel());
		// the template: the same figure with a skeleton at its joints
		auto templ = HumanoidTemplate(*parser, *target);
		const RigModelInput targetInput = Input("humanoid.bmax", target.get());
		// templates come in file-name order, as the object keeps them
		RigOutcome outcome = AutoRig::Run({Input("a_template.x", templ.get()), Input(AutoRig::DefaultTemplate, templ.get())}, &targetInput, "out.x");
		EXPECT_EQ(outcome.count, 1);
		EXPECT_EQ(outcome.msg, "a_template.x"); // equal scores: the name that sorts first
		ASSERT_NE(outcome.rigged, nullptr);
		EXPECT_EQ(outcome.rigged->GetBoneCount(), 11);
		EXPECT_EQ(outcome.rigged->GetAnimationCount(), 1);
		EXPECT_TRUE(outcome.rigged->Validate("rigged humanoid"));
		// Collects the first bone of each vertex. More than three different bones shows that the
		// skin was spread over the skeleton, unlike the fallback, which puts every vertex on bone
		// 0.
		std::set<int> used;
		for (const ModelVertex& v : outcome.rigged->vertices)
		{
			EXPECT_LT(v.bones[0], 11);
			used.insert(v.bones[0]);
		}
		EXPECT_GT(used.size(), 3u);
	}
}

namespace
{
	TEST_F(AutoRiggerTest, ABoundedSearchFallsBackAndACancelledTaskRigsNothing)
	{
		auto parser = Parse(Xml(Humanoid()), false);
		auto target = Checked(parser->ParseKelmXModel());
		auto templ = HumanoidTemplate(*parser, *target);
		const RigModelInput targetInput = Input("humanoid.bmax", target.get());
		const std::vector<RigModelInput> templates = {Input(AutoRig::DefaultTemplate, templ.get())};

		// the search may hold one partial match: it gives up, says why, and binds the default
		RigLimits tight;
		tight.maxQueuedMatches = 1;
		// The log position is noted before the run, so the search below sees just what this run
		// writes.
		const int before = KelmEngine::CLogger::GetSingleton().GetPos();
		RigOutcome bounded = AutoRig::Run(templates, &targetInput, "", tight);
		const char* log = KelmEngine::CLogger::GetSingleton().GetLog(before, -1);
		EXPECT_NE(std::string(log ? log : "").find("error: auto-rig skeleton search gave up: more than 1 partial matches"), std::string::npos);
		EXPECT_EQ(bounded.count, 1);
		// The target is one connected piece here, so it is the exhausted search alone that leads
		// to the default binding.
		EXPECT_EQ(bounded.msg, "default");
		ASSERT_NE(bounded.rigged, nullptr);

		// The flag is already set when Run starts and is passed by address, so it has to outlive
		// the call. Unlike a search that gives up, a cancelled run does not fall back to the
		// default template.
		std::atomic<bool> cancel{true};
		RigLimits cancelled;
		cancelled.cancel = &cancel;
		RigOutcome none = AutoRig::Run(templates, &targetInput, "", cancelled);
		EXPECT_EQ(none.count, 0);
		EXPECT_EQ(none.filenames, "");
		EXPECT_EQ(none.msg, AutoRig::CancelledMessage);
		EXPECT_EQ(none.rigged, nullptr);
	}
}

#include "assets/AssetManager.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/world/IAssetKindManager.h"
#include "assets/model/KelmXEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "io/FileUtils.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
	typedef AssetManager<KelmXEntity> KelmXAssetManager;

	TEST(AutoRiggerTask, SecondStartIsRefusedAFailedTargetEndsTheTaskAndACancelStopsIt)
	{
		CapturedActivations activations;
		// The process id keeps test processes running at the same time out of each other's
		// directories.
		const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kelm_autorig_" + std::to_string(::getpid()));
		std::filesystem::create_directories(dir / "writable");
		// The writable path is global, so the old one is kept and put back at the end.
		const std::string oldWritable = CFileUtils::GetWritablePath();
		CFileUtils::SetWritablePath((dir / "writable").string() + "/");
		CAsyncLoader::GetSingleton().Start(2);
		CKelmWorldAsset* assets = new CKelmWorldAsset();
		assets->addref();
		// The slot is given this object's address, so it is static and the slot is cleared before
		// the test ends.
		static CAssetKindManagerOf<KelmXAssetManager> kelmxKind(KelmXAssetManager::GetInstance());
		CKelmWorldAsset::SetKindManager(AssetKindSlot::KelmX, &kelmxKind);
		{
			// The inner scope releases the rigger before the loader is stopped and the asset
			// managers are cleaned up.
			ref_ptr<CAutoRigger> rigger(new CAutoRigger());
			rigger->AddScriptCallback(CAutoRigger::CallbackEvent, "(gl)script/rigged.lua;");
			rigger->AddModelTemplate("character/AutoAnims/Q_chong.x");
			// Adding the same name again does not create a second entry.
			rigger->AddModelTemplate("character/AutoAnims/Q_chong.x");
			EXPECT_EQ(rigger->GetTemplateCount(), 1u);
			rigger->SetTargetModel("no such target.bmax");
			rigger->SetOutputFilePath((dir / "writable" / "rigged.x").string().c_str());
			rigger->AutoRigModel();
			// The first task is still running, so this call is refused at once. Its text is the
			// only one so far, because the first task's report waits until the main thread
			// processes work items.
			rigger->AutoRigModel();
			ASSERT_EQ(activations.texts.size(), 1u);
			EXPECT_NE(activations.texts[0].find("msg={count=0,filenames='',msg='Thread busy!'};"), std::string::npos);
			// the target never loads: the task ends and reports on the main thread
			for (int i = 0; i < 400 && rigger->IsRunning(); ++i)
			{
				// The task can finish only if this thread keeps processing items. The loop gives
				// up after 400 rounds of 10 ms, about four seconds, so a stuck task fails the test
				// and does not hang it.
				CAsyncLoader::GetSingleton().ProcessDeviceWorkItems(100, false);
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			EXPECT_FALSE(rigger->IsRunning());
			ASSERT_EQ(activations.texts.size(), 2u);
			EXPECT_NE(activations.texts[1].find("msg={count=0,filenames='',msg='target load failed'};"), std::string::npos);

			// cancelled as it starts: the worker stops waiting and reports so
			rigger->AutoRigModel();
			// The finished rigger is reused with the same target. The message must now be the
			// cancellation and not the failed load.
			rigger->Cancel();
			for (int i = 0; i < 400 && rigger->IsRunning(); ++i)
			{
				CAsyncLoader::GetSingleton().ProcessDeviceWorkItems(100, false);
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			EXPECT_FALSE(rigger->IsRunning());
			ASSERT_EQ(activations.texts.size(), 3u);
			EXPECT_NE(activations.texts[2].find("msg={count=0,filenames='',msg='cancelled'};"), std::string::npos) << activations.texts[2];
			rigger->Cancel(); // no task: nothing happens
		}
		// Teardown goes from users to providers: the loader stops, the slot lets go of the kind
		// manager, and then the assets are cleaned up and released.
		CAsyncLoader::GetSingleton().Stop();
		CKelmWorldAsset::SetKindManager(AssetKindSlot::KelmX, nullptr);
		KelmXAssetManager::GetInstance().Cleanup();
		assets->Release();
		CFileUtils::SetWritablePath(oldWritable);
		std::filesystem::remove_all(dir);
	}
}

#include "blockworld/bmax/BMaxLayer.h"
#include "model/ModelFileReaders.h"
#include "model/xfile/XFileCharModelExporter.h"
#include "model/xfile/XFileCharModelParser.h"

#include <fstream>

namespace
{
	TEST(AutoRiggerTask, RigsABlockMaxAssetWithAKelmXTemplateFile)
	{
		TestWorld world;
		CapturedActivations activations;
		const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kelm_autorig_files_" + std::to_string(::getpid()));
		std::filesystem::create_directories(dir / "writable");
		const std::string oldWritable = CFileUtils::GetWritablePath();
		CFileUtils::SetWritablePath((dir / "writable").string() + "/");
		// Both registrations come before the rigger starts, as this test loads a KelmX template
		// and a block-max target from real files.
		RegisterModelFileReaders();
		RegisterBMaxLayer();
		CAsyncLoader::GetSingleton().Start(2);
		CKelmWorldAsset* assets = new CKelmWorldAsset();
		assets->addref();
		static CAssetKindManagerOf<KelmXAssetManager> kelmxKind(KelmXAssetManager::GetInstance());
		CKelmWorldAsset::SetKindManager(AssetKindSlot::KelmX, &kelmxKind);
		{
			// the target as a block-max file, the template as a KelmX file of the same figure with bones
			std::ofstream(dir / "humanoid.bmax") << Xml(Humanoid());
			// The temporary stream above closes at the end of its statement, so the file is
			// complete before anything loads it. The same XML is parsed here for the mesh, scale
			// and centre.
			auto parser = Parse(Xml(Humanoid()), false);
			std::unique_ptr<CKelmXModel> figure(parser->ParseKelmXModel());
			auto templ = AutoRig::CopyModel(*figure);
			const float s = parser->GetScale();
			const Vector3 c = parser->GetCenterPos();
			// The same block-to-model mapping as in HumanoidTemplate, so the joints sit inside the
			// figure's blocks.
			auto at = [&](int x, int y) { return Vector3(((float)(x + 3) - c.x + 0.5f) * s, ((float)y + 0.5f) * s, (0.5f - c.z) * s); };
			const struct
			{
				const char* name;
				int x, y, parent;
			} joints[] = {
				{"Hips", 1, 4, -1}, {"Spine", 1, 6, 0}, {"Head", 1, 9, 1}, {"LeftUpLeg", 2, 3, 0}, {"LeftFoot", 2, 0, 3}, {"RightUpLeg", 0, 3, 0},
				{"RightFoot", 0, 0, 5}, {"LeftArm", 3, 7, 1}, {"LeftHand", 5, 7, 7}, {"RightArm", -1, 7, 1}, {"RightHand", -3, 7, 9},
			};
			for (const auto& j : joints)
			{
				Bone b;
				b.SetName(j.name);
				b.parentIndex = j.parent;
				b.pivot = at(j.x, j.y);
				b.SetStaticTransform(Matrix4::IDENTITY);
				// The parsed figure brings no bones, so the appended ones keep their row numbers
				// and the count read back is 11.
				templ->bones.push_back(b);
			}
			ModelAnimation walk;
			walk.animID = 4;
			walk.timeEnd = 1000;
			templ->anims = {walk};
			templ->flags |= 0x08;
			const std::string templatePath = (dir / "figure.x").string();
			ASSERT_TRUE(XFileCharModelExporter::Export(templatePath, templ.get()));

			ref_ptr<CAutoRigger> rigger(new CAutoRigger());
			rigger->AddScriptCallback(CAutoRigger::CallbackEvent, "(gl)script/rigged.lua;");
			rigger->AddModelTemplate(templatePath.c_str());
			rigger->SetTargetModel((dir / "humanoid.bmax").string().c_str());
			const std::string output = (dir / "writable" / "rigged.x").string();
			rigger->SetOutputFilePath(output.c_str());
			rigger->AutoRigModel();
			// Real files are read and written here, so the limit is longer: 1500 rounds of 10 ms,
			// about fifteen seconds.
			for (int i = 0; i < 1500 && rigger->IsRunning(); ++i)
			{
				CAsyncLoader::GetSingleton().ProcessDeviceWorkItems(100, false);
				std::this_thread::sleep_for(std::chrono::milliseconds(10));
			}
			EXPECT_FALSE(rigger->IsRunning());
			ASSERT_EQ(activations.texts.size(), 1u);
			// The default template is not in the list, so count 1 with this template's path means
			// a real match and not the fallback.
			EXPECT_NE(activations.texts[0].find("msg={count=1,filenames='" + output + "',msg='" + templatePath + "'};"), std::string::npos) << activations.texts[0];
			// the written file loads back with the template's bones, every vertex on one of them
			std::ifstream in(output, std::ios::binary);
			// The extra parentheses round the first iterator keep the line from being read as a
			// function declaration.
			const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
			ASSERT_FALSE(bytes.empty());
			// The parser works on the buffer it is given, so bytes is kept until the model has
			// been read.
			XFileCharModelParser reader(bytes.data(), bytes.size());
			std::unique_ptr<CKelmXModel> back(reader.ParseKelmXModel());
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(back->GetBoneCount(), 11);
			for (const ModelVertex& v : back->vertices)
				EXPECT_LT(v.bones[0], 11);
		}
		CAsyncLoader::GetSingleton().Stop();
		CKelmWorldAsset::SetKindManager(AssetKindSlot::KelmX, nullptr);
		KelmXAssetManager::GetInstance().Cleanup();
		assets->Release();
		// The layer and the readers are unregistered in reverse order, once the loader has stopped
		// and no task can need them.
		UnregisterBMaxLayer();
		UnregisterModelFileReaders();
		CFileUtils::SetWritablePath(oldWritable);
		std::filesystem::remove_all(dir);
	}
}
