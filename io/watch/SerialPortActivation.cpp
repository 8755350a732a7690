/*
 * Dispatches a script's message by its "cmd" to the process-wide port registry, which keeps ports
 * between requests by the device path in "filename". Results reach the script only through its
 * callback file, since the return value is 0 in every case. An unknown command or an empty name
 * does nothing and sends no reply.
 */
#include "io/watch/SerialPortActivation.h"

#include "io/watch/ScriptBridge.h"
#include "io/watch/SerialPort.h"
#include "math/NumberCast.h"
#include "util/Logger.h"

#include <cmath>
#include <stdexcept>

namespace KelmEngine
{
std::string MakeSerialPortListText(const std::vector<std::string>& names)
{
	std::string text = "msg={";
	for (const std::string& name : names)
	{
		AppendQuotedMessageString(text, name.data(), name.size());
		text += ",";
	}
	text += "}";
	return text;
}

int ProcessSerialPortRequest(ISerialPortRequest& request)
{
	try
	{
		const std::string cmd = request.GetString("cmd");
		if (cmd == "open")
		{
			const std::string name = request.GetString("filename");
			if (name.empty())
				return 0;
			Serial& registry = Serial::GetSingleton();
			registry.RemoveSerialPort(name);
			auto* port = new SerialPort();
			// The registry owns the port before anything below can throw, so a bad rate or failed
			// open leaks nothing; the port then stays registered.
			registry.AddSerialPort(name, port);
			const double rate = std::trunc(request.GetNumber("baud_rate"));
			// Written as a negated range test so that NaN fails too; -0.5 was truncated to zero
			// and passes, taking the default of 115200.
			if (!(rate >= 0 && rate <= 4294967295.0))
				throw std::invalid_argument("baud_rate");
			const unsigned int baud = rate == 0 ? 115200u : KelmEngine::SaturatingCast<unsigned int>(rate);
			const std::string callback = request.GetString("callback");
			// Set before open, because reading runs on a background thread and early chunks would
			// miss the callback.
			if (!callback.empty())
				port->setCallback(callback);
			port->open(name, baud);
		}
		else if (cmd == "send")
		{
			const std::string name = request.GetString("filename");
			if (name.empty())
				return 0;
			const std::string data = request.GetString("data");
			if (data.empty())
				return 0;
			SerialPort* port = Serial::GetSingleton().GetSerialPort(name);
			if (port && port->isOpen())
				port->writeString(data);
		}
		else if (cmd == "close")
		{
			const std::string name = request.GetString("filename");
			if (!name.empty())
				Serial::GetSingleton().RemoveSerialPort(name);
		}
		else if (cmd == "GetPortNames")
		{
			const std::string callback = request.GetString("callback");
			if (!callback.empty())
				GetScriptMessageBridge()->ActivateInMainState(callback, MakeSerialPortListText(Serial::GetPortNames()));
		}
	}
	catch (const std::exception& e)
	{
		CLogger::GetSingleton().WriteFormated("warning: serial port command failed: %s\n", e.what());
		// Reading the field or running the callback can throw again; swallowing that keeps
		// exceptions from reaching the caller.
		try
		{
			const std::string callback = request.GetString("callback");
			if (!callback.empty())
				GetScriptMessageBridge()->ActivateInMainState(callback, request.MakeErrorReply());
		}
		catch (...)
		{
		}
	}
	return 0;
}
}
