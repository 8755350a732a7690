#pragma once
// The runtime interface through which plug-ins and the script API create and
// find states and route activations.
namespace QEL
{
class IQELRuntimeState;

class IQELRuntime
{
public:
	virtual void Init() = 0;
	virtual void Run(bool toEnd = false) = 0;
	virtual void Cleanup() = 0;
	virtual void SetHostMainStatesInFrameMove(bool host) = 0;
	virtual IQELRuntimeState* CreateState(const char* name, int type) = 0;
	virtual IQELRuntimeState* GetState(const char* name) = 0;
	virtual IQELRuntimeState* CreateGetState(const char* name, int type) = 0;
	virtual bool DeleteState(IQELRuntimeState* state) = 0;
	virtual IQELRuntimeState* GetMainState() = 0;
	virtual bool AddToMainThread(IQELRuntimeState* state) = 0;
	virtual int Activate(IQELRuntimeState* caller, const char* address, const char* code, int length,
		int channel, int priority, int transport) = 0;

protected:
	~IQELRuntime() = default;
};
} // namespace QEL
