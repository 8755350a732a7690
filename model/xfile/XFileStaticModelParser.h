#pragma once

#include "math/Color.h"
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"

#include <cstddef>
#include <cstdint>

namespace KelmEngine
{
	class CKelmXModel;

	/** Reads a plain X file as a static model: the top-level loop with the
	* engine's XRef section and frame folding, handing the scene to the caller,
	* and the builder of a static single-bone CKelmXModel from a scene's meshes. */
	class XFileStaticModelParser : public XFileParser
	{
	public:
		/** Most vertices a static model may have: its indices are 16 bits wide. */
		static constexpr size_t kMaxStaticVertices = 65536;

		XFileStaticModelParser(const char* pData, size_t nLength, size_t maxInflatedBytes = kMaxInflatedBytes);
		~XFileStaticModelParser() override;

		/** Reads the whole file into a new scene that the caller owns. */
		XFile::Scene* ParseKelmXStaticModel();
		/** The XRef section of a text file (a binary one is skipped); always true. */
		bool ParseXRefSection();
		bool ParseDataObjectXRefObject(XFile::KelmXRefObject& xref);

		/** A new static model (one bone, one geoset per mesh) that the caller owns.
		* Later meshes' indices are offset by the vertices before them; each mesh's
		* passes read its own face materials and take texture slots after the previous
		* mesh's. Throws DeadlyImportError when the meshes hold more vertices than
		* 16-bit indices reach or a face names a vertex its mesh lacks. */
		static CKelmXModel* LoadKelmXModelFromScene(const XFile::Scene* pScene);

		/** 0xAARRGGBB as a colour of 0..1 components. */
		static LinearColor fromARGB(uint32_t argb);
	};
}
