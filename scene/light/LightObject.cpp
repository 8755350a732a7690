/*
 * Keeps a light's record, transform and optional model together and derives from them a render
 * matrix, a positioned record, a direction, script text and reflected fields. The light setters
 * write straight into the record, which may be shared with its supplier, so a change is then
 * visible there too. Position and direction are worked out on demand: GetLightParams refreshes the
 * first, GetDirection the second when a dirty flag says so. Matrices act on row vectors here, so
 * in a product the leftmost factor applies first.
 */
#include "scene/light/LightObject.h"

#include "core/AttributeClass.h"
#include "math/MatrixFunctions.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "util/Logger.h"

#include <cmath>
#include <cstdio>

namespace KelmEngine
{
	namespace
	{
		/** Makes lights by name, handing each new one to the auto-release pool. */
		class CLightAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CLightObject::CreateInstance(); }
		};
	}

	CLightObject::CLightObject()
		: m_mxLocalTransform(Matrix4::IDENTITY), m_nCurrentAnim(-1), m_pLightParams(new CLightParam()), m_bOwnParams(true),
		  m_bDeferredLightOnly(false), m_bAutoAttenuation(true), m_bRotationDirty(false)
	{
		m_pLightParams->MakeRedPointLight();
		SetMyType(_LightObject);
		SetAttribute(OBJ_NO_SHADOW_CASTER);
	}

	CLightObject::~CLightObject()
	{
		FreeParams();
	}

	IAttributeFields* CLightObject::CreateInstance()
	{
		CLightObject* pObj = new CLightObject();
		pObj->AddToAutoReleasePool();
		return pObj;
	}

	CAttributeClass* CLightObject::CreateAttributeClass()
	{
		return new CLightAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	// Clearing the flag with the pointer makes a second call harmless and leaves the not-owning
	// state that the sharing branch of InitObject relies on.
	void CLightObject::FreeParams()
	{
		if (m_bOwnParams)
			delete m_pLightParams;
		m_pLightParams = nullptr;
		m_bOwnParams = false;
	}

	// A shared record must outlive its use here, because the object keeps the bare pointer and
	// never deletes it; a copied one is independent of the caller's.
	int CLightObject::InitObject(CLightParam* pLight, const Vector3& vCenter, const Matrix4& mxLocalTransform, bool bCopyParams)
	{
		SetObjectCenter(vCenter);
		FreeParams();
		if (pLight == nullptr)
		{
			m_pLightParams = new CLightParam();
			m_pLightParams->MakeRedPointLight();
			m_bOwnParams = true;
		}
		else if (bCopyParams)
		{
			m_pLightParams = new CLightParam(*pLight);
			m_bOwnParams = true;
		}
		else
			m_pLightParams = pLight;
		SetRadius(m_pLightParams->Range);
		return 0;
	}

	// Types other than spot and directional, including the 0 of a default-constructed record, fall
	// back to the point technique.
	int CLightObject::GetPrimaryTechniqueHandle()
	{
		switch (GetLightType())
		{
		case CLightParam::Light_Spot: return TECH_LIGHT_SPOT;
		case CLightParam::Light_Directional: return TECH_LIGHT_DIRECTIONAL;
		default: return TECH_LIGHT_POINT;
		}
	}

	int CLightObject::PrepareRender(CBaseCamera* pCamera, SceneState* pSceneState)
	{
		IScene::GetInstance().PrepareRenderObject(this, pCamera, pSceneState);
		return 0;
	}

	bool CLightObject::RenderDeferredLightMesh(SceneState* pSceneState)
	{
		return pSceneState != nullptr && pSceneState->IsShadowPass();
	}

	bool CLightObject::GetAttachmentMatrix(Matrix4& pOut, int nAttachmentID, int nRenderNumber)
	{
		if (!m_pModel || !m_pModel->IsLoaded())
			return false;
		if (!m_pModel->GetAttachmentMatrix(pOut, nAttachmentID, m_nCurrentAnim))
			return false;
		float s = GetScaling();
		// Scaling comes last in the product, so it stretches the attachment's offset as well: with
		// scale 2, a point 1 unit from the origin ends up 2 units away. A scale within 0.0001 of 1
		// skips the multiplication.
		if (std::fabs(s - 1.f) > 0.0001f)
		{
			Matrix4 mxScale;
			KelmMatrixScaling(&mxScale, s, s, s);
			pOut = pOut * mxScale;
		}
		return true;
	}

	void CLightObject::SetAssetFileName(const std::string& sFilename)
	{
		IKelmXModel* pModel = IScene::GetInstance().LoadKelmX(sFilename);
		// Loading the model already held changes nothing, so the animation index survives. A
		// different result resets it to -1, since an index chosen for the old model need not fit
		// the new one.
		if (pModel != m_pModel.get())
		{
			m_pModel = pModel;
			m_nCurrentAnim = -1;
			SetGeometryDirty(true);
		}
	}

	// Transform ----------------------------------------------------------------------

	void CLightObject::SetLocalTransform(const Matrix4& mXForm)
	{
		m_mxLocalTransform = mXForm;
		// The other overloads, Rotate, SetScaling and Reset all end here, so this one flag is
		// enough to make GetDirection pick up the new orientation.
		m_bRotationDirty = true;
	}

	void CLightObject::SetLocalTransform(float fScale, float fRotX, float fRotY, float fRotZ)
	{
		Matrix4 s, rx, ry, rz;
		KelmMatrixScaling(&s, fScale, fScale, fScale);
		KelmMatrixRotationX(&rx, fRotX);
		KelmMatrixRotationY(&ry, fRotY);
		KelmMatrixRotationZ(&rz, fRotZ);
		// Scale acts first, then the turns about Z, X and Y. The product has no translation, so an
		// offset in the old transform is lost.
		SetLocalTransform(s * rz * rx * ry);
	}

	void CLightObject::SetLocalTransform(float fScale, const Quaternion& quat)
	{
		Matrix4 s, r;
		KelmMatrixScaling(&s, fScale, fScale, fScale);
		quat.ToRotationMatrix(r, Vector3(0.f, 0.f, 0.f));
		SetLocalTransform(s * r);
	}

	void CLightObject::GetLocalTransform(Matrix4* localTransform)
	{
		if (localTransform)
			*localTransform = m_mxLocalTransform;
	}

	void CLightObject::Rotate(float x, float y, float z)
	{
		// Each turn is multiplied in front, so it acts before the existing transform and leaves
		// its translation alone. With three non-zero angles the product is Rz * Ry * Rx * old: Z
		// turns first, then Y, then X.
		Matrix4 m = m_mxLocalTransform;
		Matrix4 r;
		if (x != 0.f)
			m = *KelmMatrixRotationX(&r, x) * m;
		if (y != 0.f)
			m = *KelmMatrixRotationY(&r, y) * m;
		if (z != 0.f)
			m = *KelmMatrixRotationZ(&r, z) * m;
		SetLocalTransform(m);
	}

	void CLightObject::SetScaling(float s)
	{
		Matrix4 mxScale;
		KelmMatrixScaling(&mxScale, s, s, s);
		// The factor multiplies what is already there: calling this with 2 and then 3 scales by 6.
		// Being in front, it leaves the translation as it was.
		SetLocalTransform(mxScale * m_mxLocalTransform);
	}

	void CLightObject::Reset()
	{
		// The yaw, pitch and roll in the record stay, so the recomputed direction still follows
		// them.
		SetLocalTransform(Matrix4::IDENTITY);
	}

	Matrix4* CLightObject::GetRenderMatrix(Matrix4& mxWorld, int nRenderNumber)
	{
		mxWorld = m_mxLocalTransform;
		// The offset is added to the translation already in the transform, not put in its place.
		Vector3 vOffset = GetRenderOffset();
		vOffset.y += GetHeight() * 0.5f;
		mxWorld.setTrans(mxWorld.getTrans() + vOffset);
		return &mxWorld;
	}

	// Light record -----------------------------------------------------------------

	CLightParam* CLightObject::GetLightParams()
	{
		if (m_pLightParams)
		{
			// The position is refreshed at each call because it depends on the object's current
			// offset and height. An owned record is deleted by the next InitObject or by the
			// destructor, so callers must not hold the pointer past that.
			Vector3 vPos = GetRenderOffset();
			vPos.y += GetHeight() * 0.5f;
			m_pLightParams->Position = vPos;
		}
		return m_pLightParams;
	}

	// Plain access to the record; without one, getters answer fixed values and setters do nothing.
#define KELM_LIGHT_FIELD(Type, Name, Member, Missing) \
	void CLightObject::Set##Name(Type v) \
	{ \
		if (m_pLightParams) \
			m_pLightParams->Member = v; \
	} \
	Type CLightObject::Get##Name() { return m_pLightParams ? m_pLightParams->Member : Missing; }

	// The missing-record type 1 equals Light_Point. Range is not in this group because setting it
	// also derives the attenuation; attenuation values set here last until the next SetRange with
	// automatic attenuation on.
	KELM_LIGHT_FIELD(int, LightType, Type, 1)
	KELM_LIGHT_FIELD(float, Falloff, Falloff, 0.f)
	KELM_LIGHT_FIELD(float, Attenuation0, Attenuation0, 0.f)
	KELM_LIGHT_FIELD(float, Attenuation1, Attenuation1, 0.f)
	KELM_LIGHT_FIELD(float, Attenuation2, Attenuation2, 0.f)
	KELM_LIGHT_FIELD(float, Theta, Theta, 0.f)
	KELM_LIGHT_FIELD(float, Phi, Phi, 0.f)
#undef KELM_LIGHT_FIELD

#define KELM_LIGHT_COLOR(Name) \
	void CLightObject::Set##Name(const LinearColor& c) \
	{ \
		if (m_pLightParams) \
			m_pLightParams->Name = c; \
	} \
	LinearColor CLightObject::Get##Name() { return m_pLightParams ? m_pLightParams->Name : LinearColor(1.f, 1.f, 1.f, 1.f); }

	KELM_LIGHT_COLOR(Diffuse)
	KELM_LIGHT_COLOR(Specular)
	KELM_LIGHT_COLOR(Ambient)
#undef KELM_LIGHT_COLOR

	// Facing angles live in the record; a change marks the direction dirty.
#define KELM_LIGHT_ANGLE(Name, Member) \
	void CLightObject::Set##Name(float v) \
	{ \
		if (m_pLightParams) \
		{ \
			m_pLightParams->Member = v; \
			m_bRotationDirty = true; \
		} \
	} \
	float CLightObject::Get##Name() { return m_pLightParams ? m_pLightParams->Member : 0.f; }

	KELM_LIGHT_ANGLE(Yaw, m_yaw)
	KELM_LIGHT_ANGLE(Pitch, m_pitch)
	KELM_LIGHT_ANGLE(Roll, m_roll)
#undef KELM_LIGHT_ANGLE

	void CLightObject::SetDirection(const Vector3& vDir)
	{
		if (m_pLightParams)
			m_pLightParams->Direction = vDir;
	}

	Vector3 CLightObject::GetDirection()
	{
		if (m_pLightParams == nullptr)
			return Vector3(1.f, 1.f, 1.f);
		// Angles and transform may change many times between reads; the recomputation runs once,
		// at the next read, and stores its result in the record for later reads.
		if (m_bRotationDirty)
		{
			m_pLightParams->RecalculateDirection(&m_mxLocalTransform);
			m_bRotationDirty = false;
		}
		return m_pLightParams->Direction;
	}

	void CLightObject::SetRange(float fRange)
	{
		if (m_pLightParams == nullptr)
			return;
		m_pLightParams->Range = fRange;
		AutoSetAttenation();
	}

	float CLightObject::GetRange()
	{
		return m_pLightParams ? m_pLightParams->Range : 0.f;
	}

	void CLightObject::AutoSetAttenation()
	{
		if (!m_bAutoAttenuation || m_pLightParams == nullptr)
			return;
		// With light divided by a0 + a1 * d + a2 * d * d, as in the fixed-function model, both
		// branches give a divisor of 10 at the edge of the range. Range 18 gives 1 + 0.5 * 18 =
		// 10; range 3 gives 1 + 3 + (6 / 9) * 9 = 10. At range 9 both formulas meet at (1, 1, 0),
		// so there is no jump.
		const float r = m_pLightParams->Range;
		m_pLightParams->Attenuation0 = 1.f;
		if (r > 9.f)
		{
			m_pLightParams->Attenuation1 = 9.f / r;
			m_pLightParams->Attenuation2 = 0.f;
		}
		else
		{
			m_pLightParams->Attenuation1 = 1.f;
			m_pLightParams->Attenuation2 = (9.f - r) / (r * r);
		}
	}

	// Script text --------------------------------------------------------------------

	std::string CLightObject::ToString(uint32_t nMethod)
	{
		const DVector3 c = GetObjectCenter();
		const std::string sParams = m_pLightParams ? m_pLightParams->ToString() : std::string();
		const Matrix4& m = m_mxLocalTransform;
		// The twelve matrix numbers are the first three columns, row by row, ending with the
		// translation. The fourth column is not written, so the text fully describes only an
		// affine transform.
		const char* sFormat = "player = KelmScene.CreateLightObject(\"\", %f,%f,%f, \"%s\",\"%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\");\n";
		auto format = [&](char* buffer, size_t size) {
			return std::snprintf(buffer, size, sFormat, c.x, c.y, c.z, sParams.c_str(), m._11, m._12, m._13, m._21, m._22,
				m._23, m._31, m._32, m._33, m._41, m._42, m._43);
		};
		// A null buffer of size 0 only measures. The string is then made one longer for the
		// terminator snprintf writes, and that extra character is cut off afterwards. Using one
		// lambda keeps the arguments of both passes identical.
		const int nLength = format(nullptr, 0);
		if (nLength < 0)
		{
			CLogger::GetSingleton().WriteFormated("error writing light objects.\r\n");
			return std::string();
		}
		std::string sText((size_t)nLength + 1, '\0');
		format(sText.data(), sText.size());
		sText.resize((size_t)nLength);
		sText += "KelmScene.Attach(player);\n";
		return sText;
	}

	// Reflected fields -------------------------------------------------------------

	int CLightObject::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CLightObject L;
		// Inherited fields go in first. The accessors below pass through the public setters, so
		// writing Range can also update the attenuation, and writing Yaw, Pitch or Roll marks the
		// direction dirty.
		CSphereObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		const char* sRGB = CAttributeField::GetSimpleSchema(SCHEMA_RGB);
		pClass->AddField("LightType", FieldType_Int, [](L* c, int v) { c->SetLightType(v); return 0; }, [](L* c, int* v) { *v = c->GetLightType(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Diffuse", FieldType_Vector3, [](L* c, Vector3 v) { c->SetDiffuse(LinearColor(v)); return 0; },
			[](L* c, Vector3* v) { LinearColor k = c->GetDiffuse(); *v = Vector3(k.r, k.g, k.b); return 0; }, sRGB, nullptr, o);
		pClass->AddField("Specular", FieldType_Vector3, [](L* c, Vector3 v) { c->SetSpecular(LinearColor(v)); return 0; },
			[](L* c, Vector3* v) { LinearColor k = c->GetSpecular(); *v = Vector3(k.r, k.g, k.b); return 0; }, sRGB, nullptr, o);
		pClass->AddField("Ambient", FieldType_Vector3, [](L* c, Vector3 v) { c->SetAmbient(LinearColor(v)); return 0; },
			[](L* c, Vector3* v) { LinearColor k = c->GetAmbient(); *v = Vector3(k.r, k.g, k.b); return 0; }, sRGB, nullptr, o);
		pClass->AddField("Position", FieldType_DVector3, [](L* c, DVector3 v) { c->SetPosition(v); return 0; }, [](L* c, DVector3* v) { *v = c->GetPosition(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Direction", FieldType_Vector3, [](L* c, Vector3 v) { c->SetDirection(v); return 0; }, [](L* c, Vector3* v) { *v = c->GetDirection(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Yaw", FieldType_Float, [](L* c, float v) { c->SetYaw(v); return 0; }, [](L* c, float* v) { *v = c->GetYaw(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Pitch", FieldType_Float, [](L* c, float v) { c->SetPitch(v); return 0; }, [](L* c, float* v) { *v = c->GetPitch(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Roll", FieldType_Float, [](L* c, float v) { c->SetRoll(v); return 0; }, [](L* c, float* v) { *v = c->GetRoll(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Range", FieldType_Float, [](L* c, float v) { c->SetRange(v); return 0; }, [](L* c, float* v) { *v = c->GetRange(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Falloff", FieldType_Float, [](L* c, float v) { c->SetFalloff(v); return 0; }, [](L* c, float* v) { *v = c->GetFalloff(); return 0; }, nullptr, nullptr, o);
		// The attenuations follow Range in the list: values applied in that order keep explicit
		// attenuations, while a Range written later replaces them when automatic attenuation is
		// on.
		pClass->AddField("Attenuation0", FieldType_Float, [](L* c, float v) { c->SetAttenuation0(v); return 0; }, [](L* c, float* v) { *v = c->GetAttenuation0(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Attenuation1", FieldType_Float, [](L* c, float v) { c->SetAttenuation1(v); return 0; }, [](L* c, float* v) { *v = c->GetAttenuation1(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Attenuation2", FieldType_Float, [](L* c, float v) { c->SetAttenuation2(v); return 0; }, [](L* c, float* v) { *v = c->GetAttenuation2(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Theta", FieldType_Float, [](L* c, float v) { c->SetTheta(v); return 0; }, [](L* c, float* v) { *v = c->GetTheta(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("Phi", FieldType_Float, [](L* c, float v) { c->SetPhi(v); return 0; }, [](L* c, float* v) { *v = c->GetPhi(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsDeferredLightOnly", FieldType_Bool, [](L* c, bool v) { c->SetDeferredLightOnly(v); return 0; }, [](L* c, bool* v) { *v = c->IsDeferredLightOnly(); return 0; }, nullptr, nullptr, o);
		return 0;
	}
}
