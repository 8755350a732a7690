#pragma once
// URL requests: a work item of the asynchronous loader that runs one libcurl
// transfer (HTTP, HTTPS, or SMTP for mail) on a worker of its queue and hands
// the result to a script callback as msg and to a native callback.
#include "assets/loader/WorkItem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct curl_slist;

namespace QEL
{
class QELAnswerBudget;
class QELObjectProxy;
}

namespace KelmEngine
{
class CReplacingFile;
class CUrlProcessor;

/** Base of the user data a native URL callback receives. */
class CUrlProcessorUserData
{
public:
	virtual ~CUrlProcessorUserData() = default;
};

typedef uint32_t (*URL_LOADER_CALLBACK)(int transferResult, CUrlProcessor* processor, CUrlProcessorUserData* userData);

/** The loader half: carries the URL and an estimated size. */
class CUrlLoader : public IDataLoader
{
public:
	CUrlLoader() = default;
	explicit CUrlLoader(const std::string& url) : m_url(url) {}
	const char* GetFileName() override { return m_url.c_str(); }
	void SetUrl(const char* url)
	{
		if (url)
			m_url = url;
	}
	int32_t Decompress(void**, int*) override { return 0; }
	int32_t Destroy() override { return 0; }
	int32_t Load() override { return 0; }
	void SetEstimatedSizeInBytes(int size) override { m_estimatedSize = size; }
	int GetEstimatedSizeInBytes() override { return m_estimatedSize; }
	bool GetLoaderFlag() override { return false; }

private:
	std::string m_url;
	int m_estimatedSize = 0;
};

/** The processor half: one transfer, run and completed on its worker.
 * Set up by its creator before it is queued; owned by the loader afterwards. */
class CUrlProcessor : public IDataProcessor
{
public:
	CUrlProcessor();
	CUrlProcessor(const std::string& url, const std::string& scriptCallback);
	~CUrlProcessor() override;
	CUrlProcessor(const CUrlProcessor&) = delete;
	CUrlProcessor& operator=(const CUrlProcessor&) = delete;

	// IDataProcessor: the transfer in Process, the completion in UnLockDeviceObject
	int32_t LockDeviceObject() override { return 0; }
	int32_t UnLockDeviceObject() override;
	int32_t Destroy() override { return 0; }
	int32_t Process(void* data, int size) override;
	int32_t CopyToResource() override { return 0; }
	void SetResourceError() override {}
	void SetProcessorWorkerData(IProcessorWorkerData* data) override { m_workerData = data; }
	IProcessorWorkerData* GetProcessorWorkerData() override { return m_workerData; }
	bool NeedsRenderThread() override { return false; }

	void SetUrl(const char* url);
	const std::string& GetUrl() const { return m_url; }
	/** "code", "(state)code" or "(state)": the code runs in that state (main
	 * state for none or "gl") with the result in msg. */
	void SetScriptCallback(const char* callback);
	const std::string& GetScriptCode() const { return m_scriptCode; }
	const std::string& GetScriptState() const { return m_scriptState; }
	void SetCallBack(URL_LOADER_CALLBACK callback, CUrlProcessorUserData* userData, bool deleteUserData);
	/** The body goes to this file instead of memory. */
	void SetSaveToFile(const char* path);
	void AppendHTTPHeader(const char* line);
	/** A form part with the name and a copy of the value. */
	void AppendFormParam(const char* name, const char* value);
	/** A file part: from memory when data is given, else the named disk file.
	 * Returns 0 or libcurl's error code. */
	int AppendFormParam(const char* name, const char* contentType, const char* fileName, const char* data, int length, bool copyData);
	/** Keeps one private copy of request bytes (a post body) and returns it. */
	const char* CopyRequestData(const char* data, int length);
	void SetHeadersOnly() { m_requestType = 4; }
	void SetForbidReuse(bool forbid) { m_forbidReuse = forbid; }
	/** Milliseconds without any bytes after which the transfer ends with code 28. */
	void SetTimeOut(int ms) { m_timeOut = ms; }
	int GetTimeOut() const { return m_timeOut; }
	bool IsTimedOut(uint32_t now) const { return (uint32_t)(m_lastActivity.load() + (uint32_t)m_timeOut) < now; }
	/** Largest body kept in memory; a longer one ends the transfer with code
	 * 63 (as do answers past the network limits' maxHttpResponseTotal
	 * together, with code 27, and a download to a file past maxDownloadBytes).
	 * Negative: the network limits' maxHttpResponseLength. */
	void SetMaxBodyLength(int64_t bytes) { m_maxBodyLength = bytes; }
	void SetEnableProgressUpdate(bool enable) { m_enableProgress = enable; }
	bool IsEnableProgressUpdate() const { return m_enableProgress; }
	/** The callback code runs on the worker in its state: only for a state no other thread runs. */
	void SetSyncCallbackMode(bool sync) { m_syncCallback = sync; }
	bool IsSyncCallbackMode() const { return m_syncCallback; }
	/** The options table ("CURLOPT_..." keys), made on first use. */
	QEL::QELObjectProxy* GetOptions();
	int64_t GetBytesReceived() const { return m_bytesReceived; }
	void AddBytesReceived(int n);
	void UpdateTime();
	void SafeDeleteUserData();
	void CleanUp();

	int GetTransferResult() const { return m_transferResult; }
	long GetResponseCode() const { return m_responseCode; }
	const std::vector<char>& GetData() const { return m_data; }
	const std::vector<char>& GetHeaders() const { return m_headers; }
	const std::string& GetSaveToFile() const { return m_saveToFile; }
	CUrlProcessorUserData* GetUserData() const { return m_userData; }
	/** The msg table text the script callback reads (data only). */
	std::string BuildResultMessage() const;

	static std::size_t CUrl_write_data_callback(void* buffer, std::size_t size, std::size_t count, void* user);
	static std::size_t CUrl_write_header_callback(void* buffer, std::size_t size, std::size_t count, void* user);
	static int CUrl_progress_callback(void* user, int64_t total, int64_t now, int64_t, int64_t);
	static std::size_t CUrl_read_email_payload(char* buffer, std::size_t size, std::size_t count, void* user);

private:
	struct FormPart
	{
		std::string name;
		std::string contentType;
		std::string fileName;
		std::string data;
		bool fromDisk = false;
		bool isFile = false;
	};
	struct UploadContext
	{
		std::string payload;
		std::size_t position = 0;
	};

	void CompleteTask();
	/** Sets every option of the transfer; false when the handle refused one. */
	void SetCurlEasyOpt(void* curl);
	void SendScriptMessage(const std::string& text);
	/** Sends the completion message, counted against the answers' bound
	 * until its state has taken it; an answer the bound has no room for is
	 * sent without its header and body, with code 27. */
	void SendResultMessage();
	/** After the transfer: the code and the log line of an answer cut at a
	 * bound; the body of such an answer is not kept. */
	void EndCutAnswer();
	static bool IsLoaderInterrupted();
	/** True (and remembered) once the transfer was silent longer than the time-out. */
	bool CheckSilence();

	std::string m_url;
	curl_slist* m_headerList = nullptr;
	std::vector<FormPart> m_form;
	void* m_mime = nullptr; // curl_mime of the running transfer
	IProcessorWorkerData* m_workerData = nullptr;
	std::string m_scriptCode;
	std::string m_scriptState;
	URL_LOADER_CALLBACK m_nativeCallback = nullptr;
	std::string m_saveToFile;
	/** the download's file, written beside its target until the transfer ends */
	CReplacingFile* m_outputFile = nullptr;
	bool m_outputFailed = false;
	bool m_deleteUserData = false;
	CUrlProcessorUserData* m_userData = nullptr;
	int m_requestType = 0;
	std::atomic<uint32_t> m_lastActivity{0};
	uint32_t m_lastProgress = 0;
	int m_timeOut = 15000;
	bool m_forbidReuse = false;
	bool m_enableProgress = true;
	bool m_syncCallback = false;
	int64_t m_bytesReceived = 0;
	/** What the answer holds of the bounds of answers (made with the transfer). */
	std::unique_ptr<QEL::QELAnswerBudget> m_answer;
	/** The answers of all requests together had no room for more. */
	bool m_overTotal = false;
	std::vector<char> m_data;
	std::vector<char> m_headers;
	std::string m_copiedData;
	bool m_hasCopiedData = false;
	int m_transferResult = 0;
	long m_responseCode = 0;
	bool m_timedOut = false;
	bool m_overLimit = false;
	int64_t m_maxBodyLength = -1;
	std::unique_ptr<UploadContext> m_upload;
	QEL::QELObjectProxy* m_options = nullptr;
};
} // namespace KelmEngine
