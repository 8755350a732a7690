/*
 * Runs each serial port on an I/O context of its own with one background thread, and keeps a
 * registry of ports by name. open() posts the first read and starts the thread; each finished read
 * goes to the callback and, as message text, to the script file, then starts the next. write()
 * only queues bytes and posts, so the device is written on that thread. close() clears the open
 * flag, posts the closing of the device and joins, while a failure with the flag still set goes
 * through fault().
 */
#include "io/watch/SerialPort.h"

#include "io/watch/ScriptBridge.h"
#include "util/Logger.h"

#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/serial_port.hpp>
#include <boost/filesystem.hpp>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

namespace KelmEngine
{
class SerialPortImpl : public std::enable_shared_from_this<SerialPortImpl>
{
public:
	SerialPortImpl() : port(io) {}

	// Declared before the port, which is built on it and must be destroyed first.
	boost::asio::io_context io;
	boost::asio::serial_port port;
	std::thread backgroundThread;
	std::atomic<bool> open{false};
	bool error = false;
	mutable std::mutex errorMutex;
	std::vector<char> writeQueue;
	// The bytes in flight; non-null means a write is pending. Only handlers on the background
	// thread touch it, so it needs no lock, unlike the queue, which callers fill.
	std::shared_ptr<std::vector<char>> writeBuffer;
	size_t writeBufferSize = 0;
	std::mutex writeQueueMutex;
	char readBuffer[1024];
	std::mutex callbackMutex;
	SerialPort::ReadCallback_t callback;
	std::string callbackFile;
	std::string portName;

	void setErrorStatus(bool e)
	{
		std::lock_guard<std::mutex> g(errorMutex);
		error = e;
	}
	bool errorStatus() const
	{
		std::lock_guard<std::mutex> g(errorMutex);
		return error;
	}

	void doRead()
	{
		auto self = shared_from_this();
		port.async_read_some(boost::asio::buffer(readBuffer, sizeof(readBuffer)),
			[self](const boost::system::error_code& ec, size_t n) { self->readEnd(ec, n); });
	}

	void postToScript(const std::string& text)
	{
		std::string file;
		{
			std::lock_guard<std::mutex> g(callbackMutex);
			file = callbackFile;
		}
		if (!file.empty())
			GetScriptMessageBridge()->PostToMainState(file, text);
	}

	void readEnd(const boost::system::error_code& ec, size_t n)
	{
		if (ec)
		{
			// close() clears the flag before the device is closed, so the read it aborts ends
			// quietly here; an error with the flag still set is a failure of the device.
			if (open)
				fault();
			return;
		}
		// Copied so that the callback runs without the lock and may itself set or clear the
		// callback.
		SerialPort::ReadCallback_t cb;
		{
			std::lock_guard<std::mutex> g(callbackMutex);
			cb = callback;
		}
		if (cb)
			cb(readBuffer, n);
		// Port /dev/ttyS0 and the bytes OK give msg={filename="/dev/ttyS0",data="OK",}.
		std::string text = "msg={filename=";
		AppendQuotedMessageString(text, portName.data(), portName.size());
		text += ",data=";
		AppendQuotedMessageString(text, readBuffer, n);
		text += ",}";
		postToScript(text);
		doRead();
	}

	// A read or write failed while open: the device is closed, the port
	// reports itself closed and the script file learns of it.
	void fault()
	{
		doClose();
		setErrorStatus(true);
		// The handlers share one thread, so another operation aborted by the closing runs later,
		// finds the flag cleared and does not fault again.
		open = false;
		{
			std::lock_guard<std::mutex> g(writeQueueMutex);
			writeQueue.clear();
		}
		CLogger::GetSingleton().WriteFormated("warning: serial port %s failed and is closed\n", portName.c_str());
		std::string text = "msg={filename=";
		AppendQuotedMessageString(text, portName.data(), portName.size());
		text += ",error=true,}";
		postToScript(text);
	}

	void startWrite_locked()
	{
		writeBuffer = std::make_shared<std::vector<char>>(std::move(writeQueue));
		writeQueue.clear();
		writeBufferSize = writeBuffer->size();
		auto self = shared_from_this();
		auto buffer = writeBuffer;
		boost::asio::async_write(port, boost::asio::buffer(*buffer, writeBufferSize),
			[self, buffer](const boost::system::error_code& ec, size_t) { self->writeEnd(ec); });
	}

	void doWrite()
	{
		if (writeBuffer)
			return;
		std::lock_guard<std::mutex> g(writeQueueMutex);
		if (writeQueue.empty() || !open)
			return;
		startWrite_locked();
	}

	void writeEnd(const boost::system::error_code& ec)
	{
		if (ec)
		{
			writeBuffer.reset();
			writeBufferSize = 0;
			if (open)
				fault();
			return;
		}
		// Bytes queued during a write go out together: 5 and then 3 added while 10 are in flight
		// make one write of 8.
		std::lock_guard<std::mutex> g(writeQueueMutex);
		if (writeQueue.empty() || !open)
		{
			writeBuffer.reset();
			writeBufferSize = 0;
		}
		else
			startWrite_locked();
	}

	void doClose()
	{
		boost::system::error_code ec;
		// The error_code forms record a failure for close() to report instead of throwing on the
		// background thread.
		port.cancel(ec);
		if (ec)
			setErrorStatus(true);
		port.close(ec);
		if (ec)
			setErrorStatus(true);
	}

	void joinThread()
	{
		if (backgroundThread.joinable())
		{
			if (backgroundThread.get_id() == std::this_thread::get_id())
				backgroundThread.detach();
			else
				backgroundThread.join();
		}
		// A run() that ran out of work leaves the context stopped; without the restart, the run()
		// of the next open would return at once and no read would start.
		io.restart();
	}
};

SerialPort::SerialPort() : pimpl(std::make_shared<SerialPortImpl>()) {}

SerialPort::SerialPort(const std::string& devname, unsigned int baud_rate, boost::asio::serial_port_base::parity opt_parity,
	boost::asio::serial_port_base::character_size opt_csize, boost::asio::serial_port_base::flow_control opt_flow,
	boost::asio::serial_port_base::stop_bits opt_stop)
	: pimpl(std::make_shared<SerialPortImpl>())
{
	open(devname, baud_rate, opt_parity, opt_csize, opt_flow, opt_stop);
}

SerialPort::~SerialPort()
{
	try
	{
		close();
	}
	catch (...)
	{
	}
	clearReadCallback();
	// Covers an open() that threw after the device was opened, for instance on an option: the flag
	// was never set, so close() did not close the device.
	if (pimpl->port.is_open())
	{
		boost::system::error_code ec;
		pimpl->port.close(ec);
	}
}

void SerialPort::open(const std::string& devname, unsigned int baud_rate, boost::asio::serial_port_base::parity opt_parity,
	boost::asio::serial_port_base::character_size opt_csize, boost::asio::serial_port_base::flow_control opt_flow,
	boost::asio::serial_port_base::stop_bits opt_stop)
{
	if (isOpen())
		close();
	// A port that faulted still has its finished thread to collect.
	pimpl->joinThread();
	// Set first and cleared at the end, so an exception from the device or an option leaves the
	// port in error.
	pimpl->setErrorStatus(true);
	pimpl->portName = devname;
	pimpl->port.open(devname);
	pimpl->port.set_option(boost::asio::serial_port_base::baud_rate(baud_rate));
	pimpl->port.set_option(opt_parity);
	pimpl->port.set_option(opt_csize);
	pimpl->port.set_option(opt_flow);
	pimpl->port.set_option(opt_stop);
	pimpl->open = true;
	auto impl = pimpl;
	// Posted before the thread starts, so run() finds work; from then on the pending read keeps it
	// from returning until the device closes.
	boost::asio::post(impl->io, [impl] { impl->doRead(); });
	impl->backgroundThread = std::thread([impl] { impl->io.run(); });
	pimpl->setErrorStatus(false);
}

bool SerialPort::isOpen() const { return pimpl->open; }
bool SerialPort::errorStatus() const { return pimpl->errorStatus(); }

void SerialPort::close()
{
	if (!isOpen())
	{
		pimpl->joinThread();
		return;
	}
	pimpl->open = false;
	auto impl = pimpl;
	boost::asio::post(impl->io, [impl] { impl->doClose(); });
	impl->joinThread();
	// Thrown after the join, so the thread is already collected when the caller sees the error.
	if (errorStatus())
		throw boost::system::system_error(boost::system::error_code(), "Error while closing the device");
}

void SerialPort::write(const char* data, size_t size)
{
	if (!isOpen() || size == 0)
		return;
	{
		std::lock_guard<std::mutex> g(pimpl->writeQueueMutex);
		// The bytes are copied, so the caller's buffer may go as soon as write returns.
		pimpl->writeQueue.insert(pimpl->writeQueue.end(), data, data + size);
	}
	auto impl = pimpl;
	boost::asio::post(impl->io, [impl] { impl->doWrite(); });
}

void SerialPort::write(const std::vector<char>& data) { write(data.data(), data.size()); }
void SerialPort::writeString(const std::string& s) { write(s.data(), s.size()); }

void SerialPort::setReadCallback(const ReadCallback_t& callback)
{
	std::lock_guard<std::mutex> g(pimpl->callbackMutex);
	pimpl->callback = callback;
}

void SerialPort::clearReadCallback()
{
	std::lock_guard<std::mutex> g(pimpl->callbackMutex);
	pimpl->callback = nullptr;
}

void SerialPort::setCallback(const std::string& callbackFile)
{
	std::lock_guard<std::mutex> g(pimpl->callbackMutex);
	pimpl->callbackFile = callbackFile;
}

const std::string& SerialPort::GetPortName() const { return pimpl->portName; }

Serial& Serial::GetSingleton()
{
	static Serial s_registry;
	return s_registry;
}

Serial::~Serial()
{
	for (auto& entry : m_ports)
		delete entry.second;
	m_ports.clear();
}

std::vector<std::string> Serial::GetPortNames()
{
	// Serial devices are the tty class entries backed by a device; legacy
	// UART slots that report type 0 have no hardware behind them.
	std::vector<std::string> names;
	boost::system::error_code ec;
	boost::filesystem::directory_iterator it("/sys/class/tty", ec), end;
	for (; !ec && it != end; it.increment(ec))
	{
		const boost::filesystem::path entry = it->path();
		boost::system::error_code sec;
		if (!boost::filesystem::exists(entry / "device", sec))
			continue;
		std::ifstream typeFile((entry / "type").string());
		int type = -1;
		// An entry without a readable type file does not pass this test and is listed.
		if (typeFile && (typeFile >> type) && type == 0)
			continue;
		names.push_back("/dev/" + entry.filename().string());
	}
	std::sort(names.begin(), names.end());
	return names;
}

void Serial::AddSerialPort(const std::string& name, SerialPort* port)
{
	// The registry owns its ports: one already registered under the name is deleted here, which
	// ends the use of pointers GetSerialPort gave out for it.
	RemoveSerialPort(name);
	m_ports[name] = port;
}

void Serial::RemoveSerialPort(const std::string& name)
{
	auto it = m_ports.find(name);
	if (it == m_ports.end())
		return;
	delete it->second;
	m_ports.erase(it);
}

SerialPort* Serial::GetSerialPort(const std::string& name)
{
	auto it = m_ports.find(name);
	return it == m_ports.end() ? nullptr : it->second;
}
}
