#include "plugins/audiolib/AudioDecoder.h"

#include <cstring>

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
    const long long target = relative ? (long long)m_pos + amount : amount;
    if (target < 0 || target > (long long)m_data.size())
        return false;
    m_pos = (int)target;
    return true;
}

FileSource::FileSource(const std::string& path)
{
    m_file = std::fopen(path.c_str(), "rb");
    if (!m_file)
        return;
    if (std::fseek(m_file, 0, SEEK_END) == 0)
    {
        const long size = std::ftell(m_file);
        if (size > 0 && size < 0x7fffffff)
            m_size = (int)size;
    }
    std::fseek(m_file, 0, SEEK_SET);
    if (m_size == 0)
    {
        std::fclose(m_file);
        m_file = nullptr;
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
