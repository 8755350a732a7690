#pragma once

#include "core/IAttributeFields.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace KelmEngine
{
	class CParameterBlock;
	class CUrlProcessor;
	class CUrlProcessorUserData;
	class Vector3;

	/** Base of every loadable resource (textures, images, meshes, fonts, vertex
	* buffers and so on). Made and owned by the asset manager of its kind, which
	* holds the first reference; every other holder adds one. It carries the key,
	* the local file and download URL, a synchronisation state, lock, validity and
	* initialised flags, and the device-object life cycle. Main thread, except
	* that download callbacks set the state and the two flags from worker threads,
	* which is why those three are atomic. */
	class AssetEntity : public IAttributeFields
	{
	public:
		/** Synchronisation states (the "State" field). */
		enum AssetState
		{
			ASSET_STATE_NORMAL = 0,
			ASSET_STATE_SYNC_START = 1,
			ASSET_STATE_REMOTE = 2,
			ASSET_STATE_LOCAL = 3,
			ASSET_STATE_SYNCING = 4,
			ASSET_STATE_FAILED_TO_LOAD = 7,
		};

		/** Kind numbers returned by GetAssetType. */
		enum AssetType
		{
			base = 0,
			texture = 1,
			mesh = 2,
			spritefont = 5,
			kelmx = 8,
			database = 9,
			effectfile = 10,
			dllplugin = 11,
			image = 14,
			blockmaterial = 15,
		};

		AssetEntity();
		explicit AssetEntity(const std::string& key);
		~AssetEntity() override;

		/** Drops one reference; at the last one runs Cleanup and deletes the asset. */
		int Release() override;
		/** Garbage collection: a count below 0 (an asset its holders over-released)
		* goes back to 0; other counts are kept. */
		void ClearUnheldRefCount()
		{
			if (m_refcount < 0)
				m_refcount = 0;
		}

		ATTRIBUTE_DEFINE_CLASS(AssetEntity)
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		const std::string& GetIdentifier() override { return m_key; }

		virtual int GetAssetType() { return base; }
		/** Fetches the asset's file from the asset server on demand. */
		virtual bool AutoSync(bool bForceSync = false, bool bLazyLoad = false);
		/** Reloads the asset, optionally from another file; a lazy refresh only unloads. */
		virtual void Refresh(const char* sFilename = nullptr, bool bLazyLoad = false);
		/** The file the asset reads: the local name once syncing began, else that name or the key. */
		virtual const std::string& GetLocalFileName();
		virtual void SetLocalFileName(const char* sFileName);
		/** The key itself for a remote asset, else the server URL followed by the key. */
		virtual std::string GetRemoteAssetURL();
		virtual CParameterBlock* GetParamBlock(bool bCreateIfNotExist = false) { return nullptr; }
		virtual bool IsLoaded() { return m_bIsInitialized; }
		virtual IAttributeFields* GetAttributeObject() { return this; }
		virtual int InitDeviceObjects();
		virtual int RestoreDeviceObjects() { return 0; }
		virtual int InvalidateDeviceObjects() { return 0; }
		virtual int DeleteDeviceObjects();
		/** The GL context was recreated: forget (do not delete) GL names. */
		virtual int RendererRecreated() { return 0; }
		/** Frees the asset's data; called once before deletion at the last Release. */
		virtual void Cleanup() {}
		virtual bool Lock(int nMethod = 0);
		virtual void UnLock();
		virtual bool GetBoundingBox(Vector3* pMin, Vector3* pMax) { return false; }

		bool IsInitialized() const { return m_bIsInitialized; }
		bool IsValid() const { return m_bIsValid; }
		void SetValid(bool bValid) { m_bIsValid = bValid; }
		bool IsLocked() const { return m_bIsLocked; }
		int GetState() const { return m_nState; }
		void SetState(int nState) { m_nState = nState; }
		const std::string& GetKey() const { return m_key; }

		static const std::string& GetAssetServerUrl();
		/** A null pointer leaves the URL unchanged. */
		static void SetAssetServerUrl(const char* sURL);

		static int SetLocalFileName_s(AssetEntity* cls, const char* p1);
		static int GetLocalFileName_s(AssetEntity* cls, const char** p1);
		static int GetRemoteAssetURL_s(AssetEntity* cls, const char** p1);
		static int IsValid_s(AssetEntity* cls, bool* p1);
		static int IsLoaded_s(AssetEntity* cls, bool* p1);
		static int IsLocked_s(AssetEntity* cls, bool* p1);
		static int IsInitialized_s(AssetEntity* cls, bool* p1);
		static int SetState_s(AssetEntity* cls, int p1);
		static int GetState_s(AssetEntity* cls, int* p1);

	protected:
		std::string m_key;
		std::atomic<bool> m_bIsInitialized{false};
		std::atomic<bool> m_bIsValid{true};
		std::atomic<int> m_nState{ASSET_STATE_NORMAL};
		bool m_bIsLocked = false;
		std::string m_sLocalFileName;
	};

	/** The cache file of AutoSync's downloads: "temp/cache/" and the MD5 of the
	 * name as 32 lower-case hex digits; empty for null. */
	std::string GetCachePath(const char* fileName);
	/** Completion of an AutoSync download (on the loader's web worker): stores
	 * the body in the cache file and sets state 3; always 0. */
	uint32_t AssetEntity_Request_CallBack(int result, CUrlProcessor* processor, CUrlProcessorUserData* userData);
}
