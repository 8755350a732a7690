#pragma once
#include <cstdint>
#include <string>

namespace KelmEngine
{
	class CBlockWorld;

	/** Shape of a block: the default cube, its face count and lighting flags. */
	class BlockModel
	{
	public:
		int GetFaceCount() const { return m_nFaceCount; }
		void SetIsCubeAABB(bool isCube) { m_bIsCubeAABB = isCube; }
		bool IsCubeAABB() const { return m_bIsCubeAABB; }

		/** lit as one unit: a painted material goes onto all its faces */
		bool m_bUniformLighting = false;
		/** computes its own lighting and takes no face material */
		bool m_bUseSelfLighting = false;
		bool m_bIsCubeAABB = true;
		int m_nFaceCount = 6;
	};

	/** The kind of a block: its id, attribute bits and light behaviour. Owned by the world's
	* template registry; chunks only point at it. */
	class BlockTemplate
	{
	public:
		enum BlockAttrubiteFlag : uint32_t
		{
			ATT_OBSTRUCTION = 0x000001,
			ATT_SOLID = 0x000004,
			ATT_LIQUID = 0x000008,
			ATT_BLENDED = 0x000010,
			ATT_LIGHT = 0x000020,
			ATT_CUBE_MODEL = 0x000040,
			ATT_CUSTOM_MODEL = 0x000080,
			ATT_TRANSPARENT = 0x000100,
			ATT_TWO_TEXTURE = 0x000200,
			ATT_ALPHA_TEST = 0x000400,
			ATT_THREE_SIDE_TEX = 0x001000,
			ATT_FOUR_SIDE_TEX = 0x002000,
			ATT_SIX_SIDE_TEX = 0x004000,
			ATT_CLIMBABLE = 0x008000,
			ATT_BLOCK_CAMERA = 0x010000,
			ATT_ON_LOAD = 0x040000,
			ATT_COLOR_DATA = 0x080000,
			ATT_INVISIBLE = 0x100000,
			ATT_TILE_BY_DATA = 0x200000,
			ATT_COLOR8_DATA = 0x400000,
			ATT_TILE_BY_POSITION = 0x800000,
		};

		BlockTemplate(uint16_t id, uint32_t attFlags, uint16_t category = 0);

		/** Derives render category and priority, light opacity, torch light and physical height
		* from the attribute bits. */
		void Init(uint32_t attFlags, uint16_t category);

		uint16_t GetID() const { return m_id; }
		uint16_t GetCategoryID() const { return m_category; }
		uint32_t GetAttFlag() const { return m_attFlags; }
		bool IsMatchAttribute(uint32_t mask) const { return (m_attFlags & mask) != 0; }
		bool IsMatchAttributes(uint32_t mask, uint32_t value) const { return (m_attFlags & mask) == value; }
		void SetAttribute(uint32_t flag, bool on = true);
		bool isSolidBlock() const { return (m_attFlags & ATT_SOLID) != 0; }
		bool IsTransparent() const { return (m_attFlags & ATT_TRANSPARENT) != 0; }

		int GetLightOpacity() const { return m_lightOpacity; }
		void SetLightOpacity(int value) { m_lightOpacity = value; }
		uint8_t GetTorchLight() const { return m_torchLight; }
		void SetTorchLight(uint8_t value) { m_torchLight = value; }
		int GetRenderPriority() const { return m_renderPriority; }
		void SetRenderPriority(int priority) { m_renderPriority = priority; }
		int GetCategoryRender() const { return m_renderCategory; }
		float GetPhysicalHeight() const { return m_fPhysicalHeight; }
		void SetPhysicalHeight(float value) { m_fPhysicalHeight = value; }

		/** the model for a block of this kind with the given data (model 0) */
		BlockModel& GetBlockModel(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z, uint32_t data = 0, void* neighbors = nullptr);
		BlockModel& GetBlockModel(int index = 0) { (void)index; return m_model; }

		/** Local file names of the main texture (for a data value), the second texture and
		* the normal map; empty when there is none. */
		void SetTexture0(const std::string& fileName, int dataValue = 0) { (void)dataValue; m_texture0 = fileName; }
		void SetTexture1(const std::string& fileName) { m_texture1 = fileName; }
		void SetNormalMap(const std::string& fileName) { m_normalMap = fileName; }
		const std::string& GetTexture0FileName() const { return m_texture0; }
		const std::string& GetTexture1FileName() const { return m_texture1; }
		const std::string& GetNormalMapFileName() const { return m_normalMap; }

		/** physics description a script gave the kind, kept as text */
		const std::string& GetPhysicsProperty() const { return m_physicsProperty; }
		void SetPhysicsProperty(const std::string& text) { m_physicsProperty = text; }

	private:
		uint16_t m_id;
		uint16_t m_category = 0;
		uint32_t m_attFlags = 0;
		int m_lightOpacity = 1;
		uint8_t m_torchLight = 0;
		int m_renderPriority = 0;
		int m_renderCategory = 0;
		float m_fPhysicalHeight = 1.0f;
		BlockModel m_model;
		std::string m_physicsProperty;
		std::string m_texture0, m_texture1, m_normalMap;
	};
}
