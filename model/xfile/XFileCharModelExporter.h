#pragma once

#include "character/animation/AnimTrack.h"
#include "core/RefCounted.h"
#include "model/xfile/XFileDataObject.h"
#include "model/xfile/XFileExporter.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CKelmXModel;

	/** Writes a CKelmXModel as a KelmX file: the model becomes a tree of data
	* objects whose buffers hold the chunk records, every bulk array goes into
	* one raw-data blob, and the tree writes itself as binary X tokens. */
	class XFileCharModelExporter
	{
	public:
		/** Writes the file through a temporary file beside it that replaces it only
		* when every byte was written; false (the old file untouched) on any error,
		* or for a model past the format's limits (32 textures, 40 attachment
		* lookups, 258-byte texture names). */
		static bool Export(const std::string& fileName, CKelmXModel* pModel);

		/** Writes the header and the template declarations at once. */
		XFileCharModelExporter(std::ostream& out, CKelmXModel* pModel);

		void ExportKelmXModel(std::ostream& out);
		/** The root of a new tree of the model's objects. */
		ref_ptr<XFileDataObject> Translate();
		/** The animation bits the header stores for the model's flags. */
		int32_t CountIsAnimatedValue() const;

	private:
		/** Appends bytes to the blob; returns their offset. */
		uint32_t Append(const void* pData, size_t nBytes);
		void WriteKelmXHeader(XFileDataObject* node);
		void WriteKelmXBody(XFileDataObject* node);
		void WriteXViews(XFileDataObject* node);
		void WriteXTextures(XFileDataObject* node);
		void WriteXAttachments(XFileDataObject* node);
		void WriteXVertices(XFileDataObject* node);
		void WriteXIndices0(XFileDataObject* node);
		void WriteXGeosets(XFileDataObject* node);
		void WriteXRenderPass(XFileDataObject* node);
		void WriteXBones(XFileDataObject* node);
		void WriteXAnimations(XFileDataObject* node);
		void WriteXTransparency(XFileDataObject* node);
		void WriteXTexAnims(XFileDataObject* node);
		void WriteXParticleEmitters(XFileDataObject* node);
		void WriteXRibbonEmitters(XFileDataObject* node);
		void WriteXColors(XFileDataObject* node);
		void WriteXCameras(XFileDataObject* node);
		void WriteXLights(XFileDataObject* node);
		void WriteXGlobalSequences(XFileDataObject* node);

		template <class T, class D, class Conv>
		void WriteAnimationBlock(uint8_t* pBlock, const Animated<T, D, Conv>& track);

		XFileExporter m_exporter;
		CKelmXModel* m_model;
		std::vector<uint8_t> m_raw;
	};
}
