#pragma once

#include "io/WorldNameFactory.h"

#include <string>

// The predefined scene events (SelectionChanged and the others) are PredefinedEvents in app/Event.h.

namespace KelmEngine
{
	/** An event addressed to one scene object: free text the object reads and a type (0 for text only). */
	class ObjectEvent
	{
	public:
		ObjectEvent() = default;
		ObjectEvent(const char* sText, int nType) : m_sEvent(sText ? sText : ""), m_nEventType(nType) {}

		/** Sets the text; the type becomes 0. */
		void SetEvent(const char* sText)
		{
			m_sEvent = sText ? sText : "";
			m_nEventType = 0;
		}
		/** Sets the type; the text is cleared. */
		void SetEvent(int nType)
		{
			m_sEvent.clear();
			m_nEventType = nType;
		}
		const std::string& GetEventString() const { return m_sEvent; }
		int GetEventType() const { return m_nEventType; }
		int ParseEvent(const std::string&) { return 0; }
		bool operator==(const ObjectEvent& r) const { return m_nEventType == r.m_nEventType && m_sEvent == r.m_sEvent; }

	private:
		std::string m_sEvent;
		int m_nEventType = 0;
	};

	/** The current world: its file names (from the world name factory), its configuration
	* file and the script sandbox, the runtime state in which objects' pending scripts run
	* (empty: the default). */
	class CWorldInfo : public KelmTerrain::CWorldNameFactory
	{
	public:
		CWorldInfo() = default;
		explicit CWorldInfo(const std::string& sWorldConfigPath)
			: KelmTerrain::CWorldNameFactory(sWorldConfigPath), m_sWorldConfigFile(sWorldConfigPath) {}

		/** The one record, made on first use for "_emptyworld/_emptyworld.worldconfig.txt". */
		static CWorldInfo& GetSingleton();

		const std::string& GetWorldConfigFile() const { return m_sWorldConfigFile; }
		void SetWorldConfigFile(const std::string& sPath) { m_sWorldConfigFile = sPath; }
		/** Null sets the empty name. */
		void SetScriptSandBox(const char* sName) { m_sScriptSandBox = sName ? sName : ""; }
		/** The sandbox name, or null when it is empty. */
		const char* GetScriptSandBox() const { return m_sScriptSandBox.empty() ? nullptr : m_sScriptSandBox.c_str(); }

	private:
		std::string m_sWorldConfigFile;
		std::string m_sScriptSandBox;
	};

	/** For n below 2: exponent 0, power 1, false. Otherwise the largest power
	* of two not above n and its exponent; true exactly when n is that power. */
	bool Powerof2(int n, int* pExponent, int* pPower);
	/** Two independent normal numbers (polar method); never NaN. */
	void GaussRandomPair(float& a, float& b, float fMean, float fDeviation);
	/** The polar method over a given uniform [0, 1] source. */
	void GaussRandomPair(float& a, float& b, float fMean, float fDeviation, float (*uniform)());
}
