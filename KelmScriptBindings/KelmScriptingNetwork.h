#pragma once
// Network entries that the runtime's network surface does not cover: peer
// address tables of the dispatchers, the connection list and the machine's
// external address. The networking side registers its implementation with
// SetScriptNetworkPeers (through the application's start-up); until then
// the defaults below apply: no peers, no connections.
#include <cstdint>
#include <string>
#include <vector>

namespace KelmScripting
{
class IScriptNetworkPeers
{
public:
	virtual ~IScriptNetworkPeers() = default;

	/** Adds a TCP peer address under its nid; false when one of that nid is known. */
	virtual bool AddTCPAddress(const std::string& host, const std::string& port, const std::string& nid) { return false; }
	/** Adds a UDP peer address (IPv4 address and port in network byte order). */
	virtual bool AddUDPAddress(uint32_t address, uint16_t port, const std::string& nid) { return false; }
	/** Number of live TCP connections. */
	virtual int GetConnectionCount() { return 0; }
	/** The non-empty nids of the accepted connections, in the manager's order. */
	virtual std::vector<std::string> GetAcceptedNids() { return {}; }
	/** The first IPv4 address of the machine's own host name, or "". */
	virtual std::string GetExternalIP();
};

IScriptNetworkPeers& GetScriptNetworkPeers();
/** Registers the networking side's implementation (not owned; null restores the defaults). */
void SetScriptNetworkPeers(IScriptNetworkPeers* peers);

/** The older network namespace. */
class KelmNetwork
{
public:
	static bool IsNetworkLayerRunning() { return false; }
	static void SetNerveCenterAddress(const char* address);
	static void SetNerveReceptorAddress(const char* address);
	static void EnableNetwork(bool enable, const char* a, const char* b) {}
};
} // namespace KelmScripting
