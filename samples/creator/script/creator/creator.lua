-- Creator's application object: start-up, the game loop's steps, input and shutdown. Its
-- global table Creator is what the engine's event handlers and the GUI's callbacks call into.
local Blocks = QEL.load("script/creator/blocks.lua")
local World = QEL.load("script/creator/world.lua")
local Terrain = QEL.load("script/creator/terrain.lua")
local Player = QEL.load("script/creator/player.lua")
local Sky = QEL.load("script/creator/sky.lua")
local Building = QEL.load("script/creator/building.lua")
local GUI = QEL.load("script/creator/gui.lua")
local Camera = QEL.load("script/creator/camera.lua")

Creator = Creator or {}
Creator.World, Creator.Player, Creator.Building, Creator.GUI, Creator.Camera = World, Player, Building, GUI, Camera

local BLOCK = 1.0416666         -- a block's edge in world units
-- key events name their keys by event id ("EM_KEY_1" 180, "EM_KEY_2" 182, ... "EM_KEY_9" 196)
local EM_KEY_1, EM_KEY_9, EM_KEY_SPACE, EM_KEY_F2 = 180, 196, 85, 132
-- the keyboard's key states are asked by scan code
local KEY_LSHIFT, KEY_RSHIFT = 42, 54

local TITLE = "Creator"
local AUTOSAVE_SECONDS = 180    -- the world is saved this often, besides Save and exit
local step = 0
local readySteps = 0            -- steps since the world became ready
local nextAutosave
local serverMode = KelmEngine.GetAppCommandLineByParam("servermode", "false") == "true"
local maxSteps = tonumber(KelmEngine.GetAppCommandLineByParam("frames", "0")) or 0
local started = false
local lastStatus, lastHover, lastPlace, lastAnimation
-- verbose="true" on the command line logs the status line, the player's place and its
-- animation as they change (the end-to-end tests read them); without it the log and the
-- standard output keep to what a user needs to know
local verbose = KelmEngine.GetAppCommandLineByParam("verbose", "false") == "true"
local saveNote, saveNoteUntil = nil, 0 -- what the status line says of the last save, and until which step
local openNote                         -- what it says once the world being opened is ready

-- Shows a note in the status line for five seconds.
local function note(text) saveNote, saveNoteUntil = text, step + 100 end

local function arg(name, default) return KelmEngine.GetAppCommandLineByParam(name, default) end

function Creator.IsServerMode() return serverMode end

-- The player's start point: on the spawn column.
local function placeAtStart()
	local x, y, z = Terrain.Spawn()
	Player.Place((x + 0.5) * BLOCK, y * BLOCK, (z + 0.5) * BLOCK, 0)
end

-- Whether a place is below the world: under the island's lowest blocks, which are in row 1.
-- A player that walked off the island lands on the world's floor, row 0, and stays there.
local function belowTheWorld(y) return y < BLOCK end

-- Places the player once its world has loaded: where it was saved (unless that was below the
-- world), else on the start point. A standing character stays where it is put until it
-- moves, so it is let fall onto the ground.
local function placePlayer()
	local saved = World.settings.player
	if saved and saved.x and not belowTheWorld(saved.y) then
		Player.Place(saved.x, saved.y, saved.z, saved.facing)
	else
		placeAtStart()
	end
	Player.Settle()
end

-- Opens a world. The player waits above the island until the region has loaded; blocks are
-- read and written only from then on.
function Creator.OpenWorld(name, seed)
	if World.entered and World.ready then
		World.Save(Player.State())
	end
	World.Enter(name, seed)
	local x, y, z = Terrain.Spawn()
	local above = {(x + 0.5) * BLOCK, (y + 20) * BLOCK, (z + 0.5) * BLOCK}
	if not Player.IsValid() then
		Player.Create(above[1], above[2], above[3], 0)
	else
		Player.Place(above[1], above[2], above[3], 0)
	end
	KelmScene.SetTimeOfDaySTD(World.settings.time or Sky.START_TIME)
	GUI.SetWorldName(World.name)
	return World.name
end

function Creator.SaveWorld()
	if not World.ready then return false end
	nextAutosave = os.time() + AUTOSAVE_SECONDS
	local ok = World.Save(Player.State())
	note(ok and "saved" or "save failed")
	return ok
end

-- Save: the world entered under its own name, also with the box empty; with another name in
-- the box, a copy under that name, which is then the world entered (the first stays as it was
-- saved). Save never replaces another world: a name that is taken is refused, and the status
-- line says why.
function Creator.SaveWorldAs(text)
	if not World.ready then return false end
	local name = World.TypedName(text)
	if name == nil and tostring(text or ""):match("%S") then
		-- a text in the box that names no world is not taken for the world entered
		note("not saved: a world's name has letters, digits, - or _")
		log(string.format("creator: not saved: %q is not a world name\n", tostring(text)))
		return false
	end
	if name == nil or World.SameName(name, World.name) then return Creator.SaveWorld() end
	local ok, why = World.SaveAs(name, Player.State())
	if not ok then
		if why == "exists" then
			note("not saved: " .. name .. " is another world")
			log(string.format("creator: not saved as %s: a world of that name exists\n", name))
		else
			note("save failed")
		end
		return false
	end
	Creator.OpenWorld(name)
	openNote = "saved as " .. name
	return true
end

-- Screenshots are named by the second they are taken in, and a number after the first of
-- that second: several presses of F2 in one second write as many files.
local function screenshot()
	local stamp = os.date("%Y%m%d_%H%M%S")
	local name = string.format("screenshots/creator_%s.png", stamp)
	local n = 1
	while KelmIO.DoesFileExist(KelmIO.GetWritablePath() .. name, false) do
		n = n + 1
		name = string.format("screenshots/creator_%s_%d.png", stamp, n)
	end
	local ok = KelmMovie.TakeScreenShot(name)
	log(string.format("creator: screenshot %s %s\n", name, ok and "saved" or "failed"))
end

local function freshSeed() return math.random(2, 999999) end

local commands = {
	save = function() Creator.SaveWorldAs(GUI.GetWorldName()) end,
	-- a name without a world makes a new world of its own seed
	load = function()
		local name = World.CleanName(GUI.GetWorldName())
		Creator.OpenWorld(name, not World.Exists(name) and freshSeed() or nil)
	end,
	new = function() Creator.OpenWorld(World.NewName(GUI.GetWorldName()), freshSeed()) end,
}
for i, b in ipairs(Blocks.palette) do
	commands["block" .. i] = function() Building.Select(b.id) end
end

-- Key presses the GUI did not take (the camera reads the walking keys itself).
function Creator.OnKey(key)
	if key >= EM_KEY_1 and key <= EM_KEY_9 and (key - EM_KEY_1) % 2 == 0 then
		local b = Blocks.palette[(key - EM_KEY_1) / 2 + 1]
		if b then Building.Select(b.id) end
	elseif key == EM_KEY_SPACE then
		Player.Jump()
	elseif key == EM_KEY_F2 then
		screenshot()
	end
end

-- The mouse buttons over the scene: a press and a release of the same button that moved the
-- mouse less than the configured drag distance ("Drag_begin_distance") is a click; a longer
-- move is a drag (the right button's turns the camera).
local DRAG_DISTANCE = 5
do
	local ok, value = Config.GetIntValue("Drag_begin_distance")
	if ok and type(value) == "number" and value >= 0 then DRAG_DISTANCE = value end
end
local pressed = {}
function Creator.OnMouseDown(button, x, y)
	if button then pressed[button] = {x = x or 0, y = y or 0} end
end
function Creator.OnMouseUp(button, x, y)
	local down = button and pressed[button]
	if not down then return end
	pressed[button] = nil
	if math.abs((x or 0) - down.x) + math.abs((y or 0) - down.y) < math.max(DRAG_DISTANCE, 1) then
		Creator.OnClick(button)
	end
end

-- A click on the scene: a left click removes the block under the mouse, a right click places
-- the chosen type on it.
function Creator.OnClick(button)
	if not World.ready then return end
	-- a click that takes the keys back from the world box edits nothing
	if GUI.TakeFocusClick() then
		log("creator: the keys are back with the player\n")
		return
	end
	if button == "left" then
		Building.Remove()
	elseif button == "right" then
		Building.Place()
	end
end

-- System event 3: the application is shutting down (window closed, SIGTERM or Exit).
function Creator.OnSystemEvent(eventType)
	if eventType == 3 and World.entered and World.ready then
		if Creator.SaveWorld() then
			log("creator: saved on exit\n")
		else
			log("creator: not saved on exit: the world keeps its last save\n")
		end
	end
end

local function start()
	math.randomseed(os.time())
	KelmGlobal.SetGameLoopInterval(0.05)
	-- the scene's tile tree must cover the block world's coordinates (the island lies at
	-- 20000); the configuration names a height-field terrain without tiles
	KelmScene.CreateWorld("Creator", 40960, "config/world.config.txt")
	KelmScene.EnableScene(true)
	KelmScene.RegisterEvent("_s_creator", ";Creator.OnSystemEvent(event_type)")
	if not serverMode then
		KelmEngine.SetWindowText(TITLE)
		KelmScene.RegisterEvent("_k_creator", ";Creator.OnKey(virtual_key)")
		KelmScene.RegisterEvent("_md_creator", ";Creator.OnMouseDown(mouse_button, mouse_x, mouse_y)")
		KelmScene.RegisterEvent("_mu_creator", ";Creator.OnMouseUp(mouse_button, mouse_x, mouse_y)")
		KelmScene.RegisterEvent("_mw_creator", ";Creator.Camera.Zoom(mouse_wheel)")
		Sky.Create(Sky.START_TIME)
		Building.Setup()
		GUI.SetCommands(commands)
		GUI.Create(World.CleanName(arg("world", "Island")))
		Building.onchange = function(id)
			GUI.ShowSelected(id)
			log("creator: selected " .. Blocks.Name(id) .. "\n")
		end
		GUI.ShowSelected(Building.selected)
	end
	-- a new world gets the seed the command line gives, else one of its own, as Load gives it
	local name = World.CleanName(arg("world", "Island"))
	Creator.OpenWorld(name, not World.Exists(name) and (tonumber(arg("seed", "")) or freshSeed()) or nil)
	log(string.format("creator: started (%s)\n", serverMode and "server mode" or "window"))
end

local function statusText(hover)
	local x, y, z = Player.Position()
	local block = "none"
	if hover then
		local id = KelmBlockWorld.GetBlockId(KelmBlockWorld.GetWorld(nil), hover.blockX, hover.blockY, hover.blockZ)
		block = string.format("%s at %d %d %d (%s)", Blocks.Name(id), hover.blockX, hover.blockY, hover.blockZ, Building.FaceName(hover.side))
	end
	local text = string.format("%s   Player %.1f %.1f %.1f   Block: %s   %.0f fps", World.name or "",
		x / BLOCK, y / BLOCK, z / BLOCK, block, KelmEngine.GetAttributeObject():GetField("FPS", 0))
	-- a save's outcome for a while after it, then when the world was last saved
	if saveNote and step < saveNoteUntil then
		text = text .. "   " .. saveNote
	elseif World.lastSaved then
		text = text .. "   Saved " .. os.date("%H:%M", World.lastSaved)
	end
	return text
end

-- One step of the game loop.
function Creator.Step()
	step = step + 1
	if not started then
		started = true
		start()
		return
	end
	if World.entered and not World.ready and World.IsLoaded() then
		World.ready = true
		placePlayer()
		local x, y, z = Player.Position()
		log(string.format("creator: world ready %s player %.2f %.2f %.2f\n", World.name, x, y, z))
		if World.isNew then World.Save(Player.State()) end
		note(openNote or (World.isNew and "new world" or "opened"))
		openNote = nil
		nextAutosave = os.time() + AUTOSAVE_SECONDS
	end
	if World.ready then
		-- off the island's edge or below the world: back at the start point
		local _, y = Player.Position()
		if belowTheWorld(y) then
			placeAtStart()
			Player.Settle()
			log("creator: the player fell off the island and is back at the start\n")
		end
		if nextAutosave and os.time() >= nextAutosave and Creator.SaveWorld() then
			log("creator: saved on time\n")
		end
	end
	if not serverMode then Sky.Update() end
	if not serverMode and World.ready then
		Player.SetRunning(KelmUI.IsKeyPressed(KEY_LSHIFT) or KelmUI.IsKeyPressed(KEY_RSHIFT))
		local hover = Building.Update()
		local text = statusText(hover)
		if text ~= lastStatus then
			lastStatus = text
			GUI.SetStatus(text)
		end
		-- the log follows the mouse and the block under it and, twice a second, where the
		-- player went
		local mx, my = KelmUI.GetMousePosition()
		local hoverKey = string.format("%s pointer %d %d", hover and string.format("%d %d %d %d %d", hover.blockX, hover.blockY,
			hover.blockZ, hover.side, KelmBlockWorld.GetBlockId(KelmBlockWorld.GetWorld(nil), hover.blockX, hover.blockY, hover.blockZ))
			or "none", mx or -1, my or -1)
		if verbose and hoverKey ~= lastHover then
			lastHover = hoverKey
			log(string.format("creator: status %s   pointer %d %d\n", text, mx or -1, my or -1))
		end
	end
	if verbose and World.ready and Player.Animation() ~= lastAnimation then
		lastAnimation = Player.Animation()
		log(string.format("creator: player animation %d\n", lastAnimation))
	end
	if verbose and World.ready and step % 10 == 0 then
		local x, y, z = Player.Position()
		local place = string.format("%.2f %.2f %.2f", x, y, z)
		if place ~= lastPlace then
			lastPlace = place
			log("creator: player at " .. place .. "\n")
		end
	end
	-- the count starts once the world is ready: the region loads on a thread of its own, and a
	-- run that ended before it had loaded would have nothing to save
	if World.ready then readySteps = readySteps + 1 end
	if serverMode and maxSteps > 0 and readySteps >= maxSteps then
		log(string.format("creator: %d steps done, exiting\n", readySteps))
		KelmGlobal.Exit(0)
	end
end

return Creator
