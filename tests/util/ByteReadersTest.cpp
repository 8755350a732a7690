#include "util/ByteReaders.h"

#include <gtest/gtest.h>

#include <string>

using namespace KelmEngine;

namespace
{
/** The first stop byte of [p, end) one byte at a time. */
const char* FirstStop(const char* p, const char* end, char quote)
{
    while (p < end && *p != quote && *p != '\\' && *p != '\n' && *p != '\r')
        ++p;
    return p;
}
} // namespace

// Long runs are scanned many bytes per step: a stop byte is found wherever it
// lies against those steps (first, last and middle lanes, the tail after the
// last whole step), and runs without one end at the end.
TEST(ByteReadersTest, QuotedStringStopInLongAndShortRuns)
{
    const struct
    {
        std::size_t length;
        char quote;
    } runs[] = {{0, '"'}, {15, '"'}, {63, '\''}, {255, '"'}, {256, '"'}, {300, '\''}, {1000, '"'}, {4099, '"'}};
    const char stops[] = {'"', '\'', '\\', '\n', '\r'};
    for (const auto& run : runs)
    {
        std::string text(run.length, 'a');
        // no stop at all: the whole run is plain
        EXPECT_EQ(FindQuotedStringStop(text.data(), text.data() + text.size(), run.quote), text.data() + text.size()) << run.length;
        for (std::size_t at = 0; at < run.length; ++at)
        {
            for (char stop : stops)
            {
                // the quote that does not open the string is a plain byte
                std::string t = text;
                t[at] = stop;
                if (at + 40 < t.size())
                    t[at + 40] = '\\'; // a later stop does not hide the first
                const char* b = t.data();
                const char* e = b + t.size();
                ASSERT_EQ(FindQuotedStringStop(b, e, run.quote) - b, FirstStop(b, e, run.quote) - b)
                    << "length " << run.length << " at " << at << " byte " << (int)stop;
            }
        }
    }
}

// Bytes above 0x7F never stop a run (the wide compare is on bytes, not on
// signed values), and the scan starts where it is told.
TEST(ByteReadersTest, QuotedStringStopIgnoresHighBytesAndStartsAtP)
{
    std::string t(512, '\xE9');
    t[300] = '"';
    t[10] = '\\';
    const char* b = t.data();
    EXPECT_EQ(FindQuotedStringStop(b, b + t.size(), '"') - b, 10);
    EXPECT_EQ(FindQuotedStringStop(b + 11, b + t.size(), '"') - b, 300);
    EXPECT_EQ(FindQuotedStringStop(b + 301, b + t.size(), '"') - b, 512);
    EXPECT_EQ(FindQuotedStringStop(b + 11, b + 200, '"') - b, 200);
}
