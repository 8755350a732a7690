#pragma once
// Step-by-step writer of message table text for engine code that builds a
// message from native fields: the caller names fields, values and tables in
// order; the writer adds "=", "," and the braces.
#include "qel/runtime/QELHelper.h"

#include <cstring>
#include <string>

namespace QEL
{
/** Buffer: std::string or KelmEngine::StringBuilder. Names in the bracketed
 * form and raw values are written unchanged: pass only constant names and
 * trusted raw text; outside text goes through the quoted value forms. */
template <class Buffer>
class CQELWriterT
{
public:
	explicit CQELWriterT(int capacity = 0) : m_out(m_own)
	{
		if (capacity > 0)
			m_out.reserve(capacity);
	}
	/** Writes into the caller's buffer, after what it already holds. */
	CQELWriterT(Buffer& buffer, int capacity) : m_out(buffer)
	{
		if (capacity > 0)
			m_out.reserve(capacity);
	}
	CQELWriterT(const CQELWriterT&) = delete;
	CQELWriterT& operator=(const CQELWriterT&) = delete;

	void Reset(int capacity = 0)
	{
		m_out.resize(0);
		if (capacity > 0)
			m_out.reserve(capacity);
	}

	void BeginTable()
	{
		if (m_namePending)
			Put("={", 2);
		else
			Put("{", 1);
		++m_depth;
		m_namePending = false;
	}

	void WriteName(const char* name, bool bracketed = false)
	{
		if (name == nullptr)
			return;
		m_namePending = true;
		if (bracketed)
		{
			Put("[\"", 2);
			Put(name, std::strlen(name));
			Put("\"]", 2);
		}
		else
			Put(name, std::strlen(name));
	}

	void WriteValue(const char* text, bool quoted = true)
	{
		if (text == nullptr)
		{
			WriteNil();
			return;
		}
		WriteValue(text, (int)std::strlen(text), quoted);
	}
	void WriteValue(const char* text, int length, bool quoted)
	{
		if (text == nullptr)
		{
			WriteNil();
			return;
		}
		BeginValue();
		if (quoted)
			QELHelper::EncodeStringInQuotation(m_out, (int)m_out.size(), text, length < 0 ? 0 : length);
		else if (length > 0)
			Put(text, (std::size_t)length);
		EndValue();
	}
	void WriteValue(const std::string& text, bool quoted = true) { WriteValue(text.data(), (int)text.size(), quoted); }
	void WriteValue(double value)
	{
		BeginValue();
		QELHelper::AppendNumber(m_out, value);
		EndValue();
	}
	void WriteValue(int value) { WriteValue((double)value); }
	void WriteNil()
	{
		BeginValue();
		Put("nil", 3);
		EndValue();
	}

	void EndTable()
	{
		Put("}", 1);
		--m_depth;
		if (m_depth > 0)
			Put(",", 1);
	}

	void WriteParamDelimiter() { Put(";", 1); }
	void Append(const char* text)
	{
		if (text)
			Put(text, std::strlen(text));
	}
	void Append(const char* text, int length)
	{
		if (text && length > 0)
			Put(text, (std::size_t)length);
	}
	void Append(const std::string& text) { Put(text.data(), text.size()); }

	/** Grows the output by count bytes and returns the first new byte (null for count <= 0). */
	char* AddMemBlock(int count)
	{
		if (count <= 0)
			return nullptr;
		const std::size_t old = m_out.size();
		m_out.resize(old + (std::size_t)count);
		return &m_out[old];
	}

	Buffer& ToString() { return m_out; }

	static const Buffer& GetNilMessage()
	{
		static const Buffer s("msg=nil;");
		return s;
	}
	static const Buffer& GetEmptyMessage()
	{
		static const Buffer s("msg={};");
		return s;
	}

private:
	void Put(const char* s, std::size_t n) { m_out.append(s, n); }
	void BeginValue()
	{
		if (m_namePending)
			Put("=", 1);
	}
	void EndValue()
	{
		if (m_depth > 0)
			Put(",", 1);
		m_namePending = false;
	}

	Buffer m_own;
	Buffer& m_out;
	bool m_namePending = false;
	int m_depth = 0;
};

typedef CQELWriterT<std::string> CQELWriter;
} // namespace QEL
