-- A numeric loop: arithmetic on locals, 10000 passes a frame.
function bench()
  local s = 0
  local x = 1
  for i = 1, 10000 do
    x = x * 0.5 + 1
    s = s + x - i / 4
  end
  return s
end

local r
for frame = 1, tonumber(arg[1]) or 1 do r = bench() end
print(r)
