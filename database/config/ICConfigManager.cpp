/*
 * Stores named lists of int, double and text values behind one guard and saves them as a script of
 * Config calls. Number reads and all writes go through shared templates: reads look the item up
 * with Find, writes pass CheckWrite and then add or change an item. Lock makes these operations
 * return CONFIG_E_LOCKED instead of waiting. SaveToFile writes the output of ToScriptText, and
 * LoadFromFile runs such a script, whose calls write the values back.
 */
#include "database/config/ICConfigManager.h"

#include "io/ReplacingFile.h"
#include "qel/runtime/QELRuntime.h"

#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace KelmInfoCenter
{
namespace
{
const char* const kDefaultPath = "script/config.lua";

using Guard = std::lock_guard<std::recursive_mutex>;

/** Appends the text as the contents of a double-quoted Lua string literal. */
void AppendQuoted(std::string& out, const std::string& text)
{
	// Each character is escaped once, so a backslash followed by n in the text is not read back as
	// a line break.
	for (char c : text)
	{
		switch (c)
		{
		case '\\': out += "\\\\"; break;
		case '"': out += "\\\""; break;
		case '\r': out += "\\r"; break;
		case '\n': out += "\\n"; break;
		default: out += c; break;
		}
	}
}

bool ValidIndex(const CICConfigItems& items, int index) { return index >= 0 && index < (int)items.size(); }
} // namespace

CICConfigManager* CICConfigManager::GetInstance()
{
	static CICConfigManager s_instance;
	return &s_instance;
}

std::string CICConfigManager::DoubleToText(double value)
{
	char text[512];
	// The value is narrowed to float and given six decimals, so 0.1 becomes "0.100000" and
	// 0.0000001 becomes "0.000000".
	std::snprintf(text, sizeof text, "%f", (double)(float)value);
	return text;
}

std::string CICConfigManager::DoubleToSavedText(double value)
{
	std::string text = DoubleToText(value);
	// The plain text is kept when it reads back as the same double; inf and nan are returned as
	// they are, since no precision helps them.
	if (std::strtod(text.c_str(), nullptr) == value || !std::isfinite(value))
		return text;
	char shortest[64];
	// Takes the fewest digits that read back exactly: 0.0000001 gives "1e-07" at precision 1.
	// Seventeen digits are enough for any finite double, so the loop ends with an exact text.
	for (int precision = 1; precision <= 17; ++precision)
	{
		std::snprintf(shortest, sizeof shortest, "%.*g", precision, value);
		if (std::strtod(shortest, nullptr) == value)
			break;
	}
	return shortest;
}

void CICConfigManager::Lock()
{
	// Wait for the store without holding the guard, so other operations and
	// the holder's UnLock go on meanwhile.
	m_storeMutex.lock();
	Guard guard(m_guardMutex);
	// The flag does not record who set it, so the holder's own reads and writes are refused as
	// well.
	m_locked = true;
}

void CICConfigManager::UnLock()
{
	{
		Guard guard(m_guardMutex);
		// The flag is cleared before the store mutex is freed; the other way round, a waiting Lock
		// could set it and then have it cleared here.
		if (m_locked)
			m_locked = false;
	}
	m_storeMutex.unlock();
}

// The result points into the item vector, which an append can move, so callers must hold the guard
// while they use it.
const CICConfigItem* CICConfigManager::Find(const char* name, int index, int* status)
{
	*status = CONFIG_E_INVALIDARG;
	if (!name)
		return nullptr;
	auto it = m_items.find(name);
	if (it == m_items.end() || !ValidIndex(it->second, index))
		return nullptr;
	*status = CONFIG_OK;
	return &it->second[index];
}

int CICConfigManager::GetSize(const char* name, unsigned int* count)
{
	Guard guard(m_guardMutex);
	if (m_locked)
		return CONFIG_E_LOCKED;
	if (!name || !count)
		return CONFIG_E_INVALIDARG;
	auto it = m_items.find(name);
	*count = it == m_items.end() ? 0u : (unsigned)it->second.size();
	return CONFIG_OK;
}

template <class T>
int CICConfigManager::GetNumber(const char* name, T* value, int index)
{
	Guard guard(m_guardMutex);
	if (m_locked)
		return CONFIG_E_LOCKED;
	if (!value)
		return CONFIG_E_INVALIDARG;
	int status;
	const CICConfigItem* item = Find(name, index, &status);
	if (!item)
		return status;
	// Text is not parsed as a number. A double read as an int loses its fraction: 2.9 gives 2.
	if (item->m_kind == CICConfigItem::Text)
		return CONFIG_E_FAIL;
	*value = item->m_kind == CICConfigItem::Int ? (T)item->m_int : (T)item->m_double;
	return CONFIG_OK;
}

int CICConfigManager::GetIntValue(const char* name, int* value, int index) { return GetNumber(name, value, index); }
int CICConfigManager::GetDoubleValue(const char* name, double* value, int index) { return GetNumber(name, value, index); }

int CICConfigManager::GetTextValue(const char* name, std::string& value, int index)
{
	Guard guard(m_guardMutex);
	if (m_locked)
		return CONFIG_E_LOCKED;
	int status;
	const CICConfigItem* item = Find(name, index, &status);
	if (!item)
		return status;
	switch (item->m_kind)
	{
	case CICConfigItem::Text: value = item->m_text; break;
	case CICConfigItem::Int: value = std::to_string(item->m_int); break;
	default: value = DoubleToText(item->m_double); break;
	}
	return CONFIG_OK;
}

template <class T>
int CICConfigManager::CheckWrite(const char* name, T value) const
{
	if (m_locked)
		return CONFIG_E_LOCKED;
	if (!name)
		return CONFIG_E_INVALIDARG;
	if constexpr (std::is_same_v<T, const char*>)
	{
		if (!value)
			return CONFIG_E_INVALIDARG;
	}
	return CONFIG_OK;
}

template <class T>
int CICConfigManager::SetValue(const char* name, T value, int index)
{
	Guard guard(m_guardMutex);
	if (const int status = CheckWrite(name, value))
		return status;
	auto it = m_items.find(name);
	if (it == m_items.end())
	{
		// The first write fixes the item's kind. The index is not looked at, so a new name written
		// with index 5 gets its value at 0.
		m_items[name].emplace_back(value);
		return CONFIG_OK;
	}
	if (!m_overwrite)
		return CONFIG_E_FAIL;
	// The index must name an existing item; an existing list grows only through AppendValue.
	if (!ValidIndex(it->second, index))
		return CONFIG_E_INVALIDARG;
	CICConfigItem& item = it->second[index];
	// The stored kind wins: 2.9 written to an int becomes 2, the int 7 written to a text becomes
	// "7", and text written to a number fails.
	switch (item.m_kind)
	{
	case CICConfigItem::Int:
		if constexpr (std::is_same_v<T, const char*>)
			return CONFIG_E_FAIL;
		else
			item.m_int = (int)value;
		break;
	case CICConfigItem::Double:
		if constexpr (std::is_same_v<T, const char*>)
			return CONFIG_E_FAIL;
		else
			item.m_double = (double)value;
		break;
	default:
		if constexpr (std::is_same_v<T, const char*>)
			item.SetValue(value);
		else if constexpr (std::is_same_v<T, int>)
			item.SetValue(std::to_string(value).c_str());
		else
			item.SetValue(DoubleToText(value).c_str());
		break;
	}
	return CONFIG_OK;
}

template <class T>
int CICConfigManager::AppendValue(const char* name, T value)
{
	Guard guard(m_guardMutex);
	if (const int status = CheckWrite(name, value))
		return status;
	m_items[name].emplace_back(value);
	return CONFIG_OK;
}

int CICConfigManager::SetIntValue(const char* name, int value, int index) { return SetValue(name, value, index); }
int CICConfigManager::SetDoubleValue(const char* name, double value, int index) { return SetValue(name, value, index); }
int CICConfigManager::SetTextValue(const char* name, const char* value, int index) { return SetValue(name, value, index); }
int CICConfigManager::AppendIntValue(const char* name, int value) { return AppendValue(name, value); }
int CICConfigManager::AppendDoubleValue(const char* name, double value) { return AppendValue(name, value); }
int CICConfigManager::AppendTextValue(const char* name, const char* value) { return AppendValue(name, value); }

std::string CICConfigManager::ToScriptText()
{
	static const char* const kSet[] = { "Config.SetIntValue(\"", "Config.SetDoubleValue(\"", "Config.SetTextValue(\"" };
	static const char* const kAppend[] = { "Config.AppendIntValue(\"", "Config.AppendDoubleValue(\"",
		"Config.AppendTextValue(\"" };
	Guard guard(m_guardMutex);
	std::string text;
	for (const auto& [name, items] : m_items)
	{
		for (size_t i = 0; i < items.size(); ++i)
		{
			const CICConfigItem& item = items[i];
			// m_kind indexes both tables, so their order must match the kind values. A list 3, 4
			// named a is written as Config.SetIntValue("a",3); and then
			// Config.AppendIntValue("a",4);
			text += (i == 0 ? kSet : kAppend)[item.m_kind];
			AppendQuoted(text, name);
			switch (item.m_kind)
			{
			case CICConfigItem::Int: text += "\"," + std::to_string(item.m_int) + ");"; break;
			case CICConfigItem::Double: text += "\"," + DoubleToSavedText(item.m_double) + ");"; break;
			default:
				text += "\",\"";
				AppendQuoted(text, item.m_text);
				text += "\");";
				break;
			}
			text += '\n';
		}
	}
	return text;
}

int CICConfigManager::SaveToFile(const char* path, bool overwrite)
{
	Guard guard(m_guardMutex);
	if (m_locked)
		return CONFIG_E_LOCKED;
	const char* file = path ? path : kDefaultPath;
	struct stat st;
	if (!overwrite && ::stat(file, &st) == 0)
		return CONFIG_E_FAIL;
	const std::string text = ToScriptText();
	// A relative path stays relative to the working folder; the script replaces the old
	// one only once it is whole on the disk (else the old one stays, and the error is logged).
	std::error_code ec;
	const std::string full = std::filesystem::absolute(file, ec).string();
	if (ec)
		return CONFIG_E_FAIL;
	return KelmEngine::CReplacingFile::WriteWholeFile(full, text.data(), text.size(), false) ? CONFIG_OK : CONFIG_E_FAIL;
}

int CICConfigManager::LoadFromFile(const char* path, bool overwrite)
{
	if (m_locked)
		return CONFIG_E_LOCKED;
	const std::string address = std::string("(gl)") + (path ? path : kDefaultPath);
	// With overwrite false, SetValue refuses names that already exist while the script runs.
	// Nothing is cleared first, so names the script does not mention keep their values.
	m_overwrite = overwrite;
	QEL::CQELRuntime::GetInstance()->QEL_LoadFile(nullptr, address.c_str(), true);
	// Back to true, so that later direct writes can change existing names again.
	m_overwrite = true;
	return CONFIG_OK;
}

void CICConfigManager::Clear()
{
	Guard guard(m_guardMutex);
	m_items.clear();
}
} // namespace KelmInfoCenter
