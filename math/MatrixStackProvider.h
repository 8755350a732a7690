#pragma once

#include <cstddef>

namespace KelmEngine
{
	class Matrix4;

	/** Where the math library finds the engine-wide world and view matrix stacks. The application
	 * registers its own provider at start-up; until then both stacks read as empty (identity).
	 * Each stack is a contiguous sequence whose last element is the current matrix. */
	class IMatrixStackProvider
	{
	public:
		virtual ~IMatrixStackProvider() = default;
		/** The world-matrix stack: sets count and returns the first element (may be null when empty). */
		virtual const Matrix4* GetWorldMatrixStack(size_t& count) const = 0;
		/** The view-matrix stack, laid out like the world-matrix stack. */
		virtual const Matrix4* GetViewMatrixStack(size_t& count) const = 0;

		/** Registers the provider (null restores the default); the caller keeps ownership. */
		static void SetProvider(IMatrixStackProvider* provider);
		static IMatrixStackProvider* GetProvider();

		/** The current (last) world / view matrix, identity for an empty stack. */
		static Matrix4 GetCurrentWorldMatrix();
		static Matrix4 GetCurrentViewMatrix();
	};
}
