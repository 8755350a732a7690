#pragma once
// The serial-port activation file: scripts open, write to, close and list
// serial ports by messages whose table holds "cmd" ("open", "send", "close",
// "GetPortNames"), "filename", "baud_rate", "callback" and "data". The script
// runtime parses the message and hands it over as a request.

#include <string>
#include <vector>

namespace KelmEngine
{
/// One parsed message table. Reading a field converts it in place: an absent
/// field, or one of another type, reads as "" (or 0) and keeps that value.
class ISerialPortRequest
{
public:
	virtual ~ISerialPortRequest() = default;
	virtual std::string GetString(const char* key) = 0;
	virtual double GetNumber(const char* key) = 0;
	/// The request table with "error" set to true, written as message text under the name "msg".
	virtual std::string MakeErrorReply() = 0;
};

/// Performs the request's command on the port registry; replies run the
/// callback file in the main runtime state at once. Always returns 0; no
/// exception leaves it.
int ProcessSerialPortRequest(ISerialPortRequest& request);

/// The reply to "GetPortNames": msg={"name1","name2",} ("msg={}" when there is none).
std::string MakeSerialPortListText(const std::vector<std::string>& names);
}
