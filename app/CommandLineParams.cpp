/*
 * Keeps a command line both as text and as a map from names to values. Setting a text first blanks
 * separators outside quotes and then scans for '=' signs; the order matters because the scanner
 * splits at spaces and does not know commas or semicolons.
 */
#include "app/CommandLineParams.h"

namespace KelmEngine
{
CCommandLineParams::CCommandLineParams(const char* commandLine)
{
    SetAppCommandLine(commandLine);
}

void CCommandLineParams::SetAppCommandLine(const char* commandLine)
{
    m_sCmdLine = commandLine ? commandLine : "";
    ConvertToCanonicalForm();
    ParsePairs(m_sCmdLine, m_params);
}

int CCommandLineParams::ConvertToCanonicalForm()
{
    // Quotes protect separators: a="x;y";b=2 becomes a="x;y" b=2.
    bool inQuotes = false;
    for (char& c : m_sCmdLine)
    {
        if (c == '"')
            inQuotes = !inQuotes;
        else if (!inQuotes && (c == ',' || c == ';'))
            c = ' ';
    }
    return (int)m_sCmdLine.size();
}

namespace
{
bool IsTrimChar(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

void CCommandLineParams::ParsePairs(const std::string& text, std::map<std::string, std::string>& out)
{
    const size_t npos = std::string::npos;
    size_t from = 0;
    while (from < text.size())
    {
        size_t eq = text.find('=', from);
        if (eq == npos)
            break;
        // The name runs from just after the last space at or before '='.
        size_t lastSpace = (eq == 0) ? npos : text.rfind(' ', eq - 1);
        size_t nameStart = (lastSpace == npos) ? 0 : lastSpace + 1;
        std::string name = text.substr(nameStart, eq - nameStart);

        size_t v = eq + 1;
        while (v < text.size() && text[v] == ' ')
            ++v;
        if (v < text.size() && text[v] == '"')
        {
            size_t close = text.find('"', v + 1);
            if (close == npos || name.empty())
            {
                // With no closing quote or no name, nothing is stored and the scan resumes just
                // after this '=', which keeps the loop moving forward.
                from = eq + 1;
                continue;
            }
            size_t b = 0, e = name.size();
            while (b < e && IsTrimChar(name[b]))
                ++b;
            while (e > b && IsTrimChar(name[e - 1]))
                --e;
            if (b == e)
            {
                from = eq + 1;
                continue;
            }
            // For a="x y" the quotes are at 2 and 6, so the three characters from index 3 are
            // stored.
            out[name.substr(b, e - b)] = text.substr(v + 1, close - v - 1);
            from = close + 1;
        }
        else
        {
            // The search starts right at '=', not at v, so "a= 1" stores an empty value for a.
            size_t end = text.find(' ', eq + 1);
            if (end == npos)
                end = text.size();
            out[name] = text.substr(eq + 1, end - eq - 1);
            from = end + 1;
        }
    }
}

const char* CCommandLineParams::GetAppCommandLineByParam(const char* name, const char* defaultValue)
{
    std::string key = name ? name : "";
    auto it = m_params.find(key);
    // The pointer leads into the map and holds until this value is overwritten or the object is
    // destroyed.
    if (it != m_params.end())
        return it->second.c_str();
    if (!defaultValue)
        return nullptr;
    auto res = m_params.emplace(key, defaultValue);
    return res.first->second.c_str();
}
} // namespace KelmEngine
