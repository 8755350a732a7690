/*
 * Declares the method tables that connect the binding sources with the code that registers them,
 * and holds the two class lists from which the tables of the node classes are made. Each list is a
 * macro that applies another macro X to its class names in turn, so one list can produce
 * declarations here and definitions in the binding source without the names being typed twice. A
 * new primitive or geometry class therefore starts with a line in its list, and then needs its
 * create and setValue entries under the matching names. The place of the line matters, because the
 * lists also give the registration order.
 */
#pragma once
// The entry tables of the QelOce module, one per class, filled by the binding
// sources and registered in order by QelOceModule.cpp.

extern "C"
{
#include <lauxlib.h>
}

/// The 22 primitive node classes, in registration order.
#define KELM_QELOCE_PRIMITIVE_CLASSES(X)                                                                             \
    X(ShapeNodeBox)                                                                                                  \
    X(ShapeNodeFilletBox)                                                                                            \
    X(ShapeNodeChamferBox)                                                                                           \
    X(ShapeNodeCylinder)                                                                                             \
    X(ShapeNodeFilletCylinder)                                                                                       \
    X(ShapeNodeChamferCylinder)                                                                                      \
    X(ShapeNodeSphere)                                                                                               \
    X(ShapeNodeCone)                                                                                                 \
    X(ShapeNodeFilletCone)                                                                                           \
    X(ShapeNodeChamferCone)                                                                                          \
    X(ShapeNodeTorus)                                                                                                \
    X(ShapeNodePrism)                                                                                                \
    X(ShapeNodeEllipsoid)                                                                                            \
    X(ShapeNodeWedge)                                                                                                \
    X(ShapeNodeBrep)                                                                                                 \
    X(ShapeNodeLine)                                                                                                 \
    X(ShapeNodePlane)                                                                                                \
    X(ShapeNodeCircle)                                                                                               \
    X(ShapeNodeEllipse)                                                                                              \
    X(ShapeNodeRegularPolygon)                                                                                       \
    X(ShapeNodePolygon)                                                                                              \
    X(ShapeNodeText)

/// The ten geometry node classes, in registration order.
#define KELM_QELOCE_GEOMETRY_CLASSES(X)                                                                              \
    X(GeomPointNode)                                                                                                 \
    X(GeomLineSegmentNode)                                                                                           \
    X(GeomArcOfCircleNode)                                                                                           \
    X(GeomCircleNode)                                                                                                \
    X(GeomArcOfEllipseNode)                                                                                          \
    X(GeomEllipseNode)                                                                                               \
    X(GeomArcOfHyperbolaNode)                                                                                        \
    X(GeomArcOfParabolaNode)                                                                                         \
    X(GeomBSplineCurveNode)                                                                                          \
    X(GeomBezierCurveNode)

namespace qeloce::binding
{

// The arrays are declared without a size, so sizeof cannot be used on them here. Code that walks
// one has to stop at the closing pair of null pointers.
extern const luaL_Reg kFreeFunctions[];
extern const luaL_Reg kShapeMethods[];
// The element type and the const must match the definition exactly, or the two will not compile
// together.
extern const luaL_Reg kMeshSkinMethods[];
extern const luaL_Reg kJointMethods[];
extern const luaL_Reg kShapeModelMethods[];
// Holds the methods common to shape nodes; the tables made from the class lists add only create
// and setValue for each class.
extern const luaL_Reg kShapeNodeMethods[];
// The sketch class is not in either class list because it has no setValue pair, so its table is
// declared and filled by hand.
extern const luaL_Reg kSketchNodeMethods[];
extern const luaL_Reg kSceneMethods[];
extern const luaL_Reg kAnimationMethods[];
extern const luaL_Reg kAnimationClipMethods[];
extern const luaL_Reg kAnimationManagerMethods[];
// Builds the table name from the class name: ShapeNodeBox becomes kShapeNodeBoxMethods. The
// definitions are built with the same pattern, so a change to the prefix or suffix has to be made
// in both.
#define KELM_QELOCE_DECLARE_ENTRIES(Class) extern const luaL_Reg k##Class##Methods[];
// One declaration for each listed class. The helper macro is removed right afterwards, so it does
// not leak into the sources that include this header, while the two lists stay defined for them to
// use.
KELM_QELOCE_PRIMITIVE_CLASSES(KELM_QELOCE_DECLARE_ENTRIES)
KELM_QELOCE_GEOMETRY_CLASSES(KELM_QELOCE_DECLARE_ENTRIES)
#undef KELM_QELOCE_DECLARE_ENTRIES

} // namespace qeloce::binding
