-- The sky: the engine's simulated dome (sun, clouds, sunset glow, stars at night) whose sun
-- follows the time of day, with fog toward the horizon. The dome still needs a sky mesh to
-- exist; its textures are the files "Texture/common/Sunset.dds" and "Texture/common/cloud.dds".
local Sky = {}

Sky.DAY_MINUTES = 4          -- one day and night in four minutes
Sky.START_TIME = -0.3        -- morning (the dome runs a whole day and night: -0.5 sunrise, 0 noon)
local FOG_COLOR = "200 220 240"

function Sky.Create(timeOfDay)
	local mesh = KelmAsset.LoadStaticMesh("", "model/skydome.x")
	if not KelmScene.CreateSkyBox("creator_sky", mesh, 160, 160, 160, 0) then
		log("warning: creator could not create its sky\n")
		return false
	end
	local sky = KelmScene.GetAttributeObjectSky()
	sky:SetField("SimulatedSky", true)
	sky:SetField("CloudVelocity", {0.0, 0.006})
	sky:SetField("CloudThickness", 0.6)
	KelmScene.SetFog(true, FOG_COLOR, 40, 110, 0.6)
	KelmScene.SetDayLength(Sky.DAY_MINUTES)
	KelmScene.SetTimeOfDaySTD(timeOfDay or 0.15)
	return true
end

return Sky
