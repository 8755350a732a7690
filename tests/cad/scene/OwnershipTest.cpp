/*
 * Checks who holds references to nodes, drawables and meshes, and that nothing outlives its last
 * release. Counting subclasses raise a global counter on construction and lower it on destruction,
 * and the fixture expects both counters at zero after each test. The tests follow the counts step
 * by step through attaching, cloning and releasing, and also check how bounding spheres combine
 * over a subtree.
 */
#include <gtest/gtest.h>

#include "cad/scene/Drawable.h"
#include "cad/scene/Mesh.h"
#include "cad/scene/Node.h"
#include "cad/scene/Scene.h"

using qeloce::Drawable;
using qeloce::Mesh;
using qeloce::Model;
using qeloce::Node;
using qeloce::NodeCloneContext;
using qeloce::Scene;
using qeloce::VertexFormat;

namespace
{
int g_liveNodes = 0;
int g_liveModels = 0;

/// A node that counts its constructions and destructions; its clones are counted too.
class CountedNode : public Node
{
public:
    static CountedNode* create(const char* id) { return new CountedNode(id); }

protected:
    explicit CountedNode(const char* id) : Node(id) { ++g_liveNodes; }
    ~CountedNode() override { --g_liveNodes; }
    // Needed so that a clone is a counted node too. The copy is registered before its contents are
    // copied, so a lookup during cloneInto can already find it.
    Node* cloneSingleNode(NodeCloneContext& context) const override
    {
        CountedNode* copy = create(getId());
        context.registerClonedNode(this, copy);
        cloneInto(copy, context);
        return copy;
    }
};

/// A model that counts its constructions and destructions.
class CountedModel : public Model
{
public:
    // Adopts the caller's mesh reference instead of adding one.
    explicit CountedModel(Mesh* mesh) : Model(mesh) { ++g_liveModels; }
    Drawable* clone(NodeCloneContext&) override
    {
        // The new model adopts a reference, so one is added for it first; without this, both
        // models would give back the same one. A model may have no mesh.
        if (getMesh())
            getMesh()->addRef();
        return new CountedModel(getMesh());
    }

protected:
    ~CountedModel() override { --g_liveModels; }
};

Mesh* makeMesh()
{
    const VertexFormat::Element position[] = {{VertexFormat::POSITION, 3}};
    return Mesh::createMesh(VertexFormat(position, 1), 0);
}

struct OwnershipFixture : ::testing::Test
{
    // Runs after the test body, so a leaked node or model fails the test that caused it.
    ~OwnershipFixture() override
    {
        EXPECT_EQ(g_liveNodes, 0);
        EXPECT_EQ(g_liveModels, 0);
    }
};
} // namespace

TEST_F(OwnershipFixture, RemovedSubtreeWithoutOtherReferencesIsFreed)
{
    CountedNode* parent = CountedNode::create("parent");
    CountedNode* child = CountedNode::create("child");
    CountedNode* grandchild = CountedNode::create("grandchild");
    parent->addChild(child);
    child->addChild(grandchild);
    child->release();
    grandchild->release();
    EXPECT_EQ(g_liveNodes, 3);

    // The parent held the last reference to the child, and the child the last one to the
    // grandchild, so the count falls from 3 to 1. Both pointers are dangling from here on.
    parent->removeChild(child);
    EXPECT_EQ(g_liveNodes, 1);

    Scene* scene = Scene::create("s");
    scene->addNode(parent);
    parent->release();
    // The one reference left is the scene's, so releasing the scene frees the node.
    EXPECT_EQ(parent->getRefCount(), 1u);
    scene->release();
}

TEST_F(OwnershipFixture, DrawablesAreCountedAndCloneSharesTheMesh)
{
    Mesh* mesh = makeMesh();
    CountedModel* model = new CountedModel(mesh); // adopts the creation reference
    EXPECT_EQ(mesh->getRefCount(), 1u);

    CountedNode* node = CountedNode::create("n");
    node->setDrawable(model);
    EXPECT_EQ(model->getRefCount(), 2u);
    EXPECT_EQ(model->getNode(), node);
    // Setting the same drawable again must neither add a reference nor drop the existing one.
    node->setDrawable(model);
    EXPECT_EQ(model->getRefCount(), 2u);

    Node* copy = node->clone();
    EXPECT_EQ(g_liveModels, 2);
    auto* copiedModel = dynamic_cast<Model*>(copy->getDrawable());
    ASSERT_NE(copiedModel, nullptr);
    EXPECT_NE(copiedModel, model);
    EXPECT_EQ(copiedModel->getMesh(), mesh);
    // One reference from each model: the mesh is shared, while the model itself is copied.
    EXPECT_EQ(mesh->getRefCount(), 2u);
    EXPECT_EQ(copiedModel->getNode(), copy);
    // Frees the cloned node, its model and that model's mesh reference.
    copy->release();
    EXPECT_EQ(mesh->getRefCount(), 1u);

    // Detaching clears the model's back pointer and leaves the test's own reference.
    node->setDrawable(nullptr);
    EXPECT_EQ(model->getNode(), nullptr);
    EXPECT_EQ(model->getRefCount(), 1u);
    // The mesh goes with the model that adopted it, so the test does not release it separately.
    model->release();
    node->release();
}

TEST_F(OwnershipFixture, ModelCloneAndPartCounts)
{
    Mesh* mesh = makeMesh();
    Model* model = Model::create(mesh);
    // Unlike the constructor, create adds its own reference, so the test keeps one to release.
    EXPECT_EQ(mesh->getRefCount(), 2u);
    EXPECT_EQ(model->draw(true), 0u);
    EXPECT_EQ(model->draw(false), 0u);

    NodeCloneContext context;
    Drawable* copy = model->clone(context);
    EXPECT_EQ(mesh->getRefCount(), 3u);
    EXPECT_EQ(copy->getNode(), nullptr);
    qeloce::releaseDrawable(copy);

    // The part is added after the model was made; the model must still see it.
    mesh->addPart(Mesh::TRIANGLES, Mesh::INDEX32, 3);
    EXPECT_EQ(model->getMeshPartCount(), 1u);
    EXPECT_EQ(model->validatePartCount(), 1u);
    model->release();
    EXPECT_EQ(mesh->getRefCount(), 1u);
    mesh->release();

    // A model without a mesh has no parts and gives its node a sphere of radius 0.
    Model* empty = new Model();
    EXPECT_EQ(empty->getMeshPartCount(), 0u);
    Node* node = Node::create("bare");
    node->setDrawable(empty);
    EXPECT_EQ(node->getBoundingSphere().radius, 0.0f);
    empty->release();
    node->release();
}

TEST_F(OwnershipFixture, BoundingSphereOfAModelNodeIsTheMeshSphereInWorldSpace)
{
    Mesh* mesh = makeMesh();
    mesh->setBoundingSphere(qeloce::BoundingSphere(qeloce::Vector3(0, 0, 0), 1.0f));
    Model* model = Model::create(mesh);
    // The model keeps the mesh alive, so the pointer can be used again below for the child's
    // model.
    mesh->release();
    CountedNode* node = CountedNode::create("m");
    node->setDrawable(model);
    model->release();
    node->setScale(3);
    node->setTranslation(10, 0, 0);
    // The mesh sphere of radius 1 is scaled by 3 and moved to x = 10.
    EXPECT_EQ(node->getBoundingSphere().radius, 3.0f);
    EXPECT_EQ(node->getBoundingSphere().center.x, 10.0);

    CountedNode* child = CountedNode::create("child");
    node->addChild(child);
    child->release();
    child->setDrawable(Model::create(mesh));
    // setDrawable took its own reference, so the creation reference is given back here.
    qeloce::releaseDrawable(child->getDrawable());
    child->setTranslation(2, 0, 0); // world x = 10 + 3 * 2 = 16, radius 3
    // The spheres span x from 10 - 3 = 7 to 16 + 3 = 19, so the merged one has radius 12 / 2 = 6
    // and center 13.
    EXPECT_FLOAT_EQ(node->getBoundingSphere().radius, 6.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(node->getBoundingSphere().center.x), 13.0f);
    node->release();
}

TEST(CadRef, CountsAndCloneContext)
{
    Node* n = Node::create("r");
    EXPECT_EQ(n->getRefCount(), 1u);
    n->addRef();
    n->release();
    EXPECT_EQ(n->getRefCount(), 1u);

    NodeCloneContext context;
    Node* first = Node::create("1");
    Node* second = Node::create("2");
    EXPECT_EQ(context.findClonedNode(n), nullptr);
    context.registerClonedNode(n, first);
    context.registerClonedNode(n, second);
    // A second registration for the same original replaces the first.
    EXPECT_EQ(context.findClonedNode(n), second);
    for (Node* node : {n, first, second})
        node->release();
}
