// The module's free modelling functions and the methods of the shape class.
#include "cad/script/QelOceRegistry.h"

#include "cad/math/Matrix.h"
#include "cad/script/QelOceBinding.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

// C linkage for the Lua functions, which the headers do not declare by themselves.
extern "C"
{
#include <lua.h>
}

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qeloce::binding
{

namespace
{

// The one type name under which shapes are pushed and checked in this file.
const char* const kShape = "QelOce::QEL_TopoDS_Shape";
using Api = QEL_BRepPrimAPI;

// Ends the entries that produce a shape. The count is 1 even for a null shape, so such an entry
// leaves exactly one result on the stack.
int pushShape(lua_State* L, QEL_TopoDS_Shape* shape)
{
    pushObject(L, shape, kShape);
    return 1;
}

// The true flag lets nil through as a null pointer. Entries that use this directly rely on the
// facade to cope with null; the methods that need a real object go through selfShape.
QEL_TopoDS_Shape* shapeArg(lua_State* L, int index, const char* where)
{
    return static_cast<QEL_TopoDS_Shape*>(objectArg(L, index, kShape, true, where));
}

/// Argument 1 of a shape method: nil passes the check but no method runs on it.
QEL_TopoDS_Shape* selfShape(lua_State* L, const char* where)
{
    QEL_TopoDS_Shape* shape = shapeArg(L, 1, where);
    if (!shape)
        badArg(L, 1, "nil; a shape is needed", where);
    return shape;
}

// Reads Lua entries 1 to 3 of a table into a fixed array. It does no checking itself, so callers
// run numberArrayArg on the same index first.
std::array<double, 3> threeNumbers(lua_State* L, int index)
{
    return {tableNumber(L, index, 1), tableNumber(L, index, 2), tableNumber(L, index, 3)};
}

// Collects list entries 1 to count into pointers, keeping their positions. An entry that is not
// userdata becomes a null pointer, and a count of 0 or less gives an empty list. The cast below
// tests no type, so shapeArrayArg has to run on the list beforehand.
std::vector<QEL_TopoDS_Shape*> shapeList(lua_State* L, int index, int count, const char* where)
{
    std::vector<QEL_TopoDS_Shape*> shapes;
    for (int i = 1; i <= count; ++i)
    {
        // Pushes one entry, which the pop below removes again; without that balance a long list
        // would overflow the Lua stack.
        lua_rawgeti(L, index, i);
        void* box = lua_touserdata(L, -1);
        // The userdata is a box holding the object's pointer, so it takes one more dereference to
        // reach the shape.
        auto* shape = box ? *static_cast<QEL_TopoDS_Shape**>(box) : nullptr;
        lua_pop(L, 1);
        // A box with a null pointer inside is a handle whose object is gone. It is refused, while
        // an entry without a box passes as null.
        if (box && !shape)
            badArg(L, index, "a list holding a handle of a destroyed object", where);
        shapes.push_back(shape);
    }
    return shapes;
}

// ---- primitives (no checks) ----

QELOCE_ENTRY(qelCube, "QEL_BRepPrimAPI::CmdPartBox")
{
    // Numbers left out read as 0, and the facade keeps its default for a 0. So cube() builds the
    // default box, and cube(5) changes just the length.
    return pushShape(L, Api::CmdPartBox(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3)));
}
QELOCE_ENTRY(qelCylinder, "QEL_BRepPrimAPI::CmdPartCylinder")
{
    return pushShape(L, Api::CmdPartCylinder(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3)));
}
QELOCE_ENTRY(qelSphere, "QEL_BRepPrimAPI::CmdPartSphere")
{
    return pushShape(L, Api::CmdPartSphere(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4)));
}
QELOCE_ENTRY(qelCone, "QEL_BRepPrimAPI::CmdPartCone")
{
    // The top radius comes before the base radius, in the order the facade expects.
    return pushShape(L, Api::CmdPartCone(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4)));
}
QELOCE_ENTRY(qelTorus, "QEL_BRepPrimAPI::CmdPartTorus")
{
    return pushShape(L, Api::CmdPartTorus(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4),
                                          numberArg(L, 5)));
}
QELOCE_ENTRY(qelPoint, "QEL_BRepPrimAPI::CmdPartPoint")
{
    return pushShape(L, Api::CmdPartPoint(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3)));
}
QELOCE_ENTRY(qelLine, "QEL_BRepPrimAPI::CmdPartLine")
{
    return pushShape(L, Api::CmdPartLine(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4),
                                         numberArg(L, 5), numberArg(L, 6)));
}
QELOCE_ENTRY(qelPlane, "QEL_BRepPrimAPI::CmdPartPlane")
{
    return pushShape(L, Api::CmdPartPlane(numberArg(L, 1), numberArg(L, 2)));
}
QELOCE_ENTRY(qelCircle, "QEL_BRepPrimAPI::CmdPartCircle")
{
    return pushShape(L, Api::CmdPartCircle(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3)));
}
QELOCE_ENTRY(qelEllipse, "QEL_BRepPrimAPI::CmdPartEllipse")
{
    return pushShape(L, Api::CmdPartEllipse(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4)));
}
QELOCE_ENTRY(qelPolygon, "QEL_BRepPrimAPI::CmdPartRegularPolygon")
{
    return pushShape(L, Api::CmdPartRegularPolygon(numberArg(L, 1), numberArg(L, 2)));
}
QELOCE_ENTRY(qelHelix, "QEL_BRepPrimAPI::CmdPartHelix")
{
    return pushShape(L, Api::CmdPartHelix(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4),
                                          boolArg(L, 5), boolArg(L, 6)));
}
QELOCE_ENTRY(qelSpiral, "QEL_BRepPrimAPI::CmdPartSpiral")
{
    return pushShape(L, Api::CmdPartSpiral(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3)));
}
QELOCE_ENTRY(qelPrism, "QEL_BRepPrimAPI::CmdPartPrism")
{
    return pushShape(L, Api::CmdPartPrism(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3)));
}
QELOCE_ENTRY(qelWedge, "QEL_BRepPrimAPI::CmdPartWedge")
{
    // The facade copies these ten numbers without falling back to defaults, so an omitted one
    // really is 0 in the wedge.
    return pushShape(L, Api::CmdPartWedge(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4),
                                          numberArg(L, 5), numberArg(L, 6), numberArg(L, 7), numberArg(L, 8),
                                          numberArg(L, 9), numberArg(L, 10)));
}
QELOCE_ENTRY(qelEllipsoid, "QEL_BRepPrimAPI::CmdPartEllipsoid")
{
    return pushShape(L, Api::CmdPartEllipsoid(numberArg(L, 1), numberArg(L, 2), numberArg(L, 3), numberArg(L, 4),
                                              numberArg(L, 5), numberArg(L, 6)));
}

// ---- topology builders ----

QELOCE_ENTRY(qelEdge, "QEL_BRepPrimAPI::CreateEdgeFromVertex")
{
    // Both handles are read into locals so that argument 1 is checked before argument 2; inside a
    // call C++ leaves the order of evaluation open.
    QEL_TopoDS_Shape* a = shapeArg(L, 1, where);
    QEL_TopoDS_Shape* b = shapeArg(L, 2, where);
    return pushShape(L, Api::CreateEdgeFromVertex(a, b));
}
QELOCE_ENTRY(qelFace, "QEL_BRepPrimAPI::CreateFaceFromEdge")
{
    const int count = intArg(L, 1);
    // The check precedes the reading of the list. A negative count is raised to 0 for it, and
    // shapeList then returns an empty list for the same count.
    shapeArrayArg(L, 2, std::max(count, 0), where);
    return pushShape(L, Api::CreateFaceFromEdge(shapeList(L, 2, count, where), boolArg(L, 3)));
}
QELOCE_ENTRY(qelShell, "QEL_BRepPrimAPI::CreateShellFromFace")
{
    const int count = intArg(L, 1);
    // As for faces, the list is checked with the same index and a count that is never negative
    // before shapeList casts its entries.
    shapeArrayArg(L, 2, std::max(count, 0), where);
    return pushShape(L, Api::CreateShellFromFace(shapeList(L, 2, count, where), boolArg(L, 3), boolArg(L, 4)));
}
QELOCE_ENTRY(qelSolid, "QEL_BRepPrimAPI::CreateSolidFromShell")
{
    // A nil shell is accepted; the facade replaces it with a null shape before building.
    return pushShape(L, Api::CreateSolidFromShell(shapeArg(L, 1, where)));
}

// ---- booleans and features ----

#define KELM_QELOCE_BOOLEAN(Function, Command)                                                                       \
    QELOCE_ENTRY(Function, "QEL_BRepPrimAPI::" #Command)                                                             \
    {                                                                                                                \
        QEL_TopoDS_Shape* a = shapeArg(L, 1, where);                                                                 \
        QEL_TopoDS_Shape* b = shapeArg(L, 2, where);                                                                 \
        return pushShape(L, Api::Command(a, b));                                                                     \
    }
// Each use defines one entry taking two shapes, either of which may be nil. The facade then
// returns the other operand itself: union(nil, b) yields the very object b, not a copy, so
// destroying the result destroys b too.
KELM_QELOCE_BOOLEAN(qelUnion, CmdPartFuse)
KELM_QELOCE_BOOLEAN(qelDifference, CmdPartCut)
KELM_QELOCE_BOOLEAN(qelIntersection, CmdPartCommon)
KELM_QELOCE_BOOLEAN(qelSection, CmdPartSection)
#undef KELM_QELOCE_BOOLEAN

QELOCE_ENTRY(qelExtrude, "QEL_BRepPrimAPI::CmdPartExtrude")
{
    // A shape that cannot be swept, nil included, comes back unchanged rather than as an error.
    QEL_TopoDS_Shape* shape = shapeArg(L, 1, where);
    return pushShape(L, Api::CmdPartExtrude(shape, numberArg(L, 2)));
}
QELOCE_ENTRY(qelExtrudeShape, "QEL_BRepPrimAPI::CmdPartExtrudeShape")
{
    QEL_TopoDS_Shape* shape = shapeArg(L, 1, where);
    // With the optional arguments left out, the direction is (0, 1, 0) because only argument 5
    // defaults to 1, and both flags are true.
    return pushShape(L, Api::CmdPartExtrudeShape(shape, numberArg(L, 2), boolArg(L, 3, true), numberArg(L, 4),
                                                 numberArg(L, 5, 1.0), numberArg(L, 6), boolArg(L, 7, true)));
}
QELOCE_ENTRY(qelRevolve, "QEL_BRepPrimAPI::CmdPartRevolve")
{
    QEL_TopoDS_Shape* shape = shapeArg(L, 1, where);
    // Arguments 2 to 4 are the axis and 5 is the angle. An axis left out reads as (0, 0, 0), which
    // raises in gp_Dir once the shape has passed the sweep test.
    return pushShape(L, Api::CmdPartRevolve(shape, numberArg(L, 2), numberArg(L, 3), numberArg(L, 4),
                                            numberArg(L, 5)));
}
QELOCE_ENTRY(qelMirror, "QEL_BRepPrimAPI::CmdPartMirror")
{
    QEL_TopoDS_Shape* shape = shapeArg(L, 1, where);
    // Both tables are confirmed to hold three numbers before threeNumbers reads them. The arrays
    // are locals, so the pointers handed to the facade are valid for the length of the call.
    numberArrayArg(L, 2, 3, where);
    numberArrayArg(L, 3, 3, where);
    const auto base = threeNumbers(L, 2);
    const auto normal = threeNumbers(L, 3);
    return pushShape(L, Api::CmdPartMirror(shape, base.data(), normal.data()));
}

/// fillet and chamfer: sharp edges picked by the facade (count below 1) or listed by number.
template <QEL_TopoDS_Shape* (*Filtered)(QEL_TopoDS_Shape*, double, const double*, const double*),
          QEL_TopoDS_Shape* (*Listed)(QEL_TopoDS_Shape*, double, const std::vector<uint32_t>&)>
int edgeFeature(lua_State* L, const char* where)
{
    // Arguments are the shape, the size, an axis, a normal, an edge count and the edge numbers.
    // Axis and normal are checked even when edges are listed, so a script has to pass both tables
    // in either form.
    QEL_TopoDS_Shape* shape = shapeArg(L, 1, where);
    const double size = numberArg(L, 2);
    numberArrayArg(L, 3, 3, where);
    numberArrayArg(L, 4, 3, where);
    const auto axis = threeNumbers(L, 3);
    const auto normal = threeNumbers(L, 4);
    const int count = intArg(L, 5);
    // In the filtered form argument 6 is never read, so it may be left out.
    if (count < 1)
        return pushShape(L, Filtered(shape, size, axis.data(), normal.data()));
    numberArrayArg(L, 6, count, where);
    std::vector<uint32_t> edges;
    edges.reserve(static_cast<size_t>(count));
    // The detour through int64_t keeps negative numbers defined: -1 becomes 4294967295 here and -1
    // again in the facade, which drops numbers that are not among the shape's sharp edges.
    // Converting a negative double straight to uint32_t would be undefined.
    for (int i = 1; i <= count; ++i)
        edges.push_back(static_cast<uint32_t>(static_cast<int64_t>(tableNumber(L, 6, i))));
    return pushShape(L, Listed(shape, size, edges));
}

// The facade overloads one name for several signatures. These four functions give each overload
// used here a name of its own, which edgeFeature takes as a template argument.
QEL_TopoDS_Shape* filletFiltered(QEL_TopoDS_Shape* s, double r, const double* a, const double* n)
{
    return Api::CmdPartFillet(s, r, a, n);
}
QEL_TopoDS_Shape* filletListed(QEL_TopoDS_Shape* s, double r, const std::vector<uint32_t>& e)
{
    return Api::CmdPartFillet(s, r, e);
}
QEL_TopoDS_Shape* chamferFiltered(QEL_TopoDS_Shape* s, double d, const double* a, const double* n)
{
    return Api::CmdPartChamfer(s, d, a, n);
}
QEL_TopoDS_Shape* chamferListed(QEL_TopoDS_Shape* s, double d, const std::vector<uint32_t>& e)
{
    return Api::CmdPartChamfer(s, d, e);
}

QELOCE_ENTRY(qelFillet, "QEL_BRepPrimAPI::CmdPartFillet")
{
    // The two template arguments must belong to the same feature; the compiler would also accept a
    // fillet paired with a chamfer, since the signatures match.
    return edgeFeature<filletFiltered, filletListed>(L, where);
}
QELOCE_ENTRY(qelChamfer, "QEL_BRepPrimAPI::CmdPartChamfer")
{
    return edgeFeature<chamferFiltered, chamferListed>(L, where);
}

/// surface, loft, sweep, offset and thickness: reserved names that do nothing.
int qelReserved(lua_State*) { return 0; }

// ---- readers and settings ----

QELOCE_ENTRY(qelImport, "QEL_BRepPrimAPI::ReadBRep") { return pushShape(L, Api::ReadBRep(textArg(L, 1))); }

QELOCE_ENTRY(qelImportStlFile, "QEL_BRepPrimAPI::ReadStlFile")
{
    // A missing path and a refused one give the same answer, a null shape, without raising an
    // error.
    const char* path = textArg(L, 1);
    // Script paths pass the engine's sandbox test like every other file a script opens.
    if (!path || !KelmEngine::CKelmFile::IsWritablePath(path))
        return pushShape(L, nullptr);
    return pushShape(L, Api::ReadStlFile(path, boolArg(L, 2)));
}

QELOCE_ENTRY(qelImportStlBuffer, "QEL_BRepPrimAPI::ReadStlBuffer")
{
    size_t available = 0;
    // lua_isstring also accepts numbers, which lua_tolstring turns into text. If there is no text,
    // the pointer stays null and the available size 0, so the length below is 0 too.
    const char* data = lua_gettop(L) >= 1 && lua_isstring(L, 1) ? lua_tolstring(L, 1, &available) : nullptr;
    // Never past the end of the given text.
    const double asked = numberArg(L, 2);
    // The smaller of the requested and the real size: for 100 bytes of text, 500 gives 100 and
    // 84.7 gives 84. Zero, negative and NaN requests give 0. The cap of 1.8e19 lies below 2^64, so
    // even an infinite request converts to uint64_t without undefined behaviour.
    const uint64_t length = asked > 0 ? std::min<uint64_t>(static_cast<uint64_t>(std::min(asked, 1.8e19)), available)
                                      : 0;
    return pushShape(L, Api::ReadStlBuffer(data, length, boolArg(L, 3)));
}

namespace
{
// The finest meshing scripts may ask for: ten times the default linear factor and
// about a sixth of the default angle each give a sphere some 10,000 triangles. Finer
// values make the kernel's mesher run for minutes and meshes of millions of triangles.
constexpr double kMinLinearDeflection = 0.05;
constexpr double kMinAngularDeflection = 5.0;

/// The value within bounds: a number below the minimum (0 when absent) becomes the
/// minimum, one that is not finite keeps the current setting; both with a warning line.
double boundedDeflection(double asked, double minimum, double current, const char* what)
{
    // This test has to come first: NaN is not below any minimum, so it would otherwise be returned
    // as a valid setting, and so would positive infinity.
    if (!std::isfinite(asked))
    {
        KelmEngine::CLogger::GetSingleton().WriteFormated("warning: QelOce.deflection: the %s is not a finite number; %g is kept\n",
                                                          what, current);
        return current;
    }
    // A linear factor of 0.01 becomes 0.05. There is no upper limit, so coarse values pass through
    // unchanged.
    if (asked < minimum)
    {
        KelmEngine::CLogger::GetSingleton().WriteFormated("warning: QelOce.deflection: the %s %g is below %g; %g is used\n", what,
                                                          asked, minimum, minimum);
        return minimum;
    }
    return asked;
}
} // namespace

QELOCE_ENTRY(qelDeflection, "QEL_BRepPrimAPI::SetTessellateDeflection")
{
    // deflection() without arguments reads two zeros and therefore selects both minima, not the
    // defaults. The settings are static members of the facade, so a change applies to every script
    // state in the process.
    const double linear = boundedDeflection(numberArg(L, 1), kMinLinearDeflection, Api::theLinDeflection, "linear factor");
    const double angle = boundedDeflection(numberArg(L, 2), kMinAngularDeflection, Api::theAngDeflection, "angle");
    Api::SetTessellateDeflection(linear, angle);
    return 0;
}

// ---- shape methods ----

QELOCE_ENTRY(shapeType, "QEL_TopoDS_Shape::ShapeType")
{
    QEL_TopoDS_Shape* shape = selfShape(L, where);
    // Unlike the transforms below, the plain queries and Destroy refuse surplus arguments.
    noMoreArgs(L, 2, where);
    lua_pushnumber(L, shape->ShapeType());
    return 1;
}
QELOCE_ENTRY(shapeIsNull, "QEL_TopoDS_Shape::IsNull")
{
    QEL_TopoDS_Shape* shape = selfShape(L, where);
    noMoreArgs(L, 2, where);
    lua_pushboolean(L, shape->IsNull());
    return 1;
}
QELOCE_ENTRY(shapeDestroy, "QEL_TopoDS_Shape::Destroy")
{
    // Uses shapeArg rather than selfShape, so destroying nil is allowed; delete does nothing for a
    // null pointer.
    QEL_TopoDS_Shape* shape = shapeArg(L, 1, where);
    noMoreArgs(L, 2, where);
    // Deleting a shape that a model owns would leave the model with a dangling pointer, so the
    // test must stay ahead of the delete.
    if (shape && shape->IsOwnedByModel())
        badArg(L, 1, "a shape that a shape model owns", where);
    delete shape; // voids every handle of it
    return 0;
}
QELOCE_ENTRY(shapeTranslate, "QEL_TopoDS_Shape::Translate")
{
    // Changes the shape in place and returns nothing. Components left out are 0, so translate(s,
    // 5) moves by (5, 0, 0).
    selfShape(L, where)->Translate(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4));
    return 0;
}
QELOCE_ENTRY(shapeRotate, "QEL_TopoDS_Shape::Rotate")
{
    selfShape(L, where)->Rotate(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4));
    return 0;
}
QELOCE_ENTRY(shapeScale, "QEL_TopoDS_Shape::Scale")
{
    selfShape(L, where)->Scale(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4));
    return 0;
}
QELOCE_ENTRY(shapeExport, "QEL_TopoDS_Shape::Export")
{
    // The text is copied up to its first zero byte.
    lua_pushstring(L, selfShape(L, where)->WriteBRep());
    return 1;
}
QELOCE_ENTRY(shapeClone, "QEL_TopoDS_Shape::Clone")
{
    // Always creates a separate wrapper through the copy constructor, so destroying the clone
    // leaves the original wrapper in place. Booleans and sweeps may instead hand back their
    // argument.
    return pushShape(L, new QEL_TopoDS_Shape(*selfShape(L, where)));
}
QELOCE_ENTRY(shapeBndBox, "QEL_TopoDS_Shape::BndBox")
{
    // Filled through six reference parameters and then given to the script as one value holding
    // six numbers, hence the return count of 1.
    double box[6];
    selfShape(L, where)->GetBndBox(box[0], box[1], box[2], box[3], box[4], box[5]);
    pushNumbers(L, box, 6);
    return 1;
}
QELOCE_ENTRY(shapeGetMatrix, "QEL_TopoDS_Shape::getMatrix")
{
    // Kept in a local because pushNumbers reads the 16 elements through a pointer into it.
    const Matrix matrix = selfShape(L, where)->getMatrix();
    pushNumbers(L, matrix.m, 16);
    return 1;
}
QELOCE_ENTRY(shapeSetMatrix, "QEL_TopoDS_Shape::setMatrix")
{
    QEL_TopoDS_Shape* shape = selfShape(L, where);
    // The whole list is read before the shape is touched, so a list that is refused leaves the old
    // matrix in place.
    const std::vector<double> values = valueList(L, 2, 16, where);
    Matrix matrix;
    matrix.set(values.data());
    shape->setMatrix(matrix);
    return 0;
}
QELOCE_ENTRY(shapeEdgeCount, "QEL_TopoDS_Shape::GetEdgeCount")
{
    QEL_TopoDS_Shape* shape = selfShape(L, where);
    noMoreArgs(L, 2, where);
    lua_pushnumber(L, shape->GetEdgeCount());
    return 1;
}

} // namespace

// Functions that scripts call on the module itself. The five names bound to qelReserved exist but
// return no value, so a script can call them without an error. Adding or removing a name changes
// the count of 39 given in QelOceScripting.h. The null pair must remain last.
const luaL_Reg kFreeFunctions[] = {
    {"cube", qelCube},
    {"cylinder", qelCylinder},
    {"sphere", qelSphere},
    {"cone", qelCone},
    {"torus", qelTorus},
    {"point", qelPoint},
    {"line", qelLine},
    {"plane", qelPlane},
    {"circle", qelCircle},
    {"ellipse", qelEllipse},
    {"polygon", qelPolygon},
    {"helix", qelHelix},
    {"spiral", qelSpiral},
    {"prism", qelPrism},
    {"wedge", qelWedge},
    {"ellipsoid", qelEllipsoid},
    {"edge", qelEdge},
    {"face", qelFace},
    {"shell", qelShell},
    {"solid", qelSolid},
    {"union", qelUnion},
    {"difference", qelDifference},
    {"intersection", qelIntersection},
    {"section", qelSection},
    {"extrude", qelExtrude},
    {"extrudeShape", qelExtrudeShape},
    {"revolve", qelRevolve},
    {"mirror", qelMirror},
    {"fillet", qelFillet},
    {"chamfer", qelChamfer},
    {"surface", qelReserved},
    {"loft", qelReserved},
    {"sweep", qelReserved},
    {"offset", qelReserved},
    {"thickness", qelReserved},
    {"import", qelImport},
    {"importStlFile", qelImportStlFile},
    {"importStlBuffer", qelImportStlBuffer},
    {"deflection", qelDeflection},
    {nullptr, nullptr},
};

// The keys are case-sensitive and mix two styles: ShapeType, IsNull and Destroy start with a
// capital, the others do not. They need not match the C++ method names; getBndBox and export, for
// example, call GetBndBox and WriteBRep.
const luaL_Reg kShapeMethods[] = {
    {"ShapeType", shapeType},   {"IsNull", shapeIsNull},         {"Destroy", shapeDestroy},
    {"translate", shapeTranslate}, {"rotate", shapeRotate},      {"scale", shapeScale},
    {"export", shapeExport},    {"clone", shapeClone},           {"getBndBox", shapeBndBox},
    {"getMatrix", shapeGetMatrix}, {"setMatrix", shapeSetMatrix}, {"getEdgeCount", shapeEdgeCount},
    {nullptr, nullptr},
};

} // namespace qeloce::binding
