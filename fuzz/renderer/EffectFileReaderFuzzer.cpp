// Feeds arbitrary bytes to the effect file reader without GL: the parser,
// then for every pass the text pass, the semantic scan, glslang and
// SPIRV-Cross for both stages. Failures are normal outcomes; a crash, a leak
// or a hang is a fault.
#include "renderer/effects/DxEffectsDriver.h"
#include "renderer/effects/DxEffectsTree.h"
#include "renderer/effects/HlslToGlsl.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DxEffectsTree tree;
    DxEffectsParser::Driver driver(tree);
    if (!driver.parse_string(std::string(reinterpret_cast<const char*>(data), size), "fuzz"))
        return 0;
    const std::string code = tree.code.str();
    for (const auto& technique : tree.techniques)
    {
        std::vector<KelmEngine::UniformInfo> uniforms;
        for (const auto& pass : technique->passes)
        {
            for (const auto& state : pass->states)
            {
                if (!state->value || state->value->GetType() != DxEffectsParser::StateAssignmentValue::Compile)
                    continue;
                const auto* compiled = static_cast<const DxEffectsParser::StateCompileValue*>(state->value.get());
                const bool pixel = state->name.size() > 0 && (state->name[0] == 'p' || state->name[0] == 'P');
                std::string glsl;
                KelmEngine::hlsl2glsl(code, compiled->GetEntryPoint(), pixel ? KelmEngine::EShLangFragment : KelmEngine::EShLangVertex,
                    KelmEngine::ETargetGLSL_110, glsl, uniforms);
            }
        }
    }
    return 0;
}
