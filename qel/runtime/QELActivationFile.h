#pragma once
// Native activation files: a file name ending in ".c" or ".cpp" names a native
// function that receives the file's activations. Functions are found by name
// ("QEL_activate_" + the file name with '.', '/' and '\' as '_') in a table of
// registered functions; no exported symbol is ever looked up.
#include "qel/runtime/IQELRuntimeState.h"

#include <map>
#include <string>

namespace QEL
{
typedef int (*QELNativeActivateFunc)(IQELRuntimeState* state);

class QEL_C_Func_ActivationFile : public IQELActivationFile
{
public:
	explicit QEL_C_Func_ActivationFile(const std::string& fileName);

	/** Takes the function of the file's name from the built-in table; logs when there is none. */
	void SetFunctionByName(const std::string& fileName);
	int OnActivate(IQELRuntimeState* state) override;
	int Release() override;
	void AddRef() override { ++m_refCount; }
	QELNativeActivateFunc GetFunction() const { return m_function; }
	int GetRefCount() const { return m_refCount; }

	/** "script/a.cpp" -> "QEL_activate_script_a_cpp". */
	static std::string MakeFunctionName(const std::string& fileName);
	/** Makes a native activation function known to every later activation
	 * file (any thread; usually at start-up). A null function removes it. */
	static void RegisterNativeFunction(const std::string& functionName, QELNativeActivateFunc func);
	static QELNativeActivateFunc FindNativeFunction(const std::string& functionName);

private:
	int m_refCount = 0;
	QELNativeActivateFunc m_function = nullptr;
	std::map<std::string, QELNativeActivateFunc> m_builtIn;
};

/** An activation file that runs the example function and returns 0. */
class CQELFile_Stats : public IQELActivationFile
{
public:
	int OnActivate(IQELRuntimeState* state) override;
	int Release() override;
	void AddRef() override { ++m_refCount; }

private:
	int m_refCount = 0;
};

/** The example activation file "script/helloworld.cpp": logs its message. */
int QEL_activate_script_helloworld_cpp(IQELRuntimeState* state);
/** "script/serialport.cpp": hands the message to the file layer's serial ports. */
int QEL_activate_script_serialport_cpp(IQELRuntimeState* state);
} // namespace QEL
