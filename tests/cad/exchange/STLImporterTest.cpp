/*
 * Checks STL import on fixture files, on documents built in memory and on files written by
 * OpenCASCADE. The table test sends buffers through ImportStlBufferToMesh and compares the counts
 * of normals, positions and triangles, or expects a refusal with an empty mesh. The grouping test
 * stops one step earlier, at ReadBuffer, and looks at the faces the importer keeps for one normal.
 * The last test compares facet counts with two other readers.
 */
#include "cad/exchange/STLImporter.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_MeshData.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Poly_Triangulation.hxx>
#include <RWStl.hxx>
#include <StlAPI_Writer.hxx>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace qeloce::test
{
namespace
{

std::string fixture(const char* name)
{
    return std::string(KELM_SOURCE_DIR) + "/tests/cad/exchange/fixtures/" + name;
}

std::string readAll(const std::string& path)
{
    // Binary mode keeps each byte as stored, which matters for the binary cube and for the fixture
    // with carriage returns. A file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

size_t triangleCount(const QEL_MeshData& mesh)
{
    size_t indices = 0;
    for (const auto& part : mesh.parts)
        indices += part.size();
    return indices / 3;
}

/// One facet of the unit square's lower triangle in text form, normal +Z.
std::string asciiFacet(const char* corner = "vertex 0 0 0")
{
    return std::string("facet normal 0 0 1\nouter loop\n") + corner + "\nvertex 1 0 0\nvertex 1 1 0\nendloop\nendfacet\n";
}

TEST(STLImporterTest, FixturesAndBuffers)
{
    // The buffer is a std::string with its own length, so zero bytes inside it reach the importer.
    // The three counts are read only when the import is expected to succeed.
    struct Case
    {
        const char* name;
        std::string bytes;
        bool imported;
        size_t normals;
        size_t positions;
        size_t triangles;
    };
    // "vertex 0 0 0" has 12 characters, so 1011 blanks make a line of 1023, which is accepted, and
    // one more makes 1024, which is refused. Blanks leave the coordinates unchanged, so length is
    // the sole difference.
    const std::string longLine = "solid x\n" + asciiFacet(("vertex 0 0 0" + std::string(1023 - 12, ' ')).c_str()) + "endsolid\n";
    const std::string tooLong = "solid x\n" + asciiFacet(("vertex 0 0 0" + std::string(1024 - 12, ' ')).c_str()) + "endsolid\n";
    // 134 bytes of text with one byte above 126 among them: read as binary, and too short for its count.
    std::string highByte = "solid x\n" + asciiFacet() + "endsolid\n";
    highByte.resize(134, ' ');
    // As a binary document, bytes 80 to 83 hold the count. Here they are the letters "loop", which
    // read as a number above 1.8 billion, while 134 bytes have room for one triangle.
    highByte[100] = '\x7f';
    // Corners are shared within a face but not across normals: a cube has 6 normals with 4 corners
    // each, 24 positions, and 2 triangles per side, 12 in all. A document without triangles counts
    // as a failure in either form. Numbers after the third on a corner line are ignored, but a
    // missing one fails the whole import.
    const Case cases[] = {
        {"ASCII cube", readAll(fixture("cube_ascii.stl")), true, 6, 24, 12},
        {"binary cube", readAll(fixture("cube_binary.stl")), true, 6, 24, 12},
        {"carriage returns", readAll(fixture("cube_crlf.stl")), true, 6, 24, 12},
        {"two solids", readAll(fixture("two_solids.stl")), true, 2, 8, 4},
        {"missing endsolid", readAll(fixture("no_endsolid.stl")), false, 0, 0, 0},
        {"count larger than the data", readAll(fixture("count_too_large.stl")), false, 0, 0, 0},
        {"no final line break", "solid x\n" + asciiFacet() + "endsolid x", true, 1, 3, 1},
        {"1,023-character line", longLine, true, 1, 3, 1},
        {"1,024-character line", tooLong, false, 0, 0, 0},
        {"empty solid", "solid x\nendsolid x\n", false, 0, 0, 0},
        {"binary count 0", std::string(80, '\xff') + std::string(4, '\0'), false, 0, 0, 0},
        {"capital keywords", "solid x\n" + std::string("FACET NORMAL 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                                        "vertex 1 1 0\nendloop\nendfacet\nendsolid\n"),
         false, 0, 0, 0},
        {"two numbers on a corner", "solid x\n" + asciiFacet("vertex 0 0") + "endsolid\n", false, 0, 0, 0},
        {"four numbers on a corner", "solid x\n" + asciiFacet("vertex 0 0 0 7") + "endsolid\n", true, 1, 3, 1},
        {"high byte in the first 134 makes it binary", highByte, false, 0, 0, 0},
        {"text ends at a zero byte", "solid x\n" + asciiFacet() + "endsolid\n" + std::string(1, '\0') + "junk", true,
         1, 3, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        STLImporter importer;
        QEL_MeshData mesh;
        EXPECT_EQ(importer.ImportStlBufferToMesh(mesh, c.bytes.data(), c.bytes.size(), false), c.imported);
        if (!c.imported)
        {
            EXPECT_EQ(mesh.vertexCount, 0u);
            continue;
        }
        EXPECT_EQ(static_cast<size_t>(importer.Extent()), c.normals);
        EXPECT_EQ(mesh.vertexCount, c.positions);
        // Each position takes up 10 entries in the flat vertex array.
        EXPECT_EQ(mesh.vertices.size(), c.positions * 10);
        EXPECT_EQ(triangleCount(mesh), c.triangles);
    }
}

TEST(STLImporterTest, FilesReadLikeBuffers)
{
    STLImporter importer;
    QEL_MeshData mesh;
    ASSERT_TRUE(importer.ImportStlFileToMesh(mesh, fixture("cube_binary.stl"), false));
    EXPECT_EQ(mesh.vertexCount, 24u);
    EXPECT_FALSE(importer.ImportStlFileToMesh(mesh, fixture("missing.stl"), false));
}

TEST(STLImporterTest, GroupingFollowsSharedCorners)
{
    // T1 and T2 share a normal but no corner; T3 touches both and joins T1's face only.
    const std::string text = "solid g\n" + asciiFacet("vertex 0 0 0") +
                             std::string("facet normal 0 0 1\nouter loop\nvertex 5 0 0\nvertex 6 0 0\nvertex 6 1 0\n"
                                         "endloop\nendfacet\n") +
                             std::string("facet normal 0 0 1\nouter loop\nvertex 1 1 0\nvertex 5 0 0\nvertex 3 3 0\n"
                                         "endloop\nendfacet\n") +
                             "endsolid\n";
    STLImporter importer;
    ASSERT_TRUE(importer.ReadBuffer(text.data(), text.size()));
    const std::vector<Face>& faces = importer.Find(gp_XYZ(0, 0, 1));
    // T3 arrives last and touches T1 at (1,1,0) and T2 at (5,0,0). It goes to the first face found
    // and does not merge the two: that face grows to 3 + 2 = 5 positions and 6 indices, and
    // (5,0,0) is stored in both faces.
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_EQ(faces[0].positions.size(), 5u);
    EXPECT_EQ(faces[0].indices.size(), 6u);
    EXPECT_EQ(faces[1].positions.size(), 3u);
}

/// Writes a meshed cylinder with OpenCASCADE's STL writer; the importer, OpenCASCADE's
/// reader and admesh must agree on the facet count.
TEST(STLImporterTest, AgreesWithOtherReaders)
{
    const TopoDS_Shape cylinder = BRepPrimAPI_MakeCylinder(2, 5).Shape();
    // Stores a triangulation in the cylinder's faces. The STL writer outputs that stored
    // triangulation, so meshing has to come before Write.
    BRepMesh_IncrementalMesh(cylinder, 0.05);
    for (bool ascii : {true, false})
    {
        SCOPED_TRACE(ascii);
        // The process id and the letter a or b keep parallel runs and the two forms from using the
        // same file.
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("kelm_stl_peer_" + std::to_string(getpid()) + (ascii ? "a" : "b") + ".stl");
        StlAPI_Writer writer;
        writer.ASCIIMode() = ascii;
        ASSERT_TRUE(writer.Write(cylinder, path.c_str()));

        const Handle(Poly_Triangulation) peer = RWStl::ReadFile(path.c_str());
        ASSERT_FALSE(peer.IsNull());
        std::unique_ptr<QEL_TopoDS_Shape> imported(QEL_BRepPrimAPI::ReadStlFile(path.string(), false));
        ASSERT_TRUE(imported->IsMeshBacked());
        EXPECT_EQ(triangleCount(imported->GetMeshData()), static_cast<size_t>(peer->NbTriangles()));

        const std::string command = "admesh " + path.string() + " 2>&1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string report;
        char chunk[512];
        while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
            report.append(chunk, n);
        pclose(pipe);
        const size_t at = report.find("Number of facets");
        // If the shell cannot start admesh, its error text arrives through 2>&1, so the label is
        // missing and the message shows why.
        ASSERT_NE(at, std::string::npos) << report;
        const size_t colon = report.find(':', at);
        EXPECT_EQ(std::stoul(report.substr(colon + 1)), static_cast<unsigned long>(peer->NbTriangles()));
        std::filesystem::remove(path);
    }
}

} // namespace
} // namespace qeloce::test
