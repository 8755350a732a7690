/*
 * Checks how CEditorHelper passes files and addresses to the system opener. The fixture puts a
 * script in the opener's place; the script writes its arguments to a file, and WaitForArgs polls
 * for that file, since the opener may still be running when ShellExecute returns. The address and
 * stub tests start no opener and need no fixture.
 */
#include "platform/EditorHelper.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

using namespace KelmEngine;

namespace
{
    // Replaces the system opener with a script that records its arguments.
    class EditorHelperTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            char dir[] = "/tmp/kelm_opener_XXXXXX";
            ASSERT_NE(mkdtemp(dir), nullptr);
            m_dir = dir;
            m_script = m_dir + "/opener.sh";
            m_out = m_dir + "/args.txt";
            // The script writes the argument count and then each argument, all followed by a bar,
            // so a text split in two would begin with "2|". It writes under another name and then
            // renames, so the reader never finds a half-written file.
            std::ofstream(m_script) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << m_out << ".tmp\"\nmv \"" << m_out
                                    << ".tmp\" \"" << m_out << "\"\n";
            chmod(m_script.c_str(), 0755);
            CEditorHelper::SetOpenCommand(m_script);
        }
        void TearDown() override
        {
            CEditorHelper::SetOpenCommand("");
            // rmdir removes only an empty directory, so the files go first.
            std::remove(m_out.c_str());
            std::remove(m_script.c_str());
            rmdir(m_dir.c_str());
        }

        // The arguments the opener received, or "" when it did not run within 5 s.
        std::string WaitForArgs()
        {
            for (int i = 0; i < 500; ++i)
            {
                std::ifstream in(m_out);
                if (in)
                {
                    std::stringstream ss;
                    ss << in.rdbuf();
                    // Removed so that a later wait in the same test cannot pick up old arguments.
                    std::remove(m_out.c_str());
                    return ss.str();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            return "";
        }

        std::string m_dir, m_script, m_out;
    };
}

TEST_F(EditorHelperTest, OpenHandsTheTextAsOneArgumentWithoutAShell)
{
    // A shell would end the command at the semicolon and run touch, creating the file looked for
    // below.
    EXPECT_TRUE(CEditorHelper::ShellExecute("open", "/tmp/a folder; touch /tmp/kelm_never", nullptr, nullptr, 1));
    EXPECT_EQ(WaitForArgs(), "1|/tmp/a folder; touch /tmp/kelm_never|");
    struct stat st;
    EXPECT_NE(stat("/tmp/kelm_never", &st), 0);
}

TEST_F(EditorHelperTest, ExplorerOpensTheParameters)
{
    // With explorer.exe as the file, the parameters are what gets opened. A shell would have
    // replaced $(id) with that command's output.
    EXPECT_TRUE(CEditorHelper::ShellExecute("open", "explorer.exe", "/tmp/$(id)", nullptr, 1));
    EXPECT_EQ(WaitForArgs(), "1|/tmp/$(id)|");
}

TEST_F(EditorHelperTest, LeadingDashIsNotAnOption)
{
    // The "./" put in front makes the opener see a path and not an option.
    EXPECT_TRUE(CEditorHelper::ShellExecute("open", "--help", nullptr, nullptr, 1));
    EXPECT_EQ(WaitForArgs(), "1|./--help|");
}

TEST_F(EditorHelperTest, ExternalBrowserOpensButAnswersFalse)
{
    // False does not mean failure here, as the opener still receives the address.
    EXPECT_FALSE(CEditorHelper::ShellExecute("openExternalBrowser", "https://example.org/?q=a b", nullptr, nullptr, 1));
    EXPECT_EQ(WaitForArgs(), "1|https://example.org/?q=a b|");
    EXPECT_FALSE(CEditorHelper::ShellExecute("edit", "/tmp/x", nullptr, nullptr, 1));
    EXPECT_FALSE(CEditorHelper::ShellExecute(nullptr, "/tmp/x", nullptr, nullptr, 1));
}

TEST(EditorHelperAddressTest, WebAddresses)
{
    // A scheme that starts with a letter is needed before the colon, but slashes are not; a line
    // break rules the address out.
    EXPECT_TRUE(CEditorHelper::IsWebAddress("https://example.org"));
    EXPECT_TRUE(CEditorHelper::IsWebAddress("mailto:a@b.c"));
    EXPECT_FALSE(CEditorHelper::IsWebAddress("no address"));
    EXPECT_FALSE(CEditorHelper::IsWebAddress(":x"));
    EXPECT_FALSE(CEditorHelper::IsWebAddress("1http://x"));
    EXPECT_FALSE(CEditorHelper::IsWebAddress("http://x\ny"));
}

TEST(EditorHelperStubTest, EditorOperationsDoNothing)
{
    EXPECT_FALSE(CEditorHelper::OpenWithDefaultEditor("a.txt", false));
    EXPECT_FALSE(CEditorHelper::CreateProcess("a", "b", true));
    EXPECT_FALSE(CEditorHelper::CreateEmptyCharacterEventFile("a", "b"));
}
