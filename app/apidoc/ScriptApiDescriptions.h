#pragma once
// What each registered script name does, as written beside its binding: a
// description file ("<binding>.api", same folder and base name as the .cpp
// that registers the names) per binding source. kelm_apidoc reads them all
// and puts each description on the page of the name it describes.
//
// The format, one line at a time:
//
//   # a comment (only at the start of a line)
//   [KelmBlockWorld]                       the namespace or class ("KelmUI.KelmUIObject",
//                                          "Globals") the entries below belong to
//       What holds for all of them ...     indented lines before its first entry: the page's
//                                          introduction (units, rules)
//   GetBlockId(world, x, y, z) -> id       an entry: a function, method, constructor
//       The type id of the block at ...    (the class's own name) or operator, with the
//       ... more lines of the same text    names of its arguments and results
//   SetBlockId(world, x, y, z, id)
//   name                                   a property or value: a name without brackets
//       What it holds.
//
// Several entry lines in a row are the overloads of one name, in the order
// the page lists them; the indented lines after them are the text of that
// name. An argument or result may carry a type after a colon ("opts: table"),
// for what the binding cannot tell: plain C functions, results a function
// pushes itself, and arguments it takes as any Lua value.
//
// Whether an argument names a file or folder (the sandbox's table test calls
// every such entry with hostile names, from kelm_apidoc --paths) is said by its
// type: "path" ("texture: path") says it does, "text" that it is a string that
// names none, another type that is no string that it does not; without a type,
// or with "string", its name says: "path",
// "file", "filename", "folder", "directory", "dir", "source", "destination",
// "pattern", "root", "zip", "archive", "pkg", "output", "heightmap" and names
// ending in "Path", "File", "FileName", "Folder", "Directory" or "Dir" do. A
// text argument named "texture", "textures", "model", "mesh", "script",
// "font", "config", "xml", "files", "image", "sound" or "movie" may or may not
// name one: its description must give a type ("path", or "string" when it names
// none), or kelm_apidoc fails.
#include <map>
#include <string>
#include <vector>

namespace KelmEngine
{
struct ScriptApiParam
{
    std::string name;
    std::string type; // "" when the entry names none
};

struct ScriptApiForm
{
    std::vector<ScriptApiParam> arguments;
    std::vector<ScriptApiParam> results;
    int line = 0;
};

struct ScriptApiNameDoc
{
    std::string file; // as given to Read
    int line = 0;
    bool call = false; // written with brackets: a function, not a property or value
    std::vector<ScriptApiForm> forms;
    std::string text;
};

/// Whether an argument names a file or folder, by its description (above).
enum class ScriptApiArgumentKind
{
    Path,
    NotPath,
    Unknown,
};
ScriptApiArgumentKind ArgumentKindOf(const ScriptApiParam& param);

class CScriptApiDescriptions
{
public:
    /// Reads one description file; `file` names it in problems and on the
    /// pages. Problems are appended as "file:line: what".
    void Read(const std::string& file, const std::string& text, std::vector<std::string>& problems);
    /// Reads every "*.api" file in the layer folders under root, named by
    /// their paths relative to root. False when root cannot be read.
    bool ReadTree(const std::string& root, std::vector<std::string>& problems);

    /// The entries of a section ("" for the globals), or null.
    const std::map<std::string, ScriptApiNameDoc>* Section(const std::string& section) const;
    const std::map<std::string, std::map<std::string, ScriptApiNameDoc>>& Sections() const { return m_sections; }
    /// The introduction of a section's page, "" when none; several files' introductions are one paragraph each.
    std::string Introduction(const std::string& section) const;

private:
    std::map<std::string, std::map<std::string, ScriptApiNameDoc>> m_sections;
    std::map<std::string, std::string> m_introductions;
};
} // namespace KelmEngine
