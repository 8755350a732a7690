#pragma once
#include <map>
#include <string>

#include "core/RefCounted.h"

namespace KelmEngine
{
	class CBlockWorld;

	/** Further block worlds kept by name, beside the client world. Owns its worlds: each is
	* left before it is deleted, and all of them get OnFrameMove with the client world. */
	class CBlockWorldManager : public CRefCounted
	{
	public:
		CBlockWorldManager() = default;
		/** deletes the worlds still held */
		~CBlockWorldManager() override;
		CBlockWorldManager(const CBlockWorldManager&) = delete;
		CBlockWorldManager& operator=(const CBlockWorldManager&) = delete;

		/** created on first use; the application releases it at shutdown */
		static CBlockWorldManager* GetSingleton();

		CBlockWorld* GetBlockWorld(const std::string& name);
		/** whether world is one of the worlds held now (scripts hand back addresses) */
		bool HasBlockWorld(const CBlockWorld* world) const;
		CBlockWorld* CreateGetBlockWorld(const std::string& name);
		/** a new world under name (an old one of that name is left and deleted first) */
		CBlockWorld* CreateBlockWorld(const std::string& name);
		void RemoveBlockWorld(const std::string& name);
		/** finishes each world's region loads (main thread, once per frame) */
		void OnFrameMove();
		void Cleanup();

	private:
		std::map<std::string, CBlockWorld*> m_worlds;
	};
}
