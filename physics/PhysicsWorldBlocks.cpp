// Block physics of the physics world: static actors for the solid blocks
// around dynamic bodies, made each step and dropped three steps after the
// last body came near.
#include "physics/PhysicsWorld.h"

#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldLayer.h"
#include "math/NumberCast.h"
#include "math/ShapeAABB.h"
#include "physics/PhysicsBlock.h"

#include <cmath>

namespace KelmEngine
{
	namespace
	{
		/** Gives a new block actor its template's physics text (none: the actor keeps its defaults). */
		void ApplyTemplateProperty(CPhysicsWorld& world, CPhysicsBlock& block, BlockTemplate& blockTemplate)
		{
			const std::string& text = blockTemplate.GetPhysicsProperty();
			if (block.GetActor() != nullptr && !text.empty())
				world.SetActorPhysicsProperty(block.GetActor(), text.c_str());
		}

		/** floor(sum / block size), the sum formed in float and the division in double. */
		int BlockIndexOf(float sum)
		{
			return KelmEngine::SaturatingCast<int>(std::floor((double)sum / BlockConfig::g_dBlockSize));
		}
	}

	CBlockWorld* CPhysicsWorld::GetBlockWorld() const
	{
		return m_pBlockWorld ? m_pBlockWorld : GetStandInBlockWorld();
	}

	void CPhysicsWorld::LoadPhysicsBlock(const CShapeAABB* pBox, int16_t nStep, float fMargin)
	{
		if (pBox == nullptr)
			return;
		const Vector3& c = pBox->GetCenter();
		const Vector3& e = pBox->GetExtents();
		const float v = BlockCommon::GetVerticalOffset();
		const int lo[3] = {BlockIndexOf(c.x - e.x - fMargin), BlockIndexOf(c.y - e.y - fMargin - v), BlockIndexOf(c.z - e.z - fMargin)};
		const int hi[3] = {BlockIndexOf(c.x + e.x + fMargin), BlockIndexOf(c.y + e.y + fMargin - v), BlockIndexOf(c.z + e.z + fMargin)};
		for (int i = 0; i < 3; ++i)
		{
			// A box reaching below row 0 or index 0 makes nothing this step, not even its valid part.
			if ((int16_t)lo[i] < 0 || (int16_t)lo[i] > (int16_t)hi[i])
				return;
		}
		// int counters, so a range ending at 32767 ends there instead of wrapping.
		for (int x = (int16_t)lo[0]; x <= (int16_t)hi[0]; ++x)
			for (int y = (int16_t)lo[1]; y <= (int16_t)hi[1]; ++y)
				for (int z = (int16_t)lo[2]; z <= (int16_t)hi[2]; ++z)
					if (std::shared_ptr<CPhysicsBlock> block = LoadPhysicsBlock((uint16_t)x, (uint16_t)y, (uint16_t)z))
						block->SetLastStep(nStep);
	}

	std::shared_ptr<CPhysicsBlock> CPhysicsWorld::LoadPhysicsBlock(uint16_t x, uint16_t y, uint16_t z)
	{
		CBlockWorld* world = GetBlockWorld();
		const uint64_t key = CPhysicsBlock::MakeKey(x, y, z);
		BlockTemplate* pTemplate = world ? world->GetBlockTemplate(x, y, z) : nullptr;
		Block* pBlock = world ? world->GetBlock(x, y, z) : nullptr;
		if (pTemplate == nullptr || pBlock == nullptr)
		{
			m_blockPhysics.erase(key);
			return nullptr;
		}
		const uint16_t data = (uint16_t)pBlock->GetUserData();
		const uint32_t id = CPhysicsBlock::MakeId(pTemplate->GetID(), data);
		BlockModel& model = pTemplate->GetBlockModel(world, x, y, z, data, nullptr);
		IKelmPhysics* physics = GetPhysicsInterface();

		auto found = m_blockPhysics.find(key);
		if (found != m_blockPhysics.end())
		{
			if (found->second->GetId() == id)
			{
				std::shared_ptr<CPhysicsBlock> block = found->second;
				if (block->GetActor() == nullptr)
				{
					block->Load(model, physics);
					ApplyTemplateProperty(*this, *block, *pTemplate);
				}
				return block;
			}
			// The block changed: its old actor goes now.
			m_blockPhysics.erase(found);
		}
		if (!world->IsObstructionBlock(x, y, z))
			return nullptr;
		auto block = std::make_shared<CPhysicsBlock>(key, id);
		block->Load(model, physics);
		ApplyTemplateProperty(*this, *block, *pTemplate);
		m_blockPhysics.emplace(key, block);
		return block;
	}

	void CPhysicsWorld::SweepPhysicsBlocks(int16_t nStep)
	{
		for (auto it = m_blockPhysics.begin(); it != m_blockPhysics.end();)
		{
			const int32_t age = (int32_t)nStep - (int32_t)it->second->GetLastStep();
			if (age >= 3 || age <= -3)
				it = m_blockPhysics.erase(it);
			else
				++it;
		}
	}
}
