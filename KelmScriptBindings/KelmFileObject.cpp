// The script file handle: text, line, byte and binary-number access to one
// CKelmFile, and the Base64 text that stands for the file in messages.
#include "KelmScriptBindings/KelmFileObject.h"

#include "KelmScriptBindings/luabind/luabind.hpp"
#include "io/KelmFile.h"
#include "util/CyoEncode.h"
#include "util/Logger.h"
#include "util/StringHelper.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

using KelmEngine::CKelmFile;
using KelmEngine::CLogger;

namespace KelmScripting
{
KelmFileObject::KelmFileObject() = default;
KelmFileObject::KelmFileObject(std::shared_ptr<CKelmFile> file) : m_file(std::move(file)) {}
KelmFileObject::~KelmFileObject() = default;
KelmFileObject::KelmFileObject(const KelmFileObject& other) = default;
KelmFileObject& KelmFileObject::operator=(const KelmFileObject& other) = default;

bool KelmFileObject::close()
{
	std::shared_ptr<CKelmFile> file = std::move(m_file);
	// the last share closes the file, and a written one then says whether it landed; an
	// empty handle (a file that could not be opened) wrote nothing
	return file != nullptr && (file.use_count() > 1 || file->close());
}

double KelmFileObject::GetFileSize()
{
	return m_file ? static_cast<double>(m_file->getSize()) : 0.0;
}

double KelmFileObject::getpos()
{
	return m_file ? static_cast<double>(m_file->getPos()) : 0.0;
}

void KelmFileObject::seek(int position)
{
	if (m_file)
		m_file->seek(position);
}

void KelmFileObject::seekRelative(int offset)
{
	if (m_file)
		m_file->seekRelative(offset);
}

void KelmFileObject::SetFilePointer(int offset, int origin)
{
	if (m_file)
		m_file->SetFilePointer(offset, origin);
}

bool KelmFileObject::SetEndOfFile()
{
	return m_file ? m_file->SetEndOfFile() : true;
}

std::string_view KelmFileObject::GetText(int from, int count)
{
	if (!m_file)
		return {};
	const int64_t size = static_cast<int64_t>(m_file->getSize());
	int64_t n = count < 0 ? size - from : count;
	if (n <= 0)
		return {};
	m_text.assign(static_cast<size_t>(n), '\0');
	const char* buffer = m_file->getBuffer();
	// only the part of the range that lies inside the content is copied
	const int64_t first = std::max<int64_t>(from, 0);
	const int64_t last = std::min<int64_t>(static_cast<int64_t>(from) + n, size);
	if (buffer != nullptr && last > first)
		std::memcpy(&m_text[static_cast<size_t>(first - from)], buffer + first, static_cast<size_t>(last - first));
	return m_text;
}

const char* KelmFileObject::GetText()
{
	if (!m_file)
		return nullptr;
	GetText(0, -1);
	const auto* bytes = reinterpret_cast<const unsigned char*>(m_text.data());
	const size_t size = m_text.size();
	if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
		return m_text.c_str() + 3;
	if (size >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
	{
		const bool bigEndian = bytes[0] == 0xFE;
		std::u16string units;
		units.reserve((size - 2) / 2);
		for (size_t i = 2; i + 1 < size; i += 2)
		{
			const char16_t lo = bigEndian ? bytes[i + 1] : bytes[i];
			const char16_t hi = bigEndian ? bytes[i] : bytes[i + 1];
			units.push_back(static_cast<char16_t>(lo | (hi << 8)));
		}
		std::string utf8;
		if (KelmEngine::StringHelper::UTF16ToUTF8(units, utf8))
		{
			m_text = std::move(utf8);
			return m_text.c_str();
		}
		return m_text.c_str() + 2;
	}
	return m_text.c_str();
}

const char* KelmFileObject::readline()
{
	// a file without in-memory content (a disk file open for writing) has no lines
	if (!m_file || m_file->isEof() || m_file->getBuffer() == nullptr)
		return nullptr;
	const size_t step = 512;
	if (m_text.size() < step)
		m_text.resize(step);
	size_t used = 0;
	for (;;)
	{
		const int room = static_cast<int>(m_text.size() - used);
		const int n = m_file->GetNextLine(&m_text[used], room);
		used += static_cast<size_t>(n);
		// the line filled the free part: continue it, unless the next byte ends
		// it (the following line must not be glued onto this one)
		if (n < room - 1 || m_file->isEof())
			break;
		const char* buffer = m_file->getBuffer();
		const uint64_t pos = m_file->getPos();
		if (buffer == nullptr || buffer[pos] == '\n' || buffer[pos] == '\r')
			break;
		m_text.resize(m_text.size() + step);
	}
	m_text[used] = '\0';
	return m_text.c_str();
}

void KelmFileObject::ReadString(lua_State* L, int count)
{
	if (!m_file || m_file->getBuffer() == nullptr)
	{
		lua_pushlstring(L, "", 0);
		return;
	}
	const uint64_t size = m_file->getSize();
	const uint64_t pos = m_file->getPos();
	// a position a seek put before the start or past the end reads nothing and is never
	// added to the buffer's address
	if (pos >= size)
	{
		lua_pushlstring(L, "", 0);
		return;
	}
	const uint64_t left = size - pos;
	const uint64_t n = (count < 0 || static_cast<uint64_t>(count) > left) ? left : static_cast<uint64_t>(count);
	lua_pushlstring(L, m_file->getBuffer() + pos, static_cast<size_t>(n));
	m_file->seekRelative(static_cast<int>(n));
}

void KelmFileObject::ReadBytes(lua_State* L, int count, const luabind::object& out)
{
	if (!m_file)
	{
		out.push(L);
		return;
	}
	if (count < 1)
		count = static_cast<int>(std::min<uint64_t>(m_file->getSize(), INT32_MAX));
	std::string bytes(static_cast<size_t>(count), '\0');
	const uint64_t read = count > 0 ? m_file->read(bytes.data(), static_cast<uint64_t>(count)) : 0;
	if (out.type() == LUA_TTABLE)
	{
		out.push(L);
		const int table = lua_gettop(L);
		for (uint64_t i = 0; i < read; ++i)
		{
			lua_pushnumber(L, static_cast<unsigned char>(bytes[i]));
			lua_rawseti(L, table, static_cast<int>(i + 1));
		}
		return;
	}
	lua_pushlstring(L, bytes.data(), bytes.size());
}

void KelmFileObject::WriteString(const char* text)
{
	if (m_file && text != nullptr)
		m_file->write(text, static_cast<int>(std::strlen(text)));
}

void KelmFileObject::WriteString(std::string_view text, int length)
{
	write(text, length);
}

void KelmFileObject::write(std::string_view text, int length)
{
	if (!m_file || length <= 0)
		return;
	m_file->write(text.data(), static_cast<int>(std::min<size_t>(static_cast<size_t>(length), text.size())));
}

void KelmFileObject::writeline(const char* text)
{
	if (!m_file)
		return;
	WriteString(text);
	m_file->write("\n", 1);
}

int KelmFileObject::WriteBytes(int count, const luabind::object& bytes)
{
	if (!m_file)
		return 0;
	if (count < 0)
		throw std::length_error("WriteBytes: negative byte count");
	if (count == 0)
		return 0;
	if (bytes.type() != LUA_TTABLE)
		throw luabind::cast_failed("WriteBytes: the bytes must be a table of numbers");
	// the last entry is converted first, so that a count beyond the table
	// fails before anything is allocated
	luabind::object_cast<int64_t>(bytes[count].get());
	std::string data(static_cast<size_t>(count), '\0');
	for (int i = 0; i < count; ++i)
		data[static_cast<size_t>(i)] = static_cast<char>(luabind::object_cast<int64_t>(bytes[i + 1].get()) & 0xFF);
	return m_file->write(data.data(), count);
}

template <class T>
void KelmFileObject::WriteValue(T value)
{
	if (m_file)
		m_file->write(&value, sizeof(T));
}

template <class T>
T KelmFileObject::ReadValue()
{
	T value{};
	if (m_file)
	{
		char raw[sizeof(T)] = {};
		m_file->read(raw, sizeof(T));
		std::memcpy(&value, raw, sizeof(T));
	}
	return value;
}

void KelmFileObject::WriteFloat(float value) { WriteValue(value); }
float KelmFileObject::ReadFloat() { return ReadValue<float>(); }
void KelmFileObject::WriteDouble(double value) { WriteValue(value); }
double KelmFileObject::ReadDouble() { return ReadValue<double>(); }
void KelmFileObject::WriteInt(int32_t value) { WriteValue(value); }
int32_t KelmFileObject::ReadInt() { return ReadValue<int32_t>(); }
void KelmFileObject::WriteUInt(uint32_t value) { WriteValue(value); }
uint32_t KelmFileObject::ReadUInt() { return ReadValue<uint32_t>(); }
void KelmFileObject::WriteShort(int32_t value) { WriteValue(static_cast<uint16_t>(value & 0xFFFF)); }
int16_t KelmFileObject::ReadShort() { return ReadValue<int16_t>(); }
void KelmFileObject::WriteUShort(int32_t value) { WriteValue(static_cast<uint16_t>(value & 0xFFFF)); }
uint16_t KelmFileObject::ReadUShort() { return ReadValue<uint16_t>(); }
void KelmFileObject::WriteWord(int32_t value) { WriteValue(static_cast<uint16_t>(value & 0xFFFF)); }
uint16_t KelmFileObject::ReadWord() { return ReadValue<uint16_t>(); }
void KelmFileObject::WriteChar(int32_t value) { WriteValue(static_cast<uint8_t>(value & 0xFF)); }
int8_t KelmFileObject::ReadChar() { return ReadValue<int8_t>(); }
void KelmFileObject::WriteByte(int32_t value) { WriteValue(static_cast<uint8_t>(value & 0xFF)); }
uint8_t KelmFileObject::ReadByte() { return ReadValue<uint8_t>(); }

int KelmFileObject::SetSegment(int begin, int size)
{
	if (m_file)
	{
		m_segmentBegin = begin;
		m_segmentSize = size;
	}
	return -1;
}

int64_t KelmFileObject::SegmentLength()
{
	const int64_t size = static_cast<int64_t>(m_file->getSize());
	// a segment that starts outside the content has nothing to encode
	if (m_segmentBegin < 0 || m_segmentBegin > size)
		return -1;
	if (m_segmentSize > 0 && static_cast<int64_t>(m_segmentBegin) + m_segmentSize <= size)
		return m_segmentSize;
	return size - m_segmentBegin;
}

const char* KelmFileObject::GetBase64String()
{
	if (!m_file)
		return nullptr;
	const int64_t length = SegmentLength();
	if (length <= 0)
	{
		m_text.clear();
		return m_text.c_str();
	}
	const uint64_t encodedLength = CyoEncode::Base64EncodeGetLength(static_cast<uint64_t>(length));
	if (encodedLength >= MaxBase64Length)
	{
		CLogger::GetSingleton().WriteFormated(
			"error: file %s is too big for a Base64 text: %u characters is the maximum\n",
			m_file->GetFileName().empty() ? "<memory>" : m_file->GetFileName().c_str(), MaxBase64Length);
		return nullptr;
	}
	const char* buffer = m_file->getBuffer();
	uint32_t written = 0;
	m_text.assign(static_cast<size_t>(encodedLength) + 10, '\0');
	try
	{
		if (buffer != nullptr)
			written = CyoEncode::Base64Encode(m_text.data(), buffer + m_segmentBegin, static_cast<uint64_t>(length));
	}
	catch (const std::exception&)
	{
		written = 0;
	}
	if (written == 0 || written > encodedLength)
	{
		CLogger::GetSingleton().WriteFormated("warning: the result of CyoEncode::Base64Encode is invalid \n");
		return nullptr;
	}
	m_text.resize(written);
	return m_text.c_str();
}

bool KelmFileObject::AppendMessageValue(std::string& out, std::string* error)
{
	out.push_back('"');
	if (m_file)
	{
		const char* text = GetBase64String();
		if (text == nullptr)
		{
			out.pop_back();
			if (error != nullptr)
				*error = "file object too big or unreadable for a message: " + m_file->GetFileName();
			return false;
		}
		out.append(text);
	}
	out.push_back('"');
	return true;
}

int KelmFileObject::WriteMessageValue(lua_State* L, int index, std::string& out)
{
	luabind::detail::instance_header* h = luabind::detail::get_instance<KelmFileObject>(L, index);
	if (h == nullptr)
		return 0;
	return static_cast<KelmFileObject*>(h->ptr)->AppendMessageValue(out) ? 1 : -1;
}
} // namespace KelmScripting
