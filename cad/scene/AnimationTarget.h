#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cad/scene/Animation.h"

namespace qeloce
{
class NodeCloneContext;

/// One property value travelling between a curve, a clip and a target.
class AnimationValue
{
public:
    explicit AnimationValue(uint32_t componentCount);
    AnimationValue(const AnimationValue& copy);
    AnimationValue& operator=(const AnimationValue& v);
    ~AnimationValue() = default;

    uint32_t getComponentCount() const { return _componentCount; }
    double getDouble(uint32_t index) const { return _value[index]; }
    void setDouble(uint32_t index, double value) { _value[index] = value; }
    void getDoubles(uint32_t index, double* values, uint32_t count) const;
    void setDoubles(uint32_t index, const double* values, uint32_t count);

private:
    uint32_t _componentCount;
    uint32_t _componentSize;
    std::unique_ptr<double[]> _value;
};

/// Base of every object whose properties can be animated. Owns the channels
/// that animate it; each channel holds a reference on its animation.
class AnimationTarget
{
    friend class Animation;

public:
    enum TargetType : int32_t
    {
        SCALAR = 0,
        TRANSFORM = 1
    };

    /// Number of components of the property, -1 for an id that names none.
    virtual int32_t getAnimationPropertyComponentCount(int32_t propertyId) const = 0;
    virtual void getAnimationPropertyValue(int32_t propertyId, AnimationValue* value) = 0;
    /// Moves the property towards the value by the blend weight.
    virtual void setAnimationPropertyValue(int32_t propertyId, AnimationValue* value, double blendWeight = 1.0) = 0;
    virtual ~AnimationTarget();
    /// The id of a property name for the target type, -1 when unknown.
    virtual int32_t getPropertyId(TargetType type, const char* propertyIdStr);

    TargetType getTargetType() const { return _targetType; }

    /// A new animation with one channel on this target; the channel holds its only reference.
    /// Null without keys or for a property id this target does not have.
    Animation* createAnimation(const char* id, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
                               const double* keyValues, uint32_t type);
    Animation* createAnimation(const char* id, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
                               const double* keyValues, const double* keyInValue, const double* keyOutValue,
                               uint32_t type);
    Animation* createAnimationFromTo(const char* id, int32_t propertyId, const double* from, const double* to,
                                     uint32_t type, uint64_t duration);
    /// The end key is what the by values reach from the from values; rewrites by in place.
    Animation* createAnimationFromBy(const char* id, int32_t propertyId, const double* from, double* by,
                                     uint32_t type, uint64_t duration);
    /// Removes and deletes the first channel of the animation with the id (null: the first channel).
    void destroyAnimation(const char* id = nullptr);
    Animation* getAnimation(const char* id = nullptr) const;
    Animation::Channel* getChannel(const char* id) const;
    bool hasChannels() const { return _animationChannels != nullptr; }

    void addChannel(Animation::Channel* channel);
    void removeChannel(Animation::Channel* channel);
    void cloneInto(AnimationTarget* target, NodeCloneContext& context) const;

    void convertByValues(uint32_t propertyId, uint32_t componentCount, const double* from, double* by) const;
    static void convertScaleByValues(const double* from, double* by, uint32_t componentCount);
    static void convertByValues(const double* from, double* by, uint32_t componentCount);
    static void convertQuaternionByValues(const double* from, double* by);

protected:
    AnimationTarget() = default;
    AnimationTarget(const AnimationTarget&) {}

    TargetType _targetType = SCALAR;

private:
    std::unique_ptr<std::vector<Animation::Channel*>> _animationChannels;
};

} // namespace qeloce
