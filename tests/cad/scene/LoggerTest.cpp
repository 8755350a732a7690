/*
 * Checks which log messages reach a callback and in what form. Every test installs a LogCapture
 * first, logs through the static Logger and then inspects the recorded levels and texts; the
 * capture resets callbacks and enabled flags when it goes out of scope, so a level switched off
 * here does not affect later tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"

using qeloce::Logger;

TEST(CadLogger, MessagesReachTheCallbackWholeAtAnyLength)
{
    cadtest::LogCapture log;
    // With its terminator the first text takes exactly 1024 bytes and the second one byte more, so
    // an off-by-one at that size would cut a character.
    for (size_t length : {size_t(1023), size_t(1024), size_t(5000)})
    {
        const std::string text(length, 'x');
        Logger::log(Logger::LEVEL_WARN, "%s", text.c_str());
        ASSERT_FALSE(log.records.empty());
        EXPECT_EQ(log.records.back().second, text);
        EXPECT_EQ(log.records.back().first, Logger::LEVEL_WARN);
    }
}

TEST(CadLogger, DisabledNamedOutOfRangeAndOversizedMessagesAreDropped)
{
    cadtest::LogCapture log;
    Logger::setEnabled(Logger::LEVEL_ERROR, false);
    EXPECT_FALSE(Logger::isEnabled(Logger::LEVEL_ERROR));
    Logger::log(Logger::LEVEL_ERROR, "dropped %d", 1);

    // Setting a handler by name replaces the captured callback for this level, so nothing is
    // recorded.
    Logger::set(Logger::LEVEL_WARN, "scriptHandler");
    Logger::log(Logger::LEVEL_WARN, "dropped %d", 2);

    // Levels outside the enumeration are ignored when logging or enabling, and read as disabled.
    Logger::log(static_cast<Logger::Level>(3), "dropped %d", 3);
    Logger::setEnabled(static_cast<Logger::Level>(-1), false);
    EXPECT_FALSE(Logger::isEnabled(static_cast<Logger::Level>(7)));

    // A two-megabyte message is discarded whole, not shortened.
    const std::string huge(2 * 1024 * 1024, 'y');
    Logger::log(Logger::LEVEL_INFO, "%s", huge.c_str());
    EXPECT_TRUE(log.records.empty());

    Logger::log(Logger::LEVEL_INFO, "kept %s", "text");
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].second, "kept text");
}

TEST(CadLogger, InvalidArgumentReportIsThreeRecordsThenAnException)
{
    cadtest::LogCapture log;
    EXPECT_THROW(qeloce::reportInvalidArgument("normalize", "bad %s", "id %s"), std::invalid_argument);
    const auto texts = log.texts(Logger::LEVEL_ERROR);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0], "normalize -- ");
    // The argument is inserted as plain text; the %s it contains is not expanded a second time.
    EXPECT_EQ(texts[1], "bad id %s");
    EXPECT_EQ(texts[2], "\n");
}
