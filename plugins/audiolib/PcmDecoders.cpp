/*
 * Delivers PCM from WAVE files, headerless PCM and Ogg Vorbis. For the first two, the constructor
 * only determines the format and the byte span; the shared base then reads and seeks by arithmetic
 * on m_pos, which counts from the start of that span. Vorbis is instead forwarded to vorbisfile,
 * which pulls compressed bytes through the callbacks defined here. A constructor signals failure
 * by leaving m_valid false, and reading and seeking test it first.
 */
#include "plugins/audiolib/PcmDecoders.h"

#include "math/NumberCast.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace AudioLib
{
namespace
{
// The top byte is widened to unsigned before the shift, as it could otherwise reach the sign bit
// of an int. Bytes 44 AC 00 00 (hex) give 68 + 172 * 256 = 44100.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }
uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | (p[1] << 8)); }
} // namespace

int PcmSpanDecoder::readAudioData(void* output, int amount)
{
    if (!m_valid || amount <= 0)
        return 0;
    // Limiting the read to the span keeps chunks stored after the samples from being played as
    // sound.
    const int n = std::min(amount, m_dataSize - m_pos);
    // Seeking before each read means that m_pos alone decides what is read, wherever the stream
    // was left.
    if (n <= 0 || !m_stream->seek(m_dataOffset + m_pos, false))
        return 0;
    const int got = m_stream->read(output, n);
    m_pos += got;
    return got;
}

bool PcmSpanDecoder::setPosition(int position, bool relative)
{
    if (!m_valid)
        return false;
    // Added in 64 bits so that a large relative step cannot overflow before the clamp.
    long long target = relative ? (long long)m_pos + position : position;
    const int block = FrameBytes(m_format);
    target = std::clamp<long long>(target, 0, m_dataSize);
    // Round down to a whole sample frame, or channels and sample bytes would be swapped from here
    // on: with 4-byte frames, 1003 becomes 1000.
    m_pos = (int)(target - target % block);
    return true;
}

bool PcmSpanDecoder::seek(float seconds, bool relative)
{
    if (!m_valid)
        return false;
    // The byte offset may fall inside a sample frame; setPosition aligns and clamps it.
    return setPosition(KelmEngine::SaturatingCast<int>(seconds * (float)BytesPerSecond(m_format, m_frequency)), relative);
}

float PcmSpanDecoder::getTotalTime()
{
    return m_valid ? (float)m_dataSize / (float)BytesPerSecond(m_format, m_frequency) : 0.f;
}

float PcmSpanDecoder::getCurrentTime()
{
    return m_valid ? (float)m_pos / (float)BytesPerSecond(m_format, m_frequency) : 0.f;
}

WaveDecoder::WaveDecoder(IDataSource* stream) : PcmSpanDecoder(stream)
{
    if (!m_stream || !m_stream->isValid())
        return;
    const int size = m_stream->getSize();
    uint8_t head[12];
    m_stream->seek(0, false);
    if (m_stream->read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return;
    bool haveFormat = false;
    int channels = 0, bits = 0;
    // 64 bits, because a chunk length can be close to 4 GB and would wrap an int when added.
    long long pos = 12;
    // Walk the chunks; every size is checked against the bytes present.
    while (pos + 8 <= size)
    {
        uint8_t chunk[8];
        if (!m_stream->seek((int)pos, false) || m_stream->read(chunk, 8) != 8)
            return;
        const uint32_t length = Le32(chunk + 4);
        const long long body = pos + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            uint8_t fmt[16];
            // A longer format chunk is accepted; only its first 16 bytes are read, and the walk
            // skips the rest by the chunk's length.
            if (length < 16 || body + 16 > size || m_stream->read(fmt, 16) != 16)
                return;
            const int tag = Le16(fmt);
            channels = Le16(fmt + 2);
            // A rate too large for an int turns negative here and is refused by the plausibility
            // test below.
            m_frequency = (int)Le32(fmt + 4);
            bits = Le16(fmt + 14);
            if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
                !IsPlausibleRate(m_frequency))
                return;
            haveFormat = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // Without a format the block size would be 0 and the remainder below would divide by
            // zero.
            if (!haveFormat)
                return;
            const long long available = size - body;
            // A length past the end (as streamed recorders leave it) plays what is there.
            long long bytes = std::min<long long>(length, available);
            const int block = channels * bits / 8;
            // Drop an incomplete last frame: 1003 bytes of 16-bit stereo, with a block of 4,
            // become 1000.
            bytes -= bytes % block;
            if (bytes <= 0)
                return;
            // Bit 1 of the code stands for 16-bit samples and bit 0 for stereo, so 8-bit mono is 0
            // and 16-bit stereo is 3.
            m_format = (bits == 16 ? 2 : 0) + (channels == 2 ? 1 : 0);
            m_dataOffset = (int)body;
            m_dataSize = (int)bytes;
            m_valid = true;
            return;
        }
        // Chunks are padded to an even length that the length field leaves out: a chunk at 12 with
        // 5 bytes has its body at 20 and its successor at 26.
        pos = body + length + (length & 1);
    }
}

// The whole stream is samples, so m_dataOffset stays 0 and only an incomplete frame at the end is
// cut off.
RawDecoder::RawDecoder(IDataSource* stream, unsigned int frequency, int format) : PcmSpanDecoder(stream)
{
    if (!m_stream || !m_stream->isValid() || format < 0 || format > 3 || !IsPlausibleRate(frequency))
        return;
    m_format = format;
    m_frequency = (int)frequency;
    const int block = FrameBytes(format);
    m_dataSize = m_stream->getSize() - m_stream->getSize() % block;
    m_valid = m_dataSize > 0;
}

// Keeps the vorbisfile types out of the header. The open flag is separate from m_valid because a
// file that opened but was refused for its channels or rate must still be cleared.
struct OggDecoder::State
{
    OggVorbis_File file{};
    bool open = false;
    int channels = 0;
    long rate = 0;
};

namespace
{
// Follows the fread contract: the result counts items, not bytes. The test for 0 also prevents a
// division by a zero size.
size_t OggRead(void* ptr, size_t size, size_t nmemb, void* source)
{
    const size_t want = size * nmemb;
    if (want == 0 || want > 0x7fffffff)
        return 0;
    return (size_t)((IDataSource*)source)->read(ptr, (int)want) / size;
}
int OggSeek(void* source, ogg_int64_t offset, int whence)
{
    IDataSource* s = (IDataSource*)source;
    long long target = offset;
    if (whence == SEEK_CUR)
        target += s->getCurrentPosition();
    else if (whence == SEEK_END)
        target += s->getSize();
    // The end itself is allowed, since vorbisfile seeks there to learn the length; the check also
    // ensures that the offset fits the int cast.
    if (target < 0 || target > s->getSize())
        return -1;
    return s->seek((int)target, false) ? 0 : -1;
}
long OggTell(void* source) { return ((IDataSource*)source)->getCurrentPosition(); }
} // namespace

OggDecoder::OggDecoder(IDataSource* stream) : IAudioDecoder(stream), m_state(new State)
{
    if (!m_stream || !m_stream->isValid())
        return;
    m_stream->seek(0, false);
    // The null entry is the close callback: ov_clear then leaves the data source open, as
    // vorbisfile does not own it.
    ov_callbacks callbacks{OggRead, OggSeek, nullptr, OggTell};
    if (ov_open_callbacks(m_stream, &m_state->file, nullptr, 0, callbacks) != 0)
        return;
    m_state->open = true;
    const vorbis_info* info = ov_info(&m_state->file, -1);
    if (!info || (info->channels != 1 && info->channels != 2) || !IsPlausibleRate(info->rate))
        return;
    m_state->channels = info->channels;
    m_state->rate = info->rate;
    m_valid = true;
}

// Has to be defined here, where State is complete, for unique_ptr to delete it.
OggDecoder::~OggDecoder()
{
    if (m_state->open)
        ov_clear(&m_state->file);
}

int OggDecoder::getFormat() { return m_valid ? (m_state->channels == 2 ? 3 : 2) : 0; }
int OggDecoder::getFrequency() { return m_valid ? (int)m_state->rate : 0; }

int OggDecoder::readAudioData(void* output, int amount)
{
    if (!m_valid || amount <= 0)
        return 0;
    int section = 0;
    // The arguments ask for little-endian, 2-byte, signed samples, which matches format codes 2
    // and 3. One call may return less than amount; 0 is the end of the stream.
    const long got = ov_read(&m_state->file, (char*)output, amount, 0, 2, 1, &section);
    if (got < 0)
        return -1;
    return (int)got;
}

// Positions are raw compressed bytes, unlike getCurrentPosition, which reports PCM bytes; a value
// from there cannot be passed back here.
bool OggDecoder::setPosition(int position, bool relative)
{
    if (!m_valid)
        return false;
    const ogg_int64_t target = relative ? ov_raw_tell(&m_state->file) + position : position;
    return ov_raw_seek(&m_state->file, target) == 0;
}

bool OggDecoder::seek(float seconds, bool relative)
{
    if (!m_valid)
        return false;
    const double target = relative ? ov_time_tell(&m_state->file) + seconds : seconds;
    return ov_time_seek(&m_state->file, target) == 0;
}

float OggDecoder::getTotalTime() { return m_valid ? (float)ov_time_total(&m_state->file, -1) : 0.f; }
int OggDecoder::getTotalSize()
{
    // vorbisfile counts samples per channel: 44100 of them in stereo are 44100 * 2 * 2 = 176400
    // bytes. Long streams are capped at the largest int.
    return m_valid ? (int)std::min<ogg_int64_t>(ov_pcm_total(&m_state->file, -1) * m_state->channels * 2, 0x7fffffff) : 0;
}
int OggDecoder::getCompressedSize() { return m_valid ? (int)ov_raw_total(&m_state->file, -1) : 0; }
float OggDecoder::getCurrentTime() { return m_valid ? (float)ov_time_tell(&m_state->file) : 0.f; }
int OggDecoder::getCurrentPosition()
{
    return m_valid ? (int)std::min<ogg_int64_t>(ov_pcm_tell(&m_state->file) * m_state->channels * 2, 0x7fffffff) : 0;
}
int OggDecoder::getCurrentCompressedPosition() { return m_valid ? (int)ov_raw_tell(&m_state->file) : 0; }
} // namespace AudioLib
