#pragma once

namespace KelmEngine
{
	class CKelmXModel;

	/** Writes a KelmX model as a glTF 2.0 file at a path; true when the file was written. The
	* glTF exporter sits above this layer and registers itself at start-up. */
	using KelmXGltfWriter = bool (*)(CKelmXModel* model, const char* path);

	/** Null removes the writer. Main thread, at start-up and shutdown. */
	void SetKelmXGltfWriter(KelmXGltfWriter writer);
	KelmXGltfWriter GetKelmXGltfWriter();

	/** The model as a glTF file through the registered writer; without one nothing is written,
	* a "warning:" line is logged and the answer is false. */
	bool SaveKelmXModelToGltf(CKelmXModel* model, const char* path);
}
