// The mesh description reader against TinyXML's bare parse of the same 200
// files: the guards and the reading of the levels should cost little over the
// parse itself.
#include "assets/model/MeshXMLFile.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <string>
#include <vector>

namespace
{
	/** 200 descriptions of 1 to 8 levels, some with a box and shader parameters. */
	const std::vector<std::string>& MeshDescriptionTexts()
	{
		// Built on the first call and then shared; both benchmarks fetch it before their timed
		// loops, so building the text is not measured.
		static const std::vector<std::string> texts = [] {
			std::vector<std::string> out;
			for (int i = 0; i < 200; ++i)
			{
				std::string text = "<?xml version=\"1.0\"?>\n<mesh version=\"1\" type=\"0\">\n";
				if (i % 2 == 0)
					text += "  <boundingbox minx=\"-1\" miny=\"0\" minz=\"-1\" maxx=\"1\" maxy=\"2.5\" maxz=\"1\"/>\n";
				if (i % 3 == 0)
					text += "  <shader index=\"12\"><param name=\"glow\" type=\"float\">0.5</param></shader>\n";
				// The remainders mix the cases: text 0 has a box, a shader and one level at
				// distance 30, while text 7 has neither extra and eight levels at distances 30 to
				// 240.
				for (int level = 0; level <= i % 8; ++level)
					text += "  <submesh loddist=\"" + std::to_string(30 * (level + 1)) + "\" filename=\"model_" + std::to_string(i) +
						"_lod" + std::to_string(level) + ".x\"/>\n";
				out.push_back(text + "</mesh>\n");
			}
			return out;
		}();
		return texts;
	}

	void BM_MeshDescriptionReader(benchmark::State& state)
	{
		const auto& texts = MeshDescriptionTexts();
		for (auto _ : state)
			for (const std::string& text : texts)
			{
				// A new object for each text keeps one description's levels out of the next, and
				// matches the new TiXmlDocument per text in the bare parse.
				KelmEngine::CKelmMeshXMLFile file;
				file.directory = "models/";
				benchmark::DoNotOptimize(file.LoadFromBuffer(text.c_str(), (int)text.size()));
			}
	}
	BENCHMARK(BM_MeshDescriptionReader);

	void BM_TinyXmlBareParse(benchmark::State& state)
	{
		const auto& texts = MeshDescriptionTexts();
		for (auto _ : state)
			for (const std::string& text : texts)
			{
				TiXmlDocument document;
				// Parse takes no length and relies on the terminating zero that c_str() provides.
				document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
				benchmark::DoNotOptimize(document.RootElement());
			}
	}
	BENCHMARK(BM_TinyXmlBareParse);
}

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	// The names are those of the functions registered above, so a rename there has to be repeated
	// here.
	reporter.printRatio("BM_MeshDescriptionReader", "BM_TinyXmlBareParse", 1.3);
	benchmark::Shutdown();
	return 0;
}
