#pragma once
// The asset manifest: files listed with the MD5 digest and size of their
// published copy, fetched on demand from the asset server into a verified,
// content-addressed cache under "temp/cache/".
#include "core/IAttributeFields.h"
#include "io/FileServices.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <shared_mutex>
#include <mutex>
#include <string>
#include <vector>

namespace KelmEngine
{
class CUrlProcessor;
class CUrlProcessorUserData;
class ILoaderManifest;
typedef uint32_t (*URL_LOADER_CALLBACK)(int transferResult, CUrlProcessor* processor, CUrlProcessorUserData* userData);

/** One manifest line, split and checked. */
struct AssetManifestLine
{
	std::string key;       // lower case, '/' separators, ".z"/".p" removed
	std::string digest;    // 32 hexadecimal digits as written
	std::string sizeText;  // decimal digits as written
	int size = 0;
	bool compressed = false;
	std::string extension; // after the key's last '.', looked for after its last '/'
	std::string folder;    // the key's folder, or empty
	std::string cachePath; // "temp/cache/" + digest[0] + "/" + digest + sizeText
};

/** Splits a line at its first two commas and checks it: false for a line with
 * fewer than two commas, a digest that is not 32 hexadecimal digits, a size
 * text that is not 1 to 10 decimal digits, or a size of 0 or above 2^31-1. */
bool ParseAssetManifestLine(const std::string& line, AssetManifestLine& out);
/** Percent-encodes every byte outside the unreserved set, '/' and ','. */
std::string EncodeAssetUrlPath(const std::string& text);

/** One listed file with its download state. Handed out as a plain pointer to
 * the file layer; a running download holds the entry alive, so that one
 * replaced or cleared from the manifest finishes safely. Any thread; the
 * state, count and completion signal sit under the entry's own lock. */
class AssetFileEntry : public IAssetFileEntry, public std::enable_shared_from_this<AssetFileEntry>
{
public:
	enum SyncState { Unchecked = 0, Ready = 1, Failed = 3 };
	typedef std::function<void(int, AssetFileEntry*)> Slot;

	AssetFileEntry(const AssetManifestLine& line, const std::string& relativeUrl);
	/** A folder entry. */
	explicit AssetFileEntry(const std::string& folder);
	~AssetFileEntry() override;

	// IAssetFileEntry
	const std::string& GetLocalFileName() override { return m_cachePath; }
	bool DoesFileExist() override;
	bool SyncFile() override;
	/** Starts (or joins) the download; the callback runs on the main thread
	 * (the loader's device queue). False when no download could be started. */
	bool SyncFile_Async(const SyncCallback& callback) override;
	bool IsDownloading() override;
	bool HasReachedMaxRetryCount() override;

	std::string GetFullFilePath() const { return m_cachePath; }
	const std::string& GetRelativeUrl() const { return m_relativeUrl; }
	std::string GetAbsoluteUrl() const;
	/** The URL as log lines show it (credentials hidden). */
	std::string GetLogUrl() const;
	bool AddDownloadCount();
	int GetDownloadCount();
	int GetSyncState();
	bool IsCompressed() const { return m_compressed; }
	bool IsUrlFileCompressed() const { return true; }
	int GetFileSize() const { return m_fileSize; }
	int GetFileType() const { return m_fileType; }
	int GetRequestQueueID() const;
	/** Applies the file type table to the extension and size; answers the type. */
	int SetFileType(const std::string& extension);
	bool CheckMD5AndSize(const char* bytes, int count) const;
	/** Verifies (when check), writes "<cache path>.tmp" and moves it onto the cache path. */
	bool SaveToDisk(const char* bytes, int count, bool check);
	bool CheckSyncFile();

	/** The download with waiters: the slot runs on the loader's worker with 0
	 * or -1 (at once with 0 when the file is ready). 0, or a loader status. */
	int SyncFile_AsyncSlot(const Slot& slot);
	/** One download reporting to a plain callback; count and state untouched. */
	int SyncFile_Async(URL_LOADER_CALLBACK callback, CUrlProcessorUserData* userData, bool deleteUserData);
	int SyncFile_AsyncRetry();
	void SignalComplete(int result);

	/** Completion of a download with waiters; runs on the worker. */
	void OnSignalDownloadDone(int transferResult, CUrlProcessor* processor);
	/** Completion of a plain-callback download; answers the callback's result. */
	uint32_t OnPlainDownloadDone(int transferResult, CUrlProcessor* processor, URL_LOADER_CALLBACK callback,
		CUrlProcessorUserData* userData);

private:
	int QueueDownload(bool withSignal, URL_LOADER_CALLBACK callback, CUrlProcessorUserData* userData, bool deleteUserData);
	bool CacheFileOnDisk() const;

	const std::string m_cachePath;
	const std::string m_relativeUrl;
	const bool m_compressed = false;
	const int m_fileSize = 0;
	int m_fileType = 0;

	std::mutex m_lock;
	int m_downloadCount = 0;
	int m_syncState = Unchecked;
	std::vector<Slot> m_waiters;
	bool m_downloading = false;
};
typedef std::shared_ptr<AssetFileEntry> AssetFileEntryPtr;

/** The process-wide table of listed files. Lookups may come from any thread;
 * loading and clearing take the table's writer lock. */
class CAssetManifest : public IAttributeFields
{
public:
	CAssetManifest();
	~CAssetManifest() override;

	/** Made on first use; making it loads the manifest files. */
	static CAssetManifest& GetSingleton();
	/** The manifest as the loader prepares it (CAsyncLoader::SetManifest): made on the
	 * loader's first need, with its statistics printed. */
	static ILoaderManifest& ForLoader();

	/** Loads "assets_manifest*.txt" of the initial folder (else "assets_manifest.txt")
	 * and prepares the cache folders when any was found. */
	void LoadManifest();
	void LoadManifestFile(const std::string& fileName);
	void AddEntry(const char* line);
	void PrepareCacheFolders();

	/** The entry of a name, or null (manifest off; local file first and the name on disk). */
	AssetFileEntryPtr GetFile(const std::string& name, bool useReplaceMap = true, bool ignoreLocalFile = false);
	/** 0 not listed; 1 present or fetched now; -1 the fetch failed. */
	int CheckSyncFile(const char* name);
	bool DoesFileExist(const char* name);
	bool DoesFileExist(const std::string& name);
	void EnableManifest(bool enable) { m_enabled = enable; }
	bool IsEnabled() const { return m_enabled; }
	bool IsUseLocalFileFirst() const { return m_useLocalFileFirst; }
	void SetUseLocalFileFirst(bool enable) { m_useLocalFileFirst = enable; }
	void PrintStat();
	int GetEntryCount();
	void CleanUp();

	// IAttributeFields
	const char* GetAttributeClassName() override { return "CAssetManifest"; }
	int InstallFields(CAttributeClass* pClass, bool bOverride) override;

private:
	void AddEntryLocked(const std::string& line);

	std::shared_mutex m_tableLock;
	std::map<std::string, AssetFileEntryPtr> m_entries;
	std::atomic<bool> m_enabled{true};
	std::atomic<bool> m_useLocalFileFirst{false};
};

/** Lower case (ASCII), '\' to '/'. */
std::string NormalizeManifestName(const std::string& name);
} // namespace KelmEngine
