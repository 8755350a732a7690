/*
 * Checks clips cut from a 1000 ms animation using GoogleTest, by calling them directly and reading
 * their state back; no test advances the animation's time. The fixture builds a node, hangs the
 * animation on it, and each test takes its clips from that animation. Expected values therefore
 * show what a call changes at once: flags, durations, reference counts and the order of timed
 * listeners.
 */
#include <gtest/gtest.h>

#include <vector>

#include "cad/scene/AnimationClip.h"
#include "cad/scene/AnimationTarget.h"
#include "cad/scene/Curve.h"
#include "cad/scene/Node.h"

using qeloce::Animation;
using qeloce::AnimationClip;
using qeloce::Curve;
using qeloce::Node;
using qeloce::Transform;

namespace
{
/// An animation of 1000 ms with one translation channel on a node.
struct ClipFixture : ::testing::Test
{
    // Member initialisers run before this body, so node already exists here. The two keys each
    // take three doubles: (0,0,0) at 0 ms and (1,2,3) at 1000 ms.
    ClipFixture()
    {
        const uint32_t times[] = {0, 1000};
        const double values[] = {0, 0, 0, 1, 2, 3};
        animation = node->createAnimation("anim", Transform::ANIMATE_TRANSLATE, 2, times, values, Curve::LINEAR);
    }
    ~ClipFixture() override { node->release(); }

    Node* node = Node::create("n");
    Animation* animation = nullptr;
};

struct NullListener : AnimationClip::Listener
{
    void animationEvent(AnimationClip*, EventType) override {}
};
} // namespace

TEST_F(ClipFixture, DefaultClipIsMadeOnceAndNotCounted)
{
    // With no clip made yet, stop and pause must neither fail nor create one, so the count stays
    // 0.
    animation->stop();
    animation->pause();
    EXPECT_EQ(animation->getClipCount(), 0u);

    AnimationClip* def = animation->getClip();
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->getId(), "default_clip");
    EXPECT_EQ(def->getEndTime(), 1000u);
    EXPECT_EQ(animation->getClip(), def);
    EXPECT_EQ(animation->getClipCount(), 0u);
    // There is one value object per channel, and the translation channel gives it three
    // components.
    EXPECT_EQ(def->getValues().size(), 1u);
    EXPECT_EQ(def->getValues()[0]->getComponentCount(), 3u);

    AnimationClip* named = animation->createClip("walk", 200, 1200);
    EXPECT_EQ(animation->getClip("walk"), named);
    // Typed variables pick the index overload; a literal 0 could also convert to a null id
    // pointer.
    const uint32_t first = 0, second = 1;
    EXPECT_EQ(animation->getClip(first), named);
    EXPECT_EQ(animation->getClip(second), nullptr);
    EXPECT_EQ(animation->getClip("run"), nullptr);
}

TEST_F(ClipFixture, ActiveDuration)
{
    AnimationClip* clip = animation->createClip("c", 200, 1200);
    EXPECT_EQ(clip->getDuration(), 1000u);
    EXPECT_EQ(clip->getRepeatCount(), 1.0f);
    EXPECT_EQ(clip->getActiveDuration(), 1000u);
    EXPECT_EQ(clip->getSpeed(), 1.0f);
    EXPECT_EQ(clip->getBlendWeight(), 1.0f);
    EXPECT_FALSE(clip->isPlaying());

    struct Case
    {
        float repeat;
        float loopBlend;
        uint64_t active;
    };
    // Loop blend time is added once per join between passes. A repeat of 2.5 has two joins: 2.5 *
    // 1000 + 2 * 100 = 2700. At 0.5 there is no join, so 500, and a repeat of 0 gives 0.
    const Case cases[] = {{2.5f, 100, 2700}, {0.0f, 100, 0}, {2.0f, 0, 2000}, {0.5f, 100, 500}};
    for (const Case& c : cases)
    {
        // The blend goes first because setRepeatCount works it into the active duration; setting
        // it afterwards leaves that duration as it was.
        clip->setLoopBlendTime(c.loopBlend);
        clip->setRepeatCount(c.repeat);
        EXPECT_EQ(clip->getActiveDuration(), c.active) << c.repeat;
    }
    // The repeat count is plain 3000 / 1000 here. The blend is still 100, yet it is not taken off,
    // whereas setRepeatCount(3) would give 3200.
    clip->setActiveDuration(3000);
    EXPECT_EQ(clip->getRepeatCount(), 3.0f);
    EXPECT_EQ(clip->getActiveDuration(), 3000u);

    clip->setRepeatCount(0.0f);
    clip->setLoopBlendTime(100);
    clip->setActiveDuration(0);
    clip->setRepeatCount(1.0f);
    EXPECT_EQ(clip->getActiveDuration(), 1000u);

    // Negative times clamp to 0 and fractions are dropped.
    clip->setLoopBlendTime(-5);
    EXPECT_EQ(clip->getLoopBlendTime(), 0.0f);
    clip->setLoopBlendTime(12.7f);
    EXPECT_EQ(clip->getLoopBlendTime(), 12.0f);
}

TEST_F(ClipFixture, PlayPauseStopFlags)
{
    AnimationClip* clip = animation->createClip("c", 0, 1000);
    clip->stop();
    clip->pause();
    EXPECT_EQ(clip->getState(), 0);

    struct Step
    {
        void (AnimationClip::*action)();
        uint8_t state;
        bool playing;
    };
    // All steps act on one clip, so each state builds on the previous one. Pause adds 0x80 and a
    // later play removes it. Play on a playing clip adds 0x40, which stop swaps for 0x20. Stop is
    // only a request: the clip still counts as playing, and pause is ignored until play replaces
    // the request.
    const Step steps[] = {
        {&AnimationClip::play, 0x01, true},
        {&AnimationClip::pause, 0x81, false},
        {&AnimationClip::play, 0x01, true},
        {&AnimationClip::play, 0x41, true},
        {&AnimationClip::stop, 0x21, true},
        {&AnimationClip::pause, 0x21, true},
        {&AnimationClip::play, 0x41, true},
    };
    for (const Step& s : steps)
    {
        (clip->*s.action)();
        EXPECT_EQ(clip->getState(), s.state);
        EXPECT_EQ(clip->isPlaying(), s.playing);
    }
}

TEST_F(ClipFixture, CrossFadeFlagsBothClips)
{
    AnimationClip* a = animation->createClip("a", 0, 500);
    AnimationClip* b = animation->createClip("b", 500, 1000);
    a->crossFade(b, 200);
    EXPECT_EQ(a->getState(), 0x01 | 0x04 | 0x08);
    EXPECT_EQ(b->getState(), 0x01 | 0x10);
    EXPECT_EQ(b->getBlendWeight(), 0.0f);
    // One reference comes from creation and one is held for the fade, which keeps the target clip
    // alive while it lasts.
    EXPECT_EQ(b->getRefCount(), 2u);

    // Fading back undoes the first fade.
    b->crossFade(a, 200);
    EXPECT_FALSE(a->isClipStateBitSet(0x08));
    EXPECT_EQ(b->getRefCount(), 1u);
}

TEST_F(ClipFixture, TimedListenersKeepTimeOrder)
{
    AnimationClip* clip = animation->createClip("c", 0, 1000);
    NullListener first, second, third;
    clip->addListener(&first, 500);
    clip->addListener(&second, 200);
    clip->addListener(&third, 500);
    std::vector<std::pair<AnimationClip::Listener*, uint64_t>> order;
    for (const auto& e : *clip->getListeners())
        order.emplace_back(e.listener, e.eventTime);
    // Entries sort by time, and equal times keep the order they were added, so first stays ahead
    // of third at 500.
    EXPECT_EQ(order, (std::vector<std::pair<AnimationClip::Listener*, uint64_t>>{
                         {&second, 200}, {&first, 500}, {&third, 500}}));
    // The clip was never played, so no next event is set.
    EXPECT_EQ(clip->getNextListenerEvent(), nullptr);

    // Removal must match both listener and time. The entry at 200 belongs to second, so nothing
    // goes.
    clip->removeListener(&first, 200);
    EXPECT_EQ(clip->getListeners()->size(), 3u);
    clip->removeListener(&first, 500);
    EXPECT_EQ(clip->getListeners()->size(), 2u);
}

TEST_F(ClipFixture, NextEventMovesOffARemovedEntry)
{
    AnimationClip* clip = animation->createClip("c", 0, 1000);
    // Playing first matters: only then does adding a listener set the next event.
    clip->play();
    NullListener l;
    clip->addListener(&l, 300);
    ASSERT_NE(clip->getNextListenerEvent(), nullptr);
    // An earlier entry takes over as next event, moving it from 300 back to 100. Removing that
    // entry must move it on to 300 again.
    clip->addListener(&l, 100);
    EXPECT_EQ(clip->getNextListenerEvent()->eventTime, 100u);
    clip->removeListener(&l, 100);
    ASSERT_NE(clip->getNextListenerEvent(), nullptr);
    EXPECT_EQ(clip->getNextListenerEvent()->eventTime, 300u);
    clip->removeListener(&l, 300);
    EXPECT_EQ(clip->getNextListenerEvent(), nullptr);
}

TEST_F(ClipFixture, CloneCopiesSettingsNotState)
{
    AnimationClip* clip = animation->createClip("c", 100, 600);
    clip->setSpeed(2.0f);
    clip->setRepeatCount(3.0f);
    clip->setLoopBlendTime(50);
    // Playing the source makes its state nonzero, so the copy's 0 proves that state is not carried
    // over.
    clip->play();
    AnimationClip* copy = clip->clone(animation);
    EXPECT_STREQ(copy->getId(), "c");
    EXPECT_EQ(copy->getSpeed(), 2.0f);
    // Three passes of 500 ms. The 50 ms blend was set after the repeat count, so it adds nothing.
    EXPECT_EQ(copy->getActiveDuration(), 1500u);
    EXPECT_EQ(copy->getState(), 0);
    EXPECT_EQ(copy->getValues().size(), 1u);
    copy->release();
}
