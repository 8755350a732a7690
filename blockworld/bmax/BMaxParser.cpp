/*
 * Turns the text of a block model, zipped or not, into a set of blocks, a bone chain and the
 * rectangles of its faces. Load takes the XML apart; the block list goes through a fast reader for
 * plain numbers or through the script table reader, and both end in MakeBlockNode. CalculateAABB
 * then shifts the blocks to start at zero and indexes them in m_nodes and, for a small enough box,
 * in the dense m_grid as well. Bones, weights and faces follow in that order. Referenced files get
 * child parsers linked to their parent, and that chain serves to limit recursion and the number of
 * files read.
 */
#include "blockworld/bmax/BMaxParser.h"

#include "assets/model/KelmXStaticBase.h"
#include "blockworld/bmax/BMaxAnimGenerator.h"
#include "blockworld/core/BlockCommon.h"
#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "blockworld/core/BlockWorldLayer.h"
#include "character/KelmXModel.h"
#include "character/animation/Bone.h"
#include "io/KelmFile.h"
#include "io/XmlTextGuard.h"
#include "io/archive/ZipArchive.h"
#include "math/Math.h"
#include "math/NumberCast.h"
#include "math/Quaternion.h"
#include "qel/runtime/QELHelper.h"
#include "scene/graph/ObjectEvents.h"
#include "util/Logger.h"

#include <tinyxml.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>
#include <unordered_map>

using QEL::QELObjectProxy;

namespace KelmEngine
{
	namespace
	{
		CBlockWorld* g_clientWorldOverride = nullptr;

		// A missing or non-numeric value reads as 0, which matches the zeros ReadPlainBlockList
		// leaves for missing numbers.
		double NumberAt(const QELObjectProxy& table, int key)
		{
			QELObjectProxy v = table.GetField(key);
			return v.GetType() == QEL::QELObjectType_Number ? (double)v : 0.0;
		}

		// The default also replaces a value of the wrong type, so a string in a numeric field does
		// not fail the entry.
		float NumberField(const QELObjectProxy& table, const char* key, float defaultValue)
		{
			QELObjectProxy v = table.GetField(key);
			return v.GetType() == QEL::QELObjectType_Number ? (float)(double)v : defaultValue;
		}

		/** The path with "." and ".." segments and repeated separators folded away. */
		std::string NormalisePath(const std::string& path)
		{
			std::vector<std::string> parts;
			std::string part;
			auto flush = [&]() {
				if (part == "..")
				{
					// A ".." with nothing left to fold is kept, so "a/../../b" becomes "../b": the
					// first ".." removes "a" and the second stays.
					if (!parts.empty() && parts.back() != "..")
						parts.pop_back();
					else
						parts.push_back(part);
				}
				else if (!part.empty() && part != ".")
					parts.push_back(part);
				part.clear();
			};
			for (char c : path)
			{
				if (c == '/' || c == '\\')
					flush();
				else
					part.push_back(c);
			}
			flush();
			// Splitting drops the leading separator, so it is put back here; a leading backslash
			// also comes out as "/".
			std::string out = (!path.empty() && (path[0] == '/' || path[0] == '\\')) ? "/" : "";
			for (size_t i = 0; i < parts.size(); ++i)
				out += (i ? "/" : "") + parts[i];
			return out;
		}

		std::string WorldDirectory() { return CWorldInfo::GetSingleton().GetWorldDirectory(); }

		bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

		/** Reads the form block lists are written in, "{{x,y,z,id,data},...}" with whole numbers
		* of at most nine digits, without building script tables: the numbers of each entry, 0 for
		* a missing one. Any other text (names, strings, nested tables, comments, other number
		* forms) gives false, and the general table reader takes it, so both read the same. */
		bool ReadPlainBlockList(const char* text, size_t length, std::vector<PlainBlockEntry>& out)
		{
			const char* p = text;
			const char* const end = text + length;
			// written lists hold few blanks: the test of the first character stays inline
			auto skipMoreBlank = [&]() {
				while (p < end && IsBlank(*p))
					++p;
			};
			auto skipBlank = [&]() {
				if (p < end && IsBlank(*p))
					skipMoreBlank();
			};
			skipBlank();
			if (p == end || *p != '{')
				return false;
			++p;
			// an entry takes at least twelve characters when it holds five numbers
			out.reserve(out.size() + length / 12 + 1);
			for (;;)
			{
				skipBlank();
				if (p == end)
					return false;
				if (*p == '}')
				{
					++p;
					break;
				}
				if (*p != '{')
					return false;
				++p;
				PlainBlockEntry numbers = {0, 0, 0, 0, 0};
				size_t count = 0;
				for (;;)
				{
					skipBlank();
					if (p == end)
						return false;
					if (*p == '}')
					{
						++p;
						break;
					}
					const bool negative = *p == '-';
					if (negative)
						++p;
					// at most ten digits are taken; more than nine refuse the text below
					const char* const first = p;
					// The cap keeps value far from overflowing on a long run of digits. With
					// "12345678901" the loop stops after ten digits, and the check on digits then
					// refuses the list.
					const char* const limit = end - p > 10 ? p + 10 : end;
					int64_t value = 0;
					while (p < limit && (unsigned char)(*p - '0') < 10)
					{
						value = value * 10 + (*p - '0');
						++p;
					}
					const ptrdiff_t digits = p - first;
					// Rejects an empty number such as "{,}" or a lone "-", and any character that
					// cannot follow a whole number, such as the point in "1.5" or the "x" in
					// "0x10".
					if (digits == 0 || digits > 9 || p == end || !(*p == ',' || *p == '}' || IsBlank(*p)))
						return false;
					// Numbers after the fifth are checked for form but dropped, just as the table
					// path ignores a sixth value that is not a table.
					if (count < numbers.size())
						numbers[count] = (int32_t)(negative ? -value : value);
					++count;
					skipBlank();
					// A comma before the closing brace is accepted, so "{1,2,}" reads like
					// "{1,2}".
					if (p < end && *p == ',')
						++p;
					else if (p == end || *p != '}')
						return false;
				}
				// Entries collected before a later refusal remain in the output, so a caller that
				// gets false must ignore or clear them.
				out.push_back(numbers);
				skipBlank();
				if (p < end && *p == ',')
					++p;
				else if (p == end || *p != '}')
					return false;
			}
			skipBlank();
			// One semicolon may end the list; after it, anything but blanks refuses the text.
			if (p < end && *p == ';')
				++p;
			skipBlank();
			return p == end;
		}

		/** What stands for a plain block list in the document TinyXML parses. */
		constexpr std::string_view kPlainListStandIn = "kelm:plain-block-list";

		/** Finds a block list in the plain written form as the whole text of the first
		* "<ke:blocks>" element, reads its numbers and gives the document with a short stand-in
		* in the list's place; false (nothing read) for any other text. TinyXML copies a text
		* byte by byte, while the shape of the document, all it is still needed for, is the same
		* with the stand-in: the caller checks that the stand-in is the element's text. */
		bool SplitPlainBlockList(std::string_view text, std::string& document, std::vector<PlainBlockEntry>& numbers)
		{
			constexpr std::string_view open = "<ke:blocks>", close = "</ke:blocks>";
			// The tag is matched literally. An element written with attributes is not found here
			// and takes the whole-document path.
			const size_t start = text.find(open);
			if (start == std::string_view::npos)
				return false;
			const size_t listStart = start + open.size();
			// The first "<" after the list must begin the closing tag, so a list holding a child
			// element, a comment or a CDATA section is refused.
			const size_t listEnd = text.find('<', listStart);
			if (listEnd == std::string_view::npos || text.compare(listEnd, close.size(), close) != 0)
				return false;
			if (text.find(kPlainListStandIn) != std::string_view::npos)
				return false;
			if (!ReadPlainBlockList(text.data() + listStart, listEnd - listStart, numbers))
			{
				numbers.clear();
				return false;
			}
			document.reserve(text.size() - (listEnd - listStart) + kPlainListStandIn.size());
			document.append(text.data(), listStart);
			document.append(kPlainListStandIn);
			document.append(text.data() + listEnd, text.size() - listEnd);
			return true;
		}

		std::string LowerExtension(const std::string& name)
		{
			std::string ext = CKelmFile::GetFileExtension(name);
			std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return (char)std::tolower(c); });
			return ext;
		}
	}

	// The parent link is what the depth, recursion and file count checks walk along. A parser
	// without a file name keeps an empty resolved name, which the recursion check skips.
	BMaxParser::BMaxParser(const char* fileName, BMaxParser* parent) : m_pParent(parent), m_filename(fileName ? fileName : "")
	{
		m_nodes.max_load_factor(1.0f);
		if (!m_filename.empty())
			m_resolvedName = NormalisePath(WorldDirectory() + m_filename);
	}

	BMaxParser::~BMaxParser()
	{
		// The grid holds plain pointers to nodes that m_nodes owns, so it is emptied before them.
		m_grid.clear();
		m_rectangles.clear();
		m_nodes.clear();
		m_bones.clear();
		m_refModels.clear();
		m_pAnimGenerator.reset();
		m_blockModels.clear();
	}

	CBlockWorld* BMaxParser::GetClientWorld()
	{
		return g_clientWorldOverride ? g_clientWorldOverride : GetStandInBlockWorld();
	}

	void BMaxParser::SetClientWorld(CBlockWorld* world) { g_clientWorldOverride = world; }

	// Ids are cut to 16 bits on both paths, so 65537 looks up template 1. Within a
	// TemplateLookupScope the answers come from a small cache instead of the world.
	BlockTemplate* BMaxParser::GetTemplate(int id)
	{
		if (!m_templateCacheOn)
		{
			CBlockWorld* world = GetClientWorld();
			return world ? world->GetBlockTemplate((uint16_t)id) : nullptr;
		}
		const uint16_t key = (uint16_t)id;
		// Each id has a single slot, chosen by remainder, and ids that share a slot evict one
		// another. A null answer is stored too, so an unknown id is not looked up again while it
		// holds its slot.
		TemplateCacheEntry& entry = m_templateCache[key % kTemplateCacheSize];
		if (entry.id != (int32_t)key)
		{
			entry.id = key;
			entry.blockTemplate = m_templateCacheWorld ? m_templateCacheWorld->GetBlockTemplate(key) : nullptr;
		}
		return entry.blockTemplate;
	}

	// Only the outermost scope on a parser switches the cache on and off. A nested scope does
	// nothing, so its end cannot drop the cache while the outer one still needs it.
	BMaxParser::TemplateLookupScope::TemplateLookupScope(BMaxParser& parser) : m_parser(parser), m_outer(!parser.m_templateCacheOn)
	{
		if (!m_outer)
			return;
		// Entries from an earlier scope may point to templates of another world, so they are reset
		// before the cache is used.
		for (TemplateCacheEntry& entry : m_parser.m_templateCache)
			entry = TemplateCacheEntry();
		m_parser.m_templateCacheWorld = GetClientWorld();
		m_parser.m_templateCacheOn = true;
	}

	BMaxParser::TemplateLookupScope::~TemplateLookupScope()
	{
		if (m_outer)
		{
			m_parser.m_templateCacheOn = false;
			m_parser.m_templateCacheWorld = nullptr;
		}
	}

	BMaxParser* BMaxParser::Root()
	{
		BMaxParser* p = this;
		while (p->m_pParent)
			p = p->m_pParent;
		return p;
	}

	// A parser without a parent has depth 0, and one for a file it references has depth 1.
	int BMaxParser::Depth() const
	{
		int depth = 0;
		for (const BMaxParser* p = m_pParent; p; p = p->m_pParent)
			++depth;
		return depth;
	}

	// The count is kept at the root alone, so any parser in the tree reports the total of the
	// whole tree.
	int BMaxParser::GetReferencedFileReads() const
	{
		const BMaxParser* p = this;
		while (p->m_pParent)
			p = p->m_pParent;
		return p->m_referencedFileReads;
	}

	// ---- loading ----------------------------------------------------------------

	void BMaxParser::Load(const char* data, int size)
	{
		// CalculateAABB computes the automatic scale at level 0 only, so the level is reset before
		// the blocks are read.
		m_nLodLevel = 0;
		if (!data || size <= 0)
			return;
		// Covers the whole load, so the many blocks that share a template id do not each query the
		// world.
		TemplateLookupScope templates(*this);
		std::string unzipped;
		const char* text = data;
		size_t length = (size_t)size;
		// If unpacking fails, the raw bytes are parsed as text, and without the expected root
		// element the load ends with nothing read.
		if (IsZipData(data, (size_t)(unsigned int)size) && GetFirstFileData(data, (size_t)size, unzipped))
		{
			text = unzipped.data();
			length = unzipped.size();
		}
		// The text ends at its first zero byte.
		length = strnlen(text, length);
		// A plain block list is read apart from the document: it reads the same as the
		// element's text would (whitespace alone differs), so only the rest goes to TinyXML.
		TiXmlDocument standInDoc, wholeDoc;
		std::string document;
		std::vector<PlainBlockEntry> plainList;
		bool plain = SplitPlainBlockList(std::string_view(text, length), document, plainList);
		if (plain)
		{
			ParseXmlText(standInDoc, document.data(), document.size());
			TiXmlElement* r = standInDoc.RootElement();
			TiXmlElement* b = r && std::strcmp(r->Value(), "ke:blocktemplate") == 0 ? r->FirstChildElement("ke:blocks") : nullptr;
			const char* standIn = b ? b->GetText() : nullptr;
			// otherwise the stand-in is not that element's text: the whole document decides
			plain = standIn && kPlainListStandIn == standIn;
		}
		if (!plain)
			ParseXmlText(wholeDoc, text, length);
		TiXmlDocument& doc = plain ? standInDoc : wholeDoc;
		TiXmlElement* root = doc.RootElement();
		if (!root || std::strcmp(root->Value(), "ke:blocktemplate") != 0)
			return;
		m_bBlockTemplate = true;
		// Just these two spellings turn scaling off; "0" or "FALSE" leaves it as it was.
		if (const char* autoScale = root->Attribute("auto_scale"))
		{
			if (std::strcmp(autoScale, "false") == 0 || std::strcmp(autoScale, "False") == 0)
				m_bAutoScale = false;
		}
		TiXmlElement* blocks = root->FirstChildElement("ke:blocks");
		if (!blocks)
			return;
		if (plain)
		{
			// No entry of a plain list carries an extra table, so this path gives the same nodes
			// as the table reader would.
			std::vector<ref_ptr<BMaxNode>> nodes = MakePlainListNodes(plainList, false);
			// the numbers' memory goes back before the cells' index and faces take theirs
			plainList = std::vector<PlainBlockEntry>();
			CalculateAABB(nodes);
		}
		else if (const char* blockText = blocks->GetText())
			ParseBlocks_Internal(blockText, std::strlen(blockText));
		// Runs after CalculateAABB, when the blocks are indexed under their shifted coordinates.
		// The weights need the bones settled here, and the faces are built last.
		ParseBlockFrames();
		CalculateBoneWeights();
		if (m_bMergeCoplanerBlockFace)
			MergeCoplanerBlockFace();
		else
			CreatRectanglesFromBlocks();
	}

	// Keys 1 to 5 hold x, y, z, template id and data. Key 6 matters only when it is a table, with
	// bone parameters or the attributes of a referenced model.
	ref_ptr<BMaxNode> BMaxParser::ParseBlockEntry(QELObjectProxy& entry, bool bareList)
	{
		if (entry.GetType() != QEL::QELObjectType_Table)
			return nullptr;
		const double numbers[5] = {NumberAt(entry, 1), NumberAt(entry, 2), NumberAt(entry, 3), NumberAt(entry, 4), NumberAt(entry, 5)};
		QELObjectProxy extra = entry.GetField(6);
		return MakeBlockNode(numbers, extra.GetType() == QEL::QELObjectType_Table ? &extra : nullptr, bareList);
	}

	// Returns null for an entry that makes no block, and callers leave it out. Bone blocks are
	// also appended to m_bones here, before any node is indexed.
	ref_ptr<BMaxNode> BMaxParser::MakeBlockNode(const double numbers[5], QELObjectProxy* extraTable, bool bareList)
	{
		// Coordinates wrap at 16 bits after the conversion to a whole number: 40000 becomes
		// -25536.
		const int x = (int16_t)BMaxSaturateInt32(numbers[0]);
		const int y = (int16_t)BMaxSaturateInt32(numbers[1]);
		const int z = (int16_t)BMaxSaturateInt32(numbers[2]);
		const uint16_t templateId = (uint16_t)BMaxSaturateInt32(numbers[3]);
		const int32_t data = BMaxSaturateInt32(numbers[4]);
		// An id the world does not know drops the block without a message, as does the id set to
		// be ignored.
		BlockTemplate* t = GetTemplate(templateId);
		if (!t || templateId == m_nIgnoredTemplateId)
			return nullptr;
		const bool extraIsTable = extraTable != nullptr;
		QELObjectProxy extra = extraIsTable ? *extraTable : QELObjectProxy();
		if (templateId == 253)
		{
			// The index passed is the count before the push, so it equals the bone's position in
			// m_bones.
			ref_ptr<BMaxFrameNode> bone(new (m_arena) BMaxFrameNode(this, x, y, z, templateId, data, (int)m_bones.size()));
			m_bones.push_back(bone);
			m_bHasBoneBlock = true;
			if (extraIsTable)
			{
				std::string name;
				GetAnimGenerator()->ParseParameters(extra, bone->GetBoneIndex(), name);
				QELObjectProxy first = extra.GetField(1);
				// A name is applied only when the first extra value is itself a table that starts
				// with a string, even if ParseParameters returned one.
				const bool namedByTable = first.GetType() == QEL::QELObjectType_Table && first.GetField(1).GetType() == QEL::QELObjectType_String;
				if (namedByTable && !name.empty())
				{
					// Repeated names get a number so that they stay apart: three bones named "arm"
					// become "arm", "arm1" and "arm2".
					const int32_t n = GetNameAppearanceCount(name, true);
					bone->GetBone()->SetName(n == 0 ? name : name + std::to_string(n));
					bone->GetBone()->AutoSetBoneInfoFromName();
				}
			}
			return ref_ptr<BMaxNode>(bone.get());
		}
		if (templateId == 254)
		{
			if (!extraIsTable)
				return nullptr;
			QELObjectProxy attr = extra.GetField("attr");
			if (attr.GetType() != QEL::QELObjectType_Table)
				return nullptr;
			QELObjectProxy fileValue = attr.GetField("filename");
			if (fileValue.GetType() != QEL::QELObjectType_String)
				return nullptr;
			const std::string fileName = (const std::string&)fileValue;
			if (fileName.empty())
				return nullptr;
			// Refuses a file that this parser or one of its ancestors is loading, and chains that
			// grow too deep even if the names differ. The referenced model would sit one level
			// below this one, hence the added 1.
			if (IsFileNameRecursiveLoaded(fileName) || Depth() + 1 >= MaxReferenceDepth)
			{
				CLogger::GetSingleton().WriteFormated("warning: bmax models reference the file %s recursively\n", fileName.c_str());
				return nullptr;
			}
			ref_ptr<BMaxBlockModelNode> node(new (m_arena) BMaxBlockModelNode(this, x, y, z, 254, data, fileName));
			Matrix4 m = Matrix4::IDENTITY;
			bool changed = false;
			const float s = NumberField(attr, "scale", 1.f);
			// A scale of 0 counts as no scale, so it cannot collapse the model to a point.
			if (s != 1.f && s != 0.f)
			{
				m = Matrix4::IDENTITY;
				m._11 = s;
				m._22 = s;
				m._33 = s;
				changed = true;
			}
			const float facing = NumberField(attr, "facing", 0.f);
			if (!(facing == 0.f))
			{
				Quaternion q(Radian(facing), Vector3(0, 1, 0));
				Matrix4 r;
				q.ToRotationMatrix(r, Vector3(0, 0, 0));
				m = changed ? m * r : r;
				changed = true;
			}
			const float ox = NumberField(attr, "offsetX", 0.f), oy = NumberField(attr, "offsetY", 0.f), oz = NumberField(attr, "offsetZ", 0.f);
			if (!(ox == 0.f) || !(oy == 0.f) || !(oz == 0.f))
			{
				const float toCells = 0.96000004f;
				// Added to the translation row after scale and rotation, so the offset is neither
				// scaled nor turned: offsetX 0.5 with scale 2 adds 0.48.
				m._41 += ox * toCells;
				m._42 += oy * toCells;
				m._43 += oz * toCells;
				changed = true;
			}
			if (changed)
				node->SetTransform(m);
			return ref_ptr<BMaxNode>(node.get());
		}
		const uint32_t flags = t->GetAttFlag();
		// Tested after the bone and reference ids, so a bare list still gives those their own
		// nodes and skips just the choice by flags below.
		if (bareList)
			return CreateBareListNode(t, x, y, z, templateId, data);
		// Needs bits 0x40 and 0x1 set and 0x4 clear. Flags 0x41 give a non-solid block here, 0x45
		// falls through to the plain block below, and 0x1 alone ends as a model node.
		if ((flags & 0x45) == 0x41)
		{
			ref_ptr<BMaxNode> node(new (m_arena) BMaxNode(this, x, y, z, templateId, data));
			node->setSolid(false);
			return node;
		}
		if (flags & 0x4)
			return ref_ptr<BMaxNode>(new (m_arena) BMaxNode(this, x, y, z, templateId, data));
		// The node gets id 118 in place of the entry's own id; only the position and data carry
		// over.
		return ref_ptr<BMaxNode>(new (m_arena) BMaxBlockModelNode(this, x, y, z, 118, data));
	}

	// The template is not consulted, so the flags make no difference to the node, and the node is
	// not placed in m_arena.
	ref_ptr<BMaxNode> BMaxParser::CreateBareListNode(BlockTemplate*, int x, int y, int z, int templateId, int32_t data)
	{
		return ref_ptr<BMaxNode>(new BMaxNode(this, x, y, z, templateId, data));
	}

	std::vector<ref_ptr<BMaxNode>> BMaxParser::ParseBlockList(const char* text, size_t length, bool bareList)
	{
		std::vector<ref_ptr<BMaxNode>> nodes;
		std::vector<PlainBlockEntry> plain;
		// On a refusal the entries read so far are left unused and the whole text is read again as
		// a table, so no block is made twice.
		if (ReadPlainBlockList(text, length, plain))
			return MakePlainListNodes(plain, bareList);
		// The reader takes an int length, so a longer text is cut to the largest int instead of
		// wrapping to a negative length.
		QELObjectProxy table = QEL::QELHelper::StringToQELTable(text, (int)std::min(length, (size_t)std::numeric_limits<int>::max()));
		if (table.GetType() == QEL::QELObjectType_Table)
		{
			for (auto it = table.index_begin(); it != table.index_end(); ++it)
			{
				ref_ptr<BMaxNode> node = ParseBlockEntry(it->second, bareList);
				if (node)
					nodes.push_back(node);
			}
		}
		return nodes;
	}

	// Whole numbers of this size are exact as doubles, so nothing changes on the way. Without an
	// extra table, a 253 entry gives an unnamed bone and a 254 entry gives no node.
	std::vector<ref_ptr<BMaxNode>> BMaxParser::MakePlainListNodes(const std::vector<PlainBlockEntry>& list, bool bareList)
	{
		std::vector<ref_ptr<BMaxNode>> nodes;
		nodes.reserve(list.size());
		for (const PlainBlockEntry& entry : list)
		{
			const double numbers[5] = {(double)entry[0], (double)entry[1], (double)entry[2], (double)entry[3], (double)entry[4]};
			if (ref_ptr<BMaxNode> node = MakeBlockNode(numbers, nullptr, bareList))
				nodes.push_back(std::move(node));
		}
		return nodes;
	}

	void BMaxParser::ParseBlocks_Internal(const char* text, size_t length)
	{
		std::vector<ref_ptr<BMaxNode>> nodes = ParseBlockList(text, length, false);
		CalculateAABB(nodes);
	}

	void BMaxParser::CalculateAABB(std::vector<ref_ptr<BMaxNode>>& nodes)
	{
		// The maximum starts below the minimum, so a list without blocks has a size of 0 on each
		// axis.
		m_minX = m_minY = m_minZ = 0;
		m_maxX = m_maxY = m_maxZ = -1;
		bool first = true;
		for (const ref_ptr<BMaxNode>& n : nodes)
		{
			if (first)
			{
				m_minX = m_maxX = n->x;
				m_minY = m_maxY = n->y;
				m_minZ = m_maxZ = n->z;
				first = false;
				continue;
			}
			m_minX = std::min(m_minX, n->x);
			m_minY = std::min(m_minY, n->y);
			m_minZ = std::min(m_minZ, n->z);
			m_maxX = std::max(m_maxX, n->x);
			m_maxY = std::max(m_maxY, n->y);
			m_maxZ = std::max(m_maxZ, n->z);
		}
		// The centre is relative to the shifted blocks, at half the width and depth and at the
		// bottom: x from 3 to 6 gives a width of 4 and a centre of 2.
		if (first)
			m_centerPos = Vector3(0, 0, 0);
		else
			m_centerPos = Vector3((float)(m_maxX - m_minX + 1) / 2.f, 0.f, (float)(m_maxZ - m_minZ + 1) / 2.f);
		m_nodes.clear();
		m_nodes.reserve(nodes.size());
		m_grid.clear();
		m_gridSize[0] = m_gridSize[1] = m_gridSize[2] = 0;
		if (!first)
		{
			// A box may span 65536 cells on each axis, and the product would overflow 32 bits.
			const int64_t w = (int64_t)m_maxX - m_minX + 1, h = (int64_t)m_maxY - m_minY + 1, d = (int64_t)m_maxZ - m_minZ + 1;
			// A larger box keeps the grid empty, and lookups then go through the map alone; this
			// keeps a few far-apart blocks from claiming a huge array.
			if (w * h * d <= kMaxGridCells)
			{
				m_gridSize[0] = (int)w;
				m_gridSize[1] = (int)h;
				m_gridSize[2] = (int)d;
				m_grid.assign((size_t)(w * h * d), nullptr);
				for (int i = 0; i < 27; ++i)
				{
					const Int16x3& o = BlockCommon::NeighborOfsTable[i];
					// Turns an offset into a distance within the grid, which is laid out by x,
					// then y, then z. With h 4 and d 5, the offset (1, 0, -1) gives (1 * 4 + 0) *
					// 5 - 1 = 19.
					m_neighbourSteps[i] = ((std::ptrdiff_t)o.x * (std::ptrdiff_t)h + (std::ptrdiff_t)o.y) * (std::ptrdiff_t)d + (std::ptrdiff_t)o.z;
				}
			}
		}
		// Only the nodes move; m_minX to m_maxZ keep the coordinates of the source. The shift must
		// come before InsertNode, because the key and grid position are taken from the node's
		// coordinates.
		for (const ref_ptr<BMaxNode>& n : nodes)
		{
			// Shifted coordinates lie in 0..65535, which the insert and lookup keys read alike.
			n->x -= m_minX;
			n->y -= m_minY;
			n->z -= m_minZ;
			InsertNode(n);
		}
		// Fits the longest side into a power of two of cells. Blocks from 0 to 9 give d = 9, then
		// 10, then n = 16, so the scale is BlockSize / 16, or BlockSize / 8 with a bone block.
		// Other levels keep the scale already set.
		if (m_bAutoScale && m_nLodLevel == 0 && !first)
		{
			const int d = std::max({m_maxX - m_minX, m_maxY - m_minY, m_maxZ - m_minZ});
			const int n = Math::NextPowerOf2(KelmEngine::SaturatingCast<int>((float)d + 1.1f));
			m_fScale = BlockSize / (float)n;
			if (m_bHasBoneBlock)
				m_fScale *= 2.f;
		}
	}

	// Fills entries 1 to 26 and leaves out[0] untouched. An empty cell gives null.
	void BMaxParser::GetNeighbourhood(const BMaxNode* node, BMaxNode* out[27])
	{
		const int x = node->x, y = node->y, z = node->z;
		// The margin matters because a fixed step from a border cell would land in a neighbouring
		// row or outside the array.
		if (!m_grid.empty() && x > 0 && y > 0 && z > 0 && x + 1 < m_gridSize[0] && y + 1 < m_gridSize[1] && z + 1 < m_gridSize[2])
		{
			// inside the dense index with a cell to spare on every side: fixed steps
			BMaxNode* const* at = m_grid.data() + ((size_t)x * (size_t)m_gridSize[1] + (size_t)y) * (size_t)m_gridSize[2] + (size_t)z;
			for (int i = 1; i < 27; ++i)
				out[i] = at[m_neighbourSteps[i]];
			return;
		}
		// Border cells, and models without a grid, look each neighbour up by coordinates.
		for (int i = 1; i < 27; ++i)
		{
			const Int16x3& o = BlockCommon::NeighborOfsTable[i];
			out[i] = GetBMaxNode(x + o.x, y + o.y, z + o.z);
		}
	}

	BMaxNode* BMaxParser::GetBMaxNodeFromMap(int x, int y, int z)
	{
		// Neighbours of a border cell can have a coordinate of -1. Such values are turned away
		// before the key is built, so they cannot be mistaken for another cell.
		if (x < 0 || y < 0 || z < 0 || x > 0xFFFF || y > 0xFFFF || z > 0xFFFF)
			return nullptr;
		auto it = m_nodes.find(BMaxCellKey(x, y, z));
		return it == m_nodes.end() ? nullptr : it->second.get();
	}

	// The first node in a cell wins. A later one is not stored in the map or the grid, so the two
	// agree, and the key is returned either way.
	int64_t BMaxParser::InsertNode(const ref_ptr<BMaxNode>& node)
	{
		const int64_t key = node->GetKey();
		if (m_nodes.emplace(key, node).second && !m_grid.empty())
		{
			const BMaxNode* n = node.get();
			if (n->x >= 0 && n->y >= 0 && n->z >= 0 && n->x < m_gridSize[0] && n->y < m_gridSize[1] && n->z < m_gridSize[2])
				m_grid[((size_t)n->x * (size_t)m_gridSize[1] + (size_t)n->y) * (size_t)m_gridSize[2] + (size_t)n->z] = node.get();
			else
			{
				// a cell outside the box: back to the map alone
				m_grid.clear();
			}
		}
		return key;
	}

	BMaxFrameNode* BMaxParser::GetFrameNode(int x, int y, int z)
	{
		BMaxNode* node = GetBMaxNode(x, y, z);
		return node ? node->ToBoneNode() : nullptr;
	}

	bool BMaxParser::IsFileNameRecursiveLoaded(const std::string& fileName)
	{
		if (fileName.empty())
			return false;
		// Both sides are compared in folded form, so "a/../b.bmax" matches "b.bmax". The walk
		// covers ancestors only: a model may use the same file twice side by side, but not inside
		// itself.
		const std::string resolved = NormalisePath(WorldDirectory() + fileName);
		for (BMaxParser* p = this; p; p = p->m_pParent)
			if (!p->m_resolvedName.empty() && p->m_resolvedName == resolved)
				return true;
		return false;
	}

	// Returns the count before this call, so the first use of a name gives 0. With count false,
	// the tally is left alone.
	int32_t BMaxParser::GetNameAppearanceCount(const std::string& name, bool count)
	{
		auto it = m_nameAppearanceCount.find(name);
		const int32_t n = it == m_nameAppearanceCount.end() ? 0 : it->second;
		if (count)
			m_nameAppearanceCount[name] = n + 1;
		return n;
	}

	BMaxAnimGenerator* BMaxParser::GetAnimGenerator()
	{
		if (!m_pAnimGenerator)
			m_pAnimGenerator = std::make_unique<BMaxAnimGenerator>(this);
		return m_pAnimGenerator.get();
	}

	// The returned pointer belongs to m_refModels and stays valid while that entry lives. Null
	// means an unsupported extension, a failed read or the file limit.
	CKelmXModel* BMaxParser::CreateGetRefModel(const std::string& fileName)
	{
		// Failures are cached as null as well, so a missing file used by many blocks is tried and
		// reported once per parser.
		auto cached = m_refModels.find(fileName);
		if (cached != m_refModels.end())
			return cached->second.get();
		const std::string ext = LowerExtension(fileName);
		if (ext != "x" && ext != "bmax")
			return nullptr;
		std::shared_ptr<CKelmXModel> model;
		BMaxParser* root = Root();
		// The limit is shared by the whole tree through the root. It bounds models that branch
		// widely without repeating a file along a single chain.
		if (root->m_referencedFileReads >= MaxReferencedFiles)
		{
			CLogger::GetSingleton().WriteFormated("warning: bmax models reference the file %s recursively\n", fileName.c_str());
		}
		else
		{
			// Counted before the file is opened, so failed attempts use up the limit too.
			++root->m_referencedFileReads;
			const std::string path = WorldDirectory() + fileName;
			CKelmFile file;
			if (!file.OpenFile(path.c_str(), true) || file.getBuffer() == nullptr)
			{
				CLogger::GetSingleton().WriteFormated(ext == "x" ? "warn: can not find referenced x file %s \n" : "warn: can not find referenced bmax file %s \n",
					fileName.c_str());
			}
			else if (ext == "x")
			{
				try
				{
					CKelmXSerializer serializer;
					serializer.SetFilename(path);
					model = std::dynamic_pointer_cast<CKelmXModel>(serializer.LoadKelmXMesh(file));
				}
				catch (const std::exception&)
				{
					// A broken x file leaves a null model, and the rest of the block model still
					// loads.
					model.reset();
				}
			}
			else
			{
				const uint64_t size = file.getSize();
				// Passing this as the parent lets the child see the ancestors' file names and
				// share the root's count. The child is gone after this block, while the model it
				// produced is owned by the shared pointer.
				BMaxParser child(fileName.c_str(), this);
				child.Load(file.getBuffer(), (int)std::min<uint64_t>(size, (uint64_t)std::numeric_limits<int>::max()));
				model.reset(child.ParseKelmXModel());
			}
		}
		m_refModels[fileName] = model;
		return model.get();
	}

	// ---- bone blocks --------------------------------------------------------------

	int BMaxParser::ComputeMaxBoneLevel() const
	{
		// Without bones the result stays at the smallest int.
		int level = std::numeric_limits<int>::min();
		for (const ref_ptr<BMaxFrameNode>& b : m_bones)
			level = std::max(level, b->GetLevel());
		return level;
	}

	BMaxParser::BoneWalk BMaxParser::GetBoneWalk(BMaxFrameNode* bone)
	{
		// Each block's walk is its parent's plus one step; computed once per block with an
		// explicit stack, so long chains cost linear time and no native stack.
		std::vector<BMaxFrameNode*> chain;
		BoneWalk above;
		// Climbs until it meets a block with a stored walk or one without a parent, noting the
		// blocks whose walk is still to be worked out.
		for (BMaxFrameNode* n = bone; n;)
		{
			auto it = m_boneWalks.find(n);
			if (it != m_boneWalks.end())
			{
				above = it->second;
				break;
			}
			chain.push_back(n);
			BMaxFrameNode* parent = n->GetParent();
			// A chain longer than the number of bones means that the parent links form a loop. The
			// climb then stops and treats the current block as a root, so it cannot run forever.
			if (!parent || chain.size() > m_bones.size())
			{
				above = BoneWalk();
				m_boneWalks[n] = above;
				chain.pop_back();
				break;
			}
			n = parent;
		}
		// Goes back down from the highest block, so the parent's walk is ready in above when a
		// block needs it.
		for (size_t i = chain.size(); i-- > 0;)
		{
			BMaxFrameNode* n = chain[i];
			BMaxFrameNode* parent = n->GetParent();
			BoneWalk w = above;
			w.depth += 1;
			if (parent->GetChildCount() > 1)
			{
				w.branches += 1;
				// The side is fixed at the first fork where parent and child differ in z, and
				// everything below inherits it. A parent at z 5 with a child at z 3 gives 1; the
				// reverse gives -1.
				if (above.side == 0 && parent->z != n->z)
					w.side = parent->z > n->z ? 1 : -1;
			}
			m_boneWalks[n] = w;
			above = w;
		}
		return m_boneWalks[bone];
	}

	// Each pass finishes for all bones before the next begins, because a bone's parent may come
	// later in the list: pivots first, then parents, then names, and animations last.
	void BMaxParser::ParseBlockFrames()
	{
		for (const ref_ptr<BMaxFrameNode>& b : m_bones)
			b->UpdatePivot();
		m_maxBoneLevel = ComputeMaxBoneLevel();
		for (const ref_ptr<BMaxFrameNode>& b : m_bones)
			b->GetParentBone(true);
		// Stored walks depend on the parent links, so they are dropped once the links are set and
		// again after naming, when they are no longer needed.
		m_boneWalks.clear();
		for (const ref_ptr<BMaxFrameNode>& b : m_bones)
			b->AutoSetBoneName();
		m_boneWalks.clear();
		// Runs for a model without bones too, creating the generator if no bone block has done so.
		GetAnimGenerator()->FillAnimations();
	}
}
