/*
 * Checks a byte buffer that keeps a read cursor and a write cursor over one block of memory. Calls
 * without an index move a cursor, while calls with an index leave the cursors out and work at a
 * fixed place. The tests fix the byte order, the values returned past the end, which writes may
 * enlarge the contents, and what copying, clearing and printing do to the cursors.
 */
#include "cad/exchange/ByteBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qeloce
{
namespace
{

// Copies the whole contents from the first byte, wherever the cursors stand.
std::vector<uint8_t> bytesOf(const ByteBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

TEST(ByteBufferTest, CursorWritesGrowAndReadsPastTheEndGiveZero)
{
    ByteBuffer buffer(4096);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_GE(buffer.capacity(), 4096u);
    buffer.putInt(10);
    // Integers are stored with the lowest byte first.
    EXPECT_EQ(bytesOf(buffer), (std::vector<uint8_t>{0x0A, 0, 0, 0}));
    buffer.putShort(0x0102);
    buffer.putFloat(1.5f);
    buffer.putDouble(-2.25);
    buffer.putLong(0x1122334455667788ull);
    buffer.putChar(-3);
    EXPECT_EQ(buffer.size(), 4u + 2 + 4 + 8 + 8 + 1);

    // Reading starts at the first byte although the write cursor is at 27, so values come back in
    // the order they were put.
    EXPECT_EQ(buffer.getInt(), 10u);
    EXPECT_EQ(buffer.getShort(), 0x0102);
    EXPECT_EQ(buffer.getFloat(), 1.5f);
    EXPECT_EQ(buffer.getDouble(), -2.25);
    EXPECT_EQ(buffer.getLong(), 0x1122334455667788ull);
    // Peeking leaves the cursor in place: the same byte, 0xFD or 253 unsigned, is then read as the
    // signed value -3.
    EXPECT_EQ(buffer.peek(), 0xFD);
    EXPECT_EQ(buffer.getChar(), -3);
    EXPECT_EQ(buffer.bytesRemaining(), 0u);
    EXPECT_EQ(buffer.peek(), 0);

    ByteBuffer three(reinterpret_cast<const uint8_t*>("abc"), 3);
    // Four bytes are wanted and three are there: the result is 0, not a partial value, and the
    // cursor still moves on by four, past the size of 3.
    EXPECT_EQ(three.getInt(), 0u);
    EXPECT_EQ(three.getReadPos(), 4u);
}

TEST(ByteBufferTest, IndexedWritesStayInsideTheContents)
{
    ByteBuffer buffer;
    buffer.putInt(0);
    // Index 10 lies outside the four bytes written, so the call changes neither the contents nor
    // the cursor.
    buffer.putShort(7, 10);
    EXPECT_EQ(buffer.size(), 4u);
    EXPECT_EQ(buffer.getWritePos(), 4u);
    // Resizing moves the write cursor to the new end, and the short now fits exactly into bytes 10
    // and 11.
    buffer.resize(12);
    buffer.putShort(7, 10);
    EXPECT_EQ(buffer.get(10), 7);
    EXPECT_EQ(buffer.get(11), 0);
    EXPECT_EQ(buffer.getWritePos(), 12u);
    EXPECT_EQ(buffer.getShort(10), 7);
    // An int at 10 would need bytes 10 to 13, but the contents end at 12.
    EXPECT_EQ(buffer.getInt(10), 0u); // past the end
}

TEST(ByteBufferTest, BlockWriteAtAnIndexLeavesAZeroGap)
{
    ByteBuffer buffer;
    const uint8_t two[] = {0xAA, 0xBB};
    // Unlike the indexed putShort, a block write past the end enlarges the buffer: eight zero
    // bytes, then the two given.
    buffer.putBytes(two, 2, 8);
    EXPECT_EQ(bytesOf(buffer), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xAA, 0xBB}));
    buffer.putBytes(two, 0);
    EXPECT_EQ(buffer.size(), 10u);
    ByteBuffer copy;
    copy.put(buffer);
    EXPECT_TRUE(copy.equals(buffer));
    uint8_t out[12];
    // Two bytes more than the buffer holds. The array is not initialised, so the zero at the end
    // must have been written by the call.
    buffer.getBytes(out, 12);
    EXPECT_EQ(out[8], 0xAA);
    EXPECT_EQ(out[11], 0);
}

TEST(ByteBufferTest, ReplaceStopsAtTheFirstZeroUnlessTheKeyIsZero)
{
    const uint8_t data[] = {0x61, 0x61, 0x00, 0x61};
    struct Case
    {
        uint8_t key, replacement;
        uint32_t start;
        bool first;
        std::vector<uint8_t> expected;
    };
    // The first case stops at the zero in place 2, so the last 0x61 survives; starting at 3 begins
    // behind that zero and changes it. With key 0 the zero is the match itself. A start of 4
    // equals the size and changes nothing.
    const Case cases[] = {
        {0x61, 0x62, 0, false, {0x62, 0x62, 0x00, 0x61}},
        {0x00, 0x78, 0, true, {0x61, 0x61, 0x78, 0x61}},
        {0x61, 0x62, 0, true, {0x62, 0x61, 0x00, 0x61}},
        {0x61, 0x62, 3, false, {0x61, 0x61, 0x00, 0x62}},
        {0x61, 0x62, 4, false, {0x61, 0x61, 0x00, 0x61}},
    };
    for (const Case& c : cases)
    {
        ByteBuffer buffer(data, 4);
        buffer.replace(c.key, c.replacement, c.start, c.first);
        EXPECT_EQ(bytesOf(buffer), c.expected) << int(c.key) << " from " << c.start;
    }
}

TEST(ByteBufferTest, CloneStartsWithBothCursorsAtZero)
{
    ByteBuffer buffer;
    buffer.putInt(1);
    buffer.putInt(2);
    std::unique_ptr<ByteBuffer> copy(buffer.clone());
    EXPECT_TRUE(copy->equals(buffer));
    // The write cursor of the clone is at 0, so this overwrites its first int and the size stays
    // 8. The original keeps its 1, as the two do not share memory.
    copy->putInt(9);
    EXPECT_EQ(copy->size(), 8u);
    EXPECT_EQ(copy->getInt(0), 9u);
    EXPECT_EQ(buffer.getInt(0), 1u);
    // Equality looks at the contents, so two empty buffers with different capacities are equal.
    EXPECT_TRUE(ByteBuffer().equals(ByteBuffer(16)));
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.getWritePos(), 0u);
}

TEST(ByteBufferTest, PrintsNameAndLength)
{
    ByteBuffer buffer;
    buffer.setName("b");
    buffer.put(0x41);
    testing::internal::CaptureStdout();
    buffer.printAH();
    buffer.printPosition();
    // Printing the bytes does not consume them: the read position is still 0 afterwards.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ByteBuffer b Length: 1. ASCII & Hex Print\n0x41 \nA \n"
              "ByteBuffer b Length: 1 Read Pos: 0. Write Pos: 1\n");
}

} // namespace
} // namespace qeloce
