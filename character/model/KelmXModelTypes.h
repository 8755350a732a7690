#pragma once

#include "character/animation/AnimTrack.h"
#include "math/Vector3.h"

#include <cstdint>

namespace KelmEngine
{
	/** One vertex of a KelmX model; the KelmX file stores the same 48-byte layout. */
	struct ModelVertex
	{
		Vector3 pos;
		uint8_t weights[4];
		uint8_t bones[4];
		Vector3 normal;
		float texcoords[2];
		uint32_t color0;
		uint32_t color1;
	};
	static_assert(sizeof(ModelVertex) == 48, "model vertices are stored byte for byte");

	/** A group of faces; vertexBase is added to every index of the passes that draw it. */
	struct ModelGeoset
	{
		uint16_t id = 0;
		uint16_t d2 = 0;
		uint16_t vstart = 0;
		uint16_t vcount = 0;
		uint16_t istart = 0;
		uint16_t icount = 0;
		uint32_t vertexBase = 0;
		uint16_t d5 = 0;
		uint16_t d6 = 0;
		Vector3 v{0.f, 0.f, 0.f};

		uint32_t GetVertexStart() const { return vertexBase; }
		void SetVertexStart(uint32_t n) { vertexBase = n; }
	};
	static_assert(sizeof(ModelGeoset) == 32, "geosets are stored byte for byte");

	/** One animation of the model's list (68 bytes in the file). */
	struct ModelAnimation
	{
		uint32_t animID = 0;
		uint32_t timeStart = 0;
		uint32_t timeEnd = 0;
		float moveSpeed = 0.f;
		uint32_t loopType = 0;
		uint32_t flags = 0;
		uint32_t d1 = 0;
		uint32_t d2 = 0;
		uint32_t playSpeed = 0;
		Vector3 boxA{0.f, 0.f, 0.f};
		Vector3 boxB{0.f, 0.f, 0.f};
		float rad = 0.f;
		uint16_t s[2] = {0, 0};
	};
	static_assert(sizeof(ModelAnimation) == 68, "animation records are stored byte for byte");

	class CKelmXModel;

	/** An attachment point: a position in the space of one bone. */
	struct ModelAttachment
	{
		int32_t id = 0;
		Vector3 pos{0.f, 0.f, 0.f};
		int32_t bone = 0;

		/** Pushes T(pos) × bone matrix × the current world matrix onto the world matrix stack. */
		void setup(CKelmXModel* model);
	};

	struct ModelColor
	{
		AnimatedVector3 color;
		AnimatedShort opacity;
	};

	/** Texture coordinate animation: translation, rotation and scaling with their current values. */
	struct TextureAnim
	{
		AnimatedVector3 trans;
		AnimatedVector3 rot;
		AnimatedVector3 scale;
		Vector3 tval{0.f, 0.f, 0.f};
		Vector3 rval{0.f, 0.f, 0.f};
		Vector3 sval{0.f, 0.f, 0.f};

		/** Takes the current value of every used track at (anim, time). */
		void calc(int anim, int time)
		{
			if (trans.isUsed)
				tval = trans.GetValueAt(anim, time);
			if (rot.isUsed)
				rval = rot.GetValueAt(anim, time);
			if (scale.isUsed)
				sval = scale.GetValueAt(anim, time);
		}
	};

	/** A light of the file; kept for the file's sake, it lights nothing. */
	struct ModelLight
	{
		int32_t type = 0;
		int32_t parent = -1;
		Vector3 pos{0.f, 0.f, 0.f};
		Vector3 tpos{0.f, 0.f, 0.f};
		Vector3 dir{0.f, 1.f, 0.f};
		Vector3 tdir{0.f, 1.f, 0.f};
		AnimatedVector3 diffColor;
		AnimatedVector3 ambColor;
		AnimatedFloat diffIntensity;
		AnimatedFloat ambIntensity;
	};

	/** The camera of the file; kept for the file's sake. */
	struct ModelCamera
	{
		bool ok = false;
		Vector3 pos{0.f, 0.f, 0.f};
		Vector3 target{0.f, 0.f, 0.f};
		float fov = 0.f;
		float nearclip = 0.f;
		float farclip = 0.f;
		AnimatedVector3 tPos;
		AnimatedVector3 tTarget;
		AnimatedFloat rot;
	};
}
