/*
 * Turns the clock times passed to FrameMove into time steps in seconds, by a policy chosen per
 * controller. FrameMove records the time, measures the gap since m_fLastTime, and lets the policy
 * decide the step and how far m_fLastTime moves on; 0 means that no frame is due. Four global
 * controllers are shared by the whole process, and the LoadFRC functions switch several of them to
 * another policy and interval at once, leaving their recorded times alone.
 */
#include "app/FrameRateController.h"

#include "math/NumberCast.h"

#include <cmath>

namespace KelmEngine
{
namespace
{
constexpr float kDefaultInterval = 1.f / 30.f;
constexpr float kDefaultMinInterval = 1.f / 60.f;

/// The four global controllers, built in this order when the process starts.
struct GlobalControllers
{
    CFrameRateController render{CFrameRateController::FRC_CONSTANT, "renderFRC"};
    CFrameRateController io{CFrameRateController::FRC_CONSTANT, "ioFRC"};
    CFrameRateController sim{CFrameRateController::FRC_FIRSTORDER, "simFRC"};
    CFrameRateController game{CFrameRateController::FRC_NONE, "gameFRC"};
};

GlobalControllers& Globals()
{
    // Built by whichever call comes first, so static initializers elsewhere can use the
    // controllers too.
    static GlobalControllers s_controllers;
    return s_controllers;
}

// Build the globals at start-up rather than on first use, so their times start
// clean before any frame code runs.
[[maybe_unused]] const bool s_globalsBuilt = (Globals(), true);
} // namespace

// All times start at 0, so the first gap is the whole time passed in: a first call with 5.0 under
// FRC_NONE is cut to 0.99.
CFrameRateController::CFrameRateController(int kind, const char* name)
    : m_nType(kind),
      m_fConstDeltaTime(kDefaultInterval),
      m_fMaxDeltaTime(0.99f),
      m_fMinDeltaTime(kDefaultMinInterval),
      m_fSmoothStep(1.f / 150.f),
      m_fSmoothLimit(0.1f),
      m_fNextTime(0),
      m_fTime(0),
      m_fLastTime(0),
      m_fElapsedTime(0),
      m_fLastStep(0),
      m_sIdentifier(name ? name : ""),
      m_bPaused(false)
{
}

CFrameRateController::~CFrameRateController() = default;

double CFrameRateController::FrameMove(double time)
{
    // While paused the argument is ignored and the recorded time stands still. Otherwise time must
    // move forward: an equal or earlier value returns 0 and changes nothing.
    if (!m_bPaused)
    {
        if (time <= m_fTime)
            return 0;
        m_fTime = time;
    }
    const double d = m_fTime - m_fLastTime;
    switch (m_nType)
    {
    // The real gap, capped. After 2.5 s the step is 0.99 and the other 1.51 s are lost, because
    // m_fLastTime is already at the present.
    case FRC_NONE:
        m_fLastTime = m_fTime;
        m_fLastStep = d;
        return Report(d > m_fMaxDeltaTime ? (double)m_fMaxDeltaTime : d);
    // The step is the same whatever the real gap. With the defaults, a call 10 ms after the last
    // frame returns 0 and leaves m_fLastTime alone; at 20 ms the gap exceeds 1/60 s and a full
    // 1/30 s is reported.
    case FRC_CONSTANT:
        if (d <= m_fMinDeltaTime)
            return 0;
        m_fLastTime = m_fTime;
        m_fLastStep = m_fConstDeltaTime;
        return Report(m_fConstDeltaTime);
    case FRC_CONSTANT_OR_BELOW:
        m_fLastTime = m_fTime;
        if (d > m_fConstDeltaTime)
        {
            m_fLastStep = m_fConstDeltaTime;
            return Report(m_fConstDeltaTime);
        }
        m_fLastStep = d;
        return Report(d);
    // The step follows the real gap by at most m_fSmoothStep per frame. With a last step of 33.3
    // ms and a gap of 50 ms, it grows by 6.7 ms to 40 ms.
    case FRC_FIRSTORDER:
    {
        const double p = m_fLastStep;
        const double s = m_fSmoothStep;
        double step;
        if (std::fabs(p - d) <= s)
            step = d;
        else if (d > p)
            step = p + s;
        else
            step = p - s;
        if (step > m_fSmoothLimit)
        {
            // Too far off to smooth: take the real difference and start over.
            m_fElapsedTime = d;
            // The next frame smooths from the normal interval again, not from this long gap.
            m_fLastStep = m_fConstDeltaTime;
            m_fLastTime = m_fTime;
            return d;
        }
        // Advances by the step and not to the present, so the difference stays in the next gap. In
        // the example above 10 ms carry over, and the steps keep following the clock.
        m_fLastTime += step;
        m_fLastStep = step;
        return Report(step);
    }
    // Lets a frame through only once the clock has passed m_fNextTime. With m_fNextTime at 1.000
    // and a 1/30 s interval, a frame at 1.010 sets it to 1.033, which keeps the beat; one at 1.200
    // sets it to 1.200, so missed frames are not made up. If m_fNextTime lies behind m_fLastTime,
    // a new schedule starts from now.
    case FRC_BELOW:
        m_fElapsedTime = d;
        if (m_fNextTime >= m_fLastTime)
        {
            if (m_fTime <= m_fNextTime)
            {
                m_fElapsedTime = 0;
                return 0;
            }
            const double next = m_fNextTime + m_fConstDeltaTime;
            m_fNextTime = (next > m_fTime) ? next : m_fTime.load();
            m_fLastTime = m_fTime;
        }
        else
        {
            m_fNextTime = m_fTime + m_fConstDeltaTime;
            m_fLastTime = m_fTime;
        }
        return Report(d > m_fMaxDeltaTime ? (double)m_fMaxDeltaTime : d);
    // m_fLastTime runs ahead of the clock, to the end of the step handed out. With both times at
    // 1.000 and a 1/30 s interval, a call at 1.010 reports 1/30 s and moves both to 1.033; calls
    // up to then return 0. A call at 1.050 instead finds the schedule too late, reports 0.05 and
    // restarts it at 1.083.
    case FRC_CONSTANT_SCHEDULED:
        if (d <= 0)
        {
            m_fElapsedTime = 0;
            return 0;
        }
        if (d < m_fConstDeltaTime)
        {
            m_fNextTime += m_fConstDeltaTime;
            m_fLastTime = m_fNextTime;
            return Report(m_fConstDeltaTime);
        }
        m_fNextTime += m_fConstDeltaTime;
        if (m_fNextTime - m_fLastTime > d)
        {
            m_fLastTime = m_fNextTime;
            return Report(m_fConstDeltaTime);
        }
        // The schedule has fallen behind: restart it from now.
        m_fNextTime = m_fLastTime = m_fTime + m_fConstDeltaTime;
        return Report(d > m_fMaxDeltaTime ? (double)m_fMaxDeltaTime : d);
    default:
        return m_fConstDeltaTime;
    }
}

// delta counts from m_fLastTime, the end of the last step, not from the last time passed in.
double CFrameRateController::FrameMoveDelta(double delta)
{
    return FrameMove(m_fLastTime + delta);
}

// Keeps minimum <= step <= maximum by moving the bounds, not the step. A step of 0.01 pulls the
// minimum down from 1/60; otherwise FRC_CONSTANT would still hold frames back for 1/60 s. The
// bounds do not move back when a later step would fit the old ones.
void CFrameRateController::SetConstDeltaTime(double step)
{
    m_fConstDeltaTime = (float)step;
    if (m_fMaxDeltaTime < m_fConstDeltaTime)
        m_fMaxDeltaTime = m_fConstDeltaTime;
    if (m_fMinDeltaTime > m_fConstDeltaTime)
        m_fMinDeltaTime = m_fConstDeltaTime;
}

int CFrameRateController::GetTime()
{
    // An int holds about 24.8 days of milliseconds; a plain cast of a larger double would be
    // undefined.
    return KelmEngine::SaturatingCast<int>(m_fTime * 1000.0);
}

// m_fLastTime stays, so the next gap is still measured from the last step. Setting an earlier time
// lets FrameMove accept times it would have refused.
void CFrameRateController::SetTime(int milliseconds)
{
    m_fTime = milliseconds / 1000.0;
}

// The controllers live until the process ends and must not be deleted by the caller. An unknown
// index gives null.
CFrameRateController* CFrameRateController::GetGlobal(int index)
{
    GlobalControllers& g = Globals();
    switch (index)
    {
    case FRC_RENDER: return &g.render;
    case FRC_SIM: return &g.sim;
    case FRC_IO: return &g.io;
    case FRC_GAME: return &g.game;
    default: return nullptr;
    }
}

// The game controller is left as it is. Zero or a negative interval selects 1/30 s.
// m_fMaxDeltaTime is not touched, and it is the one limit that FRC_NONE applies.
void CFrameRateController::LoadFRCNormal(float interval)
{
    GlobalControllers& g = Globals();
    const float step = interval > 0.f ? interval : kDefaultInterval;
    for (CFrameRateController* c : {&g.render, &g.io, &g.sim})
    {
        c->m_nType = FRC_NONE;
        c->m_fConstDeltaTime = step;
        c->m_fMinDeltaTime = kDefaultMinInterval;
    }
}

void CFrameRateController::LoadFRCRealtime(float interval)
{
    LoadFRCNormal(interval);
}

void CFrameRateController::LoadFRCServerMode()
{
    GlobalControllers& g = Globals();
    for (CFrameRateController* c : {&g.render, &g.io})
    {
        c->m_nType = FRC_NONE;
        c->m_fConstDeltaTime = kDefaultInterval;
        c->m_fMinDeltaTime = kDefaultMinInterval;
    }
    g.sim.m_nType = FRC_NONE;
    g.sim.m_fConstDeltaTime = kDefaultInterval;
    // Undoes a maximum that SetConstDeltaTime may have raised; the two controllers above keep
    // theirs.
    g.sim.m_fMaxDeltaTime = 0.99f;
    g.sim.m_fMinDeltaTime = kDefaultInterval;
}

// Makes time follow the frame count: at 25 fps each accepted frame reports 0.04 s, however long it
// took. An fps of 0 or less gives 1/30 s.
void CFrameRateController::LoadFRCCapture(int fps)
{
    GlobalControllers& g = Globals();
    const float step = fps > 0 ? 1.f / (float)fps : kDefaultInterval;
    for (CFrameRateController* c : {&g.render, &g.io, &g.sim})
    {
        c->m_nType = FRC_CONSTANT;
        c->m_fConstDeltaTime = step;
        c->m_fMinDeltaTime = kDefaultInterval;
    }
}

int CFrameRateController::InstallFields(CAttributeClass* pClass, bool bOverride)
{
    IAttributeFields::InstallFields(pClass, bOverride);
    pClass->AddField("Paused", FieldType_Bool, SetPaused_s, IsPaused_s, nullptr, nullptr, bOverride);
    // No setter is given, so the field can be read but not written.
    pClass->AddField("ElapsedTime", FieldType_Double, nullptr, GetElapsedTime_s, nullptr, nullptr, bOverride);
    return 0;
}
} // namespace KelmEngine
