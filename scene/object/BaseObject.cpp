/*
 * Implements the behaviour scene objects share: attribute bits, the child tree, lookup by ID,
 * effect parameters, home zone, script events and the reflected fields that expose them by name. A
 * parent holds one counted reference on each child, and all removals by index, name or pointer end
 * in RemoveChildAt, which gives that reference back. IDs and effect parameter blocks are created
 * only on first request and are cleaned up by the destructor. Terrain, zones, frame numbers and
 * pending scripts are reached through the IScene singleton. The ID counter, the selection effect
 * and the saved position and facing are file-wide state shared by all objects.
 */
#include "scene/object/BaseObject.h"

#include "core/AttributeClass.h"
#include "core/LuaStringLiteral.h"
#include "core/ParameterBlock.h"
#include "math/MatrixFunctions.h"
#include "scene/IScene.h"

#include <cstring>
#include <map>

namespace KelmEngine
{
	namespace
	{
		// GetID increments before use, so the first ID handed out is 2 and 0 stays free to mean
		// "no ID yet".
		int g_nLastObjectID = 1;
		std::map<int, CBaseObject*>& ObjectIdMap()
		{
			// Built on first use, so it is ready even if an object asks for its ID during static
			// initialization. The pointers are not owned; each object removes its own entry when
			// destroyed.
			static std::map<int, CBaseObject*> s_map;
			return s_map;
		}
		// One value for all objects, although it is read and written through member functions.
		int g_nObjectSelectionEffect = 1;
		// The single slot behind PushParam and PopParam.
		DVector3 g_fLastPos(0.0, 0.0, 0.0);
		float g_fLastFacing = 0.f;
	}

	// An ID of 0 means none has been assigned; -1 marks no material, no technique and no selection
	// group. Level of detail starts enabled, and the parameter block stays null until something
	// needs it.
	CBaseObject::CBaseObject()
		: m_nID(0), m_nMaterialId(-1), m_dwAttribute(0), m_objType(_undefined), m_pTileContainer(nullptr),
		  m_nTechniqueHandle(-1), m_nFrameNumber(0), m_nSelectGroupIndex(-1), m_nRenderImportance(0),
		  m_fRenderOrder(0.f), m_fRenderDistance(0.f), m_pEffectParamBlock(nullptr), m_stateBits(State_LODEnabled)
	{
	}

	CBaseObject::~CBaseObject()
	{
		delete m_pEffectParamBlock;
		m_pEffectParamBlock = nullptr;
		// The entry goes before the children are released, so a lookup by ID made during their
		// teardown cannot return this half-destroyed object. An ID of 0 was never registered.
		if (m_nID != 0)
			ObjectIdMap().erase(m_nID);
		DestroyChildren();
	}

	// Copies plain state onto an existing object and does nothing if the target is not a
	// CBaseObject. The ID, the children, the tile container and the effect parameter block are not
	// copied: the ID must stay unique, and the block is deleted by its owner, so sharing the
	// pointer would free it twice.
	void CBaseObject::Clone(IObject* pTarget) const
	{
		CBaseObject* pObj = dynamic_cast<CBaseObject*>(pTarget);
		if (pObj == nullptr)
			return;
		pObj->m_nMaterialId = m_nMaterialId;
		pObj->m_dwAttribute = m_dwAttribute;
		pObj->m_objType = m_objType;
		pObj->m_nTechniqueHandle = m_nTechniqueHandle;
		pObj->m_nFrameNumber = m_nFrameNumber;
		pObj->m_nSelectGroupIndex = m_nSelectGroupIndex;
		pObj->m_nRenderImportance = m_nRenderImportance;
		pObj->m_fRenderOrder = m_fRenderOrder;
		pObj->m_fRenderDistance = m_fRenderDistance;
		pObj->m_stateBits = m_stateBits;
	}

	IObject* CBaseObject::Clone() const
	{
		// Creates a plain CBaseObject whatever the dynamic type of the source, so a derived class
		// has to override this to clone itself as its own type.
		CBaseObject* pObj = new CBaseObject();
		Clone(pObj);
		return pObj;
	}

	std::string CBaseObject::ToString(uint32_t nMethod)
	{
		// The result is a Lua comment line: an object named tree gives "-- tree" and a newline.
		// nMethod has no effect here.
		return "-- " + GetIdentifier() + "\n";
	}

	IAttributeFields* CBaseObject::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		// Children form a single column, so the column index is ignored.
		return GetChild(nRowIndex);
	}

	IAttributeFields* CBaseObject::GetChildAttributeObject(const char* sName)
	{
		// Building a std::string from a null pointer is undefined, so null has to be caught before
		// the call below.
		if (sName == nullptr)
			return nullptr;
		return GetChildByName(sName, false);
	}

	bool CBaseObject::AddChildAttributeObject(IAttributeFields* pChild, int nRowIndex, int nColumnIndex)
	{
		// The static_cast below relies on this check: only a class derived from CBaseObject may
		// answer type number 1 in QueryObject.
		if (pChild == nullptr || pChild->QueryObject(1) == nullptr)
			return false;
		return AddChild(static_cast<CBaseObject*>(pChild));
	}

	IAttributeFields* CBaseObject::QueryObjectByName(const std::string& sObjectType)
	{
		return sObjectType == "CBaseObject" ? this : nullptr;
	}

	IAttributeFields* CBaseObject::QueryObject(int nObjectType)
	{
		return nObjectType == 1 ? this : nullptr;
	}

	Vector3 CBaseObject::GetNormal()
	{
		IScene& scene = IScene::GetInstance();
		// With terrain normals switched off, objects stand straight up along +Y.
		if (!scene.IsTerrainNormalEnabled())
			return Vector3(0.f, 1.f, 0.f);
		DVector3 vPos = GetPosition();
		return scene.GetTerrainNormal((float)vPos.x, (float)vPos.z);
	}

	void CBaseObject::SnapToTerrainSurface(bool bAlignToNormal)
	{
		IScene& scene = IScene::GetInstance();
		DVector3 vPos = GetPosition();
		if (bAlignToNormal)
			SetNormal(scene.GetTerrainNormal((float)vPos.x, (float)vPos.z));
		// Only the height changes; x and z stay as they were, and the normal above was sampled at
		// the same x and z.
		vPos.y = scene.GetTerrainElevation((float)vPos.x, (float)vPos.z);
		SetPosition(vPos);
	}

	// Assigns and registers the ID on first call, then returns the same one for the object's
	// lifetime. Objects never asked for their ID stay out of the map.
	int CBaseObject::GetID()
	{
		if (m_nID == 0)
		{
			m_nID = ++g_nLastObjectID;
			ObjectIdMap()[m_nID] = this;
		}
		return m_nID;
	}

	// Finds only objects on which GetID has already been called; returns null for unknown IDs and
	// for objects since destroyed. The returned pointer carries no reference.
	CBaseObject* CBaseObject::GetObjectByID(int nID)
	{
		auto it = ObjectIdMap().find(nID);
		return it != ObjectIdMap().end() ? it->second : nullptr;
	}

	void CBaseObject::SetMyType(ObjectType type)
	{
		m_objType = type;
		// Types without a case below get category 1.
		uint32_t dwCategory = 1;
		switch ((int)type)
		{
		case 2: case 4: case 20: dwCategory = 14; break;
		case 3: case 5: dwCategory = 12; break;
		case 23: case 41: dwCategory = 6; break;
		default: break;
		}
		// The old category bits are cleared first, otherwise changing type would merge two
		// categories: 12 (binary 1100) followed by 6 (0110) would leave 14 (1110), which is the
		// category of types 2, 4 and 20. Attribute bits outside the category mask survive.
		m_dwAttribute = (m_dwAttribute & ~(uint32_t)OBJ_CATEGORY_BITS) | dwCategory;
	}

	void CBaseObject::SetAttribute(uint32_t dwMask, bool bTurnOn)
	{
		// dwMask may hold several bits; all of them are set or cleared together and the rest are
		// left alone.
		m_dwAttribute = bTurnOn ? (m_dwAttribute | dwMask) : (m_dwAttribute & ~dwMask);
	}

	void CBaseObject::SetVisibility(bool bVisible)
	{
		// The stored bit means hidden, hence the inversion. Hiding also unloads physics, whereas
		// showing the object again does not load it here.
		SetAttribute(OBJ_HIDDEN, !bVisible);
		if (!bVisible)
			UnloadPhysics();
	}

	// Returns true once per frame number and records it, so a caller can skip work already done
	// for that frame. With 5 stored, a call with 6 returns true and a second call with 6 returns
	// false. A new object holds 0, so a first call with 0 returns false.
	bool CBaseObject::CheckFrameNumber(int nFrameNumber)
	{
		if (nFrameNumber == m_nFrameNumber)
			return false;
		m_nFrameNumber = nFrameNumber;
		return true;
	}

	bool CBaseObject::IsLastFrameRendered()
	{
		// Depends on the frame number having been stored, by CheckFrameNumber or SetFrameNumber,
		// during the scene's current frame.
		return m_nFrameNumber == IScene::GetInstance().GetFrameNumber();
	}

	void CBaseObject::SetGeometryDirty(bool bDirty)
	{
		m_stateBits = bDirty ? (uint8_t)(m_stateBits | State_GeometryDirty) : (uint8_t)(m_stateBits & ~State_GeometryDirty);
	}

	void CBaseObject::EnableLOD(bool bEnable)
	{
		m_stateBits = bEnable ? (uint8_t)(m_stateBits | State_LODEnabled) : (uint8_t)(m_stateBits & ~State_LODEnabled);
	}

	void CBaseObject::UpdateGeometry()
	{
		// An override that rebuilds geometry must clear this flag too, or GetViewClippingObject
		// will rebuild on every call.
		SetGeometryDirty(false);
	}

	IViewClippingObject* CBaseObject::GetViewClippingObject()
	{
		// Geometry is refreshed lazily: changes only mark it dirty, and the update runs when the
		// clipping object is next asked for.
		if (IsGeometryDirty())
			UpdateGeometry();
		return this;
	}

	void CBaseObject::GetLocalTransform(Matrix4* localTransform)
	{
		if (localTransform)
			*localTransform = Matrix4::IDENTITY;
	}

	// Children ---------------------------------------------------------------

	bool CBaseObject::IsSelfOrDescendant(const CBaseObject* pObject) const
	{
		if (pObject == this)
			return true;
		// Depth-first search that stops at the first match. It ends only because AddChild keeps
		// cycles out of the tree.
		for (const CBaseObject* pChild : m_children)
		{
			if (pChild->IsSelfOrDescendant(pObject))
				return true;
		}
		return false;
	}

	bool CBaseObject::AddChild(CBaseObject* pObject)
	{
		// A child that is this object or holds it below would make a cycle of
		// references, and every recursive search would run forever.
		if (pObject == nullptr || pObject->IsSelfOrDescendant(this))
			return false;
		CBaseObject* pOldParent = pObject->GetParent();
		// Taken before the old parent lets go, because RemoveChildAt releases a reference that may
		// be the last one and would destroy the object during the move. This reference then
		// becomes the one held by the new parent.
		pObject->addref();
		if (pOldParent)
		{
			std::vector<CBaseObject*>& list = pOldParent->m_children;
			for (size_t i = 0; i < list.size(); ++i)
			{
				if (list[i] == pObject)
				{
					// If the old parent is this same object, the child is taken out and appended
					// again, so it moves to the end of the list and is not listed twice.
					pOldParent->RemoveChildAt(i);
					break;
				}
			}
		}
		pObject->SetParent(this);
		m_children.push_back(pObject);
		return true;
	}

	// Removes in constant time by moving the last child into the gap, so sibling order is not
	// kept: removing index 1 from A, B, C, D leaves A, D, C. nIndex must be below the child count.
	void CBaseObject::RemoveChildAt(size_t nIndex)
	{
		CBaseObject* pChild = m_children[nIndex];
		m_children[nIndex] = m_children.back();
		m_children.pop_back();
		// Comes last because it may destroy the child; by then the list no longer mentions it.
		pChild->Release();
	}

	// Checks all direct children before going deeper. pObject is only compared, never
	// dereferenced. Returns false if it is not found.
	bool CBaseObject::RemoveChild(const CBaseObject* pObject, bool bRecursive)
	{
		for (size_t i = 0; i < m_children.size(); ++i)
		{
			if (m_children[i] == pObject)
			{
				RemoveChildAt(i);
				return true;
			}
		}
		if (bRecursive)
		{
			for (CBaseObject* pChild : m_children)
			{
				// Returning right after a successful removal also ends the loop.
				if (pChild->RemoveChild(pObject, true))
					return true;
			}
		}
		return false;
	}

	// Searches depth-first and, on a match, reports the parent and the index so that the caller
	// can remove the child without a second search. The out parameters are written only on a match
	// and both pointers must be valid.
	CBaseObject* CBaseObject::FindChildByName(const std::string& sName, bool bRecursive, CBaseObject** ppParent, size_t* pIndex)
	{
		for (size_t i = 0; i < m_children.size(); ++i)
		{
			CBaseObject* pChild = m_children[i];
			if (pChild->GetIdentifier() == sName)
			{
				*ppParent = this;
				*pIndex = i;
				return pChild;
			}
			// The whole subtree of one child is searched before its next sibling, so a match deep
			// under the first child wins over a direct second child of the same name.
			if (bRecursive)
			{
				if (CBaseObject* pFound = pChild->FindChildByName(sName, true, ppParent, pIndex))
					return pFound;
			}
		}
		return nullptr;
	}

	CBaseObject* CBaseObject::GetChildByName(const std::string& sName, bool bRecursive)
	{
		CBaseObject* pParent = nullptr;
		size_t nIndex = 0;
		return FindChildByName(sName, bRecursive, &pParent, &nIndex);
	}

	bool CBaseObject::RemoveChildByName(const std::string& sName, bool bRecursive)
	{
		CBaseObject* pParent = nullptr;
		size_t nIndex = 0;
		if (FindChildByName(sName, bRecursive, &pParent, &nIndex) == nullptr)
			return false;
		// The match may lie several levels down, so it is removed from the parent that the search
		// reported, not from this object.
		pParent->RemoveChildAt(nIndex);
		return true;
	}

	bool CBaseObject::DestroyChildByName(const std::string& sName, bool bRecursive)
	{
		// Drops the parent's reference only; the child lives on while something else holds one.
		return RemoveChildByName(sName, bRecursive);
	}

	void CBaseObject::DestroyChildren()
	{
		std::vector<CBaseObject*> children;
		// The list is emptied before any release, so code that runs while a child is being
		// destroyed sees no children here and cannot disturb the loop.
		children.swap(m_children);
		for (CBaseObject* pChild : children)
			pChild->Release();
	}

	// Device passes go to every child in order.
	void CBaseObject::InitDeviceObjects() { ForEachChild(&CBaseObject::InitDeviceObjects); }
	void CBaseObject::RestoreDeviceObjects() { ForEachChild(&CBaseObject::RestoreDeviceObjects); }
	void CBaseObject::InvalidateDeviceObjects() { ForEachChild(&CBaseObject::InvalidateDeviceObjects); }
	void CBaseObject::DeleteDeviceObjects() { ForEachChild(&CBaseObject::DeleteDeviceObjects); }
	void CBaseObject::RendererRecreated() { ForEachChild(&CBaseObject::RendererRecreated); }

	// Calls one pass on each direct child; since the passes above call this in turn, a child that
	// uses the base version carries it on down its own subtree. A pass must not add or remove
	// children of this object, because that would invalidate the loop's iterators.
	void CBaseObject::ForEachChild(void (CBaseObject::*pass)())
	{
		for (CBaseObject* pChild : m_children)
			(pChild->*pass)();
	}

	// Rendering and state ------------------------------------------------------

	void CBaseObject::SetOnAssetLoaded(const char* sCallbackScript)
	{
		// Null is turned into an empty script because a std::string cannot be built from a null
		// pointer.
		AddScriptCallback(Type_OnAssetLoaded, sCallbackScript ? sCallbackScript : "");
	}

	int CBaseObject::GetSelectionEffect()
	{
		return g_nObjectSelectionEffect;
	}

	void CBaseObject::SetSelectionEffect(int nEffect)
	{
		g_nObjectSelectionEffect = nEffect;
	}

	// Returns null if no block exists and creation was not asked for. The object owns the block
	// and deletes it in its destructor, so callers must not delete it or keep the pointer longer
	// than the object.
	CParameterBlock* CBaseObject::GetEffectParamBlock(bool bCreateIfNotExist)
	{
		if (m_pEffectParamBlock == nullptr && bCreateIfNotExist)
			m_pEffectParamBlock = new CParameterBlock();
		return m_pEffectParamBlock;
	}

	void CBaseObject::SetOpacity(float fOpacity)
	{
		GetEffectParamBlock(true)->SetParamFloat("g_opacity", fOpacity);
	}

	// Reads back what SetOpacity stored, without creating a block. A missing block, a missing
	// parameter or one of another type or size counts as fully opaque, 1.
	float CBaseObject::GetOpacity()
	{
		if (CParameterBlock* pBlock = GetEffectParamBlock(false))
		{
			CParameter* pParam = pBlock->GetParameter("g_opacity");
			// The size is checked as well as the type, since the copy below reads exactly
			// sizeof(float) bytes.
			if (pParam && pParam->GetType() == CParameter::PARAM_FLOAT && pParam->GetRawDataLength() == sizeof(float))
			{
				float fValue;
				// Copying the bytes avoids reading a float through a raw pointer that may not be
				// aligned for one.
				std::memcpy(&fValue, pParam->GetRawData(), sizeof(float));
				return fValue;
			}
		}
		return 1.f;
	}

	void CBaseObject::SetMaterialId(int nMaterialId)
	{
		// The ID is kept twice, in the member and in the parameter block, where effects read it.
		// Writing the member alone would leave the two out of step.
		m_nMaterialId = nMaterialId;
		GetEffectParamBlock(true)->SetParamInt("MaterialID", nMaterialId);
	}

	void CBaseObject::OnSelect(int nGroupID)
	{
		m_nSelectGroupIndex = nGroupID;
		AutoSelectTechnique();
	}

	void CBaseObject::OnDeSelect()
	{
		// -1 is the "not selected" value that the constructor also sets.
		m_nSelectGroupIndex = -1;
		AutoSelectTechnique();
	}

	void CBaseObject::AddToDeadObjectPool()
	{
		IScene::GetInstance().AddToDeadObjectPool(this);
	}

	int CBaseObject::PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState)
	{
		IScene::GetInstance().PrepareRenderObject(this, pCamera, pSceneState);
		return 0;
	}

	bool CBaseObject::HasAttachmentPoint(int nAttachmentID)
	{
		Matrix4 mx;
		// The matrix is thrown away; only whether it could be computed for render number 0
		// matters.
		return GetAttachmentMatrix(mx, nAttachmentID, 0);
	}

	// Returns the address of pOut on success. If the attachment has no matrix it returns null and
	// leaves pOut untouched.
	Vector3* CBaseObject::GetAttachmentPosition(Vector3& pOut, int nAttachmentID, int nRenderNumber)
	{
		Matrix4 mxAttach;
		if (!GetAttachmentMatrix(mxAttach, nAttachmentID, nRenderNumber))
			return nullptr;
		Matrix4 mxWorld;
		GetRenderMatrix(mxWorld, nRenderNumber);
		// Vectors are rows here, so the attachment transform applies first and the object's render
		// transform second.
		Matrix4 mx = mxAttach * mxWorld;
		// The render matrix places the object relative to the render origin, so subtracting the
		// render offset leaves the attachment's displacement from the object itself.
		Vector3 vLocal = mx.getTrans() - GetRenderOffset();
		// The sum is made in double precision and narrowed only at the end. With a translation of
		// 5.5, a render offset of 5 and a position of 20000 on one axis, the displacement is 0.5
		// and the result 20000.5.
		pOut = Vector3(GetPosition() + DVector3(vLocal));
		return &pOut;
	}

	// Saves position and yaw in one slot shared by all objects. Calls do not nest: a second push,
	// even on another object, replaces the first.
	void CBaseObject::PushParam()
	{
		g_fLastPos = GetPosition();
		g_fLastFacing = GetYaw();
	}

	// Applies the last saved position and yaw to this object, whichever object saved them. The
	// slot is not cleared, so the values can be applied again.
	void CBaseObject::PopParam()
	{
		SetPosition(g_fLastPos);
		SetYaw(g_fLastFacing);
	}

	const std::string& CBaseObject::GetAssetFileName()
	{
		// The function returns a reference, so the empty string must outlive the call. The
		// assetfile field also hands out a pointer into it.
		static const std::string s_empty;
		return s_empty;
	}

	// Keeps the technique in step with construction progress. At progress 0.5 an object using
	// technique 3 or 4 moves to 8; once progress reaches 1 it moves back. Which of the two it had
	// before is not remembered, so the OBJ_USE_TECH_4 attribute decides. Other handles are left as
	// they are.
	void CBaseObject::AutoSelectTechnique()
	{
		int nHandle = GetPrimaryTechniqueHandle();
		// Zero or a negative handle means no technique is set, so there is nothing to swap.
		if (nHandle <= 0)
			return;
		float fPercentage = GetCtorPercentage();
		if (fPercentage < 1.f && (nHandle == 3 || nHandle == 4))
			SetPrimaryTechniqueHandle(8);
		else if (fPercentage >= 1.f && nHandle == 8)
			SetPrimaryTechniqueHandle(CheckAttribute(OBJ_USE_TECH_4) ? 4 : 3);
	}

	// Zones ------------------------------------------------------------------------

	CBaseObject* CBaseObject::GetHomeZone()
	{
		// The zone has no member of its own; it is kept in the object's reference list under
		// ZoneRefTag. The cast assumes that only CBaseObject instances are stored under that tag.
		RefListItem* pItem = GetRefObjectByTag(ZoneRefTag);
		return pItem ? static_cast<CBaseObject*>(pItem->m_object) : nullptr;
	}

	// Null removes the current zone, if there is one. Setting the zone the object already has does
	// nothing, which avoids adding it twice; a different zone goes through the scene.
	void CBaseObject::SetHomeZone(CBaseObject* pZone)
	{
		CBaseObject* pCurrent = GetHomeZone();
		if (pZone == nullptr)
		{
			if (pCurrent)
				DeleteReference(pCurrent);
		}
		else if (pZone != pCurrent)
			IScene::GetInstance().AddToZone(pZone, this);
	}

	void CBaseObject::SetHomeZoneName(const char* sName)
	{
		// A null or empty name clears the zone. For other names the scene supplies the zone node,
		// and if it returns null the current zone stays.
		if (sName == nullptr || sName[0] == '\0')
			SetHomeZone(nullptr);
		else if (CBaseObject* pZone = IScene::GetInstance().CreateGetZoneNode(sName))
			SetHomeZone(pZone);
	}

	const char* CBaseObject::GetHomeZoneName()
	{
		CBaseObject* pZone = GetHomeZone();
		// Gives an empty string, not null, when there is no zone, so a caller may read the result
		// without a check.
		return pZone ? pZone->GetIdentifier().c_str() : "";
	}

	// Script events --------------------------------------------------------------

	void CBaseObject::AddPendingScript(PendingScriptList& list, const std::string& sFile, int nEventId, const std::string& sCode, CBaseObject* pObject)
	{
		PendingScript entry;
		entry.file = sFile;
		entry.code = sCode;
		entry.eventId = nEventId;
		entry.owner = pObject;
		list.push_back(std::move(entry));
	}

	bool CBaseObject::ActivateScript(int nEventId, const std::string& precode, const std::string& postcode)
	{
		// Returns false without queuing anything if the event has no callback or the scene has no
		// pending list. True means the script was queued, not that it has run.
		ScriptCallback* pCallback = GetScriptCallback(nEventId);
		if (pCallback == nullptr)
			return false;
		PendingScriptList* pList = IScene::GetInstance().GetPendingScripts();
		if (pList == nullptr)
			return false;
		std::string sCode = precode;
		sCode += "sensor_id=";
		// GetID registers the object if needed, so the number the script receives can be resolved
		// with GetObjectByID.
		sCode += std::to_string(GetID());
		sCode += ";";
		// An unnamed object gets no sensor_name assignment at all. For ID 7 and an empty name, the
		// text between precode and the callback's code is just "sensor_id=7;".
		if (!GetIdentifier().empty())
		{
			sCode += "sensor_name=";
			AppendLuaStringLiteral(sCode, GetIdentifier());
			sCode += ";";
		}
		// Placed after the assignments so that the callback's code can read them; postcode runs
		// after it.
		sCode += pCallback->GetCode();
		sCode += postcode;
		AddPendingScript(*pList, pCallback->GetFileName(), pCallback->GetEventType(), sCode, this);
		return true;
	}

	// Reflected fields -------------------------------------------------------------

	int CBaseObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CBaseObject B;
		// The inherited fields are installed first, then those of this class.
		IAttributeFields::InstallFields(pClass, bOverride);
		// Value range that the four angle fields share, in radians.
		const char* sAngle = ":float{-3.1416,3.1416}";
		const bool o = bOverride;
		// For each field the first function is the setter and the second the getter; a null setter
		// makes the field read-only. The lambdas capture nothing and return 0. Reading this field
		// can assign an ID.
		pClass->AddField("id", FieldType_Int, nullptr, [](B* c, int* v) { *v = c->GetID(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("global", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsGlobal(); return 0; }, nullptr, "whether object is global", o);
		// facing and yaw are two names for the same angle; writing either changes both.
		pClass->AddField("facing", FieldType_Float, [](B* c, float v) { c->SetYaw(v); return 0; }, [](B* c, float* v) { *v = c->GetYaw(); return 0; }, sAngle, "facing in the range [-PI,PI]", o);
		pClass->AddField("roll", FieldType_Float, [](B* c, float v) { c->SetRoll(v); return 0; }, [](B* c, float* v) { *v = c->GetRoll(); return 0; }, sAngle, "in the range [-PI,PI]", o);
		pClass->AddField("pitch", FieldType_Float, [](B* c, float v) { c->SetPitch(v); return 0; }, [](B* c, float* v) { *v = c->GetPitch(); return 0; }, sAngle, "in the range [-PI,PI]", o);
		pClass->AddField("yaw", FieldType_Float, [](B* c, float v) { c->SetYaw(v); return 0; }, [](B* c, float* v) { *v = c->GetYaw(); return 0; }, sAngle, "in the range [-PI,PI]", o);
		pClass->AddField("width", FieldType_Float, [](B* c, float v) { c->SetWidth(v); return 0; }, [](B* c, float* v) { *v = c->GetWidth(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("height", FieldType_Float, [](B* c, float v) { c->SetHeight(v); return 0; }, [](B* c, float* v) { *v = c->GetHeight(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("depth", FieldType_Float, [](B* c, float v) { c->SetDepth(v); return 0; }, [](B* c, float* v) { *v = c->GetDepth(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("radius", FieldType_Float, [](B* c, float v) { c->SetRadius(v); return 0; }, [](B* c, float* v) { *v = c->GetRadius(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("position", FieldType_DVector3, [](B* c, DVector3 v) { c->SetPosition(v); return 0; }, [](B* c, DVector3* v) { *v = c->GetPosition(); return 0; }, nullptr, "global position of the character", o);
		pClass->AddField("render_tech", FieldType_Int, [](B* c, int v) { c->SetPrimaryTechniqueHandle(v); return 0; }, [](B* c, int* v) { *v = c->GetPrimaryTechniqueHandle(); return 0; }, ":int{0,2048}", "render technique (shader) handle in range [0,2048]", o);
		pClass->AddField("progress", FieldType_Float, [](B* c, float v) { c->SetCtorPercentage(v); return 0; }, [](B* c, float* v) { *v = c->GetCtorPercentage(); return 0; }, nullptr, "how much the object is being constructed in percentage range [0,1]", o);
		// Null becomes an empty string here, while homezone passes null straight on because
		// SetHomeZoneName accepts it as "no zone".
		pClass->AddField("assetfile", FieldType_String, [](B* c, const char* v) { c->SetAssetFileName(v ? v : ""); return 0; }, [](B* c, const char** v) { *v = c->GetAssetFileName().c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("homezone", FieldType_String, [](B* c, const char* v) { c->SetHomeZoneName(v); return 0; }, [](B* c, const char** v) { *v = c->GetHomeZoneName(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("showboundingbox", FieldType_Bool, [](B* c, bool v) { c->SetAttribute(OBJ_SHOW_BOUNDINGBOX, v); return 0; }, [](B* c, bool* v) { *v = c->CheckAttribute(OBJ_SHOW_BOUNDINGBOX); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PhysicsGroup", FieldType_Int, [](B* c, int v) { c->SetPhysicsGroup(v); return 0; }, [](B* c, int* v) { *v = c->GetPhysicsGroup(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PhysicsGroupMask", FieldType_DWORD, [](B* c, uint32_t v) { c->SetPhysicsGroupMask(v); return 0; }, [](B* c, uint32_t* v) { *v = c->GetPhysicsGroupMask(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnablePhysics", FieldType_Bool, [](B* c, bool v) { c->EnablePhysics(v); return 0; }, [](B* c, bool* v) { *v = c->IsPhysicsEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableDynamicPhysics", FieldType_Bool, [](B* c, bool v) { c->EnableDynamicPhysics(v); return 0; }, [](B* c, bool* v) { *v = c->IsDynamicPhysicsEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PhysicsShape", FieldType_String, [](B* c, const char* v) { c->SetPhysicsShape(v ? v : ""); return 0; }, [](B* c, const char** v) { *v = c->GetPhysicsShape(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("PhysicalProperty", FieldType_String, [](B* c, const char* v) { c->SetPhysicsProperty(v ? v : ""); return 0; }, [](B* c, const char** v) { *v = c->GetPhysicsProperty(); return 0; }, nullptr, nullptr, o);
		// Write-only: an impulse is an action, so there is no value to read back.
		pClass->AddField("ApplyCentralImpulse", FieldType_Vector3, [](B* c, Vector3 v) { c->ApplyCentralImpulse(v); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("SelectGroupIndex", FieldType_Int, [](B* c, int v) { c->SetSelectGroupIndex(v); return 0; }, [](B* c, int* v) { *v = c->GetSelectGroupIndex(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("On_AssetLoaded", FieldType_String, [](B* c, const char* v) { c->SetOnAssetLoaded(v); return 0; },
			[](B* c, const char** v) {
				// Without a callback the field reads as an empty string, not null.
				ScriptCallback* pCallback = c->GetScriptCallback(Type_OnAssetLoaded);
				*v = pCallback ? pCallback->GetScriptFunc().c_str() : "";
				return 0;
			}, nullptr, nullptr, o);
		pClass->AddField("RenderOrder", FieldType_Float, [](B* c, float v) { c->SetRenderOrder(v); return 0; }, [](B* c, float* v) { *v = c->GetRenderOrder(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ObjectToCameraDistance", FieldType_Float, [](B* c, float v) { c->SetObjectToCameraDistance(v); return 0; }, [](B* c, float* v) { *v = c->GetObjectToCameraDistance(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RenderImportance", FieldType_Int, [](B* c, int v) { c->SetRenderImportance(v); return 0; }, [](B* c, int* v) { *v = c->GetRenderImportance(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("RenderDistance", FieldType_Float, [](B* c, float v) { c->SetRenderDistance(v); return 0; }, [](B* c, float* v) { *v = c->GetRenderDistance(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("reset", FieldType_void, [](B* c) { c->Reset(); return 0; }, nullptr, nullptr, "reset object", o);
		pClass->AddField("ChildCount", FieldType_Int, nullptr, [](B* c, int* v) { *v = c->GetChildCount(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("normal", FieldType_Vector3, [](B* c, Vector3 v) { c->SetNormal(v); return 0; }, [](B* c, Vector3* v) { *v = c->GetNormal(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("transparent", FieldType_Bool, [](B* c, bool v) { c->SetTransparent(v); return 0; }, [](B* c, bool* v) { *v = c->IsTransparent(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("visible", FieldType_Bool, [](B* c, bool v) { c->SetVisibility(v); return 0; }, [](B* c, bool* v) { *v = c->IsVisible(); return 0; }, nullptr, nullptr, o);
		// Stored as a "no shadow" bit, so both directions invert it; an object with no attribute
		// bits set casts shadows.
		pClass->AddField("ShadowCaster", FieldType_Bool, [](B* c, bool v) { c->SetAttribute(OBJ_NO_SHADOW_CASTER, !v); return 0; }, [](B* c, bool* v) { *v = !c->CheckAttribute(OBJ_NO_SHADOW_CASTER); return 0; }, nullptr, nullptr, o);
		pClass->AddField("ShadowReceiver", FieldType_Bool, [](B* c, bool v) { c->SetAttribute(OBJ_SHADOW_RECEIVER, v); return 0; }, [](B* c, bool* v) { *v = c->CheckAttribute(OBJ_SHADOW_RECEIVER); return 0; }, nullptr, nullptr, o);
		pClass->AddField("billboarded", FieldType_Bool, [](B* c, bool v) { c->SetAttribute(OBJ_BILLBOARDED, v); return 0; }, [](B* c, bool* v) { *v = c->CheckAttribute(OBJ_BILLBOARDED); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SkipRender", FieldType_Bool, [](B* c, bool v) { c->SetAttribute(OBJ_SKIP_RENDER, v); return 0; }, [](B* c, bool* v) { *v = c->CheckAttribute(OBJ_SKIP_RENDER); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SkipPicking", FieldType_Bool, [](B* c, bool v) { c->SetAttribute(OBJ_SKIP_PICKING, v); return 0; }, [](B* c, bool* v) { *v = c->CheckAttribute(OBJ_SKIP_PICKING); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SkipTerrainNormal", FieldType_Bool, [](B* c, bool v) { c->SetSkipTerrainNormal(v); return 0; }, [](B* c, bool* v) { *v = c->IsSkipTerrainNormal(); return 0; }, nullptr, nullptr, o);
		// Writing this on one object changes the selection effect for all objects.
		pClass->AddField("SelectionEffect", FieldType_Int, [](B* c, int v) { c->SetSelectionEffect(v); return 0; }, [](B* c, int* v) { *v = c->GetSelectionEffect(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("persistent", FieldType_Bool, [](B* c, bool v) { c->SetPersistent(v); return 0; }, [](B* c, bool* v) { *v = c->IsPersistent(); return 0; }, nullptr, "whether object is persistent", o);
		pClass->AddField("IsTileObject", FieldType_Bool, [](B* c, bool v) { c->SetTileObject(v); return 0; }, [](B* c, bool* v) { *v = c->IsTileObject(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AnimID", FieldType_Int, [](B* c, int v) { c->SetAnimation(v); return 0; }, [](B* c, int* v) { *v = c->GetAnimation(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UpperAnimID", FieldType_Int, [](B* c, int v) { c->SetUpperAnimation(v); return 0; }, [](B* c, int* v) { *v = c->GetUpperAnimation(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AnimFrame", FieldType_Int, [](B* c, int v) { c->SetAnimFrame(v); return 0; }, [](B* c, int* v) { *v = c->GetAnimFrame(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("EnableAnim", FieldType_Bool, [](B* c, bool v) { c->EnableAnim(v); return 0; }, [](B* c, bool* v) { *v = c->IsAnimEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("UseGlobalTime", FieldType_Bool, [](B* c, bool v) { c->SetUseGlobalTime(v); return 0; }, [](B* c, bool* v) { *v = c->IsUseGlobalTime(); return 0; }, nullptr, nullptr, o);
		// The HeadOn fields reach only the head-on display at index 0; others need the member
		// functions, which take the index.
		pClass->AddField("HeadOnZEnabled", FieldType_Bool, [](B* c, bool v) { c->SetHeadOnZEnabled(v, 0); return 0; }, [](B* c, bool* v) { *v = c->IsHeadOnZEnabled(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOnSolid", FieldType_Bool, [](B* c, bool v) { c->SetHeadOnSolid(v, 0); return 0; }, [](B* c, bool* v) { *v = c->IsHeadOnSolid(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOn3DScalingEnabled", FieldType_Bool, [](B* c, bool v) { c->SetHeadOn3DScalingEnabled(v, 0); return 0; }, [](B* c, bool* v) { *v = c->IsHeadOn3DScalingEnabled(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOnUseGlobal3DScaling", FieldType_Bool, [](B* c, bool v) { c->SetHeadOnUseGlobal3DScaling(v, 0); return 0; }, [](B* c, bool* v) { *v = c->IsHeadOnUseGlobal3DScaling(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOnNearZoomDist", FieldType_Float, [](B* c, float v) { c->SetHeadOnNearZoomDist(v, 0); return 0; }, [](B* c, float* v) { *v = c->GetHeadOnNearZoomDist(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOnFarZoomDist", FieldType_Float, [](B* c, float v) { c->SetHeadOnFarZoomDist(v, 0); return 0; }, [](B* c, float* v) { *v = c->GetHeadOnFarZoomDist(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOnMinUIScaling", FieldType_Float, [](B* c, float v) { c->SetHeadOnMinUIScaling(v, 0); return 0; }, [](B* c, float* v) { *v = c->GetHeadOnMinUIScaling(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOnMaxUIScaling", FieldType_Float, [](B* c, float v) { c->SetHeadOnMaxUIScaling(v, 0); return 0; }, [](B* c, float* v) { *v = c->GetHeadOnMaxUIScaling(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOnAlphaFadePercentage", FieldType_Float, [](B* c, float v) { c->SetHeadOnAlphaFadePercentage(v, 0); return 0; }, [](B* c, float* v) { *v = c->GetHeadOnAlphaFadePercentage(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOn3DFacing", FieldType_Float, [](B* c, float v) { c->SetHeadOn3DFacing(v, 0); return 0; }, [](B* c, float* v) { *v = c->GetHeadOn3DFacing(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("HeadOn3DUIScaling", FieldType_Float, [](B* c, float v) { c->SetHeadOnMaxUIScaling(v, 0); return 0; }, [](B* c, float* v) { *v = c->GetHeadOnMaxUIScaling(0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("FrameNumber", FieldType_Int, [](B* c, int v) { c->SetFrameNumber(v); return 0; }, [](B* c, int* v) { *v = c->GetFrameNumber(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsLastFrameRendered", FieldType_Bool, nullptr, [](B* c, bool* v) { *v = c->IsLastFrameRendered(); return 0; }, nullptr, nullptr, o);
		// The written value is ignored: writing false also marks the object dead.
		pClass->AddField("IsDead", FieldType_Bool, [](B* c, bool) { c->SetDead(); return 0; }, [](B* c, bool* v) { *v = c->IsDead(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("opacity", FieldType_Float, [](B* c, float v) { c->SetOpacity(v); return 0; }, [](B* c, float* v) { *v = c->GetOpacity(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("DestroyChildren", FieldType_void, [](B* c) { c->DestroyChildren(); return 0; }, nullptr, nullptr, nullptr, o);
		// Read-only, and computed for render number 0.
		pClass->AddField("RenderWorldMatrix", FieldType_Matrix4, nullptr, [](B* c, Matrix4* v) { c->GetRenderMatrix(*v, 0); return 0; }, nullptr, nullptr, o);
		pClass->AddField("LocalTransform", FieldType_Matrix4, [](B* c, const Matrix4& v) { c->SetLocalTransform(v); return 0; }, [](B* c, Matrix4* v) { c->GetLocalTransform(v); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsLodEnabled", FieldType_Bool, [](B* c, bool v) { c->EnableLOD(v); return 0; }, [](B* c, bool* v) { *v = c->IsLODEnabled(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("MaterialID", FieldType_Int, [](B* c, int v) { c->SetMaterialId(v); return 0; }, [](B* c, int* v) { *v = c->GetMaterialId(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
