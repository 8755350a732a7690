-- The block world's "GeneratorScript" callback: the engine activates this file when a region
-- it loaded has no file (chunk_x and chunk_z are -1: the whole region) or has chunk columns
-- without data. It runs at once, inside the region's load, where blocks may be written.
local Terrain = QEL.load("script/creator/terrain.lua")

QEL.this(function()
	if type(msg) ~= "table" or not msg.region_x then return end
	local t0 = KelmGlobal.getAccurateTime()
	local columns = Terrain.Generate(KelmBlockWorld.GetWorld(nil), msg.region_x, msg.region_y, msg.chunk_x or -1, msg.chunk_z or -1)
	log(string.format("creator: generated region %d %d (%d island columns) in %.0f ms\n", msg.region_x, msg.region_y, columns,
		(KelmGlobal.getAccurateTime() - t0) * 1000))
end)
