#pragma once
// A parsed activation address: "(state)nid:path@server".
#include <string>
#include <string_view>

namespace QEL
{
class QELFileName
{
public:
	QELFileName() = default;
	explicit QELFileName(std::string_view text) { FromString(text); }
	explicit QELFileName(const char* text) { FromString(text ? std::string_view(text) : std::string_view()); }

	void FromString(std::string_view text);
	void ToString(std::string& out) const;
	std::string ToString() const;
	void SetRelativePath(const char* text, int length);

	std::string stateName;    // "" when absent or "(gl)"
	std::string nid;          // network id; "" for a local address
	std::string relativePath;
	std::string serverName;
};
} // namespace QEL
