#pragma once
// Serial ports: one device per port, read continuously on a background thread
// of its own; every chunk read goes to a native callback and to a script file
// of the main runtime state. Bytes to send are queued and written in order.

#include <boost/asio/serial_port_base.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
class SerialPortImpl;

class SerialPort
{
public:
	typedef std::function<void(const char*, size_t)> ReadCallback_t;

	SerialPort();
	/// Makes the port and opens it; the errors of open leave the constructor.
	SerialPort(const std::string& devname, unsigned int baud_rate,
		boost::asio::serial_port_base::parity opt_parity = boost::asio::serial_port_base::parity(boost::asio::serial_port_base::parity::none),
		boost::asio::serial_port_base::character_size opt_csize = boost::asio::serial_port_base::character_size(8),
		boost::asio::serial_port_base::flow_control opt_flow = boost::asio::serial_port_base::flow_control(boost::asio::serial_port_base::flow_control::none),
		boost::asio::serial_port_base::stop_bits opt_stop = boost::asio::serial_port_base::stop_bits(boost::asio::serial_port_base::stop_bits::one));
	virtual ~SerialPort();
	SerialPort(const SerialPort&) = delete;
	SerialPort& operator=(const SerialPort&) = delete;

	/// Opens the device with its line settings (closing what was open first).
	/// Throws boost::system::system_error ("open" or "set_option") on failure.
	void open(const std::string& devname, unsigned int baud_rate,
		boost::asio::serial_port_base::parity opt_parity = boost::asio::serial_port_base::parity(boost::asio::serial_port_base::parity::none),
		boost::asio::serial_port_base::character_size opt_csize = boost::asio::serial_port_base::character_size(8),
		boost::asio::serial_port_base::flow_control opt_flow = boost::asio::serial_port_base::flow_control(boost::asio::serial_port_base::flow_control::none),
		boost::asio::serial_port_base::stop_bits opt_stop = boost::asio::serial_port_base::stop_bits(boost::asio::serial_port_base::stop_bits::one));

	/// False once closed, and after a read or write fault.
	bool isOpen() const;
	bool errorStatus() const;
	/// Closes the device; throws "Error while closing the device" when closing failed.
	void close();

	/// Queue bytes for writing; never blocks on the device. Ignored while closed.
	void write(const char* data, size_t size);
	void write(const std::vector<char>& data);
	void writeString(const std::string& s);

	void setReadCallback(const ReadCallback_t& callback);
	void clearReadCallback();
	void setCallback(const ReadCallback_t& callback) { setReadCallback(callback); }
	void clearCallback() { clearReadCallback(); }
	/// The script file that receives each chunk read (and is told of a fault).
	void setCallback(const std::string& callbackFile);

	const std::string& GetPortName() const;

private:
	std::shared_ptr<SerialPortImpl> pimpl;
};

/// The process-wide registry of open ports by name.
class Serial
{
public:
	static Serial& GetSingleton();
	/// Serial devices of the machine (device paths under /dev).
	static std::vector<std::string> GetPortNames();

	/// Stores the port (owned) under the name, deleting one already there.
	void AddSerialPort(const std::string& name, SerialPort* port);
	void RemoveSerialPort(const std::string& name);
	SerialPort* GetSerialPort(const std::string& name);

	~Serial();

private:
	Serial() = default;
	std::map<std::string, SerialPort*> m_ports;
};
}
