#pragma once

#include "character/animation/AnimTrack.h"
#include "character/model/KelmXHeader.h"
#include "core/RefCounted.h"
#include "model/xfile/KelmXFormat.h"
#include "model/xfile/XFileDataObject.h"
#include "model/xfile/XFileStaticModelParser.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace KelmEngine
{
	class CKelmXModel;

	/** Reads a KelmX file held in memory into a new CKelmXModel. A file that holds a
	* plain X mesh instead of a KelmX body becomes a static model. Every count and
	* offset of the file is checked against its object and the raw-data blob, and
	* every index the model keeps against its list; a file that breaks them is
	* refused with DeadlyImportError. */
	class XFileCharModelParser : public XFileStaticModelParser
	{
	public:
		XFileCharModelParser(const char* pData, size_t nLength, size_t maxInflatedBytes = kMaxInflatedBytes);
		~XFileCharModelParser() override;

		void SetFilename(const std::string& fileName) { m_fileName = fileName; }
		const std::string& GetFilename() const { return m_fileName; }

		/** The model (owned by the caller), or null for a file that holds none. */
		CKelmXModel* ParseKelmXModel();

		bool LoadKelmX_Header();
		CKelmXModel* LoadKelmX_Body();
		void LoadKelmX_Finalize();

	private:
		/** The blob bytes [offset, offset + count × size); throws when they are not all inside. */
		const uint8_t* BlobSpan(uint64_t offset, uint64_t count, uint64_t size, const char* what);
		/** The node's buffer with at least `bytes` bytes; throws otherwise. */
		static const uint8_t* NodeBytes(XFileDataObject* node, uint64_t bytes, size_t* pSize);
		/** Checks that `count` records of `size` bytes follow the count word. */
		static const uint8_t* CountedRecords(XFileDataObject* node, uint32_t size, uint32_t* pCount);

		bool ReadKelmXHeader2(CKelmXModel& model);
		void ReadXGlobalSequences(CKelmXModel& model, XFileDataObject* node);
		void ReadXVertices(CKelmXModel& model, XFileDataObject* node);
		void ReadXIndices0(CKelmXModel& model, XFileDataObject* node);
		void ReadXTextures(CKelmXModel& model, XFileDataObject* node);
		void ReadXAttachments(CKelmXModel& model, XFileDataObject* node);
		void ReadXTransparency(CKelmXModel& model, XFileDataObject* node);
		void ReadXGeosets(CKelmXModel& model, XFileDataObject* node);
		void ReadXRenderPass(CKelmXModel& model, XFileDataObject* node);
		void ReadXBones(CKelmXModel& model, XFileDataObject* node);
		void ReadXTexAnims(CKelmXModel& model, XFileDataObject* node);
		void ReadXParticleEmitters(CKelmXModel& model, XFileDataObject* node);
		void ReadXRibbonEmitters(CKelmXModel& model, XFileDataObject* node);
		void ReadXColors(CKelmXModel& model, XFileDataObject* node);
		void ReadXCameras(CKelmXModel& model, XFileDataObject* node);
		void ReadXLights(CKelmXModel& model, XFileDataObject* node);
		void ReadXAnimations(CKelmXModel& model, XFileDataObject* node);
		/** Marks the passes whose vertices all follow one bone with full weight. */
		static void MarkRigidPasses(CKelmXModel& model);
		/** Refuses a model whose indices leave their lists (bones, passes, lookups, emitters, lights). */
		static void CheckModelIndices(const CKelmXModel& model);

		template <class T, class D, class Conv>
		void ReadAnimationBlock(const uint8_t* pBlock, Animated<T, D, Conv>& track);

		KelmXHeaderDef m_header;
		const uint8_t* m_rawData = nullptr;
		size_t m_rawSize = 0;
		/** Blob bytes the arrays may still copy: about the blob's size, so that
		* arrays pointing at the same bytes many times cannot multiply memory. */
		uint64_t m_copyBudget = 0;
		ref_ptr<XFileDataObject> m_root;
		ref_ptr<XFileDataObject> m_body;
		ref_ptr<XFileDataObject> m_rawNode;
		ref_ptr<XFileDataObject> m_xrefSection;
		std::string m_fileName;
		bool m_headerLoaded = false;
	};
}
