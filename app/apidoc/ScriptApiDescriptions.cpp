/*
 * Reads description text line by line into two maps: entries by section and name, and
 * introductions by section. ReadTree gathers the files under a root, sorts them and passes each to
 * Read, which keeps track of the open section and entry and leaves the splitting of an entry line
 * to ParseHeader, ParseList and ParseParam. The maps grow over all calls to Read, so a name
 * described in two files is caught at the second. A bad line becomes a problem in the caller's
 * list and reading goes on. ArgumentKindOf stands apart: it judges one parsed parameter and uses
 * none of this state.
 */
#include "app/apidoc/ScriptApiDescriptions.h"

#include <cctype>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace KelmEngine
{
namespace
{
std::string Trim(const std::string& s)
{
    const std::size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos)
        return {};
    const std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Written as plain ranges so that the locale has no say. A dot does not count, which is why
// ParseParam tests for "..." separately.
bool IsNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsName(const std::string& s)
{
    // all_of is true for an empty range, so emptiness needs its own test.
    return !s.empty() && std::all_of(s.begin(), s.end(), IsNameChar);
}

// "name" or "name: type"; a name is an identifier, or "..." for the rest.
bool ParseParam(const std::string& text, ScriptApiParam& out)
{
    const std::size_t colon = text.find(':');
    // Without a colon the count is npos, and substr then takes the whole text as the name.
    out.name = Trim(text.substr(0, colon));
    out.type = colon == std::string::npos ? std::string() : Trim(text.substr(colon + 1));
    // "x:" is refused: a colon promises a type.
    if (colon != std::string::npos && out.type.empty())
        return false;
    return IsName(out.name) || out.name == "...";
}

// Appends to out as it goes, so after a failure out may hold the parameters before the bad one.
// Read drops the whole form in that case.
bool ParseList(const std::string& text, std::vector<ScriptApiParam>& out)
{
    // Blank text is a valid empty list, as in "Name()". An empty part between commas ("a,,b")
    // fails in ParseParam instead.
    if (Trim(text).empty())
        return true;
    std::istringstream parts(text);
    for (std::string part; std::getline(parts, part, ',');)
    {
        ScriptApiParam p;
        if (!ParseParam(part, p))
            return false;
        out.push_back(std::move(p));
    }
    return true;
}

// An entry line: name, then "(arguments)" for a call, then "-> results".
bool ParseHeader(const std::string& line, std::string& name, bool& call, ScriptApiForm& form, std::string& error)
{
    std::size_t i = 0;
    while (i < line.size() && IsNameChar(line[i]))
        ++i;
    name = line.substr(0, i);
    if (name.empty())
    {
        error = "an entry begins with a name";
        return false;
    }
    std::string rest = Trim(line.substr(i));
    call = !rest.empty() && rest[0] == '(';
    if (call)
    {
        // For "GetBlockId(world, x) -> id", rest is "(world, x) -> id" and close is 9. The list
        // parsed is "world, x", and "-> id" remains for the results.
        const std::size_t close = rest.find(')');
        if (close == std::string::npos)
        {
            error = "the arguments of " + name + " have no closing bracket";
            return false;
        }
        if (!ParseList(rest.substr(1, close - 1), form.arguments))
        {
            error = "the arguments of " + name + " are not names (\"x\", \"x: type\", \"...\")";
            return false;
        }
        rest = Trim(rest.substr(close + 1));
    }
    if (rest.empty())
        return true;
    if (rest.compare(0, 2, "->") != 0)
    {
        error = "after " + name + (call ? "(...)" : "") + " comes \"->\" and its results, or nothing";
        return false;
    }
    if (!call)
    {
        error = name + " has results but no arguments: write " + name + "() for a function";
        return false;
    }
    rest = Trim(rest.substr(2));
    // ParseList accepts blank text, so an arrow with nothing after it has to be caught here.
    if (rest.empty() || !ParseList(rest, form.results))
    {
        error = "the results of " + name + " are not names";
        return false;
    }
    return true;
}

// Folders of the tree that hold no bindings.
bool SkippedFolder(const std::filesystem::path& p)
{
    const std::string name = p.filename().string();
    static const char* const kSkipped[] = {"tests", "docs", "samples", "bench", "fuzz", "node_modules"};
    // The build test is on the prefix, so "build-debug" is skipped as well as "build".
    if (name.empty() || name[0] == '.' || name.compare(0, 5, "build") == 0)
        return true;
    return std::find(std::begin(kSkipped), std::end(kSkipped), name) != std::end(kSkipped);
}
} // namespace

void CScriptApiDescriptions::Read(const std::string& file, const std::string& text, std::vector<std::string>& problems)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    std::string section;
    bool inSection = false;
    // Points into m_sections. Map nodes do not move when others are inserted, so it stays valid
    // while entries are added.
    ScriptApiNameDoc* current = nullptr; // the entry whose text may follow
    std::string currentName;
    bool afterHeader = false; // the last entry line had no text yet
    std::string* introduction = nullptr; // the section's, until its first entry
    bool newParagraph = false;           // the introduction's next words start a paragraph
    auto where = [&](int at) { return file + ":" + std::to_string(at) + ": "; };
    // Closes the open entry, if there is one. It must run before current changes (new section, new
    // entry, end of input), or an entry without text would go unreported.
    auto endEntry = [&]() {
        if (current && current->text.empty())
            problems.push_back(where(current->line) + currentName + " has no text");
        current = nullptr;
        afterHeader = false;
    };
    while (std::getline(lines, line))
    {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines are passed over without closing the entry, so its text may continue below
        // them. An indented "#" is text, not a comment.
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == ' ' || line[0] == '\t')
        {
            const std::string words = Trim(line);
            if (words.empty())
                continue;
            if (!current && introduction)
            {
                // Lines of one introduction join with a space. When a section is opened again,
                // here or in a later file, its first words start a new paragraph after what is
                // already stored.
                if (!introduction->empty())
                    *introduction += newParagraph ? "\n\n" : " ";
                *introduction += words;
                newParagraph = false;
                continue;
            }
            // Also reached after a repeated entry, which leaves both pointers null: its text is
            // reported instead of being added to the first description.
            if (!current)
            {
                problems.push_back(where(number) + "text without an entry above it");
                continue;
            }
            current->text += (current->text.empty() ? "" : " ") + words;
            afterHeader = false;
            continue;
        }
        if (line[0] == '[')
        {
            endEntry();
            const std::string name = Trim(line);
            // The line starts with "[", so name is not empty, and a lone "[" fails here. Past this
            // test name has at least two characters, which the substr below relies on.
            if (name.back() != ']')
            {
                problems.push_back(where(number) + "a section line is [Name]");
                continue;
            }
            section = Trim(name.substr(1, name.size() - 2));
            // The globals are stored under "", the key that Section and Introduction expect for
            // them.
            if (section == "Globals")
                section.clear();
            inSection = true;
            introduction = &m_introductions[section];
            newParagraph = true;
            continue;
        }
        std::string name, error;
        bool call = false;
        ScriptApiForm form;
        form.line = number;
        if (!ParseHeader(Trim(line), name, call, form, error))
        {
            problems.push_back(where(number) + error);
            continue;
        }
        if (!inSection)
        {
            problems.push_back(where(number) + name + " comes before any [section]");
            continue;
        }
        // Overloads share one entry only while no text has come between them: "F(x)", "F(x, y)",
        // then text gives one entry with two forms. The same name after the text counts as a
        // second description.
        if (current && afterHeader && name == currentName)
        {
            if (call != current->call)
                problems.push_back(where(number) + name + " is written once with brackets and once without");
            current->forms.push_back(std::move(form));
            continue;
        }
        endEntry();
        introduction = nullptr;
        auto& entries = m_sections[section];
        const auto found = entries.find(name);
        // The first description is kept and the later one dropped, so the order of reading decides
        // which wins.
        if (found != entries.end())
        {
            problems.push_back(where(number) + (section.empty() ? "" : section + ".") + name +
                               " is described again (first at " + found->second.file + ":" +
                               std::to_string(found->second.line) + ")");
            continue;
        }
        ScriptApiNameDoc& doc = entries[name];
        doc.file = file;
        doc.line = number;
        doc.call = call;
        doc.forms.push_back(std::move(form));
        current = &doc;
        currentName = name;
        afterHeader = true;
    }
    endEntry();
}

bool CScriptApiDescriptions::ReadTree(const std::string& root, std::vector<std::string>& problems)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return false;
    std::vector<fs::path> files;
    fs::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec))
    {
        // Stops the walk from entering this folder. The root itself is never tested, so it may
        // have any name.
        if (it->is_directory(ec) && SkippedFolder(it->path()))
            it.disable_recursion_pending();
        else if (it->is_regular_file(ec) && it->path().extension() == ".api")
            files.push_back(it->path());
    }
    // A walk that broke off returns before any file is read, so the maps are left as they were.
    if (ec)
        return false;
    // Read in the order of their names, so that what a problem calls first is always the same.
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // generic_string gives forward slashes on every platform, so the names in problems and
        // page links do not vary.
        Read(fs::relative(p, root).generic_string(), text.str(), problems);
    }
    return true;
}

std::string CScriptApiDescriptions::Introduction(const std::string& section) const
{
    const auto it = m_introductions.find(section);
    return it == m_introductions.end() ? std::string() : it->second;
}

// The pointer leads into this object's own map, so it must not outlive the object.
const std::map<std::string, ScriptApiNameDoc>* CScriptApiDescriptions::Section(const std::string& section) const
{
    const auto it = m_sections.find(section);
    return it == m_sections.end() ? nullptr : &it->second;
}

// The type is asked first and the name only when the type leaves it open. Certain names come
// before doubtful ones.
ScriptApiArgumentKind ArgumentKindOf(const ScriptApiParam& param)
{
    // rfind at position 0 is a prefix test: "path or nil" matches.
    if (param.type == "path" || param.type.rfind("path or ", 0) == 0)
        return ScriptApiArgumentKind::Path;
    // a type that is no text says it; "string" leaves it to the name, "text" says it names no file
    const bool text = param.type.empty() || param.type == "string" || param.type.rfind("string or ", 0) == 0;
    if (!text)
        return ScriptApiArgumentKind::NotPath;
    // Whole names are compared in lower case, so "FileName" matches "filename".
    std::string lower = param.name;
    for (char& c : lower)
        c = (char)std::tolower((unsigned char)c);
    static const char* const kPathNames[] = {"path", "file", "filename", "folder", "directory", "dir", "source", "destination",
                                             "pattern", "root", "zip", "archive", "pkg", "output", "heightmap"};
    for (const char* name : kPathNames)
        if (lower == name)
            return ScriptApiArgumentKind::Path;
    static const char* const kPathEndings[] = {"Path", "File", "FileName", "Folder", "Directory", "Dir"};
    for (const char* ending : kPathEndings)
    {
        const std::size_t n = std::char_traits<char>::length(ending);
        // Endings are compared in their own case: "outputPath" matches, while "profile" is not
        // taken for a name ending in "File". A name equal to an ending was already matched above.
        if (param.name.size() > n && param.name.compare(param.name.size() - n, n, ending) == 0)
            return ScriptApiArgumentKind::Path;
    }
    static const char* const kMaybePathNames[] = {"texture", "textures", "model", "mesh", "script", "font", "config",
                                                  "xml", "files", "image", "sound", "movie"};
    // An explicit "string" settles a doubtful name as no path. Without a type it stays Unknown,
    // for the caller to report.
    for (const char* name : kMaybePathNames)
        if (lower == name)
            return param.type.empty() ? ScriptApiArgumentKind::Unknown : ScriptApiArgumentKind::NotPath;
    return ScriptApiArgumentKind::NotPath;
}
} // namespace KelmEngine
