#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
    /** Plays single notes and MIDI files through FluidSynth with a General MIDI
    * sound font. One shared instance; main thread only. Each note is played as a
    * one-note Standard MIDI File built in memory. Failures of the synthesiser
    * (no sound font, no audio device, unreadable file) end a request silently. */
    class MidiHelper
    {
    public:
        static MidiHelper& getInstance();
        ~MidiHelper();
        MidiHelper(const MidiHelper&) = delete;
        MidiHelper& operator=(const MidiHelper&) = delete;

        /** The 37-byte format-0 file of one quarter note: program change to baseNote,
        * note on and note off, each value taken as its low 8 bits. */
        static std::vector<uint8_t> BuildNoteFile(int note, int velocity, int baseNote, int channel = 0);

        void PlayMidiNote(int note, int velocity, int baseNote, int channel = 0);
        /** Stops the playing file, then plays the file at path, read through the file layer
        * (CKelmFile: in sandbox mode only inside the allowed folders); an empty path does
        * nothing. */
        void PlayMidiFile(const std::string& path);
        /** Stops the file player; notes are not stopped. */
        void Stop();
        /** No effect on this platform. */
        void SetVolume(float volume) {}

        /** The bytes of the last note file. */
        const std::vector<uint8_t>& GetMidiData() const { return m_midiData; }

        /** The sound font; the first existing of the General MIDI fonts by default. */
        static void SetSoundFontPath(const std::string& path);
        static std::string GetSoundFontPath();

        /** Renders MIDI file bytes offline (no audio device) to interleaved 16-bit
        * stereo samples at 44.1 kHz until the file ends or maxSeconds pass. Empty
        * when the sound font or the data cannot be loaded. */
        static std::vector<int16_t> RenderToSamples(const std::vector<uint8_t>& midiFile, double maxSeconds = 5.0);

    private:
        MidiHelper() = default;
        /** Creates the synthesiser and the audio output once; false when unavailable. */
        bool EnsureSynth();

        struct Impl;
        Impl* m_impl = nullptr;
        bool m_triedInit = false;
        std::vector<uint8_t> m_midiData;
        std::vector<char> m_fileData; // the bytes of the file playing
    };
}
