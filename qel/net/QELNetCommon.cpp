#include "qel/net/QELNetCommon.h"
#include "qel/net/QELUrlRequest.h"

#include <atomic>

#include "qel/runtime/QELHelper.h"
#include "util/Logger.h"

#include <algorithm>
#include <atomic>
#include <chrono>

namespace QEL
{
namespace
{
std::atomic<int> s_logLevel{1};
std::atomic<IQELNetworkEventSink*> s_eventSink{nullptr};
std::atomic<int64_t> s_bufferedTotal{0};
} // namespace

QELNetLimits& QELNetLimits::Get()
{
	static QELNetLimits s_limits;
	return s_limits;
}

bool QELNetBufferBudget::Hold(int64_t n)
{
	if (n < 0)
		n = 0;
	const int64_t delta = n - m_held;
	if (delta > 0)
	{
		const int64_t cap = QELNetLimits::Get().maxBufferedTotal;
		int64_t total = s_bufferedTotal.load(std::memory_order_relaxed);
		do
		{
			if (total + delta > cap)
				return false;
		} while (!s_bufferedTotal.compare_exchange_weak(total, total + delta, std::memory_order_relaxed));
	}
	else if (delta < 0)
		s_bufferedTotal.fetch_add(delta, std::memory_order_relaxed);
	m_held = n;
	return true;
}

bool QELNetBufferBudget::HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n)
{
	const std::size_t need = size + n;
	return Hold((int64_t)(need <= capacity ? capacity : std::max(need, 2 * capacity)));
}

int64_t QELNetBufferBudget::Free() { return QELNetLimits::Get().maxBufferedTotal - TotalHeld(); }

int64_t QELNetBufferBudget::TotalHeld() { return s_bufferedTotal.load(std::memory_order_relaxed); }

uint32_t QELNetTickCount()
{
	using namespace std::chrono;
	static const steady_clock::time_point s_start = steady_clock::now();
	// start at 1 so that 0 keeps meaning "never active"
	return (uint32_t)duration_cast<milliseconds>(steady_clock::now() - s_start).count() + 1;
}

int QELNetLogLevel() { return s_logLevel.load(std::memory_order_relaxed); }
void SetQELNetLogLevel(int level) { s_logLevel.store(level, std::memory_order_relaxed); }

void SetQELNetworkEventSink(IQELNetworkEventSink* sink) { s_eventSink.store(sink); }
IQELNetworkEventSink* GetQELNetworkEventSink() { return s_eventSink.load(); }

bool PostQELNetworkEvent(int code, const char* nid, const char* text)
{
	std::string s = "msg={code=";
	QELHelper::AppendNumber(s, (double)code);
	s += ",";
	if (nid && nid[0])
	{
		s += "nid=";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), nid, -1);
		s += ",";
	}
	if (text && text[0])
	{
		s += "msg=";
		QELHelper::EncodeStringInQuotation(s, (int)s.size(), text, -1);
		s += ",";
	}
	s += "};";
	IQELNetworkEventSink* sink = GetQELNetworkEventSink();
	return sink ? sink->PostNetworkEvent(s) : false;
}

std::string QELRedactUrl(const std::string& url)
{
	const std::size_t scheme = url.find("://");
	if (scheme == std::string::npos)
		return url;
	const std::size_t hostStart = scheme + 3;
	std::size_t hostEnd = url.find_first_of("/?#", hostStart);
	if (hostEnd == std::string::npos)
		hostEnd = url.size();
	const std::size_t at = url.rfind('@', hostEnd);
	if (at == std::string::npos || at < hostStart)
		return url;
	return url.substr(0, hostStart) + "***" + url.substr(at);
}

void QELLogUnsupportedVersion(const std::string& nid)
{
	if (QELNetLogLevel() > 0)
		KelmEngine::CLogger::GetSingleton().WriteFormated("QEL protocol version is not supported. nid %s \n", nid.c_str());
}

void QELLogDispatchFailure(int result, const std::string& nid, const std::string& stateName)
{
	if (QELNetLogLevel() <= 0)
		return;
	KelmEngine::CLogger& log = KelmEngine::CLogger::GetSingleton();
	if (result == 5)
		log.WriteFormated("QEL dispatcher error because incoming nid:%s QEL_RuntimeState_NotExist\n", nid.c_str());
	else if (result == 3)
		log.WriteFormated("QEL dispatcher error because QEL_QueueIsFull incoming msg from nid:%s to thread %s\n", nid.c_str(), stateName.c_str());
	else
		log.WriteFormated("QEL dispatcher error because incoming nid:%s QELReturnCode %d.\n", nid.c_str(), result);
}
} // namespace QEL

namespace QEL
{
namespace
{
std::atomic<IQELUrlRequestSink*> s_urlRequestSink{nullptr};
}
void SetQELUrlRequestSink(IQELUrlRequestSink* sink) { s_urlRequestSink.store(sink); }
IQELUrlRequestSink* GetQELUrlRequestSink() { return s_urlRequestSink.load(); }
} // namespace QEL
