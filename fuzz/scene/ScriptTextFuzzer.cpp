// Builds the mesh physics object's script text and a game object's default
// event script from strings of the fuzz input, runs each in LuaJIT with
// recording stubs of the script API, and checks that every string comes back
// byte for byte.
#include "fuzz/FuzzBytes.h"
#include "scene/object/GameObject.h"
#include "scene/object/MeshPhysicsScriptText.h"
#include "tests/support/ScriptTextStubs.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	void Check(bool ok)
	{
		if (!ok)
			std::abort();
	}

	/** The string argument k of the first recorded call of that name. */
	const std::string* Argument(const std::vector<KelmTest::ScriptCall>& calls, const char* name, size_t k)
	{
		for (const auto& call : calls)
			if (call[0] == name && call.size() > k)
				return &call[k];
		return nullptr;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	KelmFuzz::FuzzBytes in(data, size);
	KelmEngine::CMeshPhysicsScriptText t;
	const uint8_t flags = in.Get<uint8_t>();
	t.name = ((flags & 1) ? "g_" : "") + in.Text();
	t.assetKey = in.Text();
	const std::string texture = in.Text();
	t.textures = {{(int)in.Count(36), texture}};
	t.homeZone = in.Text();
	const std::string field = in.Text();
	t.dynamicFields = {{field, "0"}};
	t.facing = in.Get<float>();
	t.position = KelmEngine::DVector3(in.Get<double>(), in.Get<double>(), in.Get<double>());
	t.width = in.Get<float>();
	const uint32_t options = (flags & 2) ? 0x12u : 0u;

	std::vector<KelmTest::ScriptCall> calls;
	Check(KelmTest::RunScriptText(t.Write(options), calls));
	const bool global = t.name.size() >= 3 && t.name.compare(0, 2, "g_") == 0;
	const std::string* p = Argument(calls, "cpmesh", 1);
	Check(p != nullptr && *p == (global ? t.name : std::string()));
	if (options == 0)
	{
		p = Argument(calls, "LoadStaticMesh", 2);
		Check(p != nullptr && *p == t.assetKey);
	}
	p = Argument(calls, "LoadTexture", 2);
	Check(p != nullptr && *p == texture);
	if (!t.homeZone.empty())
	{
		p = Argument(calls, "player:SetHomeZone", 1);
		Check(p != nullptr && *p == t.homeZone);
	}
	p = Argument(calls, "att:SetDynamicField", 1);
	Check(p != nullptr && *p == field);
	Check(calls.back()[0] == (options ? "sceneLoader:AddChild" : "KelmScene.Attach"));

	const std::string name = in.Text();
	const std::string path = in.Text() + "/character/" + name + ".lua";
	const std::string text = KelmEngine::IGameObject::DefaultEventScript(path, name, "On_FrameMove");
	Check(KelmTest::RunScriptText(text.substr(1), calls));
	Check(calls.size() == 2 && calls[0].size() == 2 && calls[0][1] == "(gl)" + path);
	Check(calls[1].size() == 3 && calls[1][1] == name && calls[1][2] == "On_FrameMove");
	return 0;
}
