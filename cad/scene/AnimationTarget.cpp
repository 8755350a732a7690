/*
 * Stores the values that animations pass around and lets an object own the channels that animate
 * it. The creation calls check the property and the keys, and the from/to and from/by forms reduce
 * to an ordinary animation with two keys. A target deletes its channels while the animation merely
 * lists them, so a channel must leave the animation's list before it is deleted. The target's own
 * list exists only while it has entries, and lookup by null id depends on that. Cloning uses a
 * shared context so that channels of one animation end up in one cloned animation.
 */
#include "cad/scene/AnimationTarget.h"

#include <algorithm>
#include <cstring>

#include "cad/math/Quaternion.h"

namespace qeloce
{

// ---- AnimationValue ----

AnimationValue::AnimationValue(uint32_t componentCount)
    : _componentCount(componentCount), _componentSize(componentCount * sizeof(double)),
      _value(new double[componentCount]())
{
}

AnimationValue::AnimationValue(const AnimationValue& copy)
    : _componentCount(copy._componentCount), _componentSize(copy._componentSize),
      _value(new double[copy._componentCount])
{
    // Fills the whole array, which is why the allocation above leaves it uninitialised.
    std::memcpy(_value.get(), copy._value.get(), _componentSize);
}

AnimationValue& AnimationValue::operator=(const AnimationValue& v)
{
    if (this == &v)
        return *this;
    // The buffer is replaced only when the size differs; otherwise it is reused, and pointers into
    // it stay good.
    if (_componentSize != v._componentSize || _componentCount != v._componentCount)
    {
        _value.reset(new double[v._componentCount]);
        _componentCount = v._componentCount;
        _componentSize = v._componentSize;
    }
    std::memcpy(_value.get(), v._value.get(), _componentSize);
    return *this;
}

// There is no range check: index + count must stay within the component count. The same holds for
// setDoubles().
void AnimationValue::getDoubles(uint32_t index, double* values, uint32_t count) const
{
    std::memcpy(values, _value.get() + index, sizeof(double) * count);
}

void AnimationValue::setDoubles(uint32_t index, const double* values, uint32_t count)
{
    std::memcpy(_value.get() + index, values, sizeof(double) * count);
}

// ---- AnimationTarget ----

namespace
{
/// Property names of a transform target, by id.
struct NamedProperty
{
    const char* name;
    int32_t id;
};
// The ids must agree with the cases in convertByValues(), which choose the arithmetic and the
// component layout by the same numbers.
const NamedProperty kTransformProperties[] = {
    {"ANIMATE_SCALE", 1},          {"ANIMATE_SCALE_X", 2},          {"ANIMATE_SCALE_Y", 3},
    {"ANIMATE_SCALE_Z", 4},        {"ANIMATE_ROTATE", 8},           {"ANIMATE_TRANSLATE", 9},
    {"ANIMATE_TRANSLATE_X", 10},   {"ANIMATE_TRANSLATE_Y", 11},     {"ANIMATE_TRANSLATE_Z", 12},
    {"ANIMATE_ROTATE_TRANSLATE", 16}, {"ANIMATE_SCALE_ROTATE_TRANSLATE", 17}};
} // namespace

AnimationTarget::~AnimationTarget()
{
    if (!_animationChannels)
        return;
    // Moving the list out leaves the member null, so a removeChannel() on this target during the
    // loop returns at once instead of changing the vector being walked.
    std::unique_ptr<std::vector<Animation::Channel*>> channels = std::move(_animationChannels);
    for (Animation::Channel* channel : *channels)
    {
        channel->_animation->removeChannel(channel);
        delete channel;
    }
}

// Only transform targets have named properties here. The comparison is exact, including case.
int32_t AnimationTarget::getPropertyId(TargetType type, const char* propertyIdStr)
{
    if (type != TRANSFORM || !propertyIdStr)
        return -1;
    for (const NamedProperty& p : kTransformProperties)
    {
        if (std::strcmp(p.name, propertyIdStr) == 0)
            return p.id;
    }
    return -1;
}

Animation* AnimationTarget::createAnimation(const char* id, int32_t propertyId, uint32_t keyCount,
                                            const uint32_t* keyTimes, const double* keyValues, uint32_t type)
{
    return createAnimation(id, propertyId, keyCount, keyTimes, keyValues, nullptr, nullptr, type);
}

Animation* AnimationTarget::createAnimation(const char* id, int32_t propertyId, uint32_t keyCount,
                                            const uint32_t* keyTimes, const double* keyValues,
                                            const double* keyInValue, const double* keyOutValue, uint32_t type)
{
    // Bad input is refused before anything is allocated. A count of zero or less covers both
    // unknown ids and properties without components.
    if (keyCount == 0 || !keyTimes || !keyValues || getAnimationPropertyComponentCount(propertyId) <= 0)
        return nullptr;
    return new Animation(id, this, propertyId, keyCount, keyTimes, keyValues, keyInValue, keyOutValue, type);
}

Animation* AnimationTarget::createAnimationFromTo(const char* id, int32_t propertyId, const double* from,
                                                  const double* to, uint32_t type, uint64_t duration)
{
    const int32_t count = getAnimationPropertyComponentCount(propertyId);
    if (count <= 0)
        return nullptr;
    const uint32_t c = static_cast<uint32_t>(count);
    // Both keys lie back to back, the whole start value and then the whole end value. For a
    // translation from (0, 0, 0) to (10, 0, 0) that is six doubles: 0, 0, 0, 10, 0, 0.
    std::vector<double> values(2 * static_cast<size_t>(c));
    std::copy(from, from + c, values.begin());
    std::copy(to, to + c, values.begin() + c);
    const uint32_t keyTimes[2] = {0, static_cast<uint32_t>(duration)};
    return createAnimation(id, propertyId, 2, keyTimes, values.data(), type);
}

Animation* AnimationTarget::createAnimationFromBy(const char* id, int32_t propertyId, const double* from, double* by,
                                                  uint32_t type, uint64_t duration)
{
    const int32_t count = getAnimationPropertyComponentCount(propertyId);
    if (count <= 0)
        return nullptr;
    const uint32_t c = static_cast<uint32_t>(count);
    // Afterwards by holds the absolute end value: from 10 and by 5 leave 15. Reusing the array for
    // a second call would therefore start from 15 and end at 25.
    convertByValues(static_cast<uint32_t>(propertyId), c, from, by);
    return createAnimationFromTo(id, propertyId, from, by, type, duration);
}

void AnimationTarget::destroyAnimation(const char* id)
{
    Animation::Channel* channel = getChannel(id);
    if (!channel)
        return;
    // The channel leaves both lists before it is deleted, so neither keeps a dangling pointer. Its
    // reference keeps the animation alive until then; the delete may drop the last one.
    channel->_animation->removeChannel(channel);
    removeChannel(channel);
    delete channel;
}

Animation* AnimationTarget::getAnimation(const char* id) const
{
    Animation::Channel* channel = getChannel(id);
    return channel ? channel->_animation : nullptr;
}

Animation::Channel* AnimationTarget::getChannel(const char* id) const
{
    if (!_animationChannels)
        return nullptr;
    // Reading the front is valid because removeChannel() discards the list as soon as it becomes
    // empty.
    if (!id)
        return _animationChannels->front();
    for (Animation::Channel* channel : *_animationChannels)
    {
        if (channel->_animation->_id == id)
            return channel;
    }
    return nullptr;
}

void AnimationTarget::addChannel(Animation::Channel* channel)
{
    if (!_animationChannels)
        _animationChannels = std::make_unique<std::vector<Animation::Channel*>>();
    _animationChannels->push_back(channel);
}

// Only unlinks the channel; deleting it is left to the caller. An unknown channel is ignored.
void AnimationTarget::removeChannel(Animation::Channel* channel)
{
    if (!_animationChannels)
        return;
    auto it = std::find(_animationChannels->begin(), _animationChannels->end(), channel);
    if (it == _animationChannels->end())
        return;
    _animationChannels->erase(it);
    // Keeps the rule that a list is never empty, on which hasChannels() and getChannel() rely.
    if (_animationChannels->empty())
        _animationChannels.reset();
}

void AnimationTarget::cloneInto(AnimationTarget* target, NodeCloneContext& context) const
{
    if (!_animationChannels)
        return;
    // Copy the list first: cloning into this target itself appends to it.
    const std::vector<Animation::Channel*> channels = *_animationChannels;
    for (Animation::Channel* channel : channels)
    {
        // If one animation drives targets A and B, cloning A creates and registers the copy, and
        // cloning B finds it and adds a channel. Without the registration each target would get an
        // animation of its own.
        if (Animation* animation = context.findClonedAnimation(channel->_animation))
        {
            Animation::Channel* copy = new Animation::Channel(*channel, animation, target);
            // The channel's constructor registers it with the target but not with the animation,
            // so it is listed here.
            animation->addChannel(copy);
        }
        else
        {
            Animation* clone = channel->_animation->clone(channel, target);
            context.registerClonedAnimation(channel->_animation, clone);
        }
    }
}

// Turns relative values into absolute ones in place, by the kind of property: scales multiply,
// rotations compose and translations add. Targets that are not transforms always add.
void AnimationTarget::convertByValues(uint32_t propertyId, uint32_t componentCount, const double* from,
                                      double* by) const
{
    if (_targetType != TRANSFORM)
    {
        convertByValues(from, by, componentCount);
        return;
    }
    switch (propertyId)
    {
    case 0: case 1: case 2: case 3: case 4:
        convertScaleByValues(from, by, componentCount);
        break;
    case 8:
        convertQuaternionByValues(from, by);
        break;
    case 9: case 10: case 11: case 12:
        convertByValues(from, by, componentCount);
        break;
    // Seven components: the rotation at 0 to 3, then the translation at 4 to 6.
    case 16:
        convertQuaternionByValues(from, by);
        convertByValues(from + 4, by + 4, 3);
        break;
    // Ten components: the scale at 0 to 2, the rotation at 3 to 6 and the translation at 7 to 9.
    case 17:
        convertScaleByValues(from, by, 3);
        convertQuaternionByValues(from + 3, by + 3);
        convertByValues(from + 7, by + 7, 3);
        break;
    default:
        break;
    }
}

// By values are factors: from 2 and by 1.5 give 3, and a by of 1 keeps the start scale.
void AnimationTarget::convertScaleByValues(const double* from, double* by, uint32_t componentCount)
{
    for (uint32_t i = 0; i < componentCount; ++i)
        by[i] *= from[i];
}

void AnimationTarget::convertByValues(const double* from, double* by, uint32_t componentCount)
{
    for (uint32_t i = 0; i < componentCount; ++i)
        by[i] += from[i];
}

void AnimationTarget::convertQuaternionByValues(const double* from, double* by)
{
    Quaternion qFrom(from);
    Quaternion qBy(by);
    // Quaternion products depend on order, so exchanging the two operands would give a different
    // end rotation. Both are local copies, so by can be overwritten afterwards.
    qBy.multiply(qFrom);
    by[0] = qBy.x;
    by[1] = qBy.y;
    by[2] = qBy.z;
    by[3] = qBy.w;
}

} // namespace qeloce
