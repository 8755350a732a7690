/*
 * Holds the pointer to the application's services and supplies working defaults for random numbers
 * and the tick count while none is set.
 */
#include "KelmScriptBindings/KelmScriptingGlobalServices.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace KelmScripting
{
namespace
{
std::atomic<IScriptAppServices*> g_services{nullptr};
} // namespace

int IScriptAppServices::Rand()
{
	static std::mutex s_mutex;
	static uint32_t s_state = (uint32_t)std::chrono::system_clock::now().time_since_epoch().count();
	std::lock_guard<std::mutex> lock(s_mutex);
	// The unsigned product wraps modulo 2^32, as the generator needs; bits 16 to 30 of the state
	// become the result.
	s_state = s_state * 214013u + 2531011u;
	return (int)((s_state >> 16) & 0x7FFF);
}

uint32_t IScriptAppServices::GetTickCount()
{
	static const auto s_start = std::chrono::steady_clock::now();
	return (uint32_t)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - s_start).count();
}

IScriptAppServices& GetScriptAppServices()
{
	static IScriptAppServices s_default;
	IScriptAppServices* services = g_services.load();
	return services ? *services : s_default;
}

void SetScriptAppServices(IScriptAppServices* services) { g_services.store(services); }
} // namespace KelmScripting
