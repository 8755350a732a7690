/*
 * Covers the registry of block templates and the XML files that keep templates and materials.
 * Materials are tested first as text, through the reader and writer alone, and then as files that
 * a world loads when entered and writes on saving. A world reads the copy in the last-save folder
 * if there is one and otherwise the copy in the world folder, while saves go to the last-save
 * folder. The file tests share one temporary folder per process, which is deleted after each test.
 */
#include "blockworld/core/BlockMaterialFile.h"
#include "blockworld/core/BlockTemplate.h"
#include "tests/blockworld/core/TestBlockWorld.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

using namespace KelmEngine;

namespace
{
	// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
	// string, so the searches in it fail instead of the read.
	std::string ReadText(const std::filesystem::path& path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}
	// The stream closes when the function returns, so the text is on disk before a world or script
	// opens the file.
	void WriteText(const std::filesystem::path& path, const std::string& text)
	{
		std::filesystem::create_directories(path.parent_path());
		std::ofstream out(path, std::ios::binary);
		out << text;
	}
	// Views a parameter's raw bytes as floats. A null parameter or a length that is not a multiple
	// of 4 gives an empty vector, so a missing parameter shows up as a failed comparison and not
	// as a crash. The copy with memcpy avoids relying on the alignment of the raw data.
	std::vector<float> Floats(const CParameter* p)
	{
		if (!p || p->GetRawDataLength() % 4 != 0)
			return {};
		std::vector<float> v(p->GetRawDataLength() / 4);
		std::memcpy(v.data(), p->GetRawData(), p->GetRawDataLength());
		return v;
	}
}

TEST(BlockTemplateRegistry, RegistersOwnedTemplatesOncePerId)
{
	TestBlockWorld world;
	BlockTemplate* five = world.RegisterTemplate(5, BlockTemplate::ATT_SOLID, 2);
	ASSERT_NE(nullptr, five);
	// A taken id is refused with null, and the first template keeps its place and its attributes.
	EXPECT_EQ(nullptr, world.RegisterTemplate(5, BlockTemplate::ATT_LIQUID, 0));
	EXPECT_EQ(five, world.GetBlockTemplate(5));
	EXPECT_EQ(2, five->GetCategoryID());

	BlockTemplate* big = world.RegisterTemplate(300, BlockTemplate::ATT_LIQUID, 0);
	ASSERT_NE(nullptr, big);
	EXPECT_EQ(big, world.GetBlockTemplate(300));
	EXPECT_EQ(nullptr, world.RegisterTemplate(300, 0, 0));
	// 300 must not alias the small-id entry 300 & 255
	EXPECT_EQ(nullptr, world.GetBlockTemplate(44));

	// One shared bit is enough for a match. An id without a template matches nothing, even with a
	// mask of all ones.
	EXPECT_TRUE(world.MatchTemplateAttribute(5, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_LIQUID));
	EXPECT_FALSE(world.MatchTemplateAttribute(5, BlockTemplate::ATT_LIQUID));
	EXPECT_FALSE(world.MatchTemplateAttribute(6, ~0u));

	world.SetTemplatePhysicsProperty(5, "box");
	world.SetTemplatePhysicsProperty(6, "ignored");
	EXPECT_EQ("box", five->GetPhysicsProperty());
	EXPECT_EQ("", world.GetTemplatePhysicsProperty(5));

	// Clearing must reach both the small ids and those above 255, and it makes the ids free to
	// register again.
	world.ClearAllBlockTemplates();
	EXPECT_EQ(nullptr, world.GetBlockTemplate(5));
	EXPECT_EQ(nullptr, world.GetBlockTemplate(300));
	EXPECT_NE(nullptr, world.RegisterTemplate(5, 0, 0));
}

TEST(BlockMaterialXml, ReadsKnownAttributesWithTheirTypes)
{
	// One document with the single parameter it should yield. A non-null text selects the string
	// comparison, otherwise the floats are compared.
	struct Case
	{
		const char* xml;
		int id;
		const char* param;
		CParameter::PARAMETER_TYPE type;
		std::vector<float> floats;
		const char* text;
	};
	// The names of the root and the child elements do not matter, only the Id does, and it may be
	// negative. Spaces after commas are accepted.
	const Case cases[] = {
		{ "<?xml version=\"1.0\" ?><BlockMaterials><Material Id=\"3\" Opacity=\"0.5\"/></BlockMaterials>", 3, "Opacity", CParameter::PARAM_FLOAT, { 0.5f }, nullptr },
		{ "<M><Material Id=\"1\" BaseColor=\"1.000000,0.500000,0.000000,1.000000\"/></M>", 1, "BaseColor", CParameter::PARAM_VECTOR4, { 1.f, 0.5f, 0.f, 1.f }, nullptr },
		{ "<M><Material Id=\"1\" BaseColor=\"1, 0.5, 0, 1\"/></M>", 1, "BaseColor", CParameter::PARAM_VECTOR4, { 1.f, 0.5f, 0.f, 1.f }, nullptr },
		{ "<M><!-- note --><X Id=\"-2\" Diffuse=\"tex/a.png\"/></M>", -2, "Diffuse", CParameter::PARAM_STRING, {}, "tex/a.png" },
		{ "<M><Material Id=\"7\" MaterialUV=\"0,0,2,2\" Unknown=\"1\"/></M>", 7, "MaterialUV", CParameter::PARAM_VECTOR4, { 0.f, 0.f, 2.f, 2.f }, nullptr },
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.xml);
		BlockMaterialTable table;
		ASSERT_TRUE(ReadBlockMaterialXml(c.xml, table));
		ASSERT_EQ(1u, table.size());
		ASSERT_EQ(1u, table.count(c.id));
		const auto& params = table[c.id].GetParameters();
		// Exactly one parameter means that neither Id nor an unknown attribute has been stored as
		// a parameter.
		ASSERT_EQ(1u, params.size());
		const CParameter& p = params.begin()->second;
		EXPECT_EQ(c.param, p.GetName());
		EXPECT_EQ(c.type, p.GetType());
		if (c.text)
			EXPECT_EQ(c.text, p.m_sValue);
		else
			EXPECT_EQ(c.floats, Floats(&p));
	}
}

TEST(BlockMaterialXml, SkipsElementsWithoutIdAndRefusesBadDocuments)
{
	BlockMaterialTable table;
	table[9].SetParamFloat("Metallic", 0.25f);
	// A missing Id, an Id that is not a number and loose text between elements are skipped without
	// failing the read.
	ASSERT_TRUE(ReadBlockMaterialXml("<M><Material Opacity=\"1\"/><Material Id=\"x\" Opacity=\"1\"/>text<Material Id=\"9\" Specular=\"2\"/></M>", table));
	ASSERT_EQ(1u, table.size());
	// what was there stays, the new parameter joins it
	EXPECT_EQ(std::vector<float>{ 0.25f }, Floats(table[9].GetParameter("Metallic")));
	EXPECT_EQ(std::vector<float>{ 2.f }, Floats(table[9].GetParameter("Specular")));

	// Very deep nesting that is never closed must end in a plain false, not in an exhausted stack.
	// The string has to outlive the array below, which holds only a pointer into it.
	std::string deep;
	for (int i = 0; i < 100000; ++i)
		deep += "<a>";
	const char* bad[] = { "", "<M><Material Id=\"1\"", "not xml at all", deep.c_str() };
	for (const char* text : bad)
	{
		BlockMaterialTable empty;
		EXPECT_FALSE(ReadBlockMaterialXml(text, empty)) << std::string(text).substr(0, 40);
		// A refused document must not leave half-read entries behind.
		EXPECT_TRUE(empty.empty());
	}
}

TEST(BlockMaterialXml, WritesDeclarationRootAndAttributesInOrder)
{
	EXPECT_EQ("<?xml version=\"1.0\" ?>\n<BlockMaterials />\n", WriteBlockMaterialXml({}));

	BlockMaterialTable table;
	const float color[4] = { 1.f, 0.5f, 0.f, 1.f };
	// Parameters are added in a different order from the one expected in the output: the writer
	// puts MaterialName before BaseColor before Opacity. Id 4 is likewise filled before id 2 but
	// written after it.
	table[4].SetParamFloat("Opacity", 0.5f);
	table[4].SetParamVector4("BaseColor", color);
	CParameter name("MaterialName");
	name.SetValueByString("stone", CParameter::PARAM_STRING);
	table[4].AddParameter(name);
	table[2].SetParamFloat("Roughness", 1.f);
	// A name the writer does not know is dropped, so it is also absent after reading the text
	// back.
	table[2].SetParamFloat("NotWritten", 1.f);
	const std::string xml = WriteBlockMaterialXml(table);
	EXPECT_NE(std::string::npos, xml.find("<Material Id=\"2\" Roughness=\"1.000000\" />")) << xml;
	EXPECT_NE(std::string::npos, xml.find("<Material Id=\"4\" MaterialName=\"stone\" BaseColor=\"1.000000,0.500000,0.000000,1.000000\" Opacity=\"0.500000\" />")) << xml;
	EXPECT_LT(xml.find("Id=\"2\""), xml.find("Id=\"4\""));

	BlockMaterialTable back;
	ASSERT_TRUE(ReadBlockMaterialXml(xml, back));
	ASSERT_EQ(2u, back.size());
	EXPECT_EQ(std::vector<float>({ 1.f, 0.5f, 0.f, 1.f }), Floats(back[4].GetParameter("BaseColor")));
	EXPECT_EQ(nullptr, back[2].GetParameter("NotWritten"));

	// texts that are not UTF-8 keep their bytes, so the saved file reads back the same
	BlockMaterialTable odd;
	// 0xDA opens a two-byte sequence in UTF-8. A reader that trusted it would take the closing
	// quote as the second byte and lose the Opacity attribute behind it.
	ASSERT_TRUE(ReadBlockMaterialXml("<M><Material Id=\"1\" Normal=\"n.pn\xda\xda\" Opacity=\"1\"/></M>", odd));
	BlockMaterialTable oddBack;
	ASSERT_TRUE(ReadBlockMaterialXml(WriteBlockMaterialXml(odd), oddBack));
	ASSERT_NE(nullptr, oddBack[1].GetParameter("Normal"));
	EXPECT_EQ("n.pn\xda\xda", oddBack[1].GetParameter("Normal")->m_sValue);
	EXPECT_EQ(std::vector<float>{ 1.f }, Floats(oddBack[1].GetParameter("Opacity")));
}

// Gives each test a folder named after the process id, so test processes running side by side do
// not share files. Tests within one process reuse the same path, which is why TearDown must remove
// it: a leftover last save would be read in place of the file the next test writes.
class BlockMaterialFileTest : public ::testing::Test
{
protected:
	void TearDown() override { std::filesystem::remove_all(m_dir); }
	std::filesystem::path m_dir = std::filesystem::temp_directory_path() / ("kelm_material_" + std::to_string(::getpid()));
	std::filesystem::path LastSave() const { return m_dir / "blockWorld.lastsave" / "blockMaterial.xml"; }
	std::filesystem::path Saved() const { return m_dir / "blockWorld" / "blockMaterial.xml"; }
};

TEST_F(BlockMaterialFileTest, EnterReadsLastSaveFirstThenWorldCopy)
{
	// With only the world copy on disk, entering falls back to it.
	WriteText(Saved(), "<M><Material Id=\"1\" Opacity=\"0.25\"/></M>");
	{
		TestBlockWorld world(m_dir.string());
		world.EnterWorld("", 0, 0, 0);
		EXPECT_EQ(std::vector<float>{ 0.25f }, Floats(world.GetBlockMaterials()[1].GetParameter("Opacity")));
		world.LeaveWorld();
	}
	WriteText(LastSave(), "<M><Material Id=\"2\" Opacity=\"0.75\"/></M>");
	TestBlockWorld world(m_dir.string());
	world.EnterWorld("", 0, 0, 0);
	// Just id 2 is present, so the last save replaces the world copy and the two are not merged.
	EXPECT_EQ(1u, world.GetBlockMaterials().size());
	EXPECT_EQ(1u, world.GetBlockMaterials().count(2));
	world.LeaveWorld();
}

TEST_F(BlockMaterialFileTest, SaveWritesTheLastSaveFileThatPythonReadsAndWrites)
{
	{
		TestBlockWorld world(m_dir.string());
		world.EnterWorld("", 0, 0, 0);
		const float uv[4] = { 0.f, 0.f, 0.5f, 0.5f };
		world.GetBlockMaterials()[12].SetParamVector4("MaterialUV", uv);
		world.SaveToFile(false);
		world.LeaveWorld();
	}
	ASSERT_TRUE(std::filesystem::exists(LastSave()));
	// No temporary file may remain beside the finished save.
	EXPECT_FALSE(std::filesystem::exists(LastSave().string() + ".tmp"));

	// an independent XML reader reads the engine's file and writes one the engine loads
	const std::string script = m_dir.string() + "/edit.py";
	// The script checks the root name, the single entry and its four numbers, then adds material
	// 13 and writes the file back in place.
	WriteText(script,
		"import sys, xml.etree.ElementTree as ET\n"
		"tree = ET.parse(sys.argv[1])\n"
		"root = tree.getroot()\n"
		"assert root.tag == 'BlockMaterials'\n"
		"m = root.findall('Material')\n"
		"assert len(m) == 1 and m[0].get('Id') == '12', ET.tostring(root)\n"
		"assert [float(v) for v in m[0].get('MaterialUV').split(',')] == [0, 0, 0.5, 0.5]\n"
		"ET.SubElement(root, 'Material', {'Id': '13', 'Normal': 'n.png', 'Metallic': '0.5'})\n"
		"tree.write(sys.argv[1], xml_declaration=True, encoding='utf-8')\n");
	// The quotes keep a path with spaces together as one argument.
	const std::string command = "python3 '" + script + "' '" + LastSave().string() + "'";
	// A failed assert in the script ends Python with a non-zero code, so the test stops here
	// before loading a file that was not edited.
	ASSERT_EQ(0, std::system(command.c_str()));

	TestBlockWorld world(m_dir.string());
	world.EnterWorld("", 0, 0, 0);
	BlockMaterialTable& materials = world.GetBlockMaterials();
	ASSERT_EQ(2u, materials.size());
	EXPECT_EQ(std::vector<float>({ 0.f, 0.f, 0.5f, 0.5f }), Floats(materials[12].GetParameter("MaterialUV")));
	ASSERT_NE(nullptr, materials[13].GetParameter("Normal"));
	EXPECT_EQ("n.png", materials[13].GetParameter("Normal")->m_sValue);
	EXPECT_EQ(std::vector<float>{ 0.5f }, Floats(materials[13].GetParameter("Metallic")));
	world.LeaveWorld();
}

TEST(BlockMaterialFile, WorldWithoutFolderSavesNothing)
{
	TestBlockWorld world("");
	world.GetBlockMaterials()[1].SetParamFloat("Opacity", 1.f);
	// Both saves must report false although the material table has an entry to write.
	EXPECT_FALSE(world.SaveBlockMaterialData());
	EXPECT_FALSE(world.SaveBlockTemplateData());
	EXPECT_FALSE(std::filesystem::exists("/blockWorld.lastsave/blockMaterial.xml"));
}

TEST_F(BlockMaterialFileTest, DamagedFileLeavesTheTableEmpty)
{
	// The tag is cut off in the middle. Entering the world still goes on, just without materials.
	WriteText(LastSave(), "<M><Material Id=\"1\"");
	TestBlockWorld world(m_dir.string());
	world.EnterWorld("", 0, 0, 0);
	EXPECT_TRUE(world.GetBlockMaterials().empty());
	world.LeaveWorld();
}

TEST_F(BlockMaterialFileTest, TemplateFileWritesTexturesOnlyWithAMainTextureAndReadsBack)
{
	{
		TestBlockWorld world(m_dir.string());
		// Attributes are written as a signed 32-bit number, so 0x80000001 appears as -2147483647.
		// This template has no main texture, so its second texture and normal map are left out of
		// the file.
		BlockTemplate* plain = world.RegisterTemplate(7, 0x80000001u, 0);
		plain->SetTexture1("second.png");
		plain->SetNormalMap("normal.png");
		world.RegisterTemplate(300, BlockTemplate::ATT_SOLID, 0)->SetTexture0("stone.png", 0);
		// Replaces the main texture set just before, so the file must name granite.png and not
		// stone.png.
		world.SetTemplateTexture(300, "granite.png");
		world.GetBlockTemplate(300)->SetNormalMap("granite_n.png");
		ASSERT_TRUE(world.SaveBlockTemplateData());
	}
	const std::string xml = ReadText(m_dir / "blockWorld.lastsave" / "blockTemplate.xml");
	EXPECT_NE(std::string::npos, xml.find("<Template Id=\"7\" Att=\"-2147483647\" Priority=\"0\" />")) << xml;
	EXPECT_NE(std::string::npos, xml.find("Id=\"300\" Att=\"4\" Priority=\"")) << xml;
	EXPECT_NE(std::string::npos, xml.find("Tex0=\"granite.png\" NorMap=\"granite_n.png\" />")) << xml;

	// a taken id and an element without "Att" are skipped; "Category" is read
	WriteText(m_dir / "blockWorld" / "blockTemplate.xml",
		"<T><Template Id=\"9\"/><Template Id=\"2\" Att=\"1\" Priority=\"35\" Category=\"4\" Tex0=\"a.png\"/><Template Id=\"7\" Att=\"0\"/></T>");
	// The save made above would be read first, so it has to go before the world copy can be
	// loaded.
	std::filesystem::remove(m_dir / "blockWorld.lastsave" / "blockTemplate.xml");
	TestBlockWorld world(m_dir.string());
	// Registered before loading so that id 7 is taken. The file's entry for 7 must not replace it
	// or change its attribute value 8.
	BlockTemplate* taken = world.RegisterTemplate(7, 8, 0);
	world.LoadBlockTemplateData();
	EXPECT_EQ(nullptr, world.GetBlockTemplate(9));
	EXPECT_EQ(taken, world.GetBlockTemplate(7));
	EXPECT_EQ(8u, taken->GetAttFlag());
	BlockTemplate* two = world.GetBlockTemplate(2);
	ASSERT_NE(nullptr, two);
	// The priority keeps only low bits of the attribute: 35 is 32 + 3 and reads back as 3.
	EXPECT_EQ(3, two->GetRenderPriority());
	EXPECT_EQ(4, two->GetCategoryID());
	EXPECT_EQ("a.png", two->GetTexture0FileName());
}
