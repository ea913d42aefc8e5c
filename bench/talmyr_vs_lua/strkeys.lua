-- Table insert and lookup by string key: a fresh table of 64 string keys a
-- pass, each key then read four times; 20 passes a frame.
function make_keys()
  keys = {}
  for i = 1, 64 do keys[i] = "key" .. i end
end

function bench()
  if keys == nil then make_keys() end
  local s = 0
  for pass = 1, 20 do
    local t = {}
    for i = 1, 64 do t[keys[i]] = i end
    for r = 1, 4 do
      for i = 1, 64 do s = s + t[keys[i]] end
    end
  end
  return s
end

local r
for frame = 1, tonumber(arg[1]) or 1 do r = bench() end
print(r)
