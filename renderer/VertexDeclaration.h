#pragma once

#include <cstdint>
#include <vector>

namespace KelmEngine
{
	/** One element of a vertex layout, as Direct3D 9 writes it. A list ends with
	* an element whose Stream is 0xFF (see VertexElement::End). */
	struct VertexElement
	{
		enum Type : uint8_t
		{
			FLOAT1 = 0,
			FLOAT2 = 1,
			FLOAT3 = 2,
			FLOAT4 = 3,
			COLOR = 4,
			UNUSED = 17,
		};
		enum Usage : uint8_t
		{
			POSITION = 0,
			NORMAL = 3,
			TEXCOORD = 5,
			COLOR_USAGE = 10,
		};

		uint16_t Stream;
		uint16_t Offset;
		uint8_t Type;
		uint8_t Method;
		uint8_t Usage;
		uint8_t UsageIndex;

		static constexpr VertexElement End() { return VertexElement{0xFF, 0, UNUSED, 0, 0, 0}; }
		bool IsEndDeclare() const { return Stream == 0xFF; }
		/** Bytes of the element's type; 0 for a type outside 0..4. */
		int GetSize() const;
	};

	/** A vertex layout on the engine's fixed GL attribute locations (0 position,
	* 1 and 2 the first two colours, 10 later colours, 3 + n the n-th texture
	* coordinate, 7 the normal), which the effect programs bind their inputs to.
	* Made by the render device's CreateVertexDeclaration; the holder frees it
	* with Release. */
	class CVertexDeclaration
	{
	public:
		/** At most ten elements of the list are read, up to its end marker. */
		explicit CVertexDeclaration(const VertexElement* elements);
		virtual ~CVertexDeclaration() = default;
		virtual void Release();

		void SetVertexElement(const VertexElement* elements);
		/** Enables exactly the attribute arrays of the mask (through the GL cache). */
		void EnableAttribute();
		/** Points each element's attribute at base + its offset with the stride; a
		* null base means offset 0 of the array buffer bound now. */
		void ApplyAttribute(const void* base = nullptr);
		/** The same attributes as ApplyAttribute, as formats at each element's offset
		* read through one buffer binding point (GL 4.3), so that one
		* glBindVertexBuffer switches the buffer of all of them. ApplyAttribute points
		* them back at their own binding points. */
		void FormatAttributes(uint32_t binding);

		int GetStride() const { return m_stride; }
		uint32_t GetAttributeMask() const { return m_mask; }
		const std::vector<VertexElement>& GetElements() const { return m_elements; }

		static const int kMaxElements = 10;
		static const int kPredefinedCount = 15;
		/** The element list (with its end marker) of predefined declaration 0..14
		* (the effect manager's fifteen); null for any other index. */
		static const VertexElement* GetPredefinedElements(int index);

	private:
		std::vector<VertexElement> m_elements;
		int m_stride = 0;
		uint32_t m_mask = 0;
	};
}
