#pragma once

#include "scene/object/GameObject.h"

namespace KelmEngine
{
	class CBipedObject;

	/** The AI module of a biped, stepped by the environment simulation after
	* the biped moved. Owned by its biped. */
	class CAIBase : public IGameObject::IAIModule
	{
	public:
		enum AIModuleType
		{
			AIModule_Base = 0,
			AIModule_NPC = 1,
		};
		explicit CAIBase(CBipedObject* pBiped) : m_pBiped(pBiped) {}
		~CAIBase() override = default;
		virtual int GetType() { return AIModule_Base; }
		void FrameMove(float fDeltaTime) override {}
		CBipedObject* GetBiped() const { return m_pBiped; }

	protected:
		CBipedObject* m_pBiped;
	};

	/** The AI module of non-player characters. */
	class CAIModuleNPC : public CAIBase
	{
	public:
		explicit CAIModuleNPC(CBipedObject* pBiped) : CAIBase(pBiped) {}
		int GetType() override { return AIModule_NPC; }
	};
}
