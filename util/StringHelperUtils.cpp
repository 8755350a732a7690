// Small string utilities of StringHelper: splitting, case, XML characters,
// image rectangles, parsers, file masks, endings and UTF-16 character tests.
#include "util/StringHelper.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace KelmEngine
{
    void StringHelper::DevideString(const std::string& input, std::string& str1, std::string& str2, char separator)
    {
        str1.clear();
        str2.clear();
        size_t pos = input.find(separator);
        if (pos == std::string::npos)
            str1 = input;
        else
        {
            str1 = input.substr(0, pos);
            str2 = input.substr(pos + 1);
        }
    }

    void StringHelper::split(const std::string& src, const std::string& delimiter, std::vector<std::string>& output)
    {
        if (delimiter.empty())
        {
            output.push_back(src);
            return;
        }
        size_t start = 0;
        size_t pos;
        while ((pos = src.find(delimiter, start)) != std::string::npos)
        {
            output.push_back(src.substr(start, pos - start));
            start = pos + delimiter.size();
        }
        output.push_back(src.substr(start));
    }

    void StringHelper::make_lower(std::string& str)
    {
        for (char& c : str)
            if (c >= 'A' && c <= 'Z')
                c = (char)(c - 'A' + 'a');
    }

    void StringHelper::make_upper(std::string& str)
    {
        for (char& c : str)
            if (c >= 'a' && c <= 'z')
                c = (char)(c - 'a' + 'A');
    }

    namespace
    {
        bool IsValidXMLByte(unsigned char c)
        {
            return c == 9 || c == 10 || c == 13 || (c >= 32 && c <= 244 && c != 192 && c != 193);
        }

        bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }
        bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
        bool IsSeparator(char c) { return c == '/' || c == '\\'; }
    }

    bool StringHelper::checkValidXMLChars(const std::string& str)
    {
        for (char c : str)
            if (!IsValidXMLByte((unsigned char)c))
                return false;
        return true;
    }

    bool StringHelper::removeInValidXMLChars(std::string& str)
    {
        if (checkValidXMLChars(str))
            return true;
        std::string out;
        out.reserve(str.size());
        for (char c : str)
            if (IsValidXMLByte((unsigned char)c))
                out += c;
        str.swap(out);
        return false;
    }

    RECT* StringHelper::GetImageAndRect(const std::string& str, std::string& imagefile, RECT* pRect)
    {
        static RECT s_rect;
        size_t pos = str.find_first_of("#;");
        if (pos == std::string::npos)
        {
            imagefile = str;
            return nullptr;
        }
        imagefile = str.substr(0, pos);
        std::string rest = str.substr(pos + 1);
        if (rest.empty())
            return nullptr;
        int left = 0, top = 0, width = 0, height = 0;
        if (sscanf(rest.c_str(), "%d %d %d %d", &left, &top, &width, &height) < 4)
            return nullptr;
        RECT* r = pRect ? pRect : &s_rect;
        r->left = left;
        r->top = top;
        r->right = left + width;
        r->bottom = top + height;
        return r;
    }

    bool StringHelper::IsNumber(const char* str)
    {
        if (str == nullptr)
            return true;
        for (; *str; ++str)
            if (!IsDecimalDigit(*str))
                return false;
        return true;
    }

    bool StringHelper::IsLetter(const char* str)
    {
        if (str == nullptr)
            return true;
        for (; *str; ++str)
            if (!IsAsciiLetter(*str))
                return false;
        return true;
    }

    int StringHelper::StrToInt(const char* str)
    {
        return str ? atoi(str) : 0;
    }

    double StringHelper::StrToFloat(const char* str)
    {
        return str ? atof(str) : 0.0;
    }

    bool StringHelper::RegularMatch(const char*, const char*)
    {
        return false;
    }

    std::string StringHelper::ToCString(const char* input)
    {
        std::string out;
        if (input == nullptr)
            return out;
        for (; *input; ++input)
        {
            out += *input;
            if (*input == '\\')
                out += '\\';
        }
        return out;
    }

    std::string StringHelper::StrReplace(const char* input, char replaceThis, char withThis)
    {
        std::string out(input ? input : "");
        for (char& c : out)
            if (c == replaceThis)
                c = withThis;
        return out;
    }

    bool StringHelper::MatchWildcard(const std::string& str, const std::string& pattern)
    {
        return MatchWildcard(str, pattern, nullptr);
    }

    bool StringHelper::MatchWildcard(std::string_view str, std::string_view pattern, size_t* pStarStop)
    {
        if (pStarStop)
            *pStarStop = std::string_view::npos;
        // lengths as the file layer keeps them: names are far below 2^31 bytes
        const int32_t m = static_cast<int32_t>(pattern.size());
        const int32_t n = static_cast<int32_t>(str.size());
        if (m <= 0 || n <= 0)
            return false;
        int32_t i = 0, j = 0;
        for (;;)
        {
            const char p = pattern[i];
            const char t = str[j];
            if (p == t)
            {
                ++i;
                ++j;
                if (i == m)
                    return j == n;
                if (j == n)
                    return false;
                continue;
            }
            if (p != '*')
            {
                // a '.' in the mask is consumed with whatever byte it meets
                if (p == '.')
                {
                    ++i;
                    ++j;
                }
                return i == m && j == n;
            }
            const bool bLastStar = i + 1 == m;
            if (IsSeparator(t))
            {
                // a star never crosses a path separator
                if (bLastStar && pStarStop)
                    *pStarStop = static_cast<size_t>(j);
                ++i;
                if (i == m)
                    return j == n;
                continue;
            }
            if (t == '.' && !bLastStar)
            {
                // the star ends at this '.' when the rest of the text agrees with
                // the mask after the star, up to the mask's next star or end
                bool bDiffer = false;
                for (int32_t k = 0; i + 1 + k < m && pattern[i + 1 + k] != '*' && j + k < n; ++k)
                {
                    if (str[j + k] != pattern[i + 1 + k])
                    {
                        bDiffer = true;
                        break;
                    }
                }
                if (!bDiffer)
                {
                    ++i;
                    continue;
                }
            }
            // the star takes this byte
            ++j;
            if (j == n)
                return bLastStar && t != '.';
        }
    }

    bool StringHelper::StrEndsWith(const std::string& str, const std::string& sequence)
    {
        size_t n = str.size(), m = sequence.size();
        if (m > n)
            return false;
        for (size_t k = 0; k < m; ++k)
        {
            char c = sequence[m - 1 - k];
            if (c != '?' && c != str[n - 1 - k])
                return false;
        }
        return true;
    }

    bool StringHelper::StrEndsWithWord(const std::string& str, const std::string& sequence)
    {
        if (!StrEndsWith(str, sequence))
            return false;
        if (sequence.size() == str.size())
            return true;
        return str[str.size() - sequence.size() - 1] == ' ';
    }

    void StringHelper::TrimUTF16VectorFromIndex(std::vector<char16_t>& str, int nIndex)
    {
        if (nIndex >= 0 && (size_t)nIndex < str.size())
            str.resize((size_t)nIndex);
    }

    void StringHelper::TrimUTF16Vector(std::vector<char16_t>& str)
    {
        while (!str.empty() && IsUnicodeSpace(str.back()))
            str.pop_back();
    }

    int StringHelper::GetIndexOfLastNotChar16(const std::vector<char16_t>& str, char16_t c)
    {
        for (int i = (int)str.size() - 1; i >= 0; --i)
            if (str[(size_t)i] != c)
                return i;
        return -1;
    }

    bool StringHelper::IsUnicodeSpace(char16_t c)
    {
        return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
            (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    }

    bool StringHelper::IsCJKUnicode(char16_t c)
    {
        return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x2FF0 && c <= 0x9FBF) || (c >= 0xAC00 && c <= 0xD7AF) ||
            (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F);
    }
}
