/*
 * Turns a vertex element list into GL attribute state. SetVertexElement copies the list and
 * derives the stride and the attribute mask. EnableAttribute then switches on the arrays in the
 * mask, while ApplyAttribute or FormatAttributes tells GL where each element lies. Those two share
 * SlotOf, so they agree on locations and types. Texture coordinates and colours get their
 * locations by order in the list, not by UsageIndex, so reordering elements changes which shader
 * input they feed.
 */
#include "renderer/VertexDeclaration.h"

#include "OpenGLWrapper/GLStateCache.h"
#include "renderer/GLEntryPoints.h"

#include <epoxy/gl.h>

#include <cstdint>

namespace KelmEngine
{
	int VertexElement::GetSize() const
	{
		switch (Type)
		{
		case FLOAT1: return 4;
		case FLOAT2: return 8;
		case FLOAT3: return 12;
		case FLOAT4: return 16;
		case COLOR: return 4;
		default: return 0;
		}
	}

	CVertexDeclaration::CVertexDeclaration(const VertexElement* elements) { SetVertexElement(elements); }

	void CVertexDeclaration::Release() { delete this; }

	// Starts from zero, so a second call replaces the layout instead of extending it. A null list
	// leaves it empty, with stride and mask 0.
	void CVertexDeclaration::SetVertexElement(const VertexElement* elements)
	{
		m_stride = 0;
		m_mask = 0;
		m_elements.clear();
		if (elements == nullptr)
			return;
		int texCoords = 0;
		int colors = 0;
		for (int i = 0; i < kMaxElements && !elements[i].IsEndDeclare(); ++i)
		{
			const VertexElement& e = elements[i];
			m_elements.push_back(e);
			// Each element overwrites the stride, so the one that reaches farthest must come last.
			// In kDecl1 the final FLOAT2 at offset 24 gives 24 + 8 = 32.
			m_stride = e.Offset + e.GetSize();
			switch (e.Usage)
			{
			case VertexElement::NORMAL:
				m_mask |= 1u << 7;
				break;
			case VertexElement::TEXCOORD:
				// The n-th texture coordinate takes bit 3 + n. Four fit in bits 3 to 6, as in
				// kDecl2; bit 7 belongs to the normal.
				m_mask |= 1u << (3 + texCoords++);
				break;
			case VertexElement::COLOR_USAGE:
				// The first two colours take bits 1 and 2, later ones share bit 10. For kDecl13
				// the mask is 1 + 128 + 2 + 4 + 8 = 143.
				m_mask |= colors < 2 ? 1u << (1 + colors) : 1u << 10;
				++colors;
				break;
			default:
				m_mask |= 1u;
				break;
			}
		}
	}

	void CVertexDeclaration::EnableAttribute() { GL::enableVertexAttribs(m_mask); }

	namespace
	{
		/** Where and how one element reaches the programs: location, component count, GL
		* type and normalisation; false for elements whose usage and type the table leaves
		* out. The colour and texture-coordinate counters count only listed elements. */
		struct AttributeSlot
		{
			uint32_t location;
			int32_t size;
			uint32_t type;
			uint8_t normalized;
		};

		// The counters carry over from one element to the next, so a caller zeroes both and then
		// passes the elements in list order. When the result is false, slot and counters are
		// unchanged.
		bool SlotOf(const VertexElement& e, int& texCoords, int& colors, AttributeSlot& slot)
		{
			switch (e.Usage)
			{
			case VertexElement::POSITION:
				if (e.Type != VertexElement::FLOAT3 && e.Type != VertexElement::FLOAT4)
					return false;
				slot = {0, e.Type == VertexElement::FLOAT3 ? 3 : 4, GL_FLOAT, GL_FALSE};
				return true;
			case VertexElement::COLOR_USAGE:
				if (e.Type != VertexElement::COLOR)
					return false;
				// Four bytes are normalised, so a stored 255 reaches the shader as 1.0.
				slot = {uint32_t(colors == 0 ? 1 : colors == 1 ? 2 : 10), 4, GL_UNSIGNED_BYTE, GL_TRUE};
				++colors;
				return true;
			case VertexElement::TEXCOORD:
				if (e.Type != VertexElement::FLOAT2)
					return false;
				slot = {uint32_t(3 + texCoords++), 2, GL_FLOAT, GL_FALSE};
				return true;
			case VertexElement::NORMAL:
				if (e.Type != VertexElement::FLOAT3)
					return false;
				slot = {7, 3, GL_FLOAT, GL_FALSE};
				return true;
			default:
				return false;
			}
		}
	}

	void CVertexDeclaration::ApplyAttribute(const void* base)
	{
		const GLEntryPoints& gl = GLApi();
		// With a vertex buffer bound, base is null and each pointer is a byte
		// offset into the buffer: computed as an integer, not as pointer
		// arithmetic on null.
		const uintptr_t origin = reinterpret_cast<uintptr_t>(base);
		int texCoords = 0;
		int colors = 0;
		AttributeSlot slot{};
		for (const VertexElement& e : m_elements)
			if (SlotOf(e, texCoords, colors, slot))
				gl.VertexAttribPointer(slot.location, slot.size, slot.type, slot.normalized, m_stride, reinterpret_cast<const void*>(origin + e.Offset));
	}

	void CVertexDeclaration::FormatAttributes(uint32_t binding)
	{
		const GLEntryPoints& gl = GLApi();
		int texCoords = 0;
		int colors = 0;
		AttributeSlot slot{};
		for (const VertexElement& e : m_elements)
			if (SlotOf(e, texCoords, colors, slot))
			{
				// The format holds an offset relative to the start of a vertex and no stride; GL
				// takes the stride from glBindVertexBuffer. Both calls change the vertex array
				// object bound at the time.
				gl.VertexAttribFormat(slot.location, slot.size, slot.type, slot.normalized, e.Offset);
				gl.VertexAttribBinding(slot.location, binding);
			}
	}

	namespace
	{
		using VE = VertexElement;
		// The initialisers are positional, so they must follow the field order of VertexElement:
		// stream, offset, type, method, usage, usage index.
		constexpr VE Pos3(uint16_t s, uint16_t o) { return VE{s, o, VE::FLOAT3, 0, VE::POSITION, 0}; }
		constexpr VE El(uint16_t s, uint16_t o, uint8_t type, uint8_t usage, uint8_t index) { return VE{s, o, type, 0, usage, index}; }

		// Offsets in these tables are running byte sums. In kDecl4 the normal starts at 12, the
		// colour at 12 + 12 = 24 and the texture coordinate at 24 + 4 = 28, which makes 36 bytes
		// per vertex.
		const VE kDecl0[] = {Pos3(0, 0), El(0, 12, VE::FLOAT2, VE::TEXCOORD, 0), VE::End()};
		const VE kDecl1[] = {Pos3(0, 0), El(0, 12, VE::FLOAT3, VE::NORMAL, 0), El(0, 24, VE::FLOAT2, VE::TEXCOORD, 0), VE::End()};
		// Offsets restart at 0 for each stream: the three FLOAT4 elements of stream 1 lie at 0, 16
		// and 32.
		const VE kDecl2[] = {Pos3(0, 0), El(0, 12, VE::FLOAT3, VE::NORMAL, 0), El(0, 24, VE::FLOAT2, VE::TEXCOORD, 0),
			El(1, 0, VE::FLOAT4, VE::TEXCOORD, 1), El(1, 16, VE::FLOAT4, VE::TEXCOORD, 2), El(1, 32, VE::FLOAT4, VE::TEXCOORD, 3), VE::End()};
		const VE kDecl3[] = {Pos3(0, 0), El(0, 12, VE::COLOR, VE::COLOR_USAGE, 0), El(0, 16, VE::FLOAT2, VE::TEXCOORD, 0), VE::End()};
		const VE kDecl4[] = {Pos3(0, 0), El(0, 12, VE::FLOAT3, VE::NORMAL, 0), El(0, 24, VE::COLOR, VE::COLOR_USAGE, 0),
			El(0, 28, VE::FLOAT2, VE::TEXCOORD, 0), VE::End()};
		const VE kDecl5[] = {El(0, 0, VE::FLOAT2, VE::POSITION, 0), El(1, 0, VE::FLOAT1, VE::POSITION, 1), El(1, 4, VE::FLOAT2, VE::NORMAL, 0),
			El(2, 0, VE::FLOAT1, VE::POSITION, 2), El(2, 4, VE::FLOAT2, VE::NORMAL, 1), VE::End()};
		const VE kDecl6[] = {El(0, 0, VE::FLOAT2, VE::POSITION, 0), El(1, 0, VE::FLOAT1, VE::POSITION, 1), El(1, 4, VE::FLOAT2, VE::NORMAL, 0),
			El(2, 0, VE::FLOAT1, VE::POSITION, 2), El(2, 4, VE::FLOAT2, VE::NORMAL, 1), El(3, 0, VE::FLOAT1, VE::TEXCOORD, 0), VE::End()};
		const VE kDecl7[] = {Pos3(0, 0), El(0, 12, VE::FLOAT3, VE::NORMAL, 0), El(0, 24, VE::FLOAT2, VE::TEXCOORD, 0),
			El(0, 32, VE::FLOAT2, VE::TEXCOORD, 1), VE::End()};
		const VE kDecl8[] = {Pos3(0, 0), El(0, 12, VE::FLOAT2, VE::TEXCOORD, 0), El(0, 20, VE::FLOAT2, VE::TEXCOORD, 1), VE::End()};
		const VE kDecl9[] = {El(0, 0, VE::FLOAT2, VE::POSITION, 0), El(1, 0, VE::FLOAT1, VE::TEXCOORD, 0), VE::End()};
		const VE kDecl10[] = {Pos3(0, 0), El(0, 12, VE::COLOR, VE::COLOR_USAGE, 0), VE::End()};
		// The position has four floats here, so the colour starts at 16 rather than 12.
		const VE kDecl11[] = {El(0, 0, VE::FLOAT4, VE::POSITION, 0), El(0, 16, VE::COLOR, VE::COLOR_USAGE, 0), VE::End()};
		const VE kDecl12[] = {Pos3(0, 0), El(0, 12, VE::FLOAT3, VE::NORMAL, 0), El(0, 24, VE::COLOR, VE::COLOR_USAGE, 0), VE::End()};
		const VE kDecl13[] = {Pos3(0, 0), El(0, 12, VE::FLOAT3, VE::NORMAL, 0), El(0, 24, VE::COLOR, VE::COLOR_USAGE, 0),
			El(0, 28, VE::COLOR, VE::COLOR_USAGE, 1), El(0, 32, VE::FLOAT2, VE::TEXCOORD, 0), VE::End()};
		const VE kDecl14[] = {Pos3(0, 0), VE::End()};

		// A declaration's index is its place in this array, so the order must stay. The range
		// check uses kPredefinedCount, which has to match the number of entries.
		const VE* const kPredefinedDeclarations[] = {kDecl0, kDecl1, kDecl2, kDecl3, kDecl4, kDecl5, kDecl6, kDecl7,
			kDecl8, kDecl9, kDecl10, kDecl11, kDecl12, kDecl13, kDecl14};
	}

	const VertexElement* CVertexDeclaration::GetPredefinedElements(int index)
	{
		if (index < 0 || index >= kPredefinedCount)
			return nullptr;
		return kPredefinedDeclarations[index];
	}
}
