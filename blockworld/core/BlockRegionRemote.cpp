// Remote chunk data: one chunk column's rows as "chunkV1" bytes, exchanged between peers by
// scripts. The bytes come from other machines, so every count and run is checked.
#include "blockworld/core/BlockRegion.h"

#include <cstring>
#include <vector>

#include "blockworld/core/BlockByteStreams.h"
#include "blockworld/core/BlockChunk.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		// Seven characters with no terminator, so sizeof gives the exact number of bytes written
		// and compared, and the length field after it starts at byte 7.
		const char kChunkDataMagic[7] = { 'c', 'h', 'u', 'n', 'k', 'V', '1' };

		enum class RunStreamEnd
		{
			Complete,
			Cut, // the data ended inside the stream
		};

		/** Reads run pairs into 4096 values. A run past the last position is cut there; a varint
		* longer than 5 bytes ends the stream with the positions it did not reach at 0. */
		RunStreamEnd ReadChunkRunStream(BlockByteReader& in, uint32_t* values)
		{
			size_t pos = 0;
			while (pos < 4096)
			{
				uint32_t value = 0, extra = 0;
				if (!in.Varint(value) || !in.Varint(extra))
				{
					// A failed read with bytes still left is a malformed number, not missing data.
					// Its section is kept with zeros for the rest, while a cut one is dropped
					// whole by the caller.
					if (in.AtEnd())
						return RunStreamEnd::Cut;
					break;
				}
				// The stream stores the run length less one, so a run covers at least one position
				// and the loop moves on. The sum is 64-bit because 0xFFFFFFFF + 1 would wrap to 0
				// in 32 bits. At pos 4000 an extra of 199 means a run of 200, more than the 96
				// positions left, so end becomes 4096.
				const uint64_t run = static_cast<uint64_t>(extra) + 1;
				const size_t end = run >= 4096 - pos ? 4096 : pos + static_cast<size_t>(run);
				for (; pos < end; ++pos)
					values[pos] = value;
			}
			for (; pos < 4096; ++pos)
				values[pos] = 0;
			return RunStreamEnd::Complete;
		}

		// Null counts as not reported, so callers may pass a cell's template without testing it
		// first.
		bool IsReportedTemplate(const BlockTemplate* tmpl)
		{
			return tmpl && tmpl->IsMatchAttribute(BlockTemplate::ATT_ON_LOAD);
		}
	}

	// Writes the magic, a length, then for each row in rowMask its number, the count of occupied
	// cells, the run-coded ids and the run-coded data values. ApplyMapChunkData reads the fields
	// in this same order, so the two must change together.
	std::string BlockRegion::GetMapChunkData(uint32_t chunkX, uint32_t chunkZ, bool /*flag*/, uint32_t rowMask)
	{
		BlockByteWriter out;
		out.Raw(kChunkDataMagic, sizeof(kChunkDataMagic));
		out.U32(0);
		std::vector<uint32_t> ids(4096), data(4096);
		for (uint32_t row = 0; row < 16; ++row)
		{
			if (!(rowMask & (1u << row)))
				continue;
			out.U32(row);
			// The count is known once the cells have been visited, so its byte offset is kept and
			// patched later; an offset stays right when the buffer grows, which a pointer might
			// not.
			const size_t countAt = out.m_bytes.size();
			out.U32(0);
			// The chunk index holds x in bits 0-4, z in bits 5-9 and the row from bit 10: chunk
			// (33, 2) in row 3 gives 1 + 64 + 3072 = 3137. A row without a chunk is still written,
			// as zeros with count 0.
			BlockChunk* chunk = IsLocked() ? nullptr : PeekChunk(static_cast<uint16_t>((chunkX & 31) | (chunkZ & 31) << 5 | row << 10));
			uint32_t count = 0;
			for (uint16_t i = 0; i < 4096; ++i)
			{
				Block* block = chunk ? chunk->GetBlock(i) : nullptr;
				const bool occupied = block && block->m_pTemplate;
				ids[i] = occupied ? block->m_pTemplate->GetID() : 0;
				data[i] = occupied ? block->m_blockData : 0;
				count += occupied ? 1 : 0;
			}
			out.Runs(ids.data(), ids.size());
			out.Runs(data.data(), data.size());
			out.PatchU32(countAt, count);
		}
		// The header takes 11 bytes, 7 of magic and 4 of length, and the length counts what
		// follows it.
		out.PatchU32(7, static_cast<uint32_t>(out.m_bytes.size() - 11));
		return out.m_bytes;
	}

	// False means nothing was touched: wrong magic, a locked region or no world. Once the sections
	// are being read the answer is true, even if the data breaks off; the sections applied before
	// the break stay.
	bool BlockRegion::ApplyMapChunkData(uint32_t chunkX, uint32_t chunkZ, uint32_t /*rowMask*/, const std::string& data, MapChunkApplyResult& result)
	{
		BlockByteReader in(reinterpret_cast<const uint8_t*>(data.data()), data.size());
		char magic[7];
		if (!in.Raw(magic, sizeof(magic)) || std::memcmp(magic, kChunkDataMagic, sizeof(magic)) != 0)
			return false;
		if (IsLocked() || !m_pBlockWorld)
			return false;
		const uint16_t columnX = static_cast<uint16_t>((chunkX & 31) * 16), columnZ = static_cast<uint16_t>((chunkZ & 31) * 16);
		// Read before any cell changes, since it picks the path for all rows: a fresh column has
		// its cells loaded straight into the chunk, another is compared cell by cell and its
		// differences go into result.
		const bool fresh = GetChunkColumnTimeStamp(columnX, columnZ) < 2;
		// Suspended here only if nobody else has done so, so that the resume at the end cannot cut
		// short a caller's own suspension.
		const bool suspendedHere = fresh && !m_pBlockWorld->IsLightUpdateSuspended();
		if (suspendedHere)
			m_pBlockWorld->SuspendLightUpdate();

		uint32_t length = 0;
		in.U32(length);
		bool changed = false;
		std::vector<uint32_t> ids(4096), values(4096);
		while (!in.AtEnd())
		{
			uint32_t row = 0, count = 0;
			if (!in.U32(row))
				break;
			if (row > 15)
				continue;
			// a section cut short applies nothing
			if (!in.U32(count) || ReadChunkRunStream(in, ids.data()) == RunStreamEnd::Cut || ReadChunkRunStream(in, values.data()) == RunStreamEnd::Cut)
				break;
			const uint16_t chunkIndex = static_cast<uint16_t>((chunkX & 31) | (chunkZ & 31) << 5 | row << 10);
			// A cell index holds x in bits 0-3, z in bits 4-7 and y in bits 8-11. Cell 801 (0x321)
			// is x 1, z 2, y 3, and in row 2 its y becomes 35.
			auto localPos = [&](uint16_t i) {
				return Uint16x3(static_cast<uint16_t>(columnX + (i & 15)), static_cast<uint16_t>(row * 16 + (i >> 8)), static_cast<uint16_t>(columnZ + ((i >> 4) & 15)));
			};
			// The row goes into the low four bits of a result key: cell 801 in row 2 has key 801 *
			// 16 + 2 = 12818.
			const int keyRow = static_cast<int>(row);
			// An empty row clears whatever is there. Its two run streams had to be read all the
			// same, to reach the next section.
			if (count == 0)
			{
				BlockChunk* chunk = PeekChunk(chunkIndex);
				for (uint16_t i = 0; chunk && i < 4096; ++i)
				{
					BlockTemplate* old = chunk->GetBlockTemplate(i);
					if (!old)
						continue;
					if (IsReportedTemplate(old))
						result.remove[i * 16 + keyRow] = old->GetID();
					const Uint16x3 p = localPos(i);
					SetBlockTemplateByIndex(p.x, p.y, p.z, nullptr);
					changed = true;
				}
				continue;
			}
			if (fresh)
			{
				BlockChunk* chunk = GetChunk(chunkIndex, true);
				// The count comes from the sender, so it is capped and serves just as a
				// reservation; the ids decide which cells are filled.
				chunk->ReserveBlocks(static_cast<int>(std::min<uint32_t>(count, 4096)));
				for (uint16_t i = 0; i < 4096; ++i)
				{
					if (ids[i] == 0)
						continue;
					// Checked before the cast, which would turn id 65537 into 1 and place a
					// different block.
					BlockTemplate* tmpl = ids[i] <= 0xFFFF ? m_pBlockWorld->GetBlockTemplate(static_cast<uint16_t>(ids[i])) : nullptr;
					if (tmpl)
					{
						chunk->LoadBlock(i, tmpl);
						chunk->SetBlockData(i, values[i]);
					}
					else
					{
						// an id this world does not know: the cell is emptied and, unlike an
						// opaque block, leaves the column's height alone
						chunk->SetBlockToAir(i);
					}
					changed = true;
				}
				continue;
			}
			BlockChunk* chunk = PeekChunk(chunkIndex);
			for (uint16_t i = 0; i < 4096; ++i)
			{
				Block* block = chunk ? chunk->GetBlock(i) : nullptr;
				const bool occupied = block != nullptr;
				BlockTemplate* old = occupied ? block->m_pTemplate : nullptr;
				const uint32_t oldData = occupied ? block->m_blockData : 0;
				const Uint16x3 p = localPos(i);
				const int key = i * 16 + keyRow;
				if (ids[i] == 0)
				{
					if (!occupied)
						continue;
					if (IsReportedTemplate(old))
						result.remove[key] = old ? old->GetID() : 0;
					SetBlockTemplateByIndex(p.x, p.y, p.z, nullptr);
					continue;
				}
				BlockTemplate* tmpl = ids[i] <= 0xFFFF ? m_pBlockWorld->GetBlockTemplate(static_cast<uint16_t>(ids[i])) : nullptr;
				if (!occupied)
				{
					// An unknown id leaves an empty cell empty and is not reported.
					if (!tmpl)
						continue;
					if (IsReportedTemplate(tmpl))
					{
						result.add[key] = ids[i];
						if (values[i] != 0)
							result.addData[key] = values[i];
					}
					SetBlockTemplateByIndex(p.x, p.y, p.z, tmpl);
					if (values[i] != 0)
						SetBlockUserDataByIndex(p.x, p.y, p.z, values[i]);
					continue;
				}
				if (!old)
					CLogger::GetSingleton().WriteFormated("fatal error: apply chunk to invalid index\n");
				// With the template unchanged, a differing data value is recorded for any
				// template, not just the reported ones.
				if (old && old->GetID() == ids[i])
				{
					if (oldData != values[i])
					{
						result.modData[key] = values[i];
						SetBlockUserDataByIndex(p.x, p.y, p.z, values[i]);
					}
					continue;
				}
				if (!tmpl)
					continue;
				if (IsReportedTemplate(old))
				{
					result.remove[key] = old->GetID();
					if (IsReportedTemplate(tmpl))
					{
						result.add[key] = ids[i];
						if (values[i] != 0)
							result.addData[key] = values[i];
					}
				}
				SetBlockTemplateByIndex(p.x, p.y, p.z, tmpl);
				// Written even when 0, unlike for an empty cell, so that no value of the replaced
				// block can remain.
				SetBlockUserDataByIndex(p.x, p.y, p.z, values[i]);
			}
		}

		// Stamp 2 ends the fresh state, so the next data for this column is compared cell by cell.
		// The refresh runs before light updates resume.
		if (fresh && changed)
		{
			SetChunkColumnTimeStamp(columnX, columnZ, 2);
			m_pBlockWorld->RefreshChunkColumn(static_cast<int16_t>(m_minChunkWs.x + (chunkX & 31)), static_cast<int16_t>(m_minChunkWs.z + (chunkZ & 31)));
		}
		// Broken data leaves the loop, not the method, so a suspension made above is always
		// matched here.
		if (suspendedHere)
			m_pBlockWorld->ResumeLightUpdate();
		return true;
	}

	// Appends to out without clearing it. x and z are world block positions, while y counts from
	// the bottom of the column.
	void BlockRegion::ListBlocksInChunk(uint32_t chunkX, uint32_t chunkZ, uint32_t rowBits, uint32_t attributeMask, std::vector<ListedBlock>& out)
	{
		if (IsLocked() || attributeMask == 0)
			return;
		const int worldChunkX = m_minChunkWs.x + static_cast<int>(chunkX & 31), worldChunkZ = m_minChunkWs.z + static_cast<int>(chunkZ & 31);
		for (int row = 0; row < 16; ++row)
		{
			if (!(rowBits & (1u << row)))
				continue;
			BlockChunk* chunk = PeekChunk(static_cast<uint16_t>((chunkX & 31) | (chunkZ & 31) << 5 | row << 10));
			for (uint16_t i = 0; chunk && i < 4096; ++i)
			{
				Block* block = chunk->GetBlock(i);
				if (!block || !block->m_pTemplate || !block->m_pTemplate->IsMatchAttribute(attributeMask))
					continue;
				out.push_back({ worldChunkX * 16 + (i & 15), row * 16 + (i >> 8), worldChunkZ * 16 + ((i >> 4) & 15), block->m_pTemplate->GetID(), block->m_blockData });
			}
		}
	}
}
