-- Creator, the engine's sample application: a small block-world building tool.
--
-- The engine activates this file as its game loop (config/bootstrapper.xml). The first call
-- sets everything up and enters the world; every later call runs one step of the game.
-- Command-line keys read here: world="name" (the world to open, default "Island") and, in
-- server mode, frames="N" (game-loop steps, once the world is ready, before saving and exiting,
-- default: run until the process is asked to stop).
local Creator = QEL.load("script/creator/creator.lua")

QEL.this(function()
	if msg == nil then
		Creator.Step()
	end
end)
