#pragma once
// Script handle of one open file (KelmIO.KelmFileObject). Copies share the
// file object; the file is closed when the last copy lets go of it. Every
// method on an empty handle does nothing and answers a neutral value.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct lua_State;

namespace KelmEngine
{
class CKelmFile;
}
namespace luabind
{
class object;
}

namespace KelmScripting
{
class KelmFileObject
{
public:
	/** Base64 texts of this many characters or more are refused (about 750 KB of content). */
	static constexpr uint32_t MaxBase64Length = 1024000;

	KelmFileObject();
	explicit KelmFileObject(std::shared_ptr<KelmEngine::CKelmFile> file);
	~KelmFileObject();
	KelmFileObject(const KelmFileObject& other);
	KelmFileObject& operator=(const KelmFileObject& other);

	bool IsValid() const { return m_file != nullptr; }
	KelmEngine::CKelmFile* GetFile() const { return m_file.get(); }

	/** Lets go of this handle's share. When that closes a file written to disk, the
	* answer is whether it replaced its target (false: the old file stays, the
	* error is logged); false for an empty handle (nothing was opened); otherwise true. */
	bool close();
	double GetFileSize();
	double getpos();
	void seek(int position);
	void seekRelative(int offset);
	void SetFilePointer(int offset, int origin);
	bool SetEndOfFile();

	/** The whole content as text, byte-order marks handled; null when invalid. */
	const char* GetText();
	/** count bytes from `from`, zero bytes past the end; the position does not move. */
	std::string_view GetText(int from, int count);
	/** The next line without its line breaks; null at the end. */
	const char* readline();
	/** Pushes count bytes from the position onto L (the rest for a negative count). */
	void ReadString(lua_State* L, int count);
	/** Reads count bytes; fills `out` when it is a table, else pushes a byte string. */
	void ReadBytes(lua_State* L, int count, const luabind::object& out);

	void WriteString(const char* text);
	void WriteString(std::string_view text, int length);
	void write(std::string_view text, int length);
	void writeline(const char* text);
	int WriteBytes(int count, const luabind::object& bytes);

	void WriteFloat(float value);
	float ReadFloat();
	void WriteDouble(double value);
	double ReadDouble();
	void WriteInt(int32_t value);
	int32_t ReadInt();
	void WriteUInt(uint32_t value);
	uint32_t ReadUInt();
	void WriteShort(int32_t value);
	int16_t ReadShort();
	void WriteUShort(int32_t value);
	uint16_t ReadUShort();
	void WriteWord(int32_t value);
	uint16_t ReadWord();
	void WriteChar(int32_t value);
	int8_t ReadChar();
	void WriteByte(int32_t value);
	uint8_t ReadByte();

	int SetSegment(int begin, int size);
	/** Base64 of the segment; null (with a log line) when it cannot be made. */
	const char* GetBase64String();

	/** Appends the quoted Base64 text of the segment as a message value. A file
	 * whose text would pass MaxBase64Length is not written as an empty text:
	 * the error goes to `error` and the log, and the answer is false. */
	bool AppendMessageValue(std::string& out, std::string* error = nullptr);
	/** The message-text writer of userdata values: a file-object handle at
	 * index becomes its quoted Base64 text (1), or is refused when too big
	 * (-1); any other userdata is not one of ours (0). */
	static int WriteMessageValue(lua_State* L, int index, std::string& out);

private:
	template <class T>
	void WriteValue(T value);
	template <class T>
	T ReadValue();
	/** Length of the segment's bytes; -1 when it lies outside the content. */
	int64_t SegmentLength();

	std::shared_ptr<KelmEngine::CKelmFile> m_file;
	int32_t m_segmentBegin = 0;
	int32_t m_segmentSize = -1;
	std::string m_text;
};
} // namespace KelmScripting
