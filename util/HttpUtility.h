#pragma once

#include <string>
#include <utility>
#include <vector>

namespace KelmEngine
{
    /** URL-encodes a zero-terminated text: blank to "+", letters, digits and
    * "-_.!~*'()" kept, every other byte as "%XX". dest holds 3 bytes per source
    * byte plus one (destSize bounds the writing). Returns the encoded length. */
    int UrlEncode(const char* src, char* dest, size_t destSize);
    /** Decodes "+" and "%XX"; a malformed escape becomes "?". dest holds the
    * source length plus one. Returns the number of bytes written before the zero. */
    int UrlDecode(const char* src, char* dest);

    /** URL text and MD5 helpers on strings. */
    class CHttpUtility
    {
    public:
        static std::string UrlEncode(const std::string& src);
        static std::string UrlEncode(const char* src, size_t nLength);
        /** The decoded text, ending at the first decoded zero byte. */
        static std::string UrlDecode(const std::string& src);
        /** Lower-case hexadecimal MD5 digest of the text. */
        static std::string HashStringMD5(const char* src);
        static void HashStringMD5(std::string& out, const char* src);
    };

    /** Builds a URL from a base and name/value parameters. One thread at a time. */
    class CUrlBuilder
    {
    public:
        CUrlBuilder() : m_bNeedRebuild(false) {}

        void SetBaseURL(const std::string& baseUrl);
        void AppendParam(const std::string& name, const std::string& value);
        /** Grows the list with empty pairs up to index + 1; a null part keeps what was there. */
        void InsertParam(int index, const char* name, const char* value);
        /** The stored name of the first pair with that name, or null (a presence test). */
        const char* GetParam(const std::string& name) const;
        bool HasParams() const { return !m_params.empty(); }
        const std::string& ToString();
        void RebuildUrl();

    private:
        std::string m_url;
        std::string m_baseUrl;
        bool m_bNeedRebuild;
        std::vector<std::pair<std::string, std::string>> m_params;
    };
}
