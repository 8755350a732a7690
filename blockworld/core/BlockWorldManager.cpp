/*
 * Keeps block worlds by name in m_worlds and owns them, so a pointer handed out is good only until
 * that name is created anew or removed, or Cleanup runs. Creation, removal and cleanup all end
 * worlds through DestroyManagedWorld. The manager itself is made on first request and handed to
 * the application's release pool if an application exists.
 */
#include "blockworld/core/BlockWorldManager.h"

#include "app/Globals.h"
#include "app/KelmEngineAppBase.h"
#include "blockworld/core/BlockWorld.h"

namespace KelmEngine
{
	namespace
	{
		CBlockWorldManager* g_blockWorldManager = nullptr;

		void DestroyManagedWorld(CBlockWorld* world)
		{
			if (!world)
				return;
			// a world is left (its regions unloaded, loaders joined) before it goes
			if (world->IsInBlockWorld())
				world->LeaveWorld();
			delete world;
		}
	}

	CBlockWorldManager::~CBlockWorldManager()
	{
		Cleanup();
		// Clearing the global lets a later GetSingleton build a new manager instead of returning
		// the deleted one.
		if (g_blockWorldManager == this)
			g_blockWorldManager = nullptr;
	}

	CBlockWorldManager* CBlockWorldManager::GetSingleton()
	{
		if (!g_blockWorldManager)
		{
			g_blockWorldManager = new CBlockWorldManager();
			if (CKelmEngineAppBase* app = CGlobals::GetApp())
				app->AddToSingletonReleasePool(g_blockWorldManager);
		}
		return g_blockWorldManager;
	}

	CBlockWorld* CBlockWorldManager::GetBlockWorld(const std::string& name)
	{
		auto it = m_worlds.find(name);
		return it == m_worlds.end() ? nullptr : it->second;
	}

	bool CBlockWorldManager::HasBlockWorld(const CBlockWorld* world) const
	{
		if (world == nullptr)
			return false;
		// Addresses are compared but never read through, so a pointer to a world already deleted
		// may be asked about.
		for (const auto& entry : m_worlds)
			if (entry.second == world)
				return true;
		return false;
	}

	CBlockWorld* CBlockWorldManager::CreateGetBlockWorld(const std::string& name)
	{
		CBlockWorld* world = GetBlockWorld(name);
		return world ? world : CreateBlockWorld(name);
	}

	CBlockWorld* CBlockWorldManager::CreateBlockWorld(const std::string& name)
	{
		// A new name gets a null slot here, which DestroyManagedWorld ignores.
		CBlockWorld*& slot = m_worlds[name];
		DestroyManagedWorld(slot);
		slot = new CBlockWorld();
		return slot;
	}

	void CBlockWorldManager::RemoveBlockWorld(const std::string& name)
	{
		auto it = m_worlds.find(name);
		if (it == m_worlds.end())
			return;
		DestroyManagedWorld(it->second);
		m_worlds.erase(it);
	}

	void CBlockWorldManager::OnFrameMove()
	{
		for (auto& entry : m_worlds)
		{
			if (entry.second)
				entry.second->OnFrameMove();
		}
	}

	void CBlockWorldManager::Cleanup()
	{
		for (auto& entry : m_worlds)
			DestroyManagedWorld(entry.second);
		m_worlds.clear();
	}
}
