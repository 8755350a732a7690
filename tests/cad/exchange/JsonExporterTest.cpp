/*
 * Builds small scenes, turns each into a JSON value with Parse and into text with Dump, and checks
 * both forms. Names, transforms and vertex layout are compared on the value, while formatting and
 * encoding are compared on the text. readWithPeers then takes the text outside the process, so
 * that it must also load in two parsers other than the library that wrote it.
 */
#include "cad/exchange/JsonExporter.h"

#include "tests/cad/exchange/ExportFixtures.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace qeloce::test
{
namespace
{

using nlohmann::json;

/// Writes the document and has jq and python3 read it back; jq's view of the path.
std::string readWithPeers(const std::string& text, const std::string& name, const std::string& jqPath)
{
    const KelmTest::TempDir dir;
    const std::string path = dir.file("scene.json");
    KelmTest::WriteFile(path, text);
    // The script stands in single quotes for the shell, which is why its Python strings use double
    // quotes. jqPath is quoted the same way and so must hold no single quote. The checks here use
    // EXPECT because gtest's ASSERT macros need a function that returns void.
    const CommandResult python =
        runCommand("/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(d[\"version\"])' '" +
                   path + "'");
    EXPECT_EQ(python.status, 0) << name;
    EXPECT_EQ(python.output, "1.0\n") << name;
    const CommandResult jq = runCommand("jq -c '" + jqPath + "' '" + path + "'");
    EXPECT_EQ(jq.status, 0) << name;
    return jq.output;
}

TEST(JsonExporterTest, EmptySceneIsOneCompactLine)
{
    Held<Scene> scene(Scene::create("s"));
    const std::string text = JsonExporter::Dump(JsonExporter().Parse(*scene), -1);
    EXPECT_EQ(text, R"({"animations":[],"id":"s","materials":[],"meshes":[],"nodes":[],"version":"1.0"})");
    EXPECT_EQ(readWithPeers(text, "empty", ".id"), "\"s\"\n");
    const std::string indented = JsonExporter::Dump(JsonExporter().Parse(*scene), 2);
    EXPECT_EQ(indented.substr(0, 22), "{\n  \"animations\": [],\n");
    // Indenting may change whitespace only, so both texts have to parse to equal values.
    EXPECT_EQ(json::parse(indented), json::parse(text));
}

TEST(JsonExporterTest, GeneratedNamesRunOnAcrossSiblings)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "a", stlShape(oneTriangleStl()));
    ShapeNode* second = addShapeNode(*scene, nullptr, "b", stlShape(oneTriangleStl()));
    addShapeNode(*scene, second, "c", stlShape(oneTriangleStl()));
    addShapeNode(*scene, nullptr, "empty", nullptr);
    const json document = JsonExporter().Parse(*scene);

    // A sibling appends its index to the previous name, and a child appends to its parent's name
    // with the index back at 0: b gives scene_mesh_0_mesh_1, and c below it adds _mesh_0.
    const char* const names[] = {"scene_mesh_0", "scene_mesh_0_mesh_1", "scene_mesh_0_mesh_1_mesh_0"};
    // The document is const, where operator[] on a missing index is undefined, so the size is
    // asserted before the loop.
    ASSERT_EQ(document["meshes"].size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(document["meshes"][i]["parts"][0]["id"], std::string(names[i]) + "_part_1") << i;
    EXPECT_EQ(document["nodes"][0]["parts"], json::parse(R"([{"meshpartid":"scene_mesh_0_part_1"}])"));
    EXPECT_EQ(document["nodes"][1]["children"][0]["id"], "c");
    EXPECT_EQ(document["nodes"][1]["children"][0]["parts"][0]["meshpartid"], "scene_mesh_0_mesh_1_mesh_0_part_1");
    EXPECT_FALSE(document["nodes"][0].contains("meshid"));
    EXPECT_EQ(document["nodes"][2]["parts"], json::array());
    EXPECT_FALSE(document["nodes"][2].contains("meshid"));
    EXPECT_EQ(document["nodes"][1]["skeleton"], false);

    const json& mesh = document["meshes"][0];
    EXPECT_EQ(mesh["attributes"], json::parse(R"([{"attribute":"VERTEX_ATTRIB_POSITION","size":3,"type":"GL_FLOAT"},
        {"attribute":"VERTEX_ATTRIB_NORMAL","size":3,"type":"GL_FLOAT"},
        {"attribute":"VERTEX_ATTRIB_COLOR","size":4,"type":"GL_FLOAT"}])"));
    // Three vertices with 3 + 3 + 4 numbers each make 30.
    EXPECT_EQ(mesh["vertices"].size(), 30u);
    EXPECT_EQ(mesh["parts"][0]["indices"], json::parse("[0,1,2]"));
    EXPECT_EQ(mesh["parts"][0]["type"], "TRIANGLES");
    EXPECT_EQ(mesh["parts"][0]["aabb"], json::parse("[0.0,0.0,0.0,1.0,1.0,0.0]"));
    EXPECT_FALSE(mesh.contains("id"));

    EXPECT_EQ(readWithPeers(JsonExporter::Dump(document, 4), "names", "[.meshes[].parts[0].id]"),
              "[\"scene_mesh_0_part_1\",\"scene_mesh_0_mesh_1_part_1\",\"scene_mesh_0_mesh_1_mesh_0_part_1\"]\n");
}

TEST(JsonExporterTest, TransformsAndNodesWithoutMeshes)
{
    Held<Scene> scene(Scene::create("s"));
    ShapeNode* moved = addShapeNode(*scene, nullptr, "moved", nullptr);
    moved->setTranslation(1, 2, 3);
    // A model whose shape gives no mesh: its node names a mesh the document lacks.
    ShapeNode* hollow = addShapeNode(*scene, nullptr, "hollow", nullptr);
    ShapeModel* model = ShapeModel::create(nullptr);
    hollow->setModel(model);
    model->release();
    const json document = JsonExporter().Parse(*scene);
    EXPECT_EQ(document["nodes"][0]["transform"], json::parse("[1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1]"));
    // The node before it takes index 0 although it adds no mesh, so the names count nodes and not
    // exported meshes.
    EXPECT_EQ(document["nodes"][1]["meshid"], "scene_mesh_0_mesh_1");
    EXPECT_EQ(document["meshes"], json::array());
    // A jq slice leaves out its end index, so 12:15 gives elements 12 to 14, where the translation
    // lies.
    EXPECT_EQ(readWithPeers(JsonExporter::Dump(document, -1), "transform", ".nodes[0].transform[12:15]"),
              "[1,2,3]\n");
}

TEST(JsonExporterTest, TextThatIsNotUtf8IsAnError)
{
    Held<Scene> scene(Scene::create("bad\xff"));
    // nlohmann::json checks UTF-8 while dumping and not while storing, so the bad byte passes
    // through Parse and the throw comes from Dump.
    EXPECT_THROW(JsonExporter::Dump(JsonExporter().Parse(*scene), -1), json::type_error);
    Held<Scene> wide(Scene::create("\xc3\xa9t\xc3\xa9"));
    // Keys come out sorted, so the id follows the empty animations entry, which with the opening
    // brace and the comma takes 17 characters.
    EXPECT_EQ(JsonExporter::Dump(JsonExporter().Parse(*wide), -1).find("\"id\":\"\xc3\xa9t\xc3\xa9\""), 17u);
}

} // namespace
} // namespace qeloce::test
