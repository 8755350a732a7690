/*
 * Holds one registered writer function and forwards model saves to it, so this layer needs no link
 * to the exporter.
 */
#include "character/model/KelmXGltfExport.h"

#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		KelmXGltfWriter g_gltfWriter = nullptr;
	}

	void SetKelmXGltfWriter(KelmXGltfWriter writer) { g_gltfWriter = writer; }

	KelmXGltfWriter GetKelmXGltfWriter() { return g_gltfWriter; }

	bool SaveKelmXModelToGltf(CKelmXModel* model, const char* path)
	{
		if (!g_gltfWriter)
		{
			// A null path is logged as empty text, since "%s" must not get null.
			CLogger::GetSingleton().WriteFormated("warning: no glTF exporter: %s is not written\n", path ? path : "");
			return false;
		}
		return g_gltfWriter(model, path);
	}
}
