// Block lists that scripts pass to the glTF export: any table text builds a model that passes
// the model check.
#include "blockworld/bmax/BlocksParser.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "character/KelmXModel.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	using namespace KelmEngine;
	// Built on the first input only and never deleted, so later inputs reuse the same templates
	// and the world handed to BMaxParser stays alive.
	static CBlockWorld* world = []() {
		CBlockWorld* w = new CBlockWorld();
		const uint32_t solid = BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL;
		w->RegisterTemplate(253, solid, 0);
		w->RegisterTemplate(5, solid, 0);
		w->RegisterTemplate(2, solid | BlockTemplate::ATT_TRANSPARENT, 0);
		// A cube that obstructs but, unlike the three above, lacks ATT_SOLID.
		w->RegisterTemplate(20, BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0);
		BMaxParser::SetClientWorld(w);
		return w;
	}();
	(void)world;
	// Load gets no length, so this copy supplies the terminating zero that data need not have.
	const std::string text(reinterpret_cast<const char*>(data), size);
	BlocksParser parser;
	parser.Load(text.c_str());
	std::unique_ptr<CKelmXModel> model(parser.ParseKelmXModel());
	// Null aborts too: even empty or malformed text must yield a model.
	if (!model || !model->Validate("fuzz"))
		std::abort();
	return 0;
}
