// A plug-in that the render window's tests load into kelm: it makes its pretend
// touch device a trackpad and pushes a two-finger gesture into kelm's SDL event
// queue, one part per activation so that each part has frames of its own: both
// fingers down around the pad's centre; the centre moving down three times by
// 1/32 of the pad; both fingers up. SDL and the render window's symbols come
// from the program that loads it.
#include "platform/RenderWindowSDL.h"

#include <SDL.h>

namespace
{
const SDL_TouchID kTrackpad = 77;
int g_activations = 0;

int DeviceType(int64_t touchId)
{
    return touchId == kTrackpad ? SDL_TOUCH_DEVICE_INDIRECT_RELATIVE : int(SDL_GetTouchDeviceType(SDL_TouchID(touchId)));
}

void PushFinger(Uint32 type, SDL_FingerID finger, float x, float y)
{
    SDL_Event event{};
    event.type = type;
    event.tfinger.touchId = kTrackpad;
    event.tfinger.fingerId = finger;
    event.tfinger.x = x;
    event.tfinger.y = y;
    SDL_PushEvent(&event);
}

void PushCentre(float x, float y)
{
    SDL_Event event{};
    event.type = SDL_MULTIGESTURE;
    event.mgesture.touchId = kTrackpad;
    event.mgesture.numFingers = 2;
    event.mgesture.x = x;
    event.mgesture.y = y;
    SDL_PushEvent(&event);
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) const char* LibDescription() { return "kelm trackpad gesture"; }
__attribute__((visibility("default"))) unsigned long long LibVersion() { return 1; }
__attribute__((visibility("default"))) int LibActivate(int, void*)
{
    KelmEngine::RenderWindowSDL::SetTouchDeviceTypeQuery(&DeviceType);
    const int part = g_activations++ % 3;
    if (part == 0)
    {
        PushFinger(SDL_FINGERDOWN, 1, 0.25f, 0.5f);
        PushFinger(SDL_FINGERDOWN, 2, 0.75f, 0.5f);
    }
    else if (part == 1)
    {
        for (int step = 1; step <= 3; ++step)
        {
            PushFinger(SDL_FINGERMOTION, 1, 0.25f, 0.5f + step / 32.f);
            PushFinger(SDL_FINGERMOTION, 2, 0.75f, 0.5f + step / 32.f);
            PushCentre(0.5f, 0.5f + step / 32.f);
        }
    }
    else
    {
        PushFinger(SDL_FINGERUP, 1, 0.25f, 0.5f + 3 / 32.f);
        PushFinger(SDL_FINGERUP, 2, 0.75f, 0.5f + 3 / 32.f);
    }
    return part;
}
}
