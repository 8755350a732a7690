-- Creator's camera on top of the engine's auto camera, which follows the player and keeps its
-- eye out of the blocks. The engine fades the player out whenever a block on the line from the
-- player's head to the eye is closer than three blocks and then shows the view from the head.
-- Each frame, before the engine places its eye, this module chooses the pitch and the distance
-- it uses so that neither that line nor the one from low on the player's body to the eye meets
-- a block: the player stays in the picture wherever the blocks
-- round it leave the camera room (under a tree's leaves the camera goes lower, in a small room
-- it comes nearer), and where they leave none the engine's view from the head remains. The
-- user's own lift and zoom are kept apart from what this module uses, so the camera goes back
-- to them as soon as there is room. The right-button drag and the wheel are read here, not by
-- the engine: the camera then turns before this module looks for room, never after.
local Camera = {}

local BLOCK = 1.0416666
-- the block types that stop the engine's camera: solid ones and those that block the camera
local CAMERA_BLOCKS = 0x10004

Camera.MIN_LIFT = 0.1          -- the lowest the user turns the camera (from lower the ground is in the way)
Camera.MAX_LIFT = 1.4137166    -- the engine's highest lift
Camera.MIN_DISTANCE, Camera.MAX_DISTANCE = 2, 24
Camera.LOWEST_PITCH = -0.35    -- the lowest this module turns the camera to find room
Camera.PITCH_STEP = 0.05
Camera.GOOD_ROOM = 4 * BLOCK   -- room for a view of the whole player
Camera.MIN_ROOM = 1.2          -- less room than this on the line: the view from the head
Camera.MARGIN = 0.3            -- the eye keeps this far in front of the first block on its line
Camera.NEAR_PLANE = 0.2        -- near enough for the player's head a block away
Camera.RETURN_SPEED = 1.5      -- radians a second the pitch goes back toward the user's lift
Camera.TURN_SPEED = 2.7        -- radians a second the engine turns the camera while A or D is held
Camera.MIN_TURN = 0.1          -- the least turn looked at while A or D is held

-- the scan codes of the keys with which the engine turns the camera (A and 7 of the number pad
-- to the left, D and 9 to the right), unless the right button is down
local TURN_LEFT, TURN_RIGHT = {30, 71}, {32, 73}

local wanted = 7               -- the user's zoom
local distance = 7             -- the distance the camera uses now
local offset = 0               -- the pitch this module adds to the user's lift
local lastTime
local drag                     -- the pointer where the right-button drag was last frame
local result = {}
local world

-- The first block of the camera's kind on the line from the point, within the length; the
-- length when there is none.
local function free(x, y, z, dx, dy, dz, length)
	result.blockX = nil
	KelmBlockWorld.Pick(world, x, y, z, dx, dy, dz, length, result, CAMERA_BLOCKS)
	-- a pick may answer a block just past the length asked
	if result.blockX ~= nil and result.length ~= nil and result.length < length then return result.length end
	return length
end

-- The room along the camera's line from the look-at point at a pitch, for each heading the
-- camera may have in this frame: the distance to the first block on the nearest line. The
-- line from low on the player's body (at height by) to the eye is kept clear as well,
-- so that a block the head's line just passes over (a tree's leaves seen from above) does not
-- hide the body: where that line meets a block, the eye comes in as far along the head's line.
local function room(lx, ly, lz, pitch, headings, length, by)
	local c, s = math.cos(pitch), math.sin(pitch)
	local r = length
	for _, h in ipairs(headings) do
		local dx, dy, dz = -c * math.cos(h), s, c * math.sin(h)
		r = math.min(r, free(lx, ly, lz, dx, dy, dz, r))
		if by ~= nil and r > 0 then
			local vx, vy, vz = dx * r, ly + dy * r - by, dz * r
			local span = math.sqrt(vx * vx + vy * vy + vz * vz)
			if span > 0 then
				local clear = free(lx, by, lz, vx / span, vy / span, vz / span, span)
				if clear < span then r = r * clear / span end
			end
		end
	end
	return r
end

-- The pitch with room for the camera nearest the user's lift: the lift itself when its line has
-- room enough, else the nearest pitch whose line has; without any, the pitch with the most
-- room, and the lift when even that is too little. Also the room it has and the room that is
-- enough on the way to it.
local function choosePitch(lx, ly, lz, by, lift, headings, length)
	local enough = math.min(wanted, Camera.GOOD_ROOM)
	local best, bestRoom = lift, room(lx, ly, lz, lift, headings, length, by)
	if bestRoom >= enough then return lift, bestRoom, enough end
	local atLift = bestRoom
	for i = 1, math.ceil((Camera.MAX_LIFT - Camera.LOWEST_PITCH) / Camera.PITCH_STEP) do
		local tried = false
		for _, p in ipairs({lift - i * Camera.PITCH_STEP, lift + i * Camera.PITCH_STEP}) do
			if p >= Camera.LOWEST_PITCH and p <= Camera.MAX_LIFT then
				tried = true
				local r = room(lx, ly, lz, p, headings, length, by)
				if r >= enough then return p, r, enough end
				if r > bestRoom + 0.05 then best, bestRoom = p, r end
			end
		end
		if not tried then break end
	end
	-- too little room anywhere: the view from the head, in the user's direction
	if bestRoom < Camera.MIN_ROOM then return lift, atLift, 0 end
	return best, bestRoom, bestRoom
end

local function anyPressed(keys)
	for _, key in ipairs(keys) do
		if KelmUI.IsKeyPressed(key) then return true end
	end
	return false
end

-- Whether the pointer is over one of the GUI's controls.
local function overTheGUI(x, y)
	local control = KelmUI.GetUIObjectAtPoint(x, y)
	return control ~= nil and control:IsValid()
end

-- The right-button drag turns the camera (and a standing player with it) before the room is
-- looked for: the pointer's move since the last frame, as the engine turns it.
local function turnByDrag(camera, player, heading, lift)
	local x, y = KelmUI.GetMousePosition()
	if x == nil or not KelmUI.IsMousePressed(1) then
		drag = nil
		return heading, lift
	end
	if drag == nil then
		-- a drag that starts over the GUI turns nothing
		drag = {x = x, y = y, active = not overTheGUI(x, y)}
		return heading, lift
	end
	local dx, dy = x - drag.x, y - drag.y
	drag.x, drag.y = x, y
	if not drag.active or (dx == 0 and dy == 0) then return heading, lift end
	local scale = camera:GetField("RotationScaler", 0.01)
	if camera:GetField("InvertPitch", false) then dy = -dy end
	heading = heading + dx * scale
	lift = math.max(Camera.MIN_LIFT, math.min(Camera.MAX_LIFT, lift + 0.5 * dy * scale))
	camera:SetField("CameraRotY", heading)
	camera:SetField("CameraLiftupAngle", lift)
	if player:IsStanding() then player:SetFacing(heading) end
	return heading, lift
end

-- Sets the camera up for the player: its distance and lift, and this module's frame step.
function Camera.Setup(distanceNow, lift)
	world = KelmBlockWorld.GetWorld(nil)
	wanted = distanceNow or wanted
	distance, offset, lastTime, drag = wanted, 0, nil, nil
	local camera = KelmCamera.GetAttributeObject()
	camera:SetField("CameraObjectDistance", wanted)
	camera:SetField("CameraLiftupAngle", lift or 0.45)
	camera:SetField("CameraRotX", 0)
	camera:SetField("NearPlane", Camera.NEAR_PLANE)
	-- the wheel and the drag are read by this module (Camera.Zoom, turnByDrag)
	camera:SetField("EnableMouseWheel", false)
	camera:SetField("EnableMouseRightDrag", false)
	camera:SetField("EnableMouseLeftDrag", false)
	camera:SetField("MinCameraObjectDistance", 0.01)
	camera:SetField("MaxCameraObjectDistance", Camera.MAX_DISTANCE)
	-- a block between the player and the eye always pulls the eye in front of it: left behind
	-- leaves or a wall in the sunlight, the eye would show them instead of the player
	camera:SetField("IgnoreEyeBlockCollisionInSunlight", false)
	camera:SetField("On_FrameMove", "Creator.Camera.Step()")
end

-- The wheel: each step zooms in by a tenth (out for a negative step), within the zoom's bounds.
function Camera.Zoom(steps)
	wanted = math.max(Camera.MIN_DISTANCE, math.min(Camera.MAX_DISTANCE, wanted * (1 - 0.1 * (steps or 0))))
end

function Camera.WantedDistance() return wanted end

-- One frame, run by the engine's camera before it places its eye ("On_FrameMove").
function Camera.Step()
	local player = KelmScene.GetPlayer()
	if world == nil or not player:IsValid() then return end
	local now = KelmGlobal.getAccurateTime()
	local dt = lastTime and math.max(0, math.min(0.25, now - lastTime)) or 0
	lastTime = now
	local camera = KelmCamera.GetAttributeObject()
	local heading = camera:GetField("CameraRotY", 0)
	local lift = camera:GetField("CameraLiftupAngle", 0.45)
	heading, lift = turnByDrag(camera, player, heading, lift)
	if lift < Camera.MIN_LIFT or lift > Camera.MAX_LIFT then
		lift = math.max(Camera.MIN_LIFT, math.min(Camera.MAX_LIFT, lift))
		camera:SetField("CameraLiftupAngle", lift)
	end
	-- the headings the camera may have once the engine has turned it by the keys in this
	-- frame (half as much again, for a frame longer than the last)
	local headings = {heading}
	if not KelmUI.IsMousePressed(1) then
		local turn = math.max(Camera.MIN_TURN, 1.5 * Camera.TURN_SPEED * dt)
		for way, keys in pairs({[-1] = TURN_LEFT, [1] = TURN_RIGHT}) do
			if anyPressed(keys) then
				headings[#headings + 1] = heading + way * turn / 2
				headings[#headings + 1] = heading + way * turn
			end
		end
	end
	-- the engine's look-at point: 0.875 of the player's height over its feet
	local x, y, z = player:GetPosition()
	-- (the view centre first: it has the engine measure the player's model when it has changed)
	player:GetViewCenter()
	local height = player:GetAttributeObject():GetField("height", 2)
	local ly = y + 0.875 * height + camera:GetField("LookAtShiftY", 0)
	local by = y + 0.3 * height
	local length = wanted + Camera.MARGIN
	local pitch, _, enough = choosePitch(x, ly, z, by, lift, headings, length)

	-- back toward the user's lift a little at a time while there is room on the way; at once to
	-- where there is room when there is none where the camera is
	local target = pitch - lift
	local step = Camera.RETURN_SPEED * dt
	local eased = offset + math.max(-step, math.min(step, target - offset))
	if room(x, ly, z, lift + eased, headings, length, by) >= enough then
		offset = eased
	else
		offset = target
	end
	-- the camera comes in front of the first block on its line (at once) and goes back out as
	-- the engine's rollback does; with too little room on the line the engine's own rules give
	-- the view from the head
	-- (the distance follows the head's line alone: the body's line chose the pitch, and a
	-- camera brought in for the body would fill the picture with it beside a wall)
	local space = room(x, ly, z, lift + offset, headings, length)
	local goal = space >= Camera.MIN_ROOM and math.min(wanted, space - Camera.MARGIN) or wanted
	if goal <= distance then
		distance = goal
	else
		distance = math.min(goal, distance + dt * ((goal - distance) * 6 + 6.1))
	end
	camera:SetField("CameraRotX", offset)
	camera:SetField("CameraObjectDistance", distance)
end

return Camera
