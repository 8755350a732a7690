// Feeds arbitrary bytes to the message parser, whole and split in two, and
// checks that the two ways agree.
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELWireFormat.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> ParseAll(const char* data, std::size_t size, std::size_t split)
{
	std::vector<std::string> bodies;
	QEL::QELMsgIn msg;
	QEL::QELMsgIn_parser parser;
	const std::size_t cuts[2] = {split, size};
	std::size_t off = 0;
	for (std::size_t cut : cuts)
	{
		const char* p = data + off;
		const char* end = data + cut;
		while (p < end)
		{
			const char* next = end;
			const QEL::QELMsgIn_parser::result_type r = parser.parse(msg, p, end, &next);
			if (r == QEL::QELMsgIn_parser::bad)
			{
				bodies.push_back("<bad>");
				return bodies;
			}
			if (r != QEL::QELMsgIn_parser::complete)
				break;
			bodies.push_back(msg.m_method + "|" + msg.m_fileName + "|" + msg.m_code);
			p = next;
		}
		off = cut;
	}
	return bodies;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static bool s_init = [] {
		QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
		limits.maxBodyLength = 1 << 20;
		limits.maxInflatedLength = 1 << 20;
		limits.maxLineLength = 4096;
		return true;
	}();
	(void)s_init;
	const char* bytes = (const char*)data;
	const std::vector<std::string> whole = ParseAll(bytes, size, size);
	const std::vector<std::string> split = ParseAll(bytes, size, size / 2);
	if (whole != split)
		std::abort();
	return 0;
}
