-- Creator's configuration script: the engine runs it once at start-up.
Config.SetIntValue("DBClick_interval", 400);
Config.SetIntValue("Drag_begin_distance", 5);

-- How raw mouse events become the controls' own events: the controls map none of them by
-- themselves, so without these pairs buttons never click and edit boxes never take the caret.
local mappings = {
	GUI_button_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_BTN_DOWN", "EM_MOUSE_LEFTUP", "EM_BTN_UP", "EM_MOUSE_LEFTCLICK", "EM_BTN_CLICK"},
	GUI_editbox_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_EB_SELECTSTART", "EM_MOUSE_LEFTUP", "EM_EB_SELECTEND",
		"EM_MOUSE_LEFTCLICK", "EM_EB_SELECTEND", "EM_MOUSE_LEFTDBCLICK", "EM_EB_SELECTALL"},
}
for key, names in pairs(mappings) do
	for _, name in ipairs(names) do
		Config.AppendTextValue(key, name);
	end
end

-- The palette's tool tips in the sample's skin: white text on the dark status frame.
Config.SetTextValue("CGUIToolTip_font", "System;13;norm");
Config.SetTextValue("CGUIToolTip_fontcolor", "255 255 255");
Config.SetTextValue("CGUIToolTip_background", "Texture/creator/status.png;0 0 32 32:8 8 8 8");
