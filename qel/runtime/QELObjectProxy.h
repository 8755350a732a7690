#pragma once
// Native values of message tables: tables, numbers, strings and booleans with
// nil as the absence of a value, held through QELObjectProxy. Counted without
// atomics: a value tree belongs to one thread; what crosses threads is the
// message text.
#include "util/IntrusivePtr.h"

#include <boost/intrusive_ptr.hpp>

#include <map>
#include <string>

namespace QEL
{
enum QELObjectType
{
	QELObjectType_Nil = 0,
	QELObjectType_Table = 1,
	QELObjectType_Number = 2,
	QELObjectType_String = 3,
	QELObjectType_Bool = 4,
};

class QELObjectBase : public KelmEngine::intrusive_ptr_single_thread_base
{
public:
	explicit QELObjectBase(int type) : m_type(type) {}
	~QELObjectBase() override = default;
	int GetType() const { return m_type; }

protected:
	int m_type;
};

class QELTable;

/** Handle of one native value (null pointer = nil). Copies share the value;
 * typed reads and writes convert the held value in place (see the .cpp). */
class QELObjectProxy
{
public:
	typedef std::map<std::string, QELObjectProxy> StringMap;
	typedef std::map<int, QELObjectProxy> IndexMap;

	QELObjectProxy() = default;
	QELObjectProxy(QELObjectBase* value) : m_ptr(value) {}

	int GetType() const { return m_ptr ? m_ptr->GetType() : QELObjectType_Nil; }
	void MakeNil() { m_ptr.reset(); }
	QELObjectBase* get() const { return m_ptr.get(); }

	// numbers
	operator double();
	int toInt();
	QELObjectProxy& operator=(double value);
	QELObjectProxy& operator=(int value) { return (*this = (double)value); }
	// booleans
	operator bool();
	QELObjectProxy& operator=(bool value);
	// strings
	operator const std::string&();
	const char* c_str();
	QELObjectProxy& operator=(const std::string& value);
	QELObjectProxy& operator=(const char* value);
	bool operator==(const std::string& value) const;
	bool operator==(const char* value) const;

	// tables
	QELObjectProxy& operator[](const std::string& name);
	QELObjectProxy& operator[](const char* name);
	QELObjectProxy& operator[](int index);
	void SetField(const std::string& name, const QELObjectProxy& value);
	void SetField(int index, const QELObjectProxy& value);
	QELObjectProxy GetField(const std::string& name) const;
	QELObjectProxy GetField(const char* name) const;
	QELObjectProxy GetField(int index) const;

	StringMap::iterator begin();
	StringMap::iterator end();
	IndexMap::iterator index_begin();
	IndexMap::iterator index_end();

	/** The held table (made an empty table first when it is not one). */
	QELTable& AsTable();

private:
	template <class T> T* Ensure(int type);
	boost::intrusive_ptr<QELObjectBase> m_ptr;
};

class QELTable : public QELObjectBase
{
public:
	QELTable() : QELObjectBase(QELObjectType_Table) {}
	~QELTable() override;

	void SetField(const std::string& name, const QELObjectProxy& value);
	void SetField(int index, const QELObjectProxy& value);
	QELObjectProxy GetField(const std::string& name) const;
	QELObjectProxy GetField(int index) const;
	QELObjectProxy& CreateGetField(const std::string& name);
	QELObjectProxy& CreateGetField(int index);
	/** Removes the string-keyed fields; integer-keyed ones stay. */
	void Clear();
	/** Leaves the text unchanged: the text form is QELHelper's. */
	void ToString(std::string& text) {}

	QELObjectProxy::StringMap m_fields;
	QELObjectProxy::IndexMap m_index_fields;
};

class QELNumberObject : public QELObjectBase
{
public:
	QELNumberObject() : QELObjectBase(QELObjectType_Number) {}
	double m_value = 0;
};

class QELStringObject : public QELObjectBase
{
public:
	QELStringObject() : QELObjectBase(QELObjectType_String) {}
	std::string m_value;
};

class QELBoolObject : public QELObjectBase
{
public:
	QELBoolObject() : QELObjectBase(QELObjectType_Bool) {}
	bool m_value = false;
};
} // namespace QEL
