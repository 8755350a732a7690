/*
 * Runs HTTP requests over libcurl's multi interface, driven by repeated calls to
 * ProcessUrlRequests instead of a thread of its own. A request is a task queued in a named pool,
 * which lends it a slot with a reusable curl handle, collects the answer through two callbacks and
 * deletes the task once it is completed. A task's status goes from 0 (waiting) to 1 (on a slot) to
 * 2 (ended), and completion happens only in the pool's DoProcess. The result goes as a data
 * message to the main runtime state, then to a native callback when there is one. Answers are
 * bounded twice, by their own size and by a budget shared with other answers.
 */
#include "qel/net/QELNetClient.h"

#include "qel/net/QELNetCommon.h"
#include "qel/net/PeerLedger.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/HttpUtility.h"
#include "util/Logger.h"

// The form-post API is the one request tasks expose; libcurl marks it deprecated.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <curl/curl.h>

#include <cctype>
#include <cstring>

namespace KelmEngine
{
namespace
{
// Set by the constructor, so a client made directly becomes the instance too; the last one made
// wins.
CQELNetClient* s_instance = nullptr;

// Transfers a new pool may run at once; SetMaxTaskSlotsCount can change the number later. Names
// not listed, the empty one included, get one, so their requests run one after another.
int SlotsForPool(const std::string& name)
{
	if (name == "d")
		return 2;
	if (name == "r" || name == "w")
		return 5;
	return 1;
}

} // namespace

// SetCurlEasyOpt calls this for each transfer, not once per handle, so limits changed in the
// meantime apply to the next request even on a reused handle.
void ApplySafeOptions(CURL* h)
{
	curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
	curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
	// Redirects have their own protocol list: without it, an http answer could lead the transfer
	// to another scheme that libcurl accepts.
	curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
	curl_easy_setopt(h, CURLOPT_PROTOCOLS, (long)(CURLPROTO_HTTP | CURLPROTO_HTTPS));
	curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS, (long)(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
	curl_easy_setopt(h, CURLOPT_MAXREDIRS, (long)QEL::QELNetLimits::Get().maxHttpRedirects);
	// This stops an answer whose announced length is too large; one that announces none is cut by
	// CUrl_write_data_callback as it grows.
	curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)QEL::QELNetLimits::Load(QEL::QELNetLimits::Get().maxHttpResponseLength));
}

// ---------------------------------------------------------------------------
// task

CURLRequestTask::CURLRequestTask(const std::string& url, const std::string& callback) : m_url(url), m_callback(callback) {}

CURLRequestTask::~CURLRequestTask()
{
	if (m_formpost)
		curl_formfree(m_formpost);
	SafeDeleteUserData();
}

// The task owns its user data only under type 1, the one type whose class is known here; a void
// pointer of any other type is dropped without being deleted. Both fields are reset, so a second
// call does nothing.
void CURLRequestTask::SafeDeleteUserData()
{
	if (m_type == 1 && m_userData)
		delete static_cast<CAssetRequestData*>(m_userData);
	m_userData = nullptr;
	m_type = 0;
}

namespace
{
int Asset_HTTP_request_callback(int, CURLRequestTask*, void*) { return 0; }
} // namespace

// Takes over data and deletes what an earlier call left. With data but no callback, a function
// that does nothing stands in; with neither, the native callback is cleared and CompleteTask skips
// it.
void CURLRequestTask::SetAssetRequestOpt(CAssetRequestData* data, URL_REQUEST_CALLBACK callback)
{
	SafeDeleteUserData();
	m_userData = data;
	m_type = 1;
	m_nativeCallback = callback ? callback : (data ? Asset_HTTP_request_callback : nullptr);
}

void CURLRequestTask::UpdateTime() { m_lastActivity = QEL::QELNetTickCount(); }

// Name and value are copied by libcurl, so the caller may free them at once; null is sent as an
// empty string.
int CURLRequestTask::AppendFormParam(const char* name, const char* value)
{
	return (int)curl_formadd(&m_formpost, &m_lastptr, CURLFORM_COPYNAME, name ? name : "", CURLFORM_COPYCONTENTS, value ? value : "", CURLFORM_END);
}

int CURLRequestTask::AppendFormParam(const char* name, const char* contentType, const char* file, const char* data, int length)
{
	if (file == nullptr)
	{
		CLogger::GetSingleton().WriteFormated("warning: Mandatory: \"file\" \n");
		return 0;
	}
	CURLFORMcode rc;
	// Without data, libcurl reads the file from disk when it sends the form. With data, file is
	// only the name reported to the server, and the buffer is not copied: it must stay alive until
	// the transfer has ended.
	if (data == nullptr)
	{
		if (contentType)
			rc = curl_formadd(&m_formpost, &m_lastptr, CURLFORM_COPYNAME, name, CURLFORM_FILE, file, CURLFORM_CONTENTTYPE, contentType, CURLFORM_END);
		else
			rc = curl_formadd(&m_formpost, &m_lastptr, CURLFORM_COPYNAME, name, CURLFORM_FILE, file, CURLFORM_END);
	}
	else if (contentType)
		rc = curl_formadd(&m_formpost, &m_lastptr, CURLFORM_COPYNAME, name, CURLFORM_BUFFER, file, CURLFORM_BUFFERPTR, data,
			CURLFORM_BUFFERLENGTH, (long)length, CURLFORM_CONTENTTYPE, contentType, CURLFORM_END);
	else
		rc = curl_formadd(&m_formpost, &m_lastptr, CURLFORM_COPYNAME, name, CURLFORM_BUFFER, file, CURLFORM_BUFFERPTR, data,
			CURLFORM_BUFFERLENGTH, (long)length, CURLFORM_END);
	if (rc != CURL_FORMADD_OK)
	{
		CLogger::GetSingleton().WriteFormated("warning:  cannot add form: %d \n", (int)rc);
		return (int)rc;
	}
	return 0;
}

// libcurl takes any return value other than the bytes offered as an error and ends the transfer.
// The flag set before returning 0 tells CompleteTask which bound was hit. A chunk that just
// reaches the limit is accepted: with a limit of 1000 and 900 bytes held, 100 more are taken and
// 101 are refused whole.
std::size_t CURLRequestTask::CUrl_write_data_callback(void* buffer, std::size_t size, std::size_t count, void* user)
{
	CURLRequestTask* task = static_cast<CURLRequestTask*>(user);
	if (task == nullptr)
		return 0;
	const std::size_t n = size * count;
	if (task->m_data.size() + n > (std::size_t)QEL::QELNetLimits::Load(QEL::QELNetLimits::Get().maxHttpResponseLength))
	{
		task->m_overLimit = true;
		return 0; // aborts the transfer
	}
	// the body counts with the header lines against the bound of all answers
	if (!task->m_answer->HoldGrowth(task->m_data.size(), task->m_data.capacity(), n, (int64_t)task->m_header.capacity()))
	{
		task->m_overTotal = true;
		return 0;
	}
	task->UpdateTime();
	task->m_data.insert(task->m_data.end(), (char*)buffer, (char*)buffer + n);
	return n;
}

std::size_t CURLRequestTask::CUrl_write_header_callback(void* buffer, std::size_t size, std::size_t count, void* user)
{
	CURLRequestTask* task = static_cast<CURLRequestTask*>(user);
	if (task == nullptr)
		return 0;
	const std::size_t n = size * count;
	if (task->m_header.size() + n > (std::size_t)QEL::QELNetLimits::Get().maxLineLength * 4)
	{
		task->m_overLimit = true;
		return 0;
	}
	// The budget is asked before the vector grows, and is told the body's capacity as well, since
	// both buffers count as one answer.
	if (!task->m_answer->HoldGrowth(task->m_header.size(), task->m_header.capacity(), n, (int64_t)task->m_data.capacity()))
	{
		task->m_overTotal = true;
		return 0;
	}
	task->UpdateTime();
	task->m_header.insert(task->m_header.end(), (char*)buffer, (char*)buffer + n);
	return n;
}

void CURLRequestTask::SetCurlEasyOpt(void* handle)
{
	CURL* h = (CURL*)handle;
	// Swapping with an empty vector gives the memory back, where clear() would keep the capacity
	// that the budget counts. The new budget must be in place before the handle is added to the
	// multi handle, because both callbacks use m_answer unchecked.
	std::vector<char>().swap(m_data);
	std::vector<char>().swap(m_header);
	m_answer = std::make_unique<QEL::QELAnswerBudget>();
	m_overLimit = false;
	m_overTotal = false;
	ApplySafeOptions(h);
	curl_easy_setopt(h, CURLOPT_URL, m_url.c_str());
	curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CURLRequestTask::CUrl_write_data_callback);
	curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
	curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CURLRequestTask::CUrl_write_header_callback);
	curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
	// The handle may still carry the previous task's method, so one of the two is set every time.
	if (m_formpost)
		curl_easy_setopt(h, CURLOPT_HTTPPOST, m_formpost);
	else
		curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
}

// Empty parts are left out, while the two codes are always there: an answer with no header and no
// body, result 0 and response 204 gives msg={code=0,rcode=204,};
std::string CURLRequestTask::BuildResultMessage() const
{
	std::string s = "msg={";
	if (!m_header.empty())
	{
		s += "header=";
		QEL::QELHelper::EncodeStringInQuotation(s, (int)s.size(), m_header.data(), (int)m_header.size());
		s += ",";
	}
	if (!m_data.empty())
	{
		s += "data=";
		QEL::QELHelper::EncodeStringInQuotation(s, (int)s.size(), m_data.data(), (int)m_data.size());
		s += ",";
	}
	s += "code=" + std::to_string(m_resultCode) + ",rcode=" + std::to_string(m_responseCode) + ",};";
	return s;
}

void CURLRequestTask::CompleteTask(CQELNetClient* client)
{
	if (client)
		client->RemovePendingRequest(m_url.c_str());
	// A task that never reached SetCurlEasyOpt has no budget yet.
	if (!m_answer)
		m_answer = std::make_unique<QEL::QELAnswerBudget>();
	// the quoted header and body (a NUL byte takes four) count before they are made
	const std::size_t textSize = 64 + QEL::QELHelper::QuotedStringSize(m_header.data(), m_header.size()) +
		QEL::QELHelper::QuotedStringSize(m_data.data(), m_data.size());
	// The fixed text of the message takes 34 characters, so the 64 in textSize leave 30 for the
	// two codes. Without a script callback no message is made and nothing more is held.
	if (!m_callback.empty() && !m_overLimit && !m_overTotal && !m_answer->HoldMore((int64_t)textSize))
		m_overTotal = true;
	const QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	if (m_overLimit || m_overTotal)
	{
		// what arrived of a cut answer is not the answer
		m_resultCode = m_overLimit ? 63 : 27;
		if (m_overLimit)
			CLogger::GetSingleton().WriteFormated("warning: HTTP response of %s is above the size limit of %d bytes; transfer ended\n",
				QEL::QELRedactUrl(m_url).c_str(), QEL::QELNetLimits::Load(limits.maxHttpResponseLength));
		else
			CLogger::GetSingleton().WriteFormated(
				"warning: HTTP response of %s is refused: the answers to the engine's requests hold as many bytes as they may (%lld); transfer ended\n",
				QEL::QELRedactUrl(m_url).c_str(), (long long)QEL::QELNetLimits::Load(limits.maxHttpResponseTotal));
		// With both buffers emptied, the callbacks still run but see only the codes, 63 taking
		// precedence over 27 when both flags are set.
		std::vector<char>().swap(m_data);
		std::vector<char>().swap(m_header);
	}
	if (!m_callback.empty() && client)
	{
		QEL::CQELRuntime* runtime = client->GetRuntime();
		QEL::CQELRuntimeState_ptr state = runtime ? runtime->GetMainRuntimeState() : QEL::CQELRuntimeState_ptr();
		if (state)
		{
			// the result is data: read it into msg, then run the caller's own
			// code, on the thread that processes the main state
			const std::string msg = BuildResultMessage();
			runtime->DataThenCodeInState(*state, msg.data(), (int)msg.size(), m_callback);
		}
	}
	// The native callback comes last and can still read the task's buffers and user data, since
	// the pool deletes the task only after this method returns.
	m_answer->Release();
	if (m_nativeCallback)
		m_nativeCallback(m_resultCode, this, m_userData);
}

// ---------------------------------------------------------------------------
// pool

CRequestTaskPool::~CRequestTaskPool()
{
	// Tasks still here are deleted without CompleteTask, so their callbacks do not run.
	for (auto* t : m_tasks)
		delete t;
	m_tasks.clear();
	for (auto& s : m_slots)
	{
		if (m_multi && s.handle && !s.free)
			curl_multi_remove_handle((CURLM*)m_multi, (CURL*)s.handle);
		if (s.handle)
			curl_easy_cleanup((CURL*)s.handle);
	}
	m_slots.clear();
	if (m_multi)
		curl_multi_cleanup((CURLM*)m_multi);
}

// On true the pool owns the task and will delete it; on false it stays with the caller. Running
// tasks remain in m_tasks until completed, so they count against m_maxQueued like waiting ones.
bool CRequestTaskPool::AppendURLRequest(CURLRequestTask* task)
{
	if (task == nullptr)
		return false;
	if ((int)m_tasks.size() >= m_maxQueued)
	{
		CLogger::GetSingleton().WriteFormated("warning: max number of queued tasks reached.URLrequest ignored. \n");
		return false;
	}
	m_tasks.push_back(task);
	m_client->AddPendingRequest(task->m_url.c_str());
	return true;
}

// Does not reserve the slot: the caller must mark it taken and raise m_running before asking
// again. After the maximum is lowered from 5 to 2, the extra slots stay, but one is handed out
// only while fewer than 2 transfers run.
CRequestTaskPool::WorkerSlot* CRequestTaskPool::GetFreeWorkerSlot()
{
	if (m_running >= m_maxSlots)
		return nullptr;
	if (!m_multi)
	{
		m_multi = curl_multi_init();
		if (!m_multi)
			return nullptr;
	}
	for (auto& s : m_slots)
		if (s.free)
			return &s;
	if ((int)m_slots.size() < m_maxSlots)
	{
		CURL* h = curl_easy_init();
		if (!h)
			return nullptr;
		curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
		m_slots.emplace_back();
		m_slots.back().handle = h;
		return &m_slots.back();
	}
	return nullptr;
}

// Returns how many tasks ended in this call. It frees their slots but leaves m_running alone;
// DoProcess lowers that when it takes the tasks out.
int CRequestTaskPool::CURL_MultiPerform()
{
	if (!m_multi)
		return 0;
	CURLM* multi = (CURLM*)m_multi;
	int running = 0;
	while (curl_multi_perform(multi, &running) == CURLM_CALL_MULTI_PERFORM)
	{
	}
	int finished = 0;
	// libcurl counts the transfers still alive: 3 against an m_running of 5 means two have ended
	// and their messages are waiting.
	if (running < m_running)
	{
		int left = 0;
		while (CURLMsg* msg = curl_multi_info_read(multi, &left))
		{
			if (msg->msg != CURLMSG_DONE)
			{
				CLogger::GetSingleton().WriteFormated("warning: unknown message type for curl_multi_info_read \n");
				continue;
			}
			for (auto& s : m_slots)
			{
				if (s.free || s.handle != msg->easy_handle)
					continue;
				// The result is copied first because removing the handle invalidates msg.
				s.resultCode = (int)msg->data.result;
				s.free = true;
				curl_multi_remove_handle(multi, (CURL*)s.handle);
				long code = 0;
				curl_easy_getinfo((CURL*)s.handle, CURLINFO_RESPONSE_CODE, &code);
				if (s.task)
				{
					s.task->m_responseCode = code;
					s.task->m_status = 2;
					s.task->m_resultCode = s.resultCode;
				}
				s.task = nullptr;
				++finished;
				break;
			}
		}
	}
	const uint32_t now = QEL::QELNetTickCount();
	for (auto& s : m_slots)
	{
		if (s.free || !s.task || !s.task->IsTimedOut(now))
			continue;
		// libcurl has not reported an end here, so the pool sets the result itself. The reset also
		// clears the handle's pointers to the task, and with them CURLOPT_NOSIGNAL, which is set
		// again. The partial answer is dropped.
		s.resultCode = 28;
		s.free = true;
		curl_multi_remove_handle(multi, (CURL*)s.handle);
		curl_easy_reset((CURL*)s.handle);
		curl_easy_setopt((CURL*)s.handle, CURLOPT_NOSIGNAL, 1L);
		s.task->m_data.clear();
		s.task->m_header.clear();
		s.task->m_status = 2;
		s.task->m_resultCode = 28;
		s.task = nullptr;
		++finished;
	}
	return finished;
}

// Completes ended tasks and fills the freed slots in the same call. With one slot and tasks A and
// B, the first call starts A and, if it does not end at once, returns 0; the call that finds A
// ended completes it, starts B and counts A in its result.
int CRequestTaskPool::DoProcess()
{
	if (m_tasks.empty())
		return 0;
	int completed = 0;
	int finished = CURL_MultiPerform();
	for (;;)
	{
		if (finished > 0)
		{
			for (auto it = m_tasks.begin(); it != m_tasks.end();)
			{
				if ((*it)->m_status != 2)
				{
					++it;
					continue;
				}
				--m_running;
				CURLRequestTask* task = *it;
				// Taken out before its callbacks run, so a request queued from one of them finds
				// this place already free.
				it = m_tasks.erase(it);
				task->CompleteTask(m_client);
				delete task;
				++completed;
			}
		}
		if (m_running >= m_maxSlots)
			break;
		int started = 0;
		for (auto* task : m_tasks)
		{
			if (task->m_status != 0)
				continue;
			WorkerSlot* slot = GetFreeWorkerSlot();
			if (!slot)
				break;
			++m_running;
			slot->free = false;
			slot->task = task;
			// The activity time starts with the transfer, so waiting in the queue does not count
			// towards the timeout.
			task->UpdateTime();
			task->SetCurlEasyOpt(slot->handle);
			task->m_status = 1;
			curl_multi_add_handle((CURLM*)m_multi, (CURL*)slot->handle);
			++started;
		}
		if (started == 0)
			break;
		// Gives the new transfers a first push; the loop goes round again only if something ended,
		// as that may have freed a slot.
		finished = CURL_MultiPerform();
		if (finished == 0)
			break;
	}
	return completed;
}

// ---------------------------------------------------------------------------
// client

CQELNetClient::CQELNetClient(QEL::CQELRuntime* runtime) : m_runtime(runtime)
{
	// A function static runs libcurl's global initialisation once per process, however many
	// clients are made.
	static const bool s_curlReady = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
	(void)s_curlReady;
	s_instance = this;
}

CQELNetClient::~CQELNetClient()
{
	Cleanup();
	if (s_instance == this)
		s_instance = nullptr;
}

CQELNetClient* CQELNetClient::GetInstance()
{
	// The pointer is not lost: the constructor stores it in s_instance.
	if (!s_instance)
		new CQELNetClient();
	return s_instance;
}

void CQELNetClient::ReleaseInstance()
{
	delete s_instance;
	s_instance = nullptr;
}

QEL::CQELRuntime* CQELNetClient::GetRuntime() const { return m_runtime ? m_runtime : QEL::CQELRuntime::GetInstance(); }

void CQELNetClient::Cleanup()
{
	// Destroying the pools deletes their tasks and ends their transfers, so this must not be
	// called from a completion callback, whose pool is still at work.
	m_pools.clear();
	m_pending.clear();
}

CRequestTaskPool* CQELNetClient::CreateGetRequestTaskPool(const char* poolName)
{
	const std::string name = poolName ? poolName : "";
	auto it = m_pools.find(name);
	if (it != m_pools.end())
		return it->second.get();
	// The bound applies to new names only; existing pools are still found when it is reached.
	if ((int)m_pools.size() >= MaxPools)
	{
		CLogger::GetSingleton().WriteFormated("warning: max number of pool numbers reached. %s is not created. AppendURLRequest ignored. \n", name.c_str());
		return nullptr;
	}
	CRequestTaskPool* pool = new CRequestTaskPool(this, SlotsForPool(name));
	m_pools[name].reset(pool);
	return pool;
}

bool CQELNetClient::AppendURLRequest(CURLRequestTask* task, const char* poolName)
{
	CRequestTaskPool* pool = CreateGetRequestTaskPool(poolName);
	return pool && pool->AppendURLRequest(task);
}

// Creates the pool when it does not exist, so a size can be set before the first request, at the
// cost of one of the MaxPools places.
bool CQELNetClient::ChangeRequestPoolSize(const char* poolName, int count)
{
	CRequestTaskPool* pool = CreateGetRequestTaskPool(poolName);
	if (pool)
		pool->SetMaxTaskSlotsCount(count);
	return pool != nullptr;
}

int CQELNetClient::ProcessUrlRequests()
{
	int n = 0;
	for (auto& p : m_pools)
		n += p.second->DoProcess();
	return n;
}

void CQELNetClient::AddPendingRequest(const char* url)
{
	if (!url)
		return;
	m_pending.insert(url);
	// Only warns: the request has already been queued and goes ahead.
	if (m_pending.size() > PendingWarning)
		CLogger::GetSingleton().WriteFormated("warning: too many (>500) pending URL request found \n");
}

void CQELNetClient::RemovePendingRequest(const char* url)
{
	if (url)
		m_pending.erase(url);
}

// Works out a relative path from the URL alone, without touching the disk; the same URL gives the
// same path, and null gives an empty string.
std::string CQELNetClient::GetCachePath(const char* url)
{
	if (!url)
		return std::string();
	std::string digest = CHttpUtility::HashStringMD5(url);
	for (char& c : digest)
		c = (char)std::toupper((unsigned char)c);
	return "temp/cache/" + digest;
}
} // namespace KelmEngine
