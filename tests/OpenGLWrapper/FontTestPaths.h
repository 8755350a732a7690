#pragma once
// Font files of the font tests: Debian's faces and the fixtures made by
// fonts/make_fixture_fonts.py.
#include <string>

namespace KelmTest
{
	inline const char* DejaVuSans() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
	inline const char* DejaVuSansMono() { return "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"; }
	inline const char* DroidSansFallbackFull() { return "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf"; }
	inline const char* Fixed6x13() { return "/usr/share/fonts/X11/misc/6x13-ISO8859-1.pcf.gz"; }
	inline std::string FixtureFont(const char* name)
	{
		return std::string(KELM_SOURCE_DIR) + "/tests/OpenGLWrapper/fonts/" + name;
	}
}
