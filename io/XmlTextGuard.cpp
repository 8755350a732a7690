/*
 * Measures how deeply XML text nests before handing it to TinyXML, and keeps a change of the
 * white-space rule apart from running parses. ParseXmlText copies and pads the text, measures it
 * with XmlNestingDepth and then parses it under a shared lock, which the setter of the rule takes
 * alone.
 */
#include "io/XmlTextGuard.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace KelmEngine
{
int XmlNestingDepth(const char* text)
{
	int depth = 0;
	int deepest = 0;
	for (const char* p = text; *p != '\0'; ++p)
	{
		if (*p != '<')
			continue;
		if (std::strncmp(p, "<!--", 4) == 0 || std::strncmp(p, "<![CDATA[", 9) == 0)
		{
			// The third character tells the openers apart: '-' for a comment, '[' for CDATA.
			const char* end = std::strstr(p, p[2] == '-' ? "-->" : "]]>");
			if (end == nullptr)
				break;
			p = end + 2;
			continue;
		}
		const bool closing = p[1] == '/';
		const bool markup = p[1] == '!' || p[1] == '?';
		char quote = 0;
		const char* q = p + 1;
		for (; *q != '\0'; ++q)
		{
			if (quote != 0)
			{
				if (*q == quote)
					quote = 0;
			}
			else if (*q == '"' || *q == '\'')
				quote = *q;
			else if (*q == '>')
				break;
		}
		if (*q == '\0')
			break;
		// For <a><b/></a> the depth goes to 1, stays there at <b/> and returns to 0, so deepest is
		// 1.
		if (closing)
			--depth;
		else if (!markup && q[-1] != '/')
			deepest = std::max(deepest, ++depth);
		p = q;
	}
	return deepest;
}

namespace
{
// Parses hold it shared; a change of the parser's white-space rule holds it alone.
std::shared_mutex& XmlRuleMutex()
{
	static std::shared_mutex s_mutex;
	return s_mutex;
}
} // namespace

void SetXmlWhiteSpaceCondensed(bool condense)
{
	std::unique_lock<std::shared_mutex> lock(XmlRuleMutex());
	TiXmlBase::SetCondenseWhiteSpace(condense);
}

bool IsXmlWhiteSpaceCondensed()
{
	std::shared_lock<std::shared_mutex> lock(XmlRuleMutex());
	return TiXmlBase::IsWhiteSpaceCondensed();
}

bool ParseXmlText(TiXmlDocument& document, const char* text, size_t length)
{
	if (text == nullptr)
		return false;
	std::string padded;
	padded.reserve(length + 8);
	padded.append(text, length);
	// A UTF-8 lead byte at the very end makes the parser read on; these zeros keep that read
	// inside the buffer.
	padded.append(8, '\0');
	if (XmlNestingDepth(padded.c_str()) > MaxXmlNestingDepth)
		return false;
	std::shared_lock<std::shared_mutex> lock(XmlRuleMutex());
	document.Parse(padded.c_str(), nullptr, TIXML_ENCODING_UTF8);
	return true;
}

bool ParseXmlText(TiXmlDocument& document, const char* text)
{
	return text != nullptr && ParseXmlText(document, text, std::strlen(text));
}
} // namespace KelmEngine
