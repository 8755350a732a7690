// Feeds arbitrary bytes to the KelmX reader (KelmX bodies and plain X meshes as
// static models). A file is refused or becomes a model whose every index lies
// inside its lists; such a model is then written back as a KelmX file and plays
// each of its animations through an animation player, past its end and back.
#include "assets/model/KelmXEntity.h"
#include "character/KelmXModel.h"
#include "character/animation/KelmXAnimInstance.h"
#include "model/xfile/XFileCharModelExporter.h"
#include "model/xfile/XFileCharModelParser.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace
{
	// keeps each input's inflation small so the fuzzer stays fast
	constexpr size_t kFuzzInflateLimit = size_t(8) << 20;
	// the player wraps each animation several times over these steps (seconds)
	constexpr double kFuzzPlaySteps[] = {0.0, 0.016, 0.5, 3.0, 120.0};

	/** Plays every animation record of the model (which the asset takes over) by its id. */
	void PlayAnimations(std::unique_ptr<KelmEngine::CKelmXModel> model)
	{
		const size_t nAnims = model->anims.size();
		std::vector<uint32_t> ids;
		for (size_t i = 0; i < nAnims && i < 16; ++i)
			ids.push_back(model->anims[i].animID);
		KelmEngine::ref_ptr<KelmEngine::KelmXEntity> asset(new KelmEngine::KelmXEntity("fuzz.x"));
		asset->CreateMeshLODLevel(0.f, asset->GetKey());
		asset->GetLodLevels()[0].model.reset(model.release());
		asset->KelmEngine::AssetEntity::InitDeviceObjects();
		KelmEngine::ref_ptr<KelmEngine::CKelmXAnimInstance> player(new KelmEngine::CKelmXAnimInstance(asset.get()));
		for (uint32_t id : ids)
		{
			player->LoadAnimation((int)id, nullptr, false);
			for (double step : kFuzzPlaySteps)
				player->AdvanceTime(step);
		}
	}

	void ReadKelmXModel(const uint8_t* data, size_t size)
	{
		KelmEngine::XFileCharModelParser parser(reinterpret_cast<const char*>(data), size, kFuzzInflateLimit);
		parser.SetFilename("fuzz.x");
		std::unique_ptr<KelmEngine::CKelmXModel> model(parser.ParseKelmXModel());
		if (!model)
			return;
		if (!model->FindInvalidIndex().empty())
			std::abort(); // the reader let an index out of its list through
		std::ostringstream out;
		KelmEngine::XFileCharModelExporter exporter(out, model.get());
		exporter.ExportKelmXModel(out);
		if (model->IsValid())
			PlayAnimations(std::move(model));
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	try
	{
		ReadKelmXModel(data, size);
	}
	catch (const KelmEngine::DeadlyImportError&)
	{
	}
	catch (const std::invalid_argument&)
	{
	}
	catch (const std::overflow_error&)
	{
	}
	return 0;
}
