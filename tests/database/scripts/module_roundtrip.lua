-- A round trip through the scripts' SQLite module, run in the engine's
-- runtime and in the engine program: a table filled with bind, step and
-- reset, read with irow and arow, exec stopped from its callback, a user
-- function and a collation, an online backup. Needs the globals sqlite3, codes
-- and types (luaopen_sqlite3's first three tables); writes module.db and
-- module_backup.db under the writable folder.
local s = sqlite3
local rc, db = s.open("module.db")
assert(rc == 0 and db, "open")
assert(s.exec(db, "CREATE TABLE t(id INTEGER, name TEXT, v REAL)") == codes.OK)
local rc, ins, rest = s.prepare(db, "INSERT INTO t VALUES(?, ?, ?)")
assert(rc == 0 and rest == nil)
assert(s.exec(db, "BEGIN") == 0)
for i = 1, 5 do
	assert(s.bind(ins, 1, i) == 0)
	assert(s.bind(ins, 2, "n" .. i) == 0)
	assert(s.bind(ins, 3, i + 0.5) == 0)
	assert(s.step(ins) == codes.DONE)
	assert(s.reset(ins) == 0)
end
assert(s.exec(db, "COMMIT") == 0)
s.finalize(ins)

local _, two, second = s.prepare(db, "SELECT 1; SELECT 2")
assert(second == " SELECT 2", "rest " .. tostring(second))
s.finalize(two)

local _, q = s.prepare(db, "SELECT id, name, v FROM t ORDER BY id")
assert(s.step(q) == codes.ROW)
local row = s.irow(q)
assert(row[1] == 1 and row[2] == "n1" and row[3] == 1.5)
assert(s.step(q) == codes.ROW)
local named = s.arow(q)
assert(named.id == 2 and named.name == "n2")
assert(s.column_type(q, 0) == types.INTEGER and s.column_name(q, 1) == "name")
s.finalize(q)

-- 2^40 binds as a double; column gives the low 32 bits of an integer.
local _, big = s.prepare(db, "SELECT typeof(?), 1099511627781")
s.bind(big, 1, 2^40)
s.step(big)
assert(s.column(big, 0) == "real")
assert(s.column(big, 1) == 5 and s.column_double(big, 1) == 1099511627781)
s.finalize(big)

-- Stopping exec from its callback gives the abort code.
local seen = 0
local stopped = s.exec(db, "SELECT * FROM t", function(values, names)
	seen = seen + 1
	assert(names[2] == "name")
	return true
end)
assert(stopped == codes.ABORT and seen == 1, "exec " .. stopped)

-- A function and a collation of the script.
assert(s.create_function(db, "twice", 1, function(ctx, n, values)
	s.result_number(ctx, 2 * s.value_number(values, 0))
end) == 0)
assert(s.create_collation(db, "backwards", function(a, b)
	if a == b then return 0 elseif a > b then return -1 else return 1 end
end) == 0)
local _, f = s.prepare(db, "SELECT twice(id), name FROM t ORDER BY name COLLATE backwards LIMIT 1")
assert(s.step(f) == codes.ROW)
assert(s.column(f, 0) == 10 and s.column(f, 1) == "n5")
s.finalize(f)

-- Online backup into another database of the pool.
local _, copy = s.open("module_backup.db")
local bu = s.backup_init(copy, "main", db, "main")
assert(bu, "backup")
assert(bu:step(-1) == codes.DONE)
assert(bu:finish() == 0)
local ok, err = pcall(bu.step, bu, 1)
assert(not ok and err:find("attempt to use closed sqlite database backup"), err)
assert(s.backup_init(copy, "nope", db, "main") == nil)
s.close(copy)

-- Two handles on one entity: closing one keeps the other usable.
local _, db2 = s.open("module.db")
s.close(db2)
assert(s.exec(db, "SELECT 1") == 0)
s.close(db)
assert(s.close(db) == 0)
assert(s.exec(db, "SELECT 1") == codes.MISUSE)
