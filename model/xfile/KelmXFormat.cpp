/*
 * Writes a fixed table of template declarations as binary X file tokens, and packs byte blobs into
 * counted 32-bit words. For each table row WriteTemplates emits the name, the GUID and the
 * members, splitting the member text at semicolons and letting WriteKelmXMember take each piece
 * apart. TemplateCount reads the same table, so the two agree. PackRawData is independent of the
 * table; both share no changing state.
 */
#include "model/xfile/KelmXFormat.h"

#include "model/xfile/XFileExporter.h"

#include <cstring>
#include <ostream>

namespace KelmEngine
{
	namespace
	{
		/** One template: its name, its GUID's first group (the other groups
		* follow the engine's pattern) and its members as "TYPE name" or
		* "TYPE name[dim]" entries separated by ';'. */
		struct KelmXTemplateDecl
		{
			const char* name;
			uint32_t guidFirst;
			// The splitting expects one space between type and name, and a dimension's closing
			// bracket as the last character of its entry.
			const char* members;
			// An open template ends in "[...]", which in the X format lets its objects hold
			// children of any type.
			bool open;
		};

		// The member text is a fixed table of our own, not outside input.
		const KelmXTemplateDecl kKelmXTemplates[] = {
			{"Vector", 0x3D82AB5E, "FLOAT x;FLOAT y;FLOAT z", false},
			{"KelmXHeader", 0x10000000, "CHAR id[4];UCHAR version[4];DWORD type;DWORD AnimationBitwise;Vector minExtent;Vector maxExtent;DWORD nReserved", false},
			{"KelmXBody", 0x20000000, "", true},
			{"ModelView", 0x10000007, "DWORD nIndex;DWORD ofsIndex;DWORD nTris;DWORD ofsTris;DWORD nProps;DWORD ofsProps;DWORD nSub;DWORD ofsSub;DWORD nTex;DWORD ofsTex;DWORD lod", false},
			{"XViews", 0x20000005, "DWORD nView;ModelView views[nView]", false},
			{"ModelTextureDef", 0x1000000D, "DWORD type;DWORD flags;STRING name", false},
			{"XTextures", 0x20000002, "DWORD nTextures;ModelTextureDef textures[nTextures]", false},
			{"AnimationBlock", 0x10000003, "WORD type;WORD seq;DWORD nRanges;DWORD ofsRanges;DWORD nTimes;DWORD ofsTimes;DWORD nKeys;DWORD ofsKeys", false},
			{"ModelAttachmentDef", 0x10000014, "DWORD id;DWORD bone;Vector pos;AnimationBlock unk", false},
			{"XAttachments", 0x20000003, "DWORD nAttachments;DWORD nAttachLookup;ModelAttachmentDef attachments[nAttachments];DWORD attLookup[nAttachLookup]", false},
			{"XVertices", 0x20000001, "DWORD nType;DWORD nVertexBytes;DWORD nVertices;DWORD ofsVertices", false},
			{"XIndices0", 0x20000006, "DWORD nIndices;DWORD ofsIndices", false},
			{"ModelGeoset", 0x10000008, "WORD id;WORD d2;WORD vstart;WORD vcount;WORD istart;WORD icount;WORD d3;WORD d4;WORD d5;WORD d6;Vector v", false},
			{"XGeosets", 0x20000007, "DWORD nGeosets;ModelGeoset geosets[nGeosets]", false},
			{"ModelRenderPass", 0x10000015, "WORD indexStart;WORD indexCount;WORD vertexStart;WORD vertexEnd;DWORD tex;FLOAT p;WORD texanim;WORD color;WORD opacity;WORD blendmode;DWORD order;DWORD geoset;DWORD renderstateBitWise", false},
			{"XRenderPass", 0x20000008, "DWORD nPasses;ModelRenderPass passes[nPasses]", false},
			{"ModelBoneDef", 0x10000004, "DWORD animid;DWORD flags;WORD parent;WORD geoid;AnimationBlock translation;AnimationBlock rotation;AnimationBlock scaling;Vector pivot", false},
			{"XBones", 0x20000009, "DWORD nBones;ModelBoneDef bones[nBones]", false},
			{"ModelAnimation", 0x10000002, "DWORD animID;DWORD timeStart;DWORD timeEnd;FLOAT moveSpeed;DWORD loopType;DWORD flags;DWORD d1;DWORD d2;DWORD playSpeed;Vector boxA;Vector boxB;FLOAT rad;WORD s[2]", false},
			{"XAnimations", 0x2000000F, "DWORD nAnimations;ModelAnimation anims[nAnimations]", false},
			{"XDWORDArray", 0x20000010, "DWORD nCount;DWORD dwData[nCount]", false},
		};

		void WriteKelmXGuid(std::ostream& out, XFileExporter& exporter, uint32_t first)
		{
			exporter.WriteToken(out, XFileToken::TokenGuid);
			// This word and the 12 tail bytes below make up the 16 bytes of a GUID.
			exporter.WriteBinDWord(out, first);
			if (first == 0x3D82AB5E) // the standard Vector template
			{
				static const unsigned char kVectorTail[12] = {0xDA, 0x62, 0xCF, 0x11, 0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33};
				out.write(reinterpret_cast<const char*>(kVectorTail), sizeof(kVectorTail));
				return;
			}
			static const unsigned char kEngineTail[12] = {0, 0, 0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x90, 0x00};
			out.write(reinterpret_cast<const char*>(kEngineTail), sizeof(kEngineTail));
		}

		/** A type word of a member: a primitive keyword as its token, any other type as a name. */
		void WriteKelmXMemberType(std::ostream& out, XFileExporter& exporter, const std::string& type)
		{
			// A primitive keyword is finished by this call; only when it reports false is the word
			// written as a name.
			if (!exporter.WriteToken(out, type))
				exporter.WriteName(out, type);
		}

		void WriteKelmXMember(std::ostream& out, XFileExporter& exporter, const std::string& member)
		{
			// "ModelView views[nView]" splits at the space into the type "ModelView" and the name
			// "views[nView]", whose bracket then gives the name "views" and the dimension "nView".
			const size_t space = member.find(' ');
			const std::string type = member.substr(0, space);
			std::string name = member.substr(space + 1);
			const size_t bracket = name.find('[');
			if (bracket == std::string::npos)
			{
				WriteKelmXMemberType(out, exporter, type);
				exporter.WriteName(out, name);
			}
			else
			{
				// The 2 taken off stands for the two brackets: "views[nView]" has 12 characters
				// with the bracket at 5, leaving 5 for "nView". This must come before the resize,
				// which cuts that text away.
				const std::string dim = name.substr(bracket + 1, name.size() - bracket - 2);
				name.resize(bracket);
				// Arrays put this token ahead of their type; plain members have none.
				exporter.WriteToken(out, XFileToken::TokenArray);
				WriteKelmXMemberType(out, exporter, type);
				exporter.WriteName(out, name);
				exporter.WriteToken(out, XFileToken::TokenOpenBracket);
				// A leading digit means a fixed size, as in "id[4]", written as an integer.
				// Anything else names an earlier count member, as in "views[nView]".
				if (dim[0] >= '0' && dim[0] <= '9')
				{
					exporter.WriteToken(out, XFileToken::TokenInteger);
					exporter.WriteBinDWord(out, static_cast<uint32_t>(std::stoul(dim)));
				}
				else
					exporter.WriteName(out, dim);
				exporter.WriteToken(out, XFileToken::TokenCloseBracket);
			}
			// The split removed the semicolon, so every member gets its closing token here.
			exporter.WriteToken(out, XFileToken::TokenSemicolon);
		}
	}

	size_t KelmX::TemplateCount()
	{
		// Taken from the table itself, so a new row is counted without another edit.
		return sizeof(kKelmXTemplates) / sizeof(kKelmXTemplates[0]);
	}

	void KelmX::WriteTemplates(std::ostream& out, XFileExporter& exporter)
	{
		// Rows are written in table order, and a template used as a member type stands above its
		// users: Vector before KelmXHeader, AnimationBlock before ModelBoneDef. New rows should
		// keep to that.
		for (const KelmXTemplateDecl& decl : kKelmXTemplates)
		{
			exporter.WriteToken(out, XFileToken::TokenTemplate);
			exporter.WriteName(out, decl.name);
			exporter.WriteToken(out, XFileToken::TokenOpenBrace);
			WriteKelmXGuid(out, exporter, decl.guidFirst);
			const std::string members = decl.members;
			size_t start = 0;
			while (start < members.size())
			{
				size_t end = members.find(';', start);
				// The last member has no semicolon, so it runs to the end of the text. For "FLOAT
				// x;FLOAT y;FLOAT z" the starts are 0, 8 and 16; then end is 23, start becomes 24
				// and the loop stops.
				if (end == std::string::npos)
					end = members.size();
				WriteKelmXMember(out, exporter, members.substr(start, end - start));
				start = end + 1;
			}
			if (decl.open)
			{
				exporter.WriteToken(out, XFileToken::TokenOpenBracket);
				exporter.WriteToken(out, XFileToken::TokenDot);
				exporter.WriteToken(out, XFileToken::TokenDot);
				exporter.WriteToken(out, XFileToken::TokenDot);
				exporter.WriteToken(out, XFileToken::TokenCloseBracket);
			}
			exporter.WriteToken(out, XFileToken::TokenCloseBrace);
		}
	}

	std::vector<uint32_t> KelmX::PackRawData(const uint8_t* pBlob, size_t nBytes)
	{
		// 5 bytes take 2 words, 8 bytes take 3 with the last one zero, and an empty blob takes 1.
		const size_t words = nBytes / 4 + 1;
		// The extra entry holds the count, and the zero fill supplies the padding behind the
		// copied bytes.
		std::vector<uint32_t> out(words + 1, 0);
		out[0] = static_cast<uint32_t>(words);
		// An empty blob may come with a null pointer, which memcpy must not be given.
		if (nBytes > 0)
			std::memcpy(out.data() + 1, pBlob, nBytes);
		return out;
	}
}
