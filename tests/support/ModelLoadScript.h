#pragma once

#include <string>
#include <vector>

namespace KelmTest
{
	/** A main loop script that loads each named model "model/<name><extension>"
	* through KelmAsset.LoadKelmX, waits until every one has loaded (at most 600
	* frames), logs "<name>: loaded=<bool> valid=<bool>" for each, then "engine
	* still runs", and exits. */
	inline std::string ModelLoadScript(const std::vector<std::string>& names, const std::string& extension)
	{
		std::string list;
		for (const std::string& name : names)
			list += (list.empty() ? "\"" : ", \"") + name + "\"";
		return "local frames, models = 0, {}\nlocal names = {" + list + "}\n" + R"LUA(QEL.this(function()
	frames = frames + 1
	if frames == 1 then
		for _, name in ipairs(names) do
			models[name] = KelmAsset.LoadKelmX(name, "model/" .. name .. ")LUA" + extension + R"LUA(")
			models[name]:LoadAsset()
		end
		return
	end
	local pending = false
	for _, name in ipairs(names) do
		if not models[name]:IsLoaded() then pending = true end
	end
	if not pending or frames > 600 then
		for _, name in ipairs(names) do
			local m = models[name]
			log(string.format("%s: loaded=%s valid=%s\n", name, tostring(m:IsLoaded()), tostring(m:IsValid())))
		end
		log("engine still runs\n")
		KelmGlobal.Exit(0)
	end
end)
)LUA";
	}
}
