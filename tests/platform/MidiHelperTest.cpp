/*
 * Checks how a single note is turned into a MIDI file in memory, kept by the shared MidiHelper and
 * rendered to 16-bit samples. BuildNoteFile supplies the reference bytes for the playback test and
 * the input for the render test, so its exact layout is pinned first.
 */
#include "platform/MidiHelper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace KelmEngine;

TEST(MidiHelperTest, OneNoteFileHasTheExactBytes)
{
    // The track length of 15 is the sum of its events: 3 bytes of program change, 4 of note on, 4
    // of note off and 4 of end of track. With 14 header bytes and 8 of track header the file is 37
    // bytes.
    const std::vector<uint8_t> expected = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120, 'M', 'T', 'r', 'k', 0, 0, 0, 15,
        0, 0xC0, 0, 0, 0x90, 60, 100, 120, 0x80, 60, 100, 0, 0xFF, 0x2F, 0x00};
    EXPECT_EQ(MidiHelper::BuildNoteFile(60, 100, 0), expected);
}

TEST(MidiHelperTest, ChannelProgramAndLowBytes)
{
    const auto f = MidiHelper::BuildNoteFile(300, 100, 5, 9);
    ASSERT_EQ(f.size(), 37u);
    // Track data starts at offset 22 with a delta time, so the status bytes sit at 23, 26 and 30,
    // each with channel 9 in its low four bits.
    EXPECT_EQ(f[23], 0xC9);
    EXPECT_EQ(f[24], 5);
    EXPECT_EQ(f[26], 0x99);
    EXPECT_EQ(f[30], 0x89);
    EXPECT_EQ(f[27], 44); // 300 & 0xFF
    EXPECT_EQ(f[31], 44);
}

TEST(MidiHelperTest, PlayingANoteKeepsItsFile)
{
    MidiHelper& midi = MidiHelper::getInstance();
    midi.PlayMidiNote(64, 90, 0, 2);
    EXPECT_EQ(midi.GetMidiData(), MidiHelper::BuildNoteFile(64, 90, 0, 2));
    // the next note replaces it
    midi.PlayMidiNote(70, 30, 5, 1);
    const std::vector<uint8_t> second = MidiHelper::BuildNoteFile(70, 30, 5, 1);
    EXPECT_EQ(midi.GetMidiData(), second);
    // playing, failing to play and stopping a file leave the note's file alone
    midi.PlayMidiFile("");
    midi.PlayMidiFile("no/such/file.mid");
    midi.Stop();
    EXPECT_EQ(midi.GetMidiData(), second);
}

TEST(MidiHelperTest, FluidSynthRendersTheNoteWithoutASoundCard)
{
    if (!std::ifstream(MidiHelper::GetSoundFontPath()))
        GTEST_SKIP() << "no General MIDI sound font installed";
    const auto samples = MidiHelper::RenderToSamples(MidiHelper::BuildNoteFile(60, 100, 0), 3.0);
    ASSERT_FALSE(samples.empty());
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    // The note lasts 120 ticks at 120 ticks per quarter, which is half a second at MIDI's default
    // tempo.
    EXPECT_GT(peak, 500);
    // About half a second of note plus release: well under the three-second cap.
    EXPECT_LT(samples.size(), size_t(3 * 44100 * 2));
}

TEST(MidiHelperTest, BadDataRendersNothing)
{
    const std::vector<uint8_t> junk = {'n', 'o', 't', 'm', 'i', 'd', 'i'};
    const auto samples = MidiHelper::RenderToSamples(junk, 1.0);
    int peak = 0;
    for (int16_t s : samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_LE(peak, 2); // silence, give or take rounding
}
