// KelmTerrain without a terrain answers neutrally from scripts, and region
// values are summed by the channels a script names.
#include "scriptapi/scene/KelmScriptingCamera.h"
#include "scriptapi/scene/KelmScriptingTerrain.h"
#include "terrain/GlobalTerrain.h"
#include "tests/KelmScriptBindings/ScriptApiTestState.h"

#include <cstdint>

namespace
{
// Check treats an empty string from Run as success. A failing Lua assert comes back as error text
// and is reported together with the script.
class KelmTerrainScriptTest : public ScriptApiTest::ScriptTest
{
protected:
	void SetUp() override
	{
		KelmScripting::RegisterSceneScriptApi();
		ScriptTest::SetUp();
	}
	void Check(const std::string& code) { EXPECT_EQ(Run(code), "") << code; }
};
} // namespace

TEST_F(KelmTerrainScriptTest, WithoutATerrainEveryEntryIsNeutral)
{
	// The neutral answers below mean something only while no terrain exists, so the test stops
	// here if one is present.
	ASSERT_EQ(KelmTerrain::CGlobalTerrain::GetInstance(), nullptr);
	// The setters run after the reads, and IsModified is asked again at the end: without a terrain
	// they must neither raise an error nor leave a trace.
	Check(R"LUA(
assert(KelmTerrain.GetElevation(10, 20) == 0 and KelmTerrain.GetVertexSpacing() == 0)
assert(KelmTerrain.GetTerrainElevFile(1, 2) == "" and KelmTerrain.GetTerrainOnloadScript(1, 2) == "")
assert(KelmTerrain.GetRegionValue("move", 1, 2) == 0 and KelmTerrain.GetRegionValue("move", 1, 2, "argb") == 0)
assert(not KelmTerrain.IsModified() and not KelmTerrain.IsHole(1, 2) and KelmTerrain.GetTextureCount(1, 2) == 0)
assert(not KelmTerrain.GetAttributeObject():IsValid())
assert(not KelmTerrain.GetAttributeObjectAt(1, 2):IsValid())
KelmTerrain.SetContentModified(1, 2, true); KelmTerrain.SetHole(1, 2, true); KelmTerrain.RadialScale(1, 2, 3, 4, 16, 0.5)
KelmTerrain.SaveTerrain(true, true); KelmTerrain.UpdateTerrain()
assert(not KelmTerrain.IsModified())
)LUA");
}

TEST(KelmTerrainRegionChannels, NamedBytesAreSummed)
{
	const uint32_t value = (17u << 24) | (34u << 16) | (51u << 8) | 68u; // a, r, g, b
	// A letter counts once per appearance and unknown characters add nothing: "aa" is 17 + 17 = 34
	// and "gx g" is 51 + 51 = 102. An empty or null list returns the whole value, not a sum.
	const struct
	{
		const char* channels;
		uint32_t sum;
	} cases[] = {
		{ "rgb", 34 + 51 + 68 },
		{ "aa", 34 },
		{ "xyz", 0 },
		{ "b", 68 },
		{ "argb", 17 + 34 + 51 + 68 },
		{ "gx g", 102 },
		{ "", value },
		{ nullptr, value },
	};
	for (const auto& c : cases)
		EXPECT_EQ(KelmScripting::KelmTerrain::SumRegionChannels(value, c.channels), c.sum) << (c.channels ? c.channels : "(null)");
}
