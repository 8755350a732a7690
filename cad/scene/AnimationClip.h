#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "cad/scene/Ref.h"

namespace qeloce
{
class Animation;
class AnimationValue;

/// A named time range of one animation with the settings and state flags of
/// its playback. Nothing here advances clips over time; a player does.
class AnimationClip : public Ref
{
    friend class Animation;

public:
    /// Hears of a clip's begin, end or timed events.
    class Listener
    {
    public:
        enum EventType
        {
            DEFAULT,
            BEGIN,
            END
        };
        virtual ~Listener() = default;
        virtual void animationEvent(AnimationClip* clip, EventType type) = 0;
    };

    struct ListenerEvent
    {
        Listener* listener;
        uint64_t eventTime;
    };

    enum StateFlag : uint8_t
    {
        CLIP_IS_PLAYING_BIT = 0x01,
        CLIP_IS_FADING_OUT_STARTED_BIT = 0x04,
        CLIP_IS_FADING_OUT_BIT = 0x08,
        CLIP_IS_FADING_IN_BIT = 0x10,
        CLIP_IS_MARKED_FOR_REMOVAL_BIT = 0x20,
        CLIP_IS_RESTARTED_BIT = 0x40,
        CLIP_IS_PAUSED_BIT = 0x80
    };

    AnimationClip(const char* id, Animation* animation, uint64_t startTime, uint64_t endTime);

    const char* getId() const { return _id.c_str(); }
    static const char* getTypeName() { return "AnimationClip"; }
    Animation* getAnimation() const { return _animation; }
    uint64_t getStartTime() const { return _startTime; }
    uint64_t getEndTime() const { return _endTime; }
    uint64_t getDuration() const { return _duration; }
    float getElapsedTime() const { return _elapsedTime; }
    uint8_t getState() const { return _stateBits; }

    void setRepeatCount(float repeatCount);
    float getRepeatCount() const { return _repeatCount; }
    void setActiveDuration(uint64_t duration);
    /// 0 while the clip repeats without end.
    uint64_t getActiveDuration() const;
    void setSpeed(float speed) { _speed = speed; }
    float getSpeed() const { return _speed; }
    void setBlendWeight(float blendWeight) { _blendWeight = blendWeight; }
    float getBlendWeight() const { return _blendWeight; }
    void setLoopBlendTime(float loopBlendTime);
    float getLoopBlendTime() const { return static_cast<float>(_loopBlendTime); }
    const std::vector<std::unique_ptr<AnimationValue>>& getValues() const { return _values; }

    bool isPlaying() const { return (_stateBits & (CLIP_IS_PLAYING_BIT | CLIP_IS_PAUSED_BIT)) == CLIP_IS_PLAYING_BIT; }
    bool isClipStateBitSet(uint8_t bits) const { return (_stateBits & bits) == bits; }
    void setClipStateBit(uint8_t bits) { _stateBits |= bits; }
    void resetClipStateBit(uint8_t bits) { _stateBits &= static_cast<uint8_t>(~bits); }

    void play();
    void stop();
    void pause();
    /// Fades this clip out and the other one in over the duration.
    void crossFade(AnimationClip* clip, uint64_t duration);

    void addBeginListener(Listener* listener);
    void removeBeginListener(Listener* listener);
    void addEndListener(Listener* listener);
    void removeEndListener(Listener* listener);
    /// A listener called at the event time (ms from the clip's start); entries keep time order.
    void addListener(Listener* listener, uint64_t eventTime);
    void removeListener(Listener* listener, uint64_t eventTime);
    const std::list<ListenerEvent>* getListeners() const { return _listeners.get(); }
    /// The next timed event in the playing direction, or null.
    const ListenerEvent* getNextListenerEvent() const;

    AnimationClip* clone(Animation* animation) const;

protected:
    ~AnimationClip() override;

private:
    /// The elapsed time within one pass, in single precision as the event times are compared.
    float passTime() const;

    std::string _id;
    Animation* _animation;
    uint64_t _startTime;
    uint64_t _endTime;
    uint64_t _duration;
    uint8_t _stateBits = 0;
    float _repeatCount = 1.0f;
    uint32_t _loopBlendTime = 0;
    uint64_t _activeDuration;
    float _speed = 1.0f;
    float _elapsedTime = 0.0f;
    AnimationClip* _crossFadeToClip = nullptr;
    uint32_t _crossFadeOutElapsed = 0;
    uint64_t _crossFadeOutDuration = 0;
    float _blendWeight = 1.0f;
    std::vector<std::unique_ptr<AnimationValue>> _values;
    std::unique_ptr<std::vector<Listener*>> _beginListeners;
    std::unique_ptr<std::vector<Listener*>> _endListeners;
    std::unique_ptr<std::list<ListenerEvent>> _listeners;
    std::unique_ptr<std::list<ListenerEvent>::iterator> _listenerItr;
};

} // namespace qeloce
