/*
 * Checks how shape nodes build, copy and expose their models. Setting values on a box node builds
 * a kernel shape, which the tests reach through getModel and measure by bounding box or edge
 * count. Clones, refused fillets and nodes without a shape are covered as well.
 */
#include "cad/node/ShapeNode.h"

#include "tests/cad/CadTestRefs.h"

#include "cad/scene/Mesh.h"
#include "cad/shape/QEL_TopoDS_Shape.h"

#include <gtest/gtest.h>

#include <memory>

namespace qeloce::test
{
namespace
{

TEST(ShapeNodeTest, OperationNames)
{
    // Matching is exact: another case, a trailing blank or an empty text falls back to union.
    const std::pair<const char*, ShapeNodeOperation> texts[] = {
        {"union", ShapeNodeUnion},          {"difference", ShapeNodeDifference}, {"intersection", ShapeNodeIntersection},
        {"DIFFERENCE", ShapeNodeUnion},     {"", ShapeNodeUnion},                {"difference ", ShapeNodeUnion},
    };
    for (const auto& [text, op] : texts)
        EXPECT_EQ(ShapeNode::StringToOp(text), op) << text;
    // Numbers without a name of their own, such as 7, are written as union too.
    const std::pair<int, const char*> names[] = {
        {0, "union"}, {1, "union"}, {2, "difference"}, {3, "intersection"}, {7, "union"}};
    for (const auto& [op, name] : names)
        EXPECT_EQ(ShapeNode::OpToString(static_cast<ShapeNodeOperation>(op)), name);
}

TEST(ShapeNodeTest, BoxIsCentredAndClonesAreIndependent)
{
    Held<ShapeNodeBox> box(ShapeNodeBox::create("box"));
    box->setValue(2, 4, 6);
    ASSERT_NE(box->getModel(), nullptr);
    double b[6];
    box->getModel()->getShape()->GetBndBox(b[0], b[1], b[2], b[3], b[4], b[5]);
    // GetBndBox fills the three minima and then the three maxima; a 2 by 4 by 6 box about the
    // origin reaches half of each size either way.
    const double expected[6] = {-1, -2, -3, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(b[i], expected[i], 1e-6);

    box->setColor(Color4F(0, 1, 0, 1));
    box->setOp(ShapeNodeDifference);
    box->setOpEnabled(true);
    Held<ShapeNode> copy(box->clone());
    ASSERT_TRUE(copy);
    // The clone carries the built model and the node's settings, but neither the box type nor its
    // geometry, so it is a plain ShapeNode.
    EXPECT_EQ(dynamic_cast<ShapeNodeBox*>(copy.get()), nullptr);
    EXPECT_STREQ(copy->getId(), "box");
    EXPECT_EQ(copy->getColor().g, 1.0f);
    EXPECT_EQ(copy->getOp(), ShapeNodeDifference);
    EXPECT_TRUE(copy->getOpEnabled());
    EXPECT_EQ(copy->getGeom(), nullptr);
    ASSERT_NE(copy->getModel(), nullptr);
    // This would move the upper x to 5 if the two nodes shared a shape; the clone must stay at 1.
    box->setValue(10, 10, 10);
    copy->getModel()->getShape()->GetBndBox(b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_NEAR(b[3], 1, 1e-6);

    Held<Mesh> mesh(copy->getModel()->generateMesh(0));
    ASSERT_TRUE(mesh);
    EXPECT_FLOAT_EQ(static_cast<float>(mesh->getVertexData()[7]), 1.0f);
}

TEST(ShapeNodeTest, FailedFilletKeepsThePlainCentredBox)
{
    struct Case
    {
        const char* name;
        std::vector<uint32_t> edges;
        std::vector<double> radii;
        int expectedEdges; // 12 for the plain box
    };
    // Rounding one edge removes it and adds two straight edges and two arcs: 12 - 1 + 4 = 15. The
    // two refused requests must leave the 12 edges of the plain box.
    const Case cases[] = {
        {"edge that does not exist", {99}, {0.5}, 12},
        {"radius too large", {1}, {50}, 12},
        {"one edge rounded", {1}, {0.5}, 15},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Held<ShapeNodeFilletBox> node(ShapeNodeFilletBox::create("f"));
        node->setValue(2, 4, 6, c.edges, c.radii);
        ASSERT_NE(node->getModel(), nullptr);
        QEL_TopoDS_Shape* shape = node->getModel()->getShape();
        EXPECT_EQ(shape->GetEdgeCount(), c.expectedEdges);
        double b[6];
        shape->GetBndBox(b[0], b[1], b[2], b[3], b[4], b[5]);
        // The lower x and the upper z show that the box is centred in each case, whether the
        // fillet was applied or refused.
        EXPECT_NEAR(b[0], -1, 1e-6);
        EXPECT_NEAR(b[5], 3, 1e-6);
    }
}

TEST(ShapeNodeTest, NodesWithoutModelOrShapeNeighbours)
{
    Held<ShapeModel> loose(ShapeModel::create(nullptr));
    EXPECT_EQ(loose->generateMesh(0), nullptr);
    EXPECT_EQ(loose->getMeshPartCount(), 0);

    Held<ShapeNodeText> text(ShapeNodeText::create("t"));
    // A null text builds no model, and attachGeometry must cope with that.
    text->setValue(nullptr, "font.ttf", 1, 1);
    EXPECT_EQ(text->getDrawable(), nullptr);
    text->attachGeometry();
    EXPECT_EQ(text->getDrawable(), nullptr);

    Held<ShapeNode> parent(ShapeNode::create("p", Color4F(1, 0, 0, 1), false, ShapeNodeUnion));
    Held<Node> plain(Node::create("plain"));
    Held<ShapeNode> shaped(ShapeNode::create("s", Color4F(1, 0, 0, 1), false, ShapeNodeUnion));
    parent->addChild(plain.get());
    parent->addChild(shaped.get());
    // The first child is a plain Node, so the answer is null; the search does not go on to the
    // shape node behind it. findNode does reach that one.
    EXPECT_EQ(parent->getFirstChild(), nullptr);
    EXPECT_EQ(parent->findNode("s"), shaped.get());
    EXPECT_EQ(shaped->getParent(), parent.get());
}

} // namespace
} // namespace qeloce::test
