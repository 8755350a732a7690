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

bool QELPeerShare::TryAdd(int64_t n)
{
	const QELNetLimits& limits = QELNetLimits::Get();
	if (m_held.fetch_add(n, std::memory_order_relaxed) + n > limits.maxBufferedPerPeer)
	{
		m_held.fetch_sub(n, std::memory_order_relaxed);
		return false;
	}
	int64_t total = s_bufferedTotal.load(std::memory_order_relaxed);
	do
	{
		if (total + n > limits.maxBufferedTotal)
		{
			m_held.fetch_sub(n, std::memory_order_relaxed);
			return false;
		}
	} while (!s_bufferedTotal.compare_exchange_weak(total, total + n, std::memory_order_relaxed));
	return true;
}

void QELPeerShare::Subtract(int64_t n)
{
	m_held.fetch_sub(n, std::memory_order_relaxed);
	s_bufferedTotal.fetch_sub(n, std::memory_order_relaxed);
}

int64_t QELPeerShare::Room() const
{
	const int64_t peer = QELNetLimits::Get().maxBufferedPerPeer - Held();
	return std::max<int64_t>(0, std::min(peer, QELNetBufferBudget::Free()));
}

void QELNetBufferBudget::ShareWith(QELNetBufferBudget& other)
{
	if (m_share == other.m_share)
		return;
	const int64_t held = m_held;
	Hold(0);
	m_share->Release();
	m_share = other.m_share;
	m_share->AddRef();
	Hold(held);
}

bool QELNetBufferBudget::Hold(int64_t n)
{
	if (n < 0)
		n = 0;
	const int64_t delta = n - m_held;
	if (delta > 0)
	{
		if (!m_share->TryAdd(delta))
			return false;
	}
	else if (delta < 0)
		m_share->Subtract(-delta);
	m_held = n;
	return true;
}

void QELNetBufferBudget::HandOver(QELMessage& msg, int64_t bytes)
{
	bytes = std::min(bytes, m_held);
	if (bytes <= 0)
		return;
	m_held -= bytes;
	m_share->AddRef();
	msg.SetHeld(m_share, bytes);
}

bool QELNetBufferBudget::HoldFor(QELMessage& msg, int64_t bytes)
{
	if (bytes <= 0)
		return true;
	if (!m_share->TryAdd(bytes))
		return false;
	m_share->AddRef();
	msg.SetHeld(m_share, bytes);
	return true;
}

bool QELNetBufferBudget::HoldGrowth(std::size_t size, std::size_t capacity, std::size_t n)
{
	const std::size_t need = size + n;
	return Hold((int64_t)(need <= capacity ? capacity : std::max(need, 2 * capacity)));
}

int64_t QELNetBufferBudget::Free() { return QELNetLimits::Get().maxBufferedTotal - TotalHeld(); }

int64_t QELNetBufferBudget::TotalHeld() { return s_bufferedTotal.load(std::memory_order_relaxed); }

bool QELRefusalLog::Refused(const std::string& nid)
{
	const uint32_t now = QELNetTickCount();
	if (m_windowStart == 0 || now - m_windowStart >= (uint32_t)WindowMs)
	{
		Flush(nid);
		m_windowStart = now;
		m_logged = 0;
	}
	if (m_logged < LinesPerWindow)
	{
		++m_logged;
		return true;
	}
	++m_unlogged;
	return false;
}

void QELRefusalLog::Flush(const std::string& nid)
{
	if (m_unlogged == 0)
		return;
	KelmEngine::CLogger::GetSingleton().WriteFormated("warning: %lld messages refused from %s were not logged one by one\n",
		(long long)m_unlogged, nid.c_str());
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
