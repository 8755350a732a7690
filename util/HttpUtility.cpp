/*
 * Converts text to and from URL form, hashes it with MD5 and assembles URLs from a base and
 * parameters. The two free functions work on caller buffers; the string versions in CHttpUtility
 * allocate the buffer and call them. The setters of CUrlBuilder mark the URL as stale, and
 * ToString rebuilds it on demand, sending the names and values it writes through
 * CHttpUtility::UrlEncode.
 */
#include "util/HttpUtility.h"
#include "util/ByteReaders.h"
#include "util/MD5.h"

#include <cstring>

namespace KelmEngine
{
    namespace
    {
        bool IsUrlSafe(unsigned char c)
        {
            // strchr also finds the terminating zero of its list, so without the c != 0 test a
            // zero byte would count as a kept character.
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                (c != 0 && strchr("-_.!~*'()", c) != nullptr);
        }

    }

    int UrlEncode(const char* src, char* dest, size_t destSize)
    {
        static const char hex[] = "0123456789ABCDEF";
        if (dest == nullptr || destSize == 0)
            return 0;
        size_t n = 0;
        if (src)
        {
            for (; *src; ++src)
            {
                // Unsigned, because a negative char would index hex out of range; byte 0xE9 gives
                // 14 and 9 and is written as "%E9".
                unsigned char c = (unsigned char)*src;
                if (c == ' ')
                {
                    if (n + 1 >= destSize) break;
                    dest[n++] = '+';
                }
                else if (IsUrlSafe(c))
                {
                    if (n + 1 >= destSize) break;
                    dest[n++] = (char)c;
                }
                else
                {
                    // An escape is written whole or not at all, with one byte kept for the zero:
                    // destSize 4 holds one escape, destSize 3 none.
                    if (n + 3 >= destSize) break;
                    dest[n++] = '%';
                    dest[n++] = hex[c >> 4];
                    dest[n++] = hex[c & 0x0F];
                }
            }
        }
        dest[n] = '\0';
        return (int)n;
    }

    int UrlDecode(const char* src, char* dest)
    {
        if (dest == nullptr)
            return 0;
        int n = 0;
        if (src)
        {
            for (; *src; ++src)
            {
                char c = *src;
                if (c == '+')
                    dest[n++] = ' ';
                else if (c == '%')
                {
                    // A digit is read only when the text has not ended before it. "%41" gives 4
                    // and 1, so 'A'; a final "%4" gives '?', and the '4' is then copied as an
                    // ordinary character.
                    int hi = src[1] ? HexDigitValue(src[1]) : -1;
                    int lo = (src[1] && src[2]) ? HexDigitValue(src[2]) : -1;
                    if (hi >= 0 && lo >= 0)
                    {
                        dest[n++] = (char)((hi << 4) | lo);
                        src += 2;
                    }
                    else
                        dest[n++] = '?';
                }
                else
                    dest[n++] = c;
            }
        }
        dest[n] = '\0';
        return n;
    }

    std::string CHttpUtility::UrlEncode(const std::string& src)
    {
        return UrlEncode(src.c_str(), src.size());
    }

    std::string CHttpUtility::UrlEncode(const char* src, size_t nLength)
    {
        if (src == nullptr)
            return std::string();
        size_t len = strnlen(src, nLength);
        std::vector<char> buf(len * 3 + 3);
        int n = KelmEngine::UrlEncode(src, buf.data(), buf.size());
        return std::string(buf.data(), (size_t)n);
    }

    std::string CHttpUtility::UrlDecode(const std::string& src)
    {
        std::vector<char> buf(src.size() + 1);
        KelmEngine::UrlDecode(src.c_str(), buf.data());
        return std::string(buf.data());
    }

    std::string CHttpUtility::HashStringMD5(const char* src)
    {
        MD5 md5;
        md5.feed(src);
        return md5.hex(true);
    }

    void CHttpUtility::HashStringMD5(std::string& out, const char* src)
    {
        out = HashStringMD5(src);
    }

    //
    // CUrlBuilder
    //
    void CUrlBuilder::SetBaseURL(const std::string& baseUrl)
    {
        m_baseUrl = baseUrl;
        m_bNeedRebuild = true;
    }

    void CUrlBuilder::AppendParam(const std::string& name, const std::string& value)
    {
        m_params.emplace_back(name, value);
        m_bNeedRebuild = true;
    }

    // Overwrites the pair at index instead of moving later ones up. Index 2 on an empty list
    // leaves two empty pairs before it, which RebuildUrl skips while their names are empty; a
    // negative index stores nothing.
    void CUrlBuilder::InsertParam(int index, const char* name, const char* value)
    {
        m_bNeedRebuild = true;
        if (index < 0)
            return;
        if ((size_t)index >= m_params.size())
            m_params.resize((size_t)index + 1);
        if (name)
            m_params[(size_t)index].first = name;
        if (value)
            m_params[(size_t)index].second = value;
    }

    // The pointer leads into the stored pair, so a later change to the parameters can invalidate
    // it.
    const char* CUrlBuilder::GetParam(const std::string& name) const
    {
        for (const auto& p : m_params)
            if (p.first == name)
                return p.first.c_str();
        return nullptr;
    }

    const std::string& CUrlBuilder::ToString()
    {
        if (m_bNeedRebuild)
            RebuildUrl();
        return m_url;
    }

    void CUrlBuilder::RebuildUrl()
    {
        m_bNeedRebuild = false;
        m_url = m_baseUrl;
        if (m_params.empty())
            return;
        m_url += '?';
        bool first = true;
        // With base "p" and the pairs a = "x y" and b = "" the result is "p?a=x+y&b=": an empty
        // value is kept, an empty name is not.
        for (const auto& p : m_params)
        {
            if (p.first.empty())
                continue;
            if (!first)
                m_url += '&';
            first = false;
            m_url += CHttpUtility::UrlEncode(p.first);
            m_url += '=';
            m_url += CHttpUtility::UrlEncode(p.second);
        }
    }
}
