/*
 * Replaces the services that GUI code finds through global access, so that tests control them
 * without configuration files. A MapConfig registers itself as the configuration instance when
 * built and clears that when destroyed, so a fixture keeps it as a member and tears the GUI root
 * down before it goes. AddControlMappings fills such a store with the event pairs that controls
 * need to react to the mouse. GUILogCapture points the shared logger at a file per process and
 * reads back what came after its own start. RunAndRead checks generated script text by running it
 * in a separate Lua state.
 */
#pragma once
// What the GUI tests share: a configuration store of plain values, a log capture and a world
// asset manager whose textures have a known size and no GL object.
#include "KelmScriptBindings/IConfigManager.h"
#include "util/Logger.h"

#include <lua.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

namespace KelmTest
{
	/** Item name to one value; registered for the fixture's lifetime. */
	class MapConfig : public KelmInfoCenter::IConfigManager
	{
	public:
		using Value = std::variant<int, double, std::string>;
		// Two stores must not overlap in lifetime: the later one takes over the instance, and
		// destroying either leaves none registered.
		MapConfig() { SetInstance(this); }
		~MapConfig() override { SetInstance(nullptr); }

		int GetSize(const char* name, unsigned int* count) override
		{
			// A list hides a single value of the same name. An unknown name is not an error here:
			// the count is 0 and the call still succeeds.
			auto list = m_lists.find(name);
			*count = list != m_lists.end() ? static_cast<unsigned>(list->second.size()) : (m_values.count(name) ? 1u : 0u);
			return 0;
		}
		/** A list of texts under one name (event mapping pairs and the like). */
		void SetList(const char* name, std::vector<std::string> values) { m_lists[name] = std::move(values); }
		// Only index 0 exists for single values. An unknown name, another index or a name known
		// only as a list gives CONFIG_E_INVALIDARG, while a stored text gives CONFIG_E_FAIL; on
		// failure *value is left untouched. A double loses its fraction, so 2.9 reads as 2.
		int GetIntValue(const char* name, int* value, int index) override
		{
			auto it = m_values.find(name);
			if (it == m_values.end() || index != 0)
				return KelmInfoCenter::CONFIG_E_INVALIDARG;
			if (const int* i = std::get_if<int>(&it->second))
				*value = *i;
			else if (const double* d = std::get_if<double>(&it->second))
				*value = static_cast<int>(*d);
			else
				return KelmInfoCenter::CONFIG_E_FAIL;
			return 0;
		}
		int GetDoubleValue(const char* name, double* value, int index) override
		{
			auto it = m_values.find(name);
			if (it == m_values.end() || index != 0)
				return KelmInfoCenter::CONFIG_E_INVALIDARG;
			if (const int* i = std::get_if<int>(&it->second))
				*value = *i;
			else if (const double* d = std::get_if<double>(&it->second))
				*value = *d;
			else
				return KelmInfoCenter::CONFIG_E_FAIL;
			return 0;
		}
		// A list under this name is used first and accepts every index from 0 to its size - 1.
		// Single values answer only at index 0, and a stored number is not converted to text but
		// gives CONFIG_E_FAIL.
		int GetTextValue(const char* name, std::string& value, int index) override
		{
			auto list = m_lists.find(name);
			if (list != m_lists.end())
			{
				if (index < 0 || index >= static_cast<int>(list->second.size()))
					return KelmInfoCenter::CONFIG_E_INVALIDARG;
				value = list->second[static_cast<size_t>(index)];
				return 0;
			}
			auto it = m_values.find(name);
			if (it == m_values.end() || index != 0)
				return KelmInfoCenter::CONFIG_E_INVALIDARG;
			if (const std::string* s = std::get_if<std::string>(&it->second))
				value = *s;
			else
				return KelmInfoCenter::CONFIG_E_FAIL;
			return 0;
		}
		// Setting replaces both the old value and its type and ignores the index, so a name set as
		// text and then as an integer can no longer be read as text.
		int SetIntValue(const char* name, int value, int) override { m_values[name] = value; return 0; }
		int SetDoubleValue(const char* name, double value, int) override { m_values[name] = value; return 0; }
		// The text is copied into a std::string, so the caller's buffer may go away afterwards,
		// but value must not be null.
		int SetTextValue(const char* name, const char* value, int) override { m_values[name] = std::string(value); return 0; }
		// A name holds one value, so appending replaces it. Several values under one name come
		// only from SetList.
		int AppendIntValue(const char* name, int value) override { return SetIntValue(name, value, 0); }
		int AppendDoubleValue(const char* name, double value) override { return SetDoubleValue(name, value, 0); }
		int AppendTextValue(const char* name, const char* value) override { return SetTextValue(name, value, 0); }
		int SaveToFile(const char*, bool) override { return KelmInfoCenter::CONFIG_E_FAIL; }
		int LoadFromFile(const char*, bool) override { return KelmInfoCenter::CONFIG_E_FAIL; }

	private:
		std::map<std::string, Value> m_values;
		std::map<std::string, std::vector<std::string>> m_lists;
	};

	/** The application log of this process in a private file; Text() is what was written since. */
	class GUILogCapture
	{
	public:
		GUILogCapture()
		{
			static const std::string s_path = "/tmp/kelm_gui_tests_" + std::to_string(::getpid()) + ".log";
			KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
			// The logger is redirected only when it is not yet writing to this file. Later
			// captures share the file and differ only in where they start.
			if (log.GetLogFile() != s_path)
			{
				log.SetAppendMode(false);
				log.SetLogFile(s_path);
				// Read() opens the file separately, so lines still held in the logger's buffer
				// would be missing from it.
				log.SetForceFlush(true);
				// The path is a static built before this handler is registered, so it still exists
				// when the handler runs at exit.
				std::atexit([] { std::remove(s_path.c_str()); });
			}
			m_path = s_path;
			m_start = Read().size();
		}
		std::string Text() const
		{
			const std::string all = Read();
			// The size is checked first because substr throws when the start lies beyond the end,
			// as it would if the file had become shorter.
			return all.size() > m_start ? all.substr(m_start) : std::string();
		}
		bool Contains(const std::string& s) const { return Text().find(s) != std::string::npos; }

	private:
		std::string Read() const
		{
			// Binary mode keeps the byte counts exact, so m_start from one read is a valid offset
			// into a later one.
			std::ifstream in(m_path, std::ios::binary);
			std::ostringstream out;
			out << in.rdbuf();
			return out.str();
		}
		std::string m_path;
		size_t m_start = 0;
	};

	/** The event mappings the sample's configuration ships for the controls. */
	inline void AddControlMappings(MapConfig& config)
	{
		// The list is flat and read in pairs: the incoming event, then the control's own event for
		// it. Here EM_MOUSE_LEFTDOWN becomes EM_BTN_DOWN, so every list needs an even number of
		// entries.
		config.SetList("GUI_button_control_mapping",
			{"EM_MOUSE_LEFTDOWN", "EM_BTN_DOWN", "EM_MOUSE_LEFTUP", "EM_BTN_UP", "EM_MOUSE_LEFTCLICK", "EM_BTN_CLICK"});
		config.SetList("GUI_editbox_control_mapping", {"EM_MOUSE_LEFTDOWN", "EM_EB_SELECTSTART", "EM_MOUSE_LEFTUP", "EM_EB_SELECTEND",
			"EM_MOUSE_LEFTCLICK", "EM_EB_SELECTEND", "EM_MOUSE_LEFTDBCLICK", "EM_EB_SELECTALL"});
		config.SetList("GUI_scrollbar_control_mapping", {"EM_MOUSE_LEFTDOWN", "EM_SB_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_SB_ACTIONEND"});
		config.SetList("GUI_listbox_control_mapping", {"EM_MOUSE_LEFTDOWN", "EM_LB_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_LB_ACTIONEND",
			"EM_MOUSE_LEFTCLICK", "EM_LB_ACTIONEND", "EM_MOUSE_LEFTDBCLICK", "EM_CTRL_CHANGE"});
		config.SetList("GUI_slider_control_mapping", {"EM_MOUSE_LEFTDOWN", "EM_SL_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_SL_ACTIONEND"});
	}

	/** Runs code in a fresh Lua state and reads a global back as text ("<nil>" when unset,
	 * "<error>" when the code does not load or run). */
	inline std::string RunAndRead(const std::string& code, const char* global)
	{
		// No standard libraries are opened, so the code can use only the bare language and what it
		// defines itself; a call to print would end in "<error>".
		lua_State* L = luaL_newstate();
		std::string value = "<error>";
		if (luaL_loadstring(L, code.c_str()) == 0 && lua_pcall(L, 0, 0, 0) == 0)
		{
			lua_getglobal(L, global);
			size_t n = 0;
			// Strings and numbers come back as text. Booleans and tables give a null pointer and
			// therefore read as "<nil>", just like an unset global.
			const char* s = lua_tolstring(L, -1, &n);
			// The text is copied with its length before lua_close, since Lua owns the memory
			// behind s and frees it with the state.
			value = s ? std::string(s, n) : "<nil>";
		}
		lua_close(L);
		return value;
	}
}
