#pragma once

#include "app/IRenderDevice.h"
#include "assets/DynamicVertexBufferEntity.h"

#include <cstdint>

namespace KelmEngine
{
	/** Streams total vertices as whole triangles through a dynamic buffer: asks
	* for what is left, keeps the whole triangles of what the buffer grants, lets
	* write fill them (the memory, the first vertex of the run, the count) and
	* draws them from the buffer's memory as a triangle list. A triangle never
	* straddles two runs; streaming stops when fewer than three vertices are
	* granted. Returns the vertices drawn. */
	template <class WriteFn>
	uint32_t StreamWholeTriangles(DynamicVertexBufferEntityOpenGL& buffer, IRenderDevice& device, uint32_t total, WriteFn write)
	{
		total -= total % 3;
		uint32_t done = 0;
		while (done < total)
		{
			void* pData = nullptr;
			uint32_t granted = buffer.Lock(total - done, &pData);
			granted -= granted % 3;
			if (granted < 3 || pData == nullptr)
			{
				buffer.Unlock();
				break;
			}
			write(static_cast<uint8_t*>(pData), done, granted);
			buffer.Unlock();
			device.DrawPrimitiveUP(PT_TRIANGLELIST, granted / 3, buffer.GetBaseVertexPointer(), buffer.GetVertexSize());
			done += granted;
		}
		return done;
	}
}
