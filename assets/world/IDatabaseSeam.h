#pragma once
// Read access to the pooled SQLite databases for layers below the database
// layer (the character database): open a file, prepare a statement, bind text
// parameters, step through rows, read columns and release. The database layer
// fills it at start-up (RegisterDatabaseServices); without it nothing opens.
#include <memory>
#include <string>
#include <vector>

namespace KelmEngine
{
	/** One prepared statement; one thread at a time. */
	class IDatabaseQuery
	{
	public:
		virtual ~IDatabaseQuery() = default;
		/** Binds a text parameter (1-based) before the first row; false when refused. */
		virtual bool BindText(int index, const std::string& value) = 0;
		/** Moves to the next row; false at the end or on an error (logged by the database layer). */
		virtual bool NextRow() = 0;
		/** The column of the current row as an integer, text or blob. */
		virtual int ColumnInt(int column) = 0;
		virtual std::string ColumnText(int column) = 0;
		virtual std::vector<unsigned char> ColumnBlob(int column) = 0;
	};

	/** One holder of a pooled database. */
	class IDatabaseConnection
	{
	public:
		virtual ~IDatabaseConnection() = default;
		virtual bool IsOpened() const = 0;
		/** A statement prepared on the text; null when the database is gone or not opened. */
		virtual std::unique_ptr<IDatabaseQuery> Prepare(const std::string& sql) = 0;
	};

	class IDatabaseSeam
	{
	public:
		virtual ~IDatabaseSeam() = default;
		/** The database of the file from the pool, opened on first use, with one more
		* holder; the holder is dropped when the connection is destroyed. Null when the
		* pool cannot make one. */
		virtual std::unique_ptr<IDatabaseConnection> Open(const std::string& fileName) = 0;
	};

	/** Null unregisters. */
	void SetDatabaseSeam(IDatabaseSeam* seam);
	IDatabaseSeam* GetDatabaseSeam();
}
