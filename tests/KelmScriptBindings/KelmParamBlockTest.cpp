/*
 * Writes parameters through the script handle KelmParamBlock and reads them back from the native
 * CParameterBlock behind it. The fixture registers a BlockServices around each test, and that
 * object owns the block that the handles reach. The asset is a separate object, so destroying it
 * cuts the handle off while the stored block can still be inspected.
 */
#include "KelmScriptBindings/KelmAssetObject.h"
#include "core/IAttributeFields.h"
#include "core/ParameterBlock.h"
#include "math/Matrix4.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace KelmScripting;

namespace
{
	/** Answers for one stand-in asset that owns a parameter block. */
	class BlockServices : public IAssetScriptServices
	{
	public:
		int GetType(KelmEngine::IAttributeFields*) override { return 2; }
		bool IsValid(KelmEngine::IAttributeFields*) override { return true; }
		KelmEngine::CParameterBlock* GetParamBlock(KelmEngine::IAttributeFields*, bool create) override
		{
			// The block is made on the first call that passes create, and later calls return the
			// same one. Until then the pointer is null, so a test may dereference it only after
			// asking for the block with create set.
			if (!block && create)
				block = std::make_unique<KelmEngine::CParameterBlock>();
			return block.get();
		}
		std::unique_ptr<KelmEngine::CParameterBlock> block;
	};

	class KelmParamBlockTest : public ::testing::Test
	{
	protected:
		void SetUp() override { SetAssetScriptServices(&m_services); }
		// The services are registered by raw pointer, and TearDown runs before the fixture's
		// members are destroyed, so the pointer never outlives m_services.
		void TearDown() override { SetAssetScriptServices(nullptr); }
		BlockServices m_services;
	};

	KelmEngine::Matrix4 StoredMatrix(KelmEngine::CParameterBlock& block, const char* name)
	{
		KelmEngine::Matrix4 m;
		const KelmEngine::CParameter* p = block.GetParameter(name);
		// A missing parameter, or one of another size, yields the default-constructed matrix
		// instead of reading past the stored bytes.
		if (p && p->GetRawDataLength() == sizeof(m))
			std::memcpy(&m, p->GetRawData(), sizeof(m));
		return m;
	}
}

TEST_F(KelmParamBlockTest, MatrixTextIsStoredTransposedOrAsTheIdentity)
{
	auto asset = std::make_unique<KelmEngine::IAttributeFields>();
	KelmParamBlock block = KelmAssetObject(asset.get()).GetParamBlock();
	ASSERT_TRUE(block.IsValid());
	struct Case
	{
		const char* text;
		float column3[3];
		float m01;
	};
	const Case cases[] = {
		{"1,0,0,0,1,0,0,0,1,1,2,3", {1.f, 2.f, 3.f}, 0.f},
		{"1,5,0,0,1,0,0,0,1,0,0,0", {0.f, 0.f, 0.f}, 0.f}, // transposed: the 5 lands in row 1, column 0
		{"1,0,0,0,1,0,0,0,1,1,2", {0.f, 0.f, 0.f}, 0.f},   // eleven numbers: the identity
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.text);
		block.SetMatrix43("m", c.text);
		const KelmEngine::Matrix4 m = StoredMatrix(*m_services.block, "m");
		for (int row = 0; row < 3; ++row)
			EXPECT_FLOAT_EQ(c.column3[row], m.m[row][3]);
		EXPECT_FLOAT_EQ(c.m01, m.m[0][1]);
		EXPECT_FLOAT_EQ(1.f, m.m[3][3]);
	}
	// The text is four rows of three. Its second number is row 0, column 1 there, and is stored at
	// m[1][0].
	block.SetMatrix43("m", "1,5,0,0,1,0,0,0,1,0,0,0");
	EXPECT_FLOAT_EQ(5.f, StoredMatrix(*m_services.block, "m").m[1][0]);
}

TEST_F(KelmParamBlockTest, SettersTypeTheirValuesAndGoneAssetsChangeNothing)
{
	auto asset = std::make_unique<KelmEngine::IAttributeFields>();
	KelmParamBlock block = KelmAssetObject(asset.get()).GetParamBlock();
	block.SetInt("i", 3);
	// Setting the same name again replaces the type too: the integer 3 becomes a PARAM_FLOAT.
	block.SetFloat("i", 0.5f);
	block.SetBoolean("b", true);
	block.SetVector3("v", 1.f, 2.f, 3.f);
	// Texture index 10 leaves no parameter named "10", by file or by object, while index 1 below
	// is stored under "1".
	block.SetTexture(10, "x.png");
	block.SetTextureObj(10, KelmAssetObject());
	KelmEngine::CParameterBlock& stored = *m_services.block;
	EXPECT_EQ(KelmEngine::CParameter::PARAM_FLOAT, stored.GetParameter("i")->GetType());
	EXPECT_EQ(KelmEngine::CParameter::PARAM_BOOLEAN, stored.GetParameter("b")->GetType());
	EXPECT_EQ(KelmEngine::CParameter::PARAM_VECTOR3, stored.GetParameter("v")->GetType());
	EXPECT_EQ(nullptr, stored.GetParameter("10"));
	block.SetTextureObj(1, KelmAssetObject());
	EXPECT_EQ(KelmEngine::CParameter::PARAM_TEXTURE_ENTITY, stored.GetParameter("1")->GetType());
	block.Clear();
	EXPECT_TRUE(stored.IsEmpty());

	// The block belongs to m_services, so the reference stays valid after the asset is gone and
	// can show that SetInt wrote nothing.
	asset.reset();
	EXPECT_FALSE(block.IsValid());
	block.SetInt("after", 1);
	EXPECT_EQ(nullptr, stored.GetParameter("after"));
}
