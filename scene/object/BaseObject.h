#pragma once

#include "app/PendingScripts.h"
#include "core/ScriptCallback.h"
#include "scene/object/HeadOn3D.h"
#include "scene/object/ViewClippingObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class CBaseCamera;
	class CParameterBlock;
	class IBipedCharacter;
	class IKelmXModel;
	class SceneState;
	class TextureEntity;
	class CTerrainTile;
	class IGameObject;

	/** Type codes of scene objects (SetMyType / GetMyType). */
	/** Type codes of scene objects; scripts may set any int code, so the type holds every int. */
	enum ObjectType : int32_t
	{
		_undefined = 0,
		_Sky = 3,
		_Scene = 5,
		_LightObject = 6,
		_ZoneNode = 7,
		_PortalNode = 8,
		_MeshPhysicsObject = 23,
		_MeshObjectInPhysics = 27,
		_Biped = 40,
		_OPC = 61,
	};

	/** Options of CompressObject: every part, or only the physics data. */
	enum CompressOption
	{
		CompressOption_Physics = 2,
		CompressOption_All = 0xFFFF,
	};

	/** Attribute bits of scene objects. */
	enum ObjectAttribute : uint32_t
	{
		OBJ_CATEGORY_BITS = 0x7F,
		OBJ_FREESPACE = 0x4,
		OBJ_VISITOR = 0x10,
		OBJ_HIDDEN = 0x40,
		OBJ_BLOCK_LIGHT = 0x80,
		OBJ_BILLBOARDED = 0x100,
		OBJ_SHADOW_RECEIVER = 0x200,
		OBJ_NO_SHADOW_CASTER = 0x400,
		OBJ_USE_TECH_4 = 0x800,
		OBJ_SHOW_BOUNDINGBOX = 0x1000,
		OBJ_SMALLEST_TILE = 0x2000,
		OBJ_SKIP_RENDER = 0x4000,
		OBJ_SKIP_PICKING = 0x8000,
		OBJ_SKIP_TERRAIN_NORMAL = 0x10000,
		OBJ_NO_SELECTION_DRAW = 0x20000,
	};

	/** Script event ids of scene objects. */
	enum ObjectScriptEvent
	{
		Type_EnterSentientArea = 0,
		Type_LeaveSentientArea = 1,
		Type_Click = 2,
		Type_Event = 3,
		Type_Perception = 4,
		Type_FrameMove = 5,
		Type_Net_Send = 6,
		Type_Net_Receive = 7,
		Type_OnLoadScript = 8,
		Type_OnAssetLoaded = 9,
	};

	/** The base of everything placed in the 3D scene: identity (name and a
	* lazily assigned id), type code and class bit, attribute bits, children
	* (each holding one reference), script events, the per-object effect
	* parameters and the reflected fields scripts reach. The base has no
	* position or size and draws nothing; subclasses override the hooks.
	* Main thread only; the id map and the class-wide values are unlocked. */
	class CBaseObject : public IViewClippingObject, public IHeadOn3D, public IObjectScriptingInterface
	{
	public:
		/** The reference tag that links an object with its zone. */
		static constexpr int ZoneRefTag = 3;

		CBaseObject();
		CBaseObject(const CBaseObject&) = delete;
		CBaseObject& operator=(const CBaseObject&) = delete;
		~CBaseObject() override;

		ATTRIBUTE_DEFINE_CLASS(CBaseObject);
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CBaseObject);
		int GetAttributeClassID() override { return AttributeClassId::BaseObject; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;

		int GetChildAttributeColumnCount() override { return 1; }
		int GetChildAttributeObjectCount(int nColumnIndex = 0) override { return (int)m_children.size(); }
		IAttributeFields* GetChildAttributeObject(int nRowIndex, int nColumnIndex = 0) override;
		IAttributeFields* GetChildAttributeObject(const char* sName) override;
		/** Adds a scene object as a child; refuses other objects and children that would make a cycle. */
		bool AddChildAttributeObject(IAttributeFields* pChild, int nRowIndex = -1, int nColumnIndex = 0) override;
		IAttributeFields* QueryObjectByName(const std::string& sObjectType) override;
		IAttributeFields* QueryObject(int nObjectType) override;

		float GetHeight() override { return 2.f * GetRadius(); }
		float GetWidth() override { return 2.f * GetRadius(); }
		float GetDepth() override { return 2.f * GetRadius(); }
		DVector3 GetPosition() override { return DVector3(0.0, 0.0, 0.0); }
		/** The global terrain's normal under the object when the scene uses it, else up. */
		Vector3 GetNormal() override;

		using IObject::Clone;
		/** Copies the base state into a scene object; the name, children, references,
		* callbacks and parameter block are not copied and no count is touched. */
		void Clone(IObject* pTarget) const override;
		IObject* Clone() const override;
		using IObject::ToString;
		/** "-- " followed by the name and a line break. */
		virtual std::string ToString(uint32_t nMethod);

		/** The class bit (0 for the base). */
		virtual int GetType() { return 0; }
		virtual bool IsGlobal() { return m_objType >= 60; }
		virtual IGameObject* QueryIGameObject() { return nullptr; }
		/** Game objects: keeps the object simulated whatever its distance to the player. */
		virtual void SetAlwaysSentient(bool bAlways) {}
		/** Game objects: starts or stops the object's simulation. */
		virtual void MakeSentient(bool bSentient) {}
		/** Game objects: runs the click script with the mouse message and position; false without one. */
		virtual bool On_Click(uint32_t nMouseKey, int x, int y) { return false; }
		/** Meshes: the number of cross-reference scripts (a mesh-physics object answers for its mesh). */
		virtual int GetXRefScriptCount() { return 0; }
		/** Mesh-physics objects: the number of static physics actors; picking leaves those to the physics ray. */
		virtual int GetStaticActorCount() { return 0; }
		/** The character operations the camera uses; null for objects that are not characters. */
		virtual IBipedCharacter* QueryBipedCharacter() { return nullptr; }
		virtual IAttributeFields* GetAttributeObject() { return this; }
		virtual TextureEntity* GetTexture() { return nullptr; }

		virtual bool CanHasPhysics() { return false; }
		virtual void LoadPhysics() {}
		virtual void UnloadPhysics() {}
		virtual void EnablePhysics(bool bEnable) {}
		virtual void SetAlwaysLoadPhysics(bool bEnable) { EnablePhysics(bEnable); }
		virtual bool IsPhysicsEnabled() { return false; }
		virtual void SetPhysicsShape(const char* sShape) {}
		virtual const char* GetPhysicsShape() { return "box"; }
		virtual void SetPhysicsProperty(const char* sProperty) {}
		virtual const char* GetPhysicsProperty() { return "{}"; }
		virtual void EnableDynamicPhysics(bool bEnable) {}
		virtual bool IsDynamicPhysicsEnabled() { return false; }
		virtual void ApplyCentralImpulse(const Vector3& vImpulse) {}
		virtual bool ViewTouch() { return true; }
		virtual float GetObjectToCameraDistance() { return 0.f; }
		virtual void SetObjectToCameraDistance(float fDist) {}
		/** Releases every child and empties the list. */
		virtual void DestroyChildren();
		/** The callback of the asset-loaded event; an empty script removes it. */
		virtual void SetOnAssetLoaded(const char* sCallbackScript);
		/** The selection effect shared by all objects. */
		virtual int GetSelectionEffect();
		virtual void SetSelectionEffect(int nEffect);
		virtual bool IsPersistent() { return true; }
		virtual void SetPersistent(bool bPersistent) {}
		/** The "g_opacity" effect parameter (1 when unset). */
		virtual void SetOpacity(float fOpacity);
		virtual float GetOpacity();

		virtual void InitDeviceObjects();
		virtual void RestoreDeviceObjects();
		virtual void InvalidateDeviceObjects();
		virtual void DeleteDeviceObjects();
		virtual void RendererRecreated();

		virtual float GetRenderDistance() { return m_fRenderDistance; }
		virtual void SetRenderDistance(float fDist) { m_fRenderDistance = fDist; }
		virtual int GetPrimaryTechniqueHandle() { return m_nTechniqueHandle; }
		virtual void SetPrimaryTechniqueHandle(int nHandle) { m_nTechniqueHandle = nHandle; }
		/** The per-object effect parameters, created empty on request; null otherwise. */
		virtual CParameterBlock* GetEffectParamBlock(bool bCreateIfNotExist = false);
		virtual bool IsTransparent() { return false; }
		virtual void SetTransparent(bool bTransparent) {}
		virtual int GetNumReplaceableTextures() { return 0; }
		virtual TextureEntity* GetDefaultReplaceableTexture(int nIndex) { return nullptr; }
		virtual TextureEntity* GetReplaceableTexture(int nIndex) { return nullptr; }
		virtual bool SetReplaceableTexture(int nIndex, TextureEntity* pTexture) { return true; }
		virtual void OnSelect(int nGroupID);
		virtual void OnDeSelect();

		/** Appends the child (taking it from its old parent) and holds a reference on it.
		* False for null, this object or one of its ancestors (which would make a cycle). */
		virtual bool AddChild(CBaseObject* pObject);
		virtual void SetParent(CBaseObject* pParent) {}
		virtual CBaseObject* GetParent() { return nullptr; }
		virtual bool IsDead() { return false; }
		virtual void SetDead() {}
		/** Hands the object to the scene, which releases it at its next animation step. */
		virtual void AddToDeadObjectPool();
		virtual void Cleanup() {}
		virtual void Animate(double dTimeDelta, int nRenderNumber = 0) {}
		virtual int Draw(SceneState* sceneState) { return 0; }
		/** Asks the scene to prepare the object for the frame's render lists. */
		virtual int PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState);
		virtual bool GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID = 0, int nRenderNumber = 0) { return false; }
		virtual bool HasAttachmentPoint(int nAttachmentID = 0);
		/** The world position of the attachment point; null (output untouched) without one. */
		virtual Vector3* GetAttachmentPosition(Vector3& pOut, int nAttachmentID = 0, int nRenderNumber = 0);
		virtual void* GetBipedStateManager() { return nullptr; }
		virtual void SetPhysicsGroup(int nGroup) {}
		virtual int GetPhysicsGroup() { return 0; }
		virtual void SetAnimation(int nAnimID) {}
		virtual int GetAnimation() { return 0; }
		virtual void SetUpperAnimation(int nAnimID) {}
		virtual int GetUpperAnimation() { return -1; }
		virtual void SetPhysicsGroupMask(uint32_t dwValue) {}
		virtual uint32_t GetPhysicsGroupMask() { return 0xFFFFFFFF; }
		virtual void SetAnimFrame(int nFrame) {}
		virtual int GetAnimFrame() { return 0; }
		virtual void EnableAnim(bool bAnimated) {}
		virtual bool IsAnimEnabled() { return true; }
		virtual void SetUseGlobalTime(bool bUseGlobalTime) {}
		virtual bool IsUseGlobalTime() { return false; }
		virtual float GetPhysicsRadius() { return GetRadius(); }
		virtual void Reset() {}
		virtual float GetAssetHeight() { return GetHeight(); }
		/** Saves position and facing into one class-wide slot (no stack). */
		virtual void PushParam();
		virtual void PopParam();
		virtual void* GetPrimaryAsset() { return nullptr; }
		virtual const std::string& GetAssetFileName();
		virtual void SetAssetFileName(const std::string& sFilename) {}
		virtual bool IsStanding() { return true; }
		/** Stops a character where it stands (characters override it). */
		virtual void SetStandingState() {}
		virtual float GetCtorPercentage() { return 1.f; }
		virtual void SetCtorPercentage(float fPercentage) {}
		/** Switches between the construction technique (8) and the finished ones (3, or 4 with bit 11). */
		virtual void AutoSelectTechnique();
		virtual void Report(std::vector<std::string>& items) {}
		virtual int ResetTime() { return 0; }
		virtual bool HasAlphaBlendedObjects() { return false; }
		virtual void CompressObject(CompressOption option = CompressOption_All) {}
		/** Brings dirty geometry up to date first. */
		virtual IViewClippingObject* GetViewClippingObject();
		virtual void UpdateFrameNumber(int nFrameNumber) { m_nFrameNumber = nFrameNumber; }
		virtual void SetTileContainer(CTerrainTile* pTile) { m_pTileContainer = pTile; }
		virtual void UpdateTileContainer() {}
		virtual bool IsTileObject() { return false; }
		virtual void SetTileObject(bool bIsTileObject) {}
		/** Clears the geometry-dirty bit. */
		virtual void UpdateGeometry();
		virtual void SetLocalTransform(const Matrix4& mXForm) {}
		virtual void GetLocalTransform(Matrix4* localTransform);
		/** Stores the block-material id and mirrors it as the "MaterialID" effect parameter. */
		virtual void SetMaterialId(int nMaterialId);
		virtual int GetMaterialId() { return m_nMaterialId; }
		/** Writes the block material's values and textures into the current effect
		* and the texture stages; nothing for ids below 1 or an unknown material. */
		virtual void ApplyMaterial();
		/** The KelmX model behind GetPrimaryAsset (an asset entity or null); null when
		* the asset is not one. A model nobody holds yet is unreferenced: a caller that
		* uses it takes a reference for as long as it does. */
		virtual IKelmXModel* GetPrimaryKelmXModel();
		/** Fills the list with the positions of the primary model's triangles,
		* three per triangle (loading the model at once when needed); returns the
		* triangle count. The option is not used. */
		virtual int GetMeshTriangleList(std::vector<Vector3>& output, int nOption = 0);

		void SetMyType(ObjectType type);
		ObjectType GetMyType() const { return m_objType; }
		CTerrainTile* GetTileContainer() const { return m_pTileContainer; }

		/** The object's id, assigned on first use (the first id is 2; ids are never reused). */
		int GetID();
		/** The live object with that id, or null. */
		static CBaseObject* GetObjectByID(int nID);

		void SetSelectGroupIndex(int nIndex) { m_nSelectGroupIndex = nIndex; }
		int GetSelectGroupIndex() const { return m_nSelectGroupIndex; }

		bool RemoveChild(const CBaseObject* pObject, bool bRecursive = false);
		CBaseObject* GetChildByName(const std::string& sName, bool bRecursive = false);
		bool DestroyChildByName(const std::string& sName, bool bRecursive = false);
		bool RemoveChildByName(const std::string& sName, bool bRecursive = false);
		int GetChildCount() const { return (int)m_children.size(); }
		CBaseObject* GetChild(int nIndex) { return nIndex >= 0 && nIndex < (int)m_children.size() ? m_children[nIndex] : nullptr; }
		/** Whether the object is this one or lies below it in the child tree. */
		bool IsSelfOrDescendant(const CBaseObject* pObject) const;

		uint32_t GetAttribute() const { return m_dwAttribute; }
		bool CheckAttribute(uint32_t dwMask) const { return (m_dwAttribute & dwMask) != 0; }
		void SetAttribute(uint32_t dwMask, bool bTurnOn = true);

		void SetVisibility(bool bVisible);
		bool IsVisible() const { return !CheckAttribute(OBJ_HIDDEN); }
		bool CanPick() const { return !CheckAttribute(OBJ_SKIP_PICKING); }
		void SetSkipTerrainNormal(bool bSkip) { SetAttribute(OBJ_SKIP_TERRAIN_NORMAL, bSkip); }
		bool IsSkipTerrainNormal() const { return CheckAttribute(OBJ_SKIP_TERRAIN_NORMAL); }
		void SetRenderOrder(float fOrder) { m_fRenderOrder = fOrder; }
		float GetRenderOrder() const { return m_fRenderOrder; }
		void SetRenderImportance(int nImportance) { m_nRenderImportance = nImportance; }
		int GetRenderImportance() const { return m_nRenderImportance; }

		void SetFrameNumber(int nFrameNumber) { m_nFrameNumber = nFrameNumber; }
		int GetFrameNumber() const { return m_nFrameNumber; }
		/** True (and stores n) when n differs from the stored frame number. */
		bool CheckFrameNumber(int nFrameNumber);
		bool IsLastFrameRendered();

		void SetGeometryDirty(bool bDirty);
		bool IsGeometryDirty() const { return (m_stateBits & State_GeometryDirty) != 0; }
		void EnableLOD(bool bEnable);
		bool IsLODEnabled() const { return (m_stateBits & State_LODEnabled) != 0; }

		/** Puts the object on the terrain, optionally taking the terrain normal. */
		void SnapToTerrainSurface(bool bAlignToNormal);

		/** The referenced object with the zone tag, or null. */
		CBaseObject* GetHomeZone();
		/** Null removes the zone; another zone files the object there. */
		void SetHomeZone(CBaseObject* pZone);
		/** An empty name removes the zone; another gets or creates the zone through the scene. */
		void SetHomeZoneName(const char* sName);
		const char* GetHomeZoneName();

		/** Queues the callback of the event with the sensor prefix; false when there is none. */
		bool ActivateScript(int nEventId, const std::string& precode, const std::string& postcode);
		bool ActivateScript(int nEventId, const std::string& precode) { return ActivateScript(nEventId, precode, std::string()); }
		bool ActivateScript(int nEventId) { return ActivateScript(nEventId, std::string(), std::string()); }
		/** Appends one entry to the list. */
		static void AddPendingScript(PendingScriptList& list, const std::string& sFile, int nEventId, const std::string& sCode, CBaseObject* pObject);

	protected:
		/** Takes the child out of the list (last entry into its place) and releases it. */
		void RemoveChildAt(size_t nIndex);

		std::vector<CBaseObject*> m_children;

	private:
		enum StateBits : uint8_t
		{
			State_GeometryDirty = 0x1,
			State_LODEnabled = 0x2,
		};

		/** Calls the operation on every child, in order. */
		void ForEachChild(void (CBaseObject::*pass)());
		/** The child (searching depth first when recursive) and its parent's list index. */
		CBaseObject* FindChildByName(const std::string& sName, bool bRecursive, CBaseObject** ppParent, size_t* pIndex);

		int m_nID;
		int m_nMaterialId;
		uint32_t m_dwAttribute;
		ObjectType m_objType;
		CTerrainTile* m_pTileContainer;
		int m_nTechniqueHandle;
		int m_nFrameNumber;
		int m_nSelectGroupIndex;
		int m_nRenderImportance;
		float m_fRenderOrder;
		float m_fRenderDistance;
		CParameterBlock* m_pEffectParamBlock;
		uint8_t m_stateBits;
	};
}
