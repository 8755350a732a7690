// Reading and writing a world's XML files, and the road every world file takes through the file layer.
#include "blockworld/core/BlockMaterialFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tinyxml.h>

#include "blockworld/core/BlockTemplate.h"
#include "blockworld/core/BlockWorld.h"
#include "app/TerrainSettings.h"
#include "io/KelmFile.h"
#include "io/ReplacingFile.h"
#include "KelmScriptBindings/KelmScriptingIO.h"
#include "util/Logger.h"

namespace KelmEngine
{
	namespace
	{
		/** The material attributes in the order they are written, with their parameter types. */
		struct MaterialAttribute
		{
			const char* name;
			CParameter::PARAMETER_TYPE type;
		};
		const MaterialAttribute s_blockMaterialAttributes[] = {
			{ "MaterialName", CParameter::PARAM_STRING },
			{ "BaseColor", CParameter::PARAM_VECTOR4 },
			{ "Metallic", CParameter::PARAM_FLOAT },
			{ "Specular", CParameter::PARAM_FLOAT },
			{ "Roughness", CParameter::PARAM_FLOAT },
			{ "EmissiveColor", CParameter::PARAM_VECTOR4 },
			{ "Emissive", CParameter::PARAM_STRING },
			{ "Opacity", CParameter::PARAM_FLOAT },
			{ "Normal", CParameter::PARAM_STRING },
			{ "Diffuse", CParameter::PARAM_STRING },
			{ "MaterialUV", CParameter::PARAM_VECTOR4 },
		};

		/** The parser recurses once per element level on the C stack; a material file is
		* two levels deep, so far deeper documents are refused before parsing. */
		const int s_maxBlockXmlDepth = 64;

		/** Upper bound of the element nesting of the text, found in one pass without
		* recursion: comments, CDATA, declarations and quoted attribute values are skipped. */
		bool BlockXmlDepthWithin(const std::string& text, int limit)
		{
			int depth = 0;
			size_t i = 0;
			const size_t n = text.size();
			while ((i = text.find('<', i)) != std::string::npos)
			{
				if (text.compare(i, 4, "<!--") == 0)
				{
					size_t end = text.find("-->", i + 4);
					i = end == std::string::npos ? n : end + 3;
					continue;
				}
				if (text.compare(i, 9, "<![CDATA[") == 0)
				{
					size_t end = text.find("]]>", i + 9);
					i = end == std::string::npos ? n : end + 3;
					continue;
				}
				const char next = i + 1 < n ? text[i + 1] : '\0';
				if (next == '/')
				{
					if (depth > 0)
						--depth;
					i += 2;
					continue;
				}
				const bool opensElement = next != '!' && next != '?';
				// find the tag's end outside quoted values
				char quote = 0;
				size_t j = i + 1;
				for (; j < n; ++j)
				{
					const char c = text[j];
					if (quote)
					{
						if (c == quote)
							quote = 0;
					}
					else if (c == '"' || c == '\'')
						quote = c;
					else if (c == '>')
						break;
				}
				if (opensElement && !(j < n && text[j - 1] == '/'))
				{
					if (++depth > limit)
						return false;
				}
				i = j;
			}
			return true;
		}

		/** A decimal integer attribute; false when absent or not a whole number. */
		bool BlockXmlIntAttribute(const TiXmlElement& element, const char* name, long& value)
		{
			const char* text = element.Attribute(name);
			if (!text || !*text)
				return false;
			char* end = nullptr;
			value = std::strtol(text, &end, 10);
			while (end && (*end == ' ' || *end == '\t'))
				++end;
			return end && *end == '\0';
		}

		/** Parses a world XML file; null when it is not a readable document. */
		const TiXmlElement* ParseBlockXml(const std::string& text, TiXmlDocument& doc)
		{
			if (!BlockXmlDepthWithin(text, s_maxBlockXmlDepth))
				return nullptr;
			// byte by byte: texts keep their bytes whatever their encoding, so what is read
			// writes back to a file that reads the same
			doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
			return doc.Error() ? nullptr : doc.RootElement();
		}

		std::string PrintBlockXml(TiXmlDocument& doc)
		{
			TiXmlPrinter printer;
			doc.Accept(&printer);
			return printer.Str();
		}
	}

	bool ReadBlockMaterialXml(const std::string& text, BlockMaterialTable& table)
	{
		TiXmlDocument doc;
		const TiXmlElement* root = ParseBlockXml(text, doc);
		if (!root)
			return false;
		for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement())
		{
			long id = 0;
			if (!BlockXmlIntAttribute(*element, "Id", id) || id < INT32_MIN || id > INT32_MAX)
				continue;
			CParameterBlock& params = table[static_cast<int32_t>(id)];
			for (const MaterialAttribute& attribute : s_blockMaterialAttributes)
			{
				const char* value = element->Attribute(attribute.name);
				if (!value)
					continue;
				CParameter param(attribute.name);
				if (param.SetValueByString(value, attribute.type))
					params.AddParameter(param);
			}
		}
		return true;
	}

	std::string WriteBlockMaterialXml(const BlockMaterialTable& table)
	{
		TiXmlDocument doc;
		doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
		TiXmlElement* root = new TiXmlElement("BlockMaterials");
		doc.LinkEndChild(root);
		for (const auto& entry : table)
		{
			TiXmlElement* element = new TiXmlElement("Material");
			element->SetAttribute("Id", entry.first);
			const auto& params = entry.second.GetParameters();
			for (const MaterialAttribute& attribute : s_blockMaterialAttributes)
			{
				auto it = params.find(attribute.name);
				if (it != params.end())
					element->SetAttribute(attribute.name, it->second.GetValueByString().c_str());
			}
			root->LinkEndChild(element);
		}
		return PrintBlockXml(doc);
	}

	bool ReadBlockTemplateXml(const std::string& text, CBlockWorld& world)
	{
		TiXmlDocument doc;
		const TiXmlElement* root = ParseBlockXml(text, doc);
		if (!root)
			return false;
		for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement())
		{
			long id = 0, att = 0, category = 0, priority = 0;
			if (!BlockXmlIntAttribute(*element, "Id", id) || !BlockXmlIntAttribute(*element, "Att", att) || id < 0 || id > 0xFFFF)
				continue;
			BlockXmlIntAttribute(*element, "Category", category);
			BlockXmlIntAttribute(*element, "Priority", priority);
			BlockTemplate* tmpl = world.RegisterTemplate(static_cast<uint16_t>(id), static_cast<uint32_t>(att), static_cast<uint16_t>(category));
			if (!tmpl)
				continue;
			tmpl->SetRenderPriority(static_cast<int>(priority & 15));
			if (const char* tex = element->Attribute("Tex0"))
				tmpl->SetTexture0(tex, 0);
			if (const char* tex = element->Attribute("Tex1"))
				tmpl->SetTexture1(tex);
			if (const char* tex = element->Attribute("NorMap"))
				tmpl->SetNormalMap(tex);
		}
		return true;
	}

	std::string WriteBlockTemplateXml(CBlockWorld& world)
	{
		TiXmlDocument doc;
		doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
		TiXmlElement* root = new TiXmlElement("BlockTemplates");
		doc.LinkEndChild(root);
		for (BlockTemplate* tmpl : world.GetAllBlockTemplates())
		{
			TiXmlElement* element = new TiXmlElement("Template");
			element->SetAttribute("Id", tmpl->GetID());
			element->SetAttribute("Att", static_cast<int>(static_cast<int32_t>(tmpl->GetAttFlag())));
			element->SetAttribute("Priority", tmpl->GetRenderPriority());
			if (!tmpl->GetTexture0FileName().empty())
			{
				element->SetAttribute("Tex0", tmpl->GetTexture0FileName().c_str());
				if (!tmpl->GetTexture1FileName().empty())
					element->SetAttribute("Tex1", tmpl->GetTexture1FileName().c_str());
				if (!tmpl->GetNormalMapFileName().empty())
					element->SetAttribute("NorMap", tmpl->GetNormalMapFileName().c_str());
			}
			root->LinkEndChild(element);
		}
		return PrintBlockXml(doc);
	}

	bool ReadWorldFile(const std::string& fileName, std::string& bytes, const char* basePath)
	{
		CKelmFile file;
		if (fileName.empty() || !file.OpenAssetFile(fileName.c_str(), true, basePath) || file.isEof())
			return false;
		const char* data = file.getBuffer();
		bytes.assign(data ? data : "", data ? static_cast<size_t>(file.getSize()) : 0);
		return true;
	}

	std::string TerrainMediaPath()
	{
		const char* path = KelmTerrain::Settings::GetInstance().GetMediaPath();
		return path != nullptr ? std::string(path) : std::string();
	}

	bool WriteFileReplacing(const std::string& targetName, const std::string& bytes, const char* what)
	{
		// world folders and file names come from scripts
		if (!KelmScripting::KelmIO::IsScriptWritablePath(targetName.c_str()))
		{
			CLogger::GetSingleton().WriteFormated("error: %s %s is not in a writable folder\n", what, targetName.c_str());
			return false;
		}
		// the file layer logs why a write failed; the old file then stays as it was
		return CReplacingFile::WriteWholeFile(targetName, bytes.data(), bytes.size());
	}
}
