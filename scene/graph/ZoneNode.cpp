/*
 * Describes a convex zone by planes relative to its position and tests whether points or objects
 * lie inside. The planes come either from text, through SetZonePlanes, or from the bounding box,
 * through AutoGenZonePlanes, and both fill m_planes with normals that point inwards. The two
 * Contains methods rely on that direction: a negative distance to one plane is enough to be
 * outside. ToString and the zoneplanes field write the planes back as text.
 */
#include "scene/graph/ZoneNode.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "math/MatrixFunctions.h"
#include "scene/graph/PointTripleText.h"
#include "scene/graph/PortalNode.h"

#include <cmath>
#include <cstdio>

namespace KelmEngine
{
	bool CZoneNode::TestCollisionSphere(CBaseCamera* pCamera, float fFarDist) { return PortalZoneSphereInView(*this, pCamera, fFarDist); }

	bool CZoneNode::TestCollision(CBaseCamera* pCamera) { return PortalZoneVerticesInView(*this, pCamera); }

	CZoneNode::CZoneNode()
	{
		SetMyType(_ZoneNode);
		// Clears all attribute bits first, so that the free-space bit set next is the only one
		// left.
		SetAttribute(0xFFFFFFFF, false);
		SetAttribute(OBJ_FREESPACE, true);
	}

	void CZoneNode::SetZonePlanes(const char* sText)
	{
		if (sText == nullptr || sText[0] == '\0')
		{
			AutoGenZonePlanes();
			return;
		}
		std::vector<Vector3> points;
		PointTripleText::Scan(sText, points);
		m_planes.clear();
		m_planes.reserve(points.size());
		for (const Vector3& p : points)
		{
			// Each point is the foot of the perpendicular from the zone's origin to a plane. The
			// point (5,0,0) gives the normal (-1,0,0) and the constant 5: x = 3 has distance 2 and
			// is inside, x = 6 has -1 and is outside. A point within 0.1 of the origin has no
			// usable direction and becomes the floor plane.
			const float fLenSq = p.squaredLength();
			if (fLenSq > 0.01f)
			{
				const float fLen = std::sqrt(fLenSq);
				const Vector3 n = p * (-1.f / fLen);
				m_planes.emplace_back(n.x, n.y, n.z, fLen);
			}
			else
				m_planes.emplace_back(0.f, 1.f, 0.f, 0.f);
		}
	}

	std::string CZoneNode::GetZonePlanes() const
	{
		std::string s;
		// Reverses SetZonePlanes: normal (-1,0,0) with constant 5 gives (5,0,0) again. A floor
		// through the origin is written as a zero point, which reads back as the same floor.
		for (const Plane& plane : m_planes)
			PointTripleText::Append(s, plane.normal * -std::fabs(plane.d));
		return s;
	}

	void CZoneNode::AutoGenZonePlanes()
	{
		float w = 0.f, h = 0.f, d = 0.f, fFacing = 0.f;
		GetBoundingBox(&w, &h, &d, &fFacing);
		Vector3 normals[6] = {Vector3(1.f, 0.f, 0.f), Vector3(-1.f, 0.f, 0.f), Vector3(0.f, 0.f, 1.f),
			Vector3(0.f, 0.f, -1.f), Vector3(0.f, -1.f, 0.f), Vector3(0.f, 1.f, 0.f)};
		if (fFacing != 0.f)
		{
			Matrix4 m;
			KelmMatrixRotationY(&m, fFacing);
			for (Vector3& v : normals)
			{
				const Vector3 v0 = v;
				KelmVec3TransformCoord(&v, &v0, &m);
			}
		}
		// Same order as the normals. A width of 4 gives 2 for both x planes, so x runs from -2 to
		// 2, while y runs from 0 to h. Turning about the vertical axis through the origin leaves
		// these distances unchanged.
		const float constants[6] = {w * 0.5f, w * 0.5f, d * 0.5f, d * 0.5f, h, 0.f};
		m_planes.clear();
		for (int i = 0; i < 6; ++i)
			m_planes.emplace_back(normals[i].x, normals[i].y, normals[i].z, constants[i]);
	}

	bool CZoneNode::Contains(const Vector3& vPoint)
	{
		const Vector3 q = vPoint - Vector3((float)m_vPos.x, (float)m_vPos.y, (float)m_vPos.z);
		for (const Plane& plane : m_planes)
		{
			if (plane.getDistance(q) < 0.f)
				return false;
		}
		return true;
	}

	bool CZoneNode::Contains(CBaseObject* pObject, bool)
	{
		// A zone without planes has no limits and contains everything; a null object counts as
		// inside too.
		if (pObject == nullptr || m_planes.empty())
			return true;
		Vector3 v[MaxBoundVertices];
		int n = MaxBoundVertices;
		pObject->GetRenderVertices(v, &n);
		const Vector3 vOffset = GetRenderOffset();
		for (int i = 0; i < n && i < MaxBoundVertices; ++i)
		{
			// Brings the vertex into the zone's own space, where the planes are defined. One
			// vertex outside is enough to fail, so an object across the border is not contained.
			const Vector3 q = v[i] - vOffset;
			for (const Plane& plane : m_planes)
			{
				if (plane.getDistance(q) < 0.f)
					return false;
			}
		}
		return true;
	}

	void CZoneNode::addNode(CBaseObject* pObject)
	{
		if (pObject != nullptr)
			AddReference(pObject, ZoneRefTag);
	}

	void CZoneNode::removeNode(CBaseObject* pObject)
	{
		if (pObject != nullptr)
			DeleteReference(pObject);
	}

	void CZoneNode::addPortal(CPortalNode* pPortal)
	{
		if (pPortal != nullptr)
			AddReference(pPortal, PortalRefTag);
	}

	void CZoneNode::removePortal(CPortalNode* pPortal)
	{
		if (pPortal != nullptr)
			DeleteReference(pPortal);
	}

	int CZoneNode::Draw(SceneState* sceneState)
	{
		// Shows the bounding box, which can differ from planes that were set by text.
		DrawBoundingBox(sceneState, 0xff00ffff);
		return 0;
	}

	std::string CZoneNode::ToString(uint32_t)
	{
		std::string s = "player = KelmScene.CreateZone(";
		AppendLuaStringLiteral(s, GetIdentifier());
		s += ",";
		AppendLuaStringLiteral(s, GetZonePlanes());
		float w = 0.f, h = 0.f, d = 0.f, fFacing = 0.f;
		GetBoundingBox(&w, &h, &d, &fFacing);
		char buf[512];
		// Only numbers go through the fixed buffer; the name and the plane text can be long and
		// are appended to the string directly.
		std::snprintf(buf, sizeof(buf), ",%f,%f,%f,%f);\nplayer:SetPosition(%f,%f,%f);KelmScene.Attach(player);\n", w, h, d, fFacing, m_vPos.x, m_vPos.y, m_vPos.z);
		s += buf;
		return s;
	}

	int CZoneNode::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CZoneNode Z;
		CBaseObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// The getter hands out a pointer into a static string shared by all zones, so the text
		// must be copied before the field is read again.
		pClass->AddField("zoneplanes", FieldType_String, [](Z* c, const char* v) { c->SetZonePlanes(v); return 0; },
			[](Z* c, const char** v) { static std::string s; s = c->GetZonePlanes(); *v = s.c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AutoGenZonePlanes", FieldType_void, [](Z* c) { c->AutoGenZonePlanes(); return 0; }, nullptr, nullptr, nullptr, o);
		pClass->AddField("AutoFillZone", FieldType_void, [](Z* c) { c->AutoFillZone(); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
