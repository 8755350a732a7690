/*
 * Hands note, file and volume calls straight to the shared MidiHelper, filtering out only a null
 * file name.
 */
#include "platform/KelmEngineMediaPlayer.h"

#include "platform/MidiHelper.h"

namespace KelmEngine
{
    KelmEngineMediaPlayer& KelmEngineMediaPlayer::GetSingleton()
    {
        // Built on the first call; C++ runs this initialisation once even if threads arrive
        // together.
        static KelmEngineMediaPlayer instance;
        return instance;
    }

    void KelmEngineMediaPlayer::PlayMidiNote(int note, int velocity, int baseNote)
    {
        MidiHelper::getInstance().PlayMidiNote(note, velocity, baseNote);
    }

    void KelmEngineMediaPlayer::PlayMidiNote(int note, int velocity, int baseNote, int channel)
    {
        MidiHelper::getInstance().PlayMidiNote(note, velocity, baseNote, channel);
    }

    void KelmEngineMediaPlayer::PlayMidiFile(const char* filename)
    {
        // A null name is ignored, while an empty one still reaches MidiHelper.
        if (filename)
            MidiHelper::getInstance().PlayMidiFile(filename);
    }

    void KelmEngineMediaPlayer::SetVolume(float volume)
    {
        // Passed on as given, with no clamping here.
        MidiHelper::getInstance().SetVolume(volume);
    }
}
