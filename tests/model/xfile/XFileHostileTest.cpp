// Hostile X and KelmX files: each row is a small file and what reading it
// must give: refused with a message, or read safely. Reads never pass the
// end of the data (the sanitizer builds check that) and memory stays bounded.
#include "model/xfile/XFileDataObject.h"
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"

#include "XFileTestUtil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::Le16;
using KelmTest::Le32;
using KelmTest::MSZipBlock;

namespace
{
	// The text header ends in a line break. The binary one has none, because its first token
	// starts right after the 16 header bytes.
	const std::string kTxt = "xof 0302txt 0032\n";
	const std::string kBin = "xof 0302bin 0032";
	// Three positions and one face with the indices 0, 1 and 2: the smallest mesh the rows below
	// vary.
	const std::string kTriangleMesh = "Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;;}";

	// A name token: code 1, a 32-bit length, then the bytes without a terminator. The length
	// always fits the text, so rows that need a false length build the token by hand.
	std::string XName(const std::string& s)
	{
		return Le16(1) + Le32(static_cast<unsigned>(s.size())) + s;
	}

	// An integer list token: code 6, the count, then the values. XInts({60000}) is 2 + 4 + 4 = 10
	// bytes, so a row can announce 60000 items in very little data.
	std::string XInts(const std::vector<unsigned>& values)
	{
		std::string s = Le16(6) + Le32(static_cast<unsigned>(values.size()));
		for (unsigned v : values)
			s += Le32(v);
		return s;
	}

	std::string Repeat(const std::string& s, size_t n)
	{
		std::string out;
		out.reserve(s.size() * n);
		for (size_t i = 0; i < n; ++i)
			out += s;
		return out;
	}

	/** The inflation limit of these reads; the engine's default is larger. */
	constexpr size_t kHostileInflateLimit = size_t(4) << 20;

	/** Blocks that each inflate to 32 KB of zeros, past the inflation limit in total. */
	std::string MSZipBomb()
	{
		const std::string zeros(32768, '\0');
		// The limit is 4194304 bytes and a block inflates to 32768, so this is 128 + 2 = 130
		// blocks, or 65536 bytes past the limit.
		const size_t blocks = kHostileInflateLimit / zeros.size() + 2;
		// Every block after the first has the same 32 KB of zeros as its dictionary, so one
		// compressed block can be repeated instead of deflating each anew. Six filler bytes stand
		// between the X header and the first block.
		return std::string(6, '\0') + MSZipBlock(zeros, "") + Repeat(MSZipBlock(zeros, zeros), blocks - 1);
	}

	// The stored length is the name's real length, so the 258 and 259 byte rows differ in nothing
	// but the name and test the limit itself.
	std::string KelmXTextures(const std::string& textureName)
	{
		return kBin + XName("KelmXBody") + Le16(10) + XName("XTextures") + Le16(10) + XInts({1, 0xFFFFFFFFu, 0}) +
			Le16(2) + Le32(static_cast<unsigned>(textureName.size())) + textureName + Le16(20) + Le16(11) + Le16(11);
	}

	// Chooses the entry point: Scene runs ParseFile, KelmX runs CreateEnumObject on the same
	// parser class.
	enum class XRead { Scene, KelmX };

	struct HostileCase
	{
		const char* what;
		std::string file;
		XRead read;
		const char* error; // "" when the file reads
	};

	// Gives the refusal message, or "" when reading ends normally. The parser is built inside the
	// try because inflating happens in its constructor and can already throw. Only
	// DeadlyImportError is turned into text; another exception type escapes and fails the test.
	std::string ReadHostile(const HostileCase& c)
	{
		try
		{
			XFileParser parser(c.file.data(), c.file.size(), kHostileInflateLimit);
			if (c.read == XRead::Scene)
				parser.ParseFile();
			else
				parser.CreateEnumObject();
		}
		catch (const DeadlyImportError& e)
		{
			return e.what();
		}
		return std::string();
	}

	TEST(XFileHostile, FilesAreRefusedOrReadSafely)
	{
		// a block that claims 5000 bytes of which the file holds 30
		const std::string cutBlock = Le16(5000) + MSZipBlock(Repeat("} ", 4000), "").substr(2, 32);
		// Some numbers are chosen to wrap in 32 bits. 0x20000000 floats of 8 bytes make 2^32,
		// which wraps to 0; 0x40000001 values of 4 bytes make 2^32 + 4, which wraps to 4, just the
		// bytes that follow. Others sit one past a limit: index 3 with three positions, or 65537
		// positions where 16 bits reach 65536. The cut block keeps "CK" and 30 deflate bytes, and
		// its row expects no error.
		const HostileCase cases[] = {
			{"text ending in its last brace, no line end", kTxt + kTriangleMesh, XRead::Scene, ""},
			{"tzip whose last deflate byte is the file's last", "xof 0302tzip0032" + KelmTest::MakeMSZip(kTriangleMesh, 16), XRead::Scene, ""},
			{"MSZIP of many empty blocks", "xof 0302tzip0032" + std::string(6, '\0') + Repeat(Le16(0) + "CK", 300000), XRead::Scene,
				"X: Failed to decompress MSZIP-compressed data"},
			{"MSZIP inflating past the limit", "xof 0302tzip0032" + MSZipBomb(), XRead::Scene,
				"X: MSZIP-compressed data inflates past the size limit"},
			{"MSZIP block claiming bytes past the end", "xof 0302tzip0032" + std::string(6, '\0') + cutBlock,
				XRead::Scene, ""},
			{"binary integer at the end", kBin + Le16(3) + "\x01", XRead::Scene, "Unexpected end of file while parsing unknown segment."},
			{"binary GUID at the end", kBin + Le16(5) + "abc", XRead::Scene, "Unexpected end of file while parsing unknown segment."},
			{"binary list count past the end", kBin + Le16(6) + Le32(0xFFFFFFFFu) + Le32(1) + Le16(10), XRead::Scene,
				"Unexpected end of file while parsing unknown segment."},
			{"binary float list whose byte count wraps 32 bits", "xof 0302bin 0064" + Le16(7) + Le32(0x20000000u) + Le16(10) + Le16(11),
				XRead::Scene, "Unexpected end of file while parsing unknown segment."},
			{"vertex count past the data", kBin + XName("Mesh") + Le16(10) + XInts({60000}) + Le16(7) + Le32(3) + std::string(12, '\0'),
				XRead::Scene, "Vertex count exceeds the remaining data"},
			{"face count past the data", kTxt + "Mesh{3;0;0;0;,1;0;0;,0;1;0;;100000000;3;0,1,2;;}", XRead::Scene,
				"Face count exceeds the remaining data"},
			{"normal count past the data", kTxt + "Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,2;; MeshNormals { 4000000000; 0;0;1;; } }",
				XRead::Scene, "Normal count exceeds the remaining data"},
			{"face index past the positions", kTxt + "Mesh{3;0;0;0;,1;0;0;,0;1;0;;1;3;0,1,3;;}", XRead::Scene, "Face index out of range"},
			{"more positions than 16-bit indices reach", kBin + XName("Mesh") + Le16(10) + XInts({65537}), XRead::Scene,
				"Too many vertices for 16-bit face indices"},
			{"frames nested past the limit", kTxt + Repeat("Frame f {\n", 1000), XRead::Scene, "Frames nested too deeply"},
			{"KelmX record count past the data", kBin + XName("KelmXBody") + Le16(10) + XName("XBones") + Le16(10) + XInts({0x7FFFFFFFu}),
				XRead::KelmX, "XBones count exceeds the remaining data"},
			{"KelmX array count whose size wraps 32 bits", kBin + XName("XDWORDArray") + Le16(10) + XInts({0x40000001u, 1}) + Le16(11),
				XRead::KelmX, "XDWORDArray count exceeds the remaining data"},
			{"KelmX attachment counts past the data", kBin + XName("KelmXBody") + Le16(10) + XName("XAttachments") + Le16(10) +
				XInts({1000, 2}), XRead::KelmX, "XAttachments count exceeds the remaining data"},
			{"KelmX texture name of 258 bytes", KelmXTextures(std::string(258, 't')), XRead::KelmX, ""},
			{"KelmX texture name of 259 bytes", KelmXTextures(std::string(259, 't')), XRead::KelmX, "Texture name longer than 258 bytes"},
			{"KelmX bodies nested past the limit", kBin + Repeat(XName("KelmXBody") + Le16(10), 1000), XRead::KelmX,
				"KelmX objects nested too deeply"},
		};
		for (const HostileCase& c : cases)
		{
			SCOPED_TRACE(c.what);
			// The whole message is compared, so a file refused for a different reason than the row
			// names fails as well.
			EXPECT_EQ(ReadHostile(c), c.error);
		}
	}

	// An empty error text only shows that nothing was thrown, so this test repeats the first two
	// rows and checks that the mesh really arrived.
	TEST(XFileHostile, LastByteAndLastDeflateByteAreRead)
	{
		// The mesh text is 40 bytes, so blocks of 16 give 16 + 16 + 8. The closing brace comes out
		// of the third block, whose last byte ends the file.
		for (const std::string& file : {kTxt + kTriangleMesh, "xof 0302tzip0032" + KelmTest::MakeMSZip(kTriangleMesh, 16)})
		{
			auto scene = KelmTest::ParseXScene(file);
			ASSERT_EQ(scene->globalMeshes.size(), 1u);
			EXPECT_EQ(scene->globalMeshes[0]->faces.size(), 1u);
		}
	}
}
