#pragma once
// A block world with the templates block-max tests use, and block-max text builders.
#include "blockworld/bmax/BMaxParser.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "character/KelmXModel.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace BMaxTest
{
	using namespace KelmEngine;

	constexpr int kRed = 10;     // solid, red
	constexpr int kBlue = 11;    // solid, blue
	constexpr int kGlass = 20;   // not solid, cube-model bit: a plain non-solid cell
	constexpr int kPlant = 21;   // neither solid nor cube-shaped: invisible placeholder
	constexpr int kPlain50 = 50; // solid, no ambient occlusion
	constexpr uint32_t kRedColor = 0xFFFF0000u;
	constexpr uint32_t kBlueColor = 0xFF0000FFu;

	struct BlockRow
	{
		int x, y, z, id, data;
		std::string extra; // the sixth entry as table text, or empty
	};

	/** The world whose templates the parsers read while a test runs. */
	class TestWorld
	{
	public:
		TestWorld()
		{
			const uint32_t solid = BlockTemplate::ATT_SOLID | BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL;
			m_world.RegisterTemplate(253, solid, 0);
			m_world.RegisterTemplate(254, BlockTemplate::ATT_OBSTRUCTION, 0);
			m_world.RegisterTemplate(90, solid, 0);
			m_world.RegisterTemplate(kRed, solid, 0)->SetMapColor(kRedColor);
			m_world.RegisterTemplate(kBlue, solid, 0)->SetMapColor(kBlueColor);
			m_world.RegisterTemplate(kGlass, BlockTemplate::ATT_OBSTRUCTION | BlockTemplate::ATT_CUBE_MODEL, 0);
			m_world.RegisterTemplate(kPlant, BlockTemplate::ATT_CUSTOM_MODEL, 0);
			m_world.RegisterTemplate(kPlain50, solid, 0)->SetMapColor(kRedColor);
			BMaxParser::SetClientWorld(&m_world);
		}
		~TestWorld() { BMaxParser::SetClientWorld(nullptr); }
		CBlockWorld& World() { return m_world; }

	private:
		CBlockWorld m_world;
	};

	inline std::string BlockTable(const std::vector<BlockRow>& blocks)
	{
		std::ostringstream out;
		out << "{";
		for (const BlockRow& b : blocks)
		{
			out << "{" << b.x << "," << b.y << "," << b.z << "," << b.id << "," << b.data;
			if (!b.extra.empty())
				out << "," << b.extra;
			out << "},";
		}
		out << "}";
		return out.str();
	}

	inline std::string XmlText(const std::string& table, const std::string& rootAttributes = "")
	{
		return "<ke:blocktemplate" + (rootAttributes.empty() ? std::string() : " " + rootAttributes) + "><ke:blocks>" + table +
			   "</ke:blocks></ke:blocktemplate>";
	}

	inline std::string Xml(const std::vector<BlockRow>& blocks, const std::string& rootAttributes = "") { return XmlText(BlockTable(blocks), rootAttributes); }

	inline std::unique_ptr<BMaxParser> Parse(const std::string& text, bool merge = true)
	{
		auto parser = std::make_unique<BMaxParser>();
		parser->SetMergeCoplanerBlockFace(merge);
		parser->Load(text.data(), (int)text.size());
		return parser;
	}

	/** The model, which must pass the model check. */
	inline std::unique_ptr<CKelmXModel> Checked(CKelmXModel* model)
	{
		std::unique_ptr<CKelmXModel> owned(model);
		EXPECT_TRUE(owned && owned->Validate("bmax test"));
		return owned;
	}

	/** A bone block's sixth entry naming the bone. */
	inline std::string BoneName(const std::string& name, const std::string& attr = "")
	{
		std::string text = "{{\"" + name + "\"}";
		if (!attr.empty())
			text += ",attr=" + attr;
		return text + "}";
	}
}
