#pragma once

#include "scene/object/TileObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CShapeAABB;

	/** The scripted game object: a tile object with event scripts queued on
	* the scene's pending list, sentience (sensing other game objects by group
	* and radius, simulated each step while it senses something or is always
	* sentient) and the names of the game objects it perceives. Characters
	* derive from it; the base has no path finding, biped animation or AI
	* module. Main thread only. */
	class IGameObject : public CTileObject
	{
	public:
		IGameObject();

		ATTRIBUTE_DEFINE_CLASS(IGameObject);
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(IGameObject);
		int GetAttributeClassID() override { return AttributeClassId::GameObject; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		bool IsModified() override { return m_bModified; }
		void SetModified(bool bModified) override { m_bModified = bModified; }
		/** Gives event fields their default scripts; true for "On_..." fields and "OnLoadScript". */
		int ResetField(int nFieldID) override;
		int InvokeEditor(int nFieldID, const std::string& sParameters) override;

		int GetType() override { return 0x2000; }
		bool IsGlobal() override { return m_bGlobal; }
		bool IsPersistent() override { return m_bPersistent; }
		void SetPersistent(bool bPersistent) override { m_bPersistent = bPersistent; }
		void SetTileContainer(CTerrainTile* pTile) override;
		void UpdateTileContainer() override;
		void SetAlwaysSentient(bool bAlways) override { m_bAlwaysSentient = bAlways; }
		bool On_Click(uint32_t nMouseKey, int x, int y) override;

		virtual bool SaveToDB();
		virtual void PathFinding(double dTimeDelta) {}
		virtual void AnimateBiped(double dTimeDelta, bool bSharpTurning = false) {}
		/** The AI module stepped each simulation step; none here. */
		class IAIModule
		{
		public:
			virtual ~IAIModule() = default;
			virtual void FrameMove(float fDeltaTime) = 0;
		};
		virtual IAIModule* GetAIModule() { return nullptr; }
		virtual int On_Attached();
		virtual int On_Detached() { return 0; }
		virtual int On_EnterSentientArea();
		virtual int On_LeaveSentientArea();
		virtual int On_Event(uint32_t nEventType, uint32_t dwParam1, uint32_t dwParam2);
		virtual int On_Perception();
		virtual int On_FrameMove();
		virtual int On_Net_Send(uint32_t nType, uint32_t dwParam1, uint32_t dwParam2);
		virtual int On_Net_Receive(uint32_t nType, uint32_t dwParam1, uint32_t dwParam2);
		/** Sentient count above 0, or always sentient. */
		virtual bool IsSentient() { return m_nSentientObjCount > 0 || m_bAlwaysSentient; }
		void MakeSentient(bool bSentient) override;
		virtual void MakeGlobal(bool bGlobal);
		/** Copies the box into the region shared by every game object; null is ignored. */
		virtual void SetMovableRegion(const CShapeAABB* pBox);
		virtual CShapeAABB* GetMovableRegion();
		virtual void SetSpeedScale(float fScale) {}
		virtual float GetSpeedScale() { return 1.f; }
		virtual void SetSizeScale(float fScale) {}
		virtual float GetSizeScale() { return 1.f; }

		/** Lists the object whatever its count and sets the count to 1 (true), or unlists it and sets 0 (false). */
		void ForceSentient(bool bSentient);
		bool IsAlwaysSentient() const { return m_bAlwaysSentient; }
		float GetSentientRadius() const { return m_fSentientRadius; }
		void SetSentientRadius(float fRadius) { m_fSentientRadius = fRadius; }
		float GetPerceptiveRadius() const { return m_fPerceptiveRadius; }
		/** Also raises the sentient radius to the new radius when that is smaller. */
		void SetPerceptiveRadius(float fRadius);
		int GetSentientObjCount() const { return m_nSentientObjCount; }
		void SetSentientObjCount(int nCount) { m_nSentientObjCount = nCount; }
		int GetNumOfPerceivedObject() const { return (int)m_perceivedObjects.size(); }
		/** The game object named by entry i of the perceived list, found through the scene; null when gone or out of range. */
		IGameObject* GetPerceivedObject(int nIndex);
		std::vector<std::string>& GetPerceivedObjects() { return m_perceivedObjects; }
		/** Squared ground-plane distance in floats; 0 for null. */
		float GetDistanceSq2D(IGameObject* pOther);

		void SetGroupID(int nGroup) { m_nGroup = nGroup; }
		int GetGroupID() const { return m_nGroup; }
		/** With bAddGroup, sets bit (value mod 32) and keeps the others; else replaces the field. */
		void SetSentientField(uint32_t dwValue, bool bAddGroup = false);
		uint32_t GetSentientField() const { return m_dwSentientField; }
		/** Whether this object senses the other's group; false for null or groups above 31. */
		bool IsSentientWith(const IGameObject* pOther) const;

		int GetSimTag() const { return m_nSimTag; }
		void SetSimTag(int nTag) { m_nSimTag = nTag; }
		int GetFrameMoveInterval() const { return m_nFrameMoveInterval; }
		void SetFrameMoveInterval(int nInterval) { m_nFrameMoveInterval = nInterval; }
		bool IsLoaded() const { return m_bIsLoaded; }
		void SetLoaded(bool bLoaded) { m_bIsLoaded = bLoaded; }
		const std::string& GetOnLoadScript() const { return m_sOnLoadScript; }
		/** A new text replaces the on-load script and, on an object already loaded, is queued at once. */
		void SetOnLoadScript(const std::string& sScript);
		/** Queues the on-load script once (sets the loaded flag even when the script is empty). */
		void LoadOnLoadScriptIfNot();

		/** The default script of an event field: loads the object's character file and calls the handler. */
		static std::string DefaultEventScript(const std::string& sCharacterFile, const std::string& sName, const std::string& sFunction);

	protected:
		/** Queues the callback of the event with "sensor_name=" and extra text before its code; false without one. */
		bool QueueEventScript(int nEventId, const std::string& sExtra = std::string());
		/** The same, only when the callback's last firing is older than the frame-move interval. */
		bool QueueThrottledEventScript(int nEventId);

	private:
		int m_nSimTag;
		bool m_bIsLoaded;
		bool m_bModified;
		bool m_bGlobal;
		bool m_bPersistent;
		bool m_bAlwaysSentient;
		std::string m_sOnLoadScript;
		std::vector<std::string> m_perceivedObjects;
		int m_nSentientObjCount;
		float m_fSentientRadius;
		float m_fPerceptiveRadius;
		int m_nGroup;
		uint32_t m_dwSentientField;
		int m_nFrameMoveInterval;
	};

	/** A stand-alone game object: answers QueryIGameObject with itself, so the
	* scene's tiles, references and sentience treat it as a game object. */
	class CGameObject : public IGameObject
	{
	public:
		IGameObject* QueryIGameObject() override { return this; }
	};
}
