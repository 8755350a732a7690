/*
 * Turns a character model into a binary X file. Export checks the limits, builds the whole output
 * in memory and writes it in one go. The constructor puts out the templates, then Translate fills
 * a header node and a body node chunk by chunk. Data of varying length goes into the shared m_raw
 * through Append, and the fixed-size records keep the offsets it returns. The raw-data node is
 * therefore made last, when no writer can add to m_raw any more.
 */
#include "model/xfile/XFileCharModelExporter.h"

#include "assets/TextureEntity.h"
#include "character/KelmXModel.h"
#include "io/KelmFile.h"
#include "io/ReplacingFile.h"
#include "model/xfile/KelmXFormat.h"
#include "util/Logger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace KelmEngine
{
	namespace
	{
		// Copies the value's own bytes, so the stored order is that of the machine, and the
		// format's little-endian layout needs a little-endian host. The destination may be
		// unaligned. The type of the argument sets the width, which is why callers cast first.
		template <class T>
		void StoreLE(uint8_t* p, const T& v)
		{
			static_assert(std::is_trivially_copyable_v<T>);
			std::memcpy(p, &v, sizeof(T));
		}

		void StoreVector3(uint8_t* p, const Vector3& v)
		{
			StoreLE(p, v.x);
			StoreLE(p + 4, v.y);
			StoreLE(p + 8, v.z);
		}

		/** The node's buffer: a count word followed by `count` zeroed records. */
		uint8_t* CountedBuffer(XFileDataObject* node, const char* type, uint32_t count, uint32_t recordSize)
		{
			node->SetType(type);
			// Two bones of 108 bytes need 4 + 216 = 220 bytes. Record fields that a writer does
			// not store keep their zero.
			node->ResizeBuffer(4 + static_cast<size_t>(count) * recordSize);
			size_t size = 0;
			void* data = nullptr;
			node->Lock(&size, &data);
			StoreLE(static_cast<uint8_t*>(data), count);
			return static_cast<uint8_t*>(data) + 4;
		}

		/** A key value in its stored form. */
		template <class T, class D, class Conv>
		D ToStored(const T& v)
		{
			// Converting a float outside the target's range is undefined, so zero, negative
			// values, NaN and values from 2^32 up are stored as 0. NaN ends there because its
			// comparisons are false.
			if constexpr (std::is_same_v<Conv, ShortToFloat>)
				return v > 0.f && v < 4294967296.f ? static_cast<D>(v) : D(0);
			else
				return D(v);
		}

		/** Refuses a model the format cannot hold, before anything is written. */
		void CheckExportLimits(CKelmXModel& model)
		{
			if (model.GetTextureCount() > CKelmXModel::MAX_REPLACEABLE_TEXTURES)
				throw std::runtime_error("more than 32 textures");
			if (model.attLookup.size() > KelmX::MaxAttachmentLookups)
				throw std::runtime_error("more than 40 attachment lookup entries");
			for (int i = 0; i < model.GetTextureCount(); ++i)
				if (TextureEntity* texture = model.GetTexture(i))
				{
					// an embedded texture keeps only the file name part of its key
					const bool embedded = texture->GetRawData() != nullptr && texture->GetRawDataSize() > 0;
					// The name is chosen by the same rule as in WriteXTextures. The two must
					// change together, or the length checked here is not the length written.
					const std::string name = embedded ? CKelmFile::GetFileName(texture->GetKey()) : texture->GetKey();
					if (name.size() > KelmX::MaxTextureNameLength)
						throw std::runtime_error("texture name longer than 258 bytes");
				}
		}
	}

	bool XFileCharModelExporter::Export(const std::string& fileName, CKelmXModel* pModel)
	{
		if (pModel == nullptr || fileName.empty())
			return false;
		try
		{
			// The limits throw before any output exists, so a refused model leaves a file of that
			// name untouched.
			CheckExportLimits(*pModel);
		}
		catch (const std::exception& error)
		{
			CLogger::GetSingleton().WriteFormated("warning: cannot write KelmX file %s: %s\n", fileName.c_str(), error.what());
			return false;
		}
		// made whole in memory, then written the one way files are written: a failed
		// write leaves the old file as it was
		std::ostringstream out(std::ios::binary);
		{
			// Constructing the exporter already writes the templates, so the model's objects
			// follow them in the stream. The inner block ends the exporter's life before the
			// stream's state is read.
			XFileCharModelExporter exporter(out, pModel);
			exporter.ExportKelmXModel(out);
		}
		if (!out.good())
			return false;
		const std::string bytes = out.str();
		// the file is opened as the name gives it: a folder that is missing is not made
		return CReplacingFile::WriteWholeFile(fileName, bytes.data(), bytes.size(), false);
	}

	XFileCharModelExporter::XFileCharModelExporter(std::ostream& out, CKelmXModel* pModel) : m_exporter(out), m_model(pModel)
	{
		// the template table is a constant: nothing to set up per process
		KelmX::WriteTemplates(out, m_exporter);
	}

	void XFileCharModelExporter::ExportKelmXModel(std::ostream& out)
	{
		ref_ptr<XFileDataObject> root = Translate();
		root->Write(out, m_exporter);
	}

	uint32_t XFileCharModelExporter::Append(const void* pData, size_t nBytes)
	{
		// The offset counts from the start of the raw bytes, without the count word that
		// PackRawData puts in front. Nothing is aligned: after a 5-byte name at 124 the next data
		// starts at 129. A size of zero adds nothing and returns the current end.
		const uint32_t offset = static_cast<uint32_t>(m_raw.size());
		if (nBytes != 0)
		{
			const uint8_t* p = static_cast<const uint8_t*>(pData);
			m_raw.insert(m_raw.end(), p, p + nBytes);
		}
		return offset;
	}

	ref_ptr<XFileDataObject> XFileCharModelExporter::Translate()
	{
		// Offsets must start from 0 again if Translate runs more than once.
		m_raw.clear();
		ref_ptr<XFileDataObject> root(new XFileDataObject());
		ref_ptr<XFileDataObject> header(new XFileDataObject());
		// The header goes first, so its extension block takes offset 0. Data appended by the body
		// then starts at 124 or later, and an offset of 0 in a body record cannot be mistaken for
		// real data.
		WriteKelmXHeader(header.get());
		root->AddChild(header.get());
		ref_ptr<XFileDataObject> body(new XFileDataObject());
		WriteKelmXBody(body.get());
		root->AddChild(body.get());

		ref_ptr<XFileDataObject> raw(new XFileDataObject());
		raw->SetType("XDWORDArray");
		raw->SetName("KelmXRawData");
		// This must follow the body, whose writers are still appending. The first packed word is
		// the count, which fits nCount of the XDWORDArray template; the rest become dwData.
		const std::vector<uint32_t> words = KelmX::PackRawData(m_raw.data(), m_raw.size());
		raw->ResizeBuffer(4 * words.size());
		size_t size = 0;
		void* data = nullptr;
		raw->Lock(&size, &data);
		std::memcpy(data, words.data(), size);
		root->AddChild(raw.get());
		return root;
	}

	int32_t XFileCharModelExporter::CountIsAnimatedValue() const
	{
		const uint32_t f = m_model->flags;
		// Flag 0x01 without any bit of 0x3E gives the fixed value 8.
		if ((f & 0x01) && (f & 0x3E) == 0)
			return 8;
		// Bits 1 to 3 move down by one, bits 4 and 5 stay, and bit 3 is taken from the model's
		// header. Flags 0x0B give 5, or 13 when the header has 0x8 set.
		return static_cast<int32_t>(((f >> 1) & 0x7) | (f & 0x30) | (m_model->GetHeader().AnimationBitwise & 0x8));
	}

	void XFileCharModelExporter::WriteKelmXHeader(XFileDataObject* node)
	{
		node->SetType("KelmXHeader");
		// A copy is changed, so the model keeps its own AnimationBitwise, which
		// CountIsAnimatedValue reads.
		KelmXHeaderDef header = m_model->GetHeader();
		const uint32_t bits = static_cast<uint32_t>(CountIsAnimatedValue());
		header.nReserved |= 0x8;
		// The bits fill bytes 0 to 3 and the two neck axes bytes 4 to 27; the rest of the 124
		// bytes stays zero.
		uint8_t block[KelmX::HeaderExtensionSize] = {};
		StoreLE(block, bits);
		StoreVector3(block + 4, m_model->neck_yaw_axis);
		StoreVector3(block + 16, m_model->neck_pitch_axis);
		// This field now holds the offset of the extension block; the animation bits themselves
		// are its first word.
		header.AnimationBitwise = Append(block, sizeof(block));
		node->ResizeBuffer(sizeof(header));
		size_t size = 0;
		void* data = nullptr;
		node->Lock(&size, &data);
		std::memcpy(data, &header, sizeof(header));
	}

	void XFileCharModelExporter::WriteKelmXBody(XFileDataObject* node)
	{
		node->SetType("KelmXBody");
		typedef void (XFileCharModelExporter::*ChunkWriter)(XFileDataObject*);
		// global sequences come first so that every track after them reaches them
		static const ChunkWriter kChunks[] = {&XFileCharModelExporter::WriteXGlobalSequences, &XFileCharModelExporter::WriteXViews,
			&XFileCharModelExporter::WriteXTextures, &XFileCharModelExporter::WriteXAttachments, &XFileCharModelExporter::WriteXVertices,
			&XFileCharModelExporter::WriteXIndices0, &XFileCharModelExporter::WriteXGeosets, &XFileCharModelExporter::WriteXRenderPass,
			&XFileCharModelExporter::WriteXBones, &XFileCharModelExporter::WriteXAnimations, &XFileCharModelExporter::WriteXTransparency,
			&XFileCharModelExporter::WriteXTexAnims, &XFileCharModelExporter::WriteXParticleEmitters,
			&XFileCharModelExporter::WriteXRibbonEmitters, &XFileCharModelExporter::WriteXColors, &XFileCharModelExporter::WriteXCameras,
			&XFileCharModelExporter::WriteXLights};
		for (ChunkWriter writer : kChunks)
		{
			// A writer with nothing to store returns before setting a type, and its child is added
			// all the same. Each chunk thus keeps its place among the body's children.
			ref_ptr<XFileDataObject> child(new XFileDataObject());
			(this->*writer)(child.get());
			node->AddChild(child.get());
		}
	}

	// Fills one 28-byte AnimationBlock: type at 0, sequence at 2, then count and offset pairs for
	// ranges at 4, times at 12 and keys at 20. The arrays themselves go to m_raw. Pairs that are
	// not stored stay zero from the memset.
	template <class T, class D, class Conv>
	void XFileCharModelExporter::WriteAnimationBlock(uint8_t* pBlock, const Animated<T, D, Conv>& track)
	{
		std::memset(pBlock, 0, KelmX::BlockSize);
		// Readers take a track as animated unless it has type 0 and no global sequence: a track
		// that animates nothing is written that way, or it would read back as animated (a
		// scale track then scaling by its zero rest value).
		const int16_t type = track.isUsed ? static_cast<int16_t>(track.interpolationType) : int16_t(0);
		const int16_t seq = track.isUsed ? static_cast<int16_t>(track.globalSequence) : int16_t(-1);
		StoreLE(pBlock, type);
		StoreLE(pBlock + 2, seq);
		const uint32_t t = static_cast<uint32_t>(track.keyTimes.size());
		StoreLE(pBlock + 12, t);
		// The key count equals the time count even for type 2, where each key has three stored
		// values. With 3 times, this field says 3 while 9 values are written.
		StoreLE(pBlock + 20, t);
		const size_t nRanges = track.animRanges.size();
		// A lone range is left out for a track that has a nonzero type and no global sequence. The
		// same single range is written when the type is 0 or a global sequence is set.
		if (!(nRanges == 1 && seq == -1 && type != 0) && nRanges != 0)
		{
			StoreLE(pBlock + 4, static_cast<uint32_t>(nRanges));
			std::vector<uint32_t> pairs;
			pairs.reserve(2 * nRanges);
			for (const AnimRange& r : track.animRanges)
			{
				// Each range becomes two words, so 2 ranges append 16 bytes while the count field
				// says 2.
				pairs.push_back(r.first);
				pairs.push_back(r.second);
			}
			StoreLE(pBlock + 8, Append(pairs.data(), 4 * pairs.size()));
		}
		if (t != 0)
			StoreLE(pBlock + 16, Append(track.keyTimes.data(), 4 * static_cast<size_t>(t)));

		// exactly t entries per array, so the counts always match the bytes written
		auto stored = [t](const std::vector<T>& values, std::vector<D>& out) {
			// Values missing at the end are filled with a default D, and values beyond the number
			// of times are dropped.
			for (uint32_t i = 0; i < t; ++i)
				out.push_back(i < values.size() ? ToStored<T, D, Conv>(values[i]) : D());
		};
		std::vector<D> keys;
		if (track.interpolationType == 2)
		{
			// Once any of the three arrays has entries, all three are written one after another.
			// The tangents then start at fixed distances, t and 2t entries after the first key.
			if (!track.keyValues.empty() || !track.inTangents.empty() || !track.outTangents.empty())
			{
				stored(track.keyValues, keys);
				stored(track.inTangents, keys);
				stored(track.outTangents, keys);
			}
		}
		else if (!track.keyValues.empty())
			stored(track.keyValues, keys);
		if (!keys.empty())
			StoreLE(pBlock + 24, Append(keys.data(), sizeof(D) * keys.size()));
	}

	void XFileCharModelExporter::WriteXGlobalSequences(XFileDataObject* node)
	{
		const auto& seq = m_model->globalSequences;
		if (seq.empty())
			return;
		uint8_t* p = CountedBuffer(node, "XDWORDArray", static_cast<uint32_t>(seq.size()), 4);
		// The raw-data node has the same XDWORDArray type, so the name is what tells the two
		// apart.
		node->SetName("XGlobalSequences");
		std::memcpy(p, seq.data(), 4 * seq.size());
	}

	void XFileCharModelExporter::WriteXViews(XFileDataObject* node)
	{
		// The single view carries counts only: by the ModelView template, bytes 8, 24 and 32 are
		// nTris, nSub and nTex. Its offsets stay zero.
		uint8_t* view = CountedBuffer(node, "XViews", 1, KelmX::ViewSize);
		StoreLE(view + 8, static_cast<uint32_t>(m_model->GetIndexCount()));
		StoreLE(view + 24, static_cast<uint32_t>(m_model->geosets.size()));
		StoreLE(view + 32, static_cast<uint32_t>(m_model->passes.size()));
	}

	void XFileCharModelExporter::WriteXTextures(XFileDataObject* node)
	{
		const int count = m_model->GetTextureCount();
		if (count <= 0)
			return;
		node->SetType("XTextures");
		// Names make the records differ in length, so they are collected here and the node is
		// sized once at the end.
		std::vector<uint8_t> buffer(4, 0);
		StoreLE(buffer.data(), static_cast<uint32_t>(count));
		for (int i = 0; i < count; ++i)
		{
			int32_t type = -1;
			// The slot table is read only within its bounds. A value of 32 or more is stored as 0;
			// a negative one passes as it is.
			if (i < CKelmXModel::MAX_REPLACEABLE_TEXTURES)
				type = m_model->specialTextures[i] < 32 ? m_model->specialTextures[i] : 0;
			uint32_t flags = 0;
			std::string name;
			if (TextureEntity* texture = m_model->GetTexture(i))
			{
				name = texture->GetKey();
				if (texture->GetRawData() != nullptr && texture->GetRawDataSize() > 0)
				{
					const uint32_t length = static_cast<uint32_t>(texture->GetRawDataSize());
					// The length word goes in directly before the image bytes, and flags holds the
					// offset of the bytes, not of the length. With 200 bytes already in m_raw, the
					// length lands at 200 and flags becomes 204.
					Append(&length, 4);
					flags = Append(texture->GetRawData(), length);
					name = CKelmFile::GetFileName(name);
				}
			}
			uint8_t fields[8];
			StoreLE(fields, type);
			StoreLE(fields + 4, flags);
			// A record is 8 fixed bytes, the name and its NUL, so "a.png" takes 14 bytes.
			buffer.insert(buffer.end(), fields, fields + 8);
			buffer.insert(buffer.end(), name.begin(), name.end());
			buffer.push_back(0);
		}
		node->ResizeBuffer(buffer.size());
		size_t size = 0;
		void* data = nullptr;
		node->Lock(&size, &data);
		std::memcpy(data, buffer.data(), buffer.size());
	}

	void XFileCharModelExporter::WriteXAttachments(XFileDataObject* node)
	{
		const auto& attachments = m_model->attachments;
		const auto& lookups = m_model->attLookup;
		// Either list alone is enough to write the chunk; the other then has a count of 0.
		if (attachments.empty() && lookups.empty())
			return;
		node->SetType("XAttachments");
		// Both counts come first, then the records, then the lookups: 2 attachments and 3 lookups
		// need 8 + 96 + 12 = 116 bytes.
		node->ResizeBuffer(8 + KelmX::AttachmentSize * attachments.size() + 4 * lookups.size());
		size_t size = 0;
		void* data = nullptr;
		node->Lock(&size, &data);
		uint8_t* p = static_cast<uint8_t*>(data);
		StoreLE(p, static_cast<uint32_t>(attachments.size()));
		StoreLE(p + 4, static_cast<uint32_t>(lookups.size()));
		p += 8;
		for (const ModelAttachment& a : attachments)
		{
			// Only the first 20 bytes of a record are stored; the 28 behind them are the
			// template's animation block and are left alone.
			StoreLE(p, a.id);
			StoreLE(p + 4, a.bone);
			StoreVector3(p + 8, a.pos);
			p += KelmX::AttachmentSize;
		}
		for (int32_t lookup : lookups)
		{
			StoreLE(p, lookup);
			p += 4;
		}
	}

	void XFileCharModelExporter::WriteXVertices(XFileDataObject* node)
	{
		node->SetType("XVertices");
		node->ResizeBuffer(16);
		size_t size = 0;
		void* data = nullptr;
		node->Lock(&size, &data);
		uint8_t* p = static_cast<uint8_t*>(data);
		const auto& vertices = m_model->vertices;
		// The record names 48 bytes per vertex while the copy below uses sizeof(ModelVertex), so
		// the two must stay equal. The chunk is written even for a model without vertices.
		StoreLE(p + 4, uint32_t(KelmX::VertexSize));
		StoreLE(p + 8, static_cast<uint32_t>(vertices.size()));
		StoreLE(p + 12, Append(vertices.data(), sizeof(ModelVertex) * vertices.size()));
	}

	void XFileCharModelExporter::WriteXIndices0(XFileDataObject* node)
	{
		const auto& indices = m_model->indices;
		if (indices.empty())
			return;
		node->SetType("XIndices0");
		node->ResizeBuffer(8);
		size_t size = 0;
		void* data = nullptr;
		node->Lock(&size, &data);
		uint8_t* p = static_cast<uint8_t*>(data);
		StoreLE(p, static_cast<uint32_t>(indices.size()));
		// Indices are 16-bit: 300 of them append 600 bytes.
		StoreLE(p + 4, Append(indices.data(), 2 * indices.size()));
	}

	void XFileCharModelExporter::WriteXGeosets(XFileDataObject* node)
	{
		const auto& geosets = m_model->geosets;
		if (geosets.empty())
			return;
		uint8_t* p = CountedBuffer(node, "XGeosets", static_cast<uint32_t>(geosets.size()), KelmX::GeosetSize);
		// Records are copied straight from the model's array, so the layout of a geoset in memory
		// must be the stored 32 bytes. A new or moved field there changes the file format. Passes
		// and animations are written the same way.
		std::memcpy(p, geosets.data(), KelmX::GeosetSize * geosets.size());
	}

	void XFileCharModelExporter::WriteXRenderPass(XFileDataObject* node)
	{
		const auto& passes = m_model->passes;
		if (passes.empty())
			return;
		uint8_t* p = CountedBuffer(node, "XRenderPass", static_cast<uint32_t>(passes.size()), KelmX::RenderPassSize);
		std::memcpy(p, passes.data(), KelmX::RenderPassSize * passes.size());
	}

	void XFileCharModelExporter::WriteXBones(XFileDataObject* node)
	{
		auto& bones = m_model->bones;
		// Bones are stored only when the model's flag 0x08 is set, even if the array has entries.
		if (bones.empty() || !(m_model->flags & 0x08))
			return;
		uint8_t* rec = CountedBuffer(node, "XBones", static_cast<uint32_t>(bones.size()), KelmX::BoneSize);
		for (const Bone& bone : bones)
		{
			StoreLE(rec + 4, bone.flags | 0x80000000u);
			StoreLE(rec + 8, static_cast<int16_t>(bone.parentIndex));
			StoreLE(rec + 10, static_cast<int16_t>(bone.boneID));
			const std::string& name = bone.GetName();
			// Bytes 96 to 107, declared as the pivot vector in the ModelBoneDef template, hold
			// three offsets instead: to the name, the offset matrix and the pivot itself. A
			// missing name or matrix leaves its offset at 0. The NUL is written too, since no
			// length is stored.
			if (!name.empty())
				StoreLE(rec + 96, Append(name.c_str(), name.size() + 1));
			if (bone.flags & Bone::BONE_OFFSET_MATRIX)
				StoreLE(rec + 100, Append(bone.offsetMatrix._m, 64));
			float pivot[3] = {bone.pivot.x, bone.pivot.y, bone.pivot.z};
			StoreLE(rec + 104, Append(pivot, 12));
			// A static transform takes the place of the three tracks. The offset of its 64-byte
			// matrix sits at 68, where the scale track's type and sequence would be, so a reader
			// has to check this flag, stored with the others at 4, before reading that block.
			if (bone.flags & Bone::BONE_STATIC_TRANSFORM)
				StoreLE(rec + 68, Append(bone.staticTransform._m, 64));
			else
			{
				WriteAnimationBlock(rec + 12, bone.trans);
				WriteAnimationBlock(rec + 40, bone.rot);
				WriteAnimationBlock(rec + 68, bone.scale);
			}
			rec += KelmX::BoneSize;
		}
	}

	void XFileCharModelExporter::WriteXAnimations(XFileDataObject* node)
	{
		const auto& anims = m_model->anims;
		// As with the bones, a model flag decides: without 0x01 the animations are left out.
		if (anims.empty() || !(m_model->flags & 0x01))
			return;
		uint8_t* p = CountedBuffer(node, "XAnimations", static_cast<uint32_t>(anims.size()), KelmX::AnimationSize);
		std::memcpy(p, anims.data(), KelmX::AnimationSize * anims.size());
	}

	void XFileCharModelExporter::WriteXTransparency(XFileDataObject* node)
	{
		const auto& tracks = m_model->transparency;
		if (tracks.empty())
			return;
		uint8_t* rec = CountedBuffer(node, "XTransparency", static_cast<uint32_t>(tracks.size()), KelmX::BlockSize);
		for (const AnimatedShort& track : tracks)
		{
			WriteAnimationBlock(rec, track);
			rec += KelmX::BlockSize;
		}
	}

	void XFileCharModelExporter::WriteXTexAnims(XFileDataObject* node)
	{
		const auto& anims = m_model->texAnims;
		if (anims.empty() || !(m_model->flags & 0x04))
			return;
		uint8_t* rec = CountedBuffer(node, "XTexAnims", static_cast<uint32_t>(anims.size()), KelmX::TexAnimSize);
		for (const TextureAnim& a : anims)
		{
			// Three 28-byte blocks fill the 84-byte record exactly.
			WriteAnimationBlock(rec, a.trans);
			WriteAnimationBlock(rec + 28, a.rot);
			WriteAnimationBlock(rec + 56, a.scale);
			rec += KelmX::TexAnimSize;
		}
	}

	void XFileCharModelExporter::WriteXParticleEmitters(XFileDataObject* node)
	{
		const auto& systems = m_model->particleSystems;
		if (systems.empty())
			return;
		const int nBones = m_model->GetBoneCount();
		uint8_t* rec = CountedBuffer(node, "XParticleEmitters", static_cast<uint32_t>(systems.size()), KelmX::ParticleEmitterSize);
		for (const auto& ps : systems)
		{
			// The stored bit is the reverse of the member: 0x1000 marks a system that is not a
			// billboard.
			StoreLE(rec + 4, ps->billboard ? 0u : 0x1000u);
			StoreVector3(rec + 8, ps->pos);
			// A parent outside the bone array is stored as bone 0, so the index written is not out
			// of range for a model with bones.
			StoreLE(rec + 20, static_cast<int16_t>(ps->parent >= 0 && ps->parent < nBones ? ps->parent : 0));
			StoreLE(rec + 22, static_cast<int16_t>(ps->texture));
			StoreLE(rec + 40, static_cast<int16_t>(ps->blend));
			StoreLE(rec + 42, static_cast<int16_t>(ps->GetEmitter() ? ps->GetEmitter()->GetEmitterType() : 0));
			StoreLE(rec + 44, static_cast<int16_t>(ps->displayType));
			StoreLE(rec + 48, static_cast<int16_t>(ps->cols));
			StoreLE(rec + 50, static_cast<int16_t>(ps->rows));
			const AnimatedFloat* members[10] = {&ps->speed, &ps->variation, &ps->gravity, &ps->lifeTime, &ps->rate, &ps->emitterHeight,
				&ps->emitterWidth, &ps->forceRandom, &ps->tailLength, &ps->texRotateSpeed};
			// stored order: T0, T1, T7, T8, T2, T3, T4, T5, T6, T9
			static const int kStoredTrack[10] = {0, 1, 7, 8, 2, 3, 4, 5, 6, 9};
			// The table maps each place in the record to an entry of members: place 2, at byte
			// 108, holds forceRandom, and gravity comes at place 4, byte 164. The ten blocks end
			// at 332, where mid follows.
			for (int k = 0; k < 10; ++k)
				WriteAnimationBlock(rec + 52 + 28 * k, *members[kStoredTrack[k]]);
			StoreLE(rec + 332, ps->mid);
			for (int k = 0; k < 3; ++k)
			{
				// Three packed colours fill bytes 336 to 347 and the three sizes follow up to 359.
				StoreLE(rec + 336 + 4 * k, static_cast<uint32_t>(Color(ps->colors[k])));
				StoreLE(rec + 348 + 4 * k, ps->sizes[k]);
			}
			StoreLE(rec + 404, ps->slowdown);
			StoreLE(rec + 408, ps->spreadAngle);
			rec += KelmX::ParticleEmitterSize;
		}
	}

	void XFileCharModelExporter::WriteXRibbonEmitters(XFileDataObject* node)
	{
		const auto& ribbons = m_model->ribbons;
		if (ribbons.empty())
			return;
		const int nBones = m_model->GetBoneCount();
		uint8_t* rec = CountedBuffer(node, "XRibbonEmitters", static_cast<uint32_t>(ribbons.size()), KelmX::RibbonEmitterSize);
		for (const RibbonEmitter& r : ribbons)
		{
			// The parent gets the same range check as in the particle records, but takes 32 bits
			// here instead of 16.
			StoreLE(rec + 4, static_cast<uint32_t>(r.parent >= 0 && r.parent < nBones ? r.parent : 0));
			StoreVector3(rec + 8, r.pos);
			StoreLE(rec + 24, static_cast<uint32_t>(r.texture));
			// Four tracks from 36 on end at 148, where the edge rate is stored as a float.
			WriteAnimationBlock(rec + 36, r.color);
			WriteAnimationBlock(rec + 64, r.opacity);
			WriteAnimationBlock(rec + 92, r.above);
			WriteAnimationBlock(rec + 120, r.below);
			StoreLE(rec + 148, static_cast<float>(r.edgeRate));
			StoreLE(rec + 152, r.length);
			rec += KelmX::RibbonEmitterSize;
		}
	}

	void XFileCharModelExporter::WriteXColors(XFileDataObject* node)
	{
		const auto& colors = m_model->colors;
		if (colors.empty())
			return;
		uint8_t* rec = CountedBuffer(node, "XColors", static_cast<uint32_t>(colors.size()), KelmX::ColorSize);
		for (const ModelColor& c : colors)
		{
			WriteAnimationBlock(rec, c.color);
			WriteAnimationBlock(rec + 28, c.opacity);
			rec += KelmX::ColorSize;
		}
	}

	void XFileCharModelExporter::WriteXCameras(XFileDataObject* node)
	{
		if (!m_model->hasCamera)
			return;
		const ModelCamera& camera = m_model->camera;
		// The model has at most one camera, so the count is a constant 1.
		uint8_t* rec = CountedBuffer(node, "XCameras", 1, KelmX::CameraSize);
		StoreLE(rec + 4, camera.farclip);
		StoreLE(rec + 8, camera.nearclip);
		StoreLE(rec + 12, camera.fov);
		// Each track is followed by its fixed vector: the position track at 16 and vector at 44,
		// the target track at 56 and vector at 84. The rotation track at 96 ends at 124, the full
		// record size.
		WriteAnimationBlock(rec + 16, camera.tPos);
		StoreVector3(rec + 44, camera.pos);
		WriteAnimationBlock(rec + 56, camera.tTarget);
		StoreVector3(rec + 84, camera.target);
		WriteAnimationBlock(rec + 96, camera.rot);
	}

	void XFileCharModelExporter::WriteXLights(XFileDataObject* node)
	{
		const auto& lights = m_model->lights;
		if (lights.empty())
			return;
		uint8_t* rec = CountedBuffer(node, "XLights", static_cast<uint32_t>(lights.size()), KelmX::LightSize);
		for (const ModelLight& light : lights)
		{
			StoreLE(rec, static_cast<int16_t>(light.type));
			StoreLE(rec + 2, static_cast<int16_t>(light.parent));
			StoreVector3(rec + 4, light.pos);
			// Four tracks fill bytes 16 to 127; the remainder of the 212-byte record is not stored
			// here.
			WriteAnimationBlock(rec + 16, light.ambColor);
			WriteAnimationBlock(rec + 44, light.ambIntensity);
			WriteAnimationBlock(rec + 72, light.diffColor);
			WriteAnimationBlock(rec + 100, light.diffIntensity);
			rec += KelmX::LightSize;
		}
	}
}
