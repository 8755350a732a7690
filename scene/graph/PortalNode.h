#pragma once

#include "scene/object/TileObject.h"

#include <string>

namespace KelmEngine
{
	class CZoneNode;

	/** The camera culling of portals and zones, whose bounds are their own, not a bounding sphere's. */
	bool PortalZoneSphereInView(IViewClippingObject& object, CBaseCamera* pCamera, float fFarDist);
	bool PortalZoneVerticesInView(IViewClippingObject& object, CBaseCamera* pCamera);

	/** A portal between zones: a quadrilateral of four corners relative to its
	* position, open or closed, linked to at most two zones by tagged
	* references (1 the home zone, 2 the target zone). The derived values
	* follow the render origin and are refreshed once per frame. */
	class CPortalNode : public CTileObject
	{
	public:
		/** Reference tags on the portal's side. */
		static constexpr int HomeZoneTag = 1;
		static constexpr int TargetZoneTag = 2;

		CPortalNode();

		int GetAttributeClassID() override { return AttributeClassId::PortalNode; }
		const char* GetAttributeClassName() override { return "CPortalNode"; }
		const char* GetAttributeClassDescription() override { return ""; }
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CPortalNode);
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetType() override { return 0x80000; }

		void Open() { m_bIsOpen = true; }
		void Close() { m_bIsOpen = false; }
		bool IsOpen() const { return m_bIsOpen; }

		const Vector3& getCorner(int i) const { return m_corners[i & 3]; }
		void SetCorner(int i, const Vector3& v) { m_corners[i & 3] = v; }
		const Vector3& getDerivedCorner(int i) const { return m_derivedCorners[i & 3]; }
		const Vector3& getDerivedDirection() const { return m_derivedDirection; }
		const Vector3& getDerivedCP() const { return m_derivedCenter; }
		const Vector3& getDirection() const { return m_direction; }
		const Vector3& getCenter() const { return m_center; }

		/** Direction: the unit normal of the corners' plane; centre: their mean. */
		void calcDirectionAndRadius();
		/** Corners, direction and centre in render-offset coordinates. */
		void updateDerivedValues();
		void UpdateFrameNumber(int nFrameNumber) override;
		/** The four corners in world coordinates. */
		int GetVertices(Vector3* pVertices, int* nNumber) override;

		/** Links the portal to the named zone as its home (made on demand); empty unlinks the home zone. */
		void SetHomeZone(const char* sName);
		void SetTargetZone(const char* sName);
		std::string GetHomeZone();
		std::string GetTargetZone();
		/** The first linked zone other than pZone. */
		CZoneNode* GetZone(CZoneNode* pZone);
		int GetZoneCount();

		/** Corners from "x,y,z;" points (first four); empty text generates them from the box. */
		void SetPortalPoints(const char* sText);
		/** The corners as "%f,%f,%f;" text. */
		std::string GetPortalPoints() const;
		/** Corners across the box's thinnest axis, turned by the facing. */
		void AutoGenPortalPoints();

		/** The sphere around the raised centre against the near and side planes of the
		* camera's culling frustum, no farther than fFarDist from its near plane. */
		bool TestCollisionSphere(CBaseCamera* pCamera, float fFarDist) override;
		using CTileObject::TestCollisionSphere;
		/** Some render vertex lies inside each plane of the camera's culling frustum. */
		bool TestCollision(CBaseCamera* pCamera) override;

		int Draw(SceneState* sceneState) override { return 0; }
		/** Script text that recreates the portal and attaches it to the scene. */
		std::string ToString(uint32_t nMethod) override;

	private:
		/** Links the named zone and retags: nTag for it, the other tag for the other zone. */
		void SetZoneByName(const char* sName, int nTag);
		/** The zone of the reference, or null for other partners. */
		static CZoneNode* AsZone(const RefListItem* pItem);

		Vector3 m_corners[4];
		Vector3 m_direction;
		Vector3 m_center;
		Vector3 m_derivedCorners[4];
		Vector3 m_derivedDirection;
		Vector3 m_derivedCenter;
		bool m_bIsOpen = true;
		bool m_bDirectionValid = false;
	};
}
