/*
 * Checks the Lua text that CMeshPhysicsScriptText::Write and IGameObject::DefaultEventScript
 * produce. Plain values are compared byte for byte, which pins the exact layout. Strings that
 * could break out of a Lua literal are tested by running the text with RunScriptText, which
 * records the calls made, and comparing their arguments with the input. PlainObject and
 * HostileTexts supply the data for both kinds of test.
 */
#include "scene/object/GameObject.h"
#include "scene/object/MeshPhysicsScriptText.h"
#include "tests/support/ScriptTextStubs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::RunScriptText;
using KelmTest::ScriptCall;

namespace
{
	// Fills in the optional parts as well, so that each of them adds its line to the text. Only
	// two translation cells of the matrix are set; the rest keep their defaults and come out as
	// the identity in "1,0,0,0,1,0,0,0,1,10,0,-3.5".
	CMeshPhysicsScriptText PlainObject()
	{
		CMeshPhysicsScriptText t;
		t.name = "g_box";
		t.assetKey = "model/box.x";
		t.width = 2.f;
		t.height = 1.5f;
		t.depth = 0.25f;
		t.physics = true;
		t.transform[3][0] = 10.f;
		t.transform[3][2] = -3.5f;
		t.textures = {{1, "tex/a.png"}};
		t.smallestTile = true;
		t.homeZone = "hall";
		t.dynamicFields = {{"count", "3"}};
		t.physicsGroup = 2;
		// Written inverted: true here becomes ShadowCaster false in the text, while shadowReceiver
		// keeps its sense.
		t.noShadowCaster = true;
		t.shadowReceiver = true;
		t.facing = 1.5f;
		t.position = DVector3(100.25, 0.0, 200.0);
		return t;
	}

	/** A text with quotes, backslashes, both line ends, brackets that close long strings, NUL and high bytes. */
	std::vector<std::string> HostileTexts()
	{
		// The length 8 is given because a plain literal would end at the NUL. Lua's long strings
		// turn \r\n into \n and end at the first ]], so "a]" inside [[ ]] would lose its bracket.
		return {"a\"b", "x\\", "]]", "a]]..os.exit()--[[", "line\nbreak\r\nend\r", std::string("nul\0byte", 8), "\xE5\x90\x8D\xFF\x01\x7F",
			"\"); os.exit(); --", "[[", "a]", std::string(3000, 'q'), "\t' \"'"};
	}
}

TEST(MeshPhysicsScriptText, PlainValuesKeepTheirBytes)
{
	const CMeshPhysicsScriptText t = PlainObject();
	// Whole numbers lose their fraction (2, not 2.0), and the dynamic field's "3" is written as a
	// bare number.
	EXPECT_EQ(t.Write(0),
		"asset=KelmAsset.LoadStaticMesh(\"\",[[model/box.x]]);\n"
		"player=cpmesh(\"g_box\",asset,2,1.5,0.25, true, \"1,0,0,0,1,0,0,0,1,10,0,-3.5\");\n"
		"player:SetReplaceableTexture(1,KelmAsset.LoadTexture(\"\",\"tex/a.png\",1));\n"
		"player:SetAttribute(8192, true);\n"
		"player:SetHomeZone(\"hall\");\n"
		"att = player:GetAttributeObject();\n"
		"att:SetDynamicField(\"count\", 3);\n"
		"player:SetPhysicsGroup(2);\n"
		"player:SetField(\"ShadowCaster\",false);\n"
		"player:SetField(\"ShadowReceiver\",true);\n"
		"player:SetFacing(1.5);player:SetPosition(100.25,0,200);KelmScene.Attach(player);\n");
}

TEST(MeshPhysicsScriptText, NamesOptionsAndFacing)
{
	// One row per choice Write makes. A name is kept only when something follows "g_"; "g_" and
	// "box" both give "". Bit 0x2 swaps KelmScene.Attach for sceneLoader:AddChild, bit 0x10 leaves
	// out the asset line, and 0x4 changes nothing here. A facing of 0 writes no SetFacing.
	struct Case
	{
		const char* name;
		uint32_t options;
		float facing;
		const char* cpmesh;
		bool assetLine;
		const char* last;
	};
	const Case cases[] = {
		{"g_x", 0, 0.f, "player=cpmesh(\"g_x\",asset,", true, "player:SetPosition(1,2,3);KelmScene.Attach(player);\n"},
		{"g_", 0, 0.f, "player=cpmesh(\"\", asset, ", true, "player:SetPosition(1,2,3);KelmScene.Attach(player);\n"},
		{"box", 0x2, 0.f, "player=cpmesh(\"\", asset, ", true, "player:SetPosition(1,2,3);sceneLoader:AddChild(player);\n"},
		{"g_y", 0x12, 0.f, "player=cpmesh(\"g_y\",asset,", false, "player:SetPosition(1,2,3);sceneLoader:AddChild(player);\n"},
		{"g_y", 0x10, -0.5f, "player=cpmesh(\"g_y\",asset,", false, "player:SetFacing(-0.5);player:SetPosition(1,2,3);KelmScene.Attach(player);\n"},
		{"g_y", 0x4, 0.f, "player=cpmesh(\"g_y\",asset,", true, "player:SetPosition(1,2,3);KelmScene.Attach(player);\n"},
	};
	for (const Case& c : cases)
	{
		CMeshPhysicsScriptText t;
		t.name = c.name;
		t.assetKey = "k";
		t.facing = c.facing;
		t.position = DVector3(1.0, 2.0, 3.0);
		const std::string text = t.Write(c.options);
		const std::string start = c.assetLine ? "asset=KelmAsset.LoadStaticMesh(\"\",[[k]]);\n" + std::string(c.cpmesh) : std::string(c.cpmesh);
		// rfind with position 0 can only match at the start, so this is a prefix test.
		EXPECT_EQ(text.rfind(start, 0), 0u) << c.name << " " << c.options << "\n" << text;
		// The text ends in a newline, so the search starts one character before it and finds the
		// end of the line above.
		const size_t lastLine = text.rfind('\n', text.size() - 2) + 1;
		EXPECT_EQ(text.substr(lastLine), c.last) << c.name << " " << c.options;
		// Physics was not set, so the argument before the matrix string must read false.
		EXPECT_NE(text.find(" false, \""), std::string::npos);
	}
}

TEST(MeshPhysicsScriptText, HostileStringsReadBackByteExact)
{
	for (const std::string& s : HostileTexts())
	{
		CMeshPhysicsScriptText t = PlainObject();
		// The prefix keeps the name in the text; without it Write would put "" and the string
		// would go untested.
		t.name = "g_" + s;
		t.assetKey = s;
		t.textures = {{0, s}, {35, "tex/" + s}};
		t.homeZone = s;
		// A value with quotes is written as a Lua string and reads back as v, while "1" reads back
		// as the number 1. The hostile text is in the field's name.
		t.dynamicFields = {{s, "\"v\""}, {"n" + s, "1"}};
		// With 0x12 no asset line is written, so the variable is unset and cpmesh receives nil.
		for (uint32_t options : {0u, 0x12u})
		{
			std::vector<ScriptCall> calls;
			std::string error;
			ASSERT_TRUE(RunScriptText(t.Write(options), calls, &error)) << error << "\n" << t.Write(options);
			std::vector<ScriptCall> expected;
			if (options == 0)
				expected.push_back({"LoadStaticMesh", "", s});
			expected.push_back({"cpmesh", "g_" + s, options == 0 ? "asset" : "nil", "2", "1.5", "0.25", "true", "1,0,0,0,1,0,0,0,1,10,0,-3.5"});
			// LoadTexture is an argument of SetReplaceableTexture, so Lua runs it first and it is
			// recorded first.
			expected.push_back({"LoadTexture", "", s, "1"});
			expected.push_back({"player:SetReplaceableTexture", "0", "texture"});
			expected.push_back({"LoadTexture", "", "tex/" + s, "1"});
			expected.push_back({"player:SetReplaceableTexture", "35", "texture"});
			expected.push_back({"player:SetAttribute", "8192", "true"});
			expected.push_back({"player:SetHomeZone", s});
			expected.push_back({"player:GetAttributeObject"});
			expected.push_back({"att:SetDynamicField", s, "v"});
			expected.push_back({"att:SetDynamicField", "n" + s, "1"});
			expected.push_back({"player:SetPhysicsGroup", "2"});
			expected.push_back({"player:SetField", "ShadowCaster", "false"});
			expected.push_back({"player:SetField", "ShadowReceiver", "true"});
			expected.push_back({"player:SetFacing", "1.5"});
			expected.push_back({"player:SetPosition", "100.25", "0", "200"});
			expected.push_back({options == 0 ? "KelmScene.Attach" : "sceneLoader:AddChild", "true"});
			EXPECT_EQ(calls, expected) << options;
		}
	}
}

TEST(GameObjectScriptText, DefaultEventScriptsReadBackByteExact)
{
	// Plain names keep the usual text.
	EXPECT_EQ(IGameObject::DefaultEventScript("w/character/hero.lua", "hero", "On_Click"),
		";QEL.load(\"(gl)w/character/hero.lua\");_character.hero.On_Click();");
	for (const std::string& s : HostileTexts())
	{
		// Besides the hostile text, "end" is a Lua keyword and "9lives" starts with a digit, so
		// neither can follow a dot as hero does in _character.hero.
		for (const std::string& name : {s, std::string("hero"), std::string("end"), std::string("9lives")})
		{
			const std::string path = "worlds/" + s + "/character/" + name + ".lua";
			const std::string text = IGameObject::DefaultEventScript(path, name, "On_Perception");
			ASSERT_EQ(text[0], ';');
			std::vector<ScriptCall> calls;
			std::string error;
			// The leading semicolon, checked above, is cut off so that only the statements after
			// it are run.
			ASSERT_TRUE(RunScriptText(text.substr(1), calls, &error)) << error << "\n" << text;
			// Both the path and the handler's name must come back unchanged; when name is s, the
			// hostile text sits in both.
			const std::vector<ScriptCall> expected = {{"QEL.load", "(gl)" + path}, {"handler", name, "On_Perception"}};
			EXPECT_EQ(calls, expected) << text;
		}
	}
}
