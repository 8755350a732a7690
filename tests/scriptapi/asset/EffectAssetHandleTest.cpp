// The effect-file methods of KelmAssetObject from a script in a real runtime
// state: no script entry hands out an effect file's handle, so the test gives
// the script one over an effect of the effect manager.
#include "KelmScriptBindings/KelmAssetObject.h"
#include "scriptapi/asset/KelmScriptingAsset.h"
#include "app/Globals.h"
#include "assets/TextureEntity.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"

namespace
{
using namespace KelmEngine;

class EffectAssetHandle : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterAssetScriptApi();
		ScriptApiTest::ScriptTest::SetUp();
		CGlobals::SetEffectManager(&effects);
		effect = effects.CreateEntity("fx", "shaders/test.fx").first;
		ASSERT_NE(nullptr, effect);
		Push("fx", KelmScripting::KelmAssetObject(effect));
		Push("tex", KelmScripting::KelmAssetObject(&texture));
	}
	void TearDown() override
	{
		CGlobals::SetEffectManager(nullptr);
		ScriptApiTest::ScriptTest::TearDown();
		KelmScripting::UnregisterAssetScriptApi();
	}
	void Push(const char* name, const KelmScripting::KelmAssetObject& handle)
	{
		luabind::object(L, handle).push(L);
		lua_setglobal(L, name);
	}

	EffectManager effects;
	CEffectFile* effect = nullptr;
	TextureEntity texture{"Texture/t.png"};
};

TEST_F(EffectAssetHandle, HandlesBindAndTheEffectEndsCommitsAndTakesCallbacks)
{
	EXPECT_EQ(10, Get<int>("fx:GetType()"));
	EXPECT_EQ(-1, Get<int>("fx:GetHandle()")) << "no handle bound yet";
	EXPECT_EQ(1201, Get<int>("fx:SetHandle(1201)"));
	EXPECT_EQ(effect, effects.GetEffectByHandle(1201));
	EXPECT_EQ(1201, Get<int>("fx:GetHandle()"));

	ASSERT_EQ("", Run("fx:GetParamBlock():SetFloat('g_opacity', 0.5)"));
	EXPECT_TRUE(Get<bool>("fx:CommitChanges()"));
	EXPECT_TRUE(Get<bool>("fx:EndPass()"));
	EXPECT_FALSE(effect->IsPassBegun());
	EXPECT_TRUE(Get<bool>("fx:End()"));
	EXPECT_FALSE(effect->IsBegun());

	ASSERT_EQ("", Run("fx:SetCallback(3, 'script/fx.lua;on_fx()')"));
	ASSERT_NE(nullptr, effect->GetScriptCallback(3));
	EXPECT_EQ("script/fx.lua;on_fx()", effect->GetScriptCallback(3)->GetScriptFunc());
	// the steps that do nothing in this engine keep their results
	EXPECT_FALSE(Get<bool>("fx:Begin()"));
	EXPECT_FALSE(Get<bool>("fx:BeginPass(0)"));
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
	EXPECT_EQ(nullptr, effects.GetEffectByHandle(1202));
}
} // namespace
