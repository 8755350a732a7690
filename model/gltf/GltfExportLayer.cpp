/*
 * Plugs the glTF exporter into KelmX models by handing them a writer function pointer.
 */
#include "model/gltf/GltfExportLayer.h"

#include "character/model/KelmXGltfExport.h"
#include "model/gltf/GltfModel.h"

namespace KelmEngine
{
	void RegisterGltfExportLayer() { SetKelmXGltfWriter(&GltfModel::ExportKelmXModel); }

	void UnregisterGltfExportLayer() { SetKelmXGltfWriter(nullptr); }
}
