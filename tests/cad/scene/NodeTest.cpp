/*
 * Checks the node tree and the scene that holds it: the stepwise walk over enabled nodes, searches
 * by id, world matrices and pivots, tags, cloning, and moves between parents. A node starts with
 * one reference for its creator, and parents and scenes hold their own, so the tests release their
 * nodes once these are attached. The walk keeps its position in the scene, which is why the tests
 * call reset before starting over. The last test relies on the global list of live scenes, so
 * scenes created by earlier tests in the same process must be gone by then.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cad/scene/Node.h"
#include "cad/scene/Scene.h"

using qeloce::Matrix;
using qeloce::Node;
using qeloce::Scene;
using qeloce::Vector3;

namespace
{
/// Top-level nodes A (children B, with child C, and D) and E.
struct WalkFixture : ::testing::Test
{
    // The scene already exists here, because its member initializer runs before this body. B, C
    // and D are released after being attached, so the tree alone keeps them alive and the raw
    // pointers are valid just as long as their nodes stay in it.
    WalkFixture()
    {
        a = scene->addNode("A");
        e = scene->addNode("E");
        b = Node::create("B");
        c = Node::create("C");
        d = Node::create("D");
        a->addChild(b);
        b->addChild(c);
        a->addChild(d);
        b->release();
        c->release();
        d->release();
    }
    ~WalkFixture() override { scene->release(); }

    // Continues from the scene's current position and runs until the walk ends; it does not reset
    // first.
    std::string walk()
    {
        std::string ids;
        for (Node* n = scene->getNext(); n; n = scene->getNext())
            ids += n->getId();
        return ids;
    }

    Scene* scene = Scene::create("walk");
    Node *a, *b, *c, *d, *e;
};
} // namespace

TEST_F(WalkFixture, WalkVisitsEnabledNodesInPreOrderAndStaysEnded)
{
    EXPECT_EQ(walk(), "ABCDE");
    // Asking again after the end must not start a new round; that takes a reset.
    EXPECT_EQ(scene->getNext(), nullptr);
    EXPECT_EQ(scene->getNext(), nullptr);
    scene->reset();
    EXPECT_EQ(walk(), "ABCDE");

    struct Case
    {
        Node* node;
        const char* expected;
    };
    // Disabling a node hides its whole subtree: without B the walk also skips C and gives ADE, and
    // without A just E is left.
    const Case cases[] = {{b, "ADE"}, {a, "E"}, {e, "ABCD"}, {c, "ABDE"}};
    for (const Case& disabled : cases)
    {
        disabled.node->setEnabled(false);
        scene->reset();
        EXPECT_EQ(walk(), disabled.expected) << disabled.node->getId();
        // Enabled again so that the next case starts from the full tree.
        disabled.node->setEnabled(true);
    }
}

TEST_F(WalkFixture, RemovingTheCursorNodeEndsTheWalk)
{
    EXPECT_EQ(scene->getNext(), a);
    EXPECT_EQ(scene->getNext(), b);
    a->removeChild(b); // B and C have no other reference than the cursor's
    // The walk ends here instead of going on to D, since the removed node no longer leads to a
    // sibling.
    EXPECT_EQ(scene->getNext(), nullptr);
    EXPECT_EQ(scene->getNext(), nullptr);
    scene->reset();
    EXPECT_EQ(walk(), "ADE");

    EXPECT_EQ(scene->getNext(), nullptr);
    scene->reset();
    scene->getNext();
    // The same rule holds for a top-level node: E is not visited after A is removed under the
    // cursor.
    scene->removeNode(a);
    EXPECT_EQ(scene->getNext(), nullptr);
}

TEST_F(WalkFixture, SearchTestsTheTopLevelFirst)
{
    Node* k = Node::create("k");
    e->addChild(k);
    k->release();
    // Added after E, so a plain depth-first search would meet the nested k first. Expecting topK
    // shows that the top level is tested before descending.
    Node* topK = scene->addNode("k");
    EXPECT_EQ(scene->findNode("k", true, true), topK);
    EXPECT_EQ(scene->findNode("C", false, true), nullptr);
    EXPECT_EQ(scene->findNode("C", true, true), c);
    std::vector<Node*> found;
    EXPECT_EQ(scene->findNodes("k", found, true, true), 2u);
    // The result list keeps the same order: top-level match first, then the nested one.
    EXPECT_EQ(found, (std::vector<Node*>{topK, k}));
    EXPECT_EQ(scene->findNode(nullptr), nullptr);
    EXPECT_EQ(scene->findNodes(nullptr, found), 0u);
}

TEST(CadNode, SearchByPrefixAndEmptyText)
{
    Node* root = Node::create("ab");
    Node* xab = Node::create("xab");
    Node* abc = Node::create("abc");
    Node* unnamed = Node::create();
    root->addChild(xab);
    root->addChild(abc);
    root->addChild(unnamed);
    struct Case
    {
        const char* text;
        bool exact;
        Node* expected;
    };
    // The search covers descendants, not the start node: exact "ab" finds nothing although the
    // root has that id. As a prefix it matches "abc" but not "xab", which merely contains it.
    // Empty text is a prefix of every id, so it finds the first child, while an exact empty search
    // finds the unnamed node.
    const Case cases[] = {
        {"ab", false, abc}, {"ab", true, nullptr}, {"", false, xab}, {"", true, unnamed}, {"abc", true, abc},
    };
    for (const Case& c : cases)
        EXPECT_EQ(root->findNode(c.text, true, c.exact), c.expected) << c.text << " " << c.exact;
    for (Node* n : {xab, abc, unnamed})
        n->release();
    root->release();
}

TEST(CadNode, WorldMatrixFollowsTheParent)
{
    Node* parent = Node::create("p");
    Node* child = Node::create("c");
    parent->addChild(child);
    child->release();
    // Read once before the changes, so the later checks also show that a result computed earlier
    // is not kept when the parent moves.
    EXPECT_TRUE(child->getWorldMatrix().isIdentity());

    child->setTranslation(0, 1, 0);
    parent->setScale(2);
    // The parent's scale applies to the child's translation: 2 * 1 = 2.
    EXPECT_DOUBLE_EQ(child->getTranslationWorld().y, 2.0);
    parent->setTranslation(5, 0, 0);
    EXPECT_DOUBLE_EQ(child->getTranslationWorld().x, 5.0);
    Matrix expected;
    // The order matters: parent world matrix on the left, child's local matrix on the right.
    Matrix::multiply(parent->getWorldMatrix(), child->getMatrix(), &expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(child->getWorldMatrix().m[i], expected.m[i]);

    // A detached child no longer carries the former parent's transform.
    child->addRef();
    // The extra reference taken above keeps the child alive, since this call drops the one held by
    // the parent.
    parent->removeChild(child);
    EXPECT_DOUBLE_EQ(child->getTranslationWorld().x, 0.0);
    EXPECT_DOUBLE_EQ(child->getTranslationWorld().y, 1.0);
    child->release();
    parent->release();
}

TEST(CadNode, PivotsBoundsAndTags)
{
    Node* parent = Node::create("p");
    Node* child = Node::create("c");
    parent->addChild(child);
    child->release();
    Matrix pivot;
    Matrix::createTranslation(1, 2, 3, &pivot);
    child->setLocalPivotMatrix(pivot);
    // The parent's pivot matrix is still the identity, so the world pivot equals the local one.
    Matrix world = child->getWorldPivotMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(world.m[i], pivot.m[i]);
    Matrix parentPivot;
    Matrix::createScale(2, 2, 2, &parentPivot);
    parent->setLocalPivotMatrix(parentPivot);
    world = child->getWorldPivotMatrix();
    // Element 12 holds the x translation: the parent's scale of 2 times the child's 1.
    EXPECT_EQ(world.m[12], 2.0);
    parent->setLocalPivot(1, 0, 0);
    child->setLocalPivot(0, 1, 0);
    // Pivot points add up along the parents: (1, 0, 0) + (0, 1, 0) = (1, 1, 0).
    EXPECT_EQ(child->getWorldPivot().x, 1.0);
    EXPECT_EQ(child->getWorldPivot().y, 1.0);

    child->setTranslation(3, 4, 5);
    const qeloce::BoundingSphere& bounds = child->getBoundingSphere();
    // Without a drawable the sphere shrinks to a point at the node's world position.
    EXPECT_EQ(bounds.radius, 0.0f);
    EXPECT_EQ(bounds.center.x, 3.0);

    child->setTag("a", "1");
    EXPECT_STREQ(child->getTag("a"), "1");
    child->setTag("a", "2");
    EXPECT_STREQ(child->getTag("a"), "2");
    // A null value removes the tag, and with the last tag the map itself goes.
    child->setTag("a", nullptr);
    EXPECT_FALSE(child->hasTag("a"));
    EXPECT_EQ(child->getTag("a"), nullptr);
    EXPECT_FALSE(child->hasTagMap());
    child->setTag(nullptr, "x");
    EXPECT_EQ(child->getTag(nullptr), nullptr);
    EXPECT_FALSE(child->hasTag(nullptr));
    parent->release();
}

TEST(CadNode, CloneCopiesIdTransformTagsAndChildren)
{
    Node* source = Node::create("src");
    source->setTranslation(1, 2, 3);
    source->setScale(2);
    source->setTag("kind", "bolt");
    // Set to differ from the defaults, like the pivot below: the clone is expected to come back
    // enabled and with no pivot, so neither is copied.
    source->setEnabled(false);
    source->setLocalPivot(1, 1, 1);
    for (const char* id : {"first", "second"})
    {
        Node* child = Node::create(id);
        source->addChild(child);
        child->release();
    }
    Scene* scene = Scene::create();
    scene->addNode(source);

    Node* copy = source->clone();
    EXPECT_NE(copy, source);
    EXPECT_STREQ(copy->getId(), "src");
    EXPECT_EQ(copy->getTranslationY(), 2.0);
    EXPECT_EQ(copy->getScaleX(), 2.0);
    EXPECT_STREQ(copy->getTag("kind"), "bolt");
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_TRUE(copy->getLocalPivot().isZero());
    EXPECT_TRUE(copy->getLocalPivotMatrix().isIdentity());
    EXPECT_EQ(copy->getParent(), nullptr);
    EXPECT_EQ(copy->getScene(), nullptr);
    ASSERT_EQ(copy->getChildCount(), 2u);
    EXPECT_STREQ(copy->getFirstChild()->getId(), "first");
    EXPECT_STREQ(copy->getFirstChild()->getNextSibling()->getId(), "second");
    EXPECT_NE(copy->getFirstChild(), source->getFirstChild());
    // The copy belongs to the caller alone and is outside the source's parent and scene.
    EXPECT_EQ(copy->getRefCount(), 1u);
    copy->release();
    source->release();
    scene->release();
}

TEST(CadNode, HierarchyMovesAndRefusesCycles)
{
    Node* a = Node::create("a");
    Node* b = Node::create("b");
    Node* c = Node::create("c");
    a->addChild(b);
    b->addChild(c);
    // Pairs of new parent and child that would close a loop: a node under itself, under its child,
    // or under its grandchild. Each attempt must leave the tree as it was.
    const std::vector<std::pair<Node*, Node*>> refused = {{a, a}, {c, a}, {b, a}, {c, b}};
    for (const auto& [parent, child] : refused)
    {
        parent->addChild(child);
        EXPECT_EQ(a->getParent(), nullptr);
        EXPECT_EQ(b->getParent(), a);
        EXPECT_EQ(c->getParent(), b);
    }
    Node* d = Node::create("d");
    a->addChild(d);
    a->addChild(b); // already a child: stays first
    EXPECT_EQ(a->getFirstChild(), b);
    a->addChild(c); // moves from b to the end of a
    EXPECT_EQ(b->getChildCount(), 0u);
    EXPECT_EQ(d->getNextSibling(), c);
    EXPECT_EQ(c->getRootNode(), a);

    Scene* scene = Scene::create("h");
    scene->addNode(a);
    scene->addNode(c); // a child in the same scene becomes top-level at the end
    EXPECT_EQ(c->getParent(), nullptr);
    EXPECT_EQ(a->getNextSibling(), c);
    EXPECT_EQ(scene->getNodeCount(), 2u);
    // Adding a node already at the top level keeps its place, so A stays first.
    scene->addNode(a);
    EXPECT_EQ(scene->getFirstNode(), a);
    for (Node* n : {a, b, c, d})
        n->release();
    scene->release();
}

TEST(CadScene, LiveScenesAreFoundInConstructionOrder)
{
    Scene* first = Scene::create("one");
    // A null id is stored as empty text, which is how the scene is found below.
    Scene* second = Scene::create(nullptr);
    EXPECT_EQ(Scene::getScene(), first);
    EXPECT_EQ(Scene::getScene("one"), first);
    EXPECT_EQ(Scene::getScene(""), second);
    EXPECT_EQ(Scene::getScene("none"), nullptr);
    // Releasing the last reference takes the scene off the list, so the next one becomes the
    // default.
    first->release();
    EXPECT_EQ(Scene::getScene(), second);
    second->release();
    EXPECT_EQ(Scene::getScene(), nullptr);
}
