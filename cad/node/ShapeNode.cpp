/*
 * Builds solid and flat shapes through QEL_BRepPrimAPI and hangs them on scene nodes. A
 * primitive's setValue asks the kernel for a shape, may round or bevel its edges, shifts it and
 * passes it to attachShape, which wraps it in a new ShapeModel and makes that the node's drawable.
 * The model owns its shape, while the node holds the colour and the boolean operation, so
 * generateMesh needs both sides connected. Cloning is split the same way: the node copies its own
 * settings and the model copies the shape.
 */
#include "cad/node/ShapeNode.h"

#include "cad/scene/ObjectLifetime.h"
#include "cad/math/Matrix.h"
#include "cad/math/Quaternion.h"
#include "cad/math/Vectors.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/MeshSkin.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"
#include "cad/sketch/Geometry.h"

namespace qeloce
{

// ---- model ----

ShapeModel* ShapeModel::create(QEL_TopoDS_Shape* shape) { return new ShapeModel(shape); }

// Takes ownership: the destructor deletes the shape, and the flag marks it as owned from here on.
// A null shape is accepted and gives an empty model.
ShapeModel::ShapeModel(QEL_TopoDS_Shape* shape) : shape(shape)
{
    if (shape)
        shape->SetOwnedByModel(true);
}

void ShapeModel::setShape(QEL_TopoDS_Shape* newShape)
{
    if (newShape == shape)
        return;
    // The old shape is only unmarked, not deleted, so from here on it belongs to whoever still
    // holds its pointer. This differs from setSkin, which destroys the old skin.
    if (shape)
        shape->SetOwnedByModel(false);
    shape = newShape;
    if (shape)
        shape->SetOwnedByModel(true);
}

ShapeModel::~ShapeModel()
{
    // Sent first, while the skin and the shape still exist, so nothing reached from this call
    // meets a model with deleted members.
    notifyObjectGone(this);
    delete skin;
    delete shape;
}

void ShapeModel::setSkin(MeshSkin* newSkin)
{
    // Without this check, setting the current skin again would delete it and then store the
    // dangling pointer.
    if (newSkin == skin)
        return;
    delete skin;
    skin = newSkin;
    if (skin)
        skin->setModel(this);
}

// Draws nothing and reports 0; the visible geometry comes from generateMesh.
uint32_t ShapeModel::draw(bool) { return 0; }

Drawable* ShapeModel::clone(NodeCloneContext&)
{
    // The copy needs a shape object of its own, because each model deletes the one it holds.
    return new ShapeModel(shape ? new QEL_TopoDS_Shape(*shape) : nullptr);
}

// Null both when the model is on no node and when the node is of another type.
ShapeNode* ShapeModel::getNode() const { return dynamic_cast<ShapeNode*>(Drawable::getNode()); }

Mesh* ShapeModel::generateMesh(int count) const
{
    // The colour lives on the node, so a model that is not attached yet cannot produce a mesh. The
    // colour is read at the time of the call, and the caller has to handle null.
    const ShapeNode* node = getNode();
    if (!node || !shape)
        return nullptr;
    const Color4F& c = node->getColor();
    return Mesh::createMesh(shape, c.r, c.g, c.b, c.a, count);
}

// ---- node ----

ShapeNode::ShapeNode(const char* id, const Color4F& color, bool opEnabled, ShapeNodeOperation op)
    : Node(id), color(color), op(op), opEnabled(opEnabled)
{
}

// The node owns the geometry given to setGeom; deleting null is harmless when none was set.
ShapeNode::~ShapeNode() { delete geom; }

ShapeNode* ShapeNode::create(const char* id, const Color4F& color, bool opEnabled, ShapeNodeOperation op)
{
    return new ShapeNode(id, color, opEnabled, op);
}

ShapeNodeOperation ShapeNode::StringToOp(const std::string& text)
{
    if (text == "difference")
        return ShapeNodeDifference;
    if (text == "intersection")
        return ShapeNodeIntersection;
    // The match is exact and case-sensitive, so "Difference", an empty string or any unknown word
    // means union.
    return ShapeNodeUnion;
}

namespace
{

// Returns string literals, which live as long as the program, so the pointer from OpToChars needs
// no freeing. The names are the ones StringToOp reads, and a value outside the enum comes out as
// "union".
const char* opName(ShapeNodeOperation op)
{
    switch (op)
    {
    case ShapeNodeIntersection:
        return "intersection";
    case ShapeNodeDifference:
        return "difference";
    default:
        return "union";
    }
}

} // namespace

std::string ShapeNode::OpToString(ShapeNodeOperation op) { return opName(op); }
const char* ShapeNode::OpToChars(ShapeNodeOperation op) const { return opName(op); }

// The node stores scale, rotation and translation separately, so the matrix is split into these
// three; a shear has no place in them.
void ShapeNode::setMatrix(const Matrix& matrix)
{
    Vector3 scale, translation;
    Quaternion rotation;
    matrix.decompose(&scale, &rotation, &translation);
    setScale(scale);
    setRotation(rotation);
    setTranslation(translation);
}

// These wrappers narrow the base result and give null for a node of another type as well as for no
// node. A loop over getNextSibling therefore stops at the first sibling that is not a ShapeNode.
ShapeNode* ShapeNode::getFirstChild() const { return dynamic_cast<ShapeNode*>(Node::getFirstChild()); }
ShapeNode* ShapeNode::getNextSibling() const { return dynamic_cast<ShapeNode*>(Node::getNextSibling()); }
ShapeNode* ShapeNode::getPreviousSibling() const { return dynamic_cast<ShapeNode*>(Node::getPreviousSibling()); }
ShapeNode* ShapeNode::getParent() const { return dynamic_cast<ShapeNode*>(Node::getParent()); }
ShapeNode* ShapeNode::getRootNode() const { return dynamic_cast<ShapeNode*>(Node::getRootNode()); }
// Only the node that the base search returns is checked; if it has another type the result is null
// and the search does not go on.
ShapeNode* ShapeNode::findNode(const char* id) const { return dynamic_cast<ShapeNode*>(Node::findNode(id, true, true)); }
ShapeNode* ShapeNode::clone() const
{
    Node* copy = Node::clone();
    auto* result = dynamic_cast<ShapeNode*>(copy);
    // A copy of the wrong type cannot be returned, so its reference is given up here instead of
    // leaking.
    if (!result && copy)
        copy->release();
    return result;
}

ShapeModel* ShapeNode::getModel() const { return dynamic_cast<ShapeModel*>(getDrawable()); }

// Takes over the shape through the new model. The release must come after setDrawable, since
// before it the reference from create is the only one. A null shape still attaches a model, for
// which generateMesh returns null.
void ShapeNode::attachShape(QEL_TopoDS_Shape* shape)
{
    ShapeModel* model = ShapeModel::create(shape);
    setDrawable(model);
    model->release(); // the node holds the only reference
}

void ShapeNode::setGeom(Geometry* geometry)
{
    // Guards against deleting the geometry that is about to be kept.
    if (geometry == geom)
        return;
    delete geom;
    geom = geometry;
}

// Converts the geometry as it is now, so later edits to it need another call to show up. Without
// geometry the current drawable stays in place.
void ShapeNode::attachGeometry()
{
    if (!geom)
        return;
    attachShape(new QEL_TopoDS_Shape(geom->toShape(), false));
}

void ShapeNode::cloneInto(ShapeNode* clone, NodeCloneContext& context) const
{
    // The base part is copied first, then the settings that belong to this class.
    Node::cloneInto(clone, context);
    clone->color = color;
    clone->op = op;
    clone->opEnabled = opEnabled;
}

Node* ShapeNode::cloneSingleNode(NodeCloneContext& context) const
{
    // The red colour, the disabled flag and the union are only placeholders; cloneInto overwrites
    // all three with the values of this node.
    ShapeNode* copy = create(getId(), Color4F(1, 0, 0, 1), false, ShapeNodeUnion);
    cloneInto(copy, context);
    return copy;
}

// ---- primitives ----

namespace
{

// Shifts the shape in place and returns the same pointer, so it can wrap a kernel call directly;
// null passes through.
QEL_TopoDS_Shape* moved(QEL_TopoDS_Shape* shape, double dx, double dy, double dz)
{
    if (shape)
        shape->Translate(dx, dy, dz);
    return shape;
}

/// The rounded or bevelled shape when the kernel made one, else the plain one; the other is destroyed.
QEL_TopoDS_Shape* finished(QEL_TopoDS_Shape* plain, QEL_TopoDS_Shape* modified)
{
    if (modified && !modified->IsNull())
    {
        delete plain;
        return modified;
    }
    // Reached with null or with an object that holds no shape; either can be deleted, and the
    // plain shape goes on unmodified.
    delete modified;
    return plain;
}

// If the kernel gave no plain shape, the edge step is skipped and null runs through finished and
// moved to attachShape.
QEL_TopoDS_Shape* filleted(QEL_TopoDS_Shape* plain, const std::vector<uint32_t>& edges,
                           const std::vector<double>& radii)
{
    return finished(plain, plain ? QEL_BRepPrimAPI::CmdPartFillet(plain, edges, radii) : nullptr);
}

QEL_TopoDS_Shape* chamfered(QEL_TopoDS_Shape* plain, const std::vector<uint32_t>& edges,
                            const std::vector<double>& distances)
{
    return finished(plain, plain ? QEL_BRepPrimAPI::CmdPartChamfer(plain, edges, distances) : nullptr);
}

} // namespace

void ShapeNodeFilletBox::setValue(double x, double y, double z, const std::vector<uint32_t>& edges,
                                  const std::vector<double>& radii)
{
    // The edges are rounded before the shift, on the box as the kernel made it. The shift is half
    // of each size: 10 x 20 x 30 moves by (-5, -10, -15), which centres a box that starts at the
    // origin.
    attachShape(moved(filleted(QEL_BRepPrimAPI::CmdPartBox(x, y, z), edges, radii), -x / 2, -y / 2, -z / 2));
}

void ShapeNodeChamferBox::setValue(double x, double y, double z, const std::vector<uint32_t>& edges,
                                   const std::vector<double>& distances)
{
    attachShape(moved(chamfered(QEL_BRepPrimAPI::CmdPartBox(x, y, z), edges, distances), -x / 2, -y / 2, -z / 2));
}

void ShapeNodeFilletCylinder::setValue(double radius, double height, double angle, const std::vector<uint32_t>& edges,
                                       const std::vector<double>& radii)
{
    // Only y changes, by half the height: a cylinder standing from y = 0 to 10 ends up between -5
    // and 5. The cones and the prism are shifted the same way.
    attachShape(moved(filleted(QEL_BRepPrimAPI::CmdPartCylinder(radius, height, angle), edges, radii), 0,
                      -height / 2, 0));
}

void ShapeNodeChamferCylinder::setValue(double radius, double height, double angle,
                                        const std::vector<uint32_t>& edges, const std::vector<double>& distances)
{
    attachShape(moved(chamfered(QEL_BRepPrimAPI::CmdPartCylinder(radius, height, angle), edges, distances), 0,
                      -height / 2, 0));
}

void ShapeNodeFilletCone::setValue(double topRadius, double baseRadius, double height, double angle,
                                   const std::vector<uint32_t>& edges, const std::vector<double>& radii)
{
    attachShape(moved(filleted(QEL_BRepPrimAPI::CmdPartCone(topRadius, baseRadius, height, angle), edges, radii), 0,
                      -height / 2, 0));
}

void ShapeNodeChamferCone::setValue(double topRadius, double baseRadius, double height, double angle,
                                    const std::vector<uint32_t>& edges, const std::vector<double>& distances)
{
    attachShape(moved(chamfered(QEL_BRepPrimAPI::CmdPartCone(topRadius, baseRadius, height, angle), edges,
                                distances),
                      0, -height / 2, 0));
}

void ShapeNodeBox::setValue(double x, double y, double z)
{
    attachShape(moved(QEL_BRepPrimAPI::CmdPartBox(x, y, z), -x / 2, -y / 2, -z / 2));
}

void ShapeNodeCylinder::setValue(double radius, double height, double angle)
{
    attachShape(moved(QEL_BRepPrimAPI::CmdPartCylinder(radius, height, angle), 0, -height / 2, 0));
}

void ShapeNodeSphere::setValue(double radius, double angle1, double angle2, double angle3)
{
    // No shift here: the sphere stays where the kernel places it, as do the torus and the
    // ellipsoid.
    attachShape(QEL_BRepPrimAPI::CmdPartSphere(radius, angle1, angle2, angle3));
}

void ShapeNodeCone::setValue(double topRadius, double baseRadius, double height, double angle)
{
    attachShape(moved(QEL_BRepPrimAPI::CmdPartCone(topRadius, baseRadius, height, angle), 0, -height / 2, 0));
}

void ShapeNodeTorus::setValue(double radius1, double radius2, double angle1, double angle2, double angle3)
{
    attachShape(QEL_BRepPrimAPI::CmdPartTorus(radius1, radius2, angle1, angle2, angle3));
}

void ShapeNodePrism::setValue(double sides, double radius, double height)
{
    attachShape(moved(QEL_BRepPrimAPI::CmdPartPrism(sides, radius, height), 0, -height / 2, 0));
}

void ShapeNodeEllipsoid::setValue(double radius1, double radius2, double radius3, double angle1, double angle2,
                                  double angle3)
{
    attachShape(QEL_BRepPrimAPI::CmdPartEllipsoid(radius1, radius2, radius3, angle1, angle2, angle3));
}

void ShapeNodeWedge::setValue(double xmin, double ymin, double zmin, double x2min, double z2min, double xmax,
                              double ymax, double zmax, double x2max, double z2max)
{
    // The shift uses the maxima alone, so a wedge whose minima are 0 is centred: x from 0 to 10
    // becomes -5 to 5.
    attachShape(moved(QEL_BRepPrimAPI::CmdPartWedge(xmin, ymin, zmin, x2min, z2min, xmax, ymax, zmax, x2max, z2max),
                      -xmax / 2, -ymax / 2, -zmax / 2));
}

void ShapeNodeBrep::setValue(const char* text) { attachShape(QEL_BRepPrimAPI::ReadBRep(text)); }

void ShapeNodeLine::setValue(double x1, double y1, double z1, double x2, double y2, double z2)
{
    attachShape(QEL_BRepPrimAPI::CmdPartLine(x1, y1, z1, x2, y2, z2));
}

void ShapeNodePlane::setValue(double length, double width)
{
    // Length is halved along x and width along z, while y stays, so the plane is centred in the xz
    // plane.
    attachShape(moved(QEL_BRepPrimAPI::CmdPartPlane(length, width), -length / 2, 0, -width / 2));
}

void ShapeNodeCircle::setValue(double radius, double angle1, double angle2)
{
    attachShape(QEL_BRepPrimAPI::CmdPartCircle(radius, angle1, angle2));
}

void ShapeNodeEllipse::setValue(double majorRadius, double minorRadius, double angle1, double angle2)
{
    attachShape(QEL_BRepPrimAPI::CmdPartEllipse(majorRadius, minorRadius, angle1, angle2));
}

void ShapeNodeRegularPolygon::setValue(double sides, double radius)
{
    attachShape(QEL_BRepPrimAPI::CmdPartRegularPolygon(sides, radius));
}

void ShapeNodePolygon::setValue(const std::vector<double>& coordinates)
{
    attachShape(QEL_BRepPrimAPI::CmdPartPolygon(coordinates));
}

void ShapeNodeText::setValue(const char* text, const char* fontFile, double size, double height)
{
    // Returns before attaching anything, so the node keeps its previous drawable when either
    // pointer is null.
    if (!text || !fontFile)
        return;
    attachShape(QEL_BRepPrimAPI::CreateText(text, fontFile, size, height));
}

} // namespace qeloce
