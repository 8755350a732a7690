#pragma once
// The engine's single store of named configuration values. Each name holds an
// ordered list of one or more values, each an integer, a double or a text.
// Start-up fills it by running the configuration script ("script/config.lua"),
// whose Config.* calls land here; SaveToFile writes the store back as such a
// script. Any thread may call it: one recursive mutex guards every operation,
// and Lock/UnLock freeze the store for one thread (every value operation then
// answers CONFIG_E_LOCKED, on every thread).
#include "KelmScriptBindings/IConfigManager.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace KelmInfoCenter
{
/// One typed value: kind 0 integer, 1 double, 2 text.
class CICConfigItem
{
public:
	enum Kind
	{
		Int = 0,
		Double = 1,
		Text = 2,
	};
	explicit CICConfigItem(const char* text) : m_kind(Text), m_text(text ? text : "") {}
	explicit CICConfigItem(int value) : m_kind(Int), m_int(value) {}
	explicit CICConfigItem(double value) : m_kind(Double), m_double(value) {}

	/** Replaces the text of a text value; other kinds are left alone. */
	void SetValue(const char* text)
	{
		if (m_kind == Text)
			m_text = text ? text : "";
	}

	int m_kind;
	int m_int = 0;
	double m_double = 0;
	std::string m_text;
};

/// The values of one name, index 0 first; never empty in the store.
using CICConfigItems = std::vector<CICConfigItem>;

class CICConfigManager final : public IConfigManager
{
public:
	static CICConfigManager* GetInstance();

	/** Freezes the store for the calling thread until UnLock. */
	void Lock();
	void UnLock();

	int GetSize(const char* name, unsigned int* count) override;
	int GetIntValue(const char* name, int* value, int index = 0) override;
	int GetDoubleValue(const char* name, double* value, int index = 0) override;
	int GetTextValue(const char* name, std::string& value, int index = 0) override;
	int SetIntValue(const char* name, int value, int index = 0) override;
	int SetDoubleValue(const char* name, double value, int index = 0) override;
	int SetTextValue(const char* name, const char* value, int index = 0) override;
	int AppendIntValue(const char* name, int value) override;
	int AppendDoubleValue(const char* name, double value) override;
	int AppendTextValue(const char* name, const char* value) override;
	int SaveToFile(const char* path = nullptr, bool overwrite = true) override;
	int LoadFromFile(const char* path = nullptr, bool overwrite = true) override;

	/** The store written as a configuration script, one line per value. */
	std::string ToScriptText();
	/** Forgets every name (for tests and a fresh start). */
	void Clear();

	/** The text a double is read as (the "%f" form of its single-precision value). */
	static std::string DoubleToText(double value);
	/** The text a double is saved as: DoubleToText when it reads back as the
	 * same double, else the shortest text that does. */
	static std::string DoubleToSavedText(double value);

	CICConfigManager() = default;

private:
	/** The refusal of a write (locked, null name or text), or CONFIG_OK. */
	template <class T>
	int CheckWrite(const char* name, T value) const;
	template <class T>
	int SetValue(const char* name, T value, int index);
	template <class T>
	int AppendValue(const char* name, T value);
	/** An integer or double value read as T (a double is truncated toward zero). */
	template <class T>
	int GetNumber(const char* name, T* value, int index);
	/** The value at the index, or null (status in *status). */
	const CICConfigItem* Find(const char* name, int index, int* status);

	std::map<std::string, CICConfigItems> m_items;
	std::atomic<bool> m_locked{false};
	std::atomic<bool> m_overwrite{true};
	std::recursive_mutex m_storeMutex;
	std::recursive_mutex m_guardMutex;
};
} // namespace KelmInfoCenter
