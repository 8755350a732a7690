#pragma once
// The MD5 digest of a file, as the asset manifest writes it, computed by md5sum: a test
// fixture's manifest line names the file it lists by its digest.

#include <cstdio>
#include <string>

namespace KelmTest
{
    /** 32 lowercase hexadecimal digits; empty when the file cannot be read. */
    inline std::string FileMd5(const std::string& path)
    {
        std::string digest;
        if (FILE* p = ::popen(("md5sum '" + path + "' 2>/dev/null").c_str(), "r"))
        {
            char text[33] = {};
            if (std::fscanf(p, "%32s", text) == 1)
                digest = text;
            ::pclose(p);
        }
        return digest.size() == 32 ? digest : std::string();
    }
}
