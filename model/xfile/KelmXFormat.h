#pragma once

#include "character/model/KelmXHeader.h"
#include "math/Vector3.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <vector>

namespace KelmEngine
{
	class XFileExporter;

	/** The stored form of one key track (28 bytes, little-endian). */
	struct AnimationBlock
	{
		int16_t type;
		int16_t seq;
		uint32_t nRanges;
		uint32_t ofsRanges;
		uint32_t nTimes;
		uint32_t ofsTimes;
		uint32_t nKeys;
		uint32_t ofsKeys;
	};
	static_assert(sizeof(AnimationBlock) == 28, "key track block is stored byte for byte");

	namespace KelmX
	{
		/** Byte sizes of the stored records of the body chunks. */
		enum RecordSize : uint32_t
		{
			HeaderSize = 44,
			HeaderExtensionSize = 124,
			ViewSize = 44,
			BlockSize = 28,
			AttachmentSize = 48,
			GeosetSize = 32,
			RenderPassSize = 36,
			BoneSize = 108,
			AnimationSize = 68,
			TexAnimSize = 84,
			ColorSize = 56,
			ParticleEmitterSize = 504,
			RibbonEmitterSize = 220,
			CameraSize = 124,
			LightSize = 212,
			VertexSize = 48,
			/** Longest texture name a texture record holds (without its NUL). */
			MaxTextureNameLength = 258,
			/** Most entries of the attachment lookup table. */
			MaxAttachmentLookups = 40,
		};

		/** Writes the engine's 21 template declarations as binary tokens. */
		void WriteTemplates(std::ostream& out, XFileExporter& exporter);

		/** The number of the template declarations WriteTemplates writes. */
		size_t TemplateCount();

		/** The 32-bit words of the raw-data object for a blob: the blob padded
		* with zeros to a multiple of four, plus one zero word when it already was
		* one; the first entry is the word count. */
		std::vector<uint32_t> PackRawData(const uint8_t* pBlob, size_t nBytes);
	}
}
