#pragma once
// Where the runtime hands activations whose address carries a network id.
// The networking layer registers its dispatcher; without one such
// activations report that there is no connection (1).
namespace QEL
{
class QELFileName;

class IQELNetworkDispatcher
{
public:
	virtual ~IQELNetworkDispatcher() = default;
	/** transport non-zero: TCP; zero: UDP (broadcast for "*" ids). queueFlag 1
	 * asks for the front of the target queue. Returns the send result. */
	virtual int Activate(const QELFileName& address, const char* code, int length, int queueFlag, int transport) = 0;
};
} // namespace QEL
