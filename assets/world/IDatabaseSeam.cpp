/*
 * Keeps the database seam in one atomic pointer, null until a layer sets it.
 */
#include "assets/world/IDatabaseSeam.h"

#include <atomic>

namespace KelmEngine
{
	namespace
	{
		std::atomic<IDatabaseSeam*> g_seam{nullptr};
	}

	void SetDatabaseSeam(IDatabaseSeam* seam) { g_seam.store(seam); }
	IDatabaseSeam* GetDatabaseSeam() { return g_seam.load(); }
}
