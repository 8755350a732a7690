// The module's shape-node, primitive-node, sketch, geometry-node, shape-model,
// joint and skin bindings. Every entry checks its handles: argument 1 must be
// a live object of the entry's class, object arguments of theirs.
#include "cad/script/QelOceRegistry.h"

#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/math/Vectors.h"
#include "cad/node/ShapeNode.h"
#include "cad/node/SketchNode.h"
#include "cad/node/TypedArrays.h"
#include "cad/scene/Joint.h"
#include "cad/scene/MeshSkin.h"
#include "cad/script/LuaParams.h"
#include "cad/script/QelOceBinding.h"
#include "cad/shape/QEL_TopoDS_Shape.h"
#include "io/KelmFile.h"

// Lets a Lua script build and edit the shape scene: each entry reads its arguments from the Lua
// stack, calls one C++ object, pushes the answer and returns how many results it pushed. Object
// arguments come in as typed handles, and the small self and argument helpers turn them back into
// C++ pointers before anything is changed. Nodes are stored by their Node address and other
// objects by their own class address, so a push and the matching read must agree on the class.
// Macros produce the create and setValue pair of the primitive and geometry nodes, and the tables
// at the end give the entries their script names.
extern "C"
{
#include <lua.h>
}

#include <cstdio>
#include <string>
#include <vector>

namespace qeloce::binding
{

namespace
{

// A handle carries its type as text, so the string used for a push must be the one a later check
// names. The macros below build theirs as "QelOce::" plus the class name, in the same form as
// these.
const char* const kShapeNodeType = "QelOce::ShapeNode";
const char* const kJointType = "QelOce::Joint";
const char* const kModelType = "QelOce::ShapeModel";
const char* const kSkinType = "QelOce::MeshSkin";

/// Node handles always hold the Node address, whatever the class pushed.
void pushNodeAs(lua_State* L, Node* node, const char* type) { pushObject(L, node, type); }

/// The node at the index, checked against the type and narrowed to T. Node
/// handles are only ever typed as their node's class or one of its bases
/// (pushes and tolua.cast make sure of it), so the check proves the class.
template <class T> T* nodeArg(lua_State* L, int index, const char* type, bool nilAllowed, const char* where)
{
    // The cast goes through Node because that is the address pushNodeAs stored. Casting the raw
    // pointer straight to T would skip any offset between a Node base and its derived class. A
    // null from an allowed nil stays null through both casts.
    return static_cast<T*>(static_cast<Node*>(objectArg(L, index, type, nilAllowed, where)));
}

ShapeNode* selfNode(lua_State* L, const char* where)
{
    // nil is refused here, so the entries can use the result without a null test.
    return nodeArg<ShapeNode>(L, 1, kShapeNodeType, false, where);
}

// The child is always argument 2 and may be any Node, not only a ShapeNode. nil is refused.
Node* childArg(lua_State* L, const char* where) { return nodeArg<Node>(L, 2, "QelOce::Node", false, where); }

int pushMatrix(lua_State* L, const Matrix& matrix)
{
    // The sixteen numbers go to Lua as one list in the order in which the matrix stores them, so
    // the result count is 1 and an entry can return this call directly.
    pushNumbers(L, matrix.m, 16);
    return 1;
}

Matrix matrixArg(lua_State* L, int index, const char* where)
{
    // The temporary list lives until the end of the return statement, so its data pointer is still
    // valid while the Matrix is being built. The count of 16 has to match what that constructor
    // reads.
    return Matrix(valueList(L, index, 16, where).data());
}

// ---- ShapeNode ----

QELOCE_ENTRY(nodeGetParent, "ShapeNode::getParent")
{
    // The qualified call picks Node's own getParent even if a derived class declares another. The
    // parent need not be a ShapeNode, so pushFoundNode chooses the handle type from the object
    // itself and gives nil at a root.
    Node* parent = selfNode(L, where)->Node::getParent();
    return pushFoundNode(L, parent);
}
QELOCE_ENTRY(nodeAddChild, "ShapeNode::addChild")
{
    // The node is read into a local first so that a bad handle in argument 1 is reported before
    // argument 2 is looked at. Other entries with two checked arguments keep this order too.
    ShapeNode* node = selfNode(L, where);
    node->addChild(childArg(L, where));
    return 0;
}
QELOCE_ENTRY(nodeRemoveChild, "ShapeNode::removeChild")
{
    ShapeNode* node = selfNode(L, where);
    node->removeChild(childArg(L, where));
    return 0;
}
QELOCE_ENTRY(nodeRemoveAllChildren, "ShapeNode::removeAllChildren")
{
    selfNode(L, where)->removeAllChildren();
    return 0;
}
QELOCE_ENTRY(nodeSetDrawable, "ShapeNode::setDrawable")
{
    ShapeNode* node = selfNode(L, where);
    // nil is allowed and reaches setDrawable as null. The cast from the raw pointer is direct,
    // without the step through Node, because model handles hold a ShapeModel address.
    auto* model = static_cast<ShapeModel*>(objectArg(L, 2, kModelType, true, where));
    node->setDrawable(model);
    return 0;
}
QELOCE_ENTRY(nodeGetDrawable, "ShapeNode::getDrawable")
{
    // A node's drawable may be of another class. The dynamic_cast turns such a drawable into null,
    // and it also yields the exact ShapeModel address that later casts from the handle expect.
    pushObject(L, dynamic_cast<ShapeModel*>(selfNode(L, where)->getDrawable()), kModelType);
    return 1;
}
QELOCE_ENTRY(nodeSetTranslation, "ShapeNode::setTranslation")
{
    selfNode(L, where)->setTranslation(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4));
    return 0;
}
QELOCE_ENTRY(nodeTranslate, "ShapeNode::translate")
{
    selfNode(L, where)->translate(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4));
    return 0;
}
QELOCE_ENTRY(nodeSetRotation, "ShapeNode::setRotation")
{
    // Arguments 2 to 4 form one vector and argument 5 is the number that goes with it. It is
    // passed on as given, with no conversion of units.
    selfNode(L, where)->setRotation(Vector3(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4)), numberArg(L, 5));
    return 0;
}
QELOCE_ENTRY(nodeSetRotationMatrix, "ShapeNode::setRotationMatrix")
{
    ShapeNode* node = selfNode(L, where);
    node->setRotation(matrixArg(L, 2, where));
    return 0;
}
QELOCE_ENTRY(nodeGetRotationMatrix, "ShapeNode::getRotationMatrix")
{
    Matrix matrix;
    // getRotation writes into the object it is given, and the pointer's type selects the overload:
    // a Matrix here, a Quaternion in getRotationQuaternion.
    selfNode(L, where)->getRotation(&matrix);
    return pushMatrix(L, matrix);
}
QELOCE_ENTRY(nodeSetRotationQuaternion, "ShapeNode::setRotationQuaternion")
{
    ShapeNode* node = selfNode(L, where);
    const std::vector<double> q = valueList(L, 2, 4, where);
    // Indexing up to q[3] relies on valueList having been asked for four values.
    node->setRotation(Quaternion(q[0], q[1], q[2], q[3]));
    return 0;
}
QELOCE_ENTRY(nodeGetRotationQuaternion, "ShapeNode::getRotationQuaternion")
{
    // Starts as the identity rotation, with the scalar part last. The list handed to the script
    // has the same order: x, y, z, w.
    Quaternion q(0, 0, 0, 1);
    selfNode(L, where)->getRotation(&q);
    const double values[] = {q.x, q.y, q.z, q.w};
    pushNumbers(L, values, 4);
    return 1;
}
QELOCE_ENTRY(nodeRotate, "ShapeNode::rotate")
{
    selfNode(L, where)->rotate(Vector3(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4)), numberArg(L, 5));
    return 0;
}
QELOCE_ENTRY(nodeSetScale, "ShapeNode::setScale")
{
    // The 1.0 given to numberArg is the factor that leaves an axis unchanged. Translation entries
    // pass no such value, since a missing offset has no need of 1.
    selfNode(L, where)->setScale(numberArg(L, 2, 1.0), numberArg(L, 3, 1.0), numberArg(L, 4, 1.0));
    return 0;
}
QELOCE_ENTRY(nodeScale, "ShapeNode::scale")
{
    selfNode(L, where)->scale(numberArg(L, 2, 1.0), numberArg(L, 3, 1.0), numberArg(L, 4, 1.0));
    return 0;
}
QELOCE_ENTRY(nodeGetFirstChild, "ShapeNode::getFirstChild")
{
    return pushFoundNode(L, selfNode(L, where)->Node::getFirstChild());
}
QELOCE_ENTRY(nodeGetNextSibling, "ShapeNode::getNextSibling")
{
    return pushFoundNode(L, selfNode(L, where)->Node::getNextSibling());
}
QELOCE_ENTRY(nodeGetChildCount, "ShapeNode::getChildCount")
{
    lua_pushnumber(L, selfNode(L, where)->getChildCount());
    return 1;
}
QELOCE_ENTRY(nodeGetId, "ShapeNode::getId")
{
    lua_pushstring(L, selfNode(L, where)->getId());
    return 1;
}
QELOCE_ENTRY(nodeSetId, "ShapeNode::setId")
{
    selfNode(L, where)->setId(textArg(L, 2));
    return 0;
}
QELOCE_ENTRY(nodeGetWorldMatrix, "ShapeNode::getWorldMatrix")
{
    return pushMatrix(L, selfNode(L, where)->getWorldMatrix());
}
QELOCE_ENTRY(nodeGetTag, "ShapeNode::getTag")
{
    ShapeNode* node = selfNode(L, where);
    const char* name = textArg(L, 2);
    // Without a name the node is not asked at all, and the script gets nil just as it does for a
    // tag that is not there.
    const char* value = name ? node->getTag(name) : nullptr;
    // The test is on the pointer, not the text, so a tag that exists with an empty value still
    // comes back as a string and can be told apart from a missing one.
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
    return 1;
}
QELOCE_ENTRY(nodeSetTag, "ShapeNode::setTag")
{
    selfNode(L, where)->setTag(textArg(L, 2), textArg(L, 3));
    return 0;
}
QELOCE_ENTRY(nodeHasTag, "ShapeNode::hasTag")
{
    ShapeNode* node = selfNode(L, where);
    const char* name = textArg(L, 2);
    // The name test comes first, so a missing name gives false without a call on the node.
    lua_pushboolean(L, name && node->hasTag(name));
    return 1;
}
QELOCE_ENTRY(nodeFindNode, "ShapeNode::findNode")
{
    // Both search flags are fixed to true and a script cannot change them. No match gives nil
    // through pushFoundNode.
    return pushFoundNode(L, selfNode(L, where)->Node::findNode(textArg(L, 2), true, true));
}
QELOCE_ENTRY(nodeClone, "ShapeNode::clone")
{
    // The copy is pushed with the ShapeNode type whatever narrower class the source object has,
    // unlike the tree lookups, which pick the type through pushFoundNode.
    pushNodeAs(L, selfNode(L, where)->clone(), kShapeNodeType);
    return 1;
}
QELOCE_ENTRY(nodeGetMatrix, "ShapeNode::getMatrix") { return pushMatrix(L, selfNode(L, where)->getMatrix()); }
QELOCE_ENTRY(nodeSetMatrix, "ShapeNode::setMatrix")
{
    ShapeNode* node = selfNode(L, where);
    node->setMatrix(matrixArg(L, 2, where));
    return 0;
}
QELOCE_ENTRY(nodeGetTypeName, "ShapeNode::getTypeName")
{
    // The qualified call gives Node's own answer rather than that of an override. The sketch and
    // joint entries call getTypeName unqualified on their own class.
    lua_pushstring(L, selfNode(L, where)->Node::getTypeName());
    return 1;
}
QELOCE_ENTRY(nodeSetLocalPivot, "ShapeNode::setLocalPivot")
{
    selfNode(L, where)->setLocalPivot(numberArg(L, 2), numberArg(L, 3), numberArg(L, 4));
    return 0;
}
QELOCE_ENTRY(nodeGetLocalPivot, "ShapeNode::getLocalPivot")
{
    // The reference points into the node, so the three numbers are copied out at once for the
    // push.
    const Vector3& pivot = selfNode(L, where)->getLocalPivot();
    const double values[] = {pivot.x, pivot.y, pivot.z};
    pushNumbers(L, values, 3);
    return 1;
}
QELOCE_ENTRY(nodeSetLocalPivotMatrix, "ShapeNode::setLocalPivotMatrix")
{
    ShapeNode* node = selfNode(L, where);
    node->setLocalPivotMatrix(matrixArg(L, 2, where));
    return 0;
}
QELOCE_ENTRY(nodeGetLocalPivotMatrix, "ShapeNode::getLocalPivotMatrix")
{
    return pushMatrix(L, selfNode(L, where)->getLocalPivotMatrix());
}
QELOCE_ENTRY(nodeCreate, "ShapeNode::create")
{
    // A create entry has no object yet, so argument 1 is the text and not a handle. The script
    // chooses only that text: the colour starts as opaque red and the operation as union, and
    // setColor and setOp change them later.
    pushNodeAs(L, ShapeNode::create(textArg(L, 1), Color4F(1, 0, 0, 1), false, ShapeNodeUnion), kShapeNodeType);
    return 1;
}
QELOCE_ENTRY(nodeSetColor, "ShapeNode::setColor")
{
    ShapeNode* node = selfNode(L, where);
    const std::vector<double> c = valueList(L, 2, 4, where);
    // Lua numbers are doubles while the colour holds floats, so a value can come back from
    // getColor slightly changed: 0.1 returns as about 0.1000000015. Scripts should not compare
    // colours for exact equality.
    node->setColor(Color4F(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]),
                           static_cast<float>(c[3])));
    return 0;
}
QELOCE_ENTRY(nodeGetColor, "ShapeNode::getColor")
{
    const Color4F& c = selfNode(L, where)->getColor();
    const double values[] = {c.r, c.g, c.b, c.a};
    pushNumbers(L, values, 4);
    return 1;
}
QELOCE_ENTRY(nodeSetOp, "ShapeNode::setOp")
{
    ShapeNode* node = selfNode(L, where);
    const char* name = textArg(L, 2);
    // A null text is replaced by an empty one so that StringToOp is given a real string.
    node->setOp(ShapeNode::StringToOp(name ? name : ""));
    return 0;
}
QELOCE_ENTRY(nodeGetOp, "ShapeNode::getOp")
{
    // OpToString returns a temporary string. That is enough, because lua_pushstring makes its own
    // copy before the statement ends and the temporary goes away.
    lua_pushstring(L, ShapeNode::OpToString(selfNode(L, where)->getOp()).c_str());
    return 1;
}
QELOCE_ENTRY(nodeGetOpEnabled, "ShapeNode::getOpEnabled")
{
    lua_pushboolean(L, selfNode(L, where)->getOpEnabled());
    return 1;
}
QELOCE_ENTRY(nodeSetOpEnabled, "ShapeNode::setOpEnabled")
{
    selfNode(L, where)->setOpEnabled(boolArg(L, 2));
    return 0;
}
QELOCE_ENTRY(nodeAttachGeometry, "ShapeNode::attachGeometry")
{
    selfNode(L, where)->attachGeometry();
    return 0;
}

// ---- primitive nodes ----

/// The count and the two tables of a fillet or chamfer node, from argument `first`.
void edgeLists(lua_State* L, int first, UIntArray& edges, DoubleArray& values, const char* where)
{
    // The layout is count, edge table, value table. With `first` at 5, the count is argument 5,
    // the edges are argument 6 and the values argument 7.
    const int count = intArg(L, first);
    if (count < 0)
        badArg(L, first, "a negative count", where);
    // Both tables are checked before anything is read from them, so a short second table is
    // reported before the arrays are filled. With a count of 0 the loop does not run, and the two
    // tables may then be left out. A table longer than the count is accepted and its tail ignored.
    for (int table = first + 1; table <= first + 2 && count > 0; ++table)
    {
        if (!lua_istable(L, table) || static_cast<int>(lua_objlen(L, table)) < count)
            badArg(L, table, "not a list of at least count numbers", where);
    }
    // Going through int64_t gives negative numbers a defined result: -1 wraps to 4294967295,
    // whereas converting a negative double straight to an unsigned type is undefined. Fractions
    // are cut off, so 2.9 becomes 2.
    for (int i = 1; i <= count; ++i)
        edges.pushValue(static_cast<uint32_t>(static_cast<int64_t>(tableNumber(L, first + 1, i))));
    // The same count drives both loops, so edges and values have equal length and entry i of one
    // belongs to entry i of the other.
    for (int i = 1; i <= count; ++i)
        values.pushValue(tableNumber(L, first + 2, i));
}

// Generates the entries ClassCreate and ClassSetValue, names that the method tables further down
// rely on. The variable part is the body of setValue: it may hold several statements and commas,
// and it can use L, where and node. The handle is checked before the body runs, so a body need not
// test node.
#define KELM_QELOCE_NODE_CLASS(Class, MakeNode, ...)                                                               \
    QELOCE_ENTRY(Class##Create, #Class "::create")                                                                   \
    {                                                                                                                \
        pushNodeAs(L, MakeNode, "QelOce::" #Class);                                                                  \
        return 1;                                                                                                    \
    }                                                                                                                \
    QELOCE_ENTRY(Class##SetValue, #Class "::setValue")                                                               \
    {                                                                                                                \
        Class* node = nodeArg<Class>(L, 1, "QelOce::" #Class, false, where);                                         \
        __VA_ARGS__;                                                                                                 \
        return 0;                                                                                                    \
    }
// The two families differ only in how a node is made: primitives have a create that takes a
// pointer, here null, and geometry nodes one without parameters.
#define KELM_QELOCE_PRIMITIVE(Class, ...) KELM_QELOCE_NODE_CLASS(Class, Class::create(nullptr), __VA_ARGS__)
#define KELM_QELOCE_GEOMETRY(Class, ...) KELM_QELOCE_NODE_CLASS(Class, Class::create(), __VA_ARGS__)

// The index is the Lua argument number. Argument 1 is the node, so the values of a setValue start
// at 2.
#define KELM_N(i) numberArg(L, i)
// The sizes sit between the node and the edge lists, so the count is at 2 plus the number of
// sizes. For ShapeNodeFilletBox that is 2 + 3 = 5, after the sizes in 2, 3 and 4; for
// ShapeNodeFilletCone it is 2 + 4 = 6, after 2 to 5. The lists are read before setValue is called,
// so a refused list leaves the node as it was.
#define KELM_QELOCE_EDGE_PRIMITIVE(Class, ...)                                                                       \
    KELM_QELOCE_PRIMITIVE(Class, UIntArray edges; DoubleArray values;                                                \
                          edgeLists(L, 2 + KELM_SIZE_COUNT_##Class, edges, values, where);                           \
                          node->setValue(__VA_ARGS__, edges.getValues(), values.getValues()))
// Each number must equal the count of KELM_N values in that class's line below. If one is changed
// alone, edgeLists would take a size for the count, or a table for it.
#define KELM_SIZE_COUNT_ShapeNodeFilletBox 3
#define KELM_SIZE_COUNT_ShapeNodeChamferBox 3
#define KELM_SIZE_COUNT_ShapeNodeFilletCylinder 3
#define KELM_SIZE_COUNT_ShapeNodeChamferCylinder 3
#define KELM_SIZE_COUNT_ShapeNodeFilletCone 4
#define KELM_SIZE_COUNT_ShapeNodeChamferCone 4

// Each class in the registry's primitive list needs one line here, because its method table names
// the two functions generated by it. The order of the values is the argument order a script must
// use. ShapeNodeText is the one body that can leave early: if the font is missing or its path is
// refused, it returns no result, raises no error and leaves the node unchanged.
KELM_QELOCE_PRIMITIVE(ShapeNodeBox, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4)))
KELM_QELOCE_EDGE_PRIMITIVE(ShapeNodeFilletBox, KELM_N(2), KELM_N(3), KELM_N(4))
KELM_QELOCE_EDGE_PRIMITIVE(ShapeNodeChamferBox, KELM_N(2), KELM_N(3), KELM_N(4))
KELM_QELOCE_PRIMITIVE(ShapeNodeCylinder, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4)))
KELM_QELOCE_EDGE_PRIMITIVE(ShapeNodeFilletCylinder, KELM_N(2), KELM_N(3), KELM_N(4))
KELM_QELOCE_EDGE_PRIMITIVE(ShapeNodeChamferCylinder, KELM_N(2), KELM_N(3), KELM_N(4))
KELM_QELOCE_PRIMITIVE(ShapeNodeSphere, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5)))
KELM_QELOCE_PRIMITIVE(ShapeNodeCone, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5)))
KELM_QELOCE_EDGE_PRIMITIVE(ShapeNodeFilletCone, KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5))
KELM_QELOCE_EDGE_PRIMITIVE(ShapeNodeChamferCone, KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5))
KELM_QELOCE_PRIMITIVE(ShapeNodeTorus, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6)))
KELM_QELOCE_PRIMITIVE(ShapeNodePrism, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4)))
KELM_QELOCE_PRIMITIVE(ShapeNodeEllipsoid,
                      node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6), KELM_N(7)))
KELM_QELOCE_PRIMITIVE(ShapeNodeWedge, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6),
                                                     KELM_N(7), KELM_N(8), KELM_N(9), KELM_N(10), KELM_N(11)))
KELM_QELOCE_PRIMITIVE(ShapeNodeBrep, node->setValue(textArg(L, 2)))
KELM_QELOCE_PRIMITIVE(ShapeNodeLine,
                      node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6), KELM_N(7)))
KELM_QELOCE_PRIMITIVE(ShapeNodePlane, node->setValue(KELM_N(2), KELM_N(3)))
KELM_QELOCE_PRIMITIVE(ShapeNodeCircle, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4)))
KELM_QELOCE_PRIMITIVE(ShapeNodeEllipse, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5)))
KELM_QELOCE_PRIMITIVE(ShapeNodeRegularPolygon, node->setValue(KELM_N(2), KELM_N(3)))
KELM_QELOCE_PRIMITIVE(ShapeNodePolygon, node->setValue(valueList(L, 2, 0, where)))
// The font is a file the script names: it passes the sandbox test first.
KELM_QELOCE_PRIMITIVE(ShapeNodeText, const char* font = textArg(L, 3);
                      if (!font || !KelmEngine::CKelmFile::IsWritablePath(font)) return 0;
                      node->setValue(textArg(L, 2), font, numberArg(L, 4, 1.0), numberArg(L, 5, 0.1)))

// ---- sketch ----

QELOCE_ENTRY(sketchCreate, "SketchNode::create")
{
    pushNodeAs(L, SketchNode::create(), "QelOce::SketchNode");
    return 1;
}
SketchNode* selfSketch(lua_State* L, const char* where)
{
    // As with selfNode, nil is refused, so the sketch entries use the pointer directly.
    return nodeArg<SketchNode>(L, 1, "QelOce::SketchNode", false, where);
}
QELOCE_ENTRY(sketchGetTypeName, "SketchNode::getTypeName")
{
    lua_pushstring(L, selfSketch(L, where)->getTypeName());
    return 1;
}
QELOCE_ENTRY(sketchToShape, "SketchNode::toShape")
{
    pushObject(L, selfSketch(L, where)->toShape(), "QelOce::QEL_TopoDS_Shape");
    return 1;
}
QELOCE_ENTRY(sketchSetPlaneString, "SketchNode::setPlaneString")
{
    SketchNode* sketch = selfSketch(L, where);
    const char* plane = textArg(L, 2, "");
    // The plane travels as text in both directions, and getPlaneString uses the opposite
    // conversion. As in setOp, a null text is replaced before the conversion.
    sketch->setPlane(SketchNode::StringToPlane(plane ? plane : ""));
    return 0;
}
QELOCE_ENTRY(sketchGetPlaneString, "SketchNode::getPlaneString")
{
    lua_pushstring(L, SketchNode::PlaneToString(selfSketch(L, where)->getPlane()).c_str());
    return 1;
}

// ---- geometry nodes ----

ShapeDirection directionArg(lua_State* L, int index)
{
    // The fallback text covers a missing argument and the null test covers a null result, so
    // planeToDirection is given a real string in both cases.
    const char* plane = textArg(L, index, "");
    return GeomBuilder::planeToDirection(plane ? plane : "");
}

#define KELM_B(i) boolArg(L, i)
// The plane text comes last in each of these, after the numbers and, for the arcs, one flag. A
// line segment takes six numbers in 2 to 7 and the plane in 8; an arc of a circle puts its flag in
// 8 and the plane in 9. A value added in the middle moves the later indexes, the plane's included.
KELM_QELOCE_GEOMETRY(GeomPointNode, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), directionArg(L, 5)))
KELM_QELOCE_GEOMETRY(GeomLineSegmentNode, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6),
                                                          KELM_N(7), directionArg(L, 8)))
KELM_QELOCE_GEOMETRY(GeomArcOfCircleNode, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6),
                                                          KELM_N(7), KELM_B(8), directionArg(L, 9)))
KELM_QELOCE_GEOMETRY(GeomCircleNode,
                      node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), directionArg(L, 6)))
KELM_QELOCE_GEOMETRY(GeomArcOfEllipseNode, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6),
                                                           KELM_N(7), KELM_N(8), KELM_B(9), directionArg(L, 10)))
KELM_QELOCE_GEOMETRY(GeomEllipseNode,
                      node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6), directionArg(L, 7)))
KELM_QELOCE_GEOMETRY(GeomArcOfHyperbolaNode, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5),
                                                             KELM_N(6), KELM_N(7), KELM_N(8), KELM_B(9),
                                                             directionArg(L, 10)))
KELM_QELOCE_GEOMETRY(GeomArcOfParabolaNode, node->setValue(KELM_N(2), KELM_N(3), KELM_N(4), KELM_N(5), KELM_N(6),
                                                            KELM_N(7), KELM_B(8), directionArg(L, 9)))

/// Entries 1 to the array size of table result `index`, each as a number
/// (an entry that is missing or not a number reads 0); anything else gives an empty list.
std::vector<double> resultNumbers(LuaAction& args, int index)
{
    std::vector<double> values;
    LuaParamTable table;
    // A result that is not a table is no error here: the caller gets an empty list.
    if (!args.getTableResultAndClear(&table, index))
        return values;
    const int count = table.getArraySize();
    values.reserve(static_cast<size_t>(count));
    // Lua lists count from 1. An unreadable entry keeps its place as 0, so {1, "x", 3} becomes 1,
    // 0, 3 and later entries do not move.
    for (int i = 1; i <= count; ++i)
        values.push_back(table.getDoubleByIndex(i));
    return values;
}

/// Poles of table result `index`: each entry that is a table of at least three
/// indexed entries gives one point.
std::vector<Vec3d> resultPoles(LuaAction& args, int index)
{
    std::vector<Vec3d> poles;
    LuaParamTable table;
    if (!args.getTableResultAndClear(&table, index))
        return poles;
    const int count = table.getArraySize();
    for (int i = 1; i <= count; ++i)
    {
        // A fresh table for each round keeps one entry's contents from being seen in the next.
        LuaParamTable entry;
        // An entry that fails is left out and no gap remains: of {0,0,0}, {1,1} and {2,0,0}, only
        // the first and third become poles. Numbers after the third are ignored.
        if (table.swapTableByIndex(i, &entry) && entry.getArraySize() >= 3)
            poles.emplace_back(entry.getDoubleByIndex(1), entry.getDoubleByIndex(2), entry.getDoubleByIndex(3));
    }
    return poles;
}

/// The call's values, node included, read from the top of the stack as parameter
/// objects (nested tables of points included).
void readArguments(LuaAction& args, int count)
{
    // The number of values has to be set before loading, since it tells the loader how many to
    // take from the top of the stack. Results count from 0 with the node at 0, so Lua argument n
    // is result n - 1.
    args.setResultNumber(count);
    args.loadResultList();
}

/// These entries read their values from the top of the stack: the count must be exact.
void exactArgCount(lua_State* L, int count, const char* where)
{
    // With one argument too many, the top nine of ten would be arguments 2 to 10. Result 0 would
    // then hold the first value instead of the node, and all later results would be off by one.
    const int given = lua_gettop(L);
    if (given == count)
        return;
    char what[64];
    // The text always fits in the buffer for the small counts used here, and snprintf would cut it
    // short rather than write past the end.
    std::snprintf(what, sizeof what, "%s; exactly %d arguments are needed", given < count ? "missing" : "extra",
                  count);
    // Points at the first argument that is wrong. With 9 needed, 7 given reports argument 8 as
    // missing and 11 given reports argument 10 as extra.
    badArg(L, given < count ? given + 1 : count + 1, what, where);
}

// The node comes from its checked handle; the other values from the parameter objects
// (results 1 to 8): flags must be booleans, the plane a text, numbers numbers.
KELM_QELOCE_GEOMETRY(GeomBSplineCurveNode, exactArgCount(L, 9, where); LuaAction args(L); readArguments(args, 9);
                      std::vector<int> multiplicities;
                      for (double m : resultNumbers(args, 4)) multiplicities.push_back(static_cast<int>(m));
                      node->setValue(resultPoles(args, 1), resultNumbers(args, 2), resultNumbers(args, 3),
                                     multiplicities, static_cast<int>(args.getDoubleResult(5)), args.getBoolResult(6),
                                     args.getBoolResult(7), GeomBuilder::planeToDirection(args.getStringResult(8))))
KELM_QELOCE_GEOMETRY(GeomBezierCurveNode, exactArgCount(L, 4, where); LuaAction args(L); readArguments(args, 4);
                      node->setValue(resultPoles(args, 1), resultNumbers(args, 2),
                                     GeomBuilder::planeToDirection(args.getStringResult(3))))
#undef KELM_B

// ---- shape model ----

ShapeModel* selfModel(lua_State* L, const char* where)
{
    // Model handles hold the ShapeModel address itself, so one cast is enough, unlike for nodes.
    return static_cast<ShapeModel*>(objectArg(L, 1, kModelType, false, where));
}
/// A shape that another model owns would be freed twice.
QEL_TopoDS_Shape* freeShapeArg(lua_State* L, int index, const ShapeModel* model, const char* where)
{
    auto* shape = static_cast<QEL_TopoDS_Shape*>(objectArg(L, index, "QelOce::QEL_TopoDS_Shape", true, where));
    // A null model means the caller is creating one, and then any owned shape is refused. With a
    // model given, the shape it already holds passes, so setting the same shape again is allowed.
    // nil skips the test and is returned as null.
    if (shape && shape->IsOwnedByModel() && (!model || model->getShape() != shape))
        badArg(L, index, "a shape that another shape model owns", where);
    return shape;
}
QELOCE_ENTRY(modelCreate, "ShapeModel::create")
{
    pushObject(L, ShapeModel::create(freeShapeArg(L, 1, nullptr, where)), kModelType);
    return 1;
}
QELOCE_ENTRY(modelSetShape, "ShapeModel::setShape")
{
    ShapeModel* model = selfModel(L, where);
    // The model is passed along so that its own current shape is not mistaken for another model's.
    model->setShape(freeShapeArg(L, 2, model, where));
    return 0;
}
QELOCE_ENTRY(modelGetShape, "ShapeModel::getShape")
{
    // The script gets a handle to the shape the model still holds, not a copy. Giving that handle
    // to a second model is stopped by freeShapeArg.
    pushObject(L, selfModel(L, where)->getShape(), "QelOce::QEL_TopoDS_Shape");
    return 1;
}
QELOCE_ENTRY(modelGetNode, "ShapeModel::getNode")
{
    ShapeNode* node = selfModel(L, where)->getNode();
    return pushFoundNode(L, node);
}
QELOCE_ENTRY(modelGetSkin, "ShapeModel::getSkin")
{
    pushObject(L, selfModel(L, where)->getSkin(), kSkinType);
    return 1;
}
QELOCE_ENTRY(modelSetSkin, "ShapeModel::setSkin")
{
    ShapeModel* model = selfModel(L, where);
    auto* skin = static_cast<MeshSkin*>(objectArg(L, 2, kSkinType, true, where));
    // A skin with no model and a skin already on this model are both accepted; only one attached
    // to a different model is refused. It must be taken off there first. nil reaches setSkin as
    // null.
    if (skin && skin->getModel() && skin->getModel() != model)
        badArg(L, 2, "a skin that another shape model owns", where);
    model->setSkin(skin);
    return 0;
}

// ---- joint ----

QELOCE_ENTRY(jointCreate, "Joint::create")
{
    // As with ShapeNode::create, argument 1 is the text for the new object and not a handle.
    pushNodeAs(L, Joint::create(textArg(L, 1)), kJointType);
    return 1;
}
Joint* selfJoint(lua_State* L, const char* where) { return nodeArg<Joint>(L, 1, kJointType, false, where); }
QELOCE_ENTRY(jointGetTypeName, "Joint::getTypeName")
{
    lua_pushstring(L, selfJoint(L, where)->getTypeName());
    return 1;
}
QELOCE_ENTRY(jointIsEnabled, "Joint::isEnabled")
{
    lua_pushboolean(L, selfJoint(L, where)->isEnabled());
    return 1;
}
QELOCE_ENTRY(jointSetEnabled, "Joint::setEnabled")
{
    selfJoint(L, where)->setEnabled(boolArg(L, 2));
    return 0;
}

// ---- skin ----

MeshSkin* selfSkin(lua_State* L, const char* where)
{
    // Skin handles hold the MeshSkin address, so the raw pointer is cast directly.
    return static_cast<MeshSkin*>(objectArg(L, 1, kSkinType, false, where));
}
/// A slot number; negative ones are past every count (no joint, no change).
unsigned slotArg(lua_State* L, int index)
{
    const int slot = intArg(L, index);
    // 3 stays 3, while -1 and -7 both become the largest unsigned value, 4294967295. setJointCount
    // takes its count from a signed int, so a script cannot ask for enough slots to make that
    // number valid.
    return slot < 0 ? ~0u : static_cast<unsigned>(slot);
}
QELOCE_ENTRY(skinCreate, "MeshSkin::create")
{
    pushObject(L, new MeshSkin(), kSkinType);
    return 1;
}
QELOCE_ENTRY(skinSetJointCount, "MeshSkin::setJointCount")
{
    MeshSkin* skin = selfSkin(L, where);
    const int count = intArg(L, 2);
    // The sign is tested before the cast, because -1 would otherwise turn into a request for
    // 4294967295 joints.
    if (count < 0)
        badArg(L, 2, "a negative joint count", where);
    skin->setJointCount(static_cast<unsigned>(count));
    return 0;
}
QELOCE_ENTRY(skinGetJointCount, "MeshSkin::getJointCount")
{
    lua_pushnumber(L, selfSkin(L, where)->getJointCount());
    return 1;
}
QELOCE_ENTRY(skinSetJoint, "MeshSkin::setJoint")
{
    MeshSkin* skin = selfSkin(L, where);
    // nil is allowed and reaches setJoint as a null joint. The slot is argument 3 here but
    // argument 2 in getJoint, which has no joint to pass.
    Joint* joint = nodeArg<Joint>(L, 2, kJointType, true, where);
    skin->setJoint(joint, slotArg(L, 3));
    return 0;
}
QELOCE_ENTRY(skinGetJoint, "MeshSkin::getJoint")
{
    MeshSkin* skin = selfSkin(L, where);
    // The joint is converted to its Node address by the call, which is what nodeArg expects when
    // the handle comes back. A slot without a joint gives a null pointer, which stays null in that
    // conversion.
    pushNodeAs(L, skin->getJoint(slotArg(L, 2)), kJointType);
    return 1;
}
QELOCE_ENTRY(skinGetJointIndex, "MeshSkin::getJointIndex")
{
    MeshSkin* skin = selfSkin(L, where);
    // The index is passed back as the skin reports it, counted the way setJoint and getJoint take
    // their slots, with no shift to Lua's counting from 1.
    lua_pushnumber(L, skin->getJointIndex(nodeArg<Joint>(L, 2, kJointType, true, where)));
    return 1;
}
QELOCE_ENTRY(skinClearJoints, "MeshSkin::clearJoints")
{
    selfSkin(L, where)->clearJoints();
    return 0;
}

} // namespace

// Chooses the handle type from the object's real class, for nodes reached through the tree whose
// class the caller does not know. Joint is tested first so that a joint gets its own type and its
// own methods, then ShapeNode, and anything else is a plain Node. Narrower classes, such as the
// primitives, are not told apart, so their setValue is not offered by the type chosen here. Null
// becomes nil, which lets scripts end a walk over children or siblings with a simple test.
int pushFoundNode(lua_State* L, Node* node)
{
    if (!node)
        lua_pushnil(L);
    else if (dynamic_cast<Joint*>(node))
        pushNodeAs(L, node, kJointType);
    else
        pushNodeAs(L, node, dynamic_cast<ShapeNode*>(node) ? kShapeNodeType : "QelOce::Node");
    return 1;
}

// The left side is the name a script calls, the right side the entry. The null pair marks the end
// and must stay last, as the array carries no length. A const array at namespace scope is normally
// private to its source file; the extern declaration in the registry header is what makes it
// visible to the code that registers it.
const luaL_Reg kShapeNodeMethods[] = {
    {"getParent", nodeGetParent},
    {"addChild", nodeAddChild},
    {"removeChild", nodeRemoveChild},
    {"removeAllChildren", nodeRemoveAllChildren},
    {"setDrawable", nodeSetDrawable},
    {"getDrawable", nodeGetDrawable},
    {"setTranslation", nodeSetTranslation},
    {"translate", nodeTranslate},
    {"setRotation", nodeSetRotation},
    {"setRotationMatrix", nodeSetRotationMatrix},
    {"getRotationMatrix", nodeGetRotationMatrix},
    {"setRotationQuaternion", nodeSetRotationQuaternion},
    {"getRotationQuaternion", nodeGetRotationQuaternion},
    {"rotate", nodeRotate},
    {"setScale", nodeSetScale},
    {"scale", nodeScale},
    {"getFirstChild", nodeGetFirstChild},
    {"getNextSibling", nodeGetNextSibling},
    {"getChildCount", nodeGetChildCount},
    {"getId", nodeGetId},
    {"setId", nodeSetId},
    {"getWorldMatrix", nodeGetWorldMatrix},
    {"getTag", nodeGetTag},
    {"setTag", nodeSetTag},
    {"hasTag", nodeHasTag},
    {"findNode", nodeFindNode},
    {"clone", nodeClone},
    {"getMatrix", nodeGetMatrix},
    {"setMatrix", nodeSetMatrix},
    {"getTypeName", nodeGetTypeName},
    {"setLocalPivot", nodeSetLocalPivot},
    {"getLocalPivot", nodeGetLocalPivot},
    {"setLocalPivotMatrix", nodeSetLocalPivotMatrix},
    {"getLocalPivotMatrix", nodeGetLocalPivotMatrix},
    {"create", nodeCreate},
    {"setColor", nodeSetColor},
    {"getColor", nodeGetColor},
    {"setOp", nodeSetOp},
    {"getOp", nodeGetOp},
    {"getOpEnabled", nodeGetOpEnabled},
    {"setOpEnabled", nodeSetOpEnabled},
    {"clone", nodeClone},
    {"attachGeometry", nodeAttachGeometry},
    {nullptr, nullptr},
};

// For ShapeNodeBox this gives kShapeNodeBoxMethods with ShapeNodeBoxCreate and
// ShapeNodeBoxSetValue. The names are put together from the class name, so they must follow the
// pattern used by the macro that generates the entries.
#define KELM_QELOCE_CLASS_ENTRIES(Class)                                                                             \
    const luaL_Reg k##Class##Methods[] = {{"create", Class##Create}, {"setValue", Class##SetValue}, {nullptr, nullptr}};
// Running over the shared class lists ties the three places together: a class that is listed but
// has no generated entries fails to compile here.
KELM_QELOCE_PRIMITIVE_CLASSES(KELM_QELOCE_CLASS_ENTRIES)
KELM_QELOCE_GEOMETRY_CLASSES(KELM_QELOCE_CLASS_ENTRIES)
#undef KELM_QELOCE_CLASS_ENTRIES
#undef KELM_N
#undef KELM_QELOCE_EDGE_PRIMITIVE
#undef KELM_QELOCE_PRIMITIVE
#undef KELM_QELOCE_GEOMETRY
#undef KELM_QELOCE_NODE_CLASS

const luaL_Reg kSketchNodeMethods[] = {
    {"create", sketchCreate},
    {"getTypeName", sketchGetTypeName},
    {"toShape", sketchToShape},
    {"setPlaneString", sketchSetPlaneString},
    {"getPlaneString", sketchGetPlaneString},
    {nullptr, nullptr},
};

// getShape, getSkin and getNode hand out objects the model refers to, while setShape and setSkin
// are the ones that check for another owner.
const luaL_Reg kShapeModelMethods[] = {
    {"create", modelCreate},         {"setShape", modelSetShape}, {"getShape", modelGetShape},
    {"getNode", modelGetNode},       {"getSkin", modelGetSkin},   {"setSkin", modelSetSkin},
    {nullptr, nullptr},
};

// Only what is specific to joints is listed; transforms and tree methods are in the ShapeNode
// table.
const luaL_Reg kJointMethods[] = {
    {"create", jointCreate},       {"getTypeName", jointGetTypeName}, {"isEnabled", jointIsEnabled},
    {"setEnabled", jointSetEnabled}, {nullptr, nullptr},
};

// A script normally calls setJointCount before setJoint, since a slot past the count changes
// nothing.
const luaL_Reg kMeshSkinMethods[] = {
    {"create", skinCreate},           {"setJointCount", skinSetJointCount}, {"getJointCount", skinGetJointCount},
    {"setJoint", skinSetJoint},       {"getJoint", skinGetJoint},           {"getJointIndex", skinGetJointIndex},
    {"clearJoints", skinClearJoints}, {nullptr, nullptr},
};

} // namespace qeloce::binding
