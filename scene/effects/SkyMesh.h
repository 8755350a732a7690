#pragma once

#include "core/RefCounted.h"
#include "math/DVector3.h"
#include "math/LinearColor.h"
#include "math/Vector2.h"
#include "math/Vector3.h"
#include "renderer/VertexBuffer.h"
#include "scene/object/TileObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KelmEngine
{
	class AssetEntity;
	class CMeshObject;
	class CSunLight;
	class TextureEntity;

	/** One vertex of the simulated dome: position and texture coordinates (20 bytes). */
	struct SkyDomeVertex
	{
		float x, y, z;
		float u, v;
	};

	/** The background of the 3D scene: a sky box or sphere from a mesh file
	* (static mode, type 0), or a procedural dome whose colours follow the sun's
	* time of day (simulated mode, type 1). Either mode draws the sky's child
	* objects in the sky's space, and every draw moves the sun 100 units above
	* the camera whenever the camera moved. Main thread only. */
	class CSkyMesh : public CTileObject
	{
	public:
		CSkyMesh();
		~CSkyMesh() override;

		int GetAttributeClassID() override { return AttributeClassId::SkyMesh; }
		const char* GetAttributeClassName() override { return "CSkyMesh"; }
		const char* GetAttributeClassDescription() override { return ""; }
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		CAttributeClass* CreateAttributeClass() override;
		/** A new sky in the auto-release pool, as scripts create it by class name. */
		static IAttributeFields* CreateInstance();

		DVector3 GetPosition() override { return m_vPos; }
		void SetPosition(const DVector3& v) override { m_vPos = v; }
		int GetType() override { return 4; }

		void InitDeviceObjects() override;
		void DeleteDeviceObjects() override;
		void RendererRecreated() override;
		int Draw(SceneState* pState) override;

		bool CreateSkyStaticMesh(const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight, float fDepth, float fOffset);
		void SetSkyMesh(AssetEntity* pMesh, float fOffset);
		void SetSkyMeshFile(const char* sFile);
		std::string GetSkyMeshFile();
		void SetSkyMeshTexture(const char* sFile, int nIndex);
		std::string GetSkyMeshTexture(int nIndex);
		CMeshObject* GetSkyMeshObject() { return m_pSkyMesh.get(); }

		/** Draws the sky mesh with its render matrix in the effect and fog already set up. */
		void DrawStaticMeshSkyInner(SceneState* pState);
		/** The dome's colours follow the sun as it draws; there is nothing to update beforehand. */
		void UpdateSimSky() {}
		/** The dome takes its colours from the effect, not from vertex colours: nothing to make. */
		void CreateSkyVertexColorSimple() {}

		void CreateSkySimulated(int nRings, int nSegments, float fHeight, float fRadius);
		void EnableSimulatedSky(bool bEnable);
		bool IsSimulatedSky() const { return m_nSkyType == 1; }
		int GetSkyType() const { return m_nSkyType; }

		void SetSunGlowTexture(const char* sFile);
		std::string GetSunGlowTexture() const;
		void SetCloudTexture(const char* sFile);
		std::string GetCloudTexture() const;

		/** The colours of the time of day at celestial fraction f: writes the sky,
		* cloud colours and day pass as the dome's draw does; the scene's fog
		* colour of f becomes the cloud colour at night. */
		void UpdateSkyColors(float f);
		/** Moves the cloud offset by the time step, keeping it in [0, 1). */
		void AdvanceClouds(double dTimeDelta);

		/** The dome as one triangle strip: rings × segments + 1 vertices. */
		static void BuildDomeGeometry(int nRings, int nSegments, float fHeight, float fRadius, std::vector<SkyDomeVertex>& vertices,
			std::vector<uint16_t>& indices);
		/** The fog colour of the scene's simulated sky at celestial fraction f. */
		static LinearColor GetFogColorAt(float f);

		int GetVertexCount() const { return m_nVertexCount; }
		int GetIndexCount() const { return m_nIndexCount; }
		int GetPrimitiveCount() const { return m_nPrimitiveCount; }
		bool IsDayPass() const { return m_bDayPass; }
		bool HasDeviceObjects() const { return m_bDeviceObjects; }

		static float s_fFogAngleFrom;
		static float s_fFogAngleTo;

		int m_nSkyType = 0;
		LinearColor m_skyColor{1.f, 1.f, 1.f, 1.f};
		bool m_bAutoDayTime = true;
		float m_fDomeHeight = 16.f;
		float m_fDomeRadius = 64.f;
		int m_nRings = 16;
		int m_nSegments = 32;
		Vector3 m_vSunColor{1.f, 1.f, 0.6f};
		Vector3 m_vLightSkyColor{0.627f, 0.831f, 1.0f};
		Vector3 m_vDarkSkyColor{0.f, 0.25f, 0.45f};
		Vector2 m_vSunIntensity{1.f, 0.3f};
		Vector3 m_vCloudColor{1.f, 1.f, 1.f};
		Vector2 m_vCloudDirection{0.f, 1.f};
		Vector2 m_vCloudVelocity{0.f, 0.002f};
		Vector2 m_vCloudOffset{0.f, 0.f};
		Vector2 m_vSunSize{500.f, 12.f};
		Vector3 m_vFogColor{0.9f, 0.8f, 0.8f};
		Vector2 m_vMoonSize{500.f, 100.f};
		float m_fCloudThickness = 0.5f;

	private:
		void BuildDome();
		void DrawStaticMeshSky(SceneState* pState, CSunLight* pSun);
		void DrawSimulatedSky(SceneState* pState, CSunLight* pSun);
		void DrawChildren(SceneState* pState);
		void ResetSimulatedDefaults();
		static void LoadHeldTexture(ref_ptr<TextureEntity>& held, const char* sFile);

		DVector3 m_vPos{0.0, 0.0, 0.0};
		bool m_bPositionSet = false;
		ref_ptr<CMeshObject> m_pSkyMesh;
		bool m_bDeviceObjects = false;
		KelmVertexBuffer m_domeVertices;
		KelmIndexBuffer m_domeIndices;
		int m_nVertexCount = 513;
		int m_nIndexCount = 1055;
		int m_nPrimitiveCount = 1053;
		ref_ptr<TextureEntity> m_pSunGlowTexture;
		ref_ptr<TextureEntity> m_pCloudTexture;
		bool m_bDayPass = true;
	};

	/** A scene's sky list (the last sky is the current one) asked for a sky box:
	* a sky of that name moves to the end, keeping its mesh and size; otherwise a
	* valid asset makes a new static-mesh sky, appended; an invalid or missing
	* asset gives false and leaves the list as it was. */
	bool RaiseOrCreateSkyBox(std::vector<ref_ptr<CSkyMesh>>& skies, const std::string& sName, AssetEntity* pMesh, float fWidth, float fHeight,
		float fDepth, float fOffset);
}
