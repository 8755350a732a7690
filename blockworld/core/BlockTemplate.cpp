#include "blockworld/core/BlockTemplate.h"

namespace KelmEngine
{
	BlockTemplate::BlockTemplate(uint16_t id, uint32_t attFlags, uint16_t category) : m_id(id)
	{
		Init(attFlags, category);
	}

	void BlockTemplate::Init(uint32_t attFlags, uint16_t category)
	{
		m_attFlags = attFlags;
		m_category = category;
		m_lightOpacity = 1;
		m_fPhysicalHeight = 1.0f;
		m_renderPriority = 0;
		m_renderCategory = 0;

		const bool transparent = (attFlags & ATT_TRANSPARENT) != 0;
		const bool solid = (attFlags & ATT_SOLID) != 0;
		const bool liquid = (attFlags & ATT_LIQUID) != 0;
		if ((attFlags & ATT_BLENDED) && !(attFlags & ATT_ALPHA_TEST))
		{
			m_renderCategory = 2;
			if (transparent)
			{
				if (liquid && !solid)
				{
					m_renderPriority = 1;
					m_renderCategory = 3;
				}
			}
			else if (solid)
				m_lightOpacity = 15;
		}
		else
		{
			m_renderCategory = (attFlags & ATT_ALPHA_TEST) ? 1 : 0;
			if (transparent)
			{
				if (!liquid)
				{
					m_renderPriority = 2 + (solid ? 1 : 0) + ((attFlags & ATT_OBSTRUCTION) ? 1 : 0);
					if ((attFlags & ATT_CUSTOM_MODEL) && !(attFlags & ATT_CUBE_MODEL))
						++m_renderPriority;
				}
				else if (solid)
					m_lightOpacity = 2;
				else
				{
					m_renderPriority = 1;
					m_lightOpacity = 2;
					m_renderCategory = 3;
				}
			}
			else if (solid)
				m_lightOpacity = 15;
		}
		m_torchLight = (attFlags & ATT_LIGHT) ? 15 : 0;
		if (!(attFlags & ATT_OBSTRUCTION))
			m_fPhysicalHeight = -1.0f;
		else
			m_fPhysicalHeight = (attFlags & ATT_CLIMBABLE) ? 0.0f : 1.0f;

		m_model = BlockModel();
		if ((attFlags & ATT_CUSTOM_MODEL) && !(attFlags & ATT_CUBE_MODEL))
		{
			m_model.m_bUniformLighting = true;
			m_model.SetIsCubeAABB(false);
		}
	}

	void BlockTemplate::SetAttribute(uint32_t flag, bool on)
	{
		if (on)
			m_attFlags |= flag;
		else
			m_attFlags &= ~flag;
	}

	BlockModel& BlockTemplate::GetBlockModel(CBlockWorld*, uint16_t, uint16_t, uint16_t, uint32_t, void*)
	{
		return m_model;
	}
}
