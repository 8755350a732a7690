#pragma once
// The zlib stream of a region file's body: inflated in one pass into the caller's buffer, its
// check value computed over the inflated bytes sixteen at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <zlib.h>

namespace KelmEngine
{
	/** the Adler-32 check value of size bytes, going on from adler (1 for none before) */
	uint32_t RegionBodyAdler32(uint32_t adler, const uint8_t* bytes, size_t size);

	/** Inflates the zlib stream at stored (storedSize bytes) into out, which takes exactly
	* rawSize bytes (at least one). True only where the stream is whole and sound (its header, its deflate
	* data and its check value) and inflates to exactly rawSize bytes; bytes after the stream
	* are left alone. out is not cleared first: on false its bytes mean nothing. */
	bool InflateRegionBody(const uint8_t* stored, size_t storedSize, uint8_t* out, size_t rawSize);

	/** The same zlib stream read as it inflates: a piece at a time into a buffer that holds
	* only the bytes its reader has not taken yet, so that they are read while still in the
	* cache. The buffer starts at 256K (or the body's size) and grows only where the bytes
	* not taken fill it, never past the body's size. Sound takes the same checks as
	* InflateRegionBody once every piece is inflated. */
	class RegionBodyStream
	{
	public:
		RegionBodyStream() = default;
		~RegionBodyStream();
		RegionBodyStream(const RegionBodyStream&) = delete;
		RegionBodyStream& operator=(const RegionBodyStream&) = delete;

		/** false where the header is refused (or the sizes are out of range) */
		bool Begin(const uint8_t* stored, size_t storedSize, size_t rawSize);
		/** the inflated bytes not taken yet */
		const uint8_t* Data() const { return m_buffer.get() + m_begin; }
		size_t Available() const { return m_end - m_begin; }
		/** the first n bytes available are taken: they may be overwritten by More */
		void Take(size_t n) { m_begin += n; }
		/** inflates one more piece after the bytes available, which may move; false, with
		* nothing done, once the stream has ended, failed or given the body's size */
		bool More();
		/** once More gave false: whether the stream was whole and sound, inflated to exactly
		* the body's size, with the check value its end holds */
		bool Sound() const;

	private:
		z_stream m_stream{};
		bool m_open = false;
		bool m_ended = false;
		int m_result = Z_OK;
		const uint8_t* m_stored = nullptr;
		size_t m_storedSize = 0;
		size_t m_rawSize = 0;
		size_t m_done = 0;
		uint32_t m_adler = 1;
		std::unique_ptr<uint8_t[]> m_buffer;
		size_t m_capacity = 0;
		size_t m_begin = 0;
		size_t m_end = 0;
	};
}
