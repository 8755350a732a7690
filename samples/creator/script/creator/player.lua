-- The player: a character made from a block-max model (the engine builds its mesh and its
-- walk animation from the model's bone blocks), the scene's current player, followed by the
-- third-person camera (camera.lua). The camera walks it with W, A, S, D and the arrow keys;
-- this module adds Space to jump and Shift to run.
local Camera = QEL.load("script/creator/camera.lua")

local Player = {}

Player.MODEL = "character/hero.bmax"
local WALK_SPEED_SCALE, RUN_SPEED_SCALE = 1.0, 1.8
local ACTION_JUMP = 17

Player.object = nil
local running = false

-- Creates the character at a place and makes it the player the camera follows.
function Player.Create(x, y, z, facing)
	if Player.object and Player.object:IsValid() then
		KelmScene.Delete(Player.object)
	end
	local asset = KelmAsset.LoadKelmX("", Player.MODEL)
	local hero = KelmScene.CreateCharacter("creator_player", asset, "", true, 0.35, facing or 0, 1.0)
	hero:SetPosition(x, y, z)
	KelmScene.Attach(hero)
	local character = hero:ToCharacter()
	character:SetFocus()
	character:SetSpeedScale(WALK_SPEED_SCALE)
	Player.object = hero
	running = false
	Camera.Setup(7, 0.45)
	return hero
end

function Player.IsValid() return Player.object ~= nil and Player.object:IsValid() end

function Player.Position()
	if not Player.IsValid() then return 0, 0, 0 end
	return Player.object:GetPosition()
end

-- Puts the player at a place; with a facing, the player turns to it and the camera goes behind it.
function Player.Place(x, y, z, facing)
	if not Player.IsValid() then return end
	Player.object:SetPosition(x, y, z)
	if facing then
		Player.object:SetFacing(facing)
		KelmCamera.GetAttributeObject():SetField("CameraRotY", facing)
	end
end

-- A character standing where it was put stays there until it moves: this lets it fall onto
-- the ground below.
function Player.Settle()
	if Player.IsValid() then Player.object:ToCharacter():FallDown() end
end

function Player.State()
	local x, y, z = Player.Position()
	return {x = x, y = y, z = z, facing = Player.IsValid() and Player.object:GetFacing() or 0}
end

-- The id of the animation the character plays: 0 standing, 4 walking.
function Player.Animation()
	return Player.IsValid() and Player.object:ToCharacter():GetAnimID() or -1
end

function Player.Jump()
	if Player.IsValid() then Player.object:ToCharacter():AddAction(ACTION_JUMP) end
end

function Player.SetRunning(run)
	if not Player.IsValid() or run == running then return end
	running = run
	Player.object:ToCharacter():SetSpeedScale(run and RUN_SPEED_SCALE or WALK_SPEED_SCALE)
end

return Player
