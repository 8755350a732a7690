-- Run once at start-up, before the GUI is made. Each pair maps a raw mouse event to a control's
-- own event: with the button's pairs a button shows its pressed look and keeps the mouse while
-- it is held (a click works without them); with the edit box's the mouse selects text.
local mappings = {
	GUI_button_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_BTN_DOWN", "EM_MOUSE_LEFTUP", "EM_BTN_UP",
		"EM_MOUSE_LEFTCLICK", "EM_BTN_CLICK"},
	GUI_editbox_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_EB_SELECTSTART", "EM_MOUSE_LEFTUP", "EM_EB_SELECTEND",
		"EM_MOUSE_LEFTCLICK", "EM_EB_SELECTEND", "EM_MOUSE_LEFTDBCLICK", "EM_EB_SELECTALL"},
}
for key, names in pairs(mappings) do
	for _, name in ipairs(names) do
		Config.AppendTextValue(key, name)
	end
end
