#pragma once

#include "math/Vector3.h"
#include "util/WinTypes.h"

#include <cstdint>
#include <string>
#include <utility>

namespace KelmEngine
{
	class CBaseObject;
	class IScene;

	/** The placement of a GUI control or viewport: a rectangle read under one of fourteen
	 * alignment codes relative to a parent rectangle, or anchored to a 3D object, plus a depth.
	 * A plain value type. */
	class CGUIPosition
	{
	public:
		enum RelativeTo : int
		{
			RelativeToScreen = 10,
			RelativeTo3DObject = 11,
			RelativeToParent = 12,
		};

		CGUIPosition();
		explicit CGUIPosition(const tagRECT& r);
		CGUIPosition(int left, int top, int width, int height);

		/** Relative to the parent with the code's number ("_lt" for unknown codes). True for the
		 * stretched codes and any text whose second character is 'm': the third and fourth
		 * values are then margins, not a width and height. */
		bool SetAlignment(const char* alignment);
		/** The rectangle (left, top, width, height) under the alignment; the result of SetAlignment. */
		bool Reposition(const char* alignment, int left, int top, int width, int height);

		/** The screen rectangle of this position inside the parent rectangle. */
		void CalculateAbsPosition(tagRECT* out, const tagRECT* parent) const
		{
			// left-top alignment, by far the most common, is worked out here: hit testing asks
			// for every child under the mouse each frame
			if (alignType == 0 && out && parent)
			{
				const auto add = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
				const auto sub = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); };
				const int32_t left = add(parent->left, rect.left), top = add(parent->top, rect.top);
				*out = tagRECT{left, top, add(left, sub(rect.right, rect.left)), add(top, sub(rect.bottom, rect.top))};
				if (out->right < out->left)
					std::swap(out->right, out->left);
				if (out->bottom < out->top)
					std::swap(out->bottom, out->top);
				return;
			}
			CalculateAlignedPosition(out, parent);
		}
		/** Whether (x, y) lies in CalculateAbsPosition's rectangle (edges included). Left-top
		 * alignment tests x before it works out y: most controls a hit test passes lie beside
		 * the point. */
		bool AbsContains(const tagRECT& parent, int x, int y) const
		{
			if (alignType != 0)
			{
				tagRECT r;
				CalculateAlignedPosition(&r, &parent);
				return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom;
			}
			const auto add = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); };
			const auto sub = [](int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); };
			const int32_t left = add(parent.left, rect.left), right = add(left, sub(rect.right, rect.left));
			if (left <= right ? (x < left || x > right) : (x < right || x > left))
				return false;
			const int32_t top = add(parent.top, rect.top), bottom = add(top, sub(rect.bottom, rect.top));
			return top <= bottom ? (top <= y && y <= bottom) : (bottom <= y && y <= top);
		}
		static void GetAbsPosition(tagRECT* out, const tagRECT* parent, const CGUIPosition* position)
		{
			if (position)
				position->CalculateAbsPosition(out, parent);
		}

		int GetLeft() const { return rect.left; }
		int GetTop() const { return rect.top; }
		void SetLeft(int left) { rect.left = left; }
		void SetTop(int top) { rect.top = top; }
		int GetWidth() const;
		int GetHeight() const;
		bool IsNormalWidthHeight() const { return relativeTo != RelativeTo3DObject && alignType < 9; }
		void SetWidth(int width);
		void SetHeight(int height);
		void SetSize(int width, int height);
		/** Moves the stored rectangle so that its left-top is (x, y). */
		void SetXY(int x, int y);

		float GetDepth() const;
		void SetDepth(float depth);
		void Update3DDepth(float depth) { this->depth = depth; }

		void SetRelatveTo3DObject(const char* objectName, float offset);
		void SetRelatveTo3DObject(CBaseObject* object, float offset);
		bool Is3DObjectSpecified() const;
		/** The anchored object: by name through the scene, else by id; null in other modes. */
		CBaseObject* GetRelative3DObject(IScene* scene) const;

		tagRECT rect{0, 0, 0, 0};
		/** In relative-to-3D mode the same slot holds the depth offset (depthOffset). */
		union
		{
			int alignType;
			float depthOffset;
		};
		/** Beside the rectangle and alignment: a hit test reads the three together. */
		int relativeTo = RelativeToParent;
		Vector3 pos3D{0.f, 0.f, 0.f};
		std::string objectName;
		int objectId = 0;
		float depth = 0.f;

	private:
		/** CalculateAbsPosition for every alignment code. */
		void CalculateAlignedPosition(tagRECT* out, const tagRECT* parent) const;
		/** Zeroes the block shared by the alignment, depth offset and 3D point. */
		void clearShared();
	};
}
