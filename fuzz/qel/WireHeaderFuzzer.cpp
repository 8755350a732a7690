// Feeds arbitrary bytes to the message reader in pieces of a size the first
// byte picks, as a connection reads them, with a small cap on what one host
// may hold. After every piece: the buffers of the first line and the headers
// are counted exactly as they have grown, every buffer of the record is held
// against the cap from its first byte, and the reader never holds more than
// the host may; when the reader is reset (or goes) everything is given back.
#include "qel/net/QELNetCommon.h"
#include "qel/net/QELWireFormat.h"
#include "util/Logger.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
constexpr int64_t kHostCap = 24 * 1024;

void CheckHeld(const QEL::QELMsgIn& msg, QEL::QELMsgIn_parser& parser)
{
	const int64_t head = QEL::QELMsgIn_parser::HeadBytesOf(msg);
	if (parser.HeadBytes() != head)
		std::abort();
	const int64_t held = parser.GetBudget().Held();
	if (held < head + QEL::QELMsgIn_parser::BodyBytesOf(msg) || held > kHostCap)
		std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static bool s_init = [] {
		QEL::QELNetLimits& limits = QEL::QELNetLimits::Get();
		limits.maxBodyLength = 1 << 16;
		limits.maxLineLength = 2048;
		limits.maxHeaderCount = 32;
		limits.maxBufferedPerPeer = kHostCap;
		limits.maxBufferedTotal = 2 * kHostCap;
		KelmEngine::CLogger::GetSingleton().SetLogFile("/dev/null");
		return true;
	}();
	(void)s_init;
	if (size == 0)
		return 0;
	const std::size_t piece = 1 + data[0] % 61;
	// Compressed bodies (">") are the other fuzz target's: a body that does
	// not inflate is logged, and this one is about the head.
	std::string bytes((const char*)data + 1, size - 1);
	std::replace(bytes.begin(), bytes.end(), '>', ':');
	const int64_t before = QEL::QELNetBufferBudget::TotalHeld();
	{
		QEL::QELMsgIn msg;
		QEL::QELMsgIn_parser parser;
		parser.SetBodyIntoText((data[0] & 0x80) != 0);
		bool bad = false;
		for (std::size_t off = 0; off < bytes.size() && !bad; off += piece)
		{
			const char* p = bytes.data() + off;
			const char* const end = bytes.data() + std::min(bytes.size(), off + piece);
			while (p < end)
			{
				const char* next = end;
				const QEL::QELMsgIn_parser::result_type r = parser.parse(msg, p, end, &next);
				if (r == QEL::QELMsgIn_parser::bad)
				{
					// the owner resets both and closes: nothing stays held
					msg.reset();
					parser.reset();
					if (parser.GetBudget().Held() != 0)
						std::abort();
					bad = true;
					break;
				}
				CheckHeld(msg, parser);
				if (r != QEL::QELMsgIn_parser::complete)
					break;
				// delivered: the dispatcher takes the text away
				msg.m_text.reset();
				p = next;
			}
		}
	}
	if (QEL::QELNetBufferBudget::TotalHeld() != before)
		std::abort();
	return 0;
}
