/*
 * Plays notes and MIDI files through one lazily created FluidSynth synthesiser, and renders MIDI
 * data to samples with a separate temporary one. Both play requests go through EnsureSynth, which
 * builds settings, synthesiser, sound font and audio driver in that order and remembers the
 * outcome. Notes and files have their own players, so starting one kind leaves the other running.
 * The sound font path is static, shared state behind a mutex, read when a synthesiser is set up.
 */
#include "platform/MidiHelper.h"

#include "io/KelmFile.h"
#include "util/Logger.h"

#include <fluidsynth.h>
#include <sys/stat.h>

#include <mutex>

namespace KelmEngine
{
    namespace
    {
        // no MIDI file comes near this; a larger one is not read into memory
        constexpr uint64_t kMaxMidiFileBytes = 16u << 20;

        // Guards s_soundFontPath, which the static getter and setter can reach without the shared
        // instance.
        std::mutex s_fontMutex;
        std::string s_soundFontPath;

        bool FileExists(const std::string& path)
        {
            // stat follows symbolic links, so a link to a font file counts as existing, while a
            // directory does not.
            struct stat st;
            return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        }

        // Writes v big-endian, as MIDI files require: 15 becomes 00 00 00 0F. The caller must have
        // sized out to at least at + 4 bytes.
        void PutBE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
        {
            out[at] = uint8_t(v >> 24);
            out[at + 1] = uint8_t(v >> 16);
            out[at + 2] = uint8_t(v >> 8);
            out[at + 3] = uint8_t(v);
        }

        // Keeps FluidSynth quiet on stderr except for real errors.
        void QuietFluidLog()
        {
            // The log functions are global to the process, and both EnsureSynth and
            // RenderToSamples come here, so they are set just once.
            static std::once_flag once;
            std::call_once(once, [] {
                fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
                fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
                fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
            });
        }
    }

    // Owns the FluidSynth objects of live playback. A null pointer means that part was not
    // created, which lets the destructor clean up a setup that stopped halfway.
    struct MidiHelper::Impl
    {
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        fluid_audio_driver_t* driver = nullptr;
        fluid_player_t* player = nullptr;         // notes
        fluid_player_t* playerWithFile = nullptr; // files

        // Tears down in reverse order of dependence: players and driver use the synthesiser, and
        // the synthesiser uses the settings. Deleting the synthesiser earlier would leave the
        // audio thread working on freed memory.
        ~Impl()
        {
            if (player)
            {
                fluid_player_stop(player);
                delete_fluid_player(player);
            }
            if (playerWithFile)
            {
                fluid_player_stop(playerWithFile);
                delete_fluid_player(playerWithFile);
            }
            if (driver)
                delete_fluid_audio_driver(driver);
            if (synth)
                delete_fluid_synth(synth);
            if (settings)
                delete_fluid_settings(settings);
        }
    };

    MidiHelper& MidiHelper::getInstance()
    {
        static MidiHelper instance;
        return instance;
    }

    // Defined here because deleting Impl needs its full type, which the header only declares. A
    // null m_impl is fine for delete.
    MidiHelper::~MidiHelper()
    {
        delete m_impl;
    }

    // Live playback loads its font once, so a path set after the first play request affects later
    // RenderToSamples calls but not notes and files.
    void MidiHelper::SetSoundFontPath(const std::string& path)
    {
        std::lock_guard<std::mutex> lock(s_fontMutex);
        s_soundFontPath = path;
    }

    std::string MidiHelper::GetSoundFontPath()
    {
        std::lock_guard<std::mutex> lock(s_fontMutex);
        // An explicitly set path is returned without checking that it exists; a bad one shows up
        // when the font is loaded.
        if (!s_soundFontPath.empty())
            return s_soundFontPath;
        for (const char* candidate : {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                 "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
        {
            if (FileExists(candidate))
                return candidate;
        }
        // With no candidate present a path is still returned, so the load fails and the warning
        // can name a file.
        return "/usr/share/sounds/sf2/TimGM6mb.sf2";
    }

    std::vector<uint8_t> MidiHelper::BuildNoteFile(int note, int velocity, int baseNote, int channel)
    {
        // 14 bytes of file header, 8 of track header and 15 of track data make 37.
        std::vector<uint8_t> f(37, 0);
        f[0] = 'M'; f[1] = 'T'; f[2] = 'h'; f[3] = 'd';
        PutBE32(f, 4, 6);
        f[8] = 0; f[9] = 0;    // format 0
        f[10] = 0; f[11] = 1;  // one track
        f[12] = 0; f[13] = 120; // ticks per quarter note
        f[14] = 'M'; f[15] = 'T'; f[16] = 'r'; f[17] = 'k';
        // The track length counts the bytes after this field, 22 to 36; change it together with
        // the events.
        PutBE32(f, 18, 15);
        f[22] = 0;
        // The channel is added to the status byte, so it must be 0 to 15: channel 3 gives 0xC3,
        // while 16 would give 0xD0, a different kind of message. Note, velocity and program are
        // data bytes and must stay below 128.
        f[23] = uint8_t(0xC0 + channel);
        f[24] = uint8_t(baseNote);
        f[25] = 0;
        f[26] = uint8_t(0x90 + channel);
        f[27] = uint8_t(note);
        f[28] = uint8_t(velocity);
        // Delta time before note off: 120 ticks, one quarter note, or half a second at the default
        // MIDI tempo of 120 beats per minute.
        f[29] = 120;
        f[30] = uint8_t(0x80 + channel);
        f[31] = uint8_t(note);
        f[32] = uint8_t(velocity);
        f[33] = 0;
        // End-of-track meta event, which a standard MIDI track must finish with.
        f[34] = 0xFF; f[35] = 0x2F; f[36] = 0x00;
        return f;
    }

    bool MidiHelper::EnsureSynth()
    {
        // m_impl is kept after a failed setup, so later calls land here and get false without
        // trying again. The driver is created last, so a missing driver also stands for a font
        // that failed to load.
        if (m_impl)
            return m_impl->synth != nullptr && m_impl->driver != nullptr;
        if (m_triedInit)
            return false;
        m_triedInit = true;
        QuietFluidLog();
        m_impl = new Impl();
        m_impl->settings = new_fluid_settings();
        if (!m_impl->settings)
            return false;
        m_impl->synth = new_fluid_synth(m_impl->settings);
        if (!m_impl->synth)
            return false;
        const std::string font = GetSoundFontPath();
        if (fluid_synth_sfload(m_impl->synth, font.c_str(), 1) == FLUID_FAILED)
        {
            CLogger::GetSingleton().WriteFormated("warning: MIDI sound font %s could not be loaded\n", font.c_str());
            return false;
        }
        m_impl->driver = new_fluid_audio_driver(m_impl->settings, m_impl->synth);
        if (!m_impl->driver)
        {
            CLogger::GetSingleton().WriteFormated("warning: no audio output for MIDI playback\n");
            return false;
        }
        return true;
    }

    void MidiHelper::PlayMidiNote(int note, int velocity, int baseNote, int channel)
    {
        // Built before the synthesiser is checked, so GetMidiData returns the requested note even
        // when no sound can be produced.
        m_midiData = BuildNoteFile(note, velocity, baseNote, channel);
        if (!EnsureSynth())
            return;
        // A new note replaces the previous note's player and data.
        if (m_impl->player)
        {
            fluid_player_stop(m_impl->player);
            delete_fluid_player(m_impl->player);
            m_impl->player = nullptr;
        }
        fluid_player_t* player = new_fluid_player(m_impl->synth);
        if (!player)
            return;
        // The player is stored in m_impl only after both calls succeed; on failure it is deleted
        // here and m_impl->player stays null.
        if (fluid_player_add_mem(player, m_midiData.data(), m_midiData.size()) != FLUID_OK || fluid_player_play(player) != FLUID_OK)
        {
            delete_fluid_player(player);
            return;
        }
        m_impl->player = player;
    }

    void MidiHelper::PlayMidiFile(const std::string& path)
    {
        if (path.empty())
            return;
        // Stopping comes before the file is read, so a missing or oversized file still silences
        // the previous one.
        Stop();
        if (!EnsureSynth())
            return;
        // A file a script names: read through the file layer (in sandbox mode only inside the
        // allowed folders, through the descriptor the path resolver opened), never opened by
        // name again; the player takes the bytes, kept until the next file replaces them.
        {
            CKelmFile file(path.c_str());
            // A file of exactly 16 MiB (16777216 bytes) is accepted. On rejection m_fileData keeps
            // its earlier content.
            if (file.isEof() || file.getBuffer() == nullptr || file.getSize() == 0 || file.getSize() > kMaxMidiFileBytes)
                return;
            m_fileData.assign(file.getBuffer(), file.getBuffer() + file.getSize());
        }
        fluid_player_t* player = new_fluid_player(m_impl->synth);
        if (!player)
            return;
        if (fluid_player_add_mem(player, m_fileData.data(), m_fileData.size()) != FLUID_OK || fluid_player_play(player) != FLUID_OK)
        {
            delete_fluid_player(player);
            return;
        }
        m_impl->playerWithFile = player;
    }

    // Does nothing before the first successful file playback or when called twice, because the
    // pointer is cleared after deletion.
    void MidiHelper::Stop()
    {
        if (m_impl && m_impl->playerWithFile)
        {
            fluid_player_stop(m_impl->playerWithFile);
            delete_fluid_player(m_impl->playerWithFile);
            m_impl->playerWithFile = nullptr;
        }
    }

    // Uses its own settings and synthesiser, so it neither disturbs live playback nor depends on
    // EnsureSynth having succeeded.
    std::vector<int16_t> MidiHelper::RenderToSamples(const std::vector<uint8_t>& midiFile, double maxSeconds)
    {
        std::vector<int16_t> samples;
        QuietFluidLog();
        fluid_settings_t* settings = new_fluid_settings();
        if (!settings)
            return samples;
        fluid_settings_setnum(settings, "synth.sample-rate", 44100.0);
        fluid_settings_setint(settings, "synth.dither", 0);
        fluid_synth_t* synth = new_fluid_synth(settings);
        fluid_player_t* player = nullptr;
        const std::string font = GetSoundFontPath();
        if (synth && fluid_synth_sfload(synth, font.c_str(), 1) != FLUID_FAILED)
        {
            player = new_fluid_player(synth);
            if (player && fluid_player_add_mem(player, midiFile.data(), midiFile.size()) == FLUID_OK &&
                fluid_player_play(player) == FLUID_OK)
            {
                const int block = 512;
                // The limit is checked per block, so the result is rounded up to whole blocks: 5
                // seconds are 220500 frames, which takes 431 blocks or 220672 frames. maxSeconds
                // must not be negative.
                const size_t maxFrames = size_t(maxSeconds * 44100.0);
                std::vector<int16_t> buf(block * 2);
                size_t frames = 0;
                // Render past the end of the file a little so the release is kept.
                int tailBlocks = 40;
                // The tail of 40 blocks is 20480 frames, about 0.46 seconds; maxSeconds can cut it
                // short.
                while (frames < maxFrames && tailBlocks > 0)
                {
                    // The total is 0 until the player has loaded the data, which happens as
                    // rendering starts. Without the total > 0 test, tick 0 of 0 would count as the
                    // end and use up the tail early.
                    const int total = fluid_player_get_total_ticks(player);
                    if (fluid_player_get_status(player) != FLUID_PLAYER_PLAYING ||
                        (total > 0 && fluid_player_get_current_tick(player) >= total))
                        --tailBlocks;
                    // Writing samples also advances the player, so rendering does not wait for
                    // real time. Left goes to even and right to odd positions of buf.
                    fluid_synth_write_s16(synth, block, buf.data(), 0, 2, buf.data(), 1, 2);
                    samples.insert(samples.end(), buf.begin(), buf.end());
                    frames += block;
                }
            }
        }
        if (player)
        {
            fluid_player_stop(player);
            delete_fluid_player(player);
        }
        if (synth)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return samples;
    }
}
