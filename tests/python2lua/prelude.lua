-- A small Python-compatibility library for running translated snippets in the
-- tests: just the names the translated code calls, with Python's meaning for
-- the values the snippets use (numbers, strings, lists, dicts, sets, tuples,
-- classes and generators).
local null = setmetatable({}, {__tostring = function() return "None" end})

function _to_null(...)
	local n = select("#", ...)
	local out = {...}
	for i = 1, n do
		if out[i] == nil then out[i] = null end
	end
	return unpack(out, 1, n)
end

local function from_null(v)
	if v == null then return nil end
	return v
end

-- Sequences (list, tuple) keep their items 1-based in `items`, read 0-based.
local Sequence = {}
local function sequence(kind, items)
	local self = {kind = kind, items = items or {}}
	return setmetatable(self, Sequence)
end
Sequence.__index = function(self, key)
	if type(key) == "number" then
		if key < 0 then key = #self.items + key end
		return from_null(self.items[key + 1])
	end
	if key == "append" then
		return function(v) table.insert(self.items, v == nil and null or v) end
	end
	return nil
end
Sequence.__newindex = function(self, key, value)
	if key < 0 then key = #self.items + key end
	self.items[key + 1] = value == nil and null or value
end
Sequence.__call = function(self, _, i)
	i = (i or -1) + 1
	if i < #self.items then return i, from_null(self.items[i + 1]) end
end
Sequence.__len = function(self) return #self.items end

local raw_unpack = unpack
function unpack(t)
	if getmetatable(t) == Sequence then
		local out = {}
		for i, v in ipairs(t.items) do out[i] = from_null(v) end
		return raw_unpack(out, 1, #t.items)
	end
	return raw_unpack(t)
end

function list(t) return sequence("list", t) end
function tuple(t) return sequence("tuple", t) end

-- Dicts and sets keep their keys in insertion order.
local Mapping = {}
local function mapping(kind)
	return setmetatable({kind = kind, keys = {}, values = {}}, Mapping)
end
local function put(self, key, value)
	key = key == nil and null or key
	if self.values[key] == nil then table.insert(self.keys, key) end
	self.values[key] = value == nil and null or value
end
Mapping.__index = function(self, key)
	if key == "add" then return function(v) put(self, v, true) end end
	return from_null(self.values[key == nil and null or key])
end
Mapping.__newindex = put
Mapping.__call = function(self, _, i)
	i = (i or -1) + 1
	local key = self.keys[i + 1]
	if key ~= nil then return i, from_null(key) end
end

function dict(t)
	local d = mapping("dict")
	local keys = {}
	for k in pairs(t) do table.insert(keys, k) end
	table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
	for _, k in ipairs(keys) do put(d, k, t[k]) end
	return d
end

function set(t)
	local s = mapping("set")
	for _, v in ipairs(t) do put(s, v, true) end
	return s
end

function len(x)
	if type(x) == "string" then return #x end
	if getmetatable(x) == Mapping then return #x.keys end
	return #x.items
end

function range(a, b, step)
	if b == nil then a, b = 0, a end
	step = step or 1
	local i, v = -1, a - step
	return function()
		v = v + step
		if (step > 0 and v < b) or (step < 0 and v > b) then
			i = i + 1
			return i, v
		end
	end
end

function sum(iterable)
	local total = 0
	for _, v in iterable do total = total + v end
	return total
end

function operator_in(item, container)
	if type(container) == "string" then return string.find(container, item, 1, true) ~= nil end
	if getmetatable(container) == Mapping then return container.values[item] ~= nil end
	for _, v in container do
		if v == item then return true end
	end
	return false
end

function operator_is(a, b) return rawequal(a, b) end

function mod_operator(a, b) return a - math.floor(a / b) * b end

bit.blshift = bit.lshift
bit.brshift = bit.arshift

-- Generators: callable objects that a generic for steps through.
local Generator = {}
Generator.__index = Generator
Generator.__call = function(self, _, i)
	if coroutine.status(self.co) == "dead" then return nil end
	local ok, value = coroutine.resume(self.co)
	if not ok then error(value) end
	if coroutine.status(self.co) == "dead" then return nil end
	return (i or -1) + 1, value
end

function coroutine_wrap(f)
	return setmetatable({co = coroutine.create(f)}, Generator)
end

function meta_generator(f)
	return function(...)
		local args, n = {...}, select("#", ...)
		return coroutine_wrap(function() return f(unpack(args, 1, n)) end)
	end
end

-- Classes: calling the class makes an instance; methods read from an
-- instance are bound to it, since calls are written with ".".
function class(body, bases, name)
	local cls = {}
	local base = bases[1]
	setmetatable(cls, {
		__index = base,
		__call = function(c, ...)
			local instance = setmetatable({}, {
				__index = function(obj, key)
					local v = c[key]
					if type(v) == "function" then
						return function(...) return v(obj, ...) end
					end
					return v
				end,
			})
			if c.__init__ then c.__init__(instance, ...) end
			return instance
		end,
	})
	return body(cls)
end

local function text(v)
	if v == nil or v == null then return "None" end
	if v == true then return "True" end
	if v == false then return "False" end
	if type(v) == "number" and v == math.floor(v) and math.abs(v) < 2^53 then
		return string.format("%d", v)
	end
	return tostring(v)
end

function print(...)
	local parts = {}
	for i = 1, select("#", ...) do parts[i] = text((select(i, ...))) end
	io.write(table.concat(parts, " "), "\n")
end
