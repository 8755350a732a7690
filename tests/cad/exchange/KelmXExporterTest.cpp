/*
 * Exports small scenes to the binary stream and checks the result from two sides. The exporter's
 * own tables (vertices, indices, bones, render passes) are read after SaveAsBinary has filled
 * them, and the returned Base64 text goes through readWithPython, where a separate script walks
 * the stream and reports offsets, counts and padding as JSON. Expected numbers follow from the
 * sizes of the parts, so a change to the vertex layout or the raw data order moves many of them at
 * once. Animations reach the exporter through the shared AnimationManager and not through the
 * scene.
 */
#include "cad/exchange/KelmXExporter.h"

#include "tests/cad/exchange/ExportFixtures.h"

#include "cad/scene/Curve.h"
#include "cad/scene/Joint.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/MeshSkin.h"
#include "cad/shape/QEL_MeshData.h"
#include "util/CyoDecode.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <TopoDS_Shape.hxx>

namespace qeloce::test
{
namespace
{

using nlohmann::json;

/// The stream as the python3 reader walks it (its summary; "error" when malformed).
json readWithPython(const std::string& base64, const std::string& name)
{
    const KelmTest::TempDir dir;
    const std::string path = dir.file("stream.b64");
    KelmTest::WriteFile(path, base64);
    const CommandResult result = runCommand("/usr/bin/python3 '" + std::string(KELM_SOURCE_DIR) +
                                            "/tests/cad/exchange/read_kelmx.py' '" + path + "'");
    EXPECT_EQ(result.status, 0) << name << ": " << result.output;
    // With exceptions turned off, output that is not JSON gives a discarded value. Looking up a
    // key in it throws, so the calling test still fails.
    return json::parse(result.output, nullptr, false);
}

std::string exportKelmX(Scene* scene, int32_t target = 0)
{
    KelmXExporter exporter;
    const char* text = exporter.SaveAsBinary(scene, target);
    // The characters are copied into the returned string before the local exporter is destroyed. A
    // null result becomes an empty string, so tests that care about null call SaveAsBinary
    // themselves.
    return text ? text : "";
}

TEST(KelmXExporterTest, OneTriangleStream)
{
    AnimationRegistryGuard registry;
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "t", stlShape(oneTriangleStl()));
    KelmXExporter exporter;
    const char* text = exporter.SaveAsBinary(scene.get(), 0);
    ASSERT_NE(text, nullptr);

    const ByteBuffer& bytes = exporter.buffer();
    // Numbers are little-endian: 0B 00 00 00 is 11, the length of the name KelmXHeader that
    // follows it.
    const uint8_t prefix[] = {0x01, 0x00, 0x0B, 0x00, 0x00, 0x00, 'K', 'e', 'l', 'm', 'X', 'H', 'e',
                              'a',  'd',  'e',  'r',  0x0A, 0x00, 0x06, 0x00, 0x0A, 0x00, 0x00, 0x00};
    ASSERT_GT(bytes.size(), sizeof prefix);
    EXPECT_EQ(std::vector<uint8_t>(bytes.data(), bytes.data() + sizeof prefix),
              std::vector<uint8_t>(prefix, prefix + sizeof prefix));
    std::string decoded(CyoDecode::Base64DecodeGetLength(std::strlen(text)), '\0');
    // The string is first sized by the length estimate, then cut to the count the decoder returns,
    // so that no filler bytes take part in the comparison.
    decoded.resize(CyoDecode::Base64Decode(decoded.data(), text, std::strlen(text)));
    EXPECT_EQ(decoded, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    const json summary = readWithPython(text, "triangle");
    // The extents (0, 0, 0) to (1, 1, 0) travel as float bits.
    EXPECT_EQ(summary["header"], json::parse(R"([107,101,108,109,1,0,0,1,4,0,0,0,0,1065353216,1065353216,0,0])"));
    EXPECT_EQ(summary["textures"], json::parse(R"(["Texture/blocks/snow.png"])"));
    EXPECT_EQ(summary["vertices"], 3);
    EXPECT_EQ(summary["ofsVertices"], 0);
    EXPECT_EQ(summary["indices"], 3);
    // The raw data holds vertices, then indices, then pivots. Three vertices of 48 bytes end at
    // 144, three 16-bit indices end at 150, and a pivot of three floats ends at 162.
    EXPECT_EQ(summary["ofsIndices"], 144);
    ASSERT_EQ(summary["bones"].size(), 1u);
    EXPECT_EQ(summary["bones"][0]["pivotOffset"], 150);
    EXPECT_EQ(summary["bones"][0]["parent"], -1);
    EXPECT_EQ(summary["bones"][0]["blocks"][0], json::parse(R"({"type":0,"ranges":0,"times":0,"keys":0})"));
    EXPECT_EQ(summary["rawSize"], 164); // raw size 162: nCount 41, two zero bytes
    EXPECT_EQ(summary["animationIds"], json::parse("[0]"));
    EXPECT_EQ(exporter.vertices()[1].color0, 0xFF0000);
    EXPECT_EQ(exporter.vertices()[1].weights[0], -1);
}

TEST(KelmXExporterTest, RenderPassListsAndPadding)
{
    AnimationRegistryGuard registry;
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "a", stlShape(oneTriangleStl()));
    ShapeNode* plane = addShapeNode(*scene, nullptr, "b", QEL_BRepPrimAPI::CmdPartPlane(2, 2));
    plane->setTranslation(5, 0, 0);
    KelmXExporter exporter;
    const char* text = exporter.SaveAsBinary(scene.get(), 0);
    ASSERT_NE(text, nullptr);
    const json summary = readWithPython(text, "passes");
    EXPECT_EQ(summary["passListCounts"], json::parse("[6,1,12,1,7]"));
    ASSERT_EQ(summary["passes"].size(), 2u);
    // The second pass starts after the three indices of the first triangle.
    EXPECT_EQ(summary["passes"][1]["start32"], 3);
    EXPECT_EQ(summary["passes"][0]["blendmode"], 0); // mesh data without a shape
    EXPECT_EQ(summary["passes"][1]["blendmode"], 2); // a face: an open shape
    // The extents hold the origin and the moved plane.
    EXPECT_EQ(exporter.bounds().min.x, 0.0);
    EXPECT_GT(exporter.bounds().max.x, 5.0);

    // Two triangles: 6 vertices, 6 indices and the default bone's pivot make
    // 312 raw bytes, a multiple of 4, so four zero bytes end the raw data.
    Held<Scene> two(Scene::create("s"));
    addShapeNode(*two, nullptr, "a", stlShape(oneTriangleStl()));
    addShapeNode(*two, nullptr, "b", stlShape(oneTriangleStl()));
    const json padded = readWithPython(exportKelmX(two.get()), "padding");
    // The raw size is counted in 4-byte words as size / 4 + 1, so 312 gives 79 words or 316 bytes.
    // The extra word is added even when the data is already aligned; 162 gives 41 words or 164
    // bytes by the same rule.
    EXPECT_EQ(padded["rawSize"], 316);
    EXPECT_EQ(padded["rawTail"], json::parse("[0,0,0,0]"));
}

TEST(KelmXExporterTest, PointsAndLineStripsBecomeSmallSolids)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "p", QEL_BRepPrimAPI::CmdPartPoint(1, 2, 3));
    KelmXExporter points;
    ASSERT_NE(points.SaveAsBinary(scene.get(), 0), nullptr);
    // A point becomes a box whose faces share no corners: 6 faces of 4 vertices give 24, and 6
    // faces of 2 triangles give 36 indices.
    EXPECT_EQ(points.vertices().size(), 24u);
    EXPECT_EQ(points.indices().size(), 36u);
    // The normal is not of unit length. The box reaches 0.01 to each side of the point, so its
    // edges are 0.02 long and the cross product of two of them has length 0.0004.
    EXPECT_NEAR(points.vertices()[0].normal.length(), 0.0004, 1e-12);
    EXPECT_NEAR(points.vertices()[0].position.x, 0.99, 1e-12);

    struct Case
    {
        const char* name;
        double x2, y2, z2;
        size_t vertices;
    };
    const Case lines[] = {{"along x", 1, 0, 0, 24}, {"diagonal", 1, 1, 0, 24}, {"along z", 0, 0, 2, 24}};
    for (const Case& c : lines)
    {
        Held<Scene> lineScene(Scene::create("s"));
        addShapeNode(*lineScene, nullptr, "l", QEL_BRepPrimAPI::CmdPartLine(0, 0, 0, c.x2, c.y2, c.z2));
        KelmXExporter exporter;
        ASSERT_NE(exporter.SaveAsBinary(lineScene.get(), 0), nullptr) << c.name;
        ASSERT_GE(exporter.vertices().size(), c.vertices) << c.name;
        // Every tube corner lies 0.005 from the segment's line.
        const Vector3 dir = Vector3(c.x2, c.y2, c.z2).normalize();
        for (const KelmXExporter::Vertex& v : exporter.vertices())
        {
            Vector3 across;
            // Each segment starts at the origin and dir has length 1, so the length of the cross
            // product is the distance of the vertex from the line.
            Vector3::cross(v.position, dir, &across);
            EXPECT_NEAR(across.length(), 0.005, 1e-9) << c.name;
        }
        EXPECT_EQ(exporter.geosets().size(), 1u) << c.name;
        EXPECT_EQ(exporter.renderPasses()[0].indexCount, exporter.indices().size()) << c.name;
    }
}

TEST(KelmXExporterTest, BonesAndAnimations)
{
    AnimationRegistryGuard registry;
    Held<Scene> scene(Scene::create("s"));
    Joint* root = Joint::create("root");
    scene->addNode(root);
    // The scene holds the joint from here on, so the reference from create can be given up while
    // the raw pointer stays usable. The same holds for hand below its parent.
    root->release();
    root->setTranslation(1, 2, 3);
    Joint* hand = Joint::create("hand");
    root->addChild(hand);
    hand->release();
    ShapeNode* body = addShapeNode(*scene, nullptr, "body", stlShape(oneTriangleStl()));
    auto* skin = new MeshSkin();
    skin->setJointCount(2);
    skin->setJoint(root, 0);
    skin->setJoint(hand, 1);
    body->getModel()->setSkin(skin);

    // The animations are never attached to the scene. The manager keeps them alive after release,
    // and their channels name the joint they move.
    AnimationManager* manager = AnimationManager::getInstance();
    Animation* first = manager->createAnimation("KelmAnimation_12");
    first->release();
    Animation* second = manager->createAnimation("wave");
    second->release();
    // The channels share these arrays and differ in how many keys they take: the first translation
    // reads two times and two triples, the second reads all three, and the rotation reads one.
    const uint32_t times[] = {0, 500, 1000};
    const double moves[] = {1, 2, 3, 1, 2, 5, 1, 2, 6};
    const double turn[] = {0, 0, 0.7071, 0.7071};
    ASSERT_TRUE(first->createChannel(root, 9, 2, times, moves, Curve::LINEAR));
    ASSERT_TRUE(first->createChannel(root, 8, 1, times, turn, Curve::LINEAR));
    ASSERT_TRUE(second->createChannel(root, 9, 3, times, moves, Curve::LINEAR));

    KelmXExporter exporter;
    const char* text = exporter.SaveAsBinary(scene.get(), 0);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(exporter.bones().size(), 2u);
    const ModelBone& bone = exporter.bones()[0];
    EXPECT_EQ(bone.parent, -1);
    EXPECT_FALSE(bone.parentIsJoint);
    EXPECT_EQ(exporter.bones()[1].parent, 0);
    EXPECT_TRUE(exporter.bones()[1].parentIsJoint);
    // Keys of all animations lie one after another in a bone's block: 2 from the first and 3 from
    // the second. Each range gives the first and last key index of one animation, both included.
    ASSERT_EQ(bone.translation.keys.size(), 5u);
    EXPECT_EQ(bone.translation.keys[1].z, 2.0); // (1, 2, 5) less the rest translation (1, 2, 3)
    EXPECT_EQ(bone.translation.ranges, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {2, 4}}));
    // The exported rotation has z negated and w kept, compared with the turn given to the channel.
    EXPECT_EQ(bone.rotation.keys[0].z, -0.7071);
    EXPECT_EQ(bone.rotation.keys[0].w, 0.7071);
    EXPECT_EQ(bone.scaling.keys.size(), 1u); // the rest key of the first animation only
    EXPECT_EQ(bone.scaling.type, 1);
    // The hand has no keys of its own: one rest key per block.
    EXPECT_EQ(exporter.bones()[1].translation.nKeys, 1);

    // Two joints: every vertex carries both bones at 127 each, moved by the last match.
    const KelmXExporter::Vertex& v = exporter.vertices()[0];
    EXPECT_EQ(v.weights[0], 127);
    EXPECT_EQ(v.weights[1], 127);
    EXPECT_EQ(v.bones[1], 1);
    // hand has no translation of its own and so carries the root's (1, 2, 3), which lifts the
    // corner from y 0 to 2.
    EXPECT_EQ(v.position.y, 2.0);

    const json summary = readWithPython(text, "bones");
    EXPECT_EQ(summary["header"][9], 5);
    // The number that ends KelmAnimation_12 becomes its id. The name wave has none and gets 1, its
    // position counted from 0.
    EXPECT_EQ(summary["animationIds"], json::parse("[12,1]"));
    EXPECT_EQ(summary["bones"][1]["name"], "hand");
    EXPECT_EQ(summary["bones"][0]["pivot"], json::parse("[1.0,2.0,3.0]"));
    EXPECT_EQ(summary["bones"][0]["blocks"][0], json::parse(R"({"type":1,"ranges":2,"times":5,"keys":5})"));

    // A disabled joint hides itself and every joint below it.
    root->setEnabled(false);
    KelmXExporter hidden;
    ASSERT_NE(hidden.SaveAsBinary(scene.get(), 0), nullptr);
    // With no joint left to export, the unnamed default bone takes their place, so the bone list
    // does not become empty.
    EXPECT_EQ(hidden.bones().size(), 1u);
    EXPECT_EQ(hidden.bones()[0].name, "");
}

TEST(KelmXExporterTest, DebugTextAndEmptyResults)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "t", stlShape(oneTriangleStl()));
    KelmXExporter exporter;
    const std::string text = exporter.ExportDebugString(scene.get());
    EXPECT_EQ(text.substr(0, 15), "KelmXExporter\r\n");
    // Colours print as signed decimals: 16711680 is 0xFF0000, the color0 of the triangle's
    // vertices.
    EXPECT_NE(text.find("vertex: 1.000000 0.000000 0.000000, weights: -1 0 0 0, bones: 0 0 0 0, normal: 0.000000 "
                        "0.000000 1.000000, tex: 0.000000 0.000000, color0: 16711680, color1: -1\r\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.substr(text.size() - 17), "indices: 0 1 2 \r\n");
    EXPECT_EQ(KelmXExporter().ExportDebugString(nullptr), nullptr);

    Held<Scene> empty(Scene::create("e"));
    addShapeNode(*empty, nullptr, "nothing", nullptr);
    // A scene whose nodes give no geometry yields null, just as a null scene does, and not a
    // stream with empty tables.
    EXPECT_EQ(KelmXExporter().SaveAsBinary(empty.get(), 0), nullptr);
    EXPECT_EQ(KelmXExporter().SaveAsBinary(nullptr, 0), nullptr);
}

/// A shape carrying ready mesh data: a strip of triangles over `count` vertices
/// in one index list, plus a triangle joining the first and the last vertex.
QEL_TopoDS_Shape* stripShape(uint32_t count)
{
    // The wrapped TopoDS_Shape is null, so the geometry comes only from the mesh data filled in
    // below. This lets a test choose exact vertex and index counts without running a mesher.
    auto* shape = new QEL_TopoDS_Shape(TopoDS_Shape(), true);
    QEL_MeshData& data = shape->GetMeshData();
    data.vertexCount = count;
    data.primitiveType = Mesh::TRIANGLES;
    data.vertexElements = {VertexFormat::Element(VertexFormat::POSITION, 3),
                           VertexFormat::Element(VertexFormat::NORMAL, 3),
                           VertexFormat::Element(VertexFormat::COLOR, 4)};
    // Each vertex is ten numbers in the order of the elements above: position (i, i % 2, 0),
    // normal (0, 0, 1) and four colour values of 1. As x equals the index, a test can tell from a
    // position which vertex was copied.
    for (uint32_t i = 0; i < count; ++i)
        data.vertices.insert(data.vertices.end(), {double(i), double(i % 2), 0, 0, 0, 1, 1, 1, 1, 1});
    data.partStartVertices = {0};
    data.parts.emplace_back();
    // Written as i + 2 < count because count - 2 would wrap around for an unsigned count below 2.
    for (uint32_t i = 0; i + 2 < count; ++i)
        data.parts[0].insert(data.parts[0].end(), {i, i + 1, i + 2});
    // With 70000 vertices this is (0, 35000, 69999), a span that no 16-bit index range can cover,
    // so splitting the list into runs is not enough for this triangle.
    data.parts[0].insert(data.parts[0].end(), {0, count / 2, count - 1});
    return shape;
}

TEST(KelmXExporterTest, LargePartsAreSplitToSixteenBitGeosets)
{
    // More than the 65536 vertices that 16-bit indices can address, so a single geoset cannot hold
    // the part.
    const uint32_t count = 70000;
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "strip", stripShape(count));
    KelmXExporter exporter;
    const char* text = exporter.SaveAsBinary(scene.get(), 0);
    ASSERT_NE(text, nullptr);
    ASSERT_GT(exporter.geosets().size(), 1u);
    // The joining triangle got three copied corners.
    EXPECT_EQ(exporter.vertices().size(), count + 3u);
    // The copies are appended behind the 70000 originals in corner order, so the last one repeats
    // vertex 69999.
    EXPECT_EQ(exporter.vertices()[count + 2].position.x, double(count - 1));
    size_t total = 0;
    for (const KelmXExporter::ModelRenderPass& pass : exporter.renderPasses())
    {
        EXPECT_LE(pass.indexCount, KelmXExporter::kMaxGeosetIndices);
        // A split may fall only between triangles, never inside one.
        EXPECT_EQ(pass.indexCount % 3, 0);
        total += pass.indexCount;
    }
    EXPECT_EQ(total, exporter.indices().size());
    // The strip has 69998 triangles and the joining one adds 3 indices, 209997 in all, so
    // splitting neither drops nor repeats a triangle.
    EXPECT_EQ(total, 3u * (count - 2) + 3);
    const json summary = readWithPython(text, "large");
    // The stream has 70003 vertices yet its largest index fits 16 bits, so indices have to count
    // from a start vertex kept for each geoset.
    EXPECT_LT(summary["maxIndex"].get<int>(), 65536);
    EXPECT_EQ(summary["vertices"], exporter.vertices().size());
}

} // namespace
} // namespace qeloce::test
