// AnimateModel of 1,000 customisable characters with nothing modified against
// 1,000 plain models of the same in-memory model: the look rebuild must cost
// nothing once it is done (goal: at most 1.2 times the plain models' time).
#include "bench/RatioReporter.h"
#include "tests/character/KelmXModelTestUtil.h"

#include "assets/world/KelmWorldAsset.h"
#include "character/CharModelInstance.h"
#include "character/looks/CharacterDB.h"
#include "database/DatabaseServices.h"
#include "io/FileUtils.h"
#include "tests/KelmTestPaths.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace KelmEngine;

namespace
{
	constexpr int kCharacters = 1000;

	/** The character database in a writable folder of its own, and the world asset manager. */
	struct LooksWorld
	{
		std::string dir;
		CKelmWorldAsset* world = nullptr;

		LooksWorld()
		{
			// The process id keeps runs that overlap in time from sharing a folder, which the
			// destructor deletes whole.
			dir = "/tmp/kelm_looks_bench_" + std::to_string(::getpid()) + "/";
			std::filesystem::create_directories(dir + "Database");
			// The database is made by feeding the SQL file to the sqlite3 command-line tool, which
			// must be installed. A failure is reported, and the set-up goes on.
			const std::string build = "sqlite3 '" + dir + "Database/characters.db' < '" + KELM_CHARACTERS_SQL + "'";
			if (std::system(build.c_str()) != 0)
				std::fprintf(stderr, "cannot build the character database\n");
			// The working directory changes only after the shell command, so a relative path to
			// the SQL file still resolves from the starting directory.
			std::filesystem::current_path(dir);
			CFileUtils::SetWritablePath(dir);
			KelmInfoCenter::RegisterDatabaseServices();
			world = new CKelmWorldAsset();
			world->addref();
		}
		~LooksWorld()
		{
			// Reverses the set-up: the database is closed before its services shut down, and the
			// folder that holds its file goes last. The error_code form of remove_all reports
			// failure without throwing, as a destructor must not throw.
			CCharacterDB::GetInstance().CloseDB();
			world->Release();
			KelmInfoCenter::ShutdownDatabaseServices();
			std::error_code ec;
			std::filesystem::remove_all(dir, ec);
		}
	};

	/** Made on first use and torn down by main, before the database pool's statics go. */
	std::unique_ptr<LooksWorld> g_world;

	LooksWorld& World()
	{
		if (!g_world)
			g_world = std::make_unique<LooksWorld>();
		return *g_world;
	}

	// Builds the same in-memory model for either key, so the two benchmarks differ only in the
	// name their asset carries.
	ref_ptr<KelmXEntity> MakeAsset(const std::string& key)
	{
		ref_ptr<KelmXEntity> asset(new KelmXEntity(key));
		std::unique_ptr<CKelmXModel> model = MakeTwoBoneModel();
		for (uint16_t id : {0, 1, 2, 301, 302, 401, 501, 701, 801, 901, 1301})
		{
			ModelGeoset g;
			g.id = id;
			model->geosets.push_back(g);
		}
		// The visibility flags need one entry per geoset, so they are sized after the loop has
		// added its eleven. Using size() also covers geosets the base model may already have.
		model->showGeosets.assign(model->geosets.size(), true);
		model->Validate(key.c_str());
		// release() gives up this function's ownership, so the model must not be freed here any
		// more.
		PutLoadedModel(*asset, model.release());
		return asset;
	}

	void AnimateAll(benchmark::State& state, const char* key, bool customisable)
	{
		// The database and the asset manager must be in place before a character is made. This and
		// the building of the characters lie outside the timed loop.
		World();
		// Declared before the characters, so the asset outlives them when the function returns.
		ref_ptr<KelmXEntity> asset = MakeAsset(key);
		std::vector<std::unique_ptr<CharModelInstance>> characters;
		AnimIndex cur;
		cur.animIndex = 0;
		cur.animID = 4;
		AnimIndex none;
		for (int i = 0; i < kCharacters; ++i)
		{
			characters.push_back(std::make_unique<CharModelInstance>());
			characters.back()->InitBaseModel(asset.get());
			characters.back()->SetBodyParams(0, 0, 0, 0, 0);
			// the first frame rebuilds the look once
			characters.back()->AnimateModel(nullptr, cur, none, none, 0.f, none, none, 0.f, nullptr);
		}
		// The characters share one asset and one set of parameters, so the first speaks for all of
		// them. On a mismatch the timed loop runs no iterations, and a ratio between two models of
		// the same kind cannot pass as a result.
		if (characters.front()->IsCustomModel() != customisable)
			state.SkipWithError("the model is not of the expected kind");
		for (auto _ : state)
		{
			for (auto& c : characters)
				benchmark::DoNotOptimize(c->AnimateModel(nullptr, cur, none, none, 0.f, none, none, 0.f, nullptr));
		}
		// One iteration animates 1,000 characters, so the reported rate is per character and not
		// per pass.
		state.SetItemsProcessed(state.iterations() * kCharacters);
	}

	void BM_AnimateCustomisable(benchmark::State& state) { AnimateAll(state, "character/v3/Human/Female/HumanFemale.x", true); }
	void BM_AnimatePlain(benchmark::State& state) { AnimateAll(state, "character/v3/Creature/Plain.x", false); }
}

BENCHMARK(BM_AnimateCustomisable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AnimatePlain)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
	kelm_bench::InitializeInterleaved(&argc, argv);
	kelm_bench::RatioReporter reporter;
	benchmark::RunSpecifiedBenchmarks(&reporter);
	reporter.printRatio("BM_AnimateCustomisable", "BM_AnimatePlain", 1.2);
	// Each benchmark's characters are locals of AnimateAll and are gone by now, so nothing made
	// from this world outlives it.
	g_world.reset();
	benchmark::Shutdown();
	return 0;
}
