#pragma once
// A Lua function for the kelm program tests of the camera among blocks.

namespace CameraTest
{
/** Defines NearPlaneInBlocks(w): for the current camera as the last frame drew it (its view and
 * projection matrices and its eye), the depth of the near plane and how many of a 3 x 3 grid
 * of points on it lie in a block of world w, or behind one seen from the eye. */
constexpr const char* kNearPlaneProbeLua = R"LUA(
function NearPlaneInBlocks(w)
	local g = 1.0416666269302368
	local camera = KelmCamera.GetAttributeObject()
	local v, p = camera:GetField("ViewMatrix", {}), camera:GetField("ProjMatrix", {})
	local e = camera:GetField("Eye position", {0, 0, 0})
	local r, u, f = {v[1], v[5], v[9]}, {v[2], v[6], v[10]}, {v[3], v[7], v[11]}
	local n, tx, ty = -p[15] / (p[11] + 1), 1 / p[1], 1 / p[6]
	local function solidAt(x, y, z)
		local id = KelmBlockWorld.GetBlockId(w, math.floor(x / g), math.floor(y / g), math.floor(z / g))
		-- glass and water do not stop the camera
		return id ~= 0 and id ~= 19 and id ~= 20
	end
	local bad = 0
	for sx = -1, 1 do
		for sy = -1, 1 do
			local d = {}
			for i = 1, 3 do d[i] = n * (f[i] + sx * tx * r[i] + sy * ty * u[i]) end
			-- (a pick may answer a block just past the length asked)
			local hit = KelmBlockWorld.Pick(w, e[1], e[2], e[3], d[1], d[2], d[3], 1, {}, 0x10004)
			if solidAt(e[1] + d[1], e[2] + d[2], e[3] + d[3]) or (hit.blockX ~= nil and hit.length <= 1) then bad = bad + 1 end
		end
	end
	return n, bad
end
)LUA";
} // namespace CameraTest
