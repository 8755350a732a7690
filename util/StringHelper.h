#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/WinTypes.h"

namespace KelmEngine
{
    /** Text helpers on byte strings (UTF-8) and UTF-16: encodings and code
    * pages, number formatting, digests and encodings, small string utilities.
    * Static members only. Functions that return a pointer or a reference into
    * a per-thread buffer keep it valid until the same function is called again
    * on the same thread. */
    class StringHelper
    {
    public:
        StringHelper() = delete;

        /** The default code page, "utf-8". */
        static std::string defaultCPName;

        //
        // locale conversions (the code-page arguments are not used)
        //
        static const wchar_t* MultiByteToWideChar(const char* name, unsigned int nCodePage = 0, size_t* outLen = nullptr);
        static const char* WideCharToMultiByte(const wchar_t* name, unsigned int nCodePage = 0, size_t* outLen = nullptr);
        /** Converts into the caller's buffer (which holds nBufferLength + 1 bytes).
        * nBufferLength <= 0 asks for the byte count (-1 when the text cannot be converted). */
        static int WideCharToMultiByte(const wchar_t* name, char* szText, int nBufferLength, unsigned int nCodePage = 0);
        static const wchar_t* AnsiToWideChar(const char* name);
        static const char* WideCharToAnsi(const wchar_t* name);

        //
        // code pages (iconv)
        //
        /** UTF-8 to the default code page, with the target's zero terminator
        * appended. Input the converter refuses comes back unchanged. */
        static const char* UTF8ToAnsi(const char* name);
        /** The default code page to UTF-8, the same way. */
        static const char* AnsiToUTF8(const char* name);
        /** Converts bytes between two code pages; "HTML" as source (empty target)
        * decodes numeric character references, as target (empty source) encodes them.
        * Equal names return the input itself. Every failure of the converter (an
        * unknown code page, invalid or cut input, an output of more than twice the
        * input plus two bytes) gives the input unchanged. */
        static const std::string& EncodingConvert(const std::string& srcEncoding, const std::string& dstEncoding, const std::string& bytes);

        //
        // UTF-8 <-> UTF-16
        //
        /** Invalid and cut sequences are dropped, with the byte that broke them
        * (C3 41 gives nothing). Always true. */
        static bool UTF8ToUTF16(const std::string& utf8, std::u16string& out);
        static bool UTF8ToUTF16_Safe(const std::string& utf8, std::u16string& out);
        /** A high surrogate takes the next unit with it: a pair is encoded, anything
        * else drops both; a lone low surrogate and a high one at the end are dropped.
        * Always true. */
        static bool UTF16ToUTF8(const std::u16string& utf16, std::string& out);
        /** Decodes one UTF-8 character at pos (advancing it): the code point,
        * -1 for an invalid sequence or -2 for one cut by the end. */
        static int32_t DecodeUTF8Char(const char*& pos, const char* end);
        /** Appends the UTF-8 bytes of one code point (up to U+10FFFF). */
        static void AppendUTF8(std::string& out, char32_t cp);
        /** Number of UTF-8 characters; 0 for empty or illegal text. */
        static int GetUnicodeCharNum(const char* str);
        /** Substring by UTF-16 positions counted from 1, last included.
        * Throws std::out_of_range for a first position below 1. */
        static std::string UniSubString(const char* str, int nFrom, int nTo);

        //
        // numbers
        //
        /** Writes value in radix 2..16; returns characters written before the zero. */
        static int fast_itoa(int64_t value, char* result, int buf_length, int radix = 10);
        /** Fixed-point with at most precision fraction digits, rounded half away
        * from zero, trailing zeros removed; integral values without a point. */
        static int fast_dtoa(double value, char* result, int buf_length, int precision = 5, int radix = 10);
        /** A small printf: %d %u %x %X %c %s %f %% with an optional "0" flag and width. No bound. */
        static void fast_sprintf(char* buf, const char* fmt, ...);
        /** The same, writing at most size - 1 characters and a terminating zero. */
        static void fast_snprintf(char* buf, int size, const char* fmt, ...);

        //
        // digests and encodings
        //
        static std::string md5(const std::string& source, bool bBinary = false);
        static std::string sha1(const std::string& source, bool bBinary = false);
        static std::string base64(const std::string& source);
        /** Standard Base64 of size bytes, without line breaks; empty for none. */
        static std::string base64(const void* bytes, size_t size);
        /** Throws std::runtime_error for malformed input. */
        static std::string unbase64(const std::string& source);
        /** A reversible scrambling of text (XOR with a key, then Base64). */
        static std::string SimpleEncode(const std::string& source);
        static std::string SimpleDecode(const std::string& source);
        /** The scrambling key of SimpleEncode/SimpleDecode (a setting; the default is the built-in key). */
        static void SetSimpleEncodeKey(const std::string& key);
        static std::string GetSimpleEncodeKey();

        //
        // string utilities
        //
        static void DevideString(const std::string& input, std::string& str1, std::string& str2, char separator = ';');
        static void split(const std::string& src, const std::string& delimiter, std::vector<std::string>& output);
        static void make_lower(std::string& str);
        static void make_upper(std::string& str);
        static bool checkValidXMLChars(const std::string& str);
        static bool removeInValidXMLChars(std::string& str);
        static RECT* GetImageAndRect(const std::string& str, std::string& imagefile, RECT* pRect = nullptr);
        static bool IsNumber(const char* str);
        static bool IsLetter(const char* str);
        static int StrToInt(const char* str);
        static double StrToFloat(const char* str);
        static bool RegularMatch(const char* input, const char* expression);
        static std::string ToCString(const char* input);
        static std::string StrReplace(const char* input, char replaceThis, char withThis);
        /** File masks such as "*.*", "*.lua" or "name.*", for the disk and the archive searches.
        * A "*" takes bytes up to a path separator, up to a "." after which the rest of
        * the text agrees with the mask (up to the mask's next "*"), or to the end of the
        * text; a "." in the mask meets any byte and must end both. So "*.txt" matches
        * "a.b.txt" but not "dir/a.txt", "a*c" matches nothing and "ab." matches "abc". */
        static bool MatchWildcard(const std::string& str, const std::string& sWildcardPattern);
        /** The same; when the mask's last "*" stops at a path separator, pStarStop (when
        * given) receives that separator's position, else npos. */
        static bool MatchWildcard(std::string_view str, std::string_view sWildcardPattern, size_t* pStarStop);
        /** "?" in the ending matches any byte. */
        static bool StrEndsWith(const std::string& str, const std::string& sequence);
        static bool StrEndsWithWord(const std::string& str, const std::string& sequence);

        static void TrimUTF16VectorFromIndex(std::vector<char16_t>& str, int nIndex);
        static void TrimUTF16Vector(std::vector<char16_t>& str);
        static int GetIndexOfLastNotChar16(const std::vector<char16_t>& str, char16_t c);
        static bool IsUnicodeSpace(char16_t c);
        static bool IsCJKUnicode(char16_t c);
    };

    /** The printf core behind fast_sprintf: calls putf(putp, c) once per produced character. */
    typedef void (*tfp_putcf)(void* putp, char c);
    void tfp_format(void* putp, tfp_putcf putf, const char* fmt, va_list va);
}
