#include "qel/runtime/QELFileName.h"

#include <algorithm>
#include <cstring>

namespace QEL
{
void QELFileName::FromString(std::string_view text)
{
	stateName.clear();
	nid.clear();
	relativePath.clear();
	serverName.clear();
	if (text.empty())
		return;
	std::size_t p = 0;
	if (text[0] == '(')
	{
		std::size_t close = text.find(')', 1);
		if (close == std::string_view::npos)
		{
			// no closing parenthesis: the rest is the state name, the path is empty
			stateName.assign(text.substr(1));
			return;
		}
		const std::size_t count = close - 1;
		if (count == 2 && text.compare(1, 2, "gl") == 0)
			p = 4;
		else
		{
			stateName.assign(text.substr(1, count));
			p = count + 2;
		}
	}
	// the first colon not directly followed by a backslash
	std::size_t c = text.find(':', p);
	while (c != std::string_view::npos && c + 1 < text.size() && text[c + 1] == '\\')
		c = text.find(':', c + 1);
	if (c == std::string_view::npos)
	{
		relativePath.assign(text.substr(p));
		return;
	}
	nid.assign(text.substr(p, c - p));
	const std::size_t at = text.find('@', c + 1);
	relativePath.assign(text.substr(c + 1, at == std::string_view::npos ? std::string_view::npos : at - (c + 1)));
	// most paths have no back slash: one fast search instead of a pass that writes
	if (relativePath.find('\\') != std::string::npos)
		std::replace(relativePath.begin(), relativePath.end(), '\\', '/');
	if (at != std::string_view::npos)
		serverName.assign(text.substr(at + 1));
}

void QELFileName::ToString(std::string& out) const
{
	out.clear();
	if (!stateName.empty())
	{
		out += '(';
		out += stateName;
		out += ')';
	}
	if (!nid.empty())
	{
		out += nid;
		out += ':';
	}
	out += relativePath;
	if (!serverName.empty())
	{
		out += '@';
		out += serverName;
	}
}

std::string QELFileName::ToString() const
{
	std::string s;
	ToString(s);
	return s;
}

void QELFileName::SetRelativePath(const char* text, int length)
{
	if (text == nullptr)
	{
		relativePath.clear();
		return;
	}
	relativePath.assign(text, length > 0 ? (std::size_t)length : std::strlen(text));
	std::replace(relativePath.begin(), relativePath.end(), '\\', '/');
}
} // namespace QEL
