-- The block types of Creator's worlds and their registration with the block world.
--
-- Attribute bits of a template (the engine's meanings):
--   0x1 obstruction (characters collide), 0x4 solid (hides its neighbours' faces),
--   0x8 liquid, 0x10 blended, 0x40 drawn with the engine's cube model (without it a block is
--   never drawn), 0x100 transparent, 0x400 alpha-tested, 0x1000 three textures (top, bottom,
--   sides in one 2 x 2 atlas), 0x80000 colour in the block's data.
local Blocks = {}

local CUBE = 0x45         -- obstruction, solid, cube model
local THREE_SIDES = 0x1000

-- The palette, in the order of its buttons and of the keys 1 to 9.
Blocks.palette = {
	{id = 11, name = "Grass", texture = "Texture/blocks/grass.png", attFlag = CUBE + THREE_SIDES},
	{id = 12, name = "Dirt", texture = "Texture/blocks/dirt.png", attFlag = CUBE},
	{id = 13, name = "Stone", texture = "Texture/blocks/stone.png", attFlag = CUBE},
	{id = 14, name = "Sand", texture = "Texture/blocks/sand.png", attFlag = CUBE},
	{id = 15, name = "Planks", texture = "Texture/blocks/planks.png", attFlag = CUBE},
	{id = 16, name = "Brick", texture = "Texture/blocks/brick.png", attFlag = CUBE},
	{id = 17, name = "Log", texture = "Texture/blocks/log.png", attFlag = CUBE + THREE_SIDES},
	{id = 18, name = "Leaves", texture = "Texture/blocks/leaves.png", attFlag = CUBE},
	{id = 19, name = "Glass", texture = "Texture/blocks/glass.png", attFlag = 0x1 + 0x40 + 0x100 + 0x400},
}

-- Types that only the world generator places, and the two the character model is made of.
Blocks.others = {
	{id = 20, name = "Water", texture = "Texture/blocks/water.png", attFlag = 0x8 + 0x10 + 0x40 + 0x100},
	{id = 21, name = "Colour", texture = "Texture/blocks/white.png", attFlag = CUBE + 0x80000},
	{id = 253, name = "Bone", texture = "Texture/blocks/white.png", attFlag = CUBE},
}

Blocks.GRASS, Blocks.DIRT, Blocks.STONE, Blocks.SAND = 11, 12, 13, 14
Blocks.PLANKS, Blocks.BRICK, Blocks.LOG, Blocks.LEAVES, Blocks.GLASS = 15, 16, 17, 18, 19
Blocks.WATER = 20

local byId = {}
for _, list in ipairs({Blocks.palette, Blocks.others}) do
	for _, b in ipairs(list) do byId[b.id] = b end
end

function Blocks.Get(id) return byId[id] end

function Blocks.Name(id)
	local b = byId[id]
	return b and b.name or (id == 0 and "Air" or ("Block " .. tostring(id)))
end

-- Registers every type with the world. Templates stay registered when another world is
-- entered, so a second call finds them taken: that is not an error.
function Blocks.Register(world)
	for _, list in ipairs({Blocks.palette, Blocks.others}) do
		for _, b in ipairs(list) do
			if not KelmBlockWorld.RegisterBlockTemplate(world, b.id, {attFlag = b.attFlag, texture = b.texture}) then
				KelmBlockWorld.RegisterBlockTemplate(world, b.id, {IsUpdating = true, attFlag = b.attFlag, texture = b.texture})
			end
		end
	end
end

return Blocks
