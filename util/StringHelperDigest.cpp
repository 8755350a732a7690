// Digests, Base64 strings and the simple text scrambling of StringHelper.
#include "util/CyoDecode.h"
#include "util/CyoEncode.h"
#include "util/Logger.h"
#include "util/MD5.h"
#include "util/SHA1.h"
#include "util/StringHelper.h"
#include "util/mutex.h"

#include <mutex>
#include <stdexcept>

namespace KelmEngine
{
    namespace
    {
        // The scrambling key's default: 29 printable characters. Read with its
        // terminating zero it forms a cycle of 30 bytes.
        const char* const DEFAULT_SIMPLE_ENCODE_KEY = "Kelm.Engine-simple#encode!key";

        // The limit is compared with the encoded character count in SimpleEncode and with the
        // largest possible decoded byte count in SimpleDecode, so a text that SimpleEncode returns
        // is never too long for SimpleDecode.
        const int64_t MAX_SIMPLE_CODE_LENGTH = 102400000;

        KelmEngine::mutex& KeyMutex()
        {
            // Built on first use and left undestroyed, so code that runs while static objects are
            // being destroyed still finds a live mutex.
            static KelmEngine::mutex* s_mutex = new KelmEngine::mutex();
            return *s_mutex;
        }

        // The reference leads to state shared by all threads: hold KeyMutex for as long as it is
        // used.
        std::string& KeyStorage()
        {
            static std::string* s_key = new std::string(DEFAULT_SIMPLE_ENCODE_KEY);
            return *s_key;
        }

        /** The key cycle: the key's bytes followed by one zero byte. */
        std::string KeyCycle()
        {
            // The copy is made under the lock, so a caller scrambles a whole text with one key
            // even when another thread sets a new one meanwhile.
            std::lock_guard<KelmEngine::mutex> lock(KeyMutex());
            std::string cycle = KeyStorage();
            // This byte keeps the cycle from ever being empty, which the modulo in Scramble
            // depends on. With the default key, byte 29 of a text is XORed with zero and stays as
            // it is, and byte 30 meets the first key character again.
            cycle.push_back('\0');
            return cycle;
        }

        // XOR with the same bytes undoes itself, so this one pass serves both SimpleEncode and
        // SimpleDecode, provided both use the same key.
        void Scramble(std::string& bytes, const std::string& cycle)
        {
            size_t n = cycle.size();
            for (size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = (char)(bytes[i] ^ cycle[i % n]);
        }
    }

    std::string StringHelper::md5(const std::string& source, bool bBinary)
    {
        MD5 hasher;
        hasher.feed(reinterpret_cast<const unsigned char*>(source.data()), (int)source.size());
        return bBinary ? hasher.binary() : hasher.hex(true);
    }

    // Returns 40 hex characters, or the 20 raw digest bytes when bBinary is set. If the context
    // refuses any of the three steps the result is an empty string.
    std::string StringHelper::sha1(const std::string& source, bool bBinary)
    {
        SHA1Context ctx;
        uint8_t digest[SHA1HashSize];
        if (SHA1Reset(&ctx) != shaSuccess)
            return std::string();
        if (SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(source.data()), (unsigned int)source.size()) != shaSuccess)
            return std::string();
        if (SHA1Result(&ctx, digest) != shaSuccess)
            return std::string();
        if (bBinary)
            return std::string(reinterpret_cast<const char*>(digest), SHA1HashSize);
        char hex[SHA1HashSize * 2 + 1];
        SHA1ConvertMessageToString(digest, hex);
        return std::string(hex, SHA1HashSize * 2);
    }

    std::string StringHelper::base64(const std::string& source) { return base64(source.data(), source.size()); }

    std::string StringHelper::base64(const void* bytes, size_t size)
    {
        if (size == 0 || bytes == nullptr)
            return std::string();
        std::string out;
        out.resize(CyoEncode::Base64EncodeGetLength(size));
        uint32_t n = CyoEncode::Base64Encode(&out[0], bytes, size);
        if (n != out.size())
            out.resize(n);
        return out;
    }

    std::string StringHelper::unbase64(const std::string& source)
    {
        if (source.empty())
            return std::string();
        std::string out;
        // The length is computed from the character count alone, so it cannot allow for padding:
        // "TWFu" holds three bytes but "TQ==" only one. The resize below cuts the string to what
        // was really written.
        out.resize(CyoDecode::Base64DecodeGetLength(source.size()));
        uint32_t n = CyoDecode::Base64Decode(&out[0], source.data(), source.size());
        if (n != out.size())
            out.resize(n);
        return out;
    }

    void StringHelper::SetSimpleEncodeKey(const std::string& key)
    {
        std::lock_guard<KelmEngine::mutex> lock(KeyMutex());
        // An empty key brings the default back. Text encoded under the previous key no longer
        // decodes to its source after a change.
        KeyStorage() = key.empty() ? std::string(DEFAULT_SIMPLE_ENCODE_KEY) : key;
    }

    std::string StringHelper::GetSimpleEncodeKey()
    {
        std::lock_guard<KelmEngine::mutex> lock(KeyMutex());
        return KeyStorage();
    }

    std::string StringHelper::SimpleEncode(const std::string& source)
    {
        int64_t encodedLength = (int64_t)CyoEncode::Base64EncodeGetLength(source.size());
        if (encodedLength > MAX_SIMPLE_CODE_LENGTH - 1)
        {
            CLogger::GetSingleton().WriteFormated("error: SimpleEncode max length exceeded: %d \n", (int)encodedLength);
            return std::string();
        }
        if (source.empty())
            return std::string();
        std::string bytes = source;
        // Scrambling comes first because it can produce any byte value, including zero; Base64
        // then turns the result into plain characters.
        Scramble(bytes, KeyCycle());
        return base64(bytes);
    }

    std::string StringHelper::SimpleDecode(const std::string& source)
    {
        if (source.size() % 4 != 0)
        {
            CLogger::GetSingleton().WriteFormated("invalid source length when calling KelmMisc.SimpleDecode()\n");
            return std::string();
        }
        if ((int64_t)(source.size() / 4 * 3) >= MAX_SIMPLE_CODE_LENGTH)
            return std::string();
        std::string bytes;
        try
        {
            // Malformed input makes unbase64 throw; here that becomes a log line and an empty
            // result, so callers need no handler for it.
            bytes = unbase64(source);
        }
        catch (const std::exception&)
        {
            CLogger::GetSingleton().WriteFormated("unable to decode when calling KelmMisc.SimpleDecode()\n");
            return std::string();
        }
        Scramble(bytes, KeyCycle());
        return bytes;
    }
}
