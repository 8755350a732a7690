/*
 * Turns object events into script runs: message text is built as a script table, and an event's
 * callback hands its file name and that text to the registered activator. The activator is one
 * pointer shared by the whole process, so it must be set before an activation can succeed. A
 * callback keeps its script both whole and split into file and code; SetScriptFunc keeps the three
 * strings in step.
 */
#include "core/ScriptCallback.h"
#include "core/LuaStringLiteral.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace KelmEngine
{
	namespace
	{
		IScriptActivator* g_pActivator = nullptr;
	}

	void IScriptActivator::SetActivator(IScriptActivator* pActivator)
	{
		g_pActivator = pActivator;
	}

	IScriptActivator* IScriptActivator::GetActivator()
	{
		return g_pActivator;
	}

	//////////////////////////////////////////////////////////////////////////
	// CScriptMessageText

	void CScriptMessageText::AppendKey(std::string_view sKey)
	{
		// The text starts as the five characters of msg={, so anything longer already holds a pair
		// and needs a comma: adding a=1 and then b=true gives msg={a=1,b=true.
		if (m_text.size() > 5)
			m_text.push_back(',');
		if (IsLuaName(sKey))
		{
			m_text.append(sKey);
		}
		else
		{
			m_text.push_back('[');
			AppendLuaStringLiteral(m_text, sKey);
			m_text.push_back(']');
		}
		m_text.push_back('=');
	}

	CScriptMessageText& CScriptMessageText::Add(std::string_view sKey, std::string_view sValue)
	{
		AppendKey(sKey);
		AppendLuaStringLiteral(m_text, sValue);
		return *this;
	}

	CScriptMessageText& CScriptMessageText::Add(std::string_view sKey, int nValue)
	{
		AppendKey(sKey);
		char buf[16];
		// to_chars writes no terminator, so the returned end pointer bounds the append. The
		// longest 32-bit value, -2147483648, takes 11 of the 16 characters.
		auto res = std::to_chars(buf, buf + sizeof(buf), nValue);
		m_text.append(buf, res.ptr);
		return *this;
	}

	CScriptMessageText& CScriptMessageText::Add(std::string_view sKey, double fValue)
	{
		AppendKey(sKey);
		if (!std::isfinite(fValue))
		{
			// NaN and infinities have no literal; write an expression of the same value.
			m_text.append(fValue != fValue ? "(0/0)" : (fValue > 0 ? "(1/0)" : "(-1/0)"));
			return *this;
		}
		char buf[64];
		auto res = std::to_chars(buf, buf + sizeof(buf), fValue);
		m_text.append(buf, res.ptr);
		return *this;
	}

	CScriptMessageText& CScriptMessageText::Add(std::string_view sKey, bool bValue)
	{
		AppendKey(sKey);
		m_text.append(bValue ? "true" : "false");
		return *this;
	}

	std::string CScriptMessageText::Finish(std::string_view sCode) const
	{
		// Works on a copy, so the builder stays open and can take more pairs after a Finish.
		std::string out = m_text;
		out.append("};");
		out.append(sCode);
		return out;
	}

	//////////////////////////////////////////////////////////////////////////
	// ScriptCallback

	void IObjectScriptingInterface::ScriptCallback::SetScriptFunc(const std::string& sScript)
	{
		script_func = sScript;
		m_sFilename.clear();
		m_sCode.clear();
		// Only the first semicolon splits: a.lua;x=1;y=2 gives the file a.lua and the code
		// x=1;y=2.
		size_t nPos = script_func.find(';');
		if (nPos == std::string::npos)
		{
			m_sFilename = script_func;
		}
		else
		{
			m_sFilename = script_func.substr(0, nPos);
			m_sCode = script_func.substr(nPos + 1);
		}
	}

	int IObjectScriptingInterface::ScriptCallback::ActivateAsync(const std::string& sMsg)
	{
		IScriptActivator* pActivator = IScriptActivator::GetActivator();
		if (!pActivator)
			return -1;
		// Only the file name and the message are passed on; m_sCode takes part only if the caller
		// has put it into sMsg.
		if (sMsg.empty())
			return pActivator->ActivateAsync(m_sFilename, nullptr, 0);
		return pActivator->ActivateAsync(m_sFilename, sMsg.c_str(), (int)sMsg.size());
	}

	int IObjectScriptingInterface::ScriptCallback::ActivateLocalNow(const std::string& sMsg)
	{
		IScriptActivator* pActivator = IScriptActivator::GetActivator();
		if (!pActivator)
			return -1;
		if (sMsg.empty())
			return pActivator->ActivateLocalNow(m_sFilename, nullptr, 0);
		return pActivator->ActivateLocalNow(m_sFilename, sMsg.c_str(), (int)sMsg.size());
	}

	//////////////////////////////////////////////////////////////////////////
	// IObjectScriptingInterface

	bool IObjectScriptingInterface::AddScriptCallback(int nEvent, const std::string& sScript)
	{
		if (sScript.empty())
		{
			RemoveScriptCallback(nEvent);
			return true;
		}
		ScriptCallback* pCallback = GetScriptCallback(nEvent);
		// Replacing in place keeps the entry's last tick. Appending may move the array, which
		// invalidates pointers obtained from GetScriptCallback.
		if (pCallback)
			pCallback->SetScriptFunc(sScript);
		else
			m_callbacks.emplace_back(nEvent, sScript);
		return true;
	}

	IObjectScriptingInterface::ScriptCallback* IObjectScriptingInterface::GetScriptCallback(int nEvent)
	{
		for (ScriptCallback& cb : m_callbacks)
		{
			if (cb.func_type == nEvent)
				return &cb;
		}
		return nullptr;
	}

	bool IObjectScriptingInterface::RemoveScriptCallback(int nEvent)
	{
		for (auto it = m_callbacks.begin(); it != m_callbacks.end(); ++it)
		{
			if (it->func_type == nEvent)
			{
				// Erasing invalidates the iterator, so the loop must end here. AddScriptCallback
				// keeps one entry per event, so no second match is left behind.
				m_callbacks.erase(it);
				return true;
			}
		}
		return false;
	}
}

namespace KelmScripting
{
	int QEL_dummy(lua_State* /*L*/)
	{
		return 0;
	}
}
