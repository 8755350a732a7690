// The built-in effects: translation time per effect (all passes, both
// stages, nothing remembered), and their first load split into reading and
// parsing, translating, and GL compiling and linking; then a reload after
// DeleteDeviceObjects against the first load (goal: reload / first <= 0.5).
#include "bench/RatioReporter.h"
#include "OpenGLWrapper/GLProgram.h"
#include "app/Globals.h"
#include "io/KelmFile.h"
#include "bench/OffscreenGL.h"
#include "platform/RenderWindowSDL.h"
#include "renderer/EffectManager.h"
#include "renderer/RenderDeviceOpenGL.h"
#include "renderer/RendererLayer.h"
#include "renderer/effects/DxEffectsDriver.h"
#include "renderer/effects/DxEffectsTree.h"
#include "renderer/effects/HlslToGlsl.h"
#include "util/Logger.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Times the stages of loading an effect one by one. ReadEffect supplies the text, the driver
	// parses it into a DxEffectsTree, PassesOf picks the shader entry names out of that tree, and
	// TranslateAll fills in the GLSL that BM_CompileLink hands to GLProgram. The benchmarks that
	// take an effect index do the earlier stages before their timed loop, so one stage is measured
	// alone. All of them call Context() first, so the shared setup happens once, whichever
	// benchmark runs first.
	const char* const kEffects[] = {":IDR_FX_BLOCK", ":IDR_FX_SINGLECOLOR", ":IDR_FX_SIMPLE_MESH_NORMAL", ":IDR_FX_SIMPLE_PARTICLE",
		":IDR_FX_GUI", ":IDR_FX_GUI_TEXT", ":IDR_FX_SKY", ":IDR_FX_SKYDOME", ":IDR_FX_TERRAIN_NORMAL", ":IDR_FX_BMAXMODEL"};

	/** An offscreen GL context with the renderer registered, for every benchmark. */
	struct EffectBenchContext
	{
		EffectBenchContext()
		{
			CLogger::GetSingleton().SetLogFile("/dev/null");
			// With badbit set, later writes to std::cerr are dropped, so console output does not
			// add to the timings.
			std::cerr.setstate(std::ios::badbit);
			device = KelmBench::OpenOffscreenGL(64, 64, window);
			CStaticInitRes::StaticInit();
		}
		RenderWindowSDL* window = nullptr;
		RenderDeviceOpenGL* device = nullptr;
	};

	EffectBenchContext& Context()
	{
		// Built on the first call and shared from then on; a filter that skips some benchmarks
		// does not change the setup.
		static EffectBenchContext s_context;
		return s_context;
	}

	std::string ReadEffect(const char* name)
	{
		CKelmFile file(name);
		// An unreadable or empty resource gives an empty string. The size is passed explicitly, so
		// the copy does not depend on a terminating zero in the buffer.
		return file.isEof() || !file.getBuffer() ? std::string() : std::string(file.getBuffer(), (size_t)file.getSize());
	}

	struct PassTexts
	{
		std::string vertexEntry, pixelEntry, vertex, pixel;
	};

	// Gives one entry per pass over all techniques, in tree order. A pass without compile states
	// still gets an entry, with empty entry names.
	std::vector<PassTexts> PassesOf(const DxEffectsTree& tree)
	{
		std::vector<PassTexts> passes;
		for (const auto& technique : tree.techniques)
			for (const auto& pass : technique->passes)
			{
				PassTexts p;
				for (const auto& s : pass->states)
					if (s->value && s->value->GetType() == DxEffectsParser::StateAssignmentValue::Compile)
						(s->name == "VertexShader" ? p.vertexEntry : p.pixelEntry) =
							static_cast<DxEffectsParser::StateCompileValue*>(s->value.get())->GetEntryPoint();
				passes.push_back(p);
			}
		return passes;
	}

	// Writes the GLSL next to the entry names in the same PassTexts, so a caller can go straight
	// on to compiling. Both stages translate the whole effect text and differ only in entry point
	// and language.
	void TranslateAll(const std::string& code, std::vector<PassTexts>& passes)
	{
		std::vector<UniformInfo> uniforms;
		for (PassTexts& p : passes)
		{
			hlsl2glsl(code, p.vertexEntry, EShLangVertex, ETargetGLSL_110, p.vertex, uniforms);
			hlsl2glsl(code, p.pixelEntry, EShLangFragment, ETargetGLSL_110, p.pixel, uniforms);
		}
	}

	void BM_Translate(benchmark::State& state)
	{
		Context();
		const char* name = kEffects[state.range(0)];
		DxEffectsTree tree;
		DxEffectsParser::Driver driver(tree);
		driver.parse_string(ReadEffect(name), name);
		const std::string code = tree.code.str();
		std::vector<PassTexts> passes = PassesOf(tree);
		for (auto _ : state)
		{
			// Without this, rounds after the first could be answered from remembered translations
			// and would no longer measure the translator.
			ForgetHlslTranslations();
			TranslateAll(code, passes);
		}
		state.SetLabel(name);
	}

	void BM_ReadParse(benchmark::State& state)
	{
		Context();
		const char* name = kEffects[state.range(0)];
		for (auto _ : state)
		{
			// A fresh tree for each round, so a parse never adds to the result of the one before;
			// building and destroying it is part of the measured time.
			DxEffectsTree tree;
			DxEffectsParser::Driver driver(tree);
			benchmark::DoNotOptimize(driver.parse_string(ReadEffect(name), name));
		}
		state.SetLabel(name);
	}

	void BM_CompileLink(benchmark::State& state)
	{
		Context();
		const char* name = kEffects[state.range(0)];
		DxEffectsTree tree;
		DxEffectsParser::Driver driver(tree);
		driver.parse_string(ReadEffect(name), name);
		std::vector<PassTexts> passes = PassesOf(tree);
		TranslateAll(tree.code.str(), passes);
		for (auto _ : state)
			for (const PassTexts& p : passes)
			{
				auto* program = new GLProgram();
				// Linking is tried only when both stages were accepted; the program is released
				// either way.
				if (program->initWithByteArrays(p.vertex.c_str(), p.pixel.c_str()))
					benchmark::DoNotOptimize(program->link());
				program->Release();
			}
		state.SetLabel(name);
	}

	/** All ten effects loaded from nothing: read, parse, translate, compile, link. */
	void BM_FirstLoad(benchmark::State& state)
	{
		Context();
		for (auto _ : state)
		{
			// Forgotten once per round, not once per effect, so the ten loads of one round may
			// still share what they translate.
			ForgetHlslTranslations();
			for (const char* name : kEffects)
			{
				auto* effect = new CEffectFile(name);
				effect->addref();
				effect->InitDeviceObjects();
				effect->Release();
			}
		}
	}

	/** All ten effects again after DeleteDeviceObjects. */
	void BM_Reload(benchmark::State& state)
	{
		Context();
		std::vector<CEffectFile*> effects;
		for (const char* name : kEffects)
		{
			// The first load happens here, outside the timing. The effects stay alive through the
			// loop, and translations are not forgotten, so a round measures only dropping and
			// rebuilding.
			auto* effect = new CEffectFile(name);
			effect->addref();
			effect->InitDeviceObjects();
			effects.push_back(effect);
		}
		for (auto _ : state)
			for (CEffectFile* effect : effects)
			{
				effect->DeleteDeviceObjects();
				effect->InitDeviceObjects();
			}
		for (CEffectFile* effect : effects)
			effect->Release();
	}

	// The range is inclusive and indexes kEffects: 0 is the first name and 9 the last. A longer
	// list needs a higher upper bound here and in the next two lines.
	BENCHMARK(BM_Translate)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_ReadParse)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_CompileLink)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond);
	BENCHMARK(BM_Reload)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// The ratio is taken from results the reporter gathered, so this must follow the run, and the
	// names must match the registered ones.
	reporter.printRatio("BM_Reload", "BM_FirstLoad", 0.5);
	return 0;
}
