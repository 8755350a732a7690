/*
 * Implements a value holder that takes on whatever type it is used as, and the table of named and
 * indexed values it can hold. Conversions, assignments, subscripts and iteration go through
 * Ensure, which swaps the held object for a fresh one when its type differs, so even a read can
 * discard the value. The equality operators and GetField test the type first and leave the holder
 * as it is. Table operations on the holder are passed on to QELTable, which keeps string keys and
 * integer keys in two separate maps.
 */
#include "qel/runtime/QELObjectProxy.h"

#include "math/NumberCast.h"

#include <cstring>

namespace QEL
{
// T and type must name the same class: the cast at the end is unchecked and relies on the type
// test alone. A holder with a string that is read as a number loses the string and yields the
// value of a new QELNumberObject; a second such read finds that object and keeps it.
template <class T> T* QELObjectProxy::Ensure(int type)
{
	if (!m_ptr || m_ptr->GetType() != type)
		m_ptr.reset(new T());
	return static_cast<T*>(m_ptr.get());
}

QELObjectProxy::operator double() { return Ensure<QELNumberObject>(QELObjectType_Number)->m_value; }

int QELObjectProxy::toInt() { return KelmEngine::SaturatingCast<int>(Ensure<QELNumberObject>(QELObjectType_Number)->m_value); }

QELObjectProxy& QELObjectProxy::operator=(double value)
{
	Ensure<QELNumberObject>(QELObjectType_Number)->m_value = value;
	return *this;
}

QELObjectProxy::operator bool() { return Ensure<QELBoolObject>(QELObjectType_Bool)->m_value; }

QELObjectProxy& QELObjectProxy::operator=(bool value)
{
	Ensure<QELBoolObject>(QELObjectType_Bool)->m_value = value;
	return *this;
}

QELObjectProxy::operator const std::string&() { return Ensure<QELStringObject>(QELObjectType_String)->m_value; }

const char* QELObjectProxy::c_str() { return Ensure<QELStringObject>(QELObjectType_String)->m_value.c_str(); }

QELObjectProxy& QELObjectProxy::operator=(const std::string& value)
{
	Ensure<QELStringObject>(QELObjectType_String)->m_value = value;
	return *this;
}

QELObjectProxy& QELObjectProxy::operator=(const char* value)
{
	// A null pointer is stored as an empty string, since std::string can't be assigned from null.
	Ensure<QELStringObject>(QELObjectType_String)->m_value = value ? value : "";
	return *this;
}

bool QELObjectProxy::operator==(const std::string& value) const
{
	return GetType() == QELObjectType_String && static_cast<QELStringObject*>(m_ptr.get())->m_value == value;
}

bool QELObjectProxy::operator==(const char* value) const
{
	// Null equals nothing, not even the empty string that assigning null stores.
	if (GetType() != QELObjectType_String || value == nullptr)
		return false;
	const std::string& s = static_cast<QELStringObject*>(m_ptr.get())->m_value;
	const std::size_t n = std::strlen(value);
	// Sizes are compared first, so a stored string with an embedded zero byte doesn't match its
	// leading part: the three bytes a, 0, b have size 3, while strlen of the same bytes gives 1.
	return s.size() == n && std::memcmp(s.data(), value, n) == 0;
}

QELTable& QELObjectProxy::AsTable() { return *Ensure<QELTable>(QELObjectType_Table); }

// Subscripting inserts a missing key, so looking up a name this way leaves an entry behind;
// GetField looks without inserting.
QELObjectProxy& QELObjectProxy::operator[](const std::string& name) { return AsTable().CreateGetField(name); }
QELObjectProxy& QELObjectProxy::operator[](const char* name) { return AsTable().CreateGetField(std::string(name ? name : "")); }
QELObjectProxy& QELObjectProxy::operator[](int index) { return AsTable().CreateGetField(index); }

void QELObjectProxy::SetField(const std::string& name, const QELObjectProxy& value) { AsTable().SetField(name, value); }
void QELObjectProxy::SetField(int index, const QELObjectProxy& value) { AsTable().SetField(index, value); }

QELObjectProxy QELObjectProxy::GetField(const std::string& name) const
{
	// Anything but a table yields a default holder, the same result as a missing key.
	if (GetType() != QELObjectType_Table)
		return QELObjectProxy();
	return static_cast<QELTable*>(m_ptr.get())->GetField(name);
}

QELObjectProxy QELObjectProxy::GetField(const char* name) const { return GetField(std::string(name ? name : "")); }

QELObjectProxy QELObjectProxy::GetField(int index) const
{
	if (GetType() != QELObjectType_Table)
		return QELObjectProxy();
	return static_cast<QELTable*>(m_ptr.get())->GetField(index);
}

// On a holder without a table, begin installs an empty one and end then finds that same table, so
// both iterators belong to one map. Integer keys are reached only through the index pair.
QELObjectProxy::StringMap::iterator QELObjectProxy::begin() { return AsTable().m_fields.begin(); }
QELObjectProxy::StringMap::iterator QELObjectProxy::end() { return AsTable().m_fields.end(); }
QELObjectProxy::IndexMap::iterator QELObjectProxy::index_begin() { return AsTable().m_index_fields.begin(); }
QELObjectProxy::IndexMap::iterator QELObjectProxy::index_end() { return AsTable().m_index_fields.end(); }

// ---------------------------------------------------------------------------

QELTable::~QELTable()
{
	m_fields.clear();
	m_index_fields.clear();
}

void QELTable::SetField(const std::string& name, const QELObjectProxy& value)
{
	// Setting nil removes the key, and does nothing when the key is absent.
	if (value.GetType() == QELObjectType_Nil)
		m_fields.erase(name);
	else
		m_fields[name] = value;
}

void QELTable::SetField(int index, const QELObjectProxy& value)
{
	if (value.GetType() == QELObjectType_Nil)
		m_index_fields.erase(index);
	else
		m_index_fields[index] = value;
}

QELObjectProxy QELTable::GetField(const std::string& name) const
{
	auto it = m_fields.find(name);
	return it == m_fields.end() ? QELObjectProxy() : it->second;
}

QELObjectProxy QELTable::GetField(int index) const
{
	auto it = m_index_fields.find(index);
	return it == m_index_fields.end() ? QELObjectProxy() : it->second;
}

// The map's own subscript adds a default holder for a new key, and the reference lets the caller
// fill it in place.
QELObjectProxy& QELTable::CreateGetField(const std::string& name) { return m_fields[name]; }
QELObjectProxy& QELTable::CreateGetField(int index) { return m_index_fields[index]; }

void QELTable::Clear() { m_fields.clear(); }
} // namespace QEL
