// Text encodings of StringHelper: locale conversions, code pages through
// iconv, UTF-8 <-> UTF-16, HTML character references.
#include "util/StringHelper.h"
#include "util/mutex.h"

#include <algorithm>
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
    // EncodingConvert puts this name in place of an empty one, and UTF8ToAnsi and AnsiToUTF8 read
    // it on each call. The reads take no lock, so change it only while no other thread is
    // converting.
    std::string StringHelper::defaultCPName = "utf-8";

    namespace
    {
        //
        // per-thread buffers
        //
        struct ThreadBuffers
        {
            // Holds the result of MultiByteToWideChar and AnsiToWideChar. Encoding to "HTML" goes
            // through it too and overwrites an earlier result.
            std::wstring wide;
            std::string bytes;
            // UTF8ToAnsi, AnsiToUTF8 and EncodingConvert all return this one buffer, so a call to
            // one of them replaces what another returned earlier on the same thread. Copy a result
            // that has to last longer.
            std::string converted;
            std::string html;
        };

        ThreadBuffers& Buffers()
        {
            // Each thread gets its own set on first use and loses it when it ends, so pointers
            // into these buffers must not outlive the thread that made the call.
            thread_local ThreadBuffers t_buffers;
            return t_buffers;
        }

        /** The key of a pair of code pages in the descriptor cache and the terminator table. */
        std::string PairKey(const std::string& src, const std::string& dst)
        {
            std::string key;
            key.reserve(src.size() + dst.size() + 1);
            // The line break keeps pairs apart that would otherwise join to the same text, such as
            // "ab" with "c" and "a" with "bc".
            key.append(src).append(1, '\n').append(dst);
            return key;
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
            // The key must be the PairKey of the same src and dst. A pair that cannot be opened is
            // not stored, so the next request tries to open it again.
            iconv_t Get(const std::string& key, const std::string& src, const std::string& dst)
            {
                auto it = descriptors.find(key);
                if (it != descriptors.end())
                    return it->second;
                // iconv_open takes the target first and the source second.
                iconv_t cd = iconv_open(dst.c_str(), src.c_str());
                if (cd == (iconv_t)-1)
                    return cd;
                descriptors[key] = cd;
                return cd;
            }
        };

        DescriptorCache& Descriptors()
        {
            // A descriptor carries conversion state between calls, so threads must not share one;
            // with a cache per thread no lock is needed.
            thread_local DescriptorCache t_cache;
            return t_cache;
        }

        /** The bytes that one zero byte becomes in a target code page. */
        struct Terminator
        {
            char bytes[4] = {};
            size_t count = 0;
        };

        KelmEngine::mutex& TerminatorMutex()
        {
            static KelmEngine::mutex* s_mutex = new KelmEngine::mutex();
            return *s_mutex;
        }

        /** The terminator of a pair, made on first use by converting one zero byte
        * into the target; false when the target cannot take it. */
        bool TerminatorFor(const std::string& key, const std::string& dst, Terminator& out)
        {
            // Unlike the descriptors, this table serves all threads, so it is read and filled
            // under the mutex. The entry is copied to the caller, who then uses it without the
            // lock.
            static auto* s_table = new std::unordered_map<std::string, Terminator>();
            std::lock_guard<KelmEngine::mutex> lock(TerminatorMutex());
            auto it = s_table->find(key);
            if (it == s_table->end())
            {
                // The source code page is fixed, since only the form of a zero character in the
                // target matters: one zero byte in utf-8, two in utf-16le.
                iconv_t cd = iconv_open(dst.c_str(), "gb2312");
                if (cd == (iconv_t)-1)
                    return false;
                Terminator& entry = (*s_table)[key];
                char zero = '\0';
                char* in = &zero;
                size_t inLeft = 1;
                char* o = entry.bytes;
                size_t outLeft = sizeof(entry.bytes);
                const bool bOk = iconv(cd, &in, &inLeft, &o, &outLeft) != (size_t)-1;
                iconv_close(cd);
                if (!bOk)
                    return false;
                // iconv lowers outLeft by what it wrote. For utf-8 it goes from 4 to 3, which
                // gives a count of 1.
                entry.count = sizeof(entry.bytes) - outLeft;
                it = s_table->find(key);
            }
            out = it->second;
            return true;
        }

        /** Converts count bytes from src to dst into the per-thread result, with
        * room for twice the input plus two bytes. Any failure (a code page iconv
        * does not know, invalid or cut input, too little room) leaves a copy of
        * the input there instead, so a failed conversion reads like an identity. */
        void ConvertCodePage(const std::string& src, const std::string& dst, const char* bytes, size_t count, bool bAppendTerminator)
        {
            // The buffer is resized before the input is read, so bytes must not point into this
            // thread's converted buffer. Pass a copy to convert an earlier result again.
            std::string& result = Buffers().converted;
            const std::string key = PairKey(src, dst);
            Terminator terminator;
            // The terminator is fetched before anything is converted, so a target that cannot
            // supply one leaves the plain input as the result.
            if (bAppendTerminator && !TerminatorFor(key, dst, terminator))
            {
                result.assign(bytes, count);
                return;
            }
            iconv_t cd = Descriptors().Get(key, src, dst);
            if (cd == (iconv_t)-1)
            {
                result.assign(bytes, count);
                return;
            }
            // Each conversion starts from the initial shift state and ends by
            // returning to it, so a stateful code page gives the same bytes for
            // the same text whatever the thread converted before.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // The room decides which conversions succeed. Two ASCII letters get 6 bytes: enough
            // for utf-16le, which needs 4, but not for utf-32le, which needs 8, so that call gives
            // back the input.
            const size_t room = 2 * count + 2;
            result.resize(room);
            char* in = const_cast<char*>(bytes);
            size_t inLeft = count;
            char* out = &result[0];
            size_t outLeft = room;
            // iconv moves the pointers and lowers the counts as it goes, so the second call, which
            // has no input, writes its closing bytes right after the text and into the same
            // remaining room. If either call fails, the whole conversion counts as failed.
            const bool bOk = iconv(cd, &in, &inLeft, &out, &outLeft) != (size_t)-1 &&
                iconv(cd, nullptr, nullptr, &out, &outLeft) != (size_t)-1;
            if (!bOk)
            {
                // The descriptor stays in the cache after a failure, so it is put back to its
                // initial state; the partial output is then replaced by the input.
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                result.assign(bytes, count);
                return;
            }
            result.resize(room - outLeft);
            // These bytes count towards the size of the result. A wide target needs them, because
            // the single zero that c_str() guarantees would not end a utf-16 text.
            if (bAppendTerminator)
                result.append(terminator.bytes, terminator.count);
        }

        const std::string& EmptyString()
        {
            // EncodingConvert returns a reference, so its empty result has to be an object that
            // outlives the call.
            static const std::string s_empty;
            return s_empty;
        }

        // Takes one character at a time with a look at the next. In "&#65;" the "&" is dropped
        // because "#" follows, "#" before a digit starts a number, the digits build 65, and ";" is
        // dropped and releases the character "A". Reading stops at the first zero byte, which also
        // makes the look at s[i + 1] valid.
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
                    // Zero and numbers beyond the last code point add nothing to the output.
                    if (inNumber && value != 0 && value <= 0x10FFFF)
                    {
                        wchar_t wide[2] = {(wchar_t)value, 0};
                        char mb[16];
                        // The first call only measures. It gives -1 for a character that the
                        // current locale cannot express, and that character is then left out. The
                        // length must stay below the size of mb, since the second call also writes
                        // a zero behind the text.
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
            // The text is read through the current C locale, not through defaultCPName.
            const wchar_t* wide = StringHelper::MultiByteToWideChar(input.c_str());
            char num[24];
            for (; wide && *wide; ++wide)
            {
                wchar_t w = *wide;
                // Characters 1 to 126 go out as they are, "&" included; the rest become decimal
                // references, so U+00E9 gives "&#233;" where wchar_t holds Unicode values.
                if (w >= 1 && w <= 126)
                    out += (char)w;
                else
                {
                    out += "&#";
                    // The cast to uint32_t keeps the number from going negative on platforms where
                    // wchar_t is signed.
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
        // Without a target mbstowcs only counts the wide characters, leaving out the terminator.
        // Text that is invalid in the current locale gives an empty string, not null; null comes
        // back only for a null name, and outLen is then left untouched.
        size_t len = mbstowcs(nullptr, name, 0);
        if (len == (size_t)-1)
        {
            buf.clear();
            len = 0;
        }
        else
        {
            // The extra element takes the zero that mbstowcs writes; the second resize removes it,
            // so the string's size is the text length.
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
        // Works as MultiByteToWideChar does in the other direction: measure, convert with room for
        // the zero, then trim. One character that the locale cannot express makes the whole result
        // empty.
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
        // The count leaves out the terminator, so a buffer for it needs one byte more. The cast
        // turns the error value of wcstombs into -1.
        if (nBufferLength <= 0 || szText == nullptr)
            return (int)wcstombs(nullptr, name, 0);
        // wcstombs writes no zero when the text fills the length, so it is added below. With "abc"
        // and a length of 2, r is 2 and the zero goes to szText[2], the extra byte that the caller
        // must provide.
        size_t r = wcstombs(szText, name, (size_t)nBufferLength);
        if (r == (size_t)-1)
            szText[0] = '\0';
        else
            szText[r < (size_t)nBufferLength ? r : (size_t)nBufferLength] = '\0';
        // The given length comes back both after success and after failure, so it does not tell
        // how much was written; a refused text shows as an empty string in szText.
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
        // strlen ends the input at its first zero byte, so text in a code page that uses zero
        // bytes inside characters cannot go through here; EncodingConvert takes a byte count
        // instead.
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
        // After the two "HTML" cases an empty name stands for the default code page.
        const std::string& src = srcEncoding.empty() ? defaultCPName : srcEncoding;
        const std::string& dst = dstEncoding.empty() ? defaultCPName : dstEncoding;
        // Names are compared as written, so "UTF-8" and "utf-8" differ and go through iconv. On a
        // match the reference is to the caller's own string and lasts only as long as that string
        // does.
        if (src == dst)
            return bytes;
        ConvertCodePage(src, dst, bytes.data(), bytes.size(), false);
        return Buffers().converted;
    }

    //
    // UTF-8 <-> UTF-16
    //
    void StringHelper::AppendUTF8(std::string& out, char32_t cp)
    {
        // Writes one to four bytes by the size of cp. U+20AC takes the three-byte branch: E0 | 2,
        // 80 | 02 and 80 | 2C give E2 82 AC. Surrogate values are not filtered here; UTF16ToUTF8
        // handles them before it calls.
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
        // This is the one return that leaves pos where it was. The others move it by at least one
        // byte, so loops that run while pos is below end come to a stop.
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
            // Bytes 80 to BF cannot start a character, and C0 and C1 could only start a longer
            // form of an ASCII character.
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
        // Each continuation byte adds six bits. For E2 82 AC cp starts as 2, becomes 82 hex after
        // the second byte and 20AC hex after the third.
        for (int i = 0; i < follow; ++i)
        {
            if (p >= e)
            {
                pos = reinterpret_cast<const char*>(p);
                return -2;
            }
            // a byte that is not a continuation breaks the sequence and goes with it
            if ((*p & 0xC0) != 0x80)
            {
                pos = reinterpret_cast<const char*>(p + 1);
                return -1;
            }
            // a three-byte sequence whose first two bytes already say U+D800..U+DFFF
            if (i + 1 == follow && (cp & ~0x1Fu) == 0x360)
            {
                // In ED A0 80 the first two bytes give 360 hex, the upper part of D800. The third
                // byte is skipped along with them, so decoding goes on behind the whole sequence.
                pos = reinterpret_cast<const char*>(p + 1);
                return -1;
            }
            cp = (cp << 6) | (*p++ & 0x3F);
        }
        pos = reinterpret_cast<const char*>(p);
        // Lead byte F4 can still go past the limit: F4 90 80 80 would be 110000 hex.
        if (cp > 0x10FFFF)
            return -1;
        // Rejects characters written with more bytes than they need, such as E0 80 80 for zero. By
        // now pos is already behind the sequence.
        if ((follow == 1 && cp < 0x80) || (follow == 2 && cp < 0x800) || (follow == 3 && cp < 0x10000))
            return -1;
        return (int32_t)cp;
    }

    bool StringHelper::UTF8ToUTF16(const std::string& utf8, std::u16string& out)
    {
        out.clear();
        // The byte count is an upper bound for the units: one to three bytes give one unit, four
        // bytes give two.
        out.reserve(utf8.size());
        const char* p = utf8.data();
        const char* end = p + utf8.size();
        while (p < end)
        {
            int32_t cp = DecodeUTF8Char(p, end);
            if (cp < 0)
                continue; // invalid and cut sequences are dropped
            if (cp <= 0xFFFF)
                out += (char16_t)cp;
            else
            {
                // A surrogate pair carries 20 bits, hence the subtraction. U+1F600 becomes F600
                // hex, whose upper bits give D83D and lower ten bits DE00.
                cp -= 0x10000;
                out += (char16_t)(0xD800 + (cp >> 10));
                out += (char16_t)(0xDC00 + (cp & 0x3FF));
            }
        }
        return true;
    }

    bool StringHelper::UTF8ToUTF16_Safe(const std::string& utf8, std::u16string& out)
    {
        return UTF8ToUTF16(utf8, out);
    }

    bool StringHelper::UTF16ToUTF8(const std::u16string& utf16, std::string& out)
    {
        out.clear();
        // Only a first guess: a single unit can need three bytes, and the string grows when the
        // text does.
        out.reserve(utf16.size() * 3 / 2);
        const size_t n = utf16.size();
        for (size_t i = 0; i < n; ++i)
        {
            const char16_t u = utf16[i];
            if (u < 0xD800 || u > 0xDFFF)
                AppendUTF8(out, u);
            else if (u <= 0xDBFF && i + 1 < n)
            {
                // a high surrogate takes the next unit with it; without a low
                // surrogate there both are dropped
                const char16_t next = utf16[++i];
                // The reverse of the split in UTF8ToUTF16: D83D DE00 gives 10000 + F400 + 200 hex,
                // which is 1F600.
                if (next >= 0xDC00 && next <= 0xDFFF)
                    AppendUTF8(out, 0x10000 + (((char32_t)u - 0xD800) << 10) + ((char32_t)next - 0xDC00));
            }
            // a high surrogate at the end and a lone low surrogate are dropped
        }
        return true;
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
            // One bad or cut sequence makes the whole result 0, not the count so far. Code points
            // are counted, so U+1F600 is one here but takes two positions in UniSubString.
            if (DecodeUTF8Char(p, end) < 0)
                return 0;
            ++count;
        }
        return count;
    }

    std::string StringHelper::UniSubString(const char* str, int nFrom, int nTo)
    {
        // The order of the checks decides the outcome: an nTo of 0 gives an empty string even for
        // a first position that would throw further down, and so does a start behind the end of
        // the text.
        if (nTo == 0)
            return std::string();
        std::u16string units;
        UTF8ToUTF16(str ? std::string(str) : std::string(), units);
        if ((int64_t)units.size() < (int64_t)nFrom)
            return std::string();
        if (nFrom < 1)
            throw std::out_of_range("UniSubString: position out of range");
        // With "abcdef", 2 and 4 give a count of 3 and the result "bcd". A negative count takes
        // everything from nFrom on, so an nTo of -1 means up to the end; an nTo just before nFrom
        // gives a count of 0 and an empty result.
        int count = nTo - nFrom + 1;
        std::u16string sub = (count < 0) ? units.substr((size_t)nFrom - 1) : units.substr((size_t)nFrom - 1, (size_t)count);
        std::string out;
        // When the range cuts a surrogate pair in two, the half left at its edge is dropped here.
        UTF16ToUTF8(sub, out);
        return out;
    }
}
