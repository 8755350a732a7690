#pragma once

namespace KelmEngine
{
	/** Lets KelmX models write themselves as glTF files through the process-wide exporter
	* (called by main at start-up); Unregister removes the writer again. */
	void RegisterGltfExportLayer();
	void UnregisterGltfExportLayer();
}
