// Feeds arbitrary bytes to the Python-to-Lua translator. A refusal (bytes
// that are not UTF-8, nesting too deep) is a normal outcome; any other
// exception, a crash or a hang is a fault.
#include "python2lua/PythonToLua.h"

#include <cstdint>
#include <iostream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Syntax errors are reported on std::cerr, one line each; keep the fuzzer's
    // output readable. Sanitizer reports write to the descriptor directly.
    std::cerr.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try
    {
        KelmEngine::KelmPythonToLua(std::string(reinterpret_cast<const char*>(data), size));
    }
    catch (const KelmEngine::PythonTranslationError&)
    {
    }
    return 0;
}
