#include "util/MidiMsg.h"
#include "util/NetworkAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

using namespace KelmEngine;

namespace
{
    class MockPlayer : public IMediaPlayer
    {
    public:
        MOCK_METHOD(void, PlayMidiNote, (int, int), (override));
        MOCK_METHOD(void, PlayMidiNote, (int, int, int), (override));
        MOCK_METHOD(void, PlayMidiNote, (int, int, int, int), (override));
        MOCK_METHOD(void, PlayMidiFile, (const char*), (override));
        MOCK_METHOD(void, SetVolume, (float), (override));
        MOCK_METHOD(void, PlayMidiData, (const std::vector<char>&), (override));
    };

    class MidiMsgTest : public ::testing::Test
    {
    protected:
        void TearDown() override { CMidiMsg::GetSingleton().SetMediaPlayer(nullptr); }
    };
}

TEST_F(MidiMsgTest, WithoutPlayer)
{
    CMidiMsg& m = CMidiMsg::GetSingleton();
    m.SetMediaPlayer(nullptr);
    EXPECT_EQ(m.PlayMidiMsg(0x00403C90), 0x80000008u);
    m.SetVolumeFloat(0.5f);
    EXPECT_EQ(m.GetVolume(), (32767u << 16) | 32767u);
    EXPECT_FALSE(m.CheckLoad());
    EXPECT_TRUE(m.IsLoaded());
}

TEST_F(MidiMsgTest, MessagesUnpackToNotes)
{
    testing::StrictMock<MockPlayer> player;
    CMidiMsg& m = CMidiMsg::GetSingleton();
    m.SetMediaPlayer(&player);
    EXPECT_CALL(player, PlayMidiNote(60, 64, 0));
    EXPECT_EQ(m.PlayMidiMsg(0x00403C90), 0u);
    EXPECT_CALL(player, PlayMidiNote(60, 64, 0, 5));
    EXPECT_EQ(m.PlayMidiMsg(0x00403C95), 0u);
    EXPECT_CALL(player, SetVolume(1.0f));
    m.SetVolumeFloat(2.0f);
    EXPECT_CALL(player, PlayMidiFile(testing::StrEq("a.mid")));
    CMidiMsg::PlayMidiFile("a.mid");
}

TEST(NetworkAdapterTest, AddressIsEmptyOrTwelveHexDigits)
{
    const std::string& mac = NetworkAdapter::GetInstance().GetMaxMacAddress();
    EXPECT_TRUE(mac.empty() || std::regex_match(mac, std::regex("[0-9A-F]{12}"))) << mac;
    EXPECT_EQ(NetworkAdapter::GetInstance().GetMaxIPAddress(), "");
}
