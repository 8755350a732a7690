/*
 * Checks which texts the console keeps, how it shortens long ones, what clearing resets and which
 * window level staying on top gives. Each test feeds a controller of its own and reads the outcome
 * through the getters, so no state passes between tests.
 */
#include "platform/ConsoleWindowController.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

TEST(ConsoleWindowControllerTest, KeepsTheLast1023Texts)
{
    ConsoleWindowController console;
    // The letters run through the alphabet, so the first two texts differ and the loss of the
    // first one shows.
    for (int i = 0; i < 1023; ++i)
        console.trace(std::u16string(1, char16_t(u'a' + i % 26)) + u"\n");
    EXPECT_EQ(console.GetLineCount(), 1023u);
    EXPECT_EQ(console.GetText().substr(0, 2), u"a\n");
    console.trace(u"last\n"); // the 1,024th removes the first
    EXPECT_EQ(console.GetLineCount(), 1023u);
    EXPECT_EQ(console.GetText().substr(0, 2), u"b\n");
    EXPECT_EQ(console.GetText().substr(console.GetText().size() - 5), u"last\n");
}

TEST(ConsoleWindowControllerTest, LongTextsAreCutFromTheFourthOn)
{
    ConsoleWindowController console;
    const std::u16string big(50000, u'x');
    console.trace(big);
    EXPECT_EQ(console.GetText().size(), 50000u);
    console.trace(u"2");
    console.trace(u"3");
    console.trace(u"4");
    const size_t before = console.GetText().size();
    console.trace(big);
    const std::u16string added = console.GetText().substr(before);
    // The limit includes the mark: 40,956 units of text and 4 for " ...".
    EXPECT_EQ(added.size(), 40960u);
    EXPECT_EQ(added.substr(added.size() - 4), u" ...");
}

TEST(ConsoleWindowControllerTest, ClearingStartsAfresh)
{
    ConsoleWindowController console;
    // 1,500 is more than the console keeps, so texts are already being dropped when it is cleared.
    for (int i = 0; i < 1500; ++i)
        console.trace(u"x");
    console.onClear();
    EXPECT_TRUE(console.GetText().empty());
    for (int i = 0; i < 1023; ++i)
        console.trace(u"y");
    EXPECT_EQ(console.GetText().size(), 1023u);
    EXPECT_EQ(console.GetScrollPosition(), 1023u);
}

TEST(ConsoleWindowControllerTest, StayOnTopLevel)
{
    ConsoleWindowController console;
    console.onTopChange(true);
    EXPECT_EQ(console.GetWindowLevel(), 3);
    console.onTopChange(false);
    EXPECT_EQ(console.GetWindowLevel(), 0);
}

TEST(ConsoleWindowControllerTest, ACutNeverSplitsASurrogatePair)
{
    ConsoleWindowController console;
    // Three short texts go first, because cutting starts with the fourth.
    for (int i = 0; i < 3; ++i)
        console.trace(u"-");
    // the cut falls between the two halves of an emoji: the emoji goes whole
    std::u16string text(40955, u'x');
    // The pair takes units 40,955 and 40,956, counted from 0. A cut after 40,956 units would keep
    // only its first half.
    text += u"\U0001F600";
    text.append(9000, u'y');
    console.trace(text);
    std::u16string expected(40955, u'x');
    expected += u" ...";
    EXPECT_EQ(console.GetText().substr(3), expected);
    EXPECT_EQ(console.GetTextUTF8().size(), 3u + 40955u + 4u) << "the kept text is valid UTF-16";
}
