/*
 * Implements a portal, a four-cornered opening between two zones, and the view tests that work on
 * its bounds. Corners are stored relative to the node's position, and updateDerivedValues shifts
 * them into render coordinates with each frame number. Links to zones are entries in the reference
 * list, told apart by a home or target tag that SetZoneByName assigns. Points and names also pass
 * as text through the installed fields and ToString.
 */
#include "scene/graph/PortalNode.h"

#include "core/AttributeClass.h"
#include "core/AttributeField.h"
#include "core/LuaStringLiteral.h"
#include "math/MatrixFunctions.h"
#include "scene/IScene.h"
#include "scene/camera/BaseCamera.h"
#include "scene/graph/PointTripleText.h"
#include "scene/graph/ZoneNode.h"

#include <cstdio>
#include <vector>

namespace KelmEngine
{
	// A coarse test with a sphere centred half the height above the render offset. It rejects only
	// a sphere wholly beyond a tested plane, and fFarDist stands in for the camera's far plane.
	bool PortalZoneSphereInView(IViewClippingObject& object, CBaseCamera* pCamera, float fFarDist)
	{
		if (pCamera == nullptr)
			return false;
		const Vector3 vCenter = object.GetRenderOffset() + Vector3(0.f, object.GetHeight() * 0.5f, 0.f);
		const float r = object.GetRadius();
		const Plane* planes = pCamera->GetObjectFrustum()->GetPlanes();
		// plane 0 is the near plane, 1 the far plane (not tested), 2 to 5 the sides
		const float fNear = planes[0].getDistance(vCenter);
		// Adding the near distance moves the limit from the near plane back to the eye: with near
		// 0.5 and radius 2, a centre 2.4 behind the near plane still passes, as -2.4 + 2 + 0.5 is
		// 0.1.
		if (fNear + r + pCamera->GetNearPlane() < 0.f || !(fNear < fFarDist + r))
			return false;
		for (int i = 2; i < 6; ++i)
		{
			if (planes[i].getDistance(vCenter) < -r)
				return false;
		}
		return true;
	}

	// Rejects only when all vertices lie outside one and the same plane. Different vertices may
	// satisfy different planes, so an opening that spans the whole view passes even with no vertex
	// inside it.
	bool PortalZoneVerticesInView(IViewClippingObject& object, CBaseCamera* pCamera)
	{
		if (pCamera == nullptr)
			return false;
		Vector3 vertices[8];
		int nCount = 0;
		object.GetRenderVertices(vertices, &nCount);
		if (nCount <= 0)
			return false;
		const Plane* planes = pCamera->GetObjectFrustum()->GetPlanes();
		for (int i = 0; i < 6; ++i)
		{
			// Only the near plane is shifted, so an opening between the eye and that plane still
			// counts as in view.
			const float fShift = i == 0 ? pCamera->GetNearPlane() : 0.f;
			bool bInside = false;
			for (int k = 0; k < nCount && !bInside; ++k)
				bInside = planes[i].getDistance(vertices[k]) + fShift > 0.f;
			if (!bInside)
				return false;
		}
		return true;
	}

	bool CPortalNode::TestCollisionSphere(CBaseCamera* pCamera, float fFarDist) { return PortalZoneSphereInView(*this, pCamera, fFarDist); }

	bool CPortalNode::TestCollision(CBaseCamera* pCamera) { return PortalZoneVerticesInView(*this, pCamera); }

	CPortalNode::CPortalNode()
		: m_corners{Vector3(-0.5f, 0.f, 0.f), Vector3(-0.5f, 1.f, 0.f), Vector3(0.5f, 1.f, 0.f), Vector3(0.5f, 0.f, 0.f)},
		  m_direction(0.f, 0.f, 0.f), m_center(0.f, 0.f, 0.f), m_derivedCorners{}, m_derivedDirection(0.f, 0.f, 0.f), m_derivedCenter(0.f, 0.f, 0.f)
	{
		SetMyType(_PortalNode);
		// Clears all attributes first; in the other order the free-space flag would be lost.
		SetAttribute(0xFFFFFFFF, false);
		SetAttribute(OBJ_FREESPACE, true);
	}

	void CPortalNode::calcDirectionAndRadius()
	{
		// The corner order fixes which way the portal faces. The default corners give edges
		// (0,1,0) and (1,1,0), so the direction is (0,0,-1); the reverse order would flip it.
		Vector3 n = (m_corners[1] - m_corners[0]).crossProduct(m_corners[2] - m_corners[0]);
		const float len = n.length();
		// Corners on one line give a product near zero, which is kept as it is to avoid dividing
		// by zero.
		if (len > 1e-8f)
			n = n / len;
		m_direction = n;
		m_center = (m_corners[0] + m_corners[1] + m_corners[2] + m_corners[3]) * 0.25f;
		m_bDirectionValid = true;
	}

	void CPortalNode::updateDerivedValues()
	{
		if (!m_bDirectionValid)
			calcDirectionAndRadius();
		const Vector3 vOffset = GetRenderOffset();
		for (int i = 0; i < 4; ++i)
			m_derivedCorners[i] = m_corners[i] + vOffset;
		// The offset only translates, so the direction needs no change.
		m_derivedDirection = m_direction;
		m_derivedCenter = (m_derivedCorners[0] + m_derivedCorners[2]) * 0.5f;
	}

	void CPortalNode::UpdateFrameNumber(int nFrameNumber)
	{
		CTileObject::UpdateFrameNumber(nFrameNumber);
		updateDerivedValues();
	}

	// Uses the node's position, not the render offset of updateDerivedValues. The caller provides
	// room for four vertices.
	int CPortalNode::GetVertices(Vector3* pVertices, int* nNumber)
	{
		const DVector3 p = GetPosition();
		const Vector3 vPos((float)p.x, (float)p.y, (float)p.z);
		for (int i = 0; i < 4; ++i)
			pVertices[i] = m_corners[i] + vPos;
		*nNumber = 4;
		return 4;
	}

	CZoneNode* CPortalNode::AsZone(const RefListItem* pItem)
	{
		return pItem != nullptr ? dynamic_cast<CZoneNode*>(pItem->m_object) : nullptr;
	}

	// Links the named zone under nTag and gives the remaining references the opposite tag: with A
	// and B linked and B named as home, A becomes the target. An empty name removes the last zone
	// found with that tag.
	void CPortalNode::SetZoneByName(const char* sName, int nTag)
	{
		const int nOtherTag = nTag == HomeZoneTag ? TargetZoneTag : HomeZoneTag;
		if (sName == nullptr || sName[0] == '\0')
		{
			CZoneNode* pLast = nullptr;
			for (int i = 0; i < GetRefObjNum(); ++i)
			{
				if (GetRefObject(i)->m_tag == nTag)
					pLast = AsZone(GetRefObject(i));
			}
			// Done after the loop, because removing the portal may change the list being walked.
			if (pLast != nullptr)
				pLast->removePortal(this);
			return;
		}
		CZoneNode* pZone = dynamic_cast<CZoneNode*>(IScene::GetInstance().CreateGetZoneNode(sName));
		if (pZone == nullptr)
			return;
		pZone->addPortal(this);
		while (GetRefObjNum() > 2)
		{
			// The oldest zone other than the named one leaves.
			CZoneNode* pDrop = nullptr;
			for (int i = GetRefObjNum() - 1; i >= 0 && pDrop == nullptr; --i)
			{
				CZoneNode* pCandidate = AsZone(GetRefObject(i));
				if (pCandidate != pZone)
					pDrop = pCandidate;
			}
			// Without this exit the loop would never end when no other zone can be dropped.
			if (pDrop == nullptr)
				break;
			pDrop->removePortal(this);
		}
		for (int i = 0; i < GetRefObjNum(); ++i)
		{
			RefListItem* pItem = GetRefObject(i);
			pItem->m_tag = pItem->m_object == pZone ? nTag : nOtherTag;
		}
	}

	void CPortalNode::SetHomeZone(const char* sName)
	{
		SetZoneByName(sName, HomeZoneTag);
	}

	void CPortalNode::SetTargetZone(const char* sName)
	{
		SetZoneByName(sName, TargetZoneTag);
	}

	std::string CPortalNode::GetHomeZone()
	{
		const RefListItem* pFound = nullptr;
		for (int i = 0; i < GetRefObjNum(); ++i)
		{
			if (GetRefObject(i)->m_tag == HomeZoneTag)
				pFound = GetRefObject(i);
		}
		// With no entry tagged as home the first one serves, so a lone zone is reported as home
		// whatever its tag.
		if (pFound == nullptr)
			pFound = GetRefObject(0);
		return pFound != nullptr ? pFound->m_object->GetIdentifier() : std::string();
	}

	// Needs two references. The backward walk lets the lowest matching index win, and the last
	// entry serves if none is tagged as target.
	std::string CPortalNode::GetTargetZone()
	{
		const int n = GetRefObjNum();
		if (n < 2)
			return std::string();
		const RefListItem* pFound = nullptr;
		for (int i = n - 1; i >= 0; --i)
		{
			if (GetRefObject(i)->m_tag == TargetZoneTag)
				pFound = GetRefObject(i);
		}
		if (pFound == nullptr)
			pFound = GetRefObject(n - 1);
		return pFound->m_object->GetIdentifier();
	}

	// Gives the zone on the other side of pZone; with null it gives the first zone linked.
	CZoneNode* CPortalNode::GetZone(CZoneNode* pZone)
	{
		for (int i = 0; i < GetRefObjNum(); ++i)
		{
			CZoneNode* pOther = AsZone(GetRefObject(i));
			if (pOther != nullptr && pOther != pZone)
				return pOther;
		}
		return nullptr;
	}

	int CPortalNode::GetZoneCount()
	{
		int n = 0;
		for (int i = 0; i < GetRefObjNum(); ++i)
		{
			if (AsZone(GetRefObject(i)) != nullptr)
				++n;
		}
		return n;
	}

	void CPortalNode::SetPortalPoints(const char* sText)
	{
		if (sText == nullptr || sText[0] == '\0')
		{
			AutoGenPortalPoints();
			return;
		}
		std::vector<Vector3> points;
		// The limit of 4 keeps the index below inside m_corners. Fewer points replace only the
		// first corners: two points leave corners 2 and 3 as they were.
		PointTripleText::Scan(sText, points, 4);
		for (size_t i = 0; i < points.size(); ++i)
			m_corners[i] = points[i];
		calcDirectionAndRadius();
	}

	std::string CPortalNode::GetPortalPoints() const
	{
		std::string s;
		for (const Vector3& v : m_corners)
			PointTripleText::Append(s, v);
		return s;
	}

	// Lays the opening across the thinnest axis of the bounding box. Width 4, height 3 and depth
	// 0.2 give x from -2 to 2, y from 0 to 3 and z 0.
	void CPortalNode::AutoGenPortalPoints()
	{
		float w = 0.f, h = 0.f, d = 0.f, fFacing = 0.f;
		GetBoundingBox(&w, &h, &d, &fFacing);
		const float hw = w * 0.5f, hd = d * 0.5f;
		const bool bThinZ = w > d && h > d;
		const bool bThinY = !bThinZ && w > h && d > h;
		const bool bThinX = !bThinZ && !bThinY && h > w && d > w;
		// Without a single thinnest axis the opening stands across z.
		if (bThinZ || (!bThinY && !bThinX))
		{
			m_corners[0] = Vector3(-hw, 0.f, 0.f);
			m_corners[1] = Vector3(-hw, h, 0.f);
			m_corners[2] = Vector3(hw, h, 0.f);
			m_corners[3] = Vector3(hw, 0.f, 0.f);
		}
		else if (bThinY)
		{
			m_corners[0] = Vector3(-hw, 0.f, -hd);
			m_corners[1] = Vector3(-hw, 0.f, hd);
			m_corners[2] = Vector3(hw, 0.f, hd);
			m_corners[3] = Vector3(hw, 0.f, -hd);
		}
		else
		{
			m_corners[0] = Vector3(0.f, 0.f, -hd);
			m_corners[1] = Vector3(0.f, h, -hd);
			m_corners[2] = Vector3(0.f, h, hd);
			m_corners[3] = Vector3(0.f, 0.f, hd);
		}
		// The corners above are built unrotated, so the facing is applied afterwards, about the y
		// axis.
		if (fFacing != 0.f)
		{
			Matrix4 m;
			KelmMatrixRotationY(&m, fFacing);
			for (Vector3& v : m_corners)
			{
				// The copy keeps the input apart from the output, which overwrites the same
				// corner.
				const Vector3 v0 = v;
				KelmVec3TransformCoord(&v, &v0, &m);
			}
		}
		calcDirectionAndRadius();
	}

	// Writes script that creates the portal, places it and attaches it. Names and points go
	// through the literal helper, so quoting is handled in one place.
	std::string CPortalNode::ToString(uint32_t)
	{
		std::string s = "player = KelmScene.CreatePortal(";
		AppendLuaStringLiteral(s, GetIdentifier());
		s += ", ";
		AppendLuaStringLiteral(s, GetHomeZone());
		s += ", ";
		AppendLuaStringLiteral(s, GetTargetZone());
		s += ",";
		AppendLuaStringLiteral(s, GetPortalPoints());
		float w = 0.f, h = 0.f, d = 0.f, fFacing = 0.f;
		GetBoundingBox(&w, &h, &d, &fFacing);
		const DVector3 p = GetPosition();
		char buf[512];
		std::snprintf(buf, sizeof(buf), ",%f,%f,%f,%f);\nplayer:SetPosition(%f,%f,%f);KelmScene.Attach(player);\n", w, h, d, fFacing, p.x, p.y, p.z);
		s += buf;
		return s;
	}

	int CPortalNode::InstallFields(CAttributeClass* pClass, bool bOverride)
	{
		typedef CPortalNode P;
		CBaseObject::InstallFields(pClass, bOverride);
		const bool o = bOverride;
		// Each getter below keeps its text in a static string, so the returned pointer holds only
		// until the same field is read again, on this or another portal.
		pClass->AddField("homezone", FieldType_String, [](P* c, const char* v) { c->SetHomeZone(v); return 0; },
			[](P* c, const char** v) { static std::string s; s = c->GetHomeZone(); *v = s.c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("targetzone", FieldType_String, [](P* c, const char* v) { c->SetTargetZone(v); return 0; },
			[](P* c, const char** v) { static std::string s; s = c->GetTargetZone(); *v = s.c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("portalpoints", FieldType_String, [](P* c, const char* v) { c->SetPortalPoints(v); return 0; },
			[](P* c, const char** v) { static std::string s; s = c->GetPortalPoints(); *v = s.c_str(); return 0; }, nullptr, nullptr, o);
		pClass->AddField("AutoGenPortalPoints", FieldType_void, [](P* c) { c->AutoGenPortalPoints(); return 0; }, nullptr, nullptr, nullptr, o);
		return 0;
	}
}
