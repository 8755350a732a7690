-- The Creator benchmarks' game loop: the sample itself (script/creator/creator.lua, from the
-- sample's folder, which is the engine's root) plus the measurements that
-- bench/creator/CreatorBench.cpp asks for with the command-line key bench="...":
--   "startup": after the world is ready, a screenshot every step ("bench/shot_N.png");
--   "frames":  once the world has been shown for a while, the time of 60 forced frames;
--   "replay":  300 forced frames in one step, so that a recording of the run holds them in
--              one recorded frame (with the step's own), their count and median, then the end;
--   "edit":    blocks placed where the middle of the view looks, each followed by small
--              screenshots of the middle of the window, one a frame, until the next edit.
-- Every result is a log line starting with "bench: ".
local Creator = QEL.load("script/creator/creator.lua")
local mode = KelmEngine.GetAppCommandLineByParam("bench", "startup")
local BLOCK = 1.0416666
local step, readyStep = 0, nil
local shots = 0
local edit

local function now() return KelmGlobal.getAccurateTime() * 1000 end

-- The block the middle of the view looks at, and the place beside the face that looks back.
local function middleTarget()
	local ex, ey, ez = KelmCamera.GetPosition()
	local lx, ly, lz = KelmCamera.GetLookAtPosition()
	local dx, dy, dz = lx - ex, ly - ey, lz - ez
	local hit = KelmTerrain.Pick(ex, ey, ez, dx, dy, dz, 60, {}, 0xFFFFFFFF)
	if not hit.blockX then return nil end
	local side = {[0] = {-1, 0, 0}, [1] = {1, 0, 0}, [2] = {0, 0, -1}, [3] = {0, 0, 1}, [4] = {0, -1, 0}, [5] = {0, 1, 0}}
	local d = side[hit.side] or side[5]
	return hit.blockX + d[1], hit.blockY + d[2], hit.blockZ + d[3]
end

local function benchStep()
	if not Creator.World.ready then return end
	readyStep = readyStep or step
	if mode == "startup" then
		shots = shots + 1
		local name = string.format("bench/shot_%d.png", shots)
		KelmMovie.TakeScreenShot(name)
		log(string.format("bench: shot %s\n", name))
	elseif mode == "frames" or mode == "replay" then
		if step == readyStep + 60 then
			local times = {}
			for i = 1, mode == "replay" and 300 or 60 do
				local t = now()
				KelmEngine.ForceRender()
				times[#times + 1] = string.format("%.3f", now() - t)
			end
			if mode == "frames" then
				log("bench: frames " .. table.concat(times, " ") .. "\n")
				KelmGlobal.Exit(0)
			else
				-- too many for one log line: their count and median; the run ends a frame
				-- later, after the step's own frame was shown
				local sorted = {}
				for i, t in ipairs(times) do sorted[i] = tonumber(t) end
				table.sort(sorted)
				log(string.format("bench: replay frames %d median %.3f\n", #sorted, sorted[math.floor(#sorted / 2) + 1]))
			end
		elseif step == readyStep + 62 then
			KelmGlobal.Exit(0)
		end
	elseif mode == "edit" then
		if step < readyStep + 60 then return end
		-- the player steps aside: the middle of the view shows the ground
		if Creator.Player.IsValid() then Creator.Player.object:SetVisible(false) end
		if edit == nil or now() - edit.time > 600 then
			if edit then log(string.format("bench: edit %d end\n", edit.index)) end
			local index = (edit and edit.index or 0) + 1
			if index > 10 then
				KelmGlobal.Exit(0)
				return
			end
			-- odd edits place a brick in the middle of the view, even ones remove it again
			local x, y, z
			if index % 2 == 0 then
				x, y, z = edit.x, edit.y, edit.z
			else
				x, y, z = middleTarget()
				if not x then return end
			end
			-- a picture before the edit, then the edit: every later picture of this edit is
			-- taken a frame apart until the rebuilt chunk shows the new block
			KelmMovie.TakeScreenShot(string.format("bench/edit_%d_0.png", index), 4, 4, false)
			local w = KelmBlockWorld.GetWorld(nil)
			KelmBlockWorld.SetBlockId(w, x, y, z, index % 2 == 1 and 16 or 0)
			edit = {index = index, time = now(), shot = 0, x = x, y = y, z = z}
			log(string.format("bench: edit %d at %d %d %d\n", index, x, y, z))
		else
			edit.shot = edit.shot + 1
			local name = string.format("bench/edit_%d_%d.png", edit.index, edit.shot)
			local t = now() - edit.time
			KelmMovie.TakeScreenShot(name, 4, 4, false)
			log(string.format("bench: edit %d shot %d after %.3f\n", edit.index, edit.shot, t))
		end
	end
end

QEL.this(function()
	if msg ~= nil then return end
	step = step + 1
	Creator.Step()
	if step == 2 and mode ~= "startup" then
		-- a step every frame, so that the edits' pictures are one frame apart
		KelmGlobal.SetGameLoopInterval(0.001)
	end
	benchStep()
end)
