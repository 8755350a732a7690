#pragma once

#include "core/RefCounted.h"
#include "math/Color.h"
#include "math/Matrix4.h"
#include "math/Vector2.h"
#include "math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace KelmEngine
{
	struct KelmXHeaderDef;
	class XFileDataObject;
	namespace XFile
	{
		struct Scene;
		struct Node;
		struct Mesh;
		struct Material;
	}

	/** The failure of the X readers; its text is the reason. */
	class DeadlyImportError : public std::runtime_error
	{
	public:
		explicit DeadlyImportError(const std::string& message) : std::runtime_error(message) {}
	};

	/** Reads an X file (text, binary or MSZIP-compressed) as tokens and values,
	* and its plain objects (frames, meshes, materials) into an XFile::Scene.
	* Uncompressed input is read in place: the buffer must outlive the parser.
	* Every byte of the buffer is data; reads never pass its end (running out
	* gives empty tokens and zero numbers, and the object readers refuse
	* truncated objects). Failures throw DeadlyImportError. */
	class XFileParser
	{
	public:
		/** Nesting depth of frames (and of KelmX bodies) past which a file is refused. */
		static constexpr int kMaxNestingDepth = 128;
		/** Most bytes MSZIP data may inflate to. */
		static constexpr size_t kMaxInflatedBytes = size_t(256) << 20;

		/** Parses the header at once; throws on a bad one. Compressed data may
		* inflate to at most `maxInflatedBytes`. */
		XFileParser(const char* pData, size_t nLength, size_t maxInflatedBytes = kMaxInflatedBytes);
		virtual ~XFileParser();
		XFileParser(const XFileParser&) = delete;
		XFileParser& operator=(const XFileParser&) = delete;

		// token level
		std::string GetNextToken();
		/** Text: appends a quoted string to `out`; binary: `out` = the next token. */
		void GetNextTokenAsString(std::string& out);
		uint32_t ReadInt();
		/** `count` ReadInt values stored as little-endian words at `pOut`; runs of
		* a binary integer list are copied at once. */
		void ReadIntArray(uint8_t* pOut, size_t count);
		float ReadFloat();
		Vector2 ReadVector2();
		Vector3 ReadVector3();
		Vector3 ReadRGB();
		LinearColor ReadRGBA();
		void ReadCharArray(char* pOut, int count);
		/** Raw little-endian reads; past the end they give 0 and stop there. */
		uint16_t ReadBinWord();
		uint32_t ReadBinDWord();
		void CheckForSeparator();
		void CheckForSemicolon();
		void CheckForClosingBrace();
		void TestForSeparator();
		void FindNextNoneWhiteSpace();
		void ReadUntilEndOfLine();
		bool IsEndOfFile() const;
		[[noreturn]] void ThrowException(const std::string& message) const;

		bool IsBinary() const { return m_isBinary; }
		uint32_t GetFloatSize() const { return m_floatSize; }
		int GetMajorVersion() const { return m_majorVersion; }
		int GetMinorVersion() const { return m_minorVersion; }
		uint32_t GetLineNumber() const { return m_lineNumber; }
		/** Bytes between the read position and the end of the data. */
		size_t BytesLeft() const { return static_cast<size_t>(m_end - m_pos); }
		/** Throws unless `count` items of at least `numbersPerItem` numbers
		* each can still lie in the data (checked before anything is sized). */
		void CheckCountFits(uint64_t count, uint64_t numbersPerItem, const char* what) const;

		// object level
		void readHeadOfDataObject(std::string* pName = nullptr);
		void ParseUnknownDataObject();
		/** Skips up to the closing brace that matches an already read "{". */
		void SkipRestOfDataObject();
		void ReadToEndOfDataObject();
		void ParseDataObjectTemplate();
		void ParseDataObjectFrame(XFile::Node* pParent, int depth = 0);
		void ParseDataObjectTransformationMatrix(Matrix4& matrix);
		void ParseDataObjectMesh(XFile::Mesh& mesh);
		void ParseDataObjectMeshNormals(XFile::Mesh& mesh);
		void ParseDataObjectMeshTextureCoords(XFile::Mesh& mesh);
		void ParseDataObjectMeshVertexColors(XFile::Mesh& mesh);
		void ParseDataObjectMeshMaterialList(XFile::Mesh& mesh);
		void ParseDataObjectMaterial(XFile::Material& material);
		void ParseDataObjectTextureFilename(std::string& fileName);
		void ParseDataObjectKelmXHeader(KelmXHeaderDef& header);
		/** Reads every top-level object into the scene, creating it when none exists. */
		void ParseFile();
		void FilterHierarchy(XFile::Node* pNode);
		/** The current scene; with true the caller owns it and the parser forgets it. */
		XFile::Scene* GetImportedData(bool takeOwnership);

		/** Builds the tree of the file's top-level KelmX objects. A plain "Mesh"
		* met first is read into a fresh scene instead, and enumeration stops. */
		ref_ptr<XFileDataObject> CreateEnumObject();

	protected:
		/** Reads the top-level object that `token` starts into the scene. */
		void ParseTopLevelObject(const std::string& token);

		std::unique_ptr<XFile::Scene> m_scene;

	private:
		void ParseHeader(size_t maxInflatedBytes);
		void InflateMSZip(size_t maxInflatedBytes);
		void SkipBytes(uint64_t n);
		/** Moves past the code of a new binary number run when none is open. */
		void NextBinaryNumber(uint16_t listCode);
		float ReadTextFloat();
		uint32_t ReadTextInt();
		bool IsTextSpace(unsigned char c) const;

		int m_majorVersion = 0;
		int m_minorVersion = 0;
		bool m_isBinary = false;
		uint32_t m_floatSize = 0;
		uint32_t m_pendingNumberCount = 0;
		const unsigned char* m_pos = nullptr;
		const unsigned char* m_end = nullptr;
		uint32_t m_lineNumber = 0;
		std::vector<unsigned char> m_inflatedData;
	};
}
