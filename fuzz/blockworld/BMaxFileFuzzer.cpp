// Block-max files travel with worlds and come from peers: any bytes load, build a model with
// merging on and off, and coarsen through falling triangle budgets; every model built passes
// the model check. The world directory is an empty folder, so references find nothing.
#include "blockworld/bmax/BMaxParser.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "character/KelmXModel.h"
#include "scene/graph/ObjectEvents.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace
{
	using namespace KelmEngine;

	std::filesystem::path& WorldDir()
	{
		static std::filesystem::path dir;
		return dir;
	}

	void Setup()
	{
		static bool done = false;
		if (done)
			return;
		done = true;
		const std::filesystem::path& dir = WorldDir() = std::filesystem::temp_directory_path() / ("bmax_fuzz_world_" + std::to_string(::getpid()));
		std::filesystem::create_directories(dir);
		// the fuzzer ends through exit(): take the empty world folder with it
		std::atexit([] {
			std::error_code ec;
			std::filesystem::remove_all(WorldDir(), ec);
		});
		CWorldInfo::GetSingleton().ResetWorldName(dir.string());
		CBlockWorld* world = new CBlockWorld();
		const uint32_t solid = BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL;
		world->RegisterTemplate(253, solid, 0);
		world->RegisterTemplate(254, BlockTemplate::ATT_OBSTRUCTION, 0);
		world->RegisterTemplate(10, solid, 0)->SetMapColor(0xFFFF0000u);
		world->RegisterTemplate(11, solid, 0)->SetMapColor(0xFF0000FFu);
		world->RegisterTemplate(20, BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0);
		world->RegisterTemplate(21, BlockTemplate::ATT_CUSTOM_MODEL, 0);
		BMaxParser::SetClientWorld(world);
	}

	void Check(CKelmXModel* model)
	{
		std::unique_ptr<CKelmXModel> owned(model);
		if (!owned || !owned->Validate("fuzz"))
			std::abort();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Setup();
	for (bool merge : {true, false})
	{
		BMaxParser parser;
		parser.SetMergeCoplanerBlockFace(merge);
		parser.Load(reinterpret_cast<const char*>(data), (int)size);
		Check(parser.ParseKelmXModel());
		if (!merge)
			continue;
		for (uint32_t budget : {2000u, 500u, 100u, 0u})
			Check(parser.ParseKelmXModel(budget));
	}
	return 0;
}
