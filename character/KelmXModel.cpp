/*
 * Fills, checks and reads one model's geometry, skeleton, animation records and textures. The
 * header comes first, because its bits choose the render method, which decides whether
 * initVertices and initIndices keep their data in memory or send it to device buffers. Validate
 * then links the tracks to the global sequences, checks the indices between the arrays and, for a
 * valid SOFT_ANIM model, computes the bones. Textures named on a loader thread wait in a list
 * until ResolvePendingTextures runs outside it. Skinning and physics export index the arrays
 * directly, so they rely on what Validate has accepted.
 */
#include "character/KelmXModel.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "app/Globals.h"
#include "character/model/KelmXGltfExport.h"
#include "assets/TextureEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	CKelmXModel::CKelmXModel(const KelmXHeaderDef& header)
	{
		std::fill(std::begin(specialTextures), std::end(specialTextures), -1);
		std::fill(std::begin(useReplaceTextures), std::end(useReplaceTextures), false);
		// -1 means no bone. FindInvalidIndex accepts it, so a model that never fills this lookup
		// can still validate.
		std::fill(std::begin(boneLookup), std::end(boneLookup), -1);
		SetHeader(header);
	}

	CKelmXModel::CKelmXModel(const Vector3& vMin, const Vector3& vMax) : CKelmXModel(KelmXHeaderDef::Default())
	{
		SetBoundingBox(vMin, vMax);
	}

	// Splits the animation bits: 0x20 goes only into flags and is cleared in the stored header,
	// and the remaining bits decide between SOFT_ANIM and NO_ANIM. With 0x21 the header keeps 0x01
	// and the low six flag bits become 0x23 (0x01 for any animation, 0x02 and 0x20). With 0x20
	// alone the header keeps 0 and the model is NO_ANIM.
	void CKelmXModel::SetHeader(const KelmXHeaderDef& header)
	{
		m_header = header;
		const uint32_t ab = header.AnimationBitwise;
		m_header.AnimationBitwise = ab & ~0x20u;
		// The top two bits do not come from the header, so they survive a second call; the lower
		// six are rebuilt from zero.
		uint8_t f = flags & 0xC0;
		if ((ab & ~0x20u) != 0)
			f |= 0x01;
		if (ab & 0x01)
			f |= 0x02;
		if (ab & 0x02)
			f |= 0x04;
		if (ab & 0x04)
			f |= 0x08;
		if (ab & 0x10)
			f |= 0x10;
		if (ab & 0x20)
			f |= 0x20;
		flags = f;
		// Type 4 takes precedence over the animation bits.
		if (m_header.type == 4)
			renderMethod = BMAX_MODEL;
		else
			renderMethod = (ab & ~0x20u) == 0 ? NO_ANIM : SOFT_ANIM;
	}

	bool CKelmXModel::CheckMinVersion(int a, int b, int c, int d) const
	{
		return m_header.version[0] >= a && m_header.version[1] >= b && m_header.version[2] >= c && m_header.version[3] >= d;
	}

	void CKelmXModel::SetBmaxModel()
	{
		m_header.type = 4;
		renderMethod = BMAX_MODEL;
	}

	// The bounding radius is not updated here. initVertices derives it from these extents, so set
	// the box before the vertices.
	void CKelmXModel::SetBoundingBox(const Vector3& vMin, const Vector3& vMax)
	{
		m_header.minExtent = vMin;
		m_header.maxExtent = vMax;
	}

	namespace
	{
		/** Copies the bytes into a device buffer of their size, made unless the buffer is valid.
		* Device buffers need the GL context, which lives on the main thread with the render
		* device: elsewhere (a loader thread, no window) the bytes are refused with a warning. */
		bool CopyIntoDeviceBuffer(KelmVertexBuffer& buffer, bool bIndices, const void* pData, size_t nBytes)
		{
			if (CGlobals::GetRenderDevice() == nullptr || CAsyncLoader::IsLoaderThread())
			{
				CLogger::GetSingleton().WriteFormated("warning: a device-skinned KelmX model needs the render device for its %s\n",
					bIndices ? "indices" : "vertices");
				return false;
			}
			// The size must match exactly, not just be large enough, since GetObjectNum works out
			// the element counts from the buffer size.
			if (!buffer.IsValid() || buffer.GetBufferSize() != (uint32_t)nBytes)
			{
				if (bIndices)
					buffer.CreateIndexBuffer((uint32_t)nBytes);
				else
					buffer.CreateBuffer((uint32_t)nBytes);
			}
			void* pOut = nullptr;
			if (!buffer.Lock(&pOut) || pOut == nullptr)
				return false;
			std::memcpy(pOut, pData, nBytes);
			buffer.Unlock();
			return true;
		}
	}

	// Fills a member array in a fixed order, so the pointer lives as long as the model and the
	// next call overwrites the numbers. With SHADER_ANIM the data is in device buffers and the
	// counts come from their bytes: 600 bytes of 16-bit indices count as 300.
	const int32_t* CKelmXModel::GetObjectNum()
	{
		const bool bDevice = renderMethod == SHADER_ANIM;
		const size_t nVertices = bDevice ? m_shaderVB.GetBufferSize() / sizeof(ModelVertex) : vertices.size();
		const size_t nIndices = bDevice ? m_shaderIB.GetBufferSize() / sizeof(uint16_t) : indices.size();
		const size_t counts[15] = {globalSequences.size(), anims.size(), bones.size(), nVertices, nIndices, colors.size(), textures.size(),
			transparency.size(), texAnims.size(), attachments.size(), attLookup.size(), lights.size(), hasCamera ? (size_t)1 : 0,
			ribbons.size(), particleSystems.size()};
		for (int i = 0; i < 15; ++i)
			m_objectNum[i] = (int32_t)counts[i];
		return m_objectNum;
	}

	// Needs the header's extents and the render method to be set already. Half the diagonal of the
	// box becomes the bounding radius: extents (0,0,0) and (2,4,4) give sqrt(36) / 2 = 3. A null
	// pointer or negative count changes nothing, while a count of 0 with a pointer empties the
	// list.
	void CKelmXModel::initVertices(int count, const ModelVertex* pVertices)
	{
		if (pVertices == nullptr || count < 0)
			return;
		const Vector3 d = m_header.maxExtent - m_header.minExtent;
		boundingRadius = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) * 0.5f;
		vertices.clear();
		vertexStamp.clear();
		switch (renderMethod)
		{
		case SOFT_ANIM:
		case NO_ANIM:
		case BMAX_MODEL: vertices.assign(pVertices, pVertices + count); break;
		case SHADER_ANIM:
			// skinned on the device: the records go straight into a vertex buffer
			CopyIntoDeviceBuffer(m_shaderVB, false, pVertices, sizeof(ModelVertex) * (size_t)count);
			break;
		default: break;
		}
	}

	// The render method decides where the indices go, as for the vertices. In the device case the
	// list in memory stays empty and GetIndexList returns null.
	void CKelmXModel::initIndices(int count, const uint16_t* pIndices)
	{
		if (pIndices == nullptr || count < 0)
			return;
		indices.clear();
		if (renderMethod == SOFT_ANIM || renderMethod == NO_ANIM || renderMethod == BMAX_MODEL)
			indices.assign(pIndices, pIndices + count);
		else
			CopyIntoDeviceBuffer(m_shaderIB, true, pIndices, sizeof(uint16_t) * (size_t)count);
	}

	// The start is a position in the whole index list, but the indices found there are relative to
	// the vertex base, so a reader adds nVertexBase to each. The outputs are left untouched when
	// the pass number is out of range.
	bool CKelmXModel::GetRenderPassRange(int nPass, uint32_t& nIndexStart, uint32_t& nIndexCount, uint32_t& nVertexBase) const
	{
		if (nPass < 0 || nPass >= (int)passes.size())
			return false;
		const ModelRenderPass& pass = passes[nPass];
		nIndexStart = pass.GetStartIndex();
		nIndexCount = pass.indexCount;
		nVertexBase = pass.GetVertexStart(this);
		return true;
	}

	const uint16_t* CKelmXModel::GetIndexList(int& nCount) const
	{
		nCount = (int)indices.size();
		return indices.empty() ? nullptr : indices.data();
	}

	// These are the positions as stored, before any bone moves them; SkinVertices gives the posed
	// ones.
	void CKelmXModel::GetVertexPositions(std::vector<Vector3>& out) const
	{
		out.resize(vertices.size());
		for (size_t i = 0; i < vertices.size(); ++i)
			out[i] = vertices[i].pos;
	}

	void CKelmXModel::AddTexture(TextureEntity* pTexture) { textures.emplace_back(pTexture); }

	// Reserves the slot with an empty reference at once, so slot numbers follow the order of the
	// calls even when the texture is resolved much later. With two textures present the new one is
	// slot 2 and the next slot 3. An empty file name still takes a slot, which then stays empty.
	void CKelmXModel::AddTextureFile(const std::string& fileName, int surfaceType, std::unique_ptr<char[]> embedded, int embeddedSize)
	{
		PendingTexture pending;
		pending.slot = (int)textures.size();
		pending.surfaceType = surfaceType;
		pending.fileName = fileName;
		pending.embedded = std::move(embedded);
		// A size without bytes becomes 0, so a size above 0 guarantees that there are bytes to
		// hand over in ResolvePendingTextures.
		pending.embeddedSize = pending.embedded ? embeddedSize : 0;
		textures.emplace_back();
		AddPendingTexture(std::move(pending));
	}

	// The old texture is dropped before the new one is resolved, so the slot reads null in
	// between, and an empty file name simply clears it.
	void CKelmXModel::SetReplaceableTextureFile(int slot, const std::string& fileName, int surfaceType)
	{
		if (slot < 0 || slot >= MAX_REPLACEABLE_TEXTURES)
			return;
		replaceTextures[slot] = nullptr;
		PendingTexture pending;
		pending.slot = slot;
		pending.replaceable = true;
		pending.surfaceType = surfaceType;
		pending.fileName = fileName;
		AddPendingTexture(std::move(pending));
	}

	void CKelmXModel::AddPendingTexture(PendingTexture pending)
	{
		if (pending.fileName.empty())
			return;
		m_pendingTextures.push_back(std::move(pending));
		// the texture manager belongs to the main thread: a loader thread only keeps the name
		if (!CAsyncLoader::IsLoaderThread())
			ResolvePendingTextures();
	}

	// Returns at once on a loader thread or with nothing waiting, so repeated calls cost little.
	void CKelmXModel::ResolvePendingTextures()
	{
		if (m_pendingTextures.empty() || CAsyncLoader::IsLoaderThread())
			return;
		std::vector<PendingTexture> pending;
		// Taking the whole list out first means each entry is tried once: one that cannot be
		// loaded leaves its slot null and is not queued again. A nested call during loading finds
		// an empty list.
		pending.swap(m_pendingTextures);
		CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
		for (PendingTexture& p : pending)
		{
			TextureEntity* texture = assets ? assets->LoadTexture(std::string(), p.fileName, p.surfaceType) : nullptr;
			// release() ends the entry's ownership of the bytes. Without a texture the entry keeps
			// them and frees them when the local list goes away.
			if (texture && p.embeddedSize > 0)
				texture->SetRawData(p.embedded.release(), p.embeddedSize);
			// The slot number counts in one of two separate arrays. The replaceable one was range
			// checked when queued; the other may have changed size since, so it is checked here.
			if (p.replaceable)
				replaceTextures[p.slot] = texture;
			else if (p.slot < (int)textures.size())
				textures[p.slot] = texture;
		}
	}

	TextureEntity* CKelmXModel::GetTexture(int nSlot) const
	{
		return nSlot >= 0 && nSlot < (int)textures.size() ? textures[nSlot].get() : nullptr;
	}

	// Gives the tracks a raw pointer into globalSequences, or null with a count of 0 when there
	// are none. A change that reallocates that vector, or tracks added later, make another call
	// necessary.
	void CKelmXModel::LinkGlobalSequences()
	{
		const int32_t* seq = globalSequences.empty() ? nullptr : globalSequences.data();
		const int32_t n = (int32_t)globalSequences.size();
		auto link = [seq, n](auto& track) {
			track.globalSequenceLengths = seq;
			track.globalSequenceCount = n;
		};
		for (Bone& b : bones)
		{
			link(b.trans);
			link(b.rot);
			link(b.scale);
		}
		for (ModelColor& c : colors)
		{
			link(c.color);
			link(c.opacity);
		}
		for (AnimatedShort& t : transparency)
			link(t);
		for (TextureAnim& t : texAnims)
		{
			link(t.trans);
			link(t.rot);
			link(t.scale);
		}
		for (auto& ps : particleSystems)
			for (AnimatedFloat* t : {&ps->speed, &ps->variation, &ps->gravity, &ps->lifeTime, &ps->rate, &ps->emitterHeight,
					 &ps->emitterWidth, &ps->forceRandom, &ps->tailLength, &ps->texRotateSpeed})
				link(*t);
		for (RibbonEmitter& r : ribbons)
		{
			link(r.color);
			link(r.opacity);
			link(r.above);
			link(r.below);
		}
	}

	// Returns the first problem as text, or an empty string when there is none. The order of the
	// checks matters: a number is range checked before it is used as an index further down, as
	// with a pass's geoset before its vertex start is read. Where -1 is let through it means that
	// nothing is assigned.
	std::string CKelmXModel::FindInvalidIndex() const
	{
		const int nBones = (int)bones.size();
		const int nSeq = (int)globalSequences.size();
		for (int i = 0; i < nBones; ++i)
		{
			// Walk up at most nBones steps: a longer walk means a cycle.
			int p = bones[i].parentIndex;
			for (int steps = 0; p != -1; ++steps)
			{
				if (p < -1 || p >= nBones)
					return "bone " + std::to_string(i) + " has a parent out of range";
				// Two bones naming each other: the walk from bone 0 visits 1, 0, and is stopped at
				// step 2. A sound chain of n bones reaches -1 after at most n - 1 steps, so it
				// never gets this far.
				if (steps >= nBones)
					return "bone " + std::to_string(i) + " is its own ancestor";
				p = bones[p].parentIndex;
			}
			if (!bones[i].trans.CheckRanges(nSeq) || !bones[i].rot.CheckRanges(nSeq) || !bones[i].scale.CheckRanges(nSeq))
				return "bone " + std::to_string(i) + " has key ranges out of range";
		}
		if (renderMethod == SOFT_ANIM || nBones > 0)
		{
			for (size_t i = 0; i < vertices.size(); ++i)
			{
				const ModelVertex& v = vertices[i];
				// The first bone number is checked even at weight 0 when the model has bones,
				// because SkinVertex uses it regardless. Later ones matter only with a weight.
				// Without bones, a SOFT_ANIM vertex with a non-zero weight fails.
				for (int k = 0; k < 4; ++k)
					if ((v.weights[k] != 0 || (k == 0 && nBones > 0)) && v.bones[k] >= nBones)
						return "vertex " + std::to_string(i) + " names a bone out of range";
			}
		}
		for (size_t i = 0; i < passes.size(); ++i)
		{
			const ModelRenderPass& p = passes[i];
			const std::string which = "render pass " + std::to_string(i);
			if (p.geoset >= (int)geosets.size())
				return which + " names a geoset out of range";
			if (p.texanim < -1 || p.texanim >= (int)texAnims.size() || p.color < -1 || p.color >= (int)colors.size() ||
				p.opacity < -1 || p.opacity >= (int)transparency.size())
				return which + " names a track out of range";
			if (!textures.empty() && p.tex >= textures.size())
				return which + " names a texture out of range";
			// A pass without a geoset has no vertex start to add, so its index range is not
			// examined; ClonePhysicsMesh leaves such passes out as well.
			if (p.geoset < 0)
				continue;
			// The sum is made in 64 bits so that it cannot wrap to a small number that passes:
			// start 4294967290 plus 12 gives 4294967302, where 32 bits would give 6.
			const uint64_t end = (uint64_t)p.GetStartIndex() + p.indexCount;
			if (end > indices.size())
				return which + " reads past the indices";
			// Indices are relative to the geoset's vertex start: index 5 with start 65536 is
			// vertex 65541. The model can therefore hold more vertices than a 16-bit index
			// reaches.
			const uint64_t base = geosets[p.geoset].GetVertexStart();
			for (uint64_t k = p.GetStartIndex(); k < end; ++k)
				if (base + indices[k] >= vertices.size())
					return which + " names a vertex out of range";
		}
		// The player wraps a frame into an animation's length plus one and keeps frames as
		// signed 32-bit numbers: a record must not end before it starts, and its end must
		// leave room for that length.
		for (size_t i = 0; i < anims.size(); ++i)
		{
			const ModelAnimation& a = anims[i];
			if (a.timeEnd < a.timeStart)
				return "animation " + std::to_string(i) + " ends before it starts";
			if (a.timeEnd >= (uint32_t)INT32_MAX)
				return "animation " + std::to_string(i) + " ends past the longest time";
		}
		// Positions in the lookup are attachment ids, so its size has the same limit that
		// NewAttachment sets for an id.
		if (attLookup.size() > MAX_ATTACHMENT_ID)
			return "the attachment lookup has too many entries";
		for (int32_t a : attLookup)
			if (a < -1 || a >= (int)attachments.size())
				return "the attachment lookup names an attachment out of range";
		// -1 is not allowed here, because setup reads the matrix of this bone. A model with
		// attachments therefore needs at least one bone.
		for (const ModelAttachment& a : attachments)
			if (a.bone < 0 || a.bone >= nBones)
				return "attachment " + std::to_string(a.id) + " names a bone out of range";
		for (int32_t b : boneLookup)
			if (b < -1 || b >= nBones)
				return "the bone lookup names a bone out of range";
		for (const ModelColor& c : colors)
			if (!c.color.CheckRanges(nSeq) || !c.opacity.CheckRanges(nSeq))
				return "a colour has key ranges out of range";
		for (const AnimatedShort& t : transparency)
			if (!t.CheckRanges(nSeq))
				return "a transparency has key ranges out of range";
		for (const TextureAnim& t : texAnims)
			if (!t.trans.CheckRanges(nSeq) || !t.rot.CheckRanges(nSeq) || !t.scale.CheckRanges(nSeq))
				return "a texture animation has key ranges out of range";
		for (const auto& ps : particleSystems)
		{
			if (ps->parent < 0 || ps->parent >= nBones)
				return "a particle system names a bone out of range";
			if (!textures.empty() && (ps->texture < 0 || ps->texture >= (int)textures.size()))
				return "a particle system names a texture out of range";
			for (const AnimatedFloat* t : {&ps->speed, &ps->variation, &ps->gravity, &ps->lifeTime, &ps->rate, &ps->emitterHeight,
					 &ps->emitterWidth, &ps->forceRandom, &ps->tailLength, &ps->texRotateSpeed})
				if (!t->CheckRanges(nSeq))
					return "a particle system has key ranges out of range";
		}
		for (const RibbonEmitter& r : ribbons)
		{
			if (r.parent < 0 || r.parent >= nBones)
				return "a ribbon emitter names a bone out of range";
			if (!textures.empty() && (r.texture < 0 || r.texture >= (int)textures.size()))
				return "a ribbon emitter names a texture out of range";
			if (!r.color.CheckRanges(nSeq) || !r.opacity.CheckRanges(nSeq) || !r.above.CheckRanges(nSeq) || !r.below.CheckRanges(nSeq))
				return "a ribbon emitter has key ranges out of range";
		}
		return std::string();
	}

	// Call this once the arrays are filled, and again after changing them. calcBones comes last so
	// that it runs only on bones whose parents and key ranges passed the check. A model that fails
	// is logged and stays marked invalid, and ClonePhysicsMesh then refuses it.
	bool CKelmXModel::Validate(const std::string& sFileName)
	{
		LinkGlobalSequences();
		// A visibility list of the right size is kept with its choices; one of another size is
		// replaced by all visible.
		if (showGeosets.size() != geosets.size())
			showGeosets.assign(geosets.size(), true);
		const std::string problem = FindInvalidIndex();
		isValid = problem.empty();
		if (!isValid)
			CLogger::GetSingleton().WriteFormated("error: invalid KelmX model %s: %s\n", sFileName.c_str(), problem.c_str());
		else if (renderMethod == SOFT_ANIM)
			calcBones();
		return isValid;
	}

	// When several records share the id, the first wins. Frames stay on the model's own timeline
	// rather than starting at 0: a record from 1000 to 2000 gives start and current frame 1000 and
	// end frame 2000. An unknown id gives a default AnimIndex.
	AnimIndex CKelmXModel::GetAnimIndexByID(int nAnimID) const
	{
		for (size_t i = 0; i < anims.size(); ++i)
		{
			const ModelAnimation& a = anims[i];
			if ((int)a.animID == nAnimID)
			{
				AnimIndex index((int32_t)i);
				index.loopType = (uint8_t)(a.loopType & 0xff);
				index.animID = nAnimID;
				index.currentFrame = index.startFrame = (int32_t)a.timeStart;
				index.endFrame = (int32_t)a.timeEnd;
				return index;
			}
		}
		return AnimIndex();
	}

	// Empty slots are neither counted nor listed. One texture of 256 by 128 with format 0 and key
	// "a.dds" gives "cnt:1;256*128(0)a.dds;", and without texture info only the key appears.
	std::string CKelmXModel::DumpTextureUsage()
	{
		int count = 0;
		std::string items;
		for (const ref_ptr<TextureEntity>& texture : textures)
		{
			if (!texture)
				continue;
			++count;
			if (const TextureEntity::TextureInfo* info = texture->GetTextureInfo())
				items += std::to_string(info->width) + "*" + std::to_string(info->height) + "(" + std::to_string(info->infoFormat) + ")";
			items += texture->GetKey() + ";";
		}
		return "cnt:" + std::to_string(count) + ";" + items;
	}

	void CKelmXModel::SetReplaceableTexture(int slot, TextureEntity* texture)
	{
		if (slot >= 0 && slot < MAX_REPLACEABLE_TEXTURES)
			replaceTextures[slot] = texture;
	}

	TextureEntity* CKelmXModel::GetReplaceableTexture(int slot)
	{
		return slot >= 0 && slot < MAX_REPLACEABLE_TEXTURES ? replaceTextures[slot].get() : nullptr;
	}

	// Out of range gives 0, which looks the same as an animation whose id is 0.
	// GetModelAnimByIndex tells the two apart by returning null.
	int CKelmXModel::GetAnimIDByIndex(int i) const { return i >= 0 && i < (int)anims.size() ? (int)anims[i].animID : 0; }

	const ModelAnimation* CKelmXModel::GetModelAnimByIndex(int i) const { return i >= 0 && i < (int)anims.size() ? &anims[i] : nullptr; }

	// Rebuilt in a member on each call, so the returned reference outlives the call but its text
	// changes with the next one. Ids 0, 4 and 5 give "0;4;5;".
	const std::string& CKelmXModel::GetStrAnimIds()
	{
		m_sStrAnimIds.clear();
		for (const ModelAnimation& a : anims)
		{
			m_sStrAnimIds += std::to_string(a.animID);
			m_sStrAnimIds += ';';
		}
		return m_sStrAnimIds;
	}

	// Keeps one attachment per id: an existing one is returned, and moved only with bOverwrite.
	// For a new one the lookup grows as needed: id 5 on an empty model makes six entries, five of
	// -1 and the last 0. The bone number is stored unchecked. Use the returned pointer before
	// adding another attachment, since the array may move.
	ModelAttachment* CKelmXModel::NewAttachment(bool bOverwrite, int nAttachmentID, int nBoneIndex, const Vector3& pos)
	{
		if (nAttachmentID < 0 || nAttachmentID >= MAX_ATTACHMENT_ID)
		{
			CLogger::GetSingleton().WriteFormated("warning: attachment id %d out of range 0..39 ignored\n", nAttachmentID);
			return nullptr;
		}
		if (nAttachmentID < (int)attLookup.size() && attLookup[nAttachmentID] >= 0)
		{
			ModelAttachment& a = attachments[attLookup[nAttachmentID]];
			if (bOverwrite)
			{
				a.bone = nBoneIndex;
				a.pos = pos;
			}
			return &a;
		}
		ModelAttachment a;
		a.id = nAttachmentID;
		a.bone = nBoneIndex;
		a.pos = pos;
		attachments.push_back(a);
		if (nAttachmentID >= (int)attLookup.size())
			attLookup.resize(nAttachmentID + 1, -1);
		attLookup[nAttachmentID] = (int32_t)attachments.size() - 1;
		return &attachments.back();
	}

	bool CKelmXModel::HasAttachmentMatrix(int nAttachmentID) const
	{
		return nAttachmentID >= 0 && nAttachmentID < (int)attLookup.size() && attLookup[nAttachmentID] >= 0;
	}

	bool CKelmXModel::canAttach(int nAttachmentID) const { return HasAttachmentMatrix(nAttachmentID); }

	// True means that one matrix was pushed on the world matrix stack, which the caller must pop
	// again; on false the stack is unchanged. The bone's final matrix must already be computed for
	// the current pose.
	bool CKelmXModel::SetupTransformByID(int nAttachmentID)
	{
		if (!HasAttachmentMatrix(nAttachmentID))
			return false;
		ModelAttachment& a = attachments[attLookup[nAttachmentID]];
		if (a.bone < 0 || a.bone >= (int)bones.size())
			return false;
		a.setup(this);
		return true;
	}

	void ModelAttachment::setup(CKelmXModel* model)
	{
		Matrix4 m = Matrix4::IDENTITY;
		m.setTrans(pos);
		// Vectors are rows here, so the leftmost matrix acts first: the attachment's offset, then
		// the bone, then the world matrix below.
		m = m.Multiply4x3(model->bones[bone].finalMatrix);
		std::vector<Matrix4>& stack = CGlobals::GetWorldMatrixStack();
		// A copy, not a reference, because the push below may reallocate the stack. An empty stack
		// counts as identity.
		const Matrix4 top = stack.empty() ? Matrix4::IDENTITY : stack.back();
		stack.push_back(m * top);
	}

	uint32_t ModelRenderPass::GetVertexStart(const CKelmXModel* model) const
	{
		return geoset >= 0 && geoset < (int)model->geosets.size() ? model->geosets[geoset].GetVertexStart() : 0;
	}

	// RS_CATEGORY tells whether p holds a category id. An id of 0 clears only the bit and leaves p
	// as it was.
	void ModelRenderPass::SetCategoryId(int n)
	{
		if (n != 0)
		{
			p = (float)n;
			renderstateBitWise |= RS_CATEGORY;
		}
		else
			renderstateBitWise &= ~(uint32_t)RS_CATEGORY;
	}

	// Walks the groups in ascending order without sorting: it picks the smallest group above
	// nGroup among the passes with physics. For groups 5, 2, 0, 2, starting from -1 gives 0, then
	// 2, then 5, then -1 for the end, so duplicates are visited once.
	int CKelmXModel::GetNextPhysicsGroupID(int nGroup) const
	{
		int next = -1;
		for (const ModelRenderPass& p : passes)
		{
			const int g = p.GetPhysicsGroup();
			if (p.hasPhysics() && g > nGroup && (next < 0 || g < next))
				next = g;
		}
		return next;
	}

	// Blends the vertex over up to four bones. Weights are bytes scaled by 1/255, so 128 and 127
	// become about 0.502 and 0.498. The sum is not normalised, so the weights used should add up
	// to 255 or the vertex shrinks towards the origin.
	void CKelmXModel::SkinVertex(int i, Vector3& pos, Vector3* pNormal) const
	{
		const ModelVertex& v = vertices[i];
		float px = 0.f, py = 0.f, pz = 0.f, nx = 0.f, ny = 0.f, nz = 0.f;
		for (int k = 0; k < 4; ++k)
		{
			// The first weight always counts; a later one only while it and all before it are non-zero.
			if (k > 0 && (v.weights[k] == 0 || v.weights[k - 1] == 0))
				break;
			const float w = v.weights[k] * (1.f / 255.f);
			const Bone& bone = bones[v.bones[k]];
			const float(*m)[4] = bone.finalMatrix.m;
			px += (v.pos.x * m[0][0] + v.pos.y * m[1][0] + v.pos.z * m[2][0] + m[3][0]) * w;
			py += (v.pos.x * m[0][1] + v.pos.y * m[1][1] + v.pos.z * m[2][1] + m[3][1]) * w;
			pz += (v.pos.x * m[0][2] + v.pos.y * m[1][2] + v.pos.z * m[2][2] + m[3][2]) * w;
			if (pNormal)
			{
				// A normal is a direction, so the translation row is left out. The blended result
				// is not brought back to unit length.
				const float(*r)[4] = bone.finalRotMatrix.m;
				nx += (v.normal.x * r[0][0] + v.normal.y * r[1][0] + v.normal.z * r[2][0]) * w;
				ny += (v.normal.x * r[0][1] + v.normal.y * r[1][1] + v.normal.z * r[2][1]) * w;
				nz += (v.normal.x * r[0][2] + v.normal.y * r[1][2] + v.normal.z * r[2][2]) * w;
			}
		}
		pos = Vector3(px, py, pz);
		if (pNormal)
			*pNormal = Vector3(nx, ny, nz);
	}

	// Both arrays must have room for one entry per vertex; pNormals may be null. The bone matrices
	// must be computed beforehand.
	void CKelmXModel::SkinVertices(Vector3* pPositions, Vector3* pNormals) const
	{
		const int n = (int)vertices.size();
		for (int i = 0; i < n; ++i)
			SkinVertex(i, pPositions[i], pNormals ? &pNormals[i] : nullptr);
	}

	// Hands out new arrays that the caller owns and must free with delete[]. The vertex array is
	// the model's full list, not just the vertices used, so the indices are absolute 32-bit
	// numbers into it. With no matching triangle it returns 0, sets the counts to 0 and leaves the
	// array pointers unwritten, so look at the count first.
	int32_t CKelmXModel::ClonePhysicsMesh(uint32_t* pNumVertices, Vector3** ppVerts, uint32_t* pNumTriangles, uint32_t** ppIndices,
		int* pnMeshPhysicsGroup, int* pnTotalPhysicsGroup)
	{
		if (vertices.empty() || indices.empty() || !isValid)
			return E_MODEL_FAIL;
		if (pnTotalPhysicsGroup)
		{
			int count = 0;
			for (int g = GetNextPhysicsGroupID(-1); g >= 0; g = GetNextPhysicsGroupID(g))
				++count;
			*pnTotalPhysicsGroup = count;
		}
		// One pass marked as forced switches physics off for the passes without that mark. The
		// change is made in the model's own passes, so it lasts beyond this call.
		const bool forced = std::any_of(passes.begin(), passes.end(),
			[](const ModelRenderPass& p) { return (p.renderstateBitWise & ModelRenderPass::RS_FORCE_PHYSICS) != 0; });
		if (forced)
			for (ModelRenderPass& p : passes)
				if ((p.renderstateBitWise & ModelRenderPass::RS_FORCE_PHYSICS) == 0)
					p.renderstateBitWise |= ModelRenderPass::RS_NO_PHYSICS;

		// The counting loop and the copying loop share this test, which is what makes the index
		// array exactly the right size.
		auto takesPart = [pnMeshPhysicsGroup](const ModelRenderPass& p) {
			return p.geoset >= 0 && p.hasPhysics() && (pnMeshPhysicsGroup == nullptr || p.GetPhysicsGroup() == *pnMeshPhysicsGroup);
		};
		uint32_t triangles = 0;
		for (const ModelRenderPass& p : passes)
			if (takesPart(p))
				triangles += p.indexCount / 3;
		if (triangles == 0)
		{
			if (pNumVertices)
				*pNumVertices = 0;
			if (pNumTriangles)
				*pNumTriangles = 0;
			return 0;
		}

		Vector3* verts = nullptr;
		std::vector<uint8_t> skinned;
		const bool skin = renderMethod == SOFT_ANIM && !bones.empty();
		if (ppVerts)
		{
			verts = new Vector3[vertices.size()];
			for (size_t i = 0; i < vertices.size(); ++i)
				verts[i] = vertices[i].pos;
			if (skin)
				skinned.assign(vertices.size(), 0);
		}
		// SkinVertex reads the final matrices, so they must exist before the loop below. Bone 0
		// stands for the whole skeleton.
		if (!bones.empty() && !bones[0].isCalculated)
			calcBones();

		uint32_t* idx = nullptr;
		if (ppIndices)
		{
			idx = new uint32_t[(size_t)triangles * 3];
			size_t out = 0;
			for (const ModelRenderPass& p : passes)
			{
				if (!takesPart(p))
					continue;
				const uint32_t base = p.GetVertexStart(this);
				// Only whole triangles are copied, matching the count above: a pass of 7 indices
				// gives 2 triangles and 6 indices.
				const uint32_t count = p.indexCount / 3 * 3;
				for (uint32_t k = 0; k < count; ++k)
				{
					const uint32_t v = base + indices[p.GetStartIndex() + k];
					idx[out++] = v;
					// Neighbouring triangles share vertices, so a flag per vertex keeps each from
					// being skinned twice. Skinning reads the stored vertex, not verts, so the
					// order does not affect the result.
					if (verts && skin && !skinned[v])
					{
						SkinVertex((int)v, verts[v]);
						skinned[v] = 1;
					}
				}
			}
		}
		if (pNumVertices)
			*pNumVertices = ppVerts ? (uint32_t)vertices.size() : 0;
		if (ppVerts)
			*ppVerts = verts;
		if (pNumTriangles)
			*pNumTriangles = triangles;
		if (ppIndices)
			*ppIndices = idx;
		return 0;
	}

	namespace
	{
		// Scripts name the file through the model's fields: only their writable folders may
		// receive it.
		bool IsModelSavePathAllowed(const std::string& sFileName)
		{
			if (!sFileName.empty() && KelmScripting::KelmIO::IsScriptWritablePath(sFileName.c_str(), false))
				return true;
			CLogger::GetSingleton().WriteFormated("error: KelmX model may not be saved to %s\n", sFileName.c_str());
			return false;
		}
	}

	// Saving changes the model in memory, since the unused animation keys are removed before the
	// export. The path is checked first, so a refused name leaves the model as it was.
	bool CKelmXModel::SaveToDisk(const std::string& sFileName)
	{
		if (!IsModelSavePathAllowed(sFileName))
			return false;
		RemoveUnusedAnimKeys();
		if (!IKelmXModelReaders::GetInstance().ExportKelmXModel(sFileName, this))
		{
			CLogger::GetSingleton().WriteFormated("warning: failed to save KelmX model to %s\n", sFileName.c_str());
			return false;
		}
		return true;
	}

	bool CKelmXModel::SaveToGltf(const std::string& sFileName)
	{
		return IsModelSavePathAllowed(sFileName) && SaveKelmXModelToGltf(this, sFileName.c_str());
	}

	int CKelmXModel::GetChildAttributeObjectCount(int nColumnIndex)
	{
		if (nColumnIndex == 0)
			return (int)bones.size();
		if (nColumnIndex == 1)
			return (int)textures.size();
		return 0;
	}

	// Column 0 holds the bones and column 1 the textures. A texture row below the count can still
	// give null, when its slot is empty.
	IAttributeFields* CKelmXModel::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex == 0 && nRowIndex >= 0 && nRowIndex < (int)bones.size())
			return &bones[nRowIndex];
		if (nColumnIndex == 1)
			return GetTexture(nRowIndex);
		return nullptr;
	}

	// Fields without a setter are read-only. The two save fields work the other way round:
	// assigning a file name runs the save. Their setters return 0 whatever happens, so a failed
	// save does not show in the return value.
	int CKelmXModel::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CKelmXModel M;
		IAttributeFields::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		pClass->AddField("TextureUsage", FieldType_String, nullptr, [](M* c, const char** v) {
			// The getter hands out a bare character pointer, so the text is kept in a member to
			// outlive the call; the next read replaces it.
			c->m_sTextureUsage = c->DumpTextureUsage();
			*v = c->m_sTextureUsage.c_str();
			return 0;
		}, nullptr, nullptr, o);
		pClass->AddField("PolyCount", FieldType_Int, nullptr, [](M* c, int* v) { *v = c->GetPolyCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PhysicsCount", FieldType_Int, nullptr, [](M* c, int* v) { *v = c->GetPhysicsCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("GeosetsCount", FieldType_Int, nullptr, [](M* c, int* v) { *v = (int)c->geosets.size(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RenderPassesCount", FieldType_Int, nullptr, [](M* c, int* v) { *v = (int)c->passes.size(); return 0; }, nullptr, nullptr, o);
		// Raw data for native readers: pointers into the model's own arrays (null when empty).
		pClass->AddField("ObjectNum", FieldType_void_pointer, nullptr, [](M* c, void** v) { *v = (void*)c->GetObjectNum(); return 0; }, nullptr, nullptr, o);
		// The pointer carries no length; the counts come from ObjectNum. For data sent to device
		// buffers this is null although ObjectNum reports a count, so test the pointer as well.
		pClass->AddField("Vertices", FieldType_void_pointer, nullptr, [](M* c, void** v) { *v = c->vertices.empty() ? nullptr : c->vertices.data(); return 0; },
			nullptr, nullptr, o);
		pClass->AddField("RenderPasses", FieldType_void_pointer, nullptr, [](M* c, void** v) { *v = c->passes.empty() ? nullptr : c->passes.data(); return 0; },
			nullptr, nullptr, o);
		pClass->AddField("Geosets", FieldType_void_pointer, nullptr, [](M* c, void** v) { *v = c->geosets.empty() ? nullptr : c->geosets.data(); return 0; },
			nullptr, nullptr, o);
		pClass->AddField("Indices", FieldType_void_pointer, nullptr, [](M* c, void** v) { *v = c->indices.empty() ? nullptr : c->indices.data(); return 0; },
			nullptr, nullptr, o);
		pClass->AddField("Animations", FieldType_void_pointer, nullptr, [](M* c, void** v) { *v = c->anims.empty() ? nullptr : c->anims.data(); return 0; },
			nullptr, nullptr, o);
		// A null value becomes an empty name, which the path check refuses and logs.
		pClass->AddField("SaveToDisk", FieldType_String, [](M* c, const char* v) { c->SaveToDisk(v ? v : ""); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SaveToGltf", FieldType_String, [](M* c, const char* v) { c->SaveToGltf(v ? v : ""); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("strAnimIds", FieldType_String, nullptr, [](M* c, const char** v) { *v = c->GetStrAnimIds().c_str(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
