/*
 * Puts a static mesh into the scene as a tile object that leaves drawing, animation, textures and
 * technique to an inner mesh object, and itself keeps the collision actors and the flags that
 * govern them. InitObject makes the inner mesh; before that, and after Cleanup, forwarded calls do
 * nothing or give neutral defaults. The asset may load later, so Draw and ViewTouch watch the
 * inner mesh's technique handle and run SetParamsFromAsset when it has been decided. That settles
 * the physics flags, after which LoadPhysics can fill the actor list and UnloadPhysics empties it.
 */
#include "scene/mesh/MeshPhysicsObject.h"
#include "renderer/EffectManager.h"

#include "assets/TextureEntity.h"
#include "core/AttributeClass.h"
#include "core/DynamicAttributeField.h"
#include "core/Variable.h"
#include "io/PathReplaceables.h"
#include "scene/IPhysicsWorldSeam.h"
#include "scene/ISceneTerrain.h"
#include "scene/SceneState.h"
#include "scene/graph/SceneObject.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshObject.h"
#include "scene/object/MeshPhysicsScriptText.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		/** Makes mesh physics objects by name (type code 23), handing each new one to the auto-release pool. */
		class CMeshPhysicsObjectAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CMeshPhysicsObject::CreateInstance(); }
		};

		/** Whether a mesh file name's options leave it without physics ("a", "b" or "p"). */
		bool NameForbidsPhysics(const std::string& sName)
		{
			// SetParamsFromAsset tests the same three letters for the object's own mesh, while
			// this serves the referenced meshes, so the two lists have to agree.
			return MeshNameOptionLetters(sName).find_first_of("abp") != std::string::npos;
		}
	}

	// Physics flags of 0 mean undecided: LoadPhysics does nothing until SetParamsFromAsset or a
	// setter has put a bit in.
	CMeshPhysicsObject::CMeshPhysicsObject() : m_bPersistent(true), m_dwPhysicsFlags(0), m_nPhysicsGroup(0)
	{
		SetMyType(_MeshPhysicsObject);
	}

	CMeshPhysicsObject::~CMeshPhysicsObject()
	{
		// An object that loaded physics and dies without Cleanup (a script's
		// object never attached) must not leave its actors in the world.
		UnloadPhysics();
		m_pMeshObject.reset();
	}

	IAttributeFields* CMeshPhysicsObject::CreateInstance()
	{
		CMeshPhysicsObject* pObj = new CMeshPhysicsObject();
		pObj->AddToAutoReleasePool();
		return pObj;
	}

	CAttributeClass* CMeshPhysicsObject::CreateAttributeClass()
	{
		return new CMeshPhysicsObjectAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	int CMeshPhysicsObject::GetChildAttributeObjectCount(int nColumnIndex)
	{
		// The count is 1 even without an inner mesh, so a caller walking column 1 must be ready
		// for a null at row 0.
		return nColumnIndex == 1 ? 1 : CTileObject::GetChildAttributeObjectCount(nColumnIndex);
	}

	IAttributeFields* CMeshPhysicsObject::GetChildAttributeObject(int nRowIndex, int nColumnIndex)
	{
		if (nColumnIndex == 1)
			return nRowIndex == 0 ? m_pMeshObject.get() : nullptr;
		return CTileObject::GetChildAttributeObject(nRowIndex, nColumnIndex);
	}

	IAttributeFields* CMeshPhysicsObject::GetChildAttributeObject(const char* sName)
	{
		if (sName != nullptr && std::string(sName) == "meshobject")
			return m_pMeshObject.get();
		return CTileObject::GetChildAttributeObject(sName);
	}

	int CMeshPhysicsObject::InitObject(MeshEntity* pAsset, float fWidth, float fHeight, float fDepth, bool bEnablePhysics,
		const Matrix4& mxLocalTransform)
	{
		// On a first call there is no inner mesh yet, so this reaches only the tile object; the
		// same box is given to the inner mesh below.
		SetBoundingBox(fWidth, fHeight, fDepth, 0.f);
		m_pMeshObject = new CMeshObject();
		m_pMeshObject->InitObject(pAsset, nullptr, Vector3((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z));
		m_pMeshObject->SetMyType(_MeshObjectInPhysics);
		m_pMeshObject->SetBoundingBox(fWidth, fHeight, fDepth, 0.f);
		m_pMeshObject->SetLocalTransform(mxLocalTransform);
		// Set before SetParamsFromAsset, which takes the file name's answer only for flags that
		// are still 0, so the caller's refusal stands.
		if (!bEnablePhysics)
			m_dwPhysicsFlags = PHYSICS_DISABLED;
		// Has an effect only if the asset is loaded already; otherwise Draw or ViewTouch makes
		// this call later.
		SetParamsFromAsset();
		return 0;
	}

	void CMeshPhysicsObject::SetParamsFromAsset()
	{
		MeshEntity* pAsset = m_pMeshObject ? m_pMeshObject->GetMeshAsset() : nullptr;
		if (pAsset == nullptr || pAsset->GetPrimaryTechniqueHandle() <= 0)
			return;
		bool bAllowed = true;
		// The letters add up in any order: "er" sets both shadow attributes and leaves physics
		// allowed, while a single "p" among them forbids it and no other letter allows it again.
		for (char cOption : MeshNameOptionLetters(pAsset->GetFileName()))
		{
			if (cOption == 'a' || cOption == 'b' || cOption == 'p')
				bAllowed = false;
			else if (cOption == 'e')
				SetAttribute(OBJ_NO_SHADOW_CASTER);
			else if (cOption == 'r')
				SetAttribute(OBJ_SHADOW_RECEIVER | OBJ_NO_SHADOW_CASTER);
		}
		// Only undecided flags take the file name's answer. Flags of 0x2, set earlier through
		// SetAlwaysLoadPhysics, are kept as they are and lead straight to LoadPhysics.
		if (m_dwPhysicsFlags == 0)
			m_dwPhysicsFlags = bAllowed ? PHYSICS_ALLOWED : PHYSICS_DISABLED;
		else if (IsPhysicsEnabled() && (m_dwPhysicsFlags & PHYSICS_ALWAYS_LOAD))
			LoadPhysics();
		// Fired last, so the script finds the attributes and physics flags already settled.
		ActivateScript(Type_OnAssetLoaded);
	}

	// Physics ---------------------------------------------------------------------------

	void CMeshPhysicsObject::LoadPhysics()
	{
		// The test for existing actors makes repeated calls harmless: no second set of shapes is
		// made until UnloadPhysics has emptied the list.
		if (m_dwPhysicsFlags == 0 || !IsPhysicsEnabled() || !m_staticActors.empty() || !m_pMeshObject)
			return;
		// A mesh that is still being built up gets no collision yet, so the call has to be
		// repeated once the percentage reaches 1. Shadow receivers are exempt.
		if (m_pMeshObject->GetCtorPercentage() < 1.f && !CheckAttribute(OBJ_SHADOW_RECEIVER))
			return;
		MeshEntity* pAsset = m_pMeshObject->GetMeshAsset();
		Vector3 vMin, vMax;
		if (pAsset == nullptr || !pAsset->GetBoundingBox(&vMin, &vMax) || vMax.x <= 0.f)
		{
			// Disabling makes later calls stop at the first test instead of trying the same
			// unusable asset again.
			EnablePhysics(false);
			return;
		}
		// The shapes are made with the matrix of this moment. SetPosition and SetYaw do not touch
		// the actors, so shapes for a new place need UnloadPhysics and then LoadPhysics.
		Matrix4 mxWorld;
		m_pMeshObject->GetViewClippingObject()->GetWorldTransform(mxWorld, 0);
		IPhysicsWorldSeam& world = IPhysicsWorldSeam::GetInstance();
		world.CreateStaticMesh(pAsset, mxWorld, m_nPhysicsGroup, m_staticActors, this);
		for (int i = 0; i < m_pMeshObject->GetXRefInstanceCount(); ++i)
		{
			XRefObject* pInstance = m_pMeshObject->GetXRefInstanceByIndex(i);
			AssetEntity* pRefAsset = pInstance ? pInstance->GetAsset() : nullptr;
			if (pRefAsset == nullptr || pRefAsset->GetAssetType() != AssetEntity::mesh)
				continue;
			// A forbidding name rules out only this reference; the main mesh and the other
			// references still get their shapes.
			if (NameForbidsPhysics(static_cast<MeshEntity*>(pRefAsset)->GetFileName()))
				continue;
			Matrix4 mxInstance;
			pInstance->GetMatrix(mxInstance, &mxWorld);
			world.CreateStaticMesh(pRefAsset, mxInstance, m_nPhysicsGroup, m_staticActors, this);
		}
		if (m_staticActors.empty())
			EnablePhysics(false);
	}

	void CMeshPhysicsObject::UnloadPhysics()
	{
		if (m_staticActors.empty())
			return;
		IPhysicsWorldSeam& world = IPhysicsWorldSeam::GetInstance();
		for (IKelmPhysicsActor* pActor : m_staticActors)
			world.ReleaseActor(pActor);
		// LoadPhysics takes an empty list to mean not loaded, so clearing both drops the released
		// pointers and allows a later reload.
		m_staticActors.clear();
	}

	// LoadPhysics calls this with false when it finds nothing to collide with. That branch never
	// loads, so the two cannot call each other endlessly.
	void CMeshPhysicsObject::EnablePhysics(bool bEnable)
	{
		if (bEnable)
		{
			m_dwPhysicsFlags &= ~PHYSICS_DISABLED;
			// Without the always-load bit, enabling creates nothing by itself; the actors wait for
			// a separate LoadPhysics call.
			if (m_dwPhysicsFlags & PHYSICS_ALWAYS_LOAD)
				LoadPhysics();
		}
		else
		{
			UnloadPhysics();
			m_dwPhysicsFlags |= PHYSICS_DISABLED;
		}
	}

	void CMeshPhysicsObject::SetAlwaysLoadPhysics(bool bEnable)
	{
		// Nothing is loaded or released here. The bit is read later, by EnablePhysics(true) and
		// SetParamsFromAsset.
		if (bEnable)
			m_dwPhysicsFlags |= PHYSICS_ALWAYS_LOAD;
		else
			m_dwPhysicsFlags &= ~PHYSICS_ALWAYS_LOAD;
	}

	void CMeshPhysicsObject::SetPhysicsGroup(int nGroup)
	{
		if (nGroup == m_nPhysicsGroup)
			return;
		m_nPhysicsGroup = nGroup;
		// The group is handed over when an actor is created, so the old actors are dropped and the
		// next LoadPhysics makes them in the new group. Nothing reloads them at once.
		UnloadPhysics();
	}

	void CMeshPhysicsObject::CompressObject(CompressOption option)
	{
		// The physics flags keep their value, so a later LoadPhysics can bring the shapes back.
		if ((uint32_t)option & 0x2)
			UnloadPhysics();
		if (m_pMeshObject)
			m_pMeshObject->CompressObject(option);
	}

	void CMeshPhysicsObject::Cleanup()
	{
		UnloadPhysics();
		m_pMeshObject.reset();
	}

	// Passed to the inner mesh -----------------------------------------------------------------

	void CMeshPhysicsObject::SetBoundingBox(float fWidth, float fHeight, float fDepth, float fFacing)
	{
		CTileObject::SetBoundingBox(fWidth, fHeight, fDepth, fFacing);
		if (m_pMeshObject)
			m_pMeshObject->SetBoundingBox(fWidth, fHeight, fDepth, fFacing);
	}

	void CMeshPhysicsObject::SetBoundRect(float fWidth, float fDepth, float fFacing)
	{
		CTileObject::SetBoundRect(fWidth, fDepth, fFacing);
		if (m_pMeshObject)
			m_pMeshObject->SetBoundRect(fWidth, fDepth, fFacing);
	}

	void CMeshPhysicsObject::SetRadius(float fRadius)
	{
		CTileObject::SetRadius(fRadius);
		if (m_pMeshObject)
			m_pMeshObject->SetRadius(fRadius);
	}

	void CMeshPhysicsObject::SetPosition(const DVector3& v)
	{
		m_vPos = v;
		if (m_pMeshObject)
			m_pMeshObject->SetPosition(v);
	}

	void CMeshPhysicsObject::SetYaw(float fFacing)
	{
		CTileObject::SetYaw(fFacing);
		if (m_pMeshObject)
			m_pMeshObject->SetYaw(fFacing);
	}

	Matrix4* CMeshPhysicsObject::GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber)
	{
		// With no inner mesh the caller gets its own matrix back unchanged, not a null pointer.
		if (!m_pMeshObject)
			return &mxWorld;
		// Position and yaw are held by both objects. The tile object's values are copied over the
		// inner mesh's first, so a change that reached only the tile object still shows in the
		// matrix.
		m_pMeshObject->SetPosition(m_vPos);
		m_pMeshObject->SetYaw(GetYaw());
		return m_pMeshObject->GetRenderMatrix(mxWorld, nRenderNumber);
	}

	void CMeshPhysicsObject::SetLocalTransform(const Matrix4& mXForm)
	{
		// Local transform, rotation and scaling are passed on without a copy here, so a call made
		// before InitObject is lost.
		if (m_pMeshObject)
			m_pMeshObject->SetLocalTransform(mXForm);
	}

	void CMeshPhysicsObject::GetLocalTransform(Matrix4* localTransform)
	{
		// Without an inner mesh the output is left untouched, so a caller has to fill it in
		// beforehand; GetRotation behaves the same way.
		if (m_pMeshObject)
			m_pMeshObject->GetLocalTransform(localTransform);
	}

	void CMeshPhysicsObject::Rotate(float x, float y, float z)
	{
		if (m_pMeshObject)
			m_pMeshObject->Rotate(x, y, z);
	}

	void CMeshPhysicsObject::SetRotation(const Quaternion& quat)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetRotation(quat);
	}

	void CMeshPhysicsObject::GetRotation(Quaternion* quat)
	{
		if (m_pMeshObject)
			m_pMeshObject->GetRotation(quat);
	}

	void CMeshPhysicsObject::SetScaling(float s)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetScaling(s);
	}

	float CMeshPhysicsObject::GetScaling() { return m_pMeshObject ? m_pMeshObject->GetScaling() : 1.f; }

	void CMeshPhysicsObject::Reset()
	{
		if (m_pMeshObject)
			m_pMeshObject->Reset();
	}

	bool CMeshPhysicsObject::IsTransparent() { return m_pMeshObject ? m_pMeshObject->IsTransparent() : false; }

	void CMeshPhysicsObject::SetTransparent(bool bTransparent)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetTransparent(bTransparent);
	}

	int CMeshPhysicsObject::GetNumReplaceableTextures() { return m_pMeshObject ? m_pMeshObject->GetNumReplaceableTextures() : 0; }

	TextureEntity* CMeshPhysicsObject::GetDefaultReplaceableTexture(int nIndex)
	{
		return m_pMeshObject ? m_pMeshObject->GetDefaultReplaceableTexture(nIndex) : nullptr;
	}

	TextureEntity* CMeshPhysicsObject::GetReplaceableTexture(int nIndex)
	{
		return m_pMeshObject ? m_pMeshObject->GetReplaceableTexture(nIndex) : nullptr;
	}

	bool CMeshPhysicsObject::SetReplaceableTexture(int nIndex, TextureEntity* pTexture)
	{
		return m_pMeshObject ? m_pMeshObject->SetReplaceableTexture(nIndex, pTexture) : false;
	}

	CParameterBlock* CMeshPhysicsObject::GetEffectParamBlock(bool bCreateIfNotExist)
	{
		// The block is the inner mesh's own, so parameters set through this object are the ones
		// its drawing picks up.
		return m_pMeshObject ? m_pMeshObject->GetEffectParamBlock(bCreateIfNotExist) : nullptr;
	}

	void CMeshPhysicsObject::OnSelect(int nGroupID)
	{
		// The index goes to both objects because the inner mesh's DrawInner tests its own to
		// decide whether it belongs to the selection stage.
		SetSelectGroupIndex(nGroupID);
		if (m_pMeshObject)
			m_pMeshObject->OnSelect(nGroupID);
	}

	void CMeshPhysicsObject::OnDeSelect()
	{
		// DrawInner treats an index of 0 or more as selected, so -1 puts the object back into
		// normal drawing.
		SetSelectGroupIndex(-1);
		if (m_pMeshObject)
			m_pMeshObject->OnDeSelect();
	}

	void CMeshPhysicsObject::Animate(double dTimeDelta, int nRenderNumber)
	{
		if (m_pMeshObject)
			m_pMeshObject->Animate(dTimeDelta, nRenderNumber);
	}

	bool CMeshPhysicsObject::GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID, int nRenderNumber)
	{
		return m_pMeshObject ? m_pMeshObject->GetAttachmentMatrix(pOut, nAttachmentID, nRenderNumber) : false;
	}

	bool CMeshPhysicsObject::HasAttachmentPoint(int nAttachmentID)
	{
		return m_pMeshObject ? m_pMeshObject->HasAttachmentPoint(nAttachmentID) : false;
	}

	void CMeshPhysicsObject::SetAnimation(int nAnimID)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetAnimation(nAnimID);
	}

	int CMeshPhysicsObject::GetAnimation() { return m_pMeshObject ? m_pMeshObject->GetAnimation() : 0; }

	void CMeshPhysicsObject::SetAnimFrame(int nFrame)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetAnimFrame(nFrame);
	}

	int CMeshPhysicsObject::GetAnimFrame() { return m_pMeshObject ? m_pMeshObject->GetAnimFrame() : 0; }

	void CMeshPhysicsObject::SetUseGlobalTime(bool bUseGlobalTime)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetUseGlobalTime(bUseGlobalTime);
	}

	bool CMeshPhysicsObject::IsUseGlobalTime() { return m_pMeshObject ? m_pMeshObject->IsUseGlobalTime() : false; }

	void* CMeshPhysicsObject::GetPrimaryAsset() { return m_pMeshObject ? m_pMeshObject->GetPrimaryAsset() : nullptr; }

	// A percentage of 1 means fully built, the neutral answer when there is no mesh to build.
	float CMeshPhysicsObject::GetCtorPercentage() { return m_pMeshObject ? m_pMeshObject->GetCtorPercentage() : 1.f; }

	void CMeshPhysicsObject::SetCtorPercentage(float fPercentage)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetCtorPercentage(fPercentage);
	}

	bool CMeshPhysicsObject::HasAlphaBlendedObjects() { return m_pMeshObject ? m_pMeshObject->HasAlphaBlendedObjects() : false; }

	int CMeshPhysicsObject::GetXRefScriptCount() { return m_pMeshObject ? m_pMeshObject->GetXRefScriptCount() : 0; }

	int CMeshPhysicsObject::GetPrimaryTechniqueHandle()
	{
		return m_pMeshObject ? m_pMeshObject->GetPrimaryTechniqueHandle() : CTileObject::GetPrimaryTechniqueHandle();
	}

	void CMeshPhysicsObject::SetPrimaryTechniqueHandle(int nHandle)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetPrimaryTechniqueHandle(nHandle);
		else
			CTileObject::SetPrimaryTechniqueHandle(nHandle);
	}

	bool CMeshPhysicsObject::IsFaceCullingDisabled() { return m_pMeshObject ? m_pMeshObject->IsFaceCullingDisabled() : false; }

	void CMeshPhysicsObject::SetFaceCullingDisabled(bool bDisabled)
	{
		if (m_pMeshObject)
			m_pMeshObject->SetFaceCullingDisabled(bDisabled);
	}

	void CMeshPhysicsObject::AutoSelectTechnique()
	{
		if (!m_pMeshObject)
			return;
		m_pMeshObject->AutoSelectTechnique();
		const int h = m_pMeshObject->GetPrimaryTechniqueHandle();
		const bool bReceiver = CheckAttribute(OBJ_SHADOW_RECEIVER);
		// A shadow receiver that came out as a plain static mesh gets the shadow technique while
		// the scene's shadow map is on; with the map off, or no scene, it stays static. Handles
		// other than these two keep what the inner mesh chose.
		if (h > 0 && ((h == TECH_STATIC_MESH && bReceiver) || (h == TECH_SIMPLE_MESH_NORMAL_SHADOW && !bReceiver)))
		{
			CSceneObject* pScene = CSceneObject::GetInstance();
			m_pMeshObject->SetPrimaryTechniqueHandle(pScene != nullptr && pScene->IsShadowMapEnabled() ? TECH_SIMPLE_MESH_NORMAL_SHADOW : TECH_STATIC_MESH);
		}
	}

	void CMeshPhysicsObject::SetOnAssetLoaded(const char* sCallbackScript)
	{
		AddScriptCallback(Type_OnAssetLoaded, sCallbackScript ? sCallbackScript : "");
		MeshEntity* pAsset = m_pMeshObject ? m_pMeshObject->GetMeshAsset() : nullptr;
		// For an asset that has loaded already the event may have passed, so the new callback is
		// fired at once.
		if (pAsset != nullptr && pAsset->GetPrimaryTechniqueHandle() > 0)
			ActivateScript(Type_OnAssetLoaded);
	}

	// Drawing -------------------------------------------------------------------------------

	bool CMeshPhysicsObject::ViewTouch()
	{
		if (!m_pMeshObject)
			return false;
		// A handle of 0 or more shows the technique is decided, so SetParamsFromAsset is not run
		// again and the script event is not repeated by each touch.
		if (m_pMeshObject->GetPrimaryTechniqueHandle() >= 0)
			return true;
		if (m_pMeshObject->ViewTouch())
		{
			SetParamsFromAsset();
			return true;
		}
		return false;
	}

	int CMeshPhysicsObject::Draw(SceneState* sceneState)
	{
		if (!m_pMeshObject || !IsVisible())
			return 0;
		if (CheckAttribute(OBJ_NO_SELECTION_DRAW))
		{
			// An object kept out of drawing still touches its asset, so its physics flags and its
			// loaded event do not depend on being drawn.
			ViewTouch();
			return 0;
		}
		// Remembered because the inner Draw can decide the handle. Going from -1 to 1 runs
		// SetParamsFromAsset below; the next frame starts at 1, so it does not run again.
		const int h = m_pMeshObject->GetPrimaryTechniqueHandle();
		SceneState::SetCurrentSceneObject(this);
		m_pMeshObject->SetPosition(m_vPos);
		m_pMeshObject->SetYaw(GetYaw());
		// The block lighting test reads the inner mesh's attributes, so the bit has to be passed
		// on before its Draw.
		if (CheckAttribute(OBJ_BLOCK_LIGHT))
			m_pMeshObject->SetAttribute(OBJ_BLOCK_LIGHT);
		if (sceneState != nullptr)
			SetFrameNumber(sceneState->m_nFrameNumber);
		const int nResult = m_pMeshObject->Draw(sceneState);
		if (h < 0 && m_pMeshObject->GetPrimaryTechniqueHandle() > 0)
			SetParamsFromAsset();
		return nResult;
	}

	// Script text -----------------------------------------------------------------------------

	void CMeshPhysicsObject::FillScriptText(CMeshPhysicsScriptText& text)
	{
		// Needs an inner mesh and does not test for one; ToString checks before it calls.
		m_pMeshObject->FillScriptText(*this, text);
		// A forced export writes physics as on even for an object whose flags disable it.
		text.physics = g_bForceExportMeshPhysics || IsPhysicsEnabled();
	}

	std::string CMeshPhysicsObject::ToString(uint32_t nMethod)
	{
		if (!m_pMeshObject || m_pMeshObject->GetMeshAsset() == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("mesh entity not found when converting mesh physics object to string.");
			return std::string();
		}
		CMeshPhysicsScriptText text;
		FillScriptText(text);
		return text.Write(nMethod);
	}

	// Reflected fields -----------------------------------------------------------------------

	int CMeshPhysicsObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CMeshPhysicsObject P;
		CTileObject::InstallFields(pClass, bOverride);
		// Both accessors go to the inner mesh: without one, a written value is dropped and a read
		// gives false.
		pClass->AddField("FaceCullingDisabled", FieldType_Bool, [](P* c, bool v) { c->SetFaceCullingDisabled(v); return 0; },
			[](P* c, bool* v) { *v = c->IsFaceCullingDisabled(); return 0; }, nullptr, nullptr, bOverride);
		return 0;
	}
}
