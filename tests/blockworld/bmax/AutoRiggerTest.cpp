#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "blockworld/bmax/AutoRigger.h"
#include "character/animation/Bone.h"
#include "core/ScriptCallback.h"

using namespace BMaxTest;

namespace
{
	/** Keeps the texts queued for scripts. */
	class CapturedActivations : public IScriptActivator
	{
	public:
		CapturedActivations() { IScriptActivator::SetActivator(this); }
		~CapturedActivations() override { IScriptActivator::SetActivator(nullptr); }
		int ActivateAsync(const std::string& file, const char* code, int length) override
		{
			texts.push_back(file + "|" + std::string(code ? code : "", (size_t)length));
			return 0;
		}
		int ActivateLocalNow(const std::string& file, const char* code, int length) override { return ActivateAsync(file, code, length); }
		std::vector<std::string> texts;
	};

	class AutoRiggerTest : public ::testing::Test
	{
	protected:
		std::unique_ptr<CKelmXModel> Blocks(const std::vector<BlockRow>& blocks) { return Checked(Parse(Xml(blocks), false)->ParseKelmXModel()); }
		static RigModelInput Input(const std::string& key, const CKelmXModel* model)
		{
			return {key, [model]() { return model; }};
		}
		/** A template with two bones and an animation over the given mesh. */
		static std::unique_ptr<CKelmXModel> TemplateOf(const CKelmXModel& mesh)
		{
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
		EXPECT_EQ(AutoRig::CallbackMessage(1, "a'b\\c.x", "x\ny"), "msg={count=1,filenames='a\\'b\\\\c.x',msg='x\\ny'};");
		EXPECT_EQ(AutoRig::CallbackMessage(0, "", "Thread busy!"), "msg={count=0,filenames='',msg='Thread busy!'};");
	}

	TEST_F(AutoRiggerTest, OutcomesWithoutEmbedding)
	{
		auto target = Blocks({{0, 0, 0, kRed, 0}, {4, 0, 0, kRed, 0}}); // two blocks apart
		auto templ = TemplateOf(*Blocks({{0, 0, 0, kRed, 0}, {0, 1, 0, kRed, 0}}));
		const RigModelInput targetInput = Input("target.bmax", target.get());
		const RigModelInput failed = Input("broken.x", nullptr);

		RigOutcome none = AutoRig::Run({}, &targetInput, "");
		EXPECT_EQ(none.count, 0);
		EXPECT_EQ(none.msg, "empty model templates");
		RigOutcome broken = AutoRig::Run({Input("t.x", templ.get())}, &failed, "");
		EXPECT_EQ(broken.msg, "target load failed");

		// not one connected piece: the default template binds every vertex to bone 0
		RigOutcome fallback = AutoRig::Run({Input(AutoRig::DefaultTemplate, templ.get())}, &targetInput, "out.x");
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
		ASSERT_EQ(activations.texts.size(), 1u);
		EXPECT_NE(activations.texts[0].find("msg={count=0,filenames='',msg='empty model templates'};"), std::string::npos);
		EXPECT_FALSE(rigger->IsRunning());
		rigger->RemoveModelTemplate("not there.x");
		EXPECT_EQ(rigger->GetTemplateCount(), 0u);
	}
}
