#pragma once

#include "cad/math/Color4F.h"
#include "cad/scene/Drawable.h"
#include "cad/scene/Node.h"
#include "cad/scene/Ref.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qeloce
{

class Geometry;
class Matrix;
class Mesh;
class MeshSkin;
class QEL_TopoDS_Shape;

enum ShapeNodeOperation : int32_t
{
    ShapeNodeUnion = 1,
    ShapeNodeDifference = 2,
    ShapeNodeIntersection = 3,
};

class ShapeNode;

/// The drawable of a shape node: owns one shape (may be null) and a skin (may be null).
class ShapeModel : public Ref, public Drawable
{
public:
    /// A new model owning the shape, with a count of 1.
    static ShapeModel* create(QEL_TopoDS_Shape* shape);
    ShapeModel() = default;
    explicit ShapeModel(QEL_TopoDS_Shape* shape);

    uint32_t draw(bool wireframe = false) override;
    void setNode(Node* node) override { Drawable::setNode(node); }
    /// A model holding a copy of the shape, with a creation reference for the caller.
    Drawable* clone(NodeCloneContext& context) override;

    QEL_TopoDS_Shape* getShape() const { return shape; }
    /// The model owns the new shape; the previous one is not destroyed (its owner is the caller again).
    void setShape(QEL_TopoDS_Shape* newShape);
    int getMeshPartCount() const { return shape ? 1 : 0; }
    /// The shape's mesh in the node's colour, simplified towards count triangles when
    /// count is above 0; null without a shape node or a shape.
    Mesh* generateMesh(int count) const;
    ShapeNode* getNode() const;
    MeshSkin* getSkin() const { return skin; }
    /// Destroys the previous skin and takes this one over (null only destroys).
    void setSkin(MeshSkin* newSkin);

protected:
    ~ShapeModel() override;

private:
    QEL_TopoDS_Shape* shape = nullptr;
    MeshSkin* skin = nullptr;
};

/// A node of a CAD document: a colour, a boolean-operation tag the tree only
/// stores (scripts evaluate it) and, for sketch curves, one owned geometry.
class ShapeNode : public Node
{
public:
    static ShapeNode* create(const char* id, const Color4F& color, bool opEnabled, ShapeNodeOperation op);

    /// "difference" 2, "intersection" 3, any other text 1 (exact, case-sensitive).
    static ShapeNodeOperation StringToOp(const std::string& text);
    ShapeNodeOperation CharsToOp(const char* text) const { return StringToOp(text); }
    static std::string OpToString(ShapeNodeOperation op);
    const char* OpToChars(ShapeNodeOperation op) const;

    void setMatrix(const Matrix& matrix);
    // The Node navigation, giving null where the node found is not a shape node.
    ShapeNode* getFirstChild() const;
    ShapeNode* getNextSibling() const;
    ShapeNode* getPreviousSibling() const;
    ShapeNode* getParent() const;
    ShapeNode* getRootNode() const;
    ShapeNode* findNode(const char* id) const;
    ShapeNode* clone() const;

    const Color4F& getColor() const { return color; }
    void setColor(const Color4F& value) { color = value; }
    ShapeNodeOperation getOp() const { return op; }
    void setOp(ShapeNodeOperation value) { op = value; }
    bool getOpEnabled() const { return opEnabled; }
    void setOpEnabled(bool value) { opEnabled = value; }
    ShapeModel* getModel() const;
    void setModel(ShapeModel* model) { setDrawable(model); }
    Geometry* getGeom() const { return geom; }
    /// Shows the geometry on its own: its shape becomes the node's model.
    void attachGeometry();
    void cloneInto(ShapeNode* clone, NodeCloneContext& context) const;

protected:
    ShapeNode(const char* id, const Color4F& color, bool opEnabled, ShapeNodeOperation op);
    ~ShapeNode() override;
    /// Always a plain ShapeNode without geometry, whatever this node's class.
    Node* cloneSingleNode(NodeCloneContext& context) const override;
    /// Hands a newly built shape to the node as its only model.
    void attachShape(QEL_TopoDS_Shape* shape);
    /// Replaces and destroys the previous geometry.
    void setGeom(Geometry* geometry);

private:
    Color4F color;
    ShapeNodeOperation op;
    bool opEnabled;
    Geometry* geom = nullptr;
};

/// Primitive nodes: each setValue builds the solid with one modelling command,
/// centres it as documented per class and makes it the node's model.
#define KELM_SHAPE_PRIMITIVE(Name, ...)                                                                              \
    class Name : public ShapeNode                                                                                    \
    {                                                                                                                \
    public:                                                                                                          \
        static Name* create(const char* id) { return new Name(id); }                                                 \
        void setValue(__VA_ARGS__);                                                                                  \
                                                                                                                     \
    protected:                                                                                                       \
        explicit Name(const char* id) : ShapeNode(id, Color4F(1, 0, 0, 1), false, ShapeNodeUnion) {}                 \
    };

/// Centred on the origin.
KELM_SHAPE_PRIMITIVE(ShapeNodeBox, double x, double y, double z)
// Fillet and chamfer variants: one radius or distance per edge number; when
// the kernel refuses them the node keeps the plain, centred primitive.
KELM_SHAPE_PRIMITIVE(ShapeNodeFilletBox, double x, double y, double z, const std::vector<uint32_t>& edges,
                     const std::vector<double>& radii)
KELM_SHAPE_PRIMITIVE(ShapeNodeChamferBox, double x, double y, double z, const std::vector<uint32_t>& edges,
                     const std::vector<double>& distances)
KELM_SHAPE_PRIMITIVE(ShapeNodeFilletCylinder, double radius, double height, double angle,
                     const std::vector<uint32_t>& edges, const std::vector<double>& radii)
KELM_SHAPE_PRIMITIVE(ShapeNodeChamferCylinder, double radius, double height, double angle,
                     const std::vector<uint32_t>& edges, const std::vector<double>& distances)
KELM_SHAPE_PRIMITIVE(ShapeNodeFilletCone, double topRadius, double baseRadius, double height, double angle,
                     const std::vector<uint32_t>& edges, const std::vector<double>& radii)
KELM_SHAPE_PRIMITIVE(ShapeNodeChamferCone, double topRadius, double baseRadius, double height, double angle,
                     const std::vector<uint32_t>& edges, const std::vector<double>& distances)
/// Centred along Y.
KELM_SHAPE_PRIMITIVE(ShapeNodeCylinder, double radius, double height, double angle)
KELM_SHAPE_PRIMITIVE(ShapeNodeSphere, double radius, double angle1, double angle2, double angle3)
/// Centred along Y.
KELM_SHAPE_PRIMITIVE(ShapeNodeCone, double topRadius, double baseRadius, double height, double angle)
KELM_SHAPE_PRIMITIVE(ShapeNodeTorus, double radius1, double radius2, double angle1, double angle2, double angle3)
/// Centred along Y.
KELM_SHAPE_PRIMITIVE(ShapeNodePrism, double sides, double radius, double height)
KELM_SHAPE_PRIMITIVE(ShapeNodeEllipsoid, double radius1, double radius2, double radius3, double angle1,
                     double angle2, double angle3)
/// Moved by half the maxima.
KELM_SHAPE_PRIMITIVE(ShapeNodeWedge, double xmin, double ymin, double zmin, double x2min, double z2min, double xmax,
                     double ymax, double zmax, double x2max, double z2max)
KELM_SHAPE_PRIMITIVE(ShapeNodeBrep, const char* text)
KELM_SHAPE_PRIMITIVE(ShapeNodeLine, double x1, double y1, double z1, double x2, double y2, double z2)
/// Centred in X and Z.
KELM_SHAPE_PRIMITIVE(ShapeNodePlane, double length, double width)
KELM_SHAPE_PRIMITIVE(ShapeNodeCircle, double radius, double angle1, double angle2)
KELM_SHAPE_PRIMITIVE(ShapeNodeEllipse, double majorRadius, double minorRadius, double angle1, double angle2)
KELM_SHAPE_PRIMITIVE(ShapeNodeRegularPolygon, double sides, double radius)
KELM_SHAPE_PRIMITIVE(ShapeNodePolygon, const std::vector<double>& coordinates)
/// Does nothing when either text is null.
KELM_SHAPE_PRIMITIVE(ShapeNodeText, const char* text, const char* fontFile, double size, double height)

#undef KELM_SHAPE_PRIMITIVE

} // namespace qeloce
