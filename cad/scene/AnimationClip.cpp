/*
 * Holds how one time range of an animation is to be played: its lengths, a byte of state flags, a
 * cross-fade partner and its listeners. The playback calls change flags and fade fields but never
 * move the elapsed time, so they act as requests to whatever advances the clip. Repeat count and
 * active duration are two views of one setting, and a non-zero value given to either recomputes
 * the other. Timed listeners sit in a list sorted by time, beside a separate position that marks
 * the next one due. The clip holds a counted reference on its fade target but only a plain pointer
 * to its animation.
 */
#include "cad/scene/AnimationClip.h"

#include <algorithm>
#include <cmath>

#include "cad/scene/Animation.h"
#include "cad/scene/AnimationTarget.h"
#include "cad/scene/Curve.h"
#include "cad/scene/ObjectLifetime.h"

namespace qeloce
{
namespace
{
// Creates the list on the first listener, so clips without listeners carry only a null pointer.
// Duplicates are kept: a listener added twice has two entries.
void addTo(std::unique_ptr<std::vector<AnimationClip::Listener*>>& list, AnimationClip::Listener* listener)
{
    if (!list)
        list = std::make_unique<std::vector<AnimationClip::Listener*>>();
    list->push_back(listener);
}

// Drops the first matching entry only, so a listener added twice needs two removals. An unknown
// listener is ignored.
void removeFrom(std::unique_ptr<std::vector<AnimationClip::Listener*>>& list, AnimationClip::Listener* listener)
{
    if (!list)
        return;
    auto it = std::find(list->begin(), list->end(), listener);
    if (it != list->end())
        list->erase(it);
}
} // namespace

AnimationClip::AnimationClip(const char* id, Animation* animation, uint64_t startTime, uint64_t endTime)
    : _id(id ? id : ""), _animation(animation), _startTime(startTime), _endTime(endTime),
      _duration(endTime - startTime)
{
    _activeDuration = static_cast<uint64_t>(static_cast<float>(_duration));
    // One value slot per channel, in channel order and as wide as that channel's curve. The
    // channel list is read once, here, so slots match the channels present at construction.
    for (const Animation::Channel* channel : animation->getChannels())
        _values.push_back(std::make_unique<AnimationValue>(channel->getCurve()->getComponentCount()));
}

AnimationClip::~AnimationClip()
{
    notifyObjectGone(this);
    releaseAndClear(_crossFadeToClip);
}

// Sets the total playing time from the number of passes. With a duration of 1000, a loop blend
// time of 200 and a count of 2.5, the passes give 2500 and ceil(1.5) = 2 blends add 400, so 2900.
void AnimationClip::setRepeatCount(float repeatCount)
{
    _repeatCount = repeatCount;
    if (repeatCount == 0.0f)
    {
        // Zero means endless repetition. The field then holds the length of one pass plus its
        // blend, while getActiveDuration() reports 0.
        _activeDuration = static_cast<uint64_t>(static_cast<float>(_duration) + static_cast<float>(_loopBlendTime));
        return;
    }
    _activeDuration = static_cast<uint64_t>(static_cast<float>(_duration) * repeatCount);
    if (repeatCount > 1.0f && _loopBlendTime > 0)
    {
        _activeDuration = static_cast<uint64_t>(std::ceil(repeatCount - 1.0f) * static_cast<float>(_loopBlendTime) +
                                                static_cast<float>(_activeDuration));
    }
}

void AnimationClip::setActiveDuration(uint64_t duration)
{
    if (duration == 0)
    {
        _activeDuration = static_cast<uint64_t>(static_cast<float>(_duration) + static_cast<float>(_loopBlendTime));
        return;
    }
    // The count may be fractional: 2500 over a duration of 1000 gives 2.5 passes.
    _repeatCount = static_cast<float>(duration) / static_cast<float>(_duration);
    _activeDuration = duration;
}

uint64_t AnimationClip::getActiveDuration() const
{
    return _repeatCount == 0.0f ? 0 : _activeDuration;
}

void AnimationClip::setLoopBlendTime(float loopBlendTime)
{
    _loopBlendTime = loopBlendTime <= 0.0f ? 0 : static_cast<uint32_t>(loopBlendTime);
}

// The result depends on the current state: an idle clip is flagged as playing, a paused one
// resumes, and one already playing is flagged for a restart.
void AnimationClip::play()
{
    if (!isClipStateBitSet(CLIP_IS_PLAYING_BIT))
    {
        setClipStateBit(CLIP_IS_PLAYING_BIT);
        return;
    }
    if (isClipStateBitSet(CLIP_IS_PAUSED_BIT))
    {
        resetClipStateBit(CLIP_IS_PAUSED_BIT);
        return;
    }
    // A clip stopped but not yet removed still has its playing bit, so it arrives here; clearing
    // the mark cancels the pending removal.
    resetClipStateBit(CLIP_IS_MARKED_FOR_REMOVAL_BIT);
    setClipStateBit(CLIP_IS_RESTARTED_BIT);
}

void AnimationClip::stop()
{
    if (!isClipStateBitSet(CLIP_IS_PLAYING_BIT))
        return;
    // Pending restart and pause requests are dropped so that they cannot compete with the removal.
    // The playing bit stays set.
    resetClipStateBit(CLIP_IS_MARKED_FOR_REMOVAL_BIT | CLIP_IS_RESTARTED_BIT | CLIP_IS_PAUSED_BIT);
    setClipStateBit(CLIP_IS_MARKED_FOR_REMOVAL_BIT);
}

void AnimationClip::pause()
{
    // Both bits are tested at once: the clip must be playing and not already marked for removal.
    if ((_stateBits & (CLIP_IS_PLAYING_BIT | CLIP_IS_MARKED_FOR_REMOVAL_BIT)) == CLIP_IS_PLAYING_BIT)
        setClipStateBit(CLIP_IS_PAUSED_BIT);
}

void AnimationClip::crossFade(AnimationClip* clip, uint64_t duration)
{
    // A fade from the other clip into this one is undone first.
    if (clip->isClipStateBitSet(CLIP_IS_FADING_OUT_BIT) && clip->_crossFadeToClip == this)
    {
        clip->resetClipStateBit(CLIP_IS_FADING_OUT_BIT);
        resetClipStateBit(CLIP_IS_FADING_IN_BIT);
        releaseAndClear(clip->_crossFadeToClip);
    }

    // The new reference is taken before the old one is released, because both may be the same clip
    // and the release could otherwise free it.
    clip->addRef();
    releaseAndClear(_crossFadeToClip);
    _crossFadeToClip = clip;

    clip->setClipStateBit(CLIP_IS_FADING_IN_BIT);
    // The incoming clip starts with no influence, whatever blend weight it had before.
    clip->_blendWeight = 0.0f;

    setClipStateBit(CLIP_IS_FADING_OUT_STARTED_BIT | CLIP_IS_FADING_OUT_BIT);
    _crossFadeOutElapsed = 0;
    _crossFadeOutDuration = duration;
    if (!isClipStateBitSet(CLIP_IS_PLAYING_BIT))
        setClipStateBit(CLIP_IS_PLAYING_BIT);

    // Goes through play(), so a target that is already running is flagged for a restart and a
    // paused one resumes.
    clip->play();
}

void AnimationClip::addBeginListener(Listener* listener) { addTo(_beginListeners, listener); }
void AnimationClip::removeBeginListener(Listener* listener) { removeFrom(_beginListeners, listener); }
void AnimationClip::addEndListener(Listener* listener) { addTo(_endListeners, listener); }
void AnimationClip::removeEndListener(Listener* listener) { removeFrom(_endListeners, listener); }

float AnimationClip::passTime() const
{
    return std::fmod(_elapsedTime, static_cast<float>(_duration));
}

void AnimationClip::addListener(Listener* listener, uint64_t eventTime)
{
    const ListenerEvent entry{listener, eventTime};
    if (!_listeners)
    {
        _listeners = std::make_unique<std::list<ListenerEvent>>();
        _listeners->push_back(entry);
        if (isPlaying())
            _listenerItr = std::make_unique<std::list<ListenerEvent>::iterator>(_listeners->begin());
        return;
    }

    // Finds the first strictly later entry, so listeners with equal times keep the order in which
    // they were added.
    auto before = std::find_if(_listeners->begin(), _listeners->end(),
                               [eventTime](const ListenerEvent& e) { return e.eventTime > eventTime; });
    if (before == _listeners->end())
    {
        _listeners->push_back(entry);
        return;
    }
    auto inserted = _listeners->insert(before, entry);
    if (!isPlaying() || !_listenerItr)
        return;

    // Keep the next event in the playing direction when the new one comes sooner.
    const float current = passTime();
    const float event = static_cast<float>(eventTime);
    auto& position = *_listenerItr;
    // Playing forwards at 300 with the next event at 800, a new event at 500 becomes the next one.
    // The end check must come first, since the end position has no entry to read. List iterators
    // survive insertions, so the stored position is still valid here.
    if (_speed >= 0.0f && event > current)
    {
        if (position == _listeners->end() || position->eventTime > eventTime)
            position = inserted;
    }
    else if (_speed <= 0.0f && current > event)
    {
        if (position == _listeners->begin() || position->eventTime < eventTime)
            position = inserted;
    }
}

void AnimationClip::removeListener(Listener* listener, uint64_t eventTime)
{
    if (!_listeners)
        return;
    auto it = std::find_if(_listeners->begin(), _listeners->end(), [&](const ListenerEvent& e) {
        return e.listener == listener && e.eventTime == eventTime;
    });
    if (it == _listeners->end())
        return;
    // A next-event position on the removed entry moves on, so it never points at a freed entry.
    if (_listenerItr && *_listenerItr == it)
        *_listenerItr = std::next(it);
    _listeners->erase(it);
}

// The pointer refers to the entry inside the list, so it is good only until that entry is removed.
const AnimationClip::ListenerEvent* AnimationClip::getNextListenerEvent() const
{
    if (!_listeners || !_listenerItr || *_listenerItr == _listeners->end())
        return nullptr;
    return &**_listenerItr;
}

AnimationClip* AnimationClip::clone(Animation* animation) const
{
    AnimationClip* copy = new AnimationClip(_id.c_str(), animation, _startTime, _endTime);
    copy->_speed = _speed;
    copy->_blendWeight = _blendWeight;
    copy->setRepeatCount(_repeatCount);
    // The constructor sized the slots for the given animation's channels, which may differ in
    // number from the source's. Resizing drops surplus slots or adds null ones, which the loop
    // then fills.
    copy->_values.resize(_values.size());
    for (size_t i = 0; i < _values.size(); ++i)
    {
        if (copy->_values[i])
            *copy->_values[i] = *_values[i];
        else
            copy->_values[i] = std::make_unique<AnimationValue>(*_values[i]);
    }
    return copy;
}

} // namespace qeloce
