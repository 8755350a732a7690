/*
 * Checks CParameter, which keeps a typed value as raw bytes or text, and CParameterBlock, which
 * maps names to such parameters and hands them to an effect. Fakes stand in for the scene, the
 * render state and the block light, and the ProviderTest fixture installs them for the length of
 * one test. Semantic texts such as mat4Projection are resolved through these fakes, and the
 * resulting floats are compared with the fakes' fixed answers. A fake effect records the calls it
 * gets, so their order and byte counts can be checked.
 */
#include "core/ParameterBlock.h"
#include "core/RenderParamProvider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace KelmEngine;

namespace
{
	// Copies the raw bytes out as floats, four bytes each, so that assertions can compare whole
	// values. A parameter without raw data gives an empty vector.
	std::vector<float> Floats(const CParameter& p)
	{
		std::vector<float> v(p.GetRawDataLength() / 4);
		// An empty vector may have a null data pointer, which memcpy must not be given even for
		// zero bytes.
		if (!v.empty())
			memcpy(v.data(), p.GetRawData(), v.size() * 4);
		return v;
	}

	/** The scene's quantities, with recognisable values. */
	class CFakeScene : public IRenderParamProvider
	{
	public:
		Vector3 GetSunDirection() override { return Vector3(1.f, 2.f, 3.f); }
		// Less the render origin (1, 2, 3) this gives the (9, 8, 7) expected for
		// vec3cameraPosition.
		Vector3 GetCameraRenderEyePosition() override { return Vector3(10.f, 10.f, 10.f); }
		Vector3 GetRenderOrigin() override { return Vector3(1.f, 2.f, 3.f); }
		float GetCameraFieldOfView() override { return 1.f; }
		void GetViewportTransform(Vector2* pScale, Vector2* pOffset) override
		{
			if (pScale) *pScale = Vector2(2.f, 3.f);
			if (pOffset) *pOffset = Vector2(4.f, 5.f);
		}
	};

	/** The render state: a projection and a depth-test switch log. */
	class CFakeRenderState : public IRenderStateParams
	{
	public:
		Matrix4 GetProjTransform() override
		{
			Matrix4 m = Matrix4::IDENTITY;
			m.m[3][2] = 7.f; // translation row: moves to column 3 once transposed
			return m;
		}
		bool IsZTestEnabled() override { return m_bZ; }
		// Counts calls that set the state it already has as well, so a count of 0 proves the
		// switch was not touched at all.
		void EnableZTest(bool bEnable, bool) override { m_bZ = bEnable; ++m_nSwitches; }

		bool m_bZ = true;
		int m_nSwitches = 0;
	};

	class CFakeBlockLight : public IBlockLightParams
	{
	public:
		Vector3 GetBlockLightColor() override { return Vector3(0.5f, 0.25f, 1.f); }
	};

	// The providers are registered as raw pointers to this fixture's members. TearDown has to
	// clear them before the fixture is destroyed, or later code would reach dead objects.
	class ProviderTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			IRenderParamProvider::SetProvider(&m_scene);
			IRenderStateParams::SetProvider(&m_provider);
			IBlockLightParams::SetProvider(&m_light);
		}
		void TearDown() override
		{
			IRenderParamProvider::SetProvider(nullptr);
			IRenderStateParams::SetProvider(nullptr);
			IBlockLightParams::SetProvider(nullptr);
		}
		CFakeScene m_scene;
		CFakeRenderState m_provider;
		CFakeBlockLight m_light;
	};

	// Accepts each value and notes its name and byte count. Clearing m_bValid makes it play an
	// effect that cannot be used yet.
	class CFakeEffect : public IParamEffect
	{
	public:
		bool IsValid() override { return m_bValid; }
		bool SetRawValue(const char* sName, const void*, uint32_t, uint32_t nBytes) override
		{
			m_calls.emplace_back(sName, nBytes);
			return true;
		}
		bool m_bValid = true;
		std::vector<std::pair<std::string, uint32_t>> m_calls;
	};
}

TEST(ParameterTest, VectorTextParsing)
{
	CParameter p;
	EXPECT_TRUE(p.SetValueByString("1.5, 2", CParameter::PARAM_VECTOR2));
	EXPECT_EQ(std::vector<float>({1.5f, 2.f}), Floats(p));
	// The call returns true although one number is missing, so a true result does not prove that a
	// new value was stored.
	EXPECT_TRUE(p.SetValueByString("1.5", CParameter::PARAM_VECTOR2));
	EXPECT_EQ(std::vector<float>({1.5f, 2.f}), Floats(p)); // too few numbers: unchanged
	EXPECT_EQ(CParameter::PARAM_VECTOR2, p.GetType());
	EXPECT_EQ("1.500000,2.000000", p.GetValueByString());

	CParameter q;
	// Starting as a float shows that parsing a vector replaces the earlier type and its four bytes
	// with twelve.
	q.SetValueByString("5", CParameter::PARAM_FLOAT);
	EXPECT_TRUE(q.SetValueByString("1,2,  3", CParameter::PARAM_VECTOR3));
	EXPECT_EQ(std::vector<float>({1.f, 2.f, 3.f}), Floats(q));
	EXPECT_FALSE(q.SetValueByString(nullptr, CParameter::PARAM_VECTOR3));
	EXPECT_FALSE(q.SetValueByString("1", CParameter::PARAM_RAWBYTES));
}

TEST(ParameterTest, BooleanText)
{
	// Two results are easy to get wrong: a negative number counts as false, and a word other than
	// false, even no, counts as true.
	struct { const char* text; uint8_t expected; } cases[] = {
		{"0", 0}, {"7", 1}, {"-1", 0}, {"false", 0}, {"no", 1}, {"true", 1}};
	for (auto& c : cases)
	{
		CParameter p;
		EXPECT_TRUE(p.SetValueByString(c.text, CParameter::PARAM_BOOLEAN));
		ASSERT_EQ(1u, p.GetRawDataLength());
		EXPECT_EQ(c.expected, p.GetRawData()[0]) << c.text;
		EXPECT_EQ(c.expected != 0, (bool)p);
	}
}

TEST(ParameterTest, MatrixText)
{
	CParameter p;
	// Eleven numbers are one short of what a matrix text needs, so the parameter ends up as the
	// identity and not as a partly filled matrix.
	p.SetValueByString("1,2,3,4,5,6,7,8,9,10,11", CParameter::PARAM_MATRIX);
	std::vector<float> identity(Matrix4::IDENTITY._m, Matrix4::IDENTITY._m + 16);
	EXPECT_EQ(identity, Floats(p));

	p.SetValueByString("1,2,3,4,5,6,7,8,9,10,11,12", CParameter::PARAM_MATRIX);
	// The twelve numbers fill four rows of three, and the last column is supplied as 0, 0, 0, 1.
	// GetValueByString leaves that column out again, so its text has twelve numbers too.
	EXPECT_EQ(std::vector<float>({1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 1}), Floats(p));
	EXPECT_EQ("1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,10.000000,11.000000,12.000000",
		p.GetValueByString());
}

TEST(ParameterTest, TypeNamesAndConstString)
{
	CParameter p;
	EXPECT_STREQ("unknown", p.GetTypeAsString());
	EXPECT_EQ(CParameter::PARAM_MATRIX, p.SetTypeByString("matrix43"));
	EXPECT_EQ(CParameter::PARAM_MATRIX, p.SetTypeByString("Matrix43"));
	EXPECT_EQ(CParameter::PARAM_MATRIX, p.SetTypeByString(nullptr));

	CParameter i;
	i.SetValueByString("5", CParameter::PARAM_INT);
	EXPECT_EQ("5", i.GetValueAsConstString());
	EXPECT_EQ("5", i.m_sValue);

	CParameter s;
	s.SetValueByString("hello", CParameter::PARAM_STRING);
	EXPECT_EQ("hello", s.GetValueAsConstString());
	// A string lives in the text alone and has no raw bytes, which is why an effect later receives
	// one with length 0.
	EXPECT_EQ(0u, s.GetRawDataLength());
}

TEST_F(ProviderTest, SemanticValues)
{
	CParameterBlock block;
	block.SetParamByStringValue("m", "mat4Projection");
	CParameter* m = block.GetParameter("m");
	ASSERT_NE(nullptr, m);
	EXPECT_EQ(CParameter::PARAM_MATRIX, m->GetType());
	// The index means row 2, column 3. The fake puts its 7 at row 3, column 2, so it turns up here
	// only if the matrix was transposed on the way.
	EXPECT_EQ(7.f, Floats(*m)[2 * 4 + 3]); // transposed

	// With mat4 not at the start of the text, no parameter is created.
	block.SetParamByStringValue("x", "xmat4World");
	EXPECT_EQ(nullptr, block.GetParameter("x"));

	// Here vec3 is recognised at the end of the text. The text names no known quantity, so the
	// value is a zero vector of that type.
	block.SetParamByStringValue("c", "myvec3");
	EXPECT_EQ(CParameter::PARAM_VECTOR3, block.GetParameter("c")->GetType());
	EXPECT_EQ(std::vector<float>({0, 0, 0}), Floats(*block.GetParameter("c")));

	block.SetParamByStringValue("sun", "vec3SunDirection");
	// The sign is flipped: the fake's (1, 2, 3) arrives as its opposite.
	EXPECT_EQ(std::vector<float>({-1, -2, -3}), Floats(*block.GetParameter("sun")));
	block.SetParamByStringValue("eye", "vec3cameraPosition");
	EXPECT_EQ(std::vector<float>({9, 8, 7}), Floats(*block.GetParameter("eye")));
	block.SetParamByStringValue("off", "vec2ViewportOffset");
	EXPECT_EQ(std::vector<float>({4, 5}), Floats(*block.GetParameter("off")));
	block.SetParamByStringValue("t", "floatTanHalfFOV");
	// The fake's field of view is 1, in radians, so the tangent is taken of 0.5.
	EXPECT_FLOAT_EQ(std::tan(0.5f), Floats(*block.GetParameter("t"))[0]);
	block.SetParamByStringValue("light", "vec3BlockLightColor");
	EXPECT_EQ(std::vector<float>({0.5f, 0.25f, 1.f}), Floats(*block.GetParameter("light")));
	block.SetParamByStringValue("none", "nothing");
	EXPECT_EQ(nullptr, block.GetParameter("none"));
}

TEST(ParameterBlockTest, ApplyToEffectSkipsTexturesInNameOrder)
{
	CParameterBlock block;
	block.SetParamFloat("zeta", 1.f);
	block.SetParamVector3("alpha", Vector3(1.f, 2.f, 3.f));
	block.SetParamTexture("tex", nullptr);
	block.CreateGetParameter("label")->SetValueByString("x", CParameter::PARAM_STRING);
	CFakeEffect effect;
	EXPECT_TRUE(block.ApplyToEffect(&effect));
	// Of the four parameters the texture is left out, while the string goes through with 0 bytes.
	// The other sizes follow the types: three floats make 12 bytes, one makes 4.
	ASSERT_EQ(3u, effect.m_calls.size());
	EXPECT_EQ(std::make_pair(std::string("alpha"), 12u), effect.m_calls[0]);
	EXPECT_EQ(std::make_pair(std::string("label"), 0u), effect.m_calls[1]);
	EXPECT_EQ(std::make_pair(std::string("zeta"), 4u), effect.m_calls[2]);

	CFakeEffect invalid;
	invalid.m_bValid = false;
	// An invalid or null effect is no error: the block reports true and sets nothing.
	EXPECT_TRUE(block.ApplyToEffect(&invalid));
	EXPECT_TRUE(invalid.m_calls.empty());
	EXPECT_TRUE(block.ApplyToEffect(nullptr));
}

TEST(ParameterBlockTest, SettersKeepTextAndReplace)
{
	CParameterBlock block;
	// Creates the parameter on first use, so the setter on the next line meets one that already
	// carries text.
	block.CreateGetParameter("p")->m_sValue = "note";
	block.SetParamFloat("p", 2.f);
	EXPECT_EQ("note", block.GetParameter("p")->m_sValue);
	EXPECT_EQ(CParameter::PARAM_FLOAT, block.GetParameter("p")->GetType());

	CParameter other("p");
	other.SetValueByString("3", CParameter::PARAM_INT);
	// AddParameter replaces the whole entry of that name, text included, whereas SetParamFloat
	// changed just its type and value.
	block.AddParameter(other);
	EXPECT_EQ(CParameter::PARAM_INT, block.GetParameter("p")->GetType());
	EXPECT_EQ("", block.GetParameter("p")->m_sValue);
}

TEST_F(ProviderTest, ObjectLevelZTestScope)
{
	CParameterBlock block;
	block.SetParamBoolean("ztest", false);
	{
		// The inner braces bound the life of the scope object. Its destructor puts the earlier
		// depth-test state back, so the check after the brace sees true again.
		CApplyObjectLevelParamBlock scope(&block);
		EXPECT_FALSE(m_provider.m_bZ);
		EXPECT_EQ(&block, scope.GetParamsBlock());
	}
	EXPECT_TRUE(m_provider.m_bZ);

	CParameterBlock plain;
	// Reset so that just the two scopes below count. Neither a block without a ztest entry nor a
	// null block may call the switch, not even to set the state it already has.
	m_provider.m_nSwitches = 0;
	{
		CApplyObjectLevelParamBlock scope(&plain);
	}
	{
		CApplyObjectLevelParamBlock scope(nullptr);
	}
	EXPECT_EQ(0, m_provider.m_nSwitches);
}
