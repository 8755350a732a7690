// Feeds arbitrary bytes to the Python-to-Lua translator. A refusal (bytes
// that are not UTF-8, nesting too deep) is a normal outcome; any other
// exception, a crash or a hang is a fault.
#include "python2lua/PythonToLua.h"

#include <cstdint>
#include <string>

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
