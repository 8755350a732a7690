/*
 * Turns a file name into a native function and runs it for that file's activations. The function
 * comes from a copy of the process-wide table that each activation file takes when it is
 * constructed, so a function registered later reaches only files constructed after that. The
 * built-in functions parse the state's current message into a table, then log it or pass it to the
 * serial-port code.
 */
#include "qel/runtime/QELActivationFile.h"

#include "io/watch/SerialPortActivation.h"
#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

#include <mutex>

using KelmEngine::CLogger;

namespace QEL
{
namespace
{
struct NativeFunctionTable
{
	std::mutex mutex;
	std::map<std::string, QELNativeActivateFunc> functions;

	NativeFunctionTable()
	{
		functions["QEL_activate_script_helloworld_cpp"] = QEL_activate_script_helloworld_cpp;
		functions["QEL_activate_script_serialport_cpp"] = QEL_activate_script_serialport_cpp;
		// filled by the networking layer's protobuf module when it is built in
		functions["QEL_activate_protocol_pb_cpp"] = nullptr;
	}
};

NativeFunctionTable& GetNativeFunctionTable()
{
	// Built on the first call, so code that registers functions during static initialisation still
	// finds a constructed table.
	static NativeFunctionTable s_table;
	return s_table;
}

/** A parsed message table seen as a serial-port request. */
class SerialPortRequest : public KelmEngine::ISerialPortRequest
{
public:
	explicit SerialPortRequest(QELObjectProxy table) : m_table(std::move(table)) { m_table.AsTable(); }

	std::string GetString(const char* key) override
	{
		// The reference points into the table, so a field of another type is replaced there too,
		// and a later MakeErrorReply writes out the replacement.
		QELObjectProxy& field = m_table[key];
		if (field.GetType() != QELObjectType_String)
			field = "";
		return (const std::string&)field;
	}
	double GetNumber(const char* key) override
	{
		QELObjectProxy& field = m_table[key];
		if (field.GetType() != QELObjectType_Number)
			field = 0.0;
		return (double)field;
	}
	std::string MakeErrorReply() override
	{
		m_table["error"] = true;
		std::string text;
		QELHelper::QELTableToString("msg", m_table, text);
		return text;
	}

private:
	QELObjectProxy m_table;
};
} // namespace

std::string QEL_C_Func_ActivationFile::MakeFunctionName(const std::string& fileName)
{
	std::string name = "QEL_activate_" + fileName;
	// Index 13 is the first character after the prefix "QEL_activate_". Different files can share
	// a name: "a/b.cpp" and "a_b.cpp" both give "QEL_activate_a_b_cpp".
	for (std::size_t i = 13; i < name.size(); ++i)
		if (name[i] == '.' || name[i] == '/' || name[i] == '\\')
			name[i] = '_';
	return name;
}

void QEL_C_Func_ActivationFile::RegisterNativeFunction(const std::string& functionName, QELNativeActivateFunc func)
{
	NativeFunctionTable& t = GetNativeFunctionTable();
	std::lock_guard<std::mutex> lock(t.mutex);
	// A null function stays as an entry without a function; FindNativeFunction returns null for it
	// just as for an unknown name.
	t.functions[functionName] = func;
}

QELNativeActivateFunc QEL_C_Func_ActivationFile::FindNativeFunction(const std::string& functionName)
{
	NativeFunctionTable& t = GetNativeFunctionTable();
	std::lock_guard<std::mutex> lock(t.mutex);
	auto it = t.functions.find(functionName);
	return it == t.functions.end() ? nullptr : it->second;
}

QEL_C_Func_ActivationFile::QEL_C_Func_ActivationFile(const std::string& fileName)
{
	{
		NativeFunctionTable& t = GetNativeFunctionTable();
		std::lock_guard<std::mutex> lock(t.mutex);
		// Copied under the lock, so SetFunctionByName can search its own map later without
		// locking.
		m_builtIn = t.functions;
	}
	SetFunctionByName(fileName);
}

void QEL_C_Func_ActivationFile::SetFunctionByName(const std::string& fileName)
{
	const std::string functionName = MakeFunctionName(fileName);
	auto it = m_builtIn.find(functionName);
	if (it != m_builtIn.end() && it->second != nullptr)
	{
		m_function = it->second;
		return;
	}
	// An unknown name leaves a function found earlier in place and logs nothing. A name whose
	// entry is null does reach the warning.
	if (it == m_builtIn.end() && m_function != nullptr)
		return;
	// Only registered functions can be activated: a file name from a script
	// never reaches the dynamic loader's symbol table.
	CLogger::GetSingleton().WriteFormated("warning: file %s not found, %s undefined\n", fileName.c_str(), functionName.c_str());
}

// Without a function the activation does nothing and returns 0, the same value as QEL_OK.
int QEL_C_Func_ActivationFile::OnActivate(IQELRuntimeState* state) { return m_function ? m_function(state) : 0; }

int QEL_C_Func_ActivationFile::Release()
{
	if (m_refCount <= 1)
	{
		// The object must come from new, and the caller must not use it after a result of 0. With
		// a count of 2, the call returns 1 and the object lives on.
		delete this;
		return 0;
	}
	return --m_refCount;
}

int CQELFile_Stats::OnActivate(IQELRuntimeState* state)
{
	QEL_activate_script_helloworld_cpp(state);
	return 0;
}

int CQELFile_Stats::Release()
{
	if (m_refCount <= 1)
	{
		delete this;
		return 0;
	}
	return --m_refCount;
}

int QEL_activate_script_helloworld_cpp(IQELRuntimeState* state)
{
	if (state == nullptr)
		return 0;
	QELObjectProxy msg = QELHelper::MsgStringToQELTable(state->GetCurrentMsg(), state->GetCurrentMsgLength());
	std::string text;
	QELHelper::QELTableToString("msg", msg, text);
	CLogger::GetSingleton().WriteFormated("QEL_activate_qelcall_cpp: %s \n", text.c_str());
	// The type is tested first, so fields are read only from a message that parsed to a table.
	if (msg.GetType() == QELObjectType_Table && msg.GetField("type") == "log")
	{
		QELObjectProxy logText = msg.GetField("text");
		CLogger::GetSingleton().WriteFormated("helloworld.cpp: %s \n", logText.GetType() == QELObjectType_String ? logText.c_str() : "");
	}
	return 0;
}

int QEL_activate_script_serialport_cpp(IQELRuntimeState* state)
{
	if (state == nullptr)
		return 0;
	SerialPortRequest request(QELHelper::MsgStringToQELTable(state->GetCurrentMsg(), state->GetCurrentMsgLength()));
	return KelmEngine::ProcessSerialPortRequest(request);
}
} // namespace QEL
