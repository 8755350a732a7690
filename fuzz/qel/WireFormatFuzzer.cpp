// Feeds arbitrary bytes to the message parser, whole and split in two, with
// bodies kept in the record or written into the message text (the rest of a
// text body received by the reader itself, as a connection does, in pieces
// no larger than the parser allows or as large as it is missing); checks that
// all ways agree and that every byte held of the memory cap is given back.
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELWireFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::string Record(QEL::QELMsgIn& msg)
{
	std::string body = msg.m_code;
	if (msg.m_text)
	{
		QEL::QELMessage::CodeBuffer& text = msg.m_text->GetCodeBuffer();
		body.assign(text.str() + QEL::QELMsgIn_parser::TextPrefixLength, (std::size_t)text.size() - QEL::QELMsgIn_parser::TextPrefixLength);
		msg.m_text.reset();
	}
	return msg.m_method + "|" + msg.m_fileName + "|" + body;
}

std::vector<std::string> ParseAll(const char* data, std::size_t size, std::size_t split, bool intoText, bool roomAsAllowed = true)
{
	std::vector<std::string> bodies;
	QEL::QELMsgIn msg;
	QEL::QELMsgIn_parser parser;
	parser.SetBodyIntoText(intoText);
	const std::size_t cuts[2] = {split, size};
	std::size_t off = 0;
	for (std::size_t cut : cuts)
	{
		const char* p = data + off;
		const char* end = data + cut;
		while (p < end)
		{
			// the rest of a text body goes into the room the parser gives
			const std::size_t ask = roomAsAllowed ? parser.TextBodyRoomLimit(msg) : parser.TextBodyMissing(msg);
			const std::size_t n = std::min<std::size_t>(ask, (std::size_t)(end - p));
			if (char* room = n > 0 ? parser.TextBodyRoom(msg, n) : nullptr)
			{
				std::memcpy(room, p, n);
				p += n;
				if (parser.TextBodyWritten(msg, n) == QEL::QELMsgIn_parser::complete)
					bodies.push_back(Record(msg));
				continue;
			}
			const char* next = end;
			const QEL::QELMsgIn_parser::result_type r = parser.parse(msg, p, end, &next);
			if (r == QEL::QELMsgIn_parser::bad)
			{
				bodies.push_back("<bad>");
				return bodies;
			}
			if (r != QEL::QELMsgIn_parser::complete)
				break;
			bodies.push_back(Record(msg));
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
	const int64_t held = QEL::QELNetBufferBudget::TotalHeld();
	const std::vector<std::string> whole = ParseAll(bytes, size, size, false);
	for (const bool intoText : {false, true})
		for (const std::size_t split : {size, size / 2})
			if (ParseAll(bytes, size, split, intoText) != whole)
				std::abort();
	for (const std::size_t split : {size, size / 2})
		if (ParseAll(bytes, size, split, true, false) != whole)
			std::abort();
	if (QEL::QELNetBufferBudget::TotalHeld() != held)
		std::abort();
	return 0;
}
