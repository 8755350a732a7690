/*
 * Builds keyframe animations from raw key arrays, divides them into clips and keeps a list of
 * those made through the manager. buildChannel turns the keys into a Curve with times from 0 to 1
 * and ties it to a target through a Channel. Ownership runs from channel to animation: a channel
 * holds a reference to its animation, while the animation keeps plain pointers to its channels.
 * Clips are the other way round, with the animation holding a reference to each. The manager holds
 * one more reference to each animation it creates, until clear is called.
 */
#include "cad/scene/Animation.h"

#include <algorithm>
#include <cstring>

#include "cad/scene/ObjectLifetime.h"
#include "cad/scene/AnimationClip.h"
#include "cad/scene/AnimationTarget.h"
#include "cad/scene/Curve.h"

namespace qeloce
{
namespace
{
const char* const kDefaultClipId = "default_clip";

// Removes one occurrence at most and deletes nothing; an item that is not in the list is ignored.
template <class T>
void eraseFirst(std::vector<T*>& list, T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}
} // namespace

// ---- ChannelRaw ----

uint32_t Animation::ChannelRaw::getComponetSize(int32_t propertyId)
{
    // An id outside these cases gives 0, so set then stores key times but no values. The curve
    // does not depend on this table, since buildChannel asks the target for its component count.
    switch (propertyId)
    {
    case 1: // ANIMATE_SCALE
    case 9: // ANIMATE_TRANSLATE
        return 3;
    case 8: // ANIMATE_ROTATE
        return 4;
    default:
        return 0;
    }
}

void Animation::ChannelRaw::set(AnimationTarget* rawTarget, int32_t rawPropertyId, uint32_t rawKeyCount,
                                const uint32_t* rawKeyTimes, const double* rawKeyValues, const double* keyInValue,
                                const double* keyOutValue, uint32_t rawInterpolationType)
{
    target = rawTarget;
    propertyId = rawPropertyId;
    keyCount = rawKeyCount;
    interpolationType = rawInterpolationType;
    // The arrays are copied, so the caller may free its own afterwards. They are appended to what
    // the vectors hold, which is why buildChannel calls this once, on a new channel.
    if (rawKeyTimes)
        keyTimes.insert(keyTimes.end(), rawKeyTimes, rawKeyTimes + rawKeyCount);
    // Counts numbers, not keys: 5 rotation keys of 4 components make n = 20. Tangent arrays, where
    // given, must be as long as the values.
    const size_t n = static_cast<size_t>(rawKeyCount) * getComponetSize(rawPropertyId);
    if (rawKeyValues)
        keyValues.insert(keyValues.end(), rawKeyValues, rawKeyValues + n);
    if (keyInValue)
        keyInValues.insert(keyInValues.end(), keyInValue, keyInValue + n);
    if (keyOutValue)
        keyOutValues.insert(keyOutValues.end(), keyOutValue, keyOutValue + n);
}

// ---- Channel ----

Animation::Channel::Channel(Animation* animation, AnimationTarget* target, int32_t propertyId, Curve* curve,
                            uint64_t duration)
    : _animation(animation), _target(target), _propertyId(propertyId), _curve(curve), _duration(duration)
{
    // The curve and the animation are kept alive by references, but no reference is taken on the
    // target here; it only gets the channel registered with it.
    _curve->addRef();
    _target->addChannel(this);
    _animation->addRef();
}

// The copy shares the curve with its source instead of duplicating it, so a change to the curve's
// points shows in both channels.
Animation::Channel::Channel(const Channel& copy, Animation* animation, AnimationTarget* target)
    : _animation(animation), _target(target), _propertyId(copy._propertyId), _curve(copy._curve),
      _duration(copy._duration)
{
    _curve->addRef();
    _target->addChannel(this);
    _animation->addRef();
}

Animation::Channel::~Channel()
{
    // Dropping the animation may destroy it when this was its last reference, so that comes last.
    // The channel is not taken out of the animation's list here; removeChannel does that.
    releaseAndClear(_curve);
    releaseAndClear(_animation);
}

// ---- Animation ----

Animation::Animation(const char* id) : _id(id ? id : "")
{
}

// Null tangents make buildChannel set the points without in and out values.
Animation::Animation(const char* id, AnimationTarget* target, int32_t propertyId, uint32_t keyCount,
                     const uint32_t* keyTimes, const double* keyValues, uint32_t type)
    : Animation(id, target, propertyId, keyCount, keyTimes, keyValues, nullptr, nullptr, type)
{
}

Animation::Animation(const char* id, AnimationTarget* target, int32_t propertyId, uint32_t keyCount,
                     const uint32_t* keyTimes, const double* keyValues, const double* keyInValue,
                     const double* keyOutValue, uint32_t type)
    : _id(id ? id : "")
{
    // The channel's reference keeps the animation alive from here on; without a
    // channel (no keys, or a property the target does not have) the creator keeps it.
    if (buildChannel(target, propertyId, keyCount, keyTimes, keyValues, keyInValue, keyOutValue, type))
        release();
}

Animation::~Animation()
{
    notifyObjectGone(this);
    // The pointers are only forgotten, not followed or deleted: the release that led here may come
    // from a channel's own destructor.
    _channels.clear();
    releaseAndClear(_defaultClip);
    if (_clips)
    {
        for (AnimationClip* clip : *_clips)
            clip->release();
        _clips.reset();
    }
}

bool Animation::targets(AnimationTarget* target) const
{
    return std::any_of(_channels.begin(), _channels.end(), [target](Channel* c) { return c->_target == target; });
}

// Gives null when buildChannel refuses the input. On success the new channel holds a further
// reference to this animation.
Animation::Channel* Animation::createChannel(AnimationTarget* target, int32_t propertyId, uint32_t keyCount,
                                             const uint32_t* keyTimes, const double* keyValues, uint32_t type)
{
    return buildChannel(target, propertyId, keyCount, keyTimes, keyValues, nullptr, nullptr, type);
}

Animation::Channel* Animation::createChannel(AnimationTarget* target, int32_t propertyId, uint32_t keyCount,
                                             const uint32_t* keyTimes, const double* keyValues,
                                             const double* keyInValue, const double* keyOutValue, uint32_t type)
{
    return buildChannel(target, propertyId, keyCount, keyTimes, keyValues, keyInValue, keyOutValue, type);
}

Animation::Channel* Animation::buildChannel(AnimationTarget* target, int32_t propertyId, uint32_t keyCount,
                                            const uint32_t* keyTimes, const double* keyValues,
                                            const double* keyInValue, const double* keyOutValue, uint32_t type)
{
    // A null target counts as -1 components and so leaves by the same test as an unknown property,
    // before target is used below.
    const int32_t componentCount = target ? target->getAnimationPropertyComponentCount(propertyId) : -1;
    if (keyCount == 0 || componentCount <= 0 || !keyTimes || !keyValues)
        return nullptr;
    const uint32_t components = static_cast<uint32_t>(componentCount);
    Curve* curve = Curve::create(keyCount, components);
    // Property ids are read as transform properties for this target type only; on other targets
    // the curve gets no quaternion offset.
    if (target->getTargetType() == AnimationTarget::TRANSFORM)
        setTransformRotationOffset(curve, static_cast<uint32_t>(propertyId));

    // One tangent array is enough to choose the longer call; the missing one is passed as null for
    // each key.
    const bool tangents = keyInValue != nullptr || keyOutValue != nullptr;
    auto setPoint = [&](uint32_t i, double time) {
        const size_t offset = static_cast<size_t>(i) * components;
        if (tangents)
            curve->setPoint(i, time, keyValues + offset, static_cast<int32_t>(type),
                            keyInValue ? keyInValue + offset : nullptr, keyOutValue ? keyOutValue + offset : nullptr);
        else
            curve->setPoint(i, time, keyValues + offset, static_cast<int32_t>(type));
    };

    // Key times become curve times 0..1 over the span of the keys.
    const uint32_t duration = keyTimes[keyCount - 1] - keyTimes[0];
    // The end keys are set to exactly 0 and 1 without dividing, so one or two keys never use the
    // duration. Times 100, 200 and 500 span 400 and become 0, 0.25 and 1. Key times must ascend,
    // because the differences are unsigned.
    setPoint(0, 0.0);
    for (uint32_t i = 1; i + 1 < keyCount; ++i)
        setPoint(i, static_cast<double>(keyTimes[i] - keyTimes[0]) / duration);
    if (keyCount >= 2)
        setPoint(keyCount - 1, 1.0);

    Channel* channel = new Channel(this, target, propertyId, curve, duration);
    // Keeps the keys as they were given, since the curve holds only the rescaled times.
    channel->_raw.set(target, propertyId, keyCount, keyTimes, keyValues, keyInValue, keyOutValue, type);
    // The channel took its own reference to the curve in its constructor, so this drops the
    // creation reference and leaves the channel as holder.
    curve->release();
    addChannel(channel);
    return channel;
}

void Animation::addChannel(Channel* channel)
{
    _channels.push_back(channel);
    // The duration is that of the longest channel: 400 and 1000 give 1000. It only grows, as
    // removeChannel does not work it out again.
    _duration = std::max(_duration, channel->_duration);
}

// The channel itself lives on, with its reference to this animation, until it is deleted.
void Animation::removeChannel(Channel* channel)
{
    eraseFirst(_channels, channel);
}

// Tells the curve at which component a quaternion starts. Where scale comes first it fills
// components 0 to 2, so the rotation begins at 3; where rotation leads it begins at 0.
void Animation::setTransformRotationOffset(Curve* curve, uint32_t propertyId)
{
    switch (propertyId)
    {
    case 8:  // ANIMATE_ROTATE
    case 16: // ANIMATE_ROTATE_TRANSLATE
        curve->setQuaternionOffset(0);
        break;
    case 17: // ANIMATE_SCALE_ROTATE_TRANSLATE
    case 19: // scale then rotation
        curve->setQuaternionOffset(3);
        break;
    default:
        break;
    }
}

// The copy gets this one channel, bound to the new target, and not the animation's other channels.
// The caller receives no reference of its own: the returned animation lives as long as its channel
// or another holder keeps it.
Animation* Animation::clone(Channel* channel, AnimationTarget* target)
{
    Animation* animation = new Animation(_id.c_str());
    Channel* copy = new Channel(*channel, animation, target);
    animation->addChannel(copy);
    // The channel's reference keeps the copy alive.
    animation->release();

    if (_defaultClip)
    {
        // The clone's creation reference is kept as the one the destructor releases, so no addRef
        // is needed here.
        animation->_defaultClip = _defaultClip->clone(animation);
    }
    if (_clips)
    {
        for (AnimationClip* clip : *_clips)
        {
            AnimationClip* newClip = clip->clone(animation);
            animation->addClip(newClip);
            // addClip has taken its own reference, so the creation reference must go or the clip
            // would outlive the animation.
            newClip->release();
        }
    }
    return animation;
}

// The returned clip is borrowed, its reference being held by the clip list. Ids are not checked
// for duplicates; findClip returns the first match.
AnimationClip* Animation::createClip(const char* id, uint64_t begin, uint64_t end)
{
    AnimationClip* clip = new AnimationClip(id, this, begin, end);
    addClip(clip);
    clip->release();
    return clip;
}

// The caller keeps its own reference and still has to release it. The clip must not be null.
void Animation::addClip(AnimationClip* clip)
{
    if (!_clips)
        _clips = std::make_unique<std::vector<AnimationClip*>>();
    clip->addRef();
    _clips->push_back(clip);
}

void Animation::createDefaultClip()
{
    if (_defaultClip)
        return;
    // The end is the duration at this moment; adding a longer channel later does not change the
    // clip here.
    _defaultClip = new AnimationClip(kDefaultClipId, this, 0, _duration);
}

// A null id means the default clip, made on first request. Asking for it by its own id does not
// find it, because findClip searches only the clips that were added.
AnimationClip* Animation::getClip(const char* id)
{
    if (!id)
    {
        if (!_defaultClip)
            createDefaultClip();
        return _defaultClip;
    }
    return findClip(id);
}

// The default clip has no index and is not included in getClipCount.
AnimationClip* Animation::getClip(uint32_t index) const
{
    if (!_clips || index >= _clips->size())
        return nullptr;
    return (*_clips)[index];
}

uint32_t Animation::getClipCount() const
{
    return _clips ? static_cast<uint32_t>(_clips->size()) : 0;
}

AnimationClip* Animation::findClip(const char* id) const
{
    if (!_clips || !id)
        return nullptr;
    for (AnimationClip* clip : *_clips)
    {
        if (clip->_id == id)
            return clip;
    }
    return nullptr;
}

// Playing without an id may create the default clip; an id that is not found does nothing.
void Animation::play(const char* clipId)
{
    AnimationClip* clip = clipId ? findClip(clipId) : getClip(nullptr);
    if (clip)
        clip->play();
}

void Animation::stop(const char* clipId)
{
    // Reads the member directly instead of calling getClip, so stopping an animation whose default
    // clip was never made does not create one. pause does the same.
    AnimationClip* clip = clipId ? findClip(clipId) : _defaultClip;
    if (clip)
        clip->stop();
}

void Animation::pause(const char* clipId)
{
    AnimationClip* clip = clipId ? findClip(clipId) : _defaultClip;
    if (clip)
        clip->pause();
}

// ---- AnimationManager ----

namespace
{
AnimationManager* g_animationManager = nullptr;
}

AnimationManager* AnimationManager::getInstance()
{
    if (!g_animationManager)
        g_animationManager = new AnimationManager();
    return g_animationManager;
}

AnimationManager::~AnimationManager()
{
    // Clearing the pointer lets the next getInstance build a new manager instead of returning the
    // destroyed one.
    if (g_animationManager == this)
        g_animationManager = nullptr;
}

Animation* AnimationManager::createAnimation(const char* id)
{
    // Ids are unique within the manager: a null id or one already listed gives null, not the
    // existing animation.
    if (!id || getAnimation(id))
        return nullptr;
    Animation* animation = new Animation(id);
    // This reference belongs to the list. The creation reference stays with the caller, so clear
    // alone does not destroy an animation the caller still holds.
    animation->addRef();
    _animations.push_back(animation);
    return animation;
}

Animation* AnimationManager::getAnimation(const char* id) const
{
    if (!id)
        return nullptr;
    for (Animation* animation : _animations)
    {
        if (std::strcmp(animation->getId(), id) == 0)
            return animation;
    }
    return nullptr;
}

Animation* AnimationManager::getAnimation(int32_t index) const
{
    // The negative test has to come first, as the cast would turn -1 into a huge index. The
    // returned pointer carries no new reference.
    if (index < 0 || static_cast<uint32_t>(index) >= _animations.size())
        return nullptr;
    return _animations[static_cast<size_t>(index)];
}

void AnimationManager::clear()
{
    std::vector<Animation*> animations;
    // The list is emptied before anything is released, so code that runs during a release and asks
    // the manager finds no half-released entries. Animations still referenced by a channel or
    // their creator survive.
    animations.swap(_animations);
    for (Animation* animation : animations)
        animation->release();
}

} // namespace qeloce
