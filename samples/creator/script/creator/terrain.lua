-- Creator's world generator: a small island of gentle hills with a pond, a few trees and a
-- hut, the same for every world of the same seed.
--
-- The engine asks for blocks when a region it loads has no file yet (and for chunk columns a
-- region file holds no data for): the world's "GeneratorScript" callback runs
-- script/creator/generator.lua, which calls Terrain.Generate. A chunk column is drawn only once
-- it has a time stamp, so every column of a generated region gets one, empty or not.
local Blocks = QEL.load("script/creator/blocks.lua")

local Terrain = {}

Terrain.CENTER_X, Terrain.CENTER_Z = 19200, 19200
Terrain.HALF = 32               -- the island spans 64 x 64 blocks
Terrain.BASE = 10               -- height of the ground at the shore
Terrain.WATER = 9               -- the pond's surface
Terrain.REGION = 512
Terrain.POND_X, Terrain.POND_Z = -14, 10 -- the pond's centre, from the island's centre
Terrain.POND_RADIUS = 5
local POND_SHORE = 4             -- the width of the pond's shore, which rises into the hills

local seed = 1

function Terrain.SetSeed(s) seed = s or 1 end
function Terrain.GetSeed() return seed end

-- The low 32 bits of a * b for 32-bit a and b (each product stays exact in a double).
local function mul32(a, b)
	return bit.tobit(a * bit.band(b, 0xFFFF) + bit.lshift(bit.tobit(a * bit.rshift(b, 16)), 16))
end

-- A hash of a column, 0 .. 1, with its bits well mixed: neighbouring columns, and columns a
-- fixed step apart, get unrelated values (a hash linear in x and z put the trees on a lattice).
local function hash(x, z, salt)
	local h = bit.bxor(mul32(bit.tobit(x), 0x27D4EB2F), mul32(bit.tobit(z), 0x165667B1), mul32(bit.tobit(seed * 131 + salt), 0x61C88647))
	h = mul32(bit.bxor(h, bit.rshift(h, 15)), 0x2C1B3C6D)
	h = mul32(bit.bxor(h, bit.rshift(h, 12)), 0x297A2D39)
	h = bit.bxor(h, bit.rshift(h, 15))
	return (h % 4294967296) / 4294967296
end

-- Ground height of a column of the island, or nil outside it.
function Terrain.Height(x, z)
	local dx, dz = x - Terrain.CENTER_X, z - Terrain.CENTER_Z
	if dx < -Terrain.HALF or dx >= Terrain.HALF or dz < -Terrain.HALF or dz >= Terrain.HALF then
		return nil
	end
	local s = seed * 1.7
	local hills = 2.2 * math.sin(dx / 7.0 + s) + 1.8 * math.cos(dz / 9.0 - s) + 1.2 * math.sin((dx + dz) / 5.0 + 2 * s)
	-- the shore slopes down toward the island's edge
	local edge = math.max(math.abs(dx + 0.5), math.abs(dz + 0.5)) / Terrain.HALF
	local shore = edge > 0.75 and (edge - 0.75) * 16 or 0
	local h = Terrain.BASE + 2 + hills - shore
	-- a pond west of the centre: a basin under the water's surface whatever the hills, its
	-- shore blended into them
	local px, pz = dx - Terrain.POND_X, dz - Terrain.POND_Z
	local d = math.sqrt(px * px + pz * pz)
	if d < Terrain.POND_RADIUS then
		h = Terrain.WATER - 1 - 2 * (1 - d / Terrain.POND_RADIUS)
	elseif d < Terrain.POND_RADIUS + POND_SHORE then
		local w = 1 - (d - Terrain.POND_RADIUS) / POND_SHORE
		h = h + (Terrain.WATER + 1 - h) * w
	end
	return math.floor(h + 0.5)
end

-- The hut's corner and size: planks floor, brick walls with a door and glass windows.
local HUT_X, HUT_Z, HUT_SIZE = 6, -14, 5

local function inHut(dx, dz)
	return dx >= HUT_X - 1 and dx <= HUT_X + HUT_SIZE and dz >= HUT_Z - 1 and dz <= HUT_Z + HUT_SIZE
end

local function isTree(x, z)
	local dx, dz = x - Terrain.CENTER_X, z - Terrain.CENTER_Z
	if math.abs(dx) > Terrain.HALF - 6 or math.abs(dz) > Terrain.HALF - 6 then return false end
	if math.abs(dx) < 5 and math.abs(dz) < 5 then return false end -- the spawn stays clear
	if inHut(dx, dz) or inHut(dx - 2, dz - 2) or inHut(dx + 2, dz + 2) then return false end
	local h = Terrain.Height(x, z)
	if h == nil or h <= Terrain.WATER + 1 then return false end
	return hash(x, z, 7) < 0.012
end

local function column(set, x, z)
	local h = Terrain.Height(x, z)
	if h == nil then return end
	for y = 1, h - 4 do set(x, y, z, Blocks.STONE) end
	for y = math.max(1, h - 3), h - 1 do set(x, y, z, Blocks.DIRT) end
	set(x, h, z, h <= Terrain.WATER + 1 and Blocks.SAND or Blocks.GRASS)
	for y = h + 1, Terrain.WATER do set(x, y, z, Blocks.WATER) end
end

local function tree(set, x, z)
	local h = Terrain.Height(x, z)
	local top = h + 5
	for y = h + 1, top - 1 do set(x, y, z, Blocks.LOG) end
	for y = top - 2, top do
		local r = y == top and 1 or 2
		for lx = -r, r do
			for lz = -r, r do
				if not (math.abs(lx) == r and math.abs(lz) == r and y ~= top - 2) and not (lx == 0 and lz == 0 and y < top) then
					set(x + lx, y, z + lz, Blocks.LEAVES)
				end
			end
		end
	end
	set(x, top + 1, z, Blocks.LEAVES)
end

local function hut(set)
	local x0, z0 = Terrain.CENTER_X + HUT_X, Terrain.CENTER_Z + HUT_Z
	local floor = 0
	for dx = 0, HUT_SIZE - 1 do
		for dz = 0, HUT_SIZE - 1 do
			floor = math.max(floor, Terrain.Height(x0 + dx, z0 + dz))
		end
	end
	floor = floor + 1
	for dx = 0, HUT_SIZE - 1 do
		for dz = 0, HUT_SIZE - 1 do
			local x, z = x0 + dx, z0 + dz
			for y = Terrain.Height(x, z) + 1, floor - 1 do set(x, y, z, Blocks.STONE) end
			set(x, floor, z, Blocks.PLANKS)
			local wall = dx == 0 or dz == 0 or dx == HUT_SIZE - 1 or dz == HUT_SIZE - 1
			for y = floor + 1, floor + 3 do
				if wall then
					local door = dz == 0 and dx == 2 and y <= floor + 2
					local window = y == floor + 2 and (dx == 0 or dx == HUT_SIZE - 1) and dz == 2
					if window then
						set(x, y, z, Blocks.GLASS)
					elseif not door then
						set(x, y, z, (dx == 0 or dx == HUT_SIZE - 1) and (dz == 0 or dz == HUT_SIZE - 1) and Blocks.LOG or Blocks.BRICK)
					end
				end
			end
			set(x, floor + 4, z, Blocks.PLANKS)
		end
	end
	-- steps up to the door, one block high each, from the ground in front of it
	local doorX = x0 + 2
	for step = 1, floor - 1 do
		local z = z0 - step
		local top = floor - step
		local ground = Terrain.Height(doorX, z)
		if ground == nil or ground >= top then break end
		for y = ground + 1, top do set(doorX, y, z, Blocks.STONE) end
	end
end

-- Fills a region (chunk x and z -1) or one chunk column of it with the island's blocks and
-- stamps the filled columns so that the renderer shows them.
function Terrain.Generate(world, regionX, regionZ, chunkX, chunkZ)
	local set = function(x, y, z, id) KelmBlockWorld.SetBlockId(world, x, y, z, id) end
	local rx0, rz0 = regionX * Terrain.REGION, regionZ * Terrain.REGION
	local x0, z0, size = rx0, rz0, Terrain.REGION
	if chunkX >= 0 and chunkZ >= 0 then
		x0, z0, size = rx0 + chunkX * 16, rz0 + chunkZ * 16, 16
	end
	-- only the island's columns inside the asked area are visited
	local ax0 = math.max(x0, Terrain.CENTER_X - Terrain.HALF)
	local ax1 = math.min(x0 + size - 1, Terrain.CENTER_X + Terrain.HALF - 1)
	local az0 = math.max(z0, Terrain.CENTER_Z - Terrain.HALF)
	local az1 = math.min(z0 + size - 1, Terrain.CENTER_Z + Terrain.HALF - 1)
	local count = 0
	for x = ax0, ax1 do
		for z = az0, az1 do
			column(set, x, z)
			if isTree(x, z) then tree(set, x, z) end
			count = count + 1
		end
	end
	local hx, hz = Terrain.CENTER_X + HUT_X, Terrain.CENTER_Z + HUT_Z
	if hx >= x0 and hx < x0 + size and hz >= z0 and hz < z0 + size then hut(set) end
	for cx = x0, x0 + size - 1, 16 do
		for cz = z0, z0 + size - 1, 16 do
			KelmTerrain.SetChunkColumnTimeStamp(cx, cz, 1)
		end
	end
	return count
end

-- The column and height the player starts on.
function Terrain.Spawn()
	local x, z = Terrain.CENTER_X, Terrain.CENTER_Z
	return x, Terrain.Height(x, z) + 1, z
end

return Terrain
