-- The sample's game loop. The engine activates this file every half second
-- with an empty message (msg is nil); other files answer it with messages.
-- Command-line keys read here: frames="N" (game-loop frames before exiting,
-- default 6) and exitcode="C" (the process's exit code, default 0).
local frames = 0
local maxFrames = tonumber(KelmEngine.GetAppCommandLineByParam("frames", "6")) or 6
local exitCode = tonumber(KelmEngine.GetAppCommandLineByParam("exitcode", "0")) or 0

local function activate()
	if msg == nil then
		frames = frames + 1
		log(string.format("hello: game loop frame %d msg=nil\n", frames))
		if frames == 2 then
			QEL.activate("script/hello/echo.lua", {text = "ping", reply_to = "script/hello/main_loop.lua"})
		end
		if frames >= maxFrames then
			log(string.format("hello: done after %d frames, exiting with code %d\n", frames, exitCode))
			KelmGlobal.Exit(exitCode)
		end
	elseif type(msg) == "table" and msg.reply then
		log("hello: got reply " .. tostring(msg.reply) .. "\n")
	end
end
QEL.this(activate)
