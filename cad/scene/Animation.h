#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cad/scene/Ref.h"

namespace qeloce
{
class AnimationClip;
class AnimationTarget;
class Curve;

/// A named set of channels, each animating one property of one target with a
/// key-frame curve. Channels belong to their targets and hold a reference on
/// their animation; the animation lists them without owning them.
class Animation : public Ref
{
    friend class AnimationTarget;

public:
    /// The keys of a channel exactly as the author gave them; the exporters read these, not the curves.
    class ChannelRaw
    {
    public:
        /// Values kept per key: 3 for whole scale and translation, 4 for rotation, 0 otherwise.
        static uint32_t getComponetSize(int32_t propertyId);

        void set(AnimationTarget* target, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
                 const double* keyValues, const double* keyInValue, const double* keyOutValue,
                 uint32_t interpolationType);

        AnimationTarget* target = nullptr;
        int32_t propertyId = 0;
        uint32_t keyCount = 0;
        std::vector<uint32_t> keyTimes;
        std::vector<double> keyValues;
        std::vector<double> keyInValues;
        std::vector<double> keyOutValues;
        uint32_t interpolationType = 0;
    };

    /// One animated property of one target. Deleted by the target that owns it.
    class Channel
    {
        friend class Animation;
        friend class AnimationTarget;

    public:
        /// Registers with the target and takes references on the curve and the animation;
        /// the creator adds the channel to the animation's list.
        Channel(Animation* animation, AnimationTarget* target, int32_t propertyId, Curve* curve, uint64_t duration);
        /// Shares the source's curve; the raw key copy stays empty.
        Channel(const Channel& copy, Animation* animation, AnimationTarget* target);
        ~Channel();
        Channel(const Channel&) = delete;
        Channel& operator=(const Channel&) = delete;

        Curve* getCurve() const { return _curve; }
        Animation* getAnimation() const { return _animation; }
        AnimationTarget* getTarget() const { return _target; }
        int32_t getPropertyId() const { return _propertyId; }
        uint64_t getDuration() const { return _duration; }
        const ChannelRaw& getRaw() const { return _raw; }

    private:
        Animation* _animation;
        AnimationTarget* _target;
        int32_t _propertyId;
        Curve* _curve;
        uint64_t _duration;
        ChannelRaw _raw;
    };

    explicit Animation(const char* id);
    /// An animation with one channel, whose reference is then the animation's only one.
    Animation(const char* id, AnimationTarget* target, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
              const double* keyValues, uint32_t type);
    Animation(const char* id, AnimationTarget* target, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
              const double* keyValues, const double* keyInValue, const double* keyOutValue, uint32_t type);

    const char* getId() const { return _id.c_str(); }
    uint64_t getDuration() const { return _duration; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }
    const std::vector<Channel*>& getChannels() const { return _channels; }
    uint32_t getChannelCount() const { return static_cast<uint32_t>(_channels.size()); }
    /// True when some channel animates the target.
    bool targets(AnimationTarget* target) const;

    /// Builds a channel over the keys (times in milliseconds, keyCount x component-count values)
    /// and adds it to this animation and to the target. Null without keys or for a property
    /// the target does not have.
    Channel* createChannel(AnimationTarget* target, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
                           const double* keyValues, uint32_t type);
    Channel* createChannel(AnimationTarget* target, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
                           const double* keyValues, const double* keyInValue, const double* keyOutValue,
                           uint32_t type);
    void addChannel(Channel* channel);
    void removeChannel(Channel* channel);
    static void setTransformRotationOffset(Curve* curve, uint32_t propertyId);

    /// A new animation with the same id, a copy of the channel bound to the target, and copies of the clips.
    Animation* clone(Channel* channel, AnimationTarget* target);

    // Clips: named time ranges with playback settings.
    AnimationClip* createClip(const char* id, uint64_t begin, uint64_t end);
    void addClip(AnimationClip* clip);
    /// A null id gives the default clip "default_clip", made on first use.
    AnimationClip* getClip(const char* id = nullptr);
    /// The clip at the index, or null past the count.
    AnimationClip* getClip(uint32_t index) const;
    uint32_t getClipCount() const;
    AnimationClip* findClip(const char* id) const;
    /// Makes the default clip over [0, duration]; nothing when it exists.
    void createDefaultClip();
    void play(const char* clipId = nullptr);
    void stop(const char* clipId = nullptr);
    void pause(const char* clipId = nullptr);

protected:
    ~Animation() override;

private:
    Channel* buildChannel(AnimationTarget* target, int32_t propertyId, uint32_t keyCount, const uint32_t* keyTimes,
                          const double* keyValues, const double* keyInValue, const double* keyOutValue,
                          uint32_t type);

    std::string _id;
    uint64_t _duration = 0;
    std::vector<Channel*> _channels;
    AnimationClip* _defaultClip = nullptr;
    std::unique_ptr<std::vector<AnimationClip*>> _clips;
    bool _enabled = true;
};

/// The process-wide registry of the animations that CAD scripts create; it
/// holds one reference on each, in order of creation.
class AnimationManager
{
public:
    static AnimationManager* getInstance();
    /// Forgets the instance without releasing the animations.
    ~AnimationManager();

    /// Null for a null id or one already registered; otherwise a new animation
    /// with two references, the registry's and the caller's.
    Animation* createAnimation(const char* id);
    Animation* getAnimation(const char* id) const;
    Animation* getAnimation(int32_t index) const;
    uint32_t getCnt() const { return static_cast<uint32_t>(_animations.size()); }
    /// Releases the registry's reference on every animation, in order.
    void clear();

private:
    AnimationManager() = default;

    std::vector<Animation*> _animations;
};

} // namespace qeloce
