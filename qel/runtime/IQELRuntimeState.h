#pragma once
// Interface of a runtime state as plug-ins and native activation files see it.
#include "qel/runtime/QELMessage.h"

#include <string>

namespace QEL
{
class IQELRuntime;
class IQELActivationFile;

/** Results of activations and queue operations. */
enum QELReturnCode
{
	QEL_OK = 0,
	QEL_QueueIsFull = 3,
	QEL_RuntimeState_NotExist = 5,
};

class IQELRuntimeState
{
public:
	virtual const std::string& GetName() const = 0;
	/** Routes an activation with this state as the sender (see CQELRuntime::Activate). */
	virtual int activate(const char* filePath, const char* code, int length, int channel, int priority) = 0;
	virtual int Activate_async(const std::string& filePath, const char* code, int length, int priority) = 0;
	virtual int ActivateLocal(const char* filePath, const char* code, int length, int priority) = 0;
	virtual int Activate_async(QELMessage_ptr& msg, int priority) = 0;
	/** priority > 0: front of the queue; otherwise the back (3 when full). Empties msg. */
	virtual int SendMessage(QELMessage_ptr& msg, int priority) = 0;
	/** The message text of the native activation that is running, else null. */
	virtual const char* GetCurrentMsg() = 0;
	virtual int GetCurrentMsgLength() = 0;
	virtual IQELRuntime* GetQELRuntime() = 0;
	virtual void WriteLog(const char* text, int length, int withTime) = 0;
	virtual bool SetTimer(int id, float seconds, const char* callback) = 0;
	virtual bool KillTimer(int id) = 0;
	virtual bool ChangeTimer(int id, int dueTime, int period) = 0;
	virtual void RegisterFile(const char* fileName, IQELActivationFile* file) = 0;
	virtual void call(const char* filePath, const char* code, int length) = 0;

protected:
	~IQELRuntimeState() = default;
};

/** A native object registered for a file name; the state calls it on each
 * activation of that name. Reference counted by the registering state. */
class IQELActivationFile
{
public:
	virtual ~IQELActivationFile() = default;
	virtual int OnActivate(IQELRuntimeState* state) = 0;
	/** Lowers the count; deletes the object when it was 1 or less. Returns the new count. */
	virtual int Release() = 0;
	virtual void AddRef() = 0;
};
} // namespace QEL
