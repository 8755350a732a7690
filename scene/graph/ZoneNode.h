#pragma once

#include "math/Plane.h"
#include "scene/object/BaseObject.h"

#include <string>
#include <vector>

namespace KelmEngine
{
	class CPortalNode;

	/** A named convex region of an indoor scene bounded by planes relative to
	* its position (normals point inside). It holds its portals (tag -1, in
	* front) and the objects whose home zone it is (tag 3) as references. */
	class CZoneNode : public CBaseObject
	{
	public:
		static constexpr int PortalRefTag = -1;

		CZoneNode();

		int GetAttributeClassID() override { return AttributeClassId::ZoneNode; }
		const char* GetAttributeClassName() override { return "CZoneNode"; }
		const char* GetAttributeClassDescription() override { return ""; }
		ATTRIBUTE_SUPPORT_CREATE_FACTORY(CZoneNode);
		int InstallFields(CAttributeClass* pClass, bool bOverride) override;
		int GetType() override { return 0x40000; }

		/** Planes from "x,y,z;" points, each the plane through the point facing
		* the position (a point within 0.1 of it: the floor); empty text generates them. */
		void SetZonePlanes(const char* sText);
		/** Each plane as the point -(a, b, c) * |d|, "%f,%f,%f;". */
		std::string GetZonePlanes() const;
		/** Six planes of the bounding box turned by the facing (through the position for a zone). */
		void AutoGenZonePlanes();
		void AutoFillZone() {}
		const std::vector<Plane>& GetPlanes() const { return m_planes; }

		/** The point (world) is on the inner side of every plane. */
		bool Contains(const Vector3& vPoint);
		/** Every render vertex of the object is inside. */
		bool Contains(CBaseObject* pObject, bool bReserved = false);

		void addNode(CBaseObject* pObject);
		void removeNode(CBaseObject* pObject);
		void addPortal(CPortalNode* pPortal);
		void removePortal(CPortalNode* pPortal);

		DVector3 GetPosition() override { return m_vPos; }
		void SetPosition(const DVector3& v) override { m_vPos = v; }
		/** Camera culling as a portal's. */
		bool TestCollisionSphere(CBaseCamera* pCamera, float fFarDist) override;
		using CBaseObject::TestCollisionSphere;
		bool TestCollision(CBaseCamera* pCamera) override;
		/** Draws the bounding box in colour 0xff00ffff. */
		int Draw(SceneState* sceneState) override;
		std::string ToString(uint32_t nMethod) override;

	private:
		std::vector<Plane> m_planes;
		DVector3 m_vPos = DVector3(0.0, 0.0, 0.0);
	};
}
