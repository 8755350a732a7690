/*
 * Checks how key frames become channels on a node and how long the resulting animations live.
 * Creating an animation on a node turns its key times into a curve and a duration, with a raw copy
 * kept beside them. Lookup, destruction and cloning then go through the node's channels, which
 * hold references to their animation. The registry is a second holder, shared by the whole
 * process, so its test empties it afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cad/scene/Animation.h"
#include "cad/scene/Curve.h"
#include "cad/scene/Node.h"

using qeloce::Animation;
using qeloce::AnimationManager;
using qeloce::AnimationTarget;
using qeloce::Curve;
using qeloce::Node;
using qeloce::Transform;

namespace
{
/// A node as animation target, released at the end of the test.
struct TargetFixture : ::testing::Test
{
    Node* node = Node::create("target");
    ~TargetFixture() override { node->release(); }
};

struct RegistryFixture : ::testing::Test
{
    // The registry outlives each test. Clearing it in the destructor also covers a test that an
    // ASSERT ends early, so no id is left behind to be refused later.
    ~RegistryFixture() override { AnimationManager::getInstance()->clear(); }
};
} // namespace

TEST_F(TargetFixture, PropertyIdsAndComponentCounts)
{
    EXPECT_EQ(node->getPropertyId(AnimationTarget::TRANSFORM, "ANIMATE_SCALE_ROTATE_TRANSLATE"), 17);
    EXPECT_EQ(node->getPropertyId(AnimationTarget::TRANSFORM, "ANIMATE_TRANSLATE_Z"), 12);
    // The same name means nothing under another target type, and names are case-sensitive; both
    // give -1.
    EXPECT_EQ(node->getPropertyId(AnimationTarget::SCALAR, "ANIMATE_SCALE"), -1);
    EXPECT_EQ(node->getPropertyId(AnimationTarget::TRANSFORM, "animate_scale"), -1);
    // A combined property adds up its parts: 17 has 3 for scale, 4 for the quaternion and 3 for
    // translation, so 10. Ids in the gaps, past the end or below 0 give -1.
    const std::pair<int, int> counts[] = {{0, 1}, {1, 3}, {5, -1}, {8, 4}, {13, -1}, {16, 7},
                                          {17, 10}, {18, 6}, {19, 7}, {20, -1}, {-1, -1}};
    for (const auto& c : counts)
        EXPECT_EQ(node->getAnimationPropertyComponentCount(c.first), c.second) << "id " << c.first;
}

TEST_F(TargetFixture, ChannelKeysBecomeCurveTimes)
{
    struct Case
    {
        std::vector<uint32_t> times;
        std::vector<double> curveTimes;
        uint64_t duration;
    };
    // Curve times run from 0 to 1 over the span of the keys: (700 - 200) / 500 = 1, with a
    // duration of 500. A single key has no span, so its time and duration are both 0.
    const Case cases[] = {
        {{0, 500, 1000}, {0, 0.5, 1}, 1000},
        {{200, 700}, {0, 1}, 500},
        {{300}, {0}, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<double> values(c.times.size() * 3, 1.0);
        Animation* a = node->createAnimation("move", Transform::ANIMATE_TRANSLATE,
                                             static_cast<uint32_t>(c.times.size()), c.times.data(), values.data(),
                                             Curve::LINEAR);
        ASSERT_EQ(a->getChannelCount(), 1u);
        const Animation::Channel* channel = a->getChannels()[0];
        for (size_t i = 0; i < c.curveTimes.size(); ++i)
            EXPECT_EQ(channel->getCurve()->getPointTime(static_cast<uint32_t>(i)), c.curveTimes[i]);
        EXPECT_EQ(channel->getDuration(), c.duration);
        EXPECT_EQ(a->getDuration(), c.duration);
        // The raw copy keeps the times as passed, so 200 and 700 are neither shifted nor scaled.
        EXPECT_EQ(channel->getRaw().keyTimes, c.times);
        EXPECT_EQ(channel->getRaw().keyValues.size(), values.size());
        EXPECT_EQ(channel->getCurve()->getQuaternionOffset(), -1);
        // Removing the only channel empties the node, so the next case starts clean under the same
        // name.
        node->destroyAnimation("move");
        EXPECT_FALSE(node->hasChannels());
    }
}

TEST_F(TargetFixture, RawCopyAndQuaternionBlockByProperty)
{
    const uint32_t times[] = {0, 10, 20};
    // Sized for the widest case, property 17: 3 keys * 10 components. Narrower properties read
    // only the front of it.
    const std::vector<double> values(30, 0.5);
    struct Case
    {
        int32_t propertyId;
        size_t rawValues;
        int64_t quaternionOffset;
    };
    // Raw values are kept for 8 (3 keys * 4) and 1 (3 * 3) but not for 2, 17 or 16, while raw
    // times are kept for all five. The quaternion offset counts components within a key: 3 for 17,
    // where scale comes first, and -1 where there is no quaternion.
    const Case cases[] = {{8, 12, 0}, {2, 0, -1}, {17, 0, 3}, {16, 0, 0}, {1, 9, -1}};
    for (const Case& c : cases)
    {
        Animation* a = node->createAnimation("a", c.propertyId, 3, times, values.data(), Curve::LINEAR);
        const Animation::Channel* channel = a->getChannels()[0];
        EXPECT_EQ(channel->getRaw().keyValues.size(), c.rawValues) << c.propertyId;
        EXPECT_EQ(channel->getRaw().keyTimes.size(), 3u);
        EXPECT_EQ(channel->getCurve()->getQuaternionOffset(), c.quaternionOffset) << c.propertyId;
        node->destroyAnimation("a");
    }
}

TEST_F(TargetFixture, ChannelsNeedKeysAndAKnownProperty)
{
    const uint32_t times[] = {0, 100};
    const double values[] = {1, 2, 3, 4, 5, 6};
    // Zero keys is refused even with valid arrays and a known property.
    EXPECT_EQ(node->createAnimation("none", Transform::ANIMATE_TRANSLATE, 0, times, values, Curve::LINEAR), nullptr);
    EXPECT_EQ(node->createAnimation("bad", 5, 2, times, values, Curve::LINEAR), nullptr);
    EXPECT_EQ(node->createAnimationFromTo("bad", 20, values, values, Curve::LINEAR, 10), nullptr);
    // The refused calls must leave no half-made channel on the node.
    EXPECT_FALSE(node->hasChannels());

    // Built directly, so the test owns the reference and has to release it itself.
    Animation* empty = new Animation("empty");
    EXPECT_EQ(empty->createChannel(node, 13, 2, times, values, Curve::LINEAR), nullptr);
    EXPECT_EQ(empty->getChannelCount(), 0u);
    empty->release();
}

TEST_F(TargetFixture, DestroyAnimationRemovesOneChannelAtATime)
{
    const uint32_t times[] = {0, 100};
    const double values[] = {1, 2};
    Animation* a = node->createAnimation("twice", Transform::ANIMATE_SCALE_X, 2, times, values, Curve::LINEAR);
    a->createChannel(node, Transform::ANIMATE_TRANSLATE_X, 2, times, values, Curve::LINEAR);
    EXPECT_EQ(a->getChannelCount(), 2u);
    EXPECT_TRUE(a->targets(node));
    EXPECT_EQ(node->getAnimation(nullptr), a);

    // Each call drops one channel with this id, not the whole animation, so an animation with two
    // channels needs two calls. After the second, the test no longer touches a, since the last
    // channel holding it is gone.
    node->destroyAnimation("twice");
    EXPECT_EQ(node->getAnimation("twice"), a);
    EXPECT_EQ(a->getChannelCount(), 1u);
    node->destroyAnimation("twice");
    EXPECT_EQ(node->getChannel(nullptr), nullptr);
    EXPECT_EQ(node->getAnimation(nullptr), nullptr);
}

TEST_F(TargetFixture, FromByAnimationsReachTheEndValue)
{
    const double from[] = {1, 2, 3};
    // Not const because the call overwrites it with the end value: 1+1, 2+1, 3+1.
    double by[] = {1, 1, 1};
    Animation* a = node->createAnimationFromBy("by", Transform::ANIMATE_TRANSLATE, from, by, Curve::LINEAR, 1000);
    EXPECT_EQ(std::vector<double>(by, by + 3), (std::vector<double>{2, 3, 4}));
    EXPECT_EQ(a->getChannels()[0]->getRaw().keyValues, (std::vector<double>{1, 2, 3, 2, 3, 4}));
    EXPECT_EQ(a->getDuration(), 1000u);

    const double scaleFrom[] = {2, 2, 2};
    double scaleBy[] = {0.5, 1, 3};
    // Scale combines by multiplying, not adding: 2*0.5, 2*1, 2*3.
    node->convertByValues(Transform::ANIMATE_SCALE, 3, scaleFrom, scaleBy);
    EXPECT_EQ(std::vector<double>(scaleBy, scaleBy + 3), (std::vector<double>{1, 2, 6}));

    const double identity[] = {0, 0, 0, 1};
    double rotation[] = {0.1, 0.2, 0.3, 0.9};
    // Rotation combines as a quaternion product with w last, so starting from identity leaves the
    // other operand unchanged. Its squared length is 0.95, which shows that the result is not
    // normalised.
    node->convertByValues(Transform::ANIMATE_ROTATE, 4, identity, rotation);
    EXPECT_EQ(std::vector<double>(rotation, rotation + 4), (std::vector<double>{0.1, 0.2, 0.3, 0.9}));
}

TEST_F(RegistryFixture, RegistryRefusesRepeatedIdsAndAnswersByIndex)
{
    AnimationManager* registry = AnimationManager::getInstance();
    Animation* walk = registry->createAnimation("walk");
    ASSERT_NE(walk, nullptr);
    // One reference belongs to the registry and one to the caller. After the release below, walk
    // stays valid only through the registry's.
    EXPECT_EQ(walk->getRefCount(), 2u);
    walk->release();
    // A repeated or null id returns null and adds nothing, so the count stays 1.
    EXPECT_EQ(registry->createAnimation("walk"), nullptr);
    EXPECT_EQ(registry->createAnimation(nullptr), nullptr);
    EXPECT_EQ(registry->getCnt(), 1u);
    EXPECT_EQ(registry->getAnimation("walk"), walk);
    EXPECT_EQ(registry->getAnimation("Walk"), nullptr);
    EXPECT_EQ(registry->getAnimation(0), walk);
    EXPECT_EQ(registry->getAnimation(-1), nullptr);
    EXPECT_EQ(registry->getAnimation(1), nullptr);

    // A registered animation outlives the registry's reference while a channel holds one.
    Node* node = Node::create("n");
    const uint32_t times[] = {0, 10};
    const double values[] = {0, 0, 0, 1, 1, 1};
    walk->createChannel(node, Transform::ANIMATE_SCALE, 2, times, values, Curve::LINEAR);
    // Drops the registry's reference. The channel made just above still holds walk, so it can be
    // used until the node is released.
    registry->clear();
    EXPECT_EQ(registry->getCnt(), 0u);
    EXPECT_EQ(node->getAnimation("walk"), walk);
    EXPECT_EQ(walk->getDuration(), 10u);
    node->release();
}

TEST_F(TargetFixture, CloneIntoSharesTheCurveInANewAnimation)
{
    const uint32_t times[] = {0, 10};
    const double values[] = {0, 1};
    Animation* a = node->createAnimation("c", Transform::ANIMATE_SCALE_X, 2, times, values, Curve::LINEAR);
    Node* other = Node::create("other");
    qeloce::NodeCloneContext context;
    // The qualified call runs the AnimationTarget version itself, even if Node has its own. The
    // context records which copy stands for which source animation.
    node->AnimationTarget::cloneInto(other, context);
    Animation* copy = other->getAnimation("c");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, a);
    EXPECT_EQ(context.findClonedAnimation(a), copy);
    // Comparing pointers shows that the animation is copied while the curve is shared, so a change
    // to the curve would show in both.
    EXPECT_EQ(copy->getChannels()[0]->getCurve(), a->getChannels()[0]->getCurve());
    other->release();
}
