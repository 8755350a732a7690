/*
 * Turns KelmX data objects from parser tokens into packed record bytes, and those bytes back into
 * tokens for the exporter. Short layout strings drive both directions, so one string fixes a
 * record's size, its field order and how many numbers it takes in the stream. The parser's
 * enumeration loop reads a template name and hands it to Init, which picks a reader by that name;
 * a body recurses through Init for its children. Variable-length chunks keep their count words at
 * the front of the buffer, where the writers look for them. Write reverses the path: names, brace,
 * own values, children, closing brace.
 */
#include "model/xfile/XFileDataObject.h"

#include "math/Vector3.h"
#include "model/xfile/KelmXFormat.h"
#include "model/xfile/XFileExporter.h"
#include "model/xfile/XFileParser.h"
#include "model/xfile/XFileScene.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace KelmEngine
{
	namespace
	{
		// Record layouts, one letter per stored value in field order:
		// 'i' 32-bit integer, 'w' integer kept in 16 bits, 'f' float,
		// 'v' Vector (three floats), 'b' key track block ("wwiiiiii"),
		// 'c' four characters.
		constexpr const char* kLayoutBlock = "wwiiiiii";

		// Constexpr so that the assertions below can compare each layout with its record size at
		// build time. The default case covers 'i', 'f' and 'c', which take four bytes each. A key
		// track block "wwiiiiii" gives 2 + 2 + 6 × 4 = 28, and an attachment "iivb" gives 4 + 4 +
		// 12 + 28 = 48.
		constexpr size_t KelmXLayoutBytes(const char* layout)
		{
			size_t bytes = 0;
			for (const char* p = layout; *p; ++p)
			{
				switch (*p)
				{
				case 'w': bytes += 2; break;
				case 'v': bytes += 12; break;
				case 'b': bytes += KelmX::BlockSize; break;
				default: bytes += 4; break;
				}
			}
			return bytes;
		}

		struct KelmXChunkLayout
		{
			const char* type;
			const char* layout;
		};

		// Chunks that hold a count followed by that many records.
		constexpr KelmXChunkLayout kKelmXCountedChunks[] = {
			{"XDWORDArray", "i"},
			{"XTransparency", "b"},
			{"XGeosets", "wwwwwwwwwwv"},
			{"XRenderPass", "wwwwifwwwwiii"},
			{"XBones", "iiwwbbbv"},
			{"XTexAnims", "bbb"},
			{"XParticleEmitters", "iifffwwiiiiwwwwwwbbbbbbbbbbfiiifffwwwwwwwwwwffffffffffffffffffffffffb"},
			{"XRibbonEmitters", "iifffiiiibbbbfffwwbb"},
			{"XColors", "bb"},
			{"XCameras", "ifffbfffbfffb"},
			{"XLights", "wwfffbbbbbbb"},
			{"XAnimations", "iiifiiiiivvfww"},
			{"XViews", "iiiiiiiiiii"},
		};

		constexpr const char* kLayoutAttachment = "iivb";

		/** Fixed-size chunks: one record, no count. */
		constexpr KelmXChunkLayout kKelmXFixedChunks[] = {
			{"KelmXHeader", "cciivvi"},
			{"XVertices", "iiii"},
			{"XIndices0", "ii"},
		};

		// the layouts must match the stored record sizes
		static_assert(KelmXLayoutBytes(kLayoutBlock) == KelmX::BlockSize);
		static_assert(KelmXLayoutBytes(kLayoutAttachment) == KelmX::AttachmentSize);
		static_assert(KelmXLayoutBytes(kKelmXFixedChunks[0].layout) == KelmX::HeaderSize);
		// These checks address the table by position, and row 0 is the word array. Inserting or
		// moving a row shifts the indices, so they must be updated together with the table.
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[1].layout) == KelmX::BlockSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[2].layout) == KelmX::GeosetSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[3].layout) == KelmX::RenderPassSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[4].layout) == KelmX::BoneSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[5].layout) == KelmX::TexAnimSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[6].layout) == KelmX::ParticleEmitterSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[7].layout) == KelmX::RibbonEmitterSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[8].layout) == KelmX::ColorSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[9].layout) == KelmX::CameraSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[10].layout) == KelmX::LightSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[11].layout) == KelmX::AnimationSize);
		static_assert(KelmXLayoutBytes(kKelmXCountedChunks[12].layout) == KelmX::ViewSize);

		// The match is exact and case-sensitive. Null means the type is not in this table, which
		// Init and WriteInfo use to move on to the next kind of chunk.
		const char* FindKelmXLayout(const KelmXChunkLayout* table, size_t n, const std::string& type)
		{
			for (size_t i = 0; i < n; ++i)
				if (type == table[i].type)
					return table[i].layout;
			return nullptr;
		}

		// Counts values as they stand in the token stream, not bytes: a 'w' is one number although
		// it is stored in two bytes, and 'c' is four because each character travels as its own
		// integer. An attachment "iivb" gives 1 + 1 + 3 + 8 = 13. The readers pass this to
		// CheckCountFits.
		uint64_t KelmXLayoutNumbers(const char* layout)
		{
			uint64_t n = 0;
			for (const char* p = layout; *p; ++p)
				n += *p == 'v' ? 3 : *p == 'b' ? 8 : *p == 'c' ? 4 : 1;
			return n;
		}

		/** Reads one record's values into `out`; returns the bytes filled. */
		size_t ReadKelmXRecord(XFileParser& parser, const char* layout, uint8_t* out)
		{
			// The caller must have sized the buffer with KelmXLayoutBytes for the same layout,
			// since nothing here checks the space left.
			uint8_t* p = out;
			for (const char* c = layout; *c; ++c)
			{
				switch (*c)
				{
				case 'i':
				{
					const uint32_t v = parser.ReadInt();
					std::memcpy(p, &v, 4);
					p += 4;
					break;
				}
				case 'w':
				{
					// Keeps the low 16 bits of the number, so 65537 is stored as 1.
					const uint16_t v = static_cast<uint16_t>(parser.ReadInt());
					std::memcpy(p, &v, 2);
					p += 2;
					break;
				}
				case 'f':
				{
					const float v = parser.ReadFloat();
					std::memcpy(p, &v, 4);
					p += 4;
					break;
				}
				case 'v':
				{
					// Components are copied one by one, so the stored twelve bytes do not depend
					// on how Vector3 is laid out in memory.
					const Vector3 v = parser.ReadVector3();
					std::memcpy(p, &v.x, 4);
					std::memcpy(p + 4, &v.y, 4);
					std::memcpy(p + 8, &v.z, 4);
					p += 12;
					break;
				}
				// Recurses one level at most, because the block layout holds no 'b' itself. The
				// returned 28 bytes move the cursor past the block.
				case 'b':
					p += ReadKelmXRecord(parser, kLayoutBlock, p);
					break;
				case 'c':
					parser.ReadCharArray(reinterpret_cast<char*>(p), 4);
					p += 4;
					break;
				}
			}
			return static_cast<size_t>(p - out);
		}

		/** Writes one record's values from `in`; returns the bytes consumed. */
		size_t WriteKelmXRecord(std::ostream& out, XFileExporter& exporter, const char* layout, const uint8_t* in)
		{
			const uint8_t* p = in;
			for (const char* c = layout; *c; ++c)
			{
				switch (*c)
				{
				case 'i':
				{
					uint32_t v;
					std::memcpy(&v, p, 4);
					exporter.WriteInt(out, v);
					p += 4;
					break;
				}
				case 'w':
				{
					// A 16-bit field goes out zero-extended, so stored 0xFFFF is written as 65535;
					// reading it back yields the same two bytes.
					uint16_t v;
					std::memcpy(&v, p, 2);
					exporter.WriteShort(out, v);
					p += 2;
					break;
				}
				case 'f':
				case 'v':
				{
					const int n = *c == 'v' ? 3 : 1;
					for (int k = 0; k < n; ++k)
					{
						float v;
						std::memcpy(&v, p, 4);
						exporter.WriteFloat(out, v);
						p += 4;
					}
					break;
				}
				case 'b':
					p += WriteKelmXRecord(out, exporter, kLayoutBlock, p);
					break;
				case 'c':
					exporter.WriteCharArray(out, reinterpret_cast<const char*>(p), 4);
					p += 4;
					break;
				}
			}
			return static_cast<size_t>(p - in);
		}

		// Gives 0 when fewer than four bytes remain at the offset, so an empty buffer counts as no
		// records. The copy through memcpy also allows unaligned offsets, which texture entries
		// produce after names of odd length.
		uint32_t LoadKelmXCount(const std::vector<uint8_t>& data, size_t offset = 0)
		{
			uint32_t v = 0;
			if (data.size() >= offset + 4)
				std::memcpy(&v, data.data() + offset, 4);
			return v;
		}
	}

	XFileDataObject::~XFileDataObject()
	{
		while (!m_children.empty())
			m_children.pop_back();
	}

	// The list takes its own reference to the child, beside any the caller holds. The pointer must
	// not be null, because WriteChildren calls through each entry.
	void XFileDataObject::AddChild(XFileDataObject* pChild)
	{
		m_children.emplace_back(pChild);
	}

	// Hands out the live buffer, not a copy. A later ResizeBuffer may move it and leave the
	// pointer dangling, so finish with the pointer before resizing.
	bool XFileDataObject::Lock(size_t* pSize, void** ppData)
	{
		*pSize = m_data.size();
		*ppData = m_data.data();
		return true;
	}

	// The type token is already consumed, so reading goes on at the optional object name and the
	// brace. Each path that returns gives true; bad input such as too deep nesting leaves through
	// the parser's exception instead.
	bool XFileDataObject::Init(XFileParser& parser, const std::string& type, int depth)
	{
		m_type = type;
		// A closing brace has no head, so nothing more may be consumed for it.
		if (type == "}")
			return true;
		parser.readHeadOfDataObject(&m_name);

		if (type == "KelmXBody")
			return ReadKelmXBody(parser, depth);
		if (const char* layout = FindKelmXLayout(kKelmXFixedChunks, std::size(kKelmXFixedChunks), type))
		{
			// The size comes from the layout and not from the file, so no count check is needed
			// before allocating.
			m_data.assign(KelmXLayoutBytes(layout), 0);
			ReadKelmXRecord(parser, layout, m_data.data());
			parser.ReadToEndOfDataObject();
			return true;
		}
		// Must stay ahead of the counted-table lookup, which also lists this type and would
		// otherwise load its records. The table row still serves the size assertion and the
		// writing of buffers filled in memory.
		if (type == "XViews") // informational only: not kept
		{
			parser.ReadToEndOfDataObject();
			return true;
		}
		if (const char* layout = FindKelmXLayout(kKelmXCountedChunks, std::size(kKelmXCountedChunks), type))
			return ReadRecords(parser, layout);
		if (type == "XAttachments")
			return ReadXAttachments(parser);
		if (type == "XTextures")
			return ReadXTextures(parser);
		// KelmXRefSection and unknown objects: the head is read, skip the rest
		parser.SkipRestOfDataObject();
		return true;
	}

	bool XFileDataObject::ReadKelmXBody(XFileParser& parser, int depth)
	{
		// Each child is read with depth + 1, starting from 0 at the top level. Refusing a body at
		// the limit bounds the recursion, so a file of endlessly nested bodies cannot exhaust the
		// stack.
		if (depth >= XFileParser::kMaxNestingDepth)
			parser.ThrowException("KelmX objects nested too deeply");
		for (;;)
		{
			const std::string token = parser.GetNextToken();
			if (token.empty())
			{
				// The end of the file closes the body even without its brace, and the children
				// read so far are kept.
				if (parser.IsEndOfFile())
					return true;
				CLogger::GetSingleton().WriteFormated("warning: empty object name in KelmX file\n");
				continue;
			}
			if (token == "}")
				return true;
			ref_ptr<XFileDataObject> child(new XFileDataObject());
			child->Init(parser, token, depth + 1);
			m_children.push_back(child);
		}
	}

	bool XFileDataObject::ReadRecords(XFileParser& parser, const char* layout)
	{
		const uint32_t count = parser.ReadInt();
		// Has to come before the allocation, since the count is taken from the file and sets the
		// buffer size. For three XColors records of layout "bb", 3 × 16 numbers are checked, then
		// 4 + 3 × 56 = 172 bytes are reserved.
		parser.CheckCountFits(count, KelmXLayoutNumbers(layout), m_type.c_str());
		const size_t recordBytes = KelmXLayoutBytes(layout);
		m_data.assign(4 + static_cast<size_t>(count) * recordBytes, 0);
		std::memcpy(m_data.data(), &count, 4);
		uint8_t* p = m_data.data() + 4;
		if (std::strcmp(layout, "i") == 0) // a plain word array, as the raw data is
			parser.ReadIntArray(p, count);
		else
			for (uint32_t i = 0; i < count; ++i)
				p += ReadKelmXRecord(parser, layout, p);
		parser.ReadToEndOfDataObject();
		return true;
	}

	// Buffer order is both counts, then the attachment records, then the lookup words;
	// WriteXAttachments relies on it. Two attachments and three lookups take 8 + 2 × 48 + 3 × 4 =
	// 116 bytes.
	bool XFileDataObject::ReadXAttachments(XFileParser& parser)
	{
		const uint32_t numAttachments = parser.ReadInt();
		const uint32_t numLookups = parser.ReadInt();
		parser.CheckCountFits(numAttachments, KelmXLayoutNumbers(kLayoutAttachment), "XAttachments");
		parser.CheckCountFits(numLookups, 1, "XAttachments lookup");
		m_data.assign(8 + static_cast<size_t>(numAttachments) * KelmX::AttachmentSize + static_cast<size_t>(numLookups) * 4, 0);
		std::memcpy(m_data.data(), &numAttachments, 4);
		std::memcpy(m_data.data() + 4, &numLookups, 4);
		uint8_t* p = m_data.data() + 8;
		for (uint32_t i = 0; i < numAttachments; ++i)
			p += ReadKelmXRecord(parser, kLayoutAttachment, p);
		for (uint32_t i = 0; i < numLookups; ++i)
			p += ReadKelmXRecord(parser, "i", p);
		parser.ReadToEndOfDataObject();
		return true;
	}

	bool XFileDataObject::ReadXTextures(XFileParser& parser)
	{
		const uint32_t count = parser.ReadInt();
		// type, flags and at least a name token's worth of bytes
		parser.CheckCountFits(count, 3, "XTextures");
		// Names differ in length, so the total size is unknown here and the buffer grows entry by
		// entry behind the count.
		m_data.assign(4, 0);
		std::memcpy(m_data.data(), &count, 4);
		for (uint32_t i = 0; i < count; ++i)
		{
			// A braced list is evaluated from left to right, so the two reads keep their stream
			// order; as function arguments they would have no such guarantee.
			const uint32_t fields[2] = {parser.ReadInt(), parser.ReadInt()};
			const std::string name = parser.GetNextToken();
			if (name.size() > KelmX::MaxTextureNameLength)
				parser.ThrowException("Texture name longer than 258 bytes");
			const size_t at = m_data.size();
			// The 9 is two 4-byte fields plus a terminator, which the zero fill supplies. With a
			// 5-byte name the first entry runs from offset 4 to 18, and the next one starts there.
			m_data.resize(at + 9 + name.size(), 0);
			std::memcpy(m_data.data() + at, fields, 8);
			std::memcpy(m_data.data() + at + 8, name.data(), name.size());
		}
		parser.ReadToEndOfDataObject();
		return true;
	}

	void XFileDataObject::Write(std::ostream& out, XFileExporter& exporter)
	{
		// This is the container case, as with the root from CreateEnumObject: its children land at
		// the top level of the file with no braces around them.
		if (m_type.empty() && m_name.empty())
		{
			WriteChildren(out, exporter);
			return;
		}
		exporter.WriteName(out, m_type);
		exporter.WriteName(out, m_name);
		exporter.WriteToken(out, XFileToken::TokenOpenBrace);
		WriteInfo(out, exporter);
		WriteChildren(out, exporter);
		exporter.WriteToken(out, XFileToken::TokenCloseBrace);
	}

	void XFileDataObject::WriteChildren(std::ostream& out, XFileExporter& exporter)
	{
		for (const ref_ptr<XFileDataObject>& child : m_children)
			child->Write(out, exporter);
	}

	void XFileDataObject::WriteInfo(std::ostream& out, XFileExporter& exporter)
	{
		if (m_data.empty() || m_type == "KelmXBody")
			return;
		const char* fixed = FindKelmXLayout(kKelmXFixedChunks, std::size(kKelmXFixedChunks), m_type);
		// A buffer shorter than its fixed record matches none of the later branches either, so no
		// values are written for it.
		if (fixed && m_data.size() >= KelmXLayoutBytes(fixed))
			WriteKelmXRecord(out, exporter, fixed, m_data.data());
		else if (m_type == "XDWORDArray")
		{
			// The count is derived from the buffer size, not from the stored count word: 16 bytes
			// are four words, so 3 is written, followed by words 1 to 3.
			const size_t words = m_data.size() / 4;
			if (words > 1)
			{
				exporter.WriteInt(out, static_cast<uint32_t>(words - 1));
				for (size_t i = 1; i < words; ++i)
					exporter.WriteInt(out, LoadKelmXCount(m_data, i * 4));
			}
		}
		else if (m_type == "XTextures")
			WriteXTextures(out, exporter);
		else if (m_type == "XAttachments")
			WriteXAttachments(out, exporter);
		else if (const char* layout = FindKelmXLayout(kKelmXCountedChunks, std::size(kKelmXCountedChunks), m_type))
		{
			// Cameras also take their count from the buffer size: with 124-byte records, 252 bytes
			// give (252 - 4) / 124 = 2. The other chunks use the stored count word.
			const int32_t count = m_type == "XCameras"
				? static_cast<int32_t>(m_data.size() < 4 ? 0 : (m_data.size() - 4) / KelmX::CameraSize)
				: static_cast<int32_t>(LoadKelmXCount(m_data));
			WriteRecords(out, exporter, layout, count);
		}
		// The exporter only queues numbers, so this puts them into the stream before any child
		// object starts.
		exporter.WriteIntAndFloatArray(out);
	}

	void XFileDataObject::WriteRecords(std::ostream& out, XFileExporter& exporter, const char* layout, int32_t count)
	{
		if (count <= 0)
			return;
		// never read past the buffer, whatever its count says
		const size_t recordBytes = KelmXLayoutBytes(layout);
		// The division drops a partial record at the end: 126 bytes of 56-byte records give (126 -
		// 4) / 56 = 2.
		const size_t fits = m_data.size() < 4 ? 0 : (m_data.size() - 4) / recordBytes;
		const size_t n = std::min(static_cast<size_t>(count), fits);
		exporter.WriteInt(out, static_cast<uint32_t>(count));
		const uint8_t* p = m_data.data() + 4;
		for (size_t i = 0; i < n; ++i)
			p += WriteKelmXRecord(out, exporter, layout, p);
	}

	void XFileDataObject::WriteXAttachments(std::ostream& out, XFileExporter& exporter)
	{
		const uint32_t numAttachments = LoadKelmXCount(m_data);
		const uint32_t numLookups = LoadKelmXCount(m_data, 4);
		exporter.WriteInt(out, numAttachments);
		exporter.WriteInt(out, numLookups);
		// Computed in 64 bits, because two 32-bit counts times their record sizes could wrap a
		// 32-bit sum and pass the test below.
		const uint64_t need = 8 + uint64_t(numAttachments) * KelmX::AttachmentSize + uint64_t(numLookups) * 4;
		if (need > m_data.size())
			return;
		const uint8_t* p = m_data.data() + 8;
		for (uint32_t i = 0; i < numAttachments; ++i)
			p += WriteKelmXRecord(out, exporter, kLayoutAttachment, p);
		for (uint32_t i = 0; i < numLookups; ++i)
			p += WriteKelmXRecord(out, exporter, "i", p);
	}

	void XFileDataObject::WriteXTextures(std::ostream& out, XFileExporter& exporter)
	{
		const uint32_t count = LoadKelmXCount(m_data);
		exporter.WriteInt(out, count);
		size_t at = 4;
		// Nine bytes is the smallest entry, one with an empty name. The test also keeps the length
		// limit passed to strnlen at one or more, so a name without a terminator ends at the
		// buffer's end.
		for (uint32_t i = 0; i < count && at + 9 <= m_data.size(); ++i)
		{
			exporter.WriteInt(out, LoadKelmXCount(m_data, at));
			exporter.WriteInt(out, LoadKelmXCount(m_data, at + 4));
			const char* name = reinterpret_cast<const char*>(m_data.data() + at + 8);
			const size_t len = strnlen(name, m_data.size() - at - 8);
			exporter.WriteString(out, std::string(name, len));
			at += 9 + len;
		}
	}

	// Collects the recognised top-level objects, in file order, under an untyped root that is
	// never null. Other objects are skipped.
	ref_ptr<XFileDataObject> XFileParser::CreateEnumObject()
	{
		ref_ptr<XFileDataObject> root(new XFileDataObject());
		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty() && IsEndOfFile())
				break;
			if (token == "KelmXBody" || token == "XDWORDArray" || token == "KelmXHeader" || token == "KelmXRefSection")
			{
				ref_ptr<XFileDataObject> node(new XFileDataObject());
				node->Init(*this, token);
				root->AddChild(node.get());
			}
			else if (token == "Mesh")
			{
				// A plain mesh goes into the parser's scene rather than the tree, replacing any
				// scene held before. It also ends the loop, so whatever follows the mesh is not
				// read, while objects gathered earlier stay in the root.
				m_scene = std::make_unique<XFile::Scene>();
				auto mesh = std::make_unique<XFile::Mesh>();
				ParseDataObjectMesh(*mesh);
				m_scene->globalMeshes.push_back(std::move(mesh));
				break;
			}
			else
				ParseUnknownDataObject();
		}
		return root;
	}
}
