/*
 * Runs one URL request, web or mail, through libcurl from set-up to the report of its result.
 * Setters gather the URL, headers, form parts and options; Process then performs the blocking
 * transfer, while static callbacks collect headers and body in memory or write the body to a file.
 * The callbacks can only stop a transfer, so they leave a flag (m_overLimit, m_overTotal,
 * m_timedOut) that is turned into a result code afterwards. UnLockDeviceObject has to follow
 * Process: it settles the output file, messages the script and calls the native callback. The
 * budget m_answer accounts for the memory the answer holds along this path.
 */
#include "assets/loader/UrlRequest.h"

#include "assets/AssetEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "io/ReplacingFile.h"
#include "qel/net/QELNetClient.h"
#include "qel/net/QELNetCommon.h"
#include "qel/net/PeerLedger.h"
#include "qel/runtime/QELHelper.h"
#include "qel/runtime/QELObjectProxy.h"
#include "qel/runtime/QELRuntime.h"
#include "qel/runtime/QELRuntimeState.h"
#include "util/Logger.h"

#include <curl/curl.h>

#include <cstring>

namespace KelmEngine
{
namespace
{
bool IsUrlRequestMail(const std::string& url) { return url.size() > 5 && url.compare(0, 4, "smtp") == 0; }

// The encoder is handed the current size of s as its offset, so the quoted bytes follow the equals
// sign. The trailing comma lets fields be chained in any order.
void AppendUrlMessageField(std::string& s, const char* name, const std::vector<char>& bytes)
{
	s += name;
	s += '=';
	QEL::QELHelper::EncodeStringInQuotation(s, (int)s.size(), bytes.data(), (int)bytes.size());
	s += ',';
}
} // namespace

CAssetRequestData::CAssetRequestData(AssetEntity& asset) : m_assetType(asset.GetAssetType()), m_assetKey(asset.GetKey()) {}

CUrlProcessor::CUrlProcessor() = default;

CUrlProcessor::CUrlProcessor(const std::string& url, const std::string& scriptCallback) : m_url(url)
{
	// Goes through the setter so that a leading "(state)" is split off the code.
	SetScriptCallback(scriptCallback.c_str());
}

CUrlProcessor::~CUrlProcessor()
{
	CleanUp();
	// The options outlive CleanUp, so they are freed here and not there.
	delete m_options;
}

// Can be called repeatedly, since each pointer is cleared once its object is freed. The URL, the
// script code, the copied body and the options stay.
void CUrlProcessor::CleanUp()
{
	if (m_outputFile)
	{
		// a transfer that never completed replaces nothing
		m_outputFile->Discard();
		delete m_outputFile;
		m_outputFile = nullptr;
	}
	m_form.clear();
	if (m_mime)
	{
		curl_mime_free((curl_mime*)m_mime);
		m_mime = nullptr;
	}
	if (m_headerList)
	{
		curl_slist_free_all(m_headerList);
		m_headerList = nullptr;
	}
	SafeDeleteUserData();
	m_upload.reset();
}

// Deletes the user data only when SetCallBack was given its ownership. Pointer and flag are
// cleared in both cases, so a second call does nothing.
void CUrlProcessor::SafeDeleteUserData()
{
	if (m_deleteUserData)
		delete m_userData;
	m_userData = nullptr;
	m_deleteUserData = false;
}

void CUrlProcessor::SetUrl(const char* url)
{
	if (url)
		m_url = url;
}

// Splits an optional state name off the code: "(main)run()" gives state "main" and code "run()".
// Text without a leading parenthesis is all code, and "()" or "(gl)" leave the state name empty. A
// null callback changes nothing.
void CUrlProcessor::SetScriptCallback(const char* callback)
{
	if (callback == nullptr)
		return;
	m_scriptState.clear();
	const std::string text = callback;
	if (text.empty() || text[0] != '(')
	{
		m_scriptCode = text;
		return;
	}
	const std::size_t close = text.find(')');
	// For "(ab)x" the closing parenthesis is at index 3, so two characters from index 1 give "ab".
	// Without a closing parenthesis the whole rest is the name, and m_scriptCode keeps its former
	// value.
	const std::string name = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
	if (close != std::string::npos)
		m_scriptCode = text.substr(close + 1);
	if (!name.empty() && name != "gl")
		m_scriptState = name;
}

void CUrlProcessor::SetCallBack(URL_LOADER_CALLBACK callback, CUrlProcessorUserData* userData, bool deleteUserData)
{
	// The former user data is released before the new pointer is stored, so a pointer this object
	// already owns must not be passed in again.
	SafeDeleteUserData();
	m_nativeCallback = callback;
	m_userData = userData;
	m_deleteUserData = deleteUserData;
}

void CUrlProcessor::SetSaveToFile(const char* path)
{
	if (path)
		m_saveToFile = path;
}

void CUrlProcessor::AppendHTTPHeader(const char* line)
{
	// libcurl copies the line, so the caller's string may go away after the call. The returned
	// list head has to be stored, as the first append creates the list.
	if (line)
		m_headerList = curl_slist_append(m_headerList, line);
}

void CUrlProcessor::AppendFormParam(const char* name, const char* value)
{
	FormPart part;
	part.name = name ? name : "";
	part.data = value ? value : "";
	m_form.push_back(std::move(part));
}

// Adds a file part. With data, the bytes are sent under fileName; with null data, the file of that
// name is read from disk during the transfer. A missing fileName is logged and adds no part; the
// return value is 0 in both cases.
int CUrlProcessor::AppendFormParam(const char* name, const char* contentType, const char* fileName, const char* data, int length, bool copyData)
{
	// The copy is made before the file name is checked, so it replaces m_copiedData even when no
	// part is added.
	if (copyData && data)
		data = CopyRequestData(data, length);
	if (fileName == nullptr)
	{
		CLogger::GetSingleton().WriteFormated("warning: Mandatory: \"file\" \n");
		return 0;
	}
	FormPart part;
	part.name = name ? name : "";
	part.contentType = contentType ? contentType : "";
	part.fileName = fileName;
	part.isFile = true;
	// Data with a length of zero or less gives an empty part; it does not fall back to reading the
	// disk.
	if (data)
		part.data.assign(data, length > 0 ? (std::size_t)length : 0);
	else
		part.fromDisk = true;
	m_form.push_back(std::move(part));
	return 0;
}

// There is one buffer for copied data. A second call logs an error but still replaces the content,
// so a pointer returned earlier must no longer be used. Null data or a length of zero or less
// leaves the buffer empty.
const char* CUrlProcessor::CopyRequestData(const char* data, int length)
{
	if (m_hasCopiedData)
		CLogger::GetSingleton().WriteFormated("error: only one copied data can be used in url request\n");
	m_copiedData.assign(data ? data : "", data && length > 0 ? (std::size_t)length : 0);
	m_hasCopiedData = true;
	return m_copiedData.c_str();
}

// Created on first use and owned by this object; while it is null, a transfer runs with the
// default options.
QEL::QELObjectProxy* CUrlProcessor::GetOptions()
{
	if (m_options == nullptr)
		m_options = new QEL::QELObjectProxy();
	return m_options;
}

void CUrlProcessor::AddBytesReceived(int n)
{
	m_bytesReceived += n;
	if (m_workerData)
		m_workerData->AddBytesProcessed(n);
}

// Called when a transfer starts and when header or body bytes arrive. The progress callback must
// not call it: libcurl runs that one without new bytes too, which would hide a silent server.
void CUrlProcessor::UpdateTime() { m_lastActivity.store(QEL::QELNetTickCount()); }

// The answer sticks: once m_timedOut is set it stays true until the next SetCurlEasyOpt, so
// Process can still see why the transfer was stopped.
bool CUrlProcessor::CheckSilence()
{
	// the stored time-out bounds the time without any bytes (also between bytes)
	if (m_timeOut > 0 && IsTimedOut(QEL::QELNetTickCount()))
		m_timedOut = true;
	return m_timedOut;
}

// Without a loader a transfer counts as not interrupted.
bool CUrlProcessor::IsLoaderInterrupted()
{
	CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists();
	return loader && loader->IsInterrupted();
}

// ---------------------------------------------------------------------------
// transfer

int32_t CUrlProcessor::Process(void*, int)
{
	// The worker's handle is preferred, since a handle kept between requests can reuse its
	// connections. Without one, a handle is made for this transfer alone.
	CURL* curl = m_workerData ? (CURL*)m_workerData->GetCurlInterface(0) : nullptr;
	const bool own = curl == nullptr;
	if (own)
		curl = curl_easy_init();
	if (curl == nullptr)
		return ASYNC_E_FAIL;
	// Restarts the silence clock, so time spent waiting before the transfer does not count.
	UpdateTime();
	SetCurlEasyOpt(curl);
	m_transferResult = (int)curl_easy_perform(curl);
	long code = 0;
	curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
	m_responseCode = code;
	// A callback that stops a silent transfer makes libcurl report a write error or an abort; the
	// flag puts the real cause back. EndCutAnswer comes later, so a passed size limit wins over a
	// time-out.
	if (m_timedOut)
		m_transferResult = CURLE_OPERATION_TIMEDOUT;
	EndCutAnswer();
	// A borrowed handle still points at this object through its callback data, so it is reset
	// before the worker uses it again. The reset keeps its open connections.
	if (own)
		curl_easy_cleanup(curl);
	else
		curl_easy_reset(curl);
	// The form is freed only now because the handle referred to it until the reset or cleanup
	// above.
	if (m_mime)
	{
		curl_mime_free((curl_mime*)m_mime);
		m_mime = nullptr;
	}
	// Returns 0 for a failed transfer too: the outcome is in m_transferResult, which CompleteTask
	// reports.
	return 0;
}

// Turns the limit flags into a result code, logs the reason and drops the partial body. It does
// nothing when neither limit was hit. SendResultMessage calls it again when the message itself
// does not fit the budget.
void CUrlProcessor::EndCutAnswer()
{
	const std::string url = QEL::QELRedactUrl(m_url);
	const QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
	// libcurl's own bound on a declared length ends a transfer the same way
	if (m_transferResult == CURLE_FILESIZE_EXCEEDED)
		m_overLimit = true;
	if (m_overLimit)
	{
		m_transferResult = CURLE_FILESIZE_EXCEEDED;
		if (!m_saveToFile.empty())
			CLogger::GetSingleton().WriteFormated("warning: download of %s passes its size limit of %lld bytes; transfer ended, %s left as it was\n",
				url.c_str(), (long long)QEL::QELNetLimits::Load(limits.maxDownloadBytes), m_saveToFile.c_str());
		else
			CLogger::GetSingleton().WriteFormated("warning: HTTP response of %s is above the size limit of %lld bytes; transfer ended\n", url.c_str(),
				(long long)(m_maxBodyLength >= 0 ? m_maxBodyLength : (int64_t)QEL::QELNetLimits::Load(limits.maxHttpResponseLength)));
	}
	else if (m_overTotal)
	{
		m_transferResult = CURLE_OUT_OF_MEMORY;
		CLogger::GetSingleton().WriteFormated("warning: HTTP response of %s is refused: the answers to the engine's requests hold as many bytes as they may (%lld); transfer ended\n",
			url.c_str(), (long long)QEL::QELNetLimits::Load(limits.maxHttpResponseTotal));
	}
	else
		return;
	// what arrived of a cut answer is not the answer: it is not kept
	std::vector<char>().swap(m_data);
	// The swap gives the body's memory back, which clear() would not, so the budget needs to cover
	// just the headers.
	if (m_answer)
		m_answer->Hold((int64_t)m_headers.capacity());
}

// Clears the state of the last transfer, then applies ApplySafeOptions, the script's option table
// and the fixed settings, in that order. Where an option is set twice the later value holds. Table
// keys not matched by name below are ignored.
void CUrlProcessor::SetCurlEasyOpt(void* handle)
{
	CURL* curl = (CURL*)handle;
	// a new transfer holds nothing of the last one's answer
	std::vector<char>().swap(m_data);
	std::vector<char>().swap(m_headers);
	m_answer = std::make_unique<QEL::QELAnswerBudget>();
	m_bytesReceived = 0;
	m_lastProgress = 0;
	m_timedOut = false;
	m_overLimit = false;
	m_overTotal = false;
	curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str());
	const bool mail = IsUrlRequestMail(m_url);
	// web transfers only (mail over smtp/smtps), bounded redirects
	ApplySafeOptions(curl);
	// a download's file has a bound of its own, which a declared length is checked against too
	if (!m_saveToFile.empty())
		curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t)QEL::QELNetLimits::Load(QEL::QELNetLimits::Get().maxDownloadBytes));
	if (mail)
	{
		// Set after ApplySafeOptions, so for a mail URL this protocol list is the one that holds.
		curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
		curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "");
	}

	// Any single time-out key, or CURLOPT_ALLOW_SLOW_REQUEST, switches off all three default
	// time-outs further down, not just its own.
	bool timeOutsGiven = false;
	curl_slist* recipients = nullptr;
	if (m_options && m_options->GetType() == QEL::QELObjectType_Table)
	{
		for (auto& [key, valueRef] : m_options->AsTable().m_fields)
		{
			QEL::QELObjectProxy value = valueRef;
			const bool isText = value.GetType() == QEL::QELObjectType_String;
			const char* text = isText ? value.c_str() : nullptr;
			// A value that is not a number counts as 0, so CURLOPT_VERBOSE given as the string "1"
			// leaves verbose output off.
			const long number = value.GetType() == QEL::QELObjectType_Number ? (long)value.toInt() : 0;
			struct TextOption
			{
				const char* key;
				CURLoption option;
			};
			static const TextOption textOptions[] = {
				{"CURLOPT_USERNAME", CURLOPT_USERNAME}, {"CURLOPT_PASSWORD", CURLOPT_PASSWORD},
				{"CURLOPT_PROXY", CURLOPT_PROXY}, {"CURLOPT_PROXYUSERPWD", CURLOPT_PROXYUSERPWD},
				{"CURLOPT_CUSTOMREQUEST", CURLOPT_CUSTOMREQUEST}, {"CURLOPT_SSLCERT", CURLOPT_SSLCERT},
				{"CURLOPT_SSLKEY", CURLOPT_SSLKEY}, {"CURLOPT_SSLCERTPASSWD", CURLOPT_KEYPASSWD},
				{"CURLOPT_CAINFO", CURLOPT_CAINFO}, {"CURLOPT_CAPATH", CURLOPT_CAPATH},
				{"CURLOPT_MAIL_FROM", CURLOPT_MAIL_FROM}};
			bool done = false;
			for (const auto& t : textOptions)
				if (key == t.key)
				{
					if (text)
						curl_easy_setopt(curl, t.option, text);
					// Set even when the value is not text: the key was recognised, so the option
					// is skipped and no later branch looks at it.
					done = true;
				}
			if (done)
				continue;
			if (key == "CURLOPT_VERBOSE")
				curl_easy_setopt(curl, CURLOPT_VERBOSE, number);
			else if (key == "CURLOPT_READDATA" && text)
			{
				// The payload is kept in m_upload because libcurl pulls it in pieces during the
				// transfer, when the option value read here is gone.
				m_upload = std::make_unique<UploadContext>();
				m_upload->payload = text;
				curl_easy_setopt(curl, CURLOPT_READFUNCTION, &CUrlProcessor::CUrl_read_email_payload);
				curl_easy_setopt(curl, CURLOPT_READDATA, this);
			}
			else if (key == "CURLOPT_UPLOAD")
				curl_easy_setopt(curl, CURLOPT_UPLOAD, number);
			else if (key == "CURLOPT_MAIL_RCPT")
			{
				// Mail recipients share m_headerList with the HTTP headers: a mail transfer
				// returns before the headers are set. libcurl does not copy the list, so it has to
				// live until CleanUp.
				if (isText)
					m_headerList = curl_slist_append(m_headerList, text);
				else if (value.GetType() == QEL::QELObjectType_Table)
					for (auto& [i, r] : value.AsTable().m_index_fields)
					{
						QEL::QELObjectProxy rcpt = r;
						if (rcpt.GetType() == QEL::QELObjectType_String)
							m_headerList = curl_slist_append(m_headerList, rcpt.c_str());
					}
				recipients = m_headerList;
				curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
			}
			else if (key == "CURLOPT_CONNECTTIMEOUT" || key == "CURLOPT_LOW_SPEED_TIME" || key == "CURLOPT_LOW_SPEED_LIMIT")
			{
				const CURLoption o = key == "CURLOPT_CONNECTTIMEOUT" ? CURLOPT_CONNECTTIMEOUT
					: key == "CURLOPT_LOW_SPEED_TIME"                ? CURLOPT_LOW_SPEED_TIME
																	 : CURLOPT_LOW_SPEED_LIMIT;
				curl_easy_setopt(curl, o, number);
				timeOutsGiven = true;
			}
			else if (key == "CURLOPT_ALLOW_SLOW_REQUEST")
				timeOutsGiven = true;
		}
	}

	curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CUrlProcessor::CUrl_write_data_callback);
	curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
	curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &CUrlProcessor::CUrl_write_header_callback);
	curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
	curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, m_forbidReuse ? 1L : 0L);
	curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
	curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
	curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
	if (!timeOutsGiven)
	{
		// Defaults: give up below 30 bytes per second for 10 seconds, or when no connection stands
		// after 20 seconds.
		curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 10L);
		curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 30L);
		curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
	}
	// Progress calls are off by default in libcurl. They are needed here because they notice an
	// interrupted loader or a silent server while no data arrives.
	curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
	curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &CUrlProcessor::CUrl_progress_callback);
	curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
	curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
	// Keeps libcurl from using signals for its time-outs, which a program with several threads
	// needs.
	curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
	if (mail)
		return;

	curl_easy_setopt(curl, CURLOPT_HTTPHEADER, m_headerList);
	if (!m_form.empty())
	{
		curl_mime* mime = curl_mime_init(curl);
		for (const FormPart& p : m_form)
		{
			curl_mimepart* part = curl_mime_addpart(mime);
			curl_mime_name(part, p.name.c_str());
			// A disk part is read during the transfer and takes its file name from the path. Bytes
			// from memory are copied by libcurl and carry no file name, so one is set for file
			// parts.
			if (p.fromDisk)
				curl_mime_filedata(part, p.fileName.c_str());
			else
			{
				curl_mime_data(part, p.data.data(), p.data.size());
				if (p.isFile)
					curl_mime_filename(part, p.fileName.c_str());
			}
			if (!p.contentType.empty())
				curl_mime_type(part, p.contentType.c_str());
		}
		// The handle does not take ownership of the form, so the pointer is kept for Process to
		// free.
		m_mime = mime;
		curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
	}
	const bool ownMethod = m_options && m_options->GetType() == QEL::QELObjectType_Table &&
		m_options->GetField("CURLOPT_CUSTOMREQUEST").GetType() == QEL::QELObjectType_String;
	// Setting CURLOPT_HTTPGET to 1 also turns CURLOPT_UPLOAD off, so it is left out when the
	// script names its own method, such as PUT with an upload.
	if (!ownMethod)
		curl_easy_setopt(curl, CURLOPT_HTTPGET, m_form.empty() ? 1L : 0L);
	// Follows the GET setting because a body switches the request to POST. The explicit size lets
	// the body hold NUL bytes. libcurl keeps only the pointer, so m_copiedData must not change
	// during the transfer. Form parts take precedence over it.
	if (m_form.empty() && !m_copiedData.empty())
	{
		curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, (long)m_copiedData.size());
		curl_easy_setopt(curl, CURLOPT_POSTFIELDS, m_copiedData.data());
	}
	// Request type 4 asks for the headers without a body.
	curl_easy_setopt(curl, CURLOPT_NOBODY, m_requestType == 4 ? 1L : 0L);
}

// Takes one piece of the body. Returning anything but n makes libcurl end the transfer, so each
// refusal returns 0 and the limits leave a flag for EndCutAnswer. All checks come before the bytes
// are counted or stored.
std::size_t CUrlProcessor::CUrl_write_data_callback(void* buffer, std::size_t size, std::size_t count, void* user)
{
	auto* self = static_cast<CUrlProcessor*>(user);
	if (self == nullptr)
		return 0;
	if (self->CheckSilence())
		return 0;
	self->UpdateTime();
	const std::size_t n = size * count;
	if (n > 0)
	{
		// The bound itself is still allowed: with a limit of 100 and 90 bytes received, a piece of
		// 10 passes and a piece of 11 is refused.
		if (!self->m_saveToFile.empty() && self->m_bytesReceived + (int64_t)n > QEL::QELNetLimits::Load(QEL::QELNetLimits::Get().maxDownloadBytes))
		{
			// a download stops at its bound: the file it would replace stays as it was
			self->m_overLimit = true;
			return 0;
		}
		if (self->m_saveToFile.empty())
		{
			// memory bodies are bounded by the decoded size, alone and with all answers
			const int64_t limit = self->m_maxBodyLength >= 0 ? self->m_maxBodyLength : (int64_t)QEL::QELNetLimits::Load(QEL::QELNetLimits::Get().maxHttpResponseLength);
			if ((int64_t)(self->m_data.size() + n) > limit)
			{
				self->m_overLimit = true;
				return 0;
			}
			// The growth is claimed before the insert below allocates it; the capacity of the
			// headers is passed along because both buffers share one claim.
			if (!self->m_answer->HoldGrowth(self->m_data.size(), self->m_data.capacity(), n, (int64_t)self->m_headers.capacity()))
			{
				self->m_overTotal = true;
				return 0;
			}
		}
		self->AddBytesReceived((int)n);
		if (!self->m_saveToFile.empty())
		{
			// The file is opened at the first body bytes, so an answer without a body creates
			// none. After a failed open m_outputFailed prevents a new try at each piece; the
			// transfer goes on without storing, and CompleteTask reports a write error.
			if (self->m_outputFile == nullptr && !self->m_outputFailed)
			{
				self->m_outputFile = new CReplacingFile();
				if (!self->m_outputFile->Open(self->m_saveToFile, true))
				{
					CLogger::GetSingleton().WriteFormated("warning: Failed create new file %s\n", self->m_saveToFile.c_str());
					delete self->m_outputFile;
					self->m_outputFile = nullptr;
					self->m_outputFailed = true;
				}
			}
			if (self->m_outputFile)
				self->m_outputFile->Write(buffer, n);
		}
		else
			self->m_data.insert(self->m_data.end(), (const char*)buffer, (const char*)buffer + n);
	}
	return IsLoaderInterrupted() ? 0 : n;
}

// Collects raw header lines. As redirects are followed, the lines of each response on the way are
// included, not just those of the last. Both 0 and -1 differ from n and so end the transfer.
std::size_t CUrlProcessor::CUrl_write_header_callback(void* buffer, std::size_t size, std::size_t count, void* user)
{
	auto* self = static_cast<CUrlProcessor*>(user);
	if (self == nullptr)
		return (std::size_t)-1;
	self->UpdateTime();
	const std::size_t n = size * count;
	if (self->m_headers.size() + n > (std::size_t)QEL::QELNetLimits::Get().maxBodyLength)
		return 0;
	// the header lines count with the body against the bound of all answers
	if (!self->m_answer->HoldGrowth(self->m_headers.size(), self->m_headers.capacity(), n, (int64_t)self->m_data.capacity()))
	{
		self->m_overTotal = true;
		return 0;
	}
	self->m_headers.insert(self->m_headers.end(), (const char*)buffer, (const char*)buffer + n);
	return IsLoaderInterrupted() ? (std::size_t)-1 : n;
}

// A result other than 0 aborts the transfer. Interruption and silence are tested on each call,
// before the throttled script message.
int CUrlProcessor::CUrl_progress_callback(void* user, int64_t total, int64_t now, int64_t, int64_t)
{
	if (IsLoaderInterrupted())
		return 1;
	auto* self = static_cast<CUrlProcessor*>(user);
	if (self == nullptr)
		return 0;
	const uint32_t tick = QEL::QELNetTickCount();
	if (self->CheckSilence())
		return 1;
	// Sends at most one message per 500 ticks. m_lastProgress starts at 0 for each transfer, so
	// the first one normally goes out at once.
	if (self->m_enableProgress && !self->m_scriptCode.empty() && tick - self->m_lastProgress > 500)
	{
		self->m_lastProgress = tick;
		std::string s = "msg={";
		if (!self->m_saveToFile.empty())
		{
			// A fraction here, not a percentage: 50 of 200 bytes gives 0.25, and an unknown total
			// gives 0. The final message carries a fixed 100.
			const float percent = total > 0 ? (float)((double)now / (double)total) : 0.0f;
			s += "DownloadState=\"\",totalFileSize=" + std::to_string((long long)total) +
				",currentFileSize=" + std::to_string((long long)now) + ",PercentDone=";
			QEL::QELHelper::AppendNumber(s, (double)percent);
			s += ",";
		}
		s += "}";
		self->SendScriptMessage(s);
	}
	return 0;
}

std::size_t CUrlProcessor::CUrl_read_email_payload(char* buffer, std::size_t size, std::size_t count, void* user)
{
	auto* self = static_cast<CUrlProcessor*>(user);
	const std::size_t asked = size * count;
	if (self == nullptr || !self->m_upload || asked == 0 || self->m_upload->position >= self->m_upload->payload.size())
		return 0;
	// Hands out the payload in pieces: 10 bytes with room for 4 go out as 4, 4 and 2. The next
	// call returns 0, which tells libcurl that the mail ends.
	const std::size_t n = std::min(asked, self->m_upload->payload.size() - self->m_upload->position);
	std::memcpy(buffer, self->m_upload->payload.data() + self->m_upload->position, n);
	self->m_upload->position += n;
	return n;
}

// ---------------------------------------------------------------------------
// completion

int32_t CUrlProcessor::UnLockDeviceObject()
{
	CompleteTask();
	return 0;
}

// Builds the table text the script receives as msg. A whole download of 2048 bytes ends in
// DownloadState="complete",totalFileSize=2048,currentFileSize=2048,PercentDone=100,code=0,rcode=200,}
// and never includes the body.
std::string CUrlProcessor::BuildResultMessage() const
{
	std::string s = "msg={";
	if (!m_headers.empty())
		AppendUrlMessageField(s, "header", m_headers);
	if (m_saveToFile.empty() && !m_data.empty())
		AppendUrlMessageField(s, "data", m_data);
	if (!m_saveToFile.empty())
	{
		// Both codes count: a 404 page that arrived whole has transfer result 0 and is still
		// reported as terminated.
		const bool complete = m_transferResult == 0 && m_responseCode == 200;
		s += complete ? "DownloadState=\"complete\"," : "DownloadState=\"terminated\",";
		const std::string bytes = std::to_string((long long)m_bytesReceived);
		s += "totalFileSize=" + bytes + ",currentFileSize=" + bytes + ",PercentDone=100,";
	}
	s += "code=" + std::to_string(m_transferResult) + ",rcode=" + std::to_string(m_responseCode) + ",}";
	return s;
}

// Used for progress. The text is dropped without a log line when there is no runtime or no state
// of that name.
void CUrlProcessor::SendScriptMessage(const std::string& text)
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	QEL::CQELRuntimeState_ptr state = runtime ? runtime->GetRuntimeState(m_scriptState) : QEL::CQELRuntimeState_ptr();
	if (!state)
		return;
	// the result is data: it is read into msg, then only the caller's code runs
	if (m_syncCallback)
		state->RunDataThenCode(text.data(), (int)text.size(), m_scriptCode);
	else
		state->PostDataThenCode(text.data(), (int)text.size(), m_scriptCode);
}

void CUrlProcessor::SendResultMessage()
{
	QEL::CQELRuntime* runtime = QEL::CQELRuntime::GetInstance();
	QEL::CQELRuntimeState_ptr state = runtime ? runtime->GetRuntimeState(m_scriptState) : QEL::CQELRuntimeState_ptr();
	if (!state)
		return;
	// There is no budget yet when no transfer was set up, for example when Process got no curl
	// handle.
	if (!m_answer)
		m_answer = std::make_unique<QEL::QELAnswerBudget>();
	// The message quotes the header and the body (a NUL byte takes four):
	// its text and the message's copy of it count before they are made.
	const std::size_t textSize = 96 + QEL::QELHelper::QuotedStringSize(m_headers.data(), m_headers.size()) +
		(m_saveToFile.empty() ? QEL::QELHelper::QuotedStringSize(m_data.data(), m_data.size()) : 0);
	if (!m_answer->HoldMore(2 * (int64_t)textSize))
	{
		// Without room for the quoted text, body and headers are dropped, but the script still
		// gets a short message with the failure code.
		m_overTotal = true;
		EndCutAnswer();
		std::vector<char>().swap(m_headers);
		m_answer->Hold(0);
	}
	const std::string text = BuildResultMessage();
	// the answer's buffers go: the text stands for them
	std::vector<char>().swap(m_data);
	std::vector<char>().swap(m_headers);
	// Lowers the claim and never raises it: 1000 held with a text capacity of 400 becomes 800,
	// while 600 held stays 600.
	m_answer->Hold((int64_t)std::min(m_answer->Held(), 2 * (int64_t)text.capacity()));
	if (m_syncCallback)
	{
		// Runs the code before returning, so the claim is released only after the text has been
		// used.
		state->RunDataThenCode(text.data(), (int)text.size(), m_scriptCode);
		m_answer->Release();
		return;
	}
	// the result is data: it is read into msg, then only the caller's code runs
	QEL::QELMessage_ptr msg = QEL::QELMessage::Create();
	msg->SetFromOutside(true);
	msg->SetCode(text.data(), text.size());
	msg->SetThenCode(m_scriptCode);
	// The message takes its share before Release gives up this request's claim, so the bytes stay
	// counted while the message is queued.
	m_answer->HandTo(*msg, (int64_t)msg->GetCodeBuffer().capacity());
	m_answer->Release();
	if (state->SendMessage(msg, 0) != 0)
		CLogger::GetSingleton().WriteFormated("warning: the result of the request to %s is dropped: the queue of state %s is full\n",
			QEL::QELRedactUrl(m_url).c_str(), state->GetName().c_str());
}

// Finishes the request in a fixed order: pending entry, output file, script message, native
// callback. The file is settled first, so a failed commit still shows in the code that both
// receivers get.
void CUrlProcessor::CompleteTask()
{
	// Removed before any callback runs, so one that asks for the same URL again does not find this
	// finished request pending.
	if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
		loader->RemovePendingRequest(m_url.c_str());
	if (m_outputFile)
	{
		// A transfer cut short (a lost connection, a time-out) leaves the file as it was; a
		// download that did not reach the disk whole is a failed one (the file keeps its old bytes).
		if (m_transferResult != 0)
			m_outputFile->Discard();
		else if (!m_outputFile->Commit())
			m_transferResult = CURLE_WRITE_ERROR;
		delete m_outputFile;
		m_outputFile = nullptr;
	}
	else if (m_outputFailed && m_transferResult == 0)
		m_transferResult = CURLE_WRITE_ERROR;
	if (!m_scriptCode.empty())
	{
		if (!m_saveToFile.empty())
		{
			const bool complete = m_transferResult == 0 && m_responseCode == 200;
			if (CAsyncLoader* loader = CAsyncLoader::GetSingletonIfExists())
			{
				const std::string line = std::string(complete ? "QEL.AsyncDownload Completed:" : "QEL.AsyncDownload Failed:") + QEL::QELRedactUrl(m_url) + "\n";
				loader->log(line.c_str());
			}
		}
		// Once a state is found, this empties m_data and m_headers, so a native callback set
		// beside script code no longer sees them. It may also change m_transferResult, which the
		// callback then receives.
		SendResultMessage();
	}
	// The user data stays with this object after the call; CleanUp deletes it if it is owned.
	if (m_nativeCallback)
		m_nativeCallback(m_transferResult, this, m_userData);
}
} // namespace KelmEngine
