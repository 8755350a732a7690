/*
 * Maps asset names to cache files named after their digest and size, and downloads the ones that
 * are not there yet. Manifest lines become entries in a table behind a shared lock; lookups hand
 * out shared pointers, so an entry can outlive its place in the table. Each entry guards its sync
 * state, attempt count, downloading flag and waiters with its own mutex. Downloads run either
 * while the caller waits or on a loader queue, and both ways end in SaveToDisk, which marks the
 * entry Ready once the file is written.
 */
#include "assets/manifest/AssetManifest.h"

#include "assets/AssetEntity.h"
#include "assets/loader/AsyncLoader.h"
#include "assets/loader/FileReplaceMap.h"
#include "assets/loader/UrlRequest.h"
#include "core/AttributeClass.h"
#include "io/FileManager.h"
#include "io/KelmFile.h"
#include "io/SearchResult.h"
#include "qel/net/QELNetCommon.h"
#include "util/Logger.h"
#include "util/ByteReaders.h"
#include "util/MD5.h"

#include <cstring>

namespace KelmEngine
{
namespace
{
// The trailing slash is needed, since subfolder names are appended to this directly.
const char kCacheFolder[] = "temp/cache/";

/** The process-wide lock under which completed downloads are written and moved. */
std::recursive_mutex& DownloadStoreLock()
{
	static std::recursive_mutex s_lock;
	return s_lock;
}

CAsyncLoader* ManifestLoader() { return CAsyncLoader::GetSingletonIfExists(); }

// No loader counts as interrupted, so the download methods test this before they use
// ManifestLoader() without a null check.
bool ManifestLoaderInterrupted()
{
	CAsyncLoader* loader = ManifestLoader();
	return loader == nullptr || loader->IsInterrupted();
}

// Without a loader the text is dropped.
void ManifestAssetLog(const std::string& text)
{
	if (CAsyncLoader* loader = ManifestLoader())
		loader->log(text.c_str());
}

void ManifestAssetLog3(const std::string& text)
{
	if (CAsyncLoader* loader = ManifestLoader())
		loader->log(3, text.c_str());
}

/** What an asynchronous manifest download hands to its URL processor. It
 * holds the entry alive until the request ends. */
class CAssetFileEntryUserData : public CUrlProcessorUserData
{
public:
	CAssetFileEntryUserData(AssetFileEntryPtr entry, URL_LOADER_CALLBACK callback, CUrlProcessorUserData* userData, bool deleteUserData)
		: m_entry(std::move(entry)), m_callback(callback), m_userData(userData), m_deleteUserData(deleteUserData)
	{
	}
	~CAssetFileEntryUserData() override
	{
		// The caller's user data is nested in this object, so it lives until the wrapper itself is
		// deleted.
		if (m_deleteUserData)
			delete m_userData;
	}
	AssetFileEntryPtr m_entry;
	URL_LOADER_CALLBACK m_callback;
	CUrlProcessorUserData* m_userData;
	bool m_deleteUserData;
};

uint32_t AssetFileEntry_Request_Signal_CallBack(int transferResult, CUrlProcessor* processor, CUrlProcessorUserData* userData)
{
	// The callback receives only the base type; null or user data of another class is ignored.
	auto* data = dynamic_cast<CAssetFileEntryUserData*>(userData);
	if (data == nullptr || !data->m_entry)
		return 0;
	data->m_entry->OnSignalDownloadDone(transferResult, processor);
	return 0;
}

uint32_t AssetFileEntry_Request_CallBack(int transferResult, CUrlProcessor* processor, CUrlProcessorUserData* userData)
{
	auto* data = dynamic_cast<CAssetFileEntryUserData*>(userData);
	if (data == nullptr || !data->m_entry)
		return 0;
	// Unwraps the caller's own callback and data; what that callback returns becomes the result
	// here.
	return data->m_entry->OnPlainDownloadDone(transferResult, processor, data->m_callback, data->m_userData);
}

} // namespace

// ---------------------------------------------------------------------------
// lines

std::string NormalizeManifestName(const std::string& name)
{
	// Table keys and looked-up names both pass through here, so they must stay in step. Only ASCII
	// letters are lowered, independent of the locale: "Texture\A.PNG" becomes "texture/a.png", and
	// other bytes stay as they are.
	std::string out = name;
	for (char& c : out)
	{
		if (c >= 'A' && c <= 'Z')
			c = (char)(c - 'A' + 'a');
		else if (c == '\\')
			c = '/';
	}
	return out;
}

// Splits "name,digest,size". For "Texture/A.dds.z", a digest starting with 3f and the size 1234,
// the key is "texture/a.dds", the folder "texture", the extension "dds", compressed is true, and
// the cache path is temp/cache/3/ followed by the digest and 1234. On false, out may be partly
// filled and must not be used.
bool ParseAssetManifestLine(const std::string& line, AssetManifestLine& out)
{
	const std::size_t first = line.find(',');
	if (first == std::string::npos)
		return false;
	const std::size_t second = line.find(',', first + 1);
	if (second == std::string::npos)
		return false;
	std::string name = line.substr(0, first);
	out.digest = line.substr(first + 1, second - first - 1);
	out.sizeText = line.substr(second + 1);
	// the digest and size text make the cache file's name: only hex and digits may pass
	if (out.digest.size() != 32)
		return false;
	for (char c : out.digest)
		if (HexDigitValue(c) < 0)
			return false;
	// At most ten digits keep the sum below far from the int64_t limit; the INT32_MAX test then
	// makes the cast to int lossless.
	if (out.sizeText.empty() || out.sizeText.size() > 10)
		return false;
	int64_t size = 0;
	for (char c : out.sizeText)
	{
		if (c < '0' || c > '9')
			return false;
		size = size * 10 + (c - '0');
	}
	if (size <= 0 || size > INT32_MAX)
		return false;
	out.size = (int)size;

	name = NormalizeManifestName(name);
	out.compressed = false;
	const std::size_t n = name.size();
	// One final ".p" or ".z" is cut off the key, and only ".z" marks the data as compressed. A
	// name that is nothing but the suffix keeps it.
	if (n > 2 && name[n - 2] == '.' && (name[n - 1] == 'p' || name[n - 1] == 'z'))
	{
		out.compressed = name[n - 1] == 'z';
		name.resize(n - 2);
	}
	out.key = name;
	out.extension.clear();
	out.folder.clear();
	// Walks from the end down to index 1, so a dot or slash in first place is not considered. The
	// last dot gives the extension, "b.tar.gz" yielding "gz", and the stop at the last slash keeps
	// dots in folder names out of it.
	for (std::size_t i = name.size(); i-- > 1;)
	{
		if (name[i] == '.' && out.extension.empty() && i + 1 < name.size())
			out.extension = name.substr(i + 1);
		else if (name[i] == '/')
		{
			out.folder = name.substr(0, i);
			break;
		}
	}
	// Digest and size are joined without a separator; CheckMD5AndSize takes them apart again, so
	// the two must change together.
	out.cachePath = std::string(kCacheFolder) + out.digest[0] + "/" + out.digest + out.sizeText;
	return true;
}

// Percent-encodes byte by byte: a space becomes %20, and a UTF-8 character gives one group for
// each of its bytes. Slashes stay because they separate the path, and commas because the text is a
// whole manifest line with its digest and size.
std::string EncodeAssetUrlPath(const std::string& text)
{
	static const char kHex[] = "0123456789ABCDEF";
	std::string out;
	out.reserve(text.size());
	// Unsigned, so that bytes above 127 shift to an index from 0 to 15 instead of a negative one.
	for (unsigned char c : text)
	{
		const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
						  c == '_' || c == '~' || c == '/' || c == ',';
		if (keep)
			out += (char)c;
		else
		{
			out += '%';
			out += kHex[c >> 4];
			out += kHex[c & 15];
		}
	}
	return out;
}

// ---------------------------------------------------------------------------
// entry

AssetFileEntry::AssetFileEntry(const AssetManifestLine& line, const std::string& relativeUrl)
	: m_cachePath(line.cachePath), m_relativeUrl(relativeUrl), m_compressed(line.compressed), m_fileSize(line.size)
{
	// Reads m_fileSize, so it runs after the initializers have set it.
	SetFileType(line.extension);
}

// A folder entry has no cache path, so it is never found on disk and nothing can be saved for it.
AssetFileEntry::AssetFileEntry(const std::string& folder) : m_relativeUrl(folder) {}

AssetFileEntry::~AssetFileEntry() = default;

int AssetFileEntry::SetFileType(const std::string& extension)
{
	// The order matters: sound is type 5 at any size, and size comes before the other extensions,
	// so a dds file of 2,000,000 bytes is type 6, not 1. Extensions not named here leave the type
	// unchanged.
	if (extension == "ogg" || extension == "wav" || extension == "mp3")
		m_fileType = 5;
	else if (m_fileSize >= 1024000)
		m_fileType = 6;
	else if (extension == "dds")
		m_fileType = 1;
	else if (extension == "x")
		m_fileType = 2;
	else if (extension == "png")
		m_fileType = 3;
	return m_fileType;
}

int AssetFileEntry::GetRequestQueueID() const
{
	if (m_fileType == 5)
		return 4;
	if (m_fileType == 6)
		return 3;
	return 1;
}

std::string AssetFileEntry::GetAbsoluteUrl() const { return AssetEntity::GetAssetServerUrl() + EncodeAssetUrlPath(m_relativeUrl); }

std::string AssetFileEntry::GetLogUrl() const { return QEL::QELRedactUrl(GetAbsoluteUrl()); }

bool AssetFileEntry::CacheFileOnDisk() const { return !m_cachePath.empty() && CKelmFile::DoesFileExist(m_cachePath.c_str(), false, false); }

// Only an Unchecked entry looks at the disk. Ready is remembered, so a cache file deleted later
// goes unnoticed, and Failed answers false without looking. A missing file is not remembered, so
// the next call looks again.
bool AssetFileEntry::DoesFileExist()
{
	{
		std::lock_guard<std::mutex> guard(m_lock);
		if (m_syncState != Unchecked)
			return m_syncState == Ready;
	}
	if (!CacheFileOnDisk())
		return false;
	// The disk was read without the lock, and another thread may have changed the state meanwhile;
	// its result wins.
	std::lock_guard<std::mutex> guard(m_lock);
	if (m_syncState == Unchecked)
		m_syncState = Ready;
	return m_syncState == Ready;
}

bool AssetFileEntry::IsDownloading()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_downloading;
}

bool AssetFileEntry::HasReachedMaxRetryCount()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_downloadCount > 1;
}

bool AssetFileEntry::AddDownloadCount()
{
	std::lock_guard<std::mutex> guard(m_lock);
	// True only for the call that raises the count from zero, but each call uses up one attempt.
	return m_downloadCount++ <= 0;
}

int AssetFileEntry::GetDownloadCount()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_downloadCount;
}

int AssetFileEntry::GetSyncState()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_syncState;
}

// The cache path is the only record of what is expected: its tail must be the byte count, and the
// rest of the file name the MD5 digest. The cheap size test comes first, so most answers of a
// wrong length are turned down without hashing.
bool AssetFileEntry::CheckMD5AndSize(const char* bytes, int count) const
{
	if (bytes == nullptr || count < 0)
		return false;
	const std::string sizeText = std::to_string(count);
	// Keeps the subtraction below from wrapping, and turns away folder entries, whose path is
	// empty.
	if (sizeText.size() >= m_cachePath.size())
		return false;
	if (m_cachePath.compare(m_cachePath.size() - sizeText.size(), sizeText.size(), sizeText) != 0)
		return false;
	const std::size_t slash = m_cachePath.rfind('/');
	const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
	const std::size_t end = m_cachePath.size() - sizeText.size();
	if (end < start)
		return false;
	const std::string expected = m_cachePath.substr(start, end - start);
	MD5 md5;
	md5.feed(reinterpret_cast<const unsigned char*>(bytes), count);
	md5.finalize();
	const std::string actual = md5.hex(true);
	// Catches sizes that match only as a suffix: 234 bytes against a name ending in 1234 pass the
	// first test, but leave 33 characters where the digest has 32.
	if (expected.size() != actual.size())
		return false;
	for (std::size_t i = 0; i < actual.size(); ++i)
	{
		// Only the expected side is lowered, so this relies on md5.hex(true) giving lower-case
		// digits.
		char e = expected[i];
		if (e >= 'A' && e <= 'Z')
			e = (char)(e - 'A' + 'a');
		if (e != actual[i])
			return false;
	}
	return true;
}

// The check covers the bytes as they were downloaded, before unpacking. A compressed entry's cache
// file holds the unpacked data, so its content does not match the digest and size in its own name.
bool AssetFileEntry::SaveToDisk(const char* bytes, int count, bool check)
{
	// Back to Unchecked, so the next DoesFileExist looks at the disk again. It takes m_lock, which
	// is not recursive, and must not be called with that lock held.
	auto fail = [this]() {
		std::lock_guard<std::mutex> guard(m_lock);
		m_syncState = Unchecked;
		return false;
	};
	if (check && !CheckMD5AndSize(bytes, count))
	{
		ManifestAssetLog("Asset md5 check Failed:" + m_relativeUrl + "\n");
		return fail();
	}
	if (m_cachePath.empty())
		return fail();
	// Entries with the same digest and size share one cache path, so their own mutexes would not
	// keep two writers apart. The order is this lock first, then m_lock; taking them the other way
	// round could deadlock.
	std::lock_guard<std::recursive_mutex> store(DownloadStoreLock());
	// the file layer writes beside the cache file and replaces it only with every byte on the disk
	if (m_compressed)
	{
		if (!CKelmFile::UnzipMemToFile(bytes, count, m_cachePath.c_str(), false))
		{
			ManifestAssetLog("Failed To UnzipMemToFile:" + m_relativeUrl + "\n");
			return fail();
		}
	}
	else
	{
		CKelmFile file;
		bool saved = file.CreateNewFile(m_cachePath.c_str(), false);
		if (saved)
		{
			if (count > 0)
				file.write(bytes, count);
			// The result of close() decides whether the file counts as saved, so it must not be
			// left to the destructor.
			saved = file.close();
		}
		if (!saved)
		{
			ManifestAssetLog("Failed To CreateNewFile:" + m_relativeUrl + "\n");
			return fail();
		}
	}
	std::lock_guard<std::mutex> guard(m_lock);
	m_syncState = Ready;
	return true;
}

bool AssetFileEntry::CheckSyncFile()
{
	if (DoesFileExist())
		return true;
	return SyncFile();
}

// Blocks until the file is saved or the attempts are used up. With a count of 0, two transfers may
// run; the third pass finds 2, sets Failed and returns false. A bad answer or a failed save goes
// round again, while a work item that fails to run ends the call at once. The count is shared with
// the slot-based downloads.
bool AssetFileEntry::SyncFile()
{
	const std::string url = GetAbsoluteUrl();
	const std::string logUrl = GetLogUrl();
	for (;;)
	{
		{
			std::lock_guard<std::mutex> guard(m_lock);
			if (m_downloadCount > 1)
			{
				m_syncState = Failed;
				return false;
			}
			++m_downloadCount;
		}
		if (ManifestLoaderInterrupted())
			return false;
		ManifestAssetLog("AssetFile Sync Started:" + logUrl + "\n");
		CUrlLoader loader(url);
		CUrlProcessor processor;
		processor.SetUrl(url.c_str());
		// The manifest knows the exact size, so a longer answer is cut off early instead of
		// filling memory.
		processor.SetMaxBodyLength(m_fileSize);
		int32_t result = 0;
		if (ManifestLoader()->RunWorkItem(&loader, &processor, &result, nullptr) < 0 || result < 0)
		{
			ManifestAssetLog("AssetFile Sync Failed:" + logUrl + "\n");
			return false;
		}
		if (processor.GetTransferResult() != 0 || processor.GetResponseCode() != 200 || processor.GetData().empty())
		{
			ManifestAssetLog("AssetFile Sync Failed http code!=200:" + logUrl + "\n");
			continue;
		}
		if (SaveToDisk(processor.GetData().data(), (int)processor.GetData().size(), true))
		{
			ManifestAssetLog("AssetFile Sync Completed:" + logUrl + "\n");
			return true;
		}
		ManifestAssetLog("AssetFile Sync Failed cannot save to disk:" + logUrl + "\n");
	}
}

// Callers test for an interrupted loader first, as the loader is used unchecked here. The entry
// must be owned by a shared pointer, or shared_from_this throws; the wrapper then keeps it alive
// until the request ends. withSignal chooses between waking the waiters and calling the given
// callback.
int AssetFileEntry::QueueDownload(bool withSignal, URL_LOADER_CALLBACK callback, CUrlProcessorUserData* userData, bool deleteUserData)
{
	const std::string url = GetAbsoluteUrl();
	ManifestAssetLog("AssetFile ASync Started:" + GetLogUrl() + "\n");
	auto* loader = new CUrlLoader(url);
	loader->SetEstimatedSizeInBytes(m_fileSize);
	auto* processor = new CUrlProcessor();
	processor->SetUrl(url.c_str());
	processor->SetMaxBodyLength(m_fileSize);
	auto* data = new CAssetFileEntryUserData(shared_from_this(), callback, userData, deleteUserData);
	processor->SetCallBack(withSignal ? &AssetFileEntry_Request_Signal_CallBack : &AssetFileEntry_Request_CallBack, data, true);
	return ManifestLoader()->AddWorkItem(loader, processor, nullptr, nullptr, GetRequestQueueID());
}

// Starts a download or joins the running one, so that callers of this method share a single
// transfer. If the file is already there, the slot runs at once in the caller's thread; otherwise
// it runs when the download completes.
int AssetFileEntry::SyncFile_AsyncSlot(const Slot& slot)
{
	{
		std::unique_lock<std::mutex> guard(m_lock);
		if (m_downloading)
		{
			m_waiters.push_back(slot);
			return 0;
		}
	}
	// DoesFileExist takes m_lock itself, so the lock is released before it. That gap is why
	// m_downloading is tested a second time below.
	if (DoesFileExist())
	{
		slot(0, this);
		return 0;
	}
	{
		std::lock_guard<std::mutex> guard(m_lock);
		if (m_downloading)
		{
			// another thread started the download meanwhile
			m_waiters.push_back(slot);
			return 0;
		}
		if (m_downloadCount > 1)
		{
			CLogger::GetSingleton().WriteFormated("AssetFileEntry Error: unable to sync file %s\n", m_cachePath.c_str());
			return ASYNC_E_FAIL;
		}
		++m_downloadCount;
		m_downloading = true;
		// Stored before queuing, because a worker may finish the download before QueueDownload
		// returns. Setting the flag under the same lock as the test lets only one thread get this
		// far.
		m_waiters.push_back(slot);
	}
	const int status = ManifestLoaderInterrupted() ? ASYNC_E_FAIL : QueueDownload(true, nullptr, nullptr, false);
	if (status < 0)
	{
		// nothing runs: the entry must not stay "downloading" for ever
		std::lock_guard<std::mutex> guard(m_lock);
		m_waiters.clear();
		m_downloading = false;
	}
	return status;
}

// Called while the first download still counts as running: m_downloading stays set, so the waiters
// are kept and new callers keep joining. On failure nothing is signalled here; the caller must
// complete the waiters.
int AssetFileEntry::SyncFile_AsyncRetry()
{
	int count = 0;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		if (!m_downloading || m_downloadCount > 1)
			return ASYNC_E_FAIL;
		count = ++m_downloadCount;
	}
	if (ManifestLoaderInterrupted())
		return ASYNC_E_FAIL;
	CLogger::GetSingleton().WriteFormated("warn: try downloading %d times: for %s\n", count, GetLogUrl().c_str());
	return QueueDownload(true, nullptr, nullptr, false);
}

// Independent of the slot mechanism: it neither joins a running download nor counts an attempt, so
// each call queues a transfer of its own.
int AssetFileEntry::SyncFile_Async(URL_LOADER_CALLBACK callback, CUrlProcessorUserData* userData, bool deleteUserData)
{
	if (ManifestLoaderInterrupted())
	{
		// The caller has already given up ownership, so the data must be freed on this early exit
		// too.
		if (deleteUserData)
			delete userData;
		return ASYNC_E_FAIL;
	}
	return QueueDownload(false, callback, userData, deleteUserData);
}

bool AssetFileEntry::SyncFile_Async(const SyncCallback& callback)
{
	// The slot runs on a loader worker; the caller's callback is handed to the
	// main thread through the loader's device queue.
	std::weak_ptr<AssetFileEntry> weak = weak_from_this();
	// The slot may be stored in the entry's own waiter list, where a shared pointer would make the
	// entry keep itself alive. The queued call does hold a shared pointer, so the entry lasts
	// until the callback has run.
	const int status = SyncFile_AsyncSlot([callback, weak](int result, AssetFileEntry* entry) {
		CAsyncLoader* loader = ManifestLoader();
		AssetFileEntryPtr held = weak.lock();
		if (loader == nullptr || !held)
			return;
		std::function<void()> call = [callback, held, result]() { callback(result, held.get()); };
		if (loader->AddMainThreadCall(std::move(call)) < 0)
			CLogger::GetSingleton().WriteFormated("warning: the completion of %s could not be queued\n", entry->GetLocalFileName().c_str());
	});
	// True means that the file was present or its download was accepted, not that it succeeded;
	// the callback's result tells that.
	return status >= 0;
}

// The list is taken and the flag cleared in one step, so a second call finds nothing to do and no
// waiter is called twice. The slots run without the lock, so they may call back into the entry.
void AssetFileEntry::SignalComplete(int result)
{
	std::vector<Slot> waiters;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		if (!m_downloading)
			return;
		waiters.swap(m_waiters);
		m_downloading = false;
	}
	for (const Slot& slot : waiters)
		slot(result, this);
}

void AssetFileEntry::OnSignalDownloadDone(int transferResult, CUrlProcessor* processor)
{
	const std::string url = GetLogUrl();
	const std::vector<char>& body = processor->GetData();
	int result = 0;
	// Only status 200 with a non-empty body counts as an answer; other success codes fail too.
	if (transferResult != 0 || processor->GetResponseCode() != 200 || body.empty())
	{
		const std::string line = "AssetFile ASync Failed http code!=200:" + url + "\n";
		ManifestAssetLog3(line);
		// Only a time-out (code 28) is retried. The first one finds a count of 1, and the retry
		// raises it to 2; a second one finds 2 and fails. SyncFile_AsyncRetry must stay last in
		// the condition because it queues the request. After a retry the waiters are left alone,
		// since the new request will complete them.
		if (GetDownloadCount() < 2 && transferResult == 28 && SyncFile_AsyncRetry() >= 0)
			return;
		CLogger::GetSingleton().WriteFormated("warning: %s (transfer result %d)\n", line.c_str(), transferResult);
		result = -1;
	}
	else if (SaveToDisk(body.data(), (int)body.size(), true))
		ManifestAssetLog("AssetFile ASync Completed:" + url + "\n");
	else
	{
		const std::string line = "AssetFile ASync Failed cannot save to disk:" + url + "\n filename: " + m_cachePath + "\n";
		ManifestAssetLog3(line);
		CLogger::GetSingleton().WriteFormated("warn: %s", line.c_str());
		result = -1;
	}
	SignalComplete(result);
}

// Saves before it calls back, so the cache file is in place when the callback receives 0. Every
// failure is reported as -1; libcurl's own code can still be read from the processor. There is no
// retry on this path.
uint32_t AssetFileEntry::OnPlainDownloadDone(int transferResult, CUrlProcessor* processor, URL_LOADER_CALLBACK callback,
	CUrlProcessorUserData* userData)
{
	const std::string url = GetLogUrl();
	const std::vector<char>& body = processor->GetData();
	int result = -1;
	if (transferResult != 0 || processor->GetResponseCode() != 200 || body.empty())
		ManifestAssetLog("AssetFile ASync Failed http code!=200:" + url + "\n");
	else if (SaveToDisk(body.data(), (int)body.size(), true))
	{
		ManifestAssetLog("AssetFile ASync Completed:" + url + "\n");
		result = 0;
	}
	else
		ManifestAssetLog("AssetFile ASync Failed cannot save to disk:" + url + "\n filename: " + m_cachePath + "\n");
	return callback ? callback(result, processor, userData) : 0;
}

// ---------------------------------------------------------------------------
// manifest

CAssetManifest::CAssetManifest() { LoadManifest(); }

CAssetManifest::~CAssetManifest() { CleanUp(); }

CAssetManifest& CAssetManifest::GetSingleton()
{
	// Constructed on the first call, which therefore also reads the manifest files.
	static CAssetManifest s_manifest;
	return s_manifest;
}

// Adds to the table without emptying it. Where several files list the same key, the one loaded
// last wins. The plain file name is tried only when the search finds nothing, and the cache
// folders are made only when there is a manifest.
void CAssetManifest::LoadManifest()
{
	const std::string root = CKelmFile::GetCurDirectory(0);
	std::vector<std::string> files;
	if (CSearchResult* result = CFileManager::GetInstance()->SearchFiles(root, "assets_manifest*.txt", "", 0, 1000, 0))
	{
		// The names are copied out because the result is released before they are used.
		for (int i = 0; i < result->GetNumOfResult(); ++i)
			files.push_back(result->GetItem(i));
		result->Release();
	}
	if (!files.empty())
	{
		for (const std::string& file : files)
			LoadManifestFile(file);
		PrepareCacheFolders();
	}
	else if (CKelmFile::DoesFileExist("assets_manifest.txt", false, false))
	{
		LoadManifestFile("assets_manifest.txt");
		PrepareCacheFolders();
	}
}

void CAssetManifest::LoadManifestFile(const std::string& fileName)
{
	CLogger::GetSingleton().WriteFormated("Asset manifest file %s is loaded\n", fileName.c_str());
	CKelmFile file(fileName.c_str());
	if (file.isEof())
		return;
	char line[512];
	// Held for the whole file, so a lookup sees either none or all of its lines.
	std::unique_lock<std::shared_mutex> guard(m_tableLock);
	while (file.GetNextLine(line, 511) > 0)
		AddEntryLocked(line);
}

void CAssetManifest::AddEntry(const char* line)
{
	if (line == nullptr)
		return;
	// Not recursive: a caller that already holds the table lock must use AddEntryLocked instead.
	std::unique_lock<std::shared_mutex> guard(m_tableLock);
	AddEntryLocked(line);
}

// Expects m_tableLock held exclusively. Lines that do not parse are skipped without a message.
void CAssetManifest::AddEntryLocked(const std::string& line)
{
	AssetManifestLine parsed;
	if (!ParseAssetManifestLine(line, parsed))
		return;
	// Only the direct folder is entered: "a/b/c.png" adds "a/b" but not "a". An existing entry
	// under that key is kept.
	if (!parsed.folder.empty() && m_entries.find(parsed.folder) == m_entries.end())
		m_entries[parsed.folder] = std::make_shared<AssetFileEntry>(parsed.folder);
	// an entry replaced here stays alive while a download still holds it
	m_entries[parsed.key] = std::make_shared<AssetFileEntry>(parsed, line);
}

void CAssetManifest::PrepareCacheFolders()
{
	// The parent must exist before its subfolders, which match the single-character level in the
	// cache paths. A failure is only logged, and the loop goes on.
	if (!CKelmFile::CreateDirectory(kCacheFolder))
		CLogger::GetSingleton().WriteFormated("warning: failed creating directory temp/cache/\n");
	const std::string names = "abcdefghijklmnopqrstuvwxyz0123456789";
	for (char c : names)
	{
		const std::string folder = std::string(kCacheFolder) + c + "/";
		if (!CKelmFile::CreateDirectory(folder.c_str()))
			CLogger::GetSingleton().WriteFormated("warning: failed creating directory %s \n", folder.c_str());
	}
}

// Null has several meanings: the manifest is off, a local file takes precedence, or the name is
// not listed.
AssetFileEntryPtr CAssetManifest::GetFile(const std::string& name, bool useReplaceMap, bool ignoreLocalFile)
{
	if (!m_enabled)
		return nullptr;
	std::string copy = name;
	if (useReplaceMap)
		CFileReplaceMap::GetSingleton().ReplaceFile(copy);
	if (!ignoreLocalFile && m_useLocalFileFirst && CKelmFile::DoesFileExist(name.c_str(), true, false))
		return nullptr;
	const std::string key = NormalizeManifestName(copy);
	// Shared, so lookups do not block each other; the pointer is copied before the lock is
	// released.
	std::shared_lock<std::shared_mutex> guard(m_tableLock);
	auto it = m_entries.find(key);
	return it != m_entries.end() ? it->second : nullptr;
}

// Returns 0 when the manifest has no say in the file, 1 when its cache file is ready and -1 when
// it could not be fetched. It may block for a download.
int CAssetManifest::CheckSyncFile(const char* name)
{
	if (name == nullptr)
		return 0;
	AssetFileEntryPtr entry = GetFile(name, true, false);
	if (!entry)
		return 0;
	return entry->CheckSyncFile() ? 1 : -1;
}

bool CAssetManifest::DoesFileExist(const char* name) { return name != nullptr && DoesFileExist(std::string(name)); }

bool CAssetManifest::DoesFileExist(const std::string& name)
{
	if (!m_enabled)
		return false;
	// Asks only whether the name is listed, folders included, not whether the file has been
	// downloaded.
	std::shared_lock<std::shared_mutex> guard(m_tableLock);
	return m_entries.find(NormalizeManifestName(name)) != m_entries.end();
}

void CAssetManifest::PrintStat() { CLogger::GetSingleton().WriteFormated("CAssetManifest loaded %d files\n", GetEntryCount()); }

int CAssetManifest::GetEntryCount()
{
	std::shared_lock<std::shared_mutex> guard(m_tableLock);
	// Folder entries are counted along with the files.
	return (int)m_entries.size();
}

void CAssetManifest::CleanUp()
{
	// The swapped-out entries are destroyed after the lock is released. Those held by a running
	// download live on until it ends.
	std::map<std::string, AssetFileEntryPtr> entries;
	{
		std::unique_lock<std::shared_mutex> guard(m_tableLock);
		entries.swap(m_entries);
	}
}

int CAssetManifest::InstallFields(CAttributeClass* pClass, bool bOverride)
{
	IAttributeFields::InstallFields(pClass, bOverride);
	typedef CAssetManifest M;
	// Empties only the table; files in the cache folder stay.
	pClass->AddField("Clear", FieldType_void, [](M* c) { c->CleanUp(); return 0; }, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("LoadManifest", FieldType_void, [](M* c) { c->LoadManifest(); return 0; }, nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("LoadManifestFile", FieldType_String,
		[](M* c, const char* v) {
			// A null must not reach the std::string parameter.
			if (v)
				c->LoadManifestFile(v);
			return 0;
		},
		nullptr, nullptr, nullptr, bOverride);
	pClass->AddField("Enabled", FieldType_Bool, [](M* c, bool v) { c->EnableManifest(v); return 0; },
		[](M* c, bool* v) { *v = c->IsEnabled(); return 0; }, nullptr, nullptr, bOverride);
	pClass->AddField("UseLocalFileFirst", FieldType_Bool, [](M* c, bool v) { c->SetUseLocalFileFirst(v); return 0; },
		[](M* c, bool* v) { *v = c->IsUseLocalFileFirst(); return 0; }, nullptr, nullptr, bOverride);
	return 0;
}
} // namespace KelmEngine
