/*
 * Holds one program-wide provider pointer in an atomic and reduces its world and view stacks to a
 * single current matrix, with identity standing in when no provider is registered or a stack is
 * empty.
 */
#include "math/MatrixStackProvider.h"

#include <atomic>
#include "math/Matrix4.h"

namespace KelmEngine
{
	namespace
	{
		std::atomic<IMatrixStackProvider*> s_provider{nullptr};

		Matrix4 LastOrIdentity(const Matrix4* first, size_t count)
		{
			return (first && count > 0) ? first[count - 1] : Matrix4::IDENTITY;
		}
	}

	void IMatrixStackProvider::SetProvider(IMatrixStackProvider* provider) { s_provider.store(provider); }

	IMatrixStackProvider* IMatrixStackProvider::GetProvider() { return s_provider.load(); }

	Matrix4 IMatrixStackProvider::GetCurrentWorldMatrix()
	{
		// Loaded once, so the null test and the call below see the same provider even if
		// SetProvider runs in between.
		IMatrixStackProvider* p = s_provider.load();
		if (!p)
			return Matrix4::IDENTITY;
		size_t count = 0;
		const Matrix4* first = p->GetWorldMatrixStack(count);
		return LastOrIdentity(first, count);
	}

	Matrix4 IMatrixStackProvider::GetCurrentViewMatrix()
	{
		IMatrixStackProvider* p = s_provider.load();
		if (!p)
			return Matrix4::IDENTITY;
		size_t count = 0;
		const Matrix4* first = p->GetViewMatrixStack(count);
		return LastOrIdentity(first, count);
	}
}
