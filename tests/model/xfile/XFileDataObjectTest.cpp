/*
 * Checks that a tree of binary chunks survives writing and reading unchanged, and that unusual
 * files parse as expected. MakeKelmXTree packs the chunk bytes by hand, WriteKelmXFile turns the
 * tree into file text, and XFileParser reads it back for comparison through Buffer. The edge cases
 * skip the exporter and put the file together token by token, so they can hold shapes the tree
 * does not produce. Child order matters throughout, as the tests address nodes by index.
 */
#include "model/xfile/KelmXFormat.h"
#include "model/xfile/XFileDataObject.h"
#include "model/xfile/XFileExporter.h"
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"

#include "XFileTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace KelmEngine;
using KelmTest::Le16;
using KelmTest::Le32;
using KelmTest::MakeKelmXNode;

namespace
{
	// Appends the bytes of the value as they lie in memory. The argument's type sets the field
	// width, so 3u adds four bytes and int16_t(-1) adds two; a wrong suffix or cast would shift
	// the fields after it.
	template <class T>
	void AppendKelmX(std::vector<uint8_t>& out, const T& value)
	{
		const auto* p = reinterpret_cast<const uint8_t*>(&value);
		out.insert(out.end(), p, p + sizeof(T));
	}

	// Copies the node's bytes out, so two nodes can be compared by value.
	std::vector<uint8_t> Buffer(XFileDataObject* node)
	{
		size_t size = 0;
		void* p = nullptr;
		node->Lock(&size, &p);
		return std::vector<uint8_t>(static_cast<uint8_t*>(p), static_cast<uint8_t*>(p) + size);
	}

	std::string WriteKelmXFile(XFileDataObject* root)
	{
		std::ostringstream out;
		// Creating the exporter already writes the 16-byte file header, so it comes before the
		// templates and the tree.
		XFileExporter exporter(out);
		KelmX::WriteTemplates(out, exporter);
		root->Write(out, exporter);
		return out.str();
	}

	/** A model file with a header, a body of several chunks (one of a type
	* the reader does not know) and the raw data. */
	ref_ptr<XFileDataObject> MakeKelmXTree()
	{
		std::vector<uint8_t> header(44, 0);
		KelmXHeaderDef h = KelmXHeaderDef::Default();
		h.type = 4;
		h.minExtent = Vector3(-1.f, -2.f, -3.f);
		h.maxExtent = Vector3(1.f, 2.f, 3.f);
		h.nReserved = 8;
		std::memcpy(header.data(), &h, 44);

		std::vector<uint8_t> vertices;
		for (uint32_t v : {0u, 48u, 3u, 124u})
			AppendKelmX(vertices, v);

		std::vector<uint8_t> textures;
		AppendKelmX(textures, 3u);
		// Each record is two 32-bit values and a name with its closing zero, so records differ in
		// length. The empty name still takes one byte.
		for (const char* name : {"a.png", "", "tex.dds"})
		{
			AppendKelmX(textures, 0xFFFFFFFFu);
			AppendKelmX(textures, 0u);
			textures.insert(textures.end(), name, name + std::strlen(name) + 1);
		}

		std::vector<uint8_t> passes;
		AppendKelmX(passes, 1u);
		// 70000 does not fit in 16 bits, so it is stored as two halves, low first: 4464 and 1,
		// since 65536 + 4464 = 70000.
		const uint16_t words[4] = {0xFFFF, 3, 70000 & 0xFFFF, 70000 >> 16};
		for (uint16_t w : words)
			AppendKelmX(passes, w);
		AppendKelmX(passes, 2u);   // tex
		AppendKelmX(passes, 0.25f); // p
		const int16_t shorts[4] = {-1, -1, 0, 3};
		for (int16_t s : shorts)
			AppendKelmX(passes, s);
		AppendKelmX(passes, int32_t(-2)); // order
		AppendKelmX(passes, 0u);
		AppendKelmX(passes, 0x404u);

		// The words count upwards so that a shifted or swapped one is noticed. The last three are
		// appended as integers because passing a NaN pattern through a float may change its bits,
		// which would break the byte comparison.
		std::vector<uint8_t> bones;
		AppendKelmX(bones, 1u);
		AppendKelmX(bones, 0u);
		AppendKelmX(bones, 0x80000010u);
		AppendKelmX(bones, int16_t(-1));
		AppendKelmX(bones, int16_t(5));
		for (int i = 0; i < 21; ++i)
			AppendKelmX(bones, uint32_t(i));
		// the pivot's floats carry blob offsets as bit patterns, one a NaN pattern
		for (uint32_t bits : {124u, 0x7FA00001u, 200u})
			AppendKelmX(bones, bits);

		std::vector<uint8_t> globals;
		AppendKelmX(globals, 2u);
		AppendKelmX(globals, 1000u);
		AppendKelmX(globals, 2000u);

		// Ten bytes is deliberately no multiple of four, so the packed data has to be padded.
		std::vector<uint8_t> blob(10, 0x5A);
		const std::vector<uint32_t> raw = KelmX::PackRawData(blob.data(), blob.size());
		std::vector<uint8_t> rawBytes(raw.size() * 4);
		std::memcpy(rawBytes.data(), raw.data(), rawBytes.size());

		ref_ptr<XFileDataObject> body = MakeKelmXNode("KelmXBody", "", {});
		// The node must be kept alive by its parent, because the temporary ref_ptr is gone at the
		// end of the statement. The textures have to stay at index 1, where the test checks their
		// size.
		body->AddChild(MakeKelmXNode("XDWORDArray", "XGlobalSequences", globals).get());
		body->AddChild(MakeKelmXNode("XTextures", "", textures).get());
		body->AddChild(MakeKelmXNode("XFutureChunk", "", {}).get());
		body->AddChild(MakeKelmXNode("XVertices", "", vertices).get());
		body->AddChild(MakeKelmXNode("XRenderPass", "", passes).get());
		body->AddChild(MakeKelmXNode("XBones", "", bones).get());

		ref_ptr<XFileDataObject> root(new XFileDataObject());
		root->AddChild(MakeKelmXNode("KelmXHeader", "", header).get());
		root->AddChild(body.get());
		root->AddChild(MakeKelmXNode("XDWORDArray", "KelmXRawData", rawBytes).get());
		return root;
	}

	TEST(XFileDataObject, KelmXTreeReadsBackByteForByte)
	{
		ref_ptr<XFileDataObject> written = MakeKelmXTree();
		const std::string file = WriteKelmXFile(written.get());

		XFileParser parser(file.data(), file.size());
		ref_ptr<XFileDataObject> root = parser.CreateEnumObject();
		// The templates at the start of the file do not become children; just the header, the body
		// and the raw data do.
		ASSERT_EQ(root->GetChildCount(), 3);
		EXPECT_EQ(root->GetChild(0)->GetType(), "KelmXHeader");
		EXPECT_EQ(Buffer(root->GetChild(0)), Buffer(written->GetChild(0)));
		EXPECT_EQ(root->GetChild(2)->GetName(), "KelmXRawData");
		const std::vector<uint8_t> raw = Buffer(root->GetChild(2));
		ASSERT_EQ(raw.size(), 16u);
		EXPECT_EQ(raw[0], 3); // a 10-byte blob: 3 words after the count
		// The blob starts after the 4-byte count, so this is its tenth and last byte; two bytes of
		// padding follow.
		EXPECT_EQ(raw[4 + 9], 0x5A);

		XFileDataObject* body = root->GetChild(1);
		XFileDataObject* writtenBody = written->GetChild(1);
		ASSERT_EQ(body->GetChildCount(), 6); // the unknown chunk is kept as a bare node
		for (int i = 0; i < body->GetChildCount(); ++i)
		{
			SCOPED_TRACE(writtenBody->GetChild(i)->GetType());
			EXPECT_EQ(body->GetChild(i)->GetType(), writtenBody->GetChild(i)->GetType());
			EXPECT_EQ(body->GetChild(i)->GetName(), writtenBody->GetChild(i)->GetName());
			EXPECT_EQ(Buffer(body->GetChild(i)), Buffer(writtenBody->GetChild(i)));
		}
		// The count takes 4 bytes, and each record 8 plus its name and closing zero: 14 for
		// "a.png", 9 for the empty name and 16 for "tex.dds", 43 in all.
		EXPECT_EQ(Buffer(body->GetChild(1)).size(), 4u + (9 + 5) + 9 + (9 + 7));

		// written again from what was read: the same bytes
		EXPECT_EQ(WriteKelmXFile(root.get()), file);
	}

	TEST(XFileDataObject, TemplatesAreDeclaredInOrder)
	{
		std::ostringstream out;
		XFileExporter exporter(out);
		KelmX::WriteTemplates(out, exporter);
		const std::string file = out.str();
		XFileParser parser(file.data(), file.size());
		std::vector<std::string> names;
		// An empty token marks the end of the file. The token after each "template" is its name.
		for (std::string t = parser.GetNextToken(); !t.empty(); t = parser.GetNextToken())
			if (t == "template")
				names.push_back(parser.GetNextToken());
		ASSERT_EQ(names.size(), KelmX::TemplateCount());
		EXPECT_EQ(names.size(), 21u);
		EXPECT_EQ(names.front(), "Vector");
		EXPECT_EQ(names[1], "KelmXHeader");
		EXPECT_EQ(names.back(), "XDWORDArray");
		// KelmXHeader's GUID bytes
		const std::string guid = Le16(5) + Le32(0x10000000) + std::string("\0\0\0\0\0\0\x12\x34\x56\x78\x90\0", 12);
		// The explicit length of 12 keeps the zero bytes of the GUID; without it the string would
		// end at the first one and be empty.
		EXPECT_NE(file.find(Le16(1) + Le32(11) + "KelmXHeader" + Le16(10) + guid), std::string::npos);
	}

	TEST(XFileDataObject, EdgeShapesOfChunksAndFiles)
	{
		const std::string bin = "xof 0303bin 0032";
		// A name token: its number 1, the length, then the characters without a closing zero.
		const auto name = [](const std::string& s) { return Le16(1) + Le32(static_cast<unsigned>(s.size())) + s; };
		// An integer list token: its number 6, the count, then four bytes per value.
		const auto ints = [](std::vector<unsigned> v) {
			std::string s = Le16(6) + Le32(static_cast<unsigned>(v.size()));
			for (unsigned x : v)
				s += Le32(x);
			return s;
		};

		{
			SCOPED_TRACE("empty array; body ends with the data");
			// A single closing token ends the array, so the body is still open when the data runs
			// out. The array's count of 0 comes back as four zero bytes.
			const std::string file = bin + name("KelmXBody") + Le16(10) + name("XDWORDArray") + name("XGlobalSequences") +
				Le16(10) + ints({0}) + Le16(11);
			XFileParser parser(file.data(), file.size());
			ref_ptr<XFileDataObject> root = parser.CreateEnumObject();
			ASSERT_EQ(root->GetChildCount(), 1);
			ASSERT_EQ(root->GetChild(0)->GetChildCount(), 1);
			EXPECT_EQ(Buffer(root->GetChild(0)->GetChild(0)), std::vector<uint8_t>(4, 0));
		}
		{
			SCOPED_TRACE("a plain mesh before the body");
			// Three positions follow as a list of nine zero floats, 36 bytes. In the next list 1
			// is the number of faces, 3 the corners of that face and 0, 1, 2 its indices.
			const std::string file = bin + name("Mesh") + Le16(10) + ints({3}) + Le16(7) + Le32(9) + std::string(36, '\0') +
				ints({1, 3, 0, 1, 2}) + Le16(11) + name("KelmXBody") + Le16(10) + Le16(11);
			XFileParser parser(file.data(), file.size());
			ref_ptr<XFileDataObject> root = parser.CreateEnumObject();
			// Neither the mesh nor the empty body shows up as a child; the mesh is found in the
			// imported scene instead.
			EXPECT_EQ(root->GetChildCount(), 0);
			std::unique_ptr<XFile::Scene> scene(parser.GetImportedData(true));
			ASSERT_TRUE(scene);
			ASSERT_EQ(scene->globalMeshes.size(), 1u);
			EXPECT_EQ(scene->globalMeshes[0]->faces.size(), 1u);
			// The id is read as exactly four characters, so the check does not need a closing
			// zero.
			EXPECT_EQ(std::string(scene->header.id, 4), "kelm");
		}
		{
			SCOPED_TRACE("a typed node without values");
			std::ostringstream out;
			XFileExporter exporter(out);
			// No values means no empty list between the braces either.
			MakeKelmXNode("XLights", "", {})->Write(out, exporter);
			EXPECT_EQ(out.str(), bin + name("XLights") + Le16(10) + Le16(11));
		}
		// The first word is blob / 4 + 1: 10 bytes give 3, 12 give 4 and 0 gives 1. A whole
		// multiple of four thus still gets an extra word.
		for (size_t blob : {size_t(10), size_t(12), size_t(0)})
		{
			const std::vector<uint8_t> bytes(blob, 1);
			EXPECT_EQ(KelmX::PackRawData(bytes.data(), bytes.size())[0], blob / 4 + 1);
		}
	}
}
