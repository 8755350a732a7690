#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blockworld/blocks/BlockModel.h"
#include "core/RefCounted.h"

namespace KelmEngine
{
	class CBlockWorld;
	class IBlockModelProvider;
	class TextureEntity;
	struct Block;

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

		static const uint16_t g_maxRenderPriority = 15;

		BlockTemplate(uint16_t id, uint32_t attFlags, uint16_t category = 0);
		~BlockTemplate();
		BlockTemplate(const BlockTemplate&) = delete;
		BlockTemplate& operator=(const BlockTemplate&) = delete;

		/** Stores the attribute bits and category and derives render category and priority,
		* light opacity, torch light, physical height and one default model from them (the
		* provider is deleted; a named model must be loaded again). */
		void Init(uint32_t attFlags, uint16_t category);

		uint16_t GetID() const { return m_id; }
		uint16_t GetCategoryID() const { return m_category; }
		uint32_t GetAttFlag() const { return m_attFlags; }
		bool IsMatchAttribute(uint32_t mask) const { return (m_attFlags & mask) != 0; }
		bool IsMatchAttributes(uint32_t mask, uint32_t value) const { return (m_attFlags & mask) == value; }
		/** sets or clears the bits of flag; nothing is derived again */
		void SetAttribute(uint32_t flag, bool on = true);
		bool isSolidBlock() const { return (m_attFlags & ATT_SOLID) != 0; }
		bool isBlockNormalCube() const { return (m_attFlags & (ATT_SOLID | ATT_CUBE_MODEL)) != 0 && !m_bProvidePower; }
		bool IsTransparent() const { return (m_attFlags & ATT_TRANSPARENT) != 0; }
		void setProvidePower(bool on) { m_bProvidePower = on; }
		bool isProvidePower() const { return m_bProvidePower; }
		void SetAssociatedBlock(uint16_t id) { m_associatedBlockId = id; }
		/** the template's own id, or its non-zero associated id */
		bool IsAssociatedBlockID(uint16_t id) const { return id == m_id || (m_associatedBlockId != 0 && id == m_associatedBlockId); }

		int GetLightOpacity() const { return m_lightOpacity; }
		void SetLightOpacity(int value) { m_lightOpacity = value; }
		uint8_t GetTorchLight() const { return m_torchLight; }
		/** values above 15 are ignored */
		void SetTorchLight(uint8_t value);
		int GetRenderPriority() const { return m_renderPriority; }
		void SetRenderPriority(int priority) { m_renderPriority = priority; }
		int GetCategoryRender() const { return m_renderCategory; }
		float GetPhysicalHeight() const { return m_fPhysicalHeight; }
		void SetPhysicalHeight(float value) { m_fPhysicalHeight = value; }
		/** the top of the block's own box where its model depends on its data, else the stored height */
		float GetPhysicalHeight(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z);
		float GetSpeedReductionPercent() const { return m_fSpeedReductionPercent; }
		void SetSpeedReductionPercent(float value) { m_fSpeedReductionPercent = value; }

		/** Models. With a provider every request goes through it. */
		BlockModel& GetBlockModel(int index = 0);
		/** the model list's entry index, or entry 0 outside it (providers read the list here) */
		BlockModel& GetOwnBlockModel(int index);
		/** Without a provider the list grows to index + 1; indices below 0 or above 255 (no
		* data value selects them) are refused with a warning and give model 0. */
		BlockModel& CreateGetBlockModel(int index);
		BlockModel& GetBlockModelByData(uint32_t data);
		/** the model for a block of this kind at (x, y, z) with data and its neighbours */
		BlockModel& GetBlockModel(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z, uint16_t data = 0, Block** neighbors = nullptr);
		int GetBlockModelCount() const { return static_cast<int>(m_models.size()); }
		IBlockModelProvider* GetModelProvider() const { return m_pModelProvider.get(); }
		/** a linear provider over count models; the model list stays as it is */
		void MakeCustomLinearModelProvider(int count);
		/** Builds the models or the provider that a shape name calls for; other names only
		* reshape model 0. */
		void LoadModel(const std::string& name);
		const std::string& GetModelName() const { return m_modelName; }
		void GetBoundingBoxVertices(Vector3* vertices, int* count);
		/** The box of the block at (x, y, z) in block-local world units: the box of its model,
		* or for a custom model the box of the scene object named "x,y,z" standing in it. */
		void GetAABB(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z, CShapeAABB* aabb);

		/** Textures: entry i is the texture of model texture index i, loaded through the world
		* asset manager (one reference held per entry). A name that ends in
		* "_x<digits>.<extension>" sets the tile size when index is 0 and a tile flag is set.
		* An empty name releases and clears the entry. */
		void SetTexture0(const std::string& fileName, int index = 0);
		/** the second texture; an empty name clears the name and releases the texture */
		void SetTexture1(const std::string& fileName);
		/** an empty name clears the texture only (the name stays); the asset manager keeps
		* the texture alive, no reference is held */
		void SetNormalMap(const std::string& fileName);
		/** the texture of the model for data, entry 0 when its index lies outside the list;
		* may be null */
		TextureEntity* GetTexture0(uint32_t data = 0);
		/** the file name of that entry */
		const std::string& GetTexture0FileName(uint32_t data);
		TextureEntity* GetTexture1() const { return m_texture1Entity.get(); }
		TextureEntity* GetNormalMap() const { return m_normalMapEntity; }
		const std::string& GetTexture0FileName() const { return m_textures[0]; }
		const std::vector<std::string>& GetTextureFileNames() const { return m_textures; }
		const std::string& GetTexture1FileName() const { return m_texture1; }
		const std::string& GetNormalMapFileName() const { return m_normalMap; }
		/** a size below 2 switches tiling off; tiling by position wins over tiling by data */
		void setTileSize(int size);
		int getTileSize() const { return m_nTileSize; }

		/** ARGB colours */
		void SetMapColor(uint32_t color) { m_mapColor = color; }
		uint32_t GetMapColor() const { return m_mapColor; }
		void setUnderWaterColor(uint32_t color) { m_underWaterColor = color; }
		uint32_t getUnderWaterColor() const { return m_underWaterColor; }
		/** the colour of a block with data: from its 16 or 8 colour bits, else the map colour */
		uint32_t GetBlockColor(uint32_t data) const;
		/** as GetBlockColor, with white in place of the map colour */
		uint32_t GetDiffuseColor(uint32_t data) const;

		/** physics description a script gave the kind, kept as text */
		const std::string& GetPhysicsProperty() const { return m_physicsProperty; }
		void SetPhysicsProperty(const std::string& text) { m_physicsProperty = text; }

	private:
		/** the box of the scene object named by the block position near the block's centre,
		* moved into block-local units; false when the scene has no such object */
		bool CustomModelObjectBox(uint16_t x, uint16_t y, uint16_t z, CShapeAABB* aabb);
		uint32_t ColorFromData(uint32_t data, uint32_t fallback) const;
		/** the list holds exactly count models, new ones copies of model 0 */
		void ResizeModels(int count);
		void SetModelProvider(IBlockModelProvider* provider);
		/** the texture-list index for data (entry 0 outside the list) */
		size_t TextureSlot(uint32_t data);

		uint16_t m_id;
		uint16_t m_category = 0;
		uint16_t m_associatedBlockId = 0;
		uint32_t m_attFlags = 0;
		int m_lightOpacity = 1;
		uint8_t m_torchLight = 0;
		int m_renderPriority = 0;
		int m_renderCategory = 0;
		float m_fPhysicalHeight = 1.0f;
		float m_fSpeedReductionPercent = 1.0f;
		bool m_bProvidePower = false;
		int m_nTileSize = 1;
		uint32_t m_mapColor = 0xFFFFFFFF;
		uint32_t m_underWaterColor = 0;
		std::vector<std::unique_ptr<BlockModel>> m_models;
		std::unique_ptr<IBlockModelProvider> m_pModelProvider;
		std::string m_modelName;
		std::string m_physicsProperty;
		std::vector<std::string> m_textures;
		std::string m_texture1, m_normalMap;
		/** parallel to m_textures */
		std::vector<ref_ptr<TextureEntity>> m_textureEntities;
		ref_ptr<TextureEntity> m_texture1Entity;
		TextureEntity* m_normalMapEntity = nullptr;
	};
}
