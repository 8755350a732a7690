-- Creator's GUI: the status line, the world panel (name, Save, Load, New World), the block
-- palette and the key help. Controls are made once; the game loop refreshes the status.
local Blocks = QEL.load("script/creator/blocks.lua")

local GUI = {}

local FONT = "System;14;norm"
local FONT_BOLD = "System;14;bold"
local SKIN = "Texture/creator/"
local WHITE, DARK = "1 1 1", "0.1 0.12 0.16"
local SLOT, SLOT_GAP = 60, 8

-- A nine-tile background with 8-pixel borders from a skin image.
local function nine(name) return SKIN .. name .. ":8 8 8 8" end

local function create(kind, name, align, x, y, w, h, parent)
	local c = KelmUI.CreateUIObject(kind, name, align, x, y, w, h)
	if parent then parent:AddChild(c) else c:AttachToRoot() end
	return c
end

local function label(name, align, x, y, w, h, text, parent, font)
	local t = create("text", name, align, x, y, w, h, parent)
	t.font = font or FONT
	t:SetText(text or "", WHITE)
	return t
end

local function button(name, align, x, y, w, h, text, command, parent)
	local b = create("button", name, align, x, y, w, h, parent)
	b.background = nine("button.png")
	b.font = FONT_BOLD
	b:SetText(text, WHITE)
	-- the button's events run code in the main state
	b.onclick = ";Creator.GUI.OnCommand(" .. string.format("%q", command) .. ")"
	return b
end

local palette = {}
local commands = {}
local EM_KEY_RETURN = 78     -- the key event id of Enter

GUI.editing = false          -- the world box holds the keys
GUI.focusTakenByClick = false -- a mouse press took the keys from the box

function GUI.OnCommand(command)
	log("creator: gui " .. tostring(command) .. "\n")
	-- a command gives the keys back to the player (a button takes them itself; Enter in the
	-- box leaves them in the box)
	GUI.ReleaseKeys()
	GUI.focusTakenByClick = false
	local handler = commands[command]
	if handler then handler() end
end

-- The world box took or lost the keys. A press that takes them away is a click on a button
-- (its command follows) or on the world: that click only gives the keys back to the player.
function GUI.OnBoxFocus(has)
	GUI.editing = has
	if not has and not GUI.releasing and (KelmUI.IsMousePressed(0) or KelmUI.IsMousePressed(1)) then
		GUI.focusTakenByClick = true
	end
	GUI.releasing = false
end

-- Enter in the world box opens the world named there, as Load does.
function GUI.OnBoxKey(key)
	if key == EM_KEY_RETURN then GUI.OnCommand("load") end
end

function GUI.ReleaseKeys()
	if GUI.editing and GUI.worldName then
		GUI.releasing = true
		GUI.worldName:LostFocus()
	end
end

-- Whether a click on the world only took the keys back from the box; asking clears it.
function GUI.TakeFocusClick()
	local taken = GUI.focusTakenByClick or GUI.editing
	GUI.focusTakenByClick = false
	return taken
end

-- handlers: command name -> function, set by the application
function GUI.SetCommands(list) commands = list end

function GUI.Create(worldName)
	-- the layout below is made for a window of 1280 x 720 (the engine's): a smaller window
	-- scales the whole GUI down instead of letting the panels run into each other
	KelmUI.SetMinimumScreenSize(1280, 720, true)
	-- status line, top left
	-- (as wide as the window leaves beside the world panel, so that the save time fits)
	local status = create("container", "creator_status", "_lt", 10, 10, 830, 34)
	status.background = nine("status.png")
	status.enabled = false
	GUI.status = label("creator_status_text", "_lt", 12, 7, 810, 20, "", status)

	-- world panel, top right
	local panel = create("container", "creator_world", "_rt", -430, 10, 420, 44)
	panel.background = nine("panel.png")
	label("creator_world_label", "_lt", 10, 12, 50, 20, "World", panel, FONT_BOLD)
	local edit = create("editbox", "creator_world_name", "_lt", 60, 8, 130, 28, panel)
	edit.background = nine("edit.png")
	edit.font = FONT
	edit.text = worldName or ""
	edit.onfocusin = ";Creator.GUI.OnBoxFocus(true)"
	edit.onfocusout = ";Creator.GUI.OnBoxFocus(false)"
	edit.onkeyup = ";Creator.GUI.OnBoxKey(virtual_key)"
	GUI.worldName = edit
	button("creator_save", "_lt", 198, 8, 62, 28, "Save", "save", panel)
	button("creator_load", "_lt", 264, 8, 62, 28, "Load", "load", panel)
	button("creator_new", "_lt", 330, 8, 82, 28, "New World", "new", panel)

	-- the palette, centred at the bottom: one slot per block type
	local count = #Blocks.palette
	local width = count * SLOT + (count - 1) * SLOT_GAP + 20
	local bar = create("container", "creator_palette", "_ctb", 0, -12, width, SLOT + 20)
	bar.background = nine("panel.png")
	for i, b in ipairs(Blocks.palette) do
		local x = 10 + (i - 1) * (SLOT + SLOT_GAP)
		local frame = create("container", "creator_slot" .. i, "_lt", x, 10, SLOT, SLOT, bar)
		frame.background = nine("slot.png")
		frame.enabled = false
		local icon = create("button", "creator_block" .. i, "_lt", x + 6, 16, SLOT - 12, SLOT - 12, bar)
		-- the block's own texture: the top of a three-sided atlas, else the whole image
		icon.background = bit.band(b.attFlag, 0x1000) ~= 0 and (b.texture .. ";0 0 32 32") or b.texture
		icon.tooltip = string.format("%s (%d)", b.name, i)
		icon.onclick = string.format(";Creator.GUI.OnCommand(\"block%d\")", i)
		local key = label("creator_key" .. i, "_lt", x + 3, 12, 14, 16, tostring(i), bar, "System;11;bold")
		palette[i] = {frame = frame, icon = icon, key = key, id = b.id}
	end

	-- key help, bottom left
	local help = create("container", "creator_help", "_lb", 10, -175, 300, 165)
	help.background = nine("status.png")
	help.enabled = false
	local lines = {
		"W S / up down: walk    A D: turn",
		"left right: step sideways    Space: jump",
		"Shift: run    right drag: turn camera",
		"Wheel: zoom    1 - 9: choose a block",
		"Left click: remove    right click: place",
		"F2: screenshot",
	}
	for i, text in ipairs(lines) do
		label("creator_help" .. i, "_lt", 10, 8 + (i - 1) * 25, 290, 20, text, help, "System;12;norm")
	end
end

-- Marks the palette slot of a block type as chosen.
function GUI.ShowSelected(id)
	for _, slot in ipairs(palette) do
		slot.frame.background = nine(slot.id == id and "slot_selected.png" or "slot.png")
	end
end

function GUI.SetStatus(text)
	if GUI.status then GUI.status.text = text end
end

function GUI.GetWorldName()
	return GUI.worldName and GUI.worldName.text or ""
end

function GUI.SetWorldName(name)
	if GUI.worldName then GUI.worldName.text = name end
end

return GUI
