/*
 * Reads a world configuration text into a table from tile id to tile configuration file, hands out
 * tiles loaded from that table, and writes the table back as text. ReadConfig takes the attributes
 * first and then feeds the remaining lines to ReadTileLine, which expands a position or rectangle
 * into single ids. LoadTerrainAt looks a position up in the table and clears the entry's flag when
 * loading fails. WriteConfig goes the other way: it sorts the named positions and folds neighbours
 * with equal names into rectangles again.
 */
#include "terrain/DynamicTerrainLoader.h"
#include "terrain/GlobalTerrain.h"

#include "KelmScriptBindings/KelmScriptingIO.h"
#include "app/TerrainSettings.h"
#include "io/KelmFile.h"
#include "io/PathReplaceables.h"
#include "scene/graph/ObjectEvents.h"
#include "terrain/TerrainLattice.h"
#include "terrain/TerrainLoader.h"
#include "terrain/tile/Terrain.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace KelmTerrain
{
	using KelmEngine::CKelmFile;
	using KelmEngine::CLogger;

	namespace
	{
		/** the white space of the tile line patterns */
		bool IsWorldConfigSpace(char c)
		{
			return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
		}

		bool IsWorldConfigDigit(char c)
		{
			return c >= '0' && c <= '9';
		}

		void SkipWorldConfigSpaces(std::string_view text, size_t& pos)
		{
			while (pos < text.size() && IsWorldConfigSpace(text[pos]))
				++pos;
		}

		/** "-?\d+" at pos; the value saturates far beyond the lattice */
		bool ScanWorldConfigNumber(std::string_view text, size_t& pos, int64_t& value)
		{
			const bool negative = pos < text.size() && text[pos] == '-';
			size_t p = negative ? pos + 1 : pos;
			if (p >= text.size() || !IsWorldConfigDigit(text[p]))
				return false;
			int64_t v = 0;
			// The clamp after each digit keeps v * 10 within 64 bits however long the number is.
			// The remaining digits are still consumed, so the text behind the number parses as
			// usual.
			for (; p < text.size() && IsWorldConfigDigit(text[p]); ++p)
				v = std::min<int64_t>(v * 10 + (text[p] - '0'), 1000000000000LL);
			value = negative ? -v : v;
			pos = p;
			return true;
		}

		bool ScanWorldConfigChar(std::string_view text, size_t& pos, char c)
		{
			if (pos >= text.size() || text[pos] != c)
				return false;
			++pos;
			return true;
		}

		/** "[a-b]" at pos */
		bool ScanWorldConfigRange(std::string_view text, size_t& pos, int64_t& first, int64_t& last)
		{
			// The chain stops at the first part that does not fit, with pos already moved past the
			// parts before it. The dash between the numbers is taken before a sign is looked for:
			// [-3--1] gives first = -3 and last = -1.
			return ScanWorldConfigChar(text, pos, '[') && ScanWorldConfigNumber(text, pos, first) && ScanWorldConfigChar(text, pos, '-')
				&& ScanWorldConfigNumber(text, pos, last) && ScanWorldConfigChar(text, pos, ']');
		}

		/** "\s*,\s*" at pos */
		bool ScanWorldConfigComma(std::string_view text, size_t& pos)
		{
			SkipWorldConfigSpaces(text, pos);
			if (!ScanWorldConfigChar(text, pos, ','))
				return false;
			SkipWorldConfigSpaces(text, pos);
			return true;
		}

		// The name is appended after formatting, so its length is not bound to the buffer and a
		// '%' from a path variable is not read as a conversion. A pattern with two conversions
		// ignores c and d.
		std::string FormatWorldConfigLine(const char* pattern, int a, int b, int c, int d, const std::string& name)
		{
			char numbers[128];
			std::snprintf(numbers, sizeof(numbers), pattern, a, b, c, d);
			return std::string(numbers) + name + "\n";
		}

		// First and last position, both inclusive, of a stretch in column order. It may wrap into
		// the next column, so y1 can be smaller than y0 when x1 is greater than x0.
		struct WorldConfigRun
		{
			int x0, y0, x1, y1;
			std::string name;
		};

		/** one run of equal names in column order, as one position or up to three rectangles */
		void WriteWorldConfigRun(std::string& out, WorldConfigRun run, int minY, int maxY)
		{
			if (run.x0 == run.x1 && run.y0 == run.y1)
			{
				out += FormatWorldConfigLine("(%d,%d) = ", run.x0, run.y0, 0, 0, run.name);
				return;
			}
			// A first column that does not start at minY gets its own rectangle. With minY = 0 and
			// maxY = 2, a run from (0,1) to (1,0) writes ([0-0],[1-2]) here and ([1-1],[0-0]) in
			// the next step; x0 = 1 is then above x1 = 0 and no middle part is left.
			if (run.y0 > minY)
			{
				out += FormatWorldConfigLine("([%d-%d],[%d-%d]) = ", run.x0, run.x0, run.y0, run.x1 == run.x0 ? run.y1 : maxY, run.name);
				run.x0 += 1;
				run.y0 = minY;
			}
			if (run.x0 <= run.x1 && run.y1 < maxY)
			{
				out += FormatWorldConfigLine("([%d-%d],[%d-%d]) = ", run.x1, run.x1, minY, run.y1, run.name);
				run.x1 -= 1;
				run.y1 = maxY;
			}
			if (run.x0 <= run.x1)
				out += FormatWorldConfigLine("([%d-%d],[%d-%d]) = ", run.x0, run.x1, minY, maxY, run.name);
		}
	}

	bool SplitWorldConfigTileLine(std::string_view line, std::string_view& position, std::string_view& file)
	{
		const size_t open = line.find('(');
		if (open == std::string_view::npos)
			return false;
		// the last ')' after at least one character of position text that is followed by "\s*="
		for (size_t close = line.size(); close-- > open + 1;)
		{
			// A ')' in the file name is passed over unless spaces and '=' follow it. For "(1,2) =
			// a(b).txt" the one after b is followed by '.', so the scan goes on to the one after 2
			// and gives the position 1,2 and the file a(b).txt.
			if (close < open + 2 || line[close] != ')')
				continue;
			size_t p = close + 1;
			SkipWorldConfigSpaces(line, p);
			if (p >= line.size() || line[p] != '=')
				continue;
			++p;
			SkipWorldConfigSpaces(line, p);
			position = line.substr(open + 1, close - open - 1);
			file = line.substr(p);
			return true;
		}
		return false;
	}

	bool ParseWorldConfigPosition(std::string_view text, WorldConfigRect& rect)
	{
		size_t pos = 0;
		int64_t x = 0, y = 0;
		if (ScanWorldConfigNumber(text, pos, x) && ScanWorldConfigComma(text, pos) && ScanWorldConfigNumber(text, pos, y) && pos == text.size())
		{
			rect = { x, x, y, y };
			return true;
		}
		// The first attempt may have moved pos. The second one parses into a local rectangle, so a
		// failure leaves the caller's rect unchanged.
		pos = 0;
		WorldConfigRect r;
		if (ScanWorldConfigRange(text, pos, r.x1, r.x2) && ScanWorldConfigComma(text, pos) && ScanWorldConfigRange(text, pos, r.y1, r.y2) && pos == text.size())
		{
			rect = r;
			return true;
		}
		return false;
	}

	CDynamicTerrainLoader::CDynamicTerrainLoader(const char* worldConfigFile)
	{
		LoadFromFile(worldConfigFile);
	}

	void CDynamicTerrainLoader::LoadFromFile(const char* file)
	{
		if (file == nullptr)
			return;
		CKelmFile f;
		// A refused, unreadable or empty file returns before anything is changed. On a new loader
		// m_worldConfigFile then stays empty, and SaveWorldConfigFile refuses to write.
		if (!IsTerrainFileAllowed(file) || !f.OpenAssetFile(file, true, nullptr) || f.isEof())
			return;
		KelmEngine::CPathReplaceables::GetSingleton().DecodePath(m_worldConfigFile, file);
		KelmEngine::CWorldInfo::GetSingleton().ResetWorldName(file);
		ReadConfig(f);
	}

	void CDynamicTerrainLoader::ReadConfig(CKelmFile& file)
	{
		std::string type;
		if (!file.GetNextAttribute("type", type) || type != "lattice")
			return;
		float tileSize = 0.f;
		if (file.GetNextAttribute("TileSize", tileSize))
		{
			if (!Terrain::IsUsableSize(tileSize))
			{
				// no tile is listed: the lattice stays empty
				CLogger::GetSingleton().WriteFormated("error: world configuration %s has the tile size %f, which is not a size a tile can have; its tiles are not loaded\n", m_worldConfigFile.c_str(), tileSize);
				return;
			}
			m_fTileSize = tileSize;
		}
		// WriteConfig leaves the attribute out when the width is 128, so this start value has to
		// be the same number for a saved configuration to read back with the width it was saved
		// with.
		int maskWidth = 128;
		file.GetNextAttribute("TextureMaskWidth", maskWidth);
		Settings& settings = Settings::GetInstance();
		if (!Settings::IsEncodableMaskWidth(maskWidth))
			CLogger::GetSingleton().WriteFormated("warning: texture mask width %d in the world configuration is outside 1 to 256; the width stays %d\n", maskWidth, settings.GetTextureMaskWidth());
		else if (maskWidth != settings.GetTextureMaskWidth())
			settings.SetTextureMaskWidth(maskWidth);

		if (file.isEof() || file.getBuffer() == nullptr)
			return;
		const std::string_view text(file.getBuffer(), static_cast<size_t>(file.getSize()));
		size_t pos = static_cast<size_t>(file.getPos());
		while (pos < text.size())
		{
			size_t end = pos;
			// A line ends at either character, so "\r\n" yields an additional empty line, which
			// the blank test below drops.
			while (end < text.size() && text[end] != '\r' && text[end] != '\n')
				++end;
			const std::string_view line = text.substr(pos, end - pos);
			pos = end + 1;
			size_t first = 0;
			while (first < line.size() && (line[first] == ' ' || line[first] == '\t'))
				++first;
			if (first == line.size() || line.substr(first, 2) == "--")
				continue;
			ReadTileLine(line);
		}
	}

	void CDynamicTerrainLoader::ReadTileLine(std::string_view line)
	{
		std::string_view position, file;
		WorldConfigRect r;
		if (!SplitWorldConfigTileLine(line, position, file) || !ParseWorldConfigPosition(position, r) || r.x1 > r.x2 || r.y1 > r.y2)
			return;
		// only positions that have a tile id; the loop runs over the lattice's span at most
		const int64_t span = TerrainLattice::MAX_LATTICE_DISTANCE - 1;
		// Clamping also disposes of a saturated single position: for x = 1000000000000 the lower
		// bound stays there while the upper one becomes span, so x1 is above x2 and the loops do
		// not run.
		const int64_t x1 = std::max(r.x1, -span), x2 = std::min(r.x2, span);
		const int64_t y1 = std::max(r.y1, -span), y2 = std::min(r.y2, span);
		uint64_t count = 0;
		for (int64_t x = x1; x <= x2; ++x)
		{
			// Counts the positions whose |x| + |y| is at most span, a column at a time without
			// visiting them. With a span of 3, column x = -2 has room 1 and counts y from -1 to 1,
			// which is 3 positions.
			const int64_t room = span - (x < 0 ? -x : x);
			const int64_t lo = std::max(y1, -room), hi = std::min(y2, room);
			if (lo <= hi)
				count += static_cast<uint64_t>(hi - lo + 1);
		}
		if (count == 0)
			return;
		std::vector<int32_t> added;
		if (count <= MAX_TILE_ENTRIES)
		{
			for (int64_t x = x1; x <= x2; ++x)
			{
				for (int64_t y = y1; y <= y2; ++y)
				{
					const int id = TerrainLattice::GetTileIDFromXY(static_cast<int>(x), static_cast<int>(y));
					if (id >= 0 && m_tiles.find(id) == m_tiles.end())
						added.push_back(id);
				}
			}
		}
		// The limit is tested before the table is touched, so a line is taken as a whole or not at
		// all. Positions that already have an entry are not in added, because replacing them does
		// not make the table grow.
		if (count > MAX_TILE_ENTRIES || m_tiles.size() + added.size() > MAX_TILE_ENTRIES)
		{
			CLogger::GetSingleton().WriteFormated("warning: world configuration %s lists more than %zu tiles; a tile line is skipped\n", m_worldConfigFile.c_str(), MAX_TILE_ENTRIES);
			return;
		}
		for (int64_t x = x1; x <= x2; ++x)
		{
			for (int64_t y = y1; y <= y2; ++y)
			{
				const int id = TerrainLattice::GetTileIDFromXY(static_cast<int>(x), static_cast<int>(y));
				// A later line wins over an earlier one for the same position, and the new entry
				// starts out valid.
				if (id >= 0)
					m_tiles[id] = TileEntry{ std::string(file), true };
			}
		}
	}

	Terrain* CDynamicTerrainLoader::LoadTerrainAt(Terrain* tile, int x, int y, bool useGeoMipmap)
	{
		if (tile != nullptr)
			tile->Cleanup();
		else
		{
			tile = new Terrain();
			tile->SetGeoMipmapStyle(useGeoMipmap);
		}
		tile->SetLatticePosition(x, y);
		// The offset is the lattice position times the tile size: (2,-1) with 533.333 gives
		// (1066.666, -533.333).
		tile->SetOffset(static_cast<float>(x) * m_fTileSize, static_cast<float>(y) * m_fTileSize);
		TileEntry* entry = GetTileEntry(x, y);
		if (entry != nullptr && entry->valid)
		{
			try
			{
				entry->valid = tile->LoadFromConfigFile(entry->file.c_str(), m_fTileSize, m_worldConfigFile.c_str());
			}
			catch (const TerrainException& e)
			{
				CLogger::GetSingleton().WriteFormated("warning: %s\n", e.GetMessage().c_str());
				entry->valid = false;
				tile->Cleanup();
			}
		}
		return tile;
	}

	CDynamicTerrainLoader::TileEntry* CDynamicTerrainLoader::GetTileEntry(int x, int y)
	{
		// A negative id means a position off the lattice. It is not a key of the table, since both
		// writers test for it, so the look-up yields null. The pointer is good until the entry is
		// erased.
		const auto it = m_tiles.find(TerrainLattice::GetTileIDFromXY(x, y));
		return it == m_tiles.end() ? nullptr : &it->second;
	}

	bool CDynamicTerrainLoader::UpdateTileConfigFile(int x, int y, const std::string& file)
	{
		const int id = TerrainLattice::GetTileIDFromXY(x, y);
		if (id < 0)
			return false;
		if (file.empty())
			m_tiles.erase(id);
		else if (const auto it = m_tiles.find(id); it != m_tiles.end())
			it->second.file = file;
		else
			m_tiles.emplace(id, TileEntry{ file, true });
		return true;
	}

	std::string CDynamicTerrainLoader::WriteConfig() const
	{
		std::string out = "-- Auto generated by KelmEngine \ntype = lattice\n";
		char line[128];
		std::snprintf(line, sizeof(line), "TileSize = %f\n", m_fTileSize);
		out += line;
		const int maskWidth = Settings::GetInstance().GetTextureMaskWidth();
		if (maskWidth != 128)
		{
			std::snprintf(line, sizeof(line), "TextureMaskWidth = %d\n", maskWidth);
			out += line;
		}
		if (m_tiles.empty())
			return out;

		// the scan rectangle: the valid entries and the entry of the smallest id
		int minX = 0, maxX = 0, minY = 0, maxY = 0;
		TerrainLattice::GetXYFromTileID(m_tiles.begin()->first, &minX, &minY);
		maxX = minX;
		maxY = minY;
		for (const auto& [id, entry] : m_tiles)
		{
			int x = 0, y = 0;
			if (!entry.valid || !TerrainLattice::GetXYFromTileID(id, &x, &y))
				continue;
			minX = std::min(minX, x);
			maxX = std::max(maxX, x);
			minY = std::min(minY, y);
			maxY = std::max(maxY, y);
		}

		// The positions with names in column order (x, then y); runs of equal names at
		// consecutive positions of that order. Gaps need not be visited: they write nothing.
		struct Named
		{
			int x, y;
			std::string name;
		};
		std::vector<Named> named;
		for (const auto& [id, entry] : m_tiles)
		{
			int x = 0, y = 0;
			TerrainLattice::GetXYFromTileID(id, &x, &y);
			// An entry whose loading failed is still written when it lies inside the rectangle;
			// outside it, it is left out.
			if (entry.file.empty() || x < minX || x > maxX || y < minY || y > maxY)
				continue;
			named.push_back({ x, y, EncodeTerrainFilePath(entry.file) });
		}
		std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
		for (size_t i = 0; i < named.size();)
		{
			WorldConfigRun run{ named[i].x, named[i].y, named[i].x, named[i].y, named[i].name };
			size_t j = i + 1;
			for (; j < named.size(); ++j)
			{
				// The next position is one step up in the same column, or minY of the next column
				// once the run has reached maxY. A gap or another name ends the run.
				const bool next = named[j].name == run.name
					&& ((named[j].x == run.x1 && named[j].y == run.y1 + 1) || (run.y1 == maxY && named[j].x == run.x1 + 1 && named[j].y == minY));
				if (!next)
					break;
				run.x1 = named[j].x;
				run.y1 = named[j].y;
			}
			WriteWorldConfigRun(out, run, minY, maxY);
			i = j;
		}
		return out;
	}

	bool CDynamicTerrainLoader::SaveWorldConfigFile()
	{
		if (m_worldConfigFile.empty() || !KelmScripting::KelmIO::IsScriptWritablePath(m_worldConfigFile.c_str()))
		{
			CLogger::GetSingleton().WriteFormated("error: world configuration %s is not in a writable folder; not saved\n", m_worldConfigFile.c_str());
			return false;
		}
		// the file layer logs why the file could not be made or written; the old one then stays
		CKelmFile f;
		if (!f.CreateNewFile(m_worldConfigFile.c_str(), true))
			return false;
		f.WriteString(WriteConfig());
		return f.close();
	}
}
