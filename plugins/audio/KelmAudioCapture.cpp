/*
 * Wraps the audio library's capture object behind the engine's capture interface and saves
 * finished recordings as WAVE or Ogg Vorbis. Most calls go straight to the library; what is added
 * is the choice of a first format, a flag that pairs each start with a stop, and the two file
 * writers. A save stops the capture, settles name, encoder and target file, and only then takes
 * the samples and hands them to one writer. Names of devices are returned through one string per
 * thread, so a caller has to copy a name before asking for another.
 */
#include "plugins/audio/KelmAudioCapture.h"
#include "io/ReplacingFile.h"

#include "audio/AudioPaths.h"
#include "plugins/audiolib/AudioCapture.h"
#include "plugins/audiolib/AudioLogger.h"

#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace KelmEngine
{
namespace
{
// Keeps the characters alive that getAvailableDeviceName and getDefaultDeviceName return. Both
// write to it, so a pointer from one is stale after the next call of either on the same thread;
// other threads have their own string.
thread_local std::string t_captureDeviceName;

// Writes the low byte first whatever the byte order of the machine, as RIFF wants it: 0x1234
// becomes 34 12.
void Put16(unsigned char* p, uint16_t v)
{
    p[0] = (unsigned char)v;
    p[1] = (unsigned char)(v >> 8);
}
void Put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = (unsigned char)(v >> (8 * i));
}

// Writes a 44-byte header and the samples, then goes back to fill in the RIFF size. Returns the
// length of the whole file, header included, or 0 when a write comes up short. sampleSize has to
// be the bytes of one frame over all channels, since it goes into the header as the block
// alignment.
int WriteWave(FILE* file, const std::vector<char>& pcm, int format, unsigned int frequency, unsigned int sampleSize)
{
    unsigned char h[44];
    std::memcpy(h, "RIFF", 4);
    // Holds the place of the RIFF size, which is filled in once the file's length is known.
    Put32(h + 4, 0xFFFFFFFFu);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    // A PCM format chunk is 16 bytes long, and the tag 1 below stands for uncompressed PCM.
    Put32(h + 16, 16);
    Put16(h + 20, 1);
    Put16(h + 22, (uint16_t)AudioFormatChannels(format));
    Put32(h + 24, frequency);
    // Bytes per second: 44100 Hz in 16-bit stereo has 4 bytes a frame, which gives 176400.
    Put32(h + 28, frequency * sampleSize);
    Put16(h + 32, (uint16_t)sampleSize);
    Put16(h + 34, (uint16_t)AudioFormatBits(format));
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, (uint32_t)pcm.size());
    if (std::fwrite(h, 1, 44, file) != 44 || std::fwrite(pcm.data(), 1, pcm.size(), file) != pcm.size())
        return 0;
    // Taken before the seek, because the position then equals the file's length and is also the
    // result.
    const long length = std::ftell(file);
    if (length > 0 && std::fseek(file, 4, SEEK_SET) == 0)
    {
        unsigned char riff[4];
        // The RIFF size leaves out the 8 bytes of the tag and of the size itself: 1000 bytes of
        // samples make a file of 1044 bytes and a RIFF size of 1036.
        Put32(riff, (uint32_t)(length - 8));
        std::fwrite(riff, 1, 4, file);
    }
    return length > 0 ? (int)length : 0;
}

/// A Vorbis encoder from set-up to the last page.
struct OggEncoder
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // Set only when every libvorbis object has been set up; the destructor and saveToFile go by
    // it.
    bool ready = false;

    // Sets the objects up in the order they depend on each other: the analysis state needs the
    // info, the block needs the state. When libvorbis refuses the channels, rate or quality, only
    // info has been initialised and ready stays false.
    OggEncoder(int channels, unsigned int frequency, float quality)
    {
        vorbis_info_init(&info);
        if (vorbis_encode_init_vbr(&info, channels, (long)frequency, quality) != 0)
            return;
        vorbis_comment_init(&comment);
        vorbis_comment_add_tag(&comment, "ENCODER", "QEL/KelmEngine KelmAudioCapture");
        vorbis_analysis_init(&dsp, &info);
        vorbis_block_init(&dsp, &block);
        std::srand((unsigned)std::time(nullptr));
        // The number is the serial of the logical Ogg stream, which tells streams apart when files
        // are joined.
        ogg_stream_init(&stream, std::rand());
        ready = true;
    }
    // Clears in the reverse order of the set-up. The info goes last because the analysis state
    // refers to it, and it is cleared even after a failed set-up, since it was initialised before
    // the refusal.
    ~OggEncoder()
    {
        if (ready)
        {
            ogg_stream_clear(&stream);
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
            vorbis_comment_clear(&comment);
        }
        vorbis_info_clear(&info);
    }

    // Returns the bytes written, or -1 when header or body could not be written in full.
    static long WritePage(FILE* file, const ogg_page& page)
    {
        if (std::fwrite(page.header, 1, (size_t)page.header_len, file) != (size_t)page.header_len ||
            std::fwrite(page.body, 1, (size_t)page.body_len, file) != (size_t)page.body_len)
            return -1;
        return page.header_len + page.body_len;
    }

    // Writes the three Vorbis headers, which a decoder expects in this order before any audio. Has
    // to run once, before the first Drain.
    long WriteHeaders(FILE* file)
    {
        ogg_packet header, headerComment, headerCode;
        vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
        ogg_stream_packetin(&stream, &header);
        ogg_stream_packetin(&stream, &headerComment);
        ogg_stream_packetin(&stream, &headerCode);
        long total = 0;
        ogg_page page;
        // Flushing forces out pages that are not full yet, so the first audio packet starts on a
        // page of its own, as Ogg Vorbis requires.
        while (ogg_stream_flush(&stream, &page) != 0)
        {
            const long n = WritePage(file, page);
            if (n < 0)
                return -1;
            total += n;
        }
        return total;
    }

    /// Encodes what analysis holds and writes the finished pages.
    long Drain(FILE* file)
    {
        long total = 0;
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            // No packet is asked for here because the bitrate management takes the block; the
            // finished packets come out of the flush below.
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet))
            {
                ogg_stream_packetin(&stream, &packet);
                // Gives out a page only once enough data has gathered, so packets may stay in the
                // stream until a later call. The packet that ends the stream brings out the rest.
                while (ogg_stream_pageout(&stream, &page) != 0)
                {
                    const long n = WritePage(file, page);
                    if (n < 0)
                        return -1;
                    total += n;
                    if (ogg_page_eos(&page))
                        return total;
                }
            }
        }
        return total;
    }
};

/// Encodes the recording in chunks of 1024 sample frames. 16-bit samples are
/// read as signed little-endian; 8-bit ones are unsigned around 128.
long EncodeOgg(OggEncoder& enc, FILE* file, const std::vector<char>& pcm, int format)
{
    // Headers count towards the total, so the result is the size of the whole Ogg file.
    long total = enc.WriteHeaders(file);
    if (total < 0)
        return -1;
    const int channels = AudioFormatChannels(format);
    const int bytesPerSample = AudioFormatBits(format) / 8;
    // In 16-bit stereo a chunk is 1024 * 2 * 2 = 4096 bytes. A recording of 10000 bytes then goes
    // in as 1024, 1024 and 452 frames, followed by an empty round that ends the stream.
    const size_t chunkBytes = 1024u * channels * bytesPerSample;
    const unsigned char* bytes = (const unsigned char*)pcm.data();
    size_t offset = 0;
    for (;;)
    {
        const size_t n = std::min(chunkBytes, pcm.size() - offset);
        // Rounds down to whole frames. Bytes at the end that do not fill a frame give 0 frames,
        // which ends the loop and leaves them out.
        const int frames = (int)(n / (channels * bytesPerSample));
        // Telling libvorbis that 0 frames were written marks the end of the stream; the Drain
        // below then writes what is still held back.
        if (frames == 0)
            vorbis_analysis_wrote(&enc.dsp, 0);
        else
        {
            float** buffer = vorbis_analysis_buffer(&enc.dsp, frames);
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                {
                    const unsigned char* s = bytes + offset + ((size_t)i * channels + c) * bytesPerSample;
                    // Scales both widths to -1 up to just below 1. The bytes 00 80 give -32768 and
                    // so -1.0; an 8-bit 128 is silence and 255 gives about 0.992.
                    buffer[c][i] = bytesPerSample == 2 ? (float)(int16_t)(s[0] | (s[1] << 8)) / 32768.f
                                                       : ((float)s[0] - 128.f) / 128.f;
                }
            vorbis_analysis_wrote(&enc.dsp, frames);
        }
        const long written = enc.Drain(file);
        if (written < 0)
            return -1;
        total += written;
        if (frames == 0)
            return total;
        offset += (size_t)frames * channels * bytesPerSample;
    }
}
} // namespace

// Goes through all four formats at one frequency before trying the next, so 16000 Hz in 8-bit
// stereo is preferred to 22050 Hz in 16-bit mono. The first combination the library accepts ends
// the search; when all 24 are refused the object still exists, and isReady passes on the library's
// state.
CKelmAudioCapture::CKelmAudioCapture() : m_capture(new AudioLib::AudioCapture())
{
    static const unsigned int kFrequencies[] = {16000, 22050, 48000, 44100, 32000, 8000};
    static const KelmAudioFormats kFormats[] = {EAF_16BIT_MONO, EAF_16BIT_STEREO, EAF_8BIT_MONO, EAF_8BIT_STEREO};
    for (unsigned int frequency : kFrequencies)
        for (KelmAudioFormats format : kFormats)
            if (m_capture->initialize("", frequency, format, 8192))
                return;
}

// Ends a running capture before the device is shut down. Defined here because the header only
// declares AudioCapture, and the unique_ptr needs the full type to delete it.
CKelmAudioCapture::~CKelmAudioCapture()
{
    if (m_capturing)
    {
        m_capturing = false;
        m_capture->stopCapture();
    }
    m_capture->shutdown();
}

bool CKelmAudioCapture::initialize(const char* deviceName, unsigned int frequency, KelmAudioFormats format,
                                   unsigned int internalBufferSize)
{
    return m_capture->initialize(deviceName ? deviceName : "", frequency, format, internalBufferSize);
}
bool CKelmAudioCapture::isReady() { return m_capture->isReady(); }
void CKelmAudioCapture::updateCaptureBuffer(bool force) { m_capture->updateCaptureBuffer(force); }
void CKelmAudioCapture::shutdown() { m_capture->shutdown(); }
bool CKelmAudioCapture::isUpdateThreadRunning() { return m_capture->isUpdateThreadRunning(); }
const char* CKelmAudioCapture::getDeviceName() { return m_capture->getDeviceName(); }
unsigned int CKelmAudioCapture::getFrequency() { return m_capture->getFrequency(); }
KelmAudioFormats CKelmAudioCapture::getFormat() { return (KelmAudioFormats)m_capture->getFormat(); }
unsigned int CKelmAudioCapture::getInternalBufferSize() { return m_capture->getInternalBufferSize(); }
unsigned int CKelmAudioCapture::getSampleSize() { return m_capture->getSampleSize(); }
bool CKelmAudioCapture::setDevice(const char* deviceName) { return m_capture->setDevice(deviceName); }
bool CKelmAudioCapture::setFrequency(unsigned int frequency) { return m_capture->setFrequency(frequency); }
bool CKelmAudioCapture::setFormat(KelmAudioFormats format) { return m_capture->setFormat(format); }
bool CKelmAudioCapture::setInternalBufferSize(unsigned int size) { return m_capture->setInternalBufferSize(size); }

// A capture that is still running is stopped first, so each start the library sees follows a stop
// of the one before.
bool CKelmAudioCapture::beginCapture()
{
    if (m_capturing)
        stopCapture();
    m_capturing = true;
    return m_capture->beginCapture();
}

// Does nothing unless a capture was begun, so beginCapture and saveToFile may call it at any time.
void CKelmAudioCapture::stopCapture()
{
    if (!m_capturing)
        return;
    m_capturing = false;
    m_capture->stopCapture();
}

unsigned int CKelmAudioCapture::getCapturedAudio(void* outputBuffer, unsigned int outputBufferSize)
{
    return m_capture->getCapturedAudio(outputBuffer, outputBufferSize);
}

// Returns null when nothing was recorded. Otherwise the struct and its bytes are new allocations
// to which no pointer is kept here, so they belong to the caller.
KelmAudioCaptureBuffer* CKelmAudioCapture::getCapturedAudioBuffer()
{
    std::vector<char> bytes = m_capture->getCapturedAudioBuffer();
    if (bytes.empty())
        return nullptr;
    KelmAudioCaptureBuffer* buffer = new KelmAudioCaptureBuffer();
    buffer->length = bytes.size();
    buffer->data = new char[bytes.size()];
    std::memcpy(buffer->data, bytes.data(), bytes.size());
    return buffer;
}

unsigned int CKelmAudioCapture::getCurrentCapturedAudioSize() { return m_capture->getCurrentCapturedAudioSize(); }

// An index past the end gives an empty string, not null. The devices are listed anew on each call,
// so an index is only good while the set of devices stays the same.
const char* CKelmAudioCapture::getAvailableDeviceName(unsigned int index)
{
    const std::vector<std::string> names = AudioLib::ListCaptureDevices();
    t_captureDeviceName = index < names.size() ? names[index] : std::string();
    return t_captureDeviceName.c_str();
}

unsigned int CKelmAudioCapture::getAvailableDeviceCount() { return (unsigned int)AudioLib::ListCaptureDevices().size(); }

const char* CKelmAudioCapture::getDefaultDeviceName()
{
    t_captureDeviceName = AudioLib::DefaultCaptureDevice();
    return t_captureDeviceName.c_str();
}

// Returns the size of the file written, or 0 when nothing was recorded, the save was refused or it
// failed. quality matters only for Ogg.
int CKelmAudioCapture::saveToFile(const char* filename, float quality)
{
    // Stops first, so the recording no longer grows while it is checked and written.
    stopCapture();
    if (getCurrentCapturedAudioSize() == 0)
        return 0;
    AudioLib::Logger& log = AudioLib::Logger::Get();
    log.logInfo("CKelmAudioCapture", "default recording device: %s", getDefaultDeviceName());
    const unsigned int deviceCount = getAvailableDeviceCount();
    for (unsigned int i = 0; i < deviceCount; ++i)
        log.logInfo("CKelmAudioCapture", "%d: %s", (int)i, getAvailableDeviceName(i));

    // Everything that can refuse the save runs before the recording is taken.
    const std::string name = filename ? filename : "";
    // Needs at least one character before the extension: "a.wav" passes, ".wav" alone does not.
    // The comparison is case-sensitive, so "a.WAV" is refused as well.
    const std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
    const bool wave = ext == ".wav";
    if (!wave && ext != ".ogg")
    {
        log.logError("CKelmAudioCapture", "unknown file extension: %s", name.c_str());
        return 0;
    }
    const int format = m_capture->getFormat();
    const unsigned int frequency = m_capture->getFrequency();
    std::unique_ptr<OggEncoder> encoder;
    if (!wave)
    {
        // Set up before the file is opened, so settings libvorbis refuses touch neither the target
        // nor the recording.
        encoder.reset(new OggEncoder(AudioFormatChannels(format), frequency, quality));
        if (!encoder->ready)
            return 0;
    }
    // written beside the target and moved over it once whole: a recording that cannot
    // be written keeps the old file (the file layer logs why)
    const std::string path = ResolveWritableAudioFile(name);
    CReplacingFile out;
    if (path.empty() || !out.Open(path, false))
    {
        log.logWarning("KelmAudioCapture", "can not open %s file for writing", name.c_str());
        return 0;
    }

    // From here the samples are out of the library's hands, which is why the target had to be open
    // already.
    const std::vector<char> pcm = m_capture->getCapturedAudioBuffer();
    const int written = wave ? WriteWave(out.GetFile(), pcm, format, frequency, m_capture->getSampleSize())
                             : (int)std::max<long>(EncodeOgg(*encoder, out.GetFile(), pcm, format), 0);
    // The size counts only once the new file has taken the target's place. An encoder error, -1,
    // has been turned into 0 above.
    return out.Commit() ? written : 0;
}
} // namespace KelmEngine
