#pragma once

#include "util/MidiMsg.h"

namespace KelmEngine
{
    /** The desktop media player that the MIDI message player plays through;
    * it forwards to MidiHelper. One static instance. */
    class KelmEngineMediaPlayer : public IMediaPlayer
    {
    public:
        static KelmEngineMediaPlayer& GetSingleton();

        /** Does nothing on this platform. */
        void PlayMidiNote(int note, int velocity) override {}
        void PlayMidiNote(int note, int velocity, int baseNote) override;
        void PlayMidiNote(int note, int velocity, int baseNote, int channel) override;
        void PlayMidiFile(const char* filename) override;
        void SetVolume(float volume) override;
        /** Does nothing on this platform. */
        void PlayMidiData(const std::vector<char>& data) override {}
    };
}
