/*
 * Supplies the decoders with encoded bytes, either from a private copy in memory or from a file
 * read as it plays. Both sources track an int position that read advances and seek sets. Input
 * they refuse leaves a source with size zero that reports itself invalid and reads nothing.
 */
#include "plugins/audiolib/AudioDecoder.h"

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace AudioLib
{
MemorySource::MemorySource(const void* data, size_t length)
{
    // Sizes beyond int cannot be addressed by the decoders' positions.
    if (data && length > 0 && length < 0x7fffffff)
        m_data.assign((const char*)data, (const char*)data + length);
}

int MemorySource::read(void* output, int size)
{
    if (size <= 0 || m_pos >= (int)m_data.size())
        return 0;
    const int n = std::min(size, (int)m_data.size() - m_pos);
    std::memcpy(output, m_data.data() + m_pos, n);
    m_pos += n;
    return n;
}

bool MemorySource::seek(int amount, bool relative)
{
    // Added as long long so that the sum cannot overflow int. The end itself is a legal target: in
    // 100 bytes, moving 10 on from 90 is accepted and the next read gives 0, while 11 is refused.
    const long long target = relative ? (long long)m_pos + amount : amount;
    if (target < 0 || target > (long long)m_data.size())
        return false;
    m_pos = (int)target;
    return true;
}

namespace
{
/// The size of the regular file behind a descriptor when a source can address it; 0 otherwise.
int AddressableSize(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size >= 0x7fffffff)
        return 0;
    return (int)st.st_size;
}
} // namespace

std::vector<char> MemorySource::ReadDescriptor(int fd)
{
    std::vector<char> bytes((size_t)AddressableSize(fd));
    size_t done = 0;
    // One read may return less than asked, and a signal may interrupt it, so both cases go round
    // again. End of file or another error ends the loop, and the vector shrinks to what arrived.
    while (done < bytes.size())
    {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += (size_t)n;
        else if (n == 0 || errno != EINTR)
            break;
    }
    bytes.resize(done);
    return bytes;
}

FileSource::FileSource(int fd)
{
    m_size = AddressableSize(fd);
    // On success the stream owns the descriptor and fclose closes it; otherwise it is closed
    // below.
    m_file = m_size > 0 ? fdopen(fd, "rb") : nullptr;
    if (!m_file)
    {
        m_size = 0;
        if (fd >= 0)
            ::close(fd);
    }
}

FileSource::~FileSource()
{
    if (m_file)
        std::fclose(m_file);
}

int FileSource::read(void* output, int size)
{
    if (!m_file || size <= 0)
        return 0;
    const int n = (int)std::fread(output, 1, (size_t)size, m_file);
    m_pos += n;
    return n;
}

bool FileSource::seek(int amount, bool relative)
{
    const long long target = relative ? (long long)m_pos + amount : amount;
    if (!m_file || target < 0 || target > m_size)
        return false;
    if (std::fseek(m_file, (long)target, SEEK_SET) != 0)
        return false;
    m_pos = (int)target;
    return true;
}
} // namespace AudioLib
