#pragma once
#include <functional>
#include <memory>
#include <string>

namespace KelmEngine
{
	class CRefCounted;

	/** What the file layer needs from the application object. The application registers
	* its implementation at start-up; until then the defaults answer: the module folder is
	* the executable's folder, the sandbox is off, and singletons handed over are kept
	* until process exit. */
	class IFileAppServices
	{
	public:
		virtual ~IFileAppServices() = default;
		/** folder of the running module, ending with '/' */
		virtual std::string GetModuleDir() = 0;
		/** true when scripts may open absolute paths only under the writable, initial or development folder */
		virtual bool IsSandboxMode() = 0;
		/** takes one process-wide object into the application's singleton release pool */
		virtual void AddToSingletonReleasePool(CRefCounted* pObject) = 0;
	};

	/** One file listed in the asset manifest. */
	class IAssetFileEntry
	{
	public:
		virtual ~IAssetFileEntry() = default;
		/** the entry's local cache file name */
		virtual const std::string& GetLocalFileName() = 0;
		/** whether the cache file is present */
		virtual bool DoesFileExist() = 0;
		/** whether a fetch of the file is under way */
		virtual bool IsDownloading() { return false; }
		/** whether no further fetch will be started (the tries are used up) */
		virtual bool HasReachedMaxRetryCount() { return false; }
		/** fetches the file into the cache on the calling thread; whether it succeeded */
		virtual bool SyncFile() = 0;
		/** called with 0 (or an error code) and the entry when a fetch ends */
		typedef std::function<void(int, IAssetFileEntry*)> SyncCallback;
		/** fetches the file and calls back on the main thread when done. Without
		* an asynchronous loader the fetch runs at once and calls back before returning.
		* Returns false when the fetch could not be started (no call back then). */
		virtual bool SyncFile_Async(const SyncCallback& callback)
		{
			const bool ok = SyncFile();
			callback(ok ? 0 : -1, this);
			return true;
		}
	};

	/** What the file layer needs from the asset layer: the file-replace map, the asset
	* manifest and the loader's log. Defaults: no replacement, no manifest, no log. */
	class IFileAssetServices
	{
	public:
		virtual ~IFileAssetServices() = default;
		/** rewrites the name when the file-replace map holds a replacement for it */
		virtual bool ReplaceFile(std::string& filename) = 0;
		/** the manifest's entry for the name, or null; the caller's share keeps it alive
		* while the manifest is cleared or reloaded on another thread */
		virtual std::shared_ptr<IAssetFileEntry> GetAssetFile(const std::string& filename, bool bUseReplaceMap, bool bIgnoreLocalFiles) = 0;
		/** writes a text (with its own line break) to the loader's log */
		virtual void LoaderLog(const std::string& text) = 0;
	};

	/** Registers the services (not owned; they must outlive their use). Null restores the defaults. */
	void SetFileAppServices(IFileAppServices* pServices);
	IFileAppServices* GetFileAppServices();
	void SetFileAssetServices(IFileAssetServices* pServices);
	IFileAssetServices* GetFileAssetServices();
}
