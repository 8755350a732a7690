/*
 * Turns a block type's attribute flags into its light values, render order, physical height and
 * models, and keeps its textures and colours. The constructor runs Init, which derives these
 * settings from the flags; LoadModel comes after it and may install a model provider chosen by
 * name. While a provider is set it picks the model for a block's data, otherwise the template's
 * own models are used. That model in turn names the texture slot for the data. Entry 0 of the own
 * models and of the textures must exist, as out-of-range indexes fall back to it.
 */
#include "blockworld/core/BlockTemplate.h"

#include "blockworld/blocks/BlockModelProvider.h"
#include "blockworld/core/BlockWorld.h"
#include "assets/world/KelmWorldAsset.h"
#include "assets/TextureEntity.h"
#include "math/Color.h"
#include "scene/graph/SceneObject.h"
#include "util/Logger.h"

#include <cstdio>

namespace KelmEngine
{
	namespace
	{
		/** The tile size a texture name asks for: "<something>_x<digits>.<something>", the last
		* "_x" whose digits run up to a dot with at least one character after it. False for
		* other names and for numbers beyond the int range. */
		bool TileSizeFromTextureName(const std::string& name, int& size)
		{
			// Goes from the last "_x" back to earlier ones, and needs at least one character in
			// front. In "a_x4.b_x" the last has no digits, so the one at 1 is tried and gives 4.
			for (size_t pos = name.rfind("_x"); pos != std::string::npos && pos > 0; pos = pos >= 1 ? name.rfind("_x", pos - 1) : std::string::npos)
			{
				size_t i = pos + 2;
				long long value = 0;
				bool overflow = false;
				while (i < name.size() && name[i] >= '0' && name[i] <= '9')
				{
					value = value * 10 + (name[i] - '0');
					overflow = overflow || value > 0x7FFFFFFF;
					// Held just past the int range, so that a long row of digits cannot overflow
					// value itself; the overflow flag stays set.
					if (overflow)
						value = 0x80000000LL;
					++i;
				}
				if (i == pos + 2 || i >= name.size() || name[i] != '.' || i + 1 >= name.size())
					continue;
				// A number too large ends the search; earlier "_x" parts are not tried.
				if (overflow)
					return false;
				size = static_cast<int>(value);
				return true;
			}
			return false;
		}
	}

	BlockTemplate::BlockTemplate(uint16_t id, uint32_t attFlags, uint16_t category) : m_id(id)
	{
		Init(attFlags, category);
	}

	BlockTemplate::~BlockTemplate() = default;

	// Sets the derived values anew, drops any provider and cuts the models down to one. What
	// LoadModel had set up for a named shape is lost, so the model has to be loaded again after
	// it.
	void BlockTemplate::Init(uint32_t attFlags, uint16_t category)
	{
		m_attFlags = attFlags;
		m_category = category;
		m_lightOpacity = 1;
		m_fPhysicalHeight = 1.0f;
		m_fSpeedReductionPercent = 1.0f;
		m_associatedBlockId = 0;
		m_renderPriority = 0;
		m_renderCategory = 0;
		m_bProvidePower = false;
		// one texture and one second texture; entry 0 keeps its texture
		m_textures.resize(1);
		m_textureEntities.resize(1);

		const bool transparent = (attFlags & ATT_TRANSPARENT) != 0;
		const bool solid = (attFlags & ATT_SOLID) != 0;
		const bool liquid = (attFlags & ATT_LIQUID) != 0;
		// Alpha test wins over blending: a block with both flags takes the other branch and gets
		// render category 1, or 3 if it is a transparent liquid that is not solid.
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
					// A transparent block that is solid, obstructing and of a custom, non-cube
					// model gets 2 + 1 + 1 + 1 = 5; with none of these it stays at 2, above the 1
					// of liquids.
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
		// Three cases: -1 for a block that does not obstruct, 0 for a climbable one, 1 for the
		// rest. GetPhysicalHeight returns the first two as they are, whatever the model.
		if (!(attFlags & ATT_OBSTRUCTION))
			m_fPhysicalHeight = -1.0f;
		else
			m_fPhysicalHeight = (attFlags & ATT_CLIMBABLE) ? 0.0f : 1.0f;

		// Where several of these flags are set, three sides win over four and four over six.
		const int textureCount = (attFlags & ATT_THREE_SIDE_TEX) ? 3 : (attFlags & ATT_FOUR_SIDE_TEX) ? 4 : (attFlags & ATT_SIX_SIDE_TEX) ? 6 : 0;
		m_models.resize(1);
		// A new entry is a null pointer, so the first Init creates the model and later ones load
		// into the existing one.
		if (!m_models[0])
			m_models[0] = std::make_unique<BlockModel>();
		m_pModelProvider.reset();
		BlockModel& model = *m_models[0];
		model.LoadModelByTexture(textureCount);
		model.SetCategoryID(static_cast<uint8_t>(category));
		if ((attFlags & ATT_CUSTOM_MODEL) && !(attFlags & ATT_CUBE_MODEL))
		{
			model.m_bUniformLighting = true;
			model.SetIsCubeAABB(false);
		}
	}

	// Changes the flag bits alone; opacity, render order, height and models keep what Init derived
	// from the earlier flags.
	void BlockTemplate::SetAttribute(uint32_t flag, bool on)
	{
		if (on)
			m_attFlags |= flag;
		else
			m_attFlags &= ~flag;
	}

	void BlockTemplate::SetTorchLight(uint8_t value)
	{
		// A value above 15 is ignored and the previous light stays.
		if (value <= 15)
			m_torchLight = value;
	}

	BlockModel& BlockTemplate::GetOwnBlockModel(int index)
	{
		return index >= 0 && index < static_cast<int>(m_models.size()) ? *m_models[static_cast<size_t>(index)] : *m_models[0];
	}

	BlockModel& BlockTemplate::GetBlockModel(int index)
	{
		return m_pModelProvider ? *m_pModelProvider->GetBlockModel(index) : GetOwnBlockModel(index);
	}

	// Grows the own models up to index with default ones: from one model, index 3 adds three. Each
	// model has its own allocation, so references handed out earlier survive the growth.
	BlockModel& BlockTemplate::CreateGetBlockModel(int index)
	{
		if (m_pModelProvider)
			return *m_pModelProvider->GetBlockModel(index);
		if (index < 0 || index > 255)
		{
			CLogger::GetSingleton().WriteFormated("warning: CreateGetBlockModel index %d out of range for block %d\n", index, static_cast<int>(m_id));
			return *m_models[0];
		}
		while (static_cast<int>(m_models.size()) <= index)
			m_models.push_back(std::make_unique<BlockModel>());
		return *m_models[static_cast<size_t>(index)];
	}

	// The provider sees the low 8 bits of data; without one, data makes no difference and model 0
	// is returned.
	BlockModel& BlockTemplate::GetBlockModelByData(uint32_t data)
	{
		return m_pModelProvider ? *m_pModelProvider->GetBlockModelByData(data & 0xFF) : *m_models[0];
	}

	BlockModel& BlockTemplate::GetBlockModel(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z, uint16_t data, Block** neighbors)
	{
		return m_pModelProvider ? *m_pModelProvider->GetBlockModel(world, m_id, x, y, z, data, neighbors) : *m_models[0];
	}

	// Takes ownership of provider and destroys the previous one, so the pointer must come from new
	// and have no other owner. Null goes back to the template's own models.
	void BlockTemplate::SetModelProvider(IBlockModelProvider* provider)
	{
		m_pModelProvider.reset(provider);
	}

	void BlockTemplate::MakeCustomLinearModelProvider(int count)
	{
		SetModelProvider(new CLinearModelProvider(this, count));
	}

	// Added models are clones of model 0, and at least one model is kept even for count 0. The
	// reference to the first stays valid while the vector grows, since the vector holds pointers.
	void BlockTemplate::ResizeModels(int count)
	{
		const BlockModel& first = *m_models[0];
		while (static_cast<int>(m_models.size()) > count && m_models.size() > 1)
			m_models.pop_back();
		while (static_cast<int>(m_models.size()) < count)
		{
			auto copy = std::make_unique<BlockModel>();
			copy->Clone(first);
			m_models.push_back(std::move(copy));
		}
	}

	// Loads the named shape, then matches the whole name against the families below. A name that
	// matches none leaves the current provider in place.
	void BlockTemplate::LoadModel(const std::string& name)
	{
		m_modelName = name;
		BlockModel& first = GetBlockModel(0);
		first.LoadModel(name);
		if (m_attFlags & ATT_CUSTOM_MODEL)
			first.m_bUniformLighting = true;

		// a family of named shapes chosen by the block's data value
		auto linearFamily = [this](int count, auto nameOf) {
			// The models must exist before the loop loads a shape into each. For "vine", model 13
			// loads "vine12": 13 % 6 is 1 and 13 / 6 is 2.
			SetModelProvider(new CLinearModelProvider(this, count));
			ResizeModels(count);
			for (int i = 0; i < count; ++i)
				m_models[static_cast<size_t>(i)]->LoadModel(nameOf(i));
		};
		if (name == "carpet")
			SetModelProvider(new CCarpetModelProvider(this));
		else if (name == "stairs")
			SetModelProvider(new CStairModelProvider(this));
		else if (name == "wire")
			SetModelProvider(new CWireModelProvider(this));
		else if (name == "slope")
			SetModelProvider(new CSlopeModelProvider(this));
		else if (name == "grass")
		{
			SetModelProvider(new CGrassModelProvider(this));
			ResizeModels(16);
			// Seventeen values for sixteen models, because model i also reads entry 16 - i. Model
			// 0 takes 1.0 and 0.25, which gives x 0.25, z -0.125 and a last argument of 1.0.
			const float t[17] = { 1.0f, 0.3f, 0.8f, 0.5f, 0.2f, 0.9f, 0.1f, 0.15f, 0.4f, 0.55f, 0.8f, 0.95f, 0.25f, 0.05f, 0.75f, 0.65f, 0.25f };
			for (int i = 0; i < 16; ++i)
				m_models[static_cast<size_t>(i)]->Transform(Vector3((t[i] - 0.5f) * 0.5f, 0.f, (t[16 - i] - 0.5f) * 0.5f), t[i] * 0.2f + 0.8f);
		}
		else if (name == "slab")
		{
			// This and the height below replace what Init derived from the flags.
			m_lightOpacity = 5;
			linearFamily(2, [](int i) { return std::string(i == 0 ? "slab_top" : "slab_bottom"); });
			m_fPhysicalHeight = 0.5f;
		}
		else if (name == "vine")
			linearFamily(24, [](int i) { return "vine" + std::to_string(i % 6) + std::to_string(i / 6); });
		else if (name == "halfvine" || name == "plate")
			linearFamily(6, [&name](int i) { return name + std::to_string(i); });
		else if (name == "plant" || name == "seed_plant")
		{
			const bool seed = name == "seed_plant";
			// The four names differ for seed_plant just at the last, "seed3/4" in place of
			// "cross3/4".
			linearFamily(4, [seed](int i) { return (seed && i == 3 ? "seed" : "cross") + std::to_string(i) + "/4"; });
		}
		else if (name == "codeblock")
		{
			SetModelProvider(new CLinearModelProvider(this, 16));
			ResizeModels(16);
			// Set after the cloning, so it changes model 0 alone. TextureSlot falls back to
			// texture 0 while there are fewer than three.
			m_models[0]->SetTextureIndex(2);
		}
	}

	void BlockTemplate::GetBoundingBoxVertices(Vector3* vertices, int* count)
	{
		GetBlockModel(0).GetBoundingBoxVertices(vertices, count);
	}

	// Model 0's box serves for full cubes and where no block is found. Otherwise a cube model uses
	// the box for the block's data and a custom model that of its scene object, with model 0 as
	// the last resort.
	void BlockTemplate::GetAABB(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z, CShapeAABB* aabb)
	{
		BlockModel& first = GetBlockModel(0);
		Block* block = world ? world->GetBlock(x, y, z) : nullptr;
		if (first.IsCubeAABB() || !block)
		{
			first.GetAABB(aabb);
			return;
		}
		if (m_attFlags & ATT_CUBE_MODEL)
		{
			GetBlockModel(world, x, y, z, block->m_blockData).GetAABB(aabb);
			return;
		}
		if ((m_attFlags & ATT_CUSTOM_MODEL) && CustomModelObjectBox(x, y, z, aabb))
			return;
		first.GetAABB(aabb);
	}

	bool BlockTemplate::CustomModelObjectBox(uint16_t x, uint16_t y, uint16_t z, CShapeAABB* aabb)
	{
		// a custom model block may stand for a scene object named by its block position
		CSceneObject* scene = CSceneObject::GetInstance();
		if (!scene)
			return false;
		const double s = BlockConfig::g_dBlockSize;
		const double half = s / 2.0;
		// The middle of the block's cell in world units, with the vertical offset added to y.
		const double cx = x * s + half, cy = y * s + BlockCommon::GetVerticalOffset() + half, cz = z * s + half;
		char name[32];
		// Three 16-bit numbers and two commas take at most 17 characters, so the buffer cannot cut
		// the name.
		std::snprintf(name, sizeof(name), "%d,%d,%d", static_cast<int>(x), static_cast<int>(y), static_cast<int>(z));
		CBaseObject* object = scene->GetObject(name, Vector3(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz)), false);
		IViewClippingObject* clip = object ? object->GetViewClippingObject() : nullptr;
		if (!clip)
			return false;
		CShapeAABB box;
		clip->GetAABB(&box);
		const Vector3& c = box.GetCenter();
		// The centre is made relative to the cell's lowest corner: an object in the middle of its
		// cell gets half a block on each axis.
		aabb->SetCenterExtents(Vector3(static_cast<float>(c.x - (cx - half)), static_cast<float>(c.y - (cy - half)), static_cast<float>(c.z - (cz - half))), box.GetExtents());
		return true;
	}

	float BlockTemplate::GetPhysicalHeight(CBlockWorld* world, uint16_t x, uint16_t y, uint16_t z)
	{
		// The stored height stands unless the block obstructs, is a cube model and can have more
		// than one shape.
		if (m_fPhysicalHeight <= 0.f || !(m_attFlags & ATT_CUBE_MODEL) || (!m_pModelProvider && m_models.size() < 2))
			return m_fPhysicalHeight;
		Block* block = world ? world->GetBlock(x, y, z) : nullptr;
		if (!block)
			return m_fPhysicalHeight;
		CShapeAABB box;
		GetBlockModel(world, x, y, z, block->m_blockData).GetAABB(&box);
		// The top of the box: centre 0.25 with extent 0.25 gives a height of 0.5.
		return box.GetCenter().y + box.GetExtents().y;
	}

	void BlockTemplate::setTileSize(int size)
	{
		if (size == m_nTileSize)
			return;
		m_nTileSize = size;
		const bool byPosition = (m_attFlags & ATT_TILE_BY_POSITION) != 0, byData = (m_attFlags & ATT_TILE_BY_DATA) != 0;
		// Both flags are cleared and at most one comes back, by position before by data. A size
		// below 2 leaves both off, and a larger size set later does not restore them.
		m_attFlags &= ~(ATT_TILE_BY_POSITION | ATT_TILE_BY_DATA);
		if (size >= 2)
		{
			if (byPosition)
				m_attFlags |= ATT_TILE_BY_POSITION;
			else if (byData)
				m_attFlags |= ATT_TILE_BY_DATA;
		}
	}

	namespace
	{
		TextureEntity* LoadBlockTexture(const std::string& fileName)
		{
			CKelmWorldAsset* assets = CKelmWorldAsset::GetSingleton();
			return assets ? assets->LoadTexture("", fileName, 1) : nullptr;
		}
	}

	void BlockTemplate::SetTexture0(const std::string& fileName, int index)
	{
		if (index < 0)
			return;
		if (fileName.empty())
		{
			if (index < static_cast<int>(m_textures.size()))
			{
				// The slot is emptied but not removed, so the other textures keep their indexes.
				m_textures[static_cast<size_t>(index)].clear();
				m_textureEntities[static_cast<size_t>(index)] = ref_ptr<TextureEntity>();
			}
			return;
		}
		int tileSize = 0;
		// Just the first texture's name sets the tile size, and only while a tile flag is on:
		// "grass_x4.png" gives 4, while "_x1" would switch tiling off.
		if (index == 0 && (m_attFlags & (ATT_TILE_BY_DATA | ATT_TILE_BY_POSITION)) && TileSizeFromTextureName(fileName, tileSize))
			setTileSize(tileSize);
		if (index >= static_cast<int>(m_textures.size()))
		{
			// Both lists grow together, since TextureSlot checks an index against the names and
			// GetTexture0 then uses it on the entities.
			m_textures.resize(static_cast<size_t>(index) + 1);
			m_textureEntities.resize(static_cast<size_t>(index) + 1);
		}
		m_textures[static_cast<size_t>(index)] = fileName;
		TextureEntity* texture = LoadBlockTexture(fileName);
		if (texture != m_textureEntities[static_cast<size_t>(index)].get())
			m_textureEntities[static_cast<size_t>(index)] = ref_ptr<TextureEntity>(texture);
	}

	void BlockTemplate::SetTexture1(const std::string& fileName)
	{
		m_texture1 = fileName;
		m_texture1Entity = ref_ptr<TextureEntity>(fileName.empty() ? nullptr : LoadBlockTexture(fileName));
	}

	void BlockTemplate::SetNormalMap(const std::string& fileName)
	{
		if (fileName.empty())
		{
			m_normalMapEntity = nullptr;
			return;
		}
		m_normalMap = fileName;
		m_normalMapEntity = LoadBlockTexture(fileName);
	}

	// The model chosen by data names the slot. An index outside the list becomes 0, so the two
	// getters below can use the result unchecked.
	size_t BlockTemplate::TextureSlot(uint32_t data)
	{
		const int index = GetBlockModelByData(data & 0xFF).GetTextureIndex();
		return index >= 0 && index < static_cast<int>(m_textures.size()) ? static_cast<size_t>(index) : 0;
	}

	TextureEntity* BlockTemplate::GetTexture0(uint32_t data)
	{
		return m_textureEntities[TextureSlot(data)].get();
	}

	const std::string& BlockTemplate::GetTexture0FileName(uint32_t data)
	{
		return m_textures[TextureSlot(data)];
	}

	// The 16-bit colour sits in the low half of data and wins if both flags are set; the 8-bit one
	// sits in bits 8-15, so data 0x1200 passes 0x12.
	uint32_t BlockTemplate::ColorFromData(uint32_t data, uint32_t fallback) const
	{
		if (m_attFlags & ATT_COLOR_DATA)
			return Color::convert16_32(static_cast<uint16_t>(data & 0xFFFF)) | 0xFF000000u;
		// The inversion applies before the alpha bits are set, so the colour stays fully opaque.
		if (m_attFlags & ATT_COLOR8_DATA)
			return ~Color::convert8_32(static_cast<uint8_t>((data >> 8) & 0xFF)) | 0xFF000000u;
		return fallback;
	}

	uint32_t BlockTemplate::GetBlockColor(uint32_t data) const
	{
		return ColorFromData(data, m_mapColor);
	}

	uint32_t BlockTemplate::GetDiffuseColor(uint32_t data) const
	{
		return ColorFromData(data, 0xFFFFFFFFu);
	}
}
