/*
 * Turns events on a game object into script text for the scene's pending list, and keeps the
 * object's sentience, tile and reflected fields in step with that scene. An event handler looks up
 * the callback stored under its event id, puts the object's name before the code and adds the
 * result to the list. Several handlers first queue the on-load script, which a flag holds to one
 * time. Losing the tile also ends sentience. The reflected fields go through the same setters, so
 * an edit by name has the same side effects as a direct call.
 */
#include "scene/object/GameObject.h"

#include "app/EventBinding.h"
#include "app/Portability.h"
#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "math/ShapeAABB.h"
#include "scene/IScene.h"
#include "scene/graph/ObjectEvents.h"
#include "scene/graph/TerrainTile.h"

namespace KelmEngine
{
	namespace
	{
		/** The region every game object shares; characters do not leave it. */
		CShapeAABB& SharedMovableRegion()
		{
			// Built on first use. A change made through one object, or through the pointer
			// GetMovableRegion returns, moves the limit for the others too.
			static CShapeAABB region(Vector3(16000.f, 0.f, 16000.f), Vector3(16000.f, 16000.f, 16000.f));
			return region;
		}
	}

	IGameObject::IGameObject()
		: m_nSimTag(0), m_bIsLoaded(false), m_bModified(false), m_bGlobal(true), m_bPersistent(false), m_bAlwaysSentient(false),
		  m_nSentientObjCount(0), m_fSentientRadius(50.f), m_fPerceptiveRadius(7.f), m_nGroup(0), m_dwSentientField(0),
		  m_nFrameMoveInterval(0)
	{
	}

	// Sentience ---------------------------------------------------------------------

	void IGameObject::MakeSentient(bool bSentient)
	{
		if (!bSentient)
		{
			// Tested before the two resets below, since IsSentient reads both values. An object
			// that is not sentient makes no call to the scene.
			if (IsSentient())
				IScene::GetInstance().DeleteSentientObject(this);
			m_nSentientObjCount = 0;
			m_bAlwaysSentient = false;
		}
		else if (m_nSentientObjCount <= 0)
		{
			IScene::GetInstance().AddSentientObject(this, true);
			m_nSentientObjCount = 1;
		}
	}

	// Skips the count test of MakeSentient and leaves m_bAlwaysSentient alone, so after a false
	// call IsSentient still answers true for an always-sentient object.
	void IGameObject::ForceSentient(bool bSentient)
	{
		if (bSentient)
		{
			IScene::GetInstance().AddSentientObject(this, true);
			m_nSentientObjCount = 1;
		}
		else
		{
			IScene::GetInstance().DeleteSentientObject(this);
			m_nSentientObjCount = 0;
		}
	}

	void IGameObject::SetPerceptiveRadius(float fRadius)
	{
		m_fPerceptiveRadius = fRadius;
		// From the starting radii of 7 and 50, a new value of 60 raises both to 60; going back to
		// 7 leaves the sentient radius at 60.
		if (fRadius > m_fSentientRadius)
			m_fSentientRadius = fRadius;
	}

	IGameObject* IGameObject::GetPerceivedObject(int nIndex)
	{
		if (nIndex < 0 || nIndex >= (int)m_perceivedObjects.size())
			return nullptr;
		CBaseObject* pObject = IScene::GetInstance().GetGlobalObject(m_perceivedObjects[nIndex]);
		return pObject ? pObject->QueryIGameObject() : nullptr;
	}

	float IGameObject::GetDistanceSq2D(IGameObject* pOther)
	{
		if (pOther == nullptr)
			return 0.f;
		const DVector3 a = GetPosition();
		const DVector3 b = pOther->GetPosition();
		const float dx = (float)a.x - (float)b.x;
		const float dz = (float)a.z - (float)b.z;
		return dx * dx + dz * dz;
	}

	void IGameObject::SetSentientField(uint32_t dwValue, bool bAddGroup)
	{
		// Value 35 with bAddGroup sets bit 3 and keeps the rest; without it the mask itself
		// becomes 35, which is bits 0, 1 and 5.
		if (bAddGroup)
			m_dwSentientField |= 1u << (dwValue % 32);
		else
			m_dwSentientField = dwValue;
	}

	bool IGameObject::IsSentientWith(const IGameObject* pOther) const
	{
		// The mask has 32 bits. Without this test, group 32 would pass for group 0 after the "&
		// 31" below. Only this object's mask counts, so the answer can differ the other way round.
		if (pOther == nullptr || pOther->m_nGroup > 31)
			return false;
		return (m_dwSentientField & (1u << (pOther->m_nGroup & 31))) != 0;
	}

	// Global, persistent, tiles ----------------------------------------------------------

	void IGameObject::MakeGlobal(bool bGlobal)
	{
		if (IsGlobal() == bGlobal)
			return;
		auto change = [](CBaseObject* pObject, bool bValue) { static_cast<IGameObject*>(pObject)->m_bGlobal = bValue; };
		// On a tile, the scene receives the flag write as a function to apply while it refiles the
		// object; without a tile the flag is simply written.
		if (GetTileContainer() != nullptr)
			IScene::GetInstance().RefileObject(this, change, bGlobal);
		else
			m_bGlobal = bGlobal;
	}

	bool IGameObject::SaveToDB()
	{
		// No character database exists: saving and removing both report failure.
		return false;
	}

	void IGameObject::SetTileContainer(CTerrainTile* pTile)
	{
		CTerrainTile* pCurrent = GetTileContainer();
		if (pTile == pCurrent)
			return;
		// A visitor is taken off the old tile and added to the new one, while other objects only
		// have the new tile recorded. A null tile falls through both branches.
		if (CheckAttribute(OBJ_VISITOR))
		{
			if (pCurrent != nullptr)
				pCurrent->RemoveVisitor(this);
			if (pTile != nullptr)
			{
				pTile->AddVisitor(this, false);
				CTileObject::SetTileContainer(pTile);
				return;
			}
		}
		else if (pTile != nullptr)
		{
			CTileObject::SetTileContainer(pTile);
			return;
		}
		// Reached only when the new tile is null. MakeSentient(false) also clears the
		// always-sentient flag, so getting a tile again does not by itself bring sentience back.
		MakeSentient(false);
		CTileObject::SetTileContainer(nullptr);
	}

	void IGameObject::UpdateTileContainer()
	{
		CTerrainTileRoot* pRoot = IScene::GetInstance().GetTileRoot();
		const DVector3 v = GetPosition();
		// A missing tile root counts as no tile, so an object that had one loses its sentience
		// too.
		SetTileContainer(pRoot ? pRoot->GetTileByPoint((float)v.x, (float)v.z) : nullptr);
	}

	void IGameObject::SetMovableRegion(const CShapeAABB* pBox)
	{
		if (pBox != nullptr)
			SharedMovableRegion() = *pBox;
	}

	CShapeAABB* IGameObject::GetMovableRegion()
	{
		return &SharedMovableRegion();
	}

	// Script events -------------------------------------------------------------------

	bool IGameObject::QueueEventScript(int nEventId, const std::string& sExtra)
	{
		ScriptCallback* pCallback = GetScriptCallback(nEventId);
		if (pCallback == nullptr)
			return false;
		PendingScriptList* pList = IScene::GetInstance().GetPendingScripts();
		if (pList == nullptr)
			return false;
		std::string sCode = "sensor_name=";
		AppendLuaStringLiteral(sCode, GetIdentifier());
		sCode += ';';
		// The extra text is joined directly to the callback's code, so it has to end its own last
		// statement.
		sCode += sExtra;
		sCode += pCallback->GetCode();
		AddPendingScript(*pList, pCallback->GetFileName(), nEventId, sCode, this);
		return true;
	}

	bool IGameObject::QueueThrottledEventScript(int nEventId)
	{
		ScriptCallback* pCallback = GetScriptCallback(nEventId);
		if (pCallback == nullptr)
			return false;
		const uint32_t now = GetTickCount();
		// With a last tick of 1000 and an interval of 200, tick 1200 is refused and 1201 passes.
		// Even an interval of 0 lets a callback through only once per tick value.
		if (!(pCallback->GetLastTick() + (uint32_t)m_nFrameMoveInterval < now))
			return false;
		pCallback->SetLastTick(now);
		return QueueEventScript(nEventId);
	}

	void IGameObject::LoadOnLoadScriptIfNot()
	{
		if (m_bIsLoaded)
			return;
		// Set ahead of the returns below, so later events do not try again.
		m_bIsLoaded = true;
		if (m_sOnLoadScript.empty())
			return;
		PendingScriptList* pList = IScene::GetInstance().GetPendingScripts();
		if (pList == nullptr)
			return;
		// The text is split at its first semicolon: "a.lua;f();" gives the file a.lua and puts
		// f(); after the sensor_name assignment. Without a semicolon the whole text is the file
		// name and the code is that assignment alone.
		const size_t nSplit = m_sOnLoadScript.find(';');
		const std::string sFile = m_sOnLoadScript.substr(0, nSplit);
		std::string sCode = "sensor_name=";
		AppendLuaStringLiteral(sCode, GetIdentifier());
		sCode += ';';
		if (nSplit != std::string::npos)
			sCode.append(m_sOnLoadScript, nSplit + 1, std::string::npos);
		AddPendingScript(*pList, sFile, Type_OnLoadScript, sCode, this);
	}

	void IGameObject::SetOnLoadScript(const std::string& sScript)
	{
		if (sScript == m_sOnLoadScript)
			return;
		m_sOnLoadScript = sScript;
		if (m_bIsLoaded)
		{
			// LoadOnLoadScriptIfNot returns at once while the flag is set, so it is cleared first.
			m_bIsLoaded = false;
			LoadOnLoadScriptIfNot();
		}
	}

	int IGameObject::On_Attached()
	{
		// An object that is not global waits for its first sentient entry, click, event,
		// perception or frame move instead.
		if (IsGlobal())
			LoadOnLoadScriptIfNot();
		return 0;
	}

	int IGameObject::On_EnterSentientArea()
	{
		LoadOnLoadScriptIfNot();
		QueueEventScript(Type_EnterSentientArea);
		return 0;
	}

	int IGameObject::On_LeaveSentientArea()
	{
		QueueEventScript(Type_LeaveSentientArea);
		return 0;
	}

	bool IGameObject::On_Click(uint32_t nMouseKey, int x, int y)
	{
		LoadOnLoadScriptIfNot();
		QueueEventScript(Type_Click, nMouseKey != 0 ? GenerateOnMouseScript((int)nMouseKey, x, y) : std::string());
		return false;
	}

	int IGameObject::On_Event(uint32_t, uint32_t, uint32_t)
	{
		LoadOnLoadScriptIfNot();
		QueueEventScript(Type_Event);
		return 0;
	}

	int IGameObject::On_Perception()
	{
		LoadOnLoadScriptIfNot();
		// Shares its interval with On_FrameMove, but the last tick is kept on the callback, so one
		// event does not hold back the other.
		QueueThrottledEventScript(Type_Perception);
		return 0;
	}

	int IGameObject::On_FrameMove()
	{
		LoadOnLoadScriptIfNot();
		QueueThrottledEventScript(Type_FrameMove);
		return 0;
	}

	int IGameObject::On_Net_Send(uint32_t, uint32_t, uint32_t)
	{
		QueueEventScript(Type_Net_Send);
		return 0;
	}

	int IGameObject::On_Net_Receive(uint32_t, uint32_t, uint32_t)
	{
		QueueEventScript(Type_Net_Receive);
		return 0;
	}

	// The leading semicolon leaves the file part empty, so LoadOnLoadScriptIfNot takes the rest as
	// code. For the name bob and the function On_Click the text ends in _character.bob.On_Click();
	std::string IGameObject::DefaultEventScript(const std::string& sCharacterFile, const std::string& sName, const std::string& sFunction)
	{
		// The file and the name come from the world: the file goes in as a
		// literal and a name that is not a plain identifier as a quoted key, so
		// neither can become code. Plain names give ".name" as before.
		std::string s = ";QEL.load(";
		AppendLuaStringLiteral(s, "(gl)" + sCharacterFile);
		s += ");_character";
		if (IsLuaName(sName))
		{
			s += '.';
			s += sName;
		}
		else
		{
			s += '[';
			AppendLuaStringLiteral(s, sName);
			s += ']';
		}
		s += '.';
		s += sFunction;
		s += "();";
		return s;
	}

	int IGameObject::ResetField(int nFieldID)
	{
		CAttributeClass* pClass = GetAttributeClass();
		CAttributeField* pField = pClass ? pClass->GetField(nFieldID) : nullptr;
		if (pField == nullptr)
			return false;
		const std::string& sField = pField->GetFieldname();
		const std::string& sName = GetIdentifier();
		const std::string sFile = CWorldInfo::GetSingleton().GetWorldCharacterDirectory() + sName + ".lua";
		std::string sScript;
		// "OnLoadScript" fails this prefix test because its third letter is L, hence the separate
		// branch, which calls the handler On_Load.
		if (sField.compare(0, 3, "On_") == 0)
			sScript = DefaultEventScript(sFile, sName, sField);
		else if (sField == "OnLoadScript")
			sScript = DefaultEventScript(sFile, sName, "On_Load");
		else
			return false;
		// Goes through the field's setter, so a changed on-load script on an object already loaded
		// is queued at once.
		pField->Set<const char*>(this, sScript.c_str());
		return true;
	}

	int IGameObject::InvokeEditor(int /*nFieldID*/, const std::string& /*sParameters*/)
	{
		// Game objects have no field editors.
		return false;
	}

	// Reflected fields -------------------------------------------------------------------

	namespace
	{
		// The template number is the event id of the callback, so the numbers given in
		// InstallFields have to equal the Type_ constants the handlers queue with.
		template <int N>
		int GetEventScript_s(IGameObject* c, const char** v)
		{
			IObjectScriptingInterface::ScriptCallback* pCallback = c->GetScriptCallback(N);
			*v = pCallback ? pCallback->GetScriptFunc().c_str() : "";
			return 0;
		}
		template <int N>
		int SetEventScript_s(IGameObject* c, const char* v)
		{
			c->AddScriptCallback(N, v ? v : "");
			return 0;
		}
	}

	int IGameObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef IGameObject G;
		CTileObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		const char* sScript = CAttributeField::GetSimpleSchema(SCHEMA_SCRIPT);
		pClass->AddField("IsModified", FieldType_Bool, [](G* c, bool v) { c->SetModified(v); return 0; }, [](G* c, bool* v) { *v = c->IsModified(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Save", FieldType_void, [](G* c) { return c->SaveToDB() ? 0 : (int)0x80000008u; }, nullptr, nullptr, nullptr, o);
		// The getter hands out a pointer into the object's own string, good only until the script
		// is next changed.
		pClass->AddField("OnLoadScript", FieldType_String, [](G* c, const char* v) { c->SetOnLoadScript(v ? v : ""); return 0; },
			[](G* c, const char** v) { *v = c->GetOnLoadScript().c_str(); return 0; }, sScript, nullptr, o);
		pClass->AddField("IsLoaded", FieldType_Bool, [](G* c, bool v) { c->SetLoaded(v); return 0; }, [](G* c, bool* v) { *v = c->IsLoaded(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("On_EnterSentientArea", FieldType_String, &SetEventScript_s<0>, &GetEventScript_s<0>, sScript, nullptr, o);
		pClass->AddField("On_LeaveSentientArea", FieldType_String, &SetEventScript_s<1>, &GetEventScript_s<1>, sScript, nullptr, o);
		pClass->AddField("On_Click", FieldType_String, &SetEventScript_s<2>, &GetEventScript_s<2>, sScript, nullptr, o);
		pClass->AddField("On_Event", FieldType_String, &SetEventScript_s<3>, &GetEventScript_s<3>, sScript, nullptr, o);
		pClass->AddField("On_Perception", FieldType_String, &SetEventScript_s<4>, &GetEventScript_s<4>, sScript, nullptr, o);
		pClass->AddField("On_FrameMove", FieldType_String, &SetEventScript_s<5>, &GetEventScript_s<5>, sScript, nullptr, o);
		pClass->AddField("On_Net_Send", FieldType_String, &SetEventScript_s<6>, &GetEventScript_s<6>, sScript, nullptr, o);
		pClass->AddField("On_Net_Receive", FieldType_String, &SetEventScript_s<7>, &GetEventScript_s<7>, sScript, nullptr, o);
		pClass->AddField("FrameMoveInterval", FieldType_Int, [](G* c, int v) { c->SetFrameMoveInterval(v); return 0; }, [](G* c, int* v) { *v = c->GetFrameMoveInterval(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("global", FieldType_Bool, [](G* c, bool v) { c->MakeGlobal(v); return 0; }, [](G* c, bool* v) { *v = c->IsGlobal(); return 0; }, nullptr, "whether object is global", o);
		pClass->AddField("Sentient", FieldType_Bool, [](G* c, bool v) { c->MakeSentient(v); return 0; }, [](G* c, bool* v) { *v = c->IsSentient(); return 0; }, nullptr, "whether object is sentient", o);
		pClass->AddField("AlwaysSentient", FieldType_Bool, [](G* c, bool v) { c->SetAlwaysSentient(v); return 0; }, [](G* c, bool* v) { *v = c->IsAlwaysSentient(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Sentient Radius", FieldType_Float, [](G* c, float v) { c->SetSentientRadius(v); return 0; }, [](G* c, float* v) { *v = c->GetSentientRadius(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PerceptiveRadius", FieldType_Float, [](G* c, float v) { c->SetPerceptiveRadius(v); return 0; }, [](G* c, float* v) { *v = c->GetPerceptiveRadius(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("GroupID", FieldType_Int, [](G* c, int v) { c->SetGroupID(v); return 0; }, [](G* c, int* v) { *v = c->GetGroupID(); return 0; }, nullptr, nullptr, o);
		// The casts keep the bits: a mask with bit 31 set reads as a negative number and gives the
		// same mask when written back.
		pClass->AddField("SentientField", FieldType_Int, [](G* c, int v) { c->SetSentientField((uint32_t)v, false); return 0; }, [](G* c, int* v) { *v = (int)c->GetSentientField(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
