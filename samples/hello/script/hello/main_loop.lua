-- The game loop: the engine activates this file every game-loop interval with msg nil.
-- The first activation sets the world up; the later ones show where the player is.
Hello = {}

local BLOCK = 1.0416666          -- the size of a block in world units
local CENTER = 19200             -- the island's middle, in block indices (x and z)
local GROUND = 10                -- the block row of the grass
local GRASS, DIRT, STONE, BRICK = 11, 12, 13, 16
local EM_KEY_F2 = 132            -- key events name their keys by event id
local world, player, label
local ready, shots = false, 0

-- world units to block indices and back (the low corner of the block)
local function ToBlock(v) return math.floor(v / BLOCK) end
local function ToWorld(i) return i * BLOCK end

local function Start()
	KelmGlobal.SetGameLoopInterval(0.2)   -- seconds between two activations
	-- the scene keeps objects from 0 to 40960 world units on x and z (block 19200 lies
	-- at 20000); the configuration names a height-field terrain without tiles
	KelmScene.CreateWorld("hello", 40960, "config/world.config.txt")
	KelmScene.EnableScene(true)

	-- block types: 0x45 collides, is solid and is drawn as a cube; 0x1000 three textures
	-- in one atlas; the character's model is made of types 21 (colour in the data,
	-- 0x80000) and 253 (its bones)
	world = KelmBlockWorld.GetWorld(nil)
	local types = {
		{GRASS, 0x1045, "Texture/blocks/grass.png"}, {DIRT, 0x45, "Texture/blocks/dirt.png"},
		{STONE, 0x45, "Texture/blocks/stone.png"}, {BRICK, 0x45, "Texture/blocks/brick.png"},
		{21, 0x80045, "Texture/blocks/white.png"}, {253, 0x45, "Texture/blocks/white.png"},
	}
	for _, t in ipairs(types) do
		KelmBlockWorld.RegisterBlockTemplate(world, t[1], {attFlag = t[2], texture = t[3]})
	end
	-- regions without a file are filled by the generator, at once, while they load
	QEL.load("script/hello/generator.lua")
	KelmBlockWorld.GetBlockAttributeObject(world):SetField("GeneratorScript", "script/hello/generator.lua;")
	KelmBlockWorld.EnterWorld(world, KelmIO.GetWritablePath() .. "worlds/hello/")
	KelmBlockWorld.LoadRegion(world, CENTER, GROUND, CENTER)

	-- the player stands on the grass, its feet on the top of row GROUND (a character does
	-- not fall until it first moves); nothing 3D is drawn until the scene has a player
	local model = KelmAsset.LoadKelmX("", "character/hero.bmax")
	player = KelmScene.CreateCharacter("hero", model, "", true, 0.35, 0, 1)
	player:SetPosition(ToWorld(CENTER) + BLOCK / 2, ToWorld(GROUND + 1), ToWorld(CENTER) + BLOCK / 2)
	KelmScene.Attach(player)
	player:ToCharacter():SetFocus()       -- the player, whom the camera follows
	KelmCamera.GetAttributeObject():SetField("CameraObjectDistance", 8)

	-- the simulated sky dome (it still needs a mesh), noon, and fog
	KelmScene.CreateSkyBox("sky", KelmAsset.LoadStaticMesh("", "model/skydome.x"), 160, 160, 160, 0)
	KelmScene.GetAttributeObjectSky():SetField("SimulatedSky", true)
	KelmScene.SetTimeOfDaySTD(0)
	KelmScene.SetFog(true, "200 220 240", 40, 110, 0.6)

	-- a button that builds a tower, and a text with the player's position
	local button = KelmUI.CreateUIObject("button", "tower", "_lt", 10, 10, 160, 32)
	button.text = "Build a tower"
	button.onclick = ";Hello.BuildTower()"
	button:AttachToRoot()
	label = KelmUI.CreateUIObject("text", "position", "_lt", 10, 50, 400, 24)
	label:AttachToRoot()

	-- F2 takes a screenshot
	KelmScene.RegisterEvent("_khello", ";Hello.OnKey(virtual_key)")
end

-- a tower of bricks two blocks beside the player
function Hello.BuildTower()
	local x, y, z = player:GetPosition()
	local bx, by, bz = ToBlock(x) + 2, ToBlock(y), ToBlock(z)
	for row = by, by + 5 do
		KelmBlockWorld.SetBlockId(world, bx, row, bz, BRICK)
	end
	log(string.format("hello: tower built at %d %d %d\n", bx, by, bz))
end

function Hello.OnKey(key)
	if key == EM_KEY_F2 then
		shots = shots + 1
		local name = string.format("screenshots/hello-%d.png", shots)
		local ok = KelmMovie.TakeScreenShot(name)
		log(string.format("hello: screenshot %s %s\n", name, ok and "saved" or "failed"))
	end
end

local function Step()
	-- the region has loaded once its chunk columns have time stamps
	if not ready and KelmTerrain.GetChunkColumnTimeStamp(CENTER, CENTER) > 0 then
		ready = true
		log("hello: world ready\n")
	end
	local x, y, z = player:GetPosition()
	label.text = string.format("block %d %d %d (world %.1f %.1f %.1f)", ToBlock(x), ToBlock(y), ToBlock(z), x, y, z)
end

local started = false
QEL.this(function()
	if msg ~= nil then return end
	if not started then
		started = true
		Start()
	end
	Step()
end)
