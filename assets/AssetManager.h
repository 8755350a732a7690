#pragma once

#include "assets/AssetEntity.h"
#include "io/KelmFile.h"
#include "util/Logger.h"

#include <map>
#include <string>
#include <utility>

namespace KelmEngine
{
	/** Lower-cases A to Z only; other bytes stay as they are. */
	std::string AssetNameToLower(const std::string& name);

	/** Keeps the assets of one kind. Owns one reference on every asset of its
	* file-name map; finds an asset by its file name (letter case ignored) and by
	* the keys callers asked for it under; forwards the device passes to every
	* asset in file-name order. EntityType is what lookups return, ImplType what
	* CreateEntity makes, BaseType what DeleteEntity takes. Main thread only. */
	template <class EntityType, class ImplType = EntityType, class BaseType = AssetEntity>
	class AssetManager : public IAttributeFields
	{
	public:
		typedef std::map<std::string, EntityType*> AssetMap;

		/** Holds one reference on itself, so that a caller's Release of the
		* manager reached as a child object never deletes it. */
		AssetManager() { addref(); }
		~AssetManager() override { Cleanup(); }

		/** The one instance of this instantiation, destroyed when the process exits. */
		static AssetManager& GetInstance()
		{
			static AssetManager s_instance;
			return s_instance;
		}

		const char* GetAttributeClassName() override { return "AssetManager"; }
		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return (int)m_items.size(); }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override
		{
			if (nRowIndex < 0 || nRowIndex >= (int)m_items.size())
				return nullptr;
			auto it = m_items.begin();
			std::advance(it, nRowIndex);
			return it->second;
		}
		IAttributeFields* GetChildAttributeObject(const char* sName) override
		{
			return sName ? GetByKey(sName) : nullptr;
		}
		const std::string& GetIdentifier() override { return m_sIdentifier; }
		void SetIdentifier(const std::string& sID) override { m_sIdentifier = sID; }

		/** Releases every asset; holders elsewhere keep theirs alive. */
		virtual void Cleanup()
		{
			AssetMap items;
			items.swap(m_items);
			m_keyMap.clear();
			m_lowerMap.clear();
			for (auto& item : items)
				item.second->Release();
		}

		/** Removes the asset from every map and drops the manager's reference
		* (only when the asset is still the manager's own). Always true. */
		virtual bool DeleteEntity(BaseType* pEntity)
		{
			if (!pEntity)
				return true;
			EntityType* entity = static_cast<EntityType*>(pEntity);
			const std::string key = entity->GetKey();
			auto lower = m_lowerMap.find(AssetNameToLower(key));
			if (lower != m_lowerMap.end())
			{
				if (lower->second != entity)
					CLogger::GetSingleton().WriteFormated("warning: DeleteEntity %s with multiple candidates\n", key.c_str());
				m_lowerMap.erase(lower);
			}
			bool bOwned = false;
			auto item = m_items.find(key);
			if (item != m_items.end() && item->second == entity)
			{
				m_items.erase(item);
				bOwned = true;
			}
			for (auto it = m_keyMap.begin(); it != m_keyMap.end();)
			{
				if (it->second == entity)
					it = m_keyMap.erase(it);
				else
					++it;
			}
			if (!bOwned)
				return true;
			if (entity->GetRefCount() > 1)
				CLogger::GetSingleton().WriteFormated("warning: you are deleting an entity %s whose has unreleased external references\n", key.c_str());
			if (entity->IsInitialized())
			{
				entity->InvalidateDeviceObjects();
				entity->DeleteDeviceObjects();
			}
			entity->Release();
			return true;
		}

		/** Writes each asset's key and "\n" in file-name order; returns the count written. */
		virtual int PrintToFile(CKelmFile* pOutputFile)
		{
			if (!pOutputFile)
				return 0;
			int nCount = 0;
			for (auto& item : m_items)
			{
				pOutputFile->WriteString(item.second->GetKey() + "\n");
				++nCount;
			}
			return nCount;
		}

		virtual void InitDeviceObjects() { ForEach(&EntityType::InitDeviceObjects); }
		virtual void RestoreDeviceObjects() { ForEach(&EntityType::RestoreDeviceObjects); }
		virtual void InvalidateDeviceObjects() { ForEach(&EntityType::InvalidateDeviceObjects); }
		virtual void DeleteDeviceObjects() { ForEach(&EntityType::DeleteDeviceObjects); }
		virtual void RendererRecreated() { ForEach(&EntityType::RendererRecreated); }

		/** By file name, then by lower-cased file name; null when absent. */
		EntityType* GetEntity(const std::string& name)
		{
			auto it = m_items.find(name);
			if (it != m_items.end())
				return it->second;
			auto lower = m_lowerMap.find(AssetNameToLower(name));
			return lower != m_lowerMap.end() ? lower->second : nullptr;
		}

		/** The asset a caller registered under key; null when absent. */
		EntityType* GetByKey(const std::string& key)
		{
			auto it = m_keyMap.find(key);
			return it != m_keyMap.end() ? it->second : nullptr;
		}

		/** Finds or makes the asset of a file name; the bool is true when made now.
		* A non-empty key is entered for the asset unless it already names one. */
		std::pair<EntityType*, bool> CreateEntity(const std::string& key, const std::string& fileName)
		{
			if (EntityType* existing = GetEntity(fileName))
			{
				if (!key.empty())
				{
					EntityType*& slot = m_keyMap[key];
					if (!slot)
						slot = existing;
				}
				return {existing, false};
			}
			EntityType* entity = new ImplType(fileName);
			if (!key.empty())
				m_keyMap[key] = entity;
			m_items[fileName] = entity;
			entity->addref();
			m_lowerMap[AssetNameToLower(fileName)] = entity;
			return {entity, true};
		}

		const AssetMap& GetItems() const { return m_items; }

	protected:
		void ForEach(int (EntityType::*pass)())
		{
			for (auto& item : m_items)
				(item.second->*pass)();
		}

		std::string m_sIdentifier;
		AssetMap m_keyMap;
		AssetMap m_items;
		AssetMap m_lowerMap;
	};
}
