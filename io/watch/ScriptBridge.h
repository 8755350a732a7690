#pragma once
// What the serial ports (and other device readers of the file layer) need
// from the script runtime, which lives in a higher layer: delivering message
// text to a script file of the main runtime state. The runtime registers its
// implementation at start-up; until then messages are dropped.

#include <string>

namespace KelmEngine
{
class IScriptMessageBridge
{
public:
	virtual ~IScriptMessageBridge() = default;
	/// Queues the message text for the file in the main runtime state; any
	/// thread may call it. The file runs later on the main thread.
	virtual void PostToMainState(const std::string& filename, const std::string& msgText) = 0;
	/// Runs the file in the main runtime state at once with the message text
	/// (main thread only); returns the runtime's status.
	virtual int ActivateInMainState(const std::string& filename, const std::string& msgText) = 0;
};

/// Registers the bridge (not owned; it must outlive its use). Null restores the default.
void SetScriptMessageBridge(IScriptMessageBridge* pBridge);
IScriptMessageBridge* GetScriptMessageBridge();

/// Appends the bytes as a double-quoted string literal of the message-table
/// text, every byte that is not plain printable text escaped.
void AppendQuotedMessageString(std::string& out, const char* bytes, size_t size);
}
