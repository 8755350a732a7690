#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** A named path variable, written between '%' signs in stored paths. */
	class CPathVariable
	{
	public:
		CPathVariable() = default;
		CPathVariable(const std::string& name, const std::string& value)
			: m_sVarName(name), m_sVarValue(value) {}
		CPathVariable(const std::string& name, const std::string& value, bool bEditable, bool bEnableEncoding)
			: m_sVarName(name), m_sVarValue(value), m_bEditable(bEditable), m_bEnableEncoding(bEnableEncoding) {}

		std::string m_sVarName;
		std::string m_sVarValue;
		/** may be replaced or removed by callers that ask for the edit check */
		bool m_bEditable = false;
		/** put into paths by EncodePath */
		bool m_bEnableEncoding = true;
	};

	/** The process-wide table of path variables, in the order they were added.
	* Scripts of any thread add and remove variables while paths are decoded
	* everywhere: every operation holds the table's lock. */
	class CPathReplaceables
	{
	public:
		static CPathReplaceables& GetSingleton();

		/** a copy of the first variable of that name (false when there is none): another
		* thread may change the table as soon as the call returns */
		bool GetVariable(const char* sVarName, CPathVariable& out);
		bool AddVariable(const CPathVariable& variable, bool bCheckCanEdit = true);
		bool RemoveVariable(const char* sVarName, bool bCheckCanEdit = true);
		bool Clear();

		/** expands known variables from left to right until the first '%' pair that names none;
		* output and input may be the same object */
		void DecodePath(std::string& output, const std::string& input);
		/** replaces folder-shaped occurrences of encodable variables' values by %NAME% */
		void EncodePath(std::string& output, const std::string& input);
		/** copies the input unchanged */
		void EncodePath(std::string& output, const std::string& input, const std::string& varNames);

	private:
		CPathVariable* FindLocked(const char* sVarName);

		std::recursive_mutex m_mutex;
		std::vector<CPathVariable> m_variables;
	};
}
