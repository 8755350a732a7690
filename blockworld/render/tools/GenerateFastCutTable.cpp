// Writes the built-in fast-cut table (blockworld/render/BlockTessellateFastCutTable.inc)
// from the block models: kelm_fastcut_gen <output file>, or to standard output.
#include "blockworld/render/BlockTessellateFastCutCfg.h"

#include <cstdio>

int main(int argc, char** argv)
{
	const std::string text = KelmEngine::FormatBlockFastCutTable(KelmEngine::GenerateBlockFastCutRecords());
	FILE* out = argc > 1 ? std::fopen(argv[1], "wb") : stdout;
	if (!out)
		return 1;
	std::fwrite(text.data(), 1, text.size(), out);
	if (out != stdout)
		std::fclose(out);
	return 0;
}
