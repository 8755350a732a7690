#pragma once

#include "math/DVector3.h"

#include <cstdint>
#include <string>

namespace KelmEngine
{
	/** One movement command of a biped: walk to a point, turn, keep moving,
	* ride a mount, detour round an obstacle or wait. The biped's list works as
	* a stack seen from its back. */
	struct BipedWayPoint
	{
		enum MyType
		{
			COMMAND_POINT = 0,
			COMMAND_FACING = 1,
			COMMAND_MOVING = 3,
			COMMAND_MOUNT = 4,
			PATHFINDING_POINT = 5,
			BLOCKED = 6,
			NONE = 10,
		};

		BipedWayPoint() : m_nType(COMMAND_POINT), fTimeLeft(-1.f) {}
		BipedWayPoint(const DVector3& p, MyType type, float fTime) : m_nType(type), vPos(p), fTimeLeft(fTime) {}
		BipedWayPoint(const DVector3& p, float fFacing, MyType type, float fTime)
			: m_nType(type), vPos(p), fTimeLeft(fTime), fFacing(fFacing), m_bUseFacing(true)
		{
		}
		/** A timed wait at the origin. */
		explicit BipedWayPoint(float fTime) : m_nType(BLOCKED), fTimeLeft(fTime) {}
		explicit BipedWayPoint(MyType type) : m_nType(type), fTimeLeft(0.f) {}

		/** Types below 6 move the biped. */
		bool IsMoving() const { return m_nType < BLOCKED; }
		bool IsUseFacing() const { return m_bUseFacing; }
		void SetUseFacing(bool bUse) { m_bUseFacing = bUse; }
		MyType GetPointType() const { return (MyType)m_nType; }
		void SetPointType(MyType type) { m_nType = type; }

		int32_t m_nType;
		DVector3 vPos{0.0, 0.0, 0.0};
		float fTimeLeft;
		float fFacing = 0.f;
		bool m_bUseFacing = false;
		int32_t m_nReserved0 = 0;
		std::string m_sTarget;
	};
}
