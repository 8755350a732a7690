-- Creator's worlds: entering one (generated at its first visit, loaded from its files later),
-- saving it and its own settings, and leaving it.
--
-- A world lives in "worlds/<name>/" under the writable folder: the engine's region files in
-- "blockWorld.lastsave/" and Creator's "creator.txt" (the seed, the player's place and the
-- time of day) beside them.
local Blocks = QEL.load("script/creator/blocks.lua")
local Terrain = QEL.load("script/creator/terrain.lua")

local World = {}

World.name = nil
World.entered = false
World.ready = false       -- the region under the player has loaded (or been generated)
World.settings = nil
World.lastSaved = nil     -- os.time() of the last save of the world entered

local function handle() return KelmBlockWorld.GetWorld(nil) end

World.MAX_NAME = 32

-- World names become folder names: letters, digits, '-' and '_' only, at most MAX_NAME of them.
-- A text with none of them names no world: nil.
function World.TypedName(name)
	name = tostring(name or ""):gsub("[^%w%-_]", "")
	if name == "" then return nil end
	return name:sub(1, World.MAX_NAME)
end

-- The world folder already there whose name is this one but for the case of its letters: two
-- worlds never differ only in that ("island" is "Island"). The name's own folder when it has one.
function World.Known(name)
	if name == nil then return nil end
	if KelmIO.DoesFileExist(World.Directory(name) .. "creator.txt", false) then return name end
	local lower, known = name:lower(), nil
	local found = KelmIO.SearchFiles(KelmIO.GetWritablePath() .. "worlds/", "*.*", "", 2, 5000, 0)
	for i = 0, found:GetNumOfResult() - 1 do
		local folder = tostring(found:GetItem(i)):match("^([^/\\]+)[/\\]")
		if folder ~= nil and folder:lower() == lower and (known == nil or folder == name) then known = folder end
	end
	found:Release()
	return known
end

-- As TypedName, with "Island" for a text that names no world, written as the world already
-- there writes it.
function World.CleanName(name)
	name = World.TypedName(name) or "Island"
	return World.Known(name) or name
end

-- Whether two names name the same world.
function World.SameName(a, b) return a ~= nil and b ~= nil and a:lower() == b:lower() end

-- The world's folder as a full path: the block world writes and reads its region files
-- exactly where it is told, so the writable folder is part of the name.
function World.Directory(name) return KelmIO.GetWritablePath() .. "worlds/" .. name .. "/" end

local function settingsFile(name) return World.Directory(name) .. "creator.txt" end

-- A world exists once its folder holds anything: its settings or any of its region files,
-- under its name in any case of its letters.
function World.Exists(name)
	return World.Known(name) ~= nil
end

local function readSettings(name)
	local file = KelmIO.open(settingsFile(name), "r")
	if not file:IsValid() then return nil end
	local text = file:GetText() or ""
	file:close()
	-- the file is read as data, never run
	local t = QEL.LoadTableFromString(text)
	return type(t) == "table" and t or nil
end

-- The settings as a table constructor: numbers, booleans, strings and tables of them.
local function serialize(value)
	local kind = type(value)
	if kind == "number" then
		return string.format("%.17g", value)
	elseif kind == "boolean" then
		return tostring(value)
	elseif kind == "string" then
		return string.format("%q", value)
	elseif kind == "table" then
		local keys = {}
		for k in pairs(value) do keys[#keys + 1] = k end
		table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
		local parts = {}
		for _, k in ipairs(keys) do
			local key = type(k) == "string" and k:match("^[%a_][%w_]*$") and k or ("[" .. serialize(k) .. "]")
			parts[#parts + 1] = key .. "=" .. serialize(value[k])
		end
		return "{" .. table.concat(parts, ",") .. "}"
	end
	return "nil"
end

local function writeSettings(name, t)
	KelmIO.CreateDirectory(World.Directory(name))
	local file = KelmIO.open(settingsFile(name), "w")
	if not file:IsValid() then
		log("warning: creator could not write " .. settingsFile(name) .. "\n")
		return false
	end
	file:WriteString(serialize(t))
	-- the settings replace the old ones only once they are whole on the disk
	return file:close()
end

-- Enters the named world; a world without files is new and gets the seed.
function World.Enter(name, seed)
	name = World.CleanName(name)
	if World.entered then World.Leave() end
	local known = readSettings(name)
	-- a new world starts at the sky's morning (the caller sets the time of day)
	World.settings = known or {seed = seed or 1}
	World.isNew = known == nil
	Terrain.SetSeed(World.settings.seed)
	local w = handle()
	KelmBlockWorld.SetBlockWorldYOffset(w, 0)
	Blocks.Register(w)
	local attr = KelmBlockWorld.GetBlockAttributeObject(w)
	-- regions without a file (and chunk columns without data) are filled by the generator; the
	-- world runs its file at once while the region loads, so the file is loaded beforehand
	QEL.load("script/creator/generator.lua")
	attr:SetField("GeneratorScript", "script/creator/generator.lua;")
	KelmBlockWorld.EnterWorld(w, World.Directory(name))
	-- the region of the island starts loading now; blocks are written only once it has loaded
	KelmBlockWorld.LoadRegion(w, Terrain.CENTER_X, Terrain.BASE, Terrain.CENTER_Z)
	-- a saved world shows when it was saved from the start
	World.name, World.entered, World.ready, World.lastSaved = name, true, false, World.settings.savedAt
	log(string.format("creator: entering world %s (%s, seed %d)\n", name, World.isNew and "new" or "saved", World.settings.seed))
	return name
end

-- Whether the island's region has loaded: its chunk columns then have time stamps.
function World.IsLoaded()
	if not World.entered then return false end
	local stamp = KelmTerrain.GetChunkColumnTimeStamp(Terrain.CENTER_X, Terrain.CENTER_Z)
	return stamp ~= nil and stamp > 0 and stamp < 65535
end

function World.Save(player)
	if not World.entered then return false end
	local s = World.settings
	if player then s.player = player end
	s.time = KelmScene.GetTimeOfDaySTD()
	s.savedAt = os.time()
	-- a save that failed keeps the files of the last one that worked, and says so. The settings
	-- go first: the world's files then land together, and a save cut short between the two
	-- leaves the world's files of the save before
	local ok = writeSettings(World.name, s)
	ok = KelmBlockWorld.SaveBlockWorld(handle(), false) and ok
	log(string.format(ok and "creator: saved world %s\n" or "creator: save failed for world %s\n", World.name))
	if ok then World.lastSaved = os.time() end
	return ok
end

local REGION_FOLDER = "blockWorld.lastsave/"

-- Saves the world entered and writes a copy of it under another name: its region files and
-- its settings. The world entered stays as it is; the copy is entered by the caller. A copy
-- never replaces a world: a name that is taken answers false and "exists".
function World.SaveAs(name, player)
	name = World.CleanName(name)
	if not World.entered or World.SameName(name, World.name) then return false end
	if World.Exists(name) then return false, "exists" end
	if not World.Save(player) then return false end
	local from, to = World.Directory(World.name) .. REGION_FOLDER, World.Directory(name) .. REGION_FOLDER
	KelmIO.CreateDirectory(to)
	local files = KelmIO.SearchFiles(from, "*.*", "", 0, 10000, 0)
	local copied, count = 0, files:GetNumOfResult()
	for i = 0, count - 1 do
		local file = files:GetItem(i)
		if KelmIO.CopyFile(from .. file, to .. file, true) then
			copied = copied + 1
		else
			log(string.format("warning: creator could not copy %s\n", from .. file))
		end
	end
	files:Release()
	if copied < count then return false end
	local ok = writeSettings(name, World.settings)
	log(string.format("creator: saved world %s as %s (%d region files)\n", World.name, name, copied))
	return ok
end

function World.Leave()
	if not World.entered then return end
	KelmBlockWorld.LeaveWorld(handle())
	World.entered, World.ready = false, false
	log(string.format("creator: left world %s\n", tostring(World.name)))
end

-- A new world of its own seed under a name not taken yet: the base (without a number an
-- earlier new world gave it) and the first free number, within MAX_NAME characters.
function World.NewName(base)
	base = World.CleanName(base)
	base = base:match("^(.-)%-%d+$") or base
	if base == "" then base = "World" end
	local name, n = base, 1
	while World.Exists(name) do
		n = n + 1
		local suffix = "-" .. n
		name = base:sub(1, World.MAX_NAME - #suffix) .. suffix
	end
	return name
end

return World
