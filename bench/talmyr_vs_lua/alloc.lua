-- Table allocation churn: 300 short-lived tables of three fields a frame.
function bench()
  local s = 0
  for i = 1, 300 do
    local p = {x = i, y = i * 2, z = 1}
    s = s + p.x + p.y - p.z
  end
  return s
end

local r
for frame = 1, tonumber(arg[1]) or 1 do r = bench() end
print(r)
