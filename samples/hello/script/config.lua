Config.SetIntValue("DBClick_interval",400);
Config.SetIntValue("Drag_begin_distance",5);
