/*
 * Keeps all bytes in one string and moves two separate cursors over it. Cursor writes go through
 * putValue or putBytes, which append when the write cursor stands at the end and otherwise let
 * ensureSize grow the string before copying over it. Indexed writes patch existing bytes and take
 * the write cursor with them, so the order of cursor and indexed writes matters. Reads check the
 * range in getValueAt and leave the bytes alone.
 */
#include "cad/exchange/ByteBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace qeloce
{

ByteBuffer::ByteBuffer(uint32_t capacity) { _bytes.reserve(capacity); }

ByteBuffer::ByteBuffer(const uint8_t* source, uint32_t count)
{
    _bytes.reserve(count);
    // Goes through the write cursor, which therefore ends at count, so later cursor writes append.
    if (source)
        putBytes(source, count);
}

void ByteBuffer::clear()
{
    _readPos = _writePos = 0;
    _bytes.clear();
}

std::string ByteBuffer::takeBytes()
{
    std::string bytes = std::move(_bytes);
    // A moved-from string is valid but its content is unspecified; the clear makes it surely
    // empty.
    _bytes.clear();
    _readPos = _writePos = 0;
    return bytes;
}

void ByteBuffer::resize(uint32_t newSize)
{
    _bytes.resize(newSize, 0);
    _readPos = _writePos = 0;
}

void ByteBuffer::reserve(uint32_t newCapacity) { _bytes.reserve(newCapacity); }

ByteBuffer* ByteBuffer::clone() const
{
    auto* copy = new ByteBuffer(size());
    // Only the bytes are assigned, so the copy's write cursor is 0 and its first cursor write
    // overwrites the start instead of appending.
    copy->_bytes = _bytes;
    return copy;
}

void ByteBuffer::ensureSize(uint64_t end)
{
    // The end is 64 bits wide, so a cursor near the 32-bit limit plus a length cannot wrap to a
    // small number here.
    if (end <= _bytes.size())
        return;
    // Doubling keeps many small writes cheap. With a capacity of 4096, an end of 4100 asks for
    // 8192 and an end of 10000 asks for 10000.
    if (end > _bytes.capacity())
        _bytes.reserve(static_cast<size_t>(std::max<uint64_t>(end, 2ull * _bytes.capacity())));
    _bytes.resize(static_cast<size_t>(end), 0);
}

template <class T> void ByteBuffer::putValue(T value)
{
    if (_writePos == _bytes.size() && _bytes.size() + sizeof(T) <= _bytes.capacity())
    {
        // Appending within the reserved storage: the common case of the writers.
        _bytes.append(reinterpret_cast<const char*>(&value), sizeof(T));
        _writePos += sizeof(T);
        return;
    }
    ensureSize(uint64_t(_writePos) + sizeof(T));
    // The bytes are copied in host order, which gives the little-endian layout on a little-endian
    // machine.
    std::memcpy(&_bytes[_writePos], &value, sizeof(T));
    _writePos += sizeof(T);
}

template <class T> void ByteBuffer::putValueAt(T value, uint32_t index)
{
    // The whole value must fit: an int at index 2 of a 4-byte buffer is dropped, and the write
    // cursor stays where it was.
    if (uint64_t(index) + sizeof(T) > _bytes.size())
        return;
    std::memcpy(&_bytes[index], &value, sizeof(T));
    // After patching an int at index 0 of a 100-byte buffer the cursor is 4, so the next cursor
    // write overwrites byte 4 and does not append.
    _writePos = index + sizeof(T);
}

template <class T> T ByteBuffer::getValue()
{
    T value = getValueAt<T>(_readPos);
    _readPos += sizeof(T);
    return value;
}

template <class T> T ByteBuffer::getValueAt(uint32_t index) const
{
    T value{};
    // A value that is only partly inside gives 0, not its existing bytes: getInt on 3 bytes
    // returns 0.
    if (uint64_t(index) + sizeof(T) <= _bytes.size())
        std::memcpy(&value, _bytes.data() + index, sizeof(T));
    return value;
}

// The typed accessors of the header use these widths.
#define KELM_BYTEBUFFER_WIDTH(T)                                                                                     \
    template void ByteBuffer::putValue<T>(T);                                                                        \
    template void ByteBuffer::putValueAt<T>(T, uint32_t);                                                            \
    template T ByteBuffer::getValue<T>();                                                                            \
    template T ByteBuffer::getValueAt<T>(uint32_t) const;
// The header's inline accessors call these templates from other source files, where the bodies are
// not visible. An accessor with a new value type needs its own line here, or it fails to link.
KELM_BYTEBUFFER_WIDTH(uint8_t)
KELM_BYTEBUFFER_WIDTH(int8_t)
KELM_BYTEBUFFER_WIDTH(uint16_t)
KELM_BYTEBUFFER_WIDTH(uint32_t)
KELM_BYTEBUFFER_WIDTH(float)
KELM_BYTEBUFFER_WIDTH(uint64_t)
KELM_BYTEBUFFER_WIDTH(double)
#undef KELM_BYTEBUFFER_WIDTH

void ByteBuffer::putBytes(const uint8_t* bytes, uint32_t len)
{
    // With no length the pointer is not touched and the size stays, even if the cursor lies beyond
    // the end.
    if (len == 0)
        return;
    // The bytes must not point into this buffer, since growing may move the storage; put(const
    // ByteBuffer&) makes its copy for that reason.
    if (_writePos == _bytes.size())
    {
        // Appending at the end: no zero fill first. The capacity still doubles.
        if (_bytes.size() + len > _bytes.capacity())
            _bytes.reserve(static_cast<size_t>(std::max<uint64_t>(_bytes.size() + len, 2ull * _bytes.capacity())));
        _bytes.append(reinterpret_cast<const char*>(bytes), len);
        _writePos += len;
        return;
    }
    ensureSize(uint64_t(_writePos) + len);
    std::memcpy(&_bytes[_writePos], bytes, len);
    _writePos += len;
}

void ByteBuffer::putBytes(const uint8_t* bytes, uint32_t len, uint32_t index)
{
    // On a 4-byte buffer, 2 bytes at index 10 give a size of 12 with bytes 4 to 9 zero.
    _writePos = index;
    putBytes(bytes, len);
}

void ByteBuffer::put(const ByteBuffer& source)
{
    // A copy first: the source may be this buffer.
    const std::string bytes = source._bytes;
    putBytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
}

void ByteBuffer::getBytes(uint8_t* destination, uint32_t len)
{
    for (uint32_t i = 0; i < len; ++i)
        destination[i] = get();
}

void ByteBuffer::replace(uint8_t key, uint8_t replacement, uint32_t start, bool firstOccurrenceOnly)
{
    for (uint32_t i = start; i < size(); ++i)
    {
        // The byte is tested as it was before replacement, so writing zeros does not end the scan.
        // Replacing 5 by 9 in 5 7 0 5 gives 9 7 0 5.
        const auto byte = static_cast<uint8_t>(_bytes[i]);
        if (byte == key)
        {
            _bytes[i] = static_cast<char>(replacement);
            if (firstOccurrenceOnly)
                return;
        }
        else if (key != 0 && byte == 0)
            return;
    }
}

void ByteBuffer::printHeader(const char* tail) const
{
    std::printf("ByteBuffer %s Length: %u%s\n", _name.c_str(), size(), tail);
}

void ByteBuffer::printInfo() const
{
    printHeader(". Info Print");
    std::fflush(stdout);
}

void ByteBuffer::printHex() const
{
    printHeader(". Hex Print");
    // The cast to uint8_t comes first because char may be signed, and 0xff would then print as
    // 0xffffffff.
    for (const char c : _bytes)
        std::printf("0x%02x ", static_cast<unsigned>(static_cast<uint8_t>(c)));
    std::printf("\n");
    std::fflush(stdout);
}

void ByteBuffer::printAscii() const
{
    printHeader(". ASCII Print");
    for (const char c : _bytes)
        std::printf("%c ", c);
    std::printf("\n");
    std::fflush(stdout);
}

void ByteBuffer::printAH() const
{
    printHeader(". ASCII & Hex Print");
    for (const char c : _bytes)
        std::printf("0x%02x ", static_cast<unsigned>(static_cast<uint8_t>(c)));
    std::printf("\n");
    for (const char c : _bytes)
        std::printf("%c ", c);
    std::printf("\n");
    std::fflush(stdout);
}

void ByteBuffer::printPosition() const
{
    std::printf("ByteBuffer %s Length: %u Read Pos: %u. Write Pos: %u\n", _name.c_str(), size(), _readPos, _writePos);
    std::fflush(stdout);
}

} // namespace qeloce
