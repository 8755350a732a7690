#pragma once
// A parsed activation address: "(state)nid:path@server".
#include <string>

namespace QEL
{
class QELFileName
{
public:
	QELFileName() = default;
	explicit QELFileName(const std::string& text) { FromString(text); }
	explicit QELFileName(const char* text) { FromString(text ? std::string(text) : std::string()); }

	void FromString(const std::string& text);
	void ToString(std::string& out) const;
	std::string ToString() const;
	void SetRelativePath(const char* text, int length);

	std::string stateName;    // "" when absent or "(gl)"
	std::string nid;          // network id; "" for a local address
	std::string relativePath;
	std::string serverName;
};
} // namespace QEL
