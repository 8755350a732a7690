#pragma once

#include <cstddef>
#include <cstdint>
// Message body codec: zlib streams for compressed bodies, and a keyed XOR
// transform over a process-wide 64-byte key (which no message path applies).
#include <string>

namespace QEL
{
class QELCodec
{
public:
	/** XOR transform (its own inverse); returns length, 0 for length <= 0. */
	static int Encode(char* out, const char* in, int length, unsigned int start = 0);
	static int Decode(char* out, const char* in, int length, unsigned int start = 0);
	/** Replaces the key: byte i becomes key[i] below length, else 0 (64 bytes at most). */
	static void SetGenericKey(const char* key, int length);
	/** true clears the top bit of every key byte; false sets it on all 64 bytes. */
	static void UsePlainTextEncoding(bool plain);
	/** Appends the zlib stream of in to out. 1 on success, -1 on failure. */
	static int Compress(std::string& out, const char* in, int length, int level = -1);
	/** Appends the inflated zlib stream to out. 1 on success, -1 on failure
	 * (nothing appended): a damaged or truncated stream, or one that inflates
	 * past maxLength bytes. */
	static int Decompress(std::string& out, const char* in, int length, std::size_t maxLength = SIZE_MAX);

	/** The current 64 key bytes (for inspection). */
	static const unsigned char* GetKeyBuffer();
};
} // namespace QEL
