// Reading and writing region files: a small header, then a body stored raw when short and
// as one zlib stream otherwise. A raw body is followed by its Adler-32 (four bytes, most
// significant first), which readers of the body alone never reach; files of writers before it
// end with the body and are read unchecked. Files travel with worlds, so the reader checks every
// count, index and length against the body and stops on the first damaged field.
#include "blockworld/core/BlockRegion.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <vector>
#include <zlib.h>

#include "blockworld/core/BlockByteStreams.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockMaterialFile.h"
#include "blockworld/core/BlockRegionInflate.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldSave.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "io/FileUtils.h"
#include "io/FolderHandle.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		using RegionBodyWriter = BlockByteWriter;
		using RegionBodyReader = BlockByteReader;
		const uint32_t kRegionFileId = 0x626C6F64;    // "dolb"
		const uint32_t kRegionFileOldId = 0x626C6F63; // "colb": raw body, no header
		const uint16_t kRegionFileVersion = 256;
		const uint32_t kRegionRawBodyLimit = 1024;
		const uint32_t kRegionBodyCap = 64u << 20;    // no sound region body comes near this
		const uint32_t kZlibRatioCeiling = 1032;


		std::string EncodeIndexRuns(const std::vector<uint16_t>& indices)
		{
			RegionBodyWriter out;
			uint16_t prevEnd = 0xFFFF;
			size_t i = 0;
			while (i < indices.size())
			{
				size_t j = i;
				while (j + 1 < indices.size() && indices[j + 1] == indices[j] + 1)
					++j;
				const uint16_t start = indices[i];
				out.Varint(static_cast<uint16_t>(start - prevEnd - 2));
				out.Varint(static_cast<uint32_t>(j - i));
				prevEnd = indices[j];
				i = j + 1;
			}
			return out.m_bytes;
		}

		std::string EncodeIndexDeltas(const std::vector<uint16_t>& indices)
		{
			RegionBodyWriter out;
			uint16_t prev = 0;
			for (size_t i = 0; i < indices.size(); ++i)
			{
				out.Varint(i == 0 ? indices[0] : static_cast<uint16_t>(indices[i] - prev));
				prev = indices[i];
			}
			return out.m_bytes;
		}

		using IndexSet = BlockChunk::IndexSet;

		const size_t kRawBodyCheckSize = 4;

		void AppendRawBodyCheck(std::string& file, const std::string& body)
		{
			const uint32_t adler = RegionBodyAdler32(1, reinterpret_cast<const uint8_t*>(body.data()), body.size());
			for (int shift = 24; shift >= 0; shift -= 8)
				file.push_back(static_cast<char>(adler >> shift & 0xFF));
		}

		/** A raw body with what follows it: nothing (a file of writers before the check value)
		* or its Adler-32; anything else is damage. */
		bool RawBodyCheckMatches(const uint8_t* body, size_t rawSize, size_t after)
		{
			if (after == 0)
				return true;
			if (after != kRawBodyCheckSize)
				return false;
			const uint8_t* check = body + rawSize;
			const uint32_t expected = uint32_t{ check[0] } << 24 | uint32_t{ check[1] } << 16 | uint32_t{ check[2] } << 8 | check[3];
			return RegionBodyAdler32(1, body, rawSize) == expected;
		}

		/** the varints of a list of block indices: those of one byte (most of them) read
		* straight from the bytes, longer ones through the reader */
		struct IndexVarints
		{
			const uint8_t* at;
			const uint8_t* const end;

			explicit IndexVarints(const RegionBodyReader& in) : at(in.Data()), end(in.Data() + in.Remaining()) {}
			bool More() const { return at < end; }
			bool Next(uint32_t& v)
			{
				if (at < end && !(*at & 0x80))
				{
					v = *at++;
					return true;
				}
				RegionBodyReader rest(at, static_cast<size_t>(end - at));
				if (!rest.LongVarint(v))
					return false;
				at = rest.Data();
				return true;
			}
		};

		bool DecodeIndexRuns(RegionBodyReader in, IndexSet& indices)
		{
			IndexVarints values(in);
			uint32_t prevEnd = 0xFFFF;
			while (values.More())
			{
				uint32_t gap, extra;
				if (!values.Next(gap) || !values.Next(extra))
					return false;
				const uint32_t start = (prevEnd + 2 + gap) & 0xFFFF;
				// a chunk has 4096 positions: runs that wrap around to repeat them are damage;
				// the sums are taken in 64 bits, where no length from the file wraps them
				if (uint64_t{ start } + extra > 4095 || static_cast<uint64_t>(indices.count) + extra >= 4096)
					return false;
				indices.AddRun(static_cast<uint16_t>(start), static_cast<uint16_t>(extra + 1));
				prevEnd = start + extra;
			}
			return true;
		}

		bool DecodeIndexDeltas(RegionBodyReader in, IndexSet& indices)
		{
			// the first value is the first index: a delta from 0. The count is checked once
			// at the end: the payload bounds the loop, and a damaged
			// list fails the whole file, so what was set before the failure is dropped.
			IndexVarints values(in);
			if (!values.More())
				return true;
			uint64_t* const bits = indices.bits;
			uint32_t v;
			if (!values.Next(v))
				return false;
			uint32_t index = v & 0xFFFF, count = indices.count + 1;
			if (index > 4095)
				return false;
			if (indices.first < 0)
				indices.first = static_cast<int>(index);
			bits[index >> 6] |= uint64_t{ 1 } << (index & 63);
			while (values.More())
			{
				if (!values.Next(v))
					return false;
				index = (index + v) & 0xFFFF;
				if (index > 4095)
					return false;
				bits[index >> 6] |= uint64_t{ 1 } << (index & 63);
				++count;
			}
			if (count > 4096)
				return false;
			indices.count = count;
			return true;
		}
	}

	bool BlockRegion::SaveToFile(const std::string& fileName)
	{
		std::string targetName, bytes;
		Scoped_WriteLock worldLock(m_pBlockWorld ? m_pBlockWorld->GetReadWriteLock() : m_regionLock);
		if (!EncodeFile(fileName, targetName, bytes))
			return false;
		// a file of the world's folder is written beneath it, as the world's saves are
		const bool saved = m_pBlockWorld && m_pBlockWorld->IsWorldFile(targetName) ? m_pBlockWorld->SaveWorldFiles({ { targetName, bytes } }, "region file")
			: WriteFileReplacing(targetName, bytes, "region file");
		if (!saved)
			return false;
		OnFileSaved();
		return true;
	}

	void BlockRegion::OnFileSaved()
	{
		m_bIsModified = false;
		if (m_pBlockWorld)
			m_pBlockWorld->OnSaveBlockRegion(m_regionX, m_regionZ);
	}

	bool BlockRegion::EncodeFile(const std::string& fileName, std::string& targetName, std::string& bytes)
	{
		if (IsLocked() || !m_bIsModified)
			return false;
		// the default name lies in the world's folder; a world without one saves nothing
		const bool useWorldName = fileName.empty() && m_pBlockWorld && m_pBlockWorld->HasWorldFolder();
		targetName = useWorldName ? m_pBlockWorld->GetWorldInfo().GetBlockRegionFileName(m_regionX, m_regionZ, true) : fileName;
		if (targetName.empty())
		{
			CLogger::GetSingleton().WriteFormated("error: BlockRegion::SaveToFile needs a file name or a world folder\n");
			return false;
		}
		if (!m_keptDamagedFile.empty() && targetName == m_keptDamagedFile)
		{
			CLogger::GetSingleton().WriteFormated("error: the region file %s is damaged and could not be kept under another name: the region is not saved over it\n",
				targetName.c_str());
			return false;
		}
		Scoped_WriteLock worldLock(m_pBlockWorld ? m_pBlockWorld->GetReadWriteLock() : m_regionLock);

		RegionBodyWriter body;
		body.U32(static_cast<uint32_t>(m_regionX) * 65536u + static_cast<uint32_t>(m_regionZ));
		body.U32(0x40000004);

		// chunk column time stamps: run pairs when they are few
		std::vector<std::pair<uint8_t, uint32_t>> runs;
		for (int i = 0; i < 1024; ++i)
		{
			if (!runs.empty() && runs.back().first == m_timeStamps[i])
				++runs.back().second;
			else
				runs.push_back({ m_timeStamps[i], 0 });
		}
		RegionBodyWriter stamps;
		if (runs.size() < 512)
		{
			for (const auto& run : runs)
			{
				stamps.Varint(run.first);
				stamps.Varint(run.second);
			}
			body.Varint(6);
		}
		else
		{
			for (uint8_t stamp : m_timeStamps)
				stamps.Varint(stamp);
			body.Varint(5);
		}
		body.Payload(stamps.m_bytes);

		if (!m_tag.empty())
		{
			body.Varint(9);
			body.Payload(m_tag);
		}

		RegionBodyWriter materials;
		for (uint16_t index = 0; index < 16384; ++index)
		{
			BlockChunk* chunk = PeekChunk(index);
			if (!chunk)
				continue;
			std::map<int32_t, std::vector<uint16_t>> groups;
			for (const auto& entry : chunk->GetFaceMaterials())
				groups[entry.second].push_back(entry.first);
			materials.U16(index);
			materials.U32(static_cast<uint32_t>(groups.size()));
			for (const auto& group : groups)
			{
				materials.U32(static_cast<uint32_t>(group.first));
				materials.U32(static_cast<uint32_t>(group.second.size()));
				for (uint16_t key : group.second)
					materials.U16(key);
			}
		}
		body.Varint(10);
		body.Payload(materials.m_bytes);
		body.Varint(100);

		// light is kept only when the light grid has no changes waiting
		const bool saveLight = m_pBlockWorld && m_pBlockWorld->IsSaveLightMap() && m_pBlockWorld->GetDirtyBlockCount() == 0;
		for (uint16_t index = 0; index < 16384; ++index)
		{
			BlockChunk* chunk = PeekChunk(index);
			if (!chunk)
				continue;
			std::map<uint16_t, std::vector<uint16_t>> byTemplate;
			std::vector<uint32_t> userData;
			for (uint16_t i = 0; i < 4096; ++i)
			{
				Block* block = chunk->GetBlock(i);
				if (!block || !block->m_pTemplate)
					continue;
				byTemplate[block->m_pTemplate->GetID()].push_back(i);
				if (block->m_blockData != 0)
					userData.push_back(static_cast<uint32_t>(block->m_blockData) << 16 | i);
			}
			std::vector<uint32_t> singles;
			for (auto it = byTemplate.begin(); it != byTemplate.end();)
			{
				if (it->second.size() < 4)
				{
					for (uint16_t i : it->second)
						singles.push_back(static_cast<uint32_t>(it->first) << 16 | i);
					it = byTemplate.erase(it);
				}
				else
					++it;
			}
			const uint32_t subRecords = static_cast<uint32_t>(byTemplate.size()) + (saveLight ? 1 : 0);
			uint32_t header = index;
			if (subRecords > 0)
				header |= 0x40000000;
			if (!singles.empty())
				header |= 0x20000000;
			if (!userData.empty())
				header |= 0x80000000;
			if (header == index)
				continue;
			body.U32(header);
			if (subRecords > 0)
			{
				body.Varint(subRecords);
				for (const auto& group : byTemplate)
				{
					const std::vector<uint16_t>& list = group.second;
					size_t adjacent = 0;
					for (size_t i = 1; i < list.size(); ++i)
						adjacent += list[i] == list[i - 1] + 1 ? 1 : 0;
					const bool asRuns = list.size() > 10 && adjacent >= list.size() / 2;
					body.Varint(asRuns ? 1 : 2);
					body.Varint(group.first);
					body.Payload(asRuns ? EncodeIndexRuns(list) : EncodeIndexDeltas(list));
				}
				if (saveLight)
				{
					body.Varint(8);
					body.U32(4096);
					for (uint16_t i = 0; i < 4096; ++i)
						body.m_bytes.push_back(static_cast<char>(chunk->GetLightData(i).m_value));
				}
			}
			if ((header & 0x20000000) || subRecords == 0)
			{
				body.U32(static_cast<uint32_t>(singles.size()));
				for (uint32_t entry : singles)
					body.U32(entry);
			}
			if (header & 0x80000000)
			{
				body.U32(static_cast<uint32_t>(userData.size()));
				for (uint32_t entry : userData)
					body.U32(entry);
			}
		}

		RegionBodyWriter file;
		file.U32(kRegionFileId);
		file.U16(kRegionFileVersion);
		const uint32_t rawSize = static_cast<uint32_t>(body.m_bytes.size());
		bool compressed = false;
		if (rawSize > kRegionRawBodyLimit)
		{
			std::string packed(rawSize, '\0');
			uLongf packedSize = rawSize;
			if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(body.m_bytes.data()), rawSize, Z_DEFAULT_COMPRESSION) == Z_OK)
			{
				file.U32(rawSize);
				file.U32(static_cast<uint32_t>(packedSize));
				file.Raw(packed.data(), packedSize);
				compressed = true;
			}
			else
				CLogger::GetSingleton().WriteFormated("could not compress data");
		}
		if (!compressed)
		{
			file.U32(rawSize);
			file.U32(0);
			file.m_bytes += body.m_bytes;
			// a raw body has no check value of its own: its Adler-32 follows it (most
			// significant byte first, as a zlib stream ends), where readers of the body stop
			AppendRawBodyCheck(file.m_bytes, body.m_bytes);
		}
		bytes = std::move(file.m_bytes);
		return true;
	}

	void BlockRegion::LoadFromFile(const std::string& fileName)
	{
		const std::string lastSave = !fileName.empty() || !m_pBlockWorld ? fileName
			: m_pBlockWorld->GetWorldInfo().GetBlockRegionFileName(m_regionX, m_regionZ, true);
		const std::string saved = m_pBlockWorld ? m_pBlockWorld->GetWorldInfo().GetBlockRegionFileName(m_regionX, m_regionZ, false) : std::string();
		LoadFromFiles(m_pBlockWorld ? m_pBlockWorld->GetWorldFileReader(TerrainMediaPath()) : CWorldFileReader(), lastSave, saved);
	}

	void BlockRegion::LoadFromFiles(const CWorldFileReader& reader, const std::string& lastSaveName, const std::string& savedName)
	{
		SetModified(false);
		if (TryLoadFile(reader, lastSaveName))
			return;
		// a missing or damaged last save falls back to the world's saved copy
		if (savedName != lastSaveName && TryLoadFile(reader, savedName))
			return;
		m_nLoadState.store(2);
	}

	bool BlockRegion::TryLoadFile(const CWorldFileReader& reader, const std::string& fileName)
	{
		std::string bytes;
		WorldFileOrigin origin;
		if (fileName.empty() || reader.Read(fileName, bytes, &origin) != CWorldFileReader::Result::Read)
			return false;
		if (LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
			return true;
		CLogger::GetSingleton().WriteFormated("error: failed to load region file %s. It may be corrupted or version not supported.\n", fileName.c_str());
		ClearLoadedData();
		if (!m_pBlockWorld || m_pBlockWorld->IsReadOnly() || m_pBlockWorld->IsRemote())
			return false;
		// the region is made anew and saved over the name: the damaged file is kept first
		if (!origin.folder && KelmScripting::KelmIO::IsScriptWritablePath(fileName.c_str(), false))
		{
			// a file named outside the world's folder: the one on the disk where a save writes it
			std::string path = fileName;
			std::replace(path.begin(), path.end(), '\\', '/');
			if (!CFileUtils::IsAbsolutePath(path))
				path = CFileUtils::GetWritablePath() + path;
			const size_t sep = path.find_last_of('/');
			origin.folder = std::make_shared<CFolderHandle>();
			origin.name = path.substr(sep + 1);
			if (sep == std::string::npos || origin.folder->Open(path.substr(0, sep + 1), FolderAccess::Write) != 0)
				origin.folder.reset();
		}
		std::string copy;
		const DamagedFileKept kept = origin.folder ? KeepDamagedWorldFile(*origin.folder, origin.name, bytes, copy, origin.identified ? &origin.device : nullptr,
			origin.identified ? &origin.inode : nullptr) : DamagedFileKept::NotThere;
		if (kept == DamagedFileKept::Kept)
			CLogger::GetSingleton().WriteFormated("error: the damaged region file %s is kept as %s%s\n", fileName.c_str(), origin.folder->Path().c_str(), copy.c_str());
		else if (kept == DamagedFileKept::Failed)
			m_keptDamagedFile = fileName;
		return false;
	}

	bool BlockRegion::LoadFromBytes(const std::vector<uint8_t>& bytes)
	{
		return LoadFromBytes(bytes.data(), bytes.size());
	}

	bool BlockRegion::LoadFromBytes(const uint8_t* bytes, size_t size)
	{
		RegionBodyReader in(bytes, size);
		uint32_t id = 0;
		bool read = false;
		if (in.U32(id) && id == kRegionFileOldId)
			read = ParserFile(bytes + 4, size - 4);
		else if (id == kRegionFileId)
		{
			uint16_t version = 0;
			uint32_t rawSize = 0, storedSize = 0;
			if (in.U16(version) && version == kRegionFileVersion && in.U32(rawSize) && in.U32(storedSize))
			{
				const size_t headerSize = 14;
				if (storedSize == 0)
				{
					read = rawSize <= size - headerSize && RawBodyCheckMatches(bytes + headerSize, rawSize, size - headerSize - rawSize)
						&& ParserFile(bytes + headerSize, rawSize);
				}
				else if (storedSize <= size - headerSize && rawSize > 0 && rawSize <= kRegionBodyCap
					&& static_cast<uint64_t>(rawSize) <= static_cast<uint64_t>(storedSize) * kZlibRatioCeiling)
				{
					// not cleared first: inflate fills every byte of a body that reads well
					const std::unique_ptr<uint8_t[]> raw(new uint8_t[rawSize]);
					if (InflateRegionBody(bytes + headerSize, storedSize, raw.get(), rawSize))
						read = ParserFile(raw.get(), rawSize);
					else
						CLogger::GetSingleton().WriteFormated("failure decompressing compressed data");
				}
			}
		}
		return read;
	}

	bool BlockRegion::ParserFile(const uint8_t* data, size_t size)
	{
		RegionBodyReader in(data, size);
		// chunks the head's material list names without materials: a file lists every chunk
		// there, and those its records bring are made by the records, unfilled
		uint64_t listedChunks[256] = {};
		if (!ParseBodyHead(in, listedChunks))
			return false;
		// chunk columns whose light the file holds
		uint64_t preloadedColumns[16] = {};
		while (!in.AtEnd())
		{
			if (!ParseChunkRecord(in, preloadedColumns))
				return false;
		}
		FinishLoad(preloadedColumns, listedChunks);
		return true;
	}

	bool BlockRegion::ParseBodyHead(RegionBodyReader& in, uint64_t* listedChunks)
	{
		uint32_t regionId, flags;
		if (!in.U32(regionId) || !in.U32(flags))
			return false;
		if (!(flags & 0x40000000))
			std::memset(m_timeStamps, 1, sizeof(m_timeStamps));
		else
		{
			for (;;)
			{
				uint32_t kind;
				if (in.AtEnd())
					break;
				if (!in.Varint(kind))
					return false;
				if (kind == 100)
					break;
				if (kind == 3 || kind == 4)
					continue;
				uint32_t length;
				RegionBodyReader payload(nullptr, 0);
				if (!in.Varint(length) || !in.Sub(length, payload))
					return false;
				if (kind == 5 || kind == 6)
				{
					std::vector<uint8_t> stamps;
					while (!payload.AtEnd() && stamps.size() <= 1024)
					{
						uint32_t value, extra = 0;
						if (!payload.Varint(value) || (kind == 6 && !payload.Varint(extra)))
							return false;
						for (uint32_t k = 0; k <= extra && stamps.size() <= 1024; ++k)
							stamps.push_back(static_cast<uint8_t>(value));
					}
					if (stamps.size() != 1024)
					{
						CLogger::GetSingleton().WriteFormated("error:invalid m_chunkTimestamp \n");
						return false;
					}
					std::memcpy(m_timeStamps, stamps.data(), 1024);
				}
				else if (kind == 9)
				{
					if (length > 0)
					{
						m_tag.assign(length, '\0');
						payload.Raw(&m_tag[0], length);
					}
				}
				else if (kind == 10)
				{
					while (!payload.AtEnd())
					{
						uint16_t chunkIndex;
						uint32_t groups;
						if (!payload.U16(chunkIndex) || !payload.U32(groups) || chunkIndex >= 16384)
							return false;
						if (groups == 0)
						{
							listedChunks[chunkIndex >> 6] |= uint64_t{ 1 } << (chunkIndex & 63);
							continue;
						}
						BlockChunk* chunk = GetChunk(chunkIndex, true);
						for (uint32_t g = 0; g < groups; ++g)
						{
							uint32_t material, count;
							if (!payload.U32(material) || !payload.U32(count) || count > payload.Remaining() / 2)
								return false;
							for (uint32_t k = 0; k < count; ++k)
							{
								uint16_t key = 0;
								payload.U16(key);
								chunk->ApplyBlockMaterial(key & 0xFFF, key >> 12, static_cast<int32_t>(material));
							}
						}
					}
				}
				else
					CLogger::GetSingleton().WriteFormated("warn: unknown block region file format in custom data \n");
			}
		}

		return true;
	}

	namespace
	{
		/** a chunk the record made with its light bytes unset: they are dark unless the
		* record gives them, whichever way the record's reading ends */
		struct UnsetLight
		{
			BlockChunk* chunk = nullptr;
			UnsetLight() = default;
			UnsetLight(const UnsetLight&) = delete;
			UnsetLight& operator=(const UnsetLight&) = delete;
			~UnsetLight()
			{
				if (chunk)
					chunk->ClearLoadedLight();
			}
		};
	}

	bool BlockRegion::ParseChunkRecord(RegionBodyReader& in, uint64_t* preloadedColumns)
	{
		UnsetLight unsetLight;
		IndexSet indices;
		uint32_t header;
		if (!in.U32(header))
			return false;
		++m_nChunksLoaded;
		const uint32_t chunkIndex = header & 0xFFFF;
		if (chunkIndex >= 16384)
			return false;
		// the chunk's light bytes, read in place from the body
		const uint8_t* light = nullptr;
		if (header & 0x40000000)
		{
			uint32_t count;
			if (!in.Varint(count))
				return false;
			for (uint32_t s = 0; s < count; ++s)
			{
				uint32_t kind;
				if (!in.Varint(kind))
					return false;
				if (kind == 3)
					continue;
				if (kind == 8)
				{
					uint32_t length;
					RegionBodyReader bytes(nullptr, 0);
					if (!in.U32(length) || length != 4096 || !in.Sub(4096, bytes))
						return false;
					light = bytes.Data();
					continue;
				}
				if (kind > 2)
				{
					CLogger::GetSingleton().WriteFormated("error:unknown block region file format in custom data \n");
					return false;
				}
				uint32_t templateId, length;
				if (!in.Varint(templateId) || !in.Varint(length))
					return false;
				length &= 0xFFFF;
				indices.Clear();
				if (kind == 0)
				{
					if (length > 4096)
						return false;
					for (uint32_t k = 0; k < length; ++k)
					{
						uint16_t index;
						if (!in.U16(index) || index > 4095)
							return false;
						indices.Add(index);
					}
				}
				else
				{
					RegionBodyReader payload(nullptr, 0);
					if (!in.Sub(length, payload))
						return false;
					if (!(kind == 1 ? DecodeIndexRuns(payload, indices) : DecodeIndexDeltas(payload, indices)))
						return false;
				}
				BlockTemplate* tmpl = m_pBlockWorld && templateId <= 0xFFFF ? m_pBlockWorld->GetBlockTemplate(static_cast<uint16_t>(templateId)) : nullptr;
				if (indices.count > 0 && tmpl)
				{
					// a chunk the file brings first: its slots and light bytes are written
					// once, by this set and by the record's light (or made dark at its end)
					if (BlockChunk* chunk = PeekChunk(static_cast<uint16_t>(chunkIndex)))
						chunk->LoadBlockSet(indices, tmpl);
					else
					{
						unsetLight.chunk = NewUnfilledChunk(static_cast<uint16_t>(chunkIndex));
						unsetLight.chunk->LoadFirstBlockSet(indices, tmpl);
					}
				}
			}
		}
		if (!(header & 0x40000000) || (header & 0x20000000))
		{
			uint32_t count;
			if (!in.U32(count) || count > in.Remaining() / 4)
				return false;
			BlockChunk* chunk = GetChunk(static_cast<uint16_t>(chunkIndex), true);
			chunk->ReserveBlocks(chunk->GetBlockCount() + static_cast<int>(std::min<uint32_t>(count, 4096)));
			for (uint32_t k = 0; k < count; ++k)
			{
				uint32_t entry = 0;
				in.U32(entry);
				const uint16_t index = entry & 0xFFFF;
				if (index > 4095)
					return false;
				BlockTemplate* tmpl = m_pBlockWorld ? m_pBlockWorld->GetBlockTemplate(static_cast<uint16_t>(entry >> 16)) : nullptr;
				if (tmpl)
					chunk->LoadBlock(index, tmpl);
			}
		}
		if (header & 0x80000000)
		{
			uint32_t count;
			if (!in.U32(count) || count > in.Remaining() / 4)
				return false;
			BlockChunk* chunk = GetChunk(static_cast<uint16_t>(chunkIndex), true);
			for (uint32_t k = 0; k < count; ++k)
			{
				uint32_t entry = 0;
				in.U32(entry);
				if ((entry & 0xFFFF) > 4095)
					return false;
				chunk->SetBlockData(static_cast<uint16_t>(entry & 0xFFFF), entry >> 16);
			}
		}
		if (light)
		{
			GetChunk(static_cast<uint16_t>(chunkIndex), true)->LoadLightBytes(light);
			unsetLight.chunk = nullptr;
			preloadedColumns[(chunkIndex & 1023) >> 6] |= uint64_t{ 1 } << (chunkIndex & 63);
		}
		return true;
	}

	void BlockRegion::FinishLoad(const uint64_t* preloadedColumns, const uint64_t* listedChunks)
	{
		// a chunk the material list named and no record brought is there, empty
		for (int word = 0; word < 256; ++word)
			for (uint64_t rest = listedChunks[word]; rest; rest &= rest - 1)
				GetChunk(static_cast<uint16_t>(64 * word + std::countr_zero(rest)), true);
		// the light grid takes the stored light of these columns instead of computing it;
		// told only once the whole file has read well
		for (uint32_t column = 0; column < 1024; ++column)
		{
			if ((preloadedColumns[column >> 6] >> (column & 63) & 1) && m_pBlockWorld)
				m_pBlockWorld->GetLightGrid().SetColumnPreloaded(static_cast<uint16_t>(m_minChunkWs.x + (column & 31)), static_cast<uint16_t>(m_minChunkWs.z + (column >> 5)));
		}
		m_nLoadState.store(1);
	}
}
