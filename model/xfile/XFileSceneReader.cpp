/*
 * Builds an XFile::Scene from the token stream by recursive descent. ParseFile creates the scene
 * and hands each top-level keyword to ParseTopLevelObject, which picks the reader; frames then
 * read their own child frames and meshes, and meshes their normals, coordinates, colors and
 * materials. An object reader is entered after its keyword has been consumed and returns just past
 * its closing brace, so the next token belongs to the enclosing object. Objects of unknown type
 * are skipped by matching braces. Vertex and face counts are checked against the remaining data
 * before arrays are sized.
 */
#include "model/xfile/XFileParser.h"

#include "math/MatrixFunctions.h"
#include "model/xfile/XFileScene.h"

namespace KelmEngine
{
	namespace
	{
		/** Faces index positions with 16 bits. */
		constexpr uint32_t kMaxXMeshPositions = 65536;
	}

	// Takes both "Mesh {" and "Mesh body {". *pName is written only in the second form, so the
	// caller must preset it.
	void XFileParser::readHeadOfDataObject(std::string* pName)
	{
		std::string token = GetNextToken();
		if (token != "{")
		{
			if (pName)
				*pName = token;
			if (GetNextToken() != "{")
				ThrowException("Opening brace expected.");
		}
	}

	void XFileParser::ParseUnknownDataObject()
	{
		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				ThrowException("Unexpected end of file while parsing unknown segment.");
			if (token == "{")
				break;
		}
		SkipRestOfDataObject();
	}

	void XFileParser::SkipRestOfDataObject()
	{
		for (unsigned depth = 1; depth > 0;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				ThrowException("Unexpected end of file while parsing unknown segment.");
			if (token == "{")
				++depth;
			else if (token == "}")
				--depth;
		}
	}

	// Stops at the first closing brace without counting opening ones, so it suits bodies that have
	// no nested object left. Running out of data ends it quietly.
	void XFileParser::ReadToEndOfDataObject()
	{
		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty() || token == "}")
				return;
		}
	}

	void XFileParser::ParseDataObjectTemplate()
	{
		std::string name;
		readHeadOfDataObject(&name);
		GetNextToken(); // the GUID
		ReadToEndOfDataObject();
	}

	void XFileParser::ParseDataObjectFrame(XFile::Node* pParent, int depth)
	{
		// Bounds the recursion, and with it the stack a file can use; depths 0 to 127 are
		// accepted.
		if (depth >= kMaxNestingDepth)
			ThrowException("Frames nested too deeply");
		std::string name;
		readHeadOfDataObject(&name);

		XFile::Node* node = nullptr;
		if (pParent)
		{
			pParent->children.push_back(std::make_unique<XFile::Node>(name, pParent));
			// The raw pointer stays valid while more children are added, since the vector moves
			// the owning pointers and not the nodes.
			node = pParent->children.back().get();
		}
		else
		{
			if (!m_scene)
				m_scene = std::make_unique<XFile::Scene>();
			std::unique_ptr<XFile::Node>& root = m_scene->rootNode;
			if (!root)
			{
				root = std::make_unique<XFile::Node>(name, nullptr);
				node = root.get();
			}
			else
			{
				// A scene has one root, so the second top-level frame moves the first below a
				// dummy. Frames A, B and C give $dummy_root with those three children; C finds the
				// dummy in place and is just appended.
				if (root->name != "$dummy_root")
				{
					auto dummy = std::make_unique<XFile::Node>("$dummy_root", nullptr);
					root->parent = dummy.get();
					dummy->children.push_back(std::move(root));
					root = std::move(dummy);
				}
				root->children.push_back(std::make_unique<XFile::Node>(name, root.get()));
				node = root->children.back().get();
			}
		}

		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				ThrowException("Unexpected end of file reached while parsing frame");
			if (token == "}")
				break;
			if (token == "Frame")
				ParseDataObjectFrame(node, depth + 1);
			else if (token == "FrameTransformMatrix")
				ParseDataObjectTransformationMatrix(node->transform);
			else if (token == "Mesh")
			{
				node->meshes.push_back(std::make_unique<XFile::Mesh>());
				ParseDataObjectMesh(*node->meshes.back());
			}
			else
				ParseUnknownDataObject();
		}
	}

	void XFileParser::ParseDataObjectTransformationMatrix(Matrix4& matrix)
	{
		readHeadOfDataObject();
		// Transposes while reading: the value at k = 1 goes to m[1][0], and those at k = 12, 13
		// and 14 to m[0][3], m[1][3] and m[2][3].
		for (int k = 0; k < 16; ++k)
			matrix.m[k % 4][k / 4] = ReadFloat();
		CheckForSemicolon();
		CheckForClosingBrace();
	}

	void XFileParser::ParseDataObjectMesh(XFile::Mesh& mesh)
	{
		std::string name;
		readHeadOfDataObject(&name);

		const uint32_t numPositions = ReadInt();
		if (numPositions > kMaxXMeshPositions)
			ThrowException("Too many vertices for 16-bit face indices");
		CheckCountFits(numPositions, 3, "Vertex");
		mesh.positions.resize(numPositions);
		for (Vector3& p : mesh.positions)
		{
			p.x = ReadFloat();
			p.y = ReadFloat();
			p.z = ReadFloat();
			TestForSeparator();
		}

		const uint32_t numFaces = ReadInt();
		CheckCountFits(numFaces, 4, "Face");
		mesh.faces.resize(numFaces);
		// A text face such as "3;0,1,2;," is four ReadInt calls, each with its separator, and a
		// last comma for TestForSeparator.
		for (XFile::Face& face : mesh.faces)
		{
			if (ReadInt() != 3)
				ThrowException("Invalid index count for face");
			for (uint16_t& index : face.indices)
			{
				const uint32_t value = ReadInt();
				// Keeps each stored index inside positions, and with at most 65536 positions the
				// 16-bit cast loses nothing.
				if (value >= numPositions)
					ThrowException("Face index out of range");
				index = static_cast<uint16_t>(value);
			}
			TestForSeparator();
		}

		// The parts may come in any order but only after positions and faces, because several of
		// their readers compare counts with those arrays.
		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				ThrowException("Unexpected end of file while parsing mesh structure");
			if (token == "}")
				break;
			if (token == "MeshNormals")
				ParseDataObjectMeshNormals(mesh);
			else if (token == "MeshTextureCoords")
				ParseDataObjectMeshTextureCoords(mesh);
			else if (token == "MeshVertexColors")
				ParseDataObjectMeshVertexColors(mesh);
			else if (token == "MeshMaterialList")
				ParseDataObjectMeshMaterialList(mesh);
			else
				ParseUnknownDataObject();
		}
	}

	// Only the normals are kept. Their face list is passed over by ReadToEndOfDataObject, so
	// normalFaces stays empty.
	void XFileParser::ParseDataObjectMeshNormals(XFile::Mesh& mesh)
	{
		readHeadOfDataObject();
		const uint32_t numNormals = ReadInt();
		CheckCountFits(numNormals, 3, "Normal");
		mesh.normals.resize(numNormals);
		for (Vector3& n : mesh.normals)
		{
			n.x = ReadFloat();
			n.y = ReadFloat();
			n.z = ReadFloat();
			TestForSeparator();
		}
		ReadToEndOfDataObject();
	}

	void XFileParser::ParseDataObjectMeshTextureCoords(XFile::Mesh& mesh)
	{
		readHeadOfDataObject();
		if (mesh.textureCoordSetCount >= 2)
			ThrowException("Too many sets of texture coordinates");
		std::vector<Vector2>& coords = mesh.textureCoords[mesh.textureCoordSetCount++];
		const uint32_t numCoords = ReadInt();
		if (numCoords != mesh.positions.size())
			ThrowException("Texture coord count does not match vertex count");
		CheckCountFits(numCoords, 2, "Texture coord");
		coords.resize(numCoords);
		for (Vector2& uv : coords)
		{
			uv.x = ReadFloat();
			uv.y = ReadFloat();
			TestForSeparator();
		}
		CheckForClosingBrace();
	}

	void XFileParser::ParseDataObjectMeshVertexColors(XFile::Mesh& mesh)
	{
		readHeadOfDataObject();
		if (mesh.colorSetCount >= 2)
			ThrowException("Too many colorsets");
		std::vector<LinearColor>& colors = mesh.colors[mesh.colorSetCount++];
		const uint32_t numColors = ReadInt();
		if (numColors != mesh.positions.size())
			ThrowException("Vertex color count does not match vertex count");
		CheckCountFits(numColors, 5, "Vertex color");
		// Entries name their vertex, so some may be left out or repeated: a vertex without one
		// stays opaque black, and the last of several wins.
		colors.assign(numColors, LinearColor(0.f, 0.f, 0.f, 1.f));
		for (uint32_t i = 0; i < numColors; ++i)
		{
			const uint32_t index = ReadInt();
			if (index >= mesh.positions.size())
				ThrowException("Vertex color index out of bounds");
			LinearColor& c = colors[index];
			c.r = ReadFloat();
			c.g = ReadFloat();
			c.b = ReadFloat();
			c.a = ReadFloat();
			TestForSeparator();
			// A text entry may end in two separators after the one of its last float, as in
			// "0;1.0;1.0;1.0;1.0;;,".
			if (!IsBinary())
				TestForSeparator();
		}
		CheckForClosingBrace();
	}

	void XFileParser::ParseDataObjectMeshMaterialList(XFile::Mesh& mesh)
	{
		readHeadOfDataObject();
		ReadInt(); // the material count, not needed
		const uint32_t numIndices = ReadInt();
		if (numIndices != mesh.faces.size() && numIndices != 1)
			ThrowException("Per-Face material index count does not match face count.");
		mesh.faceMaterials.reserve(mesh.faces.size());
		for (uint32_t i = 0; i < numIndices; ++i)
			mesh.faceMaterials.push_back(ReadInt());
		// text index lists may end with two semicolons
		if (!m_isBinary && m_pos < m_end && *m_pos == ';')
			++m_pos;
		// A single index stands for the whole mesh: with 12 faces it is repeated until there are
		// 12. The loop cannot call front() on an empty list, since an index count of 0 is accepted
		// only for 0 faces.
		while (mesh.faceMaterials.size() < mesh.faces.size())
			mesh.faceMaterials.push_back(mesh.faceMaterials.front());

		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				ThrowException("Unexpected end of file while parsing mesh material list.");
			if (token == "}")
				break;
			if (token == "{")
			{
				XFile::Material reference;
				reference.name = GetNextToken();
				reference.isReference = true;
				mesh.materials.push_back(std::move(reference));
				CheckForClosingBrace();
			}
			else if (token == "Material")
			{
				mesh.materials.emplace_back();
				ParseDataObjectMaterial(mesh.materials.back());
			}
			else if (token != ";")
				ParseUnknownDataObject();
		}
	}

	void XFileParser::ParseDataObjectMaterial(XFile::Material& material)
	{
		std::string name;
		readHeadOfDataObject(&name);
		if (name.empty())
			name = "material" + std::to_string(GetLineNumber());
		material.name = name;
		material.isReference = false;

		material.diffuse = ReadRGBA();
		material.specularExponent = ReadFloat();
		material.specular = ReadRGB();
		material.emissive = ReadRGB();

		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				ThrowException("Unexpected end of file while parsing mesh material");
			if (token == "}")
				break;
			if (token == "TextureFilename" || token == "TextureFileName" || token == "NormalmapFilename" || token == "NormalmapFileName")
			{
				XFile::MaterialTexture texture;
				ParseDataObjectTextureFilename(texture.fileName);
				texture.isNormalMap = token[0] == 'N';
				material.textures.push_back(std::move(texture));
			}
			else
				ParseUnknownDataObject();
		}
	}

	// GetNextTokenAsString appends in text files, so fileName should be empty on entry. Each run
	// of backslashes is folded to one: tex\\wall.dds becomes tex\wall.dds; forward slashes stay.
	void XFileParser::ParseDataObjectTextureFilename(std::string& fileName)
	{
		readHeadOfDataObject();
		GetNextTokenAsString(fileName);
		CheckForClosingBrace();
		// one pass that leaves a single backslash of every run
		std::string folded;
		folded.reserve(fileName.size());
		for (char c : fileName)
			if (c != '\\' || folded.empty() || folded.back() != '\\')
				folded.push_back(c);
		fileName.swap(folded);
	}

	void XFileParser::ParseDataObjectKelmXHeader(KelmXHeaderDef& header)
	{
		std::string name;
		readHeadOfDataObject(&name);
		ReadCharArray(header.id, 4);
		ReadCharArray(reinterpret_cast<char*>(header.version), 4);
		header.type = ReadInt();
		header.AnimationBitwise = ReadInt();
		header.minExtent = ReadVector3();
		header.maxExtent = ReadVector3();
		ReadToEndOfDataObject();
	}

	void XFileParser::ParseFile()
	{
		if (!m_scene)
			m_scene = std::make_unique<XFile::Scene>();
		for (;;)
		{
			const std::string token = GetNextToken();
			if (token.empty())
				return;
			ParseTopLevelObject(token);
		}
	}

	// Meshes, headers and materials are stored straight through m_scene, so it must exist before
	// this is called; only the frame reader creates it by itself.
	void XFileParser::ParseTopLevelObject(const std::string& token)
	{
		if (token == "template")
			ParseDataObjectTemplate();
		else if (token == "Frame")
			ParseDataObjectFrame(nullptr);
		else if (token == "Mesh")
		{
			// Read into a local first, so that a throw leaves no half-read mesh in the scene.
			auto mesh = std::make_unique<XFile::Mesh>();
			ParseDataObjectMesh(*mesh);
			m_scene->globalMeshes.push_back(std::move(mesh));
		}
		else if (token == "KelmXHeader")
			ParseDataObjectKelmXHeader(m_scene->header);
		else if (token == "Material")
		{
			XFile::Material material;
			ParseDataObjectMaterial(material);
			m_scene->globalMaterials.push_back(std::move(material));
		}
		else if (token != "}")
			ParseUnknownDataObject();
	}

	// Folds a lone unnamed child with meshes into a parent that has none, moving its meshes up and
	// merging both transforms; other nodes are searched recursively. pNode must not be null, which
	// rootNode is when the file has no frame.
	void XFileParser::FilterHierarchy(XFile::Node* pNode)
	{
		if (pNode->children.size() == 1 && pNode->meshes.empty())
		{
			XFile::Node* child = pNode->children[0].get();
			if (child->name.empty() && !child->meshes.empty())
			{
				for (auto& mesh : child->meshes)
					pNode->meshes.push_back(std::move(mesh));
				Matrix4 combined;
				KelmMatrixMultiply(&combined, &pNode->transform, &child->transform);
				pNode->transform = combined;
				pNode->children.clear();
				return;
			}
		}
		for (auto& child : pNode->children)
			FilterHierarchy(child.get());
	}

	// With ownership taken the caller must delete the scene; without it the pointer lives only as
	// long as the parser keeps the scene. The result is null when no scene was created or it was
	// already released.
	XFile::Scene* XFileParser::GetImportedData(bool takeOwnership)
	{
		return takeOwnership ? m_scene.release() : m_scene.get();
	}
}
