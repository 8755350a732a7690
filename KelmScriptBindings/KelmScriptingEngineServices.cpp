// The default engine services: an engine without an application object.
#include "KelmScriptBindings/KelmScriptingEngineServices.h"

#include "io/KelmFile.h"
#include "io/XmlTextGuard.h"
#include "util/Logger.h"

#include <tinyxml.h>

#include <atomic>
#include <map>

namespace KelmScripting
{
namespace
{
// Supplies the services that script entries use while the application has registered none.
// Settings, command line and main loop file live in the members of one default object, while
// rendering, window, viewport and texture calls do nothing or return fixed answers.
// SetAppCommandLine parses its text into a parameter map that later lookups read and may extend.
// The boot-strapper methods move the main loop file name between memory and a small XML file.
// GetScriptEngineServices chooses between the registered object and this default on each call.
const char* const DefaultMainLoopFile = "(gl)script/gameinterface.lua";
const char* const DefaultBootStrapperFile = "config/bootstrapper.xml";

bool EndsWith(const std::string& text, const char* suffix)
{
	// The size test must come first, or the unsigned subtraction would wrap for a text shorter
	// than the suffix. For "a.lua" and ".lua" the compare starts at 5 - 4 = 1 and matches. Case
	// counts, so "a.LUA" does not.
	const std::string s(suffix);
	return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

/** The text of the first element of that name anywhere in the document. */
bool FindElementText(const TiXmlNode* node, const char* name, std::string& value)
{
	// Searches depth first in document order, so a match nested in an earlier element wins over a
	// later sibling. value is written only on a match; an element without text yields "" and still
	// counts as found.
	for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling())
	{
		if (const TiXmlElement* element = child->ToElement())
		{
			if (element->ValueStr() == name)
			{
				value = element->GetText() ? element->GetText() : "";
				return true;
			}
			if (FindElementText(element, name, value))
				return true;
		}
	}
	return false;
}

class CDefaultScriptEngineServices final : public IScriptEngineServices
{
public:
	KelmEngine::IAttributeFields* GetSettingsObject() override { return nullptr; }
	std::string GetLocale() override { return m_locale; }
	void SetLocale(const char* locale) override
	{
		if (locale != nullptr)
			m_locale = locale;
	}
	bool GetMouseInverse() override { return m_mouseInverse; }
	void SetMouseInverse(bool invert) override { m_mouseInverse = invert; }
	float GetCtorHeight() override { return m_ctorHeight; }
	void SetCtorHeight(float height) override { m_ctorHeight = height; }
	float GetCtorSpeed() override { return m_ctorSpeed; }
	void SetCtorSpeed(float speed) override { m_ctorSpeed = speed; }
	bool IsEditing() override { return m_editing; }
	void SetEditingMode(bool editing) override { m_editing = editing; }
	void LoadGameEffectSet(int) override {}
	int GetGameEffectSet() override { return 0; }
	int GetAsyncLoaderItemsLeft(int) override { return 0; }
	int GetAsyncLoaderBytesReceived(int) override { return 0; }

	bool ForceRender() override { return false; }
	void SetWindowText(const char*) override {}
	std::string GetWindowText() override { return std::string(); }
	void WriteConfigFile(const char*) override {}
	std::string GetAppCommandLine() override { return m_commandLine; }
	void SetAppCommandLine(const char* commandLine) override
	{
		m_commandLine = commandLine ? commandLine : "";
		// Parsing again empties the map, which also forgets defaults stored by earlier lookups and
		// ends the life of pointers those lookups returned.
		ParseCommandLine();
	}
	const char* GetAppCommandLineByParam(const char* name, const char* defaultValue) override
	{
		if (name == nullptr)
			return nullptr;
		auto it = m_params.find(name);
		if (it == m_params.end())
		{
			if (defaultValue == nullptr)
				return nullptr;
			// The first default given for a missing name sticks: after a lookup of "w" with "800",
			// a later one with "640" still returns "800". The returned pointer refers to the map's
			// own string, which further insertions do not move.
			it = m_params.emplace(name, defaultValue).first;
		}
		return it->second.c_str();
	}
	bool IsWindowedMode() override { return false; }
	bool SetWindowedMode(bool) override { return false; }
	std::string GetStats(unsigned) override { return std::string(); }
	bool IsPassiveRenderingEnabled() override { return false; }
	void EnablePassiveRendering(bool) override {}

	KelmEngine::IAttributeFields* CreateGetViewport(int) override { return nullptr; }
	void DrawQuad() override {}
	bool HasTexture(const std::string&) override { return false; }

	bool LoadBootStrapper(const std::string& fileName) override
	{
		const std::string file = fileName.empty() ? std::string(DefaultBootStrapperFile) : fileName;
		// A script name is taken as the main loop file without opening it. The length test asks
		// for at least one character before the suffix, so ".lua" alone goes on to the XML path.
		if (fileName.size() >= 5 && (EndsWith(fileName, ".lua") || EndsWith(fileName, ".qel")))
		{
			// A leading "./" is dropped: "./script/a.lua" is kept as "script/a.lua".
			m_mainLoopFile = fileName.compare(0, 2, "./") == 0 ? fileName.substr(2) : fileName;
			return true;
		}
		KelmEngine::CKelmFile xml(file.c_str());
		// A missing or empty file returns false and leaves the current main loop file as it was.
		if (xml.isEof() || xml.getBuffer() == nullptr || xml.getSize() == 0)
			return false;
		KelmEngine::CLogger::GetSingleton().WriteFormated("load bootstrapper from xml file : %s \n", file.c_str());
		TiXmlDocument document;
		// Copying with an explicit size gives the parser a terminated string without relying on a
		// terminator in the file buffer.
		const std::string text(xml.getBuffer(), static_cast<size_t>(xml.getSize()));
		KelmEngine::ParseXmlText(document, text.c_str(), text.size());
		std::string value;
		// Each name changes only when its element is found, so a document without MainGameLoop
		// keeps the earlier value and the load still returns true.
		if (FindElementText(&document, "MainGameLoop", value))
			m_mainLoopFile = value;
		if (FindElementText(&document, "ConfigFile", value))
			m_configFile = value;
		return true;
	}
	bool SaveBootStrapper(const std::string& fileName) override
	{
		const std::string file = fileName.empty() ? std::string(DefaultBootStrapperFile) : fileName;
		TiXmlDocument document;
		// LinkEndChild hands ownership of the node to its parent, so the nodes created here with
		// new are freed with the document and must not be deleted.
		document.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
		auto* loop = new TiXmlElement("MainGameLoop");
		loop->LinkEndChild(new TiXmlText(m_mainLoopFile.c_str()));
		document.LinkEndChild(loop);
		TiXmlPrinter printer;
		document.Accept(&printer);
		KelmEngine::CKelmFile out;
		if (!out.CreateNewFile(file.c_str()))
			return false;
		const std::string& text = printer.Str();
		out.write(text.data(), static_cast<int>(text.size()));
		return out.close();
	}
	void LoadDefaultBootStrapper() override { m_mainLoopFile = DefaultMainLoopFile; }
	std::string GetMainLoopFile() override { return m_mainLoopFile; }
	void SetMainLoopFile(const std::string& file) override { m_mainLoopFile = file; }

private:
	/** name="value" or name=value pairs separated by spaces. */
	void ParseCommandLine()
	{
		m_params.clear();
		const std::string& s = m_commandLine;
		size_t i = 0;
		while (i < s.size())
		{
			while (i < s.size() && s[i] == ' ')
				++i;
			const size_t nameStart = i;
			while (i < s.size() && s[i] != '=' && s[i] != ' ')
				++i;
			// A word without '=' is skipped: in "-w a=1" the scan stops at the space after "-w",
			// the next round steps over it, and only a is stored.
			if (i >= s.size() || s[i] != '=')
				continue;
			const std::string name = s.substr(nameStart, i - nameStart);
			++i;
			std::string value;
			if (i < s.size() && s[i] == '"')
			{
				// Quotes let a value hold spaces: a="x y" b=2 gives a as "x y" and b as "2".
				// Without a closing quote the value takes the rest of the line.
				const size_t end = s.find('"', i + 1);
				value = s.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
				i = end == std::string::npos ? s.size() : end + 1;
			}
			else
			{
				const size_t end = s.find(' ', i);
				value = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
				i = end == std::string::npos ? s.size() : end;
			}
			// A value with no name before '=' is consumed but not stored. For a repeated name the
			// last value wins.
			if (!name.empty())
				m_params[name] = value;
		}
	}

	std::string m_commandLine;
	std::map<std::string, std::string> m_params;
	std::string m_locale = "zhCN";
	bool m_mouseInverse = false;
	float m_ctorHeight = 0.2f;
	float m_ctorSpeed = 1.0f;
	bool m_editing = false;
	std::string m_mainLoopFile = DefaultMainLoopFile;
	std::string m_configFile;
};

// Atomic so that the pointer can be replaced while another thread reads it. This covers the
// pointer alone, not the state of the object behind it.
std::atomic<IScriptEngineServices*> s_services{nullptr};
} // namespace

void SetScriptEngineServices(IScriptEngineServices* services)
{
	s_services.store(services);
}

IScriptEngineServices* GetScriptEngineServices()
{
	if (IScriptEngineServices* services = s_services.load())
		return services;
	// Created on first use and kept until the program ends, so after a null registration the
	// default returns with the values it held before. Nothing is copied between it and a
	// registered object.
	static CDefaultScriptEngineServices s_default;
	return &s_default;
}
} // namespace KelmScripting
