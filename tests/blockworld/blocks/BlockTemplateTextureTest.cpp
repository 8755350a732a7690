/*
 * Checks who owns the textures a BlockTemplate loads by comparing reference counts before and
 * after each change. A texture fetched through the world asset manager is the same object the
 * template gets for that path, so pointers and counts can be compared directly. Main and second
 * textures are held with one reference each, while the normal map is used without one.
 */
#include "assets/TextureEntity.h"
#include "assets/world/KelmWorldAsset.h"
#include "blockworld/core/BlockTemplate.h"

#include <gtest/gtest.h>

using namespace KelmEngine;

namespace
{
	/** Templates load their textures through the world asset manager's texture kind. */
	class BlockTemplateTexture : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			// The fixture takes one reference of its own, which TearDown gives back with Release
			// instead of delete.
			m_world = new CKelmWorldAsset();
			m_world->addref();
		}
		void TearDown() override { m_world->Release(); }

		CKelmWorldAsset* m_world = nullptr;
	};

	TEST_F(BlockTemplateTexture, EntriesHoldOneReferenceUntilReplacedOrDestroyed)
	{
		TextureEntity* stone = m_world->LoadTexture("", "Texture/blocks/stone.png");
		ASSERT_NE(stone, nullptr);
		// The count is taken as a baseline because others may already hold the texture; the checks
		// look at the difference.
		const int before = stone->GetRefCount();
		{
			BlockTemplate tmpl(1, BlockTemplate::ATT_SOLID);
			tmpl.SetTexture0("Texture/blocks/stone.png", 0);
			EXPECT_EQ(tmpl.GetTexture0(0), stone);
			EXPECT_EQ(stone->GetRefCount(), before + 1);
			tmpl.SetTexture0("Texture/blocks/stone.png", 0);
			EXPECT_EQ(stone->GetRefCount(), before + 1) << "the same texture again holds no second reference";

			// entry 3 for a model that asks for it; an index outside the list gives entry 0
			tmpl.SetTexture0("Texture/blocks/ore.png", 3);
			// The list must have grown to four entries. If it has not, ore stays null and the
			// assertion below stops the test.
			TextureEntity* ore = tmpl.GetTextureFileNames().size() == 4 ? m_world->LoadTexture("", "Texture/blocks/ore.png") : nullptr;
			ASSERT_NE(ore, nullptr);
			tmpl.CreateGetBlockModel(0).SetTextureIndex(3);
			EXPECT_EQ(tmpl.GetTexture0(0), ore);
			EXPECT_EQ(tmpl.GetTexture0FileName(0), "Texture/blocks/ore.png");
			tmpl.CreateGetBlockModel(0).SetTextureIndex(7);
			EXPECT_EQ(tmpl.GetTexture0(0), stone);

			// Init keeps entry 0 and drops the others
			tmpl.Init(BlockTemplate::ATT_SOLID, 0);
			EXPECT_EQ(tmpl.GetTextureFileNames().size(), 1u);
			EXPECT_EQ(tmpl.GetTexture0(0), stone);

			// An empty name releases the texture at once, so the count returns to the baseline
			// while the template still lives.
			tmpl.SetTexture0("", 0);
			EXPECT_EQ(tmpl.GetTexture0(0), nullptr);
			EXPECT_EQ(stone->GetRefCount(), before);
			tmpl.SetTexture0("Texture/blocks/stone.png", 0);
			EXPECT_EQ(stone->GetRefCount(), before + 1);
		}
		EXPECT_EQ(stone->GetRefCount(), before) << "destroying the template releases its textures";
	}

	TEST_F(BlockTemplateTexture, SecondTextureIsHeldAndTheNormalMapIsBorrowed)
	{
		TextureEntity* second = m_world->LoadTexture("", "Texture/blocks/second.png");
		TextureEntity* normal = m_world->LoadTexture("", "Texture/blocks/normal.png");
		const int secondRefs = second->GetRefCount(), normalRefs = normal->GetRefCount();
		BlockTemplate tmpl(2, BlockTemplate::ATT_SOLID | BlockTemplate::ATT_TWO_TEXTURE);
		tmpl.SetTexture1("Texture/blocks/second.png");
		tmpl.SetNormalMap("Texture/blocks/normal.png");
		EXPECT_EQ(tmpl.GetTexture1(), second);
		EXPECT_EQ(tmpl.GetNormalMap(), normal);
		EXPECT_EQ(second->GetRefCount(), secondRefs + 1);
		// The count stays put, so the template does not keep the normal map alive.
		EXPECT_EQ(normal->GetRefCount(), normalRefs);

		tmpl.SetTexture1("");
		EXPECT_EQ(tmpl.GetTexture1(), nullptr);
		EXPECT_TRUE(tmpl.GetTexture1FileName().empty());
		EXPECT_EQ(second->GetRefCount(), secondRefs);
		tmpl.SetNormalMap("");
		EXPECT_EQ(tmpl.GetNormalMap(), nullptr);
		EXPECT_EQ(tmpl.GetNormalMapFileName(), "Texture/blocks/normal.png") << "the name stays";
	}
}
