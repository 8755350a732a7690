#pragma once

#include <cstdint>
#include <vector>

namespace KelmEngine
{
    /** The platform's MIDI player, handed over by the platform shell. */
    class IMediaPlayer
    {
    public:
        virtual void PlayMidiNote(int a, int b) = 0;
        virtual void PlayMidiNote(int note, int velocity, int baseNote) = 0;
        virtual void PlayMidiNote(int note, int velocity, int baseNote, int channel) = 0;
        virtual void PlayMidiFile(const char* filename) = 0;
        virtual void SetVolume(float volume) = 0;
        virtual void PlayMidiData(const std::vector<char>& data) = 0;
    protected:
        ~IMediaPlayer() = default;
    };

    /** Plays MIDI notes and files through the registered media player. Main thread only. */
    class CMidiMsg
    {
    public:
        static CMidiMsg& GetSingleton();

        void SetMediaPlayer(IMediaPlayer* player) { m_pMediaPlayer = player; }
        IMediaPlayer* GetMediaPlayer() const { return m_pMediaPlayer; }
        /** Sets the loaded flag; returns the valid flag. */
        bool CheckLoad();
        bool IsLoaded() const { return m_bIsLoaded; }
        uint32_t GetVolume() const { return m_dwVolume; }
        void SetVolume(uint32_t volume) { m_dwVolume = volume; }
        /** v capped at 1.0; through the player when there is one, else stored in both volume halves. */
        void SetVolumeFloat(float v);
        /** Plays one short message (status, note, velocity, base note from the low byte up).
        * Returns 0, or 0x80000008 when no player is set. */
        uint32_t PlayMidiMsg(uint32_t msg);
        static void PlayMidiFile(const char* filename);
        void SafeRelease() {}

    private:
        CMidiMsg() = default;

        bool m_bIsValid = false;
        bool m_bIsLoaded = false;
        uint32_t m_dwVolume = 0xFFFFFFFF;
        IMediaPlayer* m_pMediaPlayer = nullptr;
    };
}
