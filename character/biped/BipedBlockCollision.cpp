/*
 * Confines a biped's proposed position to the free space among the blocks around it. It sorts a
 * 3x3 neighbourhood of four levels into cell kinds, derives from them a box for the feet position,
 * and clamps the move to it. Ceilings, ladders and one-block steps then adjust the vertical speed,
 * later steps overriding earlier ones. It returns false, leaving the move untouched, outside the
 * block world or when no obstruction or ladder is near.
 */
#include "character/biped/BipedObject.h"
#include "scene/ISceneBlockWorld.h"

#include <algorithm>
#include <cmath>

namespace KelmEngine
{
	namespace
	{
		enum Cell : int32_t
		{
			// Must stay zero: the cell array is zero-initialised, and cells without block
			// information are left as they are.
			kFree = 0,
			kBlocked = 1,
			kClimbable = 2,
			// Blocks like kBlocked, but at feet level it cannot be stepped onto.
			kObstruction = 3,
		};
		typedef ISceneBlockWorld W;
	}

	bool CBipedObject::CheckBlockWorld(DVector3& vMovePos, Vector3& vMinPos, Vector3& vMaxPos, bool& bUseTerrainNormal, bool& bReachPos, Vector3& vFacing,
		float fDeltaTime)
	{
		ISceneBlockWorld& world = ISceneBlockWorld::Current();
		if (!world.IsInBlockWorld())
			return false;
		const float b = W::kBlockSize;
		const float q = b / 4.f;
		const float dt = fDeltaTime;
		uint16_t bx, by, bz;
		// The added quarter block keeps feet that sank slightly below a row's floor in that row.
		world.ConvertToBlockIndex((float)m_vPos.x, (float)m_vPos.y + q, (float)m_vPos.z, bx, by, bz);
		const Vector3 centre = world.ConvertToBlockCenter(bx, by, bz);
		const float cx = centre.x, cz = centre.z;
		// From here cy is the floor height of the feet row; a low block in the centre raises it
		// further down.
		float cy = centre.y - b * 0.5f;
		vMinPos = Vector3(cx, cy, cz);
		vMaxPos = Vector3(cx, cy + 1.5f * b, cz);
		const float H = GetPhysicsHeight();
		const float y = (float)m_vPos.y;

		// cells[dx + 1][dz + 1][level], levels: 0 below the feet, 1 feet, 2 head, 3 above the head
		int32_t cells[3][3][4] = {};
		bool bFound = false;
		for (int dx = -1; dx <= 1; ++dx)
		{
			for (int dz = -1; dz <= 1; ++dz)
			{
				const bool bCentre = dx == 0 && dz == 0;
				const int ix = (int)bx + dx, iz = (int)bz + dz;
				for (int level = 0; level < 4; ++level)
				{
					int32_t& cell = cells[dx + 1][dz + 1][level];
					const int row = (int)by + level - 1;
					// Indices beyond the grid count as walls, and the check must precede the
					// narrowing casts, which would wrap them around.
					if (row < 0 || row > 255 || ix < 0 || iz < 0 || ix > 65535 || iz > 65535)
					{
						cell = kBlocked;
						continue;
					}
					uint32_t att = 0;
					float h = 0.f;
					if (!world.GetBlockTemplateInfo((uint16_t)ix, (uint16_t)row, (uint16_t)iz, att, h))
						continue;
					if (!(att & W::kAttObstruction))
					{
						// Only a ladder in the biped's own column matters; ladders in neighbouring
						// columns count as free.
						cell = (bCentre && (att & W::kAttClimbable)) ? kClimbable : kFree;
						continue;
					}
					bFound = true;
					if (att & W::kAttSolid)
						cell = kBlocked;
					else if (level == 0)
					{
						// A low block under the feet row leaves room above it, so the cell stays
						// free and the biped can sink towards its top.
						if (att & W::kAttBlockCamera)
							cell = (h <= 0.01f || h >= 0.6f) ? kBlocked : kFree;
						else
							cell = (att & W::kAttClimbable) ? kFree : kObstruction;
					}
					else if (level == 1)
					{
						if (att & W::kAttBlockCamera)
						{
							if (h <= 0.01f || h >= 0.6f)
								cell = kBlocked;
							else
							{
								// a half-height block: its top is the floor
								cell = kFree;
								// Overwrites the result for level 0, which works because levels
								// are visited from the bottom up.
								cells[dx + 1][dz + 1][0] = kBlocked;
								if (bCentre)
								{
									const float d = (h + cy) - y;
									// Lifts the floor at 2 units per second unless the feet are
									// above the top or nearly there. With h 0.5, cy 10, y 10.1 and
									// dt 0.05, d is 0.4, over the 0.1 limit, so the floor rises
									// only 0.2.
									const float rise = (d <= 0.f || d <= 2.f * dt) ? h : (y + 2.f * dt) - cy;
									vMinPos.y += rise;
									vMaxPos.y += rise;
									cy += rise;
								}
							}
						}
						else if (att & W::kAttClimbable)
						{
							cell = kFree;
							cells[dx + 1][dz + 1][0] = kBlocked;
						}
						else
							cell = kObstruction;
					}
					else
						cell = (att & W::kAttBlockCamera) ? kBlocked : ((att & W::kAttClimbable) ? kFree : kObstruction);
				}
			}
		}

		// ladders: the wall a ladder hangs on becomes climbable, its sides blocked
		for (int level = 0; level < 4; ++level)
		{
			if (cells[1][1][level] != kClimbable)
				continue;
			const int row = (int)by + level - 1;
			const uint32_t data = (row >= 0 && row <= 255) ? world.GetBlockUserData(bx, (uint16_t)row, bz) : 0;
			int wx = 0, wz = 0;
			// The user data names the side of the wall: 4 marks the +x neighbour climbable and
			// blocks free cells on both z sides. Values not listed mark no wall.
			switch (data)
			{
			case 1: wz = -1; break;
			case 3: wx = -1; break;
			case 4: wx = 1; break;
			case 5: wz = 1; break;
			default: break;
			}
			if (wx != 0 || wz != 0)
			{
				cells[wx + 1][wz + 1][level] = kClimbable;
				if (wz != 0)
				{
					for (int sx : {-1, 1})
						if (cells[sx + 1][1][level] == kFree)
							cells[sx + 1][1][level] = kBlocked;
				}
				else
				{
					for (int sz : {-1, 1})
						if (cells[1][sz + 1][level] == kFree)
							cells[1][sz + 1][level] = kBlocked;
				}
			}
			bFound = true;
			// The ladder's own cell must be free again, or the biped inside it would count as
			// stuck in a block.
			cells[1][1][level] = kFree;
		}
		if (!bFound)
			return false;

		// the free box
		const float thr = cy + 0.1f * b;
		const bool bRaised = y > thr;
		const bool bTall = H > b;
		// Counts the levels the body overlaps: a body taller than a block fills feet and head
		// levels, and one more once raised over a tenth of a block.
		const int topLevel = bTall ? (bRaised ? 3 : 2) : (bRaised ? 2 : 1);
		auto sideBlocked = [&](int dx, int dz) {
			for (int level = 1; level <= topLevel; ++level)
				if (cells[dx + 1][dz + 1][level] != kFree)
					return true;
			return false;
		};
		const bool bInnerMinX = sideBlocked(-1, 0), bInnerMaxX = sideBlocked(1, 0);
		const bool bInnerMinZ = sideBlocked(0, -1), bInnerMaxZ = sideBlocked(0, 1);
		// With a block size of 1, the feet stay within 0.25 of the centre towards a wall and may
		// go 0.75 towards an open side, far enough to enter the next column.
		vMinPos.x = bInnerMinX ? cx - q : cx - 3.f * q;
		vMaxPos.x = bInnerMaxX ? cx + q : cx + 3.f * q;
		vMinPos.z = bInnerMinZ ? cz - q : cz - 3.f * q;
		vMaxPos.z = bInnerMaxZ ? cz + q : cz + 3.f * q;

		// vertical bounds and climbing
		const bool bFeetFree = cells[1][1][1] == kFree;
		const bool bHeadFree = cells[1][1][2] == kFree;
		bool bCeiling = false;
		bool bClimbing = false;
		auto sideClimbable = [&]() {
			return cells[0][1][1] == kClimbable || cells[2][1][1] == kClimbable || cells[1][0][1] == kClimbable || cells[1][2][1] == kClimbable;
		};
		if (!bFeetFree && bHeadFree)
		{
			// The feet are inside a block with space above it, so the floor becomes that block's
			// top.
			vMinPos.y = cy + b;
			if (vMaxPos.y < vMinPos.y)
				vMaxPos.y = vMinPos.y;
		}
		else if (bFeetFree && bRaised)
		{
			if (cells[1][1][bTall ? 3 : 2] != kFree)
			{
				vMaxPos.y = thr;
				bCeiling = true;
			}
		}
		if (cells[1][1][0] != kFree)
			bClimbing = m_fSpeed != 0.f && sideClimbable();
		else
		{
			const float px = (float)m_vPos.x, pz = (float)m_vPos.z;
			// Feet more than a quarter block off centre can rest on the neighbour's ground. With a
			// block size of 1, standing 0.3 towards -x over a gap holds if that neighbour is open
			// and has ground below.
			const bool bHeld = (px < cx - q && !bInnerMinX && cells[0][1][0] != kFree) || (px > cx + q && !bInnerMaxX && cells[2][1][0] != kFree) ||
				(pz < cz - q && !bInnerMinZ && cells[1][0][0] != kFree) || (pz > cz + q && !bInnerMaxZ && cells[1][2][0] != kFree);
			if (!bHeld)
			{
				// Nothing supports the feet, so the floor drops one block and the biped can fall.
				// Climbing here does not require it to be moving.
				vMinPos.y = cy - b;
				bClimbing = sideClimbable();
			}
		}

		// clamp
		const float fCallerFloor = (float)vMovePos.y;
		// std::clamp needs its low bound not above the high one, hence the max on the y bound.
		DVector3 c(std::clamp(vMovePos.x, (double)vMinPos.x, (double)vMaxPos.x), std::clamp(vMovePos.y, (double)vMinPos.y, (double)std::max(vMinPos.y, vMaxPos.y)),
			std::clamp(vMovePos.z, (double)vMinPos.z, (double)vMaxPos.z));
		// The blocks hold the biped at or above the height the caller asked for, so the terrain
		// normal no longer applies.
		if ((float)c.y >= fCallerFloor)
			bUseTerrainNormal = false;
		else if (fCallerFloor > vMaxPos.y + 0.0001f && fCallerFloor < vMaxPos.y + b)
		{
			m_fSpeedVertical = 0.f;
			bCeiling = false;
		}
		vMovePos = c;
		if (bCeiling)
			m_fSpeedVertical = -1.f;

		// diagonal neighbours
		const int ddx = vMovePos.x < cx - q ? -1 : (vMovePos.x > cx + q ? 1 : 0);
		const int ddz = vMovePos.z < cz - q ? -1 : (vMovePos.z > cz + q ? 1 : 0);
		if (ddx != 0 && ddz != 0)
		{
			const int32_t* diag = cells[ddx + 1][ddz + 1];
			if (diag[1] != kFree || diag[2] != kFree || (bRaised && diag[3] != kFree))
			{
				const double innerX = ddx < 0 ? cx - q : cx + q, innerZ = ddz < 0 ? cz - q : cz + q;
				// Only the axis with the smaller overlap is pushed back, so the biped slides along
				// the corner. With limits at 0.25, position (0.3, 0.6) becomes (0.25, 0.6).
				if (std::fabs(vMovePos.x - innerX) <= std::fabs(vMovePos.z - innerZ))
					vMovePos.x = innerX;
				else
					vMovePos.z = innerZ;
			}
		}

		// ladders
		if (bClimbing)
		{
			m_fSpeedVertical = bReachPos ? -4.f : 0.f;
			if (bReachPos)
				return true;
		}

		// walking up one block
		if (m_fSpeed != 0.f && (IsAutoWalkupBlock() || y > cy + 0.5f))
		{
			auto canStep = [&](int dx, int dz, bool bInner) {
				const int32_t* n = cells[dx + 1][dz + 1];
				// A step needs a blocked side with clear space above it for the whole body.
				return bInner && n[1] != kObstruction && n[2] == kFree && (!bTall || n[3] == kFree);
			};
			const bool bStep = (vFacing.x < 0.f && canStep(-1, 0, bInnerMinX)) || (vFacing.x > 0.f && canStep(1, 0, bInnerMaxX)) ||
				(vFacing.z < 0.f && canStep(0, -1, bInnerMinZ)) || (vFacing.z > 0.f && canStep(0, 1, bInnerMaxZ));
			if (bStep)
			{
				if (!bCeiling)
					m_fSpeedVertical = 1.f;
				// Rises from the current feet height, replacing the clamped one: speed 4 over 0.05
				// seconds adds 0.2.
				vMovePos.y = y + m_fSpeed * dt;
			}
		}

		// climbing while moving
		if (bClimbing)
		{
			// The clamp stops the biped exactly at the quarter line of a climbable side, so
			// reaching that line means pushing against the ladder: it climbs at 4, otherwise it
			// slides down at 4.
			const bool bPressed = ((float)vMovePos.x <= cx - q && cells[0][1][1] == kClimbable) || ((float)vMovePos.x >= cx + q && cells[2][1][1] == kClimbable) ||
				((float)vMovePos.z <= cz - q && cells[1][0][1] == kClimbable) || ((float)vMovePos.z >= cz + q && cells[1][2][1] == kClimbable);
			m_fSpeedVertical = bPressed ? 4.f : -4.f;
		}
		return true;
	}
}
