// Feeds arbitrary bytes to the zone planes and portal points readers. The
// point scanner must find exactly what a plain try-every-position reading of
// the comma pattern finds, and the planes and corners read must be those
// points; then the written text is read again without trouble. The same
// bytes as a render target's save name must give a region on the target.
#include "scene/graph/PointTripleText.h"
#include "scene/graph/PortalNode.h"
#include "scene/graph/RenderTarget.h"
#include "scene/graph/ZoneNode.h"

#include "core/RefCounted.h"
#include "util/StringHelper.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace KelmEngine;

namespace
{
	bool IsNumberChar(char c)
	{
		return (c >= '0' && c <= '9') || c == '.';
	}

	/** The pattern (-?[0-9.]+),(-?[0-9.]+),(-?[0-9.]+); tried at every position. */
	std::vector<Vector3> ReferenceScan(const std::string& s)
	{
		std::vector<Vector3> out;
		size_t i = 0;
		while (i < s.size())
		{
			size_t p = i;
			float v[3];
			bool ok = true;
			for (int k = 0; k < 3 && ok; ++k)
			{
				const size_t start = p;
				if (p < s.size() && s[p] == '-')
					++p;
				const size_t digits = p;
				while (p < s.size() && IsNumberChar(s[p]))
					++p;
				ok = p > digits && p < s.size() && s[p] == (k < 2 ? ',' : ';');
				if (ok)
				{
					v[k] = (float)StringHelper::StrToFloat(s.substr(start, p - start).c_str());
					++p;
				}
			}
			if (ok)
			{
				out.emplace_back(v[0], v[1], v[2]);
				i = p;
			}
			else
				++i;
		}
		return out;
	}

	bool SameBits(const Vector3& a, const Vector3& b)
	{
		return std::memcmp(&a, &b, sizeof(Vector3)) == 0;
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The text readers take C strings: stop at the first NUL as they do.
	std::string input(reinterpret_cast<const char*>(data), size);
	input.resize(std::strlen(input.c_str()));

	std::vector<Vector3> points;
	PointTripleText::Scan(input.c_str(), points);
	if (input.size() <= 4096)
	{
		const std::vector<Vector3> reference = ReferenceScan(input);
		if (reference.size() != points.size())
			std::abort();
		for (size_t i = 0; i < points.size(); ++i)
		{
			if (!SameBits(reference[i], points[i]))
				std::abort();
		}
	}

	ref_ptr<CZoneNode> zone(new CZoneNode());
	zone->SetZonePlanes(input.c_str());
	if (!input.empty() && zone->GetPlanes().size() != points.size())
		std::abort();
	const std::string planes = zone->GetZonePlanes();
	ref_ptr<CZoneNode> again(new CZoneNode());
	again->SetZonePlanes(planes.c_str());
	zone->Contains(Vector3(1.f, 2.f, 3.f));

	ref_ptr<CPortalNode> portal(new CPortalNode());
	portal->SetPortalPoints(input.c_str());
	for (size_t i = 0; i < points.size() && i < 4; ++i)
	{
		if (!SameBits(portal->getCorner((int)i), points[i]))
			std::abort();
	}
	const std::string corners = portal->GetPortalPoints();
	portal->SetPortalPoints(corners.c_str());
	portal->updateDerivedValues();

	// A save name with a rectangle: whatever numbers it holds, the cut region lies on the target.
	std::string file;
	int rect[4] = {0, 0, 0, 0};
	if (CRenderTarget::SplitSaveName(input, file, rect))
	{
		int region[4];
		if (CRenderTarget::CutRegion(64, 48, rect[0], rect[1], rect[2], rect[3], region))
		{
			if (region[0] < 0 || region[1] < 0 || region[2] < 1 || region[3] < 1 || region[0] + region[2] > 64 || region[1] + region[3] > 48)
				std::abort();
		}
	}
	if (file.size() > input.size())
		std::abort();
	return 0;
}
