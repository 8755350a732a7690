-- Building: the block under the mouse is highlighted (the block world's selection group 0,
-- drawn with the terrain's "BlockSelectionTexture"), a left click removes it and a right
-- click places the chosen type on the face the pick hit.
local Blocks = QEL.load("script/creator/blocks.lua")

local Building = {}

Building.REACH = 40            -- how far the mouse pick looks, in world units
Building.selected = Blocks.palette[1].id
Building.hover = nil           -- the pick under the mouse: blockX, blockY, blockZ, side
Building.onchange = nil        -- called with the type when the selection changes
Building.onedit = nil          -- called with (kind, x, y, z, id) after an edit

local SOLID_MASK = 0xFFFFFFFF
local PLACE_SOUND, REMOVE_SOUND = "Audio/place.wav", "Audio/remove.wav"
local highlighted

-- Offsets of the block beside the face a pick hit, by its side number: the side tells the
-- way the pick ray went in (0 +x, 1 -x, 2 +z, 3 -z, 4 +y, 5 -y), so the new block goes back
-- the other way.
local SIDE = {
	[0] = {-1, 0, 0}, [1] = {1, 0, 0}, [2] = {0, 0, -1}, [3] = {0, 0, 1}, [4] = {0, -1, 0}, [5] = {0, 1, 0},
}
local FACE_NAME = {[0] = "west", [1] = "east", [2] = "south", [3] = "north", [4] = "bottom", [5] = "top"}

function Building.FaceName(side) return FACE_NAME[side] or "?" end

function Building.Setup()
	KelmTerrain.GetAttributeObject():SetField("BlockSelectionTexture", "Texture/creator/selection.png")
end

function Building.Select(id)
	if Blocks.Get(id) == nil or id == Building.selected then return end
	Building.selected = id
	if Building.onchange then Building.onchange(id) end
end

-- The pick under the mouse, or nil when the mouse is over no block within reach.
local function pick()
	local result = KelmTerrain.MousePick(Building.REACH, {}, SOLID_MASK)
	if result.blockX == nil then return nil end
	return result
end

-- Whether the mouse is over one of the GUI's panels: the world under them is not pointed at.
local function overTheGUI()
	local x, y = KelmUI.GetMousePosition()
	if x == nil then return false end
	local control = KelmUI.GetUIObjectAtPoint(x, y)
	return control ~= nil and control:IsValid()
end

-- Called every game step: moves the highlight to the block under the mouse (none while the
-- mouse is over the GUI).
function Building.Update()
	local hit = not overTheGUI() and pick() or nil
	Building.hover = hit
	local key = hit and (hit.blockX .. "," .. hit.blockY .. "," .. hit.blockZ) or nil
	if key ~= highlighted then
		KelmTerrain.DeselectAllBlock(0)
		if hit then KelmTerrain.SelectBlock(hit.blockX, hit.blockY, hit.blockZ, true, 0) end
		highlighted = key
	end
	return hit
end

local function play(file)
	KelmAudio.PlayWaveFile(file, 0)
end

-- The block beside the face the pick hit: where a placed block goes.
function Building.PlaceTarget(hit)
	local d = SIDE[hit.side or 5] or SIDE[5]
	return hit.blockX + d[1], hit.blockY + d[2], hit.blockZ + d[3]
end

function Building.Remove()
	local hit = pick()
	if not hit then return false end
	local x, y, z = hit.blockX, hit.blockY, hit.blockZ
	local id = KelmBlockWorld.GetBlockId(KelmBlockWorld.GetWorld(nil), x, y, z)
	local world = KelmBlockWorld.GetWorld(nil)
	KelmBlockWorld.SetBlockId(world, x, y, z, 0)
	play(REMOVE_SOUND)
	highlighted = nil
	log(string.format("creator: removed %s at %d %d %d (block id now %d)\n", Blocks.Name(id), x, y, z, KelmBlockWorld.GetBlockId(world, x, y, z)))
	if Building.onedit then Building.onedit("removed", x, y, z, 0) end
	return true
end

-- Whether a block placed there would stand inside the player: the block's cube and the
-- player's body (its physics radius round its position, two blocks high from its feet) overlap.
local function insidePlayer(x, y, z)
	local player = KelmScene.GetPlayer()
	if not player:IsValid() then return false end
	local px, py, pz = player:GetPosition()
	local bs = 1.0416666
	local r = player:GetPhysicsRadius()
	local function overlaps(lo, hi, from, to) return lo < to and hi > from end
	-- a little less than two blocks: a block right over the head of a player standing on the
	-- ground may be placed
	return overlaps(px - r, px + r, x * bs, (x + 1) * bs) and overlaps(pz - r, pz + r, z * bs, (z + 1) * bs) and
		overlaps(py, py + 2 * bs - 0.01, y * bs, (y + 1) * bs)
end

function Building.Place()
	local hit = pick()
	if not hit then return false end
	local x, y, z = Building.PlaceTarget(hit)
	if y < 1 or y > 255 or KelmBlockWorld.GetBlockId(KelmBlockWorld.GetWorld(nil), x, y, z) ~= 0 or insidePlayer(x, y, z) then
		return false
	end
	local world = KelmBlockWorld.GetWorld(nil)
	KelmBlockWorld.SetBlockId(world, x, y, z, Building.selected)
	play(PLACE_SOUND)
	highlighted = nil
	log(string.format("creator: placed %s at %d %d %d on the %s face of %d %d %d (block id now %d)\n", Blocks.Name(Building.selected),
		x, y, z, Building.FaceName(hit.side), hit.blockX, hit.blockY, hit.blockZ, KelmBlockWorld.GetBlockId(world, x, y, z)))
	if Building.onedit then Building.onedit("placed", x, y, z, Building.selected) end
	return true
end

return Building
