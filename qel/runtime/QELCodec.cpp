/*
 * Compresses and inflates message bodies with zlib, one stack block at a time, and separately XORs
 * bytes with a process-wide key. XOR undoes itself, so decoding needs the same key and start
 * offset as encoding. Key changes and the copy taken for coding use one mutex.
 */
#include "qel/runtime/QELCodec.h"

#include "util/Logger.h"

#include <zlib.h>

#include <cstring>
#include <mutex>

namespace QEL
{
namespace
{
constexpr int KeySize = 64;
constexpr int BlockSize = 32768;

// Default key: 63 printable 7-bit characters and a zero byte. A setting
// (SetGenericKey) replaces it; nothing sent to peers depends on it.
unsigned char m_sPrivateKey[KeySize] = "Kelm-QEL-codec:default/key;0123456789abcdefghijklmnopqrstuvwxyz";
// Scripts of any thread set the key while the network threads code messages
// with it: it is read (copied) and written under this lock.
std::mutex g_keyMutex;

void Transform(char* out, const char* in, int length, unsigned int start)
{
	unsigned char key[KeySize];
	{
		// Copying the key keeps the lock short and codes the whole buffer with one key, even if
		// another thread replaces it meanwhile.
		std::lock_guard<std::mutex> lock(g_keyMutex);
		std::memcpy(key, m_sPrivateKey, KeySize);
	}
	unsigned int k = start % KeySize;
	for (int i = 0; i < length; ++i)
	{
		// A zero byte ends the key early: with key "abc" the bytes used are a, b, c, a and so on.
		// A start of 4 lands on a zero byte there and begins again at a, not at b.
		if (k >= (unsigned)KeySize || key[k] == 0)
			k = 0;
		out[i] = (char)(in[i] ^ key[k]);
		++k;
	}
}
} // namespace

int QELCodec::Encode(char* out, const char* in, int length, unsigned int start)
{
	if (length <= 0)
		return 0;
	Transform(out, in, length, start);
	return length;
}

int QELCodec::Decode(char* out, const char* in, int length, unsigned int start) { return Encode(out, in, length, start); }

void QELCodec::SetGenericKey(const char* key, int length)
{
	if (key == nullptr)
		return;
	std::lock_guard<std::mutex> lock(g_keyMutex);
	for (int i = 0; i < KeySize; ++i)
		m_sPrivateKey[i] = (i < length) ? (unsigned char)key[i] : 0;
}

void QELCodec::UsePlainTextEncoding(bool plain)
{
	std::lock_guard<std::mutex> lock(g_keyMutex);
	for (int i = 0; i < KeySize; ++i)
	{
		// Setting the top bit turns zero padding into 0x80, so a short key then cycles over all 64
		// bytes; clearing it makes the padding zero again.
		if (plain)
			m_sPrivateKey[i] &= 0x7F;
		else
			m_sPrivateKey[i] |= 0x80;
	}
}

const unsigned char* QELCodec::GetKeyBuffer() { return m_sPrivateKey; }

int QELCodec::Compress(std::string& out, const char* in, int length, int level)
{
	z_stream zs;
	// Zeroed allocator fields make zlib use its default allocation functions.
	std::memset(&zs, 0, sizeof(zs));
	if (deflateInit(&zs, level) != Z_OK)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: QELCodec::Compress deflateInit failed while compressing.\n");
		return -1;
	}
	zs.next_in = (Bytef*)in;
	zs.avail_in = length > 0 ? (uInt)length : 0;
	char block[BlockSize];
	int ret;
	do
	{
		zs.next_out = (Bytef*)block;
		zs.avail_out = BlockSize;
		// All input is supplied up front, so Z_OK means only that the block filled up and more
		// output is waiting.
		ret = deflate(&zs, Z_FINISH);
		if (ret == Z_OK || ret == Z_STREAM_END)
			out.append(block, BlockSize - zs.avail_out);
	} while (ret == Z_OK);
	deflateEnd(&zs);
	if (ret != Z_STREAM_END)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: QELCodec::Compress failed an error occurred that was not EOF.\n");
		return -1;
	}
	return 1;
}

int QELCodec::Decompress(std::string& out, const char* in, int length, std::size_t maxLength)
{
	z_stream zs;
	std::memset(&zs, 0, sizeof(zs));
	if (inflateInit(&zs) != Z_OK)
	{
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: QELCodec::Decompress inflateInit failed while decompressing.\n");
		return -1;
	}
	zs.next_in = (Bytef*)in;
	zs.avail_in = length > 0 ? (uInt)length : 0;
	char block[BlockSize];
	// The size limit and the rollback count from here, so text already in out survives a failure.
	const std::size_t start = out.size();
	int ret = Z_OK;
	while (ret == Z_OK)
	{
		zs.next_out = (Bytef*)block;
		zs.avail_out = BlockSize;
		ret = inflate(&zs, Z_NO_FLUSH);
		if (ret != Z_OK && ret != Z_STREAM_END)
			break;
		const std::size_t produced = BlockSize - zs.avail_out;
		// Tested before appending. With a limit of 40000, a first full block of 32768 passes; a
		// second would make 65536, so the call fails and removes the first as well.
		if (out.size() - start + produced > maxLength)
		{
			inflateEnd(&zs);
			out.resize(start);
			KelmEngine::CLogger::GetSingleton().WriteFormated("warning: compressed body inflates past the limit of %zu bytes; dropped\n", maxLength);
			return -1;
		}
		out.append(block, produced);
		if (ret == Z_OK && produced == 0 && zs.avail_in == 0)
			ret = Z_BUF_ERROR; // the stream ends before its end marker
	}
	inflateEnd(&zs);
	// Only reaching the end marker counts as success; otherwise blocks already appended are
	// removed.
	if (ret != Z_STREAM_END)
	{
		out.resize(start);
		KelmEngine::CLogger::GetSingleton().WriteFormated("warning: QELCodec::Decompress inflateInit an error occurred that was not EOF\n");
		return -1;
	}
	return 1;
}
} // namespace QEL
