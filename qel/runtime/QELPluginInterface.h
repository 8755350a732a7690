#pragma once
// The plug-in interface header: what a plug-in module needs to build and
// write message table text without linking the runtime. Its own native table
// value, a table text writer over std::string and a native-table serialiser.
// The text is the runtime's message table text except for numbers, which are
// written with "%.14g" (0.1 -> 0.1, 1e15 -> 1e+15).
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

namespace QELInterface
{
class QELTable;

/** Handle of one value: nil (holds nothing), boolean, number, string or
 * table. Copies share the value (reference counted). */
class QELObjectProxyT
{
public:
	enum Type { Nil = 0, Table = 1, Number = 2, String = 3, Bool = 4 };

	QELObjectProxyT() = default;
	QELObjectProxyT(double v) : m_value(std::make_shared<Value>(Number)) { m_value->number = v; }
	QELObjectProxyT(int v) : QELObjectProxyT((double)v) {}
	QELObjectProxyT(bool v) : m_value(std::make_shared<Value>(Bool)) { m_value->boolean = v; }
	QELObjectProxyT(const char* v) : m_value(std::make_shared<Value>(String)) { m_value->text = v ? v : ""; }
	QELObjectProxyT(const std::string& v) : m_value(std::make_shared<Value>(String)) { m_value->text = v; }
	static QELObjectProxyT NewTable();

	int GetType() const { return m_value ? m_value->type : Nil; }
	double GetNumber() const { return GetType() == Number ? m_value->number : 0; }
	bool GetBool() const { return GetType() == Bool && m_value->boolean; }
	const std::string& GetString() const
	{
		static const std::string s_empty;
		return GetType() == String ? m_value->text : s_empty;
	}
	/** The table (null for other kinds). */
	QELTable* GetTable() const { return GetType() == Table ? m_value->table.get() : nullptr; }

	/** Field access; a handle that is not a table becomes an empty table first. */
	QELObjectProxyT& operator[](const std::string& key);
	QELObjectProxyT& operator[](int key);

private:
	struct Value
	{
		explicit Value(int t) : type(t) {}
		int type;
		double number = 0;
		bool boolean = false;
		std::string text;
		std::shared_ptr<QELTable> table;
	};
	std::shared_ptr<Value> m_value;
};

/** Integer keys and string keys, each in ascending key order. */
class QELTable
{
public:
	std::map<int, QELObjectProxyT> m_index_fields;
	std::map<std::string, QELObjectProxyT> m_fields;
};

inline QELObjectProxyT QELObjectProxyT::NewTable()
{
	QELObjectProxyT t;
	t.m_value = std::make_shared<Value>(Table);
	t.m_value->table = std::make_shared<QELTable>();
	return t;
}

inline QELObjectProxyT& QELObjectProxyT::operator[](const std::string& key)
{
	if (GetType() != Table)
		*this = NewTable();
	return m_value->table->m_fields[key];
}

inline QELObjectProxyT& QELObjectProxyT::operator[](int key)
{
	if (GetType() != Table)
		*this = NewTable();
	return m_value->table->m_index_fields[key];
}

class QELHelper
{
public:
	/** Deepest nesting written. */
	static constexpr int MaxNestLevel = 200;

	/** Cuts buf to pos and appends the text between double quotes: NUL as \000,
	 * line feed as \n, carriage return as \r, '"' and '\' escaped; every other
	 * byte unchanged. length < 0: up to the first NUL. */
	static void EncodeStringInQuotation(std::string& buf, int pos, const char* text, int length)
	{
		if (pos >= 0 && (std::size_t)pos < buf.size())
			buf.resize((std::size_t)pos);
		if (text == nullptr)
			text = "";
		const std::size_t n = length < 0 ? std::strlen(text) : (std::size_t)length;
		buf += '"';
		for (std::size_t i = 0; i < n; ++i)
		{
			switch (text[i])
			{
			case '\0': buf.append("\\000", 4); break;
			case '\n': buf.append("\\n", 2); break;
			case '\r': buf.append("\\r", 2); break;
			case '"': buf.append("\\\"", 2); break;
			case '\\': buf.append("\\\\", 2); break;
			default: buf += text[i];
			}
		}
		buf += '"';
	}

	/** "%.14g": 14 significant digits, no trailing zeros, exponent form below 1e-4 and from 1e14. */
	static void AppendNumber(std::string& buf, double value)
	{
		char tmp[40];
		const int n = std::snprintf(tmp, sizeof(tmp), "%.14g", value);
		if (n > 0)
			buf.append(tmp, (std::size_t)n);
	}

	/** Writes "name=" (when a name is given) and the value; false for a nil
	 * value (buf then holds what it held at pos). */
	static bool SerializeQELTableToString(const char* name, const QELObjectProxyT& value, std::string& buf, int pos = 0)
	{
		return WriteValue(name, value, buf, pos < 0 ? 0 : (std::size_t)pos, 1);
	}

private:
	static bool IsNamedKey(const std::string& key)
	{
		static const char* const s_reserved[] = {"and", "break", "do", "else", "elseif", "end", "false", "for",
			"function", "goto", "if", "in", "local", "nil", "not", "or", "repeat", "return", "then", "true",
			"until", "while"};
		if (key.empty() || (key[0] >= '0' && key[0] <= '9'))
			return false;
		for (unsigned char c : key)
			if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
				return false;
		for (const char* w : s_reserved)
			if (key == w)
				return false;
		return true;
	}

	static bool WriteValue(const char* name, const QELObjectProxyT& value, std::string& buf, std::size_t start, int depth)
	{
		if (buf.size() > start)
			buf.resize(start);
		if (name != nullptr && name[0] != '\0')
		{
			buf += name;
			buf += '=';
		}
		switch (value.GetType())
		{
		case QELObjectProxyT::Number: AppendNumber(buf, value.GetNumber()); return true;
		case QELObjectProxyT::String:
			EncodeStringInQuotation(buf, (int)buf.size(), value.GetString().data(), (int)value.GetString().size());
			return true;
		case QELObjectProxyT::Bool: buf += value.GetBool() ? "true" : "false"; return true;
		case QELObjectProxyT::Table: break;
		default: buf.resize(start); return false;
		}
		if (depth > MaxNestLevel)
		{
			buf.resize(start);
			return false;
		}
		const QELTable* table = value.GetTable();
		buf += '{';
		int arrayCounter = 1;
		bool positional = true;
		for (const auto& kv : table->m_index_fields)
		{
			const std::size_t mark = buf.size();
			const bool asPosition = positional && kv.first == arrayCounter;
			if (!asPosition)
				buf += "[" + std::to_string(kv.first) + "]=";
			if (WriteValue(nullptr, kv.second, buf, buf.size(), depth + 1))
			{
				buf += ',';
				if (asPosition)
					++arrayCounter;
			}
			else
			{
				buf.resize(mark);
				positional = false;
			}
		}
		for (const auto& kv : table->m_fields)
		{
			const std::size_t mark = buf.size();
			if (IsNamedKey(kv.first))
				buf += kv.first + "=";
			else
			{
				buf += '[';
				EncodeStringInQuotation(buf, (int)buf.size(), kv.first.data(), (int)kv.first.size());
				buf += "]=";
			}
			if (WriteValue(nullptr, kv.second, buf, buf.size(), depth + 1))
				buf += ',';
			else
				buf.resize(mark);
		}
		buf += '}';
		return true;
	}
};

/** The table text writer over std::string, numbers as "%.14g". */
class CQELWriterT
{
public:
	explicit CQELWriterT(int capacity = 0) : m_out(m_own)
	{
		if (capacity > 0)
			m_out.reserve((std::size_t)capacity);
	}
	CQELWriterT(std::string& buffer, int capacity) : m_out(buffer)
	{
		if (capacity > 0)
			m_out.reserve((std::size_t)capacity);
	}
	CQELWriterT(const CQELWriterT&) = delete;
	CQELWriterT& operator=(const CQELWriterT&) = delete;
	~CQELWriterT() = default;

	void Reset(int capacity = 0)
	{
		m_out.clear();
		if (capacity > 0)
			m_out.reserve((std::size_t)capacity);
	}
	void BeginTable()
	{
		m_out += m_namePending ? "={" : "{";
		++m_depth;
		m_namePending = false;
	}
	void WriteName(const char* name, bool bracketed = false)
	{
		if (name == nullptr)
			return;
		m_namePending = true;
		if (bracketed)
			m_out.append("[\"").append(name).append("\"]");
		else
			m_out += name;
	}
	void WriteValue(const char* text, bool quoted = true)
	{
		if (text == nullptr)
			WriteNil();
		else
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
			m_out.append(text, (std::size_t)length);
		EndValue();
	}
	void WriteValue(const std::string& text, bool quoted = true) { WriteValue(text.data(), (int)text.size(), quoted); }
	void WriteValue(double value)
	{
		BeginValue();
		QELHelper::AppendNumber(m_out, value);
		EndValue();
	}
	void WriteNil()
	{
		BeginValue();
		m_out += "nil";
		EndValue();
	}
	void EndTable()
	{
		m_out += '}';
		--m_depth;
		if (m_depth > 0)
			m_out += ',';
	}
	void Append(const char* text)
	{
		if (text)
			m_out += text;
	}
	void Append(const char* text, int length)
	{
		if (text && length > 0)
			m_out.append(text, (std::size_t)length);
	}
	void Append(const std::string& text) { m_out += text; }
	char* AddMemBlock(int count)
	{
		if (count <= 0)
			return nullptr;
		const std::size_t old = m_out.size();
		m_out.resize(old + (std::size_t)count);
		return &m_out[old];
	}
	void WriteParamDelimiter() { m_out += ';'; }
	std::string& ToString() { return m_out; }

	static const std::string& GetNilMessage()
	{
		static const std::string s("msg=nil;");
		return s;
	}
	static const std::string& GetEmptyMessage()
	{
		static const std::string s("msg={};");
		return s;
	}

private:
	void BeginValue()
	{
		if (m_namePending)
			m_out += '=';
	}
	void EndValue()
	{
		if (m_depth > 0)
			m_out += ',';
		m_namePending = false;
	}

	std::string m_own;
	std::string& m_out;
	bool m_namePending = false;
	int m_depth = 0;
};
} // namespace QELInterface
