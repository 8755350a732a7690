/*
 * Holds the registered script bridge, with a do-nothing one standing in until then, and quotes raw
 * bytes for message text.
 */
#include "io/watch/ScriptBridge.h"

#include <atomic>
#include <cstdio>

namespace KelmEngine
{
namespace
{
class CNullScriptMessageBridge : public IScriptMessageBridge
{
public:
	void PostToMainState(const std::string&, const std::string&) override {}
	int ActivateInMainState(const std::string&, const std::string&) override { return 0; }
};

CNullScriptMessageBridge g_nullBridge;
std::atomic<IScriptMessageBridge*> g_bridge{nullptr};
}

void SetScriptMessageBridge(IScriptMessageBridge* pBridge) { g_bridge = pBridge; }

IScriptMessageBridge* GetScriptMessageBridge()
{
	// Loaded once, so a change on another thread between the test and the return cannot yield
	// null.
	IScriptMessageBridge* p = g_bridge;
	return p ? p : &g_nullBridge;
}

void AppendQuotedMessageString(std::string& out, const char* bytes, size_t size)
{
	out.push_back('"');
	for (size_t i = 0; i < size; ++i)
	{
		const unsigned char c = static_cast<unsigned char>(bytes[i]);
		switch (c)
		{
		case '"': out += "\\\""; break;
		case '\\': out += "\\\\"; break;
		case '\n': out += "\\n"; break;
		case '\r': out += "\\r"; break;
		default:
			// Byte 0x1B becomes \027, in decimal; bytes from 0x80 up pass unchanged, so UTF-8 text
			// stays whole.
			if (c < 0x20 || c == 0x7F)
			{
				// Three digits, so a following digit is never taken into the escape.
				char esc[5];
				std::snprintf(esc, sizeof(esc), "\\%03u", static_cast<unsigned>(c));
				out += esc;
			}
			else
				out.push_back(static_cast<char>(c));
		}
	}
	out.push_back('"');
}
}
