#pragma once
// The audio library's data sources and decoders. A decoder turns one encoded
// stream (WAV, Ogg Vorbis, MP3 or raw PCM) into 16- or 8-bit PCM that the
// library queues into OpenAL buffers. Decoders are reference-counted; a
// decoder holds one reference of its data source.
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

namespace AudioLib
{
class RefCounted
{
public:
    void grab() { ++m_refs; }
    /// Drops one reference; deletes the object at zero and returns true then.
    bool drop()
    {
        if (--m_refs == 0)
        {
            delete this;
            return true;
        }
        return false;
    }
    int getReferenceCount() const { return m_refs; }

protected:
    virtual ~RefCounted() = default;

private:
    std::atomic<int> m_refs{1};
};

/// Encoded bytes with a read position.
class IDataSource : public RefCounted
{
public:
    virtual bool isValid() = 0;
    virtual int getCurrentPosition() = 0;
    virtual int getSize() = 0;
    /// Bytes copied into output, at most size.
    virtual int read(void* output, int size) = 0;
    /// Moves the position; false (position unchanged) when outside the data.
    virtual bool seek(int amount, bool relative) = 0;
};

/// A data source over a private copy of bytes in memory.
class MemorySource : public IDataSource
{
public:
    MemorySource(const void* data, size_t length);
    /// The whole regular file behind a descriptor (not taken over; it is read from its
    /// current position), of less than 2 GB; empty for anything else.
    static std::vector<char> ReadDescriptor(int fd);
    bool isValid() override { return !m_data.empty(); }
    int getCurrentPosition() override { return m_pos; }
    int getSize() override { return (int)m_data.size(); }
    int read(void* output, int size) override;
    bool seek(int amount, bool relative) override;

private:
    std::vector<char> m_data;
    int m_pos = 0;
};

/// A data source that reads a file on disk as it plays, through a descriptor its opener
/// resolved (the engine's path resolver: the name is never looked up again).
class FileSource : public IDataSource
{
public:
    /// Takes over the descriptor (closed with the source); only a regular file of less than
    /// 2 GB makes a valid source.
    explicit FileSource(int fd);
    ~FileSource() override;
    bool isValid() override { return m_file != nullptr; }
    int getCurrentPosition() override { return m_pos; }
    int getSize() override { return m_size; }
    int read(void* output, int size) override;
    bool seek(int amount, bool relative) override;

private:
    FILE* m_file = nullptr;
    int m_size = 0;
    int m_pos = 0;
};

/// The decoder interface every format implements.
class IAudioDecoder : public RefCounted
{
public:
    explicit IAudioDecoder(IDataSource* stream) : m_stream(stream)
    {
        if (m_stream)
            m_stream->grab();
    }
    /// Format as KelmAudioFormats (0..3); 0 for an invalid stream.
    virtual int getFormat() = 0;
    virtual int getFrequency() = 0;
    virtual bool isSeekingSupported() = 0;
    virtual bool isValid() = 0;
    /// Bytes of PCM copied; 0 at the end, -1 on a decoding error.
    virtual int readAudioData(void* output, int amount) = 0;
    /// Moves to a position in bytes of the encoded stream.
    virtual bool setPosition(int position, bool relative) = 0;
    virtual bool seek(float seconds, bool relative) = 0;
    virtual float getTotalTime() = 0;
    virtual int getTotalSize() = 0;
    virtual int getCompressedSize() = 0;
    virtual float getCurrentTime() = 0;
    virtual int getCurrentPosition() = 0;
    virtual int getCurrentCompressedPosition() = 0;
    virtual const char* getType() const = 0;

protected:
    ~IAudioDecoder() override
    {
        if (m_stream)
            m_stream->drop();
    }
    IDataSource* m_stream;
};

class IAudioDecoderFactory
{
public:
    virtual ~IAudioDecoderFactory() = default;
    /// A new decoder over the stream (one reference owned by the caller).
    virtual IAudioDecoder* CreateAudioDecoder(IDataSource* stream) = 0;
};

/// Bytes of one sample frame of a format (KelmAudioFormats).
inline int FrameBytes(int format) { return ((format == 1 || format == 3) ? 2 : 1) * (format > 1 ? 2 : 1); }

/// Bytes of PCM per second for a format and a frequency.
inline int BytesPerSecond(int format, int frequency) { return frequency * FrameBytes(format); }

/// The OpenAL buffer format of a format (KelmAudioFormats).
int ToALFormat(int format);
} // namespace AudioLib
