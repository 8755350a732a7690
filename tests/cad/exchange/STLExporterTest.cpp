/*
 * Checks STL export by building small scenes, running them through STLExporter and comparing the
 * text, bytes or collected lists with exact values. Several tests go through exportStl, which
 * makes a new exporter for each call, so nothing gathered earlier can mix in. Others call
 * VisitScene first and then read vertices() and indices(), because the visit fills those lists.
 * The end-to-end test writes both forms to disk and has admesh and the project's own reader count
 * the facets again. The last test covers the STEP and IGES exporters, which report failure and
 * leave no file.
 */
#include "cad/exchange/STLExporter.h"
#include "util/StringHelper.h"

#include "tests/cad/exchange/ExportFixtures.h"

#include "cad/exchange/ExportSupport.h"
#include "cad/exchange/SceneFileExporters.h"
#include "cad/scene/Joint.h"
#include "cad/scene/Mesh.h"
#include "cad/node/SketchNode.h"

#include <BRepGProp.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>
#include <GProp_GProps.hxx>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace qeloce::test
{
namespace
{

std::string exportStl(Scene* scene, bool swap, bool binary, bool base64, bool colors)
{
    STLExporter exporter(scene, swap);
    // A start value that no STL document equals: if the exporter reported success without writing,
    // the exact comparisons in the callers would show this word.
    std::string text = "untouched";
    EXPECT_TRUE(exporter.ExportToString(text, binary, base64, colors, 0));
    return text;
}

TEST(STLExporterTest, OneTriangleAsTextAndBinary)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "t", stlShape(oneTriangleStl()));
    EXPECT_EQ(exportStl(scene.get(), false, false, false, false),
              "solid KelmEngine\n"
              " facet normal 0.000000 0.000000 1.000000\n"
              "  outer loop\n"
              "  vertex 0.000000 0.000000 0.000000\n"
              "  vertex 1.000000 0.000000 0.000000\n"
              "  vertex 0.000000 1.000000 0.000000\n"
              "  endloop\n"
              " endfacet\n"
              "endsolid KelmEngine\n");

    const std::string binary = exportStl(scene.get(), false, true, false, false);
    // 80 header bytes, a 4-byte count and 50 bytes for the one triangle (twelve 4-byte floats and
    // a 2-byte attribute) make 134.
    ASSERT_EQ(binary.size(), 134u);
    EXPECT_EQ(binary.substr(0, 10), "KelmEngine");
    EXPECT_EQ(binary.substr(10, 70), std::string(70, '\0'));
    uint32_t count;
    std::memcpy(&count, binary.data() + 80, 4);
    EXPECT_EQ(count, 1u);
    float values[12];
    std::memcpy(values, binary.data() + 84, sizeof values);
    const float expected[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
    EXPECT_EQ(binary.substr(132), std::string(2, '\0'));
    EXPECT_EQ(exportStl(scene.get(), false, true, true, false), KelmEngine::StringHelper::base64(binary.data(), binary.size()));

    // The character form stops at the first zero byte of a binary document.
    STLExporter exporter(scene.get(), false);
    std::unique_ptr<char[]> chars(exporter.ExportToChars(true, false, false, 0));
    EXPECT_STREQ(chars.get(), "KelmEngine");
}

TEST(STLExporterTest, SwappedAxesKeepTheFacing)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "t", stlShape(oneTriangleStl()));
    const std::string text = exportStl(scene.get(), true, false, false, false);
    // The swap exchanges Y and Z, so normal (0,0,1) becomes (0,1,0) and corner (0,1,0) becomes
    // (0,0,1). Exchanging two axes is a mirror and would turn the triangle over, so the second and
    // third corners trade places too: (0,0,1) x (1,0,0) gives (0,1,0), which agrees with the
    // written normal.
    EXPECT_NE(text.find(" facet normal 0.000000 1.000000 0.000000\n  outer loop\n"
                        "  vertex 0.000000 0.000000 0.000000\n"
                        "  vertex 0.000000 0.000000 1.000000\n"
                        "  vertex 1.000000 0.000000 0.000000\n"),
              std::string::npos)
        << text;
}

TEST(STLExporterTest, ColoursAreTruncatedToBytes)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "t", stlShape(oneTriangleStl()), Color4F(0.5f, 0.25f, 1.0f, 1.0f));
    STLExporter exporter(scene.get(), false);
    exporter.VisitScene(0);
    ASSERT_EQ(exporter.vertices().size(), 3u);
    // 0.5 * 255 = 127.5 becomes 127 (7F), 0.25 * 255 = 63.75 becomes 63 (3F) and 1.0 becomes 255
    // (FF), with the first component in the highest byte. Rounding would give 80 and 40 in
    // hexadecimal instead. The debug text below shows the same number in decimal, 8339455.
    EXPECT_EQ(exporter.vertices()[0].color0, 0x7F3FFF);
    const std::string debug = STLExporter(scene.get(), false).ExportDebugString();
    EXPECT_EQ(debug.substr(0, 13), "STLExporter\r\n");
    EXPECT_EQ(debug.substr(debug.size() - 17), "indices: 0 1 2 \r\n");
    EXPECT_NE(debug.find("color0: 8339455, color1: -1\r\n"), std::string::npos) << debug;
    // Writes from the lists that VisitScene filled above. The printed colours come from the
    // truncated bytes, 127 / 255 = 0.498039 and 63 / 255 = 0.247059, not from the 0.5 and 0.25 put
    // in.
    const std::string text = exporter.WriteAsString(true);
    EXPECT_NE(text.find("  vertex 1.000000 0.000000 0.000000 0.498039 0.247059 1.000000\n"), std::string::npos)
        << text;
}

TEST(STLExporterTest, NodesTransformsAndSkippedContent)
{
    // A row holds a plain function pointer, so its lambda must capture nothing. A null vertexLine
    // skips the text search, and 0 triangles turns on the checks for the empty document.
    struct Case
    {
        const char* name;
        void (*build)(Scene& scene);
        size_t triangles;
        const char* vertexLine;
    };
    const Case cases[] = {
        {"empty", [](Scene&) {}, 0, nullptr},
        {"translated child",
         [](Scene& scene) {
             ShapeNode* parent = addShapeNode(scene, nullptr, "p", nullptr);
             parent->setTranslation(1, 2, 3);
             ShapeNode* child = addShapeNode(scene, parent, "c", stlShape(oneTriangleStl()));
             // Translations add down the tree: corner (1,0,0) moves by (10,0,0) and then by
             // (1,2,3) to (12,2,3). The parent has no shape of its own and must still pass its
             // transform on.
             child->setTranslation(10, 0, 0);
         },
         1, "  vertex 12.000000 2.000000 3.000000\n"},
        {"under a joint",
         [](Scene& scene) {
             Joint* joint = Joint::create("j");
             scene.addNode(joint);
             // Gives up the reference from create; the scene keeps the joint alive, so it can
             // still serve as a parent on the next line.
             joint->release();
             addShapeNode(scene, joint, "t", stlShape(oneTriangleStl()));
         },
         0, nullptr},
        {"under a sketch",
         [](Scene& scene) {
             SketchNode* sketch = SketchNode::create();
             scene.addNode(sketch);
             sketch->release();
             addShapeNode(scene, sketch, "t", stlShape(oneTriangleStl()));
         },
         0, nullptr},
        {"line and point",
         [](Scene& scene) {
             addShapeNode(scene, nullptr, "l", QEL_BRepPrimAPI::CmdPartLine(0, 0, 0, 1, 1, 1));
             addShapeNode(scene, nullptr, "p", QEL_BRepPrimAPI::CmdPartPoint(1, 2, 3));
         },
         0, nullptr},
    };
    for (const Case& c : cases)
    {
        Held<Scene> scene(Scene::create("s"));
        c.build(*scene);
        const std::string text = exportStl(scene.get(), false, false, false, false);
        size_t facets = 0;
        // The search needs both words, since "facet" alone would also match inside "endfacet" and
        // double the count.
        for (size_t at = text.find("facet normal"); at != std::string::npos; at = text.find("facet normal", at + 1))
            ++facets;
        EXPECT_EQ(facets, c.triangles) << c.name;
        if (c.vertexLine)
        {
            EXPECT_NE(text.find(c.vertexLine), std::string::npos) << c.name << "\n" << text;
        }
        if (c.triangles == 0)
        {
            EXPECT_EQ(text, "solid KelmEngine\nendsolid KelmEngine\n") << c.name;
            // With no triangles the binary form is still a complete document: 80 header bytes and
            // a 4-byte count.
            EXPECT_EQ(exportStl(scene.get(), false, true, false, false).size(), 84u) << c.name;
        }
    }
    STLExporter none(nullptr, false);
    // Without a scene the string form returns false and leaves its target alone, while the
    // character form returns an empty string rather than null.
    std::string untouched = "keep";
    EXPECT_FALSE(none.ExportToString(untouched, false, false, false, 0));
    EXPECT_EQ(untouched, "keep");
    std::unique_ptr<char[]> chars(none.ExportToChars(false, false, false, 0));
    EXPECT_STREQ(chars.get(), "");
}

// Without simplification the exporter reads a shape's triangulation directly
// instead of generating its mesh; both must collect the same vertices and
// triangles: placed faces, reversed faces, node transforms, swapped axes.
TEST(STLExporterTest, DirectTriangulationReadEqualsTheGeneratedMesh)
{
    std::unique_ptr<QEL_TopoDS_Shape> block(QEL_BRepPrimAPI::CmdPartBox(10, 10, 10));
    std::unique_ptr<QEL_TopoDS_Shape> hole(QEL_BRepPrimAPI::CmdPartCylinder(2, 20, 360));
    std::unique_ptr<QEL_TopoDS_Shape> cut(QEL_BRepPrimAPI::CmdPartCut(block.get(), hole.get()));
    ASSERT_NE(cut, nullptr);
    gp_Trsf placement;
    placement.SetRotation(gp_Ax1(gp_Pnt(1, 2, 3), gp_Dir(1, 1, 0)), 0.7);
    // Must follow SetRotation, which sets the whole transform. Turning about an axis away from the
    // origin brings a translation of its own, and this call replaces it with (5,-3,2) while
    // keeping the rotation.
    placement.SetTranslationPart(gp_Vec(5, -3, 2));
    const TopoDS_Shape placed = cut->GetShape().Moved(TopLoc_Location(placement));
    for (const bool reversed : {false, true})
        for (const bool swap : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "reversed " << reversed << ", swap " << swap);
            Held<Scene> scene(Scene::create("s"));
            ShapeNode* node = addShapeNode(*scene, nullptr, "p",
                                           new QEL_TopoDS_Shape(reversed ? placed.Reversed() : placed, false),
                                           Color4F(0.3f, 0.6f, 0.9f, 1));
            node->setTranslation(1, 2, 3);
            node->setScale(2, 1, 0.5);

            STLExporter direct(scene.get(), swap);
            direct.VisitScene(0);
            STLExporter generated(scene.get(), swap);
            {
                GeneratedMesh mesh(shapeModelOf(node), 0);
                ASSERT_TRUE(mesh);
                generated.ParseTriangles(mesh.get(), node->getMatrix());
            }
            std::vector<uint32_t> indices = generated.indices();
            // ParseTriangles leaves the corner order as it is, even with swapped axes, whereas the
            // direct route has already turned it. Exchanging the last two corners, such as 0 1 2
            // to 0 2 1, brings the two lists into line.
            if (swap)
                for (size_t t = 0; t + 2 < indices.size(); t += 3)
                    std::swap(indices[t + 1], indices[t + 2]);
            // A plain box needs 12 triangles, or 36 indices. More than 100 shows that the curved
            // wall took part, and keeps two empty lists from passing as equal.
            ASSERT_GT(indices.size(), 100u);
            EXPECT_EQ(direct.indices(), indices);
            ASSERT_EQ(direct.vertices().size(), generated.vertices().size());
            for (size_t k = 0; k < direct.vertices().size(); ++k)
            {
                // An == on floats would accept 0.0 against -0.0, which %f prints differently.
                const STLExporter::Vertex& a = direct.vertices()[k];
                const STLExporter::Vertex& b = generated.vertices()[k];
                // Bit for bit: the writers print and convert exactly these values.
                ASSERT_TRUE(std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
                            std::memcmp(&a.normal, &b.normal, sizeof a.normal) == 0 && a.color0 == b.color0 &&
                            std::memcmp(a.color, b.color, sizeof a.color) == 0)
                    << k;
            }
        }
}

TEST(STLExporterTest, LongLinesAreWrittenWhole)
{
    const std::string line = string_format("%f", 1e300);
    // 1e300 prints as 301 digits, a point and 6 decimals, 308 characters, and four copies make
    // 1232. A fixed buffer of a few hundred bytes would cut the result short.
    EXPECT_GT(line.size(), 300u);
    const std::string longer = string_format("%s%s%s%s", line.c_str(), line.c_str(), line.c_str(), line.c_str());
    EXPECT_EQ(longer.size(), 4 * line.size());
    EXPECT_EQ(longer.substr(0, 2), "10");
}

/// "Number of facets : N" and "Volume : V" of admesh's report.
bool admeshReport(const std::string& path, long& facets, double& volume)
{
    const CommandResult report = runCommand("admesh '" + path + "' 2>&1");
    const size_t f = report.output.find("Number of facets");
    const size_t v = report.output.find("Volume");
    if (report.status != 0 || f == std::string::npos || v == std::string::npos)
        return false;
    // Parsing starts after the first colon behind the label; strtol skips the blanks and stops at
    // the first character that is not a digit.
    facets = std::strtol(report.output.c_str() + report.output.find(':', f) + 1, nullptr, 10);
    volume = std::strtod(report.output.c_str() + report.output.find(':', v) + 1, nullptr);
    return true;
}

TEST(STLExporterTest, TessellatedPartIsReadByAdmeshAndReimported)
{
    Held<Scene> scene(Scene::create("s"));
    std::unique_ptr<QEL_TopoDS_Shape> block(QEL_BRepPrimAPI::CmdPartBox(10, 10, 10));
    std::unique_ptr<QEL_TopoDS_Shape> hole(QEL_BRepPrimAPI::CmdPartCylinder(2, 20, 360));
    QEL_TopoDS_Shape* part = QEL_BRepPrimAPI::CmdPartCut(block.get(), hole.get());
    ASSERT_NE(part, nullptr);
    GProp_GProps props;
    BRepGProp::VolumeProperties(part->GetShape(), props);
    // VolumeProperties works with unit density, so the mass is the volume.
    const double kernelVolume = props.Mass();
    ShapeNode* node = addShapeNode(*scene, nullptr, "part", part);

    // Made with the same last argument, 0, that exportStl passes, so the file must have exactly
    // one facet per triangle counted here. A box alone has 12, so a larger sum shows that the hole
    // was tessellated.
    Held<Mesh> mesh(node->getModel()->generateMesh(0));
    ASSERT_TRUE(mesh);
    size_t triangles = 0;
    for (uint32_t p = 0; p < mesh->getPartCount(); ++p)
        triangles += mesh->getPart(p)->getIndexCount() / 3;
    ASSERT_GT(triangles, 12u);

    const KelmTest::TempDir temp;
    const std::string dir = temp.path();
    const std::pair<const char*, bool> forms[] = {{"part_ascii.stl", false}, {"part_binary.stl", true}};
    for (const auto& [name, binary] : forms)
    {
        const std::string path = dir + name;
        KelmTest::WriteFile(path, exportStl(scene.get(), false, binary, false, false));
        long facets = 0;
        double volume = 0;
        ASSERT_TRUE(admeshReport(path, facets, volume)) << path;
        EXPECT_EQ(facets, static_cast<long>(triangles)) << name;
        // Flat facets only approximate the round wall, so the volume may be off by 1 percent,
        // while the facet count must match exactly.
        EXPECT_NEAR(volume, kernelVolume, 0.01 * kernelVolume) << name;

        std::unique_ptr<QEL_TopoDS_Shape> back(QEL_BRepPrimAPI::ReadStlFile(path, false));
        ASSERT_TRUE(back);
        size_t reimported = 0;
        for (const auto& list : back->GetMeshData().parts)
            reimported += list.size() / 3;
        EXPECT_EQ(reimported, triangles) << name;
    }
}

TEST(SceneFileExportersTest, StepAndIgesWriteNothing)
{
    Held<Scene> scene(Scene::create("s"));
    addShapeNode(*scene, nullptr, "t", stlShape(oneTriangleStl()));
    const KelmTest::TempDir temp;
    const std::string dir = temp.path();
    for (Scene* s : {scene.get(), static_cast<Scene*>(nullptr)})
    {
        EXPECT_FALSE(STEPExporter().SaveToStepFile(s, (dir + "part.step").c_str()));
        EXPECT_FALSE(IGESExporter().SaveToIGESFile(s, (dir + "part.iges").c_str()));
    }
    // Checked after the calls with a real scene and with null, so a file that was created and then
    // given up would still be noticed.
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    STEPExporter walker;
    walker.VisitNode(scene->getFirstNode(), scene->getFirstNode()->getMatrix());
    EXPECT_EQ(walker.models().size(), 1u);
}

} // namespace
} // namespace qeloce::test
