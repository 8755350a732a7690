/*
 * Places a shared mesh asset in the scene and adds what belongs to the single object: transform,
 * flags, textures, animation state and the instances its model refers to. The asset loads in the
 * background, so InitObject binds it at once, while ViewTouch calls SetParamsFromAsset until the
 * asset has a technique. A technique handle below 0 marks an object that is still waiting for
 * this. The culling shape and the referenced instances are built on first need and kept behind
 * flags, which the setters and a new binding clear. The script record getters and FillScriptText
 * turn the object's state into values for scripts.
 */
#include "scene/mesh/MeshObject.h"

#include "assets/TextureEntity.h"
#include "assets/model/KelmXStaticBase.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "core/DynamicAttributeField.h"
#include "core/Variable.h"
#include "io/PathReplaceables.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "math/Quaternion.h"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/SceneObject.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/object/MeshPhysicsScriptText.h"
#include "scene/object/ViewCullingObject.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		/** Makes mesh objects by name, handing each new one to the auto-release pool. */
		class CMeshObjectAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CMeshObject::CreateInstance(); }
		};

		constexpr float kHalfPi = 1.5707963705062866f;
	}

	// The first underscore is looked for four characters from the end, which fits a two-character
	// extension such as ".x". For "tree_t_b.x" (10 characters) index 6 is an underscore and gives
	// 'b', index 4 gives 't', and index 2 is 'e' and ends the loop, so the result is "bt". A name
	// shorter than four characters gives a negative index and an empty result.
	std::string MeshNameOptionLetters(const std::string& sName)
	{
		std::string letters;
		const int n = (int)sName.size();
		for (int k = 0; k < 5; ++k)
		{
			const int nUnderscore = n - 4 - 2 * k;
			if (nUnderscore < 0 || sName[nUnderscore] != '_')
				break;
			letters += sName[nUnderscore + 1];
		}
		return letters;
	}

	CMeshObject::CMeshObject()
		: m_mxLocalTransform(Matrix4::IDENTITY), m_fCtorPercentage(0.f), m_nAnimID(0), m_nAnimFrame(0), m_bUseGlobalTime(false),
		  m_bTransparent(false), m_bNoLight(false), m_bDisableFaceCulling(false), m_bCullingShapeCurrent(false), m_bPersistent(true), m_bXRefSearched(false)
	{
		// A negative handle means that the asset's parameters have not been taken over yet;
		// InitObject and ViewTouch both test for it.
		SetPrimaryTechniqueHandle(-1);
	}

	CMeshObject::~CMeshObject()
	{
		m_pCullingShape.reset();
		m_replaceableTextures.clear();
		// The instances hold a pointer to m_xrefOwner, which is declared after them and so would
		// be destroyed before them. Clearing them here lets them go while their owner still
		// exists.
		m_xrefInstances.clear();
		m_pTexture.reset();
		m_pAsset.reset();
	}

	IAttributeFields* CMeshObject::CreateInstance()
	{
		CMeshObject* pObj = new CMeshObject();
		// The pool owns the new object, so a caller who wants to keep it has to take a reference
		// of its own.
		pObj->AddToAutoReleasePool();
		return pObj;
	}

	CAttributeClass* CMeshObject::CreateAttributeClass()
	{
		return new CMeshObjectAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	int CMeshObject::InitObject(MeshEntity* pAsset, TextureEntity* pTexture, const Vector3& vPos)
	{
		// Instances built for an earlier asset are out of date now; the next search clears and
		// rebuilds them.
		m_bXRefSearched = false;
		if (m_pAsset.get() != pAsset)
			m_pAsset = ref_ptr<MeshEntity>(pAsset);
		if (m_pTexture.get() != pTexture)
			m_pTexture = ref_ptr<TextureEntity>(pTexture);
		m_replaceableTextures.clear();
		m_vPos = DVector3(vPos.x, vPos.y, vPos.z);
		// Works at once when the asset is already loaded; otherwise the handle stays negative and
		// ViewTouch tries again. An object that already has a technique keeps it along with its
		// flags.
		if (GetPrimaryTechniqueHandle() < 0)
			SetParamsFromAsset();
		return 0;
	}

	bool CMeshObject::SetParamsFromAsset()
	{
		// An asset starts with technique -1 and gets a usable one from its load, so a handle below
		// 1 is taken as not loaded yet.
		if (!m_pAsset || m_pAsset->GetPrimaryTechniqueHandle() < 1)
			return false;
		// The letters only switch options on; none of them clears a flag that a script has set
		// before. Unknown letters are ignored.
		for (char cOption : MeshNameOptionLetters(m_pAsset->GetKey()))
		{
			switch (cOption)
			{
			case 'b': SetAttribute(OBJ_BILLBOARDED); break;
			case 'd': m_bNoLight = true; break;
			case 'e': SetAttribute(OBJ_NO_SHADOW_CASTER); break;
			case 'p':
				SetAttribute(OBJ_BILLBOARDED);
				SetTransparent(true);
				m_bNoLight = true;
				break;
			case 'r': SetAttribute(OBJ_SHADOW_RECEIVER | OBJ_NO_SHADOW_CASTER); break;
			case 't': SetTransparent(true); break;
			case 'v': SetAttribute(OBJ_USE_TECH_4); break;
			default: break;
			}
		}
		int nHandle = m_pAsset->GetPrimaryTechniqueHandle();
		// Being a shadow receiver wins over having no light, and both replace the asset's own
		// technique. A name with both 'r' and 'd' therefore ends with 6, not 9.
		if (CheckAttribute(OBJ_SHADOW_RECEIVER))
			nHandle = 6;
		else if (m_bNoLight)
			nHandle = 9;
		SetPrimaryTechniqueHandle(nHandle);
		// With technique 3 the construction percentage stays as it is, 0 from the constructor
		// unless someone set it; with other techniques the object counts as fully built.
		if (nHandle != 3)
			SetCtorPercentage(1.f);
		// The letter 'v' matters only when the technique is still 3 at this point. Then the object
		// uses 4, and its construction percentage has been left alone because nHandle is still 3.
		if (CheckAttribute(OBJ_USE_TECH_4) && nHandle == 3)
			SetPrimaryTechniqueHandle(4);
		// A search made before the model arrived found nothing and still set the flag. Clearing it
		// here lets the instances be built from the loaded model.
		m_bXRefSearched = false;
		// Textures can be set on the object before its asset has loaded, so they are handed on to
		// the instances now. Empty slots are passed over, which leaves the instance's own texture
		// in place.
		if (!m_replaceableTextures.empty())
		{
			SearchXRefObject();
			for (size_t i = 0; i < m_replaceableTextures.size(); ++i)
			{
				if (!m_replaceableTextures[i])
					continue;
				for (auto& pInstance : m_xrefInstances)
					pInstance->SetReplaceableTexture((int)i, m_replaceableTextures[i].get());
			}
		}
		// The stored animation state is replayed for the model's instances.
		if (m_nAnimID != 0)
			SetAnimation(m_nAnimID);
		if (m_nAnimFrame != 0)
			SetAnimFrame(m_nAnimFrame);
		if (m_bUseGlobalTime)
			SetUseGlobalTime(true);
		return true;
	}

	CKelmXStaticBase* CMeshObject::GetModel()
	{
		// Asking for the mesh also starts the asset's load if that has not happened, so null can
		// simply mean that the model is still on its way.
		return m_pAsset ? m_pAsset->GetMesh(0) : nullptr;
	}

	void* CMeshObject::GetPrimaryAsset()
	{
		return m_pAsset.get();
	}

	// Transform --------------------------------------------------------------------

	void CMeshObject::SetLocalTransform(const Matrix4& mXForm)
	{
		m_mxLocalTransform = mXForm;
		// The other transform setters end in this overload, so the culling shape is marked stale
		// in one place.
		MarkCullingShapeStale();
	}

	void CMeshObject::GetLocalTransform(Matrix4* localTransform)
	{
		*localTransform = m_mxLocalTransform;
	}

	void CMeshObject::SetLocalTransform(float fScale, float fRotX, float fRotY, float fRotZ)
	{
		Matrix4 s, x, y, z;
		KelmMatrixScaling(&s, fScale, fScale, fScale);
		KelmMatrixRotationZ(&z, fRotZ);
		KelmMatrixRotationX(&x, fRotX);
		KelmMatrixRotationY(&y, fRotY);
		// Vectors are rows here, so the leftmost factor acts first: scale, then roll about Z, X
		// and last Y. A translation in the former transform is dropped.
		SetLocalTransform(s * z * x * y);
	}

	void CMeshObject::SetLocalTransform(float fScale, const Quaternion& quat)
	{
		Matrix4 s, r;
		KelmMatrixScaling(&s, fScale, fScale, fScale);
		quat.ToRotationMatrix(r, Vector3(0.f, 0.f, 0.f));
		SetLocalTransform(s * r);
	}

	void CMeshObject::Reset()
	{
		SetLocalTransform(Matrix4::IDENTITY);
	}

	void CMeshObject::SetRotation(const Quaternion& quat)
	{
		Vector3 vScale, vTrans;
		Quaternion q;
		// A transform that cannot be taken apart is left unchanged.
		if (!KelmMatrixDecompose(&vScale, &q, &vTrans, &m_mxLocalTransform))
			return;
		Matrix4 m;
		// Only one scale can be passed, so the x scale is used for all axes: scales of 2, 3 and 4
		// become 2, 2 and 2. The translation is kept.
		KelmMatrixAffineTransformation(&m, vScale.x, nullptr, &quat, &vTrans);
		SetLocalTransform(m);
	}

	void CMeshObject::GetRotation(Quaternion* quat)
	{
		Vector3 vScale, vTrans;
		KelmMatrixDecompose(&vScale, quat, &vTrans, &m_mxLocalTransform);
	}

	void CMeshObject::Rotate(float x, float y, float z)
	{
		// Each rotation is multiplied on the left, so it acts in the model's own space before the
		// existing transform, and the translation row stays the same. With all three angles the
		// product is Z × Y × X × old, so the turn about z acts first.
		Matrix4 m = m_mxLocalTransform, r;
		if (x != 0.f)
			m = *KelmMatrixRotationX(&r, x) * m;
		if (y != 0.f)
			m = *KelmMatrixRotationY(&r, y) * m;
		if (z != 0.f)
			m = *KelmMatrixRotationZ(&r, z) * m;
		SetLocalTransform(m);
	}

	void CMeshObject::SetScaling(float s)
	{
		float sx, sy, sz;
		Math::GetMatrixScaling(m_mxLocalTransform, &sx, &sy, &sz);
		// A transform flattened on an axis cannot be rescaled; it is kept.
		if (sx == 0.f || sy == 0.f || sz == 0.f)
			return;
		Matrix4 m;
		// Each axis is corrected by its own factor, so the result is uniform. With scales 2, 2 and
		// 4 and s = 1 the factors are 0.5, 0.5 and 0.25.
		KelmMatrixScaling(&m, s / sx, s / sy, s / sz);
		SetLocalTransform(m * m_mxLocalTransform);
	}

	float CMeshObject::GetScaling()
	{
		float sx, sy, sz;
		Math::GetMatrixScaling(m_mxLocalTransform, &sx, &sy, &sz);
		// An uneven transform reports its largest axis.
		return std::max(sx, std::max(sy, sz));
	}

	void CMeshObject::SetPosition(const DVector3& v)
	{
		if (v.x != m_vPos.x || v.y != m_vPos.y || v.z != m_vPos.z)
		{
			m_vPos = v;
			MarkCullingShapeStale();
		}
	}

	void CMeshObject::SetYaw(float fFacing)
	{
		// The comparison has to come before the base class stores the new facing, or it would
		// never see a change.
		if (fFacing != GetYaw())
			MarkCullingShapeStale();
		CTileObject::SetYaw(fFacing);
	}

	Matrix4* CMeshObject::GetRenderMatrix(Matrix4& mxWorld, int /*nRenderNumber*/)
	{
		const Vector3 vOffset = GetRenderOffset();
		float fFacing = GetYaw();
		// A billboard adds the direction from the eye to its own yaw, so the yaw still works as an
		// offset. With dx = dz = 5 the added angle is π/2 − atan(1) = π/4. Without a current
		// camera the plain yaw is used.
		if (CheckAttribute(OBJ_BILLBOARDED))
		{
			if (CBaseCamera* pCamera = IScene::GetInstance().GetCurrentCamera())
			{
				const DVector3& vEye = pCamera->GetEyePosition();
				// The subtraction is done in double precision and only the small difference is
				// narrowed to float, which keeps it exact enough far from the world's origin.
				const float dx = (float)(m_vPos.x - vEye.x);
				const float dz = (float)(m_vPos.z - vEye.z);
				// Straight above or below the eye there is no direction to face.
				if (dx != 0.f)
					fFacing += (dx > 0.f ? kHalfPi : -kHalfPi) - std::atan(dz / dx);
				else if (dz != 0.f)
					fFacing += -kHalfPi - (dz > 0.f ? kHalfPi : -kHalfPi);
			}
		}
		if (fFacing != 0.f)
		{
			Matrix4 r;
			mxWorld = m_mxLocalTransform * *KelmMatrixRotationY(&r, fFacing);
		}
		else
			mxWorld = m_mxLocalTransform;
		// The offset goes straight into the translation row, after the rotation, so the facing
		// does not turn it.
		mxWorld._41 += vOffset.x;
		mxWorld._42 += vOffset.y;
		mxWorld._43 += vOffset.z;
		return &mxWorld;
	}

	IViewClippingObject* CMeshObject::GetViewClippingObject()
	{
		if (!m_pAsset || !m_pAsset->IsValid())
			return this;
		if (m_bCullingShapeCurrent && m_pCullingShape)
			return m_pCullingShape.get();
		Vector3 vMin, vMax;
		m_pAsset->GetBoundingBox(&vMin, &vMax);
		// A box without width counts as no box yet. The current flag stays false in that case, so
		// the next call looks at the asset again.
		if (vMax.x - vMin.x <= 0.f)
			return this;
		if (!m_pCullingShape)
			m_pCullingShape = new CViewCullingObject();
		m_pCullingShape->SetAABB(&vMin, &vMax);
		float fFacing = GetYaw();
		// The shape takes the plain yaw; the turn of a billboard towards the camera is not part of
		// it.
		m_pCullingShape->SetTransform(&m_mxLocalTransform, m_vPos, &fFacing);
		m_bCullingShapeCurrent = true;
		return m_pCullingShape.get();
	}

	bool CMeshObject::ViewTouch()
	{
		if (!m_pAsset || !m_pAsset->IsValid())
			return false;
		// True only if the technique was known before this call. The call that takes the
		// parameters over still returns false, so the object is ready from the next touch on.
		if (GetPrimaryTechniqueHandle() >= 0)
			return true;
		SetParamsFromAsset();
		// Nothing else may have asked for the model yet, so the touch itself starts the load.
		if (!m_pAsset->IsInitialized())
		{
			m_pAsset->InitDeviceObjects();
			m_pAsset->RestoreDeviceObjects();
		}
		return false;
	}

	// Replaceable textures -------------------------------------------------------------

	int CMeshObject::GetNumReplaceableTextures()
	{
		// Validity is tested before GetModel, because GetModel would otherwise start a load for an
		// asset that cannot be used.
		CKelmXStaticBase* pModel = (m_pAsset && m_pAsset->IsValid()) ? GetModel() : nullptr;
		return pModel ? pModel->GetNumReplaceableTextures() : 0;
	}

	TextureEntity* CMeshObject::GetDefaultReplaceableTexture(int nIndex)
	{
		CKelmXStaticBase* pModel = (m_pAsset && m_pAsset->IsValid()) ? GetModel() : nullptr;
		return pModel ? pModel->GetDefaultReplaceableTexture(nIndex) : nullptr;
	}

	TextureEntity* CMeshObject::GetReplaceableTexture(int nIndex)
	{
		CKelmXStaticBase* pModel = (m_pAsset && m_pAsset->IsValid()) ? GetModel() : nullptr;
		// The model has to know the slot; a texture stored here for a slot it lacks is not
		// reported.
		if (pModel == nullptr || pModel->GetReplaceableTexture(nIndex) == nullptr)
			return nullptr;
		if (nIndex >= 0 && nIndex < (int)m_replaceableTextures.size())
			return m_replaceableTextures[nIndex].get();
		TextureEntity* pDefault = pModel->GetDefaultReplaceableTexture(nIndex);
		// The default is stored as the object's own texture, so later calls find it in the list.
		// FillScriptText recognises it by comparing it with the default and leaves it out.
		SetReplaceableTexture(nIndex, pDefault);
		return pDefault;
	}

	bool CMeshObject::SetReplaceableTexture(int nIndex, TextureEntity* pTexture)
	{
		if (nIndex < 0 || nIndex >= kMaxReplaceableTextures)
			return false;
		// The list grows just far enough: setting slot 2 on an empty list makes three entries,
		// with 0 and 1 null.
		if ((int)m_replaceableTextures.size() <= nIndex)
			m_replaceableTextures.resize(nIndex + 1);
		if (m_replaceableTextures[nIndex].get() != pTexture)
			m_replaceableTextures[nIndex] = ref_ptr<TextureEntity>(pTexture);
		return true;
	}

	// XRef instances -------------------------------------------------------------------

	void CMeshObject::SearchXRefObject()
	{
		if (m_bXRefSearched)
			return;
		// Set even when no model is found, so the draw and animation paths do not search again on
		// each call. Only InitObject and SetParamsFromAsset clear it; after CleanupXRefInstances
		// alone the list stays empty.
		m_bXRefSearched = true;
		m_xrefInstances.clear();
		CKelmXStaticBase* pModel = GetModel();
		if (pModel == nullptr || pModel->GetXRefObjects().empty())
			return;
		const int nRecords = (int)pModel->GetXRefObjects().size();
		m_xrefInstances.reserve(nRecords);
		CKelmWorldAsset* pAssets = CKelmWorldAsset::GetSingleton();
		for (int i = 0; i < nRecords; ++i)
		{
			const KelmXRefObject* pRecord = pModel->GetXRefObjectsByIndex(i);
			if (pRecord == nullptr)
				continue;
			if (pRecord->referenceType == 1)
			{
				AssetEntity* pAsset = pAssets ? pAssets->LoadMesh("", pRecord->fileName) : nullptr;
				// Meshes go to the front and animated models to the back. The records mesh A,
				// model B, mesh C give the order C, A, B. GetAnimation and GetAnimFrame read index
				// 0, so the order decides which instance answers.
				m_xrefInstances.insert(m_xrefInstances.begin(),
					std::make_unique<XRefMeshObject>(&m_xrefOwner, pAsset, pRecord->origin, pRecord->localTransform));
			}
			else if (pRecord->referenceType == 0)
			{
				// Without an asset manager the instance is still made, with a null asset. Records
				// of type 2 get no instance; the script getters below read them from the model.
				AssetEntity* pAsset = pAssets ? pAssets->LoadKelmX("", pRecord->fileName) : nullptr;
				m_xrefInstances.push_back(std::make_unique<XRefAnimInstance>(&m_xrefOwner, pAsset, pRecord->origin, pRecord->localTransform));
			}
		}
	}

	int CMeshObject::GetXRefInstanceCount()
	{
		SearchXRefObject();
		return (int)m_xrefInstances.size();
	}

	XRefObject* CMeshObject::GetXRefInstanceByIndex(int nIndex)
	{
		if (nIndex < 0)
			return nullptr;
		SearchXRefObject();
		return nIndex < (int)m_xrefInstances.size() ? m_xrefInstances[nIndex].get() : nullptr;
	}

	void CMeshObject::Animate(double dTimeDelta, int nRenderNumber)
	{
		SearchXRefObject();
		for (auto& pInstance : m_xrefInstances)
			pInstance->Animate(dTimeDelta, nRenderNumber);
	}

	bool CMeshObject::GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID, int nRenderNumber)
	{
		SearchXRefObject();
		for (auto& pInstance : m_xrefInstances)
		{
			// The first instance that knows the attachment answers. Its matrix is then multiplied
			// by the instance's own one, so the attachment follows the place of the instance
			// within the mesh.
			if (pInstance->GetAttachmentMatrix(pOut, nAttachmentID, nRenderNumber) != nullptr)
			{
				Matrix4 mInstance;
				const Matrix4 identity = Matrix4::IDENTITY;
				pInstance->GetMatrix(mInstance, &identity);
				pOut = pOut * mInstance;
				return true;
			}
		}
		return false;
	}

	void CMeshObject::SetAnimation(int nAnimID)
	{
		// Stored before the instances are told, so the value survives when there are none yet;
		// SetParamsFromAsset replays it once the model has loaded.
		m_nAnimID = nAnimID;
		SearchXRefObject();
		for (auto& pInstance : m_xrefInstances)
			pInstance->SetAnimation(nAnimID);
	}

	int CMeshObject::GetAnimation()
	{
		SearchXRefObject();
		return m_xrefInstances.empty() ? m_nAnimID : m_xrefInstances[0]->GetAnimation();
	}

	void CMeshObject::SetAnimFrame(int nFrame)
	{
		m_nAnimFrame = nFrame;
		SearchXRefObject();
		for (auto& pInstance : m_xrefInstances)
			pInstance->SetAnimFrame(nFrame);
	}

	int CMeshObject::GetAnimFrame()
	{
		SearchXRefObject();
		return m_xrefInstances.empty() ? m_nAnimFrame : m_xrefInstances[0]->GetAnimFrame();
	}

	void CMeshObject::SetUseGlobalTime(bool bUseGlobalTime)
	{
		m_bUseGlobalTime = bUseGlobalTime;
		SearchXRefObject();
		for (auto& pInstance : m_xrefInstances)
			pInstance->SetUseGlobalTime(bUseGlobalTime);
	}

	const KelmXRefObject* CMeshObject::GetXRefScriptRecord(int nIndex)
	{
		CKelmXStaticBase* pModel = GetModel();
		if (pModel == nullptr || nIndex < 0)
			return nullptr;
		int nScript = 0;
		for (const KelmXRefObject& record : pModel->GetXRefObjects())
		{
			// The index counts script records only. With the types 2, 0, 2 an index of 1 skips the
			// first record, passes over the second and returns the third. The pointer leads into
			// the model's own list and is good only as long as that list.
			if (record.referenceType == 2 && nScript++ == nIndex)
				return &record;
		}
		return nullptr;
	}

	int CMeshObject::GetXRefScriptCount()
	{
		CKelmXStaticBase* pModel = GetModel();
		int nCount = 0;
		if (pModel != nullptr)
		{
			for (const KelmXRefObject& record : pModel->GetXRefObjects())
				nCount += record.referenceType == 2 ? 1 : 0;
		}
		return nCount;
	}

	const char* CMeshObject::GetXRefScript(int nIndex)
	{
		const KelmXRefObject* pRecord = GetXRefScriptRecord(nIndex);
		return pRecord ? pRecord->fileName.c_str() : nullptr;
	}

	Matrix4 CMeshObject::GetXRefScriptWorld(const KelmXRefObject& record, bool bWithOffset)
	{
		Matrix4 r;
		GetRenderMatrix(r, 0);
		if (!bWithOffset)
		{
			// GetRenderMatrix has already added the offset, so it is taken out again for callers
			// that need only the direction or size.
			const Vector3 vOffset = GetRenderOffset();
			r._41 -= vOffset.x;
			r._42 -= vOffset.y;
			r._43 -= vOffset.z;
		}
		return record.localTransform * r;
	}

	DVector3 CMeshObject::GetXRefScriptPosition(int nIndex)
	{
		const KelmXRefObject* pRecord = GetXRefScriptRecord(nIndex);
		if (pRecord == nullptr)
			return DVector3(0.0, 0.0, 0.0);
		const Matrix4 w = GetXRefScriptWorld(*pRecord, true);
		// The render matrix is relative to the render origin. Adding that origin in doubles gives
		// the world position: an origin x of 20000 and a _41 of 3.5 make 20003.5.
		const DVector3 vOrigin = IScene::GetInstance().GetRenderOrigin();
		return DVector3(vOrigin.x + w._41, vOrigin.y + w._42, vOrigin.z + w._43);
	}

	Vector3 CMeshObject::GetXRefScriptScaling(int nIndex)
	{
		const KelmXRefObject* pRecord = GetXRefScriptRecord(nIndex);
		if (pRecord == nullptr)
			return Vector3(1.f, 1.f, 1.f);
		const Matrix4 w = GetXRefScriptWorld(*pRecord, false);
		const Vector3 vOne(1.f, 1.f, 1.f), vZero(0.f, 0.f, 0.f);
		Vector3 a, b;
		KelmVec3TransformCoord(&a, &vOne, &w);
		KelmVec3TransformCoord(&b, &vZero, &w);
		// Subtracting the transformed zero point cancels the translation. A matrix that only
		// scales by 2 gives (2, 2, 2).
		return a - b;
	}

	float CMeshObject::GetXRefScriptFacing(int nIndex)
	{
		const KelmXRefObject* pRecord = GetXRefScriptRecord(nIndex);
		if (pRecord == nullptr)
			return 0.f;
		const Matrix4 w = GetXRefScriptWorld(*pRecord, false);
		const Vector3 vX(1.f, 0.f, 0.f), vZero(0.f, 0.f, 0.f);
		Vector3 o, x;
		KelmVec3TransformCoord(&o, &vZero, &w);
		KelmVec3TransformCoord(&x, &vX, &w);
		float fFacing = 0.f;
		// The facing is that of the record's x axis, from its transformed origin to the
		// transformed point (1, 0, 0). If no facing can be computed, 0 is returned.
		return Math::ComputeFacingTarget(x, o, fFacing) ? fFacing : 0.f;
	}

	const char* CMeshObject::GetXRefScriptLocalMatrix(int nIndex)
	{
		// One text is shared by all mesh objects, so a call on any of them overwrites the result
		// of the call before.
		static std::string s_text;
		const KelmXRefObject* pRecord = GetXRefScriptRecord(nIndex);
		if (pRecord == nullptr)
			return nullptr;
		const Matrix4 w = GetXRefScriptWorld(*pRecord, false);
		s_text.clear();
		for (int row = 0; row < 3; ++row)
		{
			for (int col = 0; col < 3; ++col)
			{
				char buf[64];
				StringHelper::fast_dtoa((double)w.m[row][col], buf, (int)sizeof(buf), 5, 10);
				s_text += buf;
				s_text += ',';
			}
		}
		// Nine numbers, each followed by a comma, stand before this; the three zeros take the
		// place of the translation row and make twelve.
		s_text += "0,0,0";
		return s_text.c_str();
	}

	// Reflected fields -------------------------------------------------------------------

	int CMeshObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CMeshObject M;
		CTileObject::InstallFields(pClass, bOverride);
		pClass->AddField("FaceCullingDisabled", FieldType_Bool, [](M* c, bool v) { c->SetFaceCullingDisabled(v); return 0; },
			[](M* c, bool* v) { *v = c->IsFaceCullingDisabled(); return 0; }, nullptr, nullptr, bOverride);
		return 0;
	}

	// Script text -----------------------------------------------------------------------------

	std::string CMeshObject::ToString(uint32_t nMethod)
	{
		// FillScriptText uses the asset without testing it, so an object without one has to stop
		// here.
		if (GetMeshAsset() == nullptr)
		{
			CLogger::GetSingleton().WriteFormated("mesh entity not found when converting mesh object to string.");
			return std::string();
		}
		CMeshPhysicsScriptText text;
		text.plainMesh = true;
		FillScriptText(*this, text);
		return text.Write(nMethod);
	}

	void CMeshObject::FillScriptText(CBaseObject& owner, CMeshPhysicsScriptText& text)
	{
		MeshEntity* pAsset = GetMeshAsset();
		const Matrix4& m = GetLocalTransform();
		// The fourth column is left out because it is constant (0, 0, 0, 1) in an affine
		// transform.
		for (int row = 0; row < 4; ++row)
			for (int col = 0; col < 3; ++col)
				text.transform[row][col] = m.m[row][col];
		float fFacing = 0.f;
		// A positive technique means that the asset has loaded, so the size comes from its box;
		// before that the object's own tile size is used. The facing returned with the size is not
		// used, since the text takes the owner's yaw.
		if (pAsset->GetPrimaryTechniqueHandle() > 0)
			GetViewClippingObject()->GetBoundingBox(&text.width, &text.height, &text.depth, &fFacing);
		else
			GetBoundingBox(&text.width, &text.height, &text.depth, &fFacing);
		text.facing = owner.GetYaw();
		text.assetKey = pAsset->GetKey();
		text.name = owner.GetIdentifier();
		for (int i = 0; i < owner.GetNumReplaceableTextures(); ++i)
		{
			TextureEntity* t = owner.GetReplaceableTexture(i);
			TextureEntity* d = owner.GetDefaultReplaceableTexture(i);
			// Only textures that differ from a valid default are written. The slot number is
			// stored with each path because skipped slots leave gaps: if only slot 2 was changed,
			// the list holds the single pair of 2 and its path.
			if (t == nullptr || d == nullptr || !d->IsValid() || d == t)
				continue;
			std::string sPath = t->GetKey();
			CSceneObject* pScene = CSceneObject::GetInstance();
			if (pScene != nullptr && pScene->GetGlobalTerrain().IsPathEncodingEnabled())
			{
				std::string sEncoded;
				CPathReplaceables::GetSingleton().EncodePath(sEncoded, sPath, "WORLD");
				sPath = sEncoded;
			}
			text.textures.emplace_back(i, sPath);
		}
		text.smallestTile = owner.CheckAttribute(OBJ_SMALLEST_TILE);
		text.homeZone = owner.GetHomeZoneName();
		const int nFields = owner.GetDynamicFieldCount();
		for (int i = 0; i < nFields; ++i)
		{
			CDynamicAttributeField* pField = owner.GetDynamicField(i);
			// A field without a name could not be addressed in the script, so it is skipped.
			if (pField == nullptr || pField->GetFieldname().empty())
				continue;
			std::string sValue;
			pField->GetValue().ToQELString(sValue);
			text.dynamicFields.emplace_back(pField->GetFieldname(), sValue);
		}
		text.physicsGroup = owner.GetPhysicsGroup();
		text.noShadowCaster = owner.CheckAttribute(OBJ_NO_SHADOW_CASTER);
		text.shadowReceiver = owner.CheckAttribute(OBJ_SHADOW_RECEIVER);
		text.position = owner.GetPosition();
	}
}
