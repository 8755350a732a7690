-- Answers every message that carries a text and a reply address.
local function activate()
	if type(msg) == "table" and msg.text and msg.reply_to then
		log("hello: echo received " .. tostring(msg.text) .. "\n")
		QEL.activate(msg.reply_to, {reply = "pong:" .. tostring(msg.text)})
	end
end
QEL.this(activate)
