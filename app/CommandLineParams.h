#pragma once
#include <map>
#include <string>

namespace KelmEngine
{
/// The parsed command line: the text in canonical form and the name="value"
/// pairs found in it. The application object holds one and forwards its
/// command-line operations to it. Setting a new command line adds or
/// overwrites pairs; pairs of an earlier command line stay.
class CCommandLineParams
{
public:
    CCommandLineParams() = default;
    explicit CCommandLineParams(const char* commandLine);

    /// Stores the text (null stores ""), converts it to canonical form and
    /// parses its pairs into the map.
    void SetAppCommandLine(const char* commandLine);
    const char* GetAppCommandLine() const { return m_sCmdLine.c_str(); }

    /// The value stored under the name. A missing name with a non-null default
    /// stores the default, so later lookups find it; without a default, null.
    const char* GetAppCommandLineByParam(const char* name, const char* defaultValue);

    /// Replaces commas and semicolons outside double quotes by spaces in the
    /// stored text; returns its length.
    int ConvertToCanonicalForm();

    const std::map<std::string, std::string>& GetParams() const { return m_params; }

    /// Parses the pairs of a canonical text into the map (used by SetAppCommandLine).
    static void ParsePairs(const std::string& text, std::map<std::string, std::string>& out);

private:
    std::string m_sCmdLine;
    std::map<std::string, std::string> m_params;
};
} // namespace KelmEngine
