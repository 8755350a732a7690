/*
 * Holds the two service pointers through which the file layer reaches the application and the
 * asset layer. The setters store a pointer and the getters return it, or a built-in default while
 * it is null, so callers need no null check.
 */
#include "io/FileServices.h"
#include "util/Platform.h"

#include <atomic>

namespace KelmEngine
{
	namespace
	{
		class CDefaultFileAppServices : public IFileAppServices
		{
		public:
			std::string GetModuleDir() override
			{
				std::string path = GetExecutablePath();
				size_t nPos = path.find_last_of("/\\");
				// Keeps the last separator: "/opt/app/run" gives "/opt/app/". A path without one
				// gives an empty string.
				return nPos == std::string::npos ? std::string() : path.substr(0, nPos + 1);
			}
			bool IsSandboxMode() override { return false; }
			void AddToSingletonReleasePool(CRefCounted*) override {}
		};

		class CDefaultFileAssetServices : public IFileAssetServices
		{
		public:
			bool ReplaceFile(std::string&) override { return false; }
			std::shared_ptr<IAssetFileEntry> GetAssetFile(const std::string&, bool, bool) override { return nullptr; }
			void LoaderLog(const std::string&) override {}
		};

		CDefaultFileAppServices s_defaultApp;
		CDefaultFileAssetServices s_defaultAsset;
		std::atomic<IFileAppServices*> s_pApp{ nullptr };
		std::atomic<IFileAssetServices*> s_pAsset{ nullptr };
	}

	void SetFileAppServices(IFileAppServices* pServices) { s_pApp = pServices; }

	IFileAppServices* GetFileAppServices()
	{
		// Read once into a local, so that a concurrent change cannot slip a null in between the
		// test and the return.
		IFileAppServices* p = s_pApp;
		return p != nullptr ? p : &s_defaultApp;
	}

	void SetFileAssetServices(IFileAssetServices* pServices) { s_pAsset = pServices; }

	IFileAssetServices* GetFileAssetServices()
	{
		IFileAssetServices* p = s_pAsset;
		return p != nullptr ? p : &s_defaultAsset;
	}
}
