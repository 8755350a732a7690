/*
 * Unpacks packed MIDI words and volume values and passes them to the registered media player;
 * without a player, notes and files are dropped, while a float volume is kept in m_dwVolume.
 */
#include "util/MidiMsg.h"

#include "util/NumberCast.h"

namespace KelmEngine
{
    CMidiMsg& CMidiMsg::GetSingleton()
    {
        static CMidiMsg s_instance;
        return s_instance;
    }

    bool CMidiMsg::CheckLoad()
    {
        m_bIsLoaded = true;
        return m_bIsValid;
    }

    void CMidiMsg::SetVolumeFloat(float v)
    {
        if (v > 1.0f)
            v = 1.0f;
        if (m_pMediaPlayer)
        {
            m_pMediaPlayer->SetVolume(v);
            return;
        }
        // For v = 0.5 the product 32767.5 is truncated to 0x7FFF, so the stored word is
        // 0x7FFF7FFF; full volume gives 0xFFFFFFFF, the member's initial value.
        uint32_t half = (uint32_t)KelmEngine::SaturatingCast<int64_t>(v * 65535.0f) & 0xFFFF;
        m_dwVolume = (half << 16) | half;
    }

    uint32_t CMidiMsg::PlayMidiMsg(uint32_t msg)
    {
        if (m_pMediaPlayer == nullptr)
            return 0x80000008;
        // For 0x00643C91 the note is 60, the velocity 100, the base note 0 and the channel 1.
        int note = (int8_t)((msg >> 8) & 0xFF);
        int velocity = (int8_t)((msg >> 16) & 0xFF);
        int baseNote = (int)((msg >> 24) & 0xFF);
        // the status is compared as a byte: 0x91 and up carry a channel
        int statusByte = (int)(msg & 0xFF);
        if (statusByte <= 0x90)
            m_pMediaPlayer->PlayMidiNote(note, velocity, baseNote);
        else
            m_pMediaPlayer->PlayMidiNote(note, velocity, baseNote, statusByte - 0x90);
        return 0;
    }

    void CMidiMsg::PlayMidiFile(const char* filename)
    {
        CMidiMsg& midi = GetSingleton();
        if (midi.m_pMediaPlayer && filename)
            midi.m_pMediaPlayer->PlayMidiFile(filename);
    }
}
