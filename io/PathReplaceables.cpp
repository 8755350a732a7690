/*
 * Keeps a table of named values and swaps them with their %NAME% form in path strings, in both
 * directions. Decoding writes values in one per step, so a value may itself name another variable;
 * encoding puts names back where a value stands as a folder. The methods share one vector under
 * one mutex, and its order counts: lookups take the first match, and encoding lets earlier
 * variables replace text before later ones see it.
 */
#include "io/PathReplaceables.h"

#include <cstring>

namespace KelmEngine
{
	namespace
	{
		/** Expansions allowed in one DecodePath: a variable whose value names itself
		* (directly or through others) stops here instead of growing without end. */
		const int MAX_DECODE_STEPS = 64;
	}

	CPathReplaceables& CPathReplaceables::GetSingleton()
	{
		static CPathReplaceables s_instance;
		return s_instance;
	}

	bool CPathReplaceables::GetVariable(const char* sVarName, CPathVariable& out)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		const CPathVariable* variable = FindLocked(sVarName);
		if (variable == nullptr)
			return false;
		out = *variable;
		return true;
	}

	// The caller must hold m_mutex and use the returned pointer only while it does: a later
	// push_back, erase or clear can leave it dangling.
	CPathVariable* CPathReplaceables::FindLocked(const char* sVarName)
	{
		if (sVarName == nullptr)
			return nullptr;
		for (auto& variable : m_variables)
		{
			if (variable.m_sVarName == sVarName)
				return &variable;
		}
		return nullptr;
	}

	bool CPathReplaceables::AddVariable(const CPathVariable& variable, bool bCheckCanEdit)
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		CPathVariable* pVar = FindLocked(variable.m_sVarName.c_str());
		if (pVar != nullptr)
		{
			// The stored variable's flag decides, not the new one's. An allowed replacement keeps
			// its place in the order but takes the new flags.
			if (bCheckCanEdit && !pVar->m_bEditable)
				return false;
			*pVar = variable;
		}
		else
		{
			m_variables.push_back(variable);
		}
		return true;
	}

	bool CPathReplaceables::RemoveVariable(const char* sVarName, bool bCheckCanEdit)
	{
		if (sVarName == nullptr)
			return false;
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (auto it = m_variables.begin(); it != m_variables.end(); ++it)
		{
			if (it->m_sVarName == sVarName)
			{
				if (bCheckCanEdit && !it->m_bEditable)
					return false;
				m_variables.erase(it);
				return true;
			}
		}
		return false;
	}

	bool CPathReplaceables::Clear()
	{
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		m_variables.clear();
		return true;
	}

	void CPathReplaceables::DecodePath(std::string& output, const std::string& input)
	{
		if (&output != &input)
			output = input;
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (int nStep = 0; nStep < MAX_DECODE_STEPS; ++nStep)
		{
			size_t nFirst = output.find('%');
			if (nFirst == std::string::npos)
				return;
			// Starting two characters on demands a name of at least one character, so "%%" is not
			// taken as an empty name.
			size_t nSecond = output.find('%', nFirst + 2);
			if (nSecond == std::string::npos)
				return;
			std::string name = output.substr(nFirst + 1, nSecond - nFirst - 1);
			CPathVariable* pVar = FindLocked(name.c_str());
			if (pVar == nullptr)
				return;
			// The next step searches from the beginning again, so values expand too: with A =
			// "%B%/x" and B = "/d", "%A%/f" becomes "%B%/x/f", then "/d/x/f".
			output.replace(nFirst, nSecond - nFirst + 1, pVar->m_sVarValue);
		}
	}

	void CPathReplaceables::EncodePath(std::string& output, const std::string& input)
	{
		if (&output != &input)
			output = input;
		std::lock_guard<std::recursive_mutex> lock(m_mutex);
		for (const auto& variable : m_variables)
		{
			if (!variable.m_bEnableEncoding || variable.m_sVarValue.empty())
				continue;
			const std::string& value = variable.m_sVarValue;
			const std::string replacement = "%" + variable.m_sVarName + "%";
			bool bValueEndsWithSlash = value.back() == '/';
			size_t nPos = 0;
			for (int i = 0; i < 9; ++i)
			{
				size_t nFound = output.find(value, nPos);
				if (nFound == std::string::npos)
					break;
				size_t nAfter = nFound + value.size();
				// A match counts only at a folder boundary: with ROOT = "/data/x", "/data/x/a"
				// becomes "%ROOT%/a", while "/data/xy" stays as it is.
				if (bValueEndsWithSlash || (nAfter < output.size() && output[nAfter] == '/'))
				{
					output.replace(nFound, value.size(), replacement);
					nPos = nFound + replacement.size();
				}
				else
				{
					nPos = nAfter;
				}
			}
		}
	}

	void CPathReplaceables::EncodePath(std::string& output, const std::string& input, const std::string& /*varNames*/)
	{
		if (&output != &input)
			output = input;
	}
}
