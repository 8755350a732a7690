// The runtime's network surface: settings forwarded to the networking layer,
// the network entry points, the channel table, HTTP requests and downloads,
// and the runtime's reflected fields.
#include "qel/runtime/QELRuntime.h"
#include "qel/net/QELNetCommon.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "qel/runtime/IQELNetworkServices.h"
#include "qel/runtime/QELCodec.h"
#include "util/Logger.h"

#include <cstring>

using KelmEngine::CLogger;

namespace QEL
{
namespace
{
/** The text a getter of the runtime's fields returns: one per calling thread, valid
 * until that thread reads the next one (the fields are read from several threads). */
const char* KeepFieldText(std::string text)
{
	// All text getters of the runtime share this one string per thread. A caller that reads
	// GetHostIP and then GetHostPort must copy the first text before the second call, because the
	// second assignment replaces what the first pointer refers to.
	thread_local std::string s_text;
	s_text = std::move(text);
	return s_text.c_str();
}

/** The servers' construction defaults, used while no networking layer is registered. */
int DefaultSetting(int which)
{
	// Settings with no case here start at 0, which means off for the flags: keep-alive, no-delay,
	// the compression switches and the two "server started" states. A new setting that needs
	// another start value must get a case of its own.
	switch (which)
	{
	case QELNet_IdleTimeout: return 1;
	// In milliseconds: 120000 is two minutes, the same as for UDP below.
	case QELNet_IdleTimeoutPeriod: return 120000;
	// In bytes: 204800 is 200 * 1024, so 200 KiB.
	case QELNet_CompressionThreshold: return 204800;
	case QELNet_CompressionLevel: return -1;
	case QELNet_MaxPendingConnections: return 1000;
	case QELNet_EnableAnsiMode: return 1;
	case QELNet_UDPIdleTimeout: return 1;
	case QELNet_UDPIdleTimeoutPeriod: return 120000;
	case QELNet_UDPCompressionThreshold: return 204800;
	case QELNet_UDPCompressionLevel: return -1;
	case QELNet_UDPHostPort: return 8099;
	case QELNet_MaxConnectionsPerHost: return 64;
	case QELNet_MaxOutgoingBytes: return 8 * 1024 * 1024;
	case QELNet_UDPMaxBufferedBytes: return 8 * 1024 * 1024;
	case QELNet_UDPMessageTimeout: return 5000;
	case QELNet_MaxPeerBufferedBytes: return 256 * 1024 * 1024;
	case QELNet_MaxPageBufferedBytes: return 256 * 1024 * 1024;
	case QELNet_MaxHttpResponseBytes: return 256 * 1024 * 1024;
	case QELNet_MaxHttpResponseTotal: return 256 * 1024 * 1024;
	// 1 GiB is 1073741824 and still fits a 32-bit int, whose maximum is 2147483647. Doubling this
	// default would overflow, since settings are plain ints throughout.
	case QELNet_MaxDownloadBytes: return 1024 * 1024 * 1024;
	default: return 0;
	}
}

/** Runtime-side view of one setting: the networking layer's when registered, else the local copy. */
struct Settings
{
	// Reads the networking layer's value while one is registered and the runtime's own copy
	// otherwise, so the answer for a setting can change at the moment a layer is registered or
	// removed.
	static int Get(CQELRuntime* rt, std::atomic<int>* local, QELNetSetting which)
	{
		// The pointer is fetched once and then used, so the test and the call see the same layer
		// even if another thread changes the registration in between.
		if (IQELNetworkServices* net = rt->GetNetworkServices())
			return net->GetSetting(which);
		// Relaxed order is enough because each setting is a separate number. No other data is
		// published through it, so a reader must not infer from one setting that another has been
		// written.
		return local[which].load(std::memory_order_relaxed);
	}
	// Writes the local copy first and then forwards the value. The local copy therefore holds the
	// last value set through the runtime, and getters fall back to it when no layer is registered.
	static void Set(CQELRuntime* rt, std::atomic<int>* local, QELNetSetting which, int value)
	{
		local[which].store(value, std::memory_order_relaxed);
		if (IQELNetworkServices* net = rt->GetNetworkServices())
			net->SetSetting(which, value);
	}
};
} // namespace

// Fills the local copies by index, which relies on the QELNetSetting values running from 0 up to
// QELNet_SettingCount without gaps. Calling it again puts the local copies back to their defaults
// and leaves a registered layer's values alone.
void CQELRuntime::InitNetworkSettings()
{
	for (int i = 0; i < QELNet_SettingCount; ++i)
		m_localSettings[i].store(DefaultSetting(i), std::memory_order_relaxed);
}

// Keeps a plain pointer and takes no ownership: the layer must stay alive while any thread may
// still be calling through it. Passing null sends the getters back to the local copies. Nothing is
// copied between the two sides here.
void CQELRuntime::SetNetworkServices(IQELNetworkServices* services) { m_netServices.store(services); }

// Needs this and m_localSettings, so it works in non-static members only. The static functions
// below go through GetInstance() instead.
#define QEL_GET(which) Settings::Get(this, m_localSettings, which)
// The cast turns a bool into 0 or 1, the form in which the flag getters read it back with "!= 0".
#define QEL_SET(which, value) Settings::Set(this, m_localSettings, which, (int)(value))

// The two directions are separate settings, so compression can be on for what is sent and off for
// what is received. UDP has its own switch in SetUDPUseCompression.
void CQELRuntime::SetUseCompression(bool incoming, bool outgoing)
{
	QEL_SET(QELNet_UseCompressionIncoming, incoming);
	QEL_SET(QELNet_UseCompressionOutgoing, outgoing);
}

// Changes the codec directly and bypasses the settings table, so it works the same with or without
// a networking layer. Key and mode are independent: a null key keeps the present key, and mode 0
// keeps the present encoding.
void CQELRuntime::SetCompressionKey(const char* key, int length, int mode)
{
	if (key != nullptr)
		QELCodec::SetGenericKey(key, length);
	// Mode 1 turns the plain text encoding on and any other non-zero mode turns it off. With a
	// null key and mode 2, for instance, the key stays and plain text goes off.
	if (mode != 0)
		QELCodec::UsePlainTextEncoding(mode == 1);
}

// The accessors from here on each map to one setting and hand the number on as given. None of the
// setters clamps or checks a range, so a getter returns whatever was last stored.
void CQELRuntime::SetCompressionLevel(int level) { QEL_SET(QELNet_CompressionLevel, level); }
int CQELRuntime::GetCompressionLevel() { return QEL_GET(QELNet_CompressionLevel); }
void CQELRuntime::SetCompressionThreshold(int bytes) { QEL_SET(QELNet_CompressionThreshold, bytes); }
int CQELRuntime::GetCompressionThreshold() { return QEL_GET(QELNet_CompressionThreshold); }
void CQELRuntime::SetTCPKeepAlive(bool on) { QEL_SET(QELNet_TCPKeepAlive, on); }
bool CQELRuntime::IsTCPKeepAliveEnabled() { return QEL_GET(QELNet_TCPKeepAlive) != 0; }
void CQELRuntime::SetKeepAlive(bool on) { QEL_SET(QELNet_KeepAlive, on); }
bool CQELRuntime::IsKeepAliveEnabled() { return QEL_GET(QELNet_KeepAlive) != 0; }
void CQELRuntime::EnableIdleTimeout(bool on) { QEL_SET(QELNet_IdleTimeout, on); }
bool CQELRuntime::IsIdleTimeoutEnabled() { return QEL_GET(QELNet_IdleTimeout) != 0; }
void CQELRuntime::SetIdleTimeoutPeriod(int ms) { QEL_SET(QELNet_IdleTimeoutPeriod, ms); }
int CQELRuntime::GetIdleTimeoutPeriod() { return QEL_GET(QELNet_IdleTimeoutPeriod); }
void CQELRuntime::EnableAnsiMode(bool on) { QEL_SET(QELNet_EnableAnsiMode, on); }
bool CQELRuntime::IsAnsiMode() { return QEL_GET(QELNet_EnableAnsiMode) != 0; }
int CQELRuntime::GetMaxPendingConnections() { return QEL_GET(QELNet_MaxPendingConnections); }
void CQELRuntime::SetMaxPendingConnections(int n) { QEL_SET(QELNet_MaxPendingConnections, n); }
int CQELRuntime::GetMaxConnectionsPerHost() { return QEL_GET(QELNet_MaxConnectionsPerHost); }
void CQELRuntime::SetMaxConnectionsPerHost(int n) { QEL_SET(QELNet_MaxConnectionsPerHost, n); }
int CQELRuntime::GetMaxOutgoingBytes() { return QEL_GET(QELNet_MaxOutgoingBytes); }
void CQELRuntime::SetMaxOutgoingBytes(int bytes) { QEL_SET(QELNet_MaxOutgoingBytes, bytes); }
int CQELRuntime::GetUDPMaxBufferedBytes() { return QEL_GET(QELNet_UDPMaxBufferedBytes); }
void CQELRuntime::SetUDPMaxBufferedBytes(int bytes) { QEL_SET(QELNet_UDPMaxBufferedBytes, bytes); }
int CQELRuntime::GetUDPMessageTimeout() { return QEL_GET(QELNet_UDPMessageTimeout); }
// Generic access by number, used by the reflected bounds further down. The number must be a
// QELNetSetting value below QELNet_SettingCount, because without a layer it is the index into
// m_localSettings.
int CQELRuntime::GetNetworkBound(int which) { return QEL_GET((QELNetSetting)which); }
void CQELRuntime::SetNetworkBound(int which, int value) { QEL_SET((QELNetSetting)which, value); }
void CQELRuntime::SetUDPMessageTimeout(int ms) { QEL_SET(QELNet_UDPMessageTimeout, ms); }
// A state reported by the networking layer rather than an option, so it has no setter here. With
// no layer the local default 0 makes it false.
bool CQELRuntime::IsServerStarted() { return QEL_GET(QELNet_IsServerStarted) != 0; }
void CQELRuntime::SetTCPNoDelay(bool on) { QEL_SET(QELNet_TCPNoDelay, on); }
bool CQELRuntime::IsTCPNoDelay() { return QEL_GET(QELNet_TCPNoDelay) != 0; }
void CQELRuntime::SetUDPUseCompression(bool on) { QEL_SET(QELNet_UDPUseCompression, on); }
void CQELRuntime::SetUDPCompressionLevel(int level) { QEL_SET(QELNet_UDPCompressionLevel, level); }
int CQELRuntime::GetUDPCompressionLevel() { return QEL_GET(QELNet_UDPCompressionLevel); }
void CQELRuntime::SetUDPCompressionThreshold(int bytes) { QEL_SET(QELNet_UDPCompressionThreshold, bytes); }
int CQELRuntime::GetUDPCompressionThreshold() { return QEL_GET(QELNet_UDPCompressionThreshold); }
void CQELRuntime::EnableUDPIdleTimeout(bool on) { QEL_SET(QELNet_UDPIdleTimeout, on); }
bool CQELRuntime::IsUDPIdleTimeoutEnabled() { return QEL_GET(QELNet_UDPIdleTimeout) != 0; }
void CQELRuntime::SetUDPIdleTimeoutPeriod(int ms) { QEL_SET(QELNet_UDPIdleTimeoutPeriod, ms); }
int CQELRuntime::GetUDPIdleTimeoutPeriod() { return QEL_GET(QELNet_UDPIdleTimeoutPeriod); }
// The mask keeps the result within 0 to 65535. The default 8099 passes unchanged, while a stored
// -1 would read as 65535.
int CQELRuntime::GetUDPHostPort() { return QEL_GET(QELNet_UDPHostPort) & 0xFFFF; }
bool CQELRuntime::IsUDPServerStarted() { return QEL_GET(QELNet_IsUDPServerStarted) != 0; }

// Without a networking layer the loopback address is reported, so a reader of the field gets a
// usable text and not a null pointer. The result lives in the per-thread text and must be copied
// if kept.
const char* CQELRuntime::GetHostIP()
{
	IQELNetworkServices* net = GetNetworkServices();
	return KeepFieldText(net ? net->GetText(QELNet_HostIP) : "127.0.0.1");
}

// The TCP port is text here and in QEL_StartNetServer, unlike the UDP port, which is a number.
const char* CQELRuntime::GetHostPort()
{
	IQELNetworkServices* net = GetNetworkServices();
	return KeepFieldText(net ? net->GetText(QELNet_HostPort) : "60001");
}

// Empty text stands for "no networking layer"; unlike GetHostIP there is no loopback fallback.
const char* CQELRuntime::GetUDPHostIP()
{
	IQELNetworkServices* net = GetNetworkServices();
	return KeepFieldText(net ? net->GetText(QELNet_UDPHostIP) : "");
}

// Static, so it finds the layer through the runtime's instance. Its reflected field ignores the
// object it is read from for the same reason.
const char* CQELRuntime::GetExternalIPList()
{
	IQELNetworkServices* net = GetInstance()->GetNetworkServices();
	return KeepFieldText(net ? net->GetText(QELNet_ExternalIPList) : "");
}

const char* CQELRuntime::GetBroadcastAddressList()
{
	IQELNetworkServices* net = GetInstance()->GetNetworkServices();
	return KeepFieldText(net ? net->GetText(QELNet_BroadcastAddressList) : "");
}

// ---------------------------------------------------------------------------
// network entry points

void CQELRuntime::QEL_StartNetServer(const char* host, const char* port)
{
	// Without a networking layer the call does nothing and reports nothing. The same holds for the
	// other start, stop and public file calls in this group, so a caller who must know can ask
	// IsServerStarted afterwards.
	if (IQELNetworkServices* net = GetNetworkServices())
		net->StartServer(host, port);
}

void CQELRuntime::QEL_StopNetServer()
{
	if (IQELNetworkServices* net = GetNetworkServices())
		net->StopServer();
}

void CQELRuntime::QEL_StartNetUDPServer(const char* host, unsigned short port)
{
	// The port is already an unsigned short here. The reflected EnableUDPServer field narrows its
	// int before it calls this.
	if (IQELNetworkServices* net = GetNetworkServices())
		net->StartUDPServer(host, port);
}

void CQELRuntime::QEL_StopNetUDPServer()
{
	if (IQELNetworkServices* net = GetNetworkServices())
		net->StopUDPServer();
}

// Returns what the networking layer reports, or -1 when the request can't be made: UDP asked for,
// a null host or port, or no layer registered. Callers can't tell these cases apart by the result.
int CQELRuntime::QEL_Ping(const char* host, const char* port, int waitTimeMs, bool tcp)
{
	if (!tcp)
		return -1; // there is no ping over UDP
	if (host == nullptr || port == nullptr)
		return -1;
	IQELNetworkServices* net = GetInstance()->GetNetworkServices();
	return net ? net->Ping(host, port, waitTimeMs) : -1;
}

void CQELRuntime::QEL_AddPublicFile(const std::string& fileName, int id)
{
	if (IQELNetworkServices* net = GetNetworkServices())
		net->AddPublicFile(fileName, id);
}

void CQELRuntime::QEL_ClearPublicFiles()
{
	if (IQELNetworkServices* net = GetNetworkServices())
		net->ClearPublicFiles();
}

// A null nid and a missing layer both give an empty string, so the layer is not called with a null
// nid.
std::string CQELRuntime::QEL_GetIP(const char* nid)
{
	IQELNetworkServices* net = GetInstance()->GetNetworkServices();
	return net && nid ? net->GetRemoteIP(nid) : std::string();
}

// Copies the address into the caller's buffer, which must have room for 256 bytes, the terminator
// included. When there is no layer or nid is null, the buffer receives an empty string.
void CQELRuntime::GetIP(const char* nid, char* buffer)
{
	if (buffer == nullptr)
		return;
	IQELNetworkServices* net = GetNetworkServices();
	const std::string ip = net && nid ? net->GetRemoteIP(nid) : std::string();
	// A text of 255 characters plus its terminator fills the 256 bytes exactly. A longer one is
	// not cut but skipped, and the buffer keeps its earlier content, so callers should initialise
	// it.
	if (ip.size() < 256)
		std::memcpy(buffer, ip.c_str(), ip.size() + 1);
}

void CQELRuntime::QEL_accept(const char* tid, const char* nid)
{
	// Only tid is required. A null nid is passed on to the layer as it is, in contrast to
	// QEL_reject and QEL_SetProtocol, which do nothing without one.
	IQELNetworkServices* net = GetNetworkServices();
	if (net && tid)
		net->Accept(tid, nid);
}

void CQELRuntime::QEL_reject(const char* nid, int reason)
{
	IQELNetworkServices* net = GetNetworkServices();
	if (net && nid)
		net->Reject(nid, reason);
}

void CQELRuntime::QEL_SetProtocol(const char* nid, int protocol)
{
	IQELNetworkServices* net = GetNetworkServices();
	if (net && nid)
		net->SetProtocol(nid, protocol);
}

// ---------------------------------------------------------------------------
// HTTP requests and downloads

namespace
{
// Shared by the two request calls that need the networking layer, so a missing layer gives the
// same line in the log whichever was used.
void LogNoWebClient()
{
	CLogger::GetSingleton().WriteFormated("error: unable to load web service plug-in. .Net framework must be installed in order to use web service plug-in.\r\n");
}
} // namespace

// Hands the request to the named pool of the networking layer and returns 1 if it was taken. A
// result of 0 means that it was refused or that no layer is registered; only the second case is
// logged here.
int CQELRuntime::AppendURLRequest(CURLRequestTask* task, const char* poolName)
{
	IQELNetworkServices* net = GetNetworkServices();
	if (net == nullptr)
	{
		LogNoWebClient();
		return 0;
	}
	return net->AppendURLRequest(task, poolName) ? 1 : 0;
}

// Follows the result convention of AppendURLRequest: 1 when the layer made the change, 0 when it
// refused or is missing.
int CQELRuntime::ChangeRequestPoolSize(const char* poolName, int size)
{
	IQELNetworkServices* net = GetNetworkServices();
	if (net == nullptr)
	{
		LogNoWebClient();
		return 0;
	}
	return net->ChangeRequestPoolSize(poolName, size) ? 1 : 0;
}

// Starts a download and returns at once with no result. The fourth parameter is accepted and
// ignored, so callers that pass one keep working.
void CQELRuntime::AsyncDownload(const char* url, const char* saveToFile, const char* callback, const char*)
{
	if (url == nullptr)
		return;
	// a URL may carry credentials: logged redacted
	const std::string shown = QELRedactUrl(url);
	// Written before the attempt, so a failed start shows as a Started line followed by a Failed
	// line for the same redacted URL.
	CLogger::GetSingleton().WriteFormated("QEL.AsyncDownload Started:%s\n", shown.c_str());
	IQELNetworkServices* net = GetNetworkServices();
	// The order of the test matters: a null layer must be caught before the call through it. A
	// missing layer and a refused download end in the same log line, which is the one sign of
	// failure the caller gets from here.
	if (net == nullptr || !net->AsyncDownload(url, saveToFile, callback))
		CLogger::GetSingleton().WriteFormated("QEL.AsyncDownload Failed:%s\n", shown.c_str());
}

// Kept so that existing calls still link and run. It logs and does nothing else: a download
// started by AsyncDownload goes on.
void CQELRuntime::CancelDownload(const char*)
{
	CLogger::GetSingleton().WriteFormated("obsoleted call to QEL.CancelDownload: we used UrlLoader now\n");
}

// Transfers nothing and returns 1 whatever the arguments, so the result says nothing about a file
// having arrived. AsyncDownload is the working way.
int CQELRuntime::Download(const char*, const char*, const char*, const char*)
{
	CLogger::GetSingleton().WriteFormated("obsoleted call to QEL.lDownload: we used UrlLoader now\n");
	return 1;
}

// ---------------------------------------------------------------------------
// channels

void CQELRuntime::QEL_SetChannelProperty(int index, int priority, int transport)
{
	// The table can be read and written from several threads, so each access holds the mutex. An
	// index outside the table is ignored, which also covers a table that
	// QEL_ResetChannelProperties hasn't filled yet.
	std::lock_guard<std::mutex> lock(m_channelMutex);
	if (index >= 0 && index < (int)m_channels.size())
		m_channels[index] = {priority, transport};
}

void CQELRuntime::QEL_GetChannelProperty(int index, int* priority, int* transport)
{
	// For an index outside the table both outputs stay untouched, so the caller should set them
	// beforehand. Either pointer may be null when only the other value is wanted. Both values are
	// read under one lock and therefore belong together.
	std::lock_guard<std::mutex> lock(m_channelMutex);
	if (index < 0 || index >= (int)m_channels.size())
		return;
	if (priority)
		*priority = m_channels[index].first;
	if (transport)
		*transport = m_channels[index].second;
}

void CQELRuntime::QEL_ResetChannelProperties()
{
	std::lock_guard<std::mutex> lock(m_channelMutex);
	m_channels.resize(16, {2, 3});
	// Each pair is {priority, transport}, in the argument order of QEL_SetChannelProperty. Channel
	// 1 thus gets priority 2 with transport 1, and channel 3 gets priority 1 with transport 3.
	m_channels[0] = {2, 3};
	m_channels[1] = {2, 1};
	m_channels[3] = {1, 3};
	m_channels[14] = {2, 2};
	m_channels[15] = {2, 4};
}

// ---------------------------------------------------------------------------
// reflection

#define QEL_RT(obj) static_cast<CQELRuntime*>(obj)
// Short name for the object type that the field callbacks receive. QEL_RT casts it down without a
// check, so these callbacks may be installed on the runtime's class alone.
typedef KelmEngine::IAttributeFields AF;

namespace
{
// Makes one plain function per setting. The callbacks receive just the object and the value, so
// the setting has to be fixed at compile time as a template argument.
template <QELNetSetting Which>
int SetBound_s(AF* o, int v)
{
	QEL_RT(o)->SetNetworkBound(Which, v);
	return 0;
}
// Counterpart of SetBound_s. As with the other field callbacks here, the value goes out through
// the pointer and the returned 0 is a status.
template <QELNetSetting Which>
int GetBound_s(AF* o, int* p)
{
	*p = QEL_RT(o)->GetNetworkBound(Which);
	return 0;
}
} // namespace

// Registers the runtime's fields by name with a setter and a getter each, in that order. A null
// setter makes a field read-only and a null getter makes it write-only. The lambdas must stay
// without captures, since one with captures doesn't convert to a function pointer.
int CQELRuntime::InstallFields(KelmEngine::CAttributeClass* pClass, bool bOverride)
{
	using namespace KelmEngine;
	// The base class adds its fields first, so that with bOverride the entries below can replace
	// one of the same name.
	IAttributeFields::InstallFields(pClass, bOverride);
	pClass->AddField("TCPKeepAlive", FieldType_Bool, [](AF* o, bool v) { QEL_RT(o)->SetTCPKeepAlive(v); return 0; },
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsTCPKeepAliveEnabled(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("KeepAlive", FieldType_Bool, [](AF* o, bool v) { QEL_RT(o)->SetKeepAlive(v); return 0; },
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsKeepAliveEnabled(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("TCPNoDelay", FieldType_Bool, [](AF* o, bool v) { QEL_RT(o)->SetTCPNoDelay(v); return 0; },
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsTCPNoDelay(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("IdleTimeout", FieldType_Bool, [](AF* o, bool v) { QEL_RT(o)->EnableIdleTimeout(v); return 0; },
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsIdleTimeoutEnabled(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("IdleTimeoutPeriod", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetIdleTimeoutPeriod(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetIdleTimeoutPeriod(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("CompressionThreshold", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetCompressionThreshold(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetCompressionThreshold(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("CompressionLevel", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetCompressionLevel(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetCompressionLevel(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("MaxPendingConnections", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetMaxPendingConnections(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetMaxPendingConnections(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("MaxConnectionsPerHost", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetMaxConnectionsPerHost(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetMaxConnectionsPerHost(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("MaxOutgoingBytes", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetMaxOutgoingBytes(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetMaxOutgoingBytes(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("LogLevel", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetLogLevel(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetLogLevel(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("EnableAnsiMode", FieldType_Bool, [](AF* o, bool v) { QEL_RT(o)->EnableAnsiMode(v); return 0; },
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsAnsiMode(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("IsServerStarted", FieldType_Bool, nullptr,
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsServerStarted(); return 0; }, nullptr, nullptr, bOverride);
	// The pointer handed out belongs to the per-thread text of KeepFieldText and lasts until this
	// thread reads another of the runtime's text fields.
	pClass->AddField("HostIP", FieldType_String, nullptr,
		[](AF* o, const char** p) { *p = QEL_RT(o)->GetHostIP(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("HostPort", FieldType_String, nullptr,
		[](AF* o, const char** p) { *p = QEL_RT(o)->GetHostPort(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UDPIdleTimeout", FieldType_Bool, [](AF* o, bool v) { QEL_RT(o)->EnableUDPIdleTimeout(v); return 0; },
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsUDPIdleTimeoutEnabled(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UDPIdleTimeoutPeriod", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetUDPIdleTimeoutPeriod(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetUDPIdleTimeoutPeriod(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UDPCompressionThreshold", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetUDPCompressionThreshold(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetUDPCompressionThreshold(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UDPCompressionLevel", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetUDPCompressionLevel(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetUDPCompressionLevel(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("IsUDPServerStarted", FieldType_Bool, nullptr,
		[](AF* o, bool* p) { *p = QEL_RT(o)->IsUDPServerStarted(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UDPMaxBufferedBytes", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetUDPMaxBufferedBytes(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetUDPMaxBufferedBytes(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UDPMessageTimeout", FieldType_Int, [](AF* o, int v) { QEL_RT(o)->SetUDPMessageTimeout(v); return 0; },
		[](AF* o, int* p) { *p = QEL_RT(o)->GetUDPMessageTimeout(); return 0; }, nullptr, nullptr, bOverride);
	// what peers, web pages and the answers to the engine's own requests may make it hold
	pClass->AddField("MaxPeerBufferedBytes", FieldType_Int, &SetBound_s<QELNet_MaxPeerBufferedBytes>,
		&GetBound_s<QELNet_MaxPeerBufferedBytes>, nullptr, nullptr, bOverride);
	pClass->AddField("MaxPageBufferedBytes", FieldType_Int, &SetBound_s<QELNet_MaxPageBufferedBytes>,
		&GetBound_s<QELNet_MaxPageBufferedBytes>, nullptr, nullptr, bOverride);
	pClass->AddField("MaxHttpResponseBytes", FieldType_Int, &SetBound_s<QELNet_MaxHttpResponseBytes>,
		&GetBound_s<QELNet_MaxHttpResponseBytes>, nullptr, nullptr, bOverride);
	pClass->AddField("MaxHttpResponseTotal", FieldType_Int, &SetBound_s<QELNet_MaxHttpResponseTotal>,
		&GetBound_s<QELNet_MaxHttpResponseTotal>, nullptr, nullptr, bOverride);
	pClass->AddField("MaxDownloadBytes", FieldType_Int, &SetBound_s<QELNet_MaxDownloadBytes>, &GetBound_s<QELNet_MaxDownloadBytes>,
		nullptr, nullptr, bOverride);
	pClass->AddField("UDPHostIP", FieldType_String, nullptr,
		[](AF* o, const char** p) { *p = QEL_RT(o)->GetUDPHostIP(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UDPHostPort", FieldType_Int, nullptr,
		[](AF* o, int* p) { *p = QEL_RT(o)->GetUDPHostPort(); return 0; }, nullptr, nullptr, bOverride);
	// Write-only: there is no getter to register, so scripts can switch UDP compression but can't
	// read the switch back through this field.
	pClass->AddField("UDPUseCompression", FieldType_Bool, [](AF* o, bool v) { QEL_RT(o)->SetUDPUseCompression(v); return 0; },
		nullptr, nullptr, nullptr, bOverride);
	// Assigning a port to this field starts the UDP server, with a null host passed on. The cast
	// keeps the low 16 bits, so 8099 stays 8099 but 70000 would become 4464.
	pClass->AddField("EnableUDPServer", FieldType_Int, [](AF* o, int port) { QEL_RT(o)->QEL_StartNetUDPServer(nullptr, (unsigned short)port); return 0; },
		nullptr, nullptr, nullptr, bOverride);
	// A field without a value: invoking it is the action, and the callback therefore takes the
	// object alone.
	pClass->AddField("DisableUDPServer", FieldType_void, [](AF* o) { QEL_RT(o)->QEL_StopNetUDPServer(); return 0; },
		nullptr, nullptr, nullptr, bOverride);
	// The object parameter is unused because the list comes from a static function.
	pClass->AddField("ExternalIPList", FieldType_String, nullptr,
		[](AF*, const char** p) { *p = CQELRuntime::GetExternalIPList(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("BroadcastAddressList", FieldType_String, nullptr,
		[](AF*, const char** p) { *p = CQELRuntime::GetBroadcastAddressList(); return 0; }, nullptr, nullptr, bOverride);
	return 0;
}
} // namespace QEL
