/*
 * Draws the sky around the camera, either as a static mesh (type 0) or as a simulated dome with
 * clouds, sun and moon (type 1), and then its child objects. Draw finds the eye, moves the sky and
 * the sun with it and branches on m_nSkyType. The drawing steps turn depth writes off, and Draw
 * turns them on again at its end. The dome's buffers are built when first needed and again after
 * the device objects go, with m_bDeviceObjects recording that a build was tried. The fog angles
 * are static and so shared between skies.
 */
#include "scene/effects/SkyMesh.h"

#include "app/Globals.h"
#include "app/IRenderDevice.h"
#include "assets/AssetEntity.h"
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "core/AttributeClass.h"
#include "math/Math.h"
#include "math/MatrixFunctions.h"
#include "renderer/EffectFile.h"
#include "renderer/EffectManager.h"
#include "scene/IScene.h"
#include "scene/SceneState.h"
#include "scene/effects/SunLight.h"
#include "scene/graph/SceneObject.h"
#include "scene/mesh/MeshEntity.h"
#include "scene/mesh/MeshObject.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace KelmEngine
{
	// Angles in radians above the horizon, turned by tan into the heights where the sky's fog
	// begins and ends. The fog is off unless the second is greater than the first.
	float CSkyMesh::s_fFogAngleFrom = -0.2f;
	float CSkyMesh::s_fFogAngleTo = 0.6f;

	namespace
	{
		constexpr const char* kSunGlowFile = "Texture/common/Sunset.dds";
		constexpr const char* kCloudFile = "Texture/common/cloud.dds";

		class CSkyAttributeClass : public CAttributeClass
		{
		public:
			using CAttributeClass::CAttributeClass;
			IAttributeFields* Create() override { return CSkyMesh::CreateInstance(); }
		};

		// Floor rounds down, so negative values also land between 0 and 1: -0.25 gives 0.75.
		// Clouds moving backwards depend on this.
		float Frac(float v) { return v - std::floor(v); }

		/** Keeps a text field's value until the next read; callers copy it at once. */
		const char* FieldText(std::string sValue)
		{
			static std::string s_text;
			s_text = std::move(sValue);
			return s_text.c_str();
		}

		/** The fog of the sky: on only when its angles make a band and the scene fogs. */
		bool SkyFogEnabled()
		{
			CSceneObject* pScene = CSceneObject::GetInstance();
			return CSkyMesh::s_fFogAngleTo > CSkyMesh::s_fFogAngleFrom && pScene != nullptr && pScene->IsFogEnabled();
		}

		LinearColor SceneFogColor()
		{
			CSceneObject* pScene = CSceneObject::GetInstance();
			return pScene != nullptr ? pScene->GetFogColor() : LinearColor(1.f, 1.f, 1.f, 1.f);
		}

		// The second value is the length of the fog band and not its end, so callers pass end
		// minus start.
		void ApplySkyFog(CEffectFile* pEffect, float fStart, float fRange)
		{
			const Vector4 fogParam(fStart, fRange, 1.0f, 0.1f);
			const LinearColor fogColor = SceneFogColor();
			pEffect->applyFogParameters(SkyFogEnabled(), &fogParam, &fogColor);
		}

		// The effect manager is preferred, and the device is set directly only when there is no
		// manager. With neither, nothing happens.
		void SetDepthWrite(bool bEnable)
		{
			if (EffectManager* pManager = CGlobals::GetEffectManager())
				pManager->EnableZWrite(bEnable);
			else if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
				pDevice->SetRenderState(RS_ZWRITEENABLE, bEnable ? 1 : 0);
		}
	}

	CSkyMesh::CSkyMesh()
	{
		SetMyType(_Sky);
		SetBoundingBox(1.f, 1.f, 1.f, 0.f);
		SetPrimaryTechniqueHandle(TECH_SKY_MESH);
	}

	CSkyMesh::~CSkyMesh()
	{
		m_domeVertices.ReleaseBuffer();
		m_domeIndices.ReleaseBuffer();
	}

	IAttributeFields* CSkyMesh::CreateInstance()
	{
		CSkyMesh* pSky = new CSkyMesh();
		pSky->AddToAutoReleasePool();
		return pSky;
	}

	CAttributeClass* CSkyMesh::CreateAttributeClass()
	{
		return new CSkyAttributeClass(GetAttributeClassID(), GetAttributeClassName(), GetAttributeClassDescription());
	}

	// ---- static mesh ----

	bool CSkyMesh::CreateSkyStaticMesh(const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight, float fDepth, float fOffset)
	{
		SetIdentifier(sName);
		// Must come before SetSkyMesh, which takes its scale from this box. Each side is capped at
		// 10, so a request for 5000, 8, 5000 gives 10, 8, 10.
		SetBoundingBox(std::min(fWidth, 10.f), std::min(fHeight, 10.f), std::min(fDepth, 10.f), 0.f);
		SetSkyMesh(pMesh, fOffset);
		return true;
	}

	void CSkyMesh::SetSkyMesh(AssetEntity* pMesh, float fOffset)
	{
		float w = 1.f, h = 1.f, d = 1.f, facing = 0.f;
		GetBoundingBox(&w, &h, &d, &facing);
		// Set before the mesh is checked: a refused mesh still selects the static type and leaves
		// the mesh held before in place.
		m_nSkyType = 0;
		if (pMesh == nullptr || !pMesh->IsValid() || pMesh->GetAssetType() != AssetEntity::mesh)
			return;
		ref_ptr<CMeshObject> pObject(new CMeshObject());
		pObject->InitObject(static_cast<MeshEntity*>(pMesh), nullptr, Vector3(0.f, 0.f, 0.f));
		pObject->SetBoundingBox(1.f, 1.f, 1.f, 0.f);
		// Only a mesh that came out of InitObject with the plain static technique is switched;
		// another technique is kept.
		if (pObject->GetPrimaryTechniqueHandle() == TECH_STATIC_MESH)
			pObject->SetPrimaryTechniqueHandle(TECH_SKY_MESH);
		Matrix4 scale, move = Matrix4::IDENTITY;
		KelmMatrixScaling(&scale, w, h, d);
		move.setTrans(Vector3(0.f, fOffset, 0.f));
		// The scale is on the left and applies first, so fOffset is a distance that the scale does
		// not change.
		pObject->SetLocalTransform(scale * move);
		m_pSkyMesh = pObject;
	}

	// Naming the file already in use returns early and keeps the mesh object with its replaced
	// textures. Null or an empty name removes the mesh, and a file that gives no mesh leaves the
	// present one.
	void CSkyMesh::SetSkyMeshFile(const char* sFile)
	{
		if (m_pSkyMesh && sFile != nullptr)
		{
			auto* pAsset = static_cast<AssetEntity*>(m_pSkyMesh->GetPrimaryAsset());
			if (pAsset != nullptr && pAsset->GetKey() == sFile)
				return;
		}
		if (sFile == nullptr || sFile[0] == '\0')
		{
			m_pSkyMesh = nullptr;
			return;
		}
		CKelmWorldAsset* pWorld = CKelmWorldAsset::GetSingleton();
		if (pWorld == nullptr)
			return;
		if (AssetEntity* pMesh = pWorld->LoadMesh("", sFile))
			SetSkyMesh(pMesh, 0.f);
	}

	std::string CSkyMesh::GetSkyMeshFile()
	{
		if (!m_pSkyMesh)
			return std::string();
		auto* pAsset = static_cast<AssetEntity*>(m_pSkyMesh->GetPrimaryAsset());
		return pAsset != nullptr ? pAsset->GetKey() : std::string();
	}

	// The texture is stored on the mesh object, so a mesh must be set first; without one the call
	// is ignored. SetSkyMesh makes a new object, so a replacement made on the old one does not
	// carry over.
	void CSkyMesh::SetSkyMeshTexture(const char* sFile, int nIndex)
	{
		CKelmWorldAsset* pWorld = CKelmWorldAsset::GetSingleton();
		if (!m_pSkyMesh || pWorld == nullptr || sFile == nullptr)
			return;
		m_pSkyMesh->SetReplaceableTexture(nIndex, pWorld->LoadTexture("", sFile, 1));
	}

	std::string CSkyMesh::GetSkyMeshTexture(int nIndex)
	{
		TextureEntity* pTexture = m_pSkyMesh ? m_pSkyMesh->GetReplaceableTexture(nIndex) : nullptr;
		return pTexture != nullptr ? pTexture->GetKey() : std::string();
	}

	// ---- simulated dome ----

	void CSkyMesh::ResetSimulatedDefaults()
	{
		m_vCloudDirection = Vector2(0.f, 1.f);
		m_vCloudVelocity = Vector2(0.f, 0.002f);
		m_vCloudOffset = Vector2(0.f, 0.f);
		m_bDayPass = true;
		m_vSunColor = Vector3(1.f, 1.f, 0.6f);
		m_vLightSkyColor = Vector3(0.627f, 0.831f, 1.0f);
		m_vDarkSkyColor = Vector3(0.f, 0.25f, 0.45f);
		m_vCloudColor = Vector3(1.f, 1.f, 1.f);
		m_vFogColor = Vector3(0.9f, 0.8f, 0.8f);
		m_skyColor = LinearColor(1.f, 1.f, 1.f, 1.f);
	}

	// Records the shape and resets the colours without touching the device or the sky type;
	// BuildDome makes the buffers from the recorded shape, and EnableSimulatedSky makes Draw use
	// them.
	void CSkyMesh::CreateSkySimulated(int nRings, int nSegments, float fHeight, float fRadius)
	{
		m_nRings = nRings;
		m_nSegments = nSegments;
		m_fDomeHeight = fHeight;
		m_fDomeRadius = fRadius;
		m_nVertexCount = nRings * nSegments + 1;
		// The dome is one triangle strip: 2S + 2 indices for each of the R - 1 bands and 2S + 1
		// for the cap. With 4 rings of 8 segments t is 16 + 18 * 3 = 70, giving 71 indices and 69
		// triangles, two fewer than the indices.
		const int t = 2 * nSegments + (2 * nSegments + 2) * (nRings - 1);
		m_nIndexCount = t + 1;
		m_nPrimitiveCount = t - 1;
		ResetSimulatedDefaults();
	}

	void CSkyMesh::EnableSimulatedSky(bool bEnable)
	{
		// The simulated technique is taken as the id right after TECH_SKY_MESH, so the numbering
		// of the techniques matters here.
		SetPrimaryTechniqueHandle(TECH_SKY_MESH + (bEnable ? 1 : 0));
		m_nSkyType = bEnable ? 1 : 0;
	}

	// Works without a device, writing only to the two vectors. The vertices are the rings from the
	// bottom up, S to a ring, followed by the single top vertex. With no rings or no segments,
	// only the top vertex and no indices come out, which BuildDome takes as nothing to build.
	void CSkyMesh::BuildDomeGeometry(int nRings, int nSegments, float fHeight, float fRadius, std::vector<SkyDomeVertex>& vertices,
		std::vector<uint16_t>& indices)
	{
		const int R = std::max(nRings, 0), S = std::max(nSegments, 0);
		vertices.clear();
		indices.clear();
		vertices.reserve((size_t)R * S + 1);
		if (R > 0 && S > 0)
		{
			for (int i = 0; i < R; ++i)
			{
				// The height follows a sine while the radius shrinks evenly, which rounds the
				// profile. With 4 rings, ring 2 sits at sin(45 degrees) = 0.707 of the height with
				// half the radius.
				const float h = std::sin(i * (Math::PI / 2) / R) * fHeight;
				const float l = (float)(R - i) * fRadius / R;
				for (int j = 0; j < S; ++j)
				{
					const float a = j * Math::TWO_PI / S;
					SkyDomeVertex v;
					v.x = std::cos(a) * l;
					v.y = h;
					v.z = std::sin(a) * l;
					// The texture is laid on from above: x and z from -fRadius to fRadius become 0
					// to 1, which puts the top vertex at 0.5, 0.5.
					v.u = (v.x + fRadius) / (2 * fRadius);
					v.v = (v.z + fRadius) / (2 * fRadius);
					vertices.push_back(v);
				}
			}
		}
		vertices.push_back(SkyDomeVertex{0.f, fHeight, 0.f, 0.5f, 0.5f});
		if (R <= 0 || S <= 0)
			return;
		const uint16_t top = (uint16_t)(vertices.size() - 1);
		// Each band alternates between its lower and upper ring and then repeats its first pair to
		// close the circle. The next band starts with the index just written, and the repeat makes
		// triangles without area that join the bands into one strip. The even count of 2S + 2
		// keeps the winding the same from band to band.
		for (int i = 0; i + 1 < R; ++i)
		{
			for (int j = 0; j < S; ++j)
			{
				indices.push_back((uint16_t)(i * S + j));
				indices.push_back((uint16_t)((i + 1) * S + j));
			}
			indices.push_back((uint16_t)(i * S));
			indices.push_back((uint16_t)((i + 1) * S));
		}
		// The cap alternates ring vertices with the top. Every second triangle uses the top twice
		// and has no area; the others fill the cap.
		const int f = (R - 1) * S;
		for (int j = 0; j < S; ++j)
		{
			indices.push_back((uint16_t)(f + j));
			indices.push_back(top);
		}
		indices.push_back((uint16_t)f);
	}

	void CSkyMesh::BuildDome()
	{
		// a failed build is not retried until the device objects go
		m_bDeviceObjects = true;
		std::vector<SkyDomeVertex> vertices;
		std::vector<uint16_t> indices;
		BuildDomeGeometry(m_nRings, m_nSegments, m_fDomeHeight, m_fDomeRadius, vertices, indices);
		// 16-bit indices reach 65535 vertices; a larger dome is not built
		if (vertices.size() > 65536 || indices.empty())
			return;
		// Replaces the counts from CreateSkySimulated with what was really generated, since the
		// draw call must match the buffers.
		m_nVertexCount = (int)vertices.size();
		m_nIndexCount = (int)indices.size();
		m_nPrimitiveCount = m_nIndexCount - 2;
		const uint32_t vbBytes = (uint32_t)(vertices.size() * sizeof(SkyDomeVertex));
		const uint32_t ibBytes = (uint32_t)(indices.size() * sizeof(uint16_t));
		void* p = nullptr;
		if (m_domeVertices.CreateBuffer(vbBytes) && m_domeVertices.Lock(&p) && p != nullptr)
		{
			std::memcpy(p, vertices.data(), vbBytes);
			m_domeVertices.Unlock();
		}
		p = nullptr;
		if (m_domeIndices.CreateBuffer(ibBytes) && m_domeIndices.Lock(&p) && p != nullptr)
		{
			std::memcpy(p, indices.data(), ibBytes);
			m_domeIndices.Unlock();
		}
	}

	// A static sky builds nothing here; if it is switched to simulated later, the first simulated
	// draw builds the dome.
	void CSkyMesh::InitDeviceObjects()
	{
		if (m_nSkyType == 1)
			BuildDome();
	}

	void CSkyMesh::DeleteDeviceObjects()
	{
		m_bDeviceObjects = false;
		m_domeVertices.ReleaseBuffer();
		m_domeIndices.ReleaseBuffer();
	}

	// The cleared flag makes the next simulated draw build and fill the dome again.
	void CSkyMesh::RendererRecreated()
	{
		m_bDeviceObjects = false;
		m_domeVertices.RendererRecreated();
		m_domeIndices.RendererRecreated();
	}

	// Null means keep what is held, which DrawSimulatedSky uses to load a default only while the
	// slot is empty. A file whose key is already held is not loaded again.
	void CSkyMesh::LoadHeldTexture(ref_ptr<TextureEntity>& held, const char* sFile)
	{
		if (sFile == nullptr)
			return;
		if (held && held->GetKey() == sFile)
			return;
		if (CKelmWorldAsset* pWorld = CKelmWorldAsset::GetSingleton())
			held = pWorld->LoadTexture("", sFile, 1);
	}

	void CSkyMesh::SetSunGlowTexture(const char* sFile) { LoadHeldTexture(m_pSunGlowTexture, sFile); }
	void CSkyMesh::SetCloudTexture(const char* sFile) { LoadHeldTexture(m_pCloudTexture, sFile); }
	// Before any texture is held this names the default, the file that the first simulated draw
	// will ask for.
	std::string CSkyMesh::GetSunGlowTexture() const { return m_pSunGlowTexture ? m_pSunGlowTexture->GetKey() : std::string(kSunGlowFile); }
	std::string CSkyMesh::GetCloudTexture() const { return m_pCloudTexture ? m_pCloudTexture->GetKey() : std::string(kCloudFile); }

	// f is the sun's place in its daily turn, from 0 to 1, brightest at 0. There d is clamped to 1
	// and the colour is full; at 0.25 the cosine is 0, d is 0.5 and k is 0.53, giving about 0.40,
	// 0.45, 0.55; at 0.5 d is 0 and only 6 to 9 percent remains.
	LinearColor CSkyMesh::GetFogColorAt(float f)
	{
		const float d = std::clamp(2.f * std::cos(Math::TWO_PI * f) + 0.5f, 0.f, 1.f);
		const float k = 0.94f * d + 0.06f;
		return LinearColor(0.7529412f * k, 0.84705883f * k, 0.91f * d + 0.09f, 1.f);
	}

	// In automatic mode the light and dark sky colours are rewritten on each simulated draw, so
	// values set through their fields last only while that mode is off. The cloud colour is
	// rewritten in both modes.
	void CSkyMesh::UpdateSkyColors(float f)
	{
		const float x = Math::TWO_PI * f;
		if (m_bAutoDayTime)
		{
			// Negative for f between 0.25 and 0.75, the night half of the turn, when the clouds
			// take the dimmed fog colour.
			if (std::cos(x) < 0.f)
			{
				m_bDayPass = false;
				m_vLightSkyColor = Vector3(0.2f, 0.2f, 0.4f);
				m_vDarkSkyColor = Vector3(0.f, 0.1f, 0.2f);
				const LinearColor fog = GetFogColorAt(f);
				m_vCloudColor = Vector3(fog.r, fog.g, fog.b);
				return;
			}
			m_bDayPass = true;
			m_vLightSkyColor = Vector3(0.627f, 0.831f, 1.0f);
			m_vDarkSkyColor = Vector3(0.f, 0.25f, 0.45f);
		}
		// By day, or with automatic mode off, the clouds take the sky colour. With the mode off
		// m_bDayPass also stays as it was.
		m_vCloudColor = Vector3(m_skyColor.r, m_skyColor.g, m_skyColor.b);
	}

	// The offset is wrapped so that it stays small and keeps its float precision over a long run.
	// At 0.9995 with a velocity of 0.002, half a time unit gives 1.0005, stored as 0.0005.
	void CSkyMesh::AdvanceClouds(double dTimeDelta)
	{
		const float dt = (float)dTimeDelta;
		m_vCloudOffset.x = Frac(m_vCloudDirection.x * m_vCloudVelocity.x * dt + m_vCloudOffset.x);
		m_vCloudOffset.y = Frac(m_vCloudDirection.y * m_vCloudVelocity.y * dt + m_vCloudOffset.y);
	}

	// ---- drawing ----

	int CSkyMesh::Draw(SceneState* pState)
	{
		CSunLight* pSun = IScene::GetInstance().GetSunLight();
		// the camera: the origin seen through the inverse view, in world coordinates
		const std::vector<Matrix4>& views = CGlobals::GetViewMatrixStack();
		const Matrix4 view = views.empty() ? Matrix4::IDENTITY : views.back();
		const Matrix4 inv = view.inverse();
		const Vector3 origin(0.f, 0.f, 0.f);
		Vector3 eye;
		KelmVec3TransformCoord(&eye, &origin, &inv);
		// The view is relative to the render origin, so the origin is added back, in double so
		// that far coordinates keep their detail.
		const DVector3 renderOrigin = IScene::GetInstance().GetRenderOrigin();
		const DVector3 pos(eye.x + renderOrigin.x, eye.y + renderOrigin.y, eye.z + renderOrigin.z);
		// The flag makes the first draw store the position and place the sun even when the eye
		// happens to equal the initial m_vPos. After that the sun moves only when the camera does,
		// and is kept 100 above it.
		if (!m_bPositionSet || (float)pos.x != (float)m_vPos.x || (float)pos.y != (float)m_vPos.y || (float)pos.z != (float)m_vPos.z)
		{
			m_bPositionSet = true;
			m_vPos = pos;
			if (pSun != nullptr)
				pSun->SetPosition(Vector3((float)pos.x, (float)pos.y + 100.f, (float)pos.z));
		}

		if (m_nSkyType == 1)
			DrawSimulatedSky(pState, pSun);
		else if (m_nSkyType == 0)
			DrawStaticMeshSky(pState, pSun);
		// Children come after the sky because nothing written to depth separates them: what is
		// drawn later lies on top. Depth writes are restored here for both sky types, including
		// when a branch returned early.
		DrawChildren(pState);
		SetDepthWrite(true);
		return 0;
	}

	void CSkyMesh::DrawChildren(SceneState* pState)
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (GetChildCount() == 0 || pManager == nullptr || !pManager->BeginEffect(TECH_SKY_MESH))
			return;
		SetDepthWrite(false);
		if (CEffectFile* pEffect = pManager->GetCurrentEffectFile())
		{
			// The band is scaled for an object of half height 0.5: the initial angles give a start
			// of -0.101 and an end of 0.342.
			const float from = std::tan(s_fFogAngleFrom) * 0.5f, to = std::tan(s_fFogAngleTo) * 0.5f;
			ApplySkyFog(pEffect, from, to - from);
			pEffect->SetVector4("ConstVector0", Vector4(m_skyColor.r, m_skyColor.g, m_skyColor.b, m_skyColor.a));
		}
		if (IRenderDevice* pDevice = CGlobals::GetRenderDevice())
		{
			pDevice->SetSamplerState(0, SAMP_ADDRESSU, 1);
			pDevice->SetSamplerState(0, SAMP_ADDRESSV, 1);
		}
		const double dt = pState != nullptr ? pState->m_dTimeDelta : 0.0;
		for (int i = 0; i < GetChildCount(); ++i)
		{
			CBaseObject* pChild = GetChild(i);
			pChild->SetPosition(m_vPos);
			// A frame without a state or without elapsed time draws the children where their
			// animation stands.
			if (dt > 0.0)
				pChild->Animate(dt);
			pChild->Draw(pState);
		}
	}

	void CSkyMesh::DrawStaticMeshSky(SceneState* pState, CSunLight* pSun)
	{
		EffectManager* pManager = CGlobals::GetEffectManager();
		if (!m_pSkyMesh || pManager == nullptr || !pManager->BeginEffect(TECH_SKY_MESH))
			return;
		// This sky has no night; the simulated one sets the opposite, so the sun follows whichever
		// was drawn last.
		if (pSun != nullptr)
			pSun->SetHasNightHours(false);
		CEffectFile* pEffect = pManager->GetCurrentEffectFile();
		auto* pAsset = static_cast<AssetEntity*>(m_pSkyMesh->GetPrimaryAsset());
		if (pEffect == nullptr || pAsset == nullptr)
			return;
		Vector3 vMin(0.f, 0.f, 0.f), vMax(0.f, 0.f, 0.f);
		pAsset->GetBoundingBox(&vMin, &vMax);
		const float h = vMax.y - vMin.y;
		// Brings the asset to a height of 4 whatever units it was made in: a mesh 200 high gets
		// 0.02. One no higher than 0.1 is left alone, which avoids dividing by almost nothing.
		const float s = h > 0.1f ? 4.f / h : 1.f;
		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		const bool bPushed = s != 1.f;
		if (bPushed)
		{
			Matrix4 scale;
			KelmMatrixScaling(&scale, s, s, s);
			const Matrix4 top = world.empty() ? Matrix4::IDENTITY : world.back();
			// The scale applies before the current world transform. bPushed remembers the push so
			// that the pop below matches it.
			world.push_back(scale * top);
		}
		SetDepthWrite(false);
		const float half = h * 0.5f;
		const float tanFrom = std::tan(s_fFogAngleFrom), tanTo = std::tan(s_fFogAngleTo);
		// The fog heights are in the asset's own units, measured from the middle of its box. For a
		// mesh from 0 to 200 the initial angles start the fog at 100 - 20.3 = 79.7 and run it over
		// 88.7.
		ApplySkyFog(pEffect, (vMax.y + vMin.y) * 0.5f + tanFrom * half, (tanTo - tanFrom) * half);
		pEffect->SetVector4("ConstVector0", Vector4(m_skyColor.r, m_skyColor.g, m_skyColor.b, m_skyColor.a));
		// The mesh is moved to the eye on each draw, so the camera can never come closer to it.
		m_pSkyMesh->SetPosition(m_vPos);
		SceneState::SetCurrentSceneObject(m_pSkyMesh.get());
		if (pState != nullptr)
			SetFrameNumber(pState->m_nFrameNumber);
		DrawStaticMeshSkyInner(pState);
		if (bPushed)
			world.pop_back();
	}

	void CSkyMesh::DrawStaticMeshSkyInner(SceneState* pState)
	{
		if (!m_pSkyMesh)
			return;
		Matrix4 mxWorld;
		m_pSkyMesh->GetRenderMatrix(mxWorld, 0);
		m_pSkyMesh->DrawInner(pState, &mxWorld, pState != nullptr ? pState->GetCameraToCurObjectDistance() : 0.f);
	}

	void CSkyMesh::DrawSimulatedSky(SceneState* pState, CSunLight* pSun)
	{
		// Covers a first draw without InitDeviceObjects as well as a rebuild after the buffers
		// were dropped.
		if (!m_bDeviceObjects)
			BuildDome();
		EffectManager* pManager = CGlobals::GetEffectManager();
		IRenderDevice* pDevice = CGlobals::GetRenderDevice();
		if (!m_domeVertices.IsValid() || !m_domeIndices.IsValid() || pManager == nullptr || pDevice == nullptr ||
			!pManager->BeginEffect(TECH_SKY_DOME))
			return;
		if (pSun != nullptr)
			pSun->SetHasNightHours(true);
		CEffectFile* pEffect = pManager->GetCurrentEffectFile();
		if (pEffect == nullptr)
			return;

		const float f = pSun != nullptr ? pSun->GetCelestialAngle() : 0.f;
		const float x = Math::TWO_PI * f;
		// Must run before BeginPass, since it sets m_bDayPass, which picks the pass, and the
		// colours sent to the effect.
		UpdateSkyColors(f);
		float fGlow = 0.f;
		if (pSun != nullptr)
		{
			// The fourth value is the strength of the sunrise or sunset glow; without a result the
			// glow stays 0.
			if (const float* glow = pSun->CalcSunriseSunsetColors(f))
				fGlow = std::fabs(glow[3]);
		}
		AdvanceClouds(pState != nullptr ? pState->m_dTimeDelta : 0.0);

		std::vector<Matrix4>& world = CGlobals::GetWorldMatrixStack();
		Matrix4 centre = Matrix4::IDENTITY;
		centre.setTrans(GetRenderOffset());
		// Pushed as it is, not multiplied with the top of the stack, so the transform of whatever
		// was drawn around it does not reach the dome.
		world.push_back(centre);

		SetDepthWrite(false);
		pDevice->SetStreamSource(0, m_domeVertices.GetDevicePointer(), 0, sizeof(SkyDomeVertex));
		pDevice->SetIndices(m_domeIndices.GetDevicePointerAsIndexBuffer());
		// 7 writes red, green and blue and leaves the target's alpha as it was; 0xF below turns
		// all four channels on again.
		pDevice->SetRenderState(RS_COLORWRITEENABLE, 7);

		if (pEffect->begin(true))
		{
			LoadHeldTexture(m_pSunGlowTexture, m_pSunGlowTexture ? nullptr : kSunGlowFile);
			LoadHeldTexture(m_pCloudTexture, m_pCloudTexture ? nullptr : kCloudFile);
			// Pass 0 draws the day sky and pass 1 the night sky.
			if (pEffect->BeginPass(m_bDayPass ? 0 : 1))
			{
				// Without a sun the effect gets the default values of EffectSunLight.
				EffectSunLight sun;
				if (pSun != nullptr)
				{
					sun.color = pSun->GetSunColor();
					sun.direction = pSun->GetSunDirection();
					sun.shadowFactor = pSun->GetShadowFactor();
				}
				pEffect->applyGlobalLightingData(sun);
				pEffect->applyCameraMatrices();
				pEffect->SetVector3("lightSkyColor", m_vLightSkyColor);
				pEffect->SetVector3("darkSkyColor", m_vDarkSkyColor);
				pEffect->SetVector2("sunIntensity", m_vSunIntensity);
				pEffect->SetVector3("sunColor", m_vSunColor);
				pEffect->SetFloat("sunsetGlowWeight", fGlow);
				pEffect->SetVector3("cloudColor", m_vCloudColor);
				pEffect->SetVector2("cloudOffset", m_vCloudOffset);
				pEffect->SetFloat("cloudThickness", m_fCloudThickness);
				pEffect->SetVector2("sunSize", m_vSunSize);
				pEffect->SetVector2("moonSize", m_vMoonSize);
				// Swings between 0 and 1 five times in one turn of the sun: f = 0 gives 0, f = 0.1
				// gives sin(90 degrees) = 1 and f = 0.2 is back at 0.
				pEffect->SetFloat("cloudBlendWeight", std::fabs(std::sin(2.5f * x)));
				pEffect->SetFloat("skyDomeHeight", m_fDomeHeight);
				pEffect->setTexture(0, m_pSunGlowTexture.get());
				pEffect->setTexture(1, m_pCloudTexture.get());
				// The values were set after BeginPass, so they have to be committed before the
				// draw call to take part in it.
				pEffect->CommitChanges();
				pDevice->DrawIndexedPrimitive(PT_TRIANGLESTRIP, 0, 0, (uint32_t)m_nVertexCount, 0, (uint32_t)m_nPrimitiveCount);
				pEffect->EndPass();
			}
			pEffect->end();
		}

		// Unbinds the dome's indices and the cloud texture so that they do not stay set for later
		// draws.
		pDevice->SetIndices(0);
		pDevice->SetTexture(1, nullptr);
		pDevice->SetRenderState(RS_COLORWRITEENABLE, 0xF);
		world.pop_back();
	}

	// ---- fields ----

	int CSkyMesh::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CSkyMesh K;
		CTileObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		const char* sRGB = CAttributeField::GetSimpleSchema(SCHEMA_RGB);
		pClass->AddField("SkyMeshFile", FieldType_String, [](K* c, const char* v) { c->SetSkyMeshFile(v); return 0; },
			[](K* c, const char** v) { *v = FieldText(c->GetSkyMeshFile()); return 0; }, nullptr, nullptr, o);
		// Slot 2 is the replaceable texture of the mesh, so SkyMeshFile has to be set before this
		// field has an effect.
		pClass->AddField("SkyMeshTexture", FieldType_String, [](K* c, const char* v) { c->SetSkyMeshTexture(v, 2); return 0; },
			[](K* c, const char** v) { *v = FieldText(c->GetSkyMeshTexture(2)); return 0; }, nullptr, nullptr, o);
		pClass->AddField("SkyColor", FieldType_Vector3, [](K* c, Vector3 v) { c->m_skyColor = LinearColor(v); return 0; },
			[](K* c, Vector3* v) { *v = Vector3(c->m_skyColor.r, c->m_skyColor.g, c->m_skyColor.b); return 0; }, sRGB, "", o);
		// The two fog angle fields ignore the object and write the statics, so setting them on one
		// sky changes the others too.
		pClass->AddField("SkyFogAngleFrom", FieldType_Float, [](K*, float v) { CSkyMesh::s_fFogAngleFrom = v; return 0; },
			[](K*, float* v) { *v = CSkyMesh::s_fFogAngleFrom; return 0; }, nullptr, nullptr, o);
		pClass->AddField("SkyFogAngleTo", FieldType_Float, [](K*, float v) { CSkyMesh::s_fFogAngleTo = v; return 0; },
			[](K*, float* v) { *v = CSkyMesh::s_fFogAngleTo; return 0; }, nullptr, nullptr, o);
		pClass->AddField("SimulatedSky", FieldType_Bool, [](K* c, bool v) { c->EnableSimulatedSky(v); return 0; },
			[](K* c, bool* v) { *v = c->IsSimulatedSky(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("IsAutoDayTime", FieldType_Bool, [](K* c, bool v) { c->m_bAutoDayTime = v; return 0; },
			[](K* c, bool* v) { *v = c->m_bAutoDayTime; return 0; }, nullptr, nullptr, o);
		pClass->AddField("SunGlowTexture", FieldType_String, [](K* c, const char* v) { c->SetSunGlowTexture(v); return 0; },
			[](K* c, const char** v) { *v = FieldText(c->GetSunGlowTexture()); return 0; }, nullptr, nullptr, o);
		pClass->AddField("CloudTexture", FieldType_String, [](K* c, const char* v) { c->SetCloudTexture(v); return 0; },
			[](K* c, const char** v) { *v = FieldText(c->GetCloudTexture()); return 0; }, nullptr, nullptr, o);
		// colour fields carry the ":rgb" schematic and an empty description
#define KELM_SKY_FIELD(name, type, T, member, schema, help) \
		pClass->AddField(name, type, [](K* c, T v) { c->member = v; return 0; }, [](K* c, T* v) { *v = c->member; return 0; }, schema, help, o)
		KELM_SKY_FIELD("SunColor", FieldType_Vector3, Vector3, m_vSunColor, sRGB, "");
		KELM_SKY_FIELD("LightSkyColor", FieldType_Vector3, Vector3, m_vLightSkyColor, sRGB, "");
		KELM_SKY_FIELD("DarkSkyColor", FieldType_Vector3, Vector3, m_vDarkSkyColor, sRGB, "");
		KELM_SKY_FIELD("SunIntensity", FieldType_Vector2, Vector2, m_vSunIntensity, sRGB, "");
		// A value written here shows only until the next simulated draw, when UpdateSkyColors
		// replaces it; SkyColor is the lasting way to tint the clouds by day.
		KELM_SKY_FIELD("CloudColor", FieldType_Vector3, Vector3, m_vCloudColor, sRGB, "");
		KELM_SKY_FIELD("CloudVelocity", FieldType_Vector2, Vector2, m_vCloudVelocity, nullptr, nullptr);
		KELM_SKY_FIELD("CloudOffset", FieldType_Vector2, Vector2, m_vCloudOffset, nullptr, nullptr);
		pClass->AddField("CloudThickness", FieldType_Float, [](K* c, float v) { c->m_fCloudThickness = v; return 0; },
			[](K* c, float* v) { *v = c->m_fCloudThickness; return 0; }, nullptr, nullptr, o);
		KELM_SKY_FIELD("SunSize", FieldType_Vector2, Vector2, m_vSunSize, nullptr, nullptr);
		KELM_SKY_FIELD("MoonSize", FieldType_Vector2, Vector2, m_vMoonSize, nullptr, nullptr);
		KELM_SKY_FIELD("FogColor", FieldType_Vector3, Vector3, m_vFogColor, nullptr, nullptr);
#undef KELM_SKY_FIELD
		return 0;
	}
}
