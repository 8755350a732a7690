/*
 * Reads an XML mesh description into a box, a shader index with parameters, and a list of level
 * files with distances. Both LoadFromFile forms lead to LoadFromBuffer, which parses the text and
 * gives the root element to ReadDocument. Success means that at least one level entry is held, not
 * that parsing went without error. The directory must be set before parsing because bare level
 * names are joined to it; LoadFromFile does this, while a direct caller of LoadFromBuffer gets
 * whatever the member holds.
 */
#include "assets/model/MeshXMLFile.h"

#include "io/KelmFile.h"
#include "io/XmlTextGuard.h"
#include "util/Logger.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <exception>

namespace KelmEngine
{
	namespace
	{
		/** The length of the description: up to size bytes or its first zero byte. */
		size_t MeshXmlLength(const char* text, int size)
		{
			if (text == nullptr)
				return 0;
			// Without a positive size the text must end in a zero byte. With size 10 and a zero at
			// offset 4, the length is 4.
			if (size <= 0)
				return std::strlen(text);
			const void* zero = std::memchr(text, 0, (size_t)size);
			return zero ? (size_t)((const char*)zero - text) : (size_t)size;
		}

		/** Stores the attribute's leading integer (0 without one) when it is present. */
		bool ReadMeshXmlInt(const TiXmlElement* element, const char* name, int& out)
		{
			const char* text = element->Attribute(name);
			// An absent attribute leaves out untouched, so the caller's default survives.
			if (text == nullptr)
				return false;
			out = std::atoi(text);
			return true;
		}

		void LogMeshXmlError(const std::string& directory)
		{
			CLogger::GetSingleton().WriteFormated("error parsing xml file %s**.xml \n", directory.c_str());
		}
	}

	bool CKelmMeshXMLFile::LoadFromFile(const std::string& fileName)
	{
		return LoadFromFile(fileName, CKelmFile::GetParentDirectoryFromPath(fileName, 0));
	}

	bool CKelmMeshXMLFile::LoadFromFile(const std::string& fileName, const std::string& dir)
	{
		CKelmFile file(fileName.c_str());
		// An empty file is turned away here, before the parser could log an error for it.
		if (file.isEof() || file.getBuffer() == nullptr || file.getSize() == 0)
			return false;
		directory = dir;
		return LoadFromBuffer(file.getBuffer(), (int)file.getSize());
	}

	bool CKelmMeshXMLFile::LoadFromBuffer(const char* text, int size)
	{
		// text that is not well-formed counts as having no root element
		TiXmlDocument document;
		if (!ParseXmlText(document, text ? text : "", MeshXmlLength(text, size)) || document.Error() || document.RootElement() == nullptr)
		{
			LogMeshXmlError(directory);
			return !levelEntries.empty();
		}
		try
		{
			ReadDocument(document.RootElement());
		}
		catch (const std::exception&)
		{
			// Values read before the exception stay. Level entries are filled last, so a throw
			// among the shaders adds none.
			LogMeshXmlError(directory);
		}
		return !levelEntries.empty();
	}

	void CKelmMeshXMLFile::ReadDocument(const void* rootNode)
	{
		const TiXmlElement* root = static_cast<const TiXmlElement*>(rootNode);
		const bool isMesh = root->ValueStr() == "mesh";
		// every query is absolute: a root of another name answers nothing
		if (isMesh)
			ReadMeshXmlInt(root, "version", fileVersion);
		if (fileVersion < 0)
			CLogger::GetSingleton().WriteFormated("can not load kelm mesh xml file. because of a lower file version.\n");
		if (!isMesh)
		{
			// Emptying the list is what makes LoadFromBuffer return false for a foreign root.
			levelEntries.clear();
			return;
		}
		ReadMeshXmlInt(root, "type", descriptionType);

		if (const TiXmlElement* box = root->FirstChildElement("boundingbox"))
		{
			// One attribute of any name is enough to set the flag; sides that are not named keep
			// the values they had.
			if (box->FirstAttribute() != nullptr)
				hasBoundingBox = true;
			for (const TiXmlAttribute* a = box->FirstAttribute(); a != nullptr; a = a->Next())
			{
				const std::string& name = a->NameTStr();
				// The six accepted names all have four letters, so others are skipped before their
				// value is converted.
				if (name.size() != 4)
					continue;
				const float value = (float)a->DoubleValue();
				if (name == "minx")
					boxMin.x = value;
				else if (name == "miny")
					boxMin.y = value;
				else if (name == "minz")
					boxMin.z = value;
				else if (name == "maxx")
					boxMax.x = value;
				else if (name == "maxy")
					boxMax.y = value;
				else if (name == "maxz")
					boxMax.z = value;
			}
		}

		bool indexSeen = false;
		for (const TiXmlElement* shader = root->FirstChildElement("shader"); shader; shader = shader->NextSiblingElement("shader"))
		{
			// The first shader with an index decides: of three shaders with none, 5 and 7, the
			// result is 5. Parameters are still gathered from all of them.
			if (!indexSeen && ReadMeshXmlInt(shader, "index", shaderIndex))
				indexSeen = true;
			for (const TiXmlElement* p = shader->FirstChildElement("param"); p; p = p->NextSiblingElement("param"))
			{
				CParameter param;
				if (const char* name = p->Attribute("name"))
					param.m_sName = name;
				if (const char* type = p->Attribute("type"))
					param.SetTypeByString(type);
				// GetText returns null for a param without text, and that null is passed on.
				param.SetValueByString(p->GetText(), -1);
				shaderParams.AddParameter(param);
			}
		}

		size_t count = 0;
		for (const TiXmlElement* s = root->FirstChildElement("submesh"); s; s = s->NextSiblingElement("submesh"))
			++count;
		// Counting first sizes the list once, one entry per submesh in document order; a submesh
		// without a file name still keeps its place.
		levelEntries.resize(count);
		size_t i = 0;
		for (const TiXmlElement* s = root->FirstChildElement("submesh"); s; s = s->NextSiblingElement("submesh"), ++i)
		{
			LodFileEntry& entry = levelEntries[i];
			if (const char* distance = s->Attribute("loddist"))
				entry.distance = (float)std::atof(distance);
			if (const char* file = s->Attribute("filename"))
			{
				// This is plain joining, so the directory must end in a separator: "models/" and
				// "rock.x" give "models/rock.x", while "lod/rock.x" is kept as written.
				if (std::strchr(file, '/') == nullptr && std::strchr(file, '\\') == nullptr)
					entry.fileName = directory + file;
				else
					entry.fileName = file;
			}
		}
	}
}
