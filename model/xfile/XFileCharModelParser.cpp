/*
 * Builds a CKelmXModel from the object tree of a binary X character file. The header step
 * enumerates the tree once and keeps its header, body and raw-data children; the body step locks
 * the raw data, then hands each body child to the reader for its type. Readers take fixed-layout
 * records from the child's own buffer and follow the offsets in them through BlobSpan, which
 * checks bounds and a copy budget shared by the whole load. Malformed input ends in a
 * DeadlyImportError. Index checks, bone calculation and the marking of rigid passes wait until the
 * children are read, because they need data from several of them.
 */
#include "model/xfile/XFileCharModelParser.h"

#include "app/Portability.h"
#include "assets/TextureEntity.h"
#include "character/KelmXModel.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace KelmEngine
{
	namespace
	{
		// Copies the bytes because records and blob data have no guaranteed alignment, so a cast
		// pointer could not be read directly. Bytes are not swapped: values come out right on a
		// little-endian host. The caller must already have checked that sizeof(T) bytes are there.
		template <class T>
		T LoadLE(const uint8_t* p)
		{
			static_assert(std::is_trivially_copyable_v<T>);
			T v;
			std::memcpy(&v, p, sizeof(T));
			return v;
		}

		Vector3 LoadVector3(const uint8_t* p)
		{
			return Vector3(LoadLE<float>(p), LoadLE<float>(p + 4), LoadLE<float>(p + 8));
		}

		// Takes 64 bytes, sixteen floats, in the order they are stored; nothing is transposed.
		Matrix4 LoadMatrix(const uint8_t* p)
		{
			Matrix4 m;
			std::memcpy(m._m, p, 64);
			return m;
		}

		/** Most texture tiles a particle system may split its texture into. */
		constexpr int kMaxParticleTiles = 65536;
	}

	// The header starts from defaults, so a file without a header object still reaches the body
	// step with defined values.
	XFileCharModelParser::XFileCharModelParser(const char* pData, size_t nLength, size_t maxInflatedBytes)
		: XFileStaticModelParser(pData, nLength, maxInflatedBytes), m_header(KelmXHeaderDef::Default())
	{
	}

	// Covers the paths on which ParseKelmXModel does not reach its own cleanup: a failed header
	// step or an exception from a reader.
	XFileCharModelParser::~XFileCharModelParser()
	{
		LoadKelmX_Finalize();
	}

	// The caller owns the returned model. Null means that enumeration failed or that the body step
	// had nothing to build; malformed data leaves as an exception instead, and the unique_ptr then
	// frees the half-built model.
	CKelmXModel* XFileCharModelParser::ParseKelmXModel()
	{
		if (!LoadKelmX_Header())
			return nullptr;
		std::unique_ptr<CKelmXModel> model(LoadKelmX_Body());
		LoadKelmX_Finalize();
		if (model)
			model->Validate(m_fileName);
		return model.release();
	}

	// The first three pointers refer to objects inside the tree under m_root, so they are cleared
	// before the root is let go. Calling this twice does no harm, as it just assigns null again.
	void XFileCharModelParser::LoadKelmX_Finalize()
	{
		m_body = nullptr;
		m_rawNode = nullptr;
		m_xrefSection = nullptr;
		m_root = nullptr;
	}

	// True means the tree was enumerated, not that a header was found: m_headerLoaded tells that,
	// and without it m_header keeps its defaults. False is returned just when enumeration yields
	// no root.
	bool XFileCharModelParser::LoadKelmX_Header()
	{
		if (m_headerLoaded)
			return true;
		if (m_root)
			return true; // enumerated already: the file has no header object
		m_root = CreateEnumObject();
		if (!m_root)
		{
			CLogger::GetSingleton().WriteFormated("warning: failed reading KelmX header. CreateEnumObject return D3DXFERR_BADTYPE\n");
			return false;
		}
		// Children of other types are ignored, and if a type occurs twice the later child wins.
		for (int i = 0; i < m_root->GetChildCount(); ++i)
		{
			XFileDataObject* child = m_root->GetChild(i);
			const std::string& type = child->GetType();
			if (type == "KelmXHeader")
			{
				size_t size = 0;
				// NodeBytes throws on a buffer shorter than the struct, so the copy stays inside
				// the object; extra bytes after the struct are ignored.
				std::memcpy(&m_header, NodeBytes(child, sizeof(KelmXHeaderDef), &size), sizeof(KelmXHeaderDef));
				m_headerLoaded = true;
			}
			else if (type == "KelmXBody")
				m_body = child;
			else if (type == "XDWORDArray")
				m_rawNode = child;
			else if (type == "KelmXRefSection")
				m_xrefSection = child;
		}
		return true;
	}

	// Builds from the body object if there is one, otherwise from m_scene. With a body, the result
	// is still null when the header type is neither 0 nor 4. The readers called here depend on
	// m_rawData, m_rawSize and m_copyBudget, so those are set before the first of them runs.
	CKelmXModel* XFileCharModelParser::LoadKelmX_Body()
	{
		if (!m_headerLoaded && !LoadKelmX_Header())
			return nullptr;
		if (m_body)
		{
			m_rawData = nullptr;
			m_rawSize = 0;
			if (m_rawNode)
			{
				size_t size = 0;
				void* data = nullptr;
				m_rawNode->Lock(&size, &data);
				// Offsets in the records count from the fifth byte of this object: a 100-byte
				// object gives an m_rawSize of 96, and offset 0 is its byte 4. A missing or
				// shorter object leaves m_rawData null, and then any non-empty BlobSpan throws.
				if (size >= 4)
				{
					m_rawData = static_cast<const uint8_t*>(data) + 4;
					m_rawSize = size - 4;
				}
			}
			// Caps the total that may be read through offsets at twice the blob plus 1 MiB, so 96
			// raw bytes allow 1,048,768. Many small records can name the same large range; without
			// the cap a small file could expand into a huge model.
			m_copyBudget = 2 * static_cast<uint64_t>(m_rawSize) + (uint64_t(1) << 20);
			std::unique_ptr<CKelmXModel> model;
			if (m_header.type == 0 || m_header.type == 4)
			{
				model = std::make_unique<CKelmXModel>(m_header);
				if (m_header.nReserved & 0x8)
					ReadKelmXHeader2(*model);
				// Readers run in file order, so one object may refer to another that is not loaded
				// yet. References between objects are therefore checked after the loop.
				for (int i = 0; i < m_body->GetChildCount(); ++i)
				{
					XFileDataObject* child = m_body->GetChild(i);
					const std::string& type = child->GetType();
					if (type == "XDWORDArray")
					{
						// XDWORDArray is a general type, so here the object's name decides whether
						// it is read.
						if (child->GetName() == "XGlobalSequences")
							ReadXGlobalSequences(*model, child);
					}
					else if (type == "XVertices")
						ReadXVertices(*model, child);
					else if (type == "XTextures")
						ReadXTextures(*model, child);
					else if (type == "XAttachments")
						ReadXAttachments(*model, child);
					else if (type == "XTransparency")
						ReadXTransparency(*model, child);
					else if (type == "XIndices0")
						ReadXIndices0(*model, child);
					else if (type == "XGeosets")
						ReadXGeosets(*model, child);
					else if (type == "XRenderPass")
						ReadXRenderPass(*model, child);
					else if (type == "XBones")
						ReadXBones(*model, child);
					else if (type == "XTexAnims")
						ReadXTexAnims(*model, child);
					else if (type == "XParticleEmitters")
						ReadXParticleEmitters(*model, child);
					else if (type == "XRibbonEmitters")
						ReadXRibbonEmitters(*model, child);
					else if (type == "XColors")
						ReadXColors(*model, child);
					else if (type == "XCameras")
						ReadXCameras(*model, child);
					else if (type == "XLights")
						ReadXLights(*model, child);
					else if (type == "XAnimations")
						ReadXAnimations(*model, child);
				}
				// the bone walk below needs parents without loops
				CheckModelIndices(*model);
				if (model->GetRenderMethod() == CKelmXModel::NO_ANIM)
					model->calcBones();
				MarkRigidPasses(*model);
			}
			if (m_rawNode)
				m_rawNode->Unlock();
			// The pointer refers to the locked buffer and must not outlive the lock; with it null,
			// a later non-empty BlobSpan throws instead of reading stale memory.
			m_rawData = nullptr;
			m_rawSize = 0;
			return model.release();
		}
		// Without a body object, a scene held by the parser is converted instead. It is given the
		// loaded or default header first and is dropped afterwards, so it can be converted just
		// once.
		if (m_scene)
		{
			m_scene->header = m_header;
			CKelmXModel* model = LoadKelmXModelFromScene(m_scene.get());
			m_scene.reset();
			return model;
		}
		return nullptr;
	}

	// Turns an offset and a record count into a pointer that is valid for count * size bytes. With
	// 100 raw bytes and offset 96, one 4-byte record passes and two throw. For a count of zero the
	// offset is not checked and the result may be null, so callers must not read through it.
	const uint8_t* XFileCharModelParser::BlobSpan(uint64_t offset, uint64_t count, uint64_t size, const char* what)
	{
		if (count == 0)
			return m_rawData;
		// counts are 32-bit and sizes small: the product cannot wrap in 64 bits
		const uint64_t bytes = count * size;
		// The offset is compared with the size first; otherwise m_rawSize - offset could wrap
		// around to a huge value and let the range through.
		if (m_rawData == nullptr || offset > m_rawSize || bytes > m_rawSize - offset)
			throw DeadlyImportError(std::string(what) + " lies outside the raw data");
		if (bytes > m_copyBudget)
			throw DeadlyImportError(std::string(what) + " reads the raw data over and over");
		// Each successful call is charged, even for a range that was read before.
		m_copyBudget -= bytes;
		return m_rawData + offset;
	}

	// Locks the object and returns its buffer, with the real size in *pSize. Callers use that size
	// to bound whatever follows the minimum they asked for.
	const uint8_t* XFileCharModelParser::NodeBytes(XFileDataObject* node, uint64_t bytes, size_t* pSize)
	{
		void* data = nullptr;
		node->Lock(pSize, &data);
		if (*pSize < bytes)
			throw DeadlyImportError(node->GetType() + " object is too short");
		return static_cast<const uint8_t*>(data);
	}

	// Expects a 32-bit count followed by that many records of the given size: three 28-byte
	// records need 4 + 84 = 88 bytes. Checking here, before callers resize their vectors, keeps a
	// false count from causing a huge allocation. Surplus bytes are ignored.
	const uint8_t* XFileCharModelParser::CountedRecords(XFileDataObject* node, uint32_t size, uint32_t* pCount)
	{
		size_t nodeSize = 0;
		const uint8_t* p = NodeBytes(node, 4, &nodeSize);
		*pCount = LoadLE<uint32_t>(p);
		if ((uint64_t)*pCount * size > nodeSize - 4)
			throw DeadlyImportError(node->GetType() + " count exceeds its object");
		return p + 4;
	}

	// When bit 0x8 of nReserved is set, AnimationBitwise in the file header is not a set of bits
	// but a blob offset. It leads to 28 bytes: the real bits, then two 12-byte axes. Just the
	// model's header is corrected; m_header keeps the offset.
	bool XFileCharModelParser::ReadKelmXHeader2(CKelmXModel& model)
	{
		KelmXHeaderDef header = model.GetHeader();
		const int32_t offset = static_cast<int32_t>(m_header.AnimationBitwise);
		if (offset < 0)
			throw DeadlyImportError("header extension lies outside the raw data");
		const uint8_t* block = BlobSpan(static_cast<uint64_t>(offset), 1, 28, "header extension");
		header.AnimationBitwise = LoadLE<uint32_t>(block);
		model.SetHeader(header);
		model.neck_yaw_axis = LoadVector3(block + 4);
		model.neck_pitch_axis = LoadVector3(block + 16);
		return true;
	}

	// Decodes a 28-byte block: two 16-bit fields, then count and offset pairs for ranges, times
	// and keys. The track's vectors are cleared first, so nothing from an earlier use remains, and
	// at least one key value is present at the end.
	template <class T, class D, class Conv>
	void XFileCharModelParser::ReadAnimationBlock(const uint8_t* pBlock, Animated<T, D, Conv>& track)
	{
		const int16_t type = LoadLE<int16_t>(pBlock);
		const int16_t seq = LoadLE<int16_t>(pBlock + 2);
		const uint32_t nRanges = LoadLE<uint32_t>(pBlock + 4), ofsRanges = LoadLE<uint32_t>(pBlock + 8);
		const uint32_t nTimes = LoadLE<uint32_t>(pBlock + 12), ofsTimes = LoadLE<uint32_t>(pBlock + 16);
		const uint32_t nKeys = LoadLE<uint32_t>(pBlock + 20), ofsKeys = LoadLE<uint32_t>(pBlock + 24);
		track.interpolationType = type;
		track.globalSequence = seq;
		// A track counts as unused just when it has type 0 and no global sequence (-1).
		track.isUsed = !(type == 0 && seq == -1);
		track.animRanges.clear();
		track.keyTimes.clear();
		track.keyValues.clear();
		track.inTangents.clear();
		track.outTangents.clear();

		// With no stored ranges, a track of non-zero type and no global sequence gets one range
		// over all its keys: 10 keys give 0 to 9, and no keys give 0 to 0.
		if (nRanges != 0)
		{
			const uint8_t* p = BlobSpan(ofsRanges, nRanges, 8, "key ranges");
			track.animRanges.resize(nRanges);
			for (uint32_t i = 0; i < nRanges; ++i)
				track.animRanges[i] = AnimRange(LoadLE<uint32_t>(p + 8 * i), LoadLE<uint32_t>(p + 8 * i + 4));
		}
		else if (type != 0 && seq == -1)
			track.animRanges.emplace_back(0u, nKeys != 0 ? nKeys - 1 : 0u);

		if (nTimes != 0)
		{
			const uint8_t* p = BlobSpan(ofsTimes, nTimes, 4, "key times");
			track.keyTimes.resize(nTimes);
			std::memcpy(track.keyTimes.data(), p, 4 * static_cast<size_t>(nTimes));
		}

		// Values are stored as D and converted to T one by one, so the stored size, not sizeof(T),
		// sets the step.
		auto readValues = [](const uint8_t* p, uint32_t n, std::vector<T>& out) {
			out.resize(n);
			for (uint32_t i = 0; i < n; ++i)
				out[i] = Animated<T, D, Conv>::FromStored(LoadLE<D>(p + sizeof(D) * i));
		};
		// Types 0, 1 and 3 store one value per key. Type 2 stores three arrays in a row: values,
		// in-tangents, out-tangents. With 5 keys of 12 bytes they start at 0, 60 and 120 and take
		// 180 bytes. Any other type reads no values and ends up with the zero key below.
		if (nKeys != 0 && (type == 0 || type == 1 || type == 3))
			readValues(BlobSpan(ofsKeys, nKeys, sizeof(D), "key values"), nKeys, track.keyValues);
		else if (nKeys != 0 && type == 2)
		{
			const uint8_t* p = BlobSpan(ofsKeys, 3 * static_cast<uint64_t>(nKeys), sizeof(D), "key values");
			readValues(p, nKeys, track.keyValues);
			readValues(p + sizeof(D) * nKeys, nKeys, track.inTangents);
			readValues(p + 2 * sizeof(D) * nKeys, nKeys, track.outTangents);
		}
		if (track.keyValues.empty())
		{
			// a track always has a value; the zero key keeps a time of its own
			T zero;
			std::memset(static_cast<void*>(&zero), 0, sizeof(T));
			track.keyValues.push_back(zero);
			if (track.keyTimes.empty())
				track.keyTimes.push_back(0);
		}
	}

	void XFileCharModelParser::ReadXGlobalSequences(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* p = CountedRecords(node, 4, &count);
		model.globalSequences.resize(count);
		// The vector's data() may be null when it is empty, and memcpy must not be given a null
		// pointer even for zero bytes.
		if (count != 0)
			std::memcpy(model.globalSequences.data(), p, 4 * static_cast<size_t>(count));
	}

	// Uses just the count at byte 8 and the blob offset at byte 12. The vertices are copied as raw
	// bytes, so the layout of ModelVertex must stay equal to the stored record.
	void XFileCharModelParser::ReadXVertices(CKelmXModel& model, XFileDataObject* node)
	{
		size_t size = 0;
		const uint8_t* p = NodeBytes(node, 16, &size);
		const uint32_t count = LoadLE<uint32_t>(p + 8);
		const uint8_t* vertices = BlobSpan(LoadLE<uint32_t>(p + 12), count, sizeof(ModelVertex), "vertex array");
		model.vertices.clear();
		if (count == 0)
			return;
		// the blob has no alignment: the vertices are copied out as bytes first
		std::vector<ModelVertex> copy(count);
		std::memcpy(static_cast<void*>(copy.data()), vertices, sizeof(ModelVertex) * static_cast<size_t>(count));
		model.initVertices(static_cast<int>(count), copy.data());
	}

	// The object holds a count and a blob offset; the indices themselves are 2 bytes each in the
	// raw data.
	void XFileCharModelParser::ReadXIndices0(CKelmXModel& model, XFileDataObject* node)
	{
		size_t size = 0;
		const uint8_t* p = NodeBytes(node, 8, &size);
		const uint32_t count = LoadLE<uint32_t>(p);
		const uint8_t* indices = BlobSpan(LoadLE<uint32_t>(p + 4), count, 2, "index array");
		model.indices.resize(count);
		if (count != 0)
			std::memcpy(model.indices.data(), indices, 2 * static_cast<size_t>(count));
	}

	// Records vary in length: type, flags, then a zero-terminated name. A 5-character name makes a
	// record of 4 + 4 + 5 + 1 = 14 bytes, so each record must be parsed to find the next.
	void XFileCharModelParser::ReadXTextures(CKelmXModel& model, XFileDataObject* node)
	{
		size_t size = 0;
		const uint8_t* p = NodeBytes(node, 4, &size);
		const uint32_t count = LoadLE<uint32_t>(p);
		// New textures go after those the model already has, so the limit applies to the sum and
		// not just to this object's count.
		const uint64_t firstSlot = static_cast<uint64_t>(model.GetTextureCount());
		if (count > CKelmXModel::MAX_REPLACEABLE_TEXTURES || firstSlot + count > CKelmXModel::MAX_REPLACEABLE_TEXTURES)
			throw DeadlyImportError("more than 32 textures");
		size_t at = 4;
		for (uint32_t i = 0; i < count; ++i)
		{
			// Nine bytes is the smallest record: two 32-bit fields and the end of an empty name.
			// The position never passes size, so the subtraction cannot wrap.
			if (size - at < 9)
				throw DeadlyImportError("XTextures record is cut short");
			const uint32_t type = LoadLE<uint32_t>(p + at);
			const uint32_t flags = LoadLE<uint32_t>(p + at + 4);
			const char* name = reinterpret_cast<const char*>(p + at + 8);
			// The search stops at the end of the object, so a name without a terminator is
			// reported and not read past the buffer.
			const void* end = std::memchr(name, 0, size - at - 8);
			if (end == nullptr)
				throw DeadlyImportError("XTextures name has no end");
			const std::string texName(name, static_cast<const char*>(end) - name);
			if (texName.size() > KelmX::MaxTextureNameLength)
				throw DeadlyImportError("XTextures name is longer than 258 bytes");
			at += 9 + texName.size();

			const int slot = static_cast<int>(firstSlot + i);
			if (type >= 1 && type <= 31)
			{
				model.specialTextures[slot] = static_cast<int32_t>(type);
				model.useReplaceTextures[type] = true;
			}
			else
			{
				model.specialTextures[slot] = -1;
				model.useReplaceTextures[slot] = false;
			}
			// the model keeps the names; the world asset looks them up on the main thread
			if (texName.empty() || flags == 0)
				model.AddTextureFile(texName, TextureEntity::StaticTexture);
			else
			{
				// Non-zero flags are the blob offset of embedded image bytes, whose 32-bit length
				// sits just before them: flags of 104 mean the length is at 100 and the image
				// starts at 104. Below 4 there is no room for the length, and flags - 4 would
				// wrap.
				if (flags < 4)
					throw DeadlyImportError("embedded texture lies outside the raw data");
				const uint32_t length = LoadLE<uint32_t>(BlobSpan(flags - 4, 1, 4, "embedded texture length"));
				const uint8_t* bytes = BlobSpan(flags, length, 1, "embedded texture");
				std::unique_ptr<char[]> copy;
				if (length != 0)
				{
					copy.reset(new char[length]);
					std::memcpy(copy.get(), bytes, length);
				}
				// The image is passed on as a copy because the raw data is unlocked at the end of
				// the body step. The model's file name in front keeps equal names embedded in
				// different files apart.
				model.AddTextureFile(m_fileName + "/" + CKelmFile::GetFileName(texName), TextureEntity::StaticTexture, std::move(copy), static_cast<int>(length));
			}
		}
	}

	// Two arrays follow the two counts directly, attachments first and then lookups. Their sizes
	// are checked as one sum, since the second loop simply goes on from where the first left the
	// record pointer.
	void XFileCharModelParser::ReadXAttachments(CKelmXModel& model, XFileDataObject* node)
	{
		size_t size = 0;
		const uint8_t* p = NodeBytes(node, 8, &size);
		const uint32_t nAttachments = LoadLE<uint32_t>(p), nLookups = LoadLE<uint32_t>(p + 4);
		if (nLookups > KelmX::MaxAttachmentLookups)
			throw DeadlyImportError("more than 40 attachment lookup entries");
		if ((uint64_t)nAttachments * KelmX::AttachmentSize + 4ull * nLookups > size - 8)
			throw DeadlyImportError("XAttachments count exceeds its object");
		const uint8_t* rec = p + 8;
		model.attachments.resize(nAttachments);
		for (uint32_t i = 0; i < nAttachments; ++i, rec += KelmX::AttachmentSize)
		{
			ModelAttachment& a = model.attachments[i];
			a.id = LoadLE<int32_t>(rec);
			a.bone = LoadLE<int32_t>(rec + 4);
			a.pos = LoadVector3(rec + 8);
		}
		model.attLookup.resize(nLookups);
		for (uint32_t i = 0; i < nLookups; ++i, rec += 4)
			model.attLookup[i] = LoadLE<int32_t>(rec);
	}

	void XFileCharModelParser::ReadXTransparency(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::BlockSize, &count);
		model.transparency.resize(count);
		for (uint32_t i = 0; i < count; ++i)
			ReadAnimationBlock(rec + KelmX::BlockSize * i, model.transparency[i]);
	}

	// Records are copied straight over the structs, so the layout of ModelGeoset must match
	// GeosetSize. Every geoset starts out shown.
	void XFileCharModelParser::ReadXGeosets(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::GeosetSize, &count);
		model.geosets.resize(count);
		if (count != 0)
			std::memcpy(static_cast<void*>(model.geosets.data()), rec, KelmX::GeosetSize * static_cast<size_t>(count));
		model.showGeosets.assign(count, true);
		// For models below this version the vertex start in the record is not used and is set to
		// 0.
		if (!model.CheckMinVersion(1, 0, 0, 1))
			for (ModelGeoset& g : model.geosets)
				g.SetVertexStart(0);
	}

	void XFileCharModelParser::ReadXRenderPass(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::RenderPassSize, &count);
		model.passes.resize(count);
		if (count != 0)
			std::memcpy(static_cast<void*>(model.passes.data()), rec, KelmX::RenderPassSize * static_cast<size_t>(count));
		for (ModelRenderPass& pass : model.passes)
		{
			// Blend mode 0 turns on back-face culling, in addition to the state bits already
			// stored.
			if (pass.blendmode == 0)
				pass.renderstateBitWise |= ModelRenderPass::RS_CULL_BACK;
			// 0xFFFF marks indexStart as not in use; startIndex then keeps the value copied from
			// the record.
			if (pass.indexStart != 0xFFFF)
				pass.startIndex = pass.indexStart;
		}
		// Sorts by order, then blendmode, then p. The sort is stable, so passes equal in all three
		// keep their file order and the result is the same on every load.
		std::stable_sort(model.passes.begin(), model.passes.end(), [](const ModelRenderPass& a, const ModelRenderPass& b) {
			if (a.order != b.order)
				return a.order < b.order;
			if (a.blendmode != b.blendmode)
				return a.blendmode < b.blendmode;
			return a.p < b.p;
		});
	}

	// Bit 31 of the flags selects how the last 12 bytes of a record are read. Clear, they are the
	// pivot itself; set, they are three blob offsets, for name, offset matrix and pivot. Parent
	// indices are stored unchecked here and verified later by CheckModelIndices.
	void XFileCharModelParser::ReadXBones(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::BoneSize, &count);
		model.bones.assign(count, Bone());
		for (uint32_t i = 0; i < count; ++i, rec += KelmX::BoneSize)
		{
			Bone& bone = model.bones[i];
			uint32_t flags = LoadLE<uint32_t>(rec + 4);
			bone.parentIndex = LoadLE<int16_t>(rec + 8);
			const int16_t geoid = LoadLE<int16_t>(rec + 10);
			if (flags & 0x80000000u)
			{
				// The bit describes just the file layout, so it is removed before the flags reach
				// the bone.
				flags &= ~0x80000000u;
				bone.flags = flags;
				const uint32_t nameAt = LoadLE<uint32_t>(rec + 96);
				const uint32_t matrixAt = LoadLE<uint32_t>(rec + 100);
				const uint32_t pivotAt = LoadLE<uint32_t>(rec + 104);
				// Offset 0 means no name, so a name cannot start at the very beginning of the raw
				// data.
				if (nameAt != 0)
				{
					const char* name = reinterpret_cast<const char*>(BlobSpan(nameAt, 1, 1, "bone name"));
					// The one-byte BlobSpan has shown that nameAt is below m_rawSize, so at least
					// one byte is searched and the scan ends with the blob.
					const void* end = std::memchr(name, 0, m_rawSize - nameAt);
					if (end == nullptr)
						throw DeadlyImportError("bone name has no end inside the raw data");
					bone.SetName(std::string(name, static_cast<const char*>(end) - name));
				}
				if (flags & Bone::BONE_OFFSET_MATRIX)
					bone.SetOffsetMatrix(LoadMatrix(BlobSpan(matrixAt, 1, 64, "bone offset matrix")));
				bone.pivot = LoadVector3(BlobSpan(pivotAt, 1, 12, "bone pivot"));
				// For such a bone, byte 68 holds the offset of a matrix and not the start of the
				// scale track. That is why the three tracks are skipped for it further down.
				if (flags & Bone::BONE_STATIC_TRANSFORM)
					bone.SetStaticTransform(LoadMatrix(BlobSpan(LoadLE<uint32_t>(rec + 68), 1, 64, "bone static transform")));
			}
			else
			{
				bone.flags = flags;
				bone.pivot = LoadVector3(rec + 96);
			}
			bone.boneIndex = static_cast<int32_t>(i);
			// Just ids from 1 to MAX_KNOWN_BONE_ID enter the lookup; if two bones share an id, the
			// later one wins. boneID keeps the stored number in either case.
			if (geoid >= 1 && geoid <= Bone::MAX_KNOWN_BONE_ID)
				model.boneLookup[geoid] = static_cast<int32_t>(i);
			bone.boneID = geoid;
			if (!(flags & Bone::BONE_STATIC_TRANSFORM))
			{
				ReadAnimationBlock(rec + 12, bone.trans);
				ReadAnimationBlock(rec + 40, bone.rot);
				ReadAnimationBlock(rec + 68, bone.scale);
				bone.RemoveRedundentKeys();
			}
		}
	}

	void XFileCharModelParser::ReadXTexAnims(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::TexAnimSize, &count);
		model.texAnims.resize(count);
		// Each record is three 28-byte animation blocks in a row, at 0, 28 and 56.
		for (uint32_t i = 0; i < count; ++i, rec += KelmX::TexAnimSize)
		{
			ReadAnimationBlock(rec, model.texAnims[i].trans);
			ReadAnimationBlock(rec + 28, model.texAnims[i].rot);
			ReadAnimationBlock(rec + 56, model.texAnims[i].scale);
		}
	}

	void XFileCharModelParser::ReadXParticleEmitters(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::ParticleEmitterSize, &count);
		model.particleSystems.clear();
		for (uint32_t i = 0; i < count; ++i, rec += KelmX::ParticleEmitterSize)
		{
			auto ps = std::make_unique<ParticleSystem>(&model);
			ps->rotate2SpeedDirection = (model.flags & 0x20) != 0;
			for (int k = 0; k < 3; ++k)
			{
				ps->colors[k] = LinearColor(Color(LoadLE<uint32_t>(rec + 336 + 4 * k)));
				ps->sizes[k] = LoadLE<float>(rec + 348 + 4 * k);
			}
			ps->mid = LoadLE<float>(rec + 332);
			ps->slowdown = LoadLE<float>(rec + 404);
			ps->spreadAngle = LoadLE<float>(rec + 408);
			ps->pos = LoadVector3(rec + 8);
			ps->blend = LoadLE<int16_t>(rec + 40);
			ps->displayType = LoadLE<int16_t>(rec + 44);
			const int cols = LoadLE<int16_t>(rec + 48), rows = LoadLE<int16_t>(rec + 50);
			// Zero or negative numbers count as 1 here, so 0 columns and 4 rows make 4 tiles. 256
			// by 256 is just allowed, while 300 by 300 is refused before the system is given the
			// sizes.
			if ((int64_t)std::max(rows, 1) * std::max(cols, 1) > kMaxParticleTiles)
				throw DeadlyImportError("particle texture has too many tiles");
			ps->SetTextureRowsCols(rows, cols);
			ps->parent = LoadLE<int16_t>(rec + 20);
			ps->texture = LoadLE<int16_t>(rec + 22);
			AnimatedFloat* members[10] = {&ps->speed, &ps->variation, &ps->gravity, &ps->lifeTime, &ps->rate, &ps->emitterHeight,
				&ps->emitterWidth, &ps->forceRandom, &ps->tailLength, &ps->texRotateSpeed};
			// stored order: T0, T1, T7, T8, T2, T3, T4, T5, T6, T9
			static const int kStoredTrack[10] = {0, 1, 7, 8, 2, 3, 4, 5, 6, 9};
			// The file orders the tracks differently from the member list, so each block goes
			// through kStoredTrack. Block 2, at byte 52 + 56 = 108, belongs to entry 7,
			// forceRandom. A change to the order of members must be matched in that table.
			for (int k = 0; k < 10; ++k)
				ReadAnimationBlock(rec + 52 + 28 * k, *members[kStoredTrack[k]]);
			ps->CreateEmitter(LoadLE<int16_t>(rec + 42));
			ps->billboard = (LoadLE<uint32_t>(rec + 4) & 0x1000) == 0;
			ps->rem = frand();
			model.particleSystems.push_back(std::move(ps));
		}
	}

	void XFileCharModelParser::ReadXRibbonEmitters(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::RibbonEmitterSize, &count);
		model.ribbons.resize(count);
		for (uint32_t i = 0; i < count; ++i, rec += KelmX::RibbonEmitterSize)
		{
			RibbonEmitter& r = model.ribbons[i];
			r.parent = LoadLE<int32_t>(rec + 4);
			r.pos = LoadVector3(rec + 8);
			r.texture = LoadLE<int32_t>(rec + 24);
			ReadAnimationBlock(rec + 36, r.color);
			ReadAnimationBlock(rec + 64, r.opacity);
			ReadAnimationBlock(rec + 92, r.above);
			ReadAnimationBlock(rec + 120, r.below);
			// The fraction is cut off, so 12.7 becomes 12. Values outside the range become 0, and
			// so does NaN, because both comparisons fail for it.
			const float edgeRate = LoadLE<float>(rec + 148);
			// a float past the integer range converts to nothing defined
			r.edgeRate = (edgeRate > -2147483648.f && edgeRate < 2147483648.f) ? static_cast<int32_t>(edgeRate) : 0;
			r.length = LoadLE<float>(rec + 152);
		}
	}

	void XFileCharModelParser::ReadXColors(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::ColorSize, &count);
		model.colors.resize(count);
		for (uint32_t i = 0; i < count; ++i, rec += KelmX::ColorSize)
		{
			ReadAnimationBlock(rec, model.colors[i].color);
			ReadAnimationBlock(rec + 28, model.colors[i].opacity);
		}
	}

	// The model has one camera, so the first record is used and further ones just have to fit in
	// the object. With no records, the camera and hasCamera stay as they were.
	void XFileCharModelParser::ReadXCameras(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::CameraSize, &count);
		if (count == 0)
			return;
		model.hasCamera = true;
		ModelCamera& camera = model.camera;
		camera.ok = true;
		camera.farclip = LoadLE<float>(rec + 4);
		camera.nearclip = LoadLE<float>(rec + 8);
		camera.fov = LoadLE<float>(rec + 12);
		ReadAnimationBlock(rec + 16, camera.tPos);
		camera.pos = LoadVector3(rec + 44);
		ReadAnimationBlock(rec + 56, camera.tTarget);
		camera.target = LoadVector3(rec + 84);
		ReadAnimationBlock(rec + 96, camera.rot);
	}

	void XFileCharModelParser::ReadXLights(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::LightSize, &count);
		model.lights.resize(count);
		for (uint32_t i = 0; i < count; ++i, rec += KelmX::LightSize)
		{
			ModelLight& light = model.lights[i];
			light.type = LoadLE<int16_t>(rec);
			light.parent = LoadLE<int16_t>(rec + 2);
			light.pos = LoadVector3(rec + 4);
			// The file stores no direction, so both vectors start out along +Y.
			light.dir = light.tdir = Vector3(0.f, 1.f, 0.f);
			ReadAnimationBlock(rec + 16, light.ambColor);
			ReadAnimationBlock(rec + 44, light.ambIntensity);
			ReadAnimationBlock(rec + 72, light.diffColor);
			ReadAnimationBlock(rec + 100, light.diffIntensity);
		}
	}

	void XFileCharModelParser::ReadXAnimations(CKelmXModel& model, XFileDataObject* node)
	{
		uint32_t count = 0;
		const uint8_t* rec = CountedRecords(node, KelmX::AnimationSize, &count);
		model.anims.resize(count);
		if (count != 0)
			std::memcpy(static_cast<void*>(model.anims.data()), rec, KelmX::AnimationSize * static_cast<size_t>(count));
	}

	// Turns the model's own index check into an import error and adds one for light parents, where
	// -1 is allowed: with 3 bones, -1 to 2 pass.
	void XFileCharModelParser::CheckModelIndices(const CKelmXModel& model)
	{
		const std::string problem = model.FindInvalidIndex();
		if (!problem.empty())
			throw DeadlyImportError(problem);
		const int nBones = model.GetBoneCount();
		for (const ModelLight& light : model.lights)
			if (light.parent < -1 || light.parent >= nBones)
				throw DeadlyImportError("a light names a bone out of range");
	}

	// Flags a pass as rigid when each vertex its triangles use has the full weight of 255 on its
	// first bone and that bone is the same throughout. Passes that cannot be judged are left
	// unflagged, not rejected.
	void XFileCharModelParser::MarkRigidPasses(CKelmXModel& model)
	{
		const size_t nVertices = model.vertices.size();
		for (ModelRenderPass& pass : model.passes)
		{
			if (pass.indexCount <= 2 || (pass.renderstateBitWise & ModelRenderPass::RS_RIGID))
				continue;
			const uint64_t first = pass.GetStartIndex();
			// Rounds down to whole triangles: 10 indices are examined as 9.
			const uint64_t count = 3 * (pass.indexCount / 3);
			if (first + count > model.indices.size())
				continue;
			const uint32_t base = pass.GetVertexStart(&model);
			const uint64_t reference = static_cast<uint64_t>(model.indices[first]) + base;
			if (reference >= nVertices)
				continue;
			const uint8_t bone = model.vertices[reference].bones[0];
			bool rigid = true;
			// The loop starts at the reference vertex itself, because its bone was taken above
			// without checking its weight. It stops at the first vertex that does not fit.
			for (uint64_t k = first; k < first + count && rigid; ++k)
			{
				const size_t v = (static_cast<size_t>(model.indices[k]) + base) % 65536;
				rigid = v < nVertices && model.vertices[v].weights[0] == 255 && model.vertices[v].bones[0] == bone;
			}
			if (rigid)
				pass.renderstateBitWise |= ModelRenderPass::RS_RIGID;
		}
	}
}
