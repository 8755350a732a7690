#include "qel/net/QELNetCommon.h"
#include "qel/net/QELUrlRequest.h"

#include "qel/runtime/IQELRuntimeState.h"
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
} // namespace

void QELNetLimits::SetPeerCap(int64_t total)
{
	Store(maxBufferedTotal, total);
	Store(maxBufferedPerPeer, total / 2);
	Store(reservedForSmallHosts, total / 8);
	Store(smallHostBytes, total / 16);
}

QELNetLimits& QELNetLimits::Get()
{
	static QELNetLimits s_limits;
	return s_limits;
}

// ---------------------------------------------------------------------------
// log bounds

bool QELRefusalLog::Allow(const std::string& host)
{
	const uint32_t now = QELNetTickCount();
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_windowStart == 0 || now - m_windowStart >= (uint32_t)WindowMs)
	{
		FlushLocked(host);
		m_windowStart = now;
		m_logged = 0;
		m_summed = false;
	}
	if (m_logged < QELNetLimits::Get().logLinesPerWindow)
	{
		++m_logged;
		// and within the bound of all outside sources together
		return KelmEngine::CLogger::AllowOutsideLine();
	}
	++m_unlogged;
	return false;
}

void QELRefusalLog::Gone(const std::string& host)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	// once a window: a stream of readers that each go does not write a
	// summary each (the sweep writes what comes after it)
	if (m_unlogged == 0 || m_summed)
		return;
	FlushLocked(host);
	m_summed = true;
}

bool QELRefusalLog::Sweep(const std::string& host, uint32_t now)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	if (m_windowStart != 0 && now - m_windowStart < (uint32_t)WindowMs)
		return false;
	FlushLocked(host);
	m_windowStart = 0;
	return true;
}

void QELRefusalLog::Flush(const std::string& host)
{
	std::lock_guard<std::mutex> lock(m_mutex);
	FlushLocked(host);
}

void QELRefusalLog::FlushLocked(const std::string& host)
{
	if (m_unlogged == 0)
		return;
	// a summary is a line from outside too: many hosts write many of them
	if (KelmEngine::CLogger::AllowOutsideLine())
		KelmEngine::CLogger::GetSingleton().WriteFormated(m_summary, (long long)m_unlogged, host.c_str());
	m_unlogged = 0;
}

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
