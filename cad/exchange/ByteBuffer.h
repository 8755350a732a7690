#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qeloce
{

/// A growable little-endian byte array with independent read and write
/// cursors, in which the binary writers assemble their output. Reads past the
/// end give 0; indexed writes past the end are ignored.
class ByteBuffer
{
public:
    explicit ByteBuffer(uint32_t capacity = 4096);
    /// Copies count bytes of source (none: an empty buffer with that capacity).
    ByteBuffer(const uint8_t* source, uint32_t count);
    virtual ~ByteBuffer() = default;

    void clear();
    /// New bytes are zero; both cursors go back to 0.
    void resize(uint32_t size);
    void reserve(uint32_t capacity);
    uint32_t size() const { return static_cast<uint32_t>(_bytes.size()); }
    uint32_t capacity() const { return static_cast<uint32_t>(_bytes.capacity()); }
    uint32_t bytesRemaining() const { return size() - _readPos; }
    uint32_t getReadPos() const { return _readPos; }
    uint32_t getWritePos() const { return _writePos; }
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(_bytes.data()); }
    /// Hands every byte over as a text string without copying them and leaves
    /// the buffer empty, both cursors at 0.
    std::string takeBytes();
    /// A copy of the bytes with both cursors at 0, owned by the caller.
    ByteBuffer* clone() const;
    bool equals(const ByteBuffer& other) const { return _bytes == other._bytes; }
    void setName(const std::string& name) { _name = name; }
    std::string getName() const { return _name; }

    // Cursor writes: the size grows to cover the value.
    void put(uint8_t value) { putValue(value); }
    void putChar(int8_t value) { putValue(value); }
    void putShort(uint16_t value) { putValue(value); }
    void putInt(uint32_t value) { putValue(value); }
    void putFloat(float value) { putValue(value); }
    void putLong(uint64_t value) { putValue(value); }
    void putDouble(double value) { putValue(value); }
    void putBytes(const uint8_t* bytes, uint32_t len);
    /// Moves the write cursor to index first (which may leave a zero gap).
    void putBytes(const uint8_t* bytes, uint32_t len, uint32_t index);
    void put(const ByteBuffer& source);

    // Indexed writes: only within the current size; the write cursor follows.
    void put(uint8_t value, uint32_t index) { putValueAt(value, index); }
    void putChar(int8_t value, uint32_t index) { putValueAt(value, index); }
    void putShort(uint16_t value, uint32_t index) { putValueAt(value, index); }
    void putInt(uint32_t value, uint32_t index) { putValueAt(value, index); }
    void putFloat(float value, uint32_t index) { putValueAt(value, index); }
    void putLong(uint64_t value, uint32_t index) { putValueAt(value, index); }
    void putDouble(double value, uint32_t index) { putValueAt(value, index); }

    // Cursor reads: 0 past the end; the read cursor advances either way.
    uint8_t get() { return getValue<uint8_t>(); }
    int8_t getChar() { return getValue<int8_t>(); }
    uint16_t getShort() { return getValue<uint16_t>(); }
    uint32_t getInt() { return getValue<uint32_t>(); }
    float getFloat() { return getValue<float>(); }
    uint64_t getLong() { return getValue<uint64_t>(); }
    double getDouble() { return getValue<double>(); }
    uint8_t peek() const { return _readPos < size() ? static_cast<uint8_t>(_bytes[_readPos]) : 0; }
    void getBytes(uint8_t* destination, uint32_t len);

    // Indexed reads: 0 past the end; no cursor moves.
    uint8_t get(uint32_t index) const { return getValueAt<uint8_t>(index); }
    int8_t getChar(uint32_t index) const { return getValueAt<int8_t>(index); }
    uint16_t getShort(uint32_t index) const { return getValueAt<uint16_t>(index); }
    uint32_t getInt(uint32_t index) const { return getValueAt<uint32_t>(index); }
    float getFloat(uint32_t index) const { return getValueAt<float>(index); }
    uint64_t getLong(uint32_t index) const { return getValueAt<uint64_t>(index); }
    double getDouble(uint32_t index) const { return getValueAt<double>(index); }

    /// Replaces key bytes from start on; a key other than 0 stops at the first zero byte.
    void replace(uint8_t key, uint8_t replacement, uint32_t start, bool firstOccurrenceOnly);

    void printInfo() const;
    void printHex() const;
    void printAscii() const;
    void printAH() const;
    void printPosition() const;

private:
    template <class T> void putValue(T value);
    template <class T> void putValueAt(T value, uint32_t index);
    template <class T> T getValue();
    template <class T> T getValueAt(uint32_t index) const;
    /// Grows the size (zero-filled) so that end bytes exist, doubling the capacity when needed.
    void ensureSize(uint64_t end);
    void printHeader(const char* tail) const;

    uint32_t _readPos = 0;
    uint32_t _writePos = 0;
    /// Held in a text string so that a finished document can be handed over without a copy.
    std::string _bytes;
    std::string _name;
};

} // namespace qeloce
