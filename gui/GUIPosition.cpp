#include "gui/GUIPosition.h"

#include "scene/IScene.h"
#include "scene/object/BaseObject.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace KelmEngine
{
	namespace
	{
		/** Sums of script-given coordinates wrap as 32-bit values instead of overflowing. */
		int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
		int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
		/** Halving that rounds toward zero, without overflow for any int. */
		int32_t Half(int64_t v) { return static_cast<int32_t>(v / 2); }

		struct AlignmentCode
		{
			const char* name;
			int number;
		};
		constexpr AlignmentCode kAlignmentCodes[] = {
			{"_lt", 0}, {"_rb", 1}, {"_lb", 2}, {"_rt", 3}, {"_ctt", 4}, {"_ctb", 5}, {"_ctl", 6},
			{"_ctr", 7}, {"_ct", 8}, {"_mt", 9}, {"_mb", 10}, {"_ml", 11}, {"_mr", 12}, {"_fi", 13},
		};
	}

	CGUIPosition::CGUIPosition() : alignType(0) {}

	CGUIPosition::CGUIPosition(const tagRECT& r) : rect(r), alignType(0) {}

	CGUIPosition::CGUIPosition(int left, int top, int width, int height)
		: rect{left, top, WrapAdd(left, width), WrapAdd(top, height)}, alignType(0)
	{
	}

	void CGUIPosition::clearShared()
	{
		alignType = 0;
		pos3D = Vector3(0.f, 0.f, 0.f);
	}

	bool CGUIPosition::SetAlignment(const char* alignment)
	{
		relativeTo = RelativeToParent;
		alignType = 0;
		if (!alignment)
			return false;
		for (const AlignmentCode& code : kAlignmentCodes)
		{
			if (std::strcmp(alignment, code.name) == 0)
			{
				alignType = code.number;
				return code.number >= 9;
			}
		}
		return alignment[0] != '\0' && alignment[1] == 'm';
	}

	bool CGUIPosition::Reposition(const char* alignment, int left, int top, int width, int height)
	{
		rect = tagRECT{left, top, WrapAdd(left, width), WrapAdd(top, height)};
		clearShared();
		relativeTo = RelativeToParent;
		depth = 0.f;
		const bool margins = SetAlignment(alignment);
		if (margins)
		{
			rect.right = width;
			rect.bottom = height;
		}
		return margins;
	}

	void CGUIPosition::CalculateAlignedPosition(tagRECT* out, const tagRECT* parent) const
	{
		if (!out || !parent)
			return;
		const int32_t pl = parent->left, pt = parent->top, pr = parent->right, pb = parent->bottom;
		const int32_t x = rect.left, y = rect.top, r = rect.right, b = rect.bottom;
		if (alignType >= 9 && alignType <= 13)
		{
			*out = tagRECT{WrapAdd(pl, x), WrapAdd(pt, y), WrapSub(pr, r), WrapSub(pb, b)};
			switch (alignType)
			{
			case 9:
				out->bottom = WrapAdd(out->top, b);
				break;
			case 10:
				out->bottom = WrapSub(pb, y);
				out->top = WrapSub(out->bottom, b);
				break;
			case 11:
				out->right = WrapAdd(out->left, r);
				break;
			case 12:
				out->right = WrapSub(pr, x);
				out->left = WrapSub(out->right, r);
				break;
			default:
				break;
			}
		}
		else
		{
			const int32_t w = WrapSub(r, x), h = WrapSub(b, y);
			const int32_t centreX = Half(static_cast<int64_t>(pr) + pl), centreY = Half(static_cast<int64_t>(pb) + pt);
			int32_t left = out->left, top = out->top;
			switch (alignType)
			{
			case 0: left = WrapAdd(pl, x); top = WrapAdd(pt, y); break;
			case 1: left = WrapAdd(pr, x); top = WrapAdd(pb, y); break;
			case 2: left = WrapAdd(pl, x); top = WrapAdd(pb, y); break;
			case 3: left = WrapAdd(pr, x); top = WrapAdd(pt, y); break;
			case 4: left = WrapSub(WrapAdd(x, centreX), Half(w)); top = WrapAdd(pt, y); break;
			case 5: left = WrapSub(WrapAdd(x, centreX), Half(w)); top = WrapSub(WrapAdd(y, pb), h); break;
			case 6: left = WrapAdd(pl, x); top = WrapAdd(WrapSub(y, Half(h)), centreY); break;
			case 7: left = WrapSub(WrapAdd(x, pr), w); top = WrapAdd(WrapSub(y, Half(h)), centreY); break;
			case 8: left = WrapAdd(x, centreX); top = WrapAdd(y, centreY); break;
			default: break;
			}
			*out = tagRECT{left, top, WrapAdd(left, w), WrapAdd(top, h)};
		}
		if (out->right < out->left)
			std::swap(out->right, out->left);
		if (out->bottom < out->top)
			std::swap(out->bottom, out->top);
	}

	int CGUIPosition::GetWidth() const
	{
		return (relativeTo == RelativeTo3DObject || alignType > 8) ? rect.right : WrapSub(rect.right, rect.left);
	}

	int CGUIPosition::GetHeight() const
	{
		return (relativeTo == RelativeTo3DObject || alignType > 8) ? rect.bottom : WrapSub(rect.bottom, rect.top);
	}

	void CGUIPosition::SetWidth(int width)
	{
		rect.right = (relativeTo == RelativeTo3DObject || alignType > 8) ? width : WrapAdd(rect.left, width);
	}

	void CGUIPosition::SetHeight(int height)
	{
		rect.bottom = (relativeTo == RelativeTo3DObject || alignType > 8) ? height : WrapAdd(rect.top, height);
	}

	void CGUIPosition::SetSize(int width, int height)
	{
		SetWidth(width);
		SetHeight(height);
	}

	void CGUIPosition::SetXY(int x, int y)
	{
		rect.right = WrapAdd(rect.right, WrapSub(x, rect.left));
		rect.bottom = WrapAdd(rect.bottom, WrapSub(y, rect.top));
		rect.left = x;
		rect.top = y;
	}

	float CGUIPosition::GetDepth() const { return relativeTo == RelativeTo3DObject ? depthOffset + depth : depth; }

	void CGUIPosition::SetDepth(float value)
	{
		if (relativeTo == RelativeTo3DObject)
			depthOffset = value;
		else
			depth = value;
	}

	void CGUIPosition::SetRelatveTo3DObject(const char* name, float offset)
	{
		clearShared();
		relativeTo = RelativeTo3DObject;
		depthOffset = offset;
		objectName = name ? name : "";
		objectId = 0;
	}

	void CGUIPosition::SetRelatveTo3DObject(CBaseObject* object, float offset)
	{
		clearShared();
		relativeTo = RelativeTo3DObject;
		depthOffset = offset;
		objectName.clear();
		objectId = object ? object->GetID() : 0;
	}

	bool CGUIPosition::Is3DObjectSpecified() const
	{
		return relativeTo == RelativeTo3DObject && (!objectName.empty() || objectId != 0);
	}

	CBaseObject* CGUIPosition::GetRelative3DObject(IScene* scene) const
	{
		if (relativeTo != RelativeTo3DObject)
			return nullptr;
		if (scene && !objectName.empty())
			return scene->GetGlobalObject(objectName);
		if (objectId != 0)
			return CBaseObject::GetObjectByID(objectId);
		return nullptr;
	}
}
