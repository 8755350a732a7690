-- Translates Python text through the engine setting "PythonToLua", runs the
-- Lua text it reads back, then writes bytes that are not UTF-8 and checks
-- that the script error leaves the previous translation in place.
local function activate()
	local settings = KelmEngine.GetAttributeObject()
	log(string.format("python2lua: before %q\n", settings:GetField("PythonToLua", "")))

	settings:SetField("PythonToLua", "def answer(a, b=2):\n    return a * b * 7\n")
	local lua = settings:GetField("PythonToLua", "")
	local chunk, loadError = loadstring(lua)
	if chunk then
		chunk()
		log("python2lua: answer " .. tostring(answer(3)) .. "\n")
	else
		log("python2lua: load error " .. tostring(loadError) .. "\n")
	end

	local ok, message = pcall(function() settings:SetField("PythonToLua", "x = '\255'\n") end)
	log("python2lua: invalid " .. tostring(ok) .. " " .. tostring(message) .. "\n")
	log("python2lua: kept " .. tostring(settings:GetField("PythonToLua", "") == lua) .. "\n")
	KelmGlobal.Exit(0)
end
QEL.this(activate)
