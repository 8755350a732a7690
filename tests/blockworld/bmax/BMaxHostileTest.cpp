/*
 * Feeds the block model parser broken, extreme and very large input and checks that it still
 * yields a bounded, well-formed model. Most tests build the text in memory, parse it, then export
 * once in full and once under a small triangle budget, so the coarsening path meets the same
 * input. Tests with file references first write those files into a temporary world folder that the
 * fixture makes current, because names are looked up there during parsing.
 */
#include "tests/blockworld/bmax/BMaxTestWorld.h"

#include "blockworld/bmax/BMaxAnimGenerator.h"
#include "scene/graph/ObjectEvents.h"
#include "util/Logger.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace BMaxTest;

namespace
{
	// Binary mode keeps the archive bytes unchanged; a file that can't be opened gives an empty
	// string.
	std::string ReadFixture(const char* name)
	{
		std::ifstream in(std::string(KELM_BMAX_FIXTURES) + "/" + name, std::ios::binary);
		return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	}

	// Remembers the log position at construction, so it must be created before the parse whose
	// messages are to be counted.
	class LogSince
	{
	public:
		LogSince() : m_start(CLogger::GetSingleton().GetPos()) {}
		std::string Text() const
		{
			const char* text = CLogger::GetSingleton().GetLog(m_start, -1);
			return text ? text : "";
		}
		int Count(const std::string& line) const
		{
			const std::string text = Text();
			int n = 0;
			for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
				++n;
			return n;
		}

	private:
		int m_start;
	};

	// Gives each test its own world folder, named by process id so that test programs running side
	// by side don't share files. TearDown resets the world name before deleting the folder.
	class BMaxHostile : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			m_dir = std::filesystem::temp_directory_path() / ("bmax_world_" + std::to_string(::getpid()));
			std::filesystem::create_directories(m_dir);
			CWorldInfo::GetSingleton().ResetWorldName(m_dir.string());
		}
		void TearDown() override
		{
			CWorldInfo::GetSingleton().ResetWorldName("");
			std::filesystem::remove_all(m_dir);
		}
		void Write(const std::string& name, const std::string& text)
		{
			std::filesystem::create_directories((m_dir / name).parent_path());
			// The temporary stream closes at the end of this statement, so the file is complete on
			// disk before a parser opens it.
			std::ofstream(m_dir / name, std::ios::binary) << text;
		}
		static BlockRow Ref(int x, const std::string& file) { return {x, 0, 0, 254, 0, "{attr={filename=\"" + file + "\"}}"}; }

		TestWorld m_world;
		std::filesystem::path m_dir;
	};

	std::string Repeat(const std::string& s, int n)
	{
		std::string out;
		out.reserve(s.size() * (size_t)n);
		for (int i = 0; i < n; ++i)
			out += s;
		return out;
	}

	TEST_F(BMaxHostile, MalformedFilesGiveEmptyModels)
	{
		const struct
		{
			const char* name;
			std::string bytes;
			// Rows expect an empty model unless they say otherwise; a row that sets false must
			// give both nodes and vertices.
			bool empty = true;
		} rows[] = {
			{"not XML", "just some words {1,2,3}"},
			{"no root", "<other><ke:blocks>{{0,0,0,10,0}}</ke:blocks></other>"},
			{"100000 nested elements", "<ke:blocktemplate>" + Repeat("<a>", 100000) + Repeat("</a>", 100000) + "</ke:blocktemplate>"},
			// what the XML reader built before the broken end is used
			{"ends inside UTF-8", "<ke:blocktemplate><ke:blocks>{{0,0,0,10,0}}</ke:blocks><x a=\"\xE4\xB8", false},
			{"corrupt zip entry", ReadFixture("corrupt_zip.bmax")},
			{"oversized zip entry", ReadFixture("oversized_zip.bmax")},
			{"table nested past the reader's limit", XmlText("{" + Repeat("{", 100000) + Repeat("}", 100000) + "}")},
			{"not a table", XmlText("return os.exit()")},
		};
		for (const auto& row : rows)
		{
			auto p = Parse(row.bytes);
			EXPECT_EQ(p->GetNodes().empty(), row.empty) << row.name;
			auto m = Checked(p->ParseKelmXModel());
			EXPECT_EQ(m->GetVertexCount() == 0, row.empty) << row.name;
			Checked(p->ParseKelmXModel(0));
		}
	}

	TEST_F(BMaxHostile, HugeAndNotANumberValuesSaturate)
	{
		EXPECT_EQ(BMaxSaturateInt32(std::nan("")), 0);
		// Out-of-range values clamp to the nearest limit, NaN becomes 0 and fractions are cut
		// towards zero, so -7.9 gives -7 and not -8.
		EXPECT_EQ(BMaxSaturateInt32(1e300), 2147483647);
		EXPECT_EQ(BMaxSaturateInt32(-1e300), -2147483647 - 1);
		EXPECT_EQ(BMaxSaturateInt32(-7.9), -7);
		// 1e300 saturates and keeps its low 16 bits (-1) as a coordinate; the data saturates
		auto p = Parse(XmlText("{{1e300,-1e300,1e999,10,1e300},{0,0,0,10,-1e999},{0,0,1,1e300,0}}"));
		// Only the first two rows become nodes. The third has data 0, which the loop below would
		// reject, as it accepts just the two int limits.
		ASSERT_EQ(p->GetNodes().size(), 2u);
		for (const auto& n : p->GetNodes())
			EXPECT_TRUE(n.second->blockData == 2147483647 || n.second->blockData == -2147483647 - 1);
		Checked(p->ParseKelmXModel());
		Checked(p->ParseKelmXModel(0));
	}

	TEST_F(BMaxHostile, OppositeCornersOfTheGridVisitOnlyOccupiedGroups)
	{
		auto p = Parse(Xml({{-32768, 0, -32768, kRed, 0}, {32767, 255, 32767, kRed, 0}}));
		ASSERT_EQ(p->GetNodes().size(), 2u);
		// Node coordinates are shifted to start at the lowest cell: x -32768 becomes 0 and 32767
		// becomes 65535, the full 16-bit range.
		EXPECT_NE(p->GetBMaxNode(0, 0, 0), nullptr);
		EXPECT_NE(p->GetBMaxNode(65535, 255, 65535), nullptr);
		EXPECT_NE(p->GetBMaxNode(65535, 255, 65535)->GetFaceState(0), 0); // both key forms agree
		Checked(p->ParseKelmXModel());
		p->PerformLod();
		// One visit for each of the two occupied groups. Walking the whole box in groups two cells
		// wide would take about 32768 * 128 * 32768 steps.
		EXPECT_EQ(p->GetLastLodGroupVisits(), 2);
		Checked(p->ParseKelmXModel(0));
	}

	TEST_F(BMaxHostile, LongBoneChainUsesNoNativeRecursion)
	{
		// 60,000 bones along +x, 32,000 along +z, then 8,000 back along -x: one chain of 100,000
		std::string table = "{";
		for (int i = 0; i < 60000; ++i)
			table += "{" + std::to_string(i - 30000) + ",0,0,253,0},";
		for (int i = 1; i <= 32000; ++i)
			table += "{29999,0," + std::to_string(i) + ",253,2},";
		for (int i = 1; i <= 8000; ++i)
			table += "{" + std::to_string(29999 - i) + ",0,32000,253,1},";
		// The single coloured block touches bone 0 at x -30000, so the colour check on bone 99999
		// shows that the colour travels the whole chain.
		table += "{-30001,0,0,10,0}}";
		auto p = Parse(XmlText(table));
		ASSERT_EQ(p->GetBones().size(), 100000u);
		EXPECT_EQ(p->GetBones()[99999]->GetBone()->parentIndex, 99998);
		// Bones are numbered in table order: 0 to 59999 run along x, 60000 to 91999 along z and
		// 92000 to 99999 back. Indices 60000 and 92000 are the first after each corner, where the
		// parent must be the last bone of the previous run.
		EXPECT_EQ(p->GetBones()[60000]->GetBone()->parentIndex, 59999);
		EXPECT_EQ(p->GetBones()[92000]->GetBone()->parentIndex, 91999);
		EXPECT_EQ(p->GetBones()[99999]->GetColor(), kRedColor);
		std::unique_ptr<CKelmXModel> full(p->ParseKelmXModel());
		EXPECT_EQ(full->GetBoneCount(), 100000);
		std::unique_ptr<CKelmXModel> coarse(p->ParseKelmXModel(100));
		EXPECT_LE(coarse->GetIndexCount() / 3, 100);
	}

	TEST_F(BMaxHostile, ReferencesAreBoundedAndCompareResolvedPaths)
	{
		LogSince log;
		// Three spellings of the file's own name and one plain block. All three must resolve to
		// the same path, giving three warnings, no file reads and just the red block as a node.
		Write("a.bmax", Xml({Ref(0, "a.bmax"), Ref(2, "./a.bmax"), Ref(4, "x/../a.bmax"), {6, 0, 0, kRed, 0}}));
		std::ifstream in(m_dir / "a.bmax");
		const std::string self((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		// The parser has to know its own file name before Load, since references are compared with
		// it.
		BMaxParser named("a.bmax");
		named.Load(self.data(), (int)self.size());
		EXPECT_EQ(log.Count("warning: bmax models reference the file"), 3);
		EXPECT_EQ(named.GetReferencedFileReads(), 0);
		EXPECT_EQ(named.GetNodes().size(), 1u);

		// a diamond: each file shows the next one twice under two names
		for (int i = 0; i < 20; ++i)
		{
			const std::string next = "f" + std::to_string(i + 1) + ".bmax";
			// Following every reference separately would double the work at each step: f0 once, f1
			// twice, up to 2^19 = 524288 times for f19.
			Write("f" + std::to_string(i) + ".bmax", i == 19 ? Xml({{0, 0, 0, kRed, 0}}) : Xml({Ref(0, next), Ref(2, "./" + next)}));
		}
		const std::string top = Xml({Ref(0, "f0.bmax")});
		auto p = Parse(top);
		EXPECT_LE(p->GetReferencedFileReads(), BMaxParser::MaxReferencedFiles);
		// The lower bound shows that the chain really is followed, so the limit above isn't met
		// merely by reading nothing.
		EXPECT_GT(p->GetReferencedFileReads(), 16);
		Checked(p->ParseKelmXModel());
	}

	TEST_F(BMaxHostile, ReferencedModelsAreReadOnceAndPlaced)
	{
		Write("part.bmax", Xml({{0, 0, 0, kRed, 0}}));
		auto p = Parse(Xml({{0, 0, 0, 254, 0, "{attr={filename=\"part.bmax\"}}"}, {3, 0, 0, 254, 0, "{attr={filename=\"part.bmax\",offsetY=1.0416666}}"},
							{6, 0, 0, 254, 0, "{attr={filename=\"missing.bmax\"}}"}}));
		// Three references cost two reads: part.bmax is shared by two blocks, and the missing file
		// counts as one but adds no geometry.
		EXPECT_EQ(p->GetReferencedFileReads(), 2);
		auto m = Checked(p->ParseKelmXModel());
		EXPECT_EQ(m->GetVertexCount(), 2 * 24); // the part's six faces, twice
		EXPECT_EQ(m->GetIndexCount(), 2 * 36);
	}

	TEST_F(BMaxHostile, LargeBoneStateTable)
	{
		std::string states = "{";
		for (int i = 0; i < 100000; ++i)
			states += "{" + std::to_string(1000 + i) + ",{{0,0.1}}},";
		states += "{4,{{0,0.5},{1,0.25}}}}";
		auto p = Parse(Xml({{0, 0, 0, 253, 0, BoneName("huge|" + states)}}));
		BMaxAnimGenerator::BoneState state;
		// 100999 is the last generated state, 1000 + 99999, so finding it shows the table was
		// taken in to its end.
		EXPECT_TRUE(BMaxAnimGenerator::GetBoneState("huge", "default", 100999, &state));
		auto m = Checked(p->ParseKelmXModel());
		// State 4 is the one with two keys, while every generated state has one, so two rotation
		// keys on the bone must come from state 4.
		EXPECT_EQ(m->bones[0].rot.keyValues.size(), 2u);
	}
}
