/*
 * Builds the byte strings and data objects that the X file tests feed to the parser, and wraps
 * parsing into a call that gives either a scene or an error text. MakeMSZip cuts data into chunks
 * and passes each to MSZipBlock with the chunk before it as dictionary.
 */
#include "XFileTestUtil.h"

#include <zlib.h>

#include <cstring>

#include <stdexcept>
#include <vector>

namespace KelmTest
{
	KelmEngine::ref_ptr<KelmEngine::XFileDataObject> MakeKelmXNode(const std::string& type, const std::string& name, const std::vector<uint8_t>& data)
	{
		KelmEngine::ref_ptr<KelmEngine::XFileDataObject> node(new KelmEngine::XFileDataObject());
		node->SetType(type);
		node->SetName(name);
		node->ResizeBuffer(data.size());
		size_t size = 0;
		void* p = nullptr;
		node->Lock(&size, &p);
		// An empty vector may hand out a null pointer, which memcpy must not get even for zero
		// bytes.
		if (size)
			std::memcpy(p, data.data(), size);
		return node;
	}

	std::string Le16(unsigned v)
	{
		// Zero bytes are kept: Le16(10) is 0A 00, two characters long.
		return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
	}

	std::string Le32(unsigned v)
	{
		return Le16(v & 0xFFFF) + Le16(v >> 16);
	}

	std::string MSZipBlock(const std::string& data, const std::string& dictionary)
	{
		z_stream s{};
		// The negative window size asks for raw deflate, without a zlib header or checksum.
		if (deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
			throw std::runtime_error("deflateInit2");
		// The dictionary has to be set before the first deflate call.
		if (!dictionary.empty())
			deflateSetDictionary(&s, reinterpret_cast<const Bytef*>(dictionary.data()), static_cast<uInt>(dictionary.size()));
		// With this much room a single Z_FINISH call completes the stream.
		std::vector<unsigned char> buf(deflateBound(&s, data.size()) + 16);
		s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
		s.avail_in = static_cast<uInt>(data.size());
		s.next_out = buf.data();
		s.avail_out = static_cast<uInt>(buf.size());
		deflate(&s, Z_FINISH);
		const size_t n = buf.size() - s.avail_out;
		deflateEnd(&s);
		return Le16(static_cast<unsigned>(n)) + "CK" + std::string(reinterpret_cast<const char*>(buf.data()), n);
	}

	std::string MakeMSZip(const std::string& data, size_t blockSize)
	{
		std::string out = Le32(static_cast<unsigned>(data.size())) + Le16(0);
		std::string previous;
		// blockSize is the step, so it must be above zero; the last chunk may be shorter.
		for (size_t at = 0; at < data.size(); at += blockSize)
		{
			const std::string chunk = data.substr(at, blockSize);
			out += MSZipBlock(chunk, previous);
			previous = chunk;
		}
		return out;
	}
}

#include "model/xfile/XFileParser.h"

namespace KelmTest
{
	std::unique_ptr<KelmEngine::XFile::Scene> ParseXScene(const std::string& file)
	{
		KelmEngine::XFileParser parser(file.data(), file.size());
		parser.ParseFile();
		// The parser dies on return, so the scene is taken over with true and handed to the
		// caller.
		return std::unique_ptr<KelmEngine::XFile::Scene>(parser.GetImportedData(true));
	}

	std::string XSceneError(const std::string& file)
	{
		try
		{
			ParseXScene(file);
		}
		catch (const KelmEngine::DeadlyImportError& e)
		{
			return e.what();
		}
		return std::string();
	}
}
