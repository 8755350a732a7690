/*
 * Forwards playback calls to the plug-in source and reports play2d and stop to the manager's
 * history. While no source is attached, m_bPendingLoop stands in for the playing state.
 */
#include "audio/AudioSource2.h"

#include "audio/AudioEngine2.h"

namespace KelmEngine
{
bool CAudioSource2::play() { return m_pSource && m_pSource->play(); }

bool CAudioSource2::play2d(bool bLoop, bool bSkipIfPlaying)
{
    if (!m_pSource)
    {
        m_bPendingLoop = bLoop;
        return false;
    }
    if (bSkipIfPlaying && m_pSource->isPlaying())
        return false;
    CAudioEngine2& manager = CAudioEngine2::GetInstance();
    m_nStartTime = manager.GetGameTime();
    // The manager is handed this object, so the start time has to be stamped before this call.
    manager.AddHistoryRecord(*this);
    return m_pSource->play2d(bLoop);
}

bool CAudioSource2::play3d(const KELMVECTOR3& position, float strength, bool bLoop)
{
    // Unlike play2d, this refuses a source that is already playing and remembers no loop request
    // without one.
    if (!m_pSource || m_pSource->isPlaying())
        return false;
    return m_pSource->play3d(position, strength, bLoop);
}

void CAudioSource2::pause()
{
    if (m_pSource)
        m_pSource->pause();
    m_bPendingLoop = false;
}

void CAudioSource2::stop()
{
    if (m_pSource)
    {
        m_pSource->stop();
        CAudioEngine2& manager = CAudioEngine2::GetInstance();
        m_nStopTime = manager.GetGameTime();
        manager.CloseHistoryRecord(GetFilename(), m_nStopTime);
    }
    // Cleared even without a source, so stopping during loading cancels the remembered loop.
    m_bPendingLoop = false;
}

void CAudioSource2::loop(bool bLoop)
{
    if (m_pSource)
        m_pSource->loop(bLoop);
}

bool CAudioSource2::IsLooping() { return m_pSource && m_pSource->isLooping(); }

bool CAudioSource2::IsPlaying() { return m_pSource ? m_pSource->isPlaying() : m_bPendingLoop; }

bool CAudioSource2::IsWaveFileLoopPlaying()
{
    return m_pSource ? (m_pSource->isLooping() && m_pSource->isPlaying()) : m_bPendingLoop;
}
} // namespace KelmEngine
