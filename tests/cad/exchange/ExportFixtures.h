#pragma once
// Scenes for the writer tests, built natively, and the outside readers that
// check what the writers produce (run as child processes).

#include "tests/cad/CadTestRefs.h"
#include "tests/support/GltfCheck.h"
#include "tests/util/TempDir.h"

#include "cad/math/Color4F.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Animation.h"
#include "cad/scene/Scene.h"
#include "cad/shape/QEL_BRepPrimAPI.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <string>

namespace qeloce::test
{

using KelmTest::CommandResult;
using KelmTest::runCommand;

/// One facet (0,0,0), (1,0,0), (0,1,0) as ASCII STL.
inline const char* oneTriangleStl()
{
    return "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
           "  endloop\n endfacet\nendsolid t\n";
}

/// A shape carrying the mesh of the STL text (no tessellation).
inline QEL_TopoDS_Shape* stlShape(const std::string& text)
{
    return QEL_BRepPrimAPI::ReadStlBuffer(text.data(), text.size(), false);
}

/// A shape node holding a model of the shape (owned by the model), appended to
/// the parent node or, without one, to the scene; the tree owns the node.
inline ShapeNode* addShapeNode(Scene& scene, Node* parent, const char* id, QEL_TopoDS_Shape* shape,
                               const Color4F& color = Color4F(1, 0, 0, 1))
{
    ShapeNode* node = ShapeNode::create(id, color, false, ShapeNodeUnion);
    if (shape)
    {
        ShapeModel* model = ShapeModel::create(shape);
        node->setModel(model);
        model->release();
    }
    if (parent)
        parent->addChild(node);
    else
        scene.addNode(node);
    node->release();
    return node;
}

/// Empties the process-wide animation registry when a test ends.
struct AnimationRegistryGuard
{
    AnimationRegistryGuard() { AnimationManager::getInstance()->clear(); }
    ~AnimationRegistryGuard() { AnimationManager::getInstance()->clear(); }
};

} // namespace qeloce::test
