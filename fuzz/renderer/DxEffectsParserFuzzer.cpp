// Feeds arbitrary bytes to the effect text parser as a whole effect file. A
// syntax error is a normal outcome; a crash, a leak or a hang is a fault.
#include "renderer/effects/DxEffectsDriver.h"
#include "renderer/effects/DxEffectsTree.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DxEffectsTree tree;
    DxEffectsParser::Driver driver(tree);
    driver.parse_string(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
    return 0;
}
