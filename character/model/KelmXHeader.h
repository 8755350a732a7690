#pragma once

#include "math/Vector3.h"

#include <cstdint>
#include <cstring>

namespace KelmEngine
{
	/** The 44-byte header of a KelmX file, stored byte for byte; the model keeps a copy. */
	struct KelmXHeaderDef
	{
		char id[4];
		unsigned char version[4];
		uint32_t type;             // 0 ordinary model, 4 block-max model
		uint32_t AnimationBitwise; // or the header extension's blob offset when nReserved bit 3 is set
		Vector3 minExtent;
		Vector3 maxExtent;
		uint32_t nReserved;        // bit 3: the header extension block exists

		/** id "kelm", version 1.0.0.1, everything else zero. */
		static KelmXHeaderDef Default()
		{
			KelmXHeaderDef h;
			std::memset(&h, 0, sizeof(h));
			std::memcpy(h.id, "kelm", 4);
			h.version[0] = 1;
			h.version[3] = 1;
			return h;
		}
	};
	static_assert(sizeof(KelmXHeaderDef) == 44, "KelmX header is stored byte for byte");
}
