#pragma once

#include <cstdint>

namespace KelmEngine
{
	/** Base of the scene's ray collider: a flags word and an operation that clears its
	 * per-query bits (2 and 3). */
	class Collider
	{
	public:
		Collider() : mFlags(0) {}
		virtual ~Collider() = default;

		/** Clears bits 2 and 3 of the flags' low byte. */
		virtual void InitQuery() { mFlags &= ~uint32_t(0x0C); }

		uint32_t GetFlags() const { return mFlags; }
		void SetFlags(uint32_t flags) { mFlags = flags; }

	protected:
		uint32_t mFlags;
	};
}
