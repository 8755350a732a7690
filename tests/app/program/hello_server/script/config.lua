Config.SetIntValue("DBClick_interval",400);
Config.SetIntValue("Drag_begin_distance",5);

-- How raw mouse events reach the controls' own events: without these pairs buttons never
-- press, edit boxes never select by mouse, and bars, sliders and lists ignore presses.
local mappings = {
	GUI_button_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_BTN_DOWN", "EM_MOUSE_LEFTUP", "EM_BTN_UP", "EM_MOUSE_LEFTCLICK", "EM_BTN_CLICK"},
	GUI_editbox_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_EB_SELECTSTART", "EM_MOUSE_LEFTUP", "EM_EB_SELECTEND",
		"EM_MOUSE_LEFTCLICK", "EM_EB_SELECTEND", "EM_MOUSE_LEFTDBCLICK", "EM_EB_SELECTALL"},
	GUI_scrollbar_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_SB_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_SB_ACTIONEND"},
	GUI_listbox_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_LB_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_LB_ACTIONEND",
		"EM_MOUSE_LEFTCLICK", "EM_LB_ACTIONEND", "EM_MOUSE_LEFTDBCLICK", "EM_CTRL_CHANGE"},
	GUI_slider_control_mapping = {"EM_MOUSE_LEFTDOWN", "EM_SL_ACTIONBEGIN", "EM_MOUSE_LEFTUP", "EM_SL_ACTIONEND"},
}
for key, names in pairs(mappings) do
	for _, name in ipairs(names) do
		Config.AppendTextValue(key, name);
	end
end
