-- The sky: the engine's simulated dome (sun, clouds, sunset glow, stars at night) whose sun
-- follows the time of day, with fog toward the horizon. The dome still needs a sky mesh to
-- exist; its textures are the files "Texture/common/Sunset.dds" and "Texture/common/cloud.dds".
local Sky = {}

Sky.DAY_MINUTES = 4          -- one day and night in four minutes
Sky.START_TIME = -0.3        -- morning (the dome runs a whole day and night: -0.5 sunrise, 0 noon)
local FOG = {200, 220, 240}
local FOG_START, FOG_END, FOG_DENSITY = 40, 110, 0.6
local fogLight

-- The fog in the light of the time of day, as the blocks have it: full at noon, a quarter at
-- midnight, so that far blocks do not glow through the night.
local function setFog(light)
	fogLight = light
	KelmScene.SetFog(true, string.format("%d %d %d", FOG[1] * light, FOG[2] * light, FOG[3] * light), FOG_START, FOG_END, FOG_DENSITY)
end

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
	setFog(1)
	KelmScene.SetDayLength(Sky.DAY_MINUTES)
	KelmScene.SetTimeOfDaySTD(timeOfDay or 0.15)
	return true
end

-- Called every game step: the fog follows the daylight.
function Sky.Update()
	local light = math.max(0.25, 1 - math.abs(KelmScene.GetTimeOfDaySTD()))
	if fogLight == nil or math.abs(light - fogLight) > 0.02 then setFog(light) end
end

return Sky
