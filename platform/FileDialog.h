#pragma once

#include <functional>
#include <string>
#include <vector>

namespace luabind
{
    class object;
}

namespace KelmEngine
{
    /** The scripts' open-file dialog: one file or folder, chosen in a modal
    * GTK file chooser. Main thread only. */
    class CFileDialog
    {
    public:
        /** Shows the chooser with the allowed extensions (empty: every file); fills
        * the chosen path and answers true, or false when the user cancels. */
        typedef std::function<bool(const std::vector<std::string>& extensions, std::string& chosen)> Chooser;

        /** The allowed extensions of a filter: no filter or the image filter ("image/" and a star) allows jpg, png
        * and jpeg; any other filter text allows every file. */
        static std::vector<std::string> GetAllowedExtensions(const char* filter);

        /** The script entry: reads the table's "filter" (nil or text; any other type
        * raises the binding layer's cast error); on confirmation sets "result" to
        * true and "filename" to the chosen path and answers true; on cancel answers
        * false and leaves the table as it was. */
        static bool OpenFileDialog(const luabind::object& table);

        /** Replaces the chooser (tests); null restores the GTK chooser. */
        static void SetChooser(Chooser chooser);
    };
}
