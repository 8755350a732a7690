/*
 * Tests how a skin, its joints and the joint hierarchy refer to each other, and the matrix palette
 * that results. Placing a joint in a slot takes a reference and enters the skin in the joint's own
 * list, and emptying the slot undoes both, so reference counts and lists are checked together.
 * Palette rows are refreshed when the palette is read after a joint has moved. The later tests
 * cover the root joint with its topmost ancestor and the cloning of skins and joints.
 */
#include "cad/scene/MeshSkin.h"

#include "tests/cad/CadTestRefs.h"

#include "cad/math/Vectors.h"
#include "cad/node/ShapeNode.h"
#include "cad/scene/Joint.h"

#include <gtest/gtest.h>

#include <memory>

namespace qeloce::test
{
namespace
{

void expectRow(const Vector4& row, double x, double y, double z, double w)
{
    EXPECT_DOUBLE_EQ(row.x, x);
    EXPECT_DOUBLE_EQ(row.y, y);
    EXPECT_DOUBLE_EQ(row.z, z);
    EXPECT_DOUBLE_EQ(row.w, w);
}

TEST(MeshSkinTest, SlotsStartEmptyWithAnIdentityPalette)
{
    MeshSkin skin;
    EXPECT_EQ(skin.getJointCount(), 0u);
    EXPECT_EQ(skin.getMatrixPalette(), nullptr);
    EXPECT_EQ(skin.getMatrixPaletteSize(), 0u);
    skin.setJointCount(3);
    // Each joint takes three rows, the upper three of its 4x4 matrix, so three joints make nine.
    EXPECT_EQ(skin.getMatrixPaletteSize(), 9u);
    for (unsigned i = 0; i < 3; ++i)
    {
        EXPECT_EQ(skin.getJoint(i), nullptr);
        const Vector4* rows = skin.getMatrixPalette() + 3 * i;
        expectRow(rows[0], 1, 0, 0, 0);
        expectRow(rows[1], 0, 1, 0, 0);
        expectRow(rows[2], 0, 0, 1, 0);
    }
    // Past the count: no joint, no change.
    Held<Joint> joint(Joint::create("j"));
    skin.setJoint(joint.get(), 3);
    EXPECT_EQ(skin.getJoint(3), nullptr);
    EXPECT_EQ(joint->getRefCount(), 1u);
}

TEST(MeshSkinTest, SlotsHoldAndListTheirJoints)
{
    // Locals are destroyed in reverse order, so the skin lets go of its joints before the last
    // references to them are released.
    Held<Joint> j(Joint::create("j"));
    Held<Joint> k(Joint::create("k"));
    MeshSkin skin;
    skin.setJointCount(2);
    skin.setJoint(j.get(), 1);
    EXPECT_EQ(skin.getJointIndex(j.get()), 1);
    EXPECT_EQ(skin.getJoint("j"), j.get());
    EXPECT_EQ(j->getSkinReferences().skin, &skin);
    // One reference belongs to the test and one to the slot.
    EXPECT_EQ(j->getRefCount(), 2u);
    // Overwriting an occupied slot releases the old joint and takes the skin off that joint's
    // list.
    skin.setJoint(k.get(), 1);
    EXPECT_EQ(j->getSkinReferences().skin, nullptr);
    EXPECT_EQ(j->getRefCount(), 1u);
    EXPECT_EQ(skin.getJointIndex(j.get()), -1);
    skin.clearJoints();
    EXPECT_EQ(skin.getJointCount(), 0u);
    EXPECT_EQ(k->getSkinReferences().skin, nullptr);
    EXPECT_EQ(k->getRefCount(), 1u);
}

TEST(MeshSkinTest, RemovingTheHeadSkinKeepsTheOthersInOrder)
{
    Held<Joint> joint(Joint::create("j"));
    MeshSkin a, b, c;
    joint->addSkin(&a);
    joint->addSkin(&b);
    joint->addSkin(&c);
    joint->removeSkin(&a);
    // The first entry is always present and has a null skin when the list is empty. Removing the
    // first skin must therefore move the next entry up into it without losing c behind it.
    const Joint::SkinReference& head = joint->getSkinReferences();
    EXPECT_EQ(head.skin, &b);
    ASSERT_NE(head.next, nullptr);
    EXPECT_EQ(head.next->skin, &c);
    EXPECT_EQ(head.next->next, nullptr);
    // The skin is no longer listed, so a second removal changes nothing.
    joint->removeSkin(&a);
    EXPECT_EQ(joint->getSkinReferences().skin, &b);
    joint->removeSkin(&c);
    joint->removeSkin(&b);
    EXPECT_EQ(joint->getSkinReferences().skin, nullptr);
}

TEST(MeshSkinTest, PaletteRowsFollowTheWorldMatrix)
{
    Held<Joint> joint(Joint::create("j"));
    MeshSkin skin;
    skin.setJointCount(1);
    skin.setJoint(joint.get(), 0);
    const Vector4* rows = skin.getMatrixPalette();
    expectRow(rows[0], 1, 0, 0, 0);
    expectRow(rows[1], 0, 1, 0, 0);
    expectRow(rows[2], 0, 0, 1, 0);
    joint->setTranslation(1, 2, 3);
    // Moving the joint marks it as changed, and asking for the palette again is what rewrites the
    // rows. The translation appears in the w column, one component per row.
    rows = skin.getMatrixPalette();
    expectRow(rows[0], 1, 0, 0, 1);
    expectRow(rows[1], 0, 1, 0, 2);
    expectRow(rows[2], 0, 0, 1, 3);

    // A clean joint of one skin leaves the rows alone; of two skins it rewrites them.
    Vector4 scratch[3];
    // The palette call above already consumed the change, so nothing is written and scratch keeps
    // its zeros.
    joint->updateJointMatrix(skin.getBindShape(), scratch);
    expectRow(scratch[0], 0, 0, 0, 0);
    MeshSkin other;
    other.setJointCount(1);
    other.setJoint(joint.get(), 0);
    // With two skins the joint cannot tell whose palette is already up to date, so it writes the
    // rows on each call.
    joint->updateJointMatrix(skin.getBindShape(), scratch);
    expectRow(scratch[0], 1, 0, 0, 1);
}

TEST(MeshSkinTest, RootJointListensToItsParentAndHoldsTheTop)
{
    Held<Joint> top(Joint::create("q"));
    Held<Joint> parent(Joint::create("p"));
    top->addChild(parent.get());
    Joint* root = Joint::create("r");
    parent->addChild(root);
    // The parent now holds the joint, so the raw pointer remains valid for as long as the
    // hierarchy does.
    root->release();
    ShapeModel* model = ShapeModel::create(nullptr);
    auto* skin = new MeshSkin();
    // The model takes over the skin, which is why this test never deletes it.
    model->setSkin(skin);
    EXPECT_EQ(skin->getModel(), model);
    skin->setRootJoint(root);
    // The root node is found by climbing from r through p to q, and the skin keeps a reference to
    // that topmost node.
    EXPECT_EQ(skin->getRootNode(), top.get());
    EXPECT_EQ(top->getRefCount(), 2u);
    skin->setJointCount(1);
    skin->setJoint(root, 0);
    EXPECT_EQ(skin->getRootJoint(), nullptr);
    // Filling the slots has cleared the root joint, so it must be set again before cloning for the
    // copy to have one.
    skin->setRootJoint(root);
    // The clone binds to a copy of the skeleton found by ids.
    NodeCloneContext context;
    std::unique_ptr<MeshSkin> copy(skin->clone(context));
    ASSERT_NE(copy->getRootNode(), nullptr);
    EXPECT_NE(copy->getRootNode(), top.get());
    // The unsigned suffix selects the lookup by index; a plain 0 could also be read as a null
    // name.
    ASSERT_NE(copy->getJoint(0u), nullptr);
    EXPECT_STREQ(copy->getJoint(0u)->getId(), "r");
    EXPECT_NE(copy->getJoint(0u), root);
    EXPECT_EQ(copy->getRootJoint(), copy->getJoint(0u));
    copy.reset();
    model->setSkin(nullptr);
    // Once both skins are gone, only the reference held by the test remains.
    EXPECT_EQ(top->getRefCount(), 1u);
    model->release();
}

TEST(MeshSkinTest, JointDefaultsAndClone)
{
    Held<Joint> joint(Joint::create("arm"));
    EXPECT_EQ(joint->getType(), 2);
    EXPECT_STREQ(joint->getTypeName(), "Joint");
    EXPECT_FALSE(joint->getOpEnabled());
    EXPECT_FLOAT_EQ(joint->getColor().r, 1.0f);
    EXPECT_FLOAT_EQ(joint->getColor().g, 0.0f);
    Matrix pose;
    pose.m[12] = 5;
    joint->setInverseBindPose(pose);
    // The clone arrives with its own creation reference, which the deleter releases.
    std::unique_ptr<Node, ReleaseRef> copy(joint->clone());
    // clone returns a Node pointer, so the cast verifies that the copy is still a Joint.
    auto* clonedJoint = dynamic_cast<Joint*>(copy.get());
    ASSERT_NE(clonedJoint, nullptr);
    EXPECT_EQ(clonedJoint->getInverseBindPose().m[12], 5);
    EXPECT_STREQ(clonedJoint->getId(), "arm");
}

} // namespace
} // namespace qeloce::test
