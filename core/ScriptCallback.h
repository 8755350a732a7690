#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct lua_State;

namespace KelmEngine
{
	/** Runs script activations for the object model. The QEL runtime registers
	* one at start-up; without one every activation fails with -1. */
	class IScriptActivator
	{
	public:
		virtual ~IScriptActivator() = default;
		/** Queues an activation of the file with the message text in the main
		* runtime state (channel 0, priority 2, reliability 3); code is null and
		* nLength 0 for an empty message. Returns the runtime's result (0 queued). */
		virtual int ActivateAsync(const std::string& sFile, const char* sCode, int nLength) = 0;
		/** Runs the file at once with the message text; returns the runtime's result. */
		virtual int ActivateLocalNow(const std::string& sFile, const char* sCode, int nLength) = 0;

		/** Registers the activator (not owned); null removes it. */
		static void SetActivator(IScriptActivator* pActivator);
		static IScriptActivator* GetActivator();
	};

	/** Builds message text for script callbacks: "msg={key=value,...};" followed
	* by optional code. Values are written as script literals (texts as quoted,
	* fully escaped string literals), so no value can turn into code. */
	class CScriptMessageText
	{
	public:
		CScriptMessageText() : m_text("msg={") {}

		CScriptMessageText& Add(std::string_view sKey, std::string_view sValue);
		CScriptMessageText& Add(std::string_view sKey, const char* sValue) { return Add(sKey, std::string_view(sValue ? sValue : "")); }
		CScriptMessageText& Add(std::string_view sKey, const std::string& sValue) { return Add(sKey, std::string_view(sValue)); }
		CScriptMessageText& Add(std::string_view sKey, int nValue);
		CScriptMessageText& Add(std::string_view sKey, double fValue);
		CScriptMessageText& Add(std::string_view sKey, bool bValue);

		/** The finished text: the table, "};" and then the code (may be empty). */
		std::string Finish(std::string_view sCode = std::string_view()) const;

	private:
		void AppendKey(std::string_view sKey);

		std::string m_text;
	};

	/** Per-object script callbacks, one per event number. A class with script
	* events derives from it besides its other bases. Main thread only. */
	class IObjectScriptingInterface
	{
	public:
		/** One callback: a file address, optionally followed by ';' and code. */
		class ScriptCallback
		{
		public:
			ScriptCallback() : func_type(0), m_nLastTick(0) {}
			ScriptCallback(int nEvent, const std::string& sScript) : func_type(nEvent), m_nLastTick(0) { SetScriptFunc(sScript); }

			/** Replaces the script and splits it again into file and code. */
			void SetScriptFunc(const std::string& sScript);
			const std::string& GetScriptFunc() const { return script_func; }
			const std::string& GetFileName() const { return m_sFilename; }
			const std::string& GetCode() const { return m_sCode; }
			int GetEventType() const { return func_type; }

			/** Queues an activation of the file in the main runtime state with the message text. */
			int ActivateAsync(const std::string& sMsg);
			/** Runs the file at once with the message text. */
			int ActivateLocalNow(const std::string& sMsg);

			uint32_t GetLastTick() const { return m_nLastTick; }
			void SetLastTick(uint32_t nTick) { m_nLastTick = nTick; }

			int func_type;
			std::string script_func;
			std::string m_sFilename;
			std::string m_sCode;
			/** Time of the last activation, written by owners that throttle an event. */
			uint32_t m_nLastTick;
		};

		IObjectScriptingInterface() = default;
		virtual ~IObjectScriptingInterface() = default;

		/** An empty script removes the event's callback; otherwise replaces or appends it. True. */
		virtual bool AddScriptCallback(int nEvent, const std::string& sScript);
		virtual ScriptCallback* GetScriptCallback(int nEvent);
		virtual bool RemoveScriptCallback(int nEvent);

	protected:
		std::vector<ScriptCallback> m_callbacks;
	};
}

namespace KelmScripting
{
	/** Script-callable no-op; the scene script API registers it as the global "dummy". */
	int QEL_dummy(lua_State* L);
}
