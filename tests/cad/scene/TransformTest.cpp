/*
 * Checks the local transform: how scale, rotation and translation combine, how listeners hear of
 * changes, and how animation values are blended in and read back. A listener that records cookies
 * shows both the number and the order of notifications. Suspending is global and counted, so each
 * test that suspends must resume as often, or later tests would hear nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "cad/scene/Node.h"
#include "cad/scene/Transform.h"

using qeloce::AnimationValue;
using qeloce::Matrix;
using qeloce::Node;
using qeloce::Quaternion;
using qeloce::Transform;
using qeloce::Vector3;

namespace
{
/// Counts the change notifications it hears, with their cookies.
struct CountingListener : Transform::Listener
{
    void transformChanged(Transform*, int64_t cookie) override { cookies.push_back(cookie); }
    std::vector<int64_t> cookies;
};
} // namespace

TEST(CadTransform, NewTransformIsTheIdentity)
{
    Transform t;
    EXPECT_TRUE(t.getMatrix().isIdentity());
    EXPECT_FALSE(t.isDirty(Transform::DIRTY_TRANSLATION));
    EXPECT_STREQ(Transform::getTypeName(), "Transform");
    EXPECT_EQ(t.getTargetType(), qeloce::AnimationTarget::TRANSFORM);
    // A copy must keep the target type as well.
    EXPECT_EQ(Transform(t).getTargetType(), qeloce::AnimationTarget::TRANSFORM);

    t.setTranslation(1, 2, 3);
    Matrix expected;
    Matrix::createTranslation(1, 2, 3, &expected);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(t.getMatrix().m[i], expected.m[i]);
}

TEST(CadTransform, ScaleThenRotateThenTranslate)
{
    Transform t(Vector3(2, 2, 2), Quaternion(Vector3::unitZ(), M_PI / 2), Vector3(1, 0, 0));
    Vector3 p(1, 0, 0);
    // The point (1, 0, 0) is scaled to (2, 0, 0), turned a quarter about z to (0, 2, 0), then
    // moved to (1, 2, 0).
    t.transformPoint(&p);
    EXPECT_NEAR(p.x, 1.0, 1e-12);
    EXPECT_NEAR(p.y, 2.0, 1e-12);
    EXPECT_NEAR(p.z, 0.0, 1e-12);

    Transform r;
    // Deliberately not of unit length: its squared length is 0.3. The exact comparison with the
    // plain product shows that this overload does not normalize.
    const Quaternion q(0.1, 0.2, 0.3, 0.4);
    r.rotate(q);
    r.rotate(q);
    Quaternion qq;
    Quaternion::multiply(q, q, &qq);
    EXPECT_EQ(r.getRotation().x, qq.x);
    EXPECT_EQ(r.getRotation().w, qq.w);
    r.rotate(Vector3(1, 1, 0), 0.7);
    const Quaternion& n = r.getRotation();
    // The overload with axis and angle does normalize, even though the rotation before it was not
    // of unit length.
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w, 1.0, 1e-15);
}

TEST(CadTransform, TranslateSmoothAndDirections)
{
    Transform t;
    CountingListener listener;
    t.addListener(&listener);
    // With no time elapsed nothing moves, and no listener is called.
    t.translateSmooth(Vector3(10, 0, 0), 0.0, 4.0);
    EXPECT_TRUE(listener.cookies.empty());
    t.translateSmooth(Vector3(10, 0, 0), 1.0, 4.0);
    // The step is elapsed / (elapsed + response) of the way: 1 / (1 + 4) = 0.2, and 0.2 * 10 = 2.
    EXPECT_DOUBLE_EQ(t.getTranslationX(), 2.0);
    EXPECT_EQ(listener.cookies.size(), 1u);

    Transform turned;
    turned.rotateY(M_PI / 2);
    turned.translateForward(3);
    // Forward is -z; a quarter turn about y makes it -x.
    EXPECT_NEAR(turned.getTranslationX(), -3.0, 1e-12);
    EXPECT_NEAR(turned.getTranslationZ(), 0.0, 1e-12);
}

TEST(CadTransform, ListenersAddedTwiceHearTwice)
{
    Transform t;
    CountingListener listener;
    t.addListener(&listener, 7);
    t.addListener(&listener, 9);
    t.setScale(2);
    EXPECT_EQ(listener.cookies, (std::vector<int64_t>{7, 9}));
    // Removes just the first entry for this listener, the one with cookie 7, so the next change is
    // heard once with cookie 9.
    t.removeListener(&listener);
    t.setScale(3);
    EXPECT_EQ(listener.cookies, (std::vector<int64_t>{7, 9, 9}));
    CountingListener stranger;
    // Removing a listener that was not added has no effect.
    t.removeListener(&stranger);
}

TEST(CadTransform, SuspendedChangesAreDeliveredOnceAtTheResume)
{
    Node* parent = Node::create("p");
    Node* child = Node::create("c");
    parent->addChild(child);
    child->release();
    CountingListener onParent, onChild;
    parent->addListener(&onParent);
    child->addListener(&onChild);

    Transform::suspendTransformChanged();
    // Suspends nest: the first resume below delivers nothing, and the second one does.
    Transform::suspendTransformChanged();
    parent->setTranslation(1, 0, 0);
    parent->translate(1, 0, 0);
    Transform::resumeTransformChanged();
    EXPECT_TRUE(onParent.cookies.empty());
    Transform::resumeTransformChanged();
    EXPECT_FALSE(Transform::isTransformChangedSuspended());
    // Two changes while suspended make one notification.
    EXPECT_EQ(onParent.cookies.size(), 1u);
    // The child did not change itself, but its world transform follows the parent, so its listener
    // hears too.
    EXPECT_EQ(onChild.cookies.size(), 1u);
    EXPECT_DOUBLE_EQ(child->getTranslationWorld().x, 2.0);

    // A transform destroyed while queued is not called at the resume.
    Transform::suspendTransformChanged();
    Node* doomed = Node::create("d");
    doomed->setTranslation(5, 0, 0);
    // Freed while its change is still queued; the queue has to forget it, or the resume would call
    // a dead object.
    doomed->release();
    child->setScale(2);
    Transform::resumeTransformChanged();
    EXPECT_EQ(onChild.cookies.size(), 2u);
    // One resume more than there were suspends must be harmless.
    Transform::resumeTransformChanged();

    // The listeners live on the stack, so they are taken off before the nodes are released.
    child->removeListener(&onChild);
    parent->removeListener(&onParent);
    parent->release();
}

TEST(CadTransform, AnimationPropertyBlending)
{
    struct Case
    {
        double weight;
        Vector3 expected;
    };
    // The weight blends from the current value, here 0, to the target: 0.5 of (2, 4, 6) is (1, 2,
    // 3). Weight 0 leaves the value unchanged but still notifies once.
    const Case cases[] = {{0.5, {1, 2, 3}}, {1.0, {2, 4, 6}}, {0.0, {0, 0, 0}}};
    for (const Case& c : cases)
    {
        Transform t;
        CountingListener listener;
        t.addListener(&listener);
        AnimationValue v(3);
        const double target[] = {2, 4, 6};
        v.setDoubles(0, target, 3);
        t.setAnimationPropertyValue(Transform::ANIMATE_TRANSLATE, &v, c.weight);
        EXPECT_EQ(t.getTranslationX(), c.expected.x);
        EXPECT_EQ(t.getTranslationY(), c.expected.y);
        EXPECT_EQ(t.getTranslationZ(), c.expected.z);
        EXPECT_EQ(listener.cookies.size(), 1u);
    }

    Transform t;
    AnimationValue unit(1);
    unit.setDouble(0, 0.1);
    t.setAnimationPropertyValue(Transform::ANIMATE_SCALE_UNIT, &unit, 1.0);
    // This is 0.1 rounded to single precision, so the value passes through a float on its way to
    // the scale.
    EXPECT_EQ(t.getScaleX(), 0.10000000149011612);
    EXPECT_EQ(t.getScaleZ(), 0.10000000149011612);

    t.setScale(3, 4, 5);
    AnimationValue read(1);
    t.getAnimationPropertyValue(Transform::ANIMATE_SCALE_UNIT, &read);
    // With unequal scales, reading the unit scale gives the x component.
    EXPECT_EQ(read.getDouble(0), 3.0);
    t.getAnimationPropertyValue(Transform::ANIMATE_SCALE_X, &read);
    EXPECT_EQ(read.getDouble(0), 3.0);

    AnimationValue srt(10);
    t.getAnimationPropertyValue(Transform::ANIMATE_SCALE_ROTATE_TRANSLATE, &srt);
    // Scale fills 0 to 2 and rotation 3 to 6, so index 2 is the z scale and index 6 the w of the
    // identity rotation.
    EXPECT_EQ(srt.getDouble(2), 5.0);
    EXPECT_EQ(srt.getDouble(6), 1.0);

    Transform r;
    AnimationValue quarter(4);
    const double q[] = {0, 0, std::sqrt(0.5), std::sqrt(0.5)};
    quarter.setDoubles(0, q, 4);
    r.setAnimationPropertyValue(Transform::ANIMATE_ROTATE, &quarter, 0.5);
    // Half of a quarter turn about z is 45 degrees, and z is the sine of half that angle:
    // sin(22.5) = 0.3827.
    EXPECT_NEAR(r.getRotation().z, 0.3826834, 1e-6);
}
