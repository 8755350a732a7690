-- The block world's "GeneratorScript": the engine activates this file inside the load of a
-- region without a file, with msg = {region_x, region_y, chunk_x, chunk_z} (chunk_x and
-- chunk_z are -1 when the whole region is asked for). Blocks written here are kept.
local CENTER, GROUND, RADIUS = 19200, 10, 12
local GRASS, DIRT, STONE = 11, 12, 13

QEL.this(function()
	if type(msg) ~= "table" or not msg.region_x then return end
	local world = KelmBlockWorld.GetWorld(nil)
	local x0, z0 = msg.region_x * 512, msg.region_y * 512
	-- an island of grass over dirt over stone, where the region holds it
	for x = math.max(CENTER - RADIUS, x0), math.min(CENTER + RADIUS, x0 + 511) do
		for z = math.max(CENTER - RADIUS, z0), math.min(CENTER + RADIUS, z0 + 511) do
			KelmBlockWorld.SetBlockId(world, x, GROUND - 2, z, STONE)
			KelmBlockWorld.SetBlockId(world, x, GROUND - 1, z, DIRT)
			KelmBlockWorld.SetBlockId(world, x, GROUND, z, GRASS)
		end
	end
	-- a chunk column is drawn only once it and its neighbours have time stamps
	for cx = x0, x0 + 511, 16 do
		for cz = z0, z0 + 511, 16 do
			KelmTerrain.SetChunkColumnTimeStamp(cx, cz, 1)
		end
	end
	log(string.format("hello: generated region %d %d\n", msg.region_x, msg.region_y))
end)
