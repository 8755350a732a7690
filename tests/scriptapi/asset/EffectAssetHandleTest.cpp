// The effect-file methods of KelmAssetObject from a script in a real runtime
// state, over an effect compiled on llvmpipe: no script entry hands out an
// effect file's handle, so the test gives the script one over an effect of the
// effect manager, and begins the effect and its pass as a renderer would.
#include "KelmScriptBindings/KelmAssetObject.h"
#include "scriptapi/asset/KelmScriptingAsset.h"
#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"
#include "tests/renderer/EffectTestSupport.h"

#include <fstream>

namespace
{
using namespace KelmEngine;

/** The GL device and effect manager of the renderer's effect tests, set up beside the script state. */
struct EffectDevice : KelmTest::EffectGLTest
{
	void Up() { SetUp(); }
	void Down() { TearDown(); }
	void TestBody() override {}
	EffectManager* Manager() const { return m_manager; }
};

class EffectAssetHandle : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterAssetScriptApi();
		ScriptApiTest::ScriptTest::SetUp();
		device.Up();
		if (HasFatalFailure())
			return;
		// a blending switch and an opacity that the pixel shader reads
		const std::string file = dir + "/test.fx";
		std::ofstream(file) << "bool blend : alphablending;\nfloat fade : opacity;\n"
							   "float4 vs(float4 p : POSITION) : POSITION { return p; }\n"
							   "float4 ps() : COLOR { return blend ? fade : 0.0; }\n"
							   "technique A { pass p0 { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }";
		effect = device.Manager()->CreateEntity("fx", file).first;
		ASSERT_NE(nullptr, effect);
		effect->InitDeviceObjects();
		ASSERT_NE(nullptr, effect->GetGLProgram(0, 0));
		Push("fx", KelmScripting::KelmAssetObject(effect));
		Push("tex", KelmScripting::KelmAssetObject(&texture));
	}
	void TearDown() override
	{
		device.Down();
		ScriptApiTest::ScriptTest::TearDown();
		KelmScripting::UnregisterAssetScriptApi();
	}
	void Push(const char* name, const KelmScripting::KelmAssetObject& handle)
	{
		luabind::object(L, handle).push(L);
		lua_setglobal(L, name);
	}
	/** The value of the boolean uniform in the effect's program. */
	int ProgramBool(const char* name)
	{
		const GLuint program = effect->GetGLProgram(0, 0)->getProgram();
		GLint value = -1;
		glGetUniformiv(program, glGetUniformLocation(program, name), &value);
		return value;
	}

	EffectDevice device;
	CEffectFile* effect = nullptr;
	TextureEntity texture{"Texture/t.png"};
};

TEST_F(EffectAssetHandle, HandlesBindAndTheEffectEndsCommitsAndTakesCallbacks)
{
	EXPECT_EQ(10, Get<int>("fx:GetType()"));
	EXPECT_EQ(-1, Get<int>("fx:GetHandle()")) << "no handle bound yet";
	EXPECT_EQ(1201, Get<int>("fx:SetHandle(1201)"));
	EXPECT_EQ(effect, device.Manager()->GetEffectByHandle(1201));
	EXPECT_EQ(1201, Get<int>("fx:GetHandle()"));

	// the renderer has begun the effect and its pass and queued a switch: the script commits it
	ASSERT_TRUE(effect->begin(false));
	ASSERT_TRUE(effect->BeginPass(0));
	effect->EnableAlphaBlending(true);
	ASSERT_EQ(1u, effect->GetQueuedChangeCount());
	ASSERT_EQ(0, ProgramBool("blend"));
	ASSERT_EQ("", Run("fx:GetParamBlock():SetFloat('g_opacity', 0.5)"));
	EXPECT_TRUE(Get<bool>("fx:CommitChanges()"));
	EXPECT_EQ(0u, effect->GetQueuedChangeCount()) << "the queued switch is applied";
	EXPECT_EQ(1, ProgramBool("blend"));
	// then ends the pass and the effect
	EXPECT_TRUE(Get<bool>("fx:EndPass()"));
	EXPECT_FALSE(effect->IsPassBegun());
	EXPECT_TRUE(effect->IsBegun()) << "ending the pass leaves the effect begun";
	EXPECT_TRUE(Get<bool>("fx:End()"));
	EXPECT_FALSE(effect->IsBegun());

	ASSERT_EQ("", Run("fx:SetCallback(3, 'script/fx.lua;on_fx()')"));
	ASSERT_NE(nullptr, effect->GetScriptCallback(3));
	EXPECT_EQ("script/fx.lua;on_fx()", effect->GetScriptCallback(3)->GetScriptFunc());
	// the steps that do nothing in this engine keep their results
	EXPECT_FALSE(Get<bool>("fx:Begin()"));
	EXPECT_FALSE(Get<bool>("fx:BeginPass(0)"));
	EXPECT_FALSE(effect->IsBegun());
}

TEST_F(EffectAssetHandle, OtherKindsAndEmptyHandlesGiveNeutralResults)
{
	for (const char* handle : {"tex", "KelmAsset.KelmAssetObject()"})
	{
		const std::string h = handle;
		EXPECT_EQ(-1, Get<int>(h + ":SetHandle(1202)")) << handle;
		EXPECT_EQ(-1, Get<int>(h + ":GetHandle()")) << handle;
		EXPECT_FALSE(Get<bool>(h + ":EndPass()")) << handle;
		EXPECT_FALSE(Get<bool>(h + ":End()")) << handle;
		EXPECT_FALSE(Get<bool>(h + ":CommitChanges()")) << handle;
		EXPECT_EQ("", Run(h + ":SetCallback(3, 'x')")) << handle;
	}
	EXPECT_EQ(nullptr, device.Manager()->GetEffectByHandle(1202));
}
} // namespace
