// Text encodings of StringHelper: locale conversions, code pages through
// iconv, UTF-8 <-> UTF-16, HTML character references.
#include "util/StringHelper.h"
#include "util/mutex.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iconv.h>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace KelmEngine
{
    std::string StringHelper::defaultCPName = "utf-8";

    namespace
    {
        const char32_t REPLACEMENT_CHAR = 0xFFFD;

        //
        // per-thread buffers
        //
        struct ThreadBuffers
        {
            std::wstring wide;
            std::string bytes;
            std::string converted;
            std::string html;
        };

        ThreadBuffers& Buffers()
        {
            thread_local ThreadBuffers t_buffers;
            return t_buffers;
        }

        /** This thread's open iconv descriptors, closed when the thread ends. */
        struct DescriptorCache
        {
            std::unordered_map<std::string, iconv_t> descriptors;
            ~DescriptorCache()
            {
                for (auto& kv : descriptors)
                    iconv_close(kv.second);
            }
            iconv_t Get(const std::string& src, const std::string& dst)
            {
                std::string key = src + '\n' + dst;
                auto it = descriptors.find(key);
                if (it != descriptors.end())
                    return it->second;
                iconv_t cd = iconv_open(dst.c_str(), src.c_str());
                if (cd == (iconv_t)-1)
                    return cd;
                descriptors[key] = cd;
                return cd;
            }
        };

        DescriptorCache& Descriptors()
        {
            thread_local DescriptorCache t_cache;
            return t_cache;
        }

        /** Bytes of one special character (the zero terminator or U+FFFD) in a target code page. */
        struct SpecialBytes
        {
            char bytes[8] = {};
            int count = 0;
            bool valid = false;
        };

        KelmEngine::mutex& TableMutex()
        {
            static KelmEngine::mutex* s_mutex = new KelmEngine::mutex();
            return *s_mutex;
        }

        /** Converts text with a fresh descriptor; the count of bytes written, or -1. */
        int ConvertOnce(const std::string& target, const char* utf8, size_t utf8Len, char* out, size_t outSize)
        {
            iconv_t cd = iconv_open(target.c_str(), "utf-8");
            if (cd == (iconv_t)-1)
                return -1;
            char* in = const_cast<char*>(utf8);
            size_t inLeft = utf8Len;
            char* o = out;
            size_t outLeft = outSize;
            int n = -1;
            if (iconv(cd, &in, &inLeft, &o, &outLeft) != (size_t)-1 && iconv(cd, nullptr, nullptr, &o, &outLeft) != (size_t)-1)
                n = (int)(outSize - outLeft);
            iconv_close(cd);
            return n;
        }

        /** The bytes of one UTF-8 character in the target, as they appear after other
        * text (so without a byte-order mark that starts a converted text); remembered
        * per target. */
        SpecialBytes LookupSpecial(std::unordered_map<std::string, SpecialBytes>& table, const std::string& target,
            const char* utf8, size_t utf8Len)
        {
            std::lock_guard<KelmEngine::mutex> lock(TableMutex());
            auto it = table.find(target);
            if (it != table.end())
                return it->second;
            SpecialBytes entry;
            // "a" alone and "a" followed by the character: the difference is the character
            char lead[16];
            char both[24];
            std::string text = "a";
            const int nLead = ConvertOnce(target, text.data(), text.size(), lead, sizeof lead);
            text.append(utf8, utf8Len);
            const int nBoth = ConvertOnce(target, text.data(), text.size(), both, sizeof both);
            if (nLead >= 0 && nBoth > nLead && nBoth - nLead <= (int)sizeof(entry.bytes) && memcmp(lead, both, (size_t)nLead) == 0)
            {
                entry.count = nBoth - nLead;
                memcpy(entry.bytes, both + nLead, (size_t)entry.count);
                entry.valid = true;
            }
            table[target] = entry;
            return entry;
        }

        /** Bytes per code unit of a source code page: 2 for UTF-16 and UCS-2, 4 for
        * UTF-32 and UCS-4, else 1. A bad unit is skipped whole, so the units after
        * it stay aligned. */
        size_t UnitWidth(const std::string& codePage)
        {
            std::string name;
            for (char c : codePage)
            {
                if (c != '-' && c != '_')
                    name.push_back((char)std::tolower((unsigned char)c));
            }
            auto starts = [&](const char* prefix) { return name.compare(0, strlen(prefix), prefix) == 0; };
            if (starts("utf16") || starts("ucs2") || starts("unicode"))
                return 2;
            if (starts("utf32") || starts("ucs4") || starts("wchart"))
                return 4;
            return 1;
        }

        SpecialBytes TerminatorFor(const std::string& target)
        {
            static auto* s_table = new std::unordered_map<std::string, SpecialBytes>();
            static const char zero[1] = {0};
            return LookupSpecial(*s_table, target, zero, 1);
        }

        SpecialBytes ReplacementFor(const std::string& target)
        {
            static auto* s_table = new std::unordered_map<std::string, SpecialBytes>();
            return LookupSpecial(*s_table, target, "\xEF\xBF\xBD", 3);
        }

        /** Converts count bytes from src to dst into the per-thread result.
        * An unknown code page gives the input unchanged. Invalid or cut input
        * units are replaced (U+FFFD in the target, or '?' when it has none)
        * and the rest is converted. Returns false on any of these failures. */
        bool ConvertCodePage(const std::string& src, const std::string& dst, const char* bytes, size_t count, bool bAppendTerminator)
        {
            std::string& result = Buffers().converted;
            SpecialBytes terminator;
            if (bAppendTerminator)
            {
                terminator = TerminatorFor(dst);
                if (!terminator.valid)
                {
                    result.assign(bytes, count);
                    return false;
                }
            }
            iconv_t cd = Descriptors().Get(src, dst);
            if (cd == (iconv_t)-1)
            {
                result.assign(bytes, count);
                return false;
            }
            iconv(cd, nullptr, nullptr, nullptr, nullptr);

            bool ok = true;
            result.resize(2 * count + 2);
            char* in = const_cast<char*>(bytes);
            size_t inLeft = count;
            size_t written = 0;
            for (;;)
            {
                char* out = &result[written];
                size_t outLeft = result.size() - written;
                size_t r;
                if (inLeft > 0)
                    r = iconv(cd, &in, &inLeft, &out, &outLeft);
                else
                    r = iconv(cd, nullptr, nullptr, &out, &outLeft); // flush any shift state
                written = result.size() - outLeft;
                if (r != (size_t)-1)
                {
                    if (inLeft == 0)
                        break;
                    continue;
                }
                if (errno == E2BIG)
                {
                    result.resize(result.size() * 2 + 16);
                    continue;
                }
                // EILSEQ or EINVAL: one bad input unit
                ok = false;
                SpecialBytes repl = ReplacementFor(dst);
                const char* rb = repl.valid ? repl.bytes : "?";
                size_t rn = repl.valid ? (size_t)repl.count : 1;
                if (result.size() < written + rn)
                    result.resize(written + rn + 16);
                memcpy(&result[written], rb, rn);
                written += rn;
                if (inLeft == 0)
                    break;
                // skip the bad unit; a cut unit at the end takes the rest with it
                const size_t skip = errno == EINVAL ? inLeft : std::min(inLeft, UnitWidth(src));
                in += skip;
                inLeft -= skip;
                // no reset here: it would start the output again (a second byte-order mark)
            }
            result.resize(written);
            if (bAppendTerminator)
                result.append(terminator.bytes, (size_t)terminator.count);
            return ok;
        }

        const std::string& EmptyString()
        {
            static const std::string s_empty;
            return s_empty;
        }

        void DecodeHTML(const std::string& input, std::string& out)
        {
            out.clear();
            const char* s = input.c_str();
            bool inNumber = false;
            int value = 0;
            for (size_t i = 0; s[i] != '\0'; ++i)
            {
                char c = s[i];
                char n = s[i + 1];
                if (c == '#' && n >= '0' && n <= '9')
                {
                    inNumber = true;
                    value = 0;
                }
                else if (inNumber && c >= '0' && c <= '9')
                {
                    // past the last code point the number is no character; stop growing it
                    if (value <= 0x10FFFF)
                        value = value * 10 + (c - '0');
                }
                else
                {
                    if (!((c == '&' && n == '#') || (c == ';' && inNumber)))
                        out += c;
                    if (inNumber && value != 0 && value <= 0x10FFFF)
                    {
                        wchar_t wide[2] = {(wchar_t)value, 0};
                        char mb[16];
                        int len = StringHelper::WideCharToMultiByte(wide, nullptr, 0);
                        if (len > 0 && len < (int)sizeof(mb))
                        {
                            StringHelper::WideCharToMultiByte(wide, mb, len);
                            out.append(mb, (size_t)len);
                        }
                    }
                    inNumber = false;
                }
            }
        }

        void EncodeHTML(const std::string& input, std::string& out)
        {
            out.clear();
            const wchar_t* wide = StringHelper::MultiByteToWideChar(input.c_str());
            char num[24];
            for (; wide && *wide; ++wide)
            {
                wchar_t w = *wide;
                if (w >= 1 && w <= 126)
                    out += (char)w;
                else
                {
                    out += "&#";
                    StringHelper::fast_itoa((int64_t)(uint32_t)w, num, sizeof(num), 10);
                    out += num;
                    out += ';';
                }
            }
        }
    }

    //
    // locale conversions
    //
    const wchar_t* StringHelper::MultiByteToWideChar(const char* name, unsigned int, size_t* outLen)
    {
        if (name == nullptr)
            return nullptr;
        std::wstring& buf = Buffers().wide;
        size_t len = mbstowcs(nullptr, name, 0);
        if (len == (size_t)-1)
        {
            buf.clear();
            len = 0;
        }
        else
        {
            buf.resize(len + 1);
            mbstowcs(&buf[0], name, len + 1);
            buf.resize(len);
        }
        if (outLen)
            *outLen = len;
        return buf.c_str();
    }

    const char* StringHelper::WideCharToMultiByte(const wchar_t* name, unsigned int, size_t* outLen)
    {
        if (name == nullptr)
            return nullptr;
        std::string& buf = Buffers().bytes;
        size_t len = wcstombs(nullptr, name, 0);
        if (len == (size_t)-1)
        {
            buf.clear();
            len = 0;
        }
        else
        {
            buf.resize(len + 1);
            wcstombs(&buf[0], name, len + 1);
            buf.resize(len);
        }
        if (outLen)
            *outLen = len;
        return buf.c_str();
    }

    int StringHelper::WideCharToMultiByte(const wchar_t* name, char* szText, int nBufferLength, unsigned int)
    {
        if (name == nullptr)
            return 0;
        if (nBufferLength <= 0 || szText == nullptr)
            return (int)wcstombs(nullptr, name, 0);
        size_t r = wcstombs(szText, name, (size_t)nBufferLength);
        if (r == (size_t)-1)
            szText[0] = '\0';
        else
            szText[r < (size_t)nBufferLength ? r : (size_t)nBufferLength] = '\0';
        return nBufferLength;
    }

    const wchar_t* StringHelper::AnsiToWideChar(const char* name)
    {
        return MultiByteToWideChar(name, 0, nullptr);
    }

    const char* StringHelper::WideCharToAnsi(const wchar_t* name)
    {
        return WideCharToMultiByte(name, 0, nullptr);
    }

    //
    // code pages
    //
    const char* StringHelper::UTF8ToAnsi(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        ConvertCodePage("utf-8", defaultCPName, name, strlen(name), true);
        return Buffers().converted.c_str();
    }

    const char* StringHelper::AnsiToUTF8(const char* name)
    {
        if (name == nullptr)
            return nullptr;
        ConvertCodePage(defaultCPName, "utf-8", name, strlen(name), true);
        return Buffers().converted.c_str();
    }

    const std::string& StringHelper::EncodingConvert(const std::string& srcEncoding, const std::string& dstEncoding, const std::string& bytes)
    {
        return EncodingConvert(srcEncoding, dstEncoding, bytes, nullptr);
    }

    const std::string& StringHelper::EncodingConvert(const std::string& srcEncoding, const std::string& dstEncoding,
        const std::string& bytes, bool* pSucceeded)
    {
        if (pSucceeded)
            *pSucceeded = true;
        if (bytes.empty())
            return EmptyString();
        if (srcEncoding == "HTML" && dstEncoding.empty())
        {
            DecodeHTML(bytes, Buffers().html);
            return Buffers().html;
        }
        if (dstEncoding == "HTML" && srcEncoding.empty())
        {
            EncodeHTML(bytes, Buffers().html);
            return Buffers().html;
        }
        const std::string& src = srcEncoding.empty() ? defaultCPName : srcEncoding;
        const std::string& dst = dstEncoding.empty() ? defaultCPName : dstEncoding;
        if (src == dst)
            return bytes;
        bool ok = ConvertCodePage(src, dst, bytes.data(), bytes.size(), false);
        if (pSucceeded)
            *pSucceeded = ok;
        return Buffers().converted;
    }

    //
    // UTF-8 <-> UTF-16
    //
    void StringHelper::AppendUTF8(std::string& out, char32_t cp)
    {
        if (cp < 0x80)
            out += (char)cp;
        else if (cp < 0x800)
        {
            out += (char)(0xC0 | (cp >> 6));
            out += (char)(0x80 | (cp & 0x3F));
        }
        else if (cp <= 0xFFFF)
        {
            out += (char)(0xE0 | (cp >> 12));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
        else
        {
            out += (char)(0xF0 | (cp >> 18));
            out += (char)(0x80 | ((cp >> 12) & 0x3F));
            out += (char)(0x80 | ((cp >> 6) & 0x3F));
            out += (char)(0x80 | (cp & 0x3F));
        }
    }

    int32_t StringHelper::DecodeUTF8Char(const char*& pos, const char* end)
    {
        if (pos >= end)
            return -2;
        const unsigned char* p = reinterpret_cast<const unsigned char*>(pos);
        const unsigned char* e = reinterpret_cast<const unsigned char*>(end);
        unsigned char lead = *p++;
        int follow;
        uint32_t cp;
        if (lead < 0x80)
        {
            pos = reinterpret_cast<const char*>(p);
            return lead;
        }
        else if (lead < 0xC2)
        {
            pos = reinterpret_cast<const char*>(p);
            return -1;
        }
        else if (lead < 0xE0) { follow = 1; cp = lead & 0x1F; }
        else if (lead < 0xF0) { follow = 2; cp = lead & 0x0F; }
        else if (lead < 0xF5) { follow = 3; cp = lead & 0x07; }
        else
        {
            pos = reinterpret_cast<const char*>(p);
            return -1;
        }
        for (int i = 0; i < follow; ++i)
        {
            if (p >= e)
            {
                pos = reinterpret_cast<const char*>(p);
                return -2;
            }
            // a byte that is not a continuation ends the bad sequence and is left for the next character
            if ((*p & 0xC0) != 0x80)
            {
                pos = reinterpret_cast<const char*>(p);
                return -1;
            }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        pos = reinterpret_cast<const char*>(p);
        if (cp >= 0xD800 && cp <= 0xDFFF)
            return -1;
        if (cp > 0x10FFFF)
            return -1;
        if ((follow == 1 && cp < 0x80) || (follow == 2 && cp < 0x800) || (follow == 3 && cp < 0x10000))
            return -1;
        return (int32_t)cp;
    }

    bool StringHelper::UTF8ToUTF16(const std::string& utf8, std::u16string& out)
    {
        out.clear();
        out.reserve(utf8.size());
        bool ok = true;
        const char* p = utf8.data();
        const char* end = p + utf8.size();
        while (p < end)
        {
            int32_t cp = DecodeUTF8Char(p, end);
            if (cp < 0)
            {
                ok = false;
                cp = REPLACEMENT_CHAR;
            }
            if (cp <= 0xFFFF)
                out += (char16_t)cp;
            else
            {
                cp -= 0x10000;
                out += (char16_t)(0xD800 + (cp >> 10));
                out += (char16_t)(0xDC00 + (cp & 0x3FF));
            }
        }
        return ok;
    }

    bool StringHelper::UTF8ToUTF16_Safe(const std::string& utf8, std::u16string& out)
    {
        return UTF8ToUTF16(utf8, out);
    }

    bool StringHelper::UTF16ToUTF8(const std::u16string& utf16, std::string& out)
    {
        out.clear();
        out.reserve(utf16.size() * 3 / 2);
        bool ok = true;
        size_t n = utf16.size();
        for (size_t i = 0; i < n; ++i)
        {
            char16_t u = utf16[i];
            if (u < 0xD800 || u > 0xDFFF)
            {
                AppendUTF8(out, u);
            }
            else if (u <= 0xDBFF && i + 1 < n && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
            {
                char32_t cp = 0x10000 + (((char32_t)u - 0xD800) << 10) + ((char32_t)utf16[i + 1] - 0xDC00);
                AppendUTF8(out, cp);
                ++i;
            }
            else
            {
                // an unpaired surrogate: the unit after it (if any) is kept
                AppendUTF8(out, REPLACEMENT_CHAR);
                ok = false;
            }
        }
        return ok;
    }

    int StringHelper::GetUnicodeCharNum(const char* str)
    {
        if (str == nullptr)
            return 0;
        const char* p = str;
        const char* end = str + strlen(str);
        int count = 0;
        while (p < end)
        {
            if (DecodeUTF8Char(p, end) < 0)
                return 0;
            ++count;
        }
        return count;
    }

    std::string StringHelper::UniSubString(const char* str, int nFrom, int nTo)
    {
        if (nTo == 0)
            return std::string();
        std::u16string units;
        UTF8ToUTF16(str ? std::string(str) : std::string(), units);
        if ((int64_t)units.size() < (int64_t)nFrom)
            return std::string();
        if (nFrom < 1)
            throw std::out_of_range("UniSubString: position out of range");
        int count = nTo - nFrom + 1;
        std::u16string sub = (count < 0) ? units.substr((size_t)nFrom - 1) : units.substr((size_t)nFrom - 1, (size_t)count);
        std::string out;
        UTF16ToUTF8(sub, out);
        return out;
    }
}
