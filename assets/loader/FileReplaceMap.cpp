#include "assets/loader/FileReplaceMap.h"

#include "assets/world/KelmWorldAsset.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

namespace KelmEngine
{
namespace
{
/** Targets stay relative and inside the tree: replaced names are also written to. */
bool IsSafeReplaceTarget(const std::string& target)
{
	if (target.empty() || target[0] == '/' || target[0] == '\\' || (target.size() > 1 && target[1] == ':'))
		return false;
	std::size_t start = 0;
	while (start <= target.size())
	{
		const std::size_t end = target.find_first_of("/\\", start);
		const std::string part = target.substr(start, end == std::string::npos ? std::string::npos : end - start);
		if (part == "..")
			return false;
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return true;
}
} // namespace

bool ScanReplaceLine(const std::string& line, std::string& source, std::string& target)
{
	std::size_t p = 0;
	const std::size_t n = line.size();
	while (p < n)
	{
		if (line[p] == ',')
		{
			++p;
			continue;
		}
		// a source run ends at the next comma; a target byte must follow it
		const std::size_t comma = line.find(',', p);
		if (comma == std::string::npos)
			return false;
		if (comma + 1 < n && line[comma + 1] != ',')
		{
			const std::size_t end = line.find(',', comma + 1);
			source = line.substr(p, comma - p);
			target = line.substr(comma + 1, end == std::string::npos ? std::string::npos : end - comma - 1);
			return true;
		}
		p = comma + 1;
	}
	return false;
}

CFileReplaceMap& CFileReplaceMap::GetSingleton()
{
	static CFileReplaceMap s_map;
	return s_map;
}

namespace
{
/** The asset loaded under the name reads its data again on next use, now through the map. */
void UnloadAssetOf(const std::string& source)
{
	if (CKelmWorldAsset* world = CKelmWorldAsset::GetSingleton())
		world->UnloadAssetByKeyName(source);
}
} // namespace

int CFileReplaceMap::SetPair(const std::string& source, const std::string& target, bool unloadNewSource)
{
	if (!IsSafeReplaceTarget(target))
	{
		CLogger::GetSingleton().WriteFormated("warning: replacement target %s of %s refused: it must be a relative path inside the tree\n", target.c_str(), source.c_str());
		return -1;
	}
	int result = 0;
	auto it = m_replacements.find(source);
	if (it == m_replacements.end())
	{
		m_replacements.emplace(source, target);
		result = 1;
	}
	else if (it->second == target)
		return 0;
	else
		it->second = target;
	if (result == 0 || unloadNewSource)
		UnloadAssetOf(source);
	return result;
}

void CFileReplaceMap::RemoveSource(const std::string& source)
{
	if (m_replacements.erase(source) != 0)
		UnloadAssetOf(source);
}

void CFileReplaceMap::LoadReplaceFile(const std::string& fileName, bool overwrite)
{
	// Held throughout, while the file is read and while assets are unloaded: a
	// lookup on another thread sees the map as it was before or after the whole
	// load, never half of a replace file.
	scoped_lock lock(m_lock);
	if (overwrite && !m_replacements.empty())
	{
		m_replacements.clear();
		CLogger::GetSingleton().WriteFormated("all replacement files are cleared.\n");
	}
	if (fileName.empty())
		return;
	const std::size_t comma = fileName.find(',');
	if (comma != std::string::npos)
	{
		// a direct pair; an empty target removes the source
		const std::string source = fileName.substr(0, comma);
		const std::string target = fileName.substr(comma + 1);
		if (!target.empty())
			SetPair(source, target, true);
		else
			RemoveSource(source);
		return;
	}
	// the file may come through the asset manifest, whose look-ups take this
	// (recursive) lock again on this thread
	CKelmFile file;
	if (!file.OpenAssetFile(fileName.c_str(), true) || file.getBuffer() == nullptr)
		return;
	const std::string text(file.getBuffer(), (std::size_t)file.getSize());
	file.close();
	int added = 0;
	std::size_t pos = 0;
	while (pos < text.size())
	{
		std::size_t end = text.find_first_of("\r\n", pos);
		if (end == std::string::npos)
			end = text.size();
		// the line reader hands over at most 1023 bytes of a line
		const std::string line = text.substr(pos, std::min<std::size_t>(end - pos, 1023));
		pos = end + 1;
		if (line.empty() || line.compare(0, 2, "--") == 0)
			continue;
		std::string source, target;
		// an asset loaded under a name that gets its first mapping here stays as it was
		if (ScanReplaceLine(line, source, target) && SetPair(source, target, false) == 1)
			++added;
	}
	CLogger::GetSingleton().WriteFormated("Asset Replace file %s is loaded, %d file replaced. Overwrite(%s)\n", fileName.c_str(), added, overwrite ? "true" : "false");
}

bool CFileReplaceMap::ReplaceFile(std::string& name)
{
	scoped_lock lock(m_lock);
	auto it = m_replacements.find(name);
	if (it == m_replacements.end())
		return false;
	name = it->second;
	return true;
}

bool CFileReplaceMap::IsEmpty()
{
	scoped_lock lock(m_lock);
	return m_replacements.empty();
}
} // namespace KelmEngine
