#pragma once

#include "core/RefCounted.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace KelmEngine
{
	class XFileParser;
	class XFileExporter;

	/** One data object of a KelmX file: its template name, object name, values
	* kept in their stored record form, and child objects. Reading fills the
	* buffer from a parser; writing turns it back into tokens. Counts read from
	* a file are checked against the data left before a buffer is sized, and
	* bodies nest at most XFileParser::kMaxNestingDepth deep. */
	class XFileDataObject : public CRefCounted
	{
	public:
		XFileDataObject() = default;
		~XFileDataObject() override;

		void AddChild(XFileDataObject* pChild);
		int32_t GetChildCount() const { return static_cast<int32_t>(m_children.size()); }
		XFileDataObject* GetChild(int index) const { return m_children[static_cast<size_t>(index)].get(); }
		bool IsReference() const { return false; }
		const std::string& GetType() const { return m_type; }
		const std::string& GetName() const { return m_name; }
		void SetType(const std::string& type) { m_type = type; }
		void SetName(const std::string& name) { m_name = name; }

		/** New bytes are zero; shrinking keeps the prefix. */
		void ResizeBuffer(size_t size) { m_data.resize(size, 0); }
		bool Lock(size_t* pSize, void** ppData);
		void Unlock() {}

		/** Reads the object whose template name `type` the parser has just returned. */
		bool Init(XFileParser& parser, const std::string& type, int depth = 0);

		/** Writes the object and its subtree; an object without type and name writes only its children. */
		void Write(std::ostream& out, XFileExporter& exporter);
		void WriteChildren(std::ostream& out, XFileExporter& exporter);
		void WriteInfo(std::ostream& out, XFileExporter& exporter);

	private:
		bool ReadKelmXBody(XFileParser& parser, int depth);
		bool ReadRecords(XFileParser& parser, const char* layout);
		bool ReadXAttachments(XFileParser& parser);
		bool ReadXTextures(XFileParser& parser);
		void WriteRecords(std::ostream& out, XFileExporter& exporter, const char* layout, int32_t count);
		void WriteXAttachments(std::ostream& out, XFileExporter& exporter);
		void WriteXTextures(std::ostream& out, XFileExporter& exporter);

		std::string m_type;
		std::string m_name;
		std::vector<uint8_t> m_data;
		std::vector<ref_ptr<XFileDataObject>> m_children;
	};
}
